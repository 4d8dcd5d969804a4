#pragma once
// The one way a sequence data object is put together: taxa with their residues (all of one
// length) and the data type in, the gene/domain marks (one gene record "Data" over every site
// when the source gave none), the finished object out. Readers, loaders, the session reader and
// the runner build here; making the result the active data is the caller's step.

#include <memory>
#include <string>

#include "data/MD_InputSeqData.h"

namespace orva {

class TSeqDataBuilder {
 public:
  // NoOfTaxa taxa of NoOfSites sites; nucleotide data when IsNuc, else amino-acid data.
  TSeqDataBuilder(int noOfTaxa, int noOfSites, bool isNuc, std::string fileName = "");
  TSeqDataBuilder(const TSeqDataBuilder&) = delete;
  TSeqDataBuilder& operator=(const TSeqDataBuilder&) = delete;

  // Appends a used taxon (Id = its position); residues of another length than NoOfSites are refused with
  // "Aligned sequences must be of equal lengths. (sequence N length is different)" (N from 0).
  TOtuInfo& AddTaxon(std::string name, std::string residues);
  // The same for Length residues in a block the data keep (AdoptResidueBlock), zero-terminated.
  TOtuInfo& AddTaxon(std::string name, char* residues, std::size_t length);
  void AdoptResidueBlock(std::unique_ptr<TResidueBlock> block) { FData->AdoptResidueBlock(std::move(block)); }
  int NoOfTaxa() const { return FNoOfTaxa; }
  int NoOfSites() const { return FNoOfSites; }

  // The object under construction, for the fields a source sets beyond taxa and type (symbols,
  // genetic code, stored attributes of a session); its taxa are in OtuInfos as they are added.
  TD_InputSeqData& Data() { return *FData; }

  // The source's gene/domain marks (sized to NoOfSites) and records; without them Marks() and
  // Finish add the default gene record.
  void SetDomains(std::unique_ptr<TAllSiteDomainMark> marks, std::unique_ptr<TAllDomainInfo> domains);
  TAllSiteDomainMark& Marks();
  // The record of the first site, or null without sites.
  TDomainInfo* FirstDomain();

  // The finished object: counts, taxa and marks in place; IsCoding left as set, or (with
  // CodingFromMarks) true for nucleotide data with a coding record; initialised unless a session
  // restores its own state. Fewer taxa than announced are refused. The builder is empty afterwards.
  std::unique_ptr<TD_InputSeqData> Finish(bool initialize = true, bool codingFromMarks = false);

 private:
  int FNoOfTaxa;
  int FNoOfSites;
  std::unique_ptr<TD_InputSeqData> FData;  // taxa, marks and records go in as they come
  int FCount = 0;

  // A new taxon of Length residues, which SetResidues gives it.
  template <class SetResidues>
  TOtuInfo& AddOtu(std::string name, std::size_t length, SetResidues setResidues);
};

}  // namespace orva
