/*
 * Shows the options of one analysis in a grid and passes edits, ticks and button presses to
 * FModel, which holds the rows and decides what they mean. Each showing runs Activate, which has
 * the model rebuild its rows, refills the label list, sizes the window and ends in SyncPanels.
 * SyncPanels copies the model's state back into three panels laid over grid cells, and has to run
 * again whenever a cell may have moved. Closing by any button goes through done, which closes the
 * model. The model must be configured before the window is shown, because Activate builds from it.
 */
#include "ui/options/TAnalysisPrefDlg.h"

#include <QCheckBox>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"
#include "core/MVersionInfo.h"
#include "ui/core/MQtStrings.h"
#include "ui/core/TPictureButton.h"
#include "ui/options/TAnalysisPrefGrid.h"

namespace orva {

namespace {

// Draws one state of a button. The hover plate is 15 per cent brighter, so a grey of 221 becomes
// about 254.
QPixmap Face(const QString& text, const QColor& plate, bool hover) {
  return TPictureButton::MakePicture(text, hover ? plate.lighter(115) : plate, QSize(84, 30));
}

TPictureButton* MakeButton(const QString& text, const QColor& plate, QWidget* parent) {
  return new TPictureButton(Face(text, plate, false), Face(text, plate, true), parent);
}

}  // namespace

// Builds the widgets first and makes the connections to SyncPanels after them, since that method
// indexes all four codon boxes and reads every panel. Loading the remembered values comes last,
// when the widgets and the table that listens to the model exist.
TAnalysisPrefDlg::TAnalysisPrefDlg(TOptionEnvironment env, const std::string& settingsFile, QWidget* parent)
    : QDialog(parent), FModel(std::move(env)) {
  setWindowTitle(QString(kProductName) + ": Analysis Preferences");
  QFont f("Open Sans");
  f.setPointSize(9);
  setFont(f);

  FPages = new QTabWidget(this);
  FSummaryTab = new QWidget;
  FGrid = new QTableView(FSummaryTab);
  // The table registers itself as FModel's listener, so a change made inside the model reaches
  // this window through the table's rowsChanged signal.
  FTable = new TPrefsTableModel(FModel, this);
  FDelegate = new TPrefsDelegate(*FTable, this);
  FGrid->setModel(FTable);
  FGrid->setItemDelegate(FDelegate);
  FGrid->setShowGrid(false);
  FGrid->verticalHeader()->hide();
  FGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // The last column is a spacer 4 pixels wide; with the style's larger minimum, FitColumnsToText
  // could not make it that narrow.
  FGrid->horizontalHeader()->setMinimumSectionSize(4);
  FGrid->horizontalHeader()->setHighlightSections(false);
  FGrid->horizontalHeader()->setStyleSheet(
      "QHeaderView::section { background-color: #AAAAAA; color: black; border: none; font-weight: normal; }");
  FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  // CurrentChanged opens the editor as soon as an editable cell becomes current, so moving through
  // the grid by keyboard needs no extra key.
  FGrid->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                         QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  FGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* summary = new QVBoxLayout(FSummaryTab);
  summary->setContentsMargins(0, 0, 0, 0);
  summary->addWidget(FGrid);
  FPages->addTab(FSummaryTab, "Options Summary");

  // Panels laid over grid cells.
  QWidget* viewport = FGrid->viewport();
  // The panels are children of the viewport, so the rectangles of visualRect fit them without
  // conversion and scrolled-off parts are clipped. The filled background hides the cell painted
  // underneath.
  FCodonPanel = new QWidget(viewport);
  FCodonPanel->setAutoFillBackground(true);
  auto* codon = new QHBoxLayout(FCodonPanel);
  codon->setContentsMargins(4, 0, 4, 0);
  int position = 0;
  for (const char* caption : {"1st", "2nd", "3rd", "Noncoding Sites"}) {
    auto* box = new QCheckBox(caption, FCodonPanel);
    codon->addWidget(box);
    FCodonBoxes.push_back(box);
    // The position is captured by value, as the counter goes on changing and is gone when the box
    // is clicked. Boxes 0 to 3 match the indexes of the model's CodonTicks.
    connect(box, &QCheckBox::toggled, this, [this, position](bool ticked) {
      FModel.TickCodonPosition(position, ticked);
      SyncPanels();  // a refused untick is ticked again
    });
    ++position;
  }
  codon->addStretch();
  FCodonPanel->hide();
  FLabelsPanel = new QWidget(viewport);
  FLabelsPanel->setAutoFillBackground(true);
  auto* labels = new QHBoxLayout(FLabelsPanel);
  labels->setContentsMargins(0, 0, 0, 0);
  FLabelsList = new QListWidget(FLabelsPanel);
  FLabelsList->setFlow(QListView::LeftToRight);
  FLabelsList->setFrameShape(QFrame::NoFrame);
  labels->addWidget(FLabelsList);
  // The item's row in the list serves as the label's index in the model, so the list must keep the
  // order of FModel.Labels().
  connect(FLabelsList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    FModel.TickLabel(FLabelsList->row(item), item->checkState() == Qt::Checked);
    SyncPanels();
  });
  FLabelsPanel->hide();
  FTimePanel = new QWidget(viewport);
  FTimePanel->setAutoFillBackground(true);
  auto* time = new QHBoxLayout(FTimePanel);
  time->setContentsMargins(4, 0, 4, 0);
  FTimeBox = new QCheckBox("Give up after", FTimePanel);
  FTimeEdit = new QLineEdit(FTimePanel);
  FTimeEdit->setToolTip("Stop execution after this many hours");
  FTimeEdit->setEnabled(false);
  time->addWidget(FTimeBox);
  time->addWidget(FTimeEdit);
  time->addWidget(new QLabel("hours", FTimePanel));
  // The model decides whether the hours can be edited; the edit box follows its answer and not the
  // tick itself.
  connect(FTimeBox, &QCheckBox::toggled, this, [this](bool ticked) {
    FModel.TickMaxRuntime(ticked);
    FTimeEdit->setEnabled(FModel.MaxRuntimeEditEnabled());
  });
  connect(FTimeEdit, &QLineEdit::textChanged, this, [this](const QString& t) { FModel.SetMaxRuntimeText(ToStdString(t)); });
  FTimePanel->hide();

  BuildDataSettingsPage();
  FPrevOptSheet = new QWidget;
  FPages->addTab(FPrevOptSheet, "PrevOptSheet");

  FButtons = new QWidget(this);
  auto* buttons = new QHBoxLayout(FButtons);
  buttons->setContentsMargins(7, 4, 7, 4);
  buttons->setSpacing(7);
  const QColor teal(QRgb(prefs_colours::kTeal)), grey(0xDD, 0xDD, 0xDD);
  FHelp = MakeButton("Help", grey, FButtons);
  FCancel = MakeButton("Cancel", grey, FButtons);
  FOk = MakeButton("OK", teal, FButtons);
  FSave = MakeButton("Save", teal, FButtons);
  for (QWidget* b : {static_cast<QWidget*>(FHelp), static_cast<QWidget*>(FCancel), static_cast<QWidget*>(FOk),
                     static_cast<QWidget*>(FSave)})
    buttons->addWidget(b);
  connect(FOk, &TPictureButton::clicked, this, &TAnalysisPrefDlg::OkClicked);
  connect(FSave, &TPictureButton::clicked, this, &TAnalysisPrefDlg::SaveClicked);
  connect(FCancel, &TPictureButton::clicked, this, &TAnalysisPrefDlg::CancelClicked);
  connect(FHelp, &TPictureButton::clicked, this, &TAnalysisPrefDlg::HelpClicked);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(FPages, 1);
  layout->addWidget(FButtons, 0, Qt::AlignHCenter);

  // The panels are placed by absolute geometry and belong to no layout, so everything that can
  // move or resize their cells has to lead to SyncPanels.
  connect(FTable, &TPrefsTableModel::rowsChanged, this, &TAnalysisPrefDlg::SyncPanels);
  connect(FGrid->verticalScrollBar(), &QScrollBar::valueChanged, this, &TAnalysisPrefDlg::SyncPanels);
  connect(FGrid->horizontalHeader(), &QHeaderView::sectionResized, this, &TAnalysisPrefDlg::SyncPanels);
  FViewport = FGrid->viewport();
  FViewport->installEventFilter(this);
  // An empty name means that the user cancelled, which is passed on as no value.
  FChooser = [this](const std::string& proposed, const std::string& folder) -> std::optional<std::string> {
    const QString name = QFileDialog::getSaveFileName(this, "Save Analysis Preferences",
                                                      ToQString(folder) + "/" + ToQString(proposed),
                                                      "ORVA Analysis Options (.qao) (*.qao)");
    if (name.isEmpty()) return std::nullopt;
    return ToStdString(name);
  };
  ArrangeButtons();
  FModel.LoadRemembered(settingsFile);
}

// FModel is a member and dies before the QDialog base deletes the remaining children. Left to that
// base, the table would clear its listener entry in a model that no longer exists.
TAnalysisPrefDlg::~TAnalysisPrefDlg() {
  // The grid and its adapter read the rows: they go before the model does.
  FViewport->removeEventFilter(this);
  delete FPages;
  delete FTable;
}

void TAnalysisPrefDlg::BuildDataSettingsPage() {
  FDataPage = new QWidget;
  auto* v = new QVBoxLayout(FDataPage);
  auto* type = new QHBoxLayout;
  type->addWidget(new QLabel("Data Type:", FDataPage));
  FDataTypeLabel = new QLabel(FDataTypeCaption, FDataPage);
  type->addWidget(FDataTypeLabel, 1);
  v->addLayout(type);
  // Adds one captioned row whose edit takes at most one character, and returns the edit so that
  // its text can be read when saving.
  auto symbol = [&](const char* caption, const char* initial) {
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(caption, FDataPage);
    label->setMinimumWidth(110);
    auto* edit = new QLineEdit(initial, FDataPage);
    edit->setMaxLength(1);
    edit->setMaximumWidth(40);
    label->setBuddy(edit);
    row->addWidget(label);
    row->addWidget(edit);
    row->addStretch();
    v->addLayout(row);
    return edit;
  };
  FMissing = symbol("Missing Base", "?");
  FIdentical = symbol("Identical Base", ".");
  FGap = symbol("Gap Symbol", "-");
  FDataDefaults = new QPushButton("Restore Defaults", FDataPage);
  // These are the same three symbols the edits start with above; a change to one place needs the
  // same change in the other.
  connect(FDataDefaults, &QPushButton::clicked, this, [this] {
    FGap->setText("-");
    FIdentical->setText(".");
    FMissing->setText("?");
  });
  v->addWidget(FDataDefaults, 0, Qt::AlignLeft);
  auto* note = new QLabel(
      "Please note that if missing, identical, or gap symbol options are specified in the 'Format' command of a .orv "
      "file, those options will override the options specified here, which are saved in the ORVA Analysis Options "
      "(.qao) file.",
      FDataPage);
  note->setWordWrap(true);
  v->addWidget(note);
  v->addStretch();
  FPages->addTab(FDataPage, "Gaps/Identical/Missing Data Treatment");
}

// Only stores the values. The label on the data page shows a new caption after the next Activate
// in prototype mode.
void TAnalysisPrefDlg::SetDataType(TSnTokenCode type, bool codingNuc, const QString& caption) {
  FData.DataType = type;
  FData.ContainsCodingNuc = codingNuc;
  FDataTypeCaption = caption;
}

// The index is read only after FindRowIndex reports success, so the uninitialised value is not
// returned.
int TAnalysisPrefDlg::GridRowOf(const std::string& name) const {
  int index;
  return FModel.FindRowIndex(name, index) ? index : -1;
}

// The order matters: the model rebuilds its rows before the table announces them, and the buttons
// and label list are settled before the window is measured. Reload already triggers one SyncPanels
// while the label list still holds the items of the previous showing.
void TAnalysisPrefDlg::Activate() {
  FModel.Activate();
  FTable->Reload();
  // The setting column takes the width the others leave (a reset forgets the sections' modes).
  QHeaderView* header = FGrid->horizontalHeader();
  header->setSectionResizeMode(QHeaderView::Fixed);
  header->setSectionResizeMode(1, QHeaderView::Stretch);
  const struct {
    bool Prototype, Developer;
  } flags{FModel.Environment().IsPrototyper, FModel.Environment().IsDeveloper};
  const std::string title = FModel.AnalysisCaption();
  FPages->setTabText(FPages->indexOf(FSummaryTab), title.empty() ? "Options Summary" : ToQString(title));
  FPages->setTabVisible(FPages->indexOf(FPrevOptSheet), flags.Developer);
  // The data page needs prototype mode and is left out for the two listed operations even then.
  FPages->setTabVisible(FPages->indexOf(FDataPage),
                        flags.Prototype && !OperationIn(FModel.DlgOption(), {dtdoRelTimeBLens, dtdoCorrTestBlens}));
  if (flags.Prototype) UpdateDataSettingsPage();
  FPages->setCurrentWidget(FSummaryTab);
  {
    // A new item joins the list before its check state is set, so without the block each tick set
    // here would go back to the model as if the user had made it.
    const QSignalBlocker lock(FLabelsList);
    FLabelsList->clear();
    for (const auto& [label, ticked] : FModel.Labels()) {
      auto* item = new QListWidgetItem(QString(QChar(label)), FLabelsList);
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
      item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    }
  }
  {
    const QSignalBlocker lock(FTimeBox);
    FTimeBox->setChecked(FModel.MaxRuntimeTicked());
    FTimeEdit->setEnabled(FModel.MaxRuntimeEditEnabled());
  }
  // Hidden buttons take no room in the layout, so the choice between OK and Save has to be made
  // before the button bar's size hint is used.
  ArrangeButtons();
  FitFormToGrid();
  SyncPanels();
  // Column 0 is not editable, so this gives the grid a current cell without opening an editor,
  // despite the CurrentChanged trigger.
  if (FTable->rowCount() > 1) FGrid->setCurrentIndex(FTable->index(1, 0));
}

// In the normal case the show event calls Activate. The self-test shows nothing, so it calls
// Activate itself and first sets the result to Rejected; if the model then refuses OK, that result
// stands and no value of an earlier run is returned.
int TAnalysisPrefDlg::Execute(bool sessionTest) {
  if (!sessionTest) return exec();
  setResult(QDialog::Rejected);
  Activate();
  OkClicked();
  hide();
  return result();
}

// For distance data the symbol edits and the defaults button are greyed, though their texts stay
// as they are.
void TAnalysisPrefDlg::UpdateDataSettingsPage() {
  FDataTypeLabel->setText(FDataTypeCaption);
  const bool symbols = FData.DataType != snDistance;
  for (QWidget* w : {static_cast<QWidget*>(FMissing), static_cast<QWidget*>(FIdentical), static_cast<QWidget*>(FGap),
                     static_cast<QWidget*>(FDataDefaults)})
    w->setEnabled(symbols);
}

// Copies ticks from the model to the widgets, then shows and places the panels. The blockers keep
// setChecked and setCheckState from calling the handlers that call this method, which would
// otherwise recurse.
void TAnalysisPrefDlg::SyncPanels() {
  {
    const QSignalBlocker a(FCodonBoxes[0]), b(FCodonBoxes[1]), c(FCodonBoxes[2]), d(FCodonBoxes[3]);
    for (int i = 0; i < 4; ++i) FCodonBoxes[static_cast<size_t>(i)]->setChecked(FModel.CodonTicks()[i]);
  }
  {
    const QSignalBlocker lock(FLabelsList);
    // Both bounds are needed, because the list and the model's labels can differ in length between
    // a rebuild of the rows and the refill in Activate.
    for (int i = 0; i < FLabelsList->count() && static_cast<size_t>(i) < FModel.Labels().size(); ++i)
      FLabelsList->item(i)->setCheckState(FModel.Labels()[static_cast<size_t>(i)].second ? Qt::Checked : Qt::Unchecked);
  }
  const std::pair<QWidget*, const TOverlayPanel*> panels[] = {{FCodonPanel, &FModel.CodonPositionsPanel()},
                                                              {FLabelsPanel, &FModel.LabelsPanel()},
                                                              {FTimePanel, &FModel.MaxExecutionTimePanel()}};
  for (auto [widget, state] : panels) {
    widget->setVisible(state->Shown);
    if (state->Shown) PlaceOverlayPanel(widget, state->Row);
  }
}

// A panel whose row is not in the grid keeps its old geometry. Raising it puts it above any editor
// open in the viewport.
void TAnalysisPrefDlg::PlaceOverlayPanel(QWidget* panel, const std::string& row) {
  const int r = GridRowOf(row);
  if (r < 0) return;
  panel->setGeometry(FGrid->visualRect(FTable->index(r, 1)));
  panel->raise();
}

// Measures the widest texts. The option column is set directly, while the setting column is
// stretched by the header, so its wish is only kept in FSettingWidth for the window's width. A
// widest setting of 150 gives 160 and is raised to 200; one of 260 gives 270.
void TAnalysisPrefDlg::FitColumnsToText() {
  const QFontMetrics fm(FGrid->font());
  QFont bold = FGrid->font();
  bold.setBold(true);
  int option = fm.horizontalAdvance("Option"), setting = fm.horizontalAdvance("Setting");
  for (const auto& r : FModel.Rows()) {
    // The eight trailing blanks are the ones the delegate paints after the name to leave room for
    // the indent marker; both places must use the same number.
    option = std::max(option, QFontMetrics(bold).horizontalAdvance(ToQString(r->GetIndentedDisplayName()) + QString(8, ' ')));
    // The values of these two rows do not count, so a long one cannot widen the window.
    if (r->Name() != "User Tree File" && r->Name() != "Tree to Use")
      setting = std::max(setting, fm.horizontalAdvance("  " + ToQString(r->GetDisplayValue())));
  }
  if (FModel.CodonPositionsPanel().Shown) setting = std::max(setting, FCodonPanel->sizeHint().width() + 10);
  FGrid->setColumnWidth(0, std::max(100, option + TPrefsDelegate::kMarkerWidth + 10));
  FSettingWidth = std::max(200, setting + 10);
  FGrid->setColumnWidth(2, 4);
}

// Adds up rows, header, frame, tabs and buttons. With columns of 240, 270 and 4 and a frame of 2,
// the width is 240 + 270 + 4 + 2 + 8 = 524, unless the buttons need more. Above 900 pixels of
// height the grid scrolls instead.
void TAnalysisPrefDlg::FitFormToGrid() {
  FitColumnsToText();
  const int rows = FGrid->verticalHeader()->defaultSectionSize() * FTable->rowCount();
  const int header = FGrid->horizontalHeader()->sizeHint().height();
  const int frame = 2 * FGrid->frameWidth();
  const int tabs = FPages->tabBar()->sizeHint().height() + 2 * FPages->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 8;
  const int height = rows + header + frame + FButtons->sizeHint().height() + tabs + 8;
  const int width = std::max(FGrid->columnWidth(0) + FSettingWidth + FGrid->columnWidth(2) + frame + 8,
                             FButtons->sizeHint().width());
  resize(width, std::min(height, 900));
  // A resize to the present size brings no resize event, so the panels are placed here in any
  // case.
  SyncPanels();
}

// Exactly one of OK and Save is visible, depending on the environment.
void TAnalysisPrefDlg::ArrangeButtons() {
  const bool prototype = FModel.Environment().IsPrototyper;
  FSave->setVisible(prototype);
  FOk->setVisible(!prototype);
}

// Works on a copy, so FData keeps only what SetDataType put there. A symbol is empty when its edit
// was cleared.
TOptionsFileData TAnalysisPrefDlg::DataSettings() const {
  TOptionsFileData d = FData;
  d.MissingSymbol = ToStdString(FMissing->text());
  d.IdenticalSymbol = ToStdString(FIdentical->text());
  d.GapSymbol = ToStdString(FGap->text());
  return d;
}

void TAnalysisPrefDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Activate();
}

void TAnalysisPrefDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  SyncPanels();
}

// The filter sees the event before the viewport handles it, when the header has not yet stretched
// the setting column. The queued call runs later and reads the final cell rectangles.
bool TAnalysisPrefDlg::eventFilter(QObject* watched, QEvent* event) {
  // The setting column follows the grid's width: the panels follow their cells.
  if (watched == FViewport && event->type() == QEvent::Resize)
    QMetaObject::invokeMethod(this, &TAnalysisPrefDlg::SyncPanels, Qt::QueuedConnection);
  return QDialog::eventFilter(watched, event);
}

// Accepting, rejecting and the Escape key all end here, so the model is closed on each of these
// ways out.
void TAnalysisPrefDlg::done(int result) {
  FModel.Close();  // the remembered values go to the settings file
  QDialog::done(result);
}

void TAnalysisPrefDlg::OkClicked() {
  FGrid->setFocus();  // an open editor hands its value in first
  try {
    // A refusal by the model leaves the window open with the rows redrawn. Exceptions are caught
    // here because they must not pass through Qt's event loop.
    if (FModel.Ok()) accept();
    else FTable->RowsChanged();  // a refused tree file may have disabled its editor
  } catch (const std::exception& e) {
    MessageDlg(e.what(), mtError, {mbOK});
  }
}

void TAnalysisPrefDlg::CancelClicked() {
  // The model has to learn of the cancel first, since reject leads to done, which closes it.
  FModel.Cancel();
  reject();
}

void TAnalysisPrefDlg::HelpClicked() { FModel.Help(); }

// A retry turns to the data page and a kept window stays as it is. Both a finished and a cancelled
// save close with Rejected, so a caller of Execute does not take the result for an OK.
void TAnalysisPrefDlg::SaveClicked() {
  FGrid->setFocus();
  try {
    switch (SaveAnalysisOptions(FModel, FRequest, DataSettings(), FChooser, FSaveFolder)) {
      case sorRetry: FPages->setCurrentWidget(FDataPage); break;
      case sorKept: break;
      case sorCancelled:
      case sorSaved: done(QDialog::Rejected); break;
    }
  } catch (const std::exception& e) {
    MessageDlg(e.what(), mtError, {mbOK});
  }
}

// The environment counts only in the first call; later calls return the existing window and ignore
// theirs. The window is never deleted, so no widget destructor runs after the application object
// is gone.
TAnalysisPrefDlg& AnalysisPrefDlg(const TOptionEnvironment& env) {
  static TAnalysisPrefDlg* dlg = new TAnalysisPrefDlg(env);  // lives as long as the program
  return *dlg;
}

}  // namespace orva
