#pragma once
// The PHYLIP reader's two scans and what they share. The line reader of the converter takes
// every layout the format allows and words every fault; the one-pass scan takes a mapped file's
// usual layouts (names in the first ten columns, sequential or interleaved, names repeated in
// later blocks or not) straight from the text into the residue block, without a list of lines or
// a copy of a row. Whatever the one-pass scan does not take as the line reader would (a fault,
// a name on a line of its own, relaxed names, unusual characters or line breaks) it hands back
// untouched, and the line reader reads the file from the start.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orva {

struct TPhylipRecords;

struct TPhylipHeader {
  int Sequences = 0;
  int Sites = 0;
};

// The counts of a PHYLIP file's first line; raises with the reader's message when the line does
// not hold exactly two counts.
TPhylipHeader ReadPhylipHeader(std::string_view line);

// The bytes of a PHYLIP row's name field: ten characters, a UTF-8 character counting as one.
size_t PhylipNameFieldBytes(std::string_view row);

// Whether the first block of a PHYLIP file (its first NSeqs non-empty lines from line From) is
// laid out strictly: names in the first 10 columns, residues from column 11.
bool FirstPhylipBlockIsStrict(const std::vector<std::string_view>& lines, size_t from, size_t nSeqs, size_t nSites);

// The warning for rows after the header's sequences, the first of them on line Line (from 1).
std::string PhylipRowsNotReadWarning(int nSeqs, int nSites, size_t line);

// The character that bit B of TPhylipRecords::SeenChars stands for.
char PhylipSeenChar(int bit);

// The residues the one-pass scan keeps the rows' places of (TPhylipRecords::Pieces) for: the
// sequences that start within this many residues of the first.
inline constexpr size_t kPhylipLeadingPieces = 4096;

// Reads Text (a whole PHYLIP file) into Records in one pass. IsInterleaved answers the reader's
// question (asked at most once, where the line reader asks it); Passed(Offset) tells that the
// bytes of Text before Offset will not be looked at again. True with Records read as the line
// reader reads them (Pieces only of the leading sequences, SeenChars filled) and UnreadLine the
// line of the first row past the header's sequences (0 when there is none), for the caller to
// warn of; false when the line reader must read the file: Records are then to be read afresh,
// and nothing was shown but perhaps the question.
bool ScanPhylipText(std::string_view text, TPhylipRecords& records, const std::function<bool()>& isInterleaved,
                    const std::function<void(size_t)>& passed, size_t& unreadLine);

}  // namespace orva
