/*
 * Checks how a data file is routed by its name and content, when it is read at once, and when
 * reading waits for an options page. The fixture swaps the shared reader table for lambdas that
 * log one string per call, so tests compare strings instead of loaded data. A file that needs a
 * question leaves pending information behind, and its reader runs inside Page.Submit, after
 * DoOpenDataFile has returned. Concatenation runs on a thread, so its results may be looked at
 * after WaitFor. The last test keeps the real readers and clears the active data itself.
 */
#include <gtest/gtest.h>

#include "core/MRuntimeProgress.h"
#include "data/MD_InputSeqData.h"
#include "fileio/ProcessInputData.h"
#include "fileio/loaders/MAlignmentConcatenator.h"
#include "tests/core/FakeHtmlOptionsDialog.h"
#include "tests/core/FakeMainWindowHost.h"
#include "tests/core/FakeResultWindows.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScratchFolder.h"

namespace orva {
namespace {

using namespace orva::testing;

// orOwnFormat is the fallback for names that match nothing else, so it says little about the
// content: x.txt gets this route here, yet DoOpenDataFile refuses such a file with a message in a
// later test.
TEST(OpenRoute, ByExtension) {
  struct TCase {
    const char* File;
    TOpenRoute Route;
  } cases[] = {
      {"d/x.qdsx", orDataSession},      {"X.QDSX", orDataSession},
      {"t.qts", orTreeExplorer},        {"t.QtSx", orTreeExplorer},
      {"t.nwk", orTreeExplorer},        {"T.NEWICK", orTreeExplorer},
      {"a.qas", orAlignmentSession},    {"A.QASX", orAlignmentSession},
      {"s.fas", orFasta},               {"s.fasta", orFasta},
      {"s.faa", orFasta},               {"s.fa", orFasta},  // a piece of the FASTA patterns
      {"S.FAS", orOwnFormat},           // the FASTA test is case-sensitive
      {"n.nex", orNexus},               {"n.nexorg", orNexus},
      {"x.orv", orOwnFormat},           {"x.txt", orOwnFormat},
      {"noextension", orOwnFormat},
  };
  for (const TCase& c : cases) EXPECT_EQ(OpenRouteOf(c.File), c.Route) << c.File;
}

// Every reader is a fake that records what it was asked to read.
class OpenDataFile : public ::testing::Test {
 protected:
  // DataFileReaders() hands out a reference to a shared table, so the copy must be taken before
  // the first entry is replaced. ReaderResult is looked up through `this` when a reader is called,
  // which lets a test change the outcome between two openings.
  void SetUp() override {
    FSaved = DataFileReaders();
    TDataFileReaders& r = DataFileReaders();
    r.ReadDataSession = [this](const std::string& f) { return Record("session " + f); };
    r.OpenTreeFile = [this](const std::string& f) { return Record("tree " + f); };
    r.ReadAlignmentSession = [this](const std::string& f) { return Record("alignment " + f); };
    r.ReadFastaFile = [this](const TDataFileInfo& i, bool) { return Record("fasta " + Describe(i)); };
    r.ReadNexusFile = [this](const TDataFileInfo& i, bool) { return Record("nexus " + Describe(i)); };
    r.ReadSeqFile = [this](const TDataFileInfo& i, bool) { return Record("seq " + Describe(i)); };
    r.ReadDistFile = [this](const TDataFileInfo& i) { return Record("dist " + Describe(i)); };
    // The lines are kept because the concatenated text goes to the reader from memory and has no
    // file to compare. The line map is ignored here.
    r.ReadSeqLines = [this](const TStringList& lines, const std::vector<int>&, const TDataFileInfo& i, bool) {
      Lines = lines;
      return Record("lines " + Describe(i));
    };
  }
  // The lambdas hold `this`; left in the table they would point to a destroyed fixture when the
  // next test opens a file.
  void TearDown() override { DataFileReaders() = FSaved; }

  // Logs before it returns, so a reading that is told to fail still appears in Reads.
  bool Record(const std::string& call) {
    Reads.push_back(call);
    return ReaderResult;
  }
  // An unset symbol is a zero character, which would sit invisibly inside the expected text; "_"
  // makes it readable, as in "nexus n.nex 0 0 ___".
  static std::string Sym(char c) { return c == '\0' ? "_" : std::string(1, c); }
  // The file without folder, the data type, the layout and the missing, gap and identical symbols.
  static std::string Describe(const TDataFileInfo& i) {
    // Example: "d.orv 2 0 N~:" is data type 2, layout 0, missing N, gap ~ and identical ':'. The
    // folder is dropped so that expected strings need not contain the scratch path.
    return std::filesystem::path(i.FileName).filename().string() + " " + std::to_string(i.DataType) + " " +
           std::to_string(i.DataFormat) + " " + Sym(i.MissingSym) + Sym(i.GapSym) + Sym(i.IdenticalSym);
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> r;
    for (const auto& m : Dialogs.Shown) r.push_back(m.Text);
    return r;
  }

  FakeMainWindowHost Host;
  FakeResultWindows Windows;
  FakeUserDialogs Dialogs;
  FakeHtmlOptionsDialog Page;
  ScratchFolder Dir;
  std::vector<std::string> Reads;
  TStringList Lines;
  bool ReaderResult = true;

 private:
  TDataFileReaders FSaved;
};

// Twelve answers, taken by position. The first three are the missing, gap and identical symbols
// for nucleotides, the next three those for proteins, and the seventh is the missing symbol for
// distances. The last three flags choose nucleotide, protein or distance. The eighth and ninth
// flags are swapped in the upper-matrix answer, which is read with layout 17.
const std::vector<std::string> kNucleotideAnswer = {"N", "~", ":", "?", "-", ".", "?", "true", "false", "true", "false", "false"};
const std::vector<std::string> kProteinAnswer = {"N", "~", ":", "X", "*", "=", "?", "true", "false", "false", "true", "false"};
const std::vector<std::string> kUpperDistanceAnswer = {"?", "-", ".", "?", "-", ".", "X", "false", "true", "false", "false", "true"};

// An own-format file is read at once when its !Format statement names the data type. Symbols the
// statement leaves out fall back to ?, - and '.', as the protein row shows. The last two rows are
// refused with a message and no page.
TEST_F(OpenDataFile, FilesThatNeedNoQuestionAreReadAtOnce) {
  struct TCase {
    const char* Name;
    const char* Text;
    std::string Read;  // empty: nothing is read; "@" stands for the file
    std::string Message;
  } cases[] = {
      {"s.qdsx", "", "session @", ""},
      {"t.qtsx", "", "tree @", ""},
      {"t.nwk", "", "tree @", ""},
      {"a.qas", "", "alignment @", ""},
      {"n.nex", "", "nexus n.nex 0 0 ___", ""},
      // a NEXUS extension in capitals is still read as NEXUS
      {"N.NEX", "", "nexus N.NEX 0 0 ___", ""},
      {"d.orv", "#ORVA\n!Format DataType=DNA Missing=N Indel=~ Identical=:;\n#a AC\n", "seq d.orv 2 0 N~:", ""},
      {"p.orv", "#ORVA\n!Format DataType=protein;\n#a MK\n", "seq p.orv 3 0 ?-.", ""},
      {"m.orv", "#ORVA\n!Format DataType=distance;\n#a\n", "dist m.orv 4 0 ?-.", ""},
      {"t.orv", "#ORVA\n!Format DataType=tree;\n#a\n", "",
       "ORVA failed to parse the input data file because it did not determine the data type correctly"},
      {"x.txt", "#ORVA\n!Format DataType=DNA;\n#a AC\n", "", "Invalid data file format specified"},
  };
  for (const TCase& c : cases) {
    // The rows share one fixture, so its logs are emptied first; otherwise a row would be compared
    // with the calls of the rows before it.
    Reads.clear();
    Dialogs.Shown.clear();
    Host.Calls.clear();
    const std::string file = Dir.Write(c.Name, c.Text);
    const bool read = !c.Read.empty();
    EXPECT_EQ(DoOpenDataFile(file, false, true), read) << c.Name;
    std::string want = c.Read;
    // Session, tree and alignment readers get the full path, which is known once the scratch file
    // is written, so it is filled in here.
    if (const auto at = want.find('@'); at != std::string::npos) want.replace(at, 1, file);
    EXPECT_EQ(Reads, read ? std::vector<std::string>{want} : std::vector<std::string>{}) << c.Name;
    EXPECT_EQ(Messages(), c.Message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Message}) << c.Name;
    // The main window is given the file name after a successful reading; a refused file leaves it
    // untouched.
    EXPECT_EQ(Host.Calls, read ? std::vector<std::string>{"SetDataFileName " + file} : std::vector<std::string>{}) << c.Name;
    EXPECT_TRUE(Page.Pages.empty()) << c.Name;
  }
}

// Here false from DoOpenDataFile means that the page is waiting, not that the opening failed. The
// answers win over the file: spaced.orv says "DataType = DNA" with blanks, is asked about all the
// same, and is read as protein (3) with X*= because that is the answer given.
TEST_F(OpenDataFile, OtherFilesAreReadWhenTheOptionsPageIsAnswered) {
  struct TCase {
    const char* Name;
    const char* Text;
    std::vector<std::string> Answer;
    std::string Read;
  } cases[] = {
      {"plain.orv", "#ORVA\n#a AC\n", kNucleotideAnswer, "seq plain.orv 2 0 N~:"},
      {"spaced.orv", "#ORVA\n!Format DataType = DNA;\n#a AC\n", kProteinAnswer, "seq spaced.orv 3 0 X*="},
      {"nokey.orv", "#ORVA\n!Format Indel=-;\n#a AC\n", kNucleotideAnswer, "seq nokey.orv 2 0 N~:"},
      {"matrix.orv", "#ORVA\n#a\n#b\n0.1\n", kUpperDistanceAnswer, "dist matrix.orv 4 17 X__"},
      {"s.fas", ">a\nAC\n", kNucleotideAnswer, "fasta s.fas 2 0 N~:"},
      // FASTA in capitals misses the FASTA route, but its kind still asks
      {"S.FASTA", ">a\nAC\n", kProteinAnswer, "fasta S.FASTA 3 0 X*="},
  };
  for (const TCase& c : cases) {
    Reads.clear();
    Page.Pages.clear();
    const std::string file = Dir.Write(c.Name, c.Text);
    EXPECT_FALSE(DoOpenDataFile(file, false, true)) << c.Name;
    EXPECT_TRUE(Reads.empty()) << c.Name;
    ASSERT_EQ(Page.Pages.size(), 1u) << c.Name;
    EXPECT_EQ(Page.Pages[0].RequestName, "visitdomproc-input-data-options");
    ASSERT_NE(PendingInputDataInfo(), nullptr);
    // The wish to open explorers has to travel with the pending information, because the reader is
    // called from Submit when the arguments of DoOpenDataFile are gone.
    EXPECT_TRUE(PendingInputDataInfo()->OpenExplorers);
    ASSERT_TRUE(Page.Submit(c.Answer));
    EXPECT_EQ(Reads, std::vector<std::string>{c.Read}) << c.Name;
    // Answering uses up the pending information and hides the page, so the next row starts from a
    // fresh question.
    EXPECT_EQ(PendingInputDataInfo(), nullptr);
    EXPECT_FALSE(Page.Visible);
  }
  EXPECT_TRUE(Dialogs.Shown.empty());
  EXPECT_TRUE(Host.Calls.empty());
}

// Three ways to fail after the page: the reader returns false, the page sends a single error text
// instead of twelve answers, or none of the three data type flags is set. They share the "Oh no!"
// prefix and give one message.
TEST_F(OpenDataFile, FailuresAfterThePageAreShownInOneMessage) {
  const std::string file = Dir.Write("s.fas", ">a\nAC\n");
  struct TCase {
    std::vector<std::string> Answer;
    bool ReaderResult;
    std::string Message;
  } cases[] = {
      {kNucleotideAnswer, false, "Oh no! ORVA failed to parse the input file: Failed to read fasta alignment file"},
      {{"RENDER_PROCESS_ERROR"}, true, "Oh no! ORVA failed to parse the input file: RENDER_PROCESS_ERROR"},
      {{"?", "-", ".", "?", "-", ".", "?", "true", "false", "false", "false", "false"}, true,
       "Oh no! ORVA failed to parse the input file: ORVA failed to parse the input data file because it did not "
       "determine the data type correctly"},
  };
  for (const TCase& c : cases) {
    Dialogs.Shown.clear();
    ReaderResult = c.ReaderResult;
    EXPECT_FALSE(DoOpenDataFile(file, false, true));
    ASSERT_TRUE(Page.Submit(c.Answer));
    EXPECT_EQ(Messages(), std::vector<std::string>{c.Message});
  }
  const std::string own = Dir.Write("plain.orv", "#ORVA\n#a AC\n#b AC\n");
  Dialogs.Shown.clear();
  ReaderResult = false;
  EXPECT_FALSE(DoOpenDataFile(own, false, true));
  ASSERT_TRUE(Page.Submit(kNucleotideAnswer));
  EXPECT_EQ(Messages(), std::vector<std::string>{"Oh no! ORVA failed to parse the input file: Failed to read alignment file"});

  // Failures that are not the program's own error type are shown all the same.
  DataFileReaders().ReadSeqFile = [](const TDataFileInfo&, bool) -> bool { throw std::runtime_error("disk gone"); };
  Dialogs.Shown.clear();
  EXPECT_FALSE(DoOpenDataFile(own, false, true));
  ASSERT_TRUE(Page.Submit(kNucleotideAnswer));
  EXPECT_EQ(Messages(), std::vector<std::string>{"Oh no! ORVA failed to parse the input file: disk gone"});
  Dialogs.Shown.clear();
  // With the data type in the file there is no page in between, and the same exception is shown
  // without the prefix.
  EXPECT_FALSE(DoOpenDataFile(Dir.Write("d.orv", "#ORVA\n!Format DataType=DNA;\n#a AC\n"), false, true));
  EXPECT_EQ(Messages(), std::vector<std::string>{"disk gone"});

  Dialogs.Shown.clear();
  // own has no !Format statement and so needs the page; a page that cannot be loaded ends the
  // opening with its own message.
  Page.LoadError = "page missing";
  EXPECT_FALSE(DoOpenDataFile(own, false, true));
  EXPECT_EQ(Messages(), std::vector<std::string>{"Oh no! An error occurred when setting up the input data options"});
}

TEST_F(OpenDataFile, ConcatenatedTextBecomesTheActiveData) {
  // The choice holds the type index, then the missing, identical and gap symbols, an order that
  // differs from the one Describe prints. Index 0 gives nucleotides, 1 proteins, and 2 is refused
  // for concatenation.
  Windows.InputDataOptionsAnswers.push_back(TInputDataOptionsChoice{0, "?", ".", "-"});
  TRuntimeProgress progress;
  std::vector<int> seen;
  auto thread = ConcatenateAlignmentsInFolder(std::string(ORVA_TEST_DATA_DIR) + "/concat/two_fasta",
                                              [&](int percent, const std::string&) {
                                                seen.push_back(percent);
                                                return false;
                                              },
                                              &progress);
  ASSERT_NE(thread, nullptr);
  thread->WaitFor();
  // The percentage is that of the files already done: with two files 0 and then 50. The end is not
  // reported as 100.
  EXPECT_EQ(seen, (std::vector<int>{0, 50}));
  EXPECT_FALSE(progress.GetVisible());
  EXPECT_EQ(Reads, std::vector<std::string>{"lines concatenatedSeqs.orv 2 0 ?-."});
  ASSERT_GE(Lines.size(), 5u);
  EXPECT_EQ(Lines[3], "!FORMAT DataType=dna Indel=- Identical=. Missing=?;");
  EXPECT_TRUE(Dialogs.Shown.empty());
}

TEST_F(OpenDataFile, ConcatenationThatFailsOrIsStoppedChangesNoData) {
  Dir.Write("a.fas", ">a\nACGT\n");
  Dir.Write("b.fas", ">a\nACG\n>b\nACGT\n");
  // The form takes one queued answer per run, so a new one is pushed here. The ASSERT leaves the
  // lambda and not the test.
  auto run = [&](std::function<bool(int, const std::string&)> onProgress) {
    Windows.InputDataOptionsAnswers.push_back(TInputDataOptionsChoice{0, "?", ".", "-"});
    auto thread = ConcatenateAlignmentsInFolder(Dir.Path().string(), std::move(onProgress), nullptr);
    ASSERT_NE(thread, nullptr);
    thread->WaitFor();
  };
  // Returning true asks the thread to stop. The second file, b.fas, is the faulty one (3 and 4
  // residues), so the absence of a message shows that it was not parsed after the stop.
  run([](int percent, const std::string&) { return percent == 50; });  // stop at the second file
  EXPECT_TRUE(Dialogs.Shown.empty());
  run(nullptr);
  EXPECT_EQ(Messages(), std::vector<std::string>{
                            "Concatenation of alignment files failed: Exception when processing a file: b.fas. Fasta "
                            "parse error.  Expected '>', but found T.  Sequences are different lengths, check that they "
                            "have been aligned BEFORE analysis. On line: 3\n"});
  EXPECT_TRUE(Reads.empty());
}

TEST_F(OpenDataFile, ConcatenationIsRefusedBeforeItStarts) {
  struct TCase {
    std::vector<std::pair<std::string, std::string>> Files;
    std::optional<TInputDataOptionsChoice> Answer;
    std::string Message;
  } cases[] = {
      {{{"notes.txt", "x"}}, std::nullopt,
       "Failed to concatenate alignments: no sequence alignment files found. Valid file extensions are .orv, .fas, "
       ".fasta, .fst, or .fsta"},
      {{{"a.fas", ">a\nAC\n"}}, std::nullopt, "user cancelled operation"},
      {{{"a.fas", ">a\nAC\n"}}, TInputDataOptionsChoice{2, "?", ".", "-"},
       "Failed to concatenate alignments: alignment concatenation utility is only available for sequence alignment data"},
      {{{"a.orv", "#ORVA\n!Format DataType=distance;\n#a\n"}}, std::nullopt,
       "Failed to concatenate alignments: alignment concatenation utility is only available for sequence alignment data"},
  };
  for (const TCase& c : cases) {
    ScratchFolder dir;
    for (const auto& [name, text] : c.Files) dir.Write(name, text);
    Dialogs.Shown.clear();
    // Rows refused before the form is shown may leave their answer unused, and it would then be
    // taken by the next row.
    Windows.InputDataOptionsAnswers.clear();
    Windows.InputDataOptionsAnswers.push_back(c.Answer);
    // A null result means that no thread was started, so there is nothing to wait for.
    EXPECT_EQ(ConcatenateAlignmentsInFolder(dir.Path().string(), nullptr, nullptr), nullptr);
    EXPECT_EQ(Messages(), std::vector<std::string>{c.Message});
  }
  EXPECT_TRUE(Reads.empty());
}

// The first file goes by name and not by time of writing: a.orv is written second but chosen. Its
// statement gives the type, so no form is shown; a FASTA file cannot say its type, and the form
// decides.
TEST_F(OpenDataFile, FolderInfoComesFromTheFirstFileOrTheForm) {
  Dir.Write("b.fas", ">a\nAC\n");
  Dir.Write("a.orv", "#ORVA\n!Format DataType=protein Missing=X;\n#a MK\n");
  auto info = GetFolderDataFileInfo(Dir.Path().string());
  EXPECT_EQ(Describe(*info), "a.orv 3 0 X-.");
  EXPECT_FALSE(info->FromDialog);
  EXPECT_TRUE(Windows.Calls.empty());

  ScratchFolder fasta;
  fasta.Write("z.fsta", ">a\nAC\n");
  Windows.InputDataOptionsAnswers.push_back(TInputDataOptionsChoice{1, "X", "=", "*"});
  info = GetFolderDataFileInfo(fasta.Path().string());
  EXPECT_EQ(Describe(*info), "z.fsta 3 0 X*=");
  EXPECT_TRUE(info->FromDialog);
}

// The program's own readers behind the routes: a concatenation and a FASTA file opened through
// the page become the active data.
TEST(OpenDataFileWithReaders, ConcatenationAndFastaBecomeTheActiveData) {
  FakeMainWindowHost host;
  FakeResultWindows windows;
  FakeUserDialogs dialogs;
  FakeHtmlOptionsDialog page;
  // Gives an empty list when no sequence data is active, so a failed reading shows as a difference
  // and not as a crash.
  auto sequences = [] {
    std::vector<std::pair<std::string, std::string>> r;
    const TD_InputSeqData* d = D_InputSeqData();
    for (int i = 0; d != nullptr && i < d->NoOfTaxa; ++i)
      r.emplace_back(d->OtuInfos->Otu(i)->Name, static_cast<const char*>(d->OtuInfos->Otu(i)->Data));
    return r;
  };

  windows.InputDataOptionsAnswers.push_back(TInputDataOptionsChoice{0, "?", ".", "-"});
  auto thread = ConcatenateAlignmentsInFolder(std::string(ORVA_TEST_DATA_DIR) + "/concat/two_fasta", nullptr, nullptr);
  ASSERT_NE(thread, nullptr);
  thread->WaitFor();
  // Taxa missing from one file are filled with the missing symbol over that file's sites: the
  // first file has 10 sites and the second 5, so a ends in five '?' and c begins with ten.
  EXPECT_EQ(sequences(), (std::vector<std::pair<std::string, std::string>>{
                             {"a", "ACGTACGTAC?????"}, {"b", "TTGCA-GTCAGGCAT"}, {"c", "??????????CC?TA"}}));
  EXPECT_EQ(host.FileName, "concatenatedSeqs.orv");

  const std::string fasta = std::string(ORVA_TEST_DATA_DIR) + "/fasta/identical.fas";
  EXPECT_FALSE(DoOpenDataFile(fasta, false, true));
  // The coding question is asked while the file is read, which happens in Submit, so queuing the
  // answer after DoOpenDataFile is early enough.
  dialogs.Answers.push_back(mrNo);  // not protein-coding
  ASSERT_TRUE(page.Submit({"?", "-", ".", "?", "-", ".", "?", "true", "false", "true", "false", "false"}));
  EXPECT_EQ(sequences(), (std::vector<std::pair<std::string, std::string>>{
                             {"first", "ACGTACGTAC"}, {"second", "ACTTAC-TAG"}, {"third", "TTTTACGTAC"}}));
  EXPECT_EQ(host.FileName, fasta);
  // This test has no fixture to clean up after it, and the active data is shared by the whole
  // program.
  SetD_InputSeqData(nullptr);
}

}  // namespace
}  // namespace orva
