/*
 * Turns the text answers of the options page into a data type, symbols and matrix layout, and
 * describes the page that asks for them. Answers are found by position, and a list that is too
 * short reads as if padded with empty strings. Two kinds of EOrvaError are also told apart here,
 * one by class name and one by help context.
 */
#include "fileio/loaders/MInputDataOptions.h"

#include "core/MErrorMessages.h"
#include "core/MTextCompare.h"
#include "fileio/MTokenizer.h"

namespace orva {

namespace {

const std::string& ValueAt(const std::vector<std::string>& values, int index) {
  // Static because a reference to it is returned and has to outlive the call.
  static const std::string empty;
  return index < static_cast<int>(values.size()) ? values[static_cast<size_t>(index)] : empty;
}

bool IsTrue(const std::vector<std::string>& values, int index) {
  return SameText(ValueAt(values, index), "true");
}

char FirstChar(const std::vector<std::string>& values, int index) {
  const std::string& v = ValueAt(values, index);
  return v.empty() ? '\0' : v[0];
}

}  // namespace

THtmlOptionsPage InputDataOptionsPage() {
  THtmlOptionsPage page;
  page.PageName = kInputDataOptionsPageName;
  page.HelpContext = 3058;
  page.ClientHeight = 220;
  page.ClientWidth = 385;
  page.Caption = "Input Data Options";
  page.RequestName = kInputDataOptionsRequest;
  return page;
}

void ApplyInputDataOptions(const std::vector<std::string>& values, TDataFileInfo& info) {
  if (IsTrue(values, idoNucleotideData)) info.DataType = snNucleotide;
  if (IsTrue(values, idoProteinData)) info.DataType = snProtein;
  if (IsTrue(values, idoDistanceData)) info.DataType = snDistance;
  // Switches on info, not on the answers: with no flag true, the type info arrived with still
  // picks the branch. An empty symbol field stores '\0' over the earlier symbol.
  switch (info.DataType) {
    case snNucleotide:
      info.MissingSym = FirstChar(values, idoDnaMissing);
      info.GapSym = FirstChar(values, idoDnaGap);
      info.IdenticalSym = FirstChar(values, idoDnaIdentical);
      break;
    case snProtein:
      info.MissingSym = FirstChar(values, idoProteinMissing);
      info.GapSym = FirstChar(values, idoProteinGap);
      info.IdenticalSym = FirstChar(values, idoProteinIdentical);
      break;
    case snDistance:
      info.MissingSym = FirstChar(values, idoPairwiseMissing);
      // Anything but a true upper-right answer means lower; the lower-left answer is not
      // consulted.
      info.DataFormat = IsTrue(values, idoUpperRightMatrix) ? snUpperMatrix : snLowerMatrix;
      break;
    default:
      throw EOrvaError(kDataTypeNotDeterminedMsg);
  }
}

TSnTokenCode InputDataTypeFromListIndex(int index) {
  // Indexed by list position, so the order matters: 3 gives snGenotypeFreq, while -1 and 9 give
  // snNoToken.
  static constexpr TSnTokenCode kTypes[] = {snNucleotide,      snProtein,         snDistance,
                                            snGenotypeFreq,    snAlleleFreq,      snMicrosatellites,
                                            snRestrictionSite, snRFLP,            snRAPD};
  return index >= 0 && index < static_cast<int>(std::size(kTypes)) ? kTypes[index] : snNoToken;
}

void RaiseAbort(const std::string& msg) { throw EOrvaError(msg, 0, "EAbort"); }

bool IsAbort(const EOrvaError& e) { return e.ClassName() == "EAbort"; }

bool IsParserError(const EOrvaError& e) { return e.HelpContext() == HC_Data_File_Parser_Error; }

}  // namespace orva
