/*
 * Shows the state of a long operation and passes the user's wish to cancel back to it.
 * StartMultiStage or StartMarquee chooses the layout and the timer, StartOperation then restarts
 * the clock and clears the cancel flag, and the operation reports through the Update calls until
 * one returns false. FCancelled links the two sides: CancelButtonClick sets it and
 * ResetForOperation clears it. No method here processes events, so clicks and timer ticks arrive
 * only while an event loop runs.
 */
#include "ui/core/MMultiStageProgressForm.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "core/MNumberFormat.h"
#include "ui/core/MQtStrings.h"

namespace orva {
namespace {

// The grid has no parent yet and is owned once it is added to a layout of the form. Row numbers
// follow the order of the names, and callers of SetCell rely on them.
QTableWidget* MakeGrid(const QStringList& names) {
  auto* grid = new QTableWidget(static_cast<int>(names.size()), 2);
  grid->horizontalHeader()->hide();
  grid->verticalHeader()->hide();
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionMode(QAbstractItemView::NoSelection);
  grid->setFocusPolicy(Qt::NoFocus);
  grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  const QPalette pal = grid->palette();
  for (int r = 0; r < names.size(); ++r) {
    auto* name = new QTableWidgetItem(names[r]);
    name->setBackground(pal.button());  // names on the button face, values on the window colour
    grid->setItem(r, 0, name);
    auto* value = new QTableWidgetItem("Idle");
    value->setBackground(pal.base());
    grid->setItem(r, 1, value);
  }
  grid->setColumnWidth(0, 80);
  const int rowHeight = grid->verticalHeader()->defaultSectionSize();
  // With the scroll bars off the height must hold every row: two rows of 24 and a frame of 1 give
  // 2 * 24 + 2 * 1 = 50.
  grid->setFixedHeight(static_cast<int>(names.size()) * rowHeight + 2 * grid->frameWidth());
  return grid;
}

void FitGridValueColumn(QTableWidget* grid) {
  const int gridLine = 1;
  // Gives the value column what the name column leaves: a viewport of 380 gives 380 - 80 - 2 =
  // 298, and a very narrow one still gets 10.
  grid->setColumnWidth(1, std::max(10, grid->viewport()->width() - grid->columnWidth(0) - 2 * gridLine));
}

}  // namespace

std::string FormatRunTime(std::chrono::seconds elapsed) {
  return FormatHMS(elapsed.count());
}

TMultiStageProgressForm::TMultiStageProgressForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName("TMultiStageProgressForm");
  setWindowTitle("Progress");

  GroupBox1 = new QGroupBox("Overall", this);
  GroupBox1->setObjectName("GroupBox1");
  OverallProgressLabel = new QLabel("0%");
  OverallProgressLabel->setObjectName("OverallProgressLabel");
  OverallProgressLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  OverallProgressLabel->setMinimumWidth(40);
  OverallProgressBar = new QProgressBar;
  OverallProgressBar->setObjectName("OverallProgressBar");
  OverallProgressBar->setRange(0, 100);
  OverallProgressBar->setValue(0);
  OverallProgressBar->setTextVisible(false);
  // Row 0 is the run time and row 1 the status; WriteRunTime and the status writers use these
  // numbers.
  OverallProgressGrid = MakeGrid({"Run Time", "Status"});
  OverallProgressGrid->setObjectName("OverallProgressGrid");
  OverallProgressGrid->item(0, 1)->setText("00:00:00");
  auto* overallBarRow = new QHBoxLayout;
  overallBarRow->addWidget(OverallProgressBar, 1);
  overallBarRow->addWidget(OverallProgressLabel);
  auto* overall = new QVBoxLayout(GroupBox1);
  overall->addLayout(overallBarRow);
  overall->addWidget(OverallProgressGrid);

  GroupBox2 = new QGroupBox("Current Operation", this);
  GroupBox2->setObjectName("GroupBox2");
  CurrentOpProgressLabel = new QLabel("0%");
  CurrentOpProgressLabel->setObjectName("CurrentOpProgressLabel");
  CurrentOpProgressLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  CurrentOpProgressLabel->setMinimumWidth(40);
  CurrentOpProgressBar = new QProgressBar;
  CurrentOpProgressBar->setObjectName("CurrentOpProgressBar");
  CurrentOpProgressBar->setRange(0, 100);
  CurrentOpProgressBar->setValue(0);
  CurrentOpProgressBar->setTextVisible(false);
  CurrentOpProgressGrid = MakeGrid({"Status"});
  CurrentOpProgressGrid->setObjectName("CurrentOpProgressGrid");
  auto* currentBarRow = new QHBoxLayout;
  currentBarRow->addWidget(CurrentOpProgressBar, 1);
  currentBarRow->addWidget(CurrentOpProgressLabel);
  auto* current = new QVBoxLayout(GroupBox2);
  current->addLayout(currentBarRow);
  current->addWidget(CurrentOpProgressGrid);

  CancelButton = new QPushButton("Cancel", this);
  CancelButton->setObjectName("CancelButton");
  // Otherwise Enter in the dialog could press Cancel.
  CancelButton->setAutoDefault(false);
  connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(GroupBox1);
  layout->addWidget(GroupBox2);
  layout->addSpacing(5);
  layout->addWidget(CancelButton, 0, Qt::AlignHCenter);
  layout->setSizeConstraint(QLayout::SetMinimumSize);

  OverallProgressTimer = new QTimer(this);
  OverallProgressTimer->setObjectName("OverallProgressTimer");
  OverallProgressTimer->setInterval(1000);
  connect(OverallProgressTimer, &QTimer::timeout, this, [this] { OverallProgressTimerTick(); });
  MarqueeTimer = new QTimer(this);
  MarqueeTimer->setObjectName("MarqueeTimer");
  MarqueeTimer->setInterval(100);
  connect(MarqueeTimer, &QTimer::timeout, this, [this] { MarqueeTimerTick(); });

  // A clock put into Now afterwards does not change this start time; ResetForOperation takes a new
  // one from it.
  FStartTime = FLastTick = Now();
  OverallProgressTimer->start();
  resize(420, sizeHint().height());
}

TMultiStageProgressForm::~TMultiStageProgressForm() {
  OverallProgressTimer->stop();
  MarqueeTimer->stop();
}

void TMultiStageProgressForm::SetCell(QTableWidget* grid, int row, const std::string& value) {
  grid->item(row, 1)->setText(ToQString(value));
}

// Part seconds are cut off, not rounded: 61.9 seconds after FStartTime counts as 61.
void TMultiStageProgressForm::WriteRunTime() {
  SetCell(OverallProgressGrid, 0,
          FormatRunTime(std::chrono::duration_cast<std::chrono::seconds>(Now() - FStartTime)));
}

void TMultiStageProgressForm::OverallProgressTimerTick() {
  // StartOperation starts this timer in marquee mode too; there MarqueeTimerTick writes the clock.
  if (FMarquee) return;
  FLastTick = Now();
  WriteRunTime();
}

void TMultiStageProgressForm::MarqueeTimerTick() {
  FLastTick = Now();
  WriteRunTime();
  // Positions run from 0 to 99 and start again, so one sweep takes 100 ticks of 100 ms, about 10
  // seconds.
  FMarqueePosition = FMarqueePosition >= 99 ? 0 : FMarqueePosition + 1;
  OverallProgressBar->setValue(FMarqueePosition);
}

void TMultiStageProgressForm::StartMultiStage() {
  FMarquee = false;
  GroupBox1->setTitle("Overall");
  // isHidden() reports the group's own hidden state, so the test also works while the dialog
  // itself is not on screen.
  if (GroupBox2->isHidden()) {
    GroupBox2->setTitle("Current Operation");
    GroupBox2->show();
    layout()->activate();
    adjustSize();  // grows by the group's height
  }
  OverallProgressBar->setRange(0, 100);
  OverallProgressLabel->setText("0%");
  OverallProgressTimer->start();
  MarqueeTimer->stop();
}

void TMultiStageProgressForm::HideCurrentOperation() {
  if (GroupBox2->isHidden()) return;
  const int h = GroupBox2->height();
  GroupBox2->hide();
  GroupBox1->setTitle("");
  // The layout must drop the hidden group first, or the old minimum height would stop the
  // shrinking. A dialog 300 high with a group of 110 becomes 190, or its minimum height if that is
  // larger.
  layout()->activate();
  resize(width(), std::max(minimumSizeHint().height(), height() - h));
}

void TMultiStageProgressForm::StartMarquee() {
  FMarqueePosition = 0;
  FMarquee = true;
  OverallProgressLabel->setText("");
  HideCurrentOperation();
  OverallProgressBar->setRange(0, 100);
  OverallProgressBar->setValue(0);
  MarqueeTimer->start();
  OverallProgressTimer->stop();
  FLastTick = Now();
  OverallProgressBar->setEnabled(true);
}

// Clears the cancel flag, so a caller must read Cancelled() before StartOperation or SetIdle.
void TMultiStageProgressForm::ResetForOperation() {
  FCancelled = false;
  CancelButton->setEnabled(true);
  FStartTime = Now();
  OverallProgressBar->setValue(0);
  CurrentOpProgressBar->setValue(0);
}

void TMultiStageProgressForm::StartOperation(const std::string& overallStatus, const std::string& currentStatus) {
  OverallProgressTimer->start();
  ResetForOperation();
  SetCell(OverallProgressGrid, 1, overallStatus);
  SetCell(CurrentOpProgressGrid, 0, currentStatus);
  OverallProgressGrid->repaint();
  if (GroupBox2->isVisible()) CurrentOpProgressGrid->repaint();
}

// The run time cell keeps its last value, as only the timer ticks write it.
void TMultiStageProgressForm::SetIdle() {
  OverallProgressTimer->stop();
  MarqueeTimer->stop();
  ResetForOperation();
  SetCell(OverallProgressGrid, 1, "Idle");
  SetCell(CurrentOpProgressGrid, 0, "Idle");
}

// After a cancel nothing is changed, and false tells the operation to stop. Values over 100 are
// capped: 130 shows as a full bar and "100%".
bool TMultiStageProgressForm::SetBar(QProgressBar* bar, QLabel* label, int percent) {
  if (FCancelled) return false;
  const int shown = std::min(percent, 100);
  bar->setValue(std::max(shown, 0));
  label->setText(QString::number(shown) + "%");
  return true;
}

bool TMultiStageProgressForm::UpdateOverallProgress(int percent) {
  if (!SetBar(OverallProgressBar, OverallProgressLabel, percent)) return false;
  // Painted at once, since the caller may be busy and not return to the event loop for some time.
  OverallProgressBar->repaint();
  OverallProgressLabel->repaint();
  return true;
}

bool TMultiStageProgressForm::UpdateCurrentOpProgress(int percent) {
  return SetBar(CurrentOpProgressBar, CurrentOpProgressLabel, percent);
}

// A new status marks a new step, so its bar starts again from 0.
bool TMultiStageProgressForm::UpdateCurrentOpStatus(const std::string& status) {
  if (FCancelled) return false;
  SetCell(CurrentOpProgressGrid, 0, status);
  CurrentOpProgressBar->setValue(0);
  return true;
}

// The flag is set before OnCancel runs, so the handler already sees Cancelled() as true. The
// button stays disabled until ResetForOperation, which keeps a second click from calling the
// handler again.
void TMultiStageProgressForm::CancelButtonClick() {
  FCancelled = true;
  CancelButton->setEnabled(false);
  SetCell(OverallProgressGrid, 1, "Cancelling, please wait...");
  if (OnCancel) OnCancel(CancelButton);
}

void TMultiStageProgressForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  FitGridValueColumn(OverallProgressGrid);
  FitGridValueColumn(CurrentOpProgressGrid);
}

}  // namespace orva
