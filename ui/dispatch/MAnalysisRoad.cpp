/*
 * Builds the chain that takes analysis requests from the preferences to the router, installs the
 * writers and the timetree validator, and takes the chain down again.
 */
#include "ui/dispatch/MAnalysisRoad.h"

#include <algorithm>
#include <thread>

#include "dispatch/MAnalysisRouter.h"
#include "dispatch/MResultWriters.h"
#include "engines/timetree/MTimeTreeValidation.h"
#include "ui/dispatch/TQtCommandHost.h"
#include "ui/options/TAnalysisPrefDlg.h"
#include "ui/options/TAnalysisPrefsWindow.h"

namespace orva {

TAnalysisRoad::TAnalysisRoad(TAnalysisPrefDlg& Preferences, std::unique_ptr<TQtCommandHost> Host)
    : FPreferences(Preferences),
      FPrefsSeam(std::make_unique<TAnalysisPrefsWindow>(Preferences)),
      FHost(Host ? std::move(Host) : std::make_unique<TQtCommandHost>()),
      FRouter(std::make_unique<TAnalysisRouter>(*FHost)) {
  // The members above are built in the order the header declares them, so the host exists before
  // the router receives it.
  InstallResultWriters();
  // The calibration editor and the timetree runs check calibrations against their trees.
  InstallTimeTreeValidator();
  FRouter->Install();
}

TAnalysisRoad::~TAnalysisRoad() {
  FRouter.reset();
  FHost.reset();
  FPrefsSeam.reset();
}

std::unique_ptr<TAnalysisRoad> InstallAnalysisRoad() {
  TOptionEnvironment env;
  // hardware_concurrency may return 0 when the count is unknown; that becomes 1.
  env.Processors = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  return std::make_unique<TAnalysisRoad>(AnalysisPrefDlg(env));
}

}  // namespace orva
