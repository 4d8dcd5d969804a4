// The format conversion dialog: the format follows the typed file name by the display texts.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLineEdit>

#include <QTest>

#include "core/MHelpContext.h"
#include "tests/core/FakeHelp.h"
#include "ui/core/TFormatConvertOptDlg.h"
#include "ui/core/TPictureButton.h"

namespace orva {
namespace {

TEST(FormatConvertOptDlg, FormatFollowsTheFileNameAndScreenshot) {
  TFormatConvertOptDlg dlg;
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("OX: Select File and Format"));
  EXPECT_EQ(dlg.FileName(), QStringLiteral("*.*"));
  ASSERT_EQ(dlg.FormatCbx->count(), kImportFormatCount);
  EXPECT_EQ(dlg.Format(), gm_NONE);
  // The order matters: data.fst and data each follow a recognised name, so they also show that an
  // unknown or absent extension sets the format back to gm_NONE instead of keeping the last match.
  const std::pair<const char*, TImportFormatType> cases[] = {
      {"x/data.fa", gm_FASTA}, {"data.nex", gm_NEXUS}, {"data.fst", gm_NONE}, {"data.phy", gm_PHYLIP}, {"data", gm_NONE}};
  for (const auto& [name, format] : cases) {
    dlg.SetFileName(QString::fromUtf8(name));
    EXPECT_EQ(dlg.Format(), format) << name;
  }
  dlg.SetFileName(QStringLiteral("globins.aln"));
  // The run of spaces is part of the display text, so the comparison breaks if the padding
  // changes.
  EXPECT_EQ(dlg.FormatCbx->currentText(), QStringLiteral(".aln      (CLUSTAL)"));
  dlg.show();
  const QString shot = QDir::current().filePath(QStringLiteral("format_convert_dialog.png"));
  EXPECT_TRUE(dlg.grab().save(shot));
}

TEST(FormatConvertOptDlg, HelpButtonOpensItsPageThroughTheBrowserSeam) {
  // One click is observed in two ways: the signal carries the context number, and the fake help
  // records the page opened.
  orva::testing::FakeHelp help;
  TFormatConvertOptDlg dlg;
  int signalled = 0;
  QObject::connect(&dlg, &TFormatConvertOptDlg::HelpRequested, [&](int context) { signalled = context; });
  dlg.show();
  QTest::mouseClick(dlg.HelpBtn, Qt::LeftButton);
  EXPECT_EQ(signalled, 5023);
  // Comparing the whole list also proves that the page was opened exactly once.
  EXPECT_EQ(help.Pages, std::vector<std::string>{MapHelpContextToPage(5023)});
}

}  // namespace
}  // namespace orva
