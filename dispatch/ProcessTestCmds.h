#pragma once
// The statistical tests on the active sequence data: Tajima's relative rate test and test of
// neutrality (each on a thread of its own, shown by its completion routine), the composition
// distance and disparity index with its Monte-Carlo test (computed here, shown in a Distance
// Explorer), and the composite-likelihood substitution pattern and transition/transversion bias
// (computed here, shown as a page). Every entry reports its own failures; a cancelled
// preferences dialog ends it quietly. Main thread only.

#include <memory>
#include <string>

#include "analysis/options/MDistPack.h"
#include "analysis/options/MProcessPack.h"
#include "dispatch/MTestPages.h"

namespace orva {

class ICommandHost;
class TRuntimeProgress;
class TTajimaClockTestThread;
class TTajimaNeutralityTestThread;

void ProcessTajimaClockTestCommand(TProcessPack& ProcessPack, ICommandHost& Host);
void ProcessTajimaNeutralityTestCommand(TProcessPack& ProcessPack, ICommandHost& Host);
void ProcessPatternHomogeneityCommand(TDistTreeDlgOption Operation, TProcessPack& ProcessPack, ICommandHost& Host);
void ProcessMCLCommands(TDistTreeDlgOption Operation, TProcessPack& ProcessPack, ICommandHost& Host);

// What the main window does with a finished test thread: nothing after a stop; else the page in a
// results browser with its export and the summary, or the failure's message. Progress (may be
// null) is the run's progress window.
void TajimaNeutralityTestDone(TTajimaNeutralityTestThread& Thread, TRuntimeProgress* Progress);
void TajimaClockTestDone(TTajimaClockTestThread& Thread, TRuntimeProgress* Progress);

// The page values of the composite-likelihood pattern (Freq: A, T, C, G). Raises "Calculation
// error! Qsum == 0. ..." when every rate is 0.
TNamedValues MCLNamedValues(TDistTreeDlgOption Operation, double k1, double k2, const double Freq[4]);

// The text of error 4511 for fewer than 10 sites.
std::string TooFewCommonSitesMessage();

}  // namespace orva
