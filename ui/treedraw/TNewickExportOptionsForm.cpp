/*
 * Lets the user choose which parts of a tree go into a Newick export. The caller passes the
 * available parts to SetOptions, runs the dialog, and after mrYes reads the choice back with
 * GetOptions. The same options record serves both directions: on the way in a switch means that a
 * part is available, on the way out that it is wanted. The enabled state of the timetree group is
 * part of that state, since GetOptions relies on it.
 */
#include "ui/treedraw/TNewickExportOptionsForm.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/IUserDialogs.h"

namespace orva {

TNewickExportOptionsForm::TNewickExportOptionsForm(QWidget* parent) : QDialog(parent) {
  setObjectName("NewickExportOptionsForm");
  setWindowTitle("Newick Export Options");
  auto named = [](QObject* o, const char* name) { o->setObjectName(name); };
  TimetreeGroupBox = new QGroupBox("Timetree", this);
  named(TimetreeGroupBox, "TimetreeGroupBox");
  // Sharing the group box as parent makes the two radio buttons exclusive, so at most one kind of
  // time is chosen.
  RelativeTimesButton = new QRadioButton("Relative Times", TimetreeGroupBox);
  DivergenceTimesButton = new QRadioButton("Divergence Times", TimetreeGroupBox);
  auto* times = new QVBoxLayout(TimetreeGroupBox);
  times->addWidget(RelativeTimesButton);
  times->addWidget(DivergenceTimesButton);

  GroupBox1 = new QGroupBox("General", this);
  named(GroupBox1, "GroupBox1");
  BranchLengthsCheckbox = new QCheckBox("Branch &Lengths", GroupBox1);
  named(BranchLengthsCheckbox, "BranchLengthsCheckbox");
  BootstrapValuesCheckbox = new QCheckBox("Bootstrap &Values", GroupBox1);
  named(BootstrapValuesCheckbox, "BootstrapValuesCheckbox");
  NodeLabelsCheckbox = new QCheckBox("&Node Labels", GroupBox1);
  named(NodeLabelsCheckbox, "NodeLabelsCheckbox");
  auto* general = new QVBoxLayout(GroupBox1);
  for (QCheckBox* c : {BranchLengthsCheckbox, BootstrapValuesCheckbox, NodeLabelsCheckbox}) general->addWidget(c);

  GroupBox2 = new QGroupBox("Gene Tree", this);
  named(GroupBox2, "GroupBox2");
  GeneDuplicationsCheckbox = new QCheckBox("&Gene Duplications", GroupBox2);
  named(GeneDuplicationsCheckbox, "GeneDuplicationsCheckbox");
  SpeciationsCheckbox = new QCheckBox("S&peciations", GroupBox2);
  named(SpeciationsCheckbox, "SpeciationsCheckbox");
  auto* gene = new QVBoxLayout(GroupBox2);
  gene->addWidget(GeneDuplicationsCheckbox);
  gene->addWidget(SpeciationsCheckbox);

  SaveAction = new QAction("&Export", this);
  named(SaveAction, "SaveAction");
  SaveAction->setToolTip("Execute the save operation");
  CancelAction = new QAction("&Cancel", this);
  named(CancelAction, "CancelAction");
  CancelAction->setToolTip("Close this window without exporting the newick file");
  // Text and tooltip are copied once from the action; changing the action later does not update
  // the button.
  Button2 = new QPushButton(SaveAction->text(), this);
  named(Button2, "Button2");
  Button2->setToolTip(SaveAction->toolTip());
  Button2->setDefault(true);
  CancelButton = new QPushButton(CancelAction->text(), this);
  named(CancelButton, "CancelButton");
  CancelButton->setToolTip(CancelAction->toolTip());
  // A click runs the action, and the action calls the method that closes the form, so both routes
  // end the same way.
  connect(Button2, &QPushButton::clicked, SaveAction, &QAction::trigger);
  connect(CancelButton, &QPushButton::clicked, CancelAction, &QAction::trigger);
  connect(SaveAction, &QAction::triggered, this, [this] { SaveActionExecute(); });
  connect(CancelAction, &QAction::triggered, this, [this] { CancelActionExecute(); });

  auto* layout = new QVBoxLayout(this);
  auto* groups = new QHBoxLayout;
  groups->addWidget(GroupBox1);
  groups->addWidget(GroupBox2);
  layout->addLayout(groups);
  layout->addWidget(TimetreeGroupBox);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Button2);
  buttons->addWidget(CancelButton);
  layout->addLayout(buttons);
}

void TNewickExportOptionsForm::SetOptions(const TNewickExportOptions& options) {
  const std::pair<QCheckBox*, bool> boxes[] = {{BranchLengthsCheckbox, options.BranchLengths},
                                               {BootstrapValuesCheckbox, options.BootstrapValues},
                                               {NodeLabelsCheckbox, options.NodeLabels},
                                               {GeneDuplicationsCheckbox, options.GeneDuplications},
                                               {SpeciationsCheckbox, options.Speciations}};
  for (const auto& [box, on] : boxes) {
    box->setChecked(on);
    // A part the tree lacks is both cleared and locked, which is why GetOptions can read the check
    // marks alone and still report it as false.
    box->setEnabled(on);
  }
  // RelativeTimes alone decides whether the whole timetree group can be used.
  TimetreeGroupBox->setEnabled(options.RelativeTimes);
  // Undoes the lock that an earlier call without divergence times may have left on the button.
  DivergenceTimesButton->setEnabled(true);
  // Divergence times are preselected when available, with relative times still open to choice.
  // Otherwise relative times are selected and the other button is locked.
  if (options.DivergenceTimes) {
    DivergenceTimesButton->setChecked(true);
  } else {
    RelativeTimesButton->setChecked(true);
    DivergenceTimesButton->setEnabled(false);
  }
}

// Overwrites just the seven switches shown here. If both time switches went in as true and the
// user changed nothing, RelativeTimes comes back false and DivergenceTimes true.
void TNewickExportOptionsForm::GetOptions(TNewickExportOptions& options) const {
  options.BranchLengths = BranchLengthsCheckbox->isChecked();
  options.BootstrapValues = BootstrapValuesCheckbox->isChecked();
  options.NodeLabels = NodeLabelsCheckbox->isChecked();
  options.GeneDuplications = GeneDuplicationsCheckbox->isChecked();
  options.Speciations = SpeciationsCheckbox->isChecked();
  // SetOptions selects a radio button even when the group is disabled, so the group state has to
  // be tested too, or a tree without times would report one.
  const bool timetree = TimetreeGroupBox->isEnabled();
  options.RelativeTimes = timetree && RelativeTimesButton->isChecked();
  options.DivergenceTimes = timetree && DivergenceTimesButton->isChecked();
}

void TNewickExportOptionsForm::SaveActionExecute() { done(mrYes); }

void TNewickExportOptionsForm::CancelActionExecute() { done(mrCancel); }

}  // namespace orva
