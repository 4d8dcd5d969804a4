#include "ui/options/TAppOptionsDlg.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QSpinBox>
#include <fstream>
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

namespace orva {
namespace {

// A key pressed in the active window; a key that does not close it fails the test (and closes it).
void Press(TAppOptionsDlg& d, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  d.activateWindow();
  (void)QTest::qWaitForWindowActive(&d, 1000);
  QTest::keyClick(&d, key, modifiers);
  QApplication::processEvents();
  if (d.isVisible()) {
    ADD_FAILURE() << "key " << key << " left the window open";
    d.done(mrAbort);
  }
}

TEST(AppOptionsDlg, KeysAnswerAndTheFormFitsItsGrid) {
  orva::testing::ScopedTempProfile profile;
  orva::testing::FakeUserDialogs messages;
  TAppOptionsDlg dlg;
  TApplinkOptionsManager manager(dlg);
  int shows = 0;
  std::vector<int> widths;
  dlg.SetScript([&](TAppOptionsDlg& d) {
    ++shows;
    if (shows == 1) {  // F5: Retry, the defaults again
      Press(d, Qt::Key_F5);
      return;
    }
    const QFontMetrics fm(d.Grid()->font());
    QAbstractItemModel* grid = d.Grid()->model();
    int names = fm.horizontalAdvance("Option"), values = fm.horizontalAdvance("Setting");
    for (int r = 0; r < grid->rowCount(); ++r) {
      names = std::max(names, fm.horizontalAdvance(grid->data(grid->index(r, 0)).toString()));
      values = std::max(values, fm.horizontalAdvance(grid->data(grid->index(r, 1)).toString()));
    }
    EXPECT_GE(d.Grid()->columnWidth(0), std::max(names + 10, 100));
    EXPECT_LE(d.Grid()->columnWidth(0), std::max(names + 40, 100));  // + cell margins
    EXPECT_GE(d.Grid()->columnWidth(1), std::max(values + 10, 200));
    EXPECT_GE(d.width(), d.minimumWidth());
    // Names stand right-aligned with two spaces after them.
    const QModelIndex name = grid->index(1, 0);
    EXPECT_TRUE(grid->data(name).toString().endsWith("  "));
    EXPECT_EQ(grid->data(name, Qt::TextAlignmentRole).toInt() & Qt::AlignRight, Qt::AlignRight);
    EXPECT_TRUE(grid->data(grid->index(1, 1), Qt::FontRole).value<QFont>().italic());
    if (shows == 2) {
      // A spin edit leaves its value in the row when the editor is left.
      const QModelIndex iterations = grid->index(d.GridRowOf("Max Iterations"), 1);
      d.Grid()->setCurrentIndex(iterations);
      QApplication::processEvents();
      auto* spin = qobject_cast<QSpinBox*>(d.Grid()->indexWidget(iterations));
      ASSERT_NE(spin, nullptr);
      EXPECT_EQ(spin->value(), 16);
      spin->setValue(20);
      d.Grid()->setCurrentIndex(grid->index(d.GridRowOf("Max Memory in MB"), 0));
      QApplication::processEvents();
      EXPECT_EQ(grid->data(iterations).toString(), "20");
    }
    orva::testing::SaveScreenshot(&d, shows == 2 ? "app_options_muscle_dna" : "app_options_muscle_codons");
    Press(d, Qt::Key_S, Qt::ControlModifier);  // Save Settings: OK
  });
  std::vector<std::string> args;
  ASSERT_TRUE(manager.GetMuscleCommandLineArgs(args, snNucleotide));
  EXPECT_EQ(shows, 2);
  EXPECT_NE(std::find(args.begin(), args.end(), "20"), args.end());
  args.clear();
  ASSERT_TRUE(manager.GetMuscleCommandLineArgs(args, snCodingDna));
  dlg.SetScript([](TAppOptionsDlg& d) { Press(d, Qt::Key_Escape); });
  args.clear();
  EXPECT_FALSE(manager.GetMuscleCommandLineArgs(args, snProtein));
  EXPECT_TRUE(args.empty());
  EXPECT_TRUE(messages.Shown.empty());
}

}  // namespace
}  // namespace orva

namespace orva {
namespace {

TEST(AppOptionsDlg, AnEmptySetShowsTheHeaderAloneAndModelSelectionIsShown) {
  orva::testing::ScopedTempProfile profile;
  orva::testing::FakeUserDialogs messages;
  const std::string file = profile.Root + "empty_set.json";
  std::ofstream(file) << "{\"Count\": 0}";
  TAppOptionsModel empty;
  ASSERT_TRUE(empty.LoadSettingsFromJson(file));
  TAppOptionsDlg dlg;
  dlg.SetScript([](TAppOptionsDlg& d) {
    EXPECT_EQ(d.Grid()->model()->rowCount(), 0);
    EXPECT_EQ(d.Grid()->model()->headerData(0, Qt::Horizontal).toString(), "Option");
    EXPECT_EQ(d.Grid()->model()->headerData(1, Qt::Horizontal).toString(), "Setting");
    Press(d, Qt::Key_Escape);
  });
  EXPECT_EQ(dlg.ShowModal(empty), mrCancel);

  TApplinkOptionsManager manager(dlg);
  manager.ModelSelection = true;
  dlg.SetScript([](TAppOptionsDlg& d) {
    orva::testing::SaveScreenshot(&d, "app_options_iqtree_model_selection");
    Press(d, Qt::Key_C, Qt::MetaModifier);  // Compute: OK
  });
  std::vector<std::string> args;
  EXPECT_TRUE(manager.GetIQTreeShortCommandLineArgs(args, snNucleotide));
  EXPECT_FALSE(args.empty());
  EXPECT_TRUE(messages.Shown.empty());
}

}  // namespace
}  // namespace orva
