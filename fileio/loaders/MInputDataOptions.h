#pragma once
// The input-data-options page, shared by the opening of data files and the alignment-file loaders:
// how it is shown, what its twelve answers mean, and the abort that ends a step which has to wait
// for the page.

#include <string>
#include <vector>

#include "core/EOrvaError.h"
#include "core/IHtmlOptionsDialog.h"
#include "fileio/MDataFileInfo.h"

namespace orva {

// The answers of the page, in the order the browser side reads its elements.
enum TInputDataOptionsValue : int {
  idoDnaMissing = 0,         // "dna_missing_data"
  idoDnaGap = 1,             // "dna_alignment_gap"
  idoDnaIdentical = 2,       // "dna_identical_symbol"
  idoProteinMissing = 3,     // "protein_missing_data"
  idoProteinGap = 4,         // "protein_alignment_gap"
  idoProteinIdentical = 5,   // "protein_identical_symbol"
  idoPairwiseMissing = 6,    // "pairwise_missing_data"
  idoLowerLeftMatrix = 7,    // "lower_left_matrix"
  idoUpperRightMatrix = 8,   // "upper_right_matrix"
  idoNucleotideData = 9,     // "nucleotide_sequence_li"
  idoProteinData = 10,       // "protein_sequence_li"
  idoDistanceData = 11,      // "pairwise_distance_li"
  idoValueCount = 12
};

inline constexpr const char* kInputDataOptionsPageName =
    "Private\\OptionsDialogs\\orva_web_dialogs\\input_data_options.html";
inline constexpr const char* kInputDataOptionsRequest = "visitdomproc-input-data-options";
inline constexpr const char* kDataTypeNotDeterminedMsg =
    "ORVA failed to parse the input data file because it did not determine the data type correctly";
inline constexpr const char* kInputDataOptionsSetupFailedMsg =
    "Oh no! An error occurred when setting up the input data options";
inline constexpr const char* kPromptAbortMsg =
    "Aborting normal process execution in order to prompt user for needed information";

// The page with its request name, help context, size and caption; no preset script.
THtmlOptionsPage InputDataOptionsPage();

// Values 9, 10 and 11 choose the data type (a later one wins); the symbols come from the
// nucleotide or protein fields, for distances the missing symbol and the layout. Raises
// kDataTypeNotDeterminedMsg when none is chosen. Missing values count as empty.
void ApplyInputDataOptions(const std::vector<std::string>& values, TDataFileInfo& info);

// The data type that position Index of the modal form's data-type list stands for.
TSnTokenCode InputDataTypeFromListIndex(int index);

// A step that ends on purpose (the user is asked first, or cancelled): never shown as an error.
[[noreturn]] void RaiseAbort(const std::string& msg);
bool IsAbort(const EOrvaError& e);
// An error of a data-file reader that has already been reported where it happened.
bool IsParserError(const EOrvaError& e);

}  // namespace orva
