#pragma once
// The taxa of a data set: one record per taxon with its names, flags and a link to its data, and
// the owning collection with selection queries and sorts.
//
// Names are compared without regard to case for ASCII letters only; every other byte (the bytes
// of UTF-8 letters such as 'ü') is compared as it stands, so "Müller" equals "MüLLER" but not
// "MÜLLER". The same rule holds for lookups, sorts and the name searches of the sequence data.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace orva {

class TLongintList;

class TOtuInfo {
 public:
  std::int32_t Id = -1;  // input position; the column of this taxon in every distance row
  std::string Name;
  std::string GroupName;
  std::string SpeciesName;
  std::string PopulationName;
  bool IsUsed = false;
  bool IsHidden = false;
  // Not owned: the residue characters of a sequence (zero-terminated), or a distance row of
  // doubles indexed by Id.
  void* Data = nullptr;
  // Not owned: the translated residues, a block owned by the active sequence data.
  char* TranslatedData = nullptr;
  bool IsOutgroup = false;

  // Copies every field; Data and TranslatedData as pointers.
  void Assign(const TOtuInfo& source);
};

class TAllOtuInfo {
 public:
  TAllOtuInfo() = default;
  TAllOtuInfo(const TAllOtuInfo&) = delete;
  TAllOtuInfo& operator=(const TAllOtuInfo&) = delete;

  // Creates N empty slots; once only.
  void SetNoOfOtus(int n);
  int NoOfOtus() const { return FNoOfOtus; }

  // "Out of Bounds." for an index at or above the count.
  TOtuInfo* Otu(int index) const;
  void SetOtu(int index, std::unique_ptr<TOtuInfo> otu);

  void GetUsedOtuInfos(std::vector<TOtuInfo*>& list, bool onlyWithGroup) const;
  // Slots of used taxa that are not hidden; 0 when IndexList is null.
  int GetUsedOtuIndices(TLongintList* indexList) const;
  int NoOfUsedOtus() const;
  TOtuInfo* GetOtuInfoByName(const std::string& name) const;
  void Move(int curIndex, int newIndex);
  bool HasOutgroupMembers() const;
  bool HasUsedOutgroupMembers() const;

  void SortByInputOrder();
  void SortByNameAsc();
  void SortByNameDesc();
  void SortByGroupAsc();
  void SortByGroupDesc();
  void SortBySpeciesAsc();
  void SortBySpeciesDesc();
  void SortByPopulationAsc();
  void SortByPopulationDesc();
  void SortByGroupThenName();
  // By the taxon's position in the explorer's view: the sequence explorer's when it exists, else
  // the distance explorer's; without either the order stays.
  void SortByDisplayOrder();

  // The taxa block of a distance data session. Mode 0: one row of NoOfOtus doubles per taxon;
  // Mode 1: each taxon's data as a length-prefixed text.
  void WriteToFile(std::ostream& out, int mode) const;
  // Reads the block written with Mode 0 (Version 1001 on adds species and population names). The
  // distance rows read are owned by this collection.
  void ReadFromFile(std::istream& in, int mode, int version);

  bool IsModified = true;

 private:
  template <class Less>
  void SortSlots(Less less);

  std::vector<std::unique_ptr<TOtuInfo>> FItems;
  int FNoOfOtus = 0;
  std::vector<std::vector<double>> FRows;  // distance rows read by ReadFromFile
};

// Registration of the taxa of the active distance data (set by the distance data while active).
void SetActiveDistanceOtuInfos(TAllOtuInfo* otus);
// The taxa of the active sequence data, else those of the active distance data, else null.
TAllOtuInfo* GetActiveOtuInfos();

// Distinct non-empty group names (case-sensitive).
int CountDistinctGroups(const std::vector<TOtuInfo*>& list);
// Group numbers in order of first appearance (names compared without case); -1 for the first
// taxon without a group and every later taxon not numbered before it.
void AssignGroupIndices(const std::vector<TOtuInfo*>& list, std::vector<int>& groupIndex);

}  // namespace orva
