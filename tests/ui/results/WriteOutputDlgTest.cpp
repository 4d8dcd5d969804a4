// The result output dialog: its rules as a table (file names, format entries, types), and the
// dialog offscreen without an application for ".xls": the XLS entries gone, a shown Excel type
// refused, names and folders that keep it open with their messages.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>

#include "core/spreadsheet/IDesktopApps.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "ui/core/MQtStrings.h"
#include "ui/results/TWriteOutputDlg.h"

namespace orva {
namespace {

// A desktop without applications: nothing opens ".xls".
class NoApps final : public IDesktopApps {
 public:
  NoApps() { FPrevious = SetDesktopApps(this); }
  ~NoApps() override { SetDesktopApps(FPrevious); }
  std::string AssociatedCommand(const std::string&) override { return ""; }
  void OpenDocument(const std::string&) override {}
  bool PromptSaveFileName(const TSaveFileRequest&, std::string&) override { return false; }

 private:
  IDesktopApps* FPrevious = nullptr;
};

TEST(WriteOutputDlg, RulesOfNamesEntriesAndTypes) {
  const std::vector<std::pair<std::string, bool>> names = {
      {"a.b", true}, {"abc", false}, {".txt", false}, {"ab", false}, {"a*b.txt", false}, {"res:1.csv", false},
      {"result.txt", true}, {"x.", false}};
  for (const auto& [name, valid] : names) EXPECT_EQ(TWriteOutputDlg::IsValidFileName(name), valid) << name;
  EXPECT_EQ(TWriteOutputDlg::FormatEntries({2, 3, 4, 5, 8, 9, 11, 12}),
            (std::vector<std::string>{"XLSX: MS Excel workbook (2007+)", "ODS: Open/Libre Office Workbook",
                                      "CSV: Comma-Separated-Values", "TXT: Text File"}));
  EXPECT_EQ(TWriteOutputDlg::ExportTypeOfEntry("ODS: Open/Libre Office Workbook", false), 12);
  EXPECT_EQ(TWriteOutputDlg::ExportTypeOfEntry("ODS: Open/Libre Office Workbook", true), 11);
  EXPECT_EQ(TWriteOutputDlg::ExportTypeOfEntry("nothing", true), 1);
  EXPECT_EQ(TWriteOutputDlg::UpdateFileExtension("out/Result.txt", 9), "out/Result.xlsx");
  EXPECT_EQ(TWriteOutputDlg::UpdateFileExtension("Result", 5), "Result.csv");
}

TEST(WriteOutputDlg, WithoutAnExcelApplicationAndWithBadNames) {
  NoApps apps;
  testing::FakeUserDialogs dialogs;
  TWriteOutputDlg dlg;
  EXPECT_EQ(dlg.windowTitle().toStdString().substr(dlg.windowTitle().size() - 22), ": Select Output Format");
  // A default type of 2 selects the text entry and leaves the radio buttons.
  dlg.SaveToDiskRadioBtn->setChecked(true);
  dlg.SetDefaultExportType(2);
  EXPECT_EQ(dlg.SelectOutputCBx->currentText(), "TXT: Text File");
  EXPECT_TRUE(dlg.SaveToDiskRadioBtn->isChecked());
  dlg.SetDefaultExportType(8);
  EXPECT_TRUE(dlg.DisplayOnlyBtn->isChecked());
  dlg.show();
  ASSERT_TRUE(testing::RunEventsUntil([&dlg] { return dlg.isVisible(); }, 5000));
  EXPECT_EQ(dlg.SelectOutputCBx->findText("XLS: MS Excel Workbook (all versions)"), -1);
  EXPECT_EQ(dlg.SelectOutputCBx->currentText(), "XLSX: MS Excel workbook (2007+)");
  testing::SaveScreenshot(&dlg, "write_output_dialog");
  // Shown XLSX needs Excel: refused, the dialog stays.
  dlg.accept();
  EXPECT_TRUE(dlg.isVisible());
  ASSERT_FALSE(dialogs.Shown.empty());
  EXPECT_EQ(dialogs.Shown.back().Text,
            "Microsoft Excel appears to be not installed on this machine.  Please select another option.");

  QTemporaryDir dir;
  dlg.SaveToDiskRadioBtn->setChecked(true);
  dlg.selDirectory->setText(dir.path());
  dlg.selFilename->setText("re*sult.xlsx");
  dlg.accept();
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(dialogs.Shown.back().Text, "Please provide a valid filename for writing the results");
  dlg.selFilename->setText("result.xlsx");
  dlg.selDirectory->setText(dir.path() + "/missing");
  dlg.accept();
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(dialogs.Shown.back().Text, "Please provide a valid directory for writing the results");
  dlg.selDirectory->setText(dir.path());
  dlg.accept();
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.GetSelectedExportType(), 9);
  EXPECT_EQ(dlg.GetFullFileName(), ToStdString(dir.path()) + "/result.xlsx");

  // Removing the selected last entry selects the new last one.
  dlg.SelectOutputCBx->setCurrentIndex(dlg.SelectOutputCBx->count() - 1);
  dlg.RemoveExportType(2);
  EXPECT_EQ(dlg.SelectOutputCBx->currentText(), "CSV: Comma-Separated-Values");
}

}  // namespace
}  // namespace orva
