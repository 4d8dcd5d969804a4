#pragma once
// "Taxa to Species Mapping": the taxa of a gene tree (read-only) beside their species names
// (edited in place) in one grid, with import and export of "taxon=species" files, copy and
// paste, filling species from taxa, search and the species-name cleaning window. The model is
// dispatch/MSpeciesMapModel.h. Shown modally: 1 on Save, 2 on Cancel.

#include <QDialog>
#include <memory>

#include "dispatch/MSpeciesMapModel.h"

class QAction;
class QLineEdit;
class QMenuBar;
class QToolButton;

namespace orva {

class TCleanSpNamesDlg;
class TDrawGrid;
class TStringCleaner;

class TSpeciesMapDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TSpeciesMapDlg(QWidget* parent = nullptr);
  ~TSpeciesMapDlg() override;

  void SetTaxaNames(const TStringList& Names);
  // "taxon=species" for every taxon; the dialog keeps it.
  const TStringList& GetSpeciesMap() { return FModel.GetSpeciesMap(); }
  TSpeciesMapModel& Model() { return FModel; }
  TDrawGrid* Grid() const { return FGrid; }
  QLineEdit* SearchEdit() const { return FSearchEdit; }
  TCleanSpNamesDlg* CleanDialog() const { return FCleanDlg; }

  // The actions.
  void ImportDataActionExecute();
  void ExportDataActionExecute();
  void SaveActionExecute();
  void CopyActionExecute();
  void PasteActionExecute();
  void SelectAllActionExecute();
  void CopyAllToRightActionExecute();
  void CopySelectedToRightActionExecute();
  void CleanSpeciesNamesActionExecute();
  void SearchDownActionExecute() { Search(true); }
  void SearchUpActionExecute() { Search(false); }
  void HelpContentsActionExecute();

  // Cleaning (the cleaning window's events).
  bool ConfirmEditRange();
  void BuildSelectedRows();
  void ApplyCleanFilters();
  void RevertSpeciesNames();
  void CleanDialogDone();
  const std::vector<int>& SelectedRows() const { return FSelectedRows; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void DrawCell(QPainter& p, int col, int row, const QRect& rect);
  void Search(bool Down);
  void FitColumns();

  TSpeciesMapModel FModel;
  std::unique_ptr<TStringCleaner> FCleaner;
  TCleanSpNamesDlg* FCleanDlg = nullptr;
  std::vector<int> FSelectedRows;
  TDrawGrid* FGrid = nullptr;
  QLineEdit* FSearchEdit = nullptr;
  QToolButton* FSearchDownBtn = nullptr;
  QMenuBar* FMenuBar = nullptr;
};

}  // namespace orva
