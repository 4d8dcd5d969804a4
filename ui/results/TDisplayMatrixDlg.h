#pragma once
// The Distance Explorer: one distance-result table (dispatch/MD_DisplayMatrix.h) in the shared
// owner-drawn grid, read cell by cell with nothing stored per cell, with its tool bar and the
// self-drawn main menu. The commands' logic lives in dispatch/MD_DisplayMatrixCommands.h; this
// window shows what it gives. Several windows can be open; each owns its table and display state.

#include <QMainWindow>
#include <memory>
#include <string>

class QAction;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;

namespace orva {

class TD_DisplayMatrix;
class TDrawGrid;
class TVS_DisplayMatrix;
class TZk5MainMenu;

class TDisplayMatrixDlg : public QMainWindow {
  Q_OBJECT
 public:
  explicit TDisplayMatrixDlg(QWidget* parent = nullptr);
  ~TDisplayMatrixDlg() override;

  void SetD_DisplayMatrix(std::shared_ptr<TD_DisplayMatrix> Data);
  void SetVS_DisplayMatrix(std::shared_ptr<TVS_DisplayMatrix> State);
  // The bits of ExportFormatOwn, Csv, Excel and Text: their buttons, and no general export entry.
  void SetExportFormats(int Formats);
  // Opens a new Distance Explorer (owned by the application, freed when closed).
  static TDisplayMatrixDlg* ShowNew(std::shared_ptr<TD_DisplayMatrix> Data, std::shared_ptr<TVS_DisplayMatrix> State,
                                    const QString& Caption, int Formats);

  TD_DisplayMatrix* Data() const { return FData.get(); }
  TVS_DisplayMatrix* State() const { return FState.get(); }
  TDrawGrid* Grid() const { return DataGrid; }
  QString StatusText(int Panel) const;
  // The label of grid row Row as the name column shows it.
  QString GetRowLabel(int Row) const;
  void SizeColumns(bool ValueColumns, bool NameColumn);
  // The first activation's set-up (run once, on the first show).
  void FirstActivation();

  // Menu items and actions, by their design names.
  QAction *ShowTitleItem, *ShowDescriptionItem, *SaveToFileItem, *ShowListofInvalidDistancesItem, *QuitItem;
  QAction *ShowPairNameItem, *SortOriginalItem, *SortByNameItem, *SortGpItem, *ShowTaxaNamesItem, *ShowGpNamesItem,
      *FontItem;
  QAction *AvgAllItem, *WithinGpsAvgItem, *BetweenGpsAvgItem, *NetBetweenGpsAvgItem, *WeightedAvgItem;
  QAction *miGenerateCaption, *HelpContentsItem;
  QAction *UpperRightAction, *LowerLeftAction, *ShowPairNamesAction, *DecPrecisionAction, *IncPrecisionAction,
      *ExportDataAction, *ExportExcelAction, *ExportToCsvAction, *ExportToOrvaAction, *ExportTextAction,
      *ShowCaptionAction;
  QMenu *MainMenu1, *FileMenu, *DisplayMenu, *SortSeqItem, *AverageMenu;
  QToolBar* MainToolBar;

  // The commands (the handlers of the menu and tool bar).
  void FormatSBtnClick(QAction* Sender);
  void DecPrecisionBtnClick();
  void IncPrecisionBtnClick();
  void SortItemClick(QAction* Sender);
  void ShowTaxaNamesItemClick();
  void ShowGpNamesItemClick();
  void ShowPairNameItemClick();
  void ShowTitleItemClick();
  void ShowDescriptionItemClick();
  void AvgAllItemClick();
  TDisplayMatrixDlg* GpsAvgItemClick(QAction* Sender);
  void SaveToFileItemClick(QAction* Sender);
  void OnExportOptionsReceived(const std::vector<std::string>& Values);
  void ShowListofInvalidDistancesItemClick();
  void miGenerateCaptionClick();
  void HelpMenuClick();
  // Opens the page of a help context, or the window's help keyword when it maps to no page.
  bool FormHelp(int HelpContext);

  static constexpr int kWindowHelpContext = 3542;
  inline static const std::string kHelpKeyword = "Distance_Matrix_Explorer.htm";

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void DataGridDrawCell(class QPainter& p, int Col, int Row, const QRect& Rect, bool Selected, bool Focused);
  void UpdatePrecisionActions();
  void UpdateStatus();
  void UpdateStatusBar();
  QAction* AddToolAction(QAction* Action, const QString& Hint);

  std::shared_ptr<TD_DisplayMatrix> FData;
  std::shared_ptr<TVS_DisplayMatrix> FState;
  int FExportFormats;
  TDrawGrid* DataGrid = nullptr;
  TZk5MainMenu* FMenuBar = nullptr;
  QLabel* FStatus[2] = {nullptr, nullptr};
  QToolButton* ExportOrvaBtn = nullptr;
  bool FActivated = false;
};

}  // namespace orva
