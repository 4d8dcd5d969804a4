// The text editor: opening at a place, pages and their closing questions, saving back as read,
// failures that must not cost the user a file, search, and the save prompts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTabWidget>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/MHelpContext.h"
#include "tests/core/FakeHelp.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScopedTempProfile.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "ui/explorers/MEditorForm.h"
#include "ui/explorers/MInnerForm.h"
#include "ui/explorers/MSavePrompts.h"
#include "ui/explorers/TCodeEditor.h"
#include "ui/explorers/TTextSearchDialog.h"

namespace orva {
namespace {

// Drives the text editor window and its pages against scripted dialogs and real files in a
// temporary profile. A test queues its answers first, in Dialogs.Answers for questions or through
// ChooseFiles for save prompts, then triggers the action and checks the messages shown, the page
// state and the bytes on disk. The window is shared: the opening functions add pages to the one
// EditorForm() returns, so the fixture deletes it after each test. The last test needs none of
// this and works on the search dialogs alone.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The temporary stream is destroyed at the end of the statement, so the file is closed before a
// test reads it. Binary mode keeps \r\n and \n as given.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class EditorFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Folder = Profile.Root + "files/";
    std::filesystem::create_directories(Folder);
  }
  // Works in TearDown, while the fakes and the profile are still alive. The chooser is dropped
  // first because its lambda holds this fixture's pointer. EditorForm() is null when the test has
  // already closed the window.
  void TearDown() override {
    SetSaveFileChooser({});
    if (TEditorForm* f = EditorForm()) {
      for (int i = 0; i < f->PageCount(); ++i) f->PageAt(i)->SetModified(false);
      delete f;
    }
  }
  // Save prompts answer these names in turn ("" cancels).
  void ChooseFiles(std::vector<std::string> names) {
    // Replaces names still waiting from an earlier call, but Prompts goes on counting through the
    // whole test.
    Chosen = std::move(names);
    SetSaveFileChooser([this](const QString&, const QString&, const QString& filter, const QString& selected) {
      ++Prompts;
      LastFilter = filter;
      LastSelected = selected;
      // Running out of names counts as a cancel, so an unexpected extra prompt shows up in Prompts
      // instead of reading an empty vector.
      if (Chosen.empty()) return QString();
      const QString next = QString::fromStdString(Chosen.front());
      Chosen.erase(Chosen.begin());
      return next;
    });
  }
  std::string TenLines() {
    const std::string path = Folder + "ten.txt";
    std::string text;
    for (int i = 1; i <= 10; ++i) text += "line " + std::to_string(i) + " text\n";
    WriteBytes(path, text);
    return path;
  }

  testing::ScopedTempProfile Profile;
  testing::FakeUserDialogs Dialogs;
  std::string Folder;
  std::vector<std::string> Chosen;
  int Prompts = 0;
  QString LastFilter, LastSelected;
};

TEST_F(EditorFormTest, OpenAtClampsRowAndColumn) {
  const std::string path = TenLines();
  struct TPlace {
    int Row, Col;
    int Line, Column;  // 1-based, as the status bar shows them
  };
  const std::vector<TPlace> places = {{0, 3, 1, 3}, {-5, 1, 1, 1}, {1, 1, 1, 1}, {5, 0, 5, 1},
                                      {1000, 2, 9, 2}, {3, 500, 3, 12}};
  for (const TPlace& p : places) {
    TEditorForm* form = OpenFileInEditorAt(path, p.Row, p.Col);
    const TCodeEditor* memo = form->ActivePage()->SynMemo1;
    EXPECT_EQ(memo->CaretLine() + 1, static_cast<size_t>(p.Line)) << p.Row << "," << p.Col;
    EXPECT_EQ(memo->CaretColumn() + 1, p.Column) << p.Row << "," << p.Col;
    EXPECT_EQ(form->ActivePage()->FilePath, path);
    EXPECT_FALSE(form->ActivePage()->Modified());
  }
  // Opening the same path again adds another page: six places give six pages.
  EXPECT_EQ(EditorForm()->PageCount(), static_cast<int>(places.size()));
  EXPECT_EQ(EditorForm()->TabCaption(0), "ten.txt");
}

TEST_F(EditorFormTest, BlankOrMissingNameOnlyShowsTheWindow) {
  for (const std::string& name : {std::string("  "), Folder + "absent.txt"}) {
    TEditorForm* form = OpenFileInEditorAt(name, 0, 0);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->PageCount(), 0);
  }
  // A missing file is passed over silently, unlike one that exists but cannot be read.
  EXPECT_TRUE(Dialogs.Shown.empty());
}

// The leading "*" stays in the tab caption but is not part of FileName, which the question quotes.
TEST_F(EditorFormTest, StringsPageIsModifiedAndAsksToSave) {
  TEditorForm* form = ShowStringsInEditor({"a", "b"}, QStringLiteral("*Result"), true);
  TInnerForm* page = form->ActivePage();
  EXPECT_EQ(page->FileName, "Result");
  EXPECT_TRUE(page->FilePath.empty());
  EXPECT_TRUE(page->Modified());
  EXPECT_EQ(form->TabCaption(0), "*Result");
  Dialogs.Answers = {mrNo};
  EXPECT_TRUE(form->CloseActivePage());
  ASSERT_EQ(Dialogs.Shown.size(), 1u);
  EXPECT_EQ(Dialogs.Shown[0].Text, "Save changes to 'Result'?");
  EXPECT_EQ(form->PageCount(), 0);
}

TEST_F(EditorFormTest, YesWithANewNameSavesOnceWithoutASecondQuestion) {
  TEditorForm* form = ShowStringsInEditor({"ACGT", "TTGA"}, QStringLiteral("Listing"), true);
  const std::string target = Folder + "saved.txt";
  ChooseFiles({target});
  Dialogs.Answers = {mrYes};
  EXPECT_TRUE(form->CloseActivePage());
  // The one dialog is the save question. The target does not exist yet, so no overwrite question
  // follows.
  EXPECT_EQ(Dialogs.Shown.size(), 1u);
  EXPECT_EQ(Prompts, 1);
  // Lines are joined by \n with none after the last.
  EXPECT_EQ(ReadBytes(target), "ACGT\nTTGA");
  EXPECT_EQ(form->PageCount(), 0);
}

TEST_F(EditorFormTest, ClosingTheWindowWithTwoModifiedPages) {
  TEditorForm* form = ShowStringsInEditor({"one"}, QStringLiteral("*One"), true);
  ShowStringsInEditor({"two"}, QStringLiteral("*Two"), true);
  ShowStringsInEditor({"three"}, QStringLiteral("Three"), true);
  // An unmodified page among the modified ones: it must close without a question of its own.
  form->PageAt(2)->SetModified(false);
  form->ActivePage()->SynMemo1->SetGutterVisible(true);
  form->ActionList1Update(true);
  orva::testing::SaveScreenshot(form, QStringLiteral("explorers_editor_three_tabs"));

  // Abort answers the warning about the window itself, so no page is asked about and all three
  // stay.
  Dialogs.Answers = {mrAbort};
  EXPECT_FALSE(form->close());
  EXPECT_EQ(form->PageCount(), 3);
  ASSERT_EQ(Dialogs.CheckBoxes.size(), 1u);
  EXPECT_EQ(Dialogs.CheckBoxes[0].Caption, "Always close Text Editor without warning.");
  EXPECT_EQ(Dialogs.Shown[0].Caption, "Closing Editor");

  // Cleared so the indexes below start at this second attempt: the window's warning, then the
  // modified pages from last to first.
  Dialogs.Shown.clear();
  Dialogs.Answers = {mrOk, mrNo, mrNo};
  QPointer<TEditorForm> guard(form);
  EXPECT_TRUE(form->close());
  ASSERT_EQ(Dialogs.Shown.size(), 3u);
  EXPECT_EQ(Dialogs.Shown[1].Text, "Save changes to 'Two'?");
  EXPECT_EQ(Dialogs.Shown[2].Text, "Save changes to 'One'?");
  EXPECT_EQ(EditorForm(), nullptr);
  // The window is already unregistered here, but the object lives until its deferred delete is
  // delivered. No event loop is running, so the test sends that event itself.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(guard.isNull());
}

TEST_F(EditorFormTest, ReadAsWrittenIsSavedAsRead) {
  // The first file is not valid UTF-8 (\xE9 followed by a space) and has \r\n line ends; the
  // second starts with a byte order mark; the third ends in a blank line. Each detail must survive
  // the round trip.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"latin1.txt", std::string("caf\xE9 na\xEFve\xA0space\r\nsecond line\r\n")},
      {"utf8.txt", std::string("\xEF\xBB\xBF\xCE\xB1\xCE\xB2 beta\nend")},
      {"plain.txt", "A\nB\n\n"},
  };
  for (const auto& [name, bytes] : files) {
    const std::string path = Folder + name;
    WriteBytes(path, bytes);
    TEditorForm* form = OpenFileInEditorAt(path, 0, 0);
    ASSERT_EQ(form->ActivePage()->FilePath, path);
    // Sets the flag without touching the text, so a difference in the bytes can only come from
    // reading or writing.
    form->ActivePage()->SetModified(true);
    ASSERT_TRUE(form->SaveActivePage()) << name;
    EXPECT_EQ(ReadBytes(path), bytes) << name;
  }
}

TEST_F(EditorFormTest, UnreadableFileLeavesANamelessPageAndSaveAsks) {
  const std::string path = Folder + "data.txt";
  std::filesystem::create_directories(path);  // exists, but no text can be read from it
  TEditorForm* form = OpenFileInEditorAt(path, 0, 0);
  ASSERT_EQ(Dialogs.Shown.size(), 1u);
  // Only the start is compared, since the details after it come from the failure itself.
  EXPECT_EQ(Dialogs.Shown[0].Text.rfind("There was a problem opening the text file.\r\n\r\nDetails: ", 0), 0u);
  ASSERT_EQ(form->PageCount(), 1);
  // With no path the page cannot write back over what it failed to read; saving has to ask for a
  // name.
  EXPECT_EQ(form->ActivePage()->FilePath, "");
  EXPECT_EQ(form->ActivePage()->FileName, "data.txt");
  ChooseFiles({""});
  EXPECT_FALSE(form->SaveActivePage());
  EXPECT_EQ(Prompts, 1);
  EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST_F(EditorFormTest, FailedSaveKeepsThePageModified) {
  TEditorForm* form = ShowStringsInEditor({"x"}, QStringLiteral("x"), true);
  // Gives the page a path in a folder that does not exist, so the save fails at writing instead of
  // asking for a name.
  form->ActivePage()->SetFile(Folder + "no/such/folder/x.txt");
  EXPECT_FALSE(form->SaveActivePage());
  ASSERT_EQ(Dialogs.Shown.size(), 1u);
  EXPECT_EQ(Dialogs.Shown[0].Text.rfind("Oh no! An error occurred when saving the file: ", 0), 0u);
  EXPECT_TRUE(form->ActivePage()->Modified());
}

TEST_F(EditorFormTest, SearchFindsOrBeeps) {
  std::vector<QString> lines;
  QStringList text;
  for (int i = 0; i < 200; ++i) text << QStringLiteral("ACGT line %1").arg(i);
  text << QStringLiteral("the needle is here");
  TEditorForm* form = ShowStringsInEditor(text, QStringLiteral("Search"), true);
  TEditorSearchOptions& o = EditorSearchOptions();
  // The options are one shared object, so each part starts from the defaults to keep earlier
  // settings out.
  o = TEditorSearchOptions();
  o.SearchText = "NEEDLE";
  EXPECT_TRUE(form->SearchStep(false));
  EXPECT_EQ(form->ActivePage()->SynMemo1->SelectedText(), "needle");
  o.SearchCaseSensitive = true;
  // The caret now stands at the only hit, so the search is told not to start from there; it must
  // fail because of case alone.
  form->FindFromCaret = false;
  EXPECT_FALSE(form->SearchStep(false));
  EXPECT_EQ(form->StatusPanel[2]->text(), "Text not found");
  orva::testing::SaveScreenshot(form, QStringLiteral("explorers_editor_failed_search"));
  // regular expressions and replace-all with a prompt at each hit
  o = TEditorSearchOptions();
  o.SearchRegularExpression = true;
  o.SearchText = "line 1[0-9]$";
  o.ReplaceText = "X";
  Dialogs.Answers = {mrYes, mrNo, mrAll};
  form->FindFromCaret = false;
  EXPECT_TRUE(form->SearchStep(true));
  const QString after = form->ActivePage()->Text();
  EXPECT_EQ(after.count(QStringLiteral("ACGT X\n")), 9);
  EXPECT_TRUE(after.contains(QStringLiteral("ACGT line 11\n")));
  o = TEditorSearchOptions();
  o.SearchRegularExpression = true;
  // An invalid expression must end in a status message that differs from the one for no hit.
  o.SearchText = "([";
  EXPECT_FALSE(form->SearchStep(false));
  EXPECT_EQ(form->StatusPanel[2]->text(), "Search failed with unknown error.");
}

TEST_F(EditorFormTest, SequenceUtilityReplacesTheSelection) {
  TEditorForm* form = ShowStringsInEditor({"xx", "AC", "GT", "yy"}, QStringLiteral("Seq"), true);
  TCodeEditor* memo = form->ActivePage()->SynMemo1;
  // lines 2 and 3, as a selection from the start of one to the end of the next
  const auto selectMiddle = [memo] { memo->SetSelection(memo->Buffer().LineStart(1), memo->Buffer().LineEnd(2)); };
  selectMiddle();
  form->ActionList1Update(true);
  EXPECT_TRUE(form->ReverseCompItem->isEnabled());
  form->ReverseCompItem->trigger();
  // The selection is treated as one sequence: ACGT is its own reverse complement and the line
  // break keeps its place. Line by line, the result would be GT, then AC.
  EXPECT_EQ(form->ActivePage()->Text(), "xx\nAC\nGT\nyy");
  // Selected again so the merge does not depend on what the replacement left selected.
  selectMiddle();
  form->MergeLinesItem->trigger();
  EXPECT_EQ(form->ActivePage()->Text(), "xx\nACGT\nyy");
}

TEST_F(EditorFormTest, ConvertWithoutAFormat) {
  TEditorForm* form = ShowTextEditor(false);
  // The file exists, so the refusal is about the format; the next call has a format but no file.
  form->ConvertFile(TenLines(), gm_NONE);
  ASSERT_EQ(Dialogs.Shown.size(), 1u);
  EXPECT_EQ(Dialogs.Shown[0].Text, "Unknown input file type to import.");
  form->ConvertFile(Folder + "absent.fas", gm_FASTA);
  EXPECT_EQ(Dialogs.Shown.back().Text, "File [" + Folder + "absent.fas] doesn't exist!");
}

TEST_F(EditorFormTest, HelpKeyGivesTheItemsPageOrTheWindows) {
  testing::FakeHelp help;
  TEditorForm* form = ShowTextEditor(false);
  form->show();
  TCodeEditor* memo = form->NewPage()->SynMemo1;
  memo->setFocus();
  QTest::keyClick(memo, Qt::Key_F1);
  const std::string window = MapHelpContextToPage(5000);
  ASSERT_EQ(help.Pages.size(), 1u);
  EXPECT_EQ(help.Pages[0], window);
  // In an open menu, the highlighted item's page.
  struct TCase {
    QMenu* Menu;
    QAction* Item;
    std::string Page;
  };
  const TCase cases[] = {
      {form->PopupMenu1, form->CloseFileAction, MapHelpContextToPage(5016)},
      {form->PopupMenu1, form->ConvertAction, MapHelpContextToPage(5022)},
  };
  for (const TCase& c : cases) {
    c.Menu->popup(QPoint(10, 10));
    // The key must not be sent before the menu is the active popup.
    ASSERT_TRUE(orva::testing::RunEventsUntil([&] { return QApplication::activePopupWidget() == c.Menu; }, 5000));
    c.Menu->setActiveAction(c.Item);
    QTest::keyClick(c.Menu, Qt::Key_F1);
    c.Menu->close();
    EXPECT_EQ(help.Pages.back(), c.Page) << c.Item->text().toStdString();
  }
  // One page for the window and one for each menu item, so no key press was answered twice.
  EXPECT_EQ(help.Pages.size(), 3u);
  // Were these pages the same, the checks above could not tell an item's help from the window's.
  EXPECT_NE(MapHelpContextToPage(5016), window);
}

TEST_F(EditorFormTest, GoToLine) {
  TEditorForm* form = OpenFileInEditorAt(TenLines(), 0, 0);
  const auto line = [form] { return static_cast<int>(form->ActivePage()->SynMemo1->CaretLine()) + 1; };
  // One answer for each of the five calls below, taken in order.
  Dialogs.InputAnswers = {std::string("7"), std::string("99"), std::string("-3"), std::string("abc"), std::string(" ")};
  form->GoToLineActionExecute();
  EXPECT_EQ(line(), 7);
  EXPECT_EQ(Dialogs.Inputs[0].Caption, "Go To Line");
  EXPECT_EQ(Dialogs.Inputs[0].Prompt, "Please enter a new line number");
  EXPECT_EQ(Dialogs.Inputs[0].Preset, "1");
  form->GoToLineActionExecute();
  // Not an exact number, because the file's final line break may count as an empty eleventh line.
  EXPECT_GE(line(), 10);
  form->GoToLineActionExecute();
  EXPECT_EQ(line(), 1);
  form->GoToLineActionExecute();
  ASSERT_FALSE(Dialogs.Shown.empty());
  EXPECT_EQ(Dialogs.Shown.back().Text, "Invalid value: abc");
  form->GoToLineActionExecute();  // blank: nothing
  EXPECT_EQ(line(), 1);
}

TEST_F(EditorFormTest, SavePromptsFiltersAndOverwrite) {
  const std::string existing = Folder + "exists.txt";
  WriteBytes(existing, "keep");
  ChooseFiles({existing, Folder + "new.txt"});
  // No sends the user back to choose again; the second name is new and is taken without a
  // question. Cancel, further down, ends the whole prompt with an empty name.
  Dialogs.Answers = {mrNo};
  EXPECT_EQ(AskUserForSaveFileName({QStringLiteral("a=*.a"), QStringLiteral(" b = *.b")}), Folder + "new.txt");
  // Each "name=mask" entry is trimmed around both parts, and the first filter is preselected.
  EXPECT_EQ(LastFilter, "a (*.a);;b (*.b)");
  EXPECT_EQ(LastSelected, "a (*.a)");
  EXPECT_EQ(Dialogs.Shown[0].Text, "That file exists. Shall we overwrite it?");
  ChooseFiles({existing});
  Dialogs.Answers = {mrCancel};
  EXPECT_EQ(AskUserForSaveFileNameDefault("x.txt"), "");
  ChooseFiles({existing});
  Dialogs.Answers = {mrYes};
  EXPECT_EQ(AskUserForSaveFileName(), existing);
  // Agreeing to overwrite only returns the name; the prompt itself does not touch the file.
  EXPECT_EQ(ReadBytes(existing), "keep");
}

TEST(TextSearchDialog, OkMovesTheTextToTheTopOfItsHistory) {
  TTextReplaceDialog dialog;
  dialog.SetSearchTextHistory("one\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix\r\nseven\r\neight\r\nnine\r\nten\r\neleven");
  dialog.SetSearchText("three");
  dialog.SetReplaceText("R");
  dialog.accept();
  const std::string history = dialog.SearchTextHistory();
  EXPECT_EQ(history.substr(0, 15), "three\r\none\r\ntwo");
  // "three" moves instead of being added twice, which leaves eleven entries. Nine line breaks mean
  // ten are kept, so "eleven" drops off the end.
  EXPECT_EQ(std::count(history.begin(), history.end(), '\n'), 9);
  EXPECT_EQ(dialog.SearchText(), "three");
  EXPECT_EQ(dialog.ReplaceTextHistory(), "R");
  TTextSearchDialog empty;
  empty.SetSearchTextHistory("a\r\nb");
  // Accepting with no search text must not put a blank entry into the history.
  empty.accept();
  EXPECT_EQ(empty.SearchTextHistory(), "a\r\nb");
}

}  // namespace
}  // namespace orva
