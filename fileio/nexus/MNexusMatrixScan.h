#pragma once
// The MATRIX of a DATA or CHARACTERS block read straight from the mapped file: the labels and
// sequences come out as the block's token reading gives them, without a token per word. The scan
// takes only what it reads exactly as the tokens are read; anything else (quotes or brackets out
// of place, keywords, a count that does not add up, a doubled quote, a file that ends early) makes
// it give up, and the reader then reads the matrix from its tokens, messages and places included.

#include <cstdint>
#include <memory>
#include <string_view>

#include "core/MStringUtils.h"
#include "data/MResidueBlock.h"
#include "fileio/nexus/MGTokenizer.h"

namespace orva {

class TMappedTextFile;

// What the commands before MATRIX say about the matrix.
struct TDirectMatrixPlan {
  std::int32_t NumSites = -1;
  std::int32_t NumTaxa = -1;  // -1: no NTAX given
  bool Interleaved = false;

  bool operator==(const TDirectMatrixPlan&) const = default;
};

// The labels, and the residues in one block: taxon i from i * (NumSites + 1), NumSites residues
// and a zero byte.
struct TDirectMatrix {
  TDirectMatrixPlan Plan;
  TStringList Labels;
  std::unique_ptr<TResidueBlock> Residues;
  bool Taken = false;  // the block has its labels and residues
};

// Raised where a matrix read ahead turns out to need reading from its tokens after all; the file
// is then read again the token way.
struct TNexusDirectRefused {};

// Reads the matrix that starts at Place in Text (the file's text, Place just after the word
// MATRIX) up to its terminating ';', where Place is left. False, with Place and Matrix of no use,
// when the scan gives up. The pages scanned are handed back to File when it is given.
bool ScanDirectMatrix(std::string_view text, TGTokenizer::TPlace& place, TDirectMatrix& matrix,
                      TMappedTextFile* file = nullptr);

}  // namespace orva
