#pragma once
// A strict reader of aligned FASTA files into a sequence list, used by the alignment-file loaders
// (and so by the concatenation of alignments). Every residue is checked against the data type and
// the three special symbols of a data-file info; the identical symbol takes the first sequence's
// residue; every sequence must have the first one's length. Failures are exceptions whose message
// ends with " On line: " and the line.

#include <memory>
#include <string>

#include "data/MD_Sequences.h"
#include "fileio/MDataFileInfo.h"

namespace orva {

class TFastaParser {
 public:
  // Info (not owned) gives the data type and the symbols; it must outlive the parser.
  TFastaParser(std::string fileName, const TDataFileInfo& info);
  TFastaParser(const TFastaParser&) = delete;
  TFastaParser& operator=(const TFastaParser&) = delete;

  // True when at least one sequence was read. The sequences read before a failure stay.
  bool Parse();

  int SequenceCount() const { return FSequences->Count(); }
  // "index out of bounds for TSequenceList" outside 0..SequenceCount-1.
  TSequence& Sequences(int index) const;
  const TSequenceList& SequenceList() const { return *FSequences; }
  int ExpectedLength() const { return FExpectedLength; }
  int LineNumber() const { return FLineNumber; }
  const std::string& FileName() const { return FFileName; }
  void Clear() { FSequences->Clear(); }

 private:
  class TSource;
  void ReadName(TSource& in);
  void ReadSequence(TSource& in);
  bool IsValidResidue(char c) const;

  const TDataFileInfo& FDataInfo;
  int FExpectedLength = 0;
  std::string FFileName;
  bool FFirstSequence = true;
  int FLineNumber = 0;
  std::unique_ptr<TSequenceList> FSequences;
};

}  // namespace orva
