// The codon-selection upload against a loopback HTTPS server that records the request: the
// parts in order, the genetic-code number, the NEXUS file's name and removal, the job record and
// the result page, and every refusal leaving no job and no browser.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/IBrowserWindows.h"
#include "core/MMenuPreferences.h"
#include "core/MNetworkSettings.h"
#include "core/MPrivateFolder.h"
#include "core/MRuntimeProgress.h"
#include "data/MD_InputSeqData.h"
#include "data/MOtuInfo.h"
#include "dispatch/MDatamonkeyUpload.h"
#include "tests/core/FakeMainWindowHost.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/HttpsLoopback.h"
#include "tests/core/ScopedTempProfile.h"
#include "tests/core/ScratchFolder.h"
#include "tests/data/SeqDataFixture.h"

namespace orva {
namespace {

using testing::HttpsLoopbackServer;

class JobHost : public testing::FakeMainWindowHost {
 public:
  void SetLastWebJob(const std::string& url, const std::string& path) override {
    Url = url;
    Path = path;
  }
  void SetJobBadgeImage(int badge, int image) override { Badge = std::to_string(badge) + ":" + std::to_string(image); }
  std::string Url, Path, Badge;
};

class Browsers : public IBrowserWindows, public IBrowserWindow {
 public:
  Browsers() { FPrevious = SetBrowserWindows(this); }
  ~Browsers() override { SetBrowserWindows(FPrevious); }
  IBrowserWindow* CreateNewChromiumBrowser(TBrowserMode mode, bool) override {
    Modes.push_back(mode);
    return this;
  }
  void ShowHelpPage(const std::string&) override {}
  void ShowHelpContext(int) override {}
  void LoadHtmlString(const std::string&) override {}
  void LoadUrl(const std::string& url) override { Loaded.push_back(url); }
  void SetMatrixExport(std::unique_ptr<IResultExport>) override {}
  void ShowWindow() override { ++Shown; }
  void OpenDatabankQuery(bool) override {}
  void BlastSequence(const std::string&, bool) override {}
  std::vector<TBrowserMode> Modes;
  std::vector<std::string> Loaded;
  int Shown = 0;

 private:
  IBrowserWindows* FPrevious = nullptr;
};

// Four coding taxa of four codons; the second codon of t3 is a stop in every code but one.
const std::vector<std::string> kRows = {"ATGAAACCCGGG", "ATGAAGCCTGGA", "ATGAAACCAGG-", "ATGTTTCCCGGT"};

class DatamonkeySubmit : public ::testing::Test {
 protected:
  void SetUp() override { WriteSettings(Server.Url() + "/"); }
  void WriteSettings(const std::string& url) {
    const std::string settings = GetPrivateFile(kSettingsIniName, false);
    std::filesystem::create_directories(std::filesystem::path(settings).parent_path());
    std::ofstream(settings) << "[deployment]\n"
                            << kDatamonkeyBaseUrlIdent << "=" << url << "\n"
                            << kCaBundleFileIdent << "=" << testing::SharedTestCertificates().CaFile << "\n";
  }

  void UseData(const std::vector<std::string>& rows, const std::string& code = "Standard") {
    std::vector<testing::TTaxonSpec> taxa;
    for (size_t i = 0; i < rows.size(); ++i) taxa.push_back({"t" + std::to_string(i + 1), rows[i], ""});
    Data = testing::MakeSeqData(taxa, true, {{"gene", 0, static_cast<int>(rows[0].size()) - 1, true}});
    Data->SetCodeTable(CodeTableByName(code));
    Data->CodeTableName = code;
  }

  // A run state as the preferences leave it: all taxa used, complete deletion, the code named.
  std::unique_ptr<TAnalysisInfo> Info(const std::string& code = "Standard", int skipTaxa = 0) {
    auto info = std::make_unique<TAnalysisInfo>();
    std::vector<TOtuInfo*> used;
    for (int i = skipTaxa; i < Data->OtuInfos->NoOfOtus(); ++i) used.push_back(Data->OtuInfos->Otu(i));
    info->SetMyUsedOtuInfos(used, ActiveOtuInfoAccess(), false);
    info->SubsetOptions = dsoUseCodon | dsoCompleteDeletion;
    info->MyDistPack = std::make_unique<TDistPack>();
    info->MyDistPack->GeneticCode = code;
    return info;
  }

  bool Submit(std::unique_ptr<TAnalysisInfo> info) {
    return SubmitCodonSelectionToDatamonkey(std::move(info), std::make_unique<TRuntimeProgress>(), Data.get());
  }

  void Accept(const std::string& body = R"({"upload_redirect_path":"/slac/abc123"})", int status = 200) {
    Server.Answer("/slac", nlohmann::json::array({{{"status", status}, {"body", body}}}));
  }

  std::vector<std::string> Messages() const {
    std::vector<std::string> m;
    for (const TMessageRequest& r : Dialogs.Shown) m.push_back(r.Text);
    return m;
  }
  std::vector<std::string> Nexus() const {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(GetRunTempDir()))
      if (e.path().extension() == ".nex") files.push_back(e.path().filename().string());
    return files;
  }

  testing::ScopedTempProfile Profile;
  testing::ScratchFolder Work;
  HttpsLoopbackServer Server{testing::SharedTestCertificates(), Work.Path().string()};
  testing::FakeUserDialogs Dialogs;
  JobHost Host;
  Browsers Windows;
  std::unique_ptr<TD_InputSeqData> Data;
};

TEST_F(DatamonkeySubmit, AcceptedUploadSendsThePartsInOrderAndRecordsTheJob) {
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
  EXPECT_NE(nexus.find("DIMENSIONS NCHAR=9;"), std::string::npos) << nexus;
  EXPECT_NE(nexus.find("'t3' ATGAAACCA\n"), std::string::npos) << nexus;
  EXPECT_NE(nexus.find("DATATYPE=DNA"), std::string::npos) << nexus;

  const std::string result = Server.Url() + "/slac/abc123";
  EXPECT_EQ(Host.Url, result);
  EXPECT_EQ(Host.Path, "/abc123");
  EXPECT_EQ("Job: " + Host.Path, "Job: /abc123");
  EXPECT_EQ(Windows.Modes, std::vector<TBrowserMode>{bmWebPageViewer});
  EXPECT_EQ(Windows.Loaded, std::vector<std::string>{result});
  EXPECT_EQ(Windows.Shown, 1);
  EXPECT_EQ(Host.Badge, "");  // the badge is the developer's
  EXPECT_TRUE(Nexus().empty());
}

TEST_F(DatamonkeySubmit, GeneticCodeNumberFollowsTheAnalysisCode) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Standard", "0"}, {"Invertebrate Mitochondrial", "4"}, {"Plant Plastid", "0"}, {"Vertebrate Mitochondrial", "1"}};
  UseData({"ATGAAACCCGGG", "ATGAAGCCTGGA", "ATGAAACCAGGC"});
  Accept();
  for (const auto& [code, id] : cases) {
    ASSERT_TRUE(Submit(Info(code))) << code;
    EXPECT_EQ(Server.Requests().back()["form"][1]["value"], id) << code;
  }
}

TEST_F(DatamonkeySubmit, RefusedRepliesRecordNoJobAndOpenNoBrowser) {
  const std::string prefix = "Oh no! An error has occurred: Datamonkey did not accept the upload: ";
  struct TCase {
    int Status;
    std::string Body, Message;
  };
  const std::vector<TCase> cases = {
      {500, R"({"upload_redirect_path":"/slac/abc123"})", prefix + "HTTP status 500"},
      {200, R"({"error":"bad file"})", prefix + R"({"error":"bad file"})"},
      {200, R"({"upload_redirect_path":"/slac/../x"})", prefix + R"({"upload_redirect_path":"/slac/../x"})"},
  };
  UseData(kRows);
  for (const TCase& c : cases) {
    Dialogs.Shown.clear();
    Accept(c.Body, c.Status);
    EXPECT_FALSE(Submit(Info())) << c.Body;
    EXPECT_EQ(Messages(), std::vector<std::string>{c.Message}) << c.Body;
    EXPECT_EQ(Host.Url, "");
    EXPECT_TRUE(Windows.Loaded.empty());
    EXPECT_TRUE(Nexus().empty());
  }
}

// The first free number is 0, as everywhere the program numbers a taken name.
TEST_F(DatamonkeySubmit, TakenFileNameGivesTheNextNumberAndOnlyOursGoes) {
  UseData(kRows);
  Accept();
  const std::string taken = GetRunTempDir() + "HyPhyNexus.nex";
  std::ofstream(taken) << "someone else's";
  ASSERT_TRUE(Submit(Info()));
  const auto form = Server.Requests().back()["form"];
  EXPECT_EQ(form[0]["value"], "HyPhyNexus0.nex");
  EXPECT_EQ(form[2]["filename"], "HyPhyNexus0.nex");
  EXPECT_EQ(Nexus(), std::vector<std::string>{"HyPhyNexus.nex"});
  std::ifstream in(taken);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "someone else's");
  std::filesystem::remove(taken);
}

TEST_F(DatamonkeySubmit, DataRefusalsSendNothing) {
  struct TCase {
    const char* What;
    std::vector<std::string> Rows;
    int Skip;
    std::string Message;
  };
  const std::vector<TCase> cases = {
      {"two sequences", {"ATGAAACCC", "ATGAAGCCT"}, 0,
       "At least three sequences are needed for calculating codon-by-codon selection."},
      {"every codon has a gap", {"AT-AAACCC", "ATGAA-CCT", "ATGAAACC-"}, 0,
       "All Sites were removed, try partial deletion rather than complete."},
      {"the first taxon left out", {"ATGAAACCC", "ATGAAGCCT", "ATGAAACCA", "ATGAAACCG"}, 1,
       "Oh no! An error has occurred: Only the leading taxa of the data, in their displayed order, can be sent to "
       "Datamonkey: include all taxa before the first one used, or move the used taxa to the top."},
  };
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
  Server.Answer("/slac", nlohmann::json::array({{{"stall", true}}}));
  auto progress = std::make_unique<TRuntimeProgress>();
  progress->SetStopExecution(true);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(SubmitCodonSelectionToDatamonkey(Info(), std::move(progress), Data.get()));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(Messages(), std::vector<std::string>());
  EXPECT_EQ(Host.Url, "");
  EXPECT_TRUE(Nexus().empty());
}

TEST_F(DatamonkeySubmit, UnreachableServiceSaysWhy) {
  UseData(kRows);
  WriteSettings("https://127.0.0.1:1");
  EXPECT_FALSE(Submit(Info()));
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].rfind("Oh no! An error has occurred: ", 0), 0u) << Messages()[0];
  EXPECT_TRUE(Nexus().empty());
}

}  // namespace
}  // namespace orva
