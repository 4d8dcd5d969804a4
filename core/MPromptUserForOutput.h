#pragma once
// The one routine through which every exporter asks how a result is to be written: shown or
// saved, in which format, under which file name. The Qt application installs the output dialog;
// without one (the runner, tests) the answer is 1, none.

#include <functional>
#include <string>
#include <vector>

namespace orva {

// FileName preset in and, for a type that saves, the user's choice out; HideSitesChoice hides the
// dialog's choice of sites; DefaultType is preselected. Answers the export type: 1 none
// (cancelled), 2/3 text shown/saved, 4/5 CSV, 6/7 XLS, 8/9 XLSX shown/saved, 10 FASTA, 11/12 ODS.
using TPromptUserForOutputFunc = std::function<int(std::string& FileName, bool HideSitesChoice, int DefaultType)>;

// Installs the routine (empty restores the default); returns the previous one.
TPromptUserForOutputFunc SetPromptUserForOutput(TPromptUserForOutputFunc Prompt);
int PromptUserForOutput(std::string& FileName, bool HideSitesChoice, int DefaultType);

// The same without the export types Removed (a table too large for XLS). The installed routine
// leaves them out of its choices; without one, the plain routine asks and a removed answer counts
// as none.
using TPromptUserForOutputExcludingFunc =
    std::function<int(std::string& FileName, bool HideSitesChoice, int DefaultType, const std::vector<int>& Removed)>;
TPromptUserForOutputExcludingFunc SetPromptUserForOutputExcluding(TPromptUserForOutputExcludingFunc Prompt);
int PromptUserForOutputExcluding(std::string& FileName, bool HideSitesChoice, int DefaultType,
                                 const std::vector<int>& Removed);

}  // namespace orva
