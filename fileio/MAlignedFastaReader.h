#pragma once
// The strict scanner of aligned FASTA text, shared by the opening of FASTA files as data and the
// alignment-file loaders: every record must have the first record's length, every character must
// fit the data type (coding data are bases), and identical symbols are resolved against the first
// sequence. The two callers differ only in the settings below.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/KeywordConsts.h"
#include "data/MResidueBlock.h"

namespace orva {

struct TAlignedFastaSettings {
  TSnTokenCode DataType = snNucleotide;  // snNucleotide (or snCoding): bases; anything else: amino acids
  char MissingSym = '?';
  char IdenticalSym = '.';
  char GapSym = '-';
  std::string FileName;                      // given to the faults
  void (*CleanName)(std::string&) = nullptr;  // null: names are cleaned as taxon names
  // A text that does not start with '>' is refused with the hint to align the file first.
  bool StartHint = true;
  // The records read before a fault stay (a failed record keeps its name and no sequence).
  bool KeepOnFault = false;
  // The sequences are kept in one block (TAlignedFastaRecords::Block) instead of strings.
  bool InBlock = false;
  // With InBlock: a large text is scanned on up to this many threads, each taking at least
  // PieceBytes of it. The records come out as one thread reads them; on any fault the scan goes
  // on serially from the second record, so the fault and its line are the serial scan's.
  int Threads = 1;
  size_t PieceBytes = size_t{4} << 20;
  // With several threads: called from them as the bytes [From, To) of the text are passed for
  // good (their pages may be handed back), for disjoint ranges at once.
  std::function<void(size_t from, size_t to)> Passed;
};

struct TAlignedFastaRecords {
  std::vector<std::string> Names;
  std::vector<std::string> Sequences;  // all SiteCount characters long; empty with InBlock
  int SiteCount = 0;
  // With InBlock: where each sequence starts in Block, each ended by a zero byte.
  std::unique_ptr<TResidueBlock> Block;
  std::vector<size_t> Starts;
  size_t SequenceCount() const { return Block ? Starts.size() : Sequences.size(); }
};

// Reads Text (the whole file). A fault is raised located on its line (counted from 1) of the
// settings' file. OnRecord, when given, is called after each record (the caller lets its progress
// window breathe there); on the calling thread, after the threads for records they read.
void ReadAlignedFasta(std::string_view text, const TAlignedFastaSettings& settings, TAlignedFastaRecords& records,
                      const std::function<void()>& onRecord = {});
// Refuses Records holding two sequences of one name (as read from Text, the whole file), naming
// the name and the lines of both records (counted from 1), located on the second.
void RefuseDuplicateFastaNames(std::string_view text, const TAlignedFastaSettings& settings,
                               const TAlignedFastaRecords& records);
// Whether ReadAlignedFasta scans Text on several threads (it then reads no further ahead than
// each thread's own place).
bool ScansInPieces(std::string_view text, const TAlignedFastaSettings& settings);

}  // namespace orva
