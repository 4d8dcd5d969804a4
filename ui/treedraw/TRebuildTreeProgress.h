#pragma once
// The phases of a tree redraw turned into one overall percentage.

#include <string>

namespace orva {

class TRebuildTreeProgress {
 public:
  static std::string GetPhaseName(int phase);
  static int GetPhaseWeight(int phase);
  static int GetPhaseStart(int phase);
  void SetPhase(int phase);
  void SetPhasePercent(int percent);
  int Phase() const { return FPhase; }
  int Percent() const { return FPercent; }

 private:
  int FPhase = 0;
  int FPhaseStart = 0;
  int FPhasePercent = 0;
  int FPercent = 0;
};

}  // namespace orva
