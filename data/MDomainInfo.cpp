/*
 * Records genes and domains of an alignment, owns them in a list, and maps each site to the record
 * that covers it and to a one-character label. TAllDomainInfo owns the records, while
 * TAllSiteDomainMark and the gene links hold plain pointers to them, so a record has to be
 * unmarked and unlinked before it is destroyed. The map must be sized with SetNoOfSites before
 * sites are marked or labelled. Queries whether a site is used then combine the record's IsUsed
 * flag, UseUnassignedSites and the selected labels. Both levels write themselves to a session
 * stream, the map calling the records' own WriteToFile.
 */
#include "data/MDomainInfo.h"

#include <algorithm>
#include <cstdint>

#include "core/EOrvaError.h"
#include "core/MErrorMessages.h"
#include "data/MSessionStream.h"

namespace orva {

namespace {

[[noreturn]] void ListIndexError(int index) {
  throw EOrvaError("List index out of bounds (" + std::to_string(index) + ")", 0, "EListError");
}

}  // namespace

// --- TDomainInfo ---

int TDomainInfo::NoOfSites() const {
  if (FromSite == -1 || ToSite == -1) return -1;
  return ToSite - FromSite + 1;
}

void TDomainInfo::Assign(const TDomainInfo& source) {
  Name = source.Name;
  GeneName = source.GeneName;
  IsGene = source.IsGene;
  IsCoding = source.IsCoding;
  CodonStart = source.CodonStart;
  FromSite = source.FromSite;
  ToSite = source.ToSite;
  IsUsed = source.IsUsed;
}

TSiteAttr TDomainInfo::GetCodonPositionAttr(int site) const {
  if (!IsCoding) return SiteAttrOf(saNoncoding);
  // For a site inside the range the remainder is 0..2 and CodonStart is 0..2, so p lies in -2..2
  // and adding 3 once is enough. With CodonStart 2, the site at FromSite gives 0 - 2 = -2, then 1,
  // a second position; FromSite + 2 gives 0, the first position of the next codon.
  int p = (site - FromSite) % 3 - CodonStart;  // the remainder keeps the dividend's sign
  if (p < 0) p += 3;
  switch (p) {
    case 0: return SiteAttrOf(saFirstPos);
    case 1: return SiteAttrOf(saSecondPos);
    case 2: return SiteAttrOf(saThirdPos);
    default: return SiteAttrOf(saNoncoding);
  }
}

void TDomainInfo::UpdateGeneSiteRange() {
  if (!IsGene || ChildDomains.empty()) return;
  // The range only grows: a gene at 10..20 with a domain at 5..12 becomes 5..20, and removing that
  // domain later does not shrink it again.
  for (const TDomainInfo* d : ChildDomains) {
    if (d->FromSite < FromSite) FromSite = d->FromSite;
    if (d->ToSite > ToSite) ToSite = d->ToSite;
  }
}

int TDomainInfo::GetUsedState() const {
  // The record's own flag wins over its domains: an unused gene reports 1 even when its domains
  // are used. A used gene with three domains, two of them used, reports 2.
  if (!IsUsed) return 1;
  if (ChildDomains.empty()) return 0;
  const auto used = std::count_if(ChildDomains.begin(), ChildDomains.end(),
                                  [](const TDomainInfo* d) { return d->IsUsed; });
  if (used == 0) return 1;
  if (used == static_cast<long>(ChildDomains.size())) return 0;
  return 2;
}

bool TDomainInfo::HasDomain(const TDomainInfo* domain) const {
  // Compares addresses, so a copy made with Assign does not count as the same domain.
  return std::find(ChildDomains.begin(), ChildDomains.end(), domain) != ChildDomains.end();
}

bool TDomainInfo::HasSiblingDomain(const TDomainInfo* domain) const {
  return ParentGene != nullptr && ParentGene->HasDomain(domain);
}

void TDomainInfo::WriteToFile(std::ostream& out) const {
  // The field order is the stored format. The pointers to genes and domains are not written;
  // GeneName is what remains of the link.
  WriteString(out, Name);
  WriteString(out, GeneName);
  WriteBool(out, IsGene);
  WriteBool(out, IsCoding);
  WriteInt32(out, CodonStart);
  WriteInt32(out, FromSite);
  WriteInt32(out, ToSite);
  WriteBool(out, IsUsed);
}

// --- TAllDomainInfo ---

TDomainInfo* TAllDomainInfo::Items(int index) const {
  if (index < 0 || index >= Count()) ListIndexError(index);
  return FItems[index].get();
}

void TAllDomainInfo::SetItems(int index, std::unique_ptr<TDomainInfo> record) {
  if (index < 0 || index >= Count()) ListIndexError(index);
  // The record that held this slot is destroyed here, so no map or gene may still point to it.
  FItems[index] = std::move(record);
}

TDomainInfo* TAllDomainInfo::Add(std::unique_ptr<TDomainInfo> record) {
  FItems.push_back(std::move(record));
  return FItems.back().get();
}

std::unique_ptr<TDomainInfo> TAllDomainInfo::Remove(const TDomainInfo* record) {
  auto it = std::find_if(FItems.begin(), FItems.end(),
                         [record](const auto& p) { return p.get() == record; });
  if (it == FItems.end()) return nullptr;
  // Ownership has to leave the slot before the erase, which would otherwise destroy the record.
  std::unique_ptr<TDomainInfo> taken = std::move(*it);
  FItems.erase(it);
  return taken;
}

// --- TAllSiteDomainMark ---

void TAllSiteDomainMark::SetNoOfSites(int n) {
  if (FNoOfSites > 0) RaiseErrorMessage(0, "TAllSiteDomainMark");
  // A negative count is treated as 0, and a map of 0 sites can still be sized by a later call
  // because the check above looks for a count over 0.
  FNoOfSites = std::max(n, 0);
  FSiteDomain.assign(FNoOfSites, nullptr);
  FSiteLabel.assign(FNoOfSites, ' ');
  Labels.clear();
}

bool TAllSiteDomainMark::HasCodingDomain() const {
  return std::any_of(FSiteDomain.begin(), FSiteDomain.end(),
                     [](const TDomainInfo* d) { return d != nullptr && d->IsCoding; });
}

int TAllSiteDomainMark::GetNoOfDomains() const {
  // A gap ends a run because previous becomes null there. Sites marked A A null A B count as three
  // runs: A, A again and B.
  int runs = 0;
  const TDomainInfo* previous = nullptr;
  for (const TDomainInfo* d : FSiteDomain) {
    if (d != nullptr && d != previous) ++runs;
    previous = d;
  }
  return runs;
}

bool TAllSiteDomainMark::IsSiteUsed(int site) const {
  // A site past the end is simply unused, while a negative one throws. A site without a record
  // follows UseUnassignedSites.
  if (site >= FNoOfSites) return false;
  if (site < 0) throw EOrvaError("Tried to get DomainInfo for site: " + std::to_string(site));
  const TDomainInfo* d = FSiteDomain[site];
  return d != nullptr ? d->IsUsed : UseUnassignedSites;
}

bool TAllSiteDomainMark::IsUnlabelledSiteUsed(int site) const {
  // IsSiteUsed must come first: it is false past the end, which keeps the label lookup within the
  // array.
  return IsSiteUsed(site) && FSiteLabel[site] == ' ';
}

bool TAllSiteDomainMark::IsSiteUsedWithLabels(int site, bool useLabels) const {
  if (!IsSiteUsed(site)) return false;
  if (!useLabels) return true;
  const char label = FSiteLabel[site];
  // IsLabelUsed throws for a label that is not listed, so IndexOfLabel is asked first. With
  // useLabels set, a site without a label is left out.
  return label != ' ' && IndexOfLabel(label) >= 0 && IsLabelUsed(label);
}

void TAllSiteDomainMark::MarkSites(int from, int to, TDomainInfo* record) {
  // Clipping 5..20 to a map of 10 sites marks 5..9. An unset range of -1..-1 becomes 0..-1 and
  // marks nothing. Sites already held by another record are taken over.
  const int first = std::max(from, 0), last = std::min(to, FNoOfSites - 1);
  for (int s = first; s <= last; ++s) FSiteDomain[s] = record;
}

void TAllSiteDomainMark::UnmarkSites(int from, int to, const TDomainInfo* record) {
  const int first = std::max(from, 0), last = std::min(to, FNoOfSites - 1);
  for (int s = first; s <= last; ++s)
    if (FSiteDomain[s] == record) FSiteDomain[s] = nullptr;
}

int TAllSiteDomainMark::CountUnassignedSites() const {
  return static_cast<int>(std::count(FSiteDomain.begin(), FSiteDomain.end(), nullptr));
}

char TAllSiteDomainMark::GetSiteLabelForDisplay(int site) const {
  return FSiteLabel[site] == ' ' ? '_' : FSiteLabel[site];
}

void TAllSiteDomainMark::SetSiteLabel(int site, char label) {
  const char previous = FSiteLabel[site];
  if (previous == label) return;
  if (label == ' ') {
    // The early return has ruled out a blank previous label, so a labelled site is being cleared.
    // The label's entry stays in Labels even if no other site carries it.
    --NoOfLabelledSites;
  } else {
    if (IndexOfLabel(label) == -1) Labels.push_back({std::string(1, label), 1});
    // Replacing one label by another leaves the count alone; only a site that was blank adds to
    // it.
    if (previous == ' ') ++NoOfLabelledSites;
  }
  FSiteLabel[site] = label;
}

char TAllSiteDomainMark::GetLabel(int index) const {
  if (index < 0 || index >= GetNoOfLabels()) ListIndexError(index);
  return Labels[index].Text.empty() ? ' ' : Labels[index].Text[0];
}

int TAllSiteDomainMark::IndexOfLabel(char label) const {
  for (int i = 0; i < GetNoOfLabels(); ++i)
    if (Labels[i].Text.find(label) != std::string::npos) return i;
  return -1;
}

TAllSiteDomainMark::TLabel& TAllSiteDomainMark::LabelEntry(char label) {
  const int i = IndexOfLabel(label);
  // An unknown label arrives here as -1, so the error text reports index -1.
  if (i < 0) ListIndexError(i);
  return Labels[i];
}

bool TAllSiteDomainMark::IsLabelUsed(char label) const {
  const int i = IndexOfLabel(label);
  if (i < 0) ListIndexError(i);
  return Labels[i].Used != 0;
}

void TAllSiteDomainMark::SetLabelUsed(char label, bool used) { LabelEntry(label).Used = used ? 1 : 0; }

void TAllSiteDomainMark::SetUsedLabels(const std::vector<std::string>& list) {
  // The list replaces the earlier selection instead of adding to it. Just the first character of
  // each string counts, and a label missing from Labels throws in LabelEntry.
  for (TLabel& l : Labels) l.Used = 0;
  for (const std::string& s : list)
    if (!s.empty()) SetLabelUsed(s[0], true);
}

std::string TAllSiteDomainMark::LabelsCommaText() const {
  std::string text;
  for (size_t i = 0; i < Labels.size(); ++i) {
    if (i > 0) text += ',';
    const std::string& item = Labels[i].Text;
    // The labels a, comma and double quote come out as a,",","""" because an item with a blank,
    // comma or quote is enclosed and its inner quotes are doubled. The unsigned cast keeps
    // characters above 127 from comparing as negative and being quoted.
    const bool quote = item.empty() || std::any_of(item.begin(), item.end(), [](char c) {
      return static_cast<unsigned char>(c) <= ' ' || c == '"' || c == ',';
    });
    if (!quote) {
      text += item;
      continue;
    }
    text += '"';
    for (char c : item) {
      if (c == '"') text += '"';
      text += c;
    }
    text += '"';
  }
  return text;
}

void TAllSiteDomainMark::WriteToFile(std::ostream& out) const {
  // The count must follow the same run rule as the loop below, or a reader would expect a
  // different number of records. A record split into two runs is written twice.
  WriteInt32(out, GetNoOfDomains());
  const TDomainInfo* previous = nullptr;
  for (const TDomainInfo* d : FSiteDomain) {
    if (d != nullptr && d != previous) d->WriteToFile(out);
    previous = d;
  }
  WriteInt32(out, FNoOfSites);
  // The labels go out as raw characters with no length of their own, so the site count has to
  // precede them.
  out.write(FSiteLabel.data(), static_cast<std::streamsize>(FSiteLabel.size()));
  WriteBool(out, IsModified);
  WriteBool(out, UseUnassignedSites);
  WriteInt32(out, NoOfLabelledSites);
  WriteString(out, LabelsCommaText());
}

}  // namespace orva
