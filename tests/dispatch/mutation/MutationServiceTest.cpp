// The mutation diagnosis against the loopback service: the gene search's requests and replies,
// the prediction posts (their body and header), and whole requests of the explorer's cycle from a
// coordinate file to the table's records, with a scripted window.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "core/EOrvaError.h"
#include "core/MDownload.h"
#include "dispatch/mutation/MutationRequestCycle.h"
#include "dispatch/mutation/TuloxThreads.h"
#include "tests/dispatch/mutation/MdLoopbackServer.h"

namespace orva {
namespace {

using testing::MdLoopbackServer;

// The tests run the gene search and upload workers, or a whole request cycle, against a local HTTP
// server and compare what the server recorded with what came back. The simpler tests call a
// worker's static Execute, which has finished when it returns, and then read the exchange's
// queues. The later ones hand a coordinate file to TMutationRequestCycle, whose workers report to
// a scripted view, and wait on that view. The exchange is the state shared by tests and workers,
// and each of its queues is read or written under its own lock. A server's request list grows
// through the whole test, so counts are cumulative.
class MutationServiceTest : public ::testing::Test {
 protected:
  MdLoopbackServer Server;
  // Members are built in declaration order, so the server is up before the exchange is made. The
  // exchange gets the server's address without being handed it here, which the first test asserts
  // before it sends anything.
  PMutationExchange Exchange = NewMutationExchange();

  // Lists the names directly inside the exchange's folder; an empty result means the workers
  // removed their files. The directory order is unspecified, so compare the list whole only when
  // at most one file is expected.
  std::vector<std::string> ExchangeFiles() const {
    std::vector<std::string> r;
    for (const auto& e : std::filesystem::directory_iterator(Exchange->Folder)) r.push_back(e.path().filename());
    return r;
  }
};

TEST_F(MutationServiceTest, GeneSearchesSendTheirKeyAndReadTheHits) {
  ASSERT_EQ(Exchange->BaseUrl, Server.BaseUrl);
  struct TCase {
    std::string Term;
    std::string Query;  // what the server sees after the base path
    int Hits;           // -1: an error
    std::string Error;  // part of the error message
  };
  const std::vector<TCase> cases = {
      {"rs7412", "searchForSeq.php?rsid=7412", 1, ""},
      {"nm_000041", "searchForSeq.php?nmid=NM_000041", 1, ""},
      {"np_000032", "searchForSeq.php?npid=NP_000032", 1, ""},
      {"TP53", "searchForSeq.php?geneorfunc=TP53", 3, ""},
      {"nothing", "searchForSeq.php?geneorfunc=NOTHING", 0, ""},
      {"upper", "searchForSeq.php?geneorfunc=UPPER", 2, ""},
      {"rootgene", "searchForSeq.php?geneorfunc=ROOTGENE", 1, ""},
      {"badxml", "searchForSeq.php?geneorfunc=BADXML", -1, "not valid XML"},
      {"reset", "searchForSeq.php?geneorfunc=RESET", -1, "failed"},
  };
  // The server keeps all requests of the test, so each pass expects exactly one more than the
  // last. A search that fails, such as "reset", must still have reached the server once.
  size_t seen = 0;
  for (const TCase& c : cases) {
    const TGeneSearchQuery q = MakeGeneSearchQuery(c.Term);
    std::vector<std::string> errors;
    TGeneSearchThread::Execute(Exchange, GeneSearchUrl(Exchange->BaseUrl, q),
                               [&](const std::string& m) { errors.push_back(m); });
    const auto requests = Server.Requests();
    ASSERT_EQ(requests.size(), seen + 1) << c.Term;
    EXPECT_EQ(requests.back().Path, "/ORVA-MD/" + c.Query);
    seen = requests.size();
    // Held to the end of the pass and released before the next Execute.
    std::lock_guard lock(Exchange->GeneSearchLock);
    if (c.Hits < 0) {
      // ASSERT rather than EXPECT, because the next line indexes the first error.
      ASSERT_EQ(errors.size(), 1u) << c.Term;
      EXPECT_NE(errors[0].find(c.Error), std::string::npos) << errors[0];
      EXPECT_TRUE(Exchange->GeneSearchResults.empty());
    } else {
      EXPECT_TRUE(errors.empty()) << c.Term << ": " << (errors.empty() ? "" : errors[0]);
      ASSERT_EQ(Exchange->GeneSearchResults.size(), 1u);
      EXPECT_EQ(Exchange->GeneSearchResults[0]->numResults(), c.Hits) << c.Term;
      // Results pile up in the exchange, so without this the next successful case would find two
      // entries instead of one.
      Exchange->GeneSearchResults.clear();
    }
  }
  // Each request wrote its reply to a file of its own and removed it.
  EXPECT_TRUE(ExchangeFiles().empty());
}

TEST_F(MutationServiceTest, ATimedOutSearchReportsNothingAndDropsItsResult) {
  {
    std::lock_guard lock(Exchange->GeneSearchLock);
    // Set in a block of its own, so that the lock is free again when Execute runs below.
    Exchange->GeneSearchCancelled = true;
  }
  std::vector<std::string> errors;
  // In the test above the first term gives a hit and the second an error, so both ways a search
  // can end are shown to stay silent once the flag is set.
  for (const char* term : {"rs7412", "reset"})
    TGeneSearchThread::Execute(Exchange, GeneSearchUrl(Exchange->BaseUrl, MakeGeneSearchQuery(term)),
                               [&](const std::string& m) { errors.push_back(m); });
  EXPECT_TRUE(errors.empty());
  std::lock_guard lock(Exchange->GeneSearchLock);
  EXPECT_TRUE(Exchange->GeneSearchResults.empty());
}

TEST_F(MutationServiceTest, CacheFilesArePostedAsTheyAreAndDeletedAfterwards) {
  const std::string a = Server.Work.Write("v_0.txt", "NP_000252 76 K\nNP_000252 77 W\n");
  const std::string b = Server.Work.Write("v_1.txt", "NP_000032 176 C\n");
  // Only the path is made and no file is written. It is queued between two real files, so the test
  // also shows that a missing file does not stop the ones after it.
  const std::string gone = Server.Work.File("v_2.txt");
  {
    std::lock_guard lock(Exchange->UploadLock);
    Exchange->UploadQueue = {a, gone, b};
  }
  std::vector<std::string> errors;
  TTuloxThread::Execute(Exchange, [&](const std::string& m) { errors.push_back(m); });
  const auto requests = Server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Method, "POST");
  EXPECT_EQ(requests[0].Path, "/ORVA-MD/uploader.php");
  EXPECT_EQ(requests[0].ContentType, "application/x-www-form-urlencoded");
  // The cache file has bare line feeds, while the body carries CR LF after each line.
  EXPECT_EQ(requests[0].Body, "NP_000252 76 K\r\nNP_000252 77 W\r\n");
  EXPECT_EQ(requests[1].Body, "NP_000032 176 C\r\n");
  EXPECT_EQ(errors, std::vector<std::string>{"Cache file missing: " + gone});
  EXPECT_FALSE(std::filesystem::exists(a));
  EXPECT_FALSE(std::filesystem::exists(b));
  std::lock_guard lock(Exchange->ReplyLock);
  ASSERT_EQ(Exchange->ReplyQueue.size(), 2u);
  // Each post gives one queue entry, itself a list with one element per line sent: two for the
  // first file, one for the second.
  EXPECT_EQ(Exchange->ReplyQueue[0].size(), 2u);
  EXPECT_EQ(Exchange->ReplyQueue[1].size(), 1u);
  EXPECT_TRUE(DiagnosisFromLine(Exchange->ReplyQueue[1][0]));
}

TEST_F(MutationServiceTest, RepliesOverTheCapAndBadStatusesAreRefused) {
  const std::string body = "NP_000252 76 K\r\n";
  // The same post passes with the default cap, so the refusal below comes from the 40-byte limit
  // alone.
  EXPECT_NO_THROW(PostUrlToString(Server.BaseUrl + "uploader.php", body, kUploadContentType));
  try {
    PostUrlToString(Server.BaseUrl + "uploader.php", body, kUploadContentType, 40);
    // Reached only if nothing was thrown. ADD_FAILURE records the failure and throws nothing
    // itself, so it cannot end up in the handler below.
    ADD_FAILURE() << "a reply over the cap was taken";
  } catch (const EOrvaError& e) {
    EXPECT_NE(std::string(e.what()).find("larger than 40 bytes"), std::string::npos) << e.what();
  }
  EXPECT_THROW(PostUrlToString(Server.BaseUrl + "nowhere.php", body, kUploadContentType), EOrvaError);
  EXPECT_THROW(PostUrlToString("ftp://127.0.0.1/x", body, kUploadContentType), EOrvaError);
}

// The window as the cycle sees it; calls come from the workers (no main thread is installed).
class FakeRequestView : public IMutationRequestView {
 public:
  void ShowProgress(const std::string&, const std::string&) override { Log("progress"); }
  void SetCurrentStatus(const std::string& t) override { Log("current: " + t); }
  bool SetCurrentGauge(int p) override {
    std::lock_guard lock(FLock);
    Current = p;
    // The return value is how the window tells the cycle about Cancel: false asks it to stop.
    // Setting CancelPressed therefore has no effect until the next gauge update.
    return !CancelPressed;
  }
  bool SetOverallGauge(int p) override {
    std::lock_guard lock(FLock);
    Overall = p;
    return !CancelPressed;
  }
  void HideProgress() override { Log("hide"); }
  void ShowMessage(const std::string& t) override {
    std::lock_guard lock(FLock);
    Messages.push_back(t);
  }
  void ShowMessageLines(const std::vector<std::string>& l) override {
    std::lock_guard lock(FLock);
    MessageLines = l;
  }
  void SetStatus(const std::string& t) override {
    std::lock_guard lock(FLock);
    Status = t;
  }
  void RequestEnded() override {
    std::lock_guard lock(FLock);
    // Set under the lock the waiter uses, so the change cannot slip in between its check and its
    // sleep.
    Finished = true;
    FChanged.notify_all();
  }
  void SetCountPanel(const std::string& t) override { Log("count: " + t); }
  void EnableActions() override {
    std::lock_guard lock(FLock);
    ++Enabled;
  }
  void DisableActions() override { Log("disable"); }
  void EnableImport() override {}
  void EnsureDetailView() override {}
  void SetDetailControlsEnabled(bool) override {}
  void SelectPredictionsPage() override {}
  void SetTableRows(int rows) override {
    std::lock_guard lock(FLock);
    Rows = rows;
  }
  void SelectTableCell(int row, int) override {
    std::lock_guard lock(FLock);
    SelectedRow = row;
  }
  void FitPredictionColumns() override {}
  void ShowDetailView() override {}
  void ShowExplorerAndDetail() override {}

  // Waits until the request ended one way or the other.
  bool WaitFinished(int seconds = 60) {
    std::unique_lock lock(FLock);
    // The predicate is tested before sleeping, so a request that ended before this call is noticed
    // at once. On a timeout the result is the predicate's value, false.
    return FChanged.wait_for(lock, std::chrono::seconds(seconds), [&] { return Finished; });
  }
  // Needed before a second request on the same view, since Finished stays true and WaitFinished
  // would return immediately. Status, gauges, rows and Events keep their old values.
  void Reset() {
    std::lock_guard lock(FLock);
    Finished = false;
    Messages.clear();
    MessageLines.clear();
    Enabled = 0;
  }
  // Takes FLock itself, and std::mutex is not recursive, so it must not be called by code that
  // already holds the lock.
  void Log(const std::string& s) {
    std::lock_guard lock(FLock);
    Events.push_back(s);
  }

  std::mutex FLock;
  std::condition_variable FChanged;
  bool Finished = false;
  bool CancelPressed = false;
  // The gauges start at -1 to tell "never updated" from a real 0.
  int Current = -1, Overall = -1, Rows = 0, SelectedRow = 0, Enabled = 0;
  std::string Status;
  std::vector<std::string> Messages, MessageLines, Events;
};

std::string Coordinates(int n, const std::string& peptide = "NP_000252") {
  std::string text;
  for (int i = 1; i <= n; ++i) text += peptide + (i % 3 ? " " : ",") + std::to_string(i) + "\t" + "ACDEFGHIKLMNPQRSTVWY"[i % 20] + "\n";
  return text;
}

TEST_F(MutationServiceTest, AFileOfThreeBlocksBecomesThreeRepliesOfRecords) {
  FakeRequestView view;
  TMutationRequestCycle cycle(view, Exchange);
  const std::string file = Server.Work.Write("variants.txt", Coordinates(2500));
  ASSERT_TRUE(cycle.SubmitImportedFile(file));
  ASSERT_TRUE(view.WaitFinished());
  EXPECT_EQ(view.Status, "Request completed");
  // The streamed operand is evaluated only when the expectation fails, and then Messages has an
  // element to show.
  EXPECT_TRUE(view.Messages.empty()) << view.Messages[0];
  EXPECT_EQ(cycle.ExpectedReplies(), 3);
  EXPECT_EQ(cycle.ReceivedReplies(), 3);
  EXPECT_EQ(view.Current, 100);
  EXPECT_EQ(view.Overall, 100);
  ASSERT_EQ(cycle.Diagnoses().size(), 2500u);
  // One row more than there are records. With row 1 selected, row 0 stays outside the records.
  EXPECT_EQ(view.Rows, 2501);
  EXPECT_EQ(view.SelectedRow, 1);
  EXPECT_EQ(cycle.Diagnoses()[0]->AAPosition(), 1);
  // Record 2499 holding position 2500 shows that the replies were joined in the order of their
  // blocks.
  EXPECT_EQ(cycle.Diagnoses()[2499]->AAPosition(), 2500);
  EXPECT_EQ(cycle.Diagnoses()[0]->ZarnPrediction(), "Likely \"Deleterious\"");
  EXPECT_EQ(cycle.Diagnoses()[0]->PolyPhen2Balanced(), "probably damaging, high");
  // What the server received: the three blocks upper-cased, 1000 + 1000 + 500 lines.
  const auto requests = Server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  // The 18 characters cover the whole first line with its CR LF (15) and the start of the second
  // (3).
  EXPECT_EQ(requests[0].Body.substr(0, 18), "NP_000252 1\tC\r\nNP_");
  EXPECT_EQ(std::count(requests[2].Body.begin(), requests[2].Body.end(), '\n'), 500);
  EXPECT_TRUE(ExchangeFiles().empty());

  // A second request is appended below the first.
  view.Reset();
  ASSERT_TRUE(cycle.SubmitImportedFile(Server.Work.Write("more.txt", Coordinates(10, "NP_000032"))));
  ASSERT_TRUE(view.WaitFinished());
  ASSERT_EQ(cycle.Diagnoses().size(), 2510u);
  // Index 2500 is the first record of the second request, right after the 2500 of the first.
  EXPECT_EQ(cycle.Diagnoses()[2500]->PeptideId(), "NP_000032");
}

TEST_F(MutationServiceTest, InvalidRepliesAreShownOnceAndTheRestIgnored) {
  struct TCase {
    std::string Peptide;
    std::string Message;  // empty: a valid reply
    size_t Records;
  };
  const std::vector<TCase> cases = {
      {"NP_000999", std::string(kServerErrorPrefix) + "PEPTIDE NOT IN DATABASE\"", 0},
      {"NP_000998", " chr1,100,x", 0},
      {"NP_000997", "Oops! An error occured when loading query results into the table", 0},
  };
  for (const TCase& c : cases) {
    FakeRequestView view;
    // The cycle keeps working with the view, so the view is declared first and destroyed last.
    TMutationRequestCycle cycle(view, Exchange);
    // Two blocks: the second reply of an invalid request is ignored.
    ASSERT_TRUE(cycle.SubmitImportedFile(Server.Work.Write("bad.txt", Coordinates(1500, c.Peptide))));
    ASSERT_TRUE(view.WaitFinished()) << c.Peptide;
    // Declared after the cycle, so the lock is released before the cycle is destroyed.
    std::lock_guard lock(view.FLock);
    // 1500 lines make two blocks, so a second message here would mean that the second reply was
    // handled too.
    ASSERT_EQ(view.Messages.size(), 1u) << c.Peptide;
    EXPECT_EQ(view.Messages[0], c.Message);
    EXPECT_EQ(cycle.Diagnoses().size(), c.Records);
  }
}

TEST_F(MutationServiceTest, CancelWhilePostingKeepsTheRequestOutOfTheTable) {
  FakeRequestView view;
  TMutationRequestCycle cycle(view, Exchange);
  // The server waits 2 s per reply here, so Cancel comes while the posts run.
  ASSERT_TRUE(cycle.SubmitImportedFile(Server.Work.Write("slow.txt", Coordinates(1500, "NP_000996"))));
  // Long enough for the posts to start and well short of the server's delay, so no reply has
  // arrived when Cancel is set.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  {
    std::lock_guard lock(view.FLock);
    view.CancelPressed = true;
  }
  ASSERT_TRUE(view.WaitFinished(90));
  EXPECT_EQ(view.Status, "Cancelled - cleaned up thread pool");
  EXPECT_TRUE(cycle.Diagnoses().empty());
}

TEST_F(MutationServiceTest, CancelWhileCachingCleansUpOnImportOnly) {
  // The order matters because both passes share one exchange folder. The import leaves it empty,
  // whereas the query file leaves a block behind that would fail the import's check for an empty
  // folder.
  for (bool import : {true, false}) {
    FakeRequestView view;
    // Pressed before the cycle starts, so the first gauge update already answers false. That is
    // why one block of the three that 3000 lines would give is written.
    view.CancelPressed = true;
    TMutationRequestCycle cycle(view, Exchange);
    const std::string file = Server.Work.Write("many.txt", Coordinates(3000));
    if (import) ASSERT_TRUE(cycle.SubmitImportedFile(file));
    else cycle.DiagnoseQueryFile(file);
    if (import) {
      ASSERT_TRUE(view.WaitFinished());
      EXPECT_EQ(view.Status, "Cleaned up cached data");
      EXPECT_TRUE(ExchangeFiles().empty());
    } else {
      // No clean-up event: the block written stays for the window's end.
      for (int i = 0; i < 200 && ExchangeFiles().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      // Polling stops at the first file, so this pause gives any further block time to appear
      // before the list is compared.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      EXPECT_EQ(ExchangeFiles(), std::vector<std::string>{"many_0.txt"});
      // Requests accumulate, so this also shows that the cancelled import posted nothing.
      EXPECT_TRUE(Server.Requests().empty());
    }
  }
}

TEST_F(MutationServiceTest, SearchesDuringAnUploadAndAShutdownWhileOneIsPending) {
  FakeRequestView view;
  // On the heap so that the test can destroy it while a search is still running.
  auto cycle = std::make_unique<TMutationRequestCycle>(view, Exchange);
  ASSERT_TRUE(cycle->SubmitImportedFile(Server.Work.Write("variants.txt", Coordinates(2200))));
  // Declared outside the loop because the callbacks hold a reference to it and may run after their
  // search object has gone out of scope.
  std::atomic<int> errors{0};
  for (const char* term : {"TP53", "rs7412", "reset"}) {
    TGeneSearchThread search;
    search.Url = GeneSearchUrl(Exchange->BaseUrl, MakeGeneSearchQuery(term));
    search.OnError = [&](const std::string&) { ++errors; };
    search.Start(Exchange);
  }
  ASSERT_TRUE(view.WaitFinished());
  EXPECT_EQ(view.Status, "Request completed");
  EXPECT_EQ(cycle->Diagnoses().size(), 2200u);
  for (int i = 0; i < 500; ++i) {
    {
      std::lock_guard lock(Exchange->GeneSearchLock);
      // Two terms give hits and "reset" gives the error. The lock is dropped before each sleep so
      // that the workers can store their results; the wait lasts about 5 s at most.
      if (Exchange->GeneSearchResults.size() == 2 && errors == 1) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  {
    std::lock_guard lock(Exchange->GeneSearchLock);
    EXPECT_EQ(Exchange->GeneSearchResults.size(), 2u);
  }
  // A search still inside its request when the owner goes: it keeps its share of the state and
  // reports nothing.
  TGeneSearchThread pending;
  pending.Url = GeneSearchUrl(Exchange->BaseUrl, MakeGeneSearchQuery("slow"));
  pending.OnError = [&](const std::string&) { ++errors; };
  pending.Start(Exchange);
  // Lets the search get into its request. Had it already ended, the check for a live exchange
  // below would fail.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Exchange->Shutdown();
  cycle.reset();
  // Watches the exchange without owning it. Once the cycle and the fixture have let go, the
  // pending search is what keeps it alive.
  std::weak_ptr<TMutationExchange> weak = Exchange;
  Exchange.reset();
  EXPECT_FALSE(weak.expired());
  // The server goes: the search fails, reports nothing, and lets its share go.
  Server.Stop();
  for (int i = 0; i < 1000 && !weak.expired(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(weak.expired());
  // Still the single error from "reset", so the pending search added none when its connection
  // broke.
  EXPECT_EQ(errors, 1);
}

}  // namespace
}  // namespace orva
