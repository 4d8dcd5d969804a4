/*
 * Turns consecutive pairs of aligned sequences into distances by running a pairwise distance
 * engine on one two-sequence problem at a time, and extends a square distance matrix by one taxon.
 * Each pair is first reduced to two blocks of state codes, the engine is set up on them, and its
 * single distance is read back from a 2 x 2 matrix that the pairs reuse. The overload taking the
 * analysis only unpacks its options and forwards.
 */
#include "engines/likelihood/MLSeqPairDistances.h"

#include <memory>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MDistPack.h"
#include "core/EOrvaError.h"
#include "data/MD_Sequences.h"
#include "engines/distance/MAminoDist.h"
#include "engines/distance/MNucDist.h"

namespace orva {

std::vector<std::string> MakeCodedSeqPair(const TSequence& Seq1, const TSequence& Seq2, std::uint32_t SiteOptions,
                                          int& NoOfSites, bool Amino) {
  // Only a second sequence shorter than the first is refused. A longer one is accepted and its
  // tail is not read, because the loop runs over the first sequence's sites.
  const std::string& a = Seq1.SeqData();
  const std::string& b = Seq2.SeqData();
  if (b.size() < a.size())
    throw EOrvaError("The aligned sequences \"" + Seq1.SeqName + "\" and \"" + Seq2.SeqName +
                     "\" are of different lengths (" + std::to_string(a.size()) + " and " +
                     std::to_string(b.size()) + ").");
  const bool deletion = (SiteOptions & (dsoCompleteDeletion | dsoPairwiseDeletion)) != 0;
  const auto isResidue = [Amino](char c) { return Amino ? IsAminoAcidChar(c) : IsNucleotideChar(c); };
  const auto code = [Amino](char c) {
    return static_cast<char>(Amino ? AminoAcidCharToIndex(c) : NucleotideCharToIndex(c));
  };
  // Both blocks start at the full length plus one byte and are cut to kept + 1 after the loop.
  // With sites AC-T against A-GT and deletion on, sites 0 and 3 stay, so kept is 2 and each block
  // ends at 3 bytes.
  std::vector<std::string> pair(2, std::string(a.size() + 1, '\0'));
  int kept = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (deletion && !(isResidue(a[i]) && isResidue(b[i]))) continue;
    pair[0][static_cast<std::size_t>(kept)] = code(a[i]);
    pair[1][static_cast<std::size_t>(kept)] = code(b[i]);
    ++kept;
  }
  NoOfSites = kept;
  for (std::string& block : pair) block.resize(static_cast<std::size_t>(kept) + 1);
  return pair;
}

TPairwiseDistances ComputeSeqPairDistances(const TSequenceList& Seqs, const TDistPack& Pack,
                                           std::uint32_t SiteOptions) {
  TPairwiseDistances dists(static_cast<std::size_t>(Seqs.Count() / 2));
  if (dists.empty()) return dists;
  std::unique_ptr<TSeqDistBase> engine;
  // Nucleotide options win when the pack holds both kinds, and the blocks must be coded to match
  // the engine chosen below.
  const bool amino = !Pack.ContainsDistType(gdOneNuc) && Pack.ContainsDistType(gdAmino);
  if (Pack.ContainsDistType(gdOneNuc))
    engine = std::make_unique<TNucDist>();
  else if (amino)
    engine = std::make_unique<TAminoDist>();
  else
    throw EOrvaError("Distances of sequence pairs need nucleotide or amino-acid distance options.");
  engine->SetDistPack(&Pack);
  engine->AbortOnInvalid = true;
  engine->ShowProgress = false;
  const bool composite = !amino && Pack.ContainsDistType(gdMCL);
  PDistanceMatrix d = CreateDistanceMatrix(2, true);
  for (std::size_t p = 0; p < dists.size(); ++p) {
    const int i = static_cast<int>(2 * p);
    int sites = 0;
    const std::vector<std::string> blocks = MakeCodedSeqPair(*Seqs.Items(i), *Seqs.Items(i + 1), SiteOptions, sites, amino);
    // The matrix is shared by the pairs, so the cell is cleared before the engine works on the
    // next one.
    d[1][0] = 0;
    engine->SetUp(blocks, sites, d);
    if (composite)
      engine->ComputeDistancesSE();
    else
      engine->ComputeDistances();
    dists[p] = d[1][0];
  }
  return dists;
}

TPairwiseDistances ComputeSeqPairDistances(const TSequenceList& Seqs, const TAnalysisInfo& Info) {
  if (!Info.MyDistPack) throw EOrvaError("Distances of sequence pairs need the analysis's distance options.");
  return ComputeSeqPairDistances(Seqs, *Info.MyDistPack, static_cast<std::uint32_t>(Info.SubsetOptions));
}

PDistanceMatrix AddTaxonToDistanceMatrix(const PDistanceMatrix& D, const std::vector<double>& NewDists) {
  const int n = static_cast<int>(NewDists.size());
  // D may hold more taxa than there are new distances; then only its leading n x n part is copied.
  if (static_cast<int>(D.size()) < n) throw EOrvaError("The distance matrix has fewer taxa than the new distances.");
  PDistanceMatrix m = CreateDistanceMatrix(n + 1, true);
  m[0][0] = 0;
  for (int i = 0; i < n; ++i) {
    // Old taxon i moves to row and column i + 1. With distances {0.1, 0.3}, m[1][0] = m[0][1] =
    // 0.1 and m[2][0] = m[0][2] = 0.3, while D[0][1] lands in m[1][2].
    m[static_cast<std::size_t>(i + 1)][0] = m[0][static_cast<std::size_t>(i + 1)] = NewDists[static_cast<std::size_t>(i)];
    for (int j = 0; j < n; ++j)
      m[static_cast<std::size_t>(i + 1)][static_cast<std::size_t>(j + 1)] =
          D[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
  }
  return m;
}

}  // namespace orva
