#pragma once
// The program's road from a request to a running analysis: the preferences window behind the
// preferences seam, the Qt command host, the router that hands each request to its command
// processor, and the writers the result display uses (legends, summaries, NEXUS timetrees). The
// program makes one at start-up, after the application, main-thread posting, message boxes and
// progress windows are installed; the preferences, host and router are uninstalled, in reverse
// order, when it goes (the writers stay: they hold no state).

#include <memory>

namespace orva {

class TAnalysisPrefDlg;
class TAnalysisPrefsWindow;
class TAnalysisRouter;
class TQtCommandHost;

class TAnalysisRoad {
 public:
  // Over the given preferences window (not owned; it must outlive the road), with the program's
  // host unless another is given (window tests give one that records the explorers).
  explicit TAnalysisRoad(TAnalysisPrefDlg& Preferences, std::unique_ptr<TQtCommandHost> Host = nullptr);
  ~TAnalysisRoad();
  TAnalysisRoad(const TAnalysisRoad&) = delete;
  TAnalysisRoad& operator=(const TAnalysisRoad&) = delete;

  TQtCommandHost& Host() { return *FHost; }
  TAnalysisPrefDlg& Preferences() { return FPreferences; }

 private:
  TAnalysisPrefDlg& FPreferences;
  std::unique_ptr<TAnalysisPrefsWindow> FPrefsSeam;
  std::unique_ptr<TQtCommandHost> FHost;
  std::unique_ptr<TAnalysisRouter> FRouter;
};

// The road over the program's one preferences window, with this computer's processors.
std::unique_ptr<TAnalysisRoad> InstallAnalysisRoad();

}  // namespace orva
