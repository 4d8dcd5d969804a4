// The text editor's sequence utilities and its search histories and save filters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dispatch/MSequenceUtils.h"
#include "dispatch/MTextSearchHistory.h"

namespace orva {
namespace {

struct TSeqUtilCase {
  const char* Utility;
  std::string In;
  std::string Out;
};

std::string ApplySeqUtil(const std::string& utility, const std::string& text) {
  if (utility == "merge") return MergeSeqLines(text);
  if (utility == "clean") return RemoveSpacesDigits(text);
  if (utility == "by3") return InsertSpacesEvery(text, 3);
  if (utility == "by10") return InsertSpacesEvery(text, 10);
  // Any name not listed above ends up here, so a mistyped utility in the table is run as a reverse
  // complement and not reported.
  return ReverseComplementText(text);
}

// Groups get their space as soon as they are full, so ACGTAC by three ends with one. The reverse
// complement reads ACGTU from the end as U, T, G, C, A and gives AACGT; it keeps letter case and
// trims the ends.
TEST(SequenceUtils, TableOfExamples) {
  const std::vector<TSeqUtilCase> cases = {
      {"merge", "ACGT\r\nTTGA\r\nCC\r\n", "ACGTTTGACC"},
      {"merge", "AC\nGT\nTT", "ACGTTT"},
      {"merge", "  \r\n ", ""},
      {"clean", "ACG T1,2", "ACGT"},
      {"clean", "AC 12\tGT\r\nT,T 99", "ACGT\r\nTT"},
      {"by3", "ACGTACGT", "ACG TAC GT"},
      {"by3", "ACGTAC", "ACG TAC "},
      {"by3", "AC\r\nGTA 1 C", "AC\r\nG TAC "},  // the count goes on across lines
      {"by10", "ACGTACGTACGTACGTACGTAC", "ACGTACGTAC GTACGTACGT AC"},
      {"by10", "", ""},
      {"revcomp", "ACGTU", "AACGT"},
      {"revcomp", "acgu", "acgt"},
      {"revcomp", "AC\r\nGT", "AC\r\nGT"},
      {"revcomp", "AANRY-?\n", "?-YRNTT"},
      {"revcomp", "  GGa\r\ncT\r\n", "Ag\r\ntCC"},
  };
  for (const TSeqUtilCase& c : cases)
    EXPECT_EQ(ApplySeqUtil(c.Utility, c.In), c.Out) << c.Utility << " of [" << c.In << "]";
}

TEST(SequenceUtils, ReverseComplementTwiceIsTheTrimmedText) {
  std::string text;
  // U is left out on purpose: it would become A and then T, so two passes would not restore it.
  for (int i = 0; i < 5000; ++i) text += "ACGTNacgtn"[i % 10];
  // A break is always inserted before an existing letter, so the text never ends in one that
  // trimming would remove.
  for (size_t i = 60; i < text.size(); i += 61) text.insert(i, "\r\n");
  EXPECT_EQ(ReverseComplementText(ReverseComplementText(text)), text);
}

TEST(SearchHistory, MovesToTopAndKeepsTen) {
  std::vector<std::string> items = SearchHistoryItems("one\r\ntwo\r\nthree\r\nfour");
  PushSearchHistory(items, "three");
  EXPECT_EQ(SearchHistoryText(items), "three\r\none\r\ntwo\r\nfour");
  PushSearchHistory(items, "");
  EXPECT_EQ(items.size(), 4u);
  // Twelve new entries on top of four make sixteen. The oldest six drop out, leaving t11 down to
  // t2.
  for (int i = 0; i < 12; ++i) PushSearchHistory(items, "t" + std::to_string(i));
  const std::vector<std::string> kept = SearchHistoryItems(SearchHistoryText(items));
  ASSERT_EQ(kept.size(), 10u);
  EXPECT_EQ(kept.front(), "t11");
  EXPECT_EQ(kept.back(), "t2");
}

TEST(SaveFilters, NameValueAndBarForms) {
  using P = std::pair<std::string, std::string>;
  // Blanks around names and values are trimmed, and an entry without an equals sign is dropped.
  EXPECT_EQ(NameValueFilters({" a = *.a ", "b=*.b", "no equals"}),
            (std::vector<P>{{"a", "*.a"}, {"b", "*.b"}}));
  EXPECT_EQ(BarSeparatedFilters("Text|*.txt| All |*"), (std::vector<P>{{"Text", "*.txt"}, {"All", "*"}}));
}

}  // namespace
}  // namespace orva
