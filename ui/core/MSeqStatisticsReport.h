#pragma once
// The sequence statistics reports as the explorer and the main window show them: the wait window
// while the data model counts, then the text report in a new editor page, or nothing more when the
// explorer's statistics format is a spreadsheet format (the data model has saved the workbook).
// Both go through the core seams (the installed wait windows and result windows).

#include <string>
#include <vector>

#include "data/MSeqStatistics.h"

namespace orva {

class TD_InputSeqData;

// Runs report Kind of Data (Directional: the pair report's ordered pairs) into Lines and FileName
// as TD_InputSeqData's Compute... operations do, shown as above. The wait window is captioned with
// the short program name + ": Statistics" and hidden again on every path; a failure of the
// report passes on after that.
void ShowSeqStatisticsReport(TD_InputSeqData& Data, TSeqStatKind Kind, bool Directional,
                             std::vector<std::string>& Lines, const std::string& FileName);

}  // namespace orva
