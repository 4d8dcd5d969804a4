// The wizard's branch-length runs through the program's own launchers (the command host scripted):
// what the wizard hands over gives the same timetree as the branch-length command on the same
// tree, outgroup and rate ratio, and outside developer mode the threads bound the ratio at 20.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "analysis/options/MActiveDataState.h"
#include "core/OrvaConsts.h"
#include "data/MD_InputSeqData.h"
#include "dispatch/MNexusWriter.h"
#include "dispatch/MRunRegistry.h"
#include "dispatch/ProcessTreeCmds.h"
#include "engines/timetree/MTimeTreeValidation.h"
#include "engines/timetree/threads/MRelTimeBLenThreads.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/data/SeqDataFixture.h"
#include "tests/dispatch/FakeCommandHost.h"
#include "tests/ui/timetree/TimeTreeWizardFakes.h"
#include "ui/timetree/TTimeTreeWizard.h"

namespace orva {
namespace {

namespace fs = std::filesystem;

// Six taxa with branch lengths; taking E and F as the outgroup leaves A, B, C and D as the
// ingroup. The wizard's loader and the command's tree file both use this text, so the two runs
// start from the same tree.
const char* const kTree = "((((A:0.1,B:0.12):0.1,C:0.25):0.1,D:0.3):0.1,(E:0.2,F:0.22):0.2);";

// A command host without sequence data, as a branch-length run has none. The options question is
// answered with yes and leaves the info unchanged.
class BLenHost : public testing::FakeCommandHost {
 public:
  TD_InputSeqData* ActiveSeqData() override { return nullptr; }
  bool GetAnalysisOptions(TAnalysisInfo&, TDistTreeDlgOption) override { return true; }
};

// The program's environment with only the file and outgroup dialogs scripted.
class ProgramEnv : public TTimeTreeWizardQtEnv {
 public:
  std::unique_ptr<ITreeLoader> NewTreeLoader() override {
    return std::make_unique<testing::TextTreeLoader>(kTree, false, "");
  }
  // Names E and F whatever the tree holds and puts the other names in the ingroup in the order
  // given, here A, B, C, D. Ingroup is cleared first because the caller's vector may not be empty.
  bool SelectOutgroupTaxa(const std::vector<std::string>& Names, std::vector<std::string>& Outgroup,
                          std::vector<std::string>& Ingroup) override {
    Outgroup = {"E", "F"};
    Ingroup.clear();
    for (const auto& n : Names)
      if (n != "E" && n != "F") Ingroup.push_back(n);
    return true;
  }
};

// What one run leaves behind, for either road. An empty table means that no finished run reached
// the host.
struct Result {
  std::vector<std::string> NodeTable;
  double MaxRateRatio = 0;
  // The ratio as the threads read it, through TimetreeMaxRateRatio. Only RunWizard fills it;
  // RunCommand leaves it at 0.
  double BoundUsed = 0;
  std::vector<std::string> Shown;
};

// Drives the wizard without a window through tree, outgroup, skipped calibrations, rate ratio and
// launch. It waits for the analysis and reads the result from the host. Ratio is the text typed at
// the prompt.
Result RunWizard(TTimeTreeWizardCreator Creator, const std::string& Ratio) {
  InstallNexusTimetreeWriter();
  InstallTimeTreeValidator();
  BLenHost host;
  testing::FakeUserDialogs dialogs;
  dialogs.InputAnswers = {Ratio};
  testing::WizardMainHost main;
  ProgramEnv env;
  // The lambda holds a reference to host, so host is declared before env and outlives it.
  env.CommandHost = [&host] { return static_cast<ICommandHost*>(&host); };
  Result r;
  {
    // This block destroys the wizard, its request and the thread helper before the results are
    // read, so everything read below must already have passed to the host.
    THeadlessMainThread thread;
    IAnalysisRunObserver* previous = SetAnalysisRunObserver(&host);
    TProcessPack request;
    TTimeTreeWizard wizard(&env);
    wizard.Configure(Creator);
    wizard.SetProcessPack(&request);
    wizard.LoadTree();
    wizard.SelectOutgroupFromTreeTaxa();
    // No editor is open; this is how the calibrations are skipped.
    wizard.CloseCalibrationEditor();
    wizard.ChooseAnalysisSettings();
    wizard.LaunchAnalysis();
    // The analysis runs on a thread of its own. The observer has to stay in place until it has
    // ended, so the old one is put back only after this wait.
    WaitForAnalysisRuns();
    SetAnalysisRunObserver(previous);
  }
  for (const auto& m : dialogs.Shown) r.Shown.push_back(m.Text);
  const TAnalysisInfo* info = nullptr;
  // A finished timetree normally arrives in an explorer; the results page is the second place to
  // look. With neither, the numbers stay 0 and the table empty.
  if (!host.Explorers.empty()) info = host.Explorers[0]->Info.get();
  if (!info && host.Pages.Run) info = host.Pages.Run->Info.get();
  if (info) {
    r.NodeTable = info->RelTimeNodeTable;
    r.MaxRateRatio = info->MaxRateRatio;
    r.BoundUsed = TimetreeMaxRateRatio(*info);
  }
  return r;
}

// The same analysis by the command's road: the tree and the outgroup come from files, and the
// ratio from the host's scripted input instead of the wizard's dialog.
Result RunCommand(TDistTreeDlgOption Operation, const std::string& Ratio) {
  // The process number keeps test programs that run at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("orva_wizard_launch_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // command opens it.
  std::ofstream(dir / "six.nwk") << kTree;
  std::ofstream(dir / "six.txt") << "E=outgroup\nF=outgroup\n";
  InstallNexusTimetreeWriter();
  InstallTimeTreeValidator();
  BLenHost host;
  host.InputAnswers = {Ratio};
  testing::FakeUserDialogs dialogs;
  TProcessPack request;
  request.TreeFile = (dir / "six.nwk").string();
  request.GroupsFile = (dir / "six.txt").string();
  {
    THeadlessMainThread thread;
    IAnalysisRunObserver* previous = SetAnalysisRunObserver(&host);
    ProcessRelTimeBLensCommand(Operation, request, host);
    WaitForAnalysisRuns();
    SetAnalysisRunObserver(previous);
  }
  Result r;
  for (const auto& m : dialogs.Shown) r.Shown.push_back(m.Text);
  if (!host.Explorers.empty()) {
    r.NodeTable = host.Explorers[0]->Info->RelTimeNodeTable;
    r.MaxRateRatio = host.Explorers[0]->Info->MaxRateRatio;
  }
  // With an error code, remove_all does not throw for file system errors, so a failed cleanup does
  // not hide the result.
  std::error_code ec;
  fs::remove_all(dir, ec);
  return r;
}

// Both ratios are kept in the run as typed, but the bound is 20 either way: typing 50 gives
// MaxRateRatio 50 and BoundUsed 20.
TEST(TimeTreeWizardLaunch, BranchLengthTimetreeEqualsTheCommands) {
  // The bound depends on developer mode, so the test makes sense only with it off.
  ASSERT_FALSE(IsDeveloper);
  for (const char* ratio : {"20", "50"}) {
    SCOPED_TRACE(ratio);
    const Result wizard = RunWizard(twcRelTimeBLens, ratio);
    const Result command = RunCommand(dtdoRelTimeBLens, ratio);
    for (const auto& m : wizard.Shown) ADD_FAILURE() << "wizard: " << m;
    for (const auto& m : command.Shown) ADD_FAILURE() << "command: " << m;
    // Two empty tables would be equal too, so the comparison needs this first.
    ASSERT_FALSE(command.NodeTable.empty());
    EXPECT_EQ(wizard.NodeTable, command.NodeTable);
    EXPECT_DOUBLE_EQ(wizard.MaxRateRatio, std::stod(ratio));
    // Outside developer mode the threads keep their own bound whatever was typed.
    EXPECT_DOUBLE_EQ(wizard.BoundUsed, 20.0);
  }
}

// RelTime LS and ML on six sequences: the wizard's run through the program's launcher gives the
// node table of the command with the same preferences, tree and outgroup.
const std::vector<std::string> kSeqs = {
    "ACGTACGTAACCGGTTACGTTGCAACGTTGCAACACGTTGCA", "ACGTACGAAACCGGTTACGTTGCAACGTAGCAACACGTTGCA",
    "ACGAACGTAACCGCTTACGTTGCTACGTTGCAGCACGATGCA", "TCGTACGTAACCGGTAACGTAGCAACCTTGCAACACGTAGCT",
    "TCGTACGTTACCGGTAACGTAGCAACCTTGGAACTCGTAGCT", "TCGAACGTTACCGGTAACCTAGCAACCTTGGAATTCGAAGCT"};
// The same branching as kTree but without lengths, which these runs have to estimate from the
// sequences.
const char* const kTopology = "((((A,B),C),D),(E,F));";

// Gives the command its user tree directly as text and reports success.
class LSHost : public testing::FakeCommandHost {
 public:
  bool LoadUserTreeFile(TAnalysisInfo& Info, TDistTreeDlgOption, bool, TTreeType) override {
    Info.UserTreeNewick = kTopology;
    return true;
  }
};

class LSEnv : public TTimeTreeWizardQtEnv {
 public:
  // Has to be set before LoadTree, because the loader receives the path when it is made.
  std::string File;
  std::unique_ptr<ITreeLoader> NewTreeLoader() override {
    return std::make_unique<testing::TextTreeLoader>(kTopology, false, "", File);
  }
};

struct SeqRun {
  std::vector<std::string> NodeTable, Pages, Threads;
};

// Runs one analysis on the six sequences, through the wizard or through the command. Data,
// outgroup, model, gap treatment and tree are the same for both, so a difference in the results
// comes from the road taken.
SeqRun RunSeq(TTimeTreeWizardCreator Creator, TProcessType Type, bool ThroughWizard) {
  InstallNexusTimetreeWriter();
  InstallTimeTreeValidator();
  std::vector<testing::TTaxonSpec> taxa;
  for (int i = 0; i < 6; ++i) taxa.push_back({std::string(1, static_cast<char>('A' + i)), kSeqs[static_cast<std::size_t>(i)]});
  SetD_InputSeqData(testing::MakeRefreshedSeqData(taxa, true));
  TActiveDataState active;
  // Taxa are named from 'A' upwards, so 4 and 5 are E and F, the outgroup clade of kTopology.
  D_InputSeqData()->OtuInfos->Otu(4)->IsOutgroup = true;
  D_InputSeqData()->OtuInfos->Otu(5)->IsOutgroup = true;
  LSHost host;
  host.Choices = {{"Model/Method", "Jukes-Cantor model"}, {"Gaps/Missing Data Treatment", "Complete deletion"}};
  testing::FakeUserDialogs dialogs;
  TProcessPack request;
  request.AddProcessType(Type);
  const fs::path file = fs::temp_directory_path() / ("orva_wizard_ls_" + std::to_string(::getpid()) + ".nwk");
  std::ofstream(file) << kTopology;
  if (ThroughWizard) {
    testing::WizardMainHost main;
    main.SeqData = true;
    LSEnv env;
    env.File = file.string();
    env.CommandHost = [&host] { return static_cast<ICommandHost*>(&host); };
    THeadlessMainThread thread;
    THeadlessAnalysisPrefs prefs;
    // The wizard reads its options from the preferences and not from the host, so it gets a copy
    // of the same choices.
    prefs.Choices = host.Choices;
    IAnalysisPrefs* previousPrefs = SetAnalysisPrefs(&prefs);
    IAnalysisRunObserver* previous = SetAnalysisRunObserver(&host);
    {
      // The wizard is gone before the observer and the preferences are put back in reverse order
      // below.
      TTimeTreeWizard wizard(&env);
      wizard.Configure(Creator);
      wizard.SetProcessPack(&request);
      wizard.InitAnalysisInfo();
      wizard.LoadTree();  // the data define the outgroup: on to the calibrations
      wizard.CloseCalibrationEditor();
      wizard.ChooseAnalysisSettings();
      wizard.LaunchAnalysis();
      WaitForAnalysisRuns();
    }
    SetAnalysisRunObserver(previous);
    SetAnalysisPrefs(previousPrefs);
  } else {
    // Added only on this road: the command learns of the tree through a choice, the wizard through
    // its loader.
    host.Choices.push_back({"User Tree File", file.string()});
    host.Perform(request);
  }
  // The active data are global, so they are dropped before the next run. The results below come
  // from the host's own records.
  SetD_InputSeqData(nullptr);
  fs::remove(file);
  for (const auto& m : dialogs.Shown) ADD_FAILURE() << (ThroughWizard ? "wizard: " : "command: ") << m.Text;
  SeqRun r;
  r.Pages = host.Pages.Pages;
  r.Threads = host.Threads;
  if (!host.Explorers.empty()) r.NodeTable = host.Explorers[0]->Info->RelTimeNodeTable;
  return r;
}

TEST(TimeTreeWizardLaunch, SequenceTimetreesEqualTheCommands) {
  struct Row {
    const char* Name;
    TTimeTreeWizardCreator Creator;
    TProcessType Type;
  };
  for (const Row& r : {Row{"least squares", twcRelTimeLS, ppRelTimeLS}, Row{"likelihood", twcRelTimeML, ppRelTimeML}}) {
    SCOPED_TRACE(r.Name);
    // The command's table is the yardstick, and it must not be empty or the comparison would prove
    // nothing.
    const std::vector<std::string> command = RunSeq(r.Creator, r.Type, false).NodeTable;
    ASSERT_FALSE(command.empty());
    EXPECT_EQ(RunSeq(r.Creator, r.Type, true).NodeTable, command);
  }
}

// The rate-correlation test and the EP calculation reach their threads and end without a message.
TEST(TimeTreeWizardLaunch, CorrTestAndEpReachTheirThreads) {
  struct Row {
    TTimeTreeWizardCreator Creator;
    const char* Thread;
    std::vector<std::string> Pages;
  };
  // The correlation test ends with one results page; the EP run opens none.
  for (const Row& r : {Row{twcCorrTestML, "TCorrTestMLThread", {"CorrTestML"}}, Row{twcEpCalculation, "TEpThread", {}}}) {
    SCOPED_TRACE(r.Thread);
    // The request names the likelihood type in both rows, so the thread that starts is decided by
    // the creator alone.
    const SeqRun run = RunSeq(r.Creator, ppRelTimeML, true);
    ASSERT_EQ(run.Threads.size(), 1u);
    EXPECT_NE(run.Threads[0].find(r.Thread), std::string::npos) << run.Threads[0];
    EXPECT_EQ(run.Pages, r.Pages);
  }
}

}  // namespace
}  // namespace orva
