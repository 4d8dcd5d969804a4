// The wizard's remote run through the job service against a loopback HTTPS job server: the login,
// then the NEXUS copy uploaded; Cancel (or closing the login) uploads nothing.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <filesystem>
#include <fstream>

#include "core/MMenuPreferences.h"
#include "core/MNetworkSettings.h"
#include "core/MPrivateFolder.h"
#include "dispatch/MAnalysisWizard.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/HttpsLoopback.h"
#include "tests/core/ScopedTempProfile.h"
#include "tests/dispatch/WizardFakes.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "ui/core/MQtMainThread.h"
#include "ui/main/MCipresJobInfo.h"
#include "ui/main/MLoginDlg.h"
#include "ui/main/MRemoteJobService.h"

namespace orva {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace orva::testing;

// The server's status answer carries this handle, and the finished job must report the same one.
constexpr const char* kHandle = "NGBW-JOB-IQTREE_XSEDE-00000000000000C3";
constexpr const char* kKey = "ORVAtest0001-0123456789ABCDEF0123456789ABCDEF";

// Joins the job service to a loopback HTTPS server through a settings file in a temporary profile.
// The constructor writes that file and the server's script before any test launches the wizard.
// The server is declared ahead of service and wizard, so it is still there while they are
// destroyed.
struct RemoteFixture : ::testing::Test {
  ScopedTempProfile profile;
  ScratchFolder work;
  HttpsLoopbackServer server{SharedTestCertificates(), work.Path().string()};
  FakeUserDialogs dialogs;
  TQtMainThread mainThread;
  WizardHost host;
  TRemoteJobService service;
  TAnalysisWizard wizard;

  RemoteFixture() {
    const std::string settings = GetPrivateFile(kSettingsIniName, false);
    fs::create_directories(fs::path(settings).parent_path());
    // The base address and the key lead the service to the loopback server, and the certificate
    // file comes from the same shared set the server was built with. The temporary stream closes
    // at the end of the statement, so the file is complete before it is read.
    std::ofstream(settings) << "[deployment]\n" << kCipresBaseUrlIdent << "=" << server.Url("/cipresrest/v1") << "\n"
                            << kCipresAppKeyIdent << "=" << kKey << "\n" << kCaBundleFileIdent << "="
                            << SharedTestCertificates().CaFile << "\n";
    const std::string status = "<?xml version=\"1.0\"?><jobstatus><jobHandle>" + std::string(kHandle) +
                               "</jobHandle><jobStage>QUEUE</jobStage><terminalStage>false</terminalStage></jobstatus>";
    // The user, password and key must agree with what AnswerLogin types and with the settings
    // file, and the route below ends in the same user name.
    json auth = {{"user", "alice"}, {"password", "pa:ss word"}, {"appkey", kKey}};
    json routes = json::array({{{"prefix", "/cipresrest/v1/job/alice"}, {"responses", {{{"body", status}}}}}});
    server.SetControl(json{{"auth", auth}, {"routes", routes}}.dump());
    wizard.SetRunOnServer();
  }
  // The login, answered as the user would: Login with the credentials, or Cancel.
  void AnswerLogin(bool login) {
    // Has to be arranged before LaunchIQTree, which shows the login and does not return until it
    // is answered.
    OnNextModal<TLoginForm>([login](TLoginForm* form) {
      if (!login) {
        form->reject();
        return;
      }
      form->Username->setText("alice");
      form->Password->setText("pa:ss word");
      form->LoginBtn->click();
    });
  }
};

TEST_F(RemoteFixture, TheLoginThenTheNexusCopyIsUploaded) {
  ActiveData data(work, host, "data.orv");
  AnswerLogin(true);
  EXPECT_TRUE(wizard.LaunchIQTree());
  ASSERT_EQ(service.Jobs().size(), 1u);
  TCipresJobInfo& job = *service.Jobs()[0];
  // The launch returns while the upload is still going on, so events are run until the job is idle
  // or the limit is reached.
  ASSERT_TRUE(RunEventsUntil([&] { return !job.Busy(); }, 30000));
  // The text after << is evaluated only when the check fails, and then Shown has a first entry.
  EXPECT_TRUE(dialogs.Shown.empty()) << dialogs.Shown[0].Text;
  EXPECT_EQ(job.JobHandle, kHandle);
  std::vector<json> posts;
  // Only the POST is the submission; other requests the job may make are left out of the count.
  for (const json& r : server.Requests())
    if (r["method"] == "POST") posts.push_back(r);
  ASSERT_EQ(posts.size(), 1u);
  const json& form = posts[0]["form"];
  ASSERT_EQ(form.size(), 3u);
  EXPECT_EQ(form[0]["value"], "IQTREE_XSEDE");
  EXPECT_EQ(form[2]["name"], "input.infile_");
  // The upload must equal the NEXUS copy on disk, whole and unchanged.
  EXPECT_EQ(form[2]["value"], ReadWholeFile(work.File("data0.nex")));
  EXPECT_NE(form[2]["value"].get<std::string>().find("BEGIN CHARACTERS;"), std::string::npos);
  EXPECT_EQ(host.Calls.back(), "SetJobBadgeImage 3 1");
}

TEST_F(RemoteFixture, CancelAtTheLoginUploadsNothing) {
  ActiveData data(work, host, "data.orv");
  AnswerLogin(false);
  EXPECT_FALSE(wizard.LaunchIQTree());
  // Lets anything the cancelled login left queued run first, so a late upload would be caught by
  // the checks below.
  QApplication::processEvents();
  EXPECT_TRUE(service.Jobs().empty());
  EXPECT_TRUE(server.Requests().empty());
  // The last number is 0 here, against 1 after the successful upload in the test above.
  EXPECT_EQ(host.Calls.back(), "SetJobBadgeImage 3 0");
}

}  // namespace
}  // namespace orva
