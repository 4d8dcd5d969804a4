/*
 * Reads distance matrices through TLexDist and checks the taxon names, groups, pairwise values and
 * error messages that come out. Text reaches the reader from fixture files, from lines in memory
 * or from a scratch file, and a helper hands back an outcome whose empty message means success.
 * Small hand-written cases pin down missing values, layouts and the exchange of taxa. The later
 * tests compare two ways of reading the values, using the token road as the reference for the
 * one-pass scan.
 */
#include "fileio/MLexDist.h"

#include <gtest/gtest.h>

#include "core/OrvaConsts.h"
#include "tests/fileio/OwnFormatTestUtil.h"

namespace orva {
namespace {

TEST(TLexDist, LowerAndUpperTrianglesGiveTheSameMatrix) {
  TLexDist lower, upper;
  ASSERT_EQ(testing::ReadFixture(lower, "dist_lower.orv").Message, "");
  ASSERT_EQ(testing::ReadFixture(upper, "dist_upper.orv").Message, "");
  EXPECT_EQ(lower.DataFormat(), snLowerMatrix);
  EXPECT_EQ(upper.DataFormat(), snUpperMatrix);
  const double X = kInvalidDistance;
  // Taxa a to d in order. The pairs a-d and b-d are missing in both fixtures, so they must come
  // back as kInvalidDistance in both directions, while the diagonal is 0.
  const double expected[4][4] = {{0, 0.1, 0.2, X}, {0.1, 0, 0.3, X}, {0.2, 0.3, 0, 0.6}, {X, X, 0.6, 0}};
  for (const TLexDist* r : {&lower, &upper}) {
    ASSERT_EQ(r->NoOfOtus(), 4);
    EXPECT_EQ(r->GetOtuName(1), "b");
    EXPECT_EQ(r->GetGroupName(1), "g1");
    EXPECT_EQ(r->GetGroupName(0), "");
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) EXPECT_DOUBLE_EQ(r->GetDistance(i, j), expected[i][j]) << i << "," << j;
  }
}

TEST(TLexDist, ValuesAndNames) {
  struct Case {
    std::vector<std::string> Lines;
    double D20;  // distance of taxa 2 and 0
    std::string Error;
  };
  const std::string head = "#orva !Title t; !Format datatype=distance;";
  // With three taxa the second value is the distance of taxa 2 and 0 in either triangle: the lower
  // one runs 1-0, 2-0, 2-1 and the upper one 0-1, 0-2, 1-2. So "1 ; 2" puts the stray sign on the
  // checked pair. D20 is not looked at where Error is set.
  const Case cases[] = {
      // a stray ";" where a value is expected counts as missing, and reading goes on
      {{head, "#a #b #c", "1 ; 2"}, kInvalidDistance, ""},
      {{head, "#a #b #c", "1 [comment] 0.25 2"}, 0.25, ""},
      {{head, "#a #b #c", "1 -0.5 2"}, kInvalidDistance, ""},
      // a word of "-", "." and digits that is no number
      {{head, "#a #b #c", "1 1-2 2"}, 0, "Expecting a distance value, but found :1-2"},
      {{head, "#a #b #Alpha #alpha", "1 2 3 4 5 6"}, 0, "ORVA has detected duplicate taxa labels."},
      // a "!" command in the header of a distance file ends it; its word is consumed
      {{"#orva !Title t; !Format datatype=distance; !Foo", "#a #b #c", "1 2 3"}, 2, ""},
  };
  for (const Case& c : cases) {
    TLexDist r;
    const auto o = testing::ReadLines(r, c.Lines);
    if (!c.Error.empty()) {
      // rfind from position 0 is a prefix test, so the message may go on after the expected text.
      EXPECT_EQ(o.Message.rfind(c.Error, 0), 0u) << o.Message;
      continue;
    }
    ASSERT_EQ(o.Message, "") << c.Lines[2];
    EXPECT_DOUBLE_EQ(r.GetDistance(2, 0), c.D20) << c.Lines[2];
    EXPECT_DOUBLE_EQ(r.GetDistance(0, 2), c.D20) << c.Lines[2];
  }
}

TEST(TLexDist, LayoutSetByTheCaller) {
  TLexDist r;
  // The header has no format command, so the layout comes from the second callback.
  const auto o = testing::ReadWith(r, [](TLexDist& l) {
        testing::UseBuiltInKeywords(l);
        l.LoadFromStrings({"#orva !Title t;", "#a #b #c", "1 2 3"});
      }, [](TLexDist& l) { l.SetDataFormat(snUpperMatrix); });
  ASSERT_EQ(o.Message, "");
  EXPECT_DOUBLE_EQ(r.GetDistance(1, 2), 3);
  EXPECT_DOUBLE_EQ(r.GetDistance(0, 2), 2);

  TLexDist column;
  const auto refused = testing::ReadWith(column, [](TLexDist& l) {
        testing::UseBuiltInKeywords(l);
        l.LoadFromStrings({"#orva !Title t;", "#a #b #c", "1 2 3"});
      }, [](TLexDist& l) { l.SetDataFormat(snColumn); });
  EXPECT_EQ(refused.Message.rfind("The column layout of distance data is not supported.", 0), 0u);
}

}  // namespace
}  // namespace orva

namespace orva {
namespace {

TEST(TLexDist, NevrixModeExchangesFirstAndLastTaxon) {
  // The mode is a global flag. It is cleared right after the read and before the first ASSERT,
  // because a failing ASSERT leaves the test at once and would let the flag leak into later tests.
  // The checks below run with it off, so the exchange must already be stored in the reader.
  IsNevrixMode = true;
  TLexDist r;
  const auto o = testing::ReadFixture(r, "dist_lower.orv");
  IsNevrixMode = false;
  ASSERT_EQ(o.Message, "");
  EXPECT_EQ(r.GetOtuName(0), "d");
  EXPECT_EQ(r.GetOtuName(3), "a");
  EXPECT_EQ(r.GetGroupName(1), "g1");
  EXPECT_DOUBLE_EQ(r.GetDistance(0, 2), 0.6);  // was d-c
  EXPECT_DOUBLE_EQ(r.GetDistance(3, 2), 0.2);  // was a-c
  EXPECT_DOUBLE_EQ(r.GetDistance(1, 3), 0.1);  // was b-a
  // The missing pair a-d maps onto itself when a and d change places.
  EXPECT_DOUBLE_EQ(r.GetDistance(0, 3), kInvalidDistance);
}

}  // namespace
}  // namespace orva

#include <cstring>
#include <random>

#include "tests/core/ScratchFolder.h"

namespace orva {
namespace {

// A lower (or upper) matrix of N taxa with six decimals, some values missing ("?", also glued to
// the next value) or negative, spread over lines with tabs and carriage returns.
std::vector<std::string> MatrixLines(int n, bool lower, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> value(0, 2);
  std::vector<std::string> lines = {"#orva", "!Title random;",
                                    std::string("!Format DataType=Distance DataFormat=") +
                                        (lower ? "LowerLeft" : "UpperRight") + " NTaxa=" + std::to_string(n) + ";"};
  for (int i = 0; i < n; ++i) lines.push_back("#t" + std::to_string(i + 1) + (i % 7 == 0 ? "_{g1}" : ""));
  char buf[32];
  for (int r = 0; r < n; ++r) {
    // Row r holds the r values left of the diagonal in a lower matrix and the n - 1 - r values
    // right of it in an upper one. The first lower row and the last upper row are empty and get no
    // line.
    const int count = lower ? r : n - 1 - r;
    if (count == 0) continue;
    std::string line;
    for (int k = 0; k < count; ++k) {
      // Kinds 0 to 3 of 40 give the unusual values, about one in ten. Kind 0 adds no separator,
      // which glues "?" to whatever follows.
      const unsigned kind = rng() % 40;
      if (kind == 0) line += "?";
      else if (kind == 1) line += "? ";
      else if (kind == 2) line += "-0.125 ";
      else if (kind == 3) line += "-0\t";
      else {
        std::snprintf(buf, sizeof buf, kind % 2 ? "%.6f " : "%.6f\t", value(rng));
        line += buf;
      }
      // Breaks a row after every 50 values. A row of exactly 50 or 100 values leaves the line
      // empty here, so a blank line follows it.
      if (k % 50 == 49) {
        lines.push_back(line + "\r");
        line.clear();
      }
    }
    lines.push_back(line);
  }
  return lines;
}

struct TMatrixRead {
  testing::TReadOutcome Outcome;
  std::vector<std::string> Names;
  std::vector<double> Values;  // row by row, the diagonal included
};

// The scan mode is set before any text is loaded. An empty file name reads the lines from memory;
// otherwise they are ignored and the file is read.
TMatrixRead ReadMatrix(const std::vector<std::string>& lines, const std::string& file, bool onePass,
                       std::size_t piece) {
  TLexDist r;
  r.SetOnePassScan(onePass, piece);
  TMatrixRead m;
  m.Outcome = testing::ReadWith(r, [&](TLexDist& l) {
    testing::UseBuiltInKeywords(l);
    if (file.empty()) l.LoadFromStrings(lines);
    else l.SetFileName(file);
  });
  // A failed read keeps Names and Values empty, so two failed reads differ only in their outcome.
  if (!m.Outcome.Message.empty()) return m;
  for (int i = 0; i < r.NoOfOtus(); ++i) {
    m.Names.push_back(r.GetOtuName(i) + "/" + r.GetGroupName(i));
    for (int j = 0; j < r.NoOfOtus(); ++j) m.Values.push_back(r.GetDistance(i, j));
  }
  return m;
}

// Compares bytes because == treats -0 and 0 as equal. The size test comes first so that memcmp
// stays within both buffers.
bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// The one-pass scan of the values and the token road give the same matrix (bit for bit, -0
// included), or the same message on the same line, on plain and on unusual text.
TEST(TLexDist, OnePassScanReadsWhatTheTokenRoadReads) {
  const std::string head = "#orva !Title t; !Format datatype=distance;";
  const std::string upper = "#orva !Title t; !Format datatype=distance dataformat=upperright;";
  std::string nul = "1 2";
  // Appended as a character, since a string literal would end at the NUL when converted.
  nul += '\0';
  nul += " 3";
  const std::vector<std::vector<std::string>> cases = {
      {head, "#a #b #c", "0.1 0.2 0.3"},
      {upper, "#a #b #c #d", "0.1\t0.2 0.3\r", "0.4", "0.5 0.6"},
      {head, "#a #b #c", "?0.5 ?"},
      {head, "#a #b #c", "-0.5 -0 0.25"},
      {head, "#a #b #c", "[before] 1 2 3"},
      {head, "#a #b #c", "1 2 3 [after] more"},
      {head, "#a #b #c", "1 2 3 [never closed"},
      {head, "#a #b #c", "1 2 3 \"never closed"},
      {head, "#a #b #c", "1 2 3", "", "[never closed"},
      {head, "#a #b #c", "1 2 3 4 [never closed"},
      {head, "#a #b #c", "1 2 3 abc"},
      {head, "#a #b #c", "1 2 3;"},
      {head, "#a #b #c", "1 2 3", "!Title again;"},
      {head, "#a #b #c", "1 2e-3 3"},
      {head, "#a #b #c", "1 ; 2"},
      {head, "#a #b #c", "1 2"},
      {head, "#a #b #c", "1 1-2 2"},
      {head, "#a #b #c", "1 1..2 2"},
      {head, "#a #b #c", "1 +2 3"},
      {head, "#a #b #c", "1 \xC3\xA9 2"},
      {head, "#a #b #c", nul},
      {head, "#a #b #c", "1 2 3", nul},
      {head, "#a #b #c", "1", std::string(100001, ' ') + "2", "3"},
      {head, "#a #b #c", "1 2 3", std::string(100001, 'x')},
      {head, "#a #b #c #d", "1 2 3 4 5 6 7 8 9"},
  };
  for (const auto& lines : cases) {
    const TMatrixRead tokens = ReadMatrix(lines, "", false, 0);
    // Pieces of 16 bytes make even these short texts span several pieces.
    for (const std::size_t piece : {std::size_t{16}, TLexDist::kScanPieceBytes}) {
      const TMatrixRead scan = ReadMatrix(lines, "", true, piece);
      // Cut to 40 characters because one case ends in a line of 100001.
      const std::string what = lines.back().substr(0, 40) + " / piece " + std::to_string(piece);
      EXPECT_EQ(scan.Outcome.Message, tokens.Outcome.Message) << what;
      EXPECT_EQ(scan.Outcome.Line, tokens.Outcome.Line) << what;
      EXPECT_EQ(scan.Names, tokens.Names) << what;
      EXPECT_TRUE(SameBits(scan.Values, tokens.Values)) << what;
    }
  }

  // Matrices larger than the reader's buffer, from memory and from a file, in pieces that split
  // values, lines and blocks everywhere.
  testing::ScratchFolder dir;
  for (const bool lower : {true, false}) {
    const std::vector<std::string> lines = MatrixLines(160, lower, lower ? 5u : 6u);
    // Lines that end in "\r" become CRLF lines in the file, the others end in a plain line feed.
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    const std::string file = dir.Write(lower ? "lower.orv" : "upper.orv", text);
    const TMatrixRead tokens = ReadMatrix(lines, "", false, 0);
    // Makes sure the reference read succeeded, as two failed reads would compare equal. A triangle
    // of 160 taxa has 160 * 159 / 2 = 12720 values, which fill 25600 cells once mirrored.
    ASSERT_EQ(tokens.Outcome.Message, "");
    ASSERT_EQ(tokens.Values.size(), 160u * 160u);
    // The empty string selects reading from memory; both sources are held against the same token
    // read.
    for (const std::string& source : {std::string(), file})
      for (const std::size_t piece : {std::size_t{4000}, TLexDist::kScanPieceBytes}) {
        const TMatrixRead scan = ReadMatrix(lines, source, true, piece);
        ASSERT_EQ(scan.Outcome.Message, "") << piece;
        EXPECT_EQ(scan.Names, tokens.Names);
        EXPECT_TRUE(SameBits(scan.Values, tokens.Values))
            << (lower ? "lower" : "upper") << " from " << (source.empty() ? "memory" : "file") << ", piece " << piece;
      }
  }
}

}  // namespace
}  // namespace orva
