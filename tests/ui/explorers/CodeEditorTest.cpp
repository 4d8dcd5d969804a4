// The editor's text control: its search finds what a plain-text document's search finds, and a
// file opened, moved in, edited with real key and mouse events, saved and undone keeps its bytes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPrinter>
#include <QRegularExpression>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/MTextBuffer.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScopedTempProfile.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "ui/explorers/MEditorForm.h"
#include "ui/explorers/MInnerForm.h"
#include "ui/explorers/MTextBufferQt.h"
#include "ui/explorers/TCodeEditor.h"

namespace orva {
namespace {

// Binary mode keeps CR LF as it is on disk; text mode could translate it and hide a changed line
// end. A file that cannot be opened gives an empty string.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// "same", or where two large texts part, without a diff of megabytes.
std::string Difference(const std::string& got, const std::string& want) {
  if (got == want) return "same";
  // When one text is the start of the other, at stops at the shorter length: "ab" against "abc"
  // differs at byte 2, and substr at the very end is still valid and empty.
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  return "differ at byte " + std::to_string(at) + " of " + std::to_string(got.size()) + "/" +
         std::to_string(want.size()) + ": got [" + got.substr(at, 20) + "] want [" + want.substr(at, 20) + "]";
}

// QTextDocument::find serves as the reference: each needle is searched from every position of the
// text in both, and the hits must have the same ends.
TEST(TextBufferFind, FindsWhatADocumentFinds) {
  // The literal is split before "break" because the b is a hex digit and would be read as part of
  // the \xA0 escape. The no-break space and the two-byte letters make byte offsets and document
  // positions drift apart.
  const QString text = QString::fromUtf8(
      "Line one has a line\n"
      "\xCE\xB1line \xCE\xB1\xCE\xB2 LINE lines\n"
      "\n"
      "no\xC2\xA0" "break space and a b\n"
      "caf\xC3\xA9 line_2 42 line\n"
      "end line");
  TTextBuffer buffer;
  buffer.Assign(text.toStdString());
  QTextDocument doc;
  doc.setPlainText(text);
  struct TCase {
    const char* Needle;
    bool Regex, Case, Words, Backward;
  };
  // "o b" occurs only across the no-break space, so it shows whether that character matches a
  // blank. "line\\s" does the same for a line break after the word, and the capital \xC3\x89 for
  // case folding outside ASCII.
  const TCase cases[] = {
      {"line", false, true, false, false},  {"line", false, false, false, false}, {"LINE", false, true, false, true},
      {"line", false, false, true, false},  {"line", false, true, true, true},    {"a b", false, false, false, false},
      {"o b", false, true, false, true},    {"\xCE\xB1\xCE\xB2", false, true, false, false},
      {"\xC3\x89", false, false, false, true}, {"l[a-z]+e$", true, true, false, false},
      {"^\\w+", true, false, false, true},  {"\\d+", true, true, false, false},   {"e\\b", true, false, false, true},
      {"line\\s", true, false, false, false},
  };
  for (const TCase& c : cases) {
    QTextDocument::FindFlags flags;
    if (c.Case) flags |= QTextDocument::FindCaseSensitively;
    if (c.Words) flags |= QTextDocument::FindWholeWords;
    if (c.Backward) flags |= QTextDocument::FindBackward;
    QRegularExpression regex(QString::fromUtf8(c.Needle));
    // The case rule goes into the pattern as well as into the flags, so both searches work under
    // the same one.
    if (!c.Case) regex.setPatternOptions(QRegularExpression::CaseInsensitiveOption);
    TTextFind what;
    what.Backward = c.Backward;
    what.CaseSensitive = c.Case;
    what.WholeWords = c.Words;
    // Only a pointer is handed over, so regex has to live until the last search of this case.
    if (c.Regex) what.Regex = &regex;
    else what.Text = QString::fromUtf8(c.Needle);
    // The end position is included, so a search that starts behind the last character is compared
    // too.
    for (int from = 0; from <= text.size(); ++from) {
      const QTextCursor expected = c.Regex ? doc.find(regex, from, flags) : doc.find(QString::fromUtf8(c.Needle), from, flags);
      // The document counts UTF-16 units and the buffer UTF-8 bytes. The first line and its break
      // take 20 of each, then comes a two-byte letter, so position 21 is byte 22.
      const std::optional<TTextMatch> hit = FindInBuffer(buffer, Utf8Offset(buffer.Text(), from), what);
      ASSERT_EQ(hit.has_value(), !expected.isNull()) << c.Needle << " from " << from;
      if (!hit) continue;
      EXPECT_EQ(hit->From, Utf8Offset(buffer.Text(), expected.selectionStart())) << c.Needle << " from " << from;
      EXPECT_EQ(hit->To, Utf8Offset(buffer.Text(), expected.selectionEnd())) << c.Needle << " from " << from;
    }
  }
}

class CodeEditorTest : public ::testing::Test {
 protected:
  // Runs before the fixture's members are destroyed, so the form goes while the profile and the
  // dialogs still exist.
  void TearDown() override {
    if (TEditorForm* f = EditorForm()) {
      // No page may count as having unsaved edits when the form is deleted.
      for (int i = 0; i < f->PageCount(); ++i) f->PageAt(i)->SetModified(false);
      delete f;
    }
  }
  testing::ScopedTempProfile Profile;
  testing::FakeUserDialogs Dialogs;
};

TEST_F(CodeEditorTest, OpenGoToLineEditSaveUndoKeepsTheBytes) {
  // A FASTA file of 40,000 lines, with CR LF line ends and one line of Latin-1, saved back as read.
  std::string original;
  // Every 500th line, 80 in all, is a header with a single E9 byte, which is not valid UTF-8 in
  // front of the CR.
  for (int i = 0; i < 40000; ++i)
    original += i % 500 == 0 ? ">seq_" + std::to_string(i) + " caf\xE9\r\n" : "ACGTACGTTTGACCA" + std::to_string(i) + "\r\n";
  const std::string path = Profile.Root + "big.fas";
  std::ofstream(path, std::ios::binary) << original;

  TEditorForm* form = OpenFileInEditorAt(path, 0, 0);
  form->resize(800, 600);
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  TCodeEditor* memo = form->ActivePage()->SynMemo1;
  memo->setFocus();
  // 40,000 line ends make 40,001 lines, the last of them empty.
  ASSERT_EQ(memo->LineCount(), 40001u);

  Dialogs.InputAnswers = {std::string("30001")};
  form->GoToLineActionExecute();
  ASSERT_EQ(memo->CaretLine(), 30000u);
  EXPECT_LE(memo->FirstVisibleLine(), 30000u);
  EXPECT_GT(memo->FirstVisibleLine() + static_cast<size_t>(memo->VisibleLines()), 30000u);
  EXPECT_EQ(form->StatusPanel[0]->text(), "30001 : 1");
  orva::testing::SaveScreenshot(form, QStringLiteral("explorers_editor_line_30001"));

  // Typed at the start of line 30,001, a line break and a backspace, then End and more typing.
  QTest::keyClicks(memo, "N>");
  // Backspace removes the ">", and Return leaves "N" on a line of its own above the old one. Up
  // and End go back behind the "N", so the line grows to three characters and the status shows
  // column 4, counted from 1.
  QTest::keyClick(memo, Qt::Key_Backspace);
  QTest::keyClick(memo, Qt::Key_Return);
  QTest::keyClick(memo, Qt::Key_Up);
  QTest::keyClick(memo, Qt::Key_End);
  QTest::sendKeyEvent(QTest::Click, memo, Qt::Key_Eacute, QString::fromUtf8("\xC3\xA9"), Qt::NoModifier);
  QTest::keyClicks(memo, "!");
  std::string edited = original;
  const size_t line30001 = [&] {
    size_t at = 0;
    for (int i = 0; i < 30000; ++i) at = edited.find('\n', at) + 1;
    return at;
  }();
  edited.insert(line30001, "N\xE9!\r\n");  // written back in Latin-1, as the file was
  EXPECT_TRUE(form->ActivePage()->Modified());
  EXPECT_EQ(form->TabCaption(0), "*big.fas");
  EXPECT_EQ(form->StatusPanel[0]->text(), "30001 : 4");

  // A click on the third visible line puts the caret there; Shift+Down selects a line, Ctrl+C and
  // Ctrl+V at the end copy it there.
  const QPoint third(30, memo->fontMetrics().height() * 2 + memo->fontMetrics().height() / 2);
  // Two and a half line heights down is the middle of the third row, clear of its borders.
  QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, third);
  const size_t clicked = memo->FirstVisibleLine() + 2;
  EXPECT_EQ(memo->CaretLine(), clicked);
  QTest::keyClick(memo, Qt::Key_Home);
  // From column 0 the selection runs to the start of the next line, so it takes the line break
  // with it.
  QTest::keyClick(memo, Qt::Key_Down, Qt::ShiftModifier);
  ASSERT_TRUE(memo->HasSelection());
  const std::string copied = memo->SelectedText();
  EXPECT_EQ(copied, std::string(memo->Buffer().Line(clicked)) + "\n");
  QTest::keyClick(memo, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), copied);
  QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(memo->Caret(), memo->Buffer().Size());
  QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
  // The buffer holds a bare line feed where the file has CR LF, so the expected bytes need a CR
  // before the final line feed: "ACGT\n" becomes "ACGT\r\n".
  std::string crlf = copied;
  crlf.insert(crlf.size() - 1, "\r");
  edited += crlf;

  ASSERT_TRUE(form->SaveActivePage());
  EXPECT_EQ(Difference(FileBytes(path), edited), "same");
  EXPECT_FALSE(form->ActivePage()->Modified());
  EXPECT_EQ(form->TabCaption(0), "big.fas");

  // Undone step by step (the paste, the typing after End, the line break, the typing) back to
  // the text as read: modified again, and saved as the file was.
  for (int i = 0; i < 20 && memo->CanUndo(); ++i) QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
  // The loop's limit of 20 keeps a broken undo from hanging the test; this line makes sure that it
  // ended because no steps were left.
  EXPECT_FALSE(memo->CanUndo());
  // Unmodified means equal to the last save, not to the text first read, so undoing past that save
  // marks the page again.
  EXPECT_TRUE(form->ActivePage()->Modified());
  ASSERT_TRUE(form->SaveActivePage());
  EXPECT_EQ(Difference(FileBytes(path), original), "same");
  // Saving has to leave the redo steps in place, or this key would change nothing.
  QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(form->ActivePage()->Modified());
}

TEST_F(CodeEditorTest, KeysMoveByCharactersAndKeepTheColumn) {
  // The first line has 8 characters in 11 bytes, so a mix-up of columns and bytes shows up in the
  // checks below.
  TEditorForm* form = ShowStringsInEditor({QString::fromUtf8("\xCE\xB1\xCE\xB2\xCE\xB3 wide"), "ab", "long line here"},
                                          QStringLiteral("keys"), true);
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  TCodeEditor* memo = form->ActivePage()->SynMemo1;
  memo->setFocus();
  QTest::keyClick(memo, Qt::Key_Right);
  QTest::keyClick(memo, Qt::Key_Right);
  EXPECT_EQ(memo->Caret(), 4u);  // two 2-byte characters
  EXPECT_EQ(memo->CaretColumn(), 2);
  QTest::keyClick(memo, Qt::Key_End);
  QTest::keyClick(memo, Qt::Key_Down);
  EXPECT_EQ(memo->CaretLine(), 1u);
  EXPECT_EQ(memo->CaretColumn(), 2);  // the short line's end
  QTest::keyClick(memo, Qt::Key_Down);
  EXPECT_EQ(memo->CaretLine(), 2u);
  // Passing through the two-character line must not overwrite the remembered column 8; only a
  // sideways move or an edit sets a new one.
  EXPECT_EQ(memo->CaretColumn(), 8);  // back at the first line's column
  QTest::keyClick(memo, Qt::Key_Insert);
  EXPECT_EQ(form->StatusPanel[2]->text(), "Overwrite");
  // From column 8 the two keys replace "e" and the blank after it, and the length of the line
  // stays the same.
  QTest::keyClicks(memo, "XY");
  EXPECT_EQ(std::string(memo->Buffer().Line(2)), "long linXYhere");
  QTest::keyClick(memo, Qt::Key_Home, Qt::ControlModifier);
  // One Delete takes both bytes of the first letter; half a letter would leave invalid UTF-8.
  QTest::keyClick(memo, Qt::Key_Delete);
  EXPECT_EQ(std::string(memo->Buffer().Line(0)), "\xCE\xB2\xCE\xB3 wide");
  QTest::keyClick(memo, Qt::Key_Insert);
  EXPECT_EQ(form->StatusPanel[2]->text(), "Insert");
  QTest::keyClick(memo, Qt::Key_Tab);  // text, not a move to the next control
  EXPECT_EQ(std::string(memo->Buffer().Line(0)), "\t\xCE\xB2\xCE\xB3 wide");
  EXPECT_EQ(QApplication::focusWidget(), memo);
  QTest::keyClick(memo, Qt::Key_Home, Qt::ControlModifier);
  QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
  QTest::keyClick(memo, Qt::Key_Backspace);
  EXPECT_EQ(memo->Buffer().Text(), "");
  // An empty buffer still has one line, which gives the caret a place to stand.
  EXPECT_EQ(memo->LineCount(), 1u);
}

TEST_F(CodeEditorTest, PrintsEveryLineOverAsManyPagesAsItNeeds) {
  QStringList lines;
  for (int i = 0; i < 400; ++i) lines << QStringLiteral("line %1").arg(i);
  TEditorForm* form = ShowStringsInEditor(lines, QStringLiteral("print"), true);
  const QString pdf = QString::fromStdString(Profile.Root + "print.pdf");
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(pdf);
  form->ActivePage()->SynMemo1->Print(&printer);
  const std::string bytes = FileBytes(pdf.toStdString());
  size_t pages = 0;
  // The line feed in the pattern tells a page object from the "/Type /Pages" node that groups
  // them.
  for (size_t at = bytes.find("/Type /Page\n"); at != std::string::npos; at = bytes.find("/Type /Page\n", at + 1)) ++pages;
  // 400 lines of a 10-point font: more than one A4 or Letter page holds, fewer than 400
  EXPECT_GT(pages, 3u);
  EXPECT_LT(pages, 20u);
}

TEST_F(CodeEditorTest, ReplaceAllIsOnePassAndOneUndoStep) {
  // 100,000 lines with a hit on each (two or three on some): forwards and backwards, plain and by
  // a regular expression, against QString's own replace of the same text.
  QStringList lines;
  for (int i = 0; i < 100000; ++i)
    lines << (i % 7 == 0 ? QStringLiteral("aaa ACGT %1 ACGT") : QStringLiteral("ACGT %1")).arg(i);
  const QString text = lines.join(QLatin1Char('\n'));
  struct TCase {
    const char* Search;
    bool Regex, Backward;
    const char* Replace;
    QString Want;
  };
  // Each Want is built on a copy, as QString::replace changes the string in place. The pattern
  // with $ needs MultilineOption there to match at each line end. Taken forwards, "aa" in "aaa"
  // would give "ba" instead of "ab".
  const TCase cases[] = {
      {"ACGT", false, false, "n\xC3\xA9", QString(text).replace("ACGT", QString::fromUtf8("n\xC3\xA9"))},
      {"ACGT", false, true, "", QString(text).replace("ACGT", "")},
      {"[0-9]+$", true, false, "#", QString(text).replace(QRegularExpression("[0-9]+$", QRegularExpression::MultilineOption), "#")},
      {"aa", false, true, "b", QString(text).replace("aaa ", "ab ")},  // backwards "aa" in "aaa" is its end
  };
  for (const TCase& c : cases) {
    TEditorForm* form = ShowStringsInEditor(lines, QStringLiteral("replace"), true);
    TCodeEditor* memo = form->ActivePage()->SynMemo1;
    TEditorSearchOptions& o = EditorSearchOptions();
    // The options are shared and held by reference, so they are reset to keep one case's settings
    // out of the next.
    o = TEditorSearchOptions();
    o.SearchText = c.Search;
    o.ReplaceText = c.Replace;
    o.SearchRegularExpression = c.Regex;
    o.SearchBackwards = c.Backward;
    o.SearchCaseSensitive = true;
    // The search covers the whole text, wherever the caret stands.
    form->FindFromCaret = false;
    // One answer for all hits; a second question would show up in the count of Shown below.
    Dialogs.Answers = {mrAll};
    ASSERT_TRUE(form->SearchStep(true)) << c.Search;
    EXPECT_EQ(Difference(memo->Buffer().Text(), c.Want.toStdString()), "same") << c.Search;
    EXPECT_EQ(Dialogs.Shown.size(), 1u);
    Dialogs.Shown.clear();
    memo->Undo();
    EXPECT_EQ(Difference(memo->Buffer().Text(), text.toStdString()), "same") << c.Search;
    // One Undo has to use up the history, which shows that the whole replacement was stored as a
    // single step.
    EXPECT_FALSE(memo->CanUndo());
    // The mark is cleared so that the page closes without unsaved edits and the next case starts
    // on a page of its own.
    form->ActivePage()->SetModified(false);
    form->CloseActivePage();
  }
}

}  // namespace
}  // namespace orva
