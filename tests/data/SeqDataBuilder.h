/*
 * Turns short lists of taxa and domain records into a complete data object for tests. Taxa come
 * first, then the records and the mark that each covered site carries, and last the derived state.
 * That order matters, because the coding flag is read from the marks, and the codons are
 * identified only once the code table is named and the site attributes are refreshed.
 */
#pragma once
// Active sequence data for the statistics and export tests: named taxa, residues and gene/domain
// records, initialised as a reader leaves them. Sites without a record are used.

#include <memory>
#include <string>
#include <vector>

#include "data/MD_InputSeqData.h"

namespace orva::testing_data {

struct TTaxonSpec {
  std::string Name;
  std::string Residues{};
  bool Used = true;
};

struct TDomainSpec {
  std::string Name;
  // Both ends are included: From 0 and To 5 mark six sites.
  int From, To;
  bool Coding = false;
  std::string Gene{};
  bool Used = true;
};

inline std::unique_ptr<TD_InputSeqData> BuildSeqData(const std::vector<TTaxonSpec>& taxa, bool nuc = true,
                                                     const std::vector<TDomainSpec>& domains = {}) {
  auto d = std::make_unique<TD_InputSeqData>();
  d->IsNuc = nuc;
  d->IsAmino = !nuc;
  d->NoOfTaxa = static_cast<int>(taxa.size());
  // Only the first taxon sets the number of sites, so give all taxa residues of the same length.
  d->NoOfSites = taxa.empty() ? 0 : static_cast<int>(taxa[0].Residues.size());
  d->OtuInfos = std::make_unique<TAllOtuInfo>();
  d->OtuInfos->SetNoOfOtus(d->NoOfTaxa);
  for (int i = 0; i < d->NoOfTaxa; ++i) {
    auto o = std::make_unique<TOtuInfo>();
    o->Id = i;
    o->Name = taxa[i].Name;
    o->IsUsed = taxa[i].Used;
    d->SetTaxonSequence(*o, taxa[i].Residues);
    d->OtuInfos->SetOtu(i, std::move(o));
  }
  d->AllDomainInfo = std::make_unique<TAllDomainInfo>();
  d->DomainMarks = std::make_unique<TAllSiteDomainMark>();
  d->DomainMarks->SetNoOfSites(d->NoOfSites);
  for (const TDomainSpec& r : domains) {
    auto rec = std::make_unique<TDomainInfo>();
    rec->Name = r.Name;
    rec->GeneName = r.Gene;
    rec->IsCoding = r.Coding;
    rec->FromSite = r.From;
    rec->ToSite = r.To;
    rec->IsUsed = r.Used;
    // The record list takes ownership; the site marks get only the plain pointer.
    TDomainInfo* p = d->AllDomainInfo->Add(std::move(rec));
    for (int s = r.From; s <= r.To; ++s) d->DomainMarks->SetSiteDomain(s, p);
  }
  // Protein data stays non-coding even if a record is marked as coding.
  d->IsCoding = nuc && d->DomainMarks->HasCodingDomain();
  if (d->IsCoding) d->CodeTableName = "Standard";
  d->Initialize();
  d->RefreshSiteAttributes();
  if (d->IsCoding) d->IdentifyCodons();
  return d;
}

}  // namespace orva::testing_data
