#pragma once
// Option sets of the external tools (the MUSCLE and ClustalW aligners, IQ-TREE): which set serves
// a tool, data type and purpose, the options model a dialog shows, and the MUSCLE argument
// vector built from it.
//
// Safety: flags come only from the shipped default set, keyed by row name; a saved set changes
// values and ticks, never flags. Each flag and each value is one element of the argument vector,
// so no value can ever become an extra argument. Rows whose flag is no command-line flag (the
// codon set's "Genetic Code Table") are never passed on.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/options/MAnalysisSetting.h"
#include "analysis/options/MProcessPack.h"
#include "core/IUserDialogs.h"
#include "core/KeywordConsts.h"

namespace orva {

// The options of one tool as a dialog shows them.
class TAppOptionsModel {
 public:
  // Fills the rows from the default set, then takes the values and ticks of the saved set (when a
  // file is named and exists) for the rows of the same names. Rows whose long flag is
  // "input.infile_" or "input.starting_tree_" take the data file and the tree file. Failures show
  // "Oh no! Loading settings from JSON failed with the following message: " and the reason, and
  // answer false.
  bool LoadSettingsFromJson(const std::string& defaultFile, const std::string& savedFile = "",
                            const std::string& dataFile = "", const std::string& treeFile = "");

  const std::vector<std::unique_ptr<TAnalysisSetting>>& Settings() const { return FSettings; }
  TAnalysisSetting* Find(const std::string& name) const;
  // The user's edit of a row (a value text, or "+" / "-" to tick an optional row); false when
  // refused or there is no such row.
  bool SetValue(const std::string& name, const std::string& value);
  // Whether a row goes to the program: it applies, is editable, has a value, and is not an
  // optional row that is ticked (a ticked optional row is left out).
  bool IsUsed(const TAnalysisSetting& row) const;

  // MUSCLE's options as argument elements: flag, then value, for every used row with a flag.
  std::vector<std::string> GetMuscleArgs() const;
  // IQ-TREE's options for a local run of iqtree2 2.0.7, each flag and value one element: value
  // rows give flag and value, Yes on a No/Yes row its switch, one "-m" joins the model with the
  // frequency, rate and "+ASC" rows, "-st" the sequence type (the translation code for
  // "Translate DNA"), the bootstrap type its replicates. Raises EOrvaError naming the row for
  // what iqtree2 would refuse or what would leave the run folder: a "-pre" that is not a bare
  // file name, ultrafast bootstrap with fewer than 1000 replicates, two sources of "-m", model
  // parts without a model.
  std::vector<std::string> GetIQTreeShortArgs() const;
  // IQ-TREE's options for the remote job service: one "name=value" element per used row, the name
  // being the row's parameter name in the shipped default set (a pick list sends the value part
  // of its chosen entry, else its item; the single entry of a No/Yes list belongs to "Yes", so
  // "No" sends nothing). Refuses what the local form refuses.
  std::vector<std::string> GetIQTreeLongArgs() const;

  // The lines of an analysis options file describing an alignment with these options (without
  // line ends). Raises EOrvaError for a genetic code the code tables do not know.
  TStringList BuildOptionsFileText(TSnTokenCode dataType, const TProcessPack& pack) const;

 private:
  std::vector<std::unique_ptr<TAnalysisSetting>> FSettings;
  // Row name -> the parameter name the default set gives it (read before any entry is chosen).
  std::vector<std::pair<std::string, std::string>> FRemoteNames;
};

// The window of the options; tests script it.
class IAppOptionsDialog {
 public:
  virtual ~IAppOptionsDialog() = default;
  virtual void SetCaption(const std::string& caption) = 0;
  virtual void SetHelpContext(int context) = 0;
  // Shows the options modally: mrOk, mrCancel, or mrRetry after "Restore Defaults".
  virtual TModalResult ShowModal(TAppOptionsModel& options) = 0;
  // The file an options file goes to, offered with Proposed in Folder; empty when cancelled.
  virtual std::string AskSaveFileName(const std::string& proposed, const std::string& folder) = 0;
};

enum TApplinkTool { atMuscle, atClustal, atIQTree };

class TApplinkOptionsManager {
 public:
  explicit TApplinkOptionsManager(IAppOptionsDialog& dialog) : FDialog(dialog) {}

  TSnTokenCode DataType = snNoToken;
  std::string DefaultSettingsFile;
  std::string SavedSettingsFile;
  bool ModelSelection = false;
  bool TreeInference = false;
  // The data file and tree file for the input rows of the IQ-TREE sets.
  std::string DataFile, TreeFile;

  TAppOptionsModel& Options() { return FOptions; }

  // Choose the files for DataType and load them; true, or EOrvaError ("Missing configuration
  // file needed for MUSCLE: " and the path, ...).
  bool LoadMuscleOptions() { return Load(atMuscle); }
  bool LoadClustalOptions() { return Load(atClustal); }
  bool LoadIQTreeOptions() { return Load(atIQTree); }
  // Reload the default set (the saved set is ignored); always false, as the dialog stays open.
  bool RestoreDefaults(TApplinkTool tool);
  // Load, caption, and show until the user leaves without restoring defaults.
  TModalResult ShowOptions(TApplinkTool tool);
  // Shows the MUSCLE options for DataType; on OK appends the option arguments to Args and answers
  // true. Errors show "Oh no! An error has occurred: " and answer false with Args untouched.
  bool GetMuscleCommandLineArgs(std::vector<std::string>& args, TSnTokenCode dataType);
  // The same for IQ-TREE (its purpose from ModelSelection / TreeInference): the remote job's
  // "name=value" elements, and the local run's flags and values.
  bool GetIQTreeCommandLineArgs(std::vector<std::string>& args, TSnTokenCode dataType);
  bool GetIQTreeShortCommandLineArgs(std::vector<std::string>& args, TSnTokenCode dataType);
  // Shows the aligner's options for DataType and writes an analysis options file where the user
  // chooses; an existing file is replaced only after "Are you sure you want to overwrite it?" is
  // answered OK, and atomically. Errors show "Oh no! An error has occurred: ". True when written.
  bool SaveOptionsFile(TApplinkTool tool, TSnTokenCode dataType);
  // The name the options file of an alignment is proposed under ("muscle_align_protein.qao").
  std::string ProposedOptionsFileName(TApplinkTool tool) const;

 private:
  bool Load(TApplinkTool tool);
  bool AppendArgs(TApplinkTool tool, TSnTokenCode dataType, std::vector<std::string> (TAppOptionsModel::*build)() const,
                  std::vector<std::string>& args);
  void ChooseFiles(TApplinkTool tool, bool restoring);

  IAppOptionsDialog& FDialog;
  TAppOptionsModel FOptions;
  std::string FLastFolder;
};

// The private-folder names of a tool's default and saved set for a data type and purpose; empty
// when none serves.
struct TOptionSetNames {
  std::string Default, Saved;
};
TOptionSetNames OptionSetNamesFor(TApplinkTool tool, TSnTokenCode dataType, bool modelSelection, bool treeInference,
                                  bool restoring);

}  // namespace orva
