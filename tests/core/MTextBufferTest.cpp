// The editor's text buffer: its line index after any edit, undo and redo by steps (typing runs,
// groups), and the modified state across saves and undos.
#include "core/MTextBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace orva {
namespace {

// The lines as a plain split would give them.
std::vector<std::string> NaiveLines(const std::string& text) {
  std::vector<std::string> lines(1);
  for (const char c : text) {
    if (c == '\n') lines.emplace_back();
    else lines.back() += c;
  }
  return lines;
}

void ExpectIndexed(const TTextBuffer& b, const std::string& expected) {
  ASSERT_EQ(b.Text(), expected);
  const std::vector<std::string> lines = NaiveLines(expected);
  ASSERT_EQ(b.LineCount(), lines.size());
  size_t longest = 0, at = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    ASSERT_EQ(b.LineStart(i), at) << i;
    ASSERT_EQ(std::string(b.Line(i)), lines[i]) << i;
    for (size_t k = at; k <= at + lines[i].size(); ++k) ASSERT_EQ(b.LineOf(k), i) << k;
    longest = std::max(longest, lines[i].size());
    at += lines[i].size() + 1;
  }
  EXPECT_GE(b.LongestLine(), longest);
}

TEST(TextBuffer, LinesAfterEdits) {
  struct TCase {
    const char* Text;
    size_t From, To;
    const char* Insert;
    const char* After;
  };
  const TCase cases[] = {
      {"", 0, 0, "a\nb", "a\nb"},
      {"abc\ndef\nghi", 2, 9, "", "abhi"},
      {"abc\ndef\nghi", 3, 4, "", "abcdef\nghi"},
      {"abc\ndef\nghi", 3, 3, "\n\n", "abc\n\n\ndef\nghi"},
      {"abc\ndef\nghi", 0, 11, "x\ny\nz", "x\ny\nz"},
      {"abc\ndef\n", 8, 8, "end", "abc\ndef\nend"},
      {"abc\ndef\n", 4, 8, "1\n2\n3\n", "abc\n1\n2\n3\n"},
      {"\n\n\n", 1, 2, "", "\n\n"},
  };
  for (const TCase& c : cases) {
    TTextBuffer b;
    b.Assign(c.Text);
    ExpectIndexed(b, c.Text);
    b.Replace(c.From, c.To, c.Insert);
    ExpectIndexed(b, c.After);
    b.Undo();
    ExpectIndexed(b, c.Text);
    b.Redo();
    ExpectIndexed(b, c.After);
  }
}

TEST(TextBuffer, RandomEditsKeepTheIndexAndUndoToTheStart) {
  std::mt19937 rng(11);
  const std::string start = "first line\nsecond\n\nfourth line is longer\nlast";
  TTextBuffer b;
  b.Assign(start);
  std::string model = start;
  std::vector<std::string> history{model};
  const char* pieces[] = {"", "x", "\n", "ab\ncd", "\n\n", "\xCE\xB1\xCE\xB2"};
  for (int i = 0; i < 300; ++i) {
    const size_t from = rng() % (model.size() + 1);
    const size_t to = std::min(model.size(), from + rng() % 6);
    const std::string text = pieces[rng() % 6];
    if (from == to && text.empty()) continue;
    b.BeginGroup();  // one step each, so that undo can be checked step by step
    b.Replace(from, to, text);
    b.EndGroup();
    model.replace(from, to - from, text);
    history.push_back(model);
    ExpectIndexed(b, model);
  }
  for (size_t k = history.size() - 1; k > 0; --k) {
    ASSERT_TRUE(b.CanUndo());
    b.Undo();
    ExpectIndexed(b, history[k - 1]);
  }
  EXPECT_FALSE(b.CanUndo());
  while (b.CanRedo()) b.Redo();
  ExpectIndexed(b, model);
}

TEST(TextBuffer, TypingIsOneStepAndAGroupIsOne) {
  TTextBuffer b;
  b.Assign("ab\n");
  for (const char* c : {"x", "y", "z"}) {
    const size_t caret = b.Text().find('\n');
    b.Replace(caret, caret, c);
  }
  EXPECT_EQ(b.Text(), "abxyz\n");
  b.Replace(5, 5, "\n");  // a line break starts a step of its own
  EXPECT_EQ(b.Text(), "abxyz\n\n");
  b.Undo();
  EXPECT_EQ(b.Text(), "abxyz\n");
  TTextBuffer::TChange change = b.Undo();
  EXPECT_EQ(b.Text(), "ab\n");
  EXPECT_EQ(change.From, 2u);
  EXPECT_EQ(change.To, 2u);
  b.Redo();
  EXPECT_EQ(b.Text(), "abxyz\n");
  // backspaces in a run, then a caret move ends the run
  b.Replace(4, 5, "");
  b.Replace(3, 4, "");
  b.CloseTyping();
  b.Replace(2, 3, "");
  EXPECT_EQ(b.Text(), "ab\n");
  b.Undo();
  EXPECT_EQ(b.Text(), "abx\n");
  b.Undo();
  EXPECT_EQ(b.Text(), "abxyz\n");
  // a group: every edit in it undone at once
  b.BeginGroup();
  b.Replace(0, 1, "A");
  b.Replace(1, 2, "B");
  b.Replace(6, 6, "end");
  b.EndGroup();
  EXPECT_EQ(b.Text(), "ABxyz\nend");
  change = b.Undo();
  EXPECT_EQ(b.Text(), "abxyz\n");
  EXPECT_EQ(change.From, 0u);
  b.Redo();
  EXPECT_EQ(b.Text(), "ABxyz\nend");
}

TEST(TextBuffer, ModifiedFollowsTheSavedState) {
  TTextBuffer b;
  b.Assign("text");
  EXPECT_FALSE(b.Modified());
  b.Replace(4, 4, "1");
  EXPECT_TRUE(b.Modified());
  b.SetModified(false);  // saved with "text1"
  b.Replace(5, 5, "2");  // typing on after a save is a new step, or undo could not reach the save
  EXPECT_TRUE(b.Modified());
  b.Undo();
  EXPECT_EQ(b.Text(), "text1");
  EXPECT_FALSE(b.Modified());
  b.Undo();
  EXPECT_TRUE(b.Modified());
  b.Replace(0, 0, "new ");  // the saved state can no longer be reached
  EXPECT_FALSE(b.CanRedo());
  b.Undo();
  EXPECT_EQ(b.Text(), "text");
  EXPECT_TRUE(b.Modified());
  b.SetModified(true);
  b.SetModified(false);
  EXPECT_FALSE(b.Modified());
  b.SetModified(true);
  EXPECT_TRUE(b.Modified());
  b.Assign("other");
  EXPECT_FALSE(b.Modified());
  EXPECT_FALSE(b.CanUndo());
}

}  // namespace
}  // namespace orva
