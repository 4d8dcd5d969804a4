#include "ui/options/TAppOptions.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QSpinBox>
#include <fstream>
#include <QTableView>
#include <QTest>

#include <nlohmann/json.hpp>

#include "core/MHelpContext.h"
#include "core/MPrivateFolder.h"
#include "core/OrvaConsts.h"
#include "tests/core/FakeFileDialogs.h"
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
  TAppOptions dlg;
  TApplinkOptionsManager manager(dlg);
  manager.TreeInference = true;
  const std::string nj = "Use a NJ Starting Tree";
  int shows = 0;
  dlg.SetScript([&](TAppOptions& d) {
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

  dlg.SetScript([](TAppOptions& d) { QTest::mouseClick(d.CancelButton(), Qt::LeftButton); });
  args.clear();
  EXPECT_FALSE(manager.GetIQTreeShortCommandLineArgs(args, snNucleotide));
  EXPECT_TRUE(args.empty());
  EXPECT_TRUE(messages.Shown.empty());
}

TEST(AppOptionsDlg, HelpButtonOpensTheContextsPageThroughTheBrowserSeam) {
  orva::testing::FakeHelp help;
  TAppOptions dlg;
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
void Press(TAppOptions& d, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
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
  TAppOptions dlg;
  TApplinkOptionsManager manager(dlg);
  int shows = 0;
  std::vector<int> widths;
  dlg.SetScript([&](TAppOptions& d) {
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
    // The narrowest form is the four buttons and 40; the height is the rows, the header and the
    // 41-pixel button row; the buttons stand centred.
    EXPECT_EQ(d.minimumWidth(), 90 + 90 + 115 + 115 + 40);
    EXPECT_EQ(d.height(), d.Grid()->verticalHeader()->defaultSectionSize() * (grid->rowCount() + 1) + 41 +
                              2 * d.Grid()->frameWidth());
    const int left = d.HelpButton()->geometry().left(), right = d.width() - d.OkButton()->geometry().right() - 1;
    EXPECT_LE(std::abs(left - right), 1) << left << " " << right;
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
  dlg.SetScript([](TAppOptions& d) { Press(d, Qt::Key_Escape); });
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
  TAppOptions dlg;
  dlg.SetScript([](TAppOptions& d) {
    EXPECT_EQ(d.Grid()->model()->rowCount(), 0);
    EXPECT_EQ(d.Grid()->model()->headerData(0, Qt::Horizontal).toString(), "Option");
    EXPECT_EQ(d.Grid()->model()->headerData(1, Qt::Horizontal).toString(), "Setting");
    Press(d, Qt::Key_Escape);
  });
  EXPECT_EQ(dlg.ShowModal(empty), mrCancel);

  TApplinkOptionsManager manager(dlg);
  manager.ModelSelection = true;
  dlg.SetScript([](TAppOptions& d) {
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

namespace orva {
namespace {

// The IQ-TREE tree-inference set: a release on a name cell ticks an optional row, the value cells
// edited in place are boxed, the value column takes what the name and edge columns leave, and in
// prototype mode the OK picture reads "Save".
TEST(AppOptionsDlg, NameCellReleaseTicksBoxesFollowAndPrototypeOkSaves) {
  orva::testing::ScopedTempProfile profile;
  orva::testing::FakeUserDialogs messages;
  TAppOptions dlg;
  TApplinkOptionsManager manager(dlg);
  manager.TreeInference = true;
  const bool prototyper = IsPrototyper;
  IsPrototyper = true;
  dlg.SetScript([](TAppOptions& d) {
    QTableView* grid = d.Grid();
    QAbstractItemModel* model = grid->model();
    const int nj = d.GridRowOf("Use a NJ Starting Tree"), input = d.GridRowOf("Input Alignment");
    const QModelIndex tick = model->index(nj, 0), value = model->index(nj, 1);
    auto pixel = [grid](const QModelIndex& at, bool left) {
      const QRect r = grid->visualRect(at);
      return grid->viewport()->grab().toImage().pixelColor(left ? r.left() : r.center().x(), r.center().y()).rgb() &
             0xFFFFFF;
    };
    ASSERT_EQ(model->data(tick, Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_NE(pixel(value, true), 0xC5C5C5u);  // ticked: left out, not edited
    // A release on the value cell, or on a row that is not optional, ticks nothing.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(value).center());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(model->index(input, 0)).center());
    EXPECT_EQ(model->data(tick, Qt::CheckStateRole).toInt(), Qt::Checked);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(tick).center());
    EXPECT_EQ(model->data(tick, Qt::CheckStateRole).toInt(), Qt::Unchecked);
    grid->setCurrentIndex(model->index(input, 0));  // no editor over the cell looked at
    QApplication::processEvents();
    EXPECT_EQ(pixel(value, true), 0xC5C5C5u);
    EXPECT_NE(pixel(model->index(input, 1), true), 0xC5C5C5u);  // read-only: no box
    EXPECT_EQ(pixel(model->index(input, 1), false), 0xF8F8F7u);  // the read-only fill
    // Name, value and a 4-pixel edge column fill the grid.
    EXPECT_EQ(model->columnCount(), 3);
    EXPECT_EQ(grid->columnWidth(2), 4);
    EXPECT_EQ(grid->columnWidth(0) + grid->columnWidth(1) + 4, grid->viewport()->width());
    const QColor teal(0x1F, 0x9D, 0x9C);
    EXPECT_EQ(d.OkButton()->NormalPicture().toImage(),
              TPictureButton::MakePicture("Save", teal, QSize(115, 30)).toImage());
    EXPECT_EQ(d.HelpButton()->NormalPicture().size(), QSize(90, 30));
    orva::testing::SaveScreenshot(&d, "app_options_iqtree_prototype");
    Press(d, Qt::Key_Escape);
  });
  std::vector<std::string> args;
  EXPECT_FALSE(manager.GetIQTreeShortCommandLineArgs(args, snNucleotide));
  IsPrototyper = prototyper;
  EXPECT_TRUE(messages.Shown.empty());
}

// A set whose "Count" promises a row it lacks: the load message, the two rows read before it stay
// (a window shown over them has two rows); the manager, told of the failure, shows none.
TEST(AppOptionsDlg, SetMissingARowSaysSoAndKeepsTheRowsBeforeIt) {
  orva::testing::ScopedTempProfile profile;
  orva::testing::FakeUserDialogs messages;
  std::ifstream in(GetPrivateFile("Private\\json\\muscle_amino.json"));
  nlohmann::json set = nlohmann::json::parse(in);
  nlohmann::json cut = {{"Count", 3}, {"FSettings-0", set["FSettings-0"]}, {"FSettings-1", set["FSettings-1"]}};
  const std::string file = profile.Root + "cut.json";
  std::ofstream(file) << cut.dump();
  TAppOptionsModel options;
  EXPECT_FALSE(options.LoadSettingsFromJson(file));
  ASSERT_EQ(messages.Shown.size(), 1u);
  EXPECT_EQ(messages.Shown[0].Text,
            "Oh no! Loading settings from JSON failed with the following message: failed to parse JSON settings");
  ASSERT_EQ(options.Settings().size(), 2u);
  EXPECT_EQ(options.Settings()[0]->Name(), set["FSettings-0"]["FName"].get<std::string>());
  EXPECT_EQ(options.Settings()[1]->Name(), set["FSettings-1"]["FName"].get<std::string>());
  TAppOptions dlg;
  dlg.SetScript([](TAppOptions& d) {
    EXPECT_EQ(d.Grid()->model()->rowCount(), 2);
    Press(d, Qt::Key_Escape);
  });
  EXPECT_EQ(dlg.ShowModal(options), mrCancel);
}

}  // namespace
}  // namespace orva

namespace orva {
namespace {

// The options file's name is asked through the program's file dialogs, in the folder given.
TEST(AppOptionsDlg, SaveNameIsAskedThroughTheFileDialogs) {
  orva::testing::FakeFileDialogs files;
  files.Answers = {"/tmp/chosen.qao", ""};
  TAppOptions dlg;
  EXPECT_EQ(dlg.AskSaveFileName("MUSCLE_DNA.qao", "/tmp/options"), "/tmp/chosen.qao");
  EXPECT_EQ(dlg.AskSaveFileName("MUSCLE_DNA.qao", "/tmp/options"), "");
  ASSERT_EQ(files.Shown.size(), 2u);
  EXPECT_EQ(files.Shown[0].Kind, orva::testing::FakeFileDialogs::kSave);
  EXPECT_EQ(files.Shown[0].Request.FileName, "MUSCLE_DNA.qao");
  EXPECT_EQ(files.Shown[0].Request.InitialDir, "/tmp/options");
  EXPECT_EQ(files.Shown[0].Request.Filter, "ORVA Analysis Options (.qao)|*.qao");
}

}  // namespace
}  // namespace orva
