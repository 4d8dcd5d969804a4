#pragma once
// The run state's record inside tree sessions: clock settings, the first operation, calibrations,
// sizes, taxa, groups, replicates, gene duplications and outgroups, written field by field for a
// session version (1001 today) and read back for any version from 601 on, each version's missing
// items skipped.
//
// Reading checks everything the file says (ordinals against their enumerations, every count and
// length against the bytes that remain) and reads into a fresh record: the run state changes only
// when the whole record was read. A bad record answers false with the reason.

#include <string>

namespace orva {

class TAnalysisInfo;
class TBinaryReader;
class TBinaryWriter;

inline constexpr int kCurrentSessionVersion = 1001;

void WriteAnalysisInfoRecord(const TAnalysisInfo& info, TBinaryWriter& w, int version);
bool ReadAnalysisInfoRecord(TAnalysisInfo& info, TBinaryReader& r, int version, std::string* why = nullptr);

}  // namespace orva
