#pragma once
// The analysis preferences window, "ORVA: Analysis Preferences": the Option | Setting grid of one
// analysis in sections, in-place editors, the panels laid over the codon-position, label and
// run-time rows, and OK / Cancel / Help (Save in prototype mode, with the data-settings tab). A thin
// view: the rows, rules, checks and results are TAnalysisPrefsModel's, the options file is
// SaveAnalysisOptions'. One window serves the whole program (AnalysisPrefDlg); each showing
// rebuilds the rows from the model.

#include <QDialog>
#include <memory>
#include <vector>

#include "analysis/options/MAnalysisOptionsFile.h"
#include "analysis/options/MAnalysisPrefsModel.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTableView;

namespace orva {

class TPictureButton;
class TPrefsDelegate;
class TPrefsTableModel;

class TAnalysisPrefDlg : public QDialog {
  Q_OBJECT
 public:
  // Loads the remembered values from SettingsFile ("" the private one).
  explicit TAnalysisPrefDlg(TOptionEnvironment env, const std::string& settingsFile = "", QWidget* parent = nullptr);
  ~TAnalysisPrefDlg() override;

  // Configure the model before showing (SetDlgOption, SetIsNucleotide, ...).
  TAnalysisPrefsModel& Model() { return FModel; }
  // The request (not owned; may be null) and, in prototype mode, the data type of the options file.
  void SetRequest(TProcessPack* request) { FRequest = request; }
  void SetDataType(TSnTokenCode type, bool codingNuc, const QString& caption);
  // The save dialog of prototype mode (tests replace it).
  void SetSaveFileChooser(TSaveFileChooser chooser) { FChooser = std::move(chooser); }

  // Rebuilds the rows (done at every showing).
  void Activate();
  // Shows the window modally and returns its result. In a data-session self-test nobody answers:
  // the rows are built, OK is pressed and the window hidden again.
  int Execute(bool sessionTest = false);

  // ---- parts, for the tests and the caller ----
  QTableView* Grid() const { return FGrid; }
  QTabWidget* Pages() const { return FPages; }
  TPictureButton* OkButton() const { return FOk; }
  TPictureButton* SaveButton() const { return FSave; }
  TPictureButton* CancelButton() const { return FCancel; }
  TPictureButton* HelpButton() const { return FHelp; }
  QWidget* CodonPositionsPanel() const { return FCodonPanel; }
  QCheckBox* CodonBox(int position) const { return FCodonBoxes[static_cast<size_t>(position)]; }
  QWidget* LabelsPanel() const { return FLabelsPanel; }
  QListWidget* LabelsList() const { return FLabelsList; }
  QWidget* MaxExecutionTimePanel() const { return FTimePanel; }
  QLineEdit* MissingSymbolEdit() const { return FMissing; }
  QLineEdit* IdenticalSymbolEdit() const { return FIdentical; }
  QLineEdit* GapSymbolEdit() const { return FGap; }
  // The grid row of a named option, -1 when there is none.
  int GridRowOf(const std::string& name) const;

 public slots:
  void OkClicked();
  void CancelClicked();
  void SaveClicked();
  void HelpClicked();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildDataSettingsPage();
  void UpdateDataSettingsPage();
  void SyncPanels();
  void PlaceOverlayPanel(QWidget* panel, const std::string& row);
  void FitColumnsToText();
  void FitFormToGrid();
  void ArrangeButtons();
  TOptionsFileData DataSettings() const;

  TAnalysisPrefsModel FModel;
  TProcessPack* FRequest = nullptr;
  TOptionsFileData FData;
  QString FDataTypeCaption = "Nucleotide (non-coding)";
  TSaveFileChooser FChooser;
  std::string FSaveFolder;  // where the save dialog starts: the last folder used
  int FSettingWidth = 200;  // the setting column's width for its texts

  QTabWidget* FPages = nullptr;
  QWidget* FSummaryTab = nullptr;
  QWidget* FDataPage = nullptr;
  QWidget* FPrevOptSheet = nullptr;
  QTableView* FGrid = nullptr;
  QWidget* FViewport = nullptr;
  TPrefsTableModel* FTable = nullptr;
  TPrefsDelegate* FDelegate = nullptr;
  QWidget* FButtons = nullptr;
  TPictureButton *FOk = nullptr, *FSave = nullptr, *FCancel = nullptr, *FHelp = nullptr;
  QWidget* FCodonPanel = nullptr;
  std::vector<QCheckBox*> FCodonBoxes;
  QWidget* FLabelsPanel = nullptr;
  QListWidget* FLabelsList = nullptr;
  QWidget* FTimePanel = nullptr;
  QCheckBox* FTimeBox = nullptr;
  QLineEdit* FTimeEdit = nullptr;
  QLineEdit *FMissing = nullptr, *FIdentical = nullptr, *FGap = nullptr;
  QLabel* FDataTypeLabel = nullptr;
  QPushButton* FDataDefaults = nullptr;
};

// The program's one preferences window, made on first use with Env.
TAnalysisPrefDlg& AnalysisPrefDlg(const TOptionEnvironment& env = {});

}  // namespace orva
