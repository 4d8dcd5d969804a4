#pragma once
// The distance analyses whose result is a table rather than a tree: pairwise distances, the
// overall mean, within-, between- and net between-group means, the four diversity quantities of a
// population, and the codon-based Z-tests and Fisher's exact test of selection. The processor
// checks and prepares the data, asks for the options, runs the distance engine, turns test
// results into probabilities and statistics, and opens a Distance Explorer on the table through
// IResultWindows::ShowDistanceMatrix. Main thread only; failures are shown here, a cancel ends
// quietly.

#include <string>

#include "analysis/options/MDistPack.h"
#include "analysis/options/MProcessPack.h"

namespace orva {

class ICommandHost;

void ProcessDistanceCommand(TDistTreeDlgOption Kind, TProcessPack& ProcessPack, ICommandHost& Host);

// The probability of a Z-test of selection for the difference D with variance V (Neutral: the
// two-sided test of neutral evolution, else the one-sided tests of positive or purifying
// selection); Statistic receives the test statistic (V when none is formed). An invalid D is
// returned unchanged.
double ZTestProbability(double D, double V, bool Neutral, double& Statistic);

// The message of a run whose prepared data keep no site (code 4511).
std::string NoCommonSitesTableMessage();

}  // namespace orva
