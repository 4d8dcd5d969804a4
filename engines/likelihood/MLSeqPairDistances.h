#pragma once
// Distances of consecutive sequence pairs (a query aligned against each reference in turn) and the
// growth of a square distance matrix by one taxon: what the analysis options need when they place
// a new sequence among taxa whose distances they already hold.

#include <cstdint>
#include <string>
#include <vector>

#include "core/MMatrixHelpers.h"
#include "core/MResidueCodes.h"  // IsNucleotideChar

namespace orva {

class TAnalysisInfo;
class TDistPack;
class TSequence;
class TSequenceList;

using TPairwiseDistances = std::vector<double>;

// The two sequences' state codes at the kept sites (Seq1's block first), each block NoOfSites + 1
// bytes with the last unused. With complete or pairwise deletion in SiteOptions (TDataSubsetOptions
// bits) a site is kept where both sequences hold a residue, otherwise every site of Seq1 (the pair
// is aligned). Nucleotide pairs are coded A 0, T/U 1, C 2, G 3, anything else 4; amino-acid pairs
// (Amino) by the alphabetical index of the 20 letters, anything else 20, which is the coding of
// the amino-acid distance engine. A Seq2 shorter than Seq1 raises.
std::vector<std::string> MakeCodedSeqPair(const TSequence& Seq1, const TSequence& Seq2, std::uint32_t SiteOptions,
                                          int& NoOfSites, bool Amino = false);

// One distance per consecutive pair (0, 1), (2, 3), ... of Seqs under the options of Pack: the
// nucleotide engine when Pack holds gdOneNuc (the composite-likelihood estimate with gdMCL), else
// the amino-acid engine when it holds gdAmino. An odd last sequence has no partner and is ignored.
// A pair the engine cannot compute raises its error.
TPairwiseDistances ComputeSeqPairDistances(const TSequenceList& Seqs, const TDistPack& Pack,
                                           std::uint32_t SiteOptions);
// The same with the distance and site options of Info.
TPairwiseDistances ComputeSeqPairDistances(const TSequenceList& Seqs, const TAnalysisInfo& Info);

// A new square matrix of n + 1 taxa: the new taxon first with the distances NewDists (n values),
// then D (n x n, left unchanged) shifted by one row and column.
PDistanceMatrix AddTaxonToDistanceMatrix(const PDistanceMatrix& D, const std::vector<double>& NewDists);

}  // namespace orva
