#pragma once
// The strict reader of aligned FASTA files opened as data: character by character, every record
// must have the first record's length, every character must fit the data type, and identical
// symbols are resolved against the first sequence. Names are cleaned as taxon names.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/KeywordConsts.h"

namespace orva {

struct TAlignedFastaSettings {
  TSnTokenCode DataType = snNucleotide;  // snNucleotide (or snCoding): bases; anything else: amino acids
  char MissingSym = '?';
  char IdenticalSym = '.';
  char GapSym = '-';
};

struct TAlignedFastaRecords {
  std::vector<std::string> Names;
  std::vector<std::string> Sequences;  // all SiteCount characters long
  int SiteCount = 0;
};

// Reads Text (the whole file). On a fault raises a plain error whose message ends in
// " On line: N" (N counted from 1) and sets ErrorLine to N - 1. OnRecord, when given, is called
// after each record (the caller lets its progress window breathe there).
void ReadAlignedFasta(std::string_view text, const TAlignedFastaSettings& settings, TAlignedFastaRecords& records,
                      int& errorLine, const std::function<void()>& onRecord = {});

}  // namespace orva
