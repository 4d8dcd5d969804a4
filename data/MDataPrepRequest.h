#pragma once
// What a data preparation reads of an analysis's run state, and the shapes of what it hands
// back. Kept apart from the active sequence data so that the run state can fill it without
// depending on them.

#include <cstdint>
#include <string>
#include <vector>

namespace orva {

class TOtuInfo;

struct TDataPrepRequest {
  // The data-subset option bits (nucleotide or amino-acid sites, codon-based, deletion, labels,
  // codon positions, bit and index codes, residue grouping).
  std::uint32_t Options = 0;
  // The percentage of taxa a site needs under partial deletion, else -1.
  int CoveragePercent = -1;
  // Residue groups such as "(AST|ILMV)", read with the grouping bit.
  std::string GroupingText;
  // The chosen site labels (the first character of each is a label), or null for no label check.
  const std::vector<std::string>* Labels = nullptr;
  // The used taxa in the order the analysis wants them (not owned).
  std::vector<TOtuInfo*> UsedOtuInfos;
  // The threads the preparation may share its work with (the analysis's own count); the
  // prepared data do not depend on it.
  int Threads = 1;
};

// One prepared block per taxon, in the order of the used taxa: one byte per kept site (a
// character, a group letter, a state index or a codon code). A std::string keeps a terminating
// zero after the last site.
using TPreparedBlocks = std::vector<std::string>;

// Sites coded for parsimony: bytes (characters or nucleotide state bits) in Bytes, or, for
// amino-acid state bits, one 32-bit word per site in Words.
struct TParsimBlocks {
  bool IsWords = false;
  TPreparedBlocks Bytes;
  std::vector<std::vector<std::uint32_t>> Words;
};

}  // namespace orva
