#include "ui/options/TAppOptionsDlg.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QTableView>
#include <QTest>

#include "core/MHelpContext.h"
#include "tests/core/FakeHelp.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScopedTempProfile.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "ui/core/TPictureButton.h"

namespace orva {
namespace {

using orva::testing::FakeUserDialogs;
using orva::testing::ScopedTempProfile;

TEST(AppOptionsDlg, EditsTicksResetAndCancel) {
  ScopedTempProfile profile;
  FakeUserDialogs messages;
  TAppOptionsDlg dlg;
  TApplinkOptionsManager manager(dlg);
  manager.TreeInference = true;
  const std::string nj = "Use a NJ Starting Tree";
  int shows = 0;
  dlg.SetScript([&](TAppOptionsDlg& d) {
    ++shows;
    if (shows == 1) {  // a change, then Reset: shown again with the defaults
      QAbstractItemModel* grid = d.Grid()->model();
      ASSERT_TRUE(grid->setData(grid->index(d.GridRowOf(nj), 0), Qt::Unchecked, Qt::CheckStateRole));
      QTest::mouseClick(d.ResetButton(), Qt::LeftButton);
      return;
    }
    QAbstractItemModel* grid = d.Grid()->model();
    const QModelIndex tick = grid->index(d.GridRowOf(nj), 0), value = grid->index(d.GridRowOf(nj), 1);
    EXPECT_EQ(grid->data(tick, Qt::CheckStateRole).toInt(), Qt::Checked);  // the default: left out
    EXPECT_FALSE(grid->flags(value) & Qt::ItemIsEditable);
    grid->setData(tick, Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_TRUE(grid->flags(value) & Qt::ItemIsEditable);
    d.Grid()->setCurrentIndex(value);  // opens the drop-down
    QApplication::processEvents();
    auto* combo = qobject_cast<QComboBox*>(d.Grid()->indexWidget(value));
    ASSERT_NE(combo, nullptr);
    combo->setCurrentIndex(combo->findText("Yes"));
    emit combo->activated(combo->currentIndex());
    EXPECT_EQ(grid->data(value).toString(), "Yes");
    // A read-only row offers no editor.
    EXPECT_FALSE(grid->flags(grid->index(d.GridRowOf("Input Alignment"), 1)) & Qt::ItemIsEditable);
    orva::testing::SaveScreenshot(&d, "app_options_iqtree");
    QTest::mouseClick(d.OkButton(), Qt::LeftButton);
  });
  std::vector<std::string> args;
  ASSERT_TRUE(manager.GetIQTreeShortCommandLineArgs(args, snNucleotide));
  EXPECT_EQ(shows, 2);
  EXPECT_EQ(args, (std::vector<std::string>{"-st", "DNA", "-t", "BIONJ", "-pers", "0.50", "-nm", "1000"}));
  EXPECT_FALSE(dlg.windowTitle().isEmpty());

  dlg.SetScript([](TAppOptionsDlg& d) { QTest::mouseClick(d.CancelButton(), Qt::LeftButton); });
  args.clear();
  EXPECT_FALSE(manager.GetIQTreeShortCommandLineArgs(args, snNucleotide));
  EXPECT_TRUE(args.empty());
  EXPECT_TRUE(messages.Shown.empty());
}

TEST(AppOptionsDlg, HelpButtonOpensTheContextsPageThroughTheBrowserSeam) {
  orva::testing::FakeHelp help;
  TAppOptionsDlg dlg;
  dlg.SetHelpContext(2020);
  EXPECT_EQ(dlg.property("helpContext").toInt(), 2020);  // F1 finds the same page
  dlg.show();
  QTest::mouseClick(dlg.HelpButton(), Qt::LeftButton);
  EXPECT_EQ(help.Pages, std::vector<std::string>{MapHelpContextToPage(2020)});
}

}  // namespace
}  // namespace orva
