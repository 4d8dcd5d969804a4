// The sequences and the distance engine of the distance and tree verbs, by "Substitutions Type":
// nucleotide data go to the nucleotide engine as before; "Amino acid" reads a protein FASTA as
// amino-acid data, or a nucleotide FASTA as one coding gene translated by "Genetic Code Table",
// for the amino-acid engine; "Syn-Nonsynonymous" reads a nucleotide FASTA as one coding gene of
// codons for the synonymous/nonsynonymous engine.
#include <algorithm>
#include <memory>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MDistPack.h"
#include "analysis/options/MOptionList.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MCodeTables.h"
#include "data/MD_InputSeqData.h"
#include "data/MD_Sequences.h"
#include "data/MOtuInfo.h"
#include "engines/distance/MAminoDist.h"
#include "engines/distance/MNucDist.h"
#include "engines/distance/MSynNonsynDist.h"

namespace orva::run {

namespace {

// A file is nucleotide data when its letters are nucleotide codes (gaps and missing data aside).
bool IsNucleotideFile(const std::string& file) {
  TSequenceList list;
  ReadFasta(file, list);
  std::int64_t letters = 0, nuc = 0;
  for (int i = 0; i < list.Count(); ++i)
    for (char c : list.Items(i)->UntranslatedSeqData) {
      const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (u == '-' || u == '?' || u == '.' || u == 'N' || u == 'X') continue;
      ++letters;
      if (std::string_view("ACGTU").find(u) != std::string_view::npos) ++nuc;
    }
  return letters > 0 && nuc * 10 >= letters * 9;
}

std::string CodeTableOf(const std::string& name) {
  std::string known;
  for (int i = 0; i < GetCodeTableCount(); ++i) {
    if (GetCodeTableName(i) == name) return GetCodeTable(i);
    known += (i ? ", \"" : "\"") + GetCodeTableName(i) + "\"";
  }
  throw EOrvaError("Unknown \"Genetic Code Table\": \"" + name + "\" (known: " + known + ").");
}

std::int32_t GapsOption(const TStringList& rows) {
  const std::string gaps = OptionValue(rows, "Gaps/Missing Data Treatment").value_or("");
  if (gaps == "Complete deletion") return dsoCompleteDeletion;
  if (gaps == "Partial deletion") return dsoPartialDeletion;
  if (gaps == "Pairwise deletion") return dsoPairwiseDeletion;
  throw EOrvaError("unknown gaps treatment '" + gaps + "'");
}

// The names and the sites of Data as the data preparation gives them to the distance engine.
TDistanceInput PreparedSites(TD_InputSeqData& data, const TAnalysisInfo& info, std::int32_t extraOptions) {
  TDistanceInput in;
  for (int i = 0; i < data.OtuInfos->NoOfOtus(); ++i) in.Names.push_back(data.OtuInfos->Otu(i)->Name);
  TDataPrepRequest request = info.DataPrepRequest();
  request.Options |= static_cast<std::uint32_t>(extraOptions);
  request.UsedOtuInfos.clear();
  for (int i = 0; i < data.OtuInfos->NoOfOtus(); ++i) request.UsedOtuInfos.push_back(data.OtuInfos->Otu(i));
  TPreparedBlocks blocks;
  int sites = 0, seqs = 0;
  data.PrepareDataForDistAnalysis(request, blocks, sites, seqs);
  for (const std::string& b : blocks) in.Codes.emplace_back(b.begin(), b.begin() + sites);
  if (in.Codes.empty()) in.Codes.assign(in.Names.size(), {});
  return in;
}

// Amino-acid sites of the prepared data, coded 0..19 and 20 for anything else.
TDistanceInput AminoInput(const std::string& file, TAnalysisInfo& info, TDistTreeDlgOption operation,
                          const TStringList& rows) {
  const bool coding = IsNucleotideFile(file);
  info.MyDistPack = std::make_unique<TDistPack>();
  info.MyDistPack->ReadOptions(operation, rows, coding, "Standard");
  if (info.MyDistPack->DistModel() == gdNone)
    throw EOrvaError("no amino-acid distance model in '" + OptionValue(rows, "Model/Method").value_or("") + "'");
  info.SubsetOptions |= GapsOption(rows) | dsoUseAmino | dsoDistanceAnalysis | (coding ? dsoUseCodon : 0);
  info.SiteCoverage = OptionInt(rows, "Site Coverage Cutoff (%)");

  std::shared_ptr<TD_InputSeqData> data = SeqDataOfType(file, coding ? "Coding" : "Protein");
  if (coding) data->SetCodeTable(CodeTableOf(OptionValue(rows, "Genetic Code Table").value_or("Standard")));
  TDistanceInput in = PreparedSites(*data, info, dsoUseCodonPos1 | dsoUseCodonPos2 | dsoUseCodonPos3 | dsoUseNonCod);
  in.Engine = std::make_unique<TAminoDist>();
  return in;
}

// Codon sites of a nucleotide file read as one coding gene (codon indexes 0..63, above 63 for a
// codon that is not compared) for the synonymous/nonsynonymous engine.
TDistanceInput CodonInput(const std::string& file, TAnalysisInfo& info, TDistTreeDlgOption operation,
                          const TStringList& rows) {
  info.MyDistPack = std::make_unique<TDistPack>();
  info.MyDistPack->ReadOptions(operation, rows, true, "Standard");
  if (info.MyDistPack->DistModel() == gdNone)
    throw EOrvaError("no synonymous/nonsynonymous method in '" + OptionValue(rows, "Model/Method").value_or("") + "'");
  if (info.MyDistPack->DistComponent() == gdNone)
    throw EOrvaError("'" + OptionValue(rows, "Substitutions to Include").value_or("") +
                     "' is not a synonymous/nonsynonymous component");
  info.SubsetOptions |= GapsOption(rows) | dsoUseCodon | dsoDistanceAnalysis;
  info.SiteCoverage = OptionInt(rows, "Site Coverage Cutoff (%)");
  std::shared_ptr<TD_InputSeqData> data = SeqDataOfType(file, "Coding");
  const std::string code = CodeTableOf(OptionValue(rows, "Genetic Code Table").value_or("Standard"));
  data->SetCodeTable(code);
  TDistanceInput in = PreparedSites(*data, info, dsoUseCodonPos1 | dsoUseCodonPos2 | dsoUseCodonPos3);
  auto engine = std::make_unique<TSynNonsynDist>();
  engine->SetCodeTable(code);
  in.Engine = std::move(engine);
  return in;
}

}  // namespace

TDistanceInput PrepareDistanceInput(const std::string& file, TAnalysisInfo& info, TDistTreeDlgOption operation,
                                    const TStringList& rows) {
  TDistanceInput in;
  const std::string type = OptionValue(rows, "Substitutions Type").value_or("Nucleotide");
  if (type == "Amino acid") {
    in = AminoInput(file, info, operation, rows);
  } else if (type == "Syn-Nonsynonymous") {
    in = CodonInput(file, info, operation, rows);
  } else {
    ReadNucDistanceRows(info, operation, rows);
    const TReadSeqs data = ReadNucleotides(file);
    in.Codes = PrepareSites(data, info);
    in.Names = data.Names;
    in.Engine = std::make_unique<TNucDist>();
  }
  TSeqDistBase& e = *in.Engine;
  e.SetDistPack(info.MyDistPack.get());
  for (const auto& c : in.Codes) e.Seqs.push_back(c.data());
  e.NoOfSeqs = static_cast<int>(in.Codes.size());
  e.NoOfSites = in.Codes.empty() ? 0 : static_cast<int>(in.Codes[0].size());
  return in;
}

}  // namespace orva::run
