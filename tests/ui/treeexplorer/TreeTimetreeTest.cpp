// Timetrees and gene duplications in the explorer offscreen, with the timetree wizard scripted:
// relative and calibrated timetrees through the calibration editor, the box lent and taken back,
// the refusals of calibrating a node, the rate-ratio bound, the calibration checks, the
// gene-duplication result and marker toggles. Screenshots of the timetree and the gene tree.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QSize>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <filesystem>
#include <fstream>

#include "core/OrvaConsts.h"
#include "dispatch/MNexusWriter.h"
#include "tests/core/FakeFileDialogs.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "tests/ui/treeexplorer/TreeTimetreeFixture.h"
#include "tree/MCalibrationData.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"
#include "tree/MSimpleTreeNode.h"
#include "tree/TNode.h"
#include "ui/core/TPictureButton.h"
#include "ui/timetree/TCalibrationDlg.h"
#include "ui/timetree/TTimeTreeWizard.h"
#include "ui/timetree/TTimeTreeWizardEnv.h"
#include "ui/timetree/TTimeTreeWizardForm.h"
#include "ui/treeexplorer/TTreeActionList.h"
#include "ui/treeexplorer/TTreeViewMenus.h"

namespace orva {
namespace {

using testing::CladeHeights;
using testing::FakeFileDialogs;
using testing::FakeUserDialogs;
using testing::ScopedFakeTimetreeWizard;
using testing::TreeResult;
using testing::TreeWithOutgroup;

class TempText {
 public:
  explicit TempText(const std::string& text) {
    FPath = std::filesystem::temp_directory_path() /
            ("orva_treetime_" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".txt");
    std::ofstream(FPath) << text;
  }
  ~TempText() { std::filesystem::remove(FPath); }
  std::string Path() const { return FPath.string(); }

 private:
  std::filesystem::path FPath;
};

class TreeTimetreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallTimeTreeValidator();
    InstallNexusTimetreeWriter();  // as the program does at start-up
    IsDeveloper = false;
    W = std::make_unique<TTreeViewForm>();
    W->ShowAnalysisResult(TreeResult(TreeWithOutgroup(60, 7)));
    ASSERT_EQ(W->OriTree()->NoOfOTUs(), 60);
  }
  void TearDown() override {
    W->MarkClosing();
    W.reset();
    IsDeveloper = false;
  }

  // Two taxa on each side of the ingroup's root: their common ancestors are ingroup nodes and
  // neither lies above the other.
  std::pair<std::pair<std::string, std::string>, std::pair<std::string, std::string>> TwoSeparateClades() const {
    const TTreeViewBox& b = *W->OriTree();
    const TNode* root = b.Root();
    const TNode* ingroup = root->Des1->IsOTU || b.IsOutgroup(root->Des1->Index) ? root->Des2 : root->Des1;
    auto twoLeaves = [](const TNode* n) {
      std::vector<std::string> leaves;
      std::function<void(const TNode*)> walk = [&](const TNode* v) {
        if (v->IsOTU) leaves.push_back(v->Name);
        else {
          walk(v->Des1);
          walk(v->Des2);
        }
      };
      walk(n);
      EXPECT_GE(leaves.size(), 2u);
      return std::make_pair(leaves.front(), leaves.back());
    };
    return {twoLeaves(ingroup->Des1), twoLeaves(ingroup->Des2)};
  }

  FakeUserDialogs Dialogs;
  FakeFileDialogs Files;
  ScopedFakeTimetreeWizard Wizards;
  std::unique_ptr<TTreeViewForm> W;
};

TEST_F(TreeTimetreeTest, RelativeTimetreeFromTheShownTree) {
  W->ActionReltimeExecute();
  ASSERT_NE(Wizards.Last, nullptr) << (Dialogs.Shown.empty() ? "" : Dialogs.Shown.back().Text);
  EXPECT_EQ(Wizards.Last->Steps, (std::vector<int>{3})) << "an outgroup: the wizard opens at the calibrations";
  EXPECT_EQ(Wizards.Last->List->NoOfOTUs(), 60);
  EXPECT_FALSE(W->isVisible());
  EXPECT_TRUE(W->TimetreeUnavailable);
  Wizards.Last->Callbacks.Finished();
  for (const auto& m : Dialogs.Shown) ADD_FAILURE() << m.Text;
  EXPECT_EQ(W->TabCaptions(), (std::vector<std::string>{"Original Tree", "Timetree"}));
  EXPECT_EQ(W->CurrentTree(), W->TimeTree());
  EXPECT_EQ(W->TimeTree()->TimeUnitCaption(), "Relative Times");
  EXPECT_FALSE(W->TimeTree()->ShowScale);
  EXPECT_EQ(W->TimetreeWizard(), nullptr) << "the wizard is freed when it finished";
  // The times: an ultrametric tree whose root is the computer's root height.
  const TTreeData& t = *W->TimeTree()->TreeList()->Items(0);
  const auto heights = CladeHeights(t, W->TimeTree()->TreeList()->OTUNames);
  ASSERT_EQ(heights.size(), 59u);
  for (const auto& [clade, h] : heights) EXPECT_GT(h, 0) << clade;
  EXPECT_FALSE(W->AnalysisInfo()->RelTimeNodeTable.empty());
  EXPECT_FALSE(W->AnalysisInfo()->TimetreeNexusText.empty());
  // The tool bar and the Compute menu now recalibrate.
  const QList<QAction*> top = W->TopToolBar()->actions();
  EXPECT_TRUE(top.contains(W->TreeActionList()->ActionRecalibrateTimetree));
  EXPECT_FALSE(top.contains(W->TreeActionList()->ActionReltime));
  const QList<QAction*> compute = W->Menus()->ComputeMenu->actions();
  EXPECT_TRUE(compute.contains(W->TreeActionList()->ActionRecalibrateTimetree));
  EXPECT_FALSE(compute.contains(W->TreeActionList()->ActionReltime));
}

// A 12-taxon timetree in a window made as large as a screen is drawn across it, and follows the
// window when it is made smaller again.
TEST_F(TreeTimetreeTest, ATimetreeSpansItsWindow) {
  W->MarkClosing();
  W = std::make_unique<TTreeViewForm>();
  W->ShowAnalysisResult(TreeResult(TreeWithOutgroup(12, 5)));
  W->ActionReltimeExecute();
  ASSERT_NE(Wizards.Last, nullptr);
  Wizards.Last->Callbacks.Finished();
  ASSERT_EQ(W->CurrentTree(), W->TimeTree());
  W->setAttribute(Qt::WA_DontShowOnScreen);
  W->show();
  for (const QSize& size : {QSize(1900, 1050), QSize(900, 700)}) {
    SCOPED_TRACE(std::to_string(size.width()) + " px");
    W->resize(size);
    QApplication::processEvents();
    const TTreeViewBox& t = *W->TimeTree();
    EXPECT_LE(t.VirtualWidth(), t.ClientWidth());
    EXPECT_GE(t.VirtualWidth(), 0.85 * t.ClientWidth()) << "the timetree is " << t.VirtualWidth() << " px wide in " << t.ClientWidth();
  }
}

TEST_F(TreeTimetreeTest, CalibratedTimetreeThroughTheEditor) {
  const auto [a, b] = TwoSeparateClades();
  TempText file("!MRCA='left' TaxonA=" + a.first + " TaxonB=" + a.second + " MinTime=20\n" +
                "!MRCA='right' TaxonA=" + b.first + " TaxonB=" + b.second + " MaxTime=60\n");
  W->ActionReltimeExecute();
  ASSERT_NE(Wizards.Last, nullptr);
  Wizards.Last->Callbacks.SpecifyCalibrations();
  TCalibrationDlg* dlg = W->CalibrationDlg();
  ASSERT_TRUE(dlg->isVisible());
  EXPECT_TRUE(W->CalibrationMode);
  EXPECT_TRUE(W->TreeBoxLent());
  EXPECT_TRUE(dlg->TreePanel()->isAncestorOf(W->OriTree())) << "the original box sits in the editor";
  EXPECT_TRUE(dlg->BottomPanel()->isAncestorOf(W->ProgressBar1())) << "with the explorer's progress bar";
  Files.Answers.push_back(file.Path());
  dlg->LoadDataActionExecute();
  ASSERT_EQ(dlg->GetNumCalibrations(), 2) << (Dialogs.Shown.empty() ? "" : Dialogs.Shown.back().Text);
  testing::SaveScreenshot(dlg, "treeexplorer_calibration_editor");
  dlg->CreateTimeTreeActionExecute();
  for (const auto& m : Dialogs.Shown) ADD_FAILURE() << m.Text;
  EXPECT_EQ(Wizards.Last->Steps.back(), 7) << "accepted calibrations: the wizard's settings step";
  ASSERT_NE(W->Calibrations(), nullptr);
  EXPECT_EQ(W->Calibrations()->GetCount(), 2);
  EXPECT_FALSE(dlg->isVisible());
  Wizards.Last->Callbacks.Finished();
  for (const auto& m : Dialogs.Shown) ADD_FAILURE() << m.Text;
  EXPECT_FALSE(W->TreeBoxLent());
  EXPECT_FALSE(dlg->TreePanel()->isAncestorOf(W->OriTree())) << "the box is back";
  EXPECT_TRUE(W->isAncestorOf(W->ProgressBar1()));
  EXPECT_EQ(W->TimeTree()->TimeUnitCaption(), "Divergence Time");
  EXPECT_TRUE(W->TimeTree()->ShowTimeScale);
  EXPECT_FALSE(W->CalibrationMode);
  // The calibrated times keep their bounds.
  const TTreeData& t = *W->TimeTree()->TreeList()->Items(0);
  const auto heights = CladeHeights(t, W->TimeTree()->TreeList()->OTUNames);
  EXPECT_EQ(heights.size(), 59u);
  W->TimeTree()->ShowHeightErrBar = true;
  W->resize(900, 1100);
  W->show();
  W->TimeTree()->RefreshTree();
  W->ScrollToBottom();  // the time scale under the tree
  QApplication::processEvents();
  testing::SaveScreenshot(W.get(), "treeexplorer_timetree_calibrated");
}

TEST_F(TreeTimetreeTest, CalibratingTheFocusedNodeAndItsRefusals) {
  // The rule as a table.
  struct TCase {
    int Category;
    bool Focused, Leaf, Outgroup;
    std::string Message;
  };
  const std::vector<TCase> cases = {
      {0, false, false, false, "Please select an internal node in the tree for adding calibration time constraints"},
      {0, true, true, false, "Please select an internal node in the tree for adding calibration time constraints"},
      {1, true, false, false, "Please select a leaf node in the tree for adding sample times"},
      {0, true, false, true, "Calibrations cannot be applied to outroup nodes"},
      {1, true, true, true, "Calibrations cannot be applied to outroup nodes"},
      {0, true, false, false, ""},
      {1, true, true, false, ""},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(CalibrationNodeRefusal(c.Category, c.Focused, c.Leaf, c.Outgroup), c.Message) << c.Category;
  // On the window: a leaf, the root (it holds the outgroup), then an ingroup node.
  TTreeViewBox& box = *W->OriTree();
  box.FocusOnNode(1);
  W->ActionAddCalibrationExecute();
  ASSERT_EQ(Dialogs.Shown.size(), 1u);
  EXPECT_EQ(Dialogs.Shown[0].Text, cases[1].Message);
  box.FocusOnRoot();
  W->ActionAddCalibrationExecute();
  EXPECT_EQ(Dialogs.Shown.back().Text, "Calibrations cannot be applied to outroup nodes");
  const auto [a, b] = TwoSeparateClades();
  box.FocusOnNode(box.CommonAncestorOfNames(a.first, a.second));
  W->ActionAddCalibrationExecute();
  EXPECT_EQ(Dialogs.Shown.size(), 2u);
  ASSERT_EQ(W->CalibrationDlg()->GetNumCalibrations(), 1);
  EXPECT_EQ(W->CalibrationDlg()->Calibrations().GetCalibration(0)->Index, 1) << "a node calibration: the count after";
  EXPECT_TRUE(box.ShowCalibrationMarkers());
}

TEST_F(TreeTimetreeTest, RateRatioBoundAndTheStartingMessages) {
  W->AnalysisInfo()->MaxRateRatio = 50;
  EXPECT_EQ(W->RateRatioBound(), 20.0) << "outside developer mode";
  IsDeveloper = true;
  EXPECT_EQ(W->RateRatioBound(), 50.0);
  // Cancelling the calibration kind (developer mode asks) changes nothing.
  W->ActionReltimeExecute();
  ASSERT_NE(Wizards.Last, nullptr);
  Dialogs.ButtonAnswers.push_back(1002);
  Wizards.Last->Callbacks.SpecifyCalibrations();
  EXPECT_EQ(Dialogs.Questions.back().Caption, "Calibrations Type");
  // The wizard's own question: the same text and answers as from the main window.
  EXPECT_EQ(Dialogs.Questions.back().Text, "What kind of calibrations will be used:");
  EXPECT_EQ(Dialogs.Questions.back().Buttons[1], (std::pair<std::string, int>{"Sample Times", 1000}));
  EXPECT_FALSE(W->CalibrationMode);
  EXPECT_FALSE(W->TreeBoxLent());
  EXPECT_FALSE(W->HasCalibrationDlg() && W->CalibrationDlg()->isVisible());
  // The wizard cancelled: the timetree is available again and the window back.
  Wizards.Last->Callbacks.Cancelled();
  EXPECT_FALSE(W->TimetreeUnavailable);
  EXPECT_EQ(W->TimetreeWizard(), nullptr);

  // Without an outgroup and without sequence data: the message, and the action stays off.
  TTreeViewForm plain;
  auto info = TreeResult(testing::RandomNewick(8, 3));
  plain.ShowAnalysisResult(std::move(info));
  plain.ActionReltimeExecute();
  EXPECT_EQ(Dialogs.Shown.back().Text, "When an outgroup has not yet been defined, the timetree analysis requires sequence data");
  EXPECT_TRUE(plain.TimetreeUnavailable);
  plain.UpdateActionsNow();
  EXPECT_FALSE(plain.TreeActionList()->ActionReltime->isEnabled());
  plain.MarkClosing();
}

TEST_F(TreeTimetreeTest, ValidationListsInvalidCalibrations) {
  const auto [a, b] = TwoSeparateClades();
  auto constraint = [](const std::string& x, const std::string& y, double minTime, double maxTime) {
    auto c = std::make_unique<TCalibrationTime>();
    c->TaxonA = x;
    c->TaxonB = y;
    c->MinTime = minTime;
    c->MaxTime = maxTime;
    c->NoOfTaxa = 60;
    return c;
  };
  {  // only invalid ones
    TCalibrations set;
    set.Add(constraint(a.first, a.first, 5, 10));
    EXPECT_FALSE(W->ValidateCalibrations(set));
    ASSERT_FALSE(Dialogs.Shown.empty());
    EXPECT_EQ(Dialogs.Shown.back().Caption, "Invalid Calibration(s)");
    EXPECT_FALSE(set.GetCalibration(0)->IsValid);
  }
  {  // some valid: listed, and the set goes on
    TCalibrations set;
    set.Add(constraint(a.first, a.first, 5, 10));
    auto good = constraint(a.first, a.second, 5, 10);
    W->OriTree()->FinalizeCalibration(*good);
    set.Add(std::move(good));
    const std::size_t before = Dialogs.Shown.size();
    EXPECT_TRUE(W->ValidateCalibrations(set));
    EXPECT_EQ(Dialogs.Shown.size(), before + 1);
    EXPECT_EQ(Dialogs.Shown.back().Caption, "Invalid Calibration(s)");
    EXPECT_FALSE(set.GetCalibration(0)->IsValid);
    EXPECT_TRUE(set.GetCalibration(1)->IsValid);
  }
}

// ---- gene duplications ----

TEST_F(TreeTimetreeTest, GeneDuplicationResultAndMarkers) {
  TTreeViewBox& box = *W->OriTree();
  TSimpleTreeNodeArray nodes;
  box.GetSimpleNodes(nodes);
  // No duplication: the markers are on, the flag off.
  for (auto& n : nodes) n->IsGeneDuplication = n->IsSpeciation = false;
  W->GeneDupWizardRunning = true;
  W->GeneDupsSearchDone(nodes);
  EXPECT_FALSE(W->GeneDupWizardRunning);
  EXPECT_TRUE(box.IsGeneDups);
  EXPECT_FALSE(box.HasGeneDups);
  EXPECT_TRUE(box.ShowGeneDupMarkers);
  EXPECT_EQ(W->AnalysisInfo()->NumGeneDups(), 0);
  // Duplications on every third internal node, speciations elsewhere.
  int dups = 0, specs = 0;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i]->IsOTU) continue;
    nodes[i]->IsGeneDuplication = i % 3 == 0;
    nodes[i]->IsSpeciation = !nodes[i]->IsGeneDuplication;
    (nodes[i]->IsGeneDuplication ? dups : specs)++;
  }
  W->GeneDupsSearchDone(nodes);
  EXPECT_EQ(W->AnalysisInfo()->NumGeneDups(), dups);
  EXPECT_EQ(W->AnalysisInfo()->NumSpeciations(), specs);
  EXPECT_TRUE(box.HasGeneDups);
  EXPECT_TRUE(box.HasSpeciations);
  EXPECT_TRUE(box.ShowSpeciationMarkers);
  EXPECT_FALSE(box.ShowRoot);
  EXPECT_EQ(box.NumGeneDups(), dups);
  W->resize(900, 1200);
  W->show();
  QApplication::processEvents();
  testing::SaveScreenshot(W.get(), "treeexplorer_gene_duplications");
  // Toggling speciation markers from the timetree box changes all three boxes.
  W->SetCurrentTree(W->TimeTree());
  W->TimeTree()->ShowSpeciationMarkers = true;
  W->ActionDisplaySpeciationMarkersExecute();
  for (TTreeViewBox* b : {W->OriTree(), W->BootTree(), W->TimeTree()}) EXPECT_FALSE(b->ShowSpeciationMarkers);
  W->TimeTree()->ShowGeneDupMarkers = true;
  W->ActionDisplayGeneDupMarkersExecute();
  for (TTreeViewBox* b : {W->OriTree(), W->BootTree(), W->TimeTree()}) EXPECT_FALSE(b->ShowGeneDupMarkers);
  W->SetCurrentTree(W->OriTree());
}

class FakeGeneDupWizard : public IExplorerGeneDupWizard {
 public:
  void Start(std::unique_ptr<TAnalysisInfo> info, TTreeViewForm&, int firstStep, std::function<void()> closed) override {
    Info = std::move(info);
    FirstStep = firstStep;
    Closed = std::move(closed);
  }
  std::unique_ptr<TAnalysisInfo> Info;
  int FirstStep = 0;
  std::function<void()> Closed;
};

TEST_F(TreeTimetreeTest, GeneDuplicationWizardAndItsRootingStep) {
  FakeGeneDupWizard* made = nullptr;
  auto previous = SetExplorerGeneDupWizardMaker([&](TTreeViewForm&) {
    auto w = std::make_unique<FakeGeneDupWizard>();
    made = w.get();
    return w;
  });
  W->ActionLaunchGeneDupsSearchExecute();
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(W->GeneDupWizardRunning);
  // While it runs, no refresh of the caption.
  W->SetCaptionHtml("kept");
  W->RefreshCaption();
  EXPECT_EQ(W->CaptionHtml(), "kept");
  EXPECT_EQ(made->FirstStep, 2) << "taxa without species names";
  EXPECT_EQ(made->Info->MyOriTreeList->NoOfOTUs(), 60);
  made->Closed();
  EXPECT_FALSE(W->GeneDupWizardRunning);

  // The rooting step in a window of the wizard's own: the rooted tree goes back to the wizard.
  TTreeViewForm rooting;
  rooting.ShowAnalysisResult(TreeResult(TreeWithOutgroup(12, 5)));
  TSimpleTreeNodeArray nodes;
  TTreeList list;
  rooting.GeneDupWizardRunning = true;
  rooting.SetGeneDupRootingStep(&nodes, &list);
  rooting.ActionLaunchGeneDupsSearchExecute();
  EXPECT_EQ(rooting.ModalResult, mrOk);
  EXPECT_EQ(nodes.size(), 23u);
  EXPECT_EQ(list.NoOfOTUs(), 12);
  // Without a waiting wizard: the error and Abort.
  rooting.ActionLaunchGeneDupsSearchExecute();
  EXPECT_EQ(rooting.ModalResult, mrAbort);
  EXPECT_EQ(Dialogs.Shown.back().Text.rfind("Oh no! An error has occurred: ", 0), 0u);
  rooting.MarkClosing();
  SetExplorerGeneDupWizardMaker(std::move(previous));
}

}  // namespace
}  // namespace orva

namespace orva {
namespace {

TTimeTreeWizardForm* ShownWizardWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* f = qobject_cast<TTimeTreeWizardForm*>(w); f && f->isVisible()) return f;
  return nullptr;
}

// The program's own wizard window in explorer mode: Quit gives the explorer back, Launch (after
// the calibration step was skipped) computes the relative timetree.
TEST(TreeTimetreeWizardWindow, QuitAndLaunchFromTheExplorer) {
  InstallTimeTreeValidator();
  InstallNexusTimetreeWriter();
  FakeUserDialogs dialogs;
  TTreeViewForm w;
  w.ShowAnalysisResult(TreeResult(TreeWithOutgroup(20, 9)));
  w.ActionReltimeExecute();
  TTimeTreeWizardForm* form = ShownWizardWindow();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->WizardStep(), twsSpecifyCalibrations);
  form->QuitActionExecute();
  ASSERT_TRUE(testing::RunEventsUntil([&] { return w.TimetreeWizard() == nullptr; }, 10000));
  EXPECT_FALSE(w.TimetreeUnavailable);

  w.ActionReltimeExecute();
  form = ShownWizardWindow();
  ASSERT_NE(form, nullptr);
  form->SkipActionExecute();
  EXPECT_EQ(form->WizardStep(), twsLaunch);
  form->LaunchAnalysisActionExecute();
  ASSERT_TRUE(testing::RunEventsUntil([&] { return w.TimetreeWizard() == nullptr; }, 10000));
  EXPECT_EQ(w.TabCaptions(), (std::vector<std::string>{"Original Tree", "Timetree"}));
  EXPECT_EQ(w.TimeTree()->TimeUnitCaption(), "Relative Times");
  for (const auto& m : dialogs.Shown) ADD_FAILURE() << m.Text;
  w.MarkClosing();
}

}  // namespace
}  // namespace orva

namespace orva {
namespace {

// The wizard of the main window places calibrations in an explorer of its own: the editor opens in
// timetree-creation mode on that explorer's box, and Finished hands the set to the wizard under
// its lock.
TEST(TreeTimetreeCalibrationHost, TheWizardsEditorHandsItsCalibrationsOver) {
  InstallTimeTreeValidator();
  InstallNexusTimetreeWriter();
  FakeUserDialogs dialogs;
  FakeFileDialogs files;
  TTimeTreeWizardQtEnv env;
  InstallExplorerCalibrationHost(env);
  TTimeTreeWizard wizard(&env);
  auto info = TreeResult(TreeWithOutgroup(20, 4));
  std::unique_ptr<QWidget> host(env.OpenCalibrationHost(wizard, *info, ccDivergenceTime));
  auto* explorer = qobject_cast<TTreeViewForm*>(host.get());
  ASSERT_NE(explorer, nullptr);
  EXPECT_FALSE(explorer->isVisible());
  TCalibrationDlg* dlg = explorer->CalibrationDlg();
  ASSERT_TRUE(dlg->isVisible());
  EXPECT_EQ(dlg->DialogMode(), 0);
  EXPECT_EQ(dlg->TimeTreeWizard(), &wizard);
  EXPECT_TRUE(explorer->TreeBoxLent());
  // Two constraints on ingroup nodes of either side, from a file.
  const TTreeViewBox& b = *explorer->OriTree();
  const TNode* root = b.Root();
  const TNode* ingroup = b.IsOutgroup(root->Des1->Index) ? root->Des2 : root->Des1;
  auto ends = [](const TNode* n) {
    const TNode *first = n, *last = n;
    while (!first->IsOTU) first = first->Des1;
    while (!last->IsOTU) last = last->Des2;
    return first->Name + " TaxonB=" + last->Name;
  };
  TempText file("!MRCA='left' TaxonA=" + ends(ingroup->Des1) + " MinTime=20\n!MRCA='right' TaxonA=" +
                ends(ingroup->Des2) + " MaxTime=60\n");
  files.Answers.push_back(file.Path());
  dlg->LoadDataActionExecute();
  ASSERT_EQ(dlg->GetNumCalibrations(), 2);
  dlg->CreateTimeTreeActionExecute();
  for (const auto& m : dialogs.Shown) ADD_FAILURE() << m.Text;
  {
    std::lock_guard<std::mutex> guard(WizardLock());
    EXPECT_TRUE(WizardFlags().CalibrationsDone);
    EXPECT_FALSE(WizardFlags().CalibrationsCancelled);
  }
  EXPECT_EQ(wizard.Calibrations().GetCount(), 2);
  // The wizard no longer owning it: the editor forgets the wizard.
  env.DetachCalibrationHost(host.get(), wizard);
  EXPECT_EQ(dlg->TimeTreeWizard(), nullptr);
  explorer->MarkClosing();
}

// Opened over the main window's wizard, which is modal, the editor is modal itself (else the
// wizard keeps the clicks from it, so the user can neither load nor add a calibration).
TEST(TreeTimetreeCalibrationHost, OverAModalWizardTheEditorTakesTheClicks) {
  InstallTimeTreeValidator();
  FakeUserDialogs dialogs;
  TTimeTreeWizardQtEnv env;
  InstallExplorerCalibrationHost(env);
  TTimeTreeWizard wizard(&env);
  auto info = TreeResult(TreeWithOutgroup(20, 4));
  QDialog wizardWindow;
  wizardWindow.setWindowModality(Qt::ApplicationModal);
  wizardWindow.show();
  std::unique_ptr<QWidget> host(env.OpenCalibrationHost(wizard, *info, ccDivergenceTime));
  auto* explorer = qobject_cast<TTreeViewForm*>(host.get());
  ASSERT_NE(explorer, nullptr);
  TCalibrationDlg* dlg = explorer->CalibrationDlg();
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_EQ(dlg->windowModality(), Qt::ApplicationModal);
  EXPECT_EQ(QApplication::activeModalWidget(), dlg);
  dlg->hide();
  env.DetachCalibrationHost(host.get(), wizard);
  explorer->MarkClosing();
}

// The wizard's "Select Branch...": an explorer over the wizard in root-selection mode; the branch
// the user roots on and Finished (confirmed) root the run's tree there, and the taxa below the
// root are the outgroup. Quitting chooses nothing.
TEST(TreeTimetreeRootSelection, TheChosenBranchRootsTheTreeAndNamesTheOutgroup) {
  FakeUserDialogs dialogs;
  TTimeTreeWizardQtEnv env;
  InstallExplorerRootSelection(env);
  // The user's steps in the explorer once it shows: root on Taxon's branch, then Button.
  auto inTheExplorer = [](const char* taxon, int button) {
    QTimer::singleShot(0, [taxon, button] {
      TTreeViewForm* shown = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<TTreeViewForm*>(w); f && f->isVisible() && f->RootSelectionMode) shown = f;
      ASSERT_NE(shown, nullptr);
      TTreeViewBox& box = *shown->OriTree();
      if (taxon) {
        box.FocusOnBranch(box.FindOTUIndex(taxon));
        shown->TreeActionList()->ActionRootOnBranch->trigger();
      }
      QTest::mouseClick(shown->RootSelectionButton(button), Qt::LeftButton);
    });
  };
  TTreeList list;
  ASSERT_TRUE(list.ImportFromNewick("((A:0.1,B:0.2):0.05,(C:0.3,(D:0.1,E:0.2):0.1):0.05);", nullptr));
  std::vector<std::string> outgroup;
  dialogs.Answers = {mrYes};
  inTheExplorer("E", 0);
  ASSERT_TRUE(env.SelectRootInTreeExplorer(list, outgroup));
  EXPECT_EQ(outgroup, std::vector<std::string>{"E"});
  EXPECT_TRUE(list.isRooted);
  const TTreeData& tree = *list.Items(0);
  TInternalNode root;
  ASSERT_TRUE(tree.Node(tree.GetRootIndex(), root));
  const int e = 4;  // taxa are numbered in the order read
  EXPECT_TRUE(root.des1 == e || root.des2 == e) << list.OutputNewickTree(0, true, false, 0);
  EXPECT_NEAR(tree.SBL(), 1.1, 1e-12);  // the branches are moved, none lengthened

  dialogs.Answers.clear();
  outgroup = {"unchanged"};
  inTheExplorer(nullptr, 1);  // Quit
  EXPECT_FALSE(env.SelectRootInTreeExplorer(list, outgroup));
  EXPECT_EQ(outgroup, std::vector<std::string>{"unchanged"});
}

}  // namespace
}  // namespace orva
