#pragma once
// The built-in tables of the empirical protein models (generated into MProteinTables.cpp by
// MakeProteinTables.py). Amino acids A R N D C Q E G H I L K M F P S T W Y V; diagonals 0.
// Counts: accepted point mutations (symmetric); Exch: exchangeabilities (symmetric); cpREV's
// Rates: row = present state, column = next state, proportional to exchangeability times the
// target's built-in frequency.

namespace orva::proteintables {

extern const double kDayhoffFreq[20], kJTTFreq[20], kmtREV24Freq[20], kcpREVFreq[20], krtREVFreq[20], kWAGFreq[20],
    kLGFreq[20], kPoissonFreq[20];
extern const double kDayhoffCounts[20][20], kDayhoffExch[20][20];
extern const double kJTTCounts[20][20], kJTTExch[20][20];
extern const double kcpREVRates[20][20];
extern const double kmtREV24Exch[20][20], krtREVExch[20][20], kWAGExch[20][20], kLGExch[20][20], kPoissonExch[20][20];

}  // namespace orva::proteintables
