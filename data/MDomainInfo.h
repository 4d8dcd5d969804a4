#pragma once
// Genes and domains of an alignment's sites, and the per-site view of them with site labels.
// Sites are numbered from 0; a site range is inclusive at both ends, -1 meaning unset.

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "data/MSiteAttr.h"

namespace orva {

class TDomainInfo {
 public:
  TDomainInfo() = default;
  TDomainInfo(const TDomainInfo&) = delete;
  TDomainInfo& operator=(const TDomainInfo&) = delete;

  std::string Name;
  std::string GeneName;  // gene a domain belongs to; empty for a gene or a free domain
  bool IsGene = false;
  bool IsCoding = false;
  int CodonStart = 0;  // offset (0, 1 or 2) of the first codon's first position from FromSite
  int FromSite = -1;
  int ToSite = -1;
  bool IsUsed = true;
  std::vector<TDomainInfo*> ChildDomains;  // a gene's domains (not owned)
  TDomainInfo* ParentGene = nullptr;       // not owned

  bool IsDomain() const { return !IsGene; }
  void SetIsDomain(bool value) { IsGene = !value; }
  // ToSite - FromSite + 1, or -1 when a bound is unset.
  int NoOfSites() const;

  // Copies the plain fields; the links to genes and domains are not copied.
  void Assign(const TDomainInfo& source);
  // {saNoncoding}, or the codon position of Site within this coding record.
  TSiteAttr GetCodonPositionAttr(int site) const;
  // Widens a gene's range over its domains.
  void UpdateGeneSiteRange();
  // 0 used, 1 not used, 2 some of its domains used.
  int GetUsedState() const;
  bool HasDomain(const TDomainInfo* domain) const;
  bool HasSiblingDomain(const TDomainInfo* domain) const;
  bool IsInGene(const TDomainInfo* gene) const { return gene == ParentGene; }
  // The record as a data session stores it.
  void WriteToFile(std::ostream& out) const;
};

// The owning list of the records of one data set.
class TAllDomainInfo {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  TDomainInfo* Items(int index) const;
  void SetItems(int index, std::unique_ptr<TDomainInfo> record);
  TDomainInfo* Add(std::unique_ptr<TDomainInfo> record);
  // Takes Record out of the list and hands its ownership to the caller (null when not listed).
  std::unique_ptr<TDomainInfo> Remove(const TDomainInfo* record);

 private:
  std::vector<std::unique_ptr<TDomainInfo>> FItems;
};

// Per site: the record it belongs to (records owned by the TAllDomainInfo of the same data) and a
// one-character label, ' ' meaning none.
class TAllSiteDomainMark {
 public:
  struct TLabel {
    std::string Text;  // one character
    int Used = 1;      // 1 selected, 0 not
  };

  // Sizes both per-site arrays; once per object.
  void SetNoOfSites(int n);
  int NoOfSites() const { return FNoOfSites; }

  TDomainInfo* SiteDomain(int site) const { return FSiteDomain[site]; }
  void SetSiteDomain(int site, TDomainInfo* record) { FSiteDomain[site] = record; }
  char SiteLabel(int site) const { return FSiteLabel[site]; }
  // Marks the sites From..To (clipped to the map) with Record.
  void MarkSites(int from, int to, TDomainInfo* record);
  // Frees, among From..To, only the sites marked with Record: a record applied later keeps the
  // sites it took.
  void UnmarkSites(int from, int to, const TDomainInfo* record);
  // Sites that belong to no record.
  int CountUnassignedSites() const;

  bool HasCodingDomain() const;
  // Runs of consecutive sites with the same non-null record.
  int GetNoOfDomains() const;
  bool IsSiteUsed(int site) const;
  bool IsUnlabelledSiteUsed(int site) const;
  bool IsSiteUsedWithLabels(int site, bool useLabels) const;
  char GetSiteLabelForDisplay(int site) const;
  void SetSiteLabel(int site, char label);

  int GetNoOfLabels() const { return static_cast<int>(Labels.size()); }
  char GetLabel(int index) const;
  int IndexOfLabel(char label) const;
  bool IsLabelUsed(char label) const;
  void SetLabelUsed(char label, bool used);
  void SetUsedLabels(const std::vector<std::string>& list);
  // The labels joined by "," as a string list's comma text.
  std::string LabelsCommaText() const;

  // The per-site block of a data session.
  void WriteToFile(std::ostream& out) const;

  bool IsModified = false;
  bool UseUnassignedSites = true;
  int NoOfLabelledSites = 0;
  std::vector<TLabel> Labels;  // distinct labels, in the order first set

 private:
  TLabel& LabelEntry(char label);
  int FNoOfSites = 0;
  std::vector<TDomainInfo*> FSiteDomain;
  std::string FSiteLabel;
};

}  // namespace orva
