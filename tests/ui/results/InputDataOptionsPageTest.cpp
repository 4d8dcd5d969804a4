// The input-data-options page in the real options dialog: the answer the data-file opener reads for
// each kind of data, with its defaults, and a form of clashing symbols that is never confirmed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QWebEnginePage>
#include <optional>

#include "core/IHtmlOptionsDialog.h"
#include "core/MPageArchives.h"
#include "fileio/loaders/MInputDataOptions.h"
#include "tests/core/ScopedTempProfile.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "tests/ui/results/BrowserTestHelpers.h"
#include "ui/results/THtmlOptionsDialog.h"
#include "ui/core/TPictureButton.h"
#include "ui/results/TOrvaWebPage.h"

namespace orva {
namespace {

using testing::RunEventsUntil;
using testing::RunScript;

class InputDataOptionsPageWeb : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(CheckPageArchive(kWebDialogArchive)); }

  // Shows the page as the data-file opener does; Script runs once it has loaded.
  void Show(const QString& script) {
    Reply.reset();
    bool loaded = false;
    QObject guard;
    QObject::connect(Dialog.Page, &QWebEnginePage::loadFinished, &guard, [&](bool ok) { loaded = ok; });
    Dialog.Reset();
    Dialog.LoadOptionsDialog(InputDataOptionsPage(), [this](const TProcessMessage& m) { Reply = m.Strings(); });
    ASSERT_TRUE(RunEventsUntil([&] { return loaded; }));
    if (!script.isEmpty()) RunScript(*Dialog.Page, script);
  }

  // Presses OK and waits for the answer (or for the validation to refuse it).
  bool Confirm() {
    Dialog.OkButtonImgClick();
    return RunEventsUntil([&] { return Reply.has_value(); }, 3000);
  }

  testing::ScopedTempProfile Profile;
  THtmlOptionsDialog Dialog;
  std::optional<std::vector<std::string>> Reply;
};

// Asked for from a modal window (the timetree wizard opens data files), the dialog is modal
// itself: otherwise that window keeps the clicks from its OK button. From no modal window it
// stays an ordinary window.
TEST_F(InputDataOptionsPageWeb, AskedForFromAModalWindowItIsModalItself) {
  {
    QDialog wizard;
    wizard.setWindowModality(Qt::ApplicationModal);
    wizard.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &wizard);
    Show("");
    EXPECT_EQ(Dialog.windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(QApplication::activeModalWidget(), &Dialog);
    ASSERT_TRUE(Confirm());
    Dialog.hide();
  }
  Show("");
  EXPECT_EQ(Dialog.windowModality(), Qt::NonModal);
  ASSERT_TRUE(Confirm());
  Dialog.hide();
}

TEST_F(InputDataOptionsPageWeb, EachKindOfDataAnswersWithItsSymbolsAndLayout) {
  Show("");
  EXPECT_EQ(Dialog.windowTitle().toStdString(), "Input Data Options");
  const std::optional<TProcessMessage> defaults = testing::Ask(*Dialog.Page, kInputDataOptionsRequest);
  ASSERT_TRUE(defaults.has_value());
  EXPECT_EQ(defaults->Strings(), (std::vector<std::string>{"?", "-", ".", "?", "-", ".", "?", "true", "false", "true",
                                                           "false", "false"}));
  testing::SavePageScreenshot(&Dialog, "input_data_options_page");

  struct TCase {
    const char* Name;
    QString Script;
    TSnTokenCode Type;
    char Missing, Gap, Identical;
    TSnTokenCode Layout;
  } cases[] = {
      {"nucleotide", "", snNucleotide, '?', '-', '.', snNoToken},
      {"protein", "$('#protein_sequence_li').click(); $('#protein_missing_data').val('X');", snProtein, 'X', '-', '.',
       snNoToken},
      {"distance", "$('#pairwise_distance_li').click(); $('#upper_right_matrix').click();", snDistance, '?', 0, 0,
       snUpperMatrix},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Show(c.Script);
    ASSERT_TRUE(Confirm());
    TDataFileInfo info("data.txt");
    ApplyInputDataOptions(*Reply, info);
    EXPECT_EQ(info.DataType, c.Type);
    EXPECT_EQ(info.MissingSym, c.Missing);
    if (c.Type != snDistance) {
      EXPECT_EQ(info.GapSym, c.Gap);
      EXPECT_EQ(info.IdenticalSym, c.Identical);
    } else {
      EXPECT_EQ(info.DataFormat, c.Layout);
    }
  }
}

TEST_F(InputDataOptionsPageWeb, ClashingOrEmptySymbolsAreNotConfirmedUntilMended) {
  Show("$('#dna_alignment_gap').val('?');");
  EXPECT_FALSE(Confirm());
  RunScript(*Dialog.Page, "$('#dna_alignment_gap').val('').trigger('input');");
  EXPECT_FALSE(Confirm());
  RunScript(*Dialog.Page, "$('#dna_alignment_gap').val('-').trigger('input');");
  ASSERT_TRUE(Confirm());
  EXPECT_EQ((*Reply)[1], "-");
  Dialog.hide();
}

// OK pressed while the page still loads (a quick user, a slow machine) is answered once it has
// loaded, never dropped; a press after that answers as before.
TEST_F(InputDataOptionsPageWeb, OkPressedWhileThePageLoadsIsAnsweredOnceItHasLoaded) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Reply.reset();
    Dialog.Reset();
    Dialog.LoadOptionsDialog(InputDataOptionsPage(), [this](const TProcessMessage& m) { Reply = m.Strings(); });
    QTest::mouseClick(Dialog.OkButtonImg, Qt::LeftButton);  // before the page has loaded
    ASSERT_TRUE(RunEventsUntil([&] { return Reply.has_value(); }, 10000)) << "the early OK was dropped";
    EXPECT_EQ((*Reply)[0], "?");
  }
  Show("");
  ASSERT_TRUE(Confirm());
  Dialog.hide();
}

}  // namespace
}  // namespace orva
