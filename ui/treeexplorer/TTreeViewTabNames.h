#pragma once
// The captions of the tree explorer's tabs: what the tab bar shows, what a saved session names as
// its tab, and what the action rules compare the selected tab with.

namespace orva {

inline constexpr const char* kOriginalTab = "Original Tree";
inline constexpr const char* kConsensusTab = "Consensus tree";
inline constexpr const char* kBootstrapTab = "Bootstrap tree";
inline constexpr const char* kBootstrapConsensusTab = "Bootstrap consensus tree";
inline constexpr const char* kTimetreeTab = "Timetree";

}  // namespace orva
