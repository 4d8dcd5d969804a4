#include "fileio/MTokenizer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/MRuntimeProgress.h"
#include "fileio/MLexSeq.h"
#include "tests/core/FakeProgressDisplay.h"
#include "tests/fileio/OwnFormatTestUtil.h"

namespace orva {
namespace {

// Exposes the token modes for the tests.
class TProbe : public TTokenizer {
 public:
  void SetMode(TTokenMode m) { FMode = m; }
};

std::vector<std::string> Tokens(const std::string& text, TTokenMode mode) {
  TProbe t;
  t.LoadFromStrings({text});
  t.SetMode(mode);
  std::vector<std::string> out;
  for (char k = t.NextToken(); !(k == tkEnd && t.TokenString().empty()); k = t.NextToken())
    out.push_back(k == tkEnd ? "<0:" + t.TokenString() + ">" : t.TokenString());
  return out;
}

TEST(TTokenizer, TokenModes) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Tokens("+12 a-b.c x=y;", tmWord), (V{"+", "12", "a-b.c", "x", "=", "y", ";"}));
  EXPECT_EQ(Tokens("+12 -.5 ?", tmNumber), (V{"+12", "-.5", "?"}));
  EXPECT_EQ(Tokens("9ab ab9", tmIdentifier), (V{"<0:9>", "ab", "ab9"}));
  EXPECT_EQ(Tokens("ab{c|d}x #y", tmName), (V{"ab{c|d}x", "#", "y"}));
  EXPECT_EQ(Tokens("ab;", tmChar), (V{"a", "b", ";"}));
}

TEST(TTokenizer, VocabularyFromTheBuiltInFile) {
  TTokenizer t;
  testing::UseBuiltInKeywords(t);
  struct Case {
    const char* Name;
    const char* Value;
    bool Valid;
  };
  const Case cases[] = {
      {"NSeqs", "12", true},        {"nseqs", "1.5", false},     {"nseqs", "?", false},
      {"missing", "?", true},       {"missing", "??", false},    {"codetable", "Standard", true},
      {"aligned", "YES", true},     {"aligned", "maybe", false}, {"datatype", "Nucleotide", true},
      {"datatype", "nucleo", false}, {"dataformat", "column", true}, {"property", "exon", true},
      {"unknown", "1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(t.IsValidValue(c.Name, c.Value), c.Valid) << c.Name << "=" << c.Value;
  EXPECT_TRUE(t.IsKeyword("CODONSTART"));
  EXPECT_FALSE(t.IsKeyword("num_otus"));  // keyword-table texts are not file words

  // A user's edited file: removed keys are no longer accepted.
  t.SetKeywordsText("ntaxa=int\nmissing=char\n");
  EXPECT_FALSE(t.IsKeyword("datatype"));
  EXPECT_TRUE(t.IsValidValue("ntaxa", "4"));
}

TEST(TTokenizer, KeywordTokenTexts) {
  EXPECT_EQ(TokenCodeToKeyword(snNoToken), "none");
  EXPECT_EQ(TokenCodeToKeyword(snNOtus), "num_otus");
  EXPECT_EQ(TokenCodeToKeyword(snCodonStart), "codon_start");
  EXPECT_EQ(TokenCodeToKeyword(snCodingDna), "coding_dna");
  EXPECT_EQ(TokenCodeToKeyword(snVariable), "");
  EXPECT_EQ(static_cast<int>(snBoolean), 61);
}

class TTokenizerFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    FDir = std::filesystem::temp_directory_path() / ("orva_tok_" + std::to_string(::getpid()));
    std::filesystem::create_directories(FDir);
  }
  void TearDown() override { std::filesystem::remove_all(FDir); }
  std::string Write(const std::string& name, const std::string& text) {
    const auto p = FDir / name;
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  std::filesystem::path FDir;
};

TEST_F(TTokenizerFiles, LongLinesAndBufferRefills) {
  // A line longer than the buffer is refused with its line number, never cut.
  const std::string longLine = "#orva\n!Title t;\n!Format datatype=dna;\n#a " +
                               std::string(TTokenizer::kBufferSize + 10, 'A') + "\n";
  TLexSeq tooLong;
  auto o = testing::ReadWith(tooLong, [&](TLexSeq& r) {
    testing::UseBuiltInKeywords(r);
    r.SetFileName(Write("long.orv", longLine));
  });
  EXPECT_EQ(o.Message, "Line Too Long (in line 3)");

  // Many lines that fill the buffer several times, with a description spanning the refills and a
  // comment that contains another one; the last line has no line end.
  std::string desc;
  for (int i = 0; i < 3000; ++i) desc += "description line " + std::to_string(i) + " of many words\n";
  std::string text = "#orva\n!Title t;\n!Description " + desc + ";\n!Format datatype=dna;\n";
  std::string expectedA, expectedB;
  for (int i = 0; i < 4000; ++i) {
    text += "#a ACGTACGTAC [c [nested] c]\n#b ..GT..GTA-\n";
    expectedA += "ACGTACGTAC";
    expectedB += "ACGTACGTA-";
  }
  text += "#a A\n#b T";
  expectedA += "A";
  expectedB += "T";
  TLexSeq r;
  o = testing::ReadWith(r, [&](TLexSeq& l) {
    testing::UseBuiltInKeywords(l);
    l.SetFileName(Write("big.orv", text));
  });
  ASSERT_EQ(o.Message, "");
  EXPECT_EQ(r.Description(), desc.substr(0, desc.size() - 1));
  EXPECT_EQ(r.GetSequence(0), expectedA);
  EXPECT_EQ(r.GetSequence(1), expectedB);
}

TEST_F(TTokenizerFiles, MissingFileAndNames) {
  TLexSeq r;
  EXPECT_THROW(r.SetFileName((FDir / "none.orv").string()), EOrvaError);
  EXPECT_EQ(r.GetOtuName(0), "");  // no names yet
  ASSERT_EQ(testing::ReadLines(r, {"#orva !Title t; !Format datatype=dna;", "#a AC"}).Message, "");
  EXPECT_THROW(r.GetOtuName(1), EOrvaError);
}

class TFakeProgress : public IReadProgress {
 public:
  void SetGaugeVisible(bool v) override { Visible = v; }
  void SetGaugePosition(int p) override { Positions.push_back(p); }
  int GaugePosition() const override { return Positions.empty() ? 0 : Positions.back(); }
  void ProcessMessages() override {
    if (++Calls == StopAfter) Stop = true;
  }
  bool StopPressed() const override { return Stop; }
  bool Visible = false, Stop = false;
  int Calls = 0, StopAfter = -1;
  std::vector<int> Positions;
};

TEST(TTokenizerProgress, GaugeMovesAndStopEndsReading) {
  std::vector<std::string> lines = {"#orva !Title t; !Format datatype=dna;"};
  for (int i = 0; i < 200; ++i) lines.push_back("#t" + std::to_string(i) + " ACGTACGTACGTACGTACGTACGTACGTACGT");
  TFakeProgress progress;
  TLexSeq r;
  auto o = testing::ReadWith(r, [&](TLexSeq& l) {
    testing::UseBuiltInKeywords(l);
    l.LoadFromStrings(lines);
    l.SetProgressBar(&progress);
    l.SetStopButton(&progress);
  });
  ASSERT_EQ(o.Message, "");
  EXPECT_TRUE(progress.Visible);
  EXPECT_GE(progress.Calls, 90);
  EXPECT_TRUE(std::is_sorted(progress.Positions.begin(), progress.Positions.end()));
  EXPECT_EQ(progress.Positions.back(), 100);

  TFakeProgress stopping;
  stopping.StopAfter = 10;
  TLexSeq s;
  o = testing::ReadWith(s, [&](TLexSeq& l) {
    testing::UseBuiltInKeywords(l);
    l.LoadFromStrings(lines);
    l.SetProgressBar(&stopping);
    l.SetStopButton(&stopping);
  });
  EXPECT_EQ(o.Message, "User aborted process...");
  EXPECT_EQ(stopping.Calls, 10);

  // The same through a run-time progress object whose Stop was pressed.
  TRuntimeProgress runtime;
  runtime.SetStopExecution(true);
  TRuntimeReadProgress adapter(runtime);
  TLexSeq viaRuntime;
  o = testing::ReadWith(viaRuntime, [&](TLexSeq& l) {
    testing::UseBuiltInKeywords(l);
    l.LoadFromStrings(lines);
    l.SetProgressBar(&adapter);
    l.SetStopButton(&adapter);
  });
  EXPECT_EQ(o.Message, "User aborted process...");
}

// A large file reports every percent a few milliseconds apart: the window's gauge is set (and so
// repainted) at most once per repaint interval and at 100, its messages handled at most once per
// read interval, while the percent the reader counts from stays exact.
struct ReadThrottleStep {
  int advanceMs;
  int percent;  // -1: handle messages
  int shown;    // the window's gauge afterwards
  int sets;     // its sets so far
  int processed;
};

TEST(TRuntimeReadProgress, SetsTheWindowOnItsClock) {
  const std::vector<ReadThrottleStep> steps = {
      {0, 1, 1, 1, 0},      // the first percent at once
      {3, 2, 1, 1, 0},      // held within the interval
      {3, 3, 1, 1, 0},
      {150, 4, 4, 2, 0},    // shown once the interval passed
      {0, -1, 4, 2, 1},     // the first messages at once
      {10, -1, 4, 2, 1},    // held
      {30, -1, 4, 2, 2},    // handled after the read interval
      {1, 100, 100, 3, 2},  // 100 at once
  };
  testing::FakeProgressDisplayFactory displays;
  testing::FakeClock clock;
  TRuntimeProgress runtime(clock.Clock());
  TRuntimeReadProgress adapter(runtime);
  testing::FakeProgressDisplay& window = displays.Last();
  for (std::size_t k = 0; k < steps.size(); ++k) {
    const ReadThrottleStep& s = steps[k];
    SCOPED_TRACE("step " + std::to_string(k));
    clock.Advance(s.advanceMs);
    if (s.percent < 0) {
      adapter.ProcessMessages();
    } else {
      adapter.SetGaugePosition(s.percent);
      EXPECT_EQ(adapter.GaugePosition(), s.percent);
    }
    EXPECT_EQ(window.Main.Position(), s.shown);
    EXPECT_EQ(window.Main.Sets, s.sets);
    EXPECT_EQ(window.Processed, s.processed);
  }
}

// A whole read on a clock that does not move: every percent is counted (the gauge ends at 100
// from wherever it stood), the window is set twice and its messages handled once.
TEST(TRuntimeReadProgress, ReadingSetsTheWindowRarely) {
  std::vector<std::string> lines = {"#orva !Title t; !Format datatype=dna;"};
  for (int i = 0; i < 400; ++i) lines.push_back("#t" + std::to_string(i) + " ACGTACGTACGTACGTACGTACGTACGTACGT");
  testing::FakeProgressDisplayFactory displays;
  testing::FakeClock clock;
  TRuntimeProgress runtime(clock.Clock());
  testing::FakeProgressDisplay& window = displays.Last();
  TRuntimeReadProgress adapter(runtime);
  TLexSeq r;
  const auto o = testing::ReadWith(r, [&](TLexSeq& l) {
    testing::UseBuiltInKeywords(l);
    l.LoadFromStrings(lines);
    l.SetProgressBar(&adapter);
    l.SetStopButton(&adapter);
  });
  ASSERT_EQ(o.Message, "");
  EXPECT_EQ(r.NoOfOtus(), 400);
  EXPECT_EQ(adapter.GaugePosition(), 100);
  EXPECT_EQ(window.Main.Position(), 100);
  EXPECT_LE(window.Main.Sets, 2);
  EXPECT_EQ(window.Processed, 1);
}

}  // namespace
}  // namespace orva

namespace orva {
namespace {

TEST_F(TTokenizerFiles, VocabularyFileOfThePrivateFolder) {
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = old ? old : "";
  ::setenv("XDG_CONFIG_HOME", FDir.c_str(), 1);
  const std::string path = TTokenizer::DefaultKeywordsFile();
  if (old) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else ::unsetenv("XDG_CONFIG_HOME");

  ASSERT_EQ(path.rfind(FDir.string(), 0), 0u) << path;
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, std::string(FindEmbeddedResource(TTokenizer::kKeywordsFile)->Data));
  TLexSeq r;
  r.SetKeywordsFile(path);
  EXPECT_TRUE(r.IsKeyword("matchchar"));
  EXPECT_EQ(r.Info().back(), "Keywords=" + path);
}

}  // namespace
}  // namespace orva
