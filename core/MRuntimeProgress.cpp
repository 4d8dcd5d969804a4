/*
 * Passes progress reports of a computation on to a display at a limited rate, and tells the
 * computation when to stop. Callers report a percent, a status row or an output line; time stamps
 * decide which percents and repaints go through, and the checking calls return the stop state. The
 * stop button asks the user, then marks this object, the thread and the panels as cancelled. Most
 * display errors are swallowed, so that drawing cannot end a run.
 */
#include "core/MRuntimeProgress.h"

#include <algorithm>
#include <ctime>

#include "core/IMainThread.h"
#include "core/IUserDialogs.h"
#include "core/MORVAThread.h"
#include "core/MStringUtils.h"
#include "core/MTextCompare.h"

namespace orva {
namespace {

using namespace std::chrono_literals;
// Subtracted from the current time to make a stamp so old that the next interval test passes at
// once.
constexpr auto KLongAgo = std::chrono::hours(24 * 1000);

// Characters, not bytes, so that names with accents line up.
size_t TextLength(const std::string& s) {
  // Skips UTF-8 continuation bytes, whose top two bits are 10: an accented letter stored in two
  // bytes counts once.
  return std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

// Without '=' the search gives npos, and substr returns the whole line.
std::string FirstPiece(const std::string& line) { return line.substr(0, line.find('=')); }

// Has to recognise the same markers as the branches of BuildAnalysisOptionsText, or headings would
// widen the name column.
bool IsHeading(const std::string& line) {
  return line.find("[fsBold]") != std::string::npos || line.find("====") != std::string::npos;
}

std::string FormatStartTime(std::chrono::system_clock::time_point t) {
  const std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

}  // namespace

// Intervals use the steady clock, so setting the system time neither stalls nor hastens repaints;
// the wall clock only supplies the start time shown.
TProgressClock SystemProgressClock() {
  return {[] { return std::chrono::steady_clock::now(); }, [] { return std::chrono::system_clock::now(); }};
}

std::vector<std::string> BuildAnalysisOptionsText(const std::vector<std::string>& optionLines) {
  // The first pass finds the widest option name, with 15 characters as the minimum, so that the
  // second can align the values.
  size_t width = 15;
  for (const std::string& line : optionLines) {
    if (Trim(line).empty() || IsHeading(line)) continue;
    width = std::max(width, TextLength(Trim(FirstPiece(line))));
  }
  std::vector<std::string> out;
  for (const std::string& line : optionLines) {
    if (size_t bold = line.find("[fsBold]"); bold != std::string::npos) {
      out.push_back(Trim(line.substr(0, bold)));
    } else if (line.find("====") != std::string::npos) {
      const std::string heading = Trim(FirstPiece(line));
      // The heading "analysis", in any case, is left out; other headings appear without their
      // marker.
      if (LowerAscii(heading) != "analysis") out.push_back(heading);
    } else if (const size_t eq = line.find('=');
               eq != std::string::npos && line.find('=', eq + 1) == std::string::npos) {
      const std::string name = Trim(line.substr(0, eq));
      const std::string value = Trim(line.substr(eq + 1));
      // "Model=JC" at width 15 gives four spaces, "Model", ten spaces and " : JC". The min keeps
      // the unsigned subtraction from wrapping around.
      out.push_back("    " + name + std::string(width - std::min(width, TextLength(name)), ' ') + " : " + value);
    } else {
      // Lines with no '=' or with several cannot be split clearly into name and value, so they are
      // only trimmed and indented.
      out.push_back("    " + Trim(line));
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------------

TProgressPanel::TProgressPanel(IProgressGauge& gauge, const TProgressClock& clock)
    : FGauge(gauge), FClock(clock), FLastUpdate(clock.Now() - KLongAgo) {
  // The callback captures this, so the panel must keep its address for as long as the callback is
  // in use.
  CheckCancel = [this](int progress, const std::string& status) { return ProgressCheckCancel(progress, status); };
}

bool TProgressPanel::ProgressCheckCancel(int progress, const std::string& status) {
  if (FCancelled) return true;
  // A poll asks only for the cancel state and leaves the gauge and the time stamp alone.
  if (progress == KPollOnly) return FCancelled;
  const auto now = FClock.Now();
  // Reaching 100 or changing the status text skips the interval, so neither waits for a later
  // call.
  if (now - FLastUpdate >= KProgressRepaintInterval || progress == 100 || FGauge.Caption() != status) {
    try {
      FGauge.SetPosition(std::min(progress, 100));
      if (!Trim(status).empty()) FGauge.SetCaption(status);
      FGauge.Repaint();
    } catch (...) {
      // The computation must not die because of its progress display.
    }
    // Advanced even when the gauge threw, so a failing display is not tried again on every call.
    FLastUpdate = now;
  }
  return FCancelled;
}

// ---------------------------------------------------------------------------------------------

TRuntimeProgress::TRuntimeProgress(TProgressClock clock)
    : FClock(std::move(clock)), FLastUpdate(FClock.Now()), FLastPercent(FClock.Now()),
      FLastNameFit(FClock.Now() - KLongAgo) {
  // The display must exist before the first status row is added, because AddRunStatusInfo writes
  // to it directly.
  FDisplay = CreateProgressDisplay(*this);
  AddRunStatusInfo("Start time", FormatStartTime(FClock.WallNow()));
}

TRuntimeProgress::~TRuntimeProgress() = default;

void TRuntimeProgress::PrepareShow() {
  FDisplay->SetMarqueeTimer(FMarquee, FMarqueeInterval);
  FDisplay->SetCommandLineTabVisible(FHasCmdLineOutput);
  FDisplay->SelectFirstTab();
  FDisplay->SetOptionsText(BuildAnalysisOptionsText(FAnalysisOptions));
  if (FAnalysisOptions.empty()) FDisplay->SetOptionsPaneVisible(false);
}

void TRuntimeProgress::Show() {
  // Back-dating both stamps lets the first report after showing through without waiting for an
  // interval.
  FLastUpdate = FLastPercent = Now() - KLongAgo;
  PrepareShow();
  FDisplay->ShowWindow();
}

// Unlike Show, leaves the time stamps alone, so the rate limits continue from the last report.
void TRuntimeProgress::ShowDialogOnly() {
  PrepareShow();
  FDisplay->ShowWindow();
}

void TRuntimeProgress::Hide() {
  try {
    FDisplay->HideWindow();
  } catch (...) {
  }
}

bool TRuntimeProgress::GetVisible() const { return FDisplay->WindowVisible(); }

void TRuntimeProgress::SetCaption(const std::string& caption) {
  try {
    FDisplay->SetCaption(caption);
  } catch (...) {
  }
}

IProgressGauge& TRuntimeProgress::GetProgressBar() { return FDisplay->MainGauge(); }

// The index is also the row number in the display, so FRunStatus and the rows must keep the same
// order. Returns -1 for an unknown name.
int TRuntimeProgress::StatusIndex(const std::string& name) const {
  for (size_t i = 0; i < FRunStatus.size(); ++i)
    if (FRunStatus[i].first == name) return static_cast<int>(i);
  return -1;
}

std::string TRuntimeProgress::RunStatusValue(const std::string& name) const {
  const int i = StatusIndex(name);
  return i < 0 ? std::string() : FRunStatus[i].second;
}

void TRuntimeProgress::AddRunStatusInfo(const std::string& name, const std::string& value) {
  int i = StatusIndex(name);
  const bool added = i < 0;
  if (added) {
    FRunStatus.emplace_back(name, value);
    i = static_cast<int>(FRunStatus.size()) - 1;
  } else {
    FRunStatus[i].second = value;
  }
  FDisplay->SetStatusRow(i, name, value);
  // A new name is fitted at once; rows that only change their value refit at most once a second.
  const auto now = Now();
  if (added || now - FLastNameFit >= KProgressFallInterval) {
    FLastNameFit = now;
    FitStatusNameColumn(name);
  }
}

void TRuntimeProgress::UpdateRunStatusInfo(const std::string& name, const std::string& value) {
  const int i = StatusIndex(name);
  if (i < 0) {
    AddRunStatusInfo(name, value);
    return;
  }
  // An unchanged value costs no display call, which keeps frequent repeated reports cheap.
  if (FRunStatus[i].second == value) return;
  FRunStatus[i].second = value;
  FDisplay->SetStatusRow(i, name, value);
  const auto now = Now();
  if (now - FLastUpdate > KProgressRepaintInterval) FLastUpdate = now;
}

void TRuntimeProgress::RemoveRunStatusInfo(const std::string& name) {
  const int i = StatusIndex(name);
  if (i < 0) return;
  FRunStatus.erase(FRunStatus.begin() + i);
  // Rows behind the erased one move up by one, so all are cleared and written again under their
  // new numbers.
  FDisplay->ClearStatusRows();
  for (size_t r = 0; r < FRunStatus.size(); ++r)
    FDisplay->SetStatusRow(static_cast<int>(r), FRunStatus[r].first, FRunStatus[r].second);
}

void TRuntimeProgress::FitStatusNameColumn(const std::string& name) {
  // The column fits the longest name: nothing to do while another name is longer.
  for (const auto& line : FRunStatus)
    if (TextLength(line.first) > TextLength(name)) return;
  try {
    FDisplay->FitStatusNameColumn(name);
  } catch (const std::exception& e) {
    TMessageRequest r;
    r.Type = mtError;
    r.Text = std::string("Oh no! An error occurred when setting a fixed column width: ") + e.what();
    UserDialogs().ShowMessageDialog(r);
  }
}

// The percent has a clock of its own: a repaint for a status row must not hold the gauge back (a
// run that updates a row just before each percent would never move its bar).
bool TRuntimeProgress::PercentAccepted(int percent) const {
  // A repeated percent changes nothing. A negative FPercentDone, which SetPercentDone can store,
  // blocks percent reports until SetPercentDone stores a value of 0 or more.
  if (percent == FPercentDone || FPercentDone < 0) return false;
  const auto elapsed = Now() - FLastPercent;
  // 0 and 100 are exempt, so the start and end of a stage are not lost to the rate limit.
  if (percent != 0 && percent != 100 && elapsed < KProgressRepaintInterval) return false;
  // A drop has to wait longer: going from 40 back to 0 within KProgressFallInterval is refused,
  // although 0 passed the test above. After 100 this test does not apply, because a new stage may
  // start low.
  if (FPercentDone != 100 && percent < FPercentDone && elapsed < KProgressFallInterval) return false;
  return true;
}

void TRuntimeProgress::UpdatePercentProgress(int percent) {
  if (!PercentAccepted(percent)) return;
  FPercentDone = std::min(percent, 100);
  FLastPercent = FLastUpdate = Now();
  try {
    IProgressGauge& gauge = FDisplay->MainGauge();
    // Only forwards, unless a new stage restarts near zero.
    if (FPercentDone >= gauge.Position() || FPercentDone <= 5) {
      // With the bar at 60, an accepted 40 is recorded in FPercentDone but not drawn, while an
      // accepted 3 moves the bar back.
      gauge.SetPosition(FPercentDone);
      gauge.Repaint();
    }
    Refresh();
  } catch (...) {
  }
}

bool TRuntimeProgress::Progress(int percent) {
  UpdatePercentProgress(percent);
  return GetStopExecution();
}

bool TRuntimeProgress::ProgressAndStatusCheckCancel(int percent, const std::string& name, const std::string& value) {
  // Read before the display work, so a stop that arrives during it is returned by the next call.
  const bool stop = GetStopExecution();
  // A refused percent drops its name and value as well; the row changes only along with the gauge.
  if (!PercentAccepted(percent)) return stop;
  FPercentDone = std::min(percent, 100);
  // FLastUpdate is not touched here, so Refresh below still decides by its own interval whether to
  // repaint.
  FLastPercent = Now();
  try {
    FDisplay->MainGauge().SetPosition(FPercentDone);
  } catch (...) {
  }
  AddRunStatusInfo(name, value);
  Refresh();
  return stop;
}

// Stores and draws the value as given, bypassing PercentAccepted, the cap at 100 and the time
// stamps.
void TRuntimeProgress::SetPercentDone(int percent) {
  FPercentDone = percent;
  try {
    FDisplay->MainGauge().SetPosition(percent);
    FDisplay->MainGauge().Repaint();
  } catch (...) {
  }
}

void TRuntimeProgress::Refresh() {
  const auto now = Now();
  if (now - FLastUpdate < KProgressRepaintInterval) return;
  try {
    FDisplay->Repaint();
  } catch (...) {
  }
  // Also set after a failed repaint, so that the next attempt waits a full interval.
  FLastUpdate = now;
}

void TRuntimeProgress::ProcessMessages() { FDisplay->ProcessMessages(); }

void TRuntimeProgress::StopBitBtnClick() {
  // Without a thread there is nothing to hold or terminate, so the stop takes effect unasked: the
  // flag is set and the window hidden.
  if (!FThread) {
    FStopExecution = true;
    Hide();
    ProcessMessages();
    return;
  }
  // Prevents a second click while the question is open; enabled again only if the run goes on.
  FDisplay->SetStopEnabled(false);
  // Hold back completion handlers while asking: one may free this object.
  TDeferCompletions deferCompletions;
  // Each way out must end this hold: Release when the run continues, Terminate when it stops.
  FThread->Hold();
  bool stop = false;
  auto* bootstrap = dynamic_cast<IBootstrapRepsThread*>(FThread);
  // From 50 completed reps on, the user may build the tree from them; with 49, or with another
  // kind of thread, only the plain abort question is asked.
  if (bootstrap && bootstrap->GetCompletedReps() >= 50) {
    TMessageRequest r;
    r.Type = mtConfirmation;
    r.Text = std::to_string(bootstrap->GetCompletedReps()) +
             " reps completed. Use only completed reps for bootstrap tree construction?";
    r.Buttons = {mbYes, mbNo, mbCancel};
    r.DefaultResult = mrCancel;
    const TModalResult answer = UserDialogs().ShowMessageDialog(r);
    if (answer == mrYes) {
      // Set before Terminate ends the hold, so the thread finds the choice and the count when it
      // goes on.
      bootstrap->SetUseCompletedRepsOnly(true);
      bootstrap->SetRecordedRepCount(bootstrap->GetCompletedReps());
    }
    // Yes and No both stop the run and differ only in whether the completed reps are used; Cancel
    // lets it continue.
    stop = answer == mrYes || answer == mrNo;
  } else {
    TMessageRequest r;
    r.Type = mtConfirmation;
    r.Text = "Do you want to abort the process?";
    r.Buttons = {mbYes, mbNo};
    r.DefaultResult = mrNo;
    stop = UserDialogs().ShowMessageDialog(r) == mrYes;
  }
  if (!stop) {
    FThread->Release();
    FDisplay->SetStopEnabled(true);
    FStopExecution = false;
    return;
  }
  // All cancel marks are set before Terminate, because that call releases the thread, which must
  // not resume and find itself still wanted.
  FStopExecution = true;
  if (auto* flagged = dynamic_cast<ICancelledFlagThread*>(FThread)) flagged->SetCancelled(true);
  for (auto& panel : FPanels) panel->SetCancelled(true);
  FThread->Terminate();  // also releases the hold
  Hide();
}

void TRuntimeProgress::SetMarqueeMode(bool value) {
  // Setting the same mode again must not disturb the display's timer.
  if (value == FMarquee) return;
  FMarquee = value;
  FDisplay->SetMarqueeTimer(value, FMarqueeInterval);
}

void TRuntimeProgress::MarqueeTick() {
  IProgressGauge& gauge = FDisplay->MainGauge();
  // The bar runs from 5 to 100 in steps of 5: 95 still moves to 100, and the next tick goes back
  // to 0 and on to 5.
  if (gauge.Position() > 95) gauge.SetPosition(0);
  gauge.SetPosition(gauge.Position() + 5);
  ProcessMessages();
}

void TRuntimeProgress::AddAnalysisOptions(const std::string& name, const std::string& value) {
  FAnalysisOptions.push_back(name + ":" + value);
}

void TRuntimeProgress::AddAnalysisOptionsList(const std::vector<std::pair<std::string, std::string>>& options) {
  for (const auto& [name, value] : options) AddAnalysisOptions(name, value);
  // The text is rebuilt once after all options are in, not once per option; an empty list leaves
  // the pane as it is.
  if (!options.empty()) ShowAnalysisOptions();
}

void TRuntimeProgress::ShowAnalysisOptions() {
  FDisplay->SetOptionsPaneVisible(true);
  FDisplay->SetOptionsText(BuildAnalysisOptionsText(FAnalysisOptions));
}

void TRuntimeProgress::HideAnalysisOptions() { FDisplay->SetOptionsPaneVisible(false); }

TProgressPanel& TRuntimeProgress::AddProgressBar(const std::string& caption, int position) {
  IProgressGauge& gauge = FDisplay->AddProgressBar(caption, position);
  // Held by pointer, so the returned reference and the this captured in CheckCancel stay valid
  // when FPanels grows.
  FPanels.push_back(std::make_unique<TProgressPanel>(gauge, FClock));
  FDisplay->Repaint();
  FDisplay->ProcessMessages();
  return *FPanels.back();
}

void TRuntimeProgress::AddCommandLineOutput(const std::string& line) { FDisplay->AddCommandLineOutput(line); }

// Returns the stop state after each line, so a caller passing output on line by line can stop
// between lines.
bool TRuntimeProgress::AddCommandLineOutputCheckCancel(const std::string& line) {
  AddCommandLineOutput(line);
  return GetStopExecution();
}

}  // namespace orva
