#pragma once
// ": Genes/Domain Organization": the genes and domains of the active sequence data and the
// independent sites, chosen for analyses and edited on the "Define/Edit/Select" page, and the
// one-letter site labels typed on the "Site Labels" page. A thin window over TGeneDomainList:
// every change is made at once on the data's records and site map; there is no Cancel.

#include <QDialog>
#include <memory>
#include <string>

#include "dispatch/MGeneDomainList.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPainter;
class QSlider;
class QTabWidget;
class QToolBar;
class QToolButton;

namespace orva {

class TD_InputSeqData;
class TDomainInfo;
class TDrawGrid;
class TGenesDomainsPropertiesEditor;
class TGridColumnResizer;
class TPictureButton;
struct TGridDrawState;

class TGeneDomainDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TGeneDomainDlg(TD_InputSeqData& data, QWidget* parent = nullptr);
  ~TGeneDomainDlg() override;

  // The editor the sequence explorer hands over (not owned); records are edited in it.
  void SetPropertiesEditor(TGenesDomainsPropertiesEditor* editor) { FPropertiesEditor = editor; }
  // Fills the dialog from the data once; a call while one runs does nothing.
  void InitFromActiveData();
  TGeneDomainList& List() { return FList; }
  // Whether this dialog was made for Data as it stands (its records and site map).
  bool IsDialogOf(const TD_InputSeqData* data) const;
  // A record the caller made and marked (a gene's domain lands after that gene's domains), and
  // taking one out without touching the site map; both refresh the grid.
  TDomainInfo* AddDomainInfo(std::unique_ptr<TDomainInfo> record);
  std::unique_ptr<TDomainInfo> RemoveDomainInfo(TDomainInfo* record);
  // Shows a site (0-based) on the Site Labels page: track bar, both grids, the texts below.
  void GoToSite(int site);
  int CurrentSite() const { return FCurrentSite; }
  // Enables the actions for the selected row.
  void ActionList1Update();
  // The record commands as the tool bar and menus run them.
  void AddGene(bool insert);
  void AddDomain(bool insert);
  void AddDomainToGene();
  void DeleteSelected();
  bool EditRecord(TDomainInfo& record);
  // Closing is refused while nothing is used.
  bool FormCloseQuery();
  void done(int result) override;

  QTabWidget* PageControl1 = nullptr;
  QWidget *GTreeTabSheet = nullptr, *SiteLabelsTabSheet = nullptr;
  TDrawGrid* GenesDomainsDrawGrid = nullptr;
  QToolBar* ToolBar1 = nullptr;
  QToolButton *ToolButton1 = nullptr, *ToolButton2 = nullptr, *ToolButton3 = nullptr;
  QMenu *GenesPopupMenu = nullptr, *DomainsPopupMenu = nullptr, *GridPopupMenu = nullptr;
  QAction *ActionAddGene = nullptr, *ActionAddDomain = nullptr, *InsertGeneAction = nullptr,
          *InsertDomainAction = nullptr, *AddDomainToGeneAction = nullptr, *DeleteAction = nullptr;
  QSlider* GenomeTrackBar = nullptr;
  TDrawGrid* SiteLabelGrid = nullptr;
  TDrawGrid* SeqGrid = nullptr;
  QLineEdit* SiteNumEdit = nullptr;
  QLabel* GeneDomainNameSText = nullptr;
  TPictureButton *HelpBtn = nullptr, *OkBtn = nullptr;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildActions();
  QWidget* BuildGenesPage();
  QWidget* BuildSiteLabelsPage();
  void DrawRecordCell(QPainter& p, int col, int row, const QRect& rect, const TGridDrawState& state);
  void DrawSeqCell(QPainter& p, int col, int row, const QRect& rect);
  void DrawSiteLabelCell(QPainter& p, int col, const QRect& rect);
  void GridMouseUp(int col, int row, const QPoint& offset);
  bool SiteLabelKey(QKeyEvent& event);
  void PageChanged(int page);
  void RefreshGrid();
  // The last column of the records grid reaches the grid's right edge.
  void FitLastColumn();
  int SelectedRow() const;
  void ShowCommandMessage(const std::string& message);
  TGeneDomainList::TRecordEditor RecordEditor();

  TD_InputSeqData& FData;
  TGeneDomainList FList;
  TGenesDomainsPropertiesEditor* FPropertiesEditor = nullptr;
  std::unique_ptr<TGridColumnResizer> FResizer;
  int FLastColumnWidth = 0;  // as fitted to its sample text
  int FCurrentSite = 0;
  int FCurrentSeqRow = 0;
  bool FInInit = false;
  bool FInGoToSite = false;
  bool FSyncingScroll = false;
};

}  // namespace orva
