// The explorer's timetrees beside the runner and DendroPy: a relative timetree of a 60-taxon
// branch-length tree and a calibrated one with two MRCA constraints loaded from a calibration
// file, computed from the explorer with the wizard's steps scripted, have the node heights of
// `orva_run timetree blens` on the same files (1e-9) and the same node table; the relative
// heights also equal `orva_run reltime`'s and those of the method written in R
// (tests/peers/reltime_method.R) on the same tree. The NEXUS texts the explorer made, read by
// DendroPy with their comment metadata, have node ages equal to their reltime and divtime
// comments (1e-6).

#include <gtest/gtest.h>

#include <unistd.h>

#include <QProcess>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "analysis/options/MActiveDataState.h"
#include "dispatch/MNexusWriter.h"
#include "tests/core/ScopedTempProfile.h"
#include "tests/data/SeqDataFixture.h"
#include "tests/core/FakeFileDialogs.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/ui/treeexplorer/TreeTimetreeFixture.h"
#include "tree/MCalibrationData.h"
#include "tree/MSimpleTreeNode.h"
#include "tree/TNode.h"
#include "ui/timetree/TCalibrationDlg.h"

namespace orva {
namespace {

namespace fs = std::filesystem;
using testing::CladeHeights;

class TFolder {
 public:
  TFolder() : FDir(fs::temp_directory_path() / ("orva_timetree_peers_" + std::to_string(::getpid()))) {
    fs::create_directories(FDir);
  }
  ~TFolder() {
    std::error_code ec;
    fs::remove_all(FDir, ec);
  }
  std::string Write(const std::string& name, const std::string& text) const {
    std::ofstream(FDir / name) << text;
    return (FDir / name).string();
  }

 private:
  fs::path FDir;
};

std::string RunProgram(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  EXPECT_TRUE(p.waitForFinished(300000)) << program.toStdString();
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  return p.readAllStandardOutput().toStdString();
}

QString PeerScript(const char* name) { return QString(ORVA_TEST_DATA_DIR) + "/../peers/" + name; }

std::string FullDigits(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

std::string Runner() {
  const char* env = std::getenv("ORVA_RUN");
  return env ? env : std::string(ORVA_BINARY_DIR) + "/bench/orva_run";
}

// The runner's lines after Header up to the next line that starts none of its rows.
std::vector<std::string> Section(const std::string& out, const std::string& header, const std::string& stop) {
  std::istringstream in(out);
  std::vector<std::string> lines;
  std::string line;
  bool on = false;
  while (std::getline(in, line)) {
    if (on && line.rfind(stop, 0) == 0) break;
    if (on) lines.push_back(line);
    if (line == header) on = true;
  }
  return lines;
}

std::map<std::string, double> NewickHeights(const std::string& newick) {
  TTreeList list;
  EXPECT_TRUE(list.ImportFromNewick(newick, nullptr));
  return CladeHeights(*list.Items(0), list.OTUNames);
}

// The heights of `reltime --leaves` node lines (NodeId, Des1, Des2, height, ..., name of a leaf),
// keyed by clade.
std::map<std::string, double> NodeLineHeights(const std::string& out) {
  std::istringstream in(out);
  std::string line;
  std::getline(in, line);  // the Newick line
  std::map<int, std::set<std::string>> below;
  std::map<std::string, double> heights;
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::istringstream row(line);
    for (std::string cell; std::getline(row, cell, '\t');) cells.push_back(cell);
    if (cells.size() < 4) continue;
    const int id = std::stoi(cells[0]), d1 = std::stoi(cells[1]), d2 = std::stoi(cells[2]);
    if (d1 == 0) {
      below[id] = {cells.back()};
      continue;
    }
    below[id] = below[d1];
    below[id].insert(below[d2].begin(), below[d2].end());
    std::string key;
    for (const std::string& name : below[id]) key += name + ",";
    heights[key] = std::stod(cells[3]);
  }
  return heights;
}

double MaxDifference(const std::map<std::string, double>& a, const std::map<std::string, double>& b) {
  EXPECT_EQ(a.size(), b.size());
  double worst = 0;
  for (const auto& [clade, h] : a) {
    const auto it = b.find(clade);
    if (it == b.end()) {
      ADD_FAILURE() << "clade missing: " << clade;
      continue;
    }
    worst = std::max(worst, std::abs(h - it->second) / std::max(1.0, std::abs(h)));
  }
  return worst;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string r;
  for (const std::string& l : lines) r += l + "\n";
  return r;
}

class TreeTimetreePeersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallTimeTreeValidator();
    InstallNexusTimetreeWriter();
    Newick = testing::TreeWithOutgroup(60, 7);
    TreeFile = Folder.Write("tree60.nwk", Newick + "\n");
    W = std::make_unique<TTreeViewForm>();
    W->ShowAnalysisResult(testing::TreeResult(Newick));
  }
  void TearDown() override {
    for (const auto& m : Dialogs.Shown) ADD_FAILURE() << m.Text;
    W->MarkClosing();
  }
  std::map<std::string, double> ExplorerHeights() const {
    const TTreeList& list = *W->TimeTree()->TreeList();
    return CladeHeights(*list.Items(0), list.OTUNames);
  }

  TFolder Folder;
  testing::FakeUserDialogs Dialogs;
  testing::FakeFileDialogs Files;
  testing::ScopedFakeTimetreeWizard Wizards;
  std::string Newick, TreeFile;
  std::unique_ptr<TTreeViewForm> W;
};

TEST_F(TreeTimetreePeersTest, RelativeTimesEqualTheRunnersAndDendroPyReadsTheirNexus) {
  W->ActionReltimeExecute();
  ASSERT_NE(Wizards.Last, nullptr);
  Wizards.Last->Callbacks.Finished();
  ASSERT_NE(W->TimeTree()->TreeList(), nullptr);
  const auto mine = ExplorerHeights();

  const std::string out = RunProgram(QString::fromStdString(Runner()),
                              {"timetree", "blens", QString::fromStdString(TreeFile), "--outgroup", "OUT"});
  const std::vector<std::string> trees = Section("\n" + out, "", "NodeTable");
  ASSERT_FALSE(trees.empty());
  ASSERT_EQ(trees[0].rfind("Tree0\t", 0), 0u) << trees[0];
  EXPECT_LT(MaxDifference(mine, NewickHeights(trees[0].substr(6))), 1e-9);
  // The node table the explorer keeps is the one the analysis writes.
  EXPECT_EQ(Joined(W->AnalysisInfo()->RelTimeNodeTable), Joined(Section(out, "NodeTable", "Nexus")));

  // The relative times of `reltime`, the runner checked against R.
  const std::string plain = RunProgram(QString::fromStdString(Runner()),
                                       {"reltime", QString::fromStdString(TreeFile), "--outgroup", "OUT", "--leaves"});
  EXPECT_LT(MaxDifference(mine, NodeLineHeights(plain)), 1e-9);
  // And the method written in R on the same tree, without the runner between them.
  std::string heights;
  for (const auto& [clade, h] : mine) heights += clade + "\t" + FullDigits(h) + "\n";
  const std::string r = RunProgram("Rscript", {"--vanilla", PeerScript("reltime_explorer.R"), QString::fromStdString(TreeFile),
                                               QString::fromStdString(Folder.Write("heights.txt", heights))});
  EXPECT_EQ(r.rfind("58\t", 0), 0u) << "every ingroup node compared: " << r;

  const std::string nexus = Folder.Write("explorer.nex", Joined(W->AnalysisInfo()->TimetreeNexusText));
  const std::string report = RunProgram("/usr/bin/python3", {PeerScript("timetree_explorer_nexus.py"), QString::fromStdString(nexus)});
  // Every internal node below the root carries its time.
  EXPECT_NE(report.find("\t58\t"), std::string::npos) << report;
}

TEST_F(TreeTimetreePeersTest, CalibratedTimesEqualTheRunners) {
  // Two ingroup constraints on either side of the ingroup's root.
  const TTreeViewBox& b = *W->OriTree();
  const TNode* root = b.Root();
  const TNode* ingroup = b.IsOutgroup(root->Des1->Index) ? root->Des2 : root->Des1;
  auto firstAndLast = [](const TNode* n) {
    const TNode *first = n, *last = n;
    while (!first->IsOTU) first = first->Des1;
    while (!last->IsOTU) last = last->Des2;
    return std::make_pair(first->Name, last->Name);
  };
  const auto left = firstAndLast(ingroup->Des1), right = firstAndLast(ingroup->Des2);
  ASSERT_NE(left.first, left.second);
  ASSERT_NE(right.first, right.second);
  const std::string calibrations = Folder.Write(
      "calibrations.txt", "!MRCA='left' TaxonA=" + left.first + " TaxonB=" + left.second + " MinTime=20\n" +
                              "!MRCA='right' TaxonA=" + right.first + " TaxonB=" + right.second + " MaxTime=60\n");
  W->ActionReltimeExecute();
  ASSERT_NE(Wizards.Last, nullptr);
  Wizards.Last->Callbacks.SpecifyCalibrations();
  Files.Answers.push_back(calibrations);
  W->CalibrationDlg()->LoadDataActionExecute();
  ASSERT_EQ(W->CalibrationDlg()->GetNumCalibrations(), 2);
  W->CalibrationDlg()->CreateTimeTreeActionExecute();
  Wizards.Last->Callbacks.Finished();
  ASSERT_NE(W->TimeTree()->TreeList(), nullptr);
  const auto mine = ExplorerHeights();

  const std::string out =
      RunProgram(QString::fromStdString(Runner()), {"timetree", "blens", QString::fromStdString(TreeFile), "--outgroup", "OUT",
                                             "--calibrations", QString::fromStdString(calibrations)});
  const std::vector<std::string> trees = Section("\n" + out, "", "NodeTable");
  ASSERT_FALSE(trees.empty());
  ASSERT_EQ(trees[0].rfind("Tree0\t", 0), 0u) << trees[0];
  EXPECT_LT(MaxDifference(mine, NewickHeights(trees[0].substr(6))), 1e-9);
  EXPECT_EQ(Joined(W->AnalysisInfo()->RelTimeNodeTable), Joined(Section(out, "NodeTable", "Nexus")));
  // The calibrated NEXUS text: DendroPy's ages from its lengths equal its divtime comments.
  const std::string nexus = Folder.Write("calibrated.nex", Joined(W->AnalysisInfo()->TimetreeNexusText));
  const std::string report = RunProgram("/usr/bin/python3", {PeerScript("timetree_explorer_nexus.py"), QString::fromStdString(nexus)});
  EXPECT_NE(report.find("\t58\t"), std::string::npos) << report;
}

}  // namespace
}  // namespace orva

namespace orva {
namespace {

// Clades (sorted leaf names) of a tagged Newick tree of `orva_run genedups`, with their tags.
void TaggedClades(const std::string& text, std::size_t& pos, std::set<std::string>& leaves,
                  std::map<std::string, std::string>& tags) {
  if (text[pos] == '(') {
    ++pos;
    std::set<std::string> mine;
    while (true) {
      std::set<std::string> child;
      TaggedClades(text, pos, child, tags);
      mine.insert(child.begin(), child.end());
      if (text[pos] == ',') {
        ++pos;
        continue;
      }
      ++pos;  // ')'
      break;
    }
    std::string tag;
    if (text[pos] == '[') {
      const std::size_t end = text.find(']', pos);
      tag = text.substr(pos + 1, end - pos - 1);
      pos = end + 1;
    }
    std::string key;
    for (const std::string& s : mine) key += s + ",";
    tags[key] = tag;
    leaves = mine;
  } else {
    const std::size_t end = text.find_first_of(",)[;:", pos);
    leaves = {text.substr(pos, end - pos)};
    pos = end;
  }
  if (text[pos] == ':') pos = text.find_first_of(",)[;", pos);
}

TEST(TreeGeneDupsPeersTest, TheExplorerMarksTheRunnersEvents) {
  TFolder folder;
  testing::FakeUserDialogs dialogs;
  const std::string gene =
      "((((g1:1,g2:1):1,g3:2):1,(g4:1.5,g5:1.5):1.5):1,((g6:1,g7:1):1,g8:2):2);";
  const std::string species = "((A,B),C);";
  const std::vector<std::pair<std::string, std::string>> map = {{"g1", "A"}, {"g2", "A"}, {"g3", "B"}, {"g4", "C"},
                                                                {"g5", "A"}, {"g6", "B"}, {"g7", "C"}, {"g8", "A"}};
  std::string mapText;
  std::vector<std::string> pairs;
  for (const auto& [g, s] : map) {
    mapText += g + "=" + s + "\n";
    pairs.push_back(g + "=" + s);
  }
  const std::string out = RunProgram(QString::fromStdString(Runner()),
                                     {"genedups", QString::fromStdString(folder.Write("gene.nwk", gene + "\n")),
                                      QString::fromStdString(folder.Write("map.txt", mapText)),
                                      QString::fromStdString(folder.Write("species.nwk", species + "\n")), "rooted"});
  std::istringstream lines(out);
  std::string tagged, count;
  std::getline(lines, tagged);
  std::getline(lines, count);
  std::map<std::string, std::string> tags;
  std::set<std::string> all;
  std::size_t pos = 0;
  TaggedClades(tagged, pos, all, tags);
  ASSERT_EQ(all.size(), 8u) << tagged;

  TTreeViewForm w;
  w.ShowAnalysisResult(testing::TreeResult(gene));
  w.AssignSpeciesNames(pairs);
  TSimpleTreeNodeArray nodes;
  w.OriTree()->GetSimpleNodes(nodes);
  // The runner's events onto the explorer's nodes, clade by clade.
  std::function<std::set<std::string>(const TSimpleTreeNode*)> below = [&](const TSimpleTreeNode* n) {
    if (n->IsOTU) return std::set<std::string>{n->Name};
    auto s = below(n->Des1);
    const auto t = below(n->Des2);
    s.insert(t.begin(), t.end());
    return s;
  };
  int dups = 0, speciations = 0;
  for (auto& n : nodes) {
    if (n->IsOTU) continue;
    std::string key;
    for (const std::string& s : below(n.get())) key += s + ",";
    ASSERT_TRUE(tags.count(key)) << "the explorer's tree has the runner's clades: " << key;
    n->IsGeneDuplication = tags[key] == "GeneDuplication";
    n->IsSpeciation = tags[key] == "Speciation";
    dups += n->IsGeneDuplication;
    speciations += n->IsSpeciation;
  }
  w.GeneDupsSearchDone(nodes);
  EXPECT_EQ(w.AnalysisInfo()->NumGeneDups(), std::stoi(count));
  EXPECT_EQ(w.AnalysisInfo()->NumSpeciations(), speciations);
  EXPECT_EQ(w.OriTree()->NumGeneDups(), std::stoi(count));
  EXPECT_EQ(w.OriTree()->NumSpeciations(), speciations);
  EXPECT_TRUE(w.OriTree()->HasGeneDups);
  EXPECT_TRUE(w.OriTree()->HasSpeciations);
  for (const auto& m : dialogs.Shown) ADD_FAILURE() << m.Text;
  w.MarkClosing();
}

}  // namespace
}  // namespace orva

namespace orva {
namespace {

// Tree as Newick with every length in full precision (the box's record, names from Names).
std::string FullNewick(const TTreeData& tree, const std::vector<std::string>& names) {
  const int n = tree.NoOfOTUs();
  std::function<std::string(int)> write = [&](int v) {
    char len[40];
    std::snprintf(len, sizeof len, ":%.17g", tree.BLen(v));
    if (v < n) return names[static_cast<std::size_t>(v)] + len;
    const auto& node = tree.NodeArray()[static_cast<std::size_t>(v - n)];
    return "(" + write(node.des1) + "," + write(node.des2) + ")" + len;
  };
  const auto& root = tree.NodeArray()[static_cast<std::size_t>(n - 2)];
  return "(" + write(root.des1) + "," + write(root.des2) + ");";
}

// A likelihood result on woodmouse: the explorer's RelTime of its likelihood tree (the first
// taxon as outgroup) has the heights `orva_run reltime` computes on the same tree.
TEST(TreeTimetreeLikelihoodPeersTest, RelTimeOfTheLikelihoodTree) {
  InstallTimeTreeValidator();
  InstallNexusTimetreeWriter();
  testing::ScopedTempProfile profile;
  TActiveDataState activeData;
  SetD_InputSeqData(testing::MakeRefreshedSeqData(testing::ReadFasta(testing::kWoodmouse)));
  testing::FakeUserDialogs dialogs;
  testing::ScopedFakeTimetreeWizard wizards;
  TFolder folder;
  {
    testing::TWindowHost host;
    TTreeViewForm* w = host.RunAnalysis({ppInfer, ppML}, {{"ML Heuristic Method", "Nearest-Neighbor-Interchange (NNI)"}});
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->MLAnalyzer(), nullptr);
    TTreeViewBox& box = *w->OriTree();
    const std::string outgroup = box.GetNodeName(1);
    box.SetOutgroup(1, true);
    w->ActionRootByOutgroupExecute();
    TTreeData record(box.NoOfOTUs(), true, false, false);
    box.GetTreeData(record);
    const std::string treeFile = folder.Write("ml.nwk", FullNewick(record, box.TreeList()->OTUNames) + "\n");
    w->ActionReltimeExecute();
    ASSERT_NE(wizards.Last, nullptr);
    EXPECT_TRUE(w->UseLikelihood);
    wizards.Last->Callbacks.Finished();
    ASSERT_NE(w->TimeTree()->TreeList(), nullptr);
    const TTreeList& list = *w->TimeTree()->TreeList();
    const auto mine = CladeHeights(*list.Items(0), list.OTUNames);
    const std::string out = RunProgram(QString::fromStdString(Runner()),
                                       {"reltime", QString::fromStdString(treeFile), "--outgroup",
                                        QString::fromStdString(outgroup), "--leaves"});
    EXPECT_LT(MaxDifference(mine, NodeLineHeights(out)), 1e-9);
    EXPECT_FALSE(w->AnalysisInfo()->RelTimeNodeTable.empty());
    // The runner's likelihood RelTime on the same topology and data fits the branch lengths
    // again (the same model), starting from the explorer's: its timetree differs from the
    // explorer's only by that second fit, about 1e-9 relative on this data.
    const std::string ml = RunProgram(QString::fromStdString(Runner()),
                                      {"timetree", "ml", QString::fromStdString(treeFile), testing::kWoodmouse, "--outgroup",
                                       QString::fromStdString(outgroup)});
    const std::vector<std::string> trees = Section("\n" + ml, "", "NodeTable");
    ASSERT_FALSE(trees.empty());
    ASSERT_EQ(trees[0].rfind("Tree0\t", 0), 0u) << trees[0];
    const double fitted = MaxDifference(mine, NewickHeights(trees[0].substr(6)));
    EXPECT_LT(fitted, 1e-8);
    for (const auto& m : dialogs.Shown) ADD_FAILURE() << m.Text;
  }
  SetD_InputSeqData(nullptr);
}

}  // namespace
}  // namespace orva
