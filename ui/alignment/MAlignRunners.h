#pragma once
// What the alignment explorer needs of the two aligners: a runner it owns, started on the
// selection, that tells the window when the run ended. The in-process ClustalW aligner and the
// MUSCLE link plug in here; until they do, the window gets a runner that refuses to start.

#include <functional>
#include <memory>
#include <string>

namespace orva {

class TAlignGrid;

class IAlignmentRunner {
 public:
  virtual ~IAlignmentRunner() = default;
  // Starts aligning the grid's selection (Codons: by codons); false when no run started.
  virtual bool Start(TAlignGrid& grid, bool codons) = 0;
  // Asks a running alignment to stop (the done callback still comes).
  virtual void Cancel() = 0;
  // Called on the main thread when a run ended; Success false for a cancelled or failed run.
  std::function<void(bool success)> OnDone;
};

// Makes the window's runners (tests install fakes); null restores the default.
using TAlignmentRunnerFactory = std::function<std::unique_ptr<IAlignmentRunner>(const std::string& aligner)>;
TAlignmentRunnerFactory SetAlignmentRunnerFactory(TAlignmentRunnerFactory factory);
// A new runner for "ClustalW" or "MUSCLE".
std::unique_ptr<IAlignmentRunner> CreateAlignmentRunner(const std::string& aligner);

// Puts the grid's cursor on residue Residue (0-based, gaps not counted) of row BlockRow (0-based)
// of its selected block, and scrolls it into view (where the runners show a stop codon).
void MoveCursorToBlockResidue(TAlignGrid& grid, int blockRow, int residue);

}  // namespace orva
