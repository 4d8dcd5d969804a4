/*
 * Shows one option set of an external tool in a modal form, as a table with four picture buttons
 * below it. The constructor builds the view, the buttons and the shortcut keys once; ShowModal
 * then lends the table an option set, sizes the form to its rows, runs the dialog and takes the
 * set away again. Except for Help, the buttons and keys end the dialog through done, whose code
 * becomes ShowModal's answer. Ticks come in through the event filter, and the value column is
 * refitted when the form is shown or resized.
 */
#include "ui/options/TAppOptions.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "core/IBrowserWindows.h"
#include "core/IFileDialogs.h"
#include "core/OrvaConsts.h"
#include "ui/core/MQtStrings.h"
#include "ui/core/TPictureButton.h"
#include "ui/options/TAnalysisPrefGrid.h"
#include "ui/options/TAppOptionsGrid.h"

namespace orva {

namespace {

constexpr int kEdgeColumn = 4;  // the grid's third column
const QSize kWideButton(115, 30), kNarrowButton(90, 30);

// The OK picture and its hover picture; in prototype mode the button saves the options.
std::pair<QPixmap, QPixmap> OkPictures() {
  const QColor teal(QRgb(prefs_colours::kTeal));
  const QString text = IsPrototyper ? "Save" : "OK";
  return {TPictureButton::MakePicture(text, teal, kWideButton),
          TPictureButton::MakePicture(text, teal.lighter(115), kWideButton)};
}

}  // namespace

TAppOptions::TAppOptions(QWidget* parent)
    : QDialog(parent), FHelp([](int context) { BrowserWindows().ShowHelpContext(context); }) {
  QFont f("Open Sans");
  f.setPointSize(9);
  setFont(f);
  FGrid = new QTableView(this);
  FTable = new TAppOptionsTableModel(this);
  FGrid->setModel(FTable);
  FGrid->setItemDelegate(new TAppOptionsDelegate(this));
  FGrid->verticalHeader()->hide();
  FGrid->setShowGrid(false);
  FGrid->horizontalHeader()->setStyleSheet(
      "QHeaderView::section { background-color: #AAAAAA; color: black; border: none; "
      "border-bottom: 1px solid #C5C5C5; font-weight: normal; }");
  FGrid->horizontalHeader()->setStretchLastSection(false);
  FGrid->horizontalHeader()->setHighlightSections(false);  // the header stays plain black text
  // The header's own minimum could be wider than the edge column, so it is lowered to 4 pixels
  // first.
  FGrid->horizontalHeader()->setMinimumSectionSize(kEdgeColumn);
  // Section 2 exists only once the model is set, so setModel has to come before this.
  FGrid->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Fixed);
  FGrid->setColumnWidth(2, kEdgeColumn);
  // A left-button release on a name cell ticks or clears an optional row.
  FGrid->viewport()->installEventFilter(this);
  FGrid->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                         QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  const QColor grey(0xDD, 0xDD, 0xDD);
  auto make = [&](const QString& text, const QSize& size) {
    auto* b = new TPictureButton(TPictureButton::MakePicture(text, grey, size),
                                 TPictureButton::MakePicture(text, grey.lighter(110), size), this);
    buttons->addWidget(b);
    return b;
  };
  FHelpBtn = make("Help", kNarrowButton);
  FReset = make("Reset", kNarrowButton);
  FCancel = make("Cancel", kWideButton);
  const auto [ok, okHover] = OkPictures();
  FOk = new TPictureButton(ok, okHover, this);
  buttons->addWidget(FOk);
  connect(FHelpBtn, &TPictureButton::clicked, this, [this] {
    if (FHelp) FHelp(FHelpContext);
  });
  connect(FReset, &TPictureButton::clicked, this, [this] { done(mrRetry); });
  connect(FCancel, &TPictureButton::clicked, this, [this] { done(mrCancel); });
  connect(FOk, &TPictureButton::clicked, this, [this] {
    FGrid->setFocus();  // an open editor hands its value in first
    done(mrOk);
  });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 6);
  layout->addWidget(FGrid, 1);
  layout->addLayout(buttons);
  buttons->setAlignment(Qt::AlignHCenter);
  // The keys of the window's commands.
  auto action = [this](const char* text, const QKeySequence& key, std::function<void()> run) {
    auto* a = new QAction(text, this);
    a->setShortcut(key);
    a->setShortcutContext(Qt::WindowShortcut);
    connect(a, &QAction::triggered, this, std::move(run));
    addAction(a);
  };
  auto confirm = [this] {
    FGrid->setFocus();  // an open editor hands its value in first
    done(mrOk);
  };
  action("&Help", QKeySequence(Qt::Key_F1), [this] {
    if (FHelp) FHelp(FHelpContext);
  });
  action("&Save Settings...", QKeySequence(Qt::CTRL | Qt::Key_S), confirm);
  action("&Cancel", QKeySequence(Qt::Key_Escape), [this] { done(mrCancel); });
  action("&Restore Defaults", QKeySequence(Qt::Key_F5), [this] { done(mrRetry); });
  action("&Compute", QKeySequence(Qt::META | Qt::Key_C), confirm);
}

void TAppOptions::FitFormToGrid() {
  const QFontMetrics fm(FGrid->font());
  // A cell's text also gives room to the cell margins and, on optional rows, the check box.
  const int margins = 2 * (FGrid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, FGrid) + 1);
  const int check = FGrid->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, FGrid) + margins;
  int names = fm.horizontalAdvance("Option"), values = fm.horizontalAdvance("Setting");
  for (int r = 0; r < FTable->rowCount(); ++r) {
    const QModelIndex name = FTable->index(r, 0);
    // Names are measured in the font the model gives them, if it gives one, because a bold name is
    // wider than a plain one.
    QFont f = FGrid->font();
    if (const QVariant font = FTable->data(name, Qt::FontRole); font.isValid()) f = font.value<QFont>();
    const int box = FTable->data(name, Qt::CheckStateRole).isValid() ? check : 0;
    names = std::max(names, QFontMetrics(f).horizontalAdvance(FTable->data(name).toString()) + margins + box);
    values = std::max(values, fm.horizontalAdvance(FTable->data(FTable->index(r, 1)).toString()) + margins);
  }
  // A widest name of 80 pixels gives 90 and so the floor of 100; one of 150 gives 160.
  const int col0 = std::max(names + 10, 100), col1 = std::max(values + 10, 200);
  FGrid->setColumnWidth(0, col0);
  FGrid->setColumnWidth(1, col1);
  FGrid->setColumnWidth(2, kEdgeColumn);
  // The buttons and their gaps make the narrowest form.
  const int buttons = FHelpBtn->sizeHint().width() + FReset->sizeHint().width() + FCancel->sizeHint().width() +
                      FOk->sizeHint().width() + 40;
  setMinimumWidth(buttons);
  const int rowHeight = FGrid->verticalHeader()->defaultSectionSize();
  // The extra row stands for the header. With 12 rows of 24 pixels and a frame of 1 the height is
  // 24 * 13 + 41 + 2 = 355.
  const int height = rowHeight * (FTable->rowCount() + 1) + 41 + FGrid->frameWidth() * 2;
  resize(std::max(col0 + col1 + kEdgeColumn + 8, buttons), height);
  StretchValueColumn();
}

// The name and edge columns keep their widths and column 1 gets the rest: a viewport of 400 with
// names at 160 leaves 400 - 160 - 4 = 236. Where less than 50 would be left, 50 holds and the
// columns run past the viewport.
void TAppOptions::StretchValueColumn() {
  const int left = FGrid->viewport()->width() - FGrid->columnWidth(0) - kEdgeColumn;
  FGrid->setColumnWidth(1, std::max(50, left));
}

void TAppOptions::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  StretchValueColumn();
}

void TAppOptions::showEvent(QShowEvent* event) {
  // The OK button's pictures follow the run mode.
  const auto [ok, okHover] = OkPictures();
  FOk->SetPictures(ok, okHover);
  QDialog::showEvent(event);
  // The viewport may have had another width when FitFormToGrid ran, before the form was laid out.
  StretchValueColumn();
}

// Mouse events of a table go to its viewport, so the filter sits there and the position already
// fits indexAt. The release is passed on to the base and not swallowed, so the view still gets it.
bool TAppOptions::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FGrid->viewport() && event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QModelIndex at = FGrid->indexAt(mouse->position().toPoint());
    if (mouse->button() == Qt::LeftButton && at.isValid() && at.column() == 0 && FTable->ToggleCheck(at.row()))
      FGrid->viewport()->update();
  }
  return QDialog::eventFilter(watched, event);
}

void TAppOptions::SetHelpContext(int context) {
  FHelpContext = context;
  // F1 finds the same page as the Help button.
  setProperty("helpContext", context);
}

void TAppOptions::SetCaption(const std::string& caption) { setWindowTitle(ToQString(caption)); }

// The first row of that name wins; -1 means that no row has it, and callers must test for it
// before using the result as a row.
int TAppOptions::GridRowOf(const std::string& name) const {
  for (int r = 0; r < FTable->rowCount(); ++r)
    if (FTable->Row(r)->Name() == name) return r;
  return -1;
}

TModalResult TAppOptions::ShowModal(TAppOptionsModel& options) {
  // The rows must be in the table before FitFormToGrid, which measures them.
  FTable->SetOptions(&options);
  FitFormToGrid();
  // The zero timer fires only when exec has started its event loop, so the script meets an open
  // window.
  if (FScript) QTimer::singleShot(0, this, [this] { FScript(*this); });
  const int result = exec();
  // The options belong to the caller, so the table lets go of them before returning.
  FTable->SetOptions(nullptr);
  // Closing the window by its frame ends exec with QDialog's own reject code, which becomes
  // mrCancel like every code other than the two named.
  return result == mrOk || result == mrRetry ? static_cast<TModalResult>(result) : mrCancel;
}

// The caller gets an empty name when PromptSaveFile answers false, whatever it may have left in
// chosen.
std::string TAppOptions::AskSaveFileName(const std::string& proposed, const std::string& folder) {
  TFileDialogRequest request;
  request.Title = "Save Options";
  request.FileName = proposed;
  request.InitialDir = folder;
  request.DefaultExt = "qao";
  request.Filter = "ORVA Analysis Options (.qao)|*.qao";
  std::string chosen;
  return PromptSaveFile(request, chosen) ? chosen : std::string();
}

}  // namespace orva
