#pragma once
// MUSCLE as a step of an analysis and of the runner: sequences written for the aligner (names
// ">TX" + index, the residues MUSCLE cannot read replaced), one run through the link on the
// calling thread, and the result read back in input order with every original residue put back
// in its place. Also the pair lists of a placement (target against each reference).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/MStringUtils.h"

namespace orva {

class TSequenceList;
class TMuscleLink;
class TAnalysisInfo;

// The residues as MUSCLE gets them, upper-cased: letters other than A, B, C, D, G, H, K, M, R, S,
// T, U, V, W, Y in nucleotides become N (N itself too); amino acids other than the twenty become X; gaps are dropped (Keep gaps for an aligned profile).
std::string ResiduesForMuscle(const std::string& row, bool isDNA, bool keepGaps);
// Writes Rows as FASTA named ">TX" + index; rows without residues are left out. Raises EOrvaError
// ("Unable to save the selected data for the aligner: " + path) when the file cannot be written.
void WriteMuscleInput(const std::string& path, const TStringList& rows, bool isDNA, bool keepGaps);
// The aligned rows of Output in input order; a row MUSCLE left out comes back as gaps of the
// alignment's width (Missing gets its index). Each aligned row gets Originals[i]'s residues back
// at its residue places. Raises EOrvaError for a result that does not match the input.
TStringList ReadMuscleResult(const std::string& outputFile, const TStringList& originals, std::vector<int>* missing);

struct TMuscleRunResult {
  TStringList Rows;
  std::vector<int> Missing;
};
// Aligns Rows (residues, gaps ignored) with MUSCLE: Options are argument elements (flag, value,
// ...). The run happens on this thread; Prepare may connect the link's events first. Raises
// EOrvaError with the link's errors or result status for a failed run.
TMuscleRunResult MuscleAlignRows(const TStringList& rows, bool isDNA, const std::vector<std::string>& options,
                                 const std::function<void(TMuscleLink&)>& prepare = nullptr);
// The text of a MUSCLE result status (1 .. 8).
std::string MuscleResultStatusText(int status);

// Target against each reference: entries 2k and 2k+1 of the result are the target and
// reference k. Pairwise: each pair aligned by its own run. Profile: the references as aligned in
// References (gaps kept) form one profile the target is aligned to (-profile -in1 -in2).
std::unique_ptr<TSequenceList> MusclePairwiseAlignPairs(const TSequenceList& references, const std::string& targetName,
                                                        const std::string& target, bool isDNA);
std::unique_ptr<TSequenceList> MuscleProfileAlignPairs(const TSequenceList& references, const std::string& targetName,
                                                       const std::string& target, bool isDNA);

}  // namespace orva
