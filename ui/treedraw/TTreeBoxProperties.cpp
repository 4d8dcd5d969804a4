// The tree box's published properties by name, as texts.
#include <charconv>

#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "ui/treedraw/TTreeBox.h"

namespace orva {

namespace {

using TBoxProps = TPublishedProperties<TTreeBox>;

// Writes exactly the two words that ToBool accepts, so a value that was read can be set again.
std::string B(bool v) { return v ? "True" : "False"; }
std::string I(long long v) { return FormatInt(v); }
std::string R(double v) { return FormatDoubleSafe(15, 0, false, v); }

// The text has no full stop and no property name because SetPublished appends both.
[[noreturn]] void Bad(const std::string& value) { throw EOrvaError("\"" + value + "\" is not a valid value"); }

// The comparison is exact: "true", "1" and an empty text are all rejected. No return is needed at
// the end since Bad does not come back.
bool ToBool(const std::string& v) {
  if (v == "True") return true;
  if (v == "False") return false;
  Bad(v);
}

// The whole text must be one decimal number that fits an int. "12px", " 12", "+12" and 99999999999
// all end in Bad, while "-5" is accepted.
int ToInt(const std::string& v) {
  int x = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), x);
  // Reaching the end of the text is checked separately because from_chars reports success for
  // "12px" after reading the 12.
  if (ec != std::errc() || end != v.data() + v.size() || v.empty()) Bad(v);
  return x;
}

// Returns the position of the name in the array, which the callers cast to the enum. The array is
// passed by reference so that its length is deduced and a longer table needs no change here.
template <std::size_t N>
int ToEnum(const std::string& v, const char* const (&names)[N]) {
  for (std::size_t i = 0; i < N; ++i)
    if (v == names[i]) return static_cast<int>(i);
  Bad(v);
}

// The order in these three tables must follow the values of their enums: reading uses the enum
// value as the position and writing casts the position back. With tsCircle in third place, the
// text "tsCircle" becomes value 2.
const char* const kTreeStyles[] = {"tsTraditional", "tsRadiation", "tsCircle"};
const char* const kBranchStyles[] = {"bsRectangular", "bsCurved", "bsStraight"};
const char* const kPositions[] = {"bipAutomatic", "bipAboveBranch", "bipBelowBranch"};

// For a flag that is a data member. The # operator turns the member's name into the published
// name, so renaming the member also renames the property.
#define ORVA_BOOL_FIELD(name) \
  {#name, [](const TTreeBox& b) { return B(b.name); }}
// Assigns the member directly, with no setter involved. ToBool runs first, so a bad text leaves
// the old value in place.
#define ORVA_BOOL_SET(name) \
  {#name, [](TTreeBox& b, const std::string& v) { b.name = ToBool(v); }}
// For a flag that is read through a method with the same name as the property.
#define ORVA_BOOL_PROP(name) \
  {#name, [](const TTreeBox& b) { return B(b.name()); }}
// Joins Set and the property name into the method to call: ShowBLen goes to SetShowBLen. Use it
// rather than the direct form where a setter exists, so that the setter's own work is done.
#define ORVA_BOOL_SETTER(name) \
  {#name, [](TTreeBox& b, const std::string& v) { b.Set##name(ToBool(v)); }}
// For properties whose method already returns text, so nothing is converted.
#define ORVA_TEXT_PROP(name) \
  {#name, [](const TTreeBox& b) { return b.name(); }}

}  // namespace

// The table has two lists, first the readers and then the writers. A property named only in the
// first, such as NumCalibrations or StatsName, can be read but not set, so a new settable property
// needs an entry in both.
const TBoxProps& TTreeBox::Published() {
  // Built at the first call and then shared by all boxes. This works because each function
  // receives the box as an argument and captures nothing.
  static const TBoxProps properties(
      {
          ORVA_BOOL_FIELD(NamesAreChanged),
          {"NumCalibrations", [](const TTreeBox& b) { return I(b.NumCalibrations()); }},
          {"NumGeneDups", [](const TTreeBox& b) { return I(b.NumGeneDups()); }},
          {"NumSpeciations", [](const TTreeBox& b) { return I(b.NumSpeciations()); }},
          ORVA_BOOL_FIELD(IsGeneDups), ORVA_BOOL_FIELD(HasGeneDups), ORVA_BOOL_FIELD(HasSpeciations),
          ORVA_BOOL_FIELD(ShowGeneDupMarkers), ORVA_BOOL_FIELD(ShowSpeciationMarkers), ORVA_BOOL_FIELD(ForceLinearized),
          {"Radius", [](const TTreeBox& b) { return I(b.Radius); }},
          {"StartAngle", [](const TTreeBox& b) { return I(b.StartAngle); }},
          {"CenterMargin", [](const TTreeBox& b) { return I(b.CenterMargin()); }},
          ORVA_BOOL_FIELD(AutoSize),
          {"TreeWidth", [](const TTreeBox& b) { return I(b.TreeWidth()); }},
          {"PixelsPerGroupMember", [](const TTreeBox& b) { return I(b.PixelsPerGroupMember()); }},
          {"PixelsPerOTU", [](const TTreeBox& b) { return I(b.PixelsPerOTU()); }},
          {"TreeStyle", [](const TTreeBox& b) { return std::string(kTreeStyles[b.TreeStyle()]); }},
          {"BranchStyle", [](const TTreeBox& b) { return std::string(kBranchStyles[b.BranchStyle()]); }},
          ORVA_BOOL_FIELD(FillSubtreeDelta),
          {"StatsPosition", [](const TTreeBox& b) { return std::string(kPositions[b.StatsPosition]); }},
          {"TimesPosition", [](const TTreeBox& b) { return std::string(kPositions[b.TimesPosition]); }},
          {"BLenPosition", [](const TTreeBox& b) { return std::string(kPositions[b.BLenPosition]); }},
          {"BLenDecimals", [](const TTreeBox& b) { return I(b.BLenDecimals); }},
          ORVA_BOOL_PROP(ShowOTUName), ORVA_BOOL_PROP(ShowSpeciesName), ORVA_BOOL_PROP(ShowOTUMarker),
          ORVA_BOOL_FIELD(ShowSelection), ORVA_BOOL_FIELD(ShowStats), ORVA_BOOL_FIELD(ShowDataCoverage),
          ORVA_BOOL_FIELD(ShowDivergenceTimes), ORVA_BOOL_FIELD(ShowNodeIds), ORVA_BOOL_PROP(ShowBLen),
          ORVA_BOOL_FIELD(ShowScale), ORVA_BOOL_FIELD(ShowTimeScale), ORVA_BOOL_FIELD(ShowSamplingTimeScale),
          ORVA_BOOL_PROP(ShowCharState), ORVA_BOOL_FIELD(ShowHeightErrBar), ORVA_BOOL_FIELD(ShowRoot),
          ORVA_BOOL_PROP(ShowTopologyOnly), ORVA_BOOL_FIELD(HorzTaxonName), ORVA_BOOL_FIELD(AlignCaption),
          ORVA_BOOL_FIELD(EditNameEnabled), ORVA_BOOL_FIELD(ShowMappedTreeNames),
          {"NoOfTrees", [](const TTreeBox& b) { return I(b.NoOfTrees()); }},
          {"TreeIndex", [](const TTreeBox& b) { return I(b.TreeIndex()); }},
          {"SiteIndex", [](const TTreeBox& b) { return I(b.SiteIndex()); }},
          {"MaxSiteIndex", [](const TTreeBox& b) { return I(b.MaxSiteIndex()); }},
          {"ConsensusValue", [](const TTreeBox& b) { return I(b.ConsensusValue()); }},
          {"CondenseValue", [](const TTreeBox& b) { return I(b.CondenseValue()); }},
          {"FreqName", [](const TTreeBox& b) { return b.FreqName; }},
          {"FreqDecimals", [](const TTreeBox& b) { return I(b.FreqDecimals); }},
          ORVA_BOOL_PROP(isValue), ORVA_BOOL_PROP(isValue2), ORVA_BOOL_PROP(isFreq), ORVA_BOOL_PROP(isBranchLength),
          ORVA_BOOL_PROP(isSE), ORVA_BOOL_PROP(isStats), ORVA_BOOL_PROP(isTimes), ORVA_BOOL_PROP(isConsensus),
          ORVA_BOOL_PROP(isAncState),
          {"TotalFrequency", [](const TTreeBox& b) { return R(b.TotalFrequency()); }},
          {"StatsName", [](const TTreeBox& b) { return b.StatsName(); }},
          {"MaxStats", [](const TTreeBox& b) { return R(b.MaxStats()); }},
          ORVA_TEXT_PROP(CodonPositionsInfo), ORVA_TEXT_PROP(LabelledSitesInfo), ORVA_TEXT_PROP(TreeCI),
          ORVA_TEXT_PROP(TreeCI_infosites), ORVA_TEXT_PROP(TreeRCI), ORVA_TEXT_PROP(TreeRCI_infosites),
          ORVA_TEXT_PROP(TreeRI), ORVA_TEXT_PROP(TreeRI_infosites), ORVA_TEXT_PROP(SiteIndexForCaption),
      },
      {
          ORVA_BOOL_SET(IsGeneDups), ORVA_BOOL_SET(HasGeneDups), ORVA_BOOL_SET(HasSpeciations),
          ORVA_BOOL_SET(ShowGeneDupMarkers), ORVA_BOOL_SET(ShowSpeciationMarkers), ORVA_BOOL_SET(ForceLinearized),
          {"Radius", [](TTreeBox& b, const std::string& v) { b.Radius = ToInt(v); }},
          {"StartAngle", [](TTreeBox& b, const std::string& v) { b.StartAngle = ToInt(v); }},
          {"CenterMargin", [](TTreeBox& b, const std::string& v) { b.SetCenterMargin(ToInt(v)); }},
          ORVA_BOOL_SET(AutoSize),
          {"TreeWidth", [](TTreeBox& b, const std::string& v) { b.SetTreeWidth(ToInt(v)); }},
          {"PixelsPerGroupMember", [](TTreeBox& b, const std::string& v) { b.SetPixelsPerGroupMember(ToInt(v)); }},
          {"PixelsPerOTU", [](TTreeBox& b, const std::string& v) { b.SetPixelsPerOTU(ToInt(v)); }},
          {"TreeStyle", [](TTreeBox& b, const std::string& v) { b.SetTreeStyle(static_cast<TTreeStyle>(ToEnum(v, kTreeStyles))); }},
          {"BranchStyle",
           [](TTreeBox& b, const std::string& v) { b.SetBranchStyle(static_cast<TBranchStyle>(ToEnum(v, kBranchStyles))); }},
          ORVA_BOOL_SET(FillSubtreeDelta),
          {"StatsPosition", [](TTreeBox& b, const std::string& v) { b.StatsPosition = static_cast<TBranchInfoPosition>(ToEnum(v, kPositions)); }},
          {"TimesPosition", [](TTreeBox& b, const std::string& v) { b.TimesPosition = static_cast<TBranchInfoPosition>(ToEnum(v, kPositions)); }},
          {"BLenPosition", [](TTreeBox& b, const std::string& v) { b.BLenPosition = static_cast<TBranchInfoPosition>(ToEnum(v, kPositions)); }},
          {"BLenDecimals", [](TTreeBox& b, const std::string& v) { b.BLenDecimals = ToInt(v); }},
          ORVA_BOOL_SETTER(ShowOTUName), ORVA_BOOL_SETTER(ShowSpeciesName), ORVA_BOOL_SETTER(ShowOTUMarker),
          ORVA_BOOL_SET(ShowSelection), ORVA_BOOL_SET(ShowStats), ORVA_BOOL_SET(ShowDataCoverage),
          ORVA_BOOL_SET(ShowDivergenceTimes), ORVA_BOOL_SET(ShowNodeIds), ORVA_BOOL_SETTER(ShowBLen),
          ORVA_BOOL_SET(ShowScale), ORVA_BOOL_SET(ShowTimeScale), ORVA_BOOL_SET(ShowSamplingTimeScale),
          ORVA_BOOL_SETTER(ShowCharState), ORVA_BOOL_SET(ShowHeightErrBar), ORVA_BOOL_SET(ShowRoot),
          ORVA_BOOL_SETTER(ShowTopologyOnly), ORVA_BOOL_SET(HorzTaxonName), ORVA_BOOL_SET(AlignCaption),
          ORVA_BOOL_SET(EditNameEnabled), ORVA_BOOL_SET(ShowMappedTreeNames),
          {"TreeIndex", [](TTreeBox& b, const std::string& v) { b.SetTreeIndex(ToInt(v)); }},
          {"SiteIndex", [](TTreeBox& b, const std::string& v) { b.SetSiteIndex(ToInt(v)); }},
          {"MaxSiteIndex", [](TTreeBox& b, const std::string& v) { b.SetMaxSiteIndex(ToInt(v)); }},
          {"ConsensusValue", [](TTreeBox& b, const std::string& v) { b.SetConsensusValue(ToInt(v)); }},
          {"CondenseValue", [](TTreeBox& b, const std::string& v) { b.SetCondenseValue(ToInt(v)); }},
          {"FreqName", [](TTreeBox& b, const std::string& v) { b.FreqName = v; }},
          {"FreqDecimals", [](TTreeBox& b, const std::string& v) { b.FreqDecimals = ToInt(v); }},
          {"isTimes", [](TTreeBox& b, const std::string& v) { b.SetisTimes(ToBool(v)); }},
      });
  // The reference stays valid until the program ends, because the table is static.
  return properties;
}

// Converts the text and sets the property, or throws an error that names it. No failure is passed
// over silently.
void TTreeBox::SetPublished(const std::string& name, const std::string& value) {
  try {
    // A true result means that a writer was found and has run; a false one goes on to the error
    // below.
    if (Published().Write(*this, name, value)) return;
  } catch (const EOrvaError& e) {
    // The conversion helpers do not know which property they serve, so the name is added here:
    // setting Radius to "abc" gives "abc" in quotes, then is not a valid value for Radius. Errors
    // of the same type from a setter get the same ending.
    throw EOrvaError(std::string(e.what()) + " for " + name + ".");
  }
  // No writer was found. Has separates a property that can only be read from a name that does not
  // exist at all, so a misspelt name gets a message of its own.
  throw EOrvaError(Published().Has(name) ? "The property " + name + " cannot be set."
                                         : "The tree box has no property " + name + ".");
}

}  // namespace orva
