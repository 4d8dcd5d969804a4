#pragma once
// The tree explorer's action list: one object holding every action of the window (object name =
// design name), the idle update that applies the action rules at most once per 300 ms, the pause
// while a session loads, and suspending the whole list while a tree redraws. Menus, popups and
// tool buttons only point to these actions.

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/treeexplorer/TTreeActionCatalog.h"
#include "ui/treeexplorer/TTreeActionInputs.h"

class QAction;
class QActionGroup;
class QTimer;
class QWidget;

namespace orva {

class TTreeActionList : public QObject {
  Q_OBJECT
 public:
  static constexpr int kThrottleMs = 300;
  static constexpr int kIdleTickMs = kThrottleMs / 3;
  inline static const std::string kUpdateErrorPrefix = "Error when update tree viewer action list: ";

  // Creates every action, in catalogue order, as children of this object; ActionAncStateExtended
  // is hidden from the start, ActionLaunchGeneDupsSearch and ActionDisplaySpeciesNames too, and
  // ActionPoint is the checked current tool.
  explicit TTreeActionList(QObject* parent = nullptr);
  ~TTreeActionList() override;

#define ORVA_TREE_ACTION_MEMBER(name, caption, hint, key, kind) QAction* name = nullptr;
  ORVA_TREE_ACTIONS(ORVA_TREE_ACTION_MEMBER)
#undef ORVA_TREE_ACTION_MEMBER

  // The exclusive groups: the five tree styles and the five ancestral-state modes.
  QActionGroup* StyleGroup = nullptr;
  QActionGroup* AncModeGroup = nullptr;

  // Every action in creation order.
  const std::vector<QAction*>& Actions() const { return FActions; }
  // The action of a design name; null when there is none.
  QAction* Find(std::string_view name) const;

  // ---- the update ----
  // The facts the rules read, gathered by the window at each update; an exception thrown here
  // is reported like one of the rules.
  using TInputsProvider = std::function<TTreeActionInputs()>;
  void SetInputsProvider(TInputsProvider provider) { FInputs = std::move(provider); }
  // Milliseconds of a steady clock; the default is the process's monotonic clock. Tests set
  // their own.
  using TClock = std::function<std::int64_t()>;
  void SetClock(TClock clock);
  // How an update error is shown (default: an error message box through core/IUserDialogs).
  void SetErrorReporter(std::function<void(const std::string&)> reporter) { FReportError = std::move(reporter); }

  // The idle update: nothing while a session loads (LoadingSession) or before 300 ms have passed
  // since the last update; without a current tree or while it redraws, the list is suspended;
  // otherwise the time is recorded, the list resumed and the rules applied. Always "handled".
  // Returns true when the rules were applied.
  bool TryUpdate();
  // The same without the throttle (after a load, a tab change, a test).
  bool UpdateNow();
  // Applies computed states: the actions, then StatesApplied for the menu items and spinners.
  void ApplyStates(const TTreeActionStates& states);
  const TTreeActionStates& LastStates() const { return FLast; }
  // The time of the last applied update (starts at the creation time).
  std::int64_t LastUpdateTime() const { return FLastUpdate; }
  void SetLastUpdateTime(std::int64_t ms) { FLastUpdate = ms; }

  // The idle trigger: a timer that runs TryUpdate while Window is visible.
  void StartIdleUpdates(QWidget* window);
  void StopIdleUpdates();

  // Suspending disables every action as a group; resuming gives each its computed state again
  // (the last applied rules; enabled where no rule was applied yet).
  void Suspend();
  void Resume();
  bool Suspended() const { return FSuspended; }

  // Before any action runs, every open self-drawn menu closes (set by the menus).
  void SetCloseMenus(std::function<void()> closeMenus) { FCloseMenus = std::move(closeMenus); }

 signals:
  // After the rules were applied: the window sets the site spinner and TreeStyleButton, the
  // menus their items.
  void StatesApplied(const orva::TTreeActionStates& states);

 private:
  bool RunUpdate(bool throttled);
  void ReportError(const std::string& message);
  void TreeActionListExecute();

  std::vector<QAction*> FActions;
  std::unordered_map<std::string_view, int> FIndex;  // design name -> position in FActions
  TInputsProvider FInputs;
  TClock FClock;
  std::function<void(const std::string&)> FReportError;
  std::function<void()> FCloseMenus;
  TTreeActionStates FLast;
  std::int64_t FLastUpdate = 0;
  bool FSuspended = false;
  bool FErrorShown = false;
  QTimer* FIdleTimer = nullptr;
  QPointer<QWidget> FIdleWindow;
};

}  // namespace orva
