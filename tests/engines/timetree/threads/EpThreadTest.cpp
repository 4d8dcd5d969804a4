// Evolutionary probabilities: the pruned series, ungapped times, weights and averaged
// probabilities against a hand computation with a scripted likelihood analysis; the errors as
// they chain from the worker to the completion handler's message; the outputs (text, workbook,
// editor page, opened files, caption); and whole runs on the likelihood engine, with Stop.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/options/MAnalysisInfo.h"
#include "core/EOrvaError.h"
#include "core/MRuntimeProgress.h"
#include "core/spreadsheet/MExcelWrite.h"
#include "core/spreadsheet/MWorkbook.h"
#include "data/MOtuInfo.h"
#include "engines/likelihood/MHKYModel.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "engines/timetree/threads/MEpThread.h"
#include "engines/timetree/threads/MEpThreadTerminator.h"
#include "tests/core/FakeProgressDisplay.h"
#include "tests/core/FakeResultWindows.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/spreadsheet/FakeDesktopApps.h"
#include "tests/engines/likelihood/LikelihoodTestData.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"

namespace orva {
namespace {

namespace fs = std::filesystem;

// A clock-like tree of five taxa, the focal F first and O the outgroup. Its sister-clade series
// is F,B,C,D,O / F,C,D,O / F,D,O / F,O; the last is not analysed.
const char* const kEpTree = "((((F:1,B:1):1,C:2):1,D:3):1,O:4);";
// Sites: 1 and 3 without gaps; 2 and 4 with B and C gapped; 5 gapped in all but F; 6 with
// missing-data marks that are no gaps.
const std::vector<std::string> kSeqs = {"AAAAAA", "A-A--N", "A-A--?", "AAAA-A", "AAAA-A"};
const char* const kNuc = "TGCA*";

// Names come from the imported tree, so the rows of kSeqs are paired with taxa by leaf order F, B,
// C, D, O. The counts 5 and 6 are fixed to fit kSeqs, so another Newick passed here has to keep
// the same five taxa in that order.
std::unique_ptr<TAnalysisInfo> MakeInfo(const std::string& newick = kEpTree, bool protein = false) {
  auto info = std::make_unique<TAnalysisInfo>();
  auto list = std::make_unique<TTreeList>();
  EXPECT_TRUE(list->ImportFromNewick(newick, nullptr));
  info->MyOriTreeList = std::move(list);
  info->MySeqStrings = kSeqs;
  info->MyTaxaNames = info->MyOriTreeList->OTUNames;
  info->NoOfSeqs = 5;
  info->NoOfSites = 6;
  info->MyDistPack = std::make_unique<TDistPack>();
  info->MyDistPack->AddType(protein ? gdAmino : gdOneNuc);
  info->MyTreePack = std::make_unique<TTreePack>();
  info->MyTreePack->AddTreeType(ttUserTree);
  info->InitialUsrOperation = dtdoEpML;
  return info;
}

// The records a scripted analysis gives pruned tree I at site S: unsorted, marked as a leaf's are.
TAncStateRecArray ScriptedRecords(int I, int S, bool protein) {
  // Both alphabets run backwards, so a result in alphabetical order can only come from sorting the
  // records by name.
  const std::string letters = protein ? "YWVTSRQPNMLKIHGFEDCA" : "TGCA";
  TAncStateRecArray r;
  double sum = 0;
  for (std::size_t k = 0; k < letters.size(); ++k) {
    // The value depends on state, tree and site at once, so mixing up two indices changes the
    // result. For tree 0 at site 0 the raw values of T, G, C, A are 1, 2, 3, 4, which become 0.1,
    // 0.2, 0.3, 0.4 after division by their sum of 10.
    const double p = 1.0 + static_cast<double>(k) * (I + 1) + S;
    r.push_back({std::string(1, letters[k]) + (k == 0 ? "*" : ""), p});
    sum += p;
  }
  for (TAncStateRec& x : r) x.Prob /= sum;
  return r;
}

// Replaces the likelihood engine: each pruned tree "fits" to itself, outgroup marked.
struct TScriptedAnalysis {
  // Not owned. TFakeRun sets it before the run starts, and the call operator reads the pruned
  // trees through it.
  TEpThread* Thread = nullptr;
  bool Protein = false;
  int Calls = 0;
  std::string Raise;
  bool NoTree = false;
  // The call is counted before anything can fail, so a fit that raises still shows as one call.
  // The returned tree and the marks on it stand in for a fitted, rooted result.
  bool operator()(TCalcPosteriorProbsThread& w, TAncStateRecArrayArray& probs, std::unique_ptr<TTreeData>& tree) {
    ++Calls;
    if (!Raise.empty()) throw EOrvaError(Raise);
    const int i = w.CurrentTree;
    for (int s = 0; s < static_cast<int>(w.AnalysisInfo.MySeqStrings[0].size()); ++s)
      probs.push_back(ScriptedRecords(i, s, Protein));
    // Reports success with the probabilities filled in but the tree still unset, which the run has
    // to notice by itself.
    if (NoTree) return true;
    // A clone is handed over, so marking the outgroup below leaves the thread's own pruned tree
    // unchanged.
    tree = Thread->PrunedTrees[static_cast<std::size_t>(i)]->Clone();
    const auto& names = w.AnalysisInfo.MyTaxaNames;
    // The outgroup is found by name because its index moves as taxa are pruned: O is taxon 4 in
    // the first tree, 3 in the second and 2 in the third.
    for (std::size_t t = 0; t < names.size(); ++t) tree->SetIsOutgroupMember(static_cast<int>(t), names[t] == "O");
    return true;
  }
};

// Owns a thread whose likelihood step is replaced by the scripted analysis. Members are destroyed
// in reverse order, so Analysis goes before Thread; the callback stored in the thread therefore
// holds its own share of the script.
struct TFakeRun {
  std::unique_ptr<TEpThread> Thread;
  std::shared_ptr<TScriptedAnalysis> Analysis = std::make_shared<TScriptedAnalysis>();
  explicit TFakeRun(std::unique_ptr<TAnalysisInfo> info, bool protein = false) {
    Thread = std::make_unique<TEpThread>(std::move(info));
    Analysis->Thread = Thread.get();
    Analysis->Protein = protein;
    // A local copy is captured by value. Naming the member in the lambda would capture this
    // instead and tie the callback to the address of the TFakeRun.
    auto a = Analysis;
    Thread->AnalyzeTree = [a](TCalcPosteriorProbsThread& w, TAncStateRecArrayArray& p, std::unique_ptr<TTreeData>& t) {
      return (*a)(w, p, t);
    };
  }
  // Returns only after the worker has ended, so the tests read its results without locking.
  TEpThread& Run() {
    Thread->Start();
    Thread->WaitFor();
    return *Thread;
  }
};

TEST(EpThread, UngappedTimesWeightsAndProbabilitiesByHand) {
  TFakeRun run(MakeInfo());
  TEpThread& t = run.Run();
  ASSERT_TRUE(t.IsSuccess) << (t.Log.empty() ? "" : t.Log[0]);
  EXPECT_EQ(run.Analysis->Calls, 3);
  ASSERT_EQ(t.PrunedNewicks.size(), 3u);
  // Names are kept for the whole series of four, including F,O, while Newick texts, analyses and
  // time trees exist only for the three members that are fitted.
  ASSERT_EQ(t.PrunedNames.size(), 4u);
  EXPECT_EQ(t.PrunedNames[1], (std::vector<std::string>{"F", "C", "D", "O"}));
  for (const auto& names : t.PrunedNames) EXPECT_EQ(names.front(), "F");
  ASSERT_EQ(t.RelTimeTrees.size(), 3u);

  // A clock-like tree keeps its lengths as relative times: whole lengths 14, 13 and 11; without
  // B and C every tree is F,D,O (11); with one taxon left nothing is spanned.
  const double whole[3] = {14, 13, 11};
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(t.RelTimeTrees[static_cast<std::size_t>(i)]->SBL(), whole[i], 1e-9) << i;
  // Rows are sites and columns are trees, the other way round from UngappedTimes, which is indexed
  // by tree first. Site 6 has the whole lengths because N and ? do not count as gaps; site 5 is
  // all zeros because F alone spans no time.
  const double expectU[6][3] = {{14, 13, 11}, {11, 11, 11}, {14, 13, 11}, {11, 11, 11}, {0, 0, 0}, {14, 13, 11}};
  for (int j = 0; j < 6; ++j)
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(t.UngappedTimes[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)], expectU[j][i], 1e-9)
          << "tree " << i << " site " << j + 1;
  // Sites 2 and 4 share one gapped set, with an ungapped site between them.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(t.UngappedTimes[static_cast<std::size_t>(i)][1], t.UngappedTimes[static_cast<std::size_t>(i)][3]);

  // The index orders differ: Weights is by site and then tree, EvolutionaryProbs by state and then
  // site.
  ASSERT_EQ(t.Weights.size(), 6u);
  ASSERT_EQ(t.EvolutionaryProbs.size(), 4u);
  for (int j = 0; j < 6; ++j) {
    // A tree's weight at a site is its share of the ungapped times there. At site 1 the sum is 14
    // + 13 + 11 = 38, so the weights are 14/38, 13/38 and 11/38.
    double sumU = expectU[j][0] + expectU[j][1] + expectU[j][2];
    double total = 0;
    for (int c = 0; c < 4; ++c) {
      // The scripted records sorted by name: A is the last letter written (k = 3), C k = 2, ...
      const int k = 3 - c;
      // The numerator and the weight sum of the average, built separately. For A at site 1 the
      // scripted probabilities are 4/10, 7/16 and 10/22, so the average is (14 * 0.4 + 13 * 0.4375
      // + 11 * 0.4545) / 38, about 0.4286.
      double n = 0, d = 0;
      for (int i = 0; i < 3; ++i) {
        const double w = sumU > 0 ? expectU[j][i] / sumU : 0;
        EXPECT_NEAR(t.Weights[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)], w, 1e-12);
        double den = 0;
        // Repeats the normalising sum of ScriptedRecords for this tree and site; the two formulas
        // have to be changed together.
        for (int q = 0; q < 4; ++q) den += 1.0 + q * (i + 1) + j;
        n += w * (1.0 + k * (i + 1) + j) / den;
        d += w;
      }
      // At site 5 every weight is zero, so d is zero and the division is skipped, leaving a
      // probability of 0 and not a NaN.
      const double ep = d > 0 ? n / d : n;
      EXPECT_NEAR(t.EvolutionaryProbs[static_cast<std::size_t>(c)][static_cast<std::size_t>(j)], ep, 1e-12)
          << "state " << c << " site " << j + 1;
      total += t.EvolutionaryProbs[static_cast<std::size_t>(c)][static_cast<std::size_t>(j)];
    }
    // Averaging distributions that each sum to 1 with weights that sum to 1 gives 1 again. A site
    // without weight has exact zeros in all states, so it is compared without a tolerance.
    if (sumU > 0)
      EXPECT_NEAR(total, 1.0, 1e-12) << j + 1;
    else
      EXPECT_EQ(total, 0.0) << j + 1;
  }
  // The run state is given its taxon count back; its names are those of the last analysed tree.
  EXPECT_EQ(t.AnalysisInfo->NoOfSeqs, 5);
  EXPECT_EQ(t.AnalysisInfo->MyTaxaNames, (std::vector<std::string>{"F", "D", "O"}));
  // The star that the scripted records put on T has to be gone from the state's letter.
  EXPECT_EQ(EpStateLetters(t), (std::vector<std::string>{"A", "C", "G", "T"}));
}

TEST(EpThread, AminoAcidsGiveTwentyColumns) {
  // The two flags have to agree: the first sets the distance type in the run state, the second the
  // alphabet of the scripted records. The sequences themselves are the same as in the nucleotide
  // test.
  TFakeRun run(MakeInfo(kEpTree, true), true);
  TEpThread& t = run.Run();
  ASSERT_TRUE(t.IsSuccess);
  EXPECT_EQ(t.NoOfStates, 20);
  ASSERT_EQ(t.EvolutionaryProbs.size(), 20u);
  const auto letters = EpStateLetters(t);
  std::string joined;
  for (const auto& l : letters) joined += l;
  EXPECT_EQ(joined, "ACDEFGHIKLMNPQRSTVWY");
  const auto lines = EpTextOutput(t, {});
  // One header, six sites and one closing line, here with an empty caption. Twenty tabs in a
  // site's line separate 21 columns: the site number and twenty states.
  ASSERT_EQ(lines.size(), 1u + 6u + 1u);
  EXPECT_EQ(std::count(lines[1].begin(), lines[1].end(), '\t'), 20);
}

// Errors reach the completion handler's one message, chained as the run chains them.
TEST(EpThread, ErrorsChainIntoOneMessage) {
  struct TCase {
    const char* Name;
    std::string Newick;
    bool OneTreeSeries;
    std::string Raise;
    bool NoTree;
    std::string Log;
    int AnalysisCalls;
  };
  // Each expected log reads from the outermost prefix to the innermost cause. The call count shows
  // how far the run got: 0 means it failed before any fit, 1 that the first fit ended it. The
  // unrooted Newick has three branches at its top node where kEpTree has two.
  const TCase cases[] = {
      {"unrooted", "(((F:1,B:1):1,C:2):1,D:3,O:4);", false, "", false,
       "An error occurred while calculating EP values: EP calculation requires a rooted tree but the input tree is not rooted",
       0},
      {"one tree", kEpTree, true, "", false,
       "An error occurred while calculating EP values: An error occurred when analyzing pruned trees: list of pruned trees is empty",
       0},
      {"fit fails", kEpTree, false, "Optimizing failed", false,
       "An error occurred while calculating EP values: An error occurred when analyzing pruned trees: Optimizing failed", 1},
      {"no tree", kEpTree, false, "", true,
       "An error occurred while calculating EP values: An error occurred when analyzing pruned trees: The likelihood "
       "analysis of pruned tree 1 gave no tree.",
       1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    testing::FakeUserDialogs dialogs;
    TFakeRun run(MakeInfo(c.Newick));
    run.Analysis->Raise = c.Raise;
    run.Analysis->NoTree = c.NoTree;
    // Replaces the pruning step with one that gives a series of a single tree. As the last member
    // of a series is not analysed, nothing remains to fit and the list of trees counts as empty.
    if (c.OneTreeSeries)
      run.Thread->PruneTrees = [](const TTreeData& tree, const std::vector<std::string>& names,
                                  std::vector<std::string>& newicks, std::vector<std::vector<std::string>>& lists) {
        std::vector<std::unique_ptr<TTreeData>> trees;
        trees.push_back(tree.Clone());
        newicks.push_back("((((F,B),C),D),O);");
        lists.push_back(names);
        return trees;
      };
    TEpThread& t = run.Run();
    EXPECT_FALSE(t.IsSuccess);
    // A failure has to stay distinct from a stop: the completion handler reports the first in a
    // message and says nothing about the second.
    EXPECT_FALSE(t.WasStopped());
    ASSERT_EQ(t.Log.size(), 1u);
    EXPECT_EQ(t.Log[0], c.Log);
    EXPECT_EQ(run.Analysis->Calls, c.AnalysisCalls);
    int prompts = 0;
    TEpThreadTerminator done;
    // The answer is a kind that would produce output, so zero prompts proves the handler turned
    // the failed run away before asking.
    done.PromptUserForOutput = [&prompts](std::string&, bool, int) { return ++prompts, okTextShown; };
    done.OnThreadDone(t);
    EXPECT_EQ(prompts, 0);
    ASSERT_EQ(dialogs.Shown.size(), 1u);
    EXPECT_EQ(dialogs.Shown[0].Text, "Oh no! An error occurred in the EP calculation: EP calculation returned false: " + c.Log);
  }
}

// A caption generator that records what it was given and writes one line per named value.
class TFakeLegend : public ILegendGenerator {
 public:
  // The record goes into a vector owned by the fixture, by reference, so it can still be read
  // after the generator itself is gone.
  explicit TFakeLegend(std::vector<std::string>& seen, bool fail) : FSeen(seen), FFail(fail) {}
  bool LoadTemplateFromFile(const std::string& name) override {
    FSeen.push_back("template " + name);
    return true;
  }
  void AssignObjectData(const TAnalysisInfo&) override { FSeen.push_back("info"); }
  void AssignObjectData(const TDistPack&) override { FSeen.push_back("dist pack"); }
  void AssignObjectData(const TTreePack&) override { FSeen.push_back("tree pack"); }
  void AssignNamedValue(const std::string& name, const std::string& value) override {
    FValues.push_back(name + "=" + value);
  }
  void GetCaptionText(std::vector<std::string>& lines) override {
    // Fails only when the text is asked for, after the template and the data have been accepted,
    // so the handler meets the error at the last step of making a caption.
    if (FFail) throw EOrvaError("template \"evolutionary_probabilities.htm\" is missing");
    lines = FValues;
  }

 private:
  std::vector<std::string>& FSeen;
  bool FFail;
  std::vector<std::string> FValues;
};

class EpOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    // Files left by an earlier process with the same id are removed next.
    FCache = fs::temp_directory_path() / ("ep_output_" + std::to_string(::getpid()));
    fs::remove_all(FCache);
    const char* old = std::getenv("XDG_CACHE_HOME");
    // The text is copied before setenv, which may invalidate the pointer from getenv. FHadCache
    // tells a variable that was unset from one that was empty, so TearDown can restore either
    // state.
    FOldCache = old ? old : "";
    FHadCache = old != nullptr;
    ::setenv("XDG_CACHE_HOME", FCache.c_str(), 1);
    FRun = std::make_unique<TFakeRun>(MakeInfo());
    ASSERT_TRUE(FRun->Run().IsSuccess);
  }
  void TearDown() override {
    if (FHadCache)
      ::setenv("XDG_CACHE_HOME", FOldCache.c_str(), 1);
    else
      ::unsetenv("XDG_CACHE_HOME");
    fs::remove_all(FCache);
  }
  // Makes a handler whose prompt answers with the given kind and name and checks the proposals it
  // is offered. The name "keep" accepts the proposed file name. The caption lambda holds this, so
  // the handler must not outlive the fixture.
  TEpThreadTerminator Terminator(int kind, std::string name, bool failingCaption = false) {
    TEpThreadTerminator done;
    done.PromptUserForOutput = [kind, name](std::string& fileName, bool option, int defaultKind) {
      EXPECT_EQ(fileName, "Evolutionary_Probabilities");
      EXPECT_TRUE(option);
      EXPECT_EQ(defaultKind, 8);
      if (name != "keep") fileName = name;
      return kind;
    };
    done.LegendGenerator = [this, failingCaption] { return std::make_unique<TFakeLegend>(LegendSeen, failingCaption); };
    return done;
  }
  // The folder need not exist, since SetUp only removes it; a missing folder gives an empty list.
  std::vector<std::string> CacheFiles() const {
    std::vector<std::string> files;
    if (fs::exists(FCache))
      for (const auto& e : fs::recursive_directory_iterator(FCache))
        if (e.is_regular_file()) files.push_back(fs::relative(e.path(), FCache).string());
    return files;
  }
  TEpThread& Thread() { return *FRun->Thread; }

  fs::path FCache;
  std::string FOldCache;
  bool FHadCache = false;
  std::unique_ptr<TFakeRun> FRun;
  std::vector<std::string> LegendSeen;
};

TEST_F(EpOutput, CancelledBlankAndUnknownKindsWriteNothing) {
  const struct {
    int Kind;
    const char* Name;
  } cases[] = {{okCancelled, "keep"}, {okXlsxShown, "   "}, {okXlsxSaved, ""}, {okFasta, "keep"}, {13, "keep"}};
  // The two blank names come with kinds that do write when given a name, so the name alone has to
  // hold the output back. The other rows keep a usable name, so there it is the kind that does.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Kind);
    testing::FakeUserDialogs dialogs;
    testing::FakeResultWindows windows;
    testing::FakeDesktopApps apps;
    Terminator(c.Kind, c.Name).OnThreadDone(Thread());
    EXPECT_TRUE(dialogs.Shown.empty());
    EXPECT_TRUE(windows.Calls.empty());
    EXPECT_TRUE(apps.Opened.empty());
    EXPECT_TRUE(CacheFiles().empty());
  }
}

TEST_F(EpOutput, TextAgainstTheGoldenFileAndTheEditorPage) {
  testing::FakeUserDialogs dialogs;
  testing::FakeResultWindows windows;
  const fs::path saved = FCache / "saved" / "ep.txt";
  // SetUp leaves no cache folder behind, so the target folder is made here before the handler is
  // given a path in it.
  fs::create_directories(saved.parent_path());
  Terminator(okTextSaved, saved.string()).OnThreadDone(Thread());
  // Both files are opened in binary mode, so the comparison covers line ends as well as text.
  std::ifstream golden(std::string(ORVA_TEST_DATA_DIR) + "/timetree/ep_golden.txt", std::ios::binary), got(saved, std::ios::binary);
  ASSERT_TRUE(golden && got);
  std::stringstream g, s;
  g << golden.rdbuf();
  s << got.rdbuf();
  EXPECT_EQ(s.str(), g.str());
  // Checked before the second handler runs, because LegendSeen collects the records of every
  // handler made in the test.
  EXPECT_EQ(LegendSeen, (std::vector<std::string>{"template evolutionary_probabilities.htm", "info", "dist pack", "tree pack"}));

  Terminator(okTextShown, "keep").OnThreadDone(Thread());
  ASSERT_EQ(windows.EditorPages.size(), 1u);
  EXPECT_EQ(windows.EditorPages[0].first, "Evolutionary Probabilities");
  std::string page;
  // Every page line gets one line end, so the editor page can be compared with the same golden
  // text as the saved file.
  for (const auto& line : windows.EditorPages[0].second) page += line + "\n";
  EXPECT_EQ(page, g.str());
  EXPECT_TRUE(dialogs.Shown.empty());
}

TEST_F(EpOutput, ShownKindsWriteIntoTheCacheFolderAndOpen) {
  const struct {
    int Kind;
    const char* File;
  } cases[] = {{okCsvShown, "Evolutionary_Probabilities.csv"},
               {okXlsShown, "Evolutionary_Probabilities.xls"},
               {okXlsxShown, "Evolutionary_Probabilities.xlsx"},
               {okOdsShown, "Evolutionary_Probabilities.ods"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    testing::FakeUserDialogs dialogs;
    testing::FakeDesktopApps apps;
    testing::FakeWaitWindows waits;
    Terminator(c.Kind, "keep").OnThreadDone(Thread());
    const std::string expected = (FCache / "RODER" / c.File).string();
    // The fakes are new in each round, so exactly one opened path is expected and not a growing
    // list.
    ASSERT_EQ(apps.Opened, std::vector<std::string>{expected});
    EXPECT_TRUE(fs::exists(expected));
    EXPECT_TRUE(dialogs.Shown.empty());
  }
  // A saved kind goes where the user chose and opens nothing.
  testing::FakeDesktopApps apps;
  testing::FakeWaitWindows waits;
  const fs::path saved = FCache / "mine.csv";
  Terminator(okCsvSaved, saved.string()).OnThreadDone(Thread());
  EXPECT_TRUE(apps.Opened.empty());
  std::ifstream in(saved);
  std::string header, first;
  std::getline(in, header);
  std::getline(in, first);
  EXPECT_EQ(header.substr(0, 4), "site");
  EXPECT_EQ(first.substr(0, 2), "1,");
}

TEST_F(EpOutput, WorkbookHoldsUnroundedValuesAndTheCaption) {
  std::vector<std::string> caption{"Caption line"};
  const auto w = EpSpreadsheetOutput(Thread(), caption);
  const TWorkbook& book = w->Workbook();
  ASSERT_EQ(book.WorksheetCount(), 2);
  EXPECT_EQ(book.Worksheet(0).Name(), "Evolutionary Probabilities");
  EXPECT_EQ(book.Worksheet(1).Name(), "Caption");
  const auto& rows = book.Worksheet(0).Rows();
  ASSERT_EQ(rows.size(), 7u);
  std::vector<std::string> header;
  for (const TCell& cell : rows[0]) header.push_back(cell.Text);
  EXPECT_EQ(header, (std::vector<std::string>{"site", "A", "C", "G", "T"}));
  // Each site's row: its number and the doubles themselves, unrounded.
  for (std::size_t j = 0; j < 6; ++j) {
    ASSERT_EQ(rows[j + 1].size(), 5u);
    EXPECT_EQ(rows[j + 1][0].Kind, ckNumber);
    EXPECT_EQ(rows[j + 1][0].Number, static_cast<double>(j + 1));
    // Compared with exact equality, since any rounding on the way into the workbook would show.
    // The indices swap because the probabilities are stored by state and the sheet by site.
    for (std::size_t c = 0; c < 4; ++c) EXPECT_EQ(rows[j + 1][c + 1].Number, Thread().EvolutionaryProbs[c][j]);
  }
  ASSERT_FALSE(book.Worksheet(1).Rows().empty());
  EXPECT_EQ(book.Worksheet(1).Rows()[0][0].Text, "Caption line");
}

TEST_F(EpOutput, CaptionValuesAndItsFailure) {
  testing::FakeUserDialogs dialogs;
  testing::FakeResultWindows windows;
  Terminator(okTextShown, "keep").OnThreadDone(Thread());
  ASSERT_EQ(windows.EditorPages.size(), 1u);
  const auto& page = windows.EditorPages[0].second;
  // The fake caption writes one line per named value in the order given, and the caption closes
  // the page, so its five values are the last five lines.
  const std::vector<std::string> tail(page.end() - 5, page.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"NoOfSeqs=5", "TaxonName=F", "NoOfSites=6", "GammaPara=N/A",
                                            "PropOfInvariant=N/A"}));
  // A failed caption is reported; the result is shown without it.
  Terminator(okTextShown, "keep", true).OnThreadDone(Thread());
  ASSERT_EQ(dialogs.Shown.size(), 1u);
  EXPECT_EQ(dialogs.Shown[0].Text,
            "Oh no! Failed to generate caption: template \"evolutionary_probabilities.htm\" is missing");
  ASSERT_EQ(windows.EditorPages.size(), 2u);
  // What remains without a caption is the header, six sites and the empty line at the end.
  EXPECT_EQ(windows.EditorPages[1].second.size(), 1u + 6u + 1u);
  EXPECT_EQ(windows.EditorPages[1].second.back(), "");
}

// ---------------------------------------------------------------- on the likelihood engine

// Eight simulated taxa; the focal T0 first, T7 the outgroup.
const char* const kSimTree =
    "((((((T0:0.05,T1:0.05):0.05,T2:0.1):0.05,T3:0.15):0.05,(T4:0.1,T5:0.1):0.1):0.05,T6:0.25):0.1,T7:0.35);";

// Sequences are looked up by the number in the taxon name, so T3 takes seqs[3]. Every name in
// kSimTree therefore has to be one letter followed by an index into seqs.
std::unique_ptr<TAnalysisInfo> SimInfo(TSeqStrings seqs) {
  auto info = std::make_unique<TAnalysisInfo>();
  auto list = std::make_unique<TTreeList>();
  EXPECT_TRUE(list->ImportFromNewick(kSimTree, nullptr));
  info->MyOriTreeList = std::move(list);
  info->MyTaxaNames = info->MyOriTreeList->OTUNames;
  // The simulated sequences are in T0..T7 order: put them in the tree's order.
  for (const std::string& name : info->MyTaxaNames) info->MySeqStrings.push_back(seqs[std::stoul(name.substr(1))]);
  info->NoOfSeqs = 8;
  info->NoOfSites = static_cast<int>(seqs[0].size());
  info->MyDistPack = std::make_unique<TDistPack>();
  info->MyDistPack->AddType(gdOneNuc);
  info->MyTreePack = std::make_unique<TTreePack>();
  info->MyTreePack->AddTreeType(ttUserTree);
  info->InitialUsrOperation = dtdoEpML;
  info->MLBLensFilter = -1;
  return info;
}

TMLModelFactory HKYFactory() {
  return [](TAnalysisInfo& m, const TCheckCancelFunc&) {
    std::unique_ptr<TGammaRateVariationModel> model = std::make_unique<THKYModel>(false, 0, 1);
    // The parameters are set from the sequences of whichever run state the factory is called with,
    // not from a set fixed when the factory was made.
    model->SetParamsFromSeqs(m.MySeqStrings);
    return model;
  };
}

// The outgroup comes from the group lines of the taxa, as the launcher's taxa set-up leaves them.
struct TOutgroupTaxa {
  // Owns the records that the run state refers to by plain pointer, so this object has to outlive
  // that state. Holding them through unique_ptr keeps their addresses fixed while the vector
  // grows.
  std::vector<std::unique_ptr<TOtuInfo>> Records;
  void Attach(TAnalysisInfo& info, const std::string& outgroup) {
    std::vector<TOtuInfo*> used;
    for (const std::string& name : info.MyTaxaNames) {
      auto o = std::make_unique<TOtuInfo>();
      o->Name = name;
      o->IsUsed = true;
      o->IsOutgroup = name == outgroup;
      used.push_back(o.get());
      Records.push_back(std::move(o));
    }
    info.SetMyUsedOtuInfos(used, ActiveOtuInfoAccess(), false);
  }
};

// A run as the launcher starts it: the test's thread as the main thread, a progress window, the
// outgroup from the taxa's group lines and the model factory.
struct TEngineRun {
  // The order of the members matters: Thread is last and so is destroyed first, while the taxa
  // records and the progress window that its run state points to still exist.
  testing::FakeMainThread MainThread;
  testing::FakeProgressDisplayFactory Displays;
  TOutgroupTaxa Taxa;
  TRuntimeProgress Progress;
  std::unique_ptr<TEpThread> Thread;
  explicit TEngineRun(const TSeqStrings& seqs) {
    auto info = SimInfo(seqs);
    // Attach walks MyTaxaNames, so it has to come after SimInfo has filled them and before the run
    // state is moved into the thread.
    Taxa.Attach(*info, "T7");
    info->ProgressWindow = &Progress;
    Thread = std::make_unique<TEpThread>(std::move(info));
    Thread->ModelFactory = HKYFactory();
  }
};

TEST(EpThreadLikelihood, RunOnTheEngineSumsToOne) {
  TSeqStrings seqs = Simulate(8, 400, 11);
  // Gaps go to rows 1 to 6 only, never to T0 or T7, and the 40 sites 0, 7, ... 273 are all
  // different, so no site has more than one gapped taxon. Every site thus keeps some ungapped
  // time, which is why all 400 are expected to be checked below.
  for (int s = 0; s < 40; ++s) seqs[1 + s % 6][static_cast<std::size_t>(s * 7)] = '-';
  TEngineRun run(seqs);
  TEpThread& t = *run.Thread;
  TRuntimeProgress& progress = run.Progress;
  int progressCalls = 0;
  // Counts the call and answers false, which lets the run go on; true would stop it.
  t.OnProgress = [&](int) { return ++progressCalls, false; };
  t.Start();
  t.WaitFor();
  // Work queued for the main thread runs only here, so this has to come before the checks on the
  // progress window.
  RunMainThreadQueue();
  ASSERT_TRUE(t.IsSuccess) << (t.Log.empty() ? "" : t.Log[0]);
  const std::size_t K = t.MLTrees.size();
  EXPECT_EQ(K, t.PrunedNewicks.size());
  EXPECT_GE(K, 4u);
  for (std::size_t i = 0; i < K; ++i) {
    EXPECT_LT(t.MLTrees[i]->Value, 0.0);  // a log likelihood
    EXPECT_EQ(t.MLTrees[i]->NoOfOTUs(), static_cast<int>(t.PrunedNames[i].size()));
  }
  int checked = 0;
  for (std::size_t j = 0; j < 400; ++j) {
    double w = 0, sum = 0;
    for (std::size_t i = 0; i < K; ++i) w += t.Weights[j][i];
    for (const auto& row : t.EvolutionaryProbs) sum += row[j];
    if (w > 0) {
      EXPECT_NEAR(sum, 1.0, 1e-9) << j + 1;
      ++checked;
    }
  }
  EXPECT_EQ(checked, 400);
  // At least one report for each fitted tree and one more for the run.
  EXPECT_GE(progressCalls, static_cast<int>(K) + 1);
  EXPECT_FALSE(progress.GetVisible());
  EXPECT_EQ(t.AnalysisInfo->NoOfSeqs, 8);
  EXPECT_EQ(t.AnalysisInfo->MyMLAnalyzer.get(), nullptr);
}

// Three ways to stop: the progress window's Stop during the third pruned tree's fit, a True
// answer of the status relay during the second, and of the progress callback after the first.
TEST(EpThreadLikelihood, StopEndsTheRunWithoutOutput) {
  enum TWay { wStopButton, wStatusAnswer, wProgressAnswer };
  const struct {
    TWay Way;
    int FinishedTrees;
  } cases[] = {{wStopButton, 2}, {wStatusAnswer, 1}, {wProgressAnswer, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Way));
    testing::FakeUserDialogs dialogs;
    // The Stop button asks for confirmation, and this is the scripted answer to it. The other two
    // ways ask nothing.
    dialogs.Answers = {mrYes};
    TEngineRun run(Simulate(8, 300, 5));
    TEpThread& t = *run.Thread;
    TRuntimeProgress& progress = run.Progress;
    int finishedTrees = 0, statusReports = 0;
    t.OnProgress = [&](int) { return ++finishedTrees, c.Way == wProgressAnswer; };
    t.OnStatus = [&](int, const std::string&) {
      // The short circuit leaves statusReports at zero until two trees are finished, so the button
      // is clicked once, on the first status report of the third fit. A second click could raise a
      // second question and break the dialog count below.
      if (c.Way == wStopButton && finishedTrees == 2 && statusReports++ == 0) progress.StopBitBtnClick();
      return c.Way == wStatusAnswer && finishedTrees == 1;
    };
    t.Start();
    t.WaitFor();
    RunMainThreadQueue();
    EXPECT_TRUE(t.WasStopped());
    EXPECT_FALSE(t.IsSuccess);
    // Cancelled is required only when a callback answered true; for the button, WasStopped is the
    // test that counts.
    EXPECT_TRUE(t.Cancelled || c.Way == wStopButton);
    EXPECT_TRUE(t.Log.empty());
    EXPECT_TRUE(t.EvolutionaryProbs.empty());
    EXPECT_EQ(finishedTrees, c.FinishedTrees);
    ASSERT_EQ(dialogs.Shown.size(), c.Way == wStopButton ? 1u : 0u);
    if (c.Way == wStopButton) {
      EXPECT_EQ(dialogs.Shown[0].Text, "Do you want to abort the process?");
    }
    int prompts = 0;
    TEpThreadTerminator done;
    done.PromptUserForOutput = [&prompts](std::string&, bool, int) { return ++prompts, okXlsxShown; };
    done.OnThreadDone(t);
    EXPECT_EQ(prompts, 0);
    // The same count as before the handler ran: a stopped run ends without a message as well as
    // without a prompt.
    EXPECT_EQ(dialogs.Shown.size(), c.Way == wStopButton ? 1u : 0u);
    EXPECT_EQ(t.AnalysisInfo->MyMLAnalyzer.get(), nullptr);
  }
}

}  // namespace
}  // namespace orva
