#include "fileio/nexus/MGTokenizer.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/core/ScratchFolder.h"

namespace orva {
namespace {

struct TTok {
  std::string Text;
  TTokenBaseType Type;
  int Row;
  int Column;
  bool operator==(const TTok&) const = default;
};

std::ostream& operator<<(std::ostream& o, const TTok& t) {
  return o << "{" << t.Text << " " << TokenBaseTypeName(t.Type) << " " << t.Row << ":" << t.Column << "}";
}

TDelimiterSet Delims(const std::string& chars) {
  TDelimiterSet d;
  for (unsigned char c : chars) d.set(c);
  return d;
}

// Every token of Text, the last one included even when it is the empty end token.
std::vector<TTok> TokensOf(const std::string& text, const std::string& delims = "=;,'[]") {
  testing::ScratchFolder dir;
  TGTokenizer t(dir.Write("t.txt", text), Delims(delims));
  std::vector<TTok> r;
  while (t.HasMore()) {
    TTokenBase tok;
    t.NextToken(tok);
    r.push_back({tok.Text, tok.BaseType, tok.Row, tok.Column});
  }
  return r;
}

TEST(GTokenizer, CutsTextIntoTypedTokensWithPositions) {
  struct TCase {
    std::string Text;
    std::vector<TTok> Want;
  } cases[] = {
      {"NCHAR=10;", {{"NCHAR", btString, 1, 1}, {"=", btDelimiter, 1, 6}, {"10", btInteger, 1, 7},
                     {";", btDelimiter, 1, 9}, {"", btString, 0, 0}}},
      {"1.5 1. .5 -3", {{"1.5", btReal, 1, 1}, {"1.", btString, 1, 5}, {".5", btString, 1, 8},
                        {"-3", btInteger, 1, 11}}},
      {"a\r\nb\r\n\tc", {{"a", btString, 1, 1}, {"b", btString, 2, 1}, {"c", btString, 3, 2}}},
      {"a\nb\n c", {{"a", btString, 1, 1}, {"b", btString, 2, 1}, {"c", btString, 3, 2}}},
      {"a\n\nb\r\rc", {{"a", btString, 1, 1}, {"b", btString, 3, 1}, {"c", btString, 5, 1}}},
      // whitespace in the delimiter set still only separates tokens
      {"x y", {{"x", btString, 1, 1}, {"y", btString, 1, 3}}},
      {"nan 1e3 2147483648", {{"nan", btString, 1, 1}, {"1e3", btReal, 1, 5}, {"2147483648", btReal, 1, 9}}},
  };
  for (const auto& c : cases) EXPECT_EQ(TokensOf(c.Text, c.Text == "x y" ? " =" : "=;,'[]"), c.Want) << c.Text;
}

TEST(GTokenizer, EndOfFile) {
  // no trailing line break: the last token ends the stream
  EXPECT_EQ(TokensOf("a b").size(), 2u);
  // a trailing delimiter and line break leave one empty end token
  EXPECT_EQ(TokensOf("a;\n"), (std::vector<TTok>{{"a", btString, 1, 1}, {";", btDelimiter, 1, 2}, {"", btString, 0, 0}}));
  EXPECT_EQ(TokensOf(" \r\n\t "), (std::vector<TTok>{{"", btString, 0, 0}}));
  EXPECT_EQ(TokensOf(""), (std::vector<TTok>{{"", btString, 0, 0}}));
}

TEST(GTokenizer, TokensAcrossChunkBoundaries) {
  const int n = TGTokenizer::kChunkSize;
  const std::string longWord(3000, 'A');
  EXPECT_EQ(TokensOf(longWord + " b"), (std::vector<TTok>{{longWord, btString, 1, 1}, {"b", btString, 1, 3002}}));
  // a token that starts in the first chunk and ends in the second
  const std::string pad(n - 3, ' ');
  EXPECT_EQ(TokensOf(pad + "ACGTAC x"),
            (std::vector<TTok>{{"ACGTAC", btString, 1, n - 2}, {"x", btString, 1, n + 5}}));
  // a delimiter that is the first byte of a chunk ends the running token and is the next one
  const std::string head(n - 4, ' ');
  EXPECT_EQ(TokensOf(head + "ABCD;E"), (std::vector<TTok>{{"ABCD", btString, 1, n - 3},
                                                          {";", btDelimiter, 1, n + 1},
                                                          {"E", btString, 1, n + 2}}));
  // CR LF split over the chunk boundary is one line break
  const std::string lines(n - 2, 'x');
  auto t = TokensOf(lines + " \r\nb");
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[1], (TTok{"b", btString, 2, 1}));
}

TEST(GTokenizer, MissingFileIsReported) {
  EXPECT_THROW(TGTokenizer("no/such/file.nex", Delims(";")), std::exception);
}

TEST(GTokenizer, TokenDescription) {
  TTokenBase t;
  EXPECT_EQ(t.Row, -1);
  EXPECT_EQ(t.BaseTypeName(), "Unknown");
  t.Row = 3;
  t.Column = 12;
  t.Text = "ACGT";
  t.BaseType = btString;
  EXPECT_EQ(t.ToString(), "Row: 3       Col: 12      Type: String     Pattern: ACGT");
  EXPECT_EQ(t.EndColumn(), 16);
}

}  // namespace
}  // namespace orva
