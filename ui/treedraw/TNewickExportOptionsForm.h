#pragma once
// The form shown before a Newick export: which parts of the tree are written. Only the parts the
// tree has can be chosen. Export closes with mrYes (callers test for it), Cancel with mrCancel.

#include <QDialog>

#include "tree/MTreeList.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;

namespace orva {

class TNewickExportOptionsForm : public QDialog {
  Q_OBJECT
 public:
  explicit TNewickExportOptionsForm(QWidget* parent = nullptr);

  // Each switch that is set is offered (checked); the others are shown unchecked and disabled.
  void SetOptions(const TNewickExportOptions& options);
  void GetOptions(TNewickExportOptions& options) const;
  void SaveActionExecute();
  void CancelActionExecute();

  QPushButton* Button2 = nullptr;
  QPushButton* CancelButton = nullptr;
  QAction* SaveAction = nullptr;
  QAction* CancelAction = nullptr;
  QGroupBox* TimetreeGroupBox = nullptr;
  QRadioButton* RelativeTimesButton = nullptr;
  QRadioButton* DivergenceTimesButton = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  QCheckBox* BranchLengthsCheckbox = nullptr;
  QCheckBox* BootstrapValuesCheckbox = nullptr;
  QCheckBox* NodeLabelsCheckbox = nullptr;
  QGroupBox* GroupBox2 = nullptr;
  QCheckBox* GeneDuplicationsCheckbox = nullptr;
  QCheckBox* SpeciationsCheckbox = nullptr;
};

}  // namespace orva
