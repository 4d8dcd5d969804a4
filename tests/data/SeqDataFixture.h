#pragma once
// Small sequence data for the session and motif tests: named taxa with groups, optional genes
// and domains, initialised as a reader leaves them.

#include <memory>
#include <string>
#include <vector>

#include "data/MD_InputSeqData.h"

namespace orva::testing {

struct TTaxonSpec {
  std::string Name;
  std::string Residues;
  std::string Group{};
  bool Used = true;
};

struct TRecordSpec {
  std::string Name;
  int From, To;
  bool Coding = false;
  bool Gene = true;
  bool Used = true;
  int CodonStart = 0;
  std::string GeneName{};
};

inline std::unique_ptr<TD_InputSeqData> MakeSeqData(const std::vector<TTaxonSpec>& taxa, bool nuc,
                                                    const std::vector<TRecordSpec>& records = {}) {
  auto d = std::make_unique<TD_InputSeqData>();
  d->IsNuc = nuc;
  d->IsAmino = !nuc;
  d->NoOfTaxa = static_cast<int>(taxa.size());
  d->NoOfSites = static_cast<int>(taxa.at(0).Residues.size());
  d->OtuInfos = std::make_unique<TAllOtuInfo>();
  d->OtuInfos->SetNoOfOtus(d->NoOfTaxa);
  for (int i = 0; i < d->NoOfTaxa; ++i) {
    auto o = std::make_unique<TOtuInfo>();
    o->Id = i;
    o->Name = taxa[i].Name;
    o->GroupName = taxa[i].Group;
    o->IsUsed = taxa[i].Used;
    d->SetTaxonSequence(*o, taxa[i].Residues);
    d->OtuInfos->SetOtu(i, std::move(o));
  }
  auto all = std::make_unique<TAllDomainInfo>();
  d->DomainMarks = std::make_unique<TAllSiteDomainMark>();
  d->DomainMarks->SetNoOfSites(d->NoOfSites);
  for (const TRecordSpec& r : records) {
    auto rec = std::make_unique<TDomainInfo>();
    rec->Name = r.Name;
    rec->IsGene = r.Gene;
    rec->IsCoding = r.Coding;
    rec->CodonStart = r.CodonStart;
    rec->FromSite = r.From;
    rec->ToSite = r.To;
    rec->IsUsed = r.Used;
    rec->GeneName = r.GeneName;
    TDomainInfo* p = all->Add(std::move(rec));
    for (int s = r.From; s <= r.To; ++s) d->DomainMarks->SetSiteDomain(s, p);
  }
  d->SetAllDomainInfo(std::move(all));
  d->IsCoding = nuc && d->DomainMarks->HasCodingDomain();
  d->Initialize();
  return d;
}

// The same with the site attributes computed and the codons identified, as the statistics and
// the exports find the data.
inline std::unique_ptr<TD_InputSeqData> MakeRefreshedSeqData(const std::vector<TTaxonSpec>& taxa, bool nuc = true,
                                                             const std::vector<TRecordSpec>& records = {}) {
  auto d = MakeSeqData(taxa, nuc, records);
  if (d->IsCoding) d->CodeTableName = "Standard";
  d->RefreshSiteAttributes();
  if (d->IsCoding) d->IdentifyCodons();
  return d;
}

}  // namespace orva::testing
