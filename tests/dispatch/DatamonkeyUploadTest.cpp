// The codon-selection upload against a loopback HTTPS server that records the request: the
// parts in order, the genetic-code number, the NEXUS file's name and removal, the job record and
// the result page, and every refusal leaving no job and no browser.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "analysis/options/MActiveDataState.h"
#include "core/OrvaConsts.h"
#include "analysis/options/MProcessPack.h"
#include "tests/dispatch/DatamonkeyFixture.h"
#include "tests/dispatch/FakeCommandHost.h"

namespace orva {
namespace {

using testing::DatamonkeySubmit;

// Four coding taxa of four codons; t3's last codon holds a gap.
const std::vector<std::string> kRows = {"ATGAAACCCGGG", "ATGAAGCCTGGA", "ATGAAACCAGG-", "ATGTTTCCCGGT"};

TEST_F(DatamonkeySubmit, AcceptedUploadSendsThePartsInOrderAndRecordsTheJob) {
  // Four taxa pass the minimum of three, and the gap in t3 gives complete deletion something to
  // remove, so the sent file differs from the stored rows.
  UseData(kRows);
  Accept();
  ASSERT_TRUE(Submit(Info()));
  EXPECT_EQ(Messages(), std::vector<std::string>());

  const auto requests = Server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["method"], "POST");
  EXPECT_EQ(requests[0]["path"], "/slac");
  const auto& form = requests[0]["form"];
  ASSERT_EQ(form.size(), 3u);
  EXPECT_EQ(form[0]["name"], "");
  EXPECT_EQ(form[0]["value"], "HyPhyNexus.nex");  // the bare name: no folder leaves the machine
  EXPECT_EQ(form[1]["name"], "gencodeid");
  EXPECT_EQ(form[1]["value"], "0");
  EXPECT_EQ(form[2]["name"], "files");
  EXPECT_EQ(form[2]["filename"], "HyPhyNexus.nex");
  // t3's last codon holds a gap: complete deletion keeps the first three codons.
  const std::string nexus = form[2]["value"];
  EXPECT_NE(nexus.find("DIMENSIONS NTAX=4;"), std::string::npos) << nexus;
  // NCHAR counts bases, not codons: four codons less the gapped one leave 3 * 3 = 9. The gapped
  // codon goes from all four rows, not just from t3.
  EXPECT_NE(nexus.find("DIMENSIONS NCHAR=9;"), std::string::npos) << nexus;
  EXPECT_NE(nexus.find("'t3' ATGAAACCA\n"), std::string::npos) << nexus;
  EXPECT_NE(nexus.find("DATATYPE=DNA"), std::string::npos) << nexus;

  const std::string result = Server.Url() + "/slac/abc123";
  // The result page is the server's address joined to the path it replied with; Host.Path keeps
  // just the part after /slac.
  EXPECT_EQ(Host.Url, result);
  EXPECT_EQ(Host.Path, "/abc123");
  EXPECT_EQ("Job: " + Host.Path, "Job: /abc123");
  EXPECT_EQ(Windows.Modes, std::vector<TBrowserMode>{bmWebPageViewer});
  EXPECT_EQ(Windows.Urls, std::vector<std::string>{result});
  EXPECT_EQ(Windows.Shown, 1);
  EXPECT_EQ(Host.Badge, "");  // the badge is the developer's
  EXPECT_TRUE(Nexus().empty());

  // IsDeveloper is global, so its value is saved and put back for the tests that follow. The check
  // between uses EXPECT, because a failing ASSERT would return before the flag is restored.
  const bool developer = IsDeveloper;
  IsDeveloper = true;
  EXPECT_TRUE(Submit(Info()));
  IsDeveloper = developer;
  EXPECT_EQ(Host.Badge, "2:1");
}

TEST_F(DatamonkeySubmit, GeneticCodeNumberFollowsTheAnalysisCode) {
  // The tables' names and the codon-selection preferences' own names (whose order is not the service's).
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Standard", "0"}, {"Invertebrate Mitochondrial", "4"}, {"Plant Plastid", "0"}, {"Vertebrate Mitochondrial", "1"},
      {"Invertebrate mitochondrial DNA code", "4"}, {"Yeast mitochondrial DNA code", "2"},
      {"Blepharisma Nuclear code", "11"}};
  // These rows have no gaps and none of their codons is a stop in the codes tried, so the same
  // data can be sent under each code and only the number changes.
  UseData({"ATGAAACCCGGG", "ATGAAGCCTGGA", "ATGAAACCAGGC"});
  Accept();
  for (const auto& [code, id] : cases) {
    ASSERT_TRUE(Submit(Info(code))) << code;
    // The server keeps its requests across the loop, so back() is the one just sent; form[1] is
    // the gencodeid part.
    EXPECT_EQ(Server.Requests().back()["form"][1]["value"], id) << code;
  }
}

TEST_F(DatamonkeySubmit, RefusedRepliesRecordNoJobAndOpenNoBrowser) {
  const std::string prefix = "Oh no! An error has occurred: Datamonkey did not accept the upload: ";
  struct TCase {
    int Status;
    std::string Body, Message;
  };
  // Three separate reasons to refuse: a 500 status although the body holds a usable path, a 200
  // without the path, and a 200 whose path climbs with "..". After a 200 the message quotes the
  // reply's body; after the 500 it gives the status.
  const std::vector<TCase> cases = {
      {500, R"({"upload_redirect_path":"/slac/abc123"})", prefix + "HTTP status 500"},
      {200, R"({"error":"bad file"})", prefix + R"({"error":"bad file"})"},
      {200, R"({"upload_redirect_path":"/slac/../x"})", prefix + R"({"upload_redirect_path":"/slac/../x"})"},
  };
  UseData(kRows);
  for (const TCase& c : cases) {
    // Shown messages add up over the loop, so they are cleared to leave one message to compare in
    // each case.
    Dialogs.Shown.clear();
    Accept(c.Body, c.Status);
    EXPECT_FALSE(Submit(Info())) << c.Body;
    EXPECT_EQ(Messages(), std::vector<std::string>{c.Message}) << c.Body;
    EXPECT_EQ(Host.Url, "");
    EXPECT_TRUE(Windows.Urls.empty());
    EXPECT_TRUE(Nexus().empty());
  }
}

// The first free number is 0, as everywhere the program numbers a taken name.
TEST_F(DatamonkeySubmit, TakenFileNameGivesTheNextNumberAndOnlyOursGoes) {
  UseData(kRows);
  Accept();
  const std::string taken = GetRunTempDir() + "HyPhyNexus.nex";
  // The unnamed stream closes at the end of this statement, so the text is on disk before the
  // upload looks for a free name.
  std::ofstream(taken) << "someone else's";
  ASSERT_TRUE(Submit(Info()));
  const auto form = Server.Requests().back()["form"];
  EXPECT_EQ(form[0]["value"], "HyPhyNexus0.nex");
  EXPECT_EQ(form[2]["filename"], "HyPhyNexus0.nex");
  // The upload removes its own HyPhyNexus0.nex and leaves the file it found. The text is read back
  // as well, since a file of the right name could still have been overwritten.
  EXPECT_EQ(Nexus(), std::vector<std::string>{"HyPhyNexus.nex"});
  std::ifstream in(taken);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "someone else's");
  // The upload rightly leaves this file alone, so the test deletes it; left behind, it would upset
  // later checks in the same folder that expect no NEXUS file or the unnumbered name.
  std::filesystem::remove(taken);
}

TEST_F(DatamonkeySubmit, DataRefusalsSendNothing) {
  struct TCase {
    const char* What;
    std::vector<std::string> Rows;
    int Skip;
    std::string Message;
  };
  // The second case loses one codon to each row: AT- is codon 1, AA- codon 2 and CC- codon 3, so
  // complete deletion leaves nothing. The third has three rows, but Skip drops the first and two
  // are too few.
  const std::vector<TCase> cases = {
      {"two sequences", {"ATGAAACCC", "ATGAAGCCT"}, 0,
       "At least three sequences are needed for calculating codon-by-codon selection."},
      {"every codon has a gap", {"AT-AAACCC", "ATGAA-CCT", "ATGAAACC-"}, 0,
       "All Sites were removed, try partial deletion rather than complete."},
      {"three used, the first taxon left out", {"ATGAAACCC", "ATGAAGCCT", "ATGAAACCA"}, 1,
       "At least three sequences are needed for calculating codon-by-codon selection."},
  };
  // The server is ready to accept, so an empty request list at the end shows that the data checks
  // stopped the upload before anything was sent.
  Accept();
  for (const TCase& c : cases) {
    Dialogs.Shown.clear();
    UseData(c.Rows);
    EXPECT_FALSE(Submit(Info("Standard", c.Skip))) << c.What;
    EXPECT_EQ(Messages(), std::vector<std::string>{c.Message}) << c.What;
    EXPECT_TRUE(Nexus().empty()) << c.What;
  }
  EXPECT_TRUE(Server.Requests().empty());
}

// A taxon left out before the used ones: each row keeps its own name.
TEST_F(DatamonkeySubmit, RowsKeepTheirNamesWhenATaxonIsLeftOut) {
  UseData({"ATGAAACCC", "ATGAAGCCT", "ATGAAACCA", "ATGAAACCG"});
  Accept();
  // With t1 left out, the first used row is the second stored taxon. Names taken by position among
  // the used rows would label ATGAAGCCT as 't1', which the last check rules out.
  ASSERT_TRUE(Submit(Info("Standard", 1)));
  const std::string nexus = Server.Requests().back()["form"][2]["value"];
  EXPECT_NE(nexus.find("DIMENSIONS NTAX=3;"), std::string::npos) << nexus;
  EXPECT_NE(nexus.find("'t2' 't3' 't4' \n"), std::string::npos) << nexus;
  EXPECT_NE(nexus.find("'t2' ATGAAGCCT\n"), std::string::npos) << nexus;
  EXPECT_NE(nexus.find("'t4' ATGAAACCG\n"), std::string::npos) << nexus;
  EXPECT_EQ(nexus.find("'t1'"), std::string::npos) << nexus;
}

// The smallest input that passes: the gap in the first row removes the second codon, leaving three
// taxa with one codon, so NCHAR is 3.
TEST_F(DatamonkeySubmit, ThreeSequencesAndOneCodonAreEnough) {
  UseData({"ATG---", "ATGAAA", "ATGAAG"});
  Accept();
  ASSERT_TRUE(Submit(Info()));
  const std::string nexus = Server.Requests().back()["form"][2]["value"];
  EXPECT_NE(nexus.find("NCHAR=3;"), std::string::npos) << nexus;
  EXPECT_EQ(Host.Path, "/abc123");
}

TEST_F(DatamonkeySubmit, StopEndsAStalledUploadQuietly) {
  UseData(kRows);
  // The nested braces build an array holding one object, {"stall": true}.
  Server.Answer("/slac", nlohmann::json::array({{{"stall", true}}}));
  auto progress = std::make_unique<TRuntimeProgress>();
  // The stop is set before the upload starts, so the upload must notice the flag itself while the
  // server stalls.
  progress->SetStopExecution(true);
  const auto start = std::chrono::steady_clock::now();
  // Called directly rather than through Submit because the test supplies its own progress object.
  // The upload takes ownership of that object, while the data stays with the fixture.
  EXPECT_FALSE(SubmitCodonSelectionToDatamonkey(Info(), std::move(progress), Data.get()));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // A stop is the user's own choice, so it ends without a message, unlike the other failures, but
  // the NEXUS file must still be removed.
  EXPECT_EQ(Messages(), std::vector<std::string>());
  EXPECT_EQ(Host.Url, "");
  EXPECT_TRUE(Nexus().empty());
}

TEST_F(DatamonkeySubmit, UnreachableServiceSaysWhy) {
  UseData(kRows);
  // The test counts on nothing listening on port 1 of the loopback address.
  WriteSettings("https://127.0.0.1:1");
  EXPECT_FALSE(Submit(Info()));
  ASSERT_EQ(Messages().size(), 1u);
  // Just the opening is compared, because the reason after it depends on the connection error.
  // rfind with position 0 tests for a prefix.
  EXPECT_EQ(Messages()[0].rfind("Oh no! An error has occurred: ", 0), 0u) << Messages()[0];
  EXPECT_TRUE(Nexus().empty());
}

// The analysis dispatcher's request reaches the upload through the router: the preferences
// choose the code and the deletion, Cancel sends nothing.
TEST_F(DatamonkeySubmit, RequestThroughTheRouterUploadsWithTheChosenOptions) {
  struct TCase {
    TModalResult Answer;
    std::string Code, Id;
  };
  for (const TCase& c : {TCase{mrOk, "Invertebrate mitochondrial DNA code", "4"}, TCase{mrOk, "Yeast mitochondrial DNA code", "2"},
                        TCase{mrOk, "Universal code", "0"}, TCase{mrCancel, "Universal code", ""}}) {
    // The data is moved into the program's global input on the next line, so it has to be made
    // anew in each round.
    UseData(kRows);
    SetD_InputSeqData(std::move(Data));
    Accept();
    const size_t before = Server.Requests().size();
    TActiveDataState state;
    testing::FakeCommandHost host;
    host.Choices = {{"Genetic Code Table", c.Code}, {"Gaps/Missing Data Treatment", "Complete deletion"}};
    host.PrefsResults = {c.Answer};
    TProcessPack request;
    request.AddProcessType(ppEstimateSelectionCodons);
    host.Perform(request);
    // The global input is cleared before the checks, so a failing ASSERT cannot leave this data
    // behind for another test.
    SetD_InputSeqData(nullptr);
    EXPECT_EQ(Messages(), std::vector<std::string>()) << c.Code;
    // An empty Id marks the Cancel round: the request count must stay as it was, and no message
    // may appear.
    if (c.Id.empty()) {
      EXPECT_EQ(Server.Requests().size(), before);
      continue;
    }
    ASSERT_EQ(Server.Requests().size(), before + 1);
    const auto form = Server.Requests().back()["form"];
    EXPECT_EQ(form[1]["value"], c.Id);
    // Evidence that the chosen deletion reached the upload: 12 bases less t3's gapped codon are 9.
    EXPECT_NE(form[2]["value"].get<std::string>().find("NCHAR=9;"), std::string::npos);
    EXPECT_EQ(Host.Path, "/abc123");
  }
}

}  // namespace
}  // namespace orva
