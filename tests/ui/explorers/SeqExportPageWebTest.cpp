// The sequence data explorer's export page in the real options dialog (Qt WebEngine, offscreen):
// every format the page offers is one the reply reader takes, FASTA among them; OK through the
// button writes the chosen format and closes the page; Cancel and Escape close it and write nothing.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/IHtmlOptionsDialog.h"
#include "core/MPageArchives.h"
#include "data/MD_InputSeqData.h"
#include "data/MSeqExportOptions.h"
#include "dispatch/MVS_SeqDataExplorerSession.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScopedTempProfile.h"
#include "tests/core/spreadsheet/FakeDesktopApps.h"
#include "tests/data/SeqDataFixture.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "tests/ui/results/BrowserTestHelpers.h"
#include "ui/core/TPictureButton.h"
#include "ui/explorers/TV_SeqDataExplorer.h"
#include "ui/results/THtmlOptionsDialog.h"
#include "ui/results/TOrvaWebPage.h"

namespace orva {
namespace {

using testing::RunEventsUntil;
using testing::RunScript;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class SeqExportPageWeb : public ::testing::Test {
 protected:
  SeqExportPageWeb() {
    FPrevious = SetHtmlOptionsDialog(&Dialog);
    TVS_SeqDataExplorer& state = Sessions.NewState();
    SetD_InputSeqData(testing::MakeRefreshedSeqData(
        {{"Homo sapiens", "ACGTACGTAACCGGTTACGT"}, {"Pan", "ACGTACCTAACCGGTTACGA"}, {"Mus", "ACTTACGTAAGCGGATACGT"}}));
    Window = std::make_unique<TV_SeqDataExplorer>(*D_InputSeqData(), state);
    Window->Initialize();
    state.Initialize(*D_InputSeqData());
    Window->show();
  }
  ~SeqExportPageWeb() override {
    Dialog.hide();
    Window.reset();
    Sessions.DropState();
    SetD_InputSeqData(nullptr);
    SetHtmlOptionsDialog(FPrevious);
  }
  // Opens the page from the explorer's command and waits for it to load.
  void OpenPage() {
    bool loaded = false;
    QObject guard;
    QObject::connect(Dialog.Page, &QWebEnginePage::loadFinished, &guard, [&](bool ok) { loaded = ok; });
    Window->ActionExportDataExecute();
    ASSERT_TRUE(RunEventsUntil([&] { return loaded; }));
    ASSERT_TRUE(Dialog.isVisible());
  }

  testing::ScopedTempProfile Profile;
  testing::FakeUserDialogs Dialogs;
  testing::FakeDesktopApps Desktop;
  THtmlOptionsDialog Dialog;
  TSeqExplorerSessions Sessions;
  std::unique_ptr<TV_SeqDataExplorer> Window;

 private:
  IHtmlOptionsDialog* FPrevious = nullptr;
};

TEST_F(SeqExportPageWeb, EveryOfferedFormatIsReadAndOkExportsAndCloses) {
  ASSERT_TRUE(CheckPageArchive(kWebDialogArchive));
  OpenPage();
  const QStringList offered =
      RunScript(*Dialog.Page, "$('#seqdata_export_format option').map(function(){return this.value;}).get()")
          .toStringList();
  ASSERT_FALSE(offered.isEmpty());
  EXPECT_TRUE(offered.contains("Fasta"));
  for (const QString& f : offered) {
    TSeqExportOptions o;
    EXPECT_NO_THROW(o.SetFormatByName(f.toStdString())) << f.toStdString();
  }
  testing::SavePageScreenshot(&Dialog, "seqexport_page");
  struct Case {
    const char* Format;
    const char* File;
    const char* Written;
    std::string Expected;
  };
  const std::vector<Case> cases = {
      {"Phylip 3.0", "out.txt", "out.phy", "3 20\nHomo_sapieACGTACGTAA CCGGTTACGT\nPan       ACGTACCTAA CCGGTTACGA\n"},
      {"Fasta", "out2.txt", "out2.fas", ">Homo_sapiens\nACGTACGTAACCGGTTACGT\n>Pan\nACGTACCTAACCGGTTACGA\n"},
  };
  // Residues written out: Biopython's PHYLIP reader refuses the identical symbol '.'.
  QAction* identical = Window->Action("ActionUseIdenticalSymbol");
  ASSERT_NE(identical, nullptr);
  if (identical->isChecked()) identical->trigger();
  ASSERT_FALSE(identical->isChecked());
  bool first = true;
  for (const Case& c : cases) {
    if (!first) OpenPage();
    first = false;
    RunScript(*Dialog.Page, QString("$('#seqdata_export_format').val('%1').trigger('change');").arg(c.Format));
    const std::string written = Profile.Root + c.Written;
    Desktop.Answers.push_back(Profile.Root + c.File);
    Dialogs.Answers.push_back(mrNo);  // do not view
    const size_t shown = Dialogs.Shown.size();
    QTest::mouseClick(Dialog.OkButtonImg, Qt::LeftButton);
    ASSERT_TRUE(RunEventsUntil([&] { return Dialogs.Shown.size() > shown; })) << c.Format;
    EXPECT_EQ(Dialogs.Shown.back().Caption, "Data Exported Successfully") << Dialogs.Shown.back().Text;
    EXPECT_FALSE(Dialog.isVisible()) << c.Format << ": the page stays open after OK";
    const std::string text = ReadText(written);
    EXPECT_EQ(text.substr(0, c.Expected.size()), c.Expected) << c.Format << "\n" << text;
  }
  // Biopython reads both files with the same three sequences.
  const std::string check =
      "/usr/bin/python3 -c \"import sys; from Bio import SeqIO; "
      "a = [str(r.seq) for r in SeqIO.parse(sys.argv[1], 'phylip')]; "
      "b = [str(r.seq) for r in SeqIO.parse(sys.argv[2], 'fasta')]; "
      "sys.exit(0 if a == b and len(a) == 3 else 1)\" " +
      Profile.Root + "out.phy " + Profile.Root + "out2.fas";
  EXPECT_EQ(std::system(check.c_str()), 0) << check << "\n" << ReadText(Profile.Root + "out.phy");
}

TEST_F(SeqExportPageWeb, CancelAndEscapeCloseThePageAndWriteNothing) {
  ASSERT_TRUE(CheckPageArchive(kWebDialogArchive));
  OpenPage();
  QTest::mouseClick(Dialog.CancelButtonImg, Qt::LeftButton);
  EXPECT_TRUE(RunEventsUntil([&] { return !Dialog.isVisible(); }, 5000));
  OpenPage();
  Dialog.activateWindow();
  QTest::keyClick(&Dialog, Qt::Key_Escape);
  EXPECT_TRUE(RunEventsUntil([&] { return !Dialog.isVisible(); }, 5000)) << "Escape leaves the page open";
  // Escape with the focus in the page's own view.
  OpenPage();
  QTest::keyClick(Dialog.Chromium1->focusProxy() ? Dialog.Chromium1->focusProxy() : Dialog.Chromium1, Qt::Key_Escape);
  EXPECT_TRUE(RunEventsUntil([&] { return !Dialog.isVisible(); }, 5000)) << "Escape in the page leaves it open";
  EXPECT_TRUE(Desktop.Requests.empty());
}

}  // namespace
}  // namespace orva
