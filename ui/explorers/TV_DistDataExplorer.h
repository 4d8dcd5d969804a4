#pragma once
// The distance data viewer: the active distance matrix in the shared owner-drawn grid, a tick box
// before each taxon, the lower triangle of distances, menus to sort and move taxa, show group
// names, change the font and the decimals, compute overall and group means, export the matrix and
// save a data session. The rules and texts live in dispatch/MVS_DistDataExplorer.h; this window
// shows what they give. One viewer per opened distance data set; closing it only hides it.

#include <QMainWindow>
#include <QPixmap>
#include <functional>
#include <string>
#include <vector>

#include "dispatch/MD_DisplayMatrixCommands.h"

class QAction;
class QLabel;
class QMenu;
class QSpinBox;
class QToolBar;

namespace orva {

class TD_InputDistdata;
class TDisplayMatrixDlg;
class TDrawGrid;
class TVS_DistDataExplorer;

class TV_DistDataExplorer : public QMainWindow {
  Q_OBJECT
 public:
  TV_DistDataExplorer(TD_InputDistdata& data, TVS_DistDataExplorer& state, QWidget* parent = nullptr);
  ~TV_DistDataExplorer() override;

  // The loader's set-up; a failure is raised again with the window's name.
  void Initialize();
  // After the taxa changed (their change flag set): display list, grid size, name column.
  void ApplyOtuChanges();
  // The state read from a data session, applied to the menus and the grid.
  void ApplyToExplorer();
  // The export page (Sender: a format button presets its format; anything else none).
  void FileSaveToFileItemClick(QAction* sender);
  void ExportOptionsReceived(const std::vector<std::string>& values);
  void AdjustNameColumnWidth();
  void ComputeIntegerPartWidth();
  void DecPrecisionClick();
  void IncPrecisionClick();
  void ShowOnlySelectedClick();
  void SortClick(QAction* sender);
  void GroupNamesClick();
  void ChangeFontClick();
  void OverallClick();
  void SaveSessionClick();
  void EditTaxaGroupsClick();
  // Opens the page of a help context, or the window's help keyword when no page is known.
  void FormHelp(int helpContext);
  // Used flag of the taxon of grid row Row (a click inside its box).
  void ToggleUsed(int row);
  // A row dragged from one grid row to another.
  void MoveRow(int from, int to);

  TD_InputDistdata& Data() const { return FData; }
  // The data shown are still the active ones (data closed without new ones leave the window
  // with nothing to show: it stops painting and ignores commands).
  bool IsShowingActiveData() const;
  TVS_DistDataExplorer& State() const { return FState; }
  TDrawGrid* Grid() const { return DataGrid; }
  QString StatusText() const;
  // The text of a grid cell as drawn.
  QString CellText(int col, int row) const;
  const QPixmap& UsedBitmap() const { return FUsedBitmap; }

  bool DataSubsetChanged = false;
  bool ViewChanged = false;

  // The font dialog; tests replace it (true when a font was chosen).
  static std::function<bool(QFont& font, QWidget* parent)> ChooseFont;

  QAction *FileSelectEditTaxaGroupsItem, *SaveSession, *SaveToFileItem, *FileQuitViewerItem;
  QAction *DispSelTaxaItem, *DispAsInInputFileItem, *DispSortAlphaItem, *DispSortGpItem, *DispGpNamesItem,
      *DispChangeFontItem;
  QAction *AvgAllItem, *WithinGpsAvgItem, *BetweenGpsAvgItem, *NetBetweenGpsAvgItem, *MenuItem2;
  QAction *EditTaxaGroupsSBtn, *DecPrecisionSBtn, *IncPrecisionSBtn, *ExportDataSBtn, *ExportXLTBtn, *ExportCSVTBtn,
      *ExportORVATBtn, *ExportTextTBtn;
  QMenu *MainMenu1, *FileMenu, *DisplayMenu, *SortTaxaSubmenu, *AverageMenu, *HelpMenu;
  QToolBar* MainToolBar;
  QSpinBox* SpinEdit1;

  static constexpr int kWindowHelpContext = 3538;
  inline static const std::string kHelpKeyword = "Distance_Data_Explorer.htm";

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void DataGridDrawCell(QPainter& p, int col, int row, const QRect& rect, bool focused);
  void ApplyActionState();
  void SizeGrid();
  void ResetCellSizes();
  void UpdateStatus();
  // After a paint: the data columns grow to the widest text drawn.
  void GrowColumns();

  TD_InputDistdata& FData;
  TVS_DistDataExplorer& FState;
  TDrawGrid* DataGrid = nullptr;
  QLabel* FStatus = nullptr;
  QPixmap FUsedBitmap, FUnusedBitmap;
  int FWidestDrawn = 0;
  int FWidestLength = 0;  // characters of the widest text measured in this paint
  bool FGrowQueued = false;
  int FPressCol = -1, FPressRow = -1;
};

// The group means of Kind ('T' within, 'U' between, 'V' net between) of the active distance data
// in a new Distance Explorer; errors shown (help context 4523), nothing opened. Null then, and for
// another character.
TDisplayMatrixDlg* ShowInputDistGroupAverages(char kind);

}  // namespace orva
