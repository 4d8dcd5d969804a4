/*
 * Shows nothing: the by-value unique_ptr parameters own the run, and the test where there is one,
 * so an empty body frees them on return. That deletion needs both full types, hence the includes.
 */
#include "dispatch/IResultPages.h"

#include "dispatch/MAnalysisRun.h"
#include "engines/timetree/MCorrTest.h"

namespace orva {

void TNoResultPages::ShowCorrTestMLResult(std::unique_ptr<TAnalysisRun>, std::unique_ptr<TCorrelationTest>) {}
void TNoResultPages::ShowCorrTestBLenResult(std::unique_ptr<TAnalysisRun>, std::unique_ptr<TCorrelationTest>) {}
void TNoResultPages::ShowMLClockTestResult(std::unique_ptr<TAnalysisRun>) {}
void TNoResultPages::ShowSubstitutionPatternResult(std::unique_ptr<TAnalysisRun>) {}
void TNoResultPages::ShowModelTestResult(std::unique_ptr<TAnalysisRun>) {}
void TNoResultPages::ShowSiteRatesResult(std::unique_ptr<TAnalysisRun>) {}

}  // namespace orva
