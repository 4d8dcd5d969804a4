// The remote job service against a loopback HTTPS server that checks basic authentication and
// the application key and answers job-status documents in the service's layout.

#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>
#include <fstream>

#include <gtest/gtest.h>

#include "core/MMenuPreferences.h"
#include "core/MNetworkSettings.h"
#include "core/MPrivateFolder.h"
#include "data/MD_InputSeqData.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/HttpsLoopback.h"
#include "tests/core/ScopedTempProfile.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "ui/core/MQtMainThread.h"
#include "ui/main/MCipresJobInfo.h"

namespace orva {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::HttpsLoopbackServer;
using testing::ReadWholeFile;
using testing::SharedTestCertificates;

constexpr const char* kHandle = "NGBW-JOB-IQTREE_XSEDE-0123456789ABCDEF";

std::string StatusXml(const std::string& base, const std::string& handle, bool terminal) {
  const std::string job = base + "/job/alice/" + handle;
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<jobstatus>\n"
                  "    <selfUri>\n        <url>" + job + "</url>\n        <rel>jobstatus</rel>\n"
                  "        <title>" + handle + "</title>\n    </selfUri>\n";
  if (!handle.empty()) x += "    <jobHandle>" + handle + "</jobHandle>\n";
  x += std::string("    <jobStage>") + (terminal ? "COMPLETED" : "QUEUE") + "</jobStage>\n    <terminalStage>" +
       (terminal ? "true" : "false") + "</terminalStage>\n    <failed>false</failed>\n    <metadata/>\n"
       "    <resultsUri>\n        <url>" + job + "/output</url>\n        <rel>results</rel>\n"
       "        <title>Job Results</title>\n    </resultsUri>\n    <workingDirUri>\n        <url>" + job +
       "/workingdir</url>\n        <rel>workingdir</rel>\n        <title>Job Working Directory</title>\n"
       "    </workingDirUri>\n    <minPollIntervalSeconds>60</minPollIntervalSeconds>\n</jobstatus>\n";
  return x;
}

// A results list: one jobfile per (url, name); extra urls without a name after them.
std::string ResultList(const std::vector<std::pair<std::string, std::string>>& files, const std::vector<std::string>& extraUrls) {
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<results>\n    <jobfiles>\n";
  for (const auto& [url, name] : files)
    x += "        <jobfile>\n            <downloadUri>\n                <url>" + url +
         "</url>\n                <rel>fileDownload</rel>\n            </downloadUri>\n            <filename>" + name +
         "</filename>\n        </jobfile>\n";
  for (const std::string& url : extraUrls)
    x += "        <jobfile>\n            <downloadUri>\n                <url>" + url + "</url>\n            </downloadUri>\n        </jobfile>\n";
  return x + "    </jobfiles>\n</results>\n";
}

struct CipresFixture {
  testing::ScopedTempProfile profile;
  testing::ScratchFolder work;
  HttpsLoopbackServer server{SharedTestCertificates(), work.Path().string()};
  testing::FakeUserDialogs dialogs;
  TQtMainThread mainThread;
  std::string base, docs, dataFile;
  std::optional<std::string> savedDocs;
  json auth = {{"user", "alice"}, {"password", "pa:ss word"}, {"appkey", "ORVAtest0001-0123456789ABCDEF0123456789ABCDEF"}};

  CipresFixture() {
    base = server.Url("/cipresrest/v1");
    docs = work.File("Documents");
    fs::create_directories(docs);
    if (const char* d = getenv("XDG_DOCUMENTS_DIR")) savedDocs = d;
    setenv("XDG_DOCUMENTS_DIR", docs.c_str(), 1);
    dataFile = work.Write("woodmouse.nex", "#NEXUS\nbegin data;\n  dimensions ntax=2 nchar=4;\nend;\n");
    WriteSettings(base, auth["appkey"]);
  }
  ~CipresFixture() {
    if (savedDocs) setenv("XDG_DOCUMENTS_DIR", savedDocs->c_str(), 1);
    else unsetenv("XDG_DOCUMENTS_DIR");
  }
  void WriteSettings(const std::string& url, const std::string& key) {
    const std::string settings = GetPrivateFile(kSettingsIniName, false);
    fs::create_directories(fs::path(settings).parent_path());
    std::ofstream(settings) << "[deployment]\n" << kCipresBaseUrlIdent << "=" << url << "\n" << kCipresAppKeyIdent
                            << "=" << key << "\n" << kCaBundleFileIdent << "=" << SharedTestCertificates().CaFile << "\n";
  }
  // Routes below the job's address; Status answers the polls in turn.
  void Serve(const std::string& submitReply, const json& statusReplies, const std::string& list,
             const std::vector<std::pair<std::string, std::string>>& files) {
    const std::string job = "/cipresrest/v1/job/alice";
    json routes = json::array({{{"prefix", job}, {"responses", {{{"body", submitReply}}}}},
                               {{"prefix", job + "/" + kHandle}, {"responses", statusReplies}},
                               {{"prefix", job + "/" + kHandle + "/output"}, {"responses", {{{"body", list}}}}}});
    for (const auto& [path, body] : files) routes.push_back({{"prefix", path}, {"responses", {{{"body", body}}}}});
    server.SetControl(json{{"auth", auth}, {"routes", routes}}.dump());
  }
  json Status(bool terminal) const { return {{"body", StatusXml(base, kHandle, terminal)}}; }
  std::unique_ptr<TCipresJobInfo> NewJob() {
    auto job = std::make_unique<TCipresJobInfo>();
    job->UserName = "alice";
    job->Password = "pa:ss word";
    job->DataFileName = dataFile;
    return job;
  }
  void Settle(TCipresJobInfo& job) {
    ASSERT_TRUE(testing::RunEventsUntil([&] { return !job.Busy(); }, 30000));
    QApplication::processEvents();
  }
  std::string Output(const std::string& name) const { return docs + "/CIPRES_output/" + name; }
  std::vector<std::string> Paths() const {
    std::vector<std::string> p;
    for (const json& r : server.Requests()) p.push_back(r["method"].get<std::string>() + " " + r["path"].get<std::string>());
    return p;
  }
};

TEST(CipresJobTest, SubmitPostsTheFormPollsAndDownloads) {
  CipresFixture f;
  const std::string out = "/cipresrest/v1/job/alice/" + std::string(kHandle) + "/output/";
  f.Serve(StatusXml(f.base, kHandle, false), json::array({f.Status(false), f.Status(false), f.Status(false), f.Status(true)}),
          ResultList({{f.server.Url(out + "1"), "woodmouse.nex.treefile"}, {f.server.Url(out + "2"), "woodmouse.nex.iqtree"}},
                     {f.server.Url(out + "3")}),
          {{out + "1", "(a,b);\n"}, {out + "2", "IQ-TREE report\n"}, {out + "3", "never asked"}});
  // The Part's path: the active sequence data's file.
  auto data = std::make_unique<TD_InputSeqData>();
  data->FileName = f.dataFile;
  SetD_InputSeqData(std::move(data));
  auto job = f.NewJob();
  job->DataFileName.clear();
  job->Submit();
  f.Settle(*job);
  SetD_InputSeqData(nullptr);
  EXPECT_TRUE(f.dialogs.Shown.empty());
  EXPECT_EQ(job->JobHandle, kHandle);
  ASSERT_TRUE(job->PollTimer->isActive());
  EXPECT_EQ(job->PollTimer->interval(), 30000);

  const auto requests = f.server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["method"], "POST");
  EXPECT_EQ(requests[0]["path"], "/cipresrest/v1/job/alice");
  const json& form = requests[0]["form"];
  ASSERT_EQ(form.size(), 3u);
  EXPECT_EQ(form[0]["name"], "tool");
  EXPECT_EQ(form[0]["value"], "IQTREE_XSEDE");
  EXPECT_EQ(form[1]["name"], "vparam.specify_runtype_");
  EXPECT_EQ(form[1]["value"], "1");
  EXPECT_EQ(form[2]["name"], "input.infile_");
  EXPECT_EQ(form[2]["value"], ReadWholeFile(f.dataFile));

  // Two ticks before the terminal stage, then the download.
  for (int tick = 0; tick < 2; ++tick) {
    job->PollTimerTick();
    f.Settle(*job);
    EXPECT_TRUE(job->PollTimer->isActive());
    EXPECT_FALSE(fs::exists(f.Output("")));
  }
  job->PollTimerTick();
  f.Settle(*job);
  EXPECT_FALSE(job->PollTimer->isActive());
  EXPECT_TRUE(f.dialogs.Shown.empty());
  // Three urls and two names: two files.
  EXPECT_EQ(ReadWholeFile(f.Output("woodmouse.nex.treefile")), "(a,b);\n");
  EXPECT_EQ(ReadWholeFile(f.Output("woodmouse.nex.iqtree")), "IQ-TREE report\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(f.Output("")), {}), 2);
  const auto paths = f.Paths();
  EXPECT_EQ(std::count(paths.begin(), paths.end(), "GET " + out + "3"), 0);
  // Every request carried the login and the key.
  for (const json& r : f.server.Requests()) {
    EXPECT_EQ(r["authorization"], "Basic YWxpY2U6cGE6c3Mgd29yZA==") << r["path"];
    EXPECT_EQ(r["appkey"], f.auth["appkey"]) << r["path"];
  }
}

TEST(CipresJobTest, FinishedAtOnceDownloadsWithoutTimerAndEmptyHandleEndsInSlash) {
  {
    CipresFixture f;
    const std::string out = "/cipresrest/v1/job/alice/" + std::string(kHandle) + "/output/";
    f.Serve(StatusXml(f.base, kHandle, true), json::array({f.Status(true)}),
            ResultList({{f.server.Url(out + "1"), "run.log"}}, {}), {{out + "1", "done\n"}});
    auto job = f.NewJob();
    job->Submit();
    f.Settle(*job);
    EXPECT_FALSE(job->PollTimer->isActive());
    EXPECT_EQ(ReadWholeFile(f.Output("run.log")), "done\n");
    EXPECT_TRUE(f.dialogs.Shown.empty());
  }
  {
    CipresFixture f;
    f.Serve(StatusXml(f.base, "", false), json::array({f.Status(false)}), "", {});
    auto job = f.NewJob();
    job->Submit();
    f.Settle(*job);
    EXPECT_EQ(job->JobHandle, "");
    EXPECT_EQ(job->LastStatusUrl, f.base + "/job/alice/");
    const auto paths = f.Paths();
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[1], "GET /cipresrest/v1/job/alice/");
    EXPECT_TRUE(job->PollTimer->isActive());
  }
}

TEST(CipresJobTest, ResultNamesAndHostsFromTheReplyAreChecked) {
  CipresFixture f;
  HttpsLoopbackServer other(SharedTestCertificates(), f.work.Path().string(), "server", "127.0.0.2");
  other.Answer("/", json::array({{{"body", "stolen"}}}));
  const std::string out = "/cipresrest/v1/job/alice/" + std::string(kHandle) + "/output/";
  const std::string outside = f.work.File("x");
  f.Serve(StatusXml(f.base, kHandle, true), json::array({f.Status(true)}),
          ResultList({{f.server.Url(out + "1"), "../x"},
                      {f.server.Url(out + "2"), outside},
                      {f.server.Url(out + "3"), ""},
                      {other.Url("/steal"), "other.txt"},
                      {"http://127.0.0.1:" + std::to_string(f.server.Port) + out + "5", "plain.txt"},
                      {f.server.Url(out + "6"), "good.txt"}},
                     {}),
          {{out, "content"}});
  // A link in the result folder must not lead the download elsewhere.
  fs::create_directories(f.Output(""));
  fs::create_symlink(outside + "-link", f.Output("good.txt.lnk"));
  auto job = f.NewJob();
  job->Submit();
  f.Settle(*job);
  EXPECT_EQ(ReadWholeFile(f.Output("good.txt")), "content");
  EXPECT_EQ(job->Downloaded, std::vector<std::string>{fs::weakly_canonical(f.Output("good.txt")).string()});
  EXPECT_EQ(job->Skipped.size(), 5u);
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_FALSE(fs::exists(f.Output("other.txt")));
  EXPECT_TRUE(other.Requests().empty());
  const auto paths = f.Paths();
  for (const char* n : {"1", "2", "3", "5"}) EXPECT_EQ(std::count(paths.begin(), paths.end(), "GET " + out + n), 0) << n;
  ASSERT_EQ(f.dialogs.Shown.size(), 1u);
  const std::string& text = f.dialogs.Shown[0].Text;
  EXPECT_EQ(text.rfind("Oh no! An error has occurred: these results were not downloaded: ", 0), 0u) << text;
  EXPECT_NE(text.find(other.Url("/steal")), std::string::npos);
  EXPECT_NE(text.find("\"../x\""), std::string::npos);

  // A link named by the reply: the path leaves the folder, so it is skipped.
  f.Serve(StatusXml(f.base, kHandle, true), json::array({f.Status(true)}),
          ResultList({{f.server.Url(out + "7"), "good.txt.lnk"}}, {}), {{out, "content"}});
  f.dialogs.Shown.clear();
  job->DownloadResults(job->SubmitReply);
  f.Settle(*job);
  EXPECT_FALSE(fs::exists(outside + "-link"));
  EXPECT_EQ(job->Skipped.size(), 1u);
}

TEST(CipresJobTest, RefusalsAndFailures) {
  {
    // Basic authentication over plain http would send the password in clear: nothing is sent.
    CipresFixture f;
    f.WriteSettings("http://127.0.0.1:" + std::to_string(f.server.Port) + "/cipresrest/v1", f.auth["appkey"]);
    auto job = f.NewJob();
    job->Submit();
    f.Settle(*job);
    ASSERT_EQ(f.dialogs.Shown.size(), 1u);
    EXPECT_EQ(f.dialogs.Shown[0].Text, "Failed to connect to CIPRES server");
    EXPECT_TRUE(f.server.Requests().empty());
  }
  {
    CipresFixture f;
    f.WriteSettings(f.base, "");
    auto job = f.NewJob();
    job->Submit();
    ASSERT_EQ(f.dialogs.Shown.size(), 1u);
    EXPECT_EQ(f.dialogs.Shown[0].Text,
              "Oh no! An error has occurred: no application key is set for the remote job service");
    EXPECT_TRUE(f.server.Requests().empty());
  }
  {
    // A refused login: the reason is shown; a failed poll leaves the timer for the next tick.
    CipresFixture f;
    f.Serve(StatusXml(f.base, kHandle, false), json::array({f.Status(false)}), "", {});
    auto job = f.NewJob();
    job->Password = "wrong";
    job->Submit();
    f.Settle(*job);
    ASSERT_EQ(f.dialogs.Shown.size(), 1u);
    EXPECT_EQ(f.dialogs.Shown[0].Text.rfind("Oh no! An error has occurred: ", 0), 0u);
    EXPECT_NE(f.dialogs.Shown[0].Text.find("HTTP 401 Unauthorized"), std::string::npos) << f.dialogs.Shown[0].Text;
    f.dialogs.Shown.clear();
    job->Password = "pa:ss word";
    job->Submit();
    f.Settle(*job);
    ASSERT_TRUE(job->PollTimer->isActive());
    job->Password = "wrong";
    f.auth["password"] = "changed";
    f.Serve(StatusXml(f.base, kHandle, false), json::array({f.Status(false)}), "", {});
    job->PollTimerTick();
    f.Settle(*job);
    ASSERT_EQ(f.dialogs.Shown.size(), 1u);
    EXPECT_NE(f.dialogs.Shown[0].Text.find("HTTP 401 Unauthorized"), std::string::npos);
    EXPECT_TRUE(job->PollTimer->isActive());
  }
}

// Failing polls under a running timer: one message per streak of failures, with the timer resting
// while the message is up (the box runs the event loop as a modal box does), so that no tick piles
// another box on it; a poll that gets through ends the streak.
TEST(CipresJobTest, FailingPollsShowOneMessagePerStreak) {
  CipresFixture f;
  f.Serve(StatusXml(f.base, kHandle, false), json::array({f.Status(false)}), "", {});
  auto job = f.NewJob();
  job->Submit();
  f.Settle(*job);
  ASSERT_TRUE(f.dialogs.Shown.empty());
  ASSERT_TRUE(job->PollTimer->isActive());
  job->PollTimer->setInterval(20);
  struct TModalWatch : testing::FakeUserDialogs {
    TCipresJobInfo* Job = nullptr;
    std::vector<bool> TimerActive;
    int Open = 0, MostOpen = 0;
    TModalResult ShowMessageDialog(const TMessageRequest& r) override {
      TimerActive.push_back(Job->PollTimer->isActive());
      MostOpen = std::max(MostOpen, ++Open);
      QTest::qWait(250);  // the user reads it; the loop runs on
      --Open;
      return FakeUserDialogs::ShowMessageDialog(r);
    }
  } watch;
  watch.Job = job.get();
  auto serve = [&](const char* password) {
    f.auth["password"] = password;
    f.Serve(StatusXml(f.base, kHandle, false), json::array({f.Status(false)}), "", {});
  };
  const auto polls = [&] { return f.server.Requests().size(); };

  // Requests take their time on a loaded machine: the steps wait for polls, not for a time.
  serve("changed");
  size_t before = polls();
  EXPECT_TRUE(testing::RunEventsUntil([&] { return polls() >= before + 4; }, 30000)) << "the timer stopped polling";
  ASSERT_EQ(watch.Shown.size(), 1u);
  EXPECT_NE(watch.Shown[0].Text.find("HTTP 401 Unauthorized"), std::string::npos) << watch.Shown[0].Text;
  EXPECT_EQ(watch.TimerActive, std::vector<bool>{false});
  EXPECT_EQ(watch.MostOpen, 1);
  EXPECT_TRUE(job->PollTimer->isActive());

  // Through again (the second poll after the change surely asked the new server): no message;
  // then a new streak gets its one message.
  serve("pa:ss word");
  before = polls();
  EXPECT_TRUE(testing::RunEventsUntil([&] { return polls() >= before + 2; }, 30000));
  EXPECT_EQ(watch.Shown.size(), 1u);
  serve("changed");
  before = polls();
  EXPECT_TRUE(testing::RunEventsUntil([&] { return polls() >= before + 4; }, 30000));
  EXPECT_EQ(watch.Shown.size(), 2u);
  EXPECT_EQ(watch.MostOpen, 1);
  EXPECT_TRUE(job->PollTimer->isActive());
  job->PollTimer->stop();
  f.Settle(*job);
}

// A server that sends a byte every 0.9 s holds no request past its deadline: the submission (an
// upload) and the polls each have one, and the failure is shown.
TEST(CipresJobTest, ADrippingServerIsCutAtTheDeadline) {
  {
    TCipresJobInfo defaults;
    EXPECT_GT(defaults.StatusTimeouts.TotalSeconds, 0);
    EXPECT_GT(defaults.TransferTimeouts.TotalSeconds, 0);
  }
  CipresFixture f;
  const std::string job = "/cipresrest/v1/job/alice";
  f.server.SetControl(json{{"auth", f.auth}, {"routes", json::array({{{"prefix", job}, {"responses", {{{"drip", 200}}}}}})}}.dump());
  auto submitted = f.NewJob();
  submitted->TransferTimeouts.TotalSeconds = 2;
  const auto t0 = std::chrono::steady_clock::now();
  submitted->Submit();
  f.Settle(*submitted);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(15));
  ASSERT_EQ(f.dialogs.Shown.size(), 1u);
  EXPECT_EQ(f.dialogs.Shown[0].Text.rfind("Oh no! An error has occurred: ", 0), 0u) << f.dialogs.Shown[0].Text;
  EXPECT_FALSE(submitted->PollTimer->isActive());
}

TEST(CipresJobTest, StatusDocumentsAndNames) {
  const std::string x = StatusXml("https://h/cipresrest/v1", "H1", true);
  EXPECT_EQ(CipresJobHandle(x), "H1");
  EXPECT_EQ(CipresTerminalStage(x), "true");
  EXPECT_EQ(CipresResultsUrl(x), "https://h/cipresrest/v1/job/alice/H1/output");
  for (const std::string bad : {"", "<jobstatus><jobHandle>H", "not xml"}) {
    EXPECT_EQ(CipresJobHandle(bad), "");
    EXPECT_EQ(CipresTerminalStage(bad), "");
    EXPECT_EQ(CipresResultsUrl(bad), "");
  }
  struct Case {
    std::string Name;
    bool Plain;
  } names[] = {{"a.treefile", true}, {"..a", true},      {"", false},         {".", false}, {"..", false},
               {"../x", false},      {"/tmp/x", false},  {"a\\b", false},     {std::string("a\0b", 3), false}};
  for (const Case& c : names) EXPECT_EQ(IsPlainFileName(c.Name), c.Plain) << c.Name;
}

}  // namespace
}  // namespace orva
