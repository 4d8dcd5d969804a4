/*
 * Maintains the rows of a gene and domain table together with the data behind them. FOwner owns
 * the records, FRecords holds plain pointers to them in display order, and FMarks says which
 * record each site belongs to. A gene's domains stand directly below it, and insertions compute
 * their position from that rule. A change of range has to unmark the old sites, write the new
 * values, mark again and then recount the free sites. Row 0 is the header, so row numbers are one
 * higher than indexes into FRecords.
 */
#include "dispatch/MGeneDomainList.h"

#include <algorithm>
#include <exception>

#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"
#include "core/MErrorMessages.h"
#include "core/MResidueCodes.h"
#include "core/MStringUtils.h"
#include "core/MTextCompare.h"
#include "data/MDomainInfo.h"

namespace orva {

namespace {

// Sites count from 0 and a negative number means undefined. A record with only one end set has no
// range.
bool HasRange(const TDomainInfo& r) { return r.FromSite >= 0 && r.ToSite >= 0; }

void ShowGeneDomainError(const std::string& prefix, const std::exception& e) {
  MessageDlg(prefix + e.what(), mtError, {mbOK});
}

// Widens [From, To] over [from, to]; undefined ranges are left out.
void CoverRange(int& From, int& To, int from, int to) {
  if (from < 0 || to < 0) return;
  // An undefined target takes the new range whole; std::min would otherwise keep its negative
  // start. When both are defined, 10 to 20 widened by 5 to 12 becomes 5 to 20.
  if (From < 0 || To < 0) {
    From = from;
    To = to;
    return;
  }
  From = std::min(From, from);
  To = std::max(To, to);
}

// Converts the stored 0-based site to the 1-based number shown, so site 0 appears as "1".
std::string NumberOrMark(int site) { return site < 0 ? "?" : std::to_string(site + 1); }

}  // namespace

TGeneDomainList::TGeneDomainList(TAllDomainInfo& owner, TAllSiteDomainMark& marks, bool isNuc, bool isCoding)
    : FOwner(owner), FMarks(marks), FIsNuc(isNuc), FIsCoding(isCoding) {}

void TGeneDomainList::InitFromActiveData() {
  // A call made while the list is still being filled returns at once, since it would list the same
  // records twice. TClear resets the flag on every way out, exceptions included.
  if (FInitializing) return;
  FInitializing = true;
  struct TClear {
    bool& Flag;
    ~TClear() { Flag = false; }
  } clear{FInitializing};
  // Genes made on the way join the data's list behind its records: only the records read are taken.
  const int n = FOwner.Count();
  std::vector<TDomainInfo*> fromData;
  fromData.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    if (TDomainInfo* r = FOwner.Items(i)) fromData.push_back(r);
  for (TDomainInfo* r : fromData) {
    // Caught for each record, so one that fails is reported and the remaining ones are still
    // added.
    try {
      AddDomainFromData(*r);
    } catch (const std::exception& e) {
      ShowGeneDomainError("Oh no! An error occurred when initializing domains: ", e);
    }
  }
  // Done after all the records are attached, because a new gene starts with the range of its first
  // domain only. With domains at 100 to 199 and 300 to 399 the gene ends up as 100 to 399.
  for (TDomainInfo* r : FRecords)
    if (r->IsGene)
      for (const TDomainInfo* d : r->ChildDomains) CoverRange(r->FromSite, r->ToSite, d->FromSite, d->ToSite);
  CountIndependentSites();
}

void TGeneDomainList::AddDomainFromData(TDomainInfo& record) {
  FMarks.IsModified = true;
  record.SetIsDomain(true);
  TDomainInfo* gene = nullptr;
  if (!Trim(record.GeneName).empty()) {
    // If this fails, gene stays null and the domain is still listed, as an independent one.
    try {
      gene = FindOrCreateGene(record);
    } catch (const std::exception& e) {
      ShowGeneDomainError("Oh no! An error occurred when setting up domains: ", e);
    }
  }
  if (gene == nullptr) {
    FRecords.push_back(&record);
    return;
  }
  record.ParentGene = gene;
  // Must come before the position is computed, which counts this record too. For a gene at index 2
  // with two earlier domains the sum is 2 + 3 = 5, just behind those at 3 and 4.
  gene->ChildDomains.push_back(&record);
  // After the gene's other domains, so a gene's block stays together whatever the data's order.
  const size_t at = static_cast<size_t>(IndexOf(gene)) + gene->ChildDomains.size();
  FRecords.insert(FRecords.begin() + static_cast<long>(std::min(at, FRecords.size())), &record);
}

TDomainInfo* TGeneDomainList::FindOrCreateGene(TDomainInfo& domain) {
  // Names are compared exactly, so two spellings that differ only in case give two genes.
  for (TDomainInfo* r : FRecords)
    if (r->IsGene && r->GeneName == domain.GeneName) return r;
  auto gene = std::make_unique<TDomainInfo>();
  gene->GeneName = domain.GeneName;
  gene->FromSite = domain.FromSite;
  gene->ToSite = domain.ToSite;
  gene->IsCoding = domain.IsCoding;
  gene->CodonStart = domain.CodonStart;
  gene->IsGene = true;
  gene->IsUsed = true;
  // The owner takes the record over, and FRecords keeps just the raw pointer, which is good only
  // as long as the owner holds the record.
  TDomainInfo* raw = FOwner.Add(std::move(gene));
  FRecords.push_back(raw);
  FMarks.IsModified = true;
  return raw;
}

TDomainInfo* TGeneDomainList::RecordOfRow(int row) const {
  // Row 3 is FRecords[2]. The header, the independents row and numbers out of range give null,
  // which callers use as the sign that no record is selected.
  return row >= 1 && row <= Count() ? FRecords[static_cast<size_t>(row - 1)] : nullptr;
}

int TGeneDomainList::IndexOf(const TDomainInfo* record) const {
  const auto it = std::find(FRecords.begin(), FRecords.end(), record);
  return it == FRecords.end() ? -1 : static_cast<int>(it - FRecords.begin());
}

int TGeneDomainList::CountIndependentSites() {
  // The count is kept as a member, and HasIndependentSite and CellText read that copy. Code that
  // changes the marks has to call this afterwards, or both work with an old number.
  FNoOfIndependentSites = FMarks.CountUnassignedSites();
  return FNoOfIndependentSites;
}

std::string TGeneDomainList::NextNewGeneName() const {
  // Takes the lowest free number, so gaps are filled: with Gene-1 and Gene-3 present the answer is
  // Gene-2. The list is finite, so the loop ends.
  for (int k = 1;; ++k) {
    const std::string name = "Gene-" + std::to_string(k);
    const bool taken = std::any_of(FRecords.begin(), FRecords.end(), [&](const TDomainInfo* r) {
      return r->IsGene && SameText(r->GeneName, name);
    });
    if (!taken) return name;
  }
}

std::string TGeneDomainList::NextNewDomainName() const {
  for (int k = 1;; ++k) {
    const std::string name = "Domain-" + std::to_string(k);
    // Searches the domains of all genes as well as the independent ones, so a new name is unique
    // across the whole list.
    const bool taken = std::any_of(FRecords.begin(), FRecords.end(), [&](const TDomainInfo* r) {
      return r->IsDomain() && SameText(r->Name, name);
    });
    if (!taken) return name;
  }
}

// Takes ownership of a record whose links are already set. If it has a parent gene, that gene's
// ChildDomains must contain it beforehand, because the position is computed from their number;
// otherwise the row would land one place too early.
TDomainInfo* TGeneDomainList::AddDomainInfo(std::unique_ptr<TDomainInfo> record) {
  TDomainInfo* raw = record.get();
  size_t at = FRecords.size();
  if (TDomainInfo* gene = raw->ParentGene) {
    const int geneIndex = IndexOf(gene);
    if (geneIndex < 0) {
      // The record goes: nothing may keep pointing at it.
      FMarks.UnmarkSites(raw->FromSite, raw->ToSite, raw);
      auto& kids = gene->ChildDomains;
      kids.erase(std::remove(kids.begin(), kids.end(), raw), kids.end());
      // The record is still owned by the parameter here and is freed as the exception leaves,
      // which is why the mark and the child link had to go first.
      throw EOrvaError("gene domain dialog missing parent domain info");
    }
    at = std::min(FRecords.size(), static_cast<size_t>(geneIndex) + gene->ChildDomains.size());
  }
  FOwner.Add(std::move(record));
  FRecords.insert(FRecords.begin() + static_cast<long>(at), raw);
  CountIndependentSites();
  return raw;
}

// Hands the record back to the caller alive. Its site marks, its ParentGene and the gene's
// ChildDomains are left as they are, which matches what AddDomainInfo expects if the record is put
// back. Discarding it instead would leave those pointers dangling.
std::unique_ptr<TDomainInfo> TGeneDomainList::RemoveDomainInfo(TDomainInfo* record) {
  FRecords.erase(std::remove(FRecords.begin(), FRecords.end(), record), FRecords.end());
  std::unique_ptr<TDomainInfo> taken = FOwner.Remove(record);
  CountIndependentSites();
  return taken;
}

// Cuts the links to the record from the marks, its gene, its domains and the rows, and frees it
// last. It does not recount the free sites; DeleteRow does that once at the end.
void TGeneDomainList::DeleteDomainInfo(TDomainInfo* record) {
  if (record->NoOfSites() >= 1) FMarks.UnmarkSites(record->FromSite, record->ToSite, record);
  if (TDomainInfo* gene = record->ParentGene) {
    auto& kids = gene->ChildDomains;
    kids.erase(std::remove(kids.begin(), kids.end(), record), kids.end());
  }
  // Domains that outlive their gene become independent instead of pointing to freed memory.
  for (TDomainInfo* d : record->ChildDomains) d->ParentGene = nullptr;
  FRecords.erase(std::remove(FRecords.begin(), FRecords.end(), record), FRecords.end());
  FOwner.Remove(record);  // freed here
}

bool TGeneDomainList::HasIndependentSite(bool isGene, std::string& message) const {
  if (FNoOfIndependentSites > 0) return true;
  message = isGene ? "Cannot add a new gene because there are no independent sites"
                   : "Cannot add a new domain because there are no independent sites";
  return false;
}

// The new record belongs to FOwner on return but is not yet a row; AddRecord places it in
// FRecords.
TDomainInfo* TGeneDomainList::NewRecord(bool isGene) {
  auto r = std::make_unique<TDomainInfo>();
  r->IsGene = isGene;
  if (isGene) r->GeneName = NextNewGeneName();
  else r->Name = NextNewDomainName();
  r->IsUsed = true;
  r->IsCoding = DefaultIsCoding();
  return FOwner.Add(std::move(r));
}

int TGeneDomainList::InsertionIndex(int selectedRow) const {
  // Without a selected record the new one goes to the end.
  if (RecordOfRow(selectedRow) == nullptr) return Count();
  int index = selectedRow - 1;
  // Climbs from a domain to its gene, so the new record lands above the whole block and does not
  // split it. With a gene at index 1 and its domains at 2 and 3, selecting row 4 starts at index 3
  // and ends at 1.
  while (index > 0 && FRecords[static_cast<size_t>(index)]->IsDomain() &&
         FRecords[static_cast<size_t>(index)]->ParentGene != nullptr)
    --index;
  return index;
}

bool TGeneDomainList::AddRecord(bool isGene, bool insert, int selectedRow, std::string& message) {
  if (!HasIndependentSite(isGene, message)) return false;
  const int at = insert ? InsertionIndex(selectedRow) : Count();
  // NewRecord adds to FOwner and only reads FRecords, so the iterator passed beside it stays valid
  // in whichever order the arguments are evaluated.
  FRecords.insert(FRecords.begin() + at, NewRecord(isGene));
  if (!insert) FMarks.IsModified = true;
  return true;
}

bool TGeneDomainList::AddGene(bool insert, int selectedRow, std::string& message) {
  return AddRecord(true, insert, selectedRow, message);
}

bool TGeneDomainList::AddDomain(bool insert, int selectedRow, std::string& message) {
  return AddRecord(false, insert, selectedRow, message);
}

bool TGeneDomainList::AddDomainToGene(int selectedRow, const TRecordEditor& editor, std::string& message) {
  TDomainInfo* gene = RecordOfRow(selectedRow);
  if (gene == nullptr || !gene->IsGene) {
    message = "To add a domain to a gene, please select a gene first";
    return false;
  }
  // Built outside every list, so cancelling the editor needs no undoing: no mark, gene or row
  // refers to it yet.
  auto domain = std::make_unique<TDomainInfo>();
  domain->Name = NextNewDomainName();
  domain->GeneName = gene->GeneName;
  domain->IsCoding = gene->IsCoding;
  domain->IsUsed = true;
  domain->ParentGene = gene;
  if (!editor.Show(*domain)) return false;  // freed unlisted
  // Fetched before the move below, after which domain is empty.
  TDomainInfo* raw = domain.get();
  gene->ChildDomains.push_back(raw);
  const int geneIndex = IndexOf(gene);
  const size_t at = std::min(FRecords.size(), static_cast<size_t>(geneIndex) + gene->ChildDomains.size());
  FOwner.Add(std::move(domain));
  FRecords.insert(FRecords.begin() + static_cast<long>(at), raw);
  // Comes after the domain has been linked and listed, because it derives the gene's range and
  // coding flag from ChildDomains.
  ApplyEditedDomain(*raw, editor.Write);
  return true;
}

std::string TGeneDomainList::DeleteQuestion(int row) const {
  const TDomainInfo* r = RecordOfRow(row);
  if (r == nullptr) return std::string();
  return r->IsGene ? "Are you sure you want to delete the selected gene (" + r->GeneName + ")?"
                   : "Are you sure you want to delete the selected domain (" + r->Name + ")?";
}

bool TGeneDomainList::DeleteRow(int row) {
  TDomainInfo* r = RecordOfRow(row);
  if (r == nullptr) return false;
  if (r->IsGene) {
    // A copy, because DeleteDomainInfo erases each domain from the gene's own vector, which would
    // invalidate a loop running over it.
    const std::vector<TDomainInfo*> domains = r->ChildDomains;
    for (TDomainInfo* d : domains) DeleteDomainInfo(d);
  }
  DeleteDomainInfo(r);
  FMarks.IsModified = true;
  CountIndependentSites();
  return true;
}

bool TGeneDomainList::EditRecord(TDomainInfo& record, const TRecordEditor& editor) {
  if (!editor.Show(record)) return false;
  ApplyEditedDomain(record, editor.Write);
  // A gene passes its used state on to its domains, as ToggleUsed does. A domain edited on its own
  // does not change its gene's state.
  for (TDomainInfo* d : record.ChildDomains) d->IsUsed = record.IsUsed;
  return true;
}

void TGeneDomainList::MarkRecordAndDomains(TDomainInfo& record) {
  if (HasRange(record)) FMarks.MarkSites(record.FromSite, record.ToSite, &record);
  for (TDomainInfo* d : record.ChildDomains)
    if (HasRange(*d)) FMarks.MarkSites(d->FromSite, d->ToSite, d);
}

void TGeneDomainList::ApplyEditedDomain(TDomainInfo& record, const std::function<void(TDomainInfo&)>& writeValues) {
  // Has to happen before the values are written, while the old range is still known. For a record
  // moved from 10 to 20 over to 15 to 25, sites 10 to 14 would otherwise stay assigned to it.
  if (HasRange(record)) FMarks.UnmarkSites(record.FromSite, record.ToSite, &record);
  if (writeValues) writeValues(record);
  if (TDomainInfo* gene = record.ParentGene) {
    UpdateGeneSiteRange(*gene, record.FromSite, record.ToSite);
    // With nucleotide data a gene's flag follows from its domains: one coding domain is enough,
    // and the gene loses the flag when the last one stops being coding.
    if (FIsNuc)
      gene->IsCoding = std::any_of(gene->ChildDomains.begin(), gene->ChildDomains.end(),
                                   [](const TDomainInfo* d) { return d->IsCoding; });
  }
  // UpdateGeneSiteRange has marked a gene and its domains already; this call is what marks a
  // record without a parent gene.
  MarkRecordAndDomains(record);
  CountIndependentSites();
  FMarks.IsModified = true;
}

// Computes the range afresh instead of widening the old one, so a gene can shrink too. With
// domains at 10 to 20 and 30 to 40, cutting the second to 30 to 35 makes the gene 10 to 35. If no
// domain has a range, the gene's becomes undefined.
void TGeneDomainList::UpdateGeneSiteRange(TDomainInfo& gene, int baseFrom, int baseTo) {
  // The old sites are released while the old range is still stored, since the new one may not
  // cover them.
  if (HasRange(gene)) FMarks.UnmarkSites(gene.FromSite, gene.ToSite, &gene);
  int from = -1, to = -1;
  CoverRange(from, to, baseFrom, baseTo);
  for (const TDomainInfo* d : gene.ChildDomains) CoverRange(from, to, d->FromSite, d->ToSite);
  gene.FromSite = from;
  gene.ToSite = to;
  MarkRecordAndDomains(gene);
}

void TGeneDomainList::ToggleUsed(TDomainInfo& record) {
  record.IsUsed = !record.IsUsed;
  for (TDomainInfo* d : record.ChildDomains) d->IsUsed = record.IsUsed;
  FMarks.IsModified = true;
}

void TGeneDomainList::ToggleIndependentsUsed() { FMarks.UseUnassignedSites = !FMarks.UseUnassignedSites; }

// Demands that something is left to analyse: at least one used record or the unassigned sites.
bool TGeneDomainList::CanClose() const {
  return FMarks.UseUnassignedSites ||
         std::any_of(FRecords.begin(), FRecords.end(), [](const TDomainInfo* r) { return r->IsUsed; });
}

TGeneDomainActions TGeneDomainList::Actions(int selectedRow) const {
  TGeneDomainActions a;
  const TDomainInfo* r = RecordOfRow(selectedRow);
  a.AddDomainToGene = r != nullptr && r->IsGene;
  a.Delete = r != nullptr;
  return a;
}

std::vector<std::string> TGeneDomainList::ColumnWidthTexts() const {
  std::vector<std::string> t{"Gene/Domain Name", "Domain Name", "From", "To", "#Sites"};
  if (FIsNuc) {
    t.push_back("Is Coding");
    t.push_back("Codon Start");
  }
  t.push_back("EDITBTN");
  t.push_back(" ");
  const auto widen = [](std::string& slot, const std::string& text) {
    // Compares lengths in bytes, not drawn widths. The titles are the starting values, so a column
    // with short contents keeps its title as the measure.
    if (text.size() > slot.size()) slot = text;
  };
  for (const TDomainInfo* r : FRecords) {
    widen(t[0], r->GeneName);
    if (r->IsDomain()) widen(t[1], r->Name);
    widen(t[2], std::to_string(r->FromSite));
    widen(t[3], std::to_string(r->ToSite));
  }
  return t;
}

std::string TGeneDomainList::CellText(int row, int col) const {
  if (row == 0) {
    static const char* const kTitles[] = {"Level 1", "Level 2", "From", "To", "#Sites", "Is Coding", "Codon Start"};
    // The last two titles exist only for nucleotide data, so other data have five titled columns.
    const int titled = FIsNuc ? 7 : 5;
    return col >= 0 && col < titled ? kTitles[col] : "";
  }
  if (row == IndependentsRow()) {
    if (col == 0) return "Independents";
    if (col == 4) return std::to_string(FNoOfIndependentSites);
    return std::string();
  }
  const TDomainInfo* r = RecordOfRow(row);
  if (r == nullptr) return std::string();
  // Only a domain inside a gene uses the second column. Genes and independent domains show their
  // name in the first, which gives the table its two levels.
  const bool ofGene = r->IsDomain() && r->ParentGene != nullptr;
  switch (col) {
    case 0: return ofGene ? std::string() : (r->IsGene ? r->GeneName : r->Name);
    case 1: return ofGene ? r->Name : std::string();
    case 2: return NumberOrMark(r->FromSite);
    case 3: return NumberOrMark(r->ToSite);
    // Both ends belong to the range, so 9 to 18 counts as 10 sites.
    case 4: return HasRange(*r) ? std::to_string(r->ToSite - r->FromSite + 1) : "0";
    case 6: {
      static const char* const kStarts[] = {"1st Site", "2nd Site", "3rd Site"};
      // Also guards the array access below, which has entries for 0 to 2 only.
      if (!FIsNuc || !r->IsDomain() || !r->IsCoding || r->CodonStart < 0 || r->CodonStart > 2) return std::string();
      return kStarts[r->CodonStart];
    }
    default: return std::string();
  }
}

std::string TGeneDomainList::SiteOwnerText(int site) const {
  if (site < 0 || site >= FMarks.NoOfSites()) return std::string();
  const TDomainInfo* r = FMarks.SiteDomain(site);
  if (r == nullptr) return std::string();
  // An owner without a gene name is shown by its own name alone; otherwise the gene comes first
  // and the name follows in parentheses.
  if (Trim(r->GeneName).empty()) return r->Name;
  return r->GeneName + "(" + r->Name + ")";
}

// The result tells whether the key is one that labels accept, not whether a label changed: for a
// site outside the data an accepted key still gives true and nothing is stored.
bool TGeneDomainList::TypeSiteLabel(int site, char key) {
  if (!IsValidSiteLabelChar(key) && key != ' ') return false;
  if (site < 0 || site >= FMarks.NoOfSites()) return true;
  // An underscore is stored as a space, so both keys have the same effect.
  const char label = key == '_' ? ' ' : key;
  if (FMarks.SiteLabel(site) != label) FMarks.SetSiteLabel(site, label);
  return true;
}

}  // namespace orva
