// The update check against a loopback HTTPS server: the request as the service reads it, the
// notice for each kind of reply, the ignore list, the download address, certificates, and a
// window closed while the service stalls.

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "core/MMenuPreferences.h"
#include "core/MNetworkSettings.h"
#include "core/MOrvaIniFile.h"
#include "core/MPrivateFolder.h"
#include "tests/core/HttpsLoopback.h"
#include "tests/core/ScopedTempProfile.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "tests/ui/main/OrvaFormFixture.h"
#include "ui/core/MQtMainThread.h"
#include "ui/core/MUrlOpener.h"
#include "ui/main/MUpdatesDlg.h"

namespace orva {
namespace {

using nlohmann::json;
using testing::HttpsLoopbackServer;
using testing::SharedTestCertificates;

// Overwrites the settings file with just the endpoint and the CA bundle. A test may call it again
// on a live form to point the next check elsewhere or to turn it off. The stream is a temporary,
// so the file is flushed and closed before the function returns.
void WriteDeploymentSettings(const std::string& endpoint, const std::string& caFile) {
  const std::string settings = GetPrivateFile(kSettingsIniName, false);
  // An ofstream creates no folders, so without this the write would fail silently in a fresh
  // profile.
  std::filesystem::create_directories(std::filesystem::path(settings).parent_path());
  std::ofstream(settings) << "[deployment]\n" << kUpdateEndpointIdent << "=" << endpoint << "\n"
                          << kCaBundleFileIdent << "=" << caFile << "\n";
}

// Builds a complete beta offer for version 10.1.2, build 123. A key in extra replaces the one of
// the same name, so a case states just what differs: {"has_update", false} keeps the version but
// offers nothing.
json UpdateOffer(json extra = json::object()) {
  json reply = {{"has_update", true},          {"has_new_version", false}, {"current_build_code", 123},
                {"current_major", 10},         {"current_minor", 1},       {"current_release", 2},
                {"version_id", 7},             {"release_type", "beta"},   {"url", "https://example.org/get"},
                {"message", "Faster trees."}};
  for (auto& [k, v] : extra.items()) reply[k] = v;
  return reply;
}

// Members are built in order, the profile first, because the settings path and the server's work
// folder must exist before the form does. The form itself is made in the constructor's body, once
// the settings name the server.
struct UpdateFixture {
  testing::ScopedTempProfile profile;
  testing::ScratchFolder work;
  HttpsLoopbackServer server{SharedTestCertificates(), work.Path().string()};
  std::unique_ptr<HttpsLoopbackServer> foreign;
  TQtMainThread mainThread;
  std::unique_ptr<testing::OrvaFormFixture> window;
  std::vector<QUrl> opened;
  TUrlOpener previousOpener;

  UpdateFixture() {
    WriteDeploymentSettings(server.Url(), SharedTestCertificates().CaFile);
    window = std::make_unique<testing::OrvaFormFixture>();
    // The opener records the address in place of starting a browser, and returning true reports
    // success. It captures this, so it must not stay installed after the fixture is gone.
    previousOpener = SetUrlOpener([this](const QUrl& u) {
      opened.push_back(u);
      return true;
    });
  }
  ~UpdateFixture() {
    // The form goes first, while the recording opener is still installed; then the earlier opener
    // comes back for the tests that follow.
    window.reset();
    SetUrlOpener(previousOpener);
  }
  TOrvaForm& Form() { return *window->form; }
  // The live list of recorded messages, not a copy: tests clear it between checks and see later
  // messages through the same reference.
  std::vector<TMessageRequest>& Messages() { return window->dialogs.Shown; }
  void Reply(const std::string& body, int status = 200) {
    server.Answer("/", json::array({{{"status", status}, {"body", body}}}));
  }

  // What one check showed: the notice's header and memo, when it came up.
  struct TShown {
    bool Notice = false;
    QString Header;
    QStringList Memo;
  };
  // Runs one whole check and returns what the notice showed. The notice is modal, so a timer finds
  // it from within the running event loop, reads it and lets act deal with it. An act must lead to
  // the notice closing, by Close or Download, or the wait below is never satisfied.
  TShown Check(bool userAsked, const std::function<void(TUpdatesDlg*)>& act = {}) {
    TShown shown;
    // Watches for the notice during this check only.
    QTimer watcher;
    watcher.setInterval(10);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
      auto* dlg = qobject_cast<TUpdatesDlg*>(QApplication::activeModalWidget());
      if (!dlg) return;
      // Stopped before act runs, because act may process events itself, as the screenshot test
      // does, and another tick would then call it a second time.
      watcher.stop();
      shown.Notice = true;
      shown.Header = dlg->HeaderLabel->text();
      // One entry per memo line, so the expected lists also catch an extra or missing blank line.
      shown.Memo = dlg->Memo->toPlainText().split('\n');
      if (act) act(dlg);
      else dlg->CloseBtn->click();
    });
    // Must be running before the check starts, since nothing else would close the notice.
    watcher.start();
    Form().StartUpdateCheck(userAsked);
    // Both conditions are needed: the worker can be finished while its notice is still open.
    EXPECT_TRUE(testing::RunEventsUntil(
        [this] { return Form().UpdateChecksRunning() == 0 && !QApplication::activeModalWidget(); }, 30000));
    QApplication::processEvents();
    return shown;
  }
};

TEST(UpdateCheckTest, RequestIsTheInstalledProgramAsCompactEncodedJson) {
  UpdateFixture f;
  f.Reply("{}");
  f.Check(false);
  const auto requests = f.server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const json& u = requests[0]["update"];
  // rfind with position 0 succeeds only for a match at the very start, so this is a prefix test.
  // Decoded, the last path segment begins {"build":"10180924", with the colon left unescaped.
  EXPECT_EQ(requests[0]["path"].get<std::string>().rfind("/index.php/check_update/%7B%22build%22:%2210180924%22", 0), 0u)
      << requests[0]["path"];
  // JSON arrays compare element by element, so the order of the keys is checked as well as their
  // names.
  EXPECT_EQ(u["keys"], json({"build", "name", "os", "major", "minor", "release", "interface", "guid"}));
  EXPECT_TRUE(u["all_strings"].get<bool>());
  EXPECT_TRUE(u["compact"].get<bool>());
  EXPECT_TRUE(u["encoding_ok"].get<bool>());
  EXPECT_EQ(u["values"]["build"], "10180924");
  EXPECT_EQ(u["values"]["name"], "orva");
  EXPECT_EQ(u["values"]["os"], "linux");
  EXPECT_EQ(u["values"]["major"], "10");
  EXPECT_EQ(u["values"]["minor"], "0");
  EXPECT_EQ(u["values"]["release"], "5");
  EXPECT_EQ(u["values"]["interface"], "Graphical");
  const std::string id = GetInstallationId();
  // Guarantees at least one character between the outer two, and keeps size() - 2 below from
  // wrapping around.
  ASSERT_GE(id.size(), 3u);
  // The installation id is kept in braces but sent without them: "{abc}" would go out as "abc".
  EXPECT_EQ(u["values"]["guid"], id.substr(1, id.size() - 2));
  EXPECT_EQ(u["values"]["guid"].get<std::string>().find_first_of("{}"), std::string::npos);
}

TEST(UpdateCheckTest, NoticeShowsTheOfferAsPlainText) {
  // has_new_version selects the other header wording. A number that arrives as a string, or does
  // not fit, shows as -1 and the notice still appears: 4294967296 is 2 to the 32nd, which a plain
  // 32-bit cut would have turned into a believable 0.
  struct Case {
    const char* Name;
    json Reply;
    const char* Header;
  } cases[] = {
      {"update", UpdateOffer(), "Update 10.1.2 (beta) is now available"},
      {"new version", UpdateOffer({{"has_new_version", true}}), "A new version (10.1.2 beta) of ORVA is now available"},
      {"major as string", UpdateOffer({{"current_major", "10"}}), "Update -1.1.2 (beta) is now available"},
      {"minor out of range", UpdateOffer({{"current_minor", 4294967296LL}}), "Update 10.-1.2 (beta) is now available"},
      {"markup stays text", UpdateOffer({{"release_type", "<b>rc</b>"}}), "Update 10.1.2 (<b>rc</b>) is now available"},
  };
  UpdateFixture f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    f.Reply(c.Reply.dump());
    const auto shown = f.Check(false);
    ASSERT_TRUE(shown.Notice);
    EXPECT_EQ(shown.Header, c.Header);
    EXPECT_EQ(shown.Memo, QStringList({"   It can be downloaded at: ", "   \thttps://example.org/get",
                                       "   using your web browser or by clicking the button below.", " ",
                                       "   Notes:", "   Faster trees."}));
    EXPECT_TRUE(f.Messages().empty());
  }
  // Comparing text() cannot prove this, as a label returns its source string even when it renders
  // markup. The format is what makes <b>rc</b> appear literally.
  EXPECT_EQ(GetUpdatesDlg()->HeaderLabel->textFormat(), Qt::PlainText);
  EXPECT_EQ(f.Form().UpdateUrl(), "https://example.org/get");
}

TEST(UpdateCheckTest, FailedRepliesShowNothingUnlessTheUserAsked) {
  // Each case spoils one thing. The HTTP 500 and foreign certificate replies carry a valid offer,
  // so only the status or the certificate can be what suppresses the notice.
  struct Case {
    const char* Name;
    std::function<void(UpdateFixture&)> Arrange;
  } cases[] = {
      {"not JSON", [](UpdateFixture& f) { f.Reply("this is not json"); }},
      {"empty", [](UpdateFixture& f) { f.Reply(""); }},
      {"array", [](UpdateFixture& f) { f.Reply("[1,2]"); }},
      {"HTTP 500", [](UpdateFixture& f) { f.Reply(UpdateOffer().dump(), 500); }},
      {"10 MB", [](UpdateFixture& f) { f.server.Answer("/", json::array({{{"big", 10 * 1024 * 1024}}})); }},
      {"nothing offered", [](UpdateFixture& f) { f.Reply(UpdateOffer({{"has_update", false}}).dump()); }},
      {"certificate of another CA", [](UpdateFixture& f) {
         // The fixture owns this second server so that it outlives the lambda and is still
         // listening when the checks run. The settings keep the usual CA file, which did not sign
         // its certificate.
         f.foreign = std::make_unique<HttpsLoopbackServer>(SharedTestCertificates(), f.work.Path().string(), "foreign",
                                                           "127.0.0.2");
         f.foreign->Answer("/", json::array({{{"body", UpdateOffer().dump()}}}));
         WriteDeploymentSettings(f.foreign->Url(), SharedTestCertificates().CaFile);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new fixture for each case, so that neither the scripted reply nor a changed endpoint
    // carries over.
    UpdateFixture f;
    c.Arrange(f);
    // The same bad reply is met twice: silently for the automatic check, and with exactly one
    // message when the user asked.
    for (bool asked : {false, true}) {
      f.Messages().clear();
      EXPECT_FALSE(f.Check(asked).Notice);
      if (asked) {
        ASSERT_EQ(f.Messages().size(), 1u);
        EXPECT_EQ(f.Messages()[0].Text, "No updates are available at this time");
      } else {
        EXPECT_TRUE(f.Messages().empty());
      }
    }
  }
}

TEST(UpdateCheckTest, ReplyBytesThatAreNotUtf8AreNoReply) {
  // The thread is never started; the test fills Reply by hand and calls the parser directly, so no
  // address is needed.
  TUpdateThread t("", "");
  // Byte 0xE9 is an accented e in Latin-1, but in UTF-8 it opens a three-byte sequence. Followed
  // by a quote it is malformed, and the whole reply is refused even though has_update is readable.
  t.Reply = std::string("{\"message\":\"caf\xe9\",\"has_update\":true}");
  EXPECT_FALSE(t.ParseReply());
  t.Reply = "  \r\n ";
  EXPECT_FALSE(t.ParseReply());
  // Fields of the wrong type fall back one by one without failing the reply: "yes" is no boolean
  // and gives false, 12.0 is whole and gives 12, 2.5 is not and gives -1, and a numeric url gives
  // an empty string.
  t.Reply = R"({"has_update":"yes","current_build_code":12.0,"current_release":2.5,"url":5})";
  EXPECT_TRUE(t.ParseReply());
  EXPECT_FALSE(t.HasUpdate);
  EXPECT_EQ(t.CurrentBuildCode, 12);
  EXPECT_EQ(t.CurrentRelease, -1);
  EXPECT_EQ(t.Url, "");
}

TEST(UpdateCheckTest, IgnoreListsStopTheNotice) {
  UpdateFixture f;
  f.Reply(UpdateOffer().dump());
  // Ticked and closed: the build is recorded and offered no more, not even when asked.
  const auto first = f.Check(false, [](TUpdatesDlg* dlg) {
    // The tick must come before the close, which is when the build is recorded.
    dlg->IgnoreCheckBox->setChecked(true);
    dlg->CloseBtn->click();
  });
  ASSERT_TRUE(first.Notice);
  const std::string ignoreFile = GetPrivateFile(kIgnoreUpdatesIniName);
  EXPECT_EQ(TOrvaIniFile(ignoreFile).ReadString("builds_to_ignore", "123", ""), "true");
  EXPECT_FALSE(f.Check(false).Notice);
  EXPECT_FALSE(f.Check(true).Notice);
  EXPECT_TRUE(f.Messages().empty());
  // The build number is known only from the reply, so an ignored build still costs a request for
  // each of the three checks.
  EXPECT_EQ(f.server.Requests().size(), 3u);
  // The check box keeps its state for the run.
  EXPECT_TRUE(GetUpdatesDlg()->IgnoreCheckBox->isChecked());

  // The global opt-out: no request at all, and nothing shown when asked.
  TOrvaIniFile(ignoreFile).WriteString("settings", "ignore_all_updates", "true");
  EXPECT_FALSE(f.Check(true).Notice);
  EXPECT_TRUE(f.Messages().empty());
  EXPECT_EQ(f.server.Requests().size(), 3u);
}

TEST(UpdateCheckTest, DownloadOpensOnlyWebAddresses) {
  // Only http and https addresses reach the opener. Any other, the empty one included, gives one
  // message and opens nothing.
  struct Case {
    const char* Url;
    bool Opens;
  } cases[] = {{"https://example.org/get", true}, {"http://example.org/get", true},
               {"file:///etc/passwd", false},     {"javascript:alert(1)", false},
               {"", false}};
  UpdateFixture f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Url);
    f.opened.clear();
    f.Messages().clear();
    f.Reply(UpdateOffer({{"url", c.Url}}).dump());
    // The click on Download also closes the notice; Check could not return otherwise.
    ASSERT_TRUE(f.Check(false, [](TUpdatesDlg* dlg) { dlg->DownloadBtn->click(); }).Notice);
    if (c.Opens) {
      ASSERT_EQ(f.opened.size(), 1u);
      EXPECT_EQ(f.opened[0].toString().toStdString(), c.Url);
      EXPECT_TRUE(f.Messages().empty());
    } else {
      EXPECT_TRUE(f.opened.empty());
      ASSERT_EQ(f.Messages().size(), 1u);
      EXPECT_EQ(f.Messages()[0].Text,
                "Oh no! An error occurred when attempting to download the update: the update address is not a web address");
    }
  }
}

TEST(UpdateCheckTest, ServerThatNeverAnswersIsNoReply) {
  testing::ScopedTempProfile profile;
  testing::ScratchFolder work;
  HttpsLoopbackServer server(SharedTestCertificates(), work.Path().string());
  server.Answer("/", json::array({{{"stall", true}}}));
  {
    // Given up when the limit runs out: no reply.
    TUpdateThread t(server.Url(), SharedTestCertificates().CaFile);
    t.Timeouts.TotalSeconds = 1;
    t.Start();
    t.WaitFor();
    // Running out of time is an ordinary end of the thread, not a failed one; the missing reply
    // shows only in Parsed and Reply.
    EXPECT_EQ(t.Outcome(), toFinished);
    EXPECT_FALSE(t.Parsed);
    EXPECT_TRUE(t.Reply.empty());
  }
  {
    // A stop ends it at once, as the window's close does.
    TUpdateThread t(server.Url(), SharedTestCertificates().CaFile);
    t.Start();
    while (server.Requests().size() < 2) QThread::msleep(20);
    // The first request came from the block above, so a count of two means this thread's own
    // request has arrived and the stop meets a transfer in progress.
    t.Terminate();
    t.WaitFor();
    EXPECT_FALSE(t.Parsed);
    EXPECT_TRUE(t.Reply.empty());
  }
}

// A server that sends a byte every 0.9 s is never a stalled transfer: the whole request's
// deadline ends it.
TEST(UpdateCheckTest, ServerThatDripsIsCutAtTheDeadline) {
  // These threads are never started; they only show that the default limit is set and is at most
  // two minutes.
  EXPECT_GT(TUpdateThread("https://127.0.0.1/", "").Timeouts.TotalSeconds, 0);
  EXPECT_LE(TUpdateThread("https://127.0.0.1/", "").Timeouts.TotalSeconds, 120);
  testing::ScopedTempProfile profile;
  testing::ScratchFolder work;
  HttpsLoopbackServer server(SharedTestCertificates(), work.Path().string());
  server.Answer("/", json::array({{{"drip", 200}}}));
  TUpdateThread t(server.Url(), SharedTestCertificates().CaFile);
  t.Timeouts.TotalSeconds = 3;
  const auto t0 = std::chrono::steady_clock::now();
  t.Start();
  t.WaitFor();
  // Five times the 3 second limit leaves room for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(15));
  EXPECT_EQ(t.Outcome(), toFinished);
  EXPECT_FALSE(t.Parsed);
  // Bytes that came in before the deadline are dropped, so a partial reply is never handed on.
  EXPECT_TRUE(t.Reply.empty());
}

TEST(UpdateCheckTest, WindowClosedWhileTheServiceStallsEndsAtOnceWithoutHandler) {
  auto f = std::make_unique<UpdateFixture>();
  f->server.Answer("/", json::array({{{"stall", true}}}));
  f->Form().StartUpdateCheck(true);
  // Closing the form before the request arrives would not exercise the stop during a transfer.
  ASSERT_TRUE(testing::RunEventsUntil([&] { return !f->server.Requests().empty(); }, 30000));
  // The list belongs to the window fixture, not to the form, so the reference stays valid after
  // the form is destroyed below.
  auto& messages = f->Messages();
  const auto t0 = std::chrono::steady_clock::now();
  f->window->form.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
  // Gives a handler the worker might have queued the chance to run. The check was one the user
  // asked for, so such a handler would leave a message.
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(GetUpdatesDlg(), nullptr);
}

TEST(UpdateCheckTest, TimerStartsOneAutomaticCheck) {
  UpdateFixture f;
  f.Reply(UpdateOffer({{"has_update", false}}).dump());
  f.Form().InitUpdateCheck();
  ASSERT_NE(f.Form().CheckUpdatesTimer, nullptr);
  EXPECT_TRUE(f.Form().CheckUpdatesTimer->isSingleShot());
  EXPECT_EQ(f.Form().CheckUpdatesTimer->interval(), 1500);
  // Waits for the request first: before the timer fires the number of running checks is also 0,
  // and the next wait would pass at once.
  ASSERT_TRUE(testing::RunEventsUntil([&] { return !f.server.Requests().empty(); }, 30000));
  ASSERT_TRUE(testing::RunEventsUntil([&] { return f.Form().UpdateChecksRunning() == 0; }, 30000));
  EXPECT_FALSE(f.Form().CheckUpdatesTimer->isActive());
  EXPECT_TRUE(f.Messages().empty());
  // An empty endpoint turns the check off.
  WriteDeploymentSettings("", "");
  f.Form().StartUpdateCheck(false);
  EXPECT_EQ(f.Form().UpdateChecksRunning(), 0u);
  EXPECT_EQ(f.server.Requests().size(), 1u);
}

TEST(UpdateCheckTest, NoticeWithALongMessageScreenshot) {
  UpdateFixture f;
  std::string notes;
  for (int i = 0; i < 12; ++i) notes += "This build brings faster likelihood searches, new tree layouts and many fixes. ";
  f.Reply(UpdateOffer({{"message", notes}}).dump());
  f.Check(false, [](TUpdatesDlg* dlg) {
    // Layout must be settled before the picture is taken, hence the event pass.
    dlg->show();
    QApplication::processEvents();
    testing::SaveScreenshot(dlg, "update_notice_long_message");
    dlg->CloseBtn->click();
  });
}

}  // namespace
}  // namespace orva
