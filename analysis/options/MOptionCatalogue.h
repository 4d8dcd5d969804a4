#pragma once
// The catalogue of the analysis preferences: which operations form which group, the title of each
// analysis, every pick list with its items and default, the default values of the options and
// their numeric ranges. Names and item texts are case-sensitive: they are the keys and values of
// options files and of the option rows the packs read.
//
// Queried by name: PickListItemsText("DistNucPickList") gives the items as the rows take them
// ("\"No. of differences\",\"p-distance\",..."), PickListDefault gives the item a new row shows,
// DefaultValueFor("No. of Bootstrap Replications", "", env) gives "500".

#include <functional>
#include <utility>
#include <vector>
#include <string>

#include "analysis/options/MDistPack.h"
#include "core/MStringUtils.h"

namespace orva {

// What the preferences need to know of the program around them; the caller fills it.
struct TOptionEnvironment {
  int Processors = 1;             // processors of the computer
  int NumSingleThreadMLRuns = 0;  // likelihood analyses running with one thread (main window)
  bool IsPrototyper = false;      // preparing options files without data
  bool IsDeveloper = false;
  // Whether a file exists (tests replace it); null: the file system is asked.
  std::function<bool(const std::string&)> FileExists;
  // Shows the help of a help context in place of the help window (tests record it); null: the
  // help window through the browser seam.
  std::function<void(int)> ShowHelp;
  // Cancel on the ancestor-inference analyses started from the mutation detail view enables that
  // view's two actions again (null: no such view).
  std::function<void()> ReenableMutationActions;
  // Rows whose range a caller widens beyond the catalogue's (the runner's quick checks): name,
  // minimum, maximum.
  std::vector<std::pair<std::string, std::pair<double, double>>> WidenedLimits;

  bool Exists(const std::string& file) const;
};

bool IsDistanceOption(TDistTreeDlgOption op);
bool IsDistanceTreeOption(TDistTreeDlgOption op);
bool IsSelectionTestOption(TDistTreeDlgOption op);
bool IsMLOption(TDistTreeDlgOption op);
bool IsPatternOption(TDistTreeDlgOption op);
bool IsMPOption(TDistTreeDlgOption op);
// Operations on a tree the user gives, and those that make their own tree unless given one.
bool IsUserTreeOperation(TDistTreeDlgOption op);
bool IsAutomaticTreeOperation(TDistTreeDlgOption op);

// The caption of the options summary and the "Analysis" line of options files; empty for
// operations without one.
std::string AnalysisTitle(TDistTreeDlgOption op);

// The help context of an analysis's preferences (the help seam maps it to a page).
int HelpContextFor(TDistTreeDlgOption op);

// The items of a pick list, each in double quotes, separated by commas; "TreeToUsePickList" and
// "MLInitialTreesPickList" leave out "Use Topology Editor" in prototype mode. Raises EOrvaError
// for an unknown list.
std::string PickListItemsText(const std::string& pickListName, bool prototype = false);
TStringList PickListItems(const std::string& pickListName, bool prototype = false);
// The item a new row of that list shows when nothing is remembered.
std::string PickListDefault(const std::string& pickListName);

// The default of an option (for "Model/Method" and "Gaps/Missing Data Treatment" by pick list).
bool HasDefaultValue(const std::string& name, const std::string& pickListName, const TOptionEnvironment& env);
std::string DefaultValueFor(const std::string& name, const std::string& pickListName,
                            const TOptionEnvironment& env);

// Numeric ranges. HasRange is false for names without one and for "Maximum Execution Time"
// (which still has its limits). The "MP Search level" maximum is 5 when the search method is SPR
// or TBR, else 3.
bool HasRange(const std::string& name);
bool HasLimits(const std::string& name);
double RangeMin(const std::string& name);
double RangeMax(const std::string& name, bool wideMPSearch = true);
double RangeIncrement(const std::string& name);

}  // namespace orva
