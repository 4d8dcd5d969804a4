#pragma once
// The result output dialog: whether a result table is shown or saved, in which format (text, CSV,
// XLS, XLSX, ODS), under which name, and for commands that work on sites which sites to use.
// PromptUserForOutput is the one routine through which commands use it; InstallWriteOutputDlg
// makes it the installed core/MPromptUserForOutput.h routine. The rules (format entries, types,
// file-name checks) are static and tested without the widgets.

#include <QDialog>
#include <set>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace orva {

class TWriteOutputDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TWriteOutputDlg(QWidget* parent = nullptr);
  ~TWriteOutputDlg() override;

  // Shows the dialog modally (see the design of the output prompt); the chosen type, 1 for none.
  int PromptUserForOutput(std::string& FileName, bool HideSitesChoice, int DefaultType);

  bool GetUseAllSites() const;
  bool GetUseHighlightedSites() const;
  bool GetUseUnhighlightedSites() const;
  void RemoveExportType(int Type);
  int GetSelectedExportType() const;
  void SetDefaultExportType(int Type);
  std::string GetFullFileName() const;
  // The checks of OK and of closing; true when the dialog may close with OK (messages shown).
  bool OkChecks();

  // ---- the rules ----
  // The format entries of the allowed types, in the list's order.
  static std::vector<std::string> FormatEntries(const std::set<int>& Allowed);
  // The type of an entry's text, shown (Display) or saved; 1 for an unknown text.
  static int ExportTypeOfEntry(const std::string& Entry, bool Display);
  // The entry of a type (its shown or saved form), empty for none.
  static std::string EntryOfType(int Type);
  static bool IsValidFileName(const std::string& Name);
  // Name with the extension of a saved Type (3, 5, 7, 9, 12); other types leave it.
  static std::string UpdateFileExtension(const std::string& Name, int Type);

  // Controls, by their design names.
  QComboBox *SelectOutputCBx, *chosenSitesCBx;
  QRadioButton *DisplayOnlyBtn, *SaveToDiskRadioBtn;
  QLineEdit *selFilename, *selDirectory;
  QPushButton *FilePickBtn, *OkBtn, *CancelBtn, *HelpBtn;
  QLabel* ExportExcelDisabled;
  QWidget* SitesPanel;

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  void RebuildList();
  void SelectOutputCBxChange();
  void CheckFields();
  void FilePickBtnClick();

  std::set<int> FAllowed;
  bool FHideSitesChoice = false;
};

// Installs the dialog (made on first use) as the program's output prompt.
void InstallWriteOutputDlg();

}  // namespace orva
