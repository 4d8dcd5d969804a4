// The main window's rules without widgets: file routing by extension, the questions before data
// is replaced or closed, the command line, the close query and the temporary workbooks.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "core/MCodeTables.h"
#include "core/MMenuPreferences.h"
#include "core/OrvaConsts.h"
#include "data/MD_InputDistData.h"
#include "data/MD_InputSeqData.h"
#include "data/MOtuInfo.h"
#include "tests/core/FakeResultWindows.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScratchFolder.h"
#include "ui/main/MMainFormRouter.h"

namespace orva::testing {
namespace {

// Stands in for the main window so that the router can be tested with no widgets. The fixture
// below joins this fake to a real router and to scripted dialog boxes. A test queues the user's
// answers, calls the router, then compares the recorded calls, the boxes shown and the router's
// state. Calls travel both ways: the router asks this side to open a file, and a successful data
// load reports its type back through Router, so that pointer must be set first. Loaded data and
// some flags are global, so the fixture resets them around a test.
class FakeSide : public IMainFormSide {
 public:
  // Shared log of opens, frees, saves and recent-file entries in the order they happen. Tests
  // compare it whole, so an extra call or a changed order fails them.
  std::vector<std::string> Calls;
  // Starts as "unset" so a test can tell a panel that was cleared to an empty text from one that
  // was never written.
  std::string LastPanel = "unset";
  bool DataOpens = true;
  bool NewickOpens = true;
  bool AlignmentOpens = true;
  TSnTokenCode OpenedType = snNucleotide;
  TMainFormRouter* Router = nullptr;
  TExplorerState Seq, Dist;
  // Unset means the user dismisses the open dialog; a value is the path picked.
  std::optional<std::string> DialogAnswer;
  std::vector<TOpenFileRequest> Dialogs;

  bool OpenDataFile(const std::string& f) override {
    // The folder is dropped because the scratch path is not known in advance; "data:a.orv" can
    // then be compared literally.
    Calls.push_back("data:" + std::filesystem::path(f).filename().string());
    // A successful load leaves the router with an active data type, which lasts until the data are
    // closed or a test sets snNoToken. A refused load leaves the type as it was.
    if (DataOpens) Router->SetDataType(OpenedType);
    return DataOpens;
  }
  bool OpenInAlignmentExplorer(const std::string& f) override {
    Calls.push_back("align:" + std::filesystem::path(f).filename().string());
    return AlignmentOpens;
  }
  bool OpenNewickFile(const std::string& f) override {
    Calls.push_back("newick:" + std::filesystem::path(f).filename().string());
    return NewickOpens;
  }
  void OpenTraceFile(const std::string& f) override { Calls.push_back("trace:" + std::filesystem::path(f).filename().string()); }
  void OpenInTextEditor(const std::string& f) override { Calls.push_back("editor:" + std::filesystem::path(f).filename().string()); }
  bool OpenTreeFileInExplorer(const std::string& f) override {
    Calls.push_back("tree:" + std::filesystem::path(f).filename().string());
    return true;
  }
  void SetLastStatusPanel(const std::string& text) override { LastPanel = text; }
  void AddToRecentFiles(const std::string& f) override { Calls.push_back("recent:" + std::filesystem::path(f).filename().string()); }
  bool RunOpenDialog(const TOpenFileRequest& r, std::string& chosen) override {
    // The request is recorded before the answer is looked at, so a test can check title and folder
    // even when the dialog is dismissed.
    Dialogs.push_back(r);
    if (!DialogAnswer) return false;
    chosen = *DialogAnswer;
    return true;
  }
  // Returns a copy of the current value, so a test can change Seq between two router calls and the
  // second call sees the new state.
  TExplorerState SeqExplorer() const override { return Seq; }
  TExplorerState DistExplorer() const override { return Dist; }
  void FreeSeqDataWindows() override { Calls.push_back("free-seq-windows"); }
  void FreeDistDataWindows() override { Calls.push_back("free-dist-windows"); }
  void SaveSessionThroughExplorer(bool seq) override { Calls.push_back(seq ? "save-seq-session" : "save-dist-session"); }
};

class MainFormRouterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // These flags are global and may still hold what an earlier test left in them.
    IsPrototyper = false;
    IsSessionTest = false;
    // Must come before a test opens data, since OpenDataFile goes through this pointer when the
    // load succeeds.
    side.Router = &router;
    // The dialog's default folder as the program makes it, from a temporary documents folder.
    setenv("XDG_DOCUMENTS_DIR", folder.Path().c_str(), 1);
    // Points the temporary folder at the scratch folder, so the workbook deletion in the close
    // query touches just the files a test wrote there.
    router.Places.TempDir = [this] { return folder.Path().string(); };
    // Preferences need an open settings file for their values.
    LoadMenuPreferences(folder.Write("Settings.ini", "[checked]\nDummy=False\n[settings]\nDummy=x\n"));
  }
  void TearDown() override {
    // The data live in global slots that outlast the fixture, so they are emptied here or the next
    // test would start with data loaded.
    SetD_InputSeqData(nullptr);
    SetD_InputDistData(nullptr);
    IsSessionTest = false;
    unsetenv("XDG_DOCUMENTS_DIR");
  }
  // Makes nucleotide data active (with an explorer when asked).
  TD_InputSeqData& ActivateSeqData(bool nuc, bool coding, bool amino = false) {
    auto d = std::make_unique<TD_InputSeqData>();
    d->IsNuc = nuc;
    d->IsCoding = coding;
    d->IsAmino = amino;
    d->OtuInfos = std::make_unique<TAllOtuInfo>();
    // The reference is taken before ownership moves to the global slot. It is good just as long as
    // that object stays installed, so don't use it after the data are closed or replaced.
    TD_InputSeqData& ref = *d;
    SetD_InputSeqData(std::move(d));
    router.SetDataType(amino ? snProtein : snNucleotide);
    router.SetDataFileName(folder.File("active.orv"));
    return ref;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> t;
    for (const auto& m : dialogs.Shown) t.push_back(m.Text);
    return t;
  }

  ScratchFolder folder;
  FakeUserDialogs dialogs;
  FakeResultWindows windows;
  // Declared before router, which is built with a reference to it. Members are built in
  // declaration order and destroyed in reverse, so the side outlives the router.
  FakeSide side;
  TMainFormRouter router{side};
};

// The extension is looked up as plain text inside the whole list, so ".fa" is found at position 1
// of "*.fas;*.fasta". An empty text needs its own rule, because an ordinary substring search would
// find it at position 0.
TEST(MainFormRouterLists, ExtensionsMatchAsSubstringsAndEmptyMatchesNothing) {
  struct Case {
    const char* ext;
    const char* list;
    bool ignoreCase;
    bool expected;
  } cases[] = {
      {".fa", "*.fas;*.fasta", false, true},   // a partial extension finds the entry holding it
      {".qt", "*.qts;*.qtsx", false, true},
      {".QAS", "*.qas;*.qasx", false, false},  // the case-sensitive test
      {".QAS", "*.qas;*.qasx", true, true},
      {"", "*.orv;*.qdsx", true, false},       // an empty text is found nowhere
      {".xyz", "*.orv", true, false},
  };
  for (const Case& c : cases) EXPECT_EQ(ExtInList(c.ext, c.list, c.ignoreCase), c.expected) << c.ext << " in " << c.list;
}

TEST(MainFormRouterLists, DesignFiltersBecomeQtFilters) {
  // The text is read as caption and pattern pairs split at the bar, and each pair becomes one
  // entry with its patterns in brackets.
  EXPECT_EQ(DialogFilters("All Files|*.*|ORVA Files|*.orv"),
            (std::vector<std::string>{"All Files (*.*)", "ORVA Files (*.orv)"}));
  // a caption that names its patterns shows the patterns once, as the dialog reads them
  EXPECT_EQ(DialogFilters("Fasta file (*.fas, *.fasta)|*.fasta; *.fas"),
            (std::vector<std::string>{"Fasta file (*.fasta *.fas)"}));
  // Brackets in a caption are dropped just when they hold patterns: "(*.txt)" is replaced, while
  // "(rooted)" stays and the patterns follow it.
  EXPECT_EQ(DialogFilters("Text file (*.txt)|*.txt|Newick (rooted)|*.nwk"),
            (std::vector<std::string>{"Text file (*.txt)", "Newick (rooted) (*.nwk)"}));
  EXPECT_TRUE(DialogFilters("").empty());
}

// The command line takes its own routes: a FASTA file goes straight to the alignment explorer and
// a .nwk file to the Newick opener, whereas OpenFileByType asks about the first and opens the
// second as a tree file. Matching ignores case, as b.QDSX shows, and unknown or absent extensions
// return false.
TEST_F(MainFormRouterTest, CommandLineRoutesByExtension) {
  struct Case {
    const char* file;
    const char* call;  // empty: nothing opened
    bool opened;
  } cases[] = {
      {"a.orv", "data:a.orv", true},          {"b.QDSX", "data:b.QDSX", true},
      {"c.fasta", "align:c.fasta", true},     {"d.nwk", "newick:d.nwk", true},
      {"e.qtsx", "tree:e.qtsx", true},        {"f.qas", "align:f.qas", true},
      {"g.txt", "", false},                   {"noext", "", false},
  };
  for (const Case& c : cases) {
    side.Calls.clear();
    // The successful load of a.orv leaves a nucleotide type behind; clearing it lets each case
    // start with no active data.
    router.SetDataType(snNoToken);
    const std::string file = folder.Write(c.file, "x");
    EXPECT_EQ(router.OpenCommandLineFile(file), c.opened) << c.file;
    if (*c.call)
      EXPECT_EQ(side.Calls, std::vector<std::string>{c.call}) << c.file;
    else
      EXPECT_TRUE(side.Calls.empty()) << c.file;
  }
  // A missing file opens nothing and shows nothing.
  side.Calls.clear();
  EXPECT_FALSE(router.OpenCommandLineFile(folder.File("missing.orv")));
  EXPECT_TRUE(side.Calls.empty());
  EXPECT_TRUE(dialogs.Shown.empty());
}

TEST_F(MainFormRouterTest, CommandLineSessionTestExitCodes) {
  const std::string good = folder.Write("good.orv", "x");
  int selfTests = 0;
  // Counts how often the router runs the self-test callback.
  auto selfTest = [&] { ++selfTests; };
  // "SESSION_TEST" is a file name: missing, so nothing opens, and the program goes on.
  auto outcome = router.ProcessCommandLine({"SESSION_TEST"}, selfTest);
  EXPECT_FALSE(outcome.Exit);
  EXPECT_EQ(selfTests, 0);
  EXPECT_TRUE(side.Calls.empty());
  // The command line counts as processed even though its file was missing and nothing opened.
  EXPECT_TRUE(router.CommandLineProcessed());

  // The switch is matched in lower case. Alone, it runs the self-test once and the program stays
  // open; together with a file, the program exits with the load's result as its code.
  outcome = router.ProcessCommandLine({"session_test"}, selfTest);
  EXPECT_EQ(selfTests, 1);
  EXPECT_FALSE(outcome.Exit);

  outcome = router.ProcessCommandLine({good, "session_test"}, selfTest);
  EXPECT_TRUE(outcome.Exit);
  EXPECT_EQ(outcome.ExitCode, 0);

  // A file the reader refuses: the self-test reports failure.
  router.SetDataType(snNoToken);
  side.DataOpens = false;
  IsSessionTest = false;
  outcome = router.ProcessCommandLine({good, "session_test"}, selfTest);
  EXPECT_TRUE(outcome.Exit);
  EXPECT_EQ(outcome.ExitCode, 1);
  IsSessionTest = false;
  // With the switch present a missing file counts as a failure, although without it a missing file
  // is passed over silently.
  outcome = router.ProcessCommandLine({folder.File("absent.orv"), "session_test"}, selfTest);
  EXPECT_EQ(outcome.ExitCode, 1);

  // Trees and alignments: the verdict is the window's, which waits for the load in a self-test.
  struct TCase {
    const char* File;
    bool Opens;
    int ExitCode;
  } cases[] = {{"t.nwk", true, 0}, {"t.nwk", false, 1}, {"a.fas", true, 0}, {"a.fas", false, 1},
               {"a.qas", false, 1}, {"a.qasx", false, 1}, {"a.qasx", true, 0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.File) + (c.Opens ? " opens" : " refused"));
    IsSessionTest = false;
    router.SetDataType(snNoToken);
    // Both flags get the same value, so the table needs no column for which window a file goes to.
    // DataOpens is still false from above, so an exit code of 0 cannot come from the data reader.
    side.NewickOpens = side.AlignmentOpens = c.Opens;
    outcome = router.ProcessCommandLine({folder.Write(c.File, "garbage"), "session_test"}, selfTest);
    EXPECT_TRUE(outcome.Exit);
    EXPECT_EQ(outcome.ExitCode, c.ExitCode);
  }
}

// Covers an empty parameter list, a missing file and an existing one. The "session_test" after the
// file is ignored: the global flag stays false, so a second start cannot put the running program
// into self-test mode.
TEST_F(MainFormRouterTest, OtherInstanceOpensOnlyAnExistingFirstParameter) {
  const std::string good = folder.Write("w.orv", "x");
  router.HandleOtherInstance({});
  router.HandleOtherInstance({folder.File("none.orv")});
  EXPECT_TRUE(side.Calls.empty());
  router.HandleOtherInstance({good, "session_test"});
  EXPECT_EQ(side.Calls, std::vector<std::string>{"data:w.orv"});
  EXPECT_FALSE(IsSessionTest.load());
}

TEST_F(MainFormRouterTest, OpenFileByTypeQuestionsAndRoutes) {
  // FASTA dropped while data is active, the user keeps the data: no Align/Analyze question.
  ActivateSeqData(true, false);
  // Answers are given to the boxes in the order they appear, so each list below also states how
  // many boxes are expected.
  dialogs.Answers = {mrNo};
  EXPECT_FALSE(router.OpenFileByType(folder.Write("x.fas", ">a\nAC\n"), ".fas", 2));
  EXPECT_EQ(Texts(), std::vector<std::string>{"A file is already activated for analysis. Would you like to use another?"});
  EXPECT_TRUE(dialogs.Questions.empty());
  EXPECT_TRUE(side.Calls.empty());

  // ".QAS": the case-insensitive close prompt, then the text-editor question.
  dialogs.Shown.clear();
  // The first Yes gives up the active data, the second opens the editor. The result is still
  // false: here true is returned for a file opened as data, not for one shown in another window.
  dialogs.Answers = {mrYes, mrYes};
  EXPECT_FALSE(router.OpenFileByType(folder.Write("y.QAS", "x"), ".QAS", 2));
  EXPECT_EQ(Texts(), (std::vector<std::string>{"A file is already activated for analysis. Would you like to use another?",
                                               "Would you like to view the file in Text editor?"}));
  // Both kinds of data window are freed although just sequence data was active, and this happens
  // before the new file is opened. The recent-files entry comes last.
  EXPECT_EQ(side.Calls, (std::vector<std::string>{"free-seq-windows", "free-dist-windows", "editor:y.QAS", "recent:y.QAS"}));
  EXPECT_FALSE(router.HasActiveData());

  // No extension: only the text-editor question.
  dialogs.Shown.clear();
  side.Calls.clear();
  dialogs.Answers = {mrNo};
  router.OpenFileByType(folder.Write("plain", "x"), "", 2);
  EXPECT_EQ(Texts(), std::vector<std::string>{"Would you like to view the file in Text editor?"});
  // Declining the editor opens nothing, yet the file is still added to the recent files.
  EXPECT_EQ(side.Calls, std::vector<std::string>{"recent:plain"});

  // FASTA with mode 2 asks Align or Analyze; Analyze opens it as data and names it.
  side.Calls.clear();
  // Choice boxes with named buttons take their replies from ButtonAnswers and are logged in
  // Questions, apart from the Yes/No boxes in Shown. The data were closed above, so no question
  // about replacing them comes first.
  dialogs.ButtonAnswers = {2};
  EXPECT_TRUE(router.OpenFileByType(folder.File("x.fas"), ".fas", 2));
  ASSERT_EQ(dialogs.Questions.size(), 1u);
  EXPECT_EQ(dialogs.Questions[0].Caption, "How would you like to open this fasta file?");
  EXPECT_EQ(side.Calls, (std::vector<std::string>{"data:x.fas", "recent:x.fas"}));
  // The panel shows the file name without its folder, followed by five spaces.
  EXPECT_EQ(side.LastPanel, "x.fas     ");

  // Other routes: each opens its window and is remembered.
  struct Case {
    const char* file;
    const char* call;
  } cases[] = {{"t.nwk", "tree:t.nwk"}, {"s.qts", "tree:s.qts"}, {"n.aln", "editor:n.aln"}, {"r.AB1", "trace:r.AB1"}};
  // x.fas is still open as data during these cases. The exact call lists hold no window-freeing
  // calls, so opening a tree, a text or a trace leaves the active data alone.
  for (const Case& c : cases) {
    side.Calls.clear();
    const std::string f = folder.Write(c.file, "x");
    std::string ext = std::filesystem::path(f).extension().string();
    EXPECT_FALSE(router.OpenFileByType(f, ext, 2)) << c.file;
    EXPECT_EQ(side.Calls, (std::vector<std::string>{c.call, std::string("recent:") + c.file})) << c.file;
  }
}

// Coding data also has the nucleotide flag set, so coding has to be tested first: both flags give
// "coding", the nucleotide flag alone gives "nucleotide". With no data the text is empty.
TEST_F(MainFormRouterTest, DataTypeStringAndCodeTable) {
  EXPECT_EQ(router.GetDataTypeString(), "");
  ActivateSeqData(true, true);
  EXPECT_EQ(router.GetDataTypeString(), "coding");
  ActivateSeqData(true, false);
  EXPECT_EQ(router.GetDataTypeString(), "nucleotide");
  ActivateSeqData(false, false, true);
  EXPECT_EQ(router.GetDataTypeString(), "protein");
  EXPECT_TRUE(router.HasProteinData());
  EXPECT_FALSE(router.HasNucleotideData());

  // The helper sets no code table, so this checks the fallback to the standard code.
  EXPECT_EQ(router.GetCodeTableName(), "Standard");
  EXPECT_EQ(router.GetCodeTable(), GetStandardCodeTable());
  // The path need not exist, as just its text is used. The name loses folder and extension, while
  // the status panel keeps the extension.
  router.SetDataFileName("/some/where/woodmouse.orv");
  EXPECT_EQ(router.GetDataFileNameOnly(), "woodmouse");
  EXPECT_EQ(side.LastPanel, "woodmouse.orv     ");
}

TEST_F(MainFormRouterTest, ReusePreferenceDecidesWithoutAsking) {
  ActivateSeqData(true, false);
  // The stored text is the answer itself: "True" reuses the data, "False" replaces it. Either way
  // no box is shown.
  SetMenuPreference("Main Form: Remember to reuse currently active data.", true, "True");
  EXPECT_TRUE(router.EnsureDataForAnalysis());
  EXPECT_TRUE(dialogs.Shown.empty());
  EXPECT_TRUE(side.Dialogs.empty());

  // "False": the data are closed and a file is asked for.
  SetMenuPreference("Main Form: Remember to reuse currently active data.", true, "False");
  // DialogAnswer is unset, so the file dialog is dismissed and the call fails. The old data are
  // already closed by then, so dismissing the dialog does not bring them back.
  EXPECT_FALSE(router.EnsureDataForAnalysis());
  EXPECT_TRUE(dialogs.Shown.empty());
  EXPECT_FALSE(router.HasActiveData());
  ASSERT_EQ(side.Dialogs.size(), 1u);
  EXPECT_EQ(side.Dialogs[0].Title, "Choose a Data File to Analyze");
  EXPECT_EQ(side.Dialogs[0].HelpContext, 3002);
  // Nothing remembered: the documents folder's ORVA10/Examples.
  EXPECT_EQ(side.Dialogs[0].InitialDir, folder.Path().string() + "/ORVA10/Examples");
}

TEST_F(MainFormRouterTest, ReuseQuestionStoresTheAnswer) {
  ActivateSeqData(true, false);
  dialogs.Answers = {mrYes};
  // Ticks the box's check box; this is what makes the Yes be stored as "True" for later calls.
  dialogs.CheckBoxAnswers = {true};
  EXPECT_TRUE(router.EnsureDataForAnalysis());
  ASSERT_EQ(dialogs.Shown.size(), 1u);
  EXPECT_EQ(dialogs.Shown[0].Text, "Would you like to use the currently active data (active.orv)?");
  EXPECT_EQ(dialogs.Shown[0].Caption, "Use the active file?");
  bool checked = false;
  std::string value;
  ASSERT_TRUE(GetMenuPreference("Main Form: Remember to reuse currently active data.", checked, value));
  EXPECT_TRUE(checked);
  EXPECT_EQ(value, "True");
}

// Escape on "Use the active file?" is Cancel: the data stay, no file is asked for, nothing is
// remembered.
TEST_F(MainFormRouterTest, ReuseQuestionCancelKeepsTheData) {
  ActivateSeqData(true, false);
  dialogs.Answers = {mrCancel};
  EXPECT_FALSE(router.EnsureDataForAnalysis());
  ASSERT_EQ(dialogs.Shown.size(), 1u);
  EXPECT_TRUE(router.HasActiveData());
  EXPECT_TRUE(side.Dialogs.empty());
  bool checked = false;
  std::string value;
  // Passes both when no entry exists and when one exists unchecked, as neither would skip the
  // question next time.
  EXPECT_FALSE(GetMenuPreference("Main Form: Remember to reuse currently active data.", checked, value) && checked);
}

TEST_F(MainFormRouterTest, SessionQuestionCancelKeepsData) {
  ActivateSeqData(true, false);
  // This explorer state makes the close offer a session file; with the default state the data
  // close without that question.
  side.Seq = {true, true, false};
  dialogs.Answers = {mrCancel};
  router.CloseDataActionExecute();
  EXPECT_TRUE(router.HasActiveData());
  ASSERT_EQ(dialogs.Shown.size(), 1u);
  EXPECT_EQ(dialogs.Shown[0].Text,
            "Your data subset selection can be preserved by creating a session file. \n\rWould you like to create one?");
  // Yes saves through the explorer, then the data close in their order.
  dialogs.Answers = {mrYes};
  side.Calls.clear();
  router.CloseDataActionExecute();
  EXPECT_FALSE(router.HasActiveData());
  // The session has to be saved before the windows are freed, since the save goes through the
  // explorer that the next step removes.
  EXPECT_EQ(side.Calls, (std::vector<std::string>{"save-seq-session", "free-seq-windows", "free-dist-windows"}));
  EXPECT_EQ(D_InputSeqData(), nullptr);
  EXPECT_EQ(side.LastPanel, "");
}

TEST_F(MainFormRouterTest, EnsureCodingDataChoosesACode) {
  TD_InputSeqData& data = ActivateSeqData(true, false);
  // No: nothing changes.
  dialogs.Answers = {mrNo};
  EXPECT_FALSE(router.EnsureCodingData());
  EXPECT_TRUE(windows.Calls.empty());
  // Yes with a chosen code: coding data with that code.
  dialogs.Answers = {mrYes};
  // The queued reply is the code's name and its table of 64 letters, one for each codon (4 x 4 x
  // 4).
  windows.GeneticCodeAnswers.push_back(std::make_pair(std::string("Vertebrate Mitochondrial"), std::string(64, 'M')));
  EXPECT_TRUE(router.EnsureCodingData());
  // Read through the reference taken at the start, so this also shows that the installed object is
  // changed in place and not replaced by a new one.
  EXPECT_TRUE(data.IsCoding);
  EXPECT_EQ(data.CodeTableName, "Vertebrate Mitochondrial");
  EXPECT_EQ(router.GetCodeTableName(), "Vertebrate Mitochondrial");
  // Already coding: no offer.
  dialogs.Shown.clear();
  EXPECT_TRUE(router.EnsureCodingData());
  EXPECT_TRUE(dialogs.Shown.empty());
}

// A null list is a caller's mistake and throws, while having no data is normal and leaves the list
// empty.
TEST_F(MainFormRouterTest, FillUsedOtuNamesRefusesAMissingList) {
  EXPECT_THROW(router.FillUsedOtuNames(nullptr), std::exception);
  std::vector<std::string> names;
  router.FillUsedOtuNames(&names);
  EXPECT_TRUE(names.empty());
}

// Walks the close query through its stops. The order is the exit question, the editors, the
// session question, then marking the tree explorers, closing the data and deleting the workbooks.
// A refusal at one step keeps the later ones from running.
TEST_F(MainFormRouterTest, CloseQueryAsksOnlyWithData) {
  int marked = 0;
  TMainFormRouter::TCloseSteps steps;
  steps.CloseEditors = [] { return true; };
  // Counts the marking step. It must run once for a close that goes ahead and not at all for a
  // refused one, because the explorers stay in use then.
  steps.MarkTreeExplorersClosing = [&] { ++marked; };
  folder.Write("ORVA-result0.xls", "x");
  // No data: no question, workbooks left.
  EXPECT_TRUE(router.FormCloseQuery(steps));
  EXPECT_TRUE(dialogs.Shown.empty());
  EXPECT_TRUE(std::filesystem::exists(folder.File("ORVA-result0.xls")));
  EXPECT_EQ(marked, 1);

  // No at the exit question remembers "False" and stops (the close above saved and closed the
  // settings file).
  LoadMenuPreferences(folder.File("Settings.ini"));
  // Drops the count from the close that succeeded without data, so the checks below see just the
  // later attempts.
  marked = 0;
  ActivateSeqData(true, false);
  dialogs.Answers = {mrNo};
  EXPECT_FALSE(router.FormCloseQuery(steps));
  bool checked = true;
  std::string value;
  ASSERT_TRUE(GetMenuPreference("Main Form: Don't ask for confirmation that I want to exit.", checked, value));
  EXPECT_EQ(value, "False");
  dialogs.Shown.clear();

  // Data with changed subsets; Cancel at the session question: the explorers keep laying out.
  side.Seq = {true, true, false};
  // Yes answers the exit question and Cancel the session question, so two boxes are expected.
  dialogs.Answers = {mrYes, mrCancel};
  EXPECT_FALSE(router.FormCloseQuery(steps));
  EXPECT_EQ(marked, 0);
  EXPECT_TRUE(router.HasActiveData());
  ASSERT_EQ(dialogs.Shown.size(), 2u);
  EXPECT_EQ(dialogs.Shown[0].Text, "Are you sure you want to close ORVA?" + std::string(16, ' '));
  // The box is titled by the command, not by its check box's text.
  EXPECT_EQ(dialogs.Shown[0].Caption, "Quit ORVA");
  ASSERT_FALSE(dialogs.CheckBoxes.empty());
  EXPECT_EQ(dialogs.CheckBoxes.back().Caption, "Do not ask me when closing ORVA again.");

  // An editor that stays open stops the close before anything else.
  steps.CloseEditors = [] { return false; };
  dialogs.Shown.clear();
  dialogs.Answers = {mrYes};
  EXPECT_FALSE(router.FormCloseQuery(steps));
  // One box means that the exit question came before the editors, and that the session question
  // was not reached although the subset state is still set.
  EXPECT_EQ(dialogs.Shown.size(), 1u);
  EXPECT_TRUE(router.HasActiveData());

  steps.CloseEditors = [] { return true; };
  // Going ahead closes the data and deletes the workbooks.
  side.Seq = {};
  dialogs.Answers = {mrYes};
  EXPECT_TRUE(router.FormCloseQuery(steps));
  EXPECT_FALSE(router.HasActiveData());
  EXPECT_FALSE(std::filesystem::exists(folder.File("ORVA-result0.xls")));
  // Four queries have run since the count was reset, and just this last one reached the marking
  // step.
  EXPECT_EQ(marked, 1);
}

// Numbers are tried upward from 0 for each extension, and the first missing one ends the count.
// Here 0 is deleted, 1 does not exist, so 2 is never tried and stays on disk.
TEST_F(MainFormRouterTest, WorkbooksCountStopsAtTheFirstGap) {
  for (const char* name : {"ORVA-result0.xls", "ORVA-result2.xls", "ORVA-result0.xlsx", "ORVA-result2.xlsx"})
    folder.Write(name, "x");
  // Called on the class with the folder passed in, so it needs neither the router's state nor its
  // TempDir setting.
  TMainFormRouter::DeleteTempResultWorkbooks(folder.Path().string());
  EXPECT_FALSE(std::filesystem::exists(folder.File("ORVA-result0.xls")));
  EXPECT_FALSE(std::filesystem::exists(folder.File("ORVA-result0.xlsx")));
  EXPECT_TRUE(std::filesystem::exists(folder.File("ORVA-result2.xls")));
  EXPECT_TRUE(std::filesystem::exists(folder.File("ORVA-result2.xlsx")));
}

}  // namespace
}  // namespace orva::testing
