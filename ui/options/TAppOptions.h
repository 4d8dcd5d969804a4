#pragma once
// The options window of the external tools (MUSCLE, ClustalW, IQ-TREE): the rows of one option
// set in an Option | Setting grid, a tick on optional rows (ticked: left out), in-place editors,
// and Help / Reset / Cancel / OK. Reset answers Retry, on which the manager restores the defaults
// and shows the window again. A view only: edits go to TAppOptionsModel::SetValue.

#include <QDialog>
#include <functional>

#include "analysis/options/MApplinkOptions.h"

class QTableView;

namespace orva {

class TAppOptionsTableModel;
class TPictureButton;

class TAppOptions : public QDialog, public IAppOptionsDialog {
  Q_OBJECT
 public:
  explicit TAppOptions(QWidget* parent = nullptr);

  void SetCaption(const std::string& caption) override;
  void SetHelpContext(int context) override;
  TModalResult ShowModal(TAppOptionsModel& options) override;
  std::string AskSaveFileName(const std::string& proposed, const std::string& folder) override;

  // Tests: called once the window is up, in place of a user.
  void SetScript(std::function<void(TAppOptions&)> script) { FScript = std::move(script); }

  QTableView* Grid() const { return FGrid; }
  TPictureButton* OkButton() const { return FOk; }
  TPictureButton* CancelButton() const { return FCancel; }
  TPictureButton* ResetButton() const { return FReset; }
  TPictureButton* HelpButton() const { return FHelpBtn; }
  int GridRowOf(const std::string& name) const;
  // Columns to their widest text (names at least 100, values at least 200, each + 10), the form
  // to its rows and the button row (its narrowest width).
  void FitFormToGrid();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Column 1 takes the width the name and edge columns leave (at least 50).
  void StretchValueColumn();

  QTableView* FGrid = nullptr;
  TAppOptionsTableModel* FTable = nullptr;
  TPictureButton *FHelpBtn = nullptr, *FReset = nullptr, *FCancel = nullptr, *FOk = nullptr;
  int FHelpContext = 0;
  std::function<void(int)> FHelp;
  std::function<void(TAppOptions&)> FScript;
};

}  // namespace orva
