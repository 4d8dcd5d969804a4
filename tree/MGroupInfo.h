#pragma once
// Keeps an analysis's assignment of taxa to groups, above all its outgroup, in step in three
// places: the group lines taxon=group, the outgroup flags of the taxa in the analysis's tree list
// and the group fields of its taxon records. The group "outgroup" (any letter case) marks an
// outgroup taxon. Groups files are plain text, one taxon=group line per taxon.

#include <memory>
#include <string>
#include <vector>

#include "core/MStringUtils.h"

namespace orva {

class TTreeList;

// What the group bookkeeping reads and writes of a taxon record.
struct TGroupTaxon {
  std::string Name;
  std::string GroupName;
  bool IsOutgroup = false;
};

class TGroupInfo {
 public:
  explicit TGroupInfo(TTreeList* treeList = nullptr);
  ~TGroupInfo();

  void SetTreeList(TTreeList* treeList) { FTreeList = treeList; }
  TTreeList* TreeList() const { return FTreeList; }
  // The taxon records (not owned; may be null). Record i is taxon i of the tree list.
  void SetOtuInfos(std::vector<TGroupTaxon>* records) { FRecords = records; }
  std::vector<TGroupTaxon>* OtuInfos() const { return FRecords; }

  // The tree list becomes a copy of Source's (made here when there is none; none when Source
  // has none), the group lines a copy, and the records the same list as Source's.
  void Assign(const TGroupInfo& source);

  int NumTaxa() const;
  bool IsOutgroup(int index) const;
  std::vector<bool> GetOutgroupFlags() const;
  void SetIsOutgroup(int index, bool flag);
  void ClearOutgroup();
  // Raises when the tree list has no taxon of one of the names.
  void SetOutgroupTaxa(const std::vector<std::string>& names);
  void ApplyOutgroupToTreeList();
  void SetGroupNames(const TStringList& lines);
  // The group lines brought up to date from the outgroup flags.
  const TStringList& GetGroupLines();
  // Reads a groups file and marks its outgroup taxa in the tree list. A bad line raises; the
  // taxa before it stay marked.
  void LoadFromFile(const std::string& fileName);

 private:
  bool TreeListHasTaxa() const;
  void SetLine(const std::string& name, bool outgroup);

  TTreeList* FTreeList = nullptr;
  std::unique_ptr<TTreeList> FOwnedTreeList;
  std::vector<TGroupTaxon>* FRecords = nullptr;
  TStringList FGroupLines;
};

}  // namespace orva
