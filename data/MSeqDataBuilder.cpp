/*
 * Assembles a sequence data object step by step and hands it over once. The constructor makes the
 * object and fixes its size, the AddTaxon overloads fill the taxon slots in order through AddOtu,
 * and SetDomains or Marks supplies the gene/domain marks. Finish checks that the announced number
 * of taxa arrived, completes what is still lacking and moves the object out. FCount links the
 * steps: it is the next Id and slot as well as the number added so far.
 */
#include "data/MSeqDataBuilder.h"

#include "core/EOrvaError.h"

namespace orva {

TSeqDataBuilder::TSeqDataBuilder(int noOfTaxa, int noOfSites, bool isNuc, std::string fileName)
    : FNoOfTaxa(noOfTaxa),
      FNoOfSites(noOfSites),
      FData(std::make_unique<TD_InputSeqData>()) {
  // AddOtu compares lengths as unsigned numbers, where a negative count would turn into a huge
  // one.
  if (noOfSites < 0) throw EOrvaError("The number of sites is negative (" + std::to_string(noOfSites) + ").");
  FData->OtuInfos = std::make_unique<TAllOtuInfo>();
  FData->OtuInfos->SetNoOfOtus(noOfTaxa);
  FData->NoOfTaxa = noOfTaxa;
  FData->NoOfSites = noOfSites;
  FData->FileName = std::move(fileName);
  FData->IsNuc = isNuc;
  FData->IsAmino = !isNuc;
}

template <class SetResidues>
TOtuInfo& TSeqDataBuilder::AddOtu(std::string name, std::size_t length, SetResidues setResidues) {
  if (FCount >= FNoOfTaxa) throw EOrvaError("More taxa than the " + std::to_string(FNoOfTaxa) + " announced.");
  // Every analysis reads NoOfSites characters of each taxon.
  if (length != static_cast<std::size_t>(FNoOfSites))
    throw EOrvaError("Aligned sequences must be of equal lengths. (sequence " + std::to_string(FCount) +
                     " length is different)");
  // FCount moves on only at SetOtu, so a SetResidues that throws leaves the taxon uncounted and
  // its slot unfilled.
  auto otu = std::make_unique<TOtuInfo>();
  otu->Id = FCount;
  otu->Name = std::move(name);
  otu->IsUsed = true;
  setResidues(*otu);
  TOtuInfo& ref = *otu;
  FData->OtuInfos->SetOtu(FCount++, std::move(otu));
  return ref;
}

TOtuInfo& TSeqDataBuilder::AddTaxon(std::string name, std::string residues) {
  const std::size_t length = residues.size();
  return AddOtu(std::move(name), length,
                [&](TOtuInfo& otu) { FData->SetTaxonSequence(otu, std::move(residues)); });
}

TOtuInfo& TSeqDataBuilder::AddTaxon(std::string name, char* residues, std::size_t length) {
  return AddOtu(std::move(name), length, [&](TOtuInfo& otu) { FData->SetTaxonResidues(otu, residues); });
}

void TSeqDataBuilder::SetDomains(std::unique_ptr<TAllSiteDomainMark> marks, std::unique_ptr<TAllDomainInfo> domains) {
  if (marks && marks->NoOfSites() != FNoOfSites)
    throw EOrvaError("The gene/domain marks cover " + std::to_string(marks->NoOfSites()) + " sites of " +
                     std::to_string(FNoOfSites) + ".");
  FData->DomainMarks = std::move(marks);
  if (domains) FData->SetAllDomainInfo(std::move(domains));
}

TAllSiteDomainMark& TSeqDataBuilder::Marks() {
  if (!FData->DomainMarks) {
    // The marks point into the records, so both are handed to FData together; with 10 sites the
    // record spans 0 to 9.
    auto domains = std::make_unique<TAllDomainInfo>();
    auto record = std::make_unique<TDomainInfo>();
    record->Name = "Data";
    record->FromSite = 0;
    record->ToSite = FNoOfSites - 1;
    TDomainInfo* all = domains->Add(std::move(record));
    auto marks = std::make_unique<TAllSiteDomainMark>();
    marks->SetNoOfSites(FNoOfSites);
    for (int s = 0; s < FNoOfSites; ++s) marks->SetSiteDomain(s, all);
    FData->DomainMarks = std::move(marks);
    FData->SetAllDomainInfo(std::move(domains));
  }
  return *FData->DomainMarks;
}

TDomainInfo* TSeqDataBuilder::FirstDomain() { return FNoOfSites > 0 ? Marks().SiteDomain(0) : nullptr; }

std::unique_ptr<TD_InputSeqData> TSeqDataBuilder::Finish(bool initialize, bool codingFromMarks) {
  if (!FData) throw EOrvaError("The sequence data were already built.");
  if (FCount != FNoOfTaxa)
    throw EOrvaError(std::to_string(FCount) + " of " + std::to_string(FNoOfTaxa) + " sequences were read.");
  // The default marks must exist before the coding test, which dereferences them, and IsCoding
  // must be set before Initialize runs.
  Marks();
  TD_InputSeqData& d = *FData;
  if (codingFromMarks) d.IsCoding = d.IsNuc && d.DomainMarks->HasCodingDomain();
  if (!d.AllDomainInfo) d.SetAllDomainInfo(std::make_unique<TAllDomainInfo>());
  if (initialize) d.Initialize();
  // Leaves FData null, which is what the check at the top of a second Finish finds.
  return std::move(FData);
}

}  // namespace orva
