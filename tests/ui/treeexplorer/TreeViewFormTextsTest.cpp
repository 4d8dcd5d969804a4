// What the tree explorer says about results of the real processors on woodmouse: the caption's
// template and values, the information window's rows, the ancestral display modes and their
// caption swap. Screenshots of the caption panel, the information tabs and the modes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "analysis/options/MActiveDataState.h"
#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MAnalysisInfoCaptions.h"
#include "analysis/options/MDistPackNames.h"
#include "analysis/options/MTreePack.h"
#include "core/MNumberFormat.h"
#include "core/MPromptUserForOutput.h"
#include "dispatch/MAncNodeStateProviders.h"
#include "dispatch/MAncStateExports.h"
#include "dispatch/MTreeInfoRows.h"
#include "dispatch/MLegendGenerator.h"
#include "dispatch/MNexusWriter.h"
#include "dispatch/MRunRegistry.h"
#include "dispatch/ProcessTreeCmds.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "engines/likelihood/MModelInfo.h"
#include "engines/timetree/MRelTimeTreeNode.h"
#include "engines/timetree/MReltimeComputer.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/PeerChecks.h"
#include "tests/core/ScopedTempProfile.h"
#include "tests/data/SeqDataFixture.h"
#include "tests/dispatch/FakeCommandHost.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "tests/ui/treeexplorer/TreeViewTestHost.h"
#include "tree/MTreeData.h"
#include "ui/treedraw/TBranchInfo.h"
#include "ui/treedraw/TTreeInfoForm.h"
#include "ui/treeexplorer/MTreeViewForm.h"
#include "ui/treeexplorer/TTreeActionList.h"
#include "ui/treeexplorer/TTreeViewMenus.h"

namespace orva {
namespace {

namespace fs = std::filesystem;

using testing::kWoodmouse;
using testing::ReadFasta;
using testing::TWindowHost;


// The caption panel's browser stands in as a text browser that shows the HTML.
void ShowCaptionInPanel(TTreeViewForm& w) {
  // The panel owns the browser as its Qt parent, so the raw pointer kept in the hook below stays
  // valid as long as the panel does.
  auto* browser = new QTextBrowser(w.CaptionPanel());
  w.CaptionPanel()->layout()->addWidget(browser);
  browser->setMinimumHeight(90);
  browser->show();
  w.ShowCaptionHtml = [browser](const std::string& html) { browser->setHtml(QString::fromStdString(html)); };
}

// Finds the browser that ShowCaptionInPanel added and returns its text without markup, or an empty
// string when the panel has none.
std::string PanelText(TTreeViewForm& w) {
  auto* browser = w.CaptionPanel()->findChild<QTextBrowser*>();
  return browser ? browser->toPlainText().toStdString() : std::string();
}

// True when xmllint's HTML parser reads the caption without an error.
bool HtmlParses(const std::string& html, std::string& errors) {
  // The process id in the name keeps test processes that run side by side from overwriting each
  // other's file.
  const fs::path file = fs::temp_directory_path() / ("orva_caption_" + std::to_string(::getpid()) + ".html");
  // The unnamed stream is closed at the end of this statement, so the whole caption is on disk
  // before xmllint opens it.
  std::ofstream(file) << html;
  // The pipe carries standard output only, and xmllint reports on standard error, hence the
  // redirection.
  const std::string cmd = "xmllint --html --noout '" + file.string() + "' 2>&1";
  errors.clear();
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    // A message longer than the buffer arrives in several pieces, and appending them puts it
    // together again.
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) errors += buf;
    // Waits for xmllint to end; the result is 0 only when the command ran and exited with 0.
    const int rc = ::pclose(p);
    fs::remove(file);
    // The output is searched as well as the exit code, so a reported error fails the caption even
    // if the command returned 0.
    return rc == 0 && errors.find("error") == std::string::npos;
  }
  return false;
}

// Turns a page's rows into a map from caption to value, so row order is lost and a repeated
// caption keeps its last value. In the tests, at() on a missing caption throws and so fails the
// test, while count() proves that a row is absent.
std::map<std::string, std::string> Rows(const TTreeInfoForm& f, TTreeInfoPage page) {
  std::map<std::string, std::string> m;
  for (const auto& r : f.Model().Rows(page)) m[r.Caption] = r.Value;
  return m;
}

// A missing action is recorded as a failure with its name. ASSERT_NE cannot be used here because
// it returns without a value, and this function has one to return.
QAction* Act(TTreeViewForm* w, const char* name) {
  QAction* a = w->ActionNamed(name);
  EXPECT_NE(a, nullptr) << name;
  return a;
}

// Runs real analyses on the woodmouse alignment through a fake command host and hands the
// resulting tree window to the test. Expected numbers are mostly read back from the engines and
// tree boxes and not hard-coded, so the tests check that the texts agree with the result and not
// what the result is.
class TreeViewFormTextsTest : public ::testing::Test {
 protected:
  // The input data is global to the program, so every test sets it afresh and TearDown clears it.
  // TearDown runs before the fixture's members are destroyed, so Host still exists when the data
  // becomes null.
  void SetUp() override { SetD_InputSeqData(testing::MakeRefreshedSeqData(ReadFasta(kWoodmouse))); }
  void TearDown() override { SetD_InputSeqData(nullptr); }
  // Performs one request, with the option choices given as pairs of caption and selected text.
  // Callers check the returned window for null before using it.
  TTreeViewForm* Run(std::vector<TProcessType> types, std::vector<std::pair<std::string, std::string>> choices,
                     const std::string& treeFile = "") {
    TProcessPack request;
    for (TProcessType t : types) request.AddProcessType(t);
    request.TreeFile = treeFile;
    // The choices must be in the host before Perform, which is where the request is carried out.
    Host.Choices = std::move(choices);
    Host.Perform(request);
    // A successful run shows no message, so each one becomes a test failure carrying its text. The
    // list is then emptied so that later checks see only messages of their own.
    for (const auto& m : Dialogs.Shown) ADD_FAILURE() << m.Text;
    Dialogs.Shown.clear();
    return Host.Window();
  }
  // The caption as the window made it, with xmllint's verdict (in the peer run).
  void ExpectSoundCaption(TTreeViewForm& w, const char* what) {
    // Stays empty outside the peer run, where xmllint is not called.
    std::string errors;
    EXPECT_FALSE(w.CaptionHtml().empty()) << what;
    if (testing::PeerChecksOn()) {
      EXPECT_TRUE(HtmlParses(w.CaptionHtml(), errors)) << what << ": " << errors;
    }
    // A tag or condition the generator did not replace would still stand in the HTML with its
    // opening brace.
    EXPECT_EQ(w.CaptionHtml().find("{TLegendGenerator"), std::string::npos) << what;
    EXPECT_EQ(w.CaptionHtml().find("{if"), std::string::npos) << what;
  }
  // Members are built in this order and destroyed in reverse, so the temporary profile is in place
  // before the host and the dialogs and outlasts both.
  testing::ScopedTempProfile Profile;
  TActiveDataState ActiveData;
  TWindowHost Host;
  testing::FakeUserDialogs Dialogs;
};

TEST_F(TreeViewFormTextsTest, NeighborJoiningCaptionAndTreeRows) {
  // The 100 replications come back below as the denominator of the bootstrap text.
  TTreeViewForm* w = Run({ppInfer, ppNJ}, {{"Test of Phylogeny", "Bootstrap method"}, {"No. of Bootstrap Replications", "100"}});
  ASSERT_NE(w, nullptr);
  // The hook has to be set before RefreshCaption, or the panel's browser would have nothing to
  // show.
  ShowCaptionInPanel(*w);
  w->RefreshCaption();
  EXPECT_EQ(w->CaptionTemplateName(), "Default_tree.htm");
  ExpectSoundCaption(*w, "NJ");
  const std::string& html = w->CaptionHtml();
  EXPECT_NE(html.find("Neighbor Joining tree"), std::string::npos);
  EXPECT_NE(html.find("Saitou N."), std::string::npos) << "the method's reference";
  // The sum of lengths the caption states is the information window's, of the tree shown.
  const auto tree = Rows(*w->TreeInfoForm(), tipTree);
  // The row is compared with the box's own sum at eight decimals, and the caption must then repeat
  // the same string digit for digit.
  EXPECT_EQ(tree.at("SBL"), FormatFixed(w->OriTree()->SBL(), 8));
  EXPECT_NE(html.find("sum of the branch lengths is " + tree.at("SBL")), std::string::npos);
  // A neighbor joining result has neither a tree count nor a tree number among its rows.
  EXPECT_EQ(tree.count("Total # of trees"), 0u);
  EXPECT_EQ(tree.count("Tree #"), 0u);
  EXPECT_EQ(tree.at("Type"), w->OriTree()->IsRooted() ? "Rooted" : "Unrooted");
  EXPECT_EQ(w->AnalysisType(), "Neighbor Joining");
  // Radial style: no branch texts in the caption.
  w->OriTree()->SetTreeStyle(tsRadiation);
  EXPECT_EQ(w->BLenCaption(), "");
  EXPECT_EQ(w->StatPosCaption(), "");
  EXPECT_EQ(w->AncStateCaption(), "");
  // Back to the traditional style, since the later checks and pictures use the same box.
  w->OriTree()->SetTreeStyle(tsTraditional);
  // The bootstrap statistic of an interior branch, the terminal branch's "n/c".
  Act(w, "ActionInfo")->trigger();
  TTreeViewBox& boot = *w->BootTree();
  // RefreshBranchInfo reports on the current tree, so the bootstrap tab has to be in front before
  // its branches are focused.
  w->TreeTabBar()->setCurrentIndex(1);
  ASSERT_EQ(w->CurrentTree(), &boot);
  // Leaves are numbered from 1 to NoOfOTUs, so branch 1 is a terminal one.
  boot.FocusOnBranch(1);
  w->RefreshBranchInfo();
  auto branch = Rows(*w->TreeInfoForm(), tipBranch);
  EXPECT_EQ(branch.at(boot.StatsName()), "n/c");
  // Interior nodes follow the leaves: with 6 leaves the loop visits 7 to 10 and leaves out 11, the
  // last index a rooted binary tree can have.
  for (int node = boot.NoOfOTUs() + 1; node < 2 * boot.NoOfOTUs() - 1; ++node) {
    boot.FocusOnBranch(node);
    // Only a branch of type 4 is compared, the same type that is passed to BranchStatText below;
    // the first one found is enough.
    if (boot.BranchInfo().GetBranchType() != 4) continue;
    w->RefreshBranchInfo();
    branch = Rows(*w->TreeInfoForm(), tipBranch);
    const double s = boot.BranchInfo().GetStats();
    EXPECT_EQ(branch.at(boot.StatsName()), BranchStatText(4, s, boot.MaxStats())) << node;
    // Both forms are accepted, a count such as "87 / 100" or a percentage such as "87 %".
    EXPECT_TRUE(std::regex_match(branch.at(boot.StatsName()), std::regex(R"(\d+ / 100|\d+ %)"))) << branch.at(boot.StatsName());
    break;
  }
  w->TreeTabBar()->setCurrentIndex(0);
  // Reads the text back from the browser, which shows that the caption went through the
  // ShowCaptionHtml hook and not only into CaptionHtml.
  EXPECT_NE(PanelText(*w).find("Neighbor Joining tree"), std::string::npos) << PanelText(*w);
  testing::SaveScreenshot(w, "treeexplorer_caption_nj");
  testing::SaveScreenshot(w->CaptionPanel(), "treeexplorer_caption_panel_nj");
  w->TreeInfoForm()->SetActivePage(tipTree);
  testing::SaveScreenshot(w->TreeInfoForm(), "treeexplorer_info_tree_nj");
  w->TreeInfoForm()->SetActivePage(tipGeneral);
  testing::SaveScreenshot(w->TreeInfoForm(), "treeexplorer_info_general_nj");
}

TEST_F(TreeViewFormTextsTest, LikelihoodCaptionCarriesTheFitAndTheModeSwapsTheTemplate) {
  TTreeViewForm* w = Run({ppInfer, ppML}, {{"ML Heuristic Method", "Nearest-Neighbor-Interchange (NNI)"},
                                          {"Model/Method", "Hasegawa-Kishino-Yano model"},
                                          {"Rates among Sites", "Gamma Distributed With Invariant Sites (G+I)"}});
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->MLAnalyzer(), nullptr);
  ShowCaptionInPanel(*w);
  w->RefreshCaption();
  EXPECT_EQ(w->CaptionTemplateName(), "ml_tree.htm");
  ExpectSoundCaption(*w, "ML");
  TModelInfo model;
  // The fitted parameters are taken from the analyzer, so the expected strings follow whatever the
  // optimization arrived at.
  w->MLAnalyzer()->GetModelInfo(model);
  const std::string& html = w->CaptionHtml();
  // The caption gives the log likelihood with two decimals, while the information window below
  // uses the tree box's own number of decimals.
  EXPECT_NE(html.find("(" + FormatFixed(w->MLAnalyzer()->GetLogLikelihood(), 2) + ")"), std::string::npos) << html;
  EXPECT_NE(html.find("shape parameter = " + FormatFixed(model.Gamma, 4)), std::string::npos);
  // Invar is a fraction and the caption shows a percentage: 0.5432 would read "54.32% of the
  // sites".
  EXPECT_NE(html.find(FormatFixed(100 * model.Invar, 2) + "% of the sites"), std::string::npos);
  EXPECT_NE(html.find(model.FullName), std::string::npos);
  // The line break inside the sentence is part of the expected HTML, so the search string has to
  // contain it.
  EXPECT_NE(html.find("The tree was inferred\nby the Maximum Likelihood method"), std::string::npos) << html;
  // The information window: the fit's rows, formats of the tree box's decimals.
  Act(w, "ActionInfo")->trigger();
  const auto tree = Rows(*w->TreeInfoForm(), tipTree);
  EXPECT_EQ(tree.at("Log Likelihood"), FormatFixed(w->MLAnalyzer()->GetLogLikelihood(), w->OriTree()->ValueDecimals()));
  EXPECT_EQ(tree.at("Model"), model.ModelName);
  EXPECT_EQ(tree.at("Gamma"), FormatFixed(model.Gamma, 4));
  EXPECT_EQ(tree.at("Invariant"), FormatFixed(model.Invar, 4));
  EXPECT_EQ(tree.count("Discrete Rates"), 1u);
  testing::SaveScreenshot(w, "treeexplorer_caption_ml");

  // Show all: the ancestral template, the states drawn, the rows of the focused node.
  w->SetAncDisplayMode(asmShowAll);
  EXPECT_EQ(w->CaptionTemplateName(), "Infer_ancesteral_sequences.htm");
  ExpectSoundCaption(*w, "ML show all");
  EXPECT_NE(w->CaptionHtml().find("excluding states with probabilities below 5%"), std::string::npos);
  TTreeViewBox& box = *w->OriTree();
  // Interior nodes start at NoOfOTUs + 1, so this is the third of them.
  const int node = box.NoOfOTUs() + 3;
  box.FocusOnNode(node);
  // The three calls differ only in the state provider, so their results can be compared directly.
  const std::string all = box.GetAncState(w->ShowAllAncStateProc(), node, -1);
  const std::string most = box.GetAncState(w->MostProbableAncStateProc(), node, -1);
  const std::string hide = box.GetAncState(w->HideAmbiguousAncStateProc(), node, -1);
  EXPECT_FALSE(all.empty());
  // The full listing begins with the most probable state, so its first character has to equal the
  // single-state text.
  EXPECT_EQ(all.substr(0, 1), most);
  // Hiding ambiguous states either leaves the node blank or shows the same state as the most
  // probable mode; it never shows a different one.
  EXPECT_TRUE(hide.empty() || hide == most);
  w->RefreshAncStateInfo();
  const auto states = w->TreeInfoForm()->Model().Rows(tipAncState);
  // Rows 0 to 3 are read by index below, so a shorter list has to stop the test here.
  ASSERT_GE(states.size(), 4u);
  EXPECT_EQ(states[0].Caption, "Character Type ");
  EXPECT_EQ(states[0].Value, "Nucleotide");
  EXPECT_EQ(states[2].Value, std::to_string(node));
  EXPECT_EQ(states[3].Caption, most) << "the most probable state first";
  // In developer mode the rows follow the analyser's other listing.
  IsDeveloper = true;
  w->RefreshAncStateInfo();
  IsDeveloper = false;
  std::vector<std::string> expected;
  // The tree box and the analyzer number their interior nodes independently, so nodes are paired
  // by the split of the leaves they make. The box's current tree is copied out first, because the
  // matching works on tree data.
  const std::vector<int> map = MatchNodesBySplits(
      [&] {
        TTreeData t(box.NoOfOTUs(), false, false, false);
        box.GetTreeData(t);
        return t;
      }(),
      *w->MLAnalyzer()->MLTree());
  // The map counts from 0 and nodes count from 1: node 18 is looked up at index 17. The site is
  // shifted the other way, from the box's 0-based index to the analyzer's 1-based number.
  w->MLAnalyzer()->GetExpAncStateProbStrings(map.at(static_cast<std::size_t>(node - 1)), box.SiteIndex() + 1, expected);
  const auto developer = w->TreeInfoForm()->Model().Rows(tipAncState);
  ASSERT_GE(developer.size(), 4u);
  // The analyzer's entries have the state before an equals sign, so "A=0.98" gives the expected
  // caption "A".
  EXPECT_EQ(developer[3].Caption, expected.at(0).substr(0, expected.at(0).find('=')));
  // Developer mode is off again, and this refresh replaces the rows it left behind.
  w->RefreshAncStateInfo();
  const auto rates = w->TreeInfoForm()->Model().Rows(tipAncRate);
  EXPECT_EQ(rates.front().Caption, "Prob(invariable)");
  // One row for the invariable sites comes before one row for each rate category, so four
  // categories make five rows.
  EXPECT_EQ(rates.size(), 1u + static_cast<std::size_t>(model.NoOfRates));
  // The same mode again changes nothing; none restores the analysis template.
  const std::string before = w->CaptionHtml();
  w->SetAncDisplayMode(asmShowAll);
  EXPECT_EQ(w->CaptionHtml(), before);
  // A site where the nodes differ, for the pictures of the modes.
  for (TTreeViewBox* b : {w->OriTree()}) b->SetSiteIndex(34);
  for (auto [mode, name] : {std::pair{asmShowMost, "most"}, {asmHideAmbiguous, "hide"}}) {
    w->SetAncDisplayMode(mode);
    testing::SaveScreenshot(w, QString("treeexplorer_ancestral_") + name);
  }
  w->SetAncDisplayMode(asmShowAll);
  testing::SaveScreenshot(w, "treeexplorer_ancestral_all");
  w->TreeInfoForm()->SetActivePage(tipAncState);
  testing::SaveScreenshot(w->TreeInfoForm(), "treeexplorer_info_states_ml");
  w->TreeInfoForm()->SetActivePage(tipAncRate);
  testing::SaveScreenshot(w->TreeInfoForm(), "treeexplorer_info_rates_ml");
  // The same number now selects the branch above the node, so that the branch page has something
  // to show.
  box.FocusOnBranch(node);
  w->RefreshBranchInfo();
  w->TreeInfoForm()->SetActivePage(tipBranch);
  testing::SaveScreenshot(w->TreeInfoForm(), "treeexplorer_info_branch_ml");
  // The site export as its menu command runs it (the command is offered for ancestral results):
  // written where the output dialog says, nothing when the dialog is cancelled.
  const fs::path dir = fs::temp_directory_path() / ("orva_ancexport_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // With 9 the export goes ahead and with 1 it counts as cancelled, as the two runs below show.
  int answer = 9;
  std::string offered;
  // The handler refers to local variables of this test, so the previous one must be restored
  // before they go out of scope.
  TPromptUserForOutputFunc previous = SetPromptUserForOutput([&](std::string& name, bool hideSites, int) {
    EXPECT_TRUE(hideSites);
    // The suggested name is kept before the next line replaces it with a path in the temporary
    // directory.
    offered = name;
    name = (dir / "site.xlsx").string();
    return answer;
  });
  w->RunAncStateExportAction(aekCurrentSite);
  EXPECT_NE(offered.find("-site(35)-ancestral-states"), std::string::npos) << offered;
  EXPECT_TRUE(fs::exists(dir / "site.xlsx"));
  // Without this removal the file of the first run would still be there and the cancelled run
  // could not be judged.
  fs::remove(dir / "site.xlsx");
  answer = 1;
  w->RunAncStateExportAction(aekCurrentSite);
  EXPECT_FALSE(fs::exists(dir / "site.xlsx"));
  SetPromptUserForOutput(previous);
  // The exports must not have shown a message; the next check then counts on exactly one.
  for (const auto& m : Dialogs.Shown) ADD_FAILURE() << m.Text;
  // The popup's extended format is not offered yet and says so.
  w->Menus()->ExtendedCharFormatItem->trigger();
  ASSERT_EQ(Dialogs.Shown.size(), 1u);
  EXPECT_EQ(Dialogs.Shown[0].Text, "not implemented");
  Dialogs.Shown.clear();
  fs::remove_all(dir);
  w->SetAncDisplayMode(asmNone);
  EXPECT_EQ(w->CaptionTemplateName(), "ml_tree.htm");
  EXPECT_FALSE(box.ShowCharState());
}

TEST_F(TreeViewFormTextsTest, ParsimonyAndRelTimeCaptions) {
  TTreeViewForm* w = Run({ppInfer, ppMP}, {{"MP Search Method", "Max-mini Branch-&-bound"}});
  ASSERT_NE(w, nullptr);
  w->RefreshCaption();
  EXPECT_EQ(w->CaptionTemplateName(), "mp_tree.htm");
  ExpectSoundCaption(*w, "MP");
  EXPECT_NE(w->CaptionHtml().find("Eck R.V."), std::string::npos);
  // No analysis record: a refresh changes nothing.
  TTreeViewForm empty;
  empty.RefreshCaption();
  EXPECT_TRUE(empty.CaptionHtml().empty());
  EXPECT_TRUE(empty.CaptionTemplateName().empty());

  InstallNexusTimetreeWriter();
  const fs::path dir = fs::temp_directory_path() / ("orva_texts_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // A small tree with known lengths, in which E and F form the clade on one side of the root; the
  // second file names these two as the outgroup. Both streams close at the end of their
  // statements, so the files are complete before the run reads them.
  std::ofstream(dir / "six.nwk") << "((((A:0.1,B:0.12):0.1,C:0.25):0.1,D:0.3):0.1,(E:0.2,F:0.22):0.2);";
  std::ofstream(dir / "six.txt") << "E=outgroup\nF=outgroup\n";
  // This window belongs to a second host, while the messages still arrive in the fixture's
  // Dialogs.
  testing::TBLenHost host;
  testing::RunRelTimeOnBranchLengths(host, (dir / "six.nwk").string(), (dir / "six.txt").string());
  for (const auto& m : Dialogs.Shown) ADD_FAILURE() << m.Text;
  TTreeViewForm* r = host.Window();
  ASSERT_NE(r, nullptr);
  ShowCaptionInPanel(*r);
  r->RefreshCaption();
  EXPECT_EQ(r->CaptionTemplateName(), "RelTime.htm");
  ExpectSoundCaption(*r, "RelTime");
  EXPECT_NE(r->CaptionHtml().find("from the branch lengths of the given tree"), std::string::npos) << r->CaptionHtml();
  // A leaf of the timetree: no interval and no coverage rows.
  Act(r, "ActionInfo")->trigger();
  // Node 1 is a leaf, as numbering starts with the leaves.
  r->CurrentTree()->FocusOnNode(1);
  r->RefreshBranchInfo();
  const auto leaf = Rows(*r->TreeInfoForm(), tipBranch);
  EXPECT_EQ(leaf.at("Node"), "1");
  EXPECT_EQ(leaf.count("CI Lower Bound"), 0u);
  EXPECT_EQ(leaf.count("Data Coverage"), 0u);
  // A branch of the timetree: the computer's rate of the node below it.
  r->CurrentTree()->FocusOnBranch(2);
  r->RefreshBranchInfo();
  const auto branch = Rows(*r->TreeInfoForm(), tipBranch);
  // The computer counts nodes from 0 and the view from 1, so GetNode(1) is the node below branch
  // 2.
  ASSERT_NE(r->ReltimeComputer()->GetNode(1), nullptr);
  EXPECT_EQ(branch.at("Local clock rate"), SafeInfoNumber(r->ReltimeComputer()->GetNode(1)->rate(), r->CurrentTree()->BLenDecimals));
  // A branch is named by its two ends, the ancestor's index first and the focused node last.
  EXPECT_EQ(branch.at("Branch"), "Node " + std::to_string(r->CurrentTree()->BranchInfo().GetAncIndex()) + " to 2");
  testing::SaveScreenshot(r, "treeexplorer_caption_reltime");
  fs::remove_all(dir);
}

// Every tag of the shipped tree captions names a published property of its class, a value the
// refresh sets or a template constant.
TEST(TreeViewFormTemplates, TagsNameKnownValues) {
  // Holds every name a tag may use, written as "Class.Property" so that one lookup checks both
  // parts.
  std::set<std::string> known;
  for (const std::string& p : TTreeViewForm::Published().Names()) known.insert("TTreeViewForm." + p);
  for (const std::string& p : TTreeInfoForm::Published().Names()) known.insert("TTreeInfoForm." + p);
  for (const std::string& p : TTreeBox::Published().Names()) known.insert("TTreeBox." + p);
  for (const std::string& p : AnalysisInfoProperties().Names()) known.insert("TAnalysisInfo." + p);
  for (const std::string& p : TreePackProperties().Names()) known.insert("TTreePack." + p);
  for (const std::string& p : DistPackProperties().Names()) known.insert("TDistPack." + p);
  // These names are not in a published list, so they are entered by hand; a template that uses a
  // new one needs it added here.
  for (const char* n : {"Style", "GeneDupsCitation", "LogLikelihoodCE", "FullModelName", "PropOfInvariant", "GammaPara",
                        "NoOfGCats", "MolecularClockTest", "Operation", "ClockLevel", "MergeRates", "DisplayingDivTimes",
                        "DisplayingErrorBars", "InitialTree", "AnalyzeUserTree"})
    known.insert(std::string("TLegendGenerator.") + n);
  // The test data directory lies two levels below the source root, where the resources are found.
  const fs::path source = fs::path(ORVA_TEST_DATA_DIR).parent_path().parent_path();
  std::ifstream constants(source / "resources/Private/Ini/MTemplateConstants.ini");
  ASSERT_TRUE(constants);
  // A line "Key=Value" adds "TLegendGenerator.Key"; lines without an equals sign, such as section
  // headers and blanks, are skipped.
  for (std::string line; std::getline(constants, line);)
    if (auto eq = line.find('='); eq != std::string::npos) known.insert("TLegendGenerator." + line.substr(0, eq));
  // Matches the name right after the brace, with or without a condition word: "{if TTreeBox.SBL"
  // gives the class "TTreeBox" and the property "SBL".
  const std::regex tag(R"(\{(?:if |elseif )?(T[A-Za-z]+)\.([A-Za-z0-9_]+))");
  for (const char* name : {"Default_tree.htm", "ml_tree.htm", "mp_tree.htm", "molecular_clock.htm", "RelTime.htm",
                           "Infer_ancesteral_sequences.htm", "Gene_duplication.htm", "rates_among_sites.snippet",
                           "branch_support.snippet"}) {
    std::ifstream f(source / "resources/Private/Templates" / name);
    ASSERT_TRUE(f) << name;
    // The extra parentheses around the first iterator keep the line from being read as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    int count = 0;
    // The iterator only points to the expression and the text, so both have to be named variables
    // that outlive the loop.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), tag); it != std::sregex_iterator(); ++it, ++count)
      EXPECT_TRUE(known.count((*it)[1].str() + "." + (*it)[2].str())) << name << ": " << it->str();
    // A file read as empty would pass the loop without a single check, so a minimum number of tags
    // is required.
    EXPECT_GE(count, 5) << name;
    // The generator takes the character after a condition's "}" with it: always a line break.
    const std::regex condition(R"(\{(if|elseif|else|endif)\b[^}]*\}(.|\n))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), condition); it != std::sregex_iterator(); ++it)
      EXPECT_EQ((*it)[2].str(), "\n") << name << ": " << it->str();
  }
}

}  // namespace
}  // namespace orva
