// orva_run consensus FILE [CUTOFF]: the greedy consensus of the file's trees as one Newick line,
// each internal branch labelled with the number of trees that hold its split; with CUTOFF (a
// proportion of the trees) the branches seen in fewer trees are collapsed, so 0.5 gives the
// majority-rule part. Branch lengths are the mean lengths of the splits when the trees have them.
// orva_run splits FILE: every split seen, in order of first appearance: its 0/1 string, TAB, the
// number of trees that hold it, TAB, its mean branch length; then one line per taxon: its name,
// TAB, its mean terminal branch length.
// orva_run partitions FILE [CUTOFF]: the bootstrap partition text of the file's trees, every
// tree counted as one replicate.
#include <charconv>
#include <fstream>

#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "core/MStringUtils.h"
#include "tree/MPartitionList.h"
#include "tree/MTreeList.h"

namespace orva::run {

namespace {

void ReadTrees(const std::string& fileName, TTreeList& list) {
  ReadNewickFile(fileName, list);
  if (list.NoOfOTUs() < 4) throw EOrvaError("The trees need at least 4 taxa to have splits.");
  for (int i = 0; i < list.NoOfTrees(); ++i) list.Items(i)->Freq = 1;
}

double ReadCutOff(const std::vector<std::string>& args, std::size_t at) {
  if (args.size() <= at) return 0;
  const std::string text = Trim(args[at]);
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0 || value > 1)
    throw EOrvaError("CUTOFF must be a proportion between 0 and 1, not \"" + args[at] + "\".");
  return value;
}

std::unique_ptr<TPartitionList> Partitions(const TTreeList& list) {
  auto partitions = std::make_unique<TPartitionList>(list.NoOfOTUs(), list.NoOfTrees());
  partitions->OTUNames = list.OTUNames;
  partitions->AddTreeList(list, false);
  return partitions;
}

int RunConsensus(const std::vector<std::string>& args, std::ostream& out) {
  if (args.empty() || args.size() > 2) throw EOrvaError("usage: orva_run consensus FILE [CUTOFF]");
  const double cutOff = ReadCutOff(args, 1);
  TTreeList list;
  ReadTrees(args[0], list);
  const int n = list.NoOfOTUs();
  const bool bLen = list.isBLen();
  const std::unique_ptr<TPartitionList> partitions = Partitions(list);
  auto tree = std::make_unique<TTreeData>(n, bLen, false, true);
  partitions->BuildConsensusTree(*tree);
  // The consensus leaves node k's values at entry k; they belong to the branch above node N+k.
  for (int k = n - 3; k >= 0; --k) {
    tree->SetStats(n + k, tree->Stats(k));
    if (bLen) tree->SetBLen(n + k, tree->BLen(k));
  }
  for (int t = 0; t < n; ++t) {
    tree->SetStats(t, 0);
    if (bLen) tree->SetBLen(t, partitions->TerminalBLens()[static_cast<std::size_t>(t)]);
  }
  const std::vector<std::string> names = list.OTUNames;
  TTreeList output;
  const double total = partitions->TotalFrequency();
  output.OTUNames = names;
  output.Add(tree);
  output.MaxStats = 0;  // supports are counts of trees
  out << output.OutputNewickTree(0, bLen, true, cutOff * total) << '\n';
  return 0;
}

int RunSplits(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() != 1) throw EOrvaError("usage: orva_run splits FILE");
  TTreeList list;
  ReadTrees(args[0], list);
  const std::unique_ptr<TPartitionList> partitions = Partitions(list);
  const int n = partitions->NoOfOTUs();
  for (int i = 0; i < partitions->NoOfPartitions(); ++i) {
    const TPartition& p = partitions->Partition(i);
    std::string bits(static_cast<std::size_t>(n), '0');
    for (int t = 0; t < n; ++t)
      if (p.IsBitSet(t)) bits[static_cast<std::size_t>(t)] = '1';
    out << bits << '\t' << FloatToStrGeneral(p.Freq, 17) << '\t' << FloatToStrGeneral(p.BLen, 17) << '\n';
  }
  for (int t = 0; t < n; ++t)
    out << list.OTUName(t) << '\t' << FloatToStrGeneral(partitions->TerminalBLens()[static_cast<std::size_t>(t)], 17)
        << '\n';
  return 0;
}

int RunPartitions(const std::vector<std::string>& args, std::ostream& out) {
  if (args.empty() || args.size() > 2) throw EOrvaError("usage: orva_run partitions FILE [CUTOFF]");
  const double cutOff = ReadCutOff(args, 1);
  TTreeList list;
  ReadTrees(args[0], list);
  const std::unique_ptr<TPartitionList> partitions = Partitions(list);
  partitions->BuildBootstrapPartitionsText(list.NoOfTrees(), cutOff);
  for (const std::string& line : partitions->PartitionsText()) out << line << '\n';
  return 0;
}

}  // namespace

TVerb ConsensusVerb() { return {"consensus", "FILE [CUTOFF]", RunConsensus}; }
TVerb SplitsVerb() { return {"splits", "FILE", RunSplits}; }
TVerb PartitionsVerb() { return {"partitions", "FILE [CUTOFF]", RunPartitions}; }

}  // namespace orva::run
