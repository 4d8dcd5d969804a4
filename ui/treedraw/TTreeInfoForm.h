#pragma once
// The tree information window: the General memo and the Tree, Branch, Character States and Rates
// grids that the tree explorer fills, with Copy of the selected value and a stay-in-front switch.
// Closing only hides it; the contents stay until the explorer writes new ones.

#include <QPointer>
#include <QWidget>
#include <string>
#include <vector>

#include "analysis/options/MPublishedProperties.h"
#include "ui/treedraw/TTreeInfoFormModel.h"

class QAction;
class QCheckBox;
class QPlainTextEdit;
class QStatusBar;
class QTabWidget;
class QTableWidget;

namespace orva {

class TTreeInfoForm : public QWidget {
  Q_OBJECT
 public:
  explicit TTreeInfoForm(QWidget* owner = nullptr);

  void SetGeneralInfo(const std::vector<std::string>& lines);
  void SetTreeInfoRowCaptions(const std::vector<std::string>& captions);
  void SetTreeInfoValues(const std::vector<std::string>& values);
  void SetBranchInfoRowCaptions(const std::vector<std::string>& captions);
  void SetBranchInfoValues(const std::vector<std::string>& values);
  void SetAncStateRowCaptions(const std::vector<std::string>& captions);
  void SetAncStateValues(const std::vector<std::string>& values);
  void SetAncRateRowCaptions(const std::vector<std::string>& captions);
  void SetAncRateValues(const std::vector<std::string>& values);

  std::string SBL() const { return FModel.SBL(); }
  std::string TreeLength() const { return FModel.TreeLength(); }
  // The read-only properties caption templates name: "SBL" and "TreeLength".
  static const TPublishedProperties<TTreeInfoForm>& Published();
  const TTreeInfoFormModel& Model() const { return FModel; }
  // The text Copy puts on the clipboard.
  const std::string& SelectedText() const { return FSelectedText; }
  TTreeInfoPage ActivePage() const;
  void SetActivePage(TTreeInfoPage page);
  // The explorer's "Show Info" action, unchecked when the window is closed.
  void SetInfoAction(QAction* action) { FInfoAction = action; }

  QCheckBox* StayInFrontCkBx = nullptr;
  QTabWidget* PageControl = nullptr;
  QPlainTextEdit* GeneralMemo = nullptr;
  QTableWidget* TreeInfoGrid = nullptr;
  QTableWidget* BranchInfoGrid = nullptr;
  QTableWidget* AncStateGrid = nullptr;
  QTableWidget* AncRateGrid = nullptr;
  QStatusBar* StatusBar = nullptr;
  QAction* CopyAction = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QTableWidget* GridOf(TTreeInfoPage page) const;
  void FillGrid(TTreeInfoPage page);
  void SetCaptions(TTreeInfoPage page, const std::vector<std::string>& captions);
  void SetValues(TTreeInfoPage page, const std::vector<std::string>& values);
  void UpdateSelectedText();
  void ApplyColumnWidths();
  void ApplyStayInFront();
  void CopyClick();

  TTreeInfoFormModel FModel;
  std::string FSelectedText;
  QPointer<QAction> FInfoAction;
};

}  // namespace orva
