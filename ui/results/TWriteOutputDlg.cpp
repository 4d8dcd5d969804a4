/*
 * Asks the user for an output format, whether to display or save the result, which sites to use
 * and, for saving, a file name and folder. The selected list text and the radio buttons together
 * give a numeric export type, looked up in one table that also supplies the extensions.
 * PromptUserForOutput fills the fields and runs the dialog; showEvent then adjusts the list, and
 * done() refuses OK until OkChecks passes. The last save folder is kept for the whole process, so
 * the dialogs made here share it. InstallWriteOutputDlg registers the two prompt functions that
 * lead to the dialog.
 */
#include "ui/results/TWriteOutputDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <filesystem>

#include "core/EOrvaError.h"
#include "core/IBrowserWindows.h"
#include "core/IUserDialogs.h"
#include "core/MPromptUserForOutput.h"
#include "core/MStringUtils.h"
#include "core/MVersionInfo.h"
#include "core/spreadsheet/MExcelWrite.h"
#include "ui/core/MQtStrings.h"

namespace orva {

namespace {

// One list entry with two codes: Shown when the result is displayed, Saved when it is written to
// disk. XLSX, for example, is 8 on display and 9 on saving.
struct TEntry {
  const char* Text;
  int Shown, Saved;
  const char* Extension;
};
// The order here is the order in the list. TXT stays last because the constructor selects the last
// entry as its default.
constexpr TEntry kEntries[] = {
    {"XLSX: MS Excel workbook (2007+)", 8, 9, ".xlsx"},
    {"XLS: MS Excel Workbook (all versions)", 6, 7, ".xls"},
    {"ODS: Open/Libre Office Workbook", 11, 12, ".ods"},
    {"CSV: Comma-Separated-Values", 4, 5, ".csv"},
    {"TXT: Text File", 2, 3, ".txt"},
};
constexpr const char* kNoName = "please provide a name";

// The folder the dialog used last (the process's own folder is never changed), else the home folder.
std::string& LastFolder() {
  static std::string folder;
  return folder;
}

std::string StartFolder() { return LastFolder().empty() ? ToStdString(QDir::homePath()) : LastFolder(); }

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

void Warn(const std::string& text) { MessageDlg(text, mtWarning, {mbOK}); }

}  // namespace

// Tests only the Shown codes, so a format leaves the list once its Shown code is gone from
// Allowed. {2, 3, 9} gives just TXT, as 9 is a Saved code.
std::vector<std::string> TWriteOutputDlg::FormatEntries(const std::set<int>& Allowed) {
  std::vector<std::string> out;
  for (const TEntry& e : kEntries)
    if (Allowed.count(e.Shown)) out.emplace_back(e.Text);
  return out;
}

// Matches the whole entry text. No match, such as the empty text of an empty list, gives 1, which
// PromptUserForOutput rejects.
int TWriteOutputDlg::ExportTypeOfEntry(const std::string& Entry, bool Display) {
  for (const TEntry& e : kEntries)
    if (Entry == e.Text) return Display ? e.Shown : e.Saved;
  return 1;
}

// Takes either code: 8 and 9 both give the XLSX text. An unknown code gives an empty string, which
// SetDefaultExportType turns into an exception.
std::string TWriteOutputDlg::EntryOfType(int Type) {
  for (const TEntry& e : kEntries)
    if (Type == e.Shown || Type == e.Saved) return e.Text;
  return {};
}

// Checks a bare name, not a path, since slashes and colons are refused. "a.b" is about the
// shortest that passes; ".txt" fails because its dot comes first, and "ab." because nothing
// follows the dot.
bool TWriteOutputDlg::IsValidFileName(const std::string& Name) {
  if (Name.size() < 3) return false;
  if (Name.find_first_of("\"*/:<>?\\|") != std::string::npos) return false;
  const std::size_t dot = Name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;  // no extension, or only one
  return Name.size() - dot >= 2;
}

// Only Saved codes change the name; a Shown code returns it as it came. Just the last extension is
// replaced: with type 9, "a.b.txt" becomes "a.b.xlsx" and "Result" becomes "Result.xlsx".
std::string TWriteOutputDlg::UpdateFileExtension(const std::string& Name, int Type) {
  for (const TEntry& e : kEntries)
    if (Type == e.Saved) return std::filesystem::path(Name).replace_extension(e.Extension).string();
  return Name;
}

TWriteOutputDlg::TWriteOutputDlg(QWidget* parent) : QDialog(parent), FAllowed{2, 3, 4, 5, 6, 7, 8, 9, 11, 12} {
  setObjectName("WriteOutputDlg");
  setWindowTitle(ToQString(GetShortProgramName() + ": Select Output Format"));
  auto* layout = new QVBoxLayout(this);
  auto* formatPanel = new QWidget(this);
  formatPanel->setObjectName("FormatAndFilePanel");
  auto* fl = new QGridLayout(formatPanel);
  fl->addWidget(new QLabel("SELECT OUTPUT FORMAT", formatPanel), 0, 0, 1, 2);
  SelectOutputCBx = new QComboBox(formatPanel);
  fl->addWidget(SelectOutputCBx, 1, 0, 1, 2);
  DisplayOnlyBtn = new QRadioButton("Display Results", formatPanel);
  SaveToDiskRadioBtn = new QRadioButton("Save to Disk", formatPanel);
  DisplayOnlyBtn->setChecked(true);
  fl->addWidget(DisplayOnlyBtn, 2, 0);
  fl->addWidget(SaveToDiskRadioBtn, 2, 1);
  ExportExcelDisabled = new QLabel("Excel export disabled", formatPanel);
  ExportExcelDisabled->hide();
  fl->addWidget(ExportExcelDisabled, 3, 0, 1, 2);
  layout->addWidget(formatPanel);

  SitesPanel = new QWidget(this);
  SitesPanel->setObjectName("SitesPanel");
  auto* sl = new QVBoxLayout(SitesPanel);
  sl->addWidget(new QLabel("SITES TO CHOOSE FOR ANALYSIS", SitesPanel));
  chosenSitesCBx = new QComboBox(SitesPanel);
  chosenSitesCBx->addItems({"Use all sites", "Use only highlighted sites", "Use only UNhighlighted sites"});
  sl->addWidget(chosenSitesCBx);
  layout->addWidget(SitesPanel);

  auto* filePanel = new QWidget(this);
  filePanel->setObjectName("FilenamePanel");
  auto* nl = new QGridLayout(filePanel);
  nl->addWidget(new QLabel("OUTPUT FILENAME", filePanel), 0, 0);
  selFilename = new QLineEdit(filePanel);
  nl->addWidget(selFilename, 1, 0, 1, 2);
  nl->addWidget(new QLabel("DIRECTORY", filePanel), 2, 0);
  selDirectory = new QLineEdit(filePanel);
  nl->addWidget(selDirectory, 3, 0);
  FilePickBtn = new QPushButton(". . .", filePanel);
  nl->addWidget(FilePickBtn, 3, 1);
  layout->addWidget(filePanel);

  auto* buttons = new QHBoxLayout;
  OkBtn = new QPushButton("OK", this);
  CancelBtn = new QPushButton("Cancel", this);
  HelpBtn = new QPushButton("Help", this);
  OkBtn->setDefault(true);
  buttons->addStretch();
  for (QPushButton* b : {OkBtn, CancelBtn, HelpBtn}) buttons->addWidget(b);
  layout->addLayout(buttons);

  RebuildList();
  SelectOutputCBx->setCurrentIndex(SelectOutputCBx->count() - 1);  // TXT
  // Connected after the list is filled and TXT selected, so the set-up does not trigger
  // SelectOutputCBxChange; showEvent calls it later.
  connect(SelectOutputCBx, &QComboBox::currentIndexChanged, this, [this](int) { SelectOutputCBxChange(); });
  connect(DisplayOnlyBtn, &QRadioButton::toggled, this, [this](bool) { SelectOutputCBxChange(); });
  // textEdited fires for typing but not for setText, so code that sets these fields has to call
  // CheckFields or rely on showEvent.
  connect(selFilename, &QLineEdit::textEdited, this, [this] { CheckFields(); });
  connect(selDirectory, &QLineEdit::textEdited, this, [this] { CheckFields(); });
  connect(FilePickBtn, &QPushButton::clicked, this, [this] { FilePickBtnClick(); });
  connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpBtn, &QPushButton::clicked, this, [] {
    try {
      BrowserWindows().ShowHelpContext(3558);
    } catch (const std::exception& e) {
      MessageDlg(std::string("Oh no! Failed to initialize the help browser: ") + e.what(), mtError, {mbOK});
    }
  });
}

TWriteOutputDlg::~TWriteOutputDlg() = default;

// Refills the list from FAllowed and selects the former entry again by its text, as its index may
// have shifted. If it is gone, the first entry becomes current.
void TWriteOutputDlg::RebuildList() {
  const QString current = SelectOutputCBx->currentText();
  // clear() and the refill would otherwise fire currentIndexChanged and run SelectOutputCBxChange
  // on a passing selection, which could rewrite the file extension.
  const QSignalBlocker block(SelectOutputCBx);
  SelectOutputCBx->clear();
  for (const std::string& e : FormatEntries(FAllowed)) SelectOutputCBx->addItem(ToQString(e));
  const int keep = SelectOutputCBx->findText(current);
  if (keep >= 0) SelectOutputCBx->setCurrentIndex(keep);
}

bool TWriteOutputDlg::GetUseAllSites() const { return chosenSitesCBx->currentIndex() == 0; }
bool TWriteOutputDlg::GetUseHighlightedSites() const { return chosenSitesCBx->currentIndex() == 1; }
bool TWriteOutputDlg::GetUseUnhighlightedSites() const { return chosenSitesCBx->currentIndex() == 2; }

// Either code removes the whole format: 6 takes out both 6 and 7. FAllowed is changed along with
// the list, or the next RebuildList would bring the entry back.
void TWriteOutputDlg::RemoveExportType(int Type) {
  for (const TEntry& e : kEntries)
    if (Type == e.Shown || Type == e.Saved) {
      FAllowed.erase(e.Shown);
      FAllowed.erase(e.Saved);
      const int at = SelectOutputCBx->findText(e.Text);
      if (at >= 0) SelectOutputCBx->removeItem(at);
    }
  if (SelectOutputCBx->currentIndex() < 0 && SelectOutputCBx->count() > 0)
    SelectOutputCBx->setCurrentIndex(SelectOutputCBx->count() - 1);
}

int TWriteOutputDlg::GetSelectedExportType() const {
  return ExportTypeOfEntry(ToStdString(SelectOutputCBx->currentText()), DisplayOnlyBtn->isChecked());
}

// An unknown type throws before anything changes. A known type whose entry was removed keeps the
// present list selection.
void TWriteOutputDlg::SetDefaultExportType(int Type) {
  const std::string entry = EntryOfType(Type);
  if (entry.empty()) throw EOrvaError("invalid export type");
  RebuildList();
  const int at = SelectOutputCBx->findText(ToQString(entry));
  if (at >= 0) SelectOutputCBx->setCurrentIndex(at);
  if (Type == 4 || Type == 6 || Type == 8 || Type == 11) DisplayOnlyBtn->setChecked(true);
  if (Type == 3 || Type == 5 || Type == 7 || Type == 9 || Type == 12) SaveToDiskRadioBtn->setChecked(true);
}

std::string TWriteOutputDlg::GetFullFileName() const {
  return WithSlash(ToStdString(selDirectory->text())) + ToStdString(selFilename->text());
}

void TWriteOutputDlg::showEvent(QShowEvent* event) {
  // The flag counts for one showing: PromptUserForOutput sets it before exec() and it is cleared
  // here.
  SitesPanel->setVisible(!FHideSitesChoice);
  FHideSitesChoice = false;
  if (!HasAssociatedApplication(".xls")) RemoveExportType(6);
  if (SelectOutputCBx->count() < 5 && SelectOutputCBx->currentIndex() < 0) SelectOutputCBx->setCurrentIndex(0);
  SelectOutputCBxChange();
  QDialog::showEvent(event);
}

// Runs on a change of format or of display/save, and on each showing. A blank name becomes
// "Result", and when saving the name then takes the format's extension, "Result.csv" for CSV.
void TWriteOutputDlg::SelectOutputCBxChange() {
  const bool save = SaveToDiskRadioBtn->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(selFilename), static_cast<QWidget*>(selDirectory), static_cast<QWidget*>(FilePickBtn)})
    w->setEnabled(save);
  if (selFilename->text() != kNoName && Trim(ToStdString(selFilename->text())).empty()) selFilename->setText("Result");
  if (save) selFilename->setText(ToQString(UpdateFileExtension(ToStdString(selFilename->text()), GetSelectedExportType())));
  CheckFields();
}

// Only colours bad fields red as the user types; OkChecks is what stops OK.
void TWriteOutputDlg::CheckFields() {
  const std::string dir = Trim(ToStdString(selDirectory->text()));
  const bool dirOk = !dir.empty() && QFileInfo(ToQString(dir)).isDir();
  selDirectory->setStyleSheet(dirOk ? "" : "color: red;");
  selFilename->setStyleSheet(IsValidFileName(Trim(ToStdString(selFilename->text()))) ? "" : "color: red;");
}

void TWriteOutputDlg::FilePickBtnClick() {
  const int type = GetSelectedExportType();
  // Borrows the extension table through a dummy name: type 9 gives "x.xlsx" and then "xlsx".
  std::string ext = UpdateFileExtension("x.txt", type);
  ext = ext.substr(ext.rfind('.') + 1);
  std::string start = GetFullFileName();
  if (Trim(ToStdString(selFilename->text())).empty()) start = WithSlash(ToStdString(selDirectory->text())) + "Result." + ext;
  const QString chosen = QFileDialog::getSaveFileName(this, "Save Result", ToQString(start), ToQString("*." + ext));
  if (chosen.isEmpty()) return;
  const QFileInfo info(chosen);
  selDirectory->setText(ToQString(WithSlash(ToStdString(info.absolutePath()))));
  selFilename->setText(info.fileName());
  CheckFields();
}

bool TWriteOutputDlg::OkChecks() {
  // The trimmed texts go back into the fields because GetFullFileName reads them from there later.
  selFilename->setText(ToQString(Trim(ToStdString(selFilename->text()))));
  selDirectory->setText(ToQString(Trim(ToStdString(selDirectory->text()))));
  const int type = GetSelectedExportType();
  if (SaveToDiskRadioBtn->isChecked()) {
    const std::string name = ToStdString(selFilename->text()), dir = ToStdString(selDirectory->text());
    // A name the file system would refuse or misread is refused here, with the same message.
    if (name.empty() || !IsValidFileName(name)) {
      Warn("Please provide a valid filename for writing the results");
      return false;
    }
    if (dir.empty() || !QFileInfo(ToQString(dir)).isDir()) {
      Warn("Please provide a valid directory for writing the results");
      return false;
    }
  } else if ((type == 6 || type == 8) && !HasAssociatedApplication(".xls")) {
    // showEvent takes only XLS off the list, so displaying XLSX can still reach this point with no
    // application for .xls.
    Warn("Microsoft Excel appears to be not installed on this machine.  Please select another option.");
    return false;
  }
  if (SaveToDiskRadioBtn->isChecked()) {
    const QFileInfo target(ToQString(GetFullFileName()));
    if (!target.absoluteDir().exists()) {
      Warn("The directory you have specified is invalid.\r\nPlease check the spelling or specify another directory.");
      return false;
    }
    if (target.exists() &&
        MessageDlg("A file by this name already exists.\r\nWould you like to overwrite it?", mtConfirmation,
                   {mbYes, mbNo}) != mrYes)
      return false;
  }
  return true;
}

// accept() and reject() both end here. Returning without the base call keeps the dialog open with
// the user's entries, so a failed check can be corrected.
void TWriteOutputDlg::done(int result) {
  if (result == QDialog::Accepted && !OkChecks()) return;
  RebuildList();
  QDialog::done(result);
}

// Returns the export type, or 1 with FileName untouched when the user cancels. After OK, display
// types other than 2 pass FileName to ChooseResultFileName, 2 leaves it alone, and saving types
// store the full path and remember the folder. A DefaultType of 1 keeps the selection from before.
int TWriteOutputDlg::PromptUserForOutput(std::string& FileName, bool HideSitesChoice, int DefaultType) {
  int result = 1;
  FHideSitesChoice = HideSitesChoice;
  if (!Trim(FileName).empty()) {
    // Given "/data/run1.out", the field gets "run1.txt"; when saving, showEvent then swaps in the
    // selected format's extension.
    selFilename->setText(ToQString(std::filesystem::path(FileName).filename().replace_extension(".txt").string()));
    selDirectory->setText(ToQString(WithSlash(StartFolder())));
  }
  if (DefaultType != 1) SetDefaultExportType(DefaultType);
  if (exec() != QDialog::Accepted) return result;
  result = GetSelectedExportType();
  if (result == 0 || result == 1)
    throw EOrvaError("Prompt user for output format returned EXNone, rather than a valid result type.");
  if (result == 4 || result == 6 || result == 8 || result == 11) {
    ChooseResultFileName(result, FileName);
  } else if (result != 2) {
    FileName = GetFullFileName();
    LastFolder() = ToStdString(selDirectory->text());
  }
  return result;
}

void InstallWriteOutputDlg() {
  SetPromptUserForOutput([](std::string& fileName, bool hideSites, int defaultType) {
    // One dialog for the run, freed before the application goes.
    static TWriteOutputDlg* dialog = nullptr;
    if (!dialog) {
      dialog = new TWriteOutputDlg();
      QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
        delete dialog;
        dialog = nullptr;
      });
    }
    return dialog->PromptUserForOutput(fileName, hideSites, defaultType);
  });
  // A dialog of its own for each question that leaves types out, so the shared one keeps them all.
  SetPromptUserForOutputExcluding([](std::string& fileName, bool hideSites, int defaultType, const std::vector<int>& removed) {
    TWriteOutputDlg dialog;
    // Removal comes before the prompt so that defaultType cannot select an entry left out.
    for (int type : removed) dialog.RemoveExportType(type);
    return dialog.PromptUserForOutput(fileName, hideSites, defaultType);
  });
}

}  // namespace orva
