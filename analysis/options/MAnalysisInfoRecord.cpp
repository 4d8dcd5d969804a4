/*
 * Writes a run state to a binary session stream and reads it back. Writer and reader go through
 * the same fields in the same order, with blocks that depend on the session version (602, 604, 606
 * and 700), so a change on one side needs its counterpart on the other. The reader collects
 * everything in a temporary record first and moves it into the run state only after the last field
 * has been read. A damaged stream therefore gives false and a reason, and leaves the run state as
 * it was.
 */
#include "analysis/options/MAnalysisInfoRecord.h"

#include <memory>
#include <optional>

#include "analysis/options/MAnalysisInfo.h"
#include "core/EOrvaError.h"
#include "core/MBinaryStream.h"
#include "tree/MCalibrationData.h"
#include "tree/MGroupInfo.h"

namespace orva {

namespace {

// Far above any real taxon name, group line or session text, far below what would hurt.
constexpr std::int32_t kMaxStringBytes = 1 << 24;

// The count comes first, then the values, four bytes each: {5, 7} takes 12 bytes. ReadIntArray
// expects this layout.
void WriteIntArray(TBinaryWriter& w, const std::vector<std::int32_t>& a) {
  w.WriteInt32(static_cast<std::int32_t>(a.size()));
  for (std::int32_t v : a) w.WriteInt32(v);
}

void WriteStrings(TBinaryWriter& w, const TStringList& list) {
  w.WriteInt32(static_cast<std::int32_t>(list.size()));
  for (const std::string& s : list) w.WriteString(s);
}

// Every count passes through here before memory is reserved for it. Negative counts are refused,
// and the stream is asked for the smallest space the items can take: 1000 items of at least 4
// bytes need 4000.
std::int32_t ReadCount(TBinaryReader& r, std::uint64_t minItemSize, const char* what) {
  const std::int32_t n = r.ReadInt32(what);
  if (n < 0) throw EOrvaError(std::string("negative count of ") + what);
  r.RequireItems(n, minItemSize, what);
  return n;
}

std::vector<std::int32_t> ReadIntArray(TBinaryReader& r, const char* what) {
  const std::int32_t n = ReadCount(r, 4, what);
  std::vector<std::int32_t> a(static_cast<size_t>(n));
  for (auto& v : a) v = r.ReadInt32(what);
  return a;
}

TStringList ReadStrings(TBinaryReader& r, const char* what) {
  const std::int32_t n = ReadCount(r, 4, what);  // each text carries at least its length
  TStringList list;
  list.reserve(static_cast<size_t>(n));
  // The limit holds for each text and is 16,777,216 bytes.
  for (std::int32_t i = 0; i < n; ++i) list.push_back(r.ReadString(kMaxStringBytes, what));
  return list;
}

// count is one more than the highest valid ordinal. Callers that pass ctUnknown + 1 or clUnknown +
// 1 rely on the unknown value being the last of its enum.
std::uint8_t ReadKnownOrdinal(TBinaryReader& r, int count, const char* what) {
  const std::uint8_t v = r.ReadByte(what);
  if (v >= count) throw EOrvaError(std::string("the ") + what + " " + std::to_string(v) + " is not a known value");
  return v;
}

// Free and copy routines of an object the run state owns through TForeignOwner.
template <class T>
TForeignOps<T> OwnedOps() {
  return {[](T* p) { delete p; },
          [](const T& source) {
            auto* copy = new T();
            copy->Assign(source);
            return copy;
          }};
}

// What one record holds, read before anything of the run state is touched.
struct TRecord {
  // Blocks that an older version lacks keep these defaults. The owning pointers free what was
  // already read when reading stops halfway.
  bool MergeRates = false;
  TClockType ClockType = ctUnknown;
  TClockLevel ClockLevel = clUnknown;
  TDistTreeDlgOption InitialUsrOperation = dtdoPairwiseDist;
  std::int32_t SiteCoverage = 0;
  std::unique_ptr<TCalibrations> Calibrations;
  // Stays unset when the record has no session strings; the run state then gets an empty list.
  std::optional<TStringList> SessionStrings;
  std::int32_t NoOfSeqs = 0, NoOfSites = 0;
  std::int32_t NoOfStates = 0, NoOfInfoSites = 0, ConstContribute = 0, TvWeight = 0;
  std::int32_t SearchFactor = 0, SearchLevel = 0, NoOfGps = 0;
  std::vector<std::int32_t> GroupIds;
  std::int32_t AuxInt = 0;
  std::vector<std::int32_t> AuxIntArray;
  std::int32_t SubsetOptions = 0;
  TStringList TaxaNames, GroupLines;
  std::unique_ptr<TGroupInfo> Groups;
  std::vector<std::int32_t> SiteIndexes;
  std::int32_t BootReps = 0, NoOfReps = 0, ValidReps = 0;
  std::unique_ptr<TGeneDupsInfo> GeneDups;
  bool HasOutgroups = false;
  std::vector<bool> Outgroups;
};

}  // namespace

void WriteAnalysisInfoRecord(const TAnalysisInfo& info, TBinaryWriter& w, int version) {
  if (version >= 602) {
    w.WriteBool(info.MergeRates);
    // The enums are stored as single bytes, so the order of their constants is part of the file
    // format. Inserting one in the middle would change the meaning of existing sessions.
    w.WriteByte(static_cast<std::uint8_t>(info.ClockType));
    w.WriteByte(static_cast<std::uint8_t>(info.ClockLevel));
    w.WriteByte(static_cast<std::uint8_t>(info.InitialUsrOperation));
    w.WriteInt32(info.SiteCoverage);
    const TCalibrations* cal = info.MyCalibrations.get();
    // No calibration object and an empty one are both written as 0, and the reader expects nothing
    // more after a 0.
    const int count = cal ? cal->GetCount() : 0;
    w.WriteInt32(count);
    if (count > 0 && !cal->WriteToFile(w, version)) throw EOrvaError("The calibrations could not be written.");
  }
  if (version >= 606) {
    const bool strings = !info.MySessionStrings.empty();
    w.WriteBool(strings);
    if (strings) WriteStrings(w, info.MySessionStrings);
  }
  w.WriteInt32(2);  // layout marker: 4-byte subset options
  w.WriteInt32(info.NoOfSeqs);
  w.WriteInt32(info.NoOfSites);
  // Two unused places in the format. The reader skips two values here, so they have to be written.
  w.WriteInt32(0);
  w.WriteInt32(0);
  // Seven plain values whose order here is the order in which the reader takes them.
  for (std::int32_t v : {info.NoOfStates, info.NoOfInfoSites, info.ConstContribute, info.TvWeight, info.SearchFactor,
                         info.SearchLevel, info.NoOfGps})
    w.WriteInt32(v);
  WriteIntArray(w, info.GroupIds);
  w.WriteInt32(info.AuxInt);
  WriteIntArray(w, info.AuxIntArray);
  w.WriteInt32(info.SubsetOptions);
  WriteStrings(w, info.MyTaxaNames);
  TGroupInfo* groups = info.GroupInfo.get();
  WriteStrings(w, groups ? groups->GetGroupLines() : TStringList{});
  WriteIntArray(w, info.SiteIndexes);
  w.WriteInt32(info.BootReps);
  w.WriteInt32(info.NoOfReps);
  w.WriteInt32(info.ValidReps);
  // The flag tells the reader whether a gene duplication record follows.
  if (version >= 604) {
    w.WriteBool(info.GeneDupsInfo != nullptr);
    if (info.GeneDupsInfo) info.GeneDupsInfo->WriteToFile(w);
  }
  if (version >= 700) {
    w.WriteBool(true);
    // Without group information an empty list is written, so the block is present from version 700
    // on in any case.
    const std::vector<bool> flags = groups ? groups->GetOutgroupFlags() : std::vector<bool>{};
    w.WriteInt32(static_cast<std::int32_t>(flags.size()));
    for (bool f : flags) w.WriteBool(f);
  }
}

bool ReadAnalysisInfoRecord(TAnalysisInfo& info, TBinaryReader& r, int version, std::string* why) {
  // Nothing in the run state changes before the whole record has been read and checked.
  TRecord rec;
  try {
    if (version < 601) throw EOrvaError("session version " + std::to_string(version) + " is not supported");
    if (version >= 602) {
      rec.MergeRates = r.ReadBool("merge rates");
      rec.ClockType = static_cast<TClockType>(ReadKnownOrdinal(r, ctUnknown + 1, "clock type"));
      rec.ClockLevel = static_cast<TClockLevel>(ReadKnownOrdinal(r, clUnknown + 1, "clock level"));
      rec.InitialUsrOperation =
          static_cast<TDistTreeDlgOption>(ReadKnownOrdinal(r, kDistTreeDlgOptionCount, "initial operation"));
      rec.SiteCoverage = r.ReadInt32("site coverage");
      const std::int32_t count = ReadCount(r, 1, "calibrations");
      if (count > 0) {
        rec.Calibrations = std::make_unique<TCalibrations>();
        if (!rec.Calibrations->ReadFromFile(r, count, version)) throw EOrvaError("the calibrations are damaged");
      }
    }
    // The version test has to stand first: older sessions have no flag, and reading one would
    // shift every field that follows.
    if (version >= 606 && r.ReadBool("session strings flag")) rec.SessionStrings = ReadStrings(r, "session strings");
    const std::int32_t marker = r.ReadInt32("layout marker");
    if (marker != 1 && marker != 2) throw EOrvaError("unknown layout marker " + std::to_string(marker));
    rec.NoOfSeqs = r.ReadInt32("number of sequences");
    rec.NoOfSites = r.ReadInt32("number of sites");
    r.ReadInt32("unused");
    r.ReadInt32("unused");
    rec.NoOfStates = r.ReadInt32("number of states");
    rec.NoOfInfoSites = r.ReadInt32("number of informative sites");
    rec.ConstContribute = r.ReadInt32("constant contribution");
    rec.TvWeight = r.ReadInt32("transversion weight");
    rec.SearchFactor = r.ReadInt32("search factor");
    rec.SearchLevel = r.ReadInt32("search level");
    rec.NoOfGps = r.ReadInt32("number of groups");
    rec.GroupIds = ReadIntArray(r, "group ids");
    rec.AuxInt = r.ReadInt32("auxiliary value");
    rec.AuxIntArray = ReadIntArray(r, "auxiliary values");
    // The older layout holds only two bytes, low byte first: 0x34 and 0x12 give 0x1234. The upper
    // option bits stay zero.
    if (marker == 1) {
      std::uint8_t low[2];
      r.ReadBytes(low, 2, "subset options");
      rec.SubsetOptions = low[0] | (low[1] << 8);
    } else {
      rec.SubsetOptions = r.ReadInt32("subset options");
    }
    rec.TaxaNames = ReadStrings(r, "taxa names");
    rec.GroupLines = ReadStrings(r, "group lines");
    rec.SiteIndexes = ReadIntArray(r, "site indexes");
    rec.BootReps = r.ReadInt32("bootstrap replicates");
    rec.NoOfReps = r.ReadInt32("number of replicates");
    rec.ValidReps = r.ReadInt32("valid replicates");
    if (version >= 604 && r.ReadBool("gene duplications flag")) {
      rec.GeneDups = std::make_unique<TGeneDupsInfo>();
      if (!rec.GeneDups->ReadFromFile(r)) throw EOrvaError("the gene duplication record is damaged");
    }
    if (version >= 700 && r.ReadBool("outgroup flag")) {
      rec.HasOutgroups = true;
      const std::int32_t t = ReadCount(r, 1, "outgroup flags");
      rec.Outgroups.resize(static_cast<size_t>(t));
      for (std::int32_t i = 0; i < t; ++i) rec.Outgroups[static_cast<size_t>(i)] = r.ReadBool("outgroup flags");
    }
    // The group lines go to a copy of the group information, taken over with the rest.
    if (!rec.GroupLines.empty()) {
      rec.Groups = std::make_unique<TGroupInfo>();
      // Starts from the present group information, so that the lines are applied to what is
      // already there without touching the original.
      if (info.GroupInfo) rec.Groups->Assign(*info.GroupInfo.get());
      rec.Groups->SetGroupNames(rec.GroupLines);
    }
  } catch (const std::exception& e) {
    // The caller may pass null when the reason is of no interest.
    if (why) *why = e.what();
    return false;
  }

  // The whole record was read: the run state takes it over.
  if (version >= 602) {
    info.MergeRates = rec.MergeRates;
    info.ClockType = rec.ClockType;
    info.ClockLevel = rec.ClockLevel;
    info.InitialUsrOperation = rec.InitialUsrOperation;
    info.SiteCoverage = rec.SiteCoverage;
    // A record without calibrations leaves the present ones in place.
    if (rec.Calibrations) {
      info.MyCalibrations.reset(rec.Calibrations.release(), OwnedOps<TCalibrations>());
      info.CalibrationCount = [](const TCalibrations& c) { return c.GetCount(); };
    }
  }
  // From version 606 on the strings are replaced even when the record has none, which empties the
  // list.
  if (version >= 606) info.MySessionStrings = rec.SessionStrings.value_or(TStringList{});
  info.NoOfSeqs = rec.NoOfSeqs;
  info.NoOfSites = rec.NoOfSites;
  info.NoOfStates = rec.NoOfStates;
  info.NoOfInfoSites = rec.NoOfInfoSites;
  info.ConstContribute = rec.ConstContribute;
  info.TvWeight = rec.TvWeight;
  info.SearchFactor = rec.SearchFactor;
  info.SearchLevel = rec.SearchLevel;
  info.NoOfGps = rec.NoOfGps;
  info.GroupIds = std::move(rec.GroupIds);
  info.AuxInt = rec.AuxInt;
  info.AuxIntArray = std::move(rec.AuxIntArray);
  info.SubsetOptions = rec.SubsetOptions;
  info.MyTaxaNames = std::move(rec.TaxaNames);
  // release hands the object to the run state, whose Free routine then deletes it.
  if (rec.Groups) info.GroupInfo.reset(rec.Groups.release(), OwnedOps<TGroupInfo>());
  info.SiteIndexes = std::move(rec.SiteIndexes);
  info.BootReps = rec.BootReps;
  info.NoOfReps = rec.NoOfReps;
  info.ValidReps = rec.ValidReps;
  if (rec.GeneDups) info.GeneDupsInfo = std::move(rec.GeneDups);
  if (rec.HasOutgroups) {
    // Flags without group lines have no group information to land in: they get one over the
    // record's taxa, so that a session read and written again keeps its outgroup.
    const bool noTaxa = !info.GroupInfo || info.GroupInfo.get()->NumTaxa() == 0;
    // Flags belong to taxa by position, so this is done only when there is one flag for each name:
    // 5 flags with 4 names build nothing.
    if (noTaxa && !rec.Outgroups.empty() && rec.Outgroups.size() == info.MyTaxaNames.size()) {
      TTreeList taxa;
      // A temporary tree that serves only to carry the taxon names into the new group information.
      auto tree = std::make_unique<TTreeData>(static_cast<int>(rec.Outgroups.size()), false, false, false);
      taxa.Add(tree);
      for (std::size_t i = 0; i < info.MyTaxaNames.size(); ++i) taxa.SetOTUName(static_cast<int>(i), info.MyTaxaNames[i]);
      TGroupInfo source(&taxa);
      if (TGroupInfo* old = info.GroupInfo.get()) {
        // The old object is about to be replaced, so its group lines are carried over first.
        const TStringList lines = old->GetGroupLines();
        if (!lines.empty()) source.SetGroupNames(lines);
      }
      // The run state deletes what it owns, so it gets an object made with new; source is a local
      // and cannot be handed over.
      auto groups = std::make_unique<TGroupInfo>();
      groups->Assign(source);
      info.GroupInfo.reset(groups.release(), OwnedOps<TGroupInfo>());
    }
    if (TGroupInfo* groups = info.GroupInfo.get()) {
      const size_t known = groups->GetOutgroupFlags().size();
      // Stops at the shorter of the two lists: 3 flags for 5 taxa set the first three and leave
      // the rest.
      for (size_t i = 0; i < rec.Outgroups.size() && i < known; ++i)
        groups->SetIsOutgroup(static_cast<int>(i), rec.Outgroups[i]);
    }
    // The list of used taxa is emptied because its entries date from before the read. The accessor
    // table is kept, and the names are now those in MyTaxaNames.
    info.SetMyUsedOtuInfos({}, info.OtuInfoAccess, false);
  }
  return true;
}

}  // namespace orva
