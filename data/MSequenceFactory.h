#pragma once
// Sequences from text fetched from web pages or pasted by the user: recognising FASTA and GenBank
// flat-file records, parsing one record, and guessing nucleotide or protein data.

#include <memory>
#include <string>
#include <string_view>

#include "core/KeywordConsts.h"
#include "core/MStringUtils.h"
#include "data/MD_Sequences.h"

namespace orva {

class TSequenceFactory {
 public:
  // Removes the "External link" lines of Lines; true when every remaining line is empty, a
  // header or residue text.
  bool IsFastaText(TStringList& lines) const;
  bool IsGenBankText(const TStringList& lines) const;
  std::unique_ptr<TSequence> CreateFromGenBank(const TStringList& lines) const;
  std::unique_ptr<TSequence> CreateFromFasta(const std::string& header, const std::string& seqText) const;
  std::string GetFastaName(const std::string& header) const;
  std::string GetFastaField(const std::string& header, const std::string& key) const;
  // snNucleotide when at least 90% of the first 500 characters are A, C, G, T or U.
  TSnTokenCode GuessDataType(std::string_view text) const;
};

}  // namespace orva
