#pragma once
// The checks of the input-data dialog: the data type of its list row and the three special
// symbols of sequence data (missing data, alignment gap, identical to the first sequence).

#include <string>

#include "core/KeywordConsts.h"

namespace orva {

// The data type of a row of the dialog's list (0 nucleotide, 1 protein, 2 distance); snNoToken
// for no row (-1) or a row beyond the list.
TSnTokenCode InputDataTypeOfRow(int row, bool restrictedToSequenceData);

// '-', '.', '?' and letters other than the upper-case nucleotide codes (the lower-case ones are
// valid, since the codes are compared as typed).
bool IsValidInputSymbol(char c);

// The symbol tests in order; each failure replaces Message, so only the last is kept. The texts
// are the boxes' texts as typed; the first character of each is the symbol (0 for an empty box).
bool ValidateInputSymbols(const std::string& gapText, const std::string& missingText,
                          const std::string& identicalText, std::string& message);

// The whole OK check: other data types pass at once; blank boxes stop at the first; then the
// symbol tests. False with the message to show.
bool CheckInputDataOptions(TSnTokenCode dataType, const std::string& gapText, const std::string& missingText,
                           const std::string& identicalText, std::string& message);

}  // namespace orva
