/*
 * Creates the tree explorer's actions and keeps their state in step with the rules. The
 * constructor expands the ORVA_TREE_ACTIONS table into QActions, indexes them by name and binds
 * the public members. An update, from the idle timer or a direct call, asks the inputs provider
 * for facts, passes them to ComputeTreeActionStates, applies the result and emits StatesApplied;
 * it does nothing until a provider is set. Resume relies on the last applied result to restore
 * what Suspend disabled.
 */
#include "ui/treeexplorer/TTreeActionList.h"

#include <QAction>
#include <QActionGroup>
#include <QKeySequence>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <exception>

#include "core/IUserDialogs.h"
#include "ui/treeexplorer/TTreeExplorerImages.h"

namespace orva {

namespace {

// Plain actions are not checkable, the others are; only Style and AncMode also join a group in
// which one check clears the others.
enum class TActionKind { Plain, Check, Style, AncMode, Tool };

struct TActionDesign {
  const char* Name;
  const char* Caption;
  const char* Hint;
  QKeySequence::StandardKey Key;
  TActionKind Kind;
};

constexpr QKeySequence::StandardKey kNoKey = QKeySequence::UnknownKey;

// The key and kind of a row are pasted into a macro name and an enumerator, so a row with an
// unknown one does not compile.
#define ORVA_TREE_ACTION_DESIGN(name, caption, hint, key, kind)                                      \
  TActionDesign{#name, caption, hint, ORVA_TREE_ACTION_KEY_##key, TActionKind::kind},
#define ORVA_TREE_ACTION_KEY_None kNoKey
#define ORVA_TREE_ACTION_KEY_Save QKeySequence::Save
#define ORVA_TREE_ACTION_KEY_Copy QKeySequence::Copy
#define ORVA_TREE_ACTION_KEY_Print QKeySequence::Print
#define ORVA_TREE_ACTION_KEY_Find QKeySequence::Find
const TActionDesign kTreeActionDesigns[] = {ORVA_TREE_ACTIONS(ORVA_TREE_ACTION_DESIGN)};
#undef ORVA_TREE_ACTION_DESIGN

std::int64_t SteadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

TTreeActionList::TTreeActionList(QObject* parent) : QObject(parent), FClock(&SteadyMilliseconds) {
  setObjectName(QStringLiteral("TreeActionList"));
  StyleGroup = new QActionGroup(this);
  StyleGroup->setObjectName(QStringLiteral("TreeStyleGroup"));
  AncModeGroup = new QActionGroup(this);
  AncModeGroup->setObjectName(QStringLiteral("AncStateModeGroup"));
  FActions.reserve(std::size(kTreeActionDesigns));
  for (const auto& d : kTreeActionDesigns) {
    auto* a = new QAction(QString::fromUtf8(d.Caption), this);
    a->setObjectName(QString::fromLatin1(d.Name));
    if (*d.Hint) {
      a->setToolTip(QString::fromUtf8(d.Hint));
      a->setStatusTip(QString::fromUtf8(d.Hint));
    }
    if (d.Key != kNoKey) a->setShortcuts(d.Key);
    const QIcon icon = TreeExplorerIcon(d.Name);
    if (!icon.isNull()) a->setIcon(icon);
    a->setCheckable(d.Kind != TActionKind::Plain);
    if (d.Kind == TActionKind::Style) StyleGroup->addAction(a);
    if (d.Kind == TActionKind::AncMode) AncModeGroup->addAction(a);
    // Menus close before the action's own handlers run (connected first, called first).
    connect(a, &QAction::triggered, this, [this] { TreeActionListExecute(); });
    // Taken before push_back, so the size is the new action's position. The key is a view of the
    // table's literal, which lives as long as the program.
    FIndex.emplace(d.Name, static_cast<int>(FActions.size()));
    FActions.push_back(a);
  }
// Runs after the loop, since Find returns null until an action is indexed and the lines below
// dereference these members.
#define ORVA_TREE_ACTION_BIND(name, caption, hint, key, kind) name = Find(#name);
  ORVA_TREE_ACTIONS(ORVA_TREE_ACTION_BIND)
#undef ORVA_TREE_ACTION_BIND
  ActionAncStateExtended->setVisible(false);
  ActionLaunchGeneDupsSearch->setVisible(false);
  ActionDisplaySpeciesNames->setVisible(false);
  ActionPoint->setChecked(true);
  ActionRectangular->setChecked(true);
  ActionAncStateShowNone->setChecked(true);
  FLastUpdate = FClock();
}

TTreeActionList::~TTreeActionList() = default;

QAction* TTreeActionList::Find(std::string_view name) const {
  const auto it = FIndex.find(name);
  return it == FIndex.end() ? nullptr : FActions[static_cast<size_t>(it->second)];
}

void TTreeActionList::SetClock(TClock clock) {
  FClock = clock ? std::move(clock) : TClock(&SteadyMilliseconds);
  // Times of two clocks cannot be compared, so the throttle restarts from the new clock's present.
  FLastUpdate = FClock();
}

bool TTreeActionList::TryUpdate() { return RunUpdate(true); }
bool TTreeActionList::UpdateNow() { return RunUpdate(false); }

bool TTreeActionList::RunUpdate(bool throttled) {
  if (!FInputs) return false;
  const std::int64_t now = FClock();
  // With the last update at 1000, a throttled call at 1299 is refused and one at 1300 runs.
  if (throttled && now - FLastUpdate < kThrottleMs) return false;
  try {
    const TTreeActionInputs in = FInputs();
    if (in.LoadingSession) return false;
    if (!in.HasCurrentTree || in.Redrawing) {
      Suspend();
      return false;
    }
    // Stamped once the facts are in: a failure in the rules waits out the throttle, while a
    // throwing provider is tried again on the next call.
    FLastUpdate = now;
    // Lifts a suspension first, because ApplyStates does not touch the enabled state of entries
    // that leave it empty.
    Resume();
    ApplyStates(ComputeTreeActionStates(in));
    FErrorShown = false;
    return true;
  } catch (const std::exception& e) {
    ReportError(e.what());
  } catch (...) {
    ReportError("unknown error");
  }
  return false;
}

void TTreeActionList::ApplyStates(const TTreeActionStates& states) {
  for (const auto& s : states.Actions) {
    QAction* a = Find(s.Name);
    if (!a) continue;
    if (s.Visible) a->setVisible(*s.Visible);
    if (s.Enabled) a->setEnabled(*s.Enabled);
    if (s.Checked) a->setChecked(*s.Checked);
  }
  FLast = states;
  emit StatesApplied(FLast);
}

void TTreeActionList::Suspend() {
  if (FSuspended) return;
  FSuspended = true;
  for (QAction* a : FActions) a->setEnabled(false);
}

void TTreeActionList::Resume() {
  if (!FSuspended) return;
  FSuspended = false;
  std::vector<char> enabled(FActions.size(), 1);  // actions outside the rules are always enabled
  for (const auto& s : FLast.Actions) {
    const auto it = FIndex.find(s.Name);
    // An entry that leaves Enabled empty counts as enabled here.
    if (it != FIndex.end() && s.Enabled) enabled[static_cast<size_t>(it->second)] = *s.Enabled;
  }
  for (size_t i = 0; i < FActions.size(); ++i) FActions[i]->setEnabled(enabled[i] != 0);
}

void TTreeActionList::ReportError(const std::string& message) {
  // The update runs every 300 ms: a lasting fault is shown once, until an update succeeds.
  if (FErrorShown) return;
  // Set before the message is shown, so an update that fails while it is open adds no second one.
  FErrorShown = true;
  const std::string text = kUpdateErrorPrefix + message;
  if (FReportError)
    FReportError(text);
  else
    MessageDlg(text, mtError, {mbOK});
}

void TTreeActionList::TreeActionListExecute() {
  if (FCloseMenus) FCloseMenus();
}

void TTreeActionList::StartIdleUpdates(QWidget* window) {
  FIdleWindow = window;
  if (!FIdleTimer) {
    FIdleTimer = new QTimer(this);
    // Ticks stand for the idle events: at a third of the throttle, so that a tick arriving a
    // millisecond early never skips a whole round; the throttle keeps one update per 300 ms.
    FIdleTimer->setInterval(kIdleTickMs);
    // The window is held by a QPointer, so a destroyed one reads as null and the tick does
    // nothing.
    connect(FIdleTimer, &QTimer::timeout, this, [this] {
      if (FIdleWindow && FIdleWindow->isVisible()) TryUpdate();
    });
  }
  FIdleTimer->start();
}

void TTreeActionList::StopIdleUpdates() {
  if (FIdleTimer) FIdleTimer->stop();
}

}  // namespace orva
