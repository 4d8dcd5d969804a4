// The external-program links against a fake child program (a shell script the test writes); the
// runs of muscle3 and iqtree2 themselves are in AppLinkPeerTest.cpp (a peers program).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <vector>

#include "data/MD_Sequences.h"
#include "dispatch/MAppLink.h"
#include "dispatch/MAppLinkThread.h"
#include "dispatch/MChildProcess.h"
#include "dispatch/MMuscleAlign.h"

namespace orva {
namespace {

namespace fs = std::filesystem;

// Reads -log and -out, then behaves as FAKE_MODE says.
constexpr const char* kFakeMuscle = R"(#!/bin/sh
while [ $# -gt 0 ]; do
  case "$1" in -log) log=$2; shift;; -out) out=$2; shift;; esac
  shift
done
case "$FAKE_MODE" in
  ok) echo "MUSCLE v3.8" > "$log"; echo "Finished Thu" >> "$log"; printf '>TX0\nAC\n' > "$out";;
  noout) echo "Finished Thu" > "$log";;
  oom) printf 'Fatal error, exception caught.\n*** OUT OF MEMORY ***\nFinished\n' > "$log"; : > "$out";;
  nolog) : > "$out";;
  notdone) printf 'Alignment not completed\n' > "$log"; : > "$out";;
  segv) kill -SEGV $$;;
  exit1) echo "bad option"; exit 1;;
  silent) exec sleep 30;;
  progress) printf '00:00:00    15MB(8%%)  Iter   1  50.00%%  First\r00:00:01    16MB(8%%)  Iter   2  60.00%%  Second\rsome text\r'
            echo Finished > "$log"; : > "$out";;
esac
)";

// Runs the external-program links against a shell script whose behaviour is picked by FAKE_MODE,
// so that exits, logs and progress lines can be produced at will. The fixture writes the script to
// a scratch folder, and RunFake executes a TMuscleLink on it and passes its completion on to
// MuscleDone. Tests cover argument splitting, progress digesting, result statuses, stopping, the
// threads and the clean-up of child programs and run folders. The last tests need no child
// program: they check the Datamonkey code ids and replies, and the translation of gapped codons.
class AppLinkTest : public ::testing::Test {
 protected:
  AppLinkTest() {
    // The process id keeps test programs running at the same time out of each other's folder.
    FDir = fs::temp_directory_path() / ("orva_applink_" + std::to_string(::getpid()));
    fs::create_directories(FDir);
    FFake = (FDir / "fakemuscle").string();
    // The temporary stream is closed at the end of this statement. A script still open for writing
    // could not be executed.
    std::ofstream(FFake) << kFakeMuscle;
    ::chmod(FFake.c_str(), 0700);
  }
  ~AppLinkTest() override {
    ::unsetenv("FAKE_MODE");
    std::error_code ec;
    // The overload with an error code does not throw on a failed removal, which matters inside a
    // destructor.
    fs::remove_all(FDir, ec);
  }
  // A link run on this thread with the fake in Mode; Done counts the completions.
  std::unique_ptr<TMuscleLink> RunFake(const std::string& mode, int& done) {
    ::setenv("FAKE_MODE", mode.c_str(), 1);
    auto link = std::make_unique<TMuscleLink>(nullptr, FFake);
    link->LogWaitMs = 300;
    link->SetIsDNA(true);
    // The counter is captured by reference, so the caller's variable has to stay alive while the
    // link may still complete.
    link->OnDone = [&done](TMuscleLink& l) {
      ++done;
      MuscleDone(l);
    };
    link->Execute();
    return link;
  }
  fs::path FDir;
  std::string FFake;
};

TEST(AppLinkArguments, LinesBecomeFlagsAndValues) {
  struct TCase {
    TStringList Lines;
    std::vector<std::string> Args;
  };
  // The split is at the first "=", so a value may hold blanks and further "=" signs. A blank value
  // leaves the flag alone. A repeated flag takes the value of its first line: -12 is given twice
  // and -3 is lost.
  const std::vector<TCase> cases = {
      {{"-maxiters=16"}, {"-maxiters", "16"}},
      {{"-diags="}, {"-diags"}},
      {{"-diags=  "}, {"-diags"}},
      {{"-in=/tmp/a b=c"}, {"-in", "/tmp/a b=c"}},
      {{"-gapopen=-12", "-gapopen=-3"}, {"-gapopen", "-12", "-gapopen", "-12"}},
  };
  for (const TCase& c : cases) EXPECT_EQ(TAppLink::SplitArgumentLines(c.Lines), c.Args) << c.Lines[0];
}

TEST_F(AppLinkTest, SequenceTypeFollowsTheData) {
  struct TCase {
    bool IsDNA, IscDNA;
    const char* Type;
  };
  // DNA marked as coding goes to the program as protein; only plain DNA is announced as DNA.
  for (const TCase& c : {TCase{true, false, "-seqtype=DNA"}, TCase{true, true, "-seqtype=Protein"}, TCase{false, false, "-seqtype=Protein"}}) {
    TMuscleLink link(nullptr, FFake);
    link.SetIsDNA(c.IsDNA);
    link.IscDNA = c.IscDNA;
    link.PrepareOptions();
    ASSERT_EQ(link.Options.size(), 2u);
    EXPECT_EQ(link.Options[0], "-log=" + link.TempDir + "MuscleRunLog.txt");
    EXPECT_EQ(link.Options[1], c.Type);
  }
}

std::string ProgressLine(const std::string& memPercent, const std::string& iteration) {
  std::string s = "00:00:00    15MB(" + memPercent + "%)";
  // Pads to a fixed column, so the iteration number starts at 28 whether the memory percentage has
  // one digit or two.
  s.resize(28, ' ');
  return s + iteration + " 100.00%  Refine biparts";
}

TEST_F(AppLinkTest, DigestReportsTheNewestProgressLine) {
  TMuscleLink link(nullptr, FFake);
  std::vector<std::string> events;
  link.OnOutput = [&](const std::string& t) { events.push_back("out " + t); };
  link.OnProgress = [&](int p) { events.push_back("pct " + std::to_string(p)); };
  link.OnStatus = [&](const std::string& n, const std::string& v) { events.push_back(n + " " + v); };

  // One line yields the raw text and the values cut from it. At 81 percent used the warning names
  // the rest, 100 - 81 = 19.
  link.ProcessOutput(ProgressLine("81", "   1"));
  EXPECT_EQ(events, (std::vector<std::string>{"out " + ProgressLine("81", "   1"), "pct 100", "Warning Memory low, only 19% left",
                                              "Memory Used (MB) 15", "Status Refine biparts", "Iteration: 1"}));
  events.clear();
  link.ProcessOutput(ProgressLine("80", "   1"));
  // The same events without the warning, which starts only above 80 percent.
  EXPECT_EQ(events.size(), 5u);  // no warning at 80
  events.clear();
  link.ProcessOutput(ProgressLine("8", "  xx"));
  EXPECT_TRUE(events.empty());  // no iteration number: not a progress line
  events.clear();
  // Two progress lines arrive in one chunk, separated by a carriage return, with ordinary text
  // after them. Only the newer progress line may be reported, and the trailing text must not hide
  // it.
  link.ProcessOutput(ProgressLine("8", "   1") + "\r" + ProgressLine("8", "   2") + "\r\nnot a progress line\n");
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), "Iteration: 2");
  // Counts the events that start with "out ", so the older line must not have been relayed even
  // once.
  EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const std::string& e) { return e.rfind("out ", 0) == 0; }), 1);
}

TEST_F(AppLinkTest, ExitsAndResultStatus) {
  struct TCase {
    const char* Mode;
    std::string Error;  // the link's first error; empty: none
    int Status;
  };
  // The status comes from what the run leaves behind. A finished log without an output file gives
  // 1, and no log gives 6. In the oom mode the log also says Finished, yet the out-of-memory text
  // decides and gives 4.
  const std::vector<TCase> cases = {
      {"ok", "", 0},
      {"noout", "", 1},
      {"oom", "", 4},
      {"nolog", "", 6},
      {"notdone", "", 2},
      {"segv", "External process ended by signal 11", 1},
      {"exit1", "External process finished with exit code 1", 1},
  };
  for (const TCase& c : cases) {
    int done = 0;
    auto link = RunFake(c.Mode, done);
    // The completion is called exactly once, also when the program fails or is ended by a signal.
    EXPECT_EQ(done, 1) << c.Mode;
    EXPECT_EQ(link->Errors.empty() ? "" : link->Errors[0], c.Error) << c.Mode;
    // Exit code and status are compared only for the modes in which the link itself reports no
    // error.
    if (c.Error.empty()) {
      EXPECT_EQ(link->ExitCode, 0) << c.Mode;
      EXPECT_EQ(link->ResultStatus, c.Status) << c.Mode;
    }
    EXPECT_FALSE(link->Aborted) << c.Mode;
  }
}

// The script prints nothing and sleeps for 30 seconds, so the link must put the cancel question at
// intervals of its own and not just when output arrives.
TEST_F(AppLinkTest, StopWhileTheProgramIsSilent) {
  ::setenv("FAKE_MODE", "silent", 1);
  TMuscleLink link(nullptr, FFake);
  int done = 0;
  link.OnDone = [&done](TMuscleLink& l) {
    ++done;
    MuscleDone(l);
  };
  const auto start = std::chrono::steady_clock::now();
  link.OnCheckCancel = [&](const std::string&) { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(300); };
  link.Execute();
  const auto took = std::chrono::steady_clock::now() - start;
  // 300 ms until the callback says stop, plus at most one second to end the program.
  EXPECT_LT(took, std::chrono::milliseconds(1300));
  EXPECT_TRUE(link.Aborted);
  EXPECT_EQ(link.ExitCode, 999);
  EXPECT_TRUE(link.Errors.empty());
  // A stopped run still completes, and only once.
  EXPECT_EQ(done, 1);
}

// A thread started without a link must end by itself with an error text, not crash or hang. The
// second part runs the progress mode and checks what reaches the thread's callbacks.
TEST_F(AppLinkTest, ThreadRelaysAndReportsMissingLinks) {
  {
    TMuscleLinkThread thread;
    thread.Start();
    thread.WaitFor();
    EXPECT_FALSE(thread.Success);
    EXPECT_EQ(thread.Errors, TStringList{"MUSCLE application linker not initialized"});
  }
  {
    TIQTreeLinkThread thread;
    thread.Start();
    thread.WaitFor();
    EXPECT_FALSE(thread.Success);
    EXPECT_EQ(thread.Errors, TStringList{"IQTREE application linker not initialized"});
  }
  ::setenv("FAKE_MODE", "progress", 1);
  // Declared before the thread that uses it, so it is destroyed after that thread.
  TMuscleLink link(nullptr, FFake);
  link.SetIsDNA(true);
  link.Options = {"-maxiters=2"};
  TMuscleLinkThread thread;
  thread.Link = &link;
  std::vector<std::string> seen;
  TOptionLines options;
  thread.OnOutput = [&](const std::string& t) { seen.push_back(t); };
  thread.OnCheckCancel = [](const std::string&) { return false; };
  thread.OnOptions = [&](const TOptionLines& l) { options = l; };
  thread.Start();
  thread.WaitFor();
  EXPECT_TRUE(thread.Success);
  // The script writes three pieces parted by carriage returns in one go. Only the newest progress
  // line, with "Second", is relayed.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NE(seen[0].find("Second"), std::string::npos);
  // At least three, since the link may add option lines of its own after the one given here.
  ASSERT_GE(options.size(), 3u);
  EXPECT_EQ(options[0], (std::pair<std::string, std::string>{"Analysis", "MUSCLE Multiple Sequence Alignment[fsBold]"}));
  EXPECT_EQ(options[1], (std::pair<std::string, std::string>{"Parameters", "[fsBold]"}));
  // Option lines are shown without the leading dash and split at the "=".
  EXPECT_EQ(options[2], (std::pair<std::string, std::string>{"maxiters", "2"}));
  EXPECT_EQ(link.ResultStatus, 0);
}

// The children of this process, from every thread's list.
std::vector<int> ChildPids() {
  std::vector<int> pids;
  // Linux lists children under the thread that started them, so reading the main thread alone
  // could miss some.
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream in(task.path() / "children");
    // Reading stops at the first failure, so an empty or unreadable list simply adds nothing.
    for (int pid = 0; in >> pid;) pids.push_back(pid);
  }
  return pids;
}

// A process ending on a signal ends the programs it started and reaps them (no zombie stays, and
// none runs on writing into the folders removed next); a stop of the run or its end then finds
// the program gone.
TEST_F(AppLinkTest, ChildProgramsEndedAndReapedForAProcessEndingOnASignal) {
  // Children that already exist are noted first, so the comparisons below concern only the two
  // started here.
  const std::vector<int> before = ChildPids();
  TChildProcess quiet, stubborn;
  quiet.Start("/bin/sleep", {"sleep", "30"}, "");
  // The shell ignores TERM, and the sleep it starts inherits that. A polite request is therefore
  // not enough to end it within the 300 ms given below.
  stubborn.Start("/bin/sh", {"sh", "-c", "trap '' TERM; sleep 30 & wait"}, "");
  // Two and not three: the sleep inside the shell is the shell's child, not this process's.
  EXPECT_EQ(ChildPids().size(), before.size() + 2);
  const auto start = std::chrono::steady_clock::now();
  EndChildProcesses(300);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_EQ(ChildPids(), before);  // neither running nor a zombie
  // Both programs have been reaped already. Terminate and Wait must cope with that and return, not
  // wait for a child that no longer exists.
  quiet.Terminate(100);
  stubborn.Wait();
  EXPECT_FALSE(quiet.Running());
  EXPECT_FALSE(stubborn.Running());
}

TEST_F(AppLinkTest, RunFolderGoesWithTheLink) {
  std::string folder;
  {
    TMuscleLink link(nullptr, FFake);
    // Copied, because the name is needed after the link is gone.
    folder = link.TempDir;
    EXPECT_TRUE(fs::is_directory(folder));
  }
  EXPECT_FALSE(fs::exists(folder));
  // Compared with a starting count, so links still alive elsewhere in the process do not disturb
  // the result.
  const int before = TAppLink::LiveLinkCount();
  {
    TMuscleLink a(nullptr, FFake), b(nullptr, FFake);
    EXPECT_EQ(TAppLink::LiveLinkCount(), before + 2);
  }
  EXPECT_EQ(TAppLink::LiveLinkCount(), before);
}

}  // namespace
}  // namespace orva

#include "analysis/options/MAnalysisOptionsFile.h"
#include "dispatch/MDatamonkeyUpload.h"

namespace orva {
namespace {

// The id is looked up by the table's content, not by its name: Plant Plastid and Bacterial Plastid
// translate like Standard and so give 0 too. A table that matches none, such as 64 times X, gives
// -1.
TEST(DatamonkeyUpload, GeneticCodeIdsFollowTheTables) {
  struct TCase {
    const char* Code;
    int Id;
  };
  for (const TCase& c : {TCase{"Standard", 0}, TCase{"Invertebrate Mitochondrial", 4}, TCase{"Plant Plastid", 0},
                         TCase{"Bacterial Plastid", 0}, TCase{"Vertebrate Mitochondrial", 1},
                         TCase{"Yeast Mitochondrial", 2}, TCase{"Coelenterate Mitochondrial", 3},
                         TCase{"Hexamita Nuclear", 5}})
    EXPECT_EQ(DatamonkeyGeneticCodeId(CodeTableByName(c.Code)), c.Id) << c.Code;
  EXPECT_EQ(DatamonkeyGeneticCodeId(std::string(64, 'X')), -1);
}

TEST(DatamonkeyUpload, OnlyAWellFormedReplyNamesAJob) {
  struct TCase {
    long Status;
    const char* Reply;
    const char* Path;  // null: refused
  };
  // 200 and 201 are accepted, and the path loses its "/slac" prefix. An empty job name and one
  // with dots or a further slash are refused, so that only letters, digits, "-" and "_" are seen
  // to pass here.
  const std::vector<TCase> cases = {
      {200, R"({"upload_redirect_path":"/slac/abc123"})", "/abc123"},
      {201, R"({"upload_redirect_path": "/slac/a-b_C9", "x": 1})", "/a-b_C9"},
      {500, R"({"upload_redirect_path":"/slac/abc123"})", nullptr},
      {200, R"({"error":"bad file"})", nullptr},
      {200, R"({"upload_redirect_path":"/slac/../x"})", nullptr},
      {200, R"({"upload_redirect_path":"/slac/"})", nullptr},
      {200, "<html>busy</html>\nmore", nullptr},
  };
  for (const TCase& c : cases) {
    std::string path = "unset", failure;
    const bool ok = DatamonkeyJobPath(c.Status, c.Reply, path, failure);
    EXPECT_EQ(ok, c.Path != nullptr) << c.Reply;
    if (c.Path) EXPECT_EQ(path, c.Path);
    else {
      // A refusal leaves the path as the caller set it, and only the failure text is written.
      EXPECT_EQ(path, "unset");
      EXPECT_EQ(failure.rfind("Datamonkey did not accept the upload: ", 0), 0u) << failure;
    }
  }
  std::string path, failure;
  DatamonkeyJobPath(200, "<html>busy</html>\nmore", path, failure);
  // The reason quotes just the first line of the reply. With an empty reply, as in the next call,
  // the HTTP status takes its place.
  EXPECT_EQ(failure, "Datamonkey did not accept the upload: <html>busy</html>");
  DatamonkeyJobPath(500, "", path, failure);
  EXPECT_EQ(failure, "Datamonkey did not accept the upload: HTTP status 500");
}

}  // namespace
}  // namespace orva

#include "analysis/options/MAnalysisOptionsFile.h"
#include "dispatch/MCodonAlign.h"

namespace orva {
namespace {

// Rows that keep their gaps: gap codons become protein gaps and come back as the same codons; a
// gap inside a codon is refused by name and place; bases after the last whole codon stay.
TEST(CodonAlign, GappedCodonsTranslateAndComeBack) {
  const std::string standard = CodeTableByName("Standard");
  struct TCase {
    std::string Row, Protein, Bases;
  };
  // Traced for the first row: ATG gives M, the gap codon "-", GCT gives A and TAA "*", while the
  // bases are kept without gaps. In the last row the loose GC is no codon, so it is missing from
  // the protein but stays in the bases.
  const std::vector<TCase> cases = {
      {"ATG---GCTTAA", "M-A*", "ATGGCTTAA"},
      {"ATGAAAGCT---", "MKA-", "ATGAAAGCT"},
      {"---ATGAAAGC", "-MK", "ATGAAAGC"},
  };
  TStringList rows;
  for (const TCase& c : cases) rows.push_back(c.Row);
  TStringList bases;
  const TStringList proteins = TranslateGappedCodons(rows, standard, bases);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(proteins[i], cases[i].Protein) << cases[i].Row;
    EXPECT_EQ(bases[i], cases[i].Bases) << cases[i].Row;
  }
  // Carried back unchanged, the last row's two loose bases at its end.
  EXPECT_EQ(UntranslateAfterAlignment(proteins, bases), (TStringList{"ATG---GCTTAA", "ATGAAAGCT---", "---ATGAAAGC-"}));
  try {
    // Cut in threes, the second row reads ATG, A-A, GCT, so the gap falls in codon 2. The message
    // counts both sequences and codons from 1.
    TranslateGappedCodons({"ATGAAAGCT", "ATGA-AGCT"}, standard, bases);
    ADD_FAILURE() << "a gap inside a codon was taken";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Predefined gaps can be kept only when they are whole codons: sequence #2 has a gap inside "
                           "codon 2.");
  }
}

}  // namespace
}  // namespace orva
