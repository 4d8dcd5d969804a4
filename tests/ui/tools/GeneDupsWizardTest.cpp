// The gene-duplication wizard window, its taxa-to-species dialog with the cleaning window, and
// the event browser, offscreen: driven through their actions with scripted file dialogs,
// messages and rooting, with screenshots of their main states.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QCheckBox>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "analysis/options/MAnalysisInfo.h"
#include "core/IClipboard.h"
#include "dispatch/MRunRegistry.h"
#include "tests/core/FakeFileDialogs.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/dispatch/FakeCommandHost.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "tree/MTreeList.h"
#include "ui/core/MLocalModal.h"
#include "ui/core/MQtMainThread.h"
#include "ui/core/MWizardPictures.h"
#include "ui/core/TDrawGrid.h"
#include "ui/tools/IGeneDupsExplorer.h"
#include "ui/tools/TCleanSpNamesDlg.h"
#include "ui/tools/TGDWizardForm.h"
#include "ui/tools/TGeneDuplicationsWizard.h"
#include "ui/tools/TJumpToGeneDupForm.h"
#include "ui/tools/TSpeciesMapDlg.h"
#include "ui/treedraw/TTreeBox.h"

namespace orva {
namespace {

using testing::FakeCommandHost;
using testing::FakeFileDialogs;
using testing::FakeUserDialogs;

// Writes the text to a file in a shared folder under the temp directory and returns its path. The
// temporary stream is destroyed at the end of its statement, so the file is flushed and closed
// before a caller reads it. Reusing a name truncates the earlier file, which lets several tests
// write "map.txt" or "genes.nwk" again.
std::string Fixture(const std::string& name, const std::string& text) {
  const auto dir = std::filesystem::temp_directory_path() / "orva_gdwizard_ui";
  std::filesystem::create_directories(dir);
  const auto path = dir / name;
  std::ofstream(path) << text;
  return path.string();
}

// The number of children at the top level decides whether a tree counts as rooted. Here there are
// three (humanA, chimpA and the rest), so it is unrooted; kRootedGenes joins humanA and chimpA
// first, leaving two. Leaf order matters too, because tests address leaves by position: humanA is
// first and fishA seventh.
const std::string kUnrootedGenes = "(humanA,chimpA,((mouseA,ratA),(humanB,(mouseB,fishA))));";
const std::string kRootedGenes = "((humanA,chimpA),((mouseA,ratA),(humanB,(mouseB,fishA))));";
// One taxon=species pair per line, in deliberately mixed case: humanA gives "Human" and humanB
// "human", while the species trees spell it "HUMAN". The tests therefore pass only while species
// are matched without regard to case.
const std::string kMap = "humanA=Human\nchimpA=chimp\nmouseA=Mouse\nratA=rat\nhumanB=human\nmouseB=mouse\nfishA=fish\n";
const std::string kRootedSpecies = "(((HUMAN,CHIMP),(MOUSE,RAT)),FISH);";
const std::string kUnrootedSpecies = "((HUMAN,CHIMP),(MOUSE,RAT),FISH);";

// The map dialog answered by importing the map file and saving.
int ImportAndSave(TSpeciesMapDlg& dlg, FakeFileDialogs& files, const std::string& map) {
  // The answer has to be queued before the action runs, because the action asks for a file at once
  // and an empty queue acts as a cancelled dialog.
  files.Answers.push_back(map);
  dlg.ImportDataActionExecute();
  // Grid row 0 is the header, so 0 can stand for "no blank row". The result is the dialog's answer
  // to the wizard: 1 lets the mapping step finish, 2 counts as cancelled. An import that leaves a
  // taxon without a species thus keeps the wizard on its step.
  return dlg.Model().FirstBlankSpeciesRow() == 0 ? 1 : 2;
}

// A rooting step that picks a node, and counts its calls.
struct TScriptedRoot {
  // The node number the chooser returns. Numbering starts at 1 with the first leaf, and 0 means
  // the user cancelled the rooting.
  int Node = 1;
  int Calls = 0;
  TScriptedRoot() {
    // The chooser is installed globally and captures this object, so the object must stay alive
    // while a rooting step can run. The check on pairs holds the rule that species are mapped
    // before a tree is offered for rooting.
    SetGeneDupsRootChooser([this](QWidget*, TAnalysisInfo&, const TTreeList&, const TStringList& pairs, bool) {
      ++Calls;
      EXPECT_FALSE(pairs.empty());
      return Node;
    });
  }
  // Puts back an empty chooser, since the installed one would otherwise keep a pointer to a
  // destroyed object and be called by a later test.
  ~TScriptedRoot() { SetGeneDupsRootChooser({}); }
};

// Stands in for the tree explorer that opened the wizard. It does no work of its own: each call is
// stored in a public field or counter, so a test can check what the wizard reported and whether
// the explorer was closed.
class FakeExplorer final : public IGeneDupsExplorer {
 public:
  void SetGeneDupsUsedSpeciesTree(bool V) override { UsedSpeciesTree = V; }
  void SetGeneDupsGeneTreeRooted(bool V) override { GeneTreeRooted = V; }
  void SetGeneDupsSpeciesTreeRooted(bool V) override { SpeciesTreeRooted = V; }
  void SetGeneDupsChosenRoot(int N) override { ChosenRoot = N; }
  void AssignSpeciesNames(const TStringList& P) override { Pairs = P; }
  void HideForGeneDups() override { ++Hidden; }
  void ShowAfterGeneDups() override { ++ShownAgain; }
  void ShowGeneDupsResults(TSimpleTreeNodeArray& Nodes) override {
    // Starting again from 0 makes Results the number of duplication nodes in the latest call, not
    // a running sum. Before the first call it is -1, which tells "no result delivered" apart from
    // "a result without duplications".
    Results = 0;
    for (const auto& n : Nodes) Results += n->IsGeneDuplication ? 1 : 0;
    ++ResultCalls;
  }
  void CloseForGeneDups() override { Closed = true; }
  bool UsedSpeciesTree = false, GeneTreeRooted = false, SpeciesTreeRooted = false, Closed = false;
  int ChosenRoot = -1, Hidden = 0, ShownAgain = 0, Results = -1, ResultCalls = 0;
  TStringList Pairs;
};

// Builds the analysis an explorer would hand over. noOfSeqs is set independently of the number of
// leaves, so a test can make the two disagree and show which one the wizard relies on.
std::unique_ptr<TAnalysisInfo> ExplorerInfo(const std::string& newick, bool withSpecies, int noOfSeqs) {
  auto info = std::make_unique<TAnalysisInfo>();
  auto list = std::make_unique<TTreeList>();
  // A failed import is reported with EXPECT, because the ASSERT macros return without a value and
  // cannot be used in a function that returns one.
  EXPECT_TRUE(list->ImportFromNewick(newick, nullptr));
  if (withSpecies) {
    for (const std::string& line : SplitLines(kMap)) {
      const auto eq = line.find('=');
      // The species comes first and the taxon second, the reverse of their order in the line:
      // "humanA=Human" becomes SetSpeciesName("Human", "humanA").
      list->SetSpeciesName(line.substr(eq + 1), line.substr(0, eq));
    }
  }
  info->SetMyOriTreeList(std::move(list));
  info->NoOfSeqs = noOfSeqs;
  return info;
}

// Tells whether a label is highlighted by looking for the active colour's name in its style sheet.
// A null label counts as not highlighted.
bool Teal(QLabel* l) { return l && l->styleSheet().contains(WizardActiveColor().name()); }

void WaitForRun(FakeCommandHost& host, size_t explorers) {
  // A run finishes through the event loop, so events must be pumped while waiting. The count is
  // the host's total since it was created, not the number of new explorers. A timeout is recorded
  // but does not stop the test, which is why callers check the size again before indexing.
  EXPECT_TRUE(testing::RunEventsUntil([&] { return host.Explorers.size() >= explorers; }, 60000));
  WaitForAnalysisRuns();
}

// The main window's own command opening this window is tested with the main window (ui/main).
TEST(GeneDupsWizard, ThroughEveryStepAndBothSkips) {
  // The tests that launch an analysis create this first; those that stop before the launch do
  // without it.
  TQtMainThread mainThread;
  FakeFileDialogs files;
  FakeUserDialogs dialogs;
  FakeCommandHost host;
  QWidget main;
  // The form belongs to main, which deletes it. Since main is declared after host, it is destroyed
  // earlier, so the form never outlives the host it points to.
  auto* form = new TGDWizardForm(&host, &main);
  // With a parent, the form would be embedded in main, which is never shown, and could not become
  // visible. The flag makes it a window of its own, so the later check that launching hides it
  // means something.
  form->setWindowFlag(Qt::Window);
  form->show();
  // Replaces the modal run of the map dialog, which would otherwise wait for a user. The dialog
  // object itself is real; just its answer is scripted.
  form->Wizard().RunMapDialog = [&](TSpeciesMapDlg& dlg) { return ImportAndSave(dlg, files, Fixture("map.txt", kMap)); };
  EXPECT_EQ(form->WizardStep(), wsLoadGeneTree);
  testing::SaveScreenshot(form, "gdwizard_0_load_gene_tree");

  // A cancelled dialog leaves the step open.
  form->LoadGeneTreeActionExecute();
  EXPECT_EQ(form->WizardStep(), wsLoadGeneTree);
  EXPECT_TRUE(form->StepAction(TGDWizardForm::aLoadGeneTree)->isEnabled());
  ASSERT_EQ(files.Shown.size(), 1u);
  EXPECT_EQ(files.Shown[0].Request.Title, "Please select the gene tree file in which to search for gene duplications");
  EXPECT_EQ(files.Shown[0].Request.Filter, "Newick Files|*.nwk;*.tre|All Files|*.*");

  files.Answers.push_back(Fixture("genes.nwk", kUnrootedGenes));
  form->LoadGeneTreeActionExecute();
  // Mapping comes directly after the gene tree and before the species tree, although the
  // screenshot numbers suggest the opposite order.
  ASSERT_EQ(form->WizardStep(), wsMapSpecies);
  EXPECT_FALSE(form->Wizard().GeneTreeRooted());
  testing::SaveScreenshot(form, "gdwizard_2_map_species");
  form->MapSpeciesActionExecute();
  ASSERT_EQ(form->WizardStep(), wsLoadSpeciesTree);
  EXPECT_EQ(form->Wizard().SpeciesMap().front(), "humanA=Human");
  testing::SaveScreenshot(form, "gdwizard_1_load_species_tree");
  form->SkipSpTreeBtnClick();
  // Without a species tree the next stop depends on the gene tree alone. It is unrooted, so its
  // rooting is offered; once that is skipped the wizard goes straight to the launch, as there is
  // no species tree to root.
  ASSERT_EQ(form->WizardStep(), wsRootGeneTree);
  EXPECT_FALSE(form->Wizard().UsesSpeciesTree());
  testing::SaveScreenshot(form, "gdwizard_3_root_gene_tree");
  form->SkipRootGeneTreeBtnClick();
  ASSERT_EQ(form->WizardStep(), wsLaunch);
  testing::SaveScreenshot(form, "gdwizard_5_launch");
  form->InferGeneDupsActionExecute();
  EXPECT_FALSE(form->isVisible());
  WaitForRun(host, 1);
  ASSERT_EQ(host.Explorers.size(), 1u);
  TAnalysisInfo* shown = host.Explorers[0]->AnalysisInfo();
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->IsGeneDupsTree());
  EXPECT_GE(shown->MyOriTreeList->Count(), 1);
  // At least one duplication is certain for this input whatever root is chosen: human and mouse
  // each own two genes, and a species can hold two copies only after a duplication.
  EXPECT_GE(shown->NumGeneDups(), 1);
  // After the launch the wizard holds nothing of the run.
  EXPECT_EQ(form->Wizard().AnalysisInfo(), nullptr);
  EXPECT_EQ(form->Wizard().GeneTreeList(), nullptr);
  EXPECT_TRUE(form->Wizard().GeneTreeNodes().empty());
  // The wizard must get through without showing a message. The streamed text is evaluated only
  // when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(dialogs.Shown.empty()) << dialogs.Shown.front().Text;
}

TEST(GeneDupsWizard, SpeciesTreeAndBothRoots) {
  TQtMainThread mainThread;
  FakeFileDialogs files;
  FakeUserDialogs dialogs;
  FakeCommandHost host;
  TScriptedRoot root;
  TGDWizardForm form(&host);
  form.Wizard().RunMapDialog = [&](TSpeciesMapDlg& dlg) { return ImportAndSave(dlg, files, Fixture("map.txt", kMap)); };
  files.Answers.push_back(Fixture("genes.nwk", kUnrootedGenes));
  form.LoadGeneTreeActionExecute();
  form.MapSpeciesActionExecute();
  ASSERT_EQ(form.WizardStep(), wsLoadSpeciesTree);
  // Cancelled: the species tree stays unused.
  form.LoadSpeciesTreeActionExecute();
  EXPECT_EQ(form.WizardStep(), wsLoadSpeciesTree);
  EXPECT_FALSE(form.Wizard().UsesSpeciesTree());
  files.Answers.push_back(Fixture("species.nwk", kUnrootedSpecies));
  form.LoadSpeciesTreeActionExecute();
  ASSERT_EQ(form.WizardStep(), wsRootGeneTree);
  // Loading the tree turns its use on, and its rooted state is recorded separately: this one has
  // three children at the top, so a rooting step for it will follow the gene tree's.
  EXPECT_TRUE(form.Wizard().UsesSpeciesTree());
  EXPECT_FALSE(form.Wizard().SpeciesTreeRooted());
  // The rooting explorer cancelled: the list exactly as before.
  TTreeList before;
  // A full copy taken before the chooser runs, so the comparison below is against the earlier
  // state and not against the list the wizard may change.
  before.Assign(*form.Wizard().GeneTreeList());
  root.Node = 0;
  form.RootGeneTreeActionExecute();
  EXPECT_EQ(form.WizardStep(), wsRootGeneTree);
  // Comparing the Newick text covers the shape and the names of the tree in one step. The cast is
  // needed because OutputNewickTree is not a const method.
  EXPECT_EQ(const_cast<TTreeList*>(form.Wizard().GeneTreeList())->OutputNewickTree(0, false, false, 0),
            before.OutputNewickTree(0, false, false, 0));
  root.Node = 1;  // humanA's branch
  form.RootGeneTreeActionExecute();
  ASSERT_EQ(form.WizardStep(), wsRootSpeciesTree);
  EXPECT_TRUE(form.Wizard().GeneTreeRooted());
  EXPECT_EQ(form.Wizard().AnalysisInfo()->GeneDupsRootIndex(), 1);
  EXPECT_TRUE(form.Wizard().GeneTreeList()->isRooted);
  // The form is never shown in this test, so isVisible would be false for each button. isVisibleTo
  // asks whether the button would appear once the form does, which makes the check meaningful.
  EXPECT_FALSE(form.Button(TGDWizardForm::bSkipRootSpTree)->isVisibleTo(&form));
  testing::SaveScreenshot(&form, "gdwizard_4_root_species_tree");
  // Leaves count from 1 in the order of the Newick text: HUMAN 1, CHIMP 2, MOUSE 3, RAT 4, FISH 5.
  root.Node = 5;  // FISH's branch
  form.RootSpeciesTreeActionExecute();
  ASSERT_EQ(form.WizardStep(), wsLaunch);
  // One call for the cancelled attempt, one for the gene tree and one for the species tree.
  EXPECT_EQ(root.Calls, 3);
  form.InferGeneDupsActionExecute();
  WaitForRun(host, 1);
  ASSERT_EQ(host.Explorers.size(), 1u);
  TAnalysisInfo* shown = host.Explorers[0]->AnalysisInfo();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->MyOriTreeList->Count(), 1);
  EXPECT_GE(shown->NumSpeciations(), 1);

  // The event browser on the result tree: its counts are the run's, and it steps through them.
  TTreeBox box;
  box.resize(520, 420);
  box.IsGeneDups = true;
  box.ShowGeneDupMarkers = box.ShowSpeciationMarkers = true;
  box.show();
  auto result = std::make_unique<TTreeList>();
  // The box takes ownership of the list it is given, while the shown analysis must keep its own,
  // so the box gets a copy.
  result->Assign(*shown->MyOriTreeList);
  ASSERT_TRUE(box.SetTreeList(std::move(result), false));
  box.RefreshTree();
  TJumpToGeneDupForm jump;
  jump.SetTree(&box);
  jump.show();
  EXPECT_EQ(jump.GeneDupCountText(), QString::number(shown->NumGeneDups()));
  EXPECT_EQ(jump.SpeciationsCountText(), QString::number(shown->NumSpeciations()));
  jump.NextSpeciationAction()->trigger();
  EXPECT_EQ(jump.StatusText(), "Focused on speciation event");
  EXPECT_EQ(jump.SpeciationsCurrentText(), "1");
  jump.NextGeneDupAction()->trigger();
  EXPECT_EQ(jump.StatusText(), "Focused on gene duplication event");
  EXPECT_EQ(jump.GeneDupCurrentText(), "1");
  QApplication::processEvents();
  testing::SaveScreenshot(&jump, "gdwizard_event_browser_result");
  testing::SaveScreenshot(&box, "gdwizard_event_browser_result_tree");
  EXPECT_TRUE(dialogs.Shown.empty()) << dialogs.Shown.front().Text;
}

TEST(GeneDupsWizard, RootedTreesSkipTheirRootingSteps) {
  FakeFileDialogs files;
  FakeUserDialogs dialogs;
  FakeCommandHost host;
  // Each row names two trees and the step expected once the species tree is loaded or skipped. A
  // tree's rooting step appears just when that tree is in use and unrooted, and the gene tree's
  // comes first: the last row stops at wsRootGeneTree, the third at wsRootSpeciesTree.
  struct TCase {
    std::string Genes, Species;  // empty species: skipped
    TGDWizardStep After;
  } cases[] = {
      {kRootedGenes, "", wsLaunch},
      {kRootedGenes, kRootedSpecies, wsLaunch},
      {kRootedGenes, kUnrootedSpecies, wsRootSpeciesTree},
      {kUnrootedGenes, kRootedSpecies, wsRootGeneTree},
  };
  for (const TCase& c : cases) {
    TGDWizardForm form(&host);
    form.Wizard().RunMapDialog = [&](TSpeciesMapDlg& dlg) { return ImportAndSave(dlg, files, Fixture("map.txt", kMap)); };
    files.Answers.push_back(Fixture("g.nwk", c.Genes));
    form.LoadGeneTreeActionExecute();
    form.MapSpeciesActionExecute();
    ASSERT_EQ(form.WizardStep(), wsLoadSpeciesTree);
    if (c.Species.empty()) {
      form.SkipSpTreeBtnClick();
    } else {
      files.Answers.push_back(Fixture("s.nwk", c.Species));
      form.LoadSpeciesTreeActionExecute();
    }
    EXPECT_EQ(form.WizardStep(), c.After) << c.Genes << " " << c.Species;
    if (c.Genes == kRootedGenes) {
      // A rooted binary tree with 7 leaves has 6 inner nodes, which makes 13.
      EXPECT_EQ(form.Wizard().GeneTreeNodes().size(), 13u);
      // The map says "Human" for humanA, yet the node holds "human": species names are in lower
      // case once they are linked to the nodes.
      EXPECT_EQ(form.Wizard().GeneTreeNodes()[0]->SpeciesName(), "human");  // linked at once, species given
    }
  }
}

TEST(GeneDupsWizard, BadTreesAndSpeciesAreRefusedWithTheirMessages) {
  FakeFileDialogs files;
  FakeUserDialogs dialogs;
  TGDWizardForm form(nullptr);
  form.Wizard().RunMapDialog = [&](TSpeciesMapDlg& dlg) { return ImportAndSave(dlg, files, Fixture("map.txt", kMap)); };
  // The brackets are never closed, so parsing fails. The wizard must show the message and stay on
  // its first step, ready for another file.
  files.Answers.push_back(Fixture("bad.nwk", "((a,b),(c;"));
  form.LoadGeneTreeActionExecute();
  EXPECT_EQ(form.WizardStep(), wsLoadGeneTree);
  ASSERT_EQ(dialogs.Shown.size(), 1u);
  EXPECT_EQ(dialogs.Shown[0].Text, "Oh no! An error has occurred: failed to parse gene tree");
  files.Answers.push_back(Fixture("genes.nwk", kUnrootedGenes));
  form.LoadGeneTreeActionExecute();
  // Before its species are mapped, the gene tree fails the species-tree check with no reason.
  files.Answers.push_back(Fixture("species.nwk", kRootedSpecies));
  // The form is at the mapping step here, so the load is called on the wizard itself to reach the
  // check out of order. The message ends after the colon because no reason is given.
  EXPECT_FALSE(form.Wizard().LoadSpeciesTree());
  EXPECT_EQ(dialogs.Shown.back().Text, "Failed to validate the provided species tree: ");
  form.MapSpeciesActionExecute();
  // Every species but fish is present. The message naming fish, and not human, also shows that
  // "Human" in the map was matched with "HUMAN" in the tree.
  files.Answers.push_back(Fixture("nofish.nwk", "((HUMAN,CHIMP),(MOUSE,RAT));"));
  form.LoadSpeciesTreeActionExecute();
  EXPECT_EQ(form.WizardStep(), wsLoadSpeciesTree);
  EXPECT_TRUE(form.StepAction(TGDWizardForm::aLoadSpeciesTree)->isEnabled());
  EXPECT_TRUE(form.Wizard().UsesSpeciesTree());  // stays set after a failed check
  EXPECT_EQ(dialogs.Shown.back().Text,
            "Failed to validate the provided species tree: A species from the gene tree is not found in the species tree: fish");
  files.Answers.push_back(Fixture("junk.nwk", "no tree here"));
  form.LoadSpeciesTreeActionExecute();
  EXPECT_EQ(dialogs.Shown.back().Text,
            "Oh no! An error has occurred: Failed to parse the species tree. Either it is not formatted correctly or the "
            "provided species names do not match those in the tree file");
}

TEST(GeneDupsWizard, StepViewTable) {
  TGDWizardForm form(nullptr);
  // One row per step, giving the single label, action and button that are live, plus the skip
  // button if the step has one. Whatever a row does not name must be inactive.
  struct TRow {
    TGDWizardStep Step;
    TGDWizardForm::TLabelIndex Label;  // ignored at wsLaunch
    TGDWizardForm::TActionIndex Action;
    TGDWizardForm::TButtonIndex Button;
    int Skip;  // -1: none
  } rows[] = {
      {wsLoadGeneTree, TGDWizardForm::lLoadGeneTree, TGDWizardForm::aLoadGeneTree, TGDWizardForm::bLoadGeneTree, -1},
      {wsLoadSpeciesTree, TGDWizardForm::lLoadSpeciesTree, TGDWizardForm::aLoadSpeciesTree, TGDWizardForm::bLoadSpeciesTree,
       TGDWizardForm::bSkipSpTree},
      {wsMapSpecies, TGDWizardForm::lMapSpecies, TGDWizardForm::aMapSpecies, TGDWizardForm::bMapSpecies, -1},
      {wsRootGeneTree, TGDWizardForm::lRootGeneTree, TGDWizardForm::aRootGeneTree, TGDWizardForm::bRootGeneTree,
       TGDWizardForm::bSkipRootGeneTree},
      {wsRootSpeciesTree, TGDWizardForm::lRootSpeciesTree, TGDWizardForm::aRootSpeciesTree, TGDWizardForm::bRootSpeciesTree,
       TGDWizardForm::bSkipRootSpTree},
      {wsLaunch, TGDWizardForm::lLoadGeneTree, TGDWizardForm::aInferGeneDups, TGDWizardForm::bLaunch, -1},
  };
  for (const TRow& r : rows) {
    form.SetWizardStep(r.Step);
    for (int l = 0; l < 5; ++l)
      EXPECT_EQ(Teal(form.StepLabel(TGDWizardForm::TLabelIndex(l))), r.Step != wsLaunch && l == r.Label) << int(r.Step);
    EXPECT_EQ(form.ActiveLabel() == nullptr, r.Step == wsLaunch);
    for (int a = 0; a < 6; ++a) EXPECT_EQ(form.StepAction(TGDWizardForm::TActionIndex(a))->isEnabled(), a == r.Action) << int(r.Step);
    for (int b = 0; b < 9; ++b) {
      const bool active = b == r.Button || b == r.Skip;
      // Picture 0 is the live button, 1 the button under the mouse and 2 the greyed one. A Skip of
      // -1 matches no button, as b starts at 0.
      EXPECT_EQ(form.ButtonPicture(TGDWizardForm::TButtonIndex(b)), active ? 0 : 2) << int(r.Step) << " button " << b;
    }
    for (int s : {TGDWizardForm::bSkipSpTree, TGDWizardForm::bSkipRootGeneTree, TGDWizardForm::bSkipRootSpTree})
      EXPECT_EQ(form.Button(TGDWizardForm::TButtonIndex(s))->isEnabled(), s == r.Skip);
  }
  // Hover: only a live button changes its picture; leaving restores it (root species tree too).
  form.show();
  form.SetWizardStep(wsRootSpeciesTree);
  QLabel* b = form.Button(TGDWizardForm::bRootSpeciesTree);
  QEvent enter(QEvent::Enter), leave(QEvent::Leave);
  // Sending the events directly avoids depending on a real mouse position, and sendEvent returns
  // after the handler has run, so the picture can be checked at once.
  QApplication::sendEvent(b, &enter);
  EXPECT_EQ(form.ButtonPicture(TGDWizardForm::bRootSpeciesTree), 1);
  QApplication::sendEvent(b, &leave);
  EXPECT_EQ(form.ButtonPicture(TGDWizardForm::bRootSpeciesTree), 0);
  // The launch button is greyed at this step, so entering it must leave picture 2 in place and not
  // switch to the hover picture.
  QApplication::sendEvent(form.Button(TGDWizardForm::bLaunch), &enter);
  EXPECT_EQ(form.ButtonPicture(TGDWizardForm::bLaunch), 2);
  QApplication::sendEvent(form.CancelLabel(), &enter);
  EXPECT_TRUE(Teal(form.CancelLabel()));
  QApplication::sendEvent(form.CancelLabel(), &leave);
  EXPECT_FALSE(Teal(form.CancelLabel()));
  // A click on a greyed button does nothing.
  FakeFileDialogs files;
  QTest::mouseClick(form.Button(TGDWizardForm::bLoadGeneTree), Qt::LeftButton);
  // The fake file dialogs were created just before the click, so an entry here could come only
  // from the greyed button.
  EXPECT_TRUE(files.Shown.empty());
  QTest::mouseClick(form.Button(TGDWizardForm::bRootSpeciesTree), Qt::LeftButton);  // live: asks the chooser
}

TEST(GeneDupsWizard, SecondClickWhileAStepRunsAndCancel) {
  FakeFileDialogs files;
  FakeUserDialogs dialogs;
  TGDWizardForm form(nullptr);
  files.Answers.push_back(Fixture("genes.nwk", kUnrootedGenes));
  form.LoadGeneTreeActionExecute();
  int opened = 0;
  // The callback runs while the mapping step is still in progress and tries to start it again,
  // once by calling the action and once by a mouse click. Both must be ignored: otherwise the
  // callback would be entered again and opened would pass 1.
  form.Wizard().RunMapDialog = [&](TSpeciesMapDlg& dlg) {
    ++opened;
    form.MapSpeciesActionExecute();  // the second click
    QTest::mouseClick(form.Button(TGDWizardForm::bMapSpecies), Qt::LeftButton);
    return ImportAndSave(dlg, files, Fixture("map.txt", kMap));
  };
  form.MapSpeciesActionExecute();
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(form.WizardStep(), wsLoadSpeciesTree);
  // The map dialog cancelled: the step stays and can be repeated.
  form.SetWizardStep(wsMapSpecies);
  form.Wizard().RunMapDialog = [](TSpeciesMapDlg&) { return 2; };
  form.MapSpeciesActionExecute();
  EXPECT_EQ(form.WizardStep(), wsMapSpecies);
  EXPECT_TRUE(form.StepAction(TGDWizardForm::aMapSpecies)->isEnabled());

  // Cancel without an opener's handler ends a window-modal showing with 3.
  QTimer::singleShot(50, &form, [&] { form.CancelActionExecute(); });
  // This call blocks in an event loop of its own, so the cancelling timer had to be started before
  // it. The timer fires inside that loop and ends it.
  EXPECT_EQ(ExecLocalModal(&form), 3);
  EXPECT_EQ(form.ModalResult(), 3);
  // With one, the handler is called and nothing else happens.
  TGDWizardForm* got = nullptr;
  // Setting the handler hands the decision to the opener: the form passes itself along and leaves
  // closing to the handler.
  form.OnWizardCancel = [&](TGDWizardForm* f) { got = f; };
  form.show();
  form.CancelActionExecute();
  EXPECT_EQ(got, &form);
}

TEST(GeneDupsWizard, FromAnExplorer) {
  TQtMainThread mainThread;
  FakeFileDialogs files;
  FakeUserDialogs dialogs;
  FakeCommandHost host;
  // Rooted, with species, its analysis counting other sequences: linked with the tree's taxa.
  {
    // The explorer is declared before the form, so it is destroyed after it and the pointer the
    // form keeps stays valid.
    FakeExplorer explorer;
    TGDWizardForm form(&host);
    // The opener picks the starting step. The tree comes with its species, so loading and mapping
    // are already done and the species tree is next.
    form.SetWizardStep(wsLoadSpeciesTree);
    form.InitFromTreeExplorer(ExplorerInfo(kRootedGenes, true, 99), &explorer);
    // The analysis claims 99 sequences, but the nodes must follow the tree: 7 leaves and 6 inner
    // nodes. Leaves fill indexes 0 to 6 in tree order, so index 6 is fishA.
    ASSERT_EQ(form.Wizard().GeneTreeNodes().size(), 13u);
    EXPECT_EQ(form.Wizard().GeneTreeNodes()[6]->Name, "fishA");
    EXPECT_EQ(form.Wizard().GeneTreeNodes()[6]->SpeciesName(), "fish");
    EXPECT_TRUE(explorer.GeneTreeRooted);
    EXPECT_EQ(form.Wizard().SpeciesMap().size(), 7u);
    testing::SaveScreenshot(&form, "gdwizard_explorer_1_load_species_tree");
    form.SkipSpTreeBtnClick();
    EXPECT_FALSE(explorer.UsedSpeciesTree);
    ASSERT_EQ(form.WizardStep(), wsLaunch);
    form.InferGeneDupsActionExecute();
    // A rooted tree goes back to the explorer it came from, so the wait watches that explorer and
    // not the host's list, which stays empty.
    EXPECT_TRUE(testing::RunEventsUntil([&] { return explorer.ResultCalls > 0; }, 60000));
    WaitForAnalysisRuns();
    EXPECT_GE(explorer.Results, 1);
    EXPECT_FALSE(explorer.Closed);
    EXPECT_TRUE(host.Explorers.empty());
  }
  // Unrooted, without species: mapped in the dialog; the explorer closes at launch, the result
  // goes to a new one.
  {
    FakeExplorer explorer;
    TGDWizardForm form(&host);
    form.SetWizardStep(wsMapSpecies);
    form.InitFromTreeExplorer(ExplorerInfo(kUnrootedGenes, false, 3), &explorer);
    testing::SaveScreenshot(&form, "gdwizard_explorer_2_map_species");
    form.Wizard().RunMapDialog = [&](TSpeciesMapDlg& dlg) { return ImportAndSave(dlg, files, Fixture("map.txt", kMap)); };
    form.MapSpeciesActionExecute();
    // The mapping made in the dialog is passed back to the explorer as well, one pair for each of
    // the 7 taxa.
    EXPECT_EQ(explorer.Pairs.size(), 7u);
    form.SkipSpTreeBtnClick();
    form.SkipRootGeneTreeBtnClick();
    form.InferGeneDupsActionExecute();
    EXPECT_TRUE(explorer.Closed);
    // Waiting for one explorer is right because the first part left the host's list empty.
    WaitForRun(host, 1);
    EXPECT_EQ(host.Explorers.size(), 1u);
  }
  EXPECT_TRUE(dialogs.Shown.empty()) << dialogs.Shown.front().Text;
}

TEST(SpeciesMapDialog, ImportSearchSaveAndCleaning) {
  FakeFileDialogs files;
  FakeUserDialogs dialogs;
  TSpeciesMapDlg dlg;
  dlg.resize(760, 460);
  dlg.SetTaxaNames({"Homo sapiens 12", "Mus musculus str. K-12", "Rattus norvegicus", "Danio rerio AB",
                    "Gallus gallus", "Xenopus laevis"});
  dlg.show();
  // The first line matches "Homo sapiens 12" despite its underscores and lower case. The second is
  // accepted in spite of its leading #, so that sign does not comment a line out. The third names
  // no taxon and must be listed in the message.
  files.Answers.push_back(Fixture("m.txt", "homo_sapiens_12=Homo  sapiens 12\n#mus musculus str. K-12=Mus musculus K-12\nnobody=x\n"));
  dlg.ImportDataActionExecute();
  ASSERT_EQ(dialogs.Shown.size(), 1u);
  EXPECT_NE(dialogs.Shown[0].Text.find("   nobody\r\n"), std::string::npos);
  EXPECT_EQ(dlg.Model().Species()[1], "Mus musculus K-12");
  // Save with a blank species stays open on that cell.
  dlg.SaveActionExecute();
  EXPECT_EQ(dialogs.Shown.back().Text, "All taxa require a species name");
  // The import filled rows 1 and 2, so the first blank species is in row 3, Rattus norvegicus.
  // Column 1 holds the species. A result of 0 below means the dialog has not been closed.
  EXPECT_EQ(dlg.Grid()->Row(), 3);
  EXPECT_EQ(dlg.Grid()->Col(), 1);
  EXPECT_EQ(dlg.result(), 0);
  // Search hit.
  dlg.SearchEdit()->setText("DANIO");
  dlg.SearchDownActionExecute();
  EXPECT_EQ(dlg.Grid()->Row(), 4);
  EXPECT_EQ(dlg.Grid()->Col(), 0);
  QApplication::processEvents();
  testing::SaveScreenshot(&dlg, "gdwizard_species_map_search");
  // Select All, Copy.
  dlg.SelectAllActionExecute();
  dlg.CopyActionExecute();
  // rfind with position 0 tests for a prefix: the copied text must begin with the header row, its
  // columns separated by a tab.
  EXPECT_EQ(Clipboard().GetText().rfind("Taxon\tSpecies\r\n", 0), 0u);
  EXPECT_NE(Clipboard().GetText().find("Xenopus laevis"), std::string::npos);
  // Paste into the taxon column is refused.
  dlg.Grid()->SetSelection(QRect(0, 1, 1, 1));
  Clipboard().SetText("x");
  dlg.PasteActionExecute();
  EXPECT_EQ(dialogs.Shown.back().Text, "Taxa names cannot be edited here");
  // Fill all from taxa, then clean: nothing selected -> all rows.
  dialogs.Answers.push_back(mrYes);  // overwrite
  dlg.CopyAllToRightActionExecute();
  EXPECT_EQ(dlg.Model().Species()[3], "Danio rerio AB");
  // Selects just a header cell, which does not count as a selection of names; the dialog therefore
  // offers to edit all of them.
  dlg.Grid()->SetSelection(QRect(0, 0, 1, 1));
  dialogs.Answers.push_back(mrYes);  // "Nothing is selected. Edit all species names?"
  dlg.CleanSpeciesNamesActionExecute();
  EXPECT_EQ(dialogs.Shown.back().Text, "Nothing is selected. Edit all species names?");
  TCleanSpNamesDlg* clean = dlg.CleanDialog();
  ASSERT_TRUE(clean->isVisible());
  // Bad values first: nothing changes.
  clean->MaxTokensBox()->setChecked(true);
  clean->MaxTokensEdit()->setText("0");
  clean->ApplyActionExecute();
  EXPECT_EQ(dialogs.Shown.back().Text, "To use the max tokens option, please provide a positive integer value");
  // The import and the copy have already changed names, yet the flag is false: it tells about
  // edits made by the cleaning, which Done later asks about.
  EXPECT_FALSE(dlg.Model().Modified());
  clean->MaxTokensEdit()->setText("2");
  clean->NumericBox()->setChecked(true);
  clean->ApplyActionExecute();
  // With both options on, "Homo sapiens 12" loses "12" and "Mus musculus str. K-12" is cut to its
  // first two words.
  EXPECT_EQ(dlg.Model().Species()[0], "Homo sapiens");
  EXPECT_EQ(dlg.Model().Species()[1], "Mus musculus");
  EXPECT_TRUE(dlg.Model().Modified());
  QApplication::processEvents();
  testing::SaveScreenshot(&dlg, "gdwizard_species_map_cleaned");
  testing::SaveScreenshot(clean, "gdwizard_clean_species_names");
  {
    // The cleaning window beside the map it cleans, as the user sees the two.
    const QPixmap map = dlg.grab(), window = clean->grab();
    // Wide enough for both pictures with a 12 pixel gap, which the grey fill leaves visible.
    QPixmap both(map.width() + window.width() + 12, std::max(map.height(), window.height()));
    both.fill(Qt::darkGray);
    QPainter p(&both);
    p.drawPixmap(0, 0, map);
    p.drawPixmap(map.width() + 12, 20, window);
    // The painter must release the pixmap before it is saved.
    p.end();
    both.save(QString(ORVA_BINARY_DIR) + "/screenshots/gdwizard_species_map_with_cleaning.png");
  }
  // A bad regex: the message with the library's reason, names untouched.
  clean->MaxTokensBox()->setChecked(false);
  clean->NumericBox()->setChecked(false);
  clean->RegexBox()->setChecked(true);
  clean->RegexEdit()->setText("(a");
  const TStringList kept = dlg.Model().Species();
  clean->ApplyActionExecute();
  EXPECT_EQ(dialogs.Shown.back().Text.rfind("Oh no! An error occurred: missing closing parenthesis", 0), 0u);
  EXPECT_EQ(dlg.Model().Species(), kept);
  // Revert, then Done asks nothing.
  clean->RevertActionExecute();
  // Revert returns to the names as they stood when the cleaning began, which is the copied taxon
  // name and not the imported "Mus musculus K-12".
  EXPECT_EQ(dlg.Model().Species()[1], "Mus musculus str. K-12");
  const size_t shown = dialogs.Shown.size();
  clean->DoneActionExecute();
  EXPECT_EQ(dialogs.Shown.size(), shown);
  EXPECT_FALSE(clean->isVisible());
  // A partial selection asks "Selected" or "All".
  dlg.Grid()->SetSelection(QRect(QPoint(1, 2), QPoint(1, 2)));
  dialogs.ButtonAnswers.push_back(1);
  dlg.CleanSpeciesNamesActionExecute();
  ASSERT_EQ(dialogs.Questions.size(), 1u);
  EXPECT_EQ(dialogs.Questions[0].Buttons.front().first, "Selected");
  // The window is reused and keeps its boxes from the last time, so each one is set explicitly.
  // With the numeric option alone, "Mus musculus str. K-12" loses "K-12", which contains digits,
  // and keeps "str.".
  clean->NumericBox()->setChecked(true);
  clean->RegexBox()->setChecked(false);
  clean->MaxTokensBox()->setChecked(false);
  clean->ApplyActionExecute();
  // Grid row 2 is index 1 here, because the header takes row 0 and the returned rows count the
  // taxa from 0.
  EXPECT_EQ(dlg.SelectedRows(), (std::vector<int>{1}));
  EXPECT_EQ(dlg.Model().Species()[1], "Mus musculus str.");
  dialogs.Answers.push_back(mrNo);  // "Save these changes?" No: reverted
  clean->DoneActionExecute();
  EXPECT_EQ(dialogs.Shown.back().Text, "One or more species names have been modified. Save these changes?");
  EXPECT_EQ(dlg.Model().Species()[1], "Mus musculus str. K-12");
}

TEST(JumpToGeneDupForm, StepsThroughTheEvents) {
  FakeUserDialogs dialogs;
  auto list = std::make_unique<TTreeList>();
  ASSERT_TRUE(list->ImportFromNewick("(((a,b),(c,d)),((e,f),(g,h)));", nullptr));
  TTreeBox box;
  box.resize(500, 400);
  box.show();
  ASSERT_TRUE(box.SetTreeList(std::move(list), false));
  box.RefreshTree();
  TJumpToGeneDupForm form;
  form.SetTree(&box);
  std::vector<int> jumped;
  form.OnJumpToNode = [&](int node) { jumped.push_back(node); };
  // No node focused, no marks.
  form.show();
  EXPECT_EQ(form.GeneDupCountText(), "0");
  EXPECT_EQ(form.SpeciationsCountText(), "-");
  // With no speciation marked, the count is a dash and stepping is disabled. The duplication
  // actions stay enabled at 0 and answer with a message, worded differently for next and previous.
  EXPECT_FALSE(form.NextSpeciationAction()->isEnabled());
  EXPECT_EQ(form.GeneDupCurrentText(), "-");
  EXPECT_EQ(form.SpeciationsCurrentText(), "-");
  EXPECT_TRUE(form.StatusText().isEmpty());
  form.NextGeneDupAction()->trigger();
  EXPECT_EQ(dialogs.Shown.back().Text, "Oops! No gene duplications found in the tree");
  form.PrevGeneDupAction()->trigger();
  EXPECT_EQ(dialogs.Shown.back().Text, "Oops! No gene duplication events found in the tree");
  // Two duplications and a speciation.
  std::vector<int> dups;
  for (const char* t : {"a", "e"}) {
    // The mark goes on the parent of the named leaf: the (a,b) pair for "a" and the (e,f) pair for
    // "e". The speciation below is put on the (c,d) pair.
    TNode* n = box.Node(box.FindOTUIndex(t))->Anc;
    n->IsGeneDuplication = true;
    dups.push_back(n->Index);
  }
  box.Node(box.FindOTUIndex("c"))->Anc->IsSpeciation = true;
  // The form visits events in order of node index, so the expected list is sorted the same way and
  // does not depend on how the pairs were numbered.
  std::sort(dups.begin(), dups.end());
  // The marks were set directly on the nodes, behind the form's back. Showing it again makes it
  // count them anew.
  form.hide();
  form.show();
  EXPECT_EQ(form.GeneDupCountText(), "2");
  EXPECT_EQ(form.SpeciationsCountText(), "1");
  EXPECT_TRUE(form.NextSpeciationAction()->isEnabled());
  form.NextGeneDupAction()->trigger();
  EXPECT_EQ(form.GeneDupCurrentText(), "1");
  EXPECT_EQ(form.StatusText(), "Focused on gene duplication event");
  EXPECT_EQ(form.SpeciationsCurrentText(), "-");
  form.NextGeneDupAction()->trigger();
  form.NextGeneDupAction()->trigger();  // after the last: the first
  // Three steps over two events give the first, the second and the first again, so the position
  // shown next is 1 and not 3.
  EXPECT_EQ(jumped, (std::vector<int>{dups[0], dups[1], dups[0]}));
  EXPECT_EQ(form.GeneDupCurrentText(), "1");
  form.NextSpeciationAction()->trigger();
  EXPECT_EQ(form.StatusText(), "Focused on speciation event");
  // One kind of event is focused at a time: moving to a speciation clears the duplication
  // position, while the totals remain.
  EXPECT_EQ(form.GeneDupCurrentText(), "-");
  EXPECT_EQ(form.SpeciationsCurrentText(), "1");
  QApplication::processEvents();
  testing::SaveScreenshot(&form, "gdwizard_event_browser");
  form.QuitAction()->trigger();
  EXPECT_FALSE(form.isVisible());
}

}  // namespace
}  // namespace orva
