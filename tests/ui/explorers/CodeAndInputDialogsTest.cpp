// The genetic-code dialog in its three calling patterns and the input-data dialog's checks.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QListWidget>
#include <QLineEdit>
#include <exception>
#include <string>
#include <vector>

#include "core/MCodeTables.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScopedTempProfile.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "ui/explorers/TInputDataOptionsDlg.h"
#include "ui/explorers/TSelectGeneticCodeDlg.h"

namespace orva {
namespace {

// A dialog answers from its defaults without being shown; one set by name looks the name up in the
// code tables and holds its last good choice when a lookup fails.
TEST(SelectGeneticCodeDlg, LookupDefaultAndChoice) {
  // Declared first so that it outlives both dialogs, since locals are destroyed in reverse order.
  testing::ScopedTempProfile profile;
  {
    TSelectGeneticCodeDlg never;  // the default pattern: never shown
    EXPECT_EQ(never.GetCodeTableName(), "Standard");
    EXPECT_EQ(never.GetCodeTable(), GetStandardCodeTable());
    EXPECT_EQ(never.Count(), 24);
  }
  TSelectGeneticCodeDlg dialog;
  std::string vertebrate;
  for (const TCodeTableEntry& e : GetCodeTableEntries())
    if (e.Name == "Vertebrate Mitochondrial") vertebrate = e.Table;
  // Three positions of four bases give 4 x 4 x 4 = 64 codons. A name missing from the entries
  // leaves the string empty, and the test stops here.
  ASSERT_EQ(vertebrate.size(), 64u);
  for (const char* name : {"vertebrate_mitochondrial", " Vertebrate Mitochondrial "}) {
    // Going back to Standard makes each spelling do its own lookup; otherwise the second could
    // pass on the result of the first.
    dialog.SetCodeTableName("Standard");
    dialog.SetCodeTableName(name);
    EXPECT_EQ(dialog.GetCodeTableName(), "Vertebrate Mitochondrial") << name;
    EXPECT_EQ(dialog.GetCodeTable(), vertebrate);
  }
  try {
    dialog.SetCodeTableName("xyz");
    ADD_FAILURE() << "xyz was found";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Code Table : xyz was not found.");
  }
  EXPECT_EQ(dialog.GetCodeTableName(), "Vertebrate Mitochondrial");  // kept
  dialog.show();
  orva::testing::SaveScreenshot(&dialog, QStringLiteral("explorers_genetic_code"));
}

TEST(InputDataOptionsDlg, RowsAndDefaults) {
  TInputDataOptionsDlg dialog;
  EXPECT_EQ(dialog.DataTypeLBx->count(), 3);
  EXPECT_EQ(dialog.GetDataType(), snNucleotide);
  EXPECT_EQ(dialog.GetMissingSym(), '?');
  EXPECT_EQ(dialog.GetGapSym(), '-');
  EXPECT_EQ(dialog.GetIdenticalSym(), '.');
  dialog.DataTypeLBx->setCurrentRow(2);
  dialog.DataTypeLBxClick();
  EXPECT_EQ(dialog.GetDataType(), snDistance);
  EXPECT_TRUE(dialog.MatrixRdGp->isEnabled());
  EXPECT_FALSE(dialog.GapSymEdit->isEnabled());
  // Restricted while the distance row, row 2, is current, so the list shrinks to two rows under
  // its own current row.
  dialog.RestrictToSequenceData();
  EXPECT_EQ(dialog.DataTypeLBx->count(), 2);
  EXPECT_TRUE(dialog.MatrixRdGp->isHidden());
  dialog.DataTypeLBx->setCurrentRow(1);
  EXPECT_EQ(dialog.GetDataType(), snProtein);
  // Qt leaves the current row in place when the selection is cleared, so the type has to come from
  // the selection.
  dialog.DataTypeLBx->clearSelection();
  EXPECT_EQ(dialog.GetDataType(), snNoToken);
  dialog.DataTypeLBx->setCurrentRow(0);
  dialog.DataTypeLBxClick();
  dialog.show();
  orva::testing::SaveScreenshot(&dialog, QStringLiteral("explorers_input_data_restricted"));
}

TEST(InputDataOptionsDlg, OkShowsTheCheckAndStaysOpen) {
  struct TCase {
    QString Gap, Missing, Identical;
    std::string Message;  // empty: closes with OK
  };
  // "A" is refused as a gap and "a" is accepted, so case matters. The text " ?" is quoted as
  // typed, which puts two blanks in its message.
  const std::vector<TCase> cases = {
      {"N", "?", ".", ""},
      {"A", "?", ".", "Invalid alignment gap symbol: A"},
      {"a", "?", ".", ""},
      {"-", "-", ".", "Three symbols must be different: -,-,."},
      {"-", " ?", ".", "Invalid Missing data symbol:  ?"},
      {"", "?", ".", "Please provide a gap symbol"},
  };
  for (const TCase& c : cases) {
    // New for each case, so that Shown holds the messages of this case alone.
    testing::FakeUserDialogs dialogs;
    TInputDataOptionsDlg dialog;
    dialog.RestrictToSequenceData();
    dialog.GapSymEdit->setText(c.Gap);
    dialog.MissingSymEdit->setText(c.Missing);
    dialog.IdenticalSymEdit->setText(c.Identical);
    dialog.OkBtnClick();
    if (c.Message.empty()) {
      EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.Gap.toStdString();
      EXPECT_TRUE(dialogs.Shown.empty());
    } else {
      // A QDialog starts with the result Rejected, so this holds as long as OK has not accepted
      // it.
      EXPECT_NE(dialog.result(), QDialog::Accepted) << c.Message;
      ASSERT_EQ(dialogs.Shown.size(), 1u) << c.Message;
      EXPECT_EQ(dialogs.Shown[0].Text, c.Message);
    }
  }
}

}  // namespace
}  // namespace orva
