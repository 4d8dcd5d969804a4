/*
 * Shows a run's progress in a modeless window and passes the user's Stop clicks and the timer's
 * ticks back to the owner. Gauges are placed by hand in a scrolling panel, while the rest of the
 * window is under Qt layouts. AddProgressBar and LayoutGauges share one row spacing and must
 * change together. The Details menu toggles two panes; the toggles, UpdatePageControl and
 * AddProgressBar go through GrowBy, so the window's height follows what is shown. The owner is
 * held by reference and must outlive the window.
 */
#include "ui/core/MRuntimeProgressDlg.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/MRuntimeProgress.h"
#include "core/MVersionInfo.h"
#include "ui/core/MQtStrings.h"

namespace orva {

namespace {

// In pixels. The left margin is kept on the right as well, and KMainGaugePanelHeight is both the
// box's first height and the top of the first extra gauge.
constexpr int KGaugeLeft = 10;
constexpr int KMainGaugePanelHeight = 50;
constexpr int KMaxGaugeBoxHeight = 350;

}  // namespace

// Presents a bar and its label as one gauge. It owns neither: both are children of the gauge
// panel, which deletes them.
class TQtProgressGauge : public IProgressGauge {
 public:
  TQtProgressGauge(QProgressBar* bar, QLabel* label) : FBar(bar), FLabel(label) {}
  int Position() const override { return FBar->value(); }
  // QProgressBar ignores a value outside its range, so it is clamped first: 120 on a 0 to 100 bar
  // shows 100 instead of leaving the old position.
  void SetPosition(int percent) override { FBar->setValue(std::clamp(percent, FBar->minimum(), FBar->maximum())); }
  // Paints at once, so the gauge is up to date even if the run does not return to the event loop
  // for a while.
  void Repaint() override {
    FBar->repaint();
    FLabel->repaint();
  }
  std::string Caption() const override { return ToStdString(FLabel->text()); }
  void SetCaption(const std::string& caption) override { FLabel->setText(ToQString(caption)); }
  QProgressBar* Bar() const { return FBar; }
  QLabel* Label() const { return FLabel; }

 private:
  QProgressBar* FBar;
  QLabel* FLabel;
};

TRuntimeProgressDlg::TRuntimeProgressDlg(TRuntimeProgress& owner, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint),
      FOwner(owner),
      FNextGaugeTop(KMainGaugePanelHeight) {
  setObjectName("TRuntimeProgressDlg");
  setWindowTitle(ToQString(GetShortProgramName() + ": Progress"));
  setModal(false);

  // Gauges: the main one and the extra ones, placed by hand as they are added.
  ProgressScrollBox = new QScrollArea(this);
  ProgressScrollBox->setObjectName("ProgressScrollBox");
  ProgressScrollBox->setFrameShape(QFrame::NoFrame);
  // The panel takes the width of the box; its minimum height, raised with each added gauge, is
  // what makes the box scroll.
  ProgressScrollBox->setWidgetResizable(true);
  ProgressScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ProgressScrollBox->setFixedHeight(KMainGaugePanelHeight);
  FGaugePanel = new QWidget;
  FGaugePanel->setMinimumHeight(KMainGaugePanelHeight);
  ProgressScrollBox->setWidget(FGaugePanel);
  FGaugePanel->installEventFilter(this);  // the gauges follow the panel's width
  GaugeRzLabel = new QLabel("Progress", FGaugePanel);
  GaugeRzLabel->setObjectName("GaugeRzLabel");
  PercentGauge = new QProgressBar(FGaugePanel);
  PercentGauge->setObjectName("PercentGauge");
  PercentGauge->setRange(0, 100);
  PercentGauge->setValue(0);
  FMainGauge = std::make_unique<TQtProgressGauge>(PercentGauge, GaugeRzLabel);

  StopBitBtn = new QPushButton("&Stop", this);
  StopBitBtn->setObjectName("StopBitBtn");
  // Without this a dialog's push button can become the default one, and Enter would stop the run.
  StopBitBtn->setAutoDefault(false);
  connect(StopBitBtn, &QPushButton::clicked, this, [this] { FOwner.StopBitBtnClick(); });

  DetailsMenuBtn = new QToolButton(this);
  DetailsMenuBtn->setObjectName("DetailsMenuBtn");
  DetailsMenuBtn->setText("Details");
  DetailsMenuBtn->setPopupMode(QToolButton::InstantPopup);  // drops down just below the button
  DetailsPopupMenu = new QMenu(DetailsMenuBtn);
  DetailsPopupMenu->setObjectName("DetailsPopupMenu");
  ShowRunStatusItem = DetailsPopupMenu->addAction("Show &Run Status");
  ShowRunStatusItem->setObjectName("ShowRunStatusItem");
  ShowRunStatusItem->setCheckable(true);
  ShowRunStatusItem->setChecked(true);
  ShowAnalysisOptsItem = DetailsPopupMenu->addAction("Show &Analysis Options");
  ShowAnalysisOptsItem->setObjectName("ShowAnalysisOptsItem");
  ShowAnalysisOptsItem->setCheckable(true);
  ShowAnalysisOptsItem->setChecked(true);
  DetailsMenuBtn->setMenu(DetailsPopupMenu);
  // Connected after the items were checked above, so setting the initial state does not run the
  // toggle handlers.
  connect(ShowRunStatusItem, &QAction::toggled, this, [this](bool on) { ToggleRunStatus(on); });
  connect(ShowAnalysisOptsItem, &QAction::toggled, this, [this](bool on) { ToggleOptions(on); });

  // "Status/Options": the run status table over the options pane.
  PageControl = new QTabWidget(this);
  PageControl->setObjectName("PageControl");
  Splitter = new QSplitter(Qt::Vertical);
  Splitter->setObjectName("Splitter");
  // Dragging the splitter cannot squeeze a pane to nothing; panes are hidden through the Details
  // menu.
  Splitter->setChildrenCollapsible(false);

  RunStatusPanel = new QWidget;
  auto* statusLayout = new QVBoxLayout(RunStatusPanel);
  statusLayout->setContentsMargins(0, 0, 0, 0);
  auto* statusLabel = new QLabel("Run Status");
  statusLabel->setStyleSheet("font-weight: bold;");
  RunStatusStrGrid = new QTableWidget(1, 2);
  RunStatusStrGrid->setObjectName("RunStatusStrGrid");
  RunStatusStrGrid->horizontalHeader()->hide();
  RunStatusStrGrid->verticalHeader()->hide();
  RunStatusStrGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  RunStatusStrGrid->setSelectionMode(QAbstractItemView::NoSelection);
  RunStatusStrGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  RunStatusStrGrid->setFocusPolicy(Qt::NoFocus);
  statusLayout->addWidget(statusLabel);
  statusLayout->addWidget(RunStatusStrGrid);

  AnalysisOptionsPanel = new QWidget;
  auto* optionsLayout = new QVBoxLayout(AnalysisOptionsPanel);
  optionsLayout->setContentsMargins(0, 0, 0, 0);
  auto* optionsLabel = new QLabel("Analysis Options");
  optionsLabel->setStyleSheet("font-weight: bold;");
  AnalysisOptRichEdit = new QPlainTextEdit;
  AnalysisOptRichEdit->setObjectName("AnalysisOptRichEdit");
  AnalysisOptRichEdit->setReadOnly(true);
  AnalysisOptRichEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
  // The rows are aligned by padding, which needs a fixed-pitch font.
  AnalysisOptRichEdit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  optionsLayout->addWidget(optionsLabel);
  optionsLayout->addWidget(AnalysisOptRichEdit);

  Splitter->addWidget(RunStatusPanel);
  Splitter->addWidget(AnalysisOptionsPanel);
  PageControl->addTab(Splitter, "Status/Options");

  StdOut = new QListWidget;
  StdOut->setObjectName("StdOut");
  StdOut->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  PageControl->addTab(StdOut, "Command Line Output");
  // Index 1 is this tab because it is added second; SetCommandLineTabVisible uses the same index.
  PageControl->setTabVisible(1, false);

  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName("StatusBar");
  StatusBar->setSizeGripEnabled(false);

  StatusUpdateTimer = new QTimer(this);
  StatusUpdateTimer->setObjectName("StatusUpdateTimer");
  // Created stopped; SetMarqueeTimer starts it and sets the interval.
  connect(StatusUpdateTimer, &QTimer::timeout, this, [this] { FOwner.MarqueeTick(); });

  auto* buttons = new QVBoxLayout;
  buttons->addWidget(StopBitBtn);
  buttons->addWidget(DetailsMenuBtn);
  buttons->addStretch();
  auto* top = new QHBoxLayout;
  top->addWidget(ProgressScrollBox, 1);
  top->addLayout(buttons);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(PageControl, 1);
  layout->addWidget(StatusBar);
  layout->setContentsMargins(8, 8, 8, 0);

  resize(560, 420);
  // Places the main gauge right away, since a hidden window gets its resize event only when it is
  // shown.
  LayoutGauges();
}

// No tick may reach FOwner while the window is being taken down.
TRuntimeProgressDlg::~TRuntimeProgressDlg() { StatusUpdateTimer->stop(); }

// Centres the window on the primary screen only when it was hidden, so a window the user has moved
// stays where it is on later calls.
void TRuntimeProgressDlg::ShowWindow() {
  if (!isVisible()) {
    if (QScreen* screen = QApplication::primaryScreen()) {
      QRect r = frameGeometry();
      r.moveCenter(screen->availableGeometry().center());
      move(r.topLeft());
    }
  }
  show();
  raise();
}

// Empties the command-line output, so the next showing starts with a blank list; the other
// contents stay.
void TRuntimeProgressDlg::HideWindow() {
  hide();
  StdOut->clear();
}

void TRuntimeProgressDlg::SetCaption(const std::string& caption) { setWindowTitle(ToQString(caption)); }

// Handlers run inside this call, among them the Stop click and the timer tick, so the owner can be
// re-entered before it returns.
void TRuntimeProgressDlg::ProcessMessages() { QCoreApplication::processEvents(); }

IProgressGauge& TRuntimeProgressDlg::MainGauge() { return *FMainGauge; }

// The returned reference stays valid when more gauges are added, because the vector holds pointers
// and growing it does not move the gauges themselves.
IProgressGauge& TRuntimeProgressDlg::AddProgressBar(const std::string& caption, int position) {
  auto* label = new QLabel(ToQString(caption), FGaugePanel);
  auto* bar = new QProgressBar(FGaugePanel);
  bar->setRange(0, 100);
  bar->setTextVisible(false);
  // Children added to a parent that is already visible stay hidden until shown explicitly.
  label->show();
  bar->show();
  FExtraGauges.push_back(std::make_unique<TQtProgressGauge>(bar, label));
  FExtraGauges.back()->SetPosition(position);
  // One row is 32 pixels, as in LayoutGauges. The first extra gauge moves this from 50 to 82 and
  // the panel's minimum height to 86.
  FNextGaugeTop += 32;
  FGaugePanel->setMinimumHeight(FNextGaugeTop + 4);
  // The box grows with the gauges up to a limit; beyond it the gauges scroll.
  const int grow = FExtraGauges.size() == 1 ? 40 : 36;
  // The box goes from 50 to 90, then 126, and reaches 342 with eight extra gauges. The ninth adds
  // just 8 to reach 350; from the tenth on dy is 0 and the window keeps its size.
  const int newHeight = std::min(ProgressScrollBox->height() + grow, KMaxGaugeBoxHeight);
  const int dy = newHeight - ProgressScrollBox->height();
  ProgressScrollBox->setFixedHeight(newHeight);
  GrowBy(dy);
  LayoutGauges();
  return *FExtraGauges.back();
}

// Places all gauges from the panel's current width. At 400 pixels the main bar is 380 wide from 10
// and the extra ones 350 wide from 40, so all end at 390. Below 120 the width stays at 100.
void TRuntimeProgressDlg::LayoutGauges() {
  const int width = std::max(100, FGaugePanel->width() - 2 * KGaugeLeft);
  GaugeRzLabel->setGeometry(KGaugeLeft, 4, width, 16);
  PercentGauge->setGeometry(KGaugeLeft, 22, width, 20);
  int top = KMainGaugePanelHeight;
  for (const auto& g : FExtraGauges) {
    g->Label()->setGeometry(KGaugeLeft + 30, top, width - 30, 16);
    // The label takes 16 pixels and the bar runs from 18 to 32, so the next row starts right below
    // it.
    g->Bar()->setGeometry(KGaugeLeft + 30, top + 18, width - 30, 14);
    top += 32;
  }
}

// Adds rows as needed and never removes any. The minimum height leaves room for one row more than
// there are: 4 rows of 30 pixels give 152.
void TRuntimeProgressDlg::SetStatusRow(int row, const std::string& name, const std::string& value) {
  if (RunStatusStrGrid->rowCount() < row + 1) {
    RunStatusStrGrid->setRowCount(row + 1);
    const int rowHeight = RunStatusStrGrid->verticalHeader()->defaultSectionSize();
    RunStatusStrGrid->setMinimumHeight((RunStatusStrGrid->rowCount() + 1) * rowHeight + 2);
  }
  // The table takes ownership of the item and deletes the one it replaces.
  RunStatusStrGrid->setItem(row, 0, new QTableWidgetItem(ToQString(name)));
  RunStatusStrGrid->setItem(row, 1, new QTableWidgetItem(ToQString(value)));
}

void TRuntimeProgressDlg::ClearStatusRows() {
  RunStatusStrGrid->clearContents();
  // One empty row is kept, as at construction; the minimum height set by SetStatusRow is not
  // lowered.
  RunStatusStrGrid->setRowCount(1);
}

// Makes the first column as wide as the given name plus 10 pixels, then gives the rest to the
// value column.
void TRuntimeProgressDlg::FitStatusNameColumn(const std::string& name) {
  RunStatusStrGrid->setColumnWidth(0, RunStatusStrGrid->fontMetrics().horizontalAdvance(ToQString(name)) + 10);
  FitValueColumn();
}

// Takes what the name column leaves, less 6 pixels for grid lines and frame, but at least 10. A
// table 400 wide with a name column of 120 gives 274.
void TRuntimeProgressDlg::FitValueColumn() {
  const int gridLine = 1;
  RunStatusStrGrid->setColumnWidth(
      1, std::max(10, RunStatusStrGrid->width() - RunStatusStrGrid->columnWidth(0) - 3 * gridLine - 3));
}

void TRuntimeProgressDlg::SetOptionsText(const std::vector<std::string>& lines) {
  QStringList text;
  for (const std::string& line : lines) text << ToQString(line);
  AnalysisOptRichEdit->setPlainText(text.join('\n'));
}

void TRuntimeProgressDlg::SetOptionsPaneVisible(bool visible) {
  FOptionsWanted = visible;
  // Keeps the toggled signal from running ToggleOptions, which would also resize the window by the
  // pane's height.
  ShowAnalysisOptsItem->blockSignals(true);
  ShowAnalysisOptsItem->setChecked(visible);
  ShowAnalysisOptsItem->blockSignals(false);
  AnalysisOptionsPanel->setVisible(visible);
  UpdatePageControl();
}

void TRuntimeProgressDlg::SetCommandLineTabVisible(bool visible) { PageControl->setTabVisible(1, visible); }

void TRuntimeProgressDlg::SelectFirstTab() { PageControl->setCurrentIndex(0); }

// Inserted at the top, so the newest line is in view without scrolling.
void TRuntimeProgressDlg::AddCommandLineOutput(const std::string& line) { StdOut->insertItem(0, ToQString(line)); }

void TRuntimeProgressDlg::SetStopEnabled(bool enabled) { StopBitBtn->setEnabled(enabled); }

// Enabling a timer that already runs restarts its current interval.
void TRuntimeProgressDlg::SetMarqueeTimer(bool enabled, int intervalMs) {
  StatusUpdateTimer->setInterval(intervalMs);
  if (enabled)
    StatusUpdateTimer->start();
  else
    StatusUpdateTimer->stop();
}

// Changes the height by dy, negative to shrink. A hidden window is left alone. The layout is
// activated first so that the minimum size reflects panes just shown or hidden; shrinking stops at
// that minimum.
void TRuntimeProgressDlg::GrowBy(int dy) {
  if (dy == 0 || !isVisible()) return;
  layout()->activate();
  resize(width(), std::max(minimumSizeHint().height(), height() + dy));
}

void TRuntimeProgressDlg::ToggleRunStatus(bool show) {
  // Read before the change: a hidden pane keeps its last height, so showing it grows the window by
  // about what hiding it took away.
  const int h = RunStatusPanel->height();
  RunStatusPanel->setVisible(show);
  GrowBy(show ? h : -h);
  UpdatePageControl();
}

void TRuntimeProgressDlg::ToggleOptions(bool show) {
  const int h = AnalysisOptionsPanel->height();
  FOptionsWanted = show;
  AnalysisOptionsPanel->setVisible(show);
  GrowBy(show ? h : -h);
  UpdatePageControl();
}

void TRuntimeProgressDlg::UpdatePageControl() {
  // With both panes off the page control goes too; with either on it is shown again.
  const bool any = ShowRunStatusItem->isChecked() || ShowAnalysisOptsItem->isChecked();
  // If nothing changes, or the window is hidden, the flag is set without resizing. In a hidden
  // window isVisible() is false for the child as well and would not tell whether it is wanted.
  if (any == PageControl->isVisible() || !isVisible()) {
    PageControl->setVisible(any);
    return;
  }
  // Hiding the last pane has already shrunk the window by that pane; this takes off what is left
  // of the page control.
  const int h = PageControl->height();
  PageControl->setVisible(any);
  GrowBy(any ? h : -h);
}

void TRuntimeProgressDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  LayoutGauges();
  FitValueColumn();
}

bool TRuntimeProgressDlg::eventFilter(QObject* watched, QEvent* event) {
  // The panel's width can change without the window's, as when the vertical scroll bar appears, so
  // resizeEvent alone is not enough. The event is passed on.
  if (watched == FGaugePanel && event->type() == QEvent::Resize) LayoutGauges();
  return QDialog::eventFilter(watched, event);
}

// A close() from the program goes to QDialog, which calls reject(); that is empty here, so a
// visible window stays. HideWindow takes it off the screen.
void TRuntimeProgressDlg::closeEvent(QCloseEvent* event) {
  // The window has no close button; a close from outside (such as a window manager's key) is
  // refused, the run goes on and is stopped with Stop.
  if (event->spontaneous())
    event->ignore();
  else
    QDialog::closeEvent(event);
}

void InstallQtProgressWindows() {
  // The window has no parent and belongs to the returned unique_ptr.
  SetProgressDisplayFactory([](TRuntimeProgress& owner) { return std::make_unique<TRuntimeProgressDlg>(owner); });
}

}  // namespace orva
