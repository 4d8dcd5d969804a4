/*
 * Checks what the input-data dialog holds before it is accepted. The row gives the data type, and
 * for nucleotide or protein data the three symbol boxes are tested for blanks, then for allowed
 * characters, then for being different. Blank boxes stop the check at once, while the later tests
 * all run and the last failure supplies the message.
 */
#include "dispatch/MInputDataSymbols.h"

#include <string_view>

#include "core/MStringUtils.h"
#include "core/MTextCompare.h"

namespace orva {

namespace {

// An empty text yields '\0', which IsValidInputSymbol refuses.
char FirstSymbolOf(const std::string& text) { return text.empty() ? '\0' : text[0]; }

}  // namespace

TSnTokenCode InputDataTypeOfRow(int row, bool restrictedToSequenceData) {
  switch (row) {
    case 0: return snNucleotide;
    case 1: return snProtein;
    // Distance data has no type when only sequence data is allowed, so the row then counts as no
    // choice.
    case 2: return restrictedToSequenceData ? snNoToken : snDistance;
    default: return snNoToken;
  }
}

bool IsValidInputSymbol(char c) {
  const char u = UpperAscii(c);
  if (u == '-' || u == '.' || u == '?') return true;
  if (u < 'A' || u > 'Z') return false;
  constexpr std::string_view kNucleotideCodes = "ABCDGHKMRSTUVWY";
  // The range test uses the upper-case form but this lookup uses the character as typed: 'A' is
  // refused, 'a' passes, and 'N' passes because it is not in the list.
  return kNucleotideCodes.find(c) == std::string_view::npos;
}

bool ValidateInputSymbols(const std::string& gapText, const std::string& missingText,
                          const std::string& identicalText, std::string& message) {
  const char gap = FirstSymbolOf(gapText), missing = FirstSymbolOf(missingText),
             identical = FirstSymbolOf(identicalText);
  bool ok = true;
  message.clear();
  if (!IsValidInputSymbol(gap)) {
    ok = false;
    message = "Invalid alignment gap symbol: " + gapText;
  }
  if (!IsValidInputSymbol(missing)) {
    ok = false;
    message = "Invalid Missing data symbol: " + missingText;
  }
  if (!IsValidInputSymbol(identical)) {
    ok = false;
    message = "Invalid identical symbol: " + identicalText;
  }
  // Only first characters are compared, with case: "-x" and "-y" clash, 'n' and 'N' do not. This
  // message replaces an earlier one.
  if (gap == missing || gap == identical || missing == identical) {
    ok = false;
    message = "Three symbols must be different: " + gapText + "," + missingText + "," + identicalText;
  }
  return ok;
}

bool CheckInputDataOptions(TSnTokenCode dataType, const std::string& gapText, const std::string& missingText,
                           const std::string& identicalText, std::string& message) {
  message.clear();
  if (dataType != snNucleotide && dataType != snProtein) return true;
  // Trimming serves the blank test only; the text goes on as typed, so a leading space becomes the
  // symbol and is refused.
  if (Trim(gapText).empty()) {
    message = "Please provide a gap symbol";
    return false;
  }
  if (Trim(missingText).empty()) {
    message = "Please provide a missing data symbol";
    return false;
  }
  if (Trim(identicalText).empty()) {
    message = "Please provide an identical data symbol";
    return false;
  }
  return ValidateInputSymbols(gapText, missingText, identicalText, message);
}

}  // namespace orva
