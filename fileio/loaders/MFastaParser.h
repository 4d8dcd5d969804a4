#pragma once
// A strict reader of aligned FASTA files into a sequence list, used by the alignment-file loaders
// (and so by the concatenation of alignments), over the aligned-FASTA scanner of the data opener
// (fileio/MAlignedFastaReader.h). Names are cleaned as alignment names; a failure is raised
// located on the 0-based row of the fault in the file (the number its message shows).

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
  const std::string& FileName() const { return FFileName; }
  void Clear() { FSequences->Clear(); }

 private:
  const TDataFileInfo& FDataInfo;
  int FExpectedLength = 0;
  std::string FFileName;
  std::unique_ptr<TSequenceList> FSequences;
};

}  // namespace orva
