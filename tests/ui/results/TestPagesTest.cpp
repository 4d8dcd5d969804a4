// The pages of the statistical tests and of the likelihood result tables in their browser windows,
// opened by the real processors and display routines through the dispatcher with a scripted host:
// each page loads, its Export to Excel and to CSV write files through the window's own actions, and
// a failed export leaves the page usable. The disparity test opens its Distance Explorer with both
// matrices. Screenshots of every page go to the build's screenshots folder.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <filesystem>
#include <fstream>
#include <random>

#include "analysis/options/MActiveDataState.h"
#include "core/MResultOutputPrompt.h"
#include "dispatch/MD_DisplayMatrix.h"
#include "dispatch/MResultPages.h"
#include "tests/core/FakeMainWindowHost.h"
#include "tests/core/FakeResultWindows.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/spreadsheet/FakeDesktopApps.h"
#include "tests/data/SeqDataFixture.h"
#include "tests/dispatch/FakeCommandHost.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "tests/ui/results/BrowserTestHelpers.h"
#include "ui/results/MQtBrowserWindows.h"
#include "ui/results/TChromiumBrowser.h"
#include "ui/results/TDisplayMatrixDlg.h"
#include "ui/results/TOrvaWebPage.h"

namespace orva {
namespace {

// The real result display behind the scripted host.
class TPagesHost final : public testing::FakeCommandHost {
 public:
  IResultPages& ResultPages() override { return Real; }
  TResultPages Real;
};

// The Distance Explorer the disparity test opens.
class TExplorerWindows final : public testing::FakeResultWindows {
 public:
  void ShowDistanceMatrix(std::shared_ptr<TD_DisplayMatrix> D, std::shared_ptr<TVS_DisplayMatrix> S, const std::string& C,
                          int Formats) override {
    Shown = TDisplayMatrixDlg::ShowNew(std::move(D), std::move(S), QString::fromStdString(C), Formats);
  }
  TDisplayMatrixDlg* Shown = nullptr;
};

// N related sequences of L sites.
std::vector<testing::TTaxonSpec> Taxa(int N, int L, unsigned Seed) {
  std::mt19937 rng(Seed);
  std::string root;
  for (int s = 0; s < L; ++s) root += "ACGT"[rng() % 4];
  std::vector<testing::TTaxonSpec> taxa;
  for (int i = 0; i < N; ++i) {
    std::string s = root;
    for (int k = 0; k < L / 12 + i * 2; ++k) {
      const std::size_t at = rng() % static_cast<std::size_t>(L);
      s[at] = rng() % 3 ? (s[at] == 'A' ? 'G' : s[at] == 'G' ? 'A' : s[at] == 'C' ? 'T' : 'C') : "ACGT"[rng() % 4];
    }
    taxa.push_back({"taxon_" + std::to_string(i + 1), s});
  }
  return taxa;
}

class TestPagesTest : public ::testing::Test {
 protected:
  // A desktop of the test's own: the exports ask which application opens their workbook, and
  // the real desktop's answer would start xdg-mime (and, where one is registered, open it).
  testing::FakeDesktopApps Desktop;
  void SetUp() override { SetD_InputSeqData(testing::MakeRefreshedSeqData(Taxa(8, 400, 21))); }
  void TearDown() override {
    // Closing a window may take others with it: each is deleted only while it is still there.
    std::vector<QPointer<QWidget>> opened;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<TChromiumBrowser*>(w) || qobject_cast<TDisplayMatrixDlg*>(w)) opened.emplace_back(w);
    for (const QPointer<QWidget>& w : opened) delete w.data();
    SetD_InputSeqData(nullptr);
  }
  // The request through the dispatcher; the browser window it opened, its page loaded.
  TChromiumBrowser* Run(TProcessType Type, std::vector<std::pair<std::string, std::string>> Choices = {}) {
    TChromiumBrowser* before = MostRecentBrowser();
    TProcessPack request;
    request.AddProcessType(Type);
    Host.Choices = std::move(Choices);
    Host.Perform(request);
    TChromiumBrowser* w = MostRecentBrowser();
    if (w == before || !w) return nullptr;
    testing::RunEventsUntil([w] { return !w->CurrentPage()->url().isEmpty() || w->isVisible(); }, 5000);
    return w;
  }
  // Export to Excel and to CSV through the window's actions: both files written.
  void ExportBoth(TChromiumBrowser* w, const std::string& Name) {
    const std::string xlsx = Dir.path().toStdString() + "/" + Name + ".xlsx";
    const std::string csv = Dir.path().toStdString() + "/" + Name + ".csv";
    std::vector<std::string> answers = {xlsx, csv};
    TResultOutputPrompt previous = SetResultOutputPrompt([&answers](std::string& file, std::string&) {
      if (answers.empty()) return false;
      file = answers.front();
      answers.erase(answers.begin());
      return true;
    });
    w->Action("actExportExcel")->trigger();
    w->Action("actExportCsv")->trigger();
    SetResultOutputPrompt(previous);
    EXPECT_TRUE(std::filesystem::exists(xlsx)) << Name << ": " << Dialogs.Shown.size();
    EXPECT_TRUE(std::filesystem::exists(csv)) << Name;
  }

  TActiveDataState ActiveData;
  testing::FakeUserDialogs Dialogs;
  testing::FakeMainWindowHost MainWindow;
  TQtBrowserWindows Browsers;
  TExplorerWindows Explorers;
  TPagesHost Host;
  QTemporaryDir Dir;
};

TEST_F(TestPagesTest, TajimaPagesWithTheirExports) {
  TChromiumBrowser* w = Run(ppTajimaNeutrality);
  ASSERT_NE(w, nullptr) << (Dialogs.Shown.empty() ? "" : Dialogs.Shown[0].Text);
  testing::SavePageScreenshot(w, "test_page_tajima_neutrality");
  ExportBoth(w, "neutrality");
  // An export that cannot be written says so, and the page stays.
  TResultOutputPrompt previous = SetResultOutputPrompt([](std::string& file, std::string&) {
    file = "/nonexistent-folder/neutrality.xlsx";
    return true;
  });
  w->Action("actExportExcel")->trigger();
  SetResultOutputPrompt(previous);
  ASSERT_FALSE(Dialogs.Shown.empty());
  EXPECT_NE(Dialogs.Shown.back().Text.find("Oh no! An error occurred: "), std::string::npos) << Dialogs.Shown.back().Text;
  EXPECT_TRUE(w->isVisible());

  w = Run(ppTajimaRelativeRate, {{"Taxon A", "taxon_1"}, {"Taxon B", "taxon_5"}, {"Outgroup", "taxon_8"}});
  ASSERT_NE(w, nullptr);
  testing::SavePageScreenshot(w, "test_page_tajima_relative_rate");
  ExportBoth(w, "relative_rate");
}

TEST_F(TestPagesTest, CompositeLikelihoodPageAndDisparityExplorer) {
  TChromiumBrowser* w = Run(ppSubPatternEstMCL);
  ASSERT_NE(w, nullptr) << (Dialogs.Shown.empty() ? "" : Dialogs.Shown[0].Text);
  testing::SavePageScreenshot(w, "test_page_mcl_pattern");
  TProcessPack request;
  request.AddProcessType(ppDistTestPatternHomo);
  Host.Perform(request);
  ASSERT_NE(Explorers.Shown, nullptr);
  EXPECT_EQ(Explorers.Shown->Data()->ValueName(), "Prob");
  EXPECT_FALSE(Explorers.Shown->Data()->NoStdErr());
  testing::RunEventsUntil([] { return false; }, 300);
  testing::SaveScreenshot(Explorers.Shown, "test_disparity_explorer");
}

TEST_F(TestPagesTest, LikelihoodPagesWithTheirExports) {
  TChromiumBrowser* w = Run(ppModelSelML, {{"Branch Swap Filter", "Moderate"}});
  ASSERT_NE(w, nullptr) << (Dialogs.Shown.empty() ? "" : Dialogs.Shown[0].Text);
  testing::SavePageScreenshot(w, "test_page_model_selection");
  ExportBoth(w, "models");
  w = Run(ppSubPatternEstML, {{"Model/Method", "General Time Reversible model"}});
  ASSERT_NE(w, nullptr) << (Dialogs.Shown.empty() ? "" : Dialogs.Shown[0].Text);
  testing::SavePageScreenshot(w, "test_page_ml_substitution_pattern");
  ExportBoth(w, "pattern");
  const std::string tree = Dir.path().toStdString() + "/tree.nwk";
  std::ofstream(tree) << "((((taxon_1,taxon_2),taxon_3),(taxon_4,taxon_5)),(taxon_6,taxon_7),taxon_8);\n";
  Host.OutgroupNames = {"taxon_8"};
  w = Run(ppMLClock, {{"User Tree File", tree}});
  ASSERT_NE(w, nullptr) << (Dialogs.Shown.empty() ? "" : Dialogs.Shown[0].Text);
  testing::SavePageScreenshot(w, "test_page_clock_test");
  ExportBoth(w, "clock");
}

}  // namespace
}  // namespace orva
