#pragma once
// Constants and types that the whole program shares: run-mode flags, the motif-search result
// record, common enumerations and growable array types.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace orva {

// Run-mode flags, all false at start. Written from the main thread (command handling, the mode
// picker, the dispatcher); analysis threads only read them.
inline std::atomic<bool> IsSessionTest{false};  // the program runs its session self-test
inline std::atomic<bool> IsDeveloper{false};    // developer-only choices are offered
inline std::atomic<bool> IsNevrixMode{false};   // set by the dispatcher for a ppNevrix request
inline std::atomic<bool> IsPrototyper{false};   // analysis-option files are built without data

// One match of the motif search.
class TSearchResult {
 public:
  int32_t Site = 0;      // site where the match starts
  int32_t Sequence = 0;  // index of the sequence
  int32_t EndSite = 0;   // site after the last matched site (start + matched length, gaps included)
  std::string Query;     // the motif searched for
  std::string Match;     // matched residues without gaps, "?" for each mismatch
  std::string Raw;       // the sequence text covered, gaps included
};

enum TReltimeVarianceMethod { rvmNone, rvmBootstrap, rvmRates, rvmSampling, rvmRatesAndSampling };
enum TTreeStyle { tsTraditional, tsRadiation, tsCircle };
enum TBranchStyle { bsRectangular, bsCurved, bsStraight };
enum TBranchInfoPosition { bipAutomatic, bipAboveBranch, bipBelowBranch };
enum TClockType { ctGlobal, ctLocal, ctUnknown };
enum TClockLevel { clNoStdErr, clOneStdErr, clTwoStdErr, clThreeStdErr, clUnknown };

struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;
  bool operator==(const TPoint&) const = default;
};

struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  bool operator==(const TRect&) const = default;
};

using TIntArray = std::vector<int32_t>;
using ArrayOfInteger = std::vector<int32_t>;
using T2DArrayOfInteger = std::vector<std::vector<int32_t>>;
using T2dArrayOfLongInt = std::vector<std::vector<int32_t>>;
using ArrayOfDouble = std::vector<double>;
// The old extended-precision arrays compute in double.
using ArrayOfExtended = std::vector<double>;
using T2DExtArray = std::vector<std::vector<double>>;
using TBoolArray = std::vector<bool>;
using TArrayOfString = std::vector<std::string>;
using T2DStringArray = std::vector<std::vector<std::string>>;
using TPointArray = std::vector<TPoint>;

}  // namespace orva
