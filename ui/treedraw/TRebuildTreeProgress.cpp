/*
 * Maps the progress within one redraw phase onto a single overall percentage, using a table of
 * start values and weights. SetPhase has to come before SetPhasePercent, which adds its share to
 * the start of the current phase.
 */
#include "ui/treedraw/TRebuildTreeProgress.h"

#include <cmath>

namespace orva {

namespace {
struct TPhase {
  const char* Name;
  int Weight;
  int Start;
};
constexpr TPhase kPhases[] = {
    {"Idle", 0, 0},
    {"Calculating position...", 2, 1},
    {"Calculating size...", 2, 2},
    {"Creating metafile...", 3, 4},
    {"Drawing branches...", 40, 7},
    {"Drawing markers...", 1, 47},
    {"Drawing node IDs...", 5, 48},
    {"Drawing divergence times...", 5, 53},
    {"Drawing bootstrap values...", 5, 58},
    {"Drawing data coverage...", 5, 63},
    {"Drawing branch lengths...", 5, 68},
    {"Drawing ancestral states...", 5, 73},
    {"Drawing scale...", 2, 78},
    {"Repainting the canvas...", 20, 79},
};
// A phase outside 0 to 13 is treated as idle, with start and weight 0, so the table is not read
// out of bounds.
const TPhase& PhaseOf(int phase) { return kPhases[phase >= 0 && phase <= 13 ? phase : 0]; }
}  // namespace

std::string TRebuildTreeProgress::GetPhaseName(int phase) { return PhaseOf(phase).Name; }
int TRebuildTreeProgress::GetPhaseWeight(int phase) { return PhaseOf(phase).Weight; }
int TRebuildTreeProgress::GetPhaseStart(int phase) { return PhaseOf(phase).Start; }

void TRebuildTreeProgress::SetPhase(int phase) {
  // Naming the current phase again keeps the progress already made in it.
  if (phase == FPhase) return;
  FPhase = phase;
  FPhasePercent = 0;
  FPhaseStart = FPercent = GetPhaseStart(phase);
}

void TRebuildTreeProgress::SetPhasePercent(int percent) {
  if (percent == FPhasePercent) return;
  FPhasePercent = percent;
  // Half of phase 4, which starts at 7 and weighs 40, gives 7 + 20 = 27.
  FPercent = FPhaseStart + static_cast<int>(std::lround(percent * GetPhaseWeight(FPhase) / 100.0));
}

}  // namespace orva
