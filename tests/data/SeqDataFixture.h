#pragma once
// Small sequence data for the session and motif tests: named taxa with groups, optional genes
// and domains, initialised as a reader leaves them.

#include <memory>
#include <string>
#include <vector>

#include "data/MD_InputSeqData.h"
#include "data/MSeqDataBuilder.h"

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
  const int sites = static_cast<int>(taxa.at(0).Residues.size());
  TSeqDataBuilder builder(static_cast<int>(taxa.size()), sites, nuc);
  for (const TTaxonSpec& t : taxa) {
    TOtuInfo& o = builder.AddTaxon(t.Name, t.Residues);
    o.GroupName = t.Group;
    o.IsUsed = t.Used;
  }
  auto all = std::make_unique<TAllDomainInfo>();
  auto marks = std::make_unique<TAllSiteDomainMark>();
  marks->SetNoOfSites(sites);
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
    for (int s = r.From; s <= r.To; ++s) marks->SetSiteDomain(s, p);
  }
  builder.SetDomains(std::move(marks), std::move(all));
  return builder.Finish(true, true);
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
