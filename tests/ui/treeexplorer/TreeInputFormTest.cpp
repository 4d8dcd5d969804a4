/*
 * Runs the tree input dialog through its public members: the names of the active data go in, a
 * Newick file is opened, and the tests read back the name rows, the mapping held by the tree box,
 * the messages shown and the pruned Newick text. The fixture writes the files and builds the
 * dialogs; one helper reads the pairing from the data side, another finds a taxon's number on the
 * tree side. Questions and messages go to a scripted FakeUserDialogs shared by the whole test, so
 * answers must be set before the step that asks, and its records must be emptied before they are
 * counted anew.
 */
#include "ui/treeexplorer/MTreeInputForm.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QListWidget>
#include <QMimeData>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/EOrvaError.h"
#include "core/OrvaConsts.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"
#include "tree/TNode.h"
#include "ui/treedraw/TTreeEditBox.h"
#include "ui/treeexplorer/MTreeInputFactory.h"

namespace orva {
namespace {

using testing::FakeUserDialogs;

// Dialogs and Dir outlive the forms: a form is a local of the test body, so it is gone before
// TearDown removes the directory and before the fixture destroys Dialogs.
class TreeInputFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side apart. Tests of one process share
    // the name, which works because each TearDown removes the directory before the next SetUp.
    Dir = std::filesystem::temp_directory_path() / ("orva_treeinput_" + std::to_string(::getpid()));
    std::filesystem::create_directories(Dir);
  }
  void TearDown() override {
    // HistoryRestoresTheTreeBeforeAnEdit turns this global on. Resetting it here covers the case
    // where a failed ASSERT leaves the test body early.
    IsDeveloper = false;
    std::filesystem::remove_all(Dir);
  }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = (Dir / name).string();
    // The stream is a temporary, so the text is flushed and the file closed before the path is
    // returned. Writing a name again replaces the old text, which lets Form reuse t.nwk within a
    // test.
    std::ofstream(path) << text;
    return path;
  }
  // A dialog over Names with the tree of Newick opened as the caller opens it.
  std::unique_ptr<TTreeInputForm> Form(const TStringList& names, const std::string& newick, bool topologyOnly = false) {
    auto form = std::make_unique<TTreeInputForm>();
    form->TopologyOnly = topologyOnly;
    // A fixed seed keeps the random trees made by the start question the same from run to run.
    form->SetRandomSeed(85);
    form->SetActiveDataNames(names);
    // The data names are set first so that they are there to be matched when the tree is opened.
    // An empty newick opens nothing and leaves the dialog to its start question.
    if (!newick.empty()) form->OpenTreeFile(Write("t.nwk", newick));
    return form;
  }
  // Looks the data name up in column 0 and returns the taxon beside it in column 1. Empty text
  // means a row without a taxon; "<no row>" means the name is not listed at all, for example
  // because a filter took it out. With duplicate data names the first row counts.
  static std::string Row(const TTreeInputForm& f, const std::string& data) {
    for (int i = 0; i < f.NameList->topLevelItemCount(); ++i)
      if (f.NameList->topLevelItem(i)->text(0).toStdString() == data) return f.NameList->topLevelItem(i)->text(1).toStdString();
    return "<no row>";
  }
  // The tree box numbers taxa from 1 while TaxonNames is indexed from 0, so the name at index 2
  // gives 3. A missing name gives -1, which no taxon has, so tests can also use it to prove that a
  // taxon is gone.
  static int Otu(const TTreeInputForm& f, const std::string& name) {
    const auto& names = f.Tree->TaxonNames();
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return static_cast<int>(i) + 1;
    return -1;
  }
  std::filesystem::path Dir;
  FakeUserDialogs Dialogs;
};

TEST_F(TreeInputFormTest, StartQuestionChoices) {
  struct Case {
    bool TopologyOnly;
    TStringList Data;
    int Answer;
    // An empty optional stands for leaving the input box without an answer. In the fifth case this
    // comes after the refused 0 and ends the asking with no tree made.
    std::vector<std::optional<std::string>> Inputs;
    int Taxa;               // taxa of the tree made, 0 for none
    TStringList FirstNames;  // its first taxon names
    bool Matched;
  };
  // 1001 makes a tree of the first two data names, 1002 a larger one, and 1003 cancels. With 1002
  // the topology editor asks for a count, while the input dialog takes all its data names without
  // asking. The first row shows the limits: 0, 16001 and x are each asked again and 16000 passes.
  // In the second row 8 taxa meet 5 names, so Taxon 6 to Taxon 8 fill the rest.
  const Case cases[] = {
      {true, {}, 1002, {"0", "16001", "x", "16000"}, 16000, {"Taxon 1", "Taxon 2"}, false},
      {true, {"a", "b", "c", "d", "e"}, 1002, {"8"}, 8, {"a", "b", "c", "d", "e", "Taxon 6", "Taxon 7", "Taxon 8"}, false},
      {false, {"Homo sapiens", "Pan", "Gorilla"}, 1001, {}, 2, {"Homo sapiens", "Pan"}, true},
      {false, {"Homo sapiens", "Pan", "Gorilla"}, 1002, {}, 3, {"Homo sapiens", "Pan", "Gorilla"}, true},
      {true, {}, 1002, {"0", std::nullopt}, 0, {}, false},
      {false, {"a", "b"}, 1003, {}, 0, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Answer);
    // Dialogs is shared by all cases, so the questions and inputs of the case before must go or
    // the counts below would add up.
    Dialogs.Questions.clear();
    Dialogs.Inputs.clear();
    Dialogs.ButtonAnswers = {c.Answer};
    // The answers must be in place before show(), which asks the start question and, where needed,
    // the number of taxa.
    Dialogs.InputAnswers.assign(c.Inputs.begin(), c.Inputs.end());
    auto form = Form(c.Data, "", c.TopologyOnly);
    form->show();
    ASSERT_EQ(Dialogs.Questions.size(), 1u);
    EXPECT_EQ(Dialogs.Questions[0].Text, "How would you like to edit a tree:");
    // As many prompts as scripted answers: each refused entry brings one more prompt and the
    // accepted one ends them, which makes four in the first case.
    EXPECT_EQ(Dialogs.Inputs.size(), c.Inputs.size());
    for (const auto& input : Dialogs.Inputs) EXPECT_EQ(input.Caption, "Number of taxa needed");
    // Fatal on purpose, because the lines below index TaxonNames by the expected count.
    ASSERT_EQ(form->Tree->NoOfOTUs(), c.Taxa);
    for (std::size_t i = 0; i < c.FirstNames.size(); ++i) EXPECT_EQ(form->Tree->TaxonNames()[i], c.FirstNames[i]);
    if (c.Taxa == 16000) {
      EXPECT_EQ(form->Tree->TaxonNames().back(), "Taxon 16000");
    }
    if (c.Taxa > 0) {
      EXPECT_EQ(form->TreeFileName, kRandomTreeSource);
    }
    // Matched sits in the loop condition, so the loop does nothing for trees whose taxa are not
    // tied to data names. GetMappedName counts from 1, TaxonNames from 0.
    for (int i = 1; i <= c.Taxa && c.Matched; ++i) EXPECT_EQ(form->Tree->GetMappedName(i), form->Tree->TaxonNames()[i - 1]);
    EXPECT_EQ(form->windowTitle().endsWith(c.TopologyOnly ? ": Tree Topology Editor" : ": Tree Input Dialog"), true);
    if (c.Answer == 1003) {
      EXPECT_TRUE(form->Cancelled());
      // The cancelled state can be read right after show(), but hiding the window may need the
      // event loop, so events run until it is gone or the limit is reached.
      EXPECT_TRUE(testing::RunEventsUntil([&] { return !form->isVisible(); }, 5000));
    }
    if (c.TopologyOnly && c.Taxa == 8) {
      EXPECT_FALSE(form->NameList->isVisibleTo(form.get()));
      QApplication::processEvents();
      testing::SaveScreenshot(form.get(), "treeinput_topology_editor");
    }
  }
}

TEST_F(TreeInputFormTest, AutomaticMatchingShowsTheTreeNames) {
  // Matching ignores case and takes an underscore or hyphen like a blank, so PAN-troglodytes pairs
  // with "Pan troglodytes". It needs the whole name: "a" does not pair with 'a=b', although that
  // taxon begins with it.
  const TStringList data{"Homo sapiens", "abc", "a", "Pan troglodytes", "Gorilla"};
  auto form = Form(data, "(((Homo_sapiens:1,ABC:2):1,'a=b':1):1,(PAN-troglodytes:2,Extra_taxon:3):1);");
  EXPECT_EQ(Row(*form, "Homo sapiens"), "Homo sapiens");  // the reader's spelling of the tree name
  EXPECT_EQ(Row(*form, "abc"), "ABC");
  EXPECT_EQ(Row(*form, "a"), "");
  EXPECT_EQ(Row(*form, "Pan troglodytes"), "PAN-troglodytes");
  EXPECT_EQ(form->Tree->GetMappedName(Otu(*form, "a=b")), kUnmappedName);
  EXPECT_EQ(form->Tree->GetMappedName(Otu(*form, "Extra taxon")), kUnmappedName);
  EXPECT_FALSE(form->AllActiveNamesMatched());
  form->resize(900, 500);
  // The same tree again, now handed over as the file to open, so that show() finds one waiting.
  form->SetTreeFileToOpen(Write("t2.nwk", "(((Homo_sapiens:1,ABC:2):1,'a=b':1):1,(PAN-troglodytes:2,Extra_taxon:3):1);"));
  Dialogs.ButtonAnswers.clear();
  form->show();
  EXPECT_TRUE(Dialogs.Questions.empty());  // a file to open skips the start question
  QApplication::processEvents();
  EXPECT_FALSE(form->ActionToggleHistory->isVisible());
  EXPECT_FALSE(form->AdvancedMapBtn->isVisibleTo(form.get()));
  testing::SaveScreenshot(form.get(), "treeinput_dialog_unmatched");
  // Unmatched taxa are drawn in the edit box's default highlight colour, light blue.
  EXPECT_EQ(form->Tree->HighlightColor(), RGBToColor(0xA6, 0xCA, 0xF0));
  const QImage shot = form->Tree->grab().toImage();
  // Each comparison adds 0 or 1, which counts the pixels of exactly this colour. Their number
  // depends on font and layout, so one is enough.
  int lightBlue = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) lightBlue += shot.pixelColor(x, y) == QColor(0xA6, 0xCA, 0xF0);
  EXPECT_GT(lightBlue, 0);
  // The mapped tree leaves out the taxa without a data name. Of the five taxa "a=b" and "Extra
  // taxon" go, so three remain, and Pruned() tells the caller that something was cut.
  const std::string newick = form->GetMappedNewickTree();
  EXPECT_TRUE(form->Pruned());
  TTreeList list;
  ASSERT_TRUE(list.ImportFromNewick(newick, nullptr));
  EXPECT_EQ(list.NoOfOTUs(), 3);
}

TEST_F(TreeInputFormTest, MatchingErrorsAndBadInputLeaveTheWindowUsable) {
  // The duplicate is on the data side, and the message gives the repeated name once.
  auto dup = Form({"Pan", "Homo sapiens", "Homo sapiens"}, "((Homo_sapiens,Pan),(Gorilla,Pongo));");
  ASSERT_FALSE(Dialogs.Shown.empty());
  EXPECT_EQ(Dialogs.Shown.back().Text, "Duplicate names found: Homo sapiens");

  struct Case {
    const char* Label;
    std::string File;
    // An empty Starts selects the missing-file case, whose message is compared whole because it
    // contains the path. The other messages are compared by their beginning, since more text may
    // follow.
    const char* Starts;
  };
  const Case cases[] = {
      {"missing", (Dir / "none.nwk").string(), ""},
      {"no tree", Write("empty.nwk", "just some words\n"), "There was an error reading in the newick tree.  Please inspect the input tree file."},
      {"malformed", Write("bad.nwk", "((a,b),(c;"), "There was an error reading in the newick tree.  Please inspect the input tree file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    Dialogs.Shown.clear();
    // Each case begins with a good tree of three taxa, so the 0 found after the failed opening
    // proves that the old tree was removed and not merely that none was loaded.
    auto form = Form({"a", "b", "c"}, "((a:1,b:1):1,c:1);");
    ASSERT_EQ(form->Tree->NoOfOTUs(), 3);
    form->OpenTreeFile(c.File);
    // The reader may ask first about a missing semicolon; the window's message comes last.
    ASSERT_FALSE(Dialogs.Shown.empty());
    const std::string& text = Dialogs.Shown.back().Text;
    if (*c.Starts)
      EXPECT_EQ(text.rfind(c.Starts, 0), 0u) << text;
    else
      EXPECT_EQ(text, c.File + " does not exist.");
    EXPECT_EQ(form->Tree->NoOfOTUs(), 0);
    EXPECT_EQ(form->Matcher.ActiveNames.Count(), 3);  // the data names stay
    // A good file opened in the same window shows that the failure left nothing behind, and that
    // the kept data names are matched again.
    form->OpenTreeFile(Write("good.nwk", "((a:1,b:1):1,c:1);"));
    EXPECT_EQ(form->Tree->NoOfOTUs(), 3);
    EXPECT_TRUE(form->AllActiveNamesMatched());
  }
  Dialogs.Shown.clear();
  auto form = Form({"a", "b", "c"}, "((a:1,b:1):1,c:1);");
  // Neither path needs to exist: the number of files is refused before one is opened, so there is
  // a single message and the loaded tree stays.
  form->OpenDroppedFiles({"x.nwk", "y.nwk"});
  ASSERT_EQ(Dialogs.Shown.size(), 1u);
  EXPECT_EQ(Dialogs.Shown[0].Text, "You may only drag and drop 1 tree file at a time.");
  EXPECT_EQ(form->Tree->NoOfOTUs(), 3);

  // "a" is the one name found on both sides. Pruning x and y would leave a single taxon, which is
  // no tree, so the call throws instead of returning text.
  auto few = Form({"a", "z"}, "((a:1,x:1):1,y:1);");
  try {
    few->GetMappedNewickTree();
    FAIL() << "a tree of one data taxon was handed back";
  } catch (const EOrvaError& e) {
    EXPECT_NE(e.Message().find("x"), std::string::npos) << e.Message();
  }
}

TEST_F(TreeInputFormTest, OkAsksAboutMissingNamesAndCleansTheSourceName) {
  struct Case {
    const char* Source;
    const char* Cleaned;
  };
  // Two endings are cut from the source name when OK is accepted: the " (edited)" mark and a "::"
  // with a number.
  for (const Case& c : {Case{"file.nwk (edited)", "file.nwk"}, Case{"file.nwk::3", "file.nwk"}}) {
    auto form = Form({"a", "b", "c", "d", "e"}, "((a:1,b:1):1,c:1);");
    // Set after Form has opened its file, so that the opening cannot replace it.
    form->TreeFileName = c.Source;
    Dialogs.Shown.clear();
    // No must leave the dialog as it was: not accepted and with no dropped names recorded. The
    // same form is then accepted with Yes, and d and e, the two of five names without a taxon, are
    // reported.
    Dialogs.Answers = {mrNo};
    form->OkClick();
    ASSERT_EQ(Dialogs.Shown.size(), 1u);
    EXPECT_EQ(Dialogs.Shown[0].Text.rfind("2 names in the active data are not included in the tree.", 0), 0u);
    EXPECT_NE(form->result(), QDialog::Accepted);
    EXPECT_FALSE(form->HasDroppedActiveNames());
    Dialogs.Answers = {mrYes};
    form->OkClick();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(form->DroppedActiveNames(), (TStringList{"d", "e"}));
    EXPECT_EQ(form->TreeFileName, c.Cleaned);
  }
  // Four names against three taxa leave one missing, which switches the message to its singular
  // wording.
  auto one = Form({"a", "b", "c", "d"}, "((a:1,b:1):1,c:1);");
  Dialogs.Shown.clear();
  Dialogs.Answers = {mrYes};
  one->OkClick();
  ASSERT_EQ(Dialogs.Shown.size(), 1u);
  EXPECT_EQ(Dialogs.Shown[0].Text,
            "1 name in the active data is not included in the tree. Continue without using sequence data for that name?");
}

TEST_F(TreeInputFormTest, DroppingDataNamesOnTaxaAndNodes) {
  auto form = Form({"a", "b", "c", "d", "e"}, "(((a:1,x:1):1,b:1):1,(c:1,y:1):1);");
  // On a taxon held by another data name: the taxon moves.
  form->Tree->FocusOnName(Otu(*form, "c"));
  // DropDataName acts on whatever has the focus in the tree, so the focus has to be set before
  // each drop.
  form->DropDataName("d");
  EXPECT_EQ(Row(*form, "d"), "c");
  EXPECT_EQ(Row(*form, "c"), "");
  EXPECT_TRUE(form->TreeEdited);
  // On an internal node: a user-added taxon next to it.
  const int internal = form->Tree->NoOfOTUs() + 2;
  form->Tree->FocusOnNode(internal);
  form->DropDataName("e");
  ASSERT_GT(Otu(*form, "<user added>-0"), 0);
  EXPECT_EQ(Row(*form, "e"), "<user added>-0");
  EXPECT_EQ(form->Tree->GetMappedName(Otu(*form, "<user added>-0")), "e");
  // A row that already has a taxon is not added again; a user-added taxon is not remapped.
  Dialogs.Shown.clear();
  form->Tree->FocusOnNode(internal);
  form->DropDataName("e");
  ASSERT_EQ(Dialogs.Shown.size(), 1u);
  EXPECT_EQ(Dialogs.Shown[0].Text, "Sorry, you may not add this OTU since it already has an association.");
  form->Tree->FocusOnName(Otu(*form, "<user added>-0"));
  form->DropDataName("c");
  // Shown is not cleared between the two refusals, so the second message is entry 1.
  ASSERT_EQ(Dialogs.Shown.size(), 2u);
  EXPECT_EQ(Dialogs.Shown[1].Text, "Sorry, OTUs added by the user can not be remapped.");
  EXPECT_EQ(Row(*form, "c"), "");
  EXPECT_EQ(Row(*form, "e"), "<user added>-0");
}

TEST_F(TreeInputFormTest, DataRowsDraggedOntoATaxonAndANode) {
  auto form = Form({"a", "b", "c", "d"}, "((a:1,b:1):1,(c:1,x:1):1);");
  form->resize(900, 500);
  form->SetTreeFileToOpen(Write("same.nwk", "((a:1,b:1):1,(c:1,x:1):1);"));
  form->show();
  QApplication::processEvents();
  // Rows of 80 pixels keep the drop targets well apart compared with the 10 pixels within which a
  // node takes a drop.
  form->Tree->SetPixelsPerOTU(80);
  form->Tree->RefreshTree();
  // Positions in this test are picture coordinates, while events need viewport coordinates; dragTo
  // subtracts this offset.
  const QPoint scroll(form->Tree->ScrollX(), form->Tree->ScrollY());
  // Sends enter, move and drop in the order of a real drag and returns whether the move was
  // accepted, which is where a target is refused. The drop is sent even after a refusal, so the
  // row checked afterwards shows that it changed nothing.
  auto dragTo = [&](const std::string& data, QPoint at) {
    QMimeData mime;
    mime.setData(kDataNameMimeType, QByteArray::fromStdString(data));
    QDragEnterEvent enter(at - scroll, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form->Tree->viewport(), &enter);
    QDragMoveEvent move(at - scroll, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form->Tree->viewport(), &move);
    QDropEvent drop(QPointF(at - scroll), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form->Tree->viewport(), &drop);
    return move.isAccepted();
  };
  // Within 10 pixels of the node that joins a and b: a new taxon beside it.
  // Nodes are placed from taxon a's label, which begins a blank's width right of its node.
  const TNode* a = form->Tree->Node(Otu(*form, "a"));
  const TNode* ab = a->Anc;
  QRect label;
  form->Tree->GetOTUNamePosition(a->Index, label);
  // Goes from the label's corner back to a's node: 4 pixels left and half the font height plus 2
  // down. The font height can be negative, hence abs; a height of -12 gives 12 / 2 + 2 = 8 pixels.
  const QPoint aPoint = label.topLeft() + QPoint(-4, std::abs(form->Tree->OTU_Font().Height) / 2 + 2);
  // The step from a to its parent is taken in layout coordinates. Being a difference, it needs no
  // margins, which the starting point already contains.
  EXPECT_TRUE(dragTo("d", aPoint + QPoint(ab->X - a->X, ab->Y - a->Y)));
  EXPECT_EQ(Row(*form, "d"), "<user added>-0");
  EXPECT_EQ(form->Tree->NoOfOTUs(), 5);
  // On the name of x: c's taxon goes to x.
  QRect name;
  // Read only now, because the taxon just added gave the tree another row and may have moved the
  // name of x.
  form->Tree->GetOTUNamePosition(Otu(*form, "x"), name);
  EXPECT_TRUE(dragTo("c", name.topLeft() + QPoint(4, 4)));
  EXPECT_EQ(Row(*form, "c"), "x");
  EXPECT_EQ(form->Tree->GetMappedName(Otu(*form, "c")), kUnmappedName);
  // Far from everything the drop is refused.
  EXPECT_FALSE(dragTo("b", QPoint(2, 2)));
  EXPECT_EQ(Row(*form, "b"), "b");
}

TEST_F(TreeInputFormTest, ManualResizeFollowsTheDragAndEndsWithIt) {
  auto form = Form({"a", "b", "c"}, "((a:1,b:1):1,c:1);");
  form->show();
  QApplication::processEvents();
  form->EnterResizeMode();
  ASSERT_TRUE(form->IsResizeMode());
  EXPECT_FALSE(form->Tree->EditEnabled);
  const int rows = form->Tree->PixelsPerOTU(), width = form->Tree->TreeWidth();
  QWidget* v = form->Tree->viewport();
  // Follows Qt's rule for mouse events: a move has no button of its own, only the held ones, and a
  // release no longer lists the released button among those held.
  auto send = [v](QEvent::Type type, QPoint p, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(p), v->mapToGlobal(QPointF(p)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  buttons, Qt::NoModifier);
    QApplication::sendEvent(v, &e);
  };
  send(QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton);
  send(QEvent::MouseMove, QPoint(140, 140), Qt::LeftButton);
  // From y 100 to 140 is 40 pixels, and 40 / 4 = 10 more per row. The width takes the full 40
  // pixels of the horizontal distance.
  EXPECT_EQ(form->Tree->PixelsPerOTU(), rows + 10);  // (y0 - y) div 4 pixels less per row
  EXPECT_EQ(form->Tree->TreeWidth(), width + 40);
  send(QEvent::MouseButtonRelease, QPoint(140, 140), Qt::NoButton);
  EXPECT_FALSE(form->IsResizeMode());
  EXPECT_TRUE(form->Tree->EditEnabled);
}

TEST_F(TreeInputFormTest, ChooserStatesAndOwnership) {
  auto form = Form({"a", "b", "c"}, "((a:1,b:1):1,(c:1,x:1):1);");
  form->resize(900, 500);
  form->SetTreeFileToOpen(Write("same.nwk", "((a:1,b:1):1,(c:1,x:1):1);"));
  form->show();
  QApplication::processEvents();
  form->ShowTreeNameChooser(0);  // row "a"
  ASSERT_TRUE(form->Chooser->isVisible());
  ASSERT_EQ(form->Chooser->count(), 4);
  // One state per taxon in the order a, b, c, x: checked for the row's own taxon, partially
  // checked for taxa held by other data names, unchecked for a free one.
  EXPECT_EQ(form->ChooserStates, (std::vector<int>{Qt::Checked, Qt::PartiallyChecked, Qt::PartiallyChecked, Qt::Unchecked}));
  testing::SaveScreenshot(form.get(), "treeinput_chooser_open");
  // Taking "b" from its data name asks first; No leaves everything.
  Dialogs.Answers = {mrNo};
  // Setting the state sets off the same reaction as a user's tick. After No the item must go back
  // to partially checked, or the list would show an ownership that does not exist.
  form->Chooser->item(1)->setCheckState(Qt::Checked);
  EXPECT_EQ(Row(*form, "b"), "b");
  EXPECT_EQ(form->Chooser->item(1)->checkState(), Qt::PartiallyChecked);
  Dialogs.Answers = {mrYes};
  // With Yes the taxon changes hands: row "a" gives up its old taxon for "b", row "b" is left
  // empty, and the chooser closes by itself.
  form->Chooser->item(1)->setCheckState(Qt::Checked);
  EXPECT_EQ(Row(*form, "a"), "b");
  EXPECT_EQ(Row(*form, "b"), "");
  EXPECT_FALSE(form->Chooser->isVisible());
  // Unchecking lets the taxon go.
  form->ShowTreeNameChooser(0);
  form->Chooser->item(1)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(Row(*form, "a"), "");
  EXPECT_EQ(form->Tree->GetMappedName(Otu(*form, "b")), kUnmappedName);
}

TEST_F(TreeInputFormTest, FilterCheckBoxes) {
  auto form = Form({"d1", "a", "d2", "b", "d3"}, "((a:1,b:1):1,(x:1,y:1):1);");
  // a and b are matched on opening, so the three d rows remain.
  form->ShowOnlyUnmappedCheck->click();
  EXPECT_EQ(form->NameList->topLevelItemCount(), 3);
  form->Tree->FocusOnName(Otu(*form, "x"));
  form->DropDataName("d2");
  EXPECT_EQ(form->NameList->topLevelItemCount(), 2);  // the mapped row leaves the view
  form->ShowOnlyUnmappedCheck->click();
  ASSERT_EQ(form->NameList->topLevelItemCount(), 5);
  // The rows come back in the order of the data, not with the hidden ones appended at the end.
  QStringList order;
  for (int i = 0; i < 5; ++i) order << form->NameList->topLevelItem(i)->text(0);
  EXPECT_EQ(order, (QStringList{"d1", "a", "d2", "b", "d3"}));
  EXPECT_FALSE(form->Tree->ShowMappedTreeNames);
  form->HideMappedCheck->click();
  EXPECT_TRUE(form->Tree->ShowMappedTreeNames);
}

TEST_F(TreeInputFormTest, HistoryRestoresTheTreeBeforeAnEdit) {
  IsDeveloper = true;
  auto form = Form({"a", "b", "c", "d", "e"}, "(((a:1,b:1):1,c:1):1,(d:1,e:1):1);");
  auto removeTaxon = [&](const std::string& name) {
    form->Tree->FocusOnName(Otu(*form, name));
    // QAction::trigger does nothing on a disabled action, so the action is enabled by hand.
    form->ActionRemoveOTU->setEnabled(true);
    form->ActionRemoveOTU->trigger();
  };
  removeTaxon("a");
  removeTaxon("b");
  removeTaxon("c");
  ASSERT_EQ(form->History.size(), 3u);
  ASSERT_EQ(form->HistoryList->count(), 3);
  EXPECT_EQ(form->HistoryList->item(0)->text().startsWith("A taxon was deleted at "), true);
  EXPECT_EQ(form->Tree->NoOfOTUs(), 2);
  // An entry holds the tree as it was before its edit. Entry 1 was stored after "a" went and
  // before "b" did, so 5 - 1 = 4 taxa return along with b's mapping. The restored entry and those
  // after it leave the history, and one remains.
  form->RestoreHistoryEntry(1);  // the tree before "b" went
  EXPECT_EQ(form->Tree->NoOfOTUs(), 4);
  EXPECT_EQ(Otu(*form, "a"), -1);
  EXPECT_GT(Otu(*form, "b"), 0);
  EXPECT_EQ(Row(*form, "b"), "b");
  EXPECT_EQ(Row(*form, "a"), "");
  EXPECT_EQ(form->History.size(), 1u);
  EXPECT_EQ(form->HistoryList->count(), 1);
}

TEST_F(TreeInputFormTest, TheAnalysisSetUpGetsThePrunedTreeThroughTheSeam) {
  // The empty factory makes sure that the one found below was put there by
  // InstallTreeInputFormFactory. The previous one is put back at the end.
  const TTreeInputFormFactory previous = SetTreeInputFormFactory({});
  InstallTreeInputFormFactory();
  ASSERT_TRUE(TreeInputFormFactory());
  const std::string file = Write("user.nwk", "((A:1,b_x:2):1,(C:1,extra:4):1);");
  std::unique_ptr<ITreeInputForm> editor = TreeInputFormFactory()({"a", "b x", "c", "d"}, nullptr);
  editor->SetFileName(file);
  Dialogs.Answers = {mrYes};  // go on without "d"
  // Must be registered before ShowModal, which does not return until the dialog is closed.
  testing::OnNextModal<TTreeInputForm>([](TTreeInputForm* form) { form->OkClick(); });
  ASSERT_EQ(editor->ShowModal(), mrOk);
  EXPECT_EQ(editor->FileName(), file);
  EXPECT_EQ(editor->RemovedTaxa(), TStringList{"d"});
  EXPECT_FALSE(editor->TreeEdited());  // pruning "extra" is no edit of the user
  TTreeList list;
  ASSERT_TRUE(list.ImportFromNewick(editor->Newick(), nullptr)) << editor->Newick();
  ASSERT_EQ(list.NoOfOTUs(), 3);
  // The handed-back tree carries the spelling of the data, "a" and "b x" rather than "A" and
  // "b_x". Sorting keeps the check free of the taxon order.
  TStringList names{list.OTUName(0), list.OTUName(1), list.OTUName(2)};
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (TStringList{"a", "b x", "c"}));
  // The pruned taxon's sibling takes its parent's place with the two lengths added.
  EXPECT_NEAR(list.Items(0)->SBL(), 1 + 2 + 1 + 1 + 1, 1e-12);
  SetTreeInputFormFactory(previous);
}

}  // namespace
}  // namespace orva
