// The login of the remote job service and the web tools dialog.

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "core/IBrowserWindows.h"
#include "core/MMenuPreferences.h"
#include "core/MNetworkSettings.h"
#include "core/MPrivateFolder.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/HttpsLoopback.h"
#include "tests/core/RecordingBrowsers.h"
#include "tests/core/ScopedTempProfile.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "ui/core/MQtMainThread.h"
#include "ui/main/MLoginDlg.h"
#include "ui/main/ThirdPartyToolsDlg.h"

namespace orva {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::ReadWholeFile;
using testing::RecordingBrowsers;

// Replaces the whole settings file on each call, since the stream opens it truncated, so a test
// must pass every line it needs each time. The temporary stream closes at the end of its
// statement, so the text is on disk before the caller goes on. Call it only while a
// ScopedTempProfile is alive, because the path comes from GetPrivateFile.
void WriteWebToolsSettings(const std::string& lines) {
  const std::string settings = GetPrivateFile(kSettingsIniName, false);
  // An output stream does not create missing folders, and a failed open would go unnoticed here.
  fs::create_directories(fs::path(settings).parent_path());
  std::ofstream(settings) << "[deployment]\n" << lines;
}

TEST(LoginFormTest, RemembersTheUserNameAloneAndShowsThePasswordOnRequest) {
  testing::ScopedTempProfile profile;
  // Distinctive enough that the search through the saved files below cannot match by chance.
  const std::string password = "Zq7-unique-Pa55word";
  TLoginForm form;
  EXPECT_EQ(form.windowTitle(), "Login");
  form.Username->setText("alice");
  form.Password->setText(QString::fromStdString(password));
  EXPECT_EQ(form.Password->echoMode(), QLineEdit::Password);
  form.show();
  QApplication::processEvents();
  testing::SaveScreenshot(&form, "login_password_hidden");
  // Emits the label's signal directly, so the test does not depend on where the link text is
  // drawn.
  emit form.ShowPasswordLink->linkActivated("show");
  EXPECT_EQ(form.Password->echoMode(), QLineEdit::Normal);
  testing::SaveScreenshot(&form, "login_password_shown");

  form.LoginBtn->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  // Compares the whole file, so any extra line beside the user name fails too.
  EXPECT_EQ(ReadWholeFile(GetPrivateFile(kCipresLoginIniName, false)), "username=alice\n");
  // No file of the private folders holds the password.
  int files = 0;
  for (const auto& e : fs::recursive_directory_iterator(profile.Root)) {
    if (!e.is_regular_file()) continue;
    ++files;
    EXPECT_EQ(ReadWholeFile(e.path()).find(password), std::string::npos) << e.path();
  }
  // Without this check the loop above would also pass on an empty folder.
  EXPECT_GT(files, 0);
  // The password stays in the edit for the caller.
  EXPECT_EQ(form.Password->text().toStdString(), password);
}

TEST(LoginFormTest, RegisterOpensTheRegistrationPageInAWebPageViewer) {
  testing::ScopedTempProfile profile;
  WriteWebToolsSettings(std::string(kCipresUserSiteIdent) + "=https://users.example.org\n");
  RecordingBrowsers browsers;
  TLoginForm form;
  form.RegisterBtn->click();
  EXPECT_EQ(browsers.Modes, std::vector<TBrowserMode>{bmWebPageViewer});
  // The setting holds only the site; the form appends the path of the registration page. Comparing
  // whole vectors also requires that exactly one browser was opened.
  EXPECT_EQ(browsers.Urls, std::vector<std::string>{"https://users.example.org/restusers/register.action"});
  EXPECT_EQ(browsers.Shown, 1);
}

// Clicks the check cell of a row.
void ClickToolCheck(TThirdPartyForm& form, int row) {
  QTableWidget* grid = form.StringGrid1;
  // visualRect gives viewport coordinates, so the click must go to the viewport and not to the
  // grid itself. Column 1 holds the check cells.
  const QRect r = grid->visualRect(grid->model()->index(row, 1));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
}

TEST(WebToolsTest, GridInstallUninstallAndDescriptions) {
  TThirdPartyForm form;
  form.show();
  (void)QTest::qWaitForWindowExposed(&form);
  EXPECT_EQ(form.windowTitle(), "ORVA Web Tools Manager");
  EXPECT_EQ(form.StringGrid1->columnCount(), 4);
  EXPECT_EQ(form.StringGrid1->rowCount(), 3);
  const int widths[] = {1, 40, 287, 100};
  for (int c = 0; c < 4; ++c) EXPECT_EQ(form.StringGrid1->columnWidth(c), widths[c]);
  // Cell takes the column first and the row second, the reverse of QTableWidget::item: Cell(2, 1)
  // is the name in row 1. The tools stand in rows 1 and 2.
  EXPECT_EQ(form.Cell(2, 1), "Datamonkey (SLAC)");
  EXPECT_EQ(form.Cell(2, 2), QString(kTimeKnowledgeBaseName) + " (Divergence Times)");
  EXPECT_EQ(form.Cell(1, 1), "0");
  EXPECT_EQ(form.Cell(1, 2), "0");
  EXPECT_FALSE(form.StringGrid1->item(1, 2)->flags() & Qt::ItemIsEditable);
  EXPECT_FALSE(form.StringGrid1->item(1, 3)->flags() & Qt::ItemIsEditable);
  EXPECT_TRUE(form.StringGrid1->item(1, 1)->flags() & Qt::ItemIsEditable);
  EXPECT_TRUE(form.Button1->isHidden());
  EXPECT_TRUE(form.Memo1->toPlainText().isEmpty());

  // Uninstall with nothing ticked changes nothing.
  form.UninstallButton->click();
  EXPECT_EQ(form.Cell(3, 1), "");
  ClickToolCheck(form, 1);
  EXPECT_EQ(form.Cell(1, 1), "1");
  form.InstallButton->click();
  // Install fills the status column for both tools: row 1 was ticked and becomes "True", row 2 was
  // not and goes from blank to "False".
  EXPECT_EQ(form.Cell(3, 1), "True");
  EXPECT_EQ(form.Cell(3, 2), "False");
  ClickToolCheck(form, 1);
  EXPECT_EQ(form.Cell(1, 1), "0");
  form.UninstallButton->click();
  // Row 1 is installed but no longer ticked, so Uninstall must leave its "True" alone.
  EXPECT_EQ(form.Cell(3, 1), "True");
  EXPECT_EQ(form.Cell(3, 2), "False");
  ClickToolCheck(form, 1);
  form.UninstallButton->click();
  // Uninstalling a ticked tool blanks its status instead of writing "False"; the unticked row 2
  // keeps the "False" it got from Install.
  EXPECT_EQ(form.Cell(3, 1), "");
  EXPECT_EQ(form.Cell(3, 2), "False");

  auto clickCell = [&](int row, int col) {
    QTest::mouseClick(form.StringGrid1->viewport(), Qt::LeftButton, {},
                      form.StringGrid1->visualRect(form.StringGrid1->model()->index(row, col)).center());
  };
  clickCell(2, 3);
  EXPECT_EQ(form.Memo1->toPlainText(), kTimeKnowledgeBaseDescription);
  clickCell(1, 2);
  EXPECT_EQ(form.Memo1->toPlainText(), kSlacDescription);
  // Moves the current cell without a mouse event, so the description has to follow the selection
  // and not just clicks.
  form.StringGrid1->setCurrentCell(2, 2);
  EXPECT_EQ(form.Memo1->toPlainText(), kTimeKnowledgeBaseDescription);
  clickCell(1, 2);
  QApplication::processEvents();
  testing::SaveScreenshot(&form, "web_tools_slac_description");
}

// The fetch finishes asynchronously, so each start is followed by running events until
// FetchRunning turns false. The settings name both the page and the CA bundle of the loopback
// server's certificate, and must be written before the fetch starts.
TEST(WebToolsTest, DeveloperButtonListsAbsoluteLinksOfTheTestPage) {
  testing::ScopedTempProfile profile;
  testing::ScratchFolder work;
  testing::HttpsLoopbackServer server(testing::SharedTestCertificates(), work.Path().string());
  testing::FakeUserDialogs dialogs;
  TQtMainThread mainThread;
  // Each link tries one form. Double-quoted, unquoted and single-quoted absolute addresses are
  // listed, whatever the case of the tag. The commented link, the relative one and the one whose
  // href follows another attribute are left out, so three of six remain.
  const std::string page =
      "<html><body><!-- <a href=\"http://commented.example/\"> -->\n"
      "<a href=\"https://quoted.example/x?a=1\">quoted</a> <A HREF=http://unquoted.example/y>bare</A>\n"
      "<a href=\"relative/page.html\">relative</a> <a href='https://single.example/'>single</a>\n"
      "<a class=\"c\" href=\"https://not-first.example/\">attribute first</a></body></html>";
  server.Answer("/page.html", json::array({{{"body", page}}}));
  WriteWebToolsSettings(std::string(kWebToolsTestPageIdent) + "=" + server.Url("/page.html") + "\n" + kCaBundleFileIdent + "=" +
                testing::SharedTestCertificates().CaFile + "\n");
  TThirdPartyForm form;
  form.Memo1->setPlainText("old text");
  form.Button1Execute();
  ASSERT_TRUE(testing::RunEventsUntil([&] { return !form.FetchRunning(); }, 30000));
  EXPECT_TRUE(dialogs.Shown.empty());
  // The list replaces the old text, in page order with one address per line.
  EXPECT_EQ(form.Memo1->toPlainText(), "https://quoted.example/x?a=1\nhttp://unquoted.example/y\nhttps://single.example/");

  // A failed fetch shows its error in a box.
  WriteWebToolsSettings(std::string(kWebToolsTestPageIdent) + "=" + server.Url("/missing.html") + "\n" + kCaBundleFileIdent +
                "=" + testing::SharedTestCertificates().CaFile + "\n");
  // The same form is used again, so the 404 below also shows that the settings are read anew at
  // each fetch.
  form.Button1Execute();
  ASSERT_TRUE(testing::RunEventsUntil([&] { return !form.FetchRunning(); }, 30000));
  ASSERT_EQ(dialogs.Shown.size(), 1u);
  EXPECT_EQ(dialogs.Shown[0].Type, mtError);
  EXPECT_NE(dialogs.Shown[0].Text.find("HTTP 404"), std::string::npos) << dialogs.Shown[0].Text;
  // An override cursor left behind would stay on the whole application, so none may remain even
  // after a failure.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace orva
