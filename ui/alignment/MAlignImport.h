#pragma once
// Sequence files read for the alignment explorer without a window: foreign formats through the
// format converter, the own format through its alignment-file loader, and the nucleotide or
// amino-acid decision over the residues read.

#include <array>
#include <cstddef>
#include <memory>
#include <string>

#include "data/MD_Sequences.h"

namespace orva {

// Counts of the decision: nucleotide letters (A B C D G H K M N R S T U V W Y) and the amino-acid
// letters that are no nucleotide letter (E F I L P Q), case ignored. N is the any-base letter of
// nucleotide data: counted as asparagine, a few percent of unknown bases made DNA protein.
struct TResidueClassCounts {
  size_t Nucleotide = 0;
  size_t AminoAcid = 0;
};
TResidueClassCounts CountResidueClasses(const TSequenceList& list);
// The same from the count of every byte value among the residues.
TResidueClassCounts CountResidueClasses(const std::array<size_t, 256>& byteCounts);
// Protein when some amino-acid letter occurs and 27 x amino-acid letters >= nucleotide letters.
bool LooksLikeProtein(const TResidueClassCounts& counts);
bool LooksLikeProtein(const TSequenceList& list);

// The sequences of a file in a foreign format (chosen by its extension) as the converter reads
// them: one per name, blanks removed, IsDNA by the decision above. Empty when the converter read
// nothing (its failures are shown by it); a file it cannot open raises.
std::unique_ptr<TSequenceList> ReadForeignSequenceFile(const std::string& fileName);

// The own-format file read at once (its format statement says the data type); null when the
// loader needs the input-data-options page or failed (Error then says why).
std::unique_ptr<TSequenceList> ReadOrvaSequenceFile(const std::string& fileName, std::string& error);

// True for the extensions the own-format loader takes (".orv", ".qdsx", ".orva", any case).
bool IsOrvaFileExtension(const std::string& fileName);

}  // namespace orva
