// What the display receives is what the runner prints: the same file and rows once through the
// scripted host in this process and once through `orva_run`, whose verbs print the finished run
// before its completion handler hands it to the display. Woodmouse (15 taxa, 965 sites).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/options/MActiveDataState.h"
#include "core/MNumberFormat.h"
#include "core/MStringUtils.h"
#include "data/MD_InputSeqData.h"
#include "data/MOtuInfo.h"
#include "data/MSeqDataBuilder.h"
#include "dispatch/MNexusWriter.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "engines/timetree/MCorrTest.h"
#include "engines/timetree/MTimeTreeValidation.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/dispatch/FakeCommandHost.h"
#include "tests/dispatch/TreeSplits.h"
#include "tree/MTreeList.h"

namespace orva {
namespace {

// Loads one alignment as the active input data and, for an analysis, first starts the runner as a
// child process, then performs the matching request through the scripted host and compares the two
// results. The runner's output is cut into lines; trees are compared as maps from split to branch
// length, node tables and NEXUS text line for line, and test figures as formatted text. Trees
// printed by the runner are also written to files and serve as user trees for both sides. The host
// and dialogs live as long as the fixture, so tests that loop over cases clear the host's earlier
// results and choices.
const char* const kWoodmouse = "/usr/lib/R/site-library/phangorn/extdata/trees/woodmouse.fasta";

// The runner's standard output for Args (each one shell-quoted); a failing run fails the test.
std::string RunnerOutput(const std::vector<std::string>& Args) {
  // These checks are EXPECT and not ASSERT because a fatal assertion needs a function returning
  // void. After a missing runner or pipe the empty text makes the caller stop at its own check on
  // the printed lines.
  const char* runner = std::getenv("ORVA_RUN");
  EXPECT_NE(runner, nullptr) << "ORVA_RUN names the runner";
  if (!runner) return "";
  // Inside single quotes the shell takes everything literally except the quote itself, which is
  // closed, escaped and reopened: a'b becomes 'a'\''b'. A row such as "Model/Method=Kimura
  // 2-parameter model" thus arrives as one argument despite its spaces.
  const auto quote = [](const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  };
  std::string command = quote(runner);
  for (const std::string& a : Args) command += " " + quote(a);
  FILE* pipe = ::popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr) << command;
  if (!pipe) return "";
  std::string out;
  char buffer[65536];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
  // The output is read to its end before closing, so the child is not cut off while writing. The
  // result is the child's wait status, which is 0 just for a normal exit with code 0.
  EXPECT_EQ(::pclose(pipe), 0) << command;
  return out;
}

std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> lines;
  std::istringstream in(Text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines after the line Header, up to the line Stop (empty: to the end).
std::vector<std::string> Block(const std::vector<std::string>& Lines, const std::string& Header, const std::string& Stop) {
  std::vector<std::string> block;
  bool in = false;
  // The order of the three tests keeps both marker lines out of the block: for NodeTable, x, y,
  // Nexus, z with the markers NodeTable and Nexus it yields x, y. A header that does not occur
  // gives an empty block.
  for (const std::string& line : Lines) {
    if (in && !Stop.empty() && line == Stop) break;
    if (in) block.push_back(line);
    if (line == Header) in = true;
  }
  return block;
}

class RunnerDisplayPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ifstream in(kWoodmouse);
    ASSERT_TRUE(in) << kWoodmouse << " is installed with the R packages";
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      // The name is the whole rest of the header line, and sequence lines are joined until the
      // next header. The else branch needs a taxon to append to, so the file has to begin with a
      // header.
      if (line[0] == '>') Taxa.emplace_back(line.substr(1), "");
      else Taxa.back().second += line;
    }
    // The site count comes from the first sequence, so the file must hold aligned sequences of
    // equal length.
    TSeqDataBuilder builder(static_cast<int>(Taxa.size()), static_cast<int>(Taxa[0].second.size()), true, kWoodmouse);
    for (const auto& [name, seq] : Taxa) builder.AddTaxon(name, seq);
    SetD_InputSeqData(builder.Finish());
    for (const auto& [name, seq] : Taxa) Names.push_back(name);
    // The process id keeps test processes running at the same time out of each other's folder.
    Folder = std::filesystem::temp_directory_path() / ("orva_runner_display_" + std::to_string(::getpid()));
    std::filesystem::create_directories(Folder);
  }
  void TearDown() override {
    SetD_InputSeqData(nullptr);
    std::filesystem::remove_all(Folder);
  }
  // The rows as the runner takes them ("Name=Value") and as the host's choices.
  void Perform(TProcessPack& Request, const std::vector<std::string>& Rows) {
    for (const std::string& row : Rows) {
      const std::size_t eq = row.find('=');
      // Rows are appended, so a test that performs several requests has to clear Host.Choices in
      // between. The split is at the first '=', which leaves later ones in the value.
      Host.Choices.emplace_back(row.substr(0, eq), row.substr(eq + 1));
    }
    Host.Perform(Request);
    // A dialog counts as a failure, with its text as the message, since these requests are meant
    // to run through without one.
    for (const auto& m : Dialogs.Shown) ADD_FAILURE() << m.Text;
    ASSERT_NE(Host.LastExplorer(), nullptr);
    ASSERT_NE(Host.LastExplorer()->Info, nullptr);
  }
  TAnalysisInfo& Shown() { return *Host.LastExplorer()->Info; }
  // The splits of a printed Newick tree ("(a:0.1,(b:0.2,c:0.3):0.4);" with the data's names),
  // read here rather than by the tree list, so that no reader's rooting rules come between.
  std::map<std::string, double> PrintedSplits(const std::string& Newick) {
    // Keys have one character per taxon in the order of Names, '1' for the taxa on one side of the
    // branch. For taxa a, b, c the tree "(a:0.1,(b:0.2,c:0.3):0.4);" gives 010 = 0.2, 001 = 0.3
    // and 011 = 0.5.
    std::map<std::string, double> splits;
    std::size_t at = 0;
    const std::size_t n = Names.size();
    // Reads up to the next delimiter and leaves `at` on it, where the callers expect to find ','
    // or ')'.
    const auto number = [&] {
      std::size_t end = at;
      while (end < Newick.size() && std::string(",);").find(Newick[end]) == std::string::npos) ++end;
      const double v = std::stod(Newick.substr(at, end - at));
      at = end;
      return v;
    };
    // The taxa below the subtree at `at`, its branch length added to its split.
    std::function<std::string(bool)> subtree = [&](bool top) {
      std::string below(n, '0');
      if (Newick[at] == '(') {
        do {
          // Steps over '(' on the first pass and over ',' on later ones.
          ++at;
          const std::string child = subtree(false);
          for (std::size_t i = 0; i < n; ++i)
            if (child[i] == '1') below[i] = '1';
        } while (Newick[at] == ',');
        ++at;  // ')'
        while (at < Newick.size() && std::string(":,);").find(Newick[at]) == std::string::npos) ++at;  // a label
      } else {
        std::size_t end = at;
        while (std::string(":,)").find(Newick[end]) == std::string::npos) ++end;
        // The position in Names is the taxon's place in the key, so the printed names must match
        // the header lines of the file exactly.
        const auto taxon = std::find(Names.begin(), Names.end(), Newick.substr(at, end - at));
        EXPECT_NE(taxon, Names.end()) << Newick.substr(at, end - at);
        if (taxon != Names.end()) below[static_cast<std::size_t>(taxon - Names.begin())] = '1';
        at = end;
      }
      double length = 0;
      if (Newick[at] == ':') {
        ++at;
        length = number();
      }
      // The root has no branch above it and holds every taxon, so it adds no split.
      if (!top) {
        std::string key = below;
        // A branch can be described by either of its sides; the one without taxon 0 is taken, as
        // in SplitLengths, so that both maps use the same keys.
        if (key[0] == '1')
          for (char& c : key) c = c == '1' ? '0' : '1';
        // Added rather than assigned, because the two branches at a two-way root are one split: in
        // the example above a has the key 100, flipped to 011, and its 0.1 joins the 0.4 of the
        // pair b, c.
        splits[key] += length;
      }
      return below;
    };
    subtree(true);
    return splits;
  }
  void ExpectSameSplits(const std::map<std::string, double>& Printed, const std::map<std::string, double>& Displayed) {
    // Equal sizes are required first, since the loop walks both maps in step and tests just one of
    // them for its end. The maps are sorted by key, so equal sets of splits line up.
    ASSERT_EQ(Printed.size(), Displayed.size());
    for (auto p = Printed.begin(), d = Displayed.begin(); p != Printed.end(); ++p, ++d) {
      ASSERT_EQ(p->first, d->first);
      // The runner prints 15 significant digits.
      EXPECT_NEAR(p->second, d->second, 1e-13 + 1e-14 * std::abs(d->second)) << p->first;
    }
  }
  std::string WriteFile(const std::string& Name, const std::string& Text) {
    const std::string path = (Folder / Name).string();
    // The temporary stream is closed at the end of this statement, so the text is on file before
    // the runner is given the path.
    std::ofstream(path) << Text;
    return path;
  }

  std::vector<std::pair<std::string, std::string>> Taxa;
  // Same order as Taxa and as the taxa of the input data; the split keys depend on it.
  std::vector<std::string> Names;
  std::filesystem::path Folder;
  TActiveDataState ActiveData;
  testing::FakeCommandHost Host;
  testing::FakeUserDialogs Dialogs;
};

// Distance trees: NJ, UPGMA and OLS on the NJ tree, each on its distance rows.
TEST_F(RunnerDisplayPeerTest, DistanceTreeVerbPrintsTheDisplayedTree) {
  struct TCase {
    const char* Method;
    std::vector<TProcessType> Request;
    std::vector<std::string> Rows;
    bool UserTree;
  };
  const std::vector<TCase> cases = {
      {"Neighbor-joining", {ppInfer, ppNJ}, {"Model/Method=Kimura 2-parameter model"}, false},
      {"UPGMA", {ppInfer, ppUPGMA}, {}, false},
      {"Minimum Evolution method", {ppInfer, ppME}, {"Model/Method=Ruruva-Nei model"}, false},
      {"Ordinary Least Squares", {ppAnalyzeUserTree, ppLeastSquares}, {"Model/Method=Kimura 2-parameter model"}, true},
  };
  // Holds the tree printed by the first case, which the least-squares case needs as its user tree,
  // so neighbor-joining has to stay first in the list.
  std::string njTree;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Method);
    std::vector<std::string> rows = c.Rows;
    if (c.UserTree) rows.push_back("User Tree File=" + WriteFile("nj.nwk", njTree + "\n"));
    // The runner is told the method by this row, the host by the process types of the request; the
    // remaining rows are shared.
    std::vector<std::string> args = {"tree", kWoodmouse, std::string("Statistical Method=") + c.Method};
    args.insert(args.end(), rows.begin(), rows.end());
    const std::vector<std::string> printed = Lines(RunnerOutput(args));
    ASSERT_EQ(printed.size(), 1u);
    if (njTree.empty()) njTree = printed[0];
    // Without clearing, a case that opened no explorer would be compared with the result of the
    // case before it.
    Host.Explorers.clear();
    Host.Choices.clear();
    TProcessPack request;
    for (TProcessType t : c.Request) request.AddProcessType(t);
    Perform(request, rows);
    // A fatal assertion inside Perform leaves just that helper, so the test has to stop here
    // itself before it uses the explorer.
    if (HasFailure()) return;
    ExpectSameSplits(PrintedSplits(printed[0]), testing::SplitLengths(*Shown().MyOriTreeList->Items(0)));
  }
}

// The likelihood search: the displayed tree and its fit are the printed ones.
TEST_F(RunnerDisplayPeerTest, LikelihoodSearchPrintsTheDisplayedTreeAndFit) {
  // The runner adds "Number of Threads=1", which it takes itself; the host's default is one.
  const std::vector<std::string> rows = {"Model/Method=Kimura 2-parameter model", "Branch Swap Filter=Moderate"};
  std::vector<std::string> args = {"mltree", kWoodmouse};
  args.insert(args.end(), rows.begin(), rows.end());
  const std::vector<std::string> printed = Lines(RunnerOutput(args));
  ASSERT_GE(printed.size(), 2u);
  // A prefix test: rfind with position 0 can match at the start of the line and nowhere else.
  ASSERT_EQ(printed[1].rfind("LogL\t", 0), 0u) << printed[1];
  TProcessPack request;
  request.AddProcessType(ppInfer);
  request.AddProcessType(ppML);
  Perform(request, rows);
  if (HasFailure()) return;
  TAnalysisInfo& info = Shown();
  ExpectSameSplits(PrintedSplits(printed[0]), testing::SplitLengths(*info.MyOriTreeList->Items(0)));
  ASSERT_TRUE(info.MyMLAnalyzer);
  char logL[64];
  // Formatted with ten decimals, as the runner's line has them, so the two can be compared as
  // text.
  std::snprintf(logL, sizeof logL, "%.10f", info.MyMLAnalyzer.get()->GetLogLikelihood());
  EXPECT_EQ(printed[1], std::string("LogL\t") + logL);
}

// Likelihood RelTime on a user tree: the displayed node table and NEXUS text are the printed
// ones, line for line.
TEST_F(RunnerDisplayPeerTest, LikelihoodRelTimePrintsTheDisplayedTables) {
  InstallNexusTimetreeWriter();
  InstallTimeTreeValidator();
  const std::vector<std::string> nj = Lines(RunnerOutput({"tree", kWoodmouse, "Model/Method=p-distance"}));
  ASSERT_EQ(nj.size(), 1u);
  const std::string treeFile = WriteFile("user.nwk", nj[0] + "\n");
  const std::vector<std::string> rows = {"Model/Method=Kimura 2-parameter model"};
  std::vector<std::string> args = {"timetree", "ml", treeFile, kWoodmouse, "--outgroup", Names[0]};
  args.insert(args.end(), rows.begin(), rows.end());
  const std::vector<std::string> printed = Lines(RunnerOutput(args));
  const std::vector<std::string> table = Block(printed, "NodeTable", "Nexus");
  // The published strings follow the NEXUS text.
  const std::vector<std::string> afterNexus = Block(printed, "Nexus", "");
  ASSERT_FALSE(table.empty());

  // Names[0] was given to the runner with --outgroup; the host takes the same choice from this
  // flag, which must be set before the request is performed.
  D_InputSeqData()->OtuInfos->Otu(0)->IsOutgroup = true;
  std::vector<std::string> choices = rows;
  choices.push_back("User Tree File=" + treeFile);
  TProcessPack request;
  request.AddProcessType(ppRelTimeML);
  Perform(request, choices);
  if (HasFailure()) return;
  const TAnalysisInfo& info = Shown();
  EXPECT_EQ(info.RelTimeNodeTable, table);
  const std::vector<std::string>& shownNexus = info.TimetreeNexusText;
  ASSERT_FALSE(shownNexus.empty());
  // Makes the iterator range below valid. The printed block runs on to the end of the output, so
  // just its first shownNexus.size() lines are compared.
  ASSERT_GE(afterNexus.size(), shownNexus.size());
  EXPECT_EQ(std::vector<std::string>(afterNexus.begin(), afterNexus.begin() + static_cast<std::ptrdiff_t>(shownNexus.size())),
            shownNexus);
}

// RelTime and CorrTest on the branch lengths of a tree, and RelTime on least-squares lengths from
// the data's distances: the displayed tables, NEXUS text and test figures are the printed ones.
TEST_F(RunnerDisplayPeerTest, TimetreesWithoutAModelPrintTheDisplayedTables) {
  InstallNexusTimetreeWriter();
  InstallTimeTreeValidator();
  const std::vector<std::string> nj = Lines(RunnerOutput({"tree", kWoodmouse, "Model/Method=Kimura 2-parameter model"}));
  ASSERT_EQ(nj.size(), 1u);
  const std::string treeFile = WriteFile("blens.nwk", nj[0] + "\n");
  const std::string groupsFile = WriteFile("groups.txt", Names[0] + "=outgroup\n");
  struct TCase {
    const char* Method;
    TProcessType Type;
  };
  for (const TCase& c : {TCase{"blens", ppRelTimeBLens}, TCase{"corrtest-blens", ppCorrTestBlens}, TCase{"ls", ppRelTimeLS}}) {
    SCOPED_TRACE(c.Method);
    // The least-squares case needs the alignment for its distances and gets its tree through a
    // choice row; the other two get tree and groups file in the request.
    const bool ls = c.Type == ppRelTimeLS;
    std::vector<std::string> args = {"timetree", c.Method, treeFile};
    if (ls) args.push_back(kWoodmouse);
    args.insert(args.end(), {"--outgroup", Names[0]});
    const std::vector<std::string> printed = Lines(RunnerOutput(args));
    ASSERT_FALSE(printed.empty());

    Host.Explorers.clear();
    Host.Choices.clear();
    Host.Pages.Pages.clear();
    Host.InputAnswers = {"20"};
    // Sets the flag of every taxon, not just the first, so that nothing left from an earlier case
    // remains.
    for (int i = 0; i < D_InputSeqData()->OtuInfos->NoOfOtus(); ++i) D_InputSeqData()->OtuInfos->Otu(i)->IsOutgroup = i == 0;
    TProcessPack request;
    request.AddProcessType(c.Type);
    if (ls) {
      Host.Choices.emplace_back("User Tree File", treeFile);
    } else {
      request.TreeFile = treeFile;
      request.GroupsFile = groupsFile;
    }
    // Called directly because the fixture's Perform insists on an explorer, while the correlation
    // test delivers its result to Host.Pages.
    Host.Perform(request);
    for (const auto& m : Dialogs.Shown) ADD_FAILURE() << m.Text;
    if (c.Type == ppCorrTestBlens) {
      ASSERT_EQ(Host.Pages.Pages, std::vector<std::string>{"CorrTestBLen"});
      ASSERT_TRUE(Host.Pages.Test);
      const TCorrelationTest& t = *Host.Pages.Test;
      // Seventeen significant digits tell any two different doubles apart, so equal text for R1 to
      // R4 means equal values; the score is compared in its shorter form.
      const std::vector<std::string> want = {"R1\t" + FloatToStrGeneral(t.R1, 17), "R2\t" + FloatToStrGeneral(t.R2, 17),
                                             "R3\t" + FloatToStrGeneral(t.R3, 17), "R4\t" + FloatToStrGeneral(t.R4, 17),
                                             "Score\t" + FormatScientific(t.Score, 3)};
      // The lines are looked for anywhere in the output; their order is not checked.
      for (const std::string& line : want)
        EXPECT_NE(std::find(printed.begin(), printed.end(), line), printed.end()) << line;
      continue;
    }
    ASSERT_NE(Host.LastExplorer(), nullptr);
    const TAnalysisInfo& info = *Host.LastExplorer()->Info;
    // An empty printed block would match an empty table here, but the NEXUS check that follows
    // requires text.
    EXPECT_EQ(info.RelTimeNodeTable, Block(printed, "NodeTable", "Nexus"));
    const std::vector<std::string> afterNexus = Block(printed, "Nexus", "");
    const std::vector<std::string>& shownNexus = info.TimetreeNexusText;
    ASSERT_FALSE(shownNexus.empty());
    ASSERT_GE(afterNexus.size(), shownNexus.size());
    EXPECT_EQ(std::vector<std::string>(afterNexus.begin(), afterNexus.begin() + static_cast<std::ptrdiff_t>(shownNexus.size())),
              shownNexus);
  }
}

}  // namespace
}  // namespace orva
