// The aligners' commands of the alignment explorer, in the least form that keeps the window's
// state right; the aligner work completes them.
#include <QTabWidget>

#include "core/IUserDialogs.h"
#include "core/OrvaConsts.h"
#include "ui/alignment/MAlignEditMainForm.h"
#include "ui/alignment/MAlignGrid.h"
#include "ui/alignment/MClustalRunner.h"
#include "ui/alignment/MMuscleRunner.h"
#include "ui/alignment/TAlignGridView.h"

namespace orva {
namespace {

// The function-local static is built on first use, so the factory exists even when another file's
// static initializer sets it.
TAlignmentRunnerFactory& RunnerFactory() {
  static TAlignmentRunnerFactory factory;
  return factory;
}

// Until an aligner is plugged in, a run cannot start.
class TUnavailableRunner : public IAlignmentRunner {
 public:
  explicit TUnavailableRunner(std::string aligner) : FAligner(std::move(aligner)) {}
  bool Start(TAlignGrid&, bool) override {
    MessageDlg(FAligner + " alignment is not available.", mtInformation, {mbOK});
    return false;
  }
  void Cancel() override {}

 private:
  std::string FAligner;
};

}  // namespace

// Returns the factory it replaces, so a caller that swaps one in for a while can put the old one
// back afterwards.
TAlignmentRunnerFactory SetAlignmentRunnerFactory(TAlignmentRunnerFactory factory) {
  TAlignmentRunnerFactory previous = std::move(RunnerFactory());
  RunnerFactory() = std::move(factory);
  return previous;
}

// The installed factory is asked first and may return null to pass on a name. Then the two
// built-in names are tried, and any other name gets a runner whose Start shows a message and
// returns false, so the result is never null.
std::unique_ptr<IAlignmentRunner> CreateAlignmentRunner(const std::string& aligner) {
  if (RunnerFactory())
    if (auto r = RunnerFactory()(aligner)) return r;
  if (aligner == "MUSCLE") return std::make_unique<TMuscleAlignmentRunner>();
  if (aligner == "ClustalW") return std::make_unique<TClustalAlignmentRunner>();
  return std::make_unique<TUnavailableRunner>(aligner);
}

// blockRow counts from the first selected sequence, and residue counts from zero over non-gap
// characters, starting at the block's first site. With s1 = 3, text "AC-GT" and residue 1, the
// scan starts at index 2, skips the gap, passes G and stops at T, index 4.
void MoveCursorToBlockResidue(TAlignGrid& grid, int blockRow, int residue) {
  int s1 = 0, s2 = 0, r1 = 0, r2 = 0;
  grid.GetSelectedSites(s1, s2);
  grid.GetSelectedSeqs(r1, r2);
  const TSequence* seq = grid.Sequence(r1 + blockRow);
  if (!seq || s1 < 1) return;
  const std::string& text = seq->SeqData();
  int site = s1 - 1;
  for (int seen = 0; site < static_cast<int>(text.size()); ++site)
    if (text[static_cast<std::size_t>(site)] != '-' && seen++ == residue) break;
  // The row has too few residues from the block's start on, so the cursor stays where it was.
  if (site >= static_cast<int>(text.size())) return;
  const int row = r1 + blockRow + TAlignGrid::FixedRows, col = site + grid.GetFixedCols();
  grid.SetRow(row);
  grid.SetCol(col);
  // Scrolls only when the cell is out of view, and then roughly centres it: column 50 with 20
  // visible columns gives left column 40.
  if (col < grid.LeftCol() || col >= grid.LeftCol() + std::max(1, grid.VisibleColCount()))
    grid.SetLeftCol(std::max(grid.GetFixedCols(), col - std::max(1, grid.VisibleColCount()) / 2));
  if (row < grid.TopRow() || row >= grid.TopRow() + std::max(1, grid.VisibleRowCount()))
    grid.SetTopRow(std::max(TAlignGrid::FixedRows, row - std::max(1, grid.VisibleRowCount()) / 2));
}

bool TAlignEditMainForm::CheckAlignSelection(const std::string& tooFewMessage) {
  TAlignGrid& grid = CurrentGrid();
  // Zero counts turn RestoreAlignCursor into a no-op, so the cursor is put back only after a run
  // that went through "Select all" below.
  FCursorResidues = FCursorGaps = FCursorRow = 0;
  if (!grid.IsBlockSelected() && !grid.IsSeqSelected()) {
    if (MessageDlg("Nothing selected for alignment. Select all?", mtConfirmation, {mbOK, mbCancel}) != mrOk) return false;
    RecordAlignCursor();
    grid.SelectAll();
  }
  if (grid.GetSelectedSeqCount() < 2) {
    MessageDlg(tooFewMessage, mtInformation, {mbOK});
    return false;
  }
  if (!grid.CanAlignSelection()) {
    MessageDlg("Alignable data not found. Cannot align only indels", mtInformation, {mbOK});
    return false;
  }
  return true;
}

// Stores the cursor as residues and gaps up to and including its site, because alignment moves
// columns but keeps residue order. In "A-CG" with the cursor on C this gives 2 residues and 1 gap.
void TAlignEditMainForm::RecordAlignCursor() {
  TAlignGrid& grid = CurrentGrid();
  const int row = grid.Row() - 1;
  const TSequence* seq = grid.Sequence(row);
  if (!seq) return;
  const std::string& text = seq->SeqData();
  for (int site = 1; site <= grid.Col() - grid.GetFixedCols() + 1 && site <= static_cast<int>(text.size()); ++site)
    (text[static_cast<std::size_t>(site - 1)] == '-' ? FCursorGaps : FCursorResidues)++;
  FCursorRow = grid.Row();
  FCursorLeftCol = grid.LeftCol();
  FCursorTopRow = grid.TopRow();
}

// Finds the same residue again by counting. If "A-CG" became "A--CG", 2 residues are reached after
// 4 sites, so the cursor lands on C again. A cursor that stood on a gap goes to the last residue
// before it.
void TAlignEditMainForm::RestoreAlignCursor() {
  if (FCursorResidues <= 0 || FCursorRow <= 0) return;
  TAlignGrid& grid = CurrentGrid();
  const TSequence* seq = grid.Sequence(FCursorRow - 1);
  if (!seq) return;
  const std::string& text = seq->SeqData();
  int site = 0, residues = 0;
  while (site < static_cast<int>(text.size()) && residues < FCursorResidues)
    if (text[static_cast<std::size_t>(site++)] != '-') ++residues;
  const int col = site + grid.GetFixedCols() - 1;
  grid.SetRow(FCursorRow);
  grid.SetCol(col);
  // The old column was residues + gaps + fixed columns - 1, so the view shifts by as much as the
  // cursor did and the residue keeps its place on screen.
  grid.SetLeftCol(std::max(grid.GetFixedCols(), col + FCursorLeftCol - FCursorResidues - FCursorGaps - grid.GetFixedCols() + 1));
  grid.SetTopRow(FCursorTopRow);
}

void TAlignEditMainForm::AlignSelection(const std::string& aligner, bool codons) {
  if (FAligning) return;
  if (aligner == "ClustalW") {
    if (!FClustalW) return;
    if (!CheckAlignSelection("You need to have more than one sequence selected for alignment.")) return;
    ActionSetupClustalExecute(codons);
    return;
  }
  if (!FMuscle) return;
  // Prototype mode has no data to check: MUSCLE's options are reviewed alone.
  if (!IsPrototyper && !CheckAlignSelection("At least two sequences need to be selected for alignment.")) return;
  // Set before Start, so that a completion handler running inside Start is not overwritten. A
  // refused start must undo both steps, or the window would stay disabled.
  FAligning = true;
  setEnabled(false);
  if (!FMuscle->Start(CurrentGrid(), codons)) {
    FAligning = false;
    setEnabled(true);
  }
}

// Does not check the selection itself; AlignSelection does that before calling here.
void TAlignEditMainForm::ActionSetupClustalExecute(bool codons) {
  if (FAligning || !FClustalW) return;
  FRunClustal = false;
  FAligning = true;
  setEnabled(false);
  if (!FClustalW->Start(CurrentGrid(), codons)) {
    FAligning = false;
    setEnabled(true);
  }
}

// The cursor is restored only after success, but the window is unlocked either way.
void TAlignEditMainForm::MuscleDone(bool success) {
  FAligning = false;
  setEnabled(true);
  if (success) RestoreAlignCursor();
  LimitNameColumnWidth(65);
  Repaint();
  ActionList1Update(true);
}

void TAlignEditMainForm::ClustalWDone(bool success) {
  FAligning = false;
  setEnabled(true);
  if (success) RestoreAlignCursor();
  if (QAction* a = Action("ActionClustalAlign")) a->setEnabled(true);
  LimitNameColumnWidth(65);
  Repaint();
  ActionList1Update(true);
}

}  // namespace orva
