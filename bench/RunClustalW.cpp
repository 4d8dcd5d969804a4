// orva_run clustalw FILE [Name=Value...] [--distances] [--tree] [--steps] [--usetree NEWICK]
// [--threads N]: aligns the unaligned sequences of FILE (read as the alignment explorer reads it) with the in-process ClustalW
// aligner and prints the aligned rows as FASTA in input order. The option rows are the keys of
// the analysis step ("DataType=DNA", "DNAWeightMatrix=clustalw", ...), defaults for rows not
// given. --distances first prints the pairwise distances as the distance verb prints a matrix,
// --tree the re-rooted guide tree (one Newick line, 5 decimals), --steps one line per profile
// alignment of the first pass (--means adds the mean similarity of each pair of groups, the
// quantity the protein matrix series is chosen by); --usetree hands in a Newick guide tree, --threads sets the number
// of workers (pairwise stage and the guide tree's independent profile alignments).

#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>

#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "engines/alignment/MAlnWorkSet.h"
#include "engines/alignment/MClustalGuideTree.h"
#include "engines/alignment/MClustalW.h"
#include "tree/MTreeList.h"
#include "ui/alignment/MAlignImport.h"

namespace orva::run {

namespace {

int RunClustalWVerb(const std::vector<std::string>& args, std::ostream& out) {
  if (args.empty()) throw EOrvaError("clustalw: a FASTA file is needed");
  TStringList rows;
  bool distances = false, tree = false, steps = false, means = false;
  std::string userTree;
  int threads = 0;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--distances") distances = true;
    else if (a == "--tree") tree = true;
    else if (a == "--steps") steps = true;
    else if (a == "--means") steps = means = true;
    else if (a == "--usetree" && i + 1 < args.size()) userTree = args[++i];
    else if (a == "--threads" && i + 1 < args.size()) threads = std::stoi(args[++i]);
    else if (IsOptionRow(a)) rows.push_back(a);
    else throw EOrvaError("clustalw: unknown argument " + a);
  }
  // The sequences as the alignment explorer reads the file into the grid that ClustalW aligns.
  TStringList names, seqs;
  if (const std::unique_ptr<TSequenceList> list = ReadForeignSequenceFile(args[0]))
    for (int i = 0; i < list->Count(); ++i) {
      names.push_back(list->Items(i)->SeqName);
      seqs.push_back(list->Items(i)->SeqData());
    }
  if (seqs.size() < 2) throw EOrvaError("At least two sequences need to be provided for alignment.");

  TClustalW clustal;
  clustal.SetShowProgress(false);
  ApplyClustalOptions(clustal, rows, nullptr);
  if (threads > 0) clustal.NumThreads = threads;
  clustal.SetSequences(seqs);
  clustal.SetSeqNames(names);
  if (!userTree.empty()) {
    TTreeList list;
    if (!list.ImportFromNewickFile(userTree, &names) || list.Count() == 0)
      throw EOrvaError("clustalw: the guide tree " + userTree + " does not fit the sequences " + list.ImportError());
    clustal.SetGuideTree(*list.Items(0));
  }
  std::ostringstream stepLines;
  std::mutex stepLock;
  if (steps)
    clustal.OnProfileStep = [&](int set, int entries, int score, double mean) {
      std::lock_guard lock(stepLock);
      if (entries > 0) stepLines << "Group " << set << ": Sequences: " << entries << " Score: " << score << '\n';
      else stepLines << "Group " << set << ": Delayed\n";
      if (means) stepLines << "Mean " << set << ": " << FormatFixed(mean, 6) << '\n';
    };
  clustal.Align();
  clustal.WaitForDone();
  if (!clustal.AlignmentSucceeded) throw EOrvaError("clustalw: the alignment did not succeed");
  TClustalWThread& t = *clustal.Thread();
  if (distances) {
    const PDistanceMatrix& d = t.PairwiseDistances();
    const int n = static_cast<int>(names.size());
    out << n << '\n';
    for (int i = 0; i < n && !d.empty(); ++i) {
      out << FastaWord(names[static_cast<std::size_t>(i)]);
      for (int j = 0; j < n; ++j)
        out << '\t' << FloatToStrGeneral(i == j ? 0.0 : d[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)], 12);
      out << '\n';
    }
  }
  if (tree && t.GuideTree()) out << TClustalGuideTree(*t.GuideTree()).ToNewick(names, 5) << '\n';
  if (steps) out << stepLines.str();
  for (std::size_t i = 0; i < names.size(); ++i) out << '>' << names[i] << '\n' << clustal.Sequences[i] << '\n';
  return 0;
}

}  // namespace

TVerb ClustalWVerb() {
  return {"clustalw", "clustalw FILE [Name=Value...] [--distances] [--tree] [--steps] [--usetree NEWICK] [--threads N]",
          RunClustalWVerb};
}

}  // namespace orva::run
