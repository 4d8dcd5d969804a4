// The aligners' commands of the alignment explorer, in the least form that keeps the window's
// state right; the aligner work completes them.
#include <QTabWidget>

#include "core/IUserDialogs.h"
#include "ui/alignment/MAlignEditMainForm.h"
#include "ui/alignment/MAlignGrid.h"
#include "ui/alignment/TAlignGridView.h"

namespace orva {
namespace {

TAlignmentRunnerFactory& RunnerFactory() {
  static TAlignmentRunnerFactory factory;
  return factory;
}

// Until an aligner is plugged in, a run cannot start.
class TUnavailableRunner : public IAlignmentRunner {
 public:
  bool Start(TAlignGrid&, bool) override { return false; }
  void Cancel() override {}
};

}  // namespace

TAlignmentRunnerFactory SetAlignmentRunnerFactory(TAlignmentRunnerFactory factory) {
  TAlignmentRunnerFactory previous = std::move(RunnerFactory());
  RunnerFactory() = std::move(factory);
  return previous;
}

std::unique_ptr<IAlignmentRunner> CreateAlignmentRunner(const std::string& aligner) {
  if (RunnerFactory())
    if (auto r = RunnerFactory()(aligner)) return r;
  return std::make_unique<TUnavailableRunner>();
}

void TAlignEditMainForm::AlignSelection(const std::string& aligner, bool codons) {
  if (FAligning) return;
  if (aligner == "ClustalW") {
    if (!FClustalW) return;
    FAligning = true;
    if (!FClustalW->Start(CurrentGrid(), codons)) {
      FAligning = false;
      MessageDlg("ClustalW alignment is not available.", mtInformation, {mbOK});
    }
    return;
  }
  MessageDlg("MUSCLE alignment is not available.", mtInformation, {mbOK});
}

void TAlignEditMainForm::ClustalWDone(bool) {
  FAligning = false;
  if (QAction* a = Action("ActionClustalAlign")) a->setEnabled(true);
  LimitNameColumnWidth(65);
  Repaint();
  ActionList1Update(true);
}

}  // namespace orva
