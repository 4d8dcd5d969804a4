#pragma once
// The verbs of orva_run. Each capability adds its verb in a file of its own (RunNewick.cpp, ...)
// and one line in AllVerbs() (RunVerbs.cpp).

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/MMatrixHelpers.h"

namespace orva {
class TAnalysisInfo;
enum TDistTreeDlgOption : std::uint8_t;
class TD_InputSeqData;
class TSequenceList;
class TSeqDistBase;
class TTreeData;
class TTreeList;
class TTreeData;
}

namespace orva::run {

struct TVerb {
  std::string Name;
  std::string Usage;
  std::function<int(const std::vector<std::string>& args, std::ostream& out)> Run;
};

std::vector<TVerb> AllVerbs();

// The verbs of each capability (one file each).
std::vector<TVerb> CodonVerbs();  // RunCodons.cpp
std::vector<TVerb> SeqDataVerbs();  // RunSeqData.cpp
// The sequences of a plain aligned FASTA file: names are the first word of a header line.
TSequenceList& ReadFasta(const std::string& file, TSequenceList& list);  // RunSeqData.cpp

// A FASTA file's sequences as nucleotide (non-coding) active data (RunPrepare.cpp).
std::unique_ptr<TD_InputSeqData> NucleotideSeqData(const std::string& file);
// The same as "Protein" or "Coding" data (one coding gene over all sites) (RunPrepare.cpp).
std::unique_ptr<TD_InputSeqData> SeqDataOfType(const std::string& file, const std::string& dataType);
// The nucleotide sequences of a FASTA file, and the sites an analysis uses as the data
// preparation gives them to the distance engine (deletion options of Info), coded A 0, T 1,
// C 2, G 3, other 4 (RunDistance.cpp).
struct TReadSeqs {
  std::vector<std::string> Names;
  std::shared_ptr<TD_InputSeqData> Data;
};
TReadSeqs ReadNucleotides(const std::string& file);
std::vector<std::vector<std::uint8_t>> PrepareSites(const TReadSeqs& data, const TAnalysisInfo& info);
// Rooted Newick of a tree in no list, with its lengths where it has them (RunTreeAdapters.cpp).
std::string Newick(const TTreeData& tree, const std::vector<std::string>& names);
// The run state's distance pack for Operation and its gaps treatment from the option rows.
void ReadNucDistanceRows(TAnalysisInfo& info, TDistTreeDlgOption operation, const std::vector<std::string>& rows);

// The sequences of a FASTA file as the distance engine of the "Substitutions Type" row receives
// them, with that engine set up (RunSeqDistance.cpp): nucleotide data for "Nucleotide"; for
// "Amino acid" a protein file, or a nucleotide file taken as coding data and translated by the
// "Genetic Code Table" row. Fills Info's distance pack and subset options.
struct TDistanceInput {
  std::vector<std::string> Names;
  std::vector<std::vector<std::uint8_t>> Codes;
  std::unique_ptr<TSeqDistBase> Engine;
};
TDistanceInput PrepareDistanceInput(const std::string& file, TAnalysisInfo& info, TDistTreeDlgOption operation,
                                    const std::vector<std::string>& rows);
// Reads the trees of a Newick file into List, or throws naming what is wrong (RunNewick.cpp).
void ReadNewickFile(const std::string& fileName, TTreeList& list);
// A FASTA file as the active sequence data with the data rows ("Data Type", "Substitutions Type",
// "Gaps/Missing Data Treatment", "Site Coverage Cutoff (%)", "Select Codon Positions"), and Info's
// subset options and used taxa for ENGINE (distance, likelihood, parsimony) (RunPrepare.cpp).
std::unique_ptr<TD_InputSeqData> SeqDataForEngine(const std::string& file, const std::vector<std::string>& rows,
                                                  const std::string& engine, TAnalysisInfo& info);
// Distance trees (RunTree.cpp). The names and full matrix of an own-format distance file; a
// missing distance is refused, or with KeepMissing stored as -1.
void ReadDistanceFile(const std::string& file, std::vector<std::string>& names, PDistanceMatrix& d, bool keepMissing);
// List becomes tree Index of a Newick file over Names, with branch lengths.
void ReadUserTree(const std::string& file, int index, const std::vector<std::string>& names, TTreeList& list);
// One Newick line, lengths (and supports) with 15 significant digits.
std::string TreeToNewick(const TTreeData& tree, const std::vector<std::string>& names, bool supports);

}  // namespace orva::run
