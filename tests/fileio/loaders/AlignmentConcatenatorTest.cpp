/*
 * Checks that a folder of alignment files is joined into one alignment, both through the worker
 * thread and by calling the concatenator step by step. By hand the order is: set the source
 * directory, find the files, add them one by one, finish, then read the result. The thread is
 * started and waited for, and only then asked for its success, log text and sequences. Fakes
 * installed by the fixture record whatever reaches windows or dialogs, and the last test leaves
 * the fixture out because it answers a question with its own dialogs object.
 */
#include "fileio/loaders/MAlignmentConcatenator.h"

#include <gtest/gtest.h>

#include <thread>

#include "fileio/MLexSeq.h"
#include "tests/core/FakeProgressDisplay.h"
#include "tests/core/FakeHtmlOptionsDialog.h"
#include "tests/core/FakeMainWindowHost.h"
#include "tests/core/FakeResultWindows.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScratchFolder.h"

namespace orva {
namespace {

using namespace orva::testing;
using TConcatSeqs = std::vector<std::pair<std::string, std::string>>;

TDataFileInfo NucleotideInfo() {
  TDataFileInfo info("first.fas");
  info.DataType = snNucleotide;
  info.GapSym = '-';
  info.IdenticalSym = '.';
  info.MissingSym = '?';
  return info;
}

// Flattens the list to name and data pairs in list order, so one comparison covers the order of
// taxa, their names and their residues.
TConcatSeqs ConcatContents(const TSequenceList& list) {
  TConcatSeqs r;
  for (int i = 0; i < list.Count(); ++i) r.emplace_back(list.Items(i)->SeqName, list.Items(i)->SeqData());
  return r;
}

// Nothing of the concatenation may reach a window: every fake stays silent.
class AlignmentConcatenation : public ::testing::Test {
 protected:
  // Runs even when an ASSERT left the test body early, and before the fakes below are destroyed,
  // so each test of the fixture is held to the rule.
  void TearDown() override {
    EXPECT_TRUE(Host.Calls.empty());
    EXPECT_TRUE(Windows.Calls.empty());
    EXPECT_TRUE(Page.Calls.empty());
    EXPECT_TRUE(Dialogs.Shown.empty());
  }
  FakeMainWindowHost Host;
  FakeResultWindows Windows;
  FakeUserDialogs Dialogs;
  FakeHtmlOptionsDialog Page;
  ScratchFolder Dir;
  // Type and symbols handed to the concatenator along with the folder; a file that declares none
  // of its own is read with these.
  const TDataFileInfo Info = NucleotideInfo();
};

// Every row has 15 sites. Row a ends in five ? and row c starts with ten, which fits a first file
// of 10 sites without c and a second of 5 sites without a.
const TConcatSeqs kTwoFastaResult = {
    {"a", "ACGTACGTAC?????"}, {"b", "TTGCA-GTCAGGCAT"}, {"c", "??????????CC?TA"}};

TEST_F(AlignmentConcatenation, TaxaMissingFromAFileAreFilledWithTheMissingSymbol) {
  TAlignConcatThread thread(std::string(ORVA_TEST_DATA_DIR) + "/concat/two_fasta", Info);
  thread.Start();
  thread.WaitFor();
  // An ASSERT, since the comparisons below mean nothing after a failed run; the log text then
  // tells why it failed.
  ASSERT_TRUE(thread.IsSuccess()) << thread.GetLogText();
  EXPECT_EQ(ConcatContents(thread.Concatenator().Concatenated()), kTwoFastaResult);

  // The own-format text reads back as the same alignment.
  TLexSeq lexer;
  lexer.UseBuiltInKeywords();
  lexer.LoadFromStrings(thread.GetConcatenatedText());
  lexer.ReadHeader();
  lexer.ReadData();
  EXPECT_EQ(lexer.DataType(), snNucleotide);
  EXPECT_EQ(lexer.Description(), "- Concatenated files");
  TConcatSeqs read;
  // Names and sequences are fetched by the same index, so a shift between the two would show up in
  // the comparison.
  for (int i = 0; i < lexer.NoOfOtus(); ++i) read.emplace_back(lexer.GetOtuName(i), lexer.GetSequence(i));
  EXPECT_EQ(read, kTwoFastaResult);
}

TEST_F(AlignmentConcatenation, FilesAreTakenInNameOrderWithTheirSymbols) {
  // Written in reverse order; the own-format file without format statement takes the folder's settings.
  Dir.Write("c.fst", ">x\nGG\n>y\nG-\n");
  Dir.Write("b.orv", "#ORVA\n!Title b;\n#x AAA\n#y A.C\n");
  Dir.Write("a.fasta", ">y\nT\n>x\nC\n");
  Dir.Write("notes.txt", "not an alignment");
  TAlignmentConcatenator c(Info);
  c.SetSourceDirectory(Dir.Path().string());
  ASSERT_TRUE(c.FindAlignmentFiles());
  // Four files were written but three count: notes.txt is passed over by the search and so never
  // reaches AddAlignmentFile.
  ASSERT_EQ(c.GetFileCount(), 3);
  for (int i = 0; i < c.GetFileCount(); ++i) ASSERT_TRUE(c.AddAlignmentFile(c.GetFile(i))) << c.GetLogText();
  c.FinishConcatenation();
  // Traced for y: T from a.fasta, then A.C with its dot taken from x of the same file (AAC), then
  // G-, giving TAACG-. Row y leads because a.fasta, first by name, lists it first; the later files
  // list x first and do not change that.
  EXPECT_EQ(ConcatContents(c.Concatenated()), (TConcatSeqs{{"y", "TAACG-"}, {"x", "CAAAGG"}}));
}

TEST_F(AlignmentConcatenation, FailuresAreLoggedWithTheBareFileName) {
  // Files to write, and the whole log expected from them, final line break included. In the case
  // with two own-format files a.orv is accepted, and b.orv is the one named because its Missing=N
  // differs from the ? before it.
  struct TCase {
    std::vector<std::pair<std::string, std::string>> Files;
    std::string Log;
  } cases[] = {
      {{}, "No alignment type files found in the source directory\n"},
      {{{"x.txt", ">a\nA\n"}}, "No alignment type files found in the source directory\n"},
      // listed by the folder search, refused by the loader choice (case matters there)
      {{{"A.FAS", ">a\nACGT\n"}},
       "Exception when processing a file: A.FAS. Only ORVA and FASTA alignment files are currently supported\n"},
      {{{"a.orv", "#ORVA\n!Format DataType=DNA Missing=?;\n#a AC\n"}, {"b.orv", "#ORVA\n!Format DataType=DNA Missing=N;\n#a AC\n"}},
       "Exception when processing a file: b.orv. All files must use the same special symbols for indels, identicals, "
       "and missing data\n"},
      {{{"a.fas", ">a\nACGT\n>b\nAC\n"}},
       "Exception when processing a file: a.fas. Fasta parse error.  Expected sequence character, but found the end "
       "of the file.  Sequences are different lengths. On line: 4\n"},
  };
  for (const TCase& c : cases) {
    // A fresh folder for each case, so that files of one case cannot be found by the next.
    ScratchFolder dir;
    for (const auto& [name, text] : c.Files) dir.Write(name, text);
    TAlignConcatThread thread(dir.Path().string(), Info);
    thread.Start();
    thread.WaitFor();
    EXPECT_FALSE(thread.IsSuccess());
    EXPECT_EQ(thread.GetLogText(), c.Log);
  }
  // The folder is never created; the log repeats the path just as it was passed in.
  TAlignConcatThread missing("no-such-folder", Info);
  missing.Start();
  missing.WaitFor();
  EXPECT_FALSE(missing.IsSuccess());
  EXPECT_EQ(missing.GetLogText(), "Source directory not found(no-such-folder)\n");
}

TEST_F(AlignmentConcatenation, ProgressPerFileAndAStopAtTheSecondFile) {
  for (const char* name : {"a.fas", "b.fas", "c.fas", "d.fas"}) Dir.Write(name, ">t\nACGT\n");
  std::vector<std::pair<int, std::string>> seen;
  TAlignConcatThread all(Dir.Path().string(), Info);
  // Returning false lets the run go on, returning true stops it. The percentage is the share of
  // files already done when a file begins: with four files 0, 25, 50 and 75, so 100 is not
  // reported here.
  all.SetProgressCallback([&](int percent, const std::string& status) {
    seen.emplace_back(percent, status);
    return false;
  });
  all.Start();
  all.WaitFor();
  EXPECT_TRUE(all.IsSuccess());
  EXPECT_EQ(seen, (std::vector<std::pair<int, std::string>>{{0, "Processing file: a.fas"},
                                                             {25, "Processing file: b.fas"},
                                                             {50, "Processing file: c.fas"},
                                                             {75, "Processing file: d.fas"}}));
  EXPECT_EQ(all.Concatenator().Concatenated().Items(0)->SeqData(), "ACGTACGTACGTACGT");

  int calls = 0;
  TAlignConcatThread stopped(Dir.Path().string(), Info);
  // The first call answers false and the second true, so the run ends while the second file is
  // being announced and the counter stays at 2.
  stopped.SetProgressCallback([&](int, const std::string&) { return ++calls == 2; });
  stopped.Start();
  stopped.WaitFor();
  EXPECT_FALSE(stopped.IsSuccess());
  EXPECT_EQ(stopped.Outcome(), toStopped);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(stopped.Concatenator().Concatenated().Count(), 1);  // only the first file was added
}

// Answers Yes and notes the thread each question was asked on.
class ThreadNotingDialogs : public IUserDialogs {
 public:
  // Installs itself for its own lifetime and puts the former dialogs back at the end, so nested
  // instances must end in reverse order of their creation.
  ThreadNotingDialogs() { FPrevious = SetUserDialogs(this); }
  ~ThreadNotingDialogs() override { SetUserDialogs(FPrevious); }
  TModalResult ShowMessageDialog(const TMessageRequest&) override {
    Threads.push_back(std::this_thread::get_id());
    return mrYes;
  }
  // One entry for each question, repeats included, so the length of the list also tells how many
  // questions were asked.
  std::vector<std::thread::id> Threads;

 private:
  IUserDialogs* FPrevious = nullptr;
};

TEST(AlignmentConcatenationThreads, QuestionsProgressAndCompletionRunOnTheMainThread) {
  ScratchFolder dir;
  // The declared site count differs from the sites read: the reader asks whether to go on.
  dir.Write("a.orv", "#ORVA\n!Format DataType=DNA NSites=5;\n#x ACGT\n#y ACGA\n");
  dir.Write("b.fas", ">y\nTT\n>x\nGG\n");
  FakeMainThread mainThread;
  ThreadNotingDialogs dialogs;
  // Declared before the worker, like the dialogs, so they outlive the thread object whose
  // callbacks write to them.
  std::vector<std::thread::id> progressThreads, completionThreads;
  TAlignConcatThread thread(dir.Path().string(), NucleotideInfo());
  thread.SetProgressCallback([&](int, const std::string&) {
    progressThreads.push_back(std::this_thread::get_id());
    return false;
  });
  // Set before Start, so that the end of a quick run cannot be missed.
  thread.OnTerminate = [&](TORVAThread&) { completionThreads.push_back(std::this_thread::get_id()); };
  thread.Start();
  thread.WaitFor();
  // Runs what is still queued for the main thread before the lists are compared.
  RunMainThreadQueue();
  const auto self = std::this_thread::get_id();
  // One question for the single wrong site count (5 declared, 4 read), and below two progress
  // calls for two files, each on the thread that runs this test.
  EXPECT_EQ(dialogs.Threads, std::vector<std::thread::id>{self});
  EXPECT_EQ(progressThreads, (std::vector<std::thread::id>{self, self}));
  EXPECT_EQ(completionThreads, std::vector<std::thread::id>{self});
  ASSERT_TRUE(thread.IsSuccess()) << thread.GetLogText();
  // Rows are matched by name and not by place: b.fas lists y first, yet GG goes to x and TT to y,
  // and the order of a.orv stays.
  EXPECT_EQ(ConcatContents(thread.Concatenator().Concatenated()), (TConcatSeqs{{"x", "ACGTGG"}, {"y", "ACGATT"}}));
}

}  // namespace
}  // namespace orva
