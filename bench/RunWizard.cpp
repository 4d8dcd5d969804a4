// orva_run treeloader TREEFILE [DATAFILE] [--interleaved] ...: the tree step of the wizards. The
// tree file is chosen in the (scripted) open dialog and loaded by the wizards' tree loader; with
// DATAFILE the data are opened as the program opens them and the taxa prepared as the timetree
// wizard prepares them, so the tree's names are matched to the data and taxa the data lack are
// pruned. Prints the user Newick text the analysis keeps, then the loader's message log. A failed
// load prints the log on standard error (exit status 1).
// orva_run iqtree FILE model|tree [--dry-run] [--setting NAME=VALUE...] OPTION...: the wizard's
// local IQ-TREE run on FILE, opened as the program opens it: the analysis preferences take the
// OPTION rows, the IQ-TREE settings window the --setting edits (in order; a value puts an optional
// row to use, "NAME=+" leaves it out again) and OK. Prints the name of the NEXUS copy IQ-TREE reads, then with
// --dry-run the argument vector the link would run (one element per line), else the message the
// run ended with (an empty line when none) and the result files IQ-TREE wrote beside its input.
#include <algorithm>
#include <filesystem>
#include <ostream>

#include "analysis/options/IAnalysisPrefs.h"
#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MApplinkOptions.h"
#include "analysis/options/MProcessPack.h"
#include "bench/RunOpen.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/IFileDialogs.h"
#include "core/IMainWindowHost.h"
#include "core/IUserDialogs.h"
#include "data/MD_InputSeqData.h"
#include "dispatch/MAnalysisWizard.h"
#include "dispatch/MAppLink.h"
#include "dispatch/MIQTreeLaunch.h"
#include "dispatch/MRunRegistry.h"
#include "dispatch/MTreeLoaders.h"

namespace orva::run {

namespace {

// An open dialog that confirms one given file.
class TChosenFile final : public IFileDialogs {
 public:
  explicit TChosenFile(std::string file) : FFile(std::move(file)), FPrevious(SetFileDialogs(this)) {}
  ~TChosenFile() override { SetFileDialogs(FPrevious); }
  TChosenFile(const TChosenFile&) = delete;
  TChosenFile& operator=(const TChosenFile&) = delete;
  bool OpenFile(const TFileDialogRequest&, std::string& chosen) override {
    chosen = FFile;
    return true;
  }
  bool SaveFile(const TFileDialogRequest&, std::string&) override { return false; }
  bool ChooseFolder(const TFileDialogRequest&, std::string&) override { return false; }

 private:
  std::string FFile;
  IFileDialogs* FPrevious;
};

int RunTreeLoader(const std::vector<std::string>& given, std::ostream& out) {
  std::vector<std::string> args = given;
  const TOpenAnswers answers = TakeOpenAnswers(args);
  if (args.empty() || args.size() > 2)
    throw EOrvaError(std::string("usage: orva_run treeloader TREEFILE [DATAFILE] ") + kOpenFlagsUsage);
  TAnalysisInfo info;
  info.InitialUsrOperation = dtdoRelTimeML;
  if (args.size() == 2) {
    OpenActiveData(args[1], answers);
    info.PrepareTaxaAndGroups(dtdoRelTimeML);
  }
  TChosenFile dialog(args[0]);
  TGuiTreeLoader loader;
  if (!loader.LoadTree(info)) throw EOrvaError(loader.GetMessageLog());
  out << info.UserTreeNewick << "\n" << loader.GetMessageLog();
  return 0;
}

// The IQ-TREE settings window: the edits as the user makes them, then OK.
class TSettingEdits final : public IAppOptionsDialog {
 public:
  explicit TSettingEdits(std::vector<std::string> edits) : FEdits(std::move(edits)) {}
  void SetCaption(const std::string&) override {}
  void SetHelpContext(int) override {}
  TModalResult ShowModal(TAppOptionsModel& options) override {
    for (const std::string& e : FEdits) {
      std::string name, value;
      if (!SplitOptionRowAt(e, [&options](const std::string& n) { return static_cast<bool>(options.Find(n)); }, name, value))
        throw EOrvaError("no IQ-TREE setting in '" + e + "'");
      // A value typed into an optional row puts the row to use.
      if (value != "+" && value != "-" && options.Find(name)->GetIsOptional()) options.SetValue(name, "-");
      if (!options.SetValue(name, value)) throw EOrvaError("the IQ-TREE setting '" + name + "' refuses '" + value + "'");
    }
    return mrOk;
  }
  std::string AskSaveFileName(const std::string&, const std::string&) override { return ""; }

 private:
  std::vector<std::string> FEdits;
};

// Messages are collected; questions get their default answer.
class TMessageLog final : public IUserDialogs {
 public:
  TMessageLog() : FPrevious(SetUserDialogs(this)) {}
  ~TMessageLog() override { SetUserDialogs(FPrevious); }
  TMessageLog(const TMessageLog&) = delete;
  TMessageLog& operator=(const TMessageLog&) = delete;
  TModalResult ShowMessageDialog(const TMessageRequest& request) override {
    Texts.push_back(request.Text);
    return request.DefaultResult;
  }
  std::vector<std::string> Texts;

 private:
  IUserDialogs* FPrevious;
};

int RunIQTree(const std::vector<std::string>& given, std::ostream& out) {
  std::vector<std::string> args = given;
  const TOpenAnswers answers = TakeOpenAnswers(args);
  const std::string usage = std::string("usage: orva_run iqtree FILE model|tree [--dry-run] [--setting NAME=VALUE...] ") +
                            kOpenFlagsUsage + " OPTION...";
  if (args.size() < 2 || (args[1] != "model" && args[1] != "tree")) throw EOrvaError(usage);
  bool dryRun = false;
  std::vector<std::string> edits, rows;
  for (std::size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--dry-run") dryRun = true;
    else if (args[i] == "--setting" && i + 1 < args.size()) edits.push_back(args[++i]);
    else if (args[i].rfind("--setting=", 0) == 0) edits.push_back(args[i].substr(10));
    else rows.push_back(args[i]);
  }
  OpenActiveSeqData(args[0], answers);
  TMessageLog messages;
  THeadlessAnalysisPrefs prefs;
  prefs.Choices = OptionChoices(rows);
  IAnalysisPrefs* previousPrefs = SetAnalysisPrefs(&prefs);
  struct TRestore {
    IAnalysisPrefs* P;
    ~TRestore() { SetAnalysisPrefs(P); }
  } restore{previousPrefs};

  // The main window's set-up of the wizard, then its steps in the window's order.
  TProcessPack pack;
  pack.AddProcessType(ppMLIQTree);
  TAnalysisWizard wizard;
  wizard.ProcessPack = &pack;
  wizard.SetAnalysisType(dtdoMLIQTree);
  wizard.SetWizardMode(kWizardModeIQTree);
  (args[1] == "model" ? wizard.ModelSelection : wizard.TreeInference) = true;
  wizard.OptionsDialogMaker = [&edits] { return std::make_unique<TSettingEdits>(edits); };
  std::vector<int> steps;
  wizard.OnStep = [&steps](std::uint8_t s) { steps.push_back(s); };
  auto failWith = [&messages](const std::string& otherwise) {
    throw EOrvaError(messages.Texts.empty() ? otherwise : messages.Texts.front());
  };
  if (const std::string problem = CheckIQTreeData(); !problem.empty()) throw EOrvaError(problem);
  wizard.InitAnalysisInfo();
  if (!wizard.ChooseAnalysisSettings() || steps.back() != kWizardStepRunType) failWith("The analysis preferences were refused.");
  wizard.SetRunLocal();
  if (!wizard.ChooseIQTreeSettings() || wizard.IQTreeSettings().empty()) failWith("The IQ-TREE settings were refused.");

  std::vector<std::string> argv;
  TIQTreeRunStarter previousStarter;
  if (dryRun)
    previousStarter = SetIQTreeRunStarter([&argv](std::unique_ptr<TIQTreeLocalRun> run) { argv = IQTreeArgumentVector(*run->Link); });
  THeadlessMainThread mainThread;
  wizard.LaunchAnalysis();
  WaitForAnalysisRuns();
  if (dryRun) SetIQTreeRunStarter(previousStarter);
  const std::string input = D_InputSeqData()->FileName;
  out << input << "\n";
  if (dryRun) {
    if (argv.empty()) failWith("No run was started.");
    for (const std::string& a : argv) out << a << "\n";
    return 0;
  }
  out << (messages.Texts.empty() ? "" : messages.Texts.front()) << "\n";
  // What IQ-TREE wrote beside its input: the input's name followed by its own extensions.
  std::vector<std::string> results;
  const std::filesystem::path in(input);
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(in.parent_path(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > in.filename().string().size() && name.rfind(in.filename().string() + ".", 0) == 0)
      results.push_back(entry.path().string());
  }
  std::sort(results.begin(), results.end());
  for (const std::string& r : results) out << r << "\n";
  return 0;
}

}  // namespace

std::vector<TVerb> WizardVerbs() {
  return {{"treeloader", std::string("TREEFILE [DATAFILE] ") + kOpenFlagsUsage, RunTreeLoader},
          {"iqtree", std::string("FILE model|tree [--dry-run] [--setting NAME=VALUE...] ") + kOpenFlagsUsage + " OPTION...",
           RunIQTree}};
}

}  // namespace orva::run
