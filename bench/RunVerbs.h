#pragma once
// The verbs of orva_run. Each capability adds its verb in a file of its own (RunNewick.cpp, ...)
// and one line in AllVerbs() (RunVerbs.cpp).

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace orva {
class TAnalysisInfo;
enum TDistTreeDlgOption : std::uint8_t;
class TD_InputSeqData;
class TSequenceList;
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

}  // namespace orva::run
