/*
 * Holds the typed settings of an analysis: integer, float, free text, pick list and pick-list
 * value, each with a name, state flags and a text form for display. Settings turn into ordered
 * JSON by having the base write the common fields and the derived class append its own; loading
 * reads the common fields first and then calls LoadOwnFields. Records enter through
 * CreateSettingFromJson or CreateSettingFromJsonValue, which pick the class from FSettingType and
 * let the new object load itself. Bad records are reported by throwing EOrvaError, while text
 * typed as a value is refused with a false result. A pick list keeps its item text, split items,
 * value and index in step through RebuildItems, SetValue and SetItemIndex.
 */
#include "analysis/options/MAnalysisSetting.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"

namespace orva {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

namespace {

// Indexed by the numeric value of TSettingType, so the order must match the enum. The names are
// also written to and read from records, so changing one stops existing records from loading.
constexpr std::array<const char*, 6> kSettingTypeNames = {"stInteger", "stFloat", "stString",
                                                          "stPicklist", "stPickListValue", "stNone"};

[[noreturn]] void Fail(const std::string& message) { throw EOrvaError(message); }

// Parses without exceptions, so a syntax error gives a discarded value. Too deep a nesting gives a
// discarded value as well, and tooDeep, which may be null, lets the caller tell the two apart.
template <class J>
J ParseLimited(const std::string& text, bool* tooDeep) {
  bool deep = false;
  // The parser keeps its own stack; the callback only stops values from being built too deep.
  J j = J::parse(
      text,
      [&deep](int depth, typename J::parse_event_t, J&) {
        // Once set, the flag stays set, so every later callback also returns false and no further
        // values are kept.
        if (depth > kMaxSettingsJsonDepth) deep = true;
        return !deep;
      },
      false);
  if (tooDeep) *tooDeep = deep;
  // What the parser leaves after the callback has refused values may still look like ordinary
  // JSON; returning a discarded value makes the caller's is_discarded test catch it.
  return deep ? J(J::value_t::discarded) : j;
}

json ParseRecord(const std::string& text, const char* notObjectMessage) {
  json j = ParseSettingsJson(text);
  if (j.is_discarded() || !j.is_object()) Fail(notObjectMessage);
  return j;
}

// A required key of the given JSON type; one of another type counts as missing.
const json* Find(const json& record, const char* key) {
  // Tests presence only; the type check is left to the callers. The pointer looks into the record,
  // so it is valid only while the record lives.
  auto it = record.find(key);
  return it == record.end() ? nullptr : &*it;
}

// Returns a reference into the record, not a copy, so the record must outlive its use. The text in
// missing is the error message, used for an absent key and for a wrong type alike.
const std::string& ReadString(const json& record, const char* key, const char* missing) {
  const json* v = Find(record, key);
  if (!v || !v->is_string()) Fail(missing);
  return v->get_ref<const std::string&>();
}

bool ReadBool(const json& record, const char* key, const char* missing) {
  const json* v = Find(record, key);
  if (!v || !v->is_boolean()) Fail(missing);
  return v->get<bool>();
}

double ReadReal(const json& record, const char* key, const char* missing) {
  const json* v = Find(record, key);
  if (!v || !v->is_number()) Fail(missing);
  const double x = v->get<double>();
  // JSON text has no notation for infinity or NaN, but a JSON value built in code can hold them.
  if (!std::isfinite(x)) Fail(std::string("the value of \"") + key + "\" is not a finite number");
  return x;
}

// Nearest whole number, a half going to the even neighbour; it must fit 32 bits.
std::int32_t ToInt32(double x, const char* key) {
  const double r = std::nearbyint(x);  // the default rounding mode rounds half to even
  // The test has to come before the cast, because converting an out-of-range double to an integer
  // is undefined behaviour.
  if (!std::isfinite(r) || r < std::numeric_limits<std::int32_t>::min() ||
      r > std::numeric_limits<std::int32_t>::max())
    Fail(std::string("the value of \"") + key + "\" does not fit a 32-bit whole number");
  return static_cast<std::int32_t>(r);
}

// Takes whole numbers and fractions through separate branches: -5 is stored by the library as
// signed, 5 as unsigned and 5.0 as floating point. Only the last kind is rounded, through ToInt32.
std::int32_t ReadInt32(const json& record, const char* key, const char* missing) {
  const json* v = Find(record, key);
  if (!v || !v->is_number()) Fail(missing);
  // The library's is_number_integer is also true for unsigned numbers, so these must be excluded
  // here; one above the signed 64-bit range would otherwise change its value in get.
  if (v->is_number_integer() && !v->is_number_unsigned()) {
    const auto n = v->get<std::int64_t>();
    if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max())
      Fail(std::string("the value of \"") + key + "\" does not fit a 32-bit whole number");
    return static_cast<std::int32_t>(n);
  }
  if (v->is_number_unsigned()) {
    const auto n = v->get<std::uint64_t>();
    // Compared as unsigned 64-bit, so that a large number cannot turn negative and pass the test.
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
      Fail(std::string("the value of \"") + key + "\" does not fit a 32-bit whole number");
    return static_cast<std::int32_t>(n);
  }
  return ToInt32(ReadReal(record, key, missing), key);
}

// Quotes are dropped, not interpreted: a comma between quotes still separates items when the text
// is split later.
std::string RemoveQuotes(const std::string& text) {
  std::string s;
  s.reserve(text.size());
  for (char c : text)
    if (c != '"') s += c;
  return s;
}

// Position of Text among the items, ignoring letter case; -1 when absent.
int IndexOf(const std::string& text, const TStringList& items) { return IndexOfTextInArray(text, items); }

// Item lists (without quotes) whose default is not their first item.
struct TDefaultPick {
  // Compared with the whole of FPickListString, character by character. Adding, renaming or
  // reordering items of a list elsewhere means changing its entry here too, or the default falls
  // back to the first item.
  const char* Items;
  const char* Default;
};
constexpr TDefaultPick kDefaultPicks[] = {
    {"No. of differences,p-distance,Jukes-Cantor model,Kimura 2-parameter model,Tajima-Nei model,"
     "Ruruva 3-parameter model,Ruruva-Nei model,Maximum Composite Likelihood,LogDet (Ruruva-Razar)",
     "Maximum Composite Likelihood"},
    {"No. of differences,p-distance,Poisson model,Equal input model,Dayhoff model,"
     "Jones-Taylor-Thornton (JTT) model",
     "Poisson model"},
    {"Jukes-Cantor model,Kimura 2-parameter model,Ruruva 3-parameter model,Hasegawa-Kishino-Yano model,"
     "Ruruva-Nei model,General Time Reversible model",
     "Ruruva-Nei model"},
    {"Nei-Gojobori method (No. of Differences),Nei-Gojobori method (Proportion),"
     "Nei-Gojobori method (Jukes-Cantor),Modified Nei-Gojobori method (Proportion),"
     "Modified Nei-Gojobori method (Jukes-Cantor),Li-Wu-Luo method (Kimura 2-para),"
     "Pamilo-Bianchi-Li method (Kimura 2-para),Razar method (Kimura 2-para)",
     "Nei-Gojobori method (Jukes-Cantor)"},
    {"Nei-Gojobori method (Proportion),Modified Nei-Gojobori method (Proportion)",
     "Nei-Gojobori method (Proportion)"},
    {"Poisson model,Equal input model,Dayhoff model,Dayhoff model with Freqs. (+F),"
     "Jones-Taylor-Thornton (JTT) model,JTT with Freqs. (+F) model,WAG model,WAG with Freqs. (+F) model,"
     "LG model,LG with Freqs. (+F) model,General Reversible Mitochondrial (mtREV),"
     "mtREV with Freqs. (+F) model,General Reversible Chloroplast (cpREV),cpREV with Freqs. (+F) model,"
     "General Reverse Transcriptase model (rtREV),rtREV with Freqs. (+F) model",
     "Jones-Taylor-Thornton (JTT) model"},
    {"Complete deletion,Pairwise deletion,Partial deletion", "Pairwise deletion"},
    {"Complete deletion,Use all sites,Partial deletion", "Use all sites"},
};

// printf-style "%s", "%-Ns", "%Ns" and "%%" with text arguments, widths in characters.
std::string ApplyTextFormat(const std::string& format, const std::vector<std::string>& args) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    size_t j = i + 1;
    if (j < format.size() && format[j] == '%') {
      out += '%';
      i = j;
      continue;
    }
    const bool left = j < format.size() && format[j] == '-';
    if (left) ++j;
    int width = 0;
    // The bound is tested before each digit, so width can reach at most 999999 and cannot overflow
    // an int.
    while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j])) && width < 100000)
      width = width * 10 + (format[j++] - '0');
    // Only the '%' is copied here and i stays on it, so the following characters pass through the
    // loop as plain text: "%5d" comes out as "%5d". The same happens to a "%s" for which no
    // argument is left.
    if (j >= format.size() || format[j] != 's' || next >= args.size()) {
      out += format[i];  // not a text conversion: copied as it stands
      continue;
    }
    const std::string& a = args[next++];
    const int pad = std::max(0, width - static_cast<int>(TextWidth(a)));
    if (left) out += a + std::string(static_cast<size_t>(pad), ' ');
    else out += std::string(static_cast<size_t>(pad), ' ') + a;
    i = j;
  }
  return out;
}

}  // namespace

std::string FormatTextPair(const std::string& format, const std::string& first, const std::string& second) {
  return ApplyTextFormat(format, {first, second});
}

// A value outside the table, including a negative one that becomes huge in the cast, gives
// "stNone".
std::string SettingTypeName(TSettingType kind) {
  const auto k = static_cast<size_t>(kind);
  return k < kSettingTypeNames.size() ? kSettingTypeNames[k] : "stNone";
}

// The match is exact, including letter case. On failure kind is left untouched, so it may be read
// only after a true result. "stNone" counts as a known name.
bool SettingTypeFromName(const std::string& name, TSettingType& kind) {
  for (size_t k = 0; k < kSettingTypeNames.size(); ++k)
    if (name == kSettingTypeNames[k]) {
      kind = static_cast<TSettingType>(k);
      return true;
    }
  return false;
}

// Empty text gives no items, but empty pieces between commas are kept: "a,,b" gives three items
// and "a," gives two. Keeping them preserves positions, which matters because command flags are
// matched to pick items by index.
TStringList SplitPickItems(const std::string& text) {
  TStringList items;
  if (text.empty()) return items;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    items.push_back(Trim(std::string_view(text).substr(start, comma == std::string::npos ? std::string::npos
                                                                                         : comma - start)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return items;
}

// ---- TAnalysisSetting ----

TAnalysisSetting::TAnalysisSetting(int indentLevel) : FIndentLevel(indentLevel) {}

std::string TAnalysisSetting::GetLongCmdFlag() const { return FLongCmdFlag; }
std::string TAnalysisSetting::GetShortCmdFlag() const { return FShortCmdFlag; }

// The display name follows the name only while it is empty; a later rename leaves it as it is.
void TAnalysisSetting::SetName(const std::string& name) {
  FName = name;
  if (FDisplayName.empty()) FDisplayName = name;
}

std::string TAnalysisSetting::GetIndentedDisplayName() const {
  // Three spaces for each level, so level 2 gives six. The clamp matters because the level can
  // come from a record: a negative one would otherwise become a huge size in the cast.
  return std::string(static_cast<size_t>(3 * std::clamp(FIndentLevel, 0, 100)), ' ') + FDisplayName;
}

std::string TAnalysisSetting::GetNameValuePair() const { return FName + "=" + GetDisplayValue(); }

// The first text conversion in the format receives the name and the second the display value.
std::string TAnalysisSetting::FormatSetting(const std::string& format) const {
  return ApplyTextFormat(format, {FName, GetDisplayValue()});
}

// The width covers the indentation too: with width 10, "Gaps" at level 1 takes seven characters
// and gets three more spaces. A negative width must be clamped, since it would build "%--5s",
// which the formatter does not read as a conversion.
std::string TAnalysisSetting::GetPaddedLine(int width) const {
  return ApplyTextFormat("%-" + std::to_string(std::clamp(width, 0, 100000)) + "s  = %s",
                         {GetIndentedDisplayName(), GetDisplayValue()});
}

void TAnalysisSetting::AssignCommon(const TAnalysisSetting& other) {
  FIndentLevel = other.FIndentLevel;
  SetName(other.FName);
  FSettingType = other.FSettingType;
  FIsReadOnly = other.FIsReadOnly;
  FIsApplicable = other.FIsApplicable;
  FIsChecked = other.FIsChecked;
  FIsOptional = other.FIsOptional;
}

// The ordered JSON type keeps keys in the order they are inserted, so the order of these lines is
// the order in the written record. Derived classes call this first and append their keys after it.
ordered_json TAnalysisSetting::ToJson() const {
  ordered_json j = ordered_json::object();
  j["FName"] = FName;
  j["FDisplayName"] = FDisplayName;
  j["FSettingType"] = SettingTypeName(FSettingType);
  j["FIsReadOnly"] = FIsReadOnly;
  j["FIsApplicable"] = FIsApplicable;
  j["FIsChecked"] = FIsChecked;
  j["FIsOptional"] = FIsOptional;
  j["FIndentLevel"] = FIndentLevel;
  j["FShortCmdFlag"] = GetShortCmdFlag();
  j["FLongCmdFlag"] = GetLongCmdFlag();
  return j;
}

bool TAnalysisSetting::LoadFromJson(const std::string& text) {
  return LoadFromJsonValue(ParseRecord(text, "failed to parse JSON data"));
}

// Failures are thrown, so the result is true whenever the method returns. A value of the wrong
// JSON type is treated like a missing one.
bool TAnalysisSetting::LoadFromJsonValue(const json& r) {
  if (!r.is_object()) Fail("failed to parse JSON data");
  SetName(ReadString(r, "FName", "missing setting name"));
  // Must follow SetName, which fills an empty display name with the name; the recorded display
  // name then replaces it, even when it is empty.
  FDisplayName = ReadString(r, "FDisplayName", "missing setting display name");
  FIsApplicable = ReadBool(r, "FIsApplicable", "missing FIsApplicable");
  FIsReadOnly = ReadBool(r, "FIsReadOnly", "missing FIsReadOnly");
  const std::string& kindName = ReadString(r, "FSettingType", "missing setting type");
  TSettingType kind;
  if (!SettingTypeFromName(kindName, kind)) Fail("Unknown setting type: " + kindName);
  FSettingType = kind;
  FShortCmdFlag = ReadString(r, "FShortCmdFlag", "missing short command flag");
  FLongCmdFlag = ReadString(r, "FLongCmdFlag", "missing long command flag");
  FIndentLevel = ReadInt32(r, "FIndentLevel", "missing indent level");
  // Unlike the fields above, these two are optional: when absent or not boolean, the current value
  // stays.
  if (const json* v = Find(r, "FIsChecked"); v && v->is_boolean()) FIsChecked = v->get<bool>();
  if (const json* v = Find(r, "FIsOptional"); v && v->is_boolean()) FIsOptional = v->get<bool>();
  // Runs last, so a derived class can count on the common fields having been read.
  LoadOwnFields(r);
  return true;
}

// Gives 0 for an empty list. Each entry is dereferenced, so none may be null.
int LongestSettingName(const std::vector<std::unique_ptr<TAnalysisSetting>>& settings) {
  size_t longest = 0;
  for (const auto& s : settings) longest = std::max(longest, s->Name().size());
  return static_cast<int>(longest);
}

// ---- integer ----

TIntegerAnalysisSetting::TIntegerAnalysisSetting(int indentLevel) : TAnalysisSetting(indentLevel) {
  FSettingType = stInteger;
}

// The display form hides the number when the setting is not applicable, while GetValueString gives
// it regardless.
std::string TIntegerAnalysisSetting::GetDisplayValue() const {
  return FIsApplicable ? GetValueString() : kNotApplicable;
}

std::string TIntegerAnalysisSetting::GetValueString() const { return std::to_string(FValue); }

// Each concrete class has its own Clone, so the copy is of the same class; it receives just what
// that class's Assign copies.
std::unique_ptr<TAnalysisSetting> TIntegerAnalysisSetting::Clone() const {
  auto s = std::make_unique<TIntegerAnalysisSetting>(FIndentLevel);
  s->Assign(*this);
  return s;
}

// The not-applicable marker locks the setting but keeps the stored number. A number within FMin to
// FMax, both included, makes it applicable again without touching the read-only flag. With limits
// 1 and 10, "11" returns false and changes nothing.
bool TIntegerAnalysisSetting::SetValueFromString(const std::string& text) {
  if (text == kNotApplicable) {
    FIsReadOnly = true;
    FIsApplicable = false;
    return true;
  }
  int n;
  if (!TryStrToInt(text, n) || n < FMin || n > FMax) return false;
  FIsApplicable = true;
  FValue = n;
  return true;
}

// A setting of another class is ignored without an error.
void TIntegerAnalysisSetting::Assign(const TAnalysisSetting& other) {
  const auto* o = dynamic_cast<const TIntegerAnalysisSetting*>(&other);
  if (!o) return;
  SetMin(o->FMin);
  SetMax(o->FMax);
  SetIncrement(o->FIncrement);
  SetValue(o->FValue);
  AssignCommon(other);
}

// Unlike Assign, this takes the name from a setting of any class; the value follows only when the
// other one is an integer setting too.
void TIntegerAnalysisSetting::CopyNameAndValue(const TAnalysisSetting& other) {
  SetName(other.Name());
  if (const auto* o = dynamic_cast<const TIntegerAnalysisSetting*>(&other)) FValue = o->FValue;
}

ordered_json TIntegerAnalysisSetting::ToJson() const {
  ordered_json j = TAnalysisSetting::ToJson();
  j["FValue"] = FValue;
  j["FIncrement"] = FIncrement;
  j["FMax"] = FMax;
  j["FMin"] = FMin;
  return j;
}

void TIntegerAnalysisSetting::LoadOwnFields(const json& r) {
  FValue = ReadInt32(r, "FValue", "missing FValue");
  FIncrement = ReadInt32(r, "FIncrement", "missing increment");
  FMin = ReadInt32(r, "FMin", "missing min value");
  FMax = ReadInt32(r, "FMax", "missing max value");
}

// ---- float ----

TFloatAnalysisSetting::TFloatAnalysisSetting(int indentLevel) : TAnalysisSetting(indentLevel) {
  FSettingType = stFloat;
}

// Out-of-range digits counts are pulled to the nearest limit here, whereas LoadOwnFields rejects
// them.
void TFloatAnalysisSetting::SetPrecision(std::int32_t value) { FPrecision = std::clamp(value, 0, kMaxPrecision); }

std::string TFloatAnalysisSetting::GetDisplayValue() const {
  return FIsApplicable ? GetValueString() : kNotApplicable;
}

std::string TFloatAnalysisSetting::GetValueString() const { return FormatFixed(FValue, FPrecision); }

std::unique_ptr<TAnalysisSetting> TFloatAnalysisSetting::Clone() const {
  auto s = std::make_unique<TFloatAnalysisSetting>(FIndentLevel);
  s->Assign(*this);
  return s;
}

bool TFloatAnalysisSetting::SetValueFromString(const std::string& text) {
  if (text == kNotApplicable) {
    FIsReadOnly = true;
    FIsApplicable = false;
    return true;
  }
  double x;
  // NaN needs its own test: both range comparisons are false for it, so it would otherwise be
  // accepted.
  if (!TryStrToFloat(text, x) || std::isnan(x) || x < FMin || x > FMax) return false;
  FIsApplicable = true;
  FValue = x;
  return true;
}

void TFloatAnalysisSetting::Assign(const TAnalysisSetting& other) {
  const auto* o = dynamic_cast<const TFloatAnalysisSetting*>(&other);
  if (!o) return;
  AssignCommon(other);
  FMin = o->FMin;
  FMax = o->FMax;
  FValue = o->FValue;
  FIncrement = o->FIncrement;
  FPrecision = o->FPrecision;
}

void TFloatAnalysisSetting::CopyNameAndValue(const TAnalysisSetting& other) {
  SetName(other.Name());
  if (const auto* o = dynamic_cast<const TFloatAnalysisSetting*>(&other)) FValue = o->FValue;
}

ordered_json TFloatAnalysisSetting::ToJson() const {
  ordered_json j = TAnalysisSetting::ToJson();
  j["FIncrement"] = FIncrement;
  j["FMax"] = FMax;
  j["FMin"] = FMin;
  j["FPrecision"] = FPrecision;
  j["FValue"] = FValue;
  return j;
}

void TFloatAnalysisSetting::LoadOwnFields(const json& r) {
  FValue = ReadReal(r, "FValue", "missing FValue");
  FIncrement = ReadReal(r, "FIncrement", "missing increment");
  FMin = ReadReal(r, "FMin", "missing min value");
  FMax = ReadReal(r, "FMax", "missing max value");
  const std::int32_t precision = ReadInt32(r, "FPrecision", "missing precision value");
  // Checked before the assignment, so a bad precision from a record never reaches FPrecision.
  if (precision < 0 || precision > kMaxPrecision)
    Fail("the value of \"FPrecision\" is outside 0 to " + std::to_string(kMaxPrecision));
  FPrecision = precision;
}

// ---- string and pick-list value ----

TStringAnalysisSetting::TStringAnalysisSetting(int indentLevel) : TAnalysisSetting(indentLevel) {
  FSettingType = stString;
}

std::string TStringAnalysisSetting::GetDisplayValue() const {
  return FIsApplicable ? FStringValue : kNotApplicable;
}

std::string TStringAnalysisSetting::GetValueString() const { return FStringValue; }

std::unique_ptr<TAnalysisSetting> TStringAnalysisSetting::Clone() const {
  auto s = std::make_unique<TStringAnalysisSetting>(FIndentLevel);
  s->Assign(*this);
  return s;
}

// Every text is accepted, the not-applicable marker included, which is stored as plain text here
// without changing any flag.
bool TStringAnalysisSetting::SetValueFromString(const std::string& text) {
  FStringValue = text;
  return true;
}

void TStringAnalysisSetting::Assign(const TAnalysisSetting& other) {
  const auto* o = dynamic_cast<const TStringAnalysisSetting*>(&other);
  if (!o) return;
  // Takes the display form, so a source that is not applicable hands over the marker text instead
  // of its stored string.
  FStringValue = o->GetDisplayValue();
  AssignCommon(other);
}

void TStringAnalysisSetting::SetNameAndValue(const std::string& name, const std::string& value) {
  SetName(name);
  FStringValue = value;
}

// Going through the display text lets any kind of setting be the source: an applicable integer
// setting holding 5 gives "5".
void TStringAnalysisSetting::CopyNameAndValue(const TAnalysisSetting& other) {
  FStringValue = other.GetDisplayValue();
  SetName(other.Name());
}

ordered_json TStringAnalysisSetting::ToJson() const {
  ordered_json j = TAnalysisSetting::ToJson();
  j["FStringValue"] = FStringValue;
  return j;
}

void TStringAnalysisSetting::LoadOwnFields(const json& r) {
  FStringValue = ReadString(r, "FStringValue", "missing stringValue");
}

TPickListValueSetting::TPickListValueSetting(int indentLevel) : TStringAnalysisSetting(indentLevel) {
  // The base constructor has already set stString; this replaces it, so that records carry the
  // right type name and load back as this class.
  FSettingType = stPickListValue;
}

std::unique_ptr<TAnalysisSetting> TPickListValueSetting::Clone() const {
  auto s = std::make_unique<TPickListValueSetting>(FIndentLevel);
  s->Assign(*this);
  return s;
}

// ---- pick list ----

TPickListAnalysisSetting::TPickListAnalysisSetting(int indentLevel, const std::string& pickListName)
    : TAnalysisSetting(indentLevel), FPickListName(pickListName) {
  FSettingType = stPicklist;
}

// Entries may have the form flag=value, and only the part before the first '=' is returned:
// "--model=JC" gives "--model". The result is also stored in FLongCmdFlag, which is what comes
// back when the index names no entry.
std::string TPickListAnalysisSetting::GetLongCmdFlag() const {
  if (ValidIndex(FItemIndex, FLongCmdFlags)) {
    const std::string& entry = FLongCmdFlags[static_cast<size_t>(FItemIndex)];
    FLongCmdFlag = entry.substr(0, entry.find('='));
  }
  return FLongCmdFlag;
}

// Returns what follows the first '=', so "a=b=c" gives "b=c". The result is empty when the setting
// is not applicable, when no entry matches the index or when the entry has no '='.
std::string TPickListAnalysisSetting::GetLongCmdFlagValue() const {
  if (!FIsApplicable || !ValidIndex(FItemIndex, FLongCmdFlags)) return "";
  const std::string& entry = FLongCmdFlags[static_cast<size_t>(FItemIndex)];
  const size_t eq = entry.find('=');
  return eq == std::string::npos ? "" : entry.substr(eq + 1);
}

std::string TPickListAnalysisSetting::GetDisplayValue() const {
  if (!FIsApplicable) return kNotApplicable;
  // Shows the list's own spelling, which can differ from FValue in letter case because items are
  // looked up without regard to case. Without a valid index, or before the items have been split
  // after loading, FValue is shown.
  if (ValidIndex(FItemIndex, FPickList)) return FPickList[static_cast<size_t>(FItemIndex)];
  return FValue;
}

std::string TPickListAnalysisSetting::GetValueString() const { return FValue; }

std::unique_ptr<TAnalysisSetting> TPickListAnalysisSetting::Clone() const {
  auto s = std::make_unique<TPickListAnalysisSetting>(FIndentLevel, FPickListName);
  s->Assign(*this);
  return s;
}

bool TPickListAnalysisSetting::SetValueFromString(const std::string& text) {
  SetValue(text);
  if (text != kNotApplicable) FIsApplicable = true;
  return true;
}

void TPickListAnalysisSetting::Assign(const TAnalysisSetting& other) {
  const auto* o = dynamic_cast<const TPickListAnalysisSetting*>(&other);
  if (!o) return;
  FIndentLevel = o->FIndentLevel;
  SetName(o->FName);
  FSettingType = o->FSettingType;
  FPickList = o->FPickList;
  SetPickListString(o->FPickListString);
  FPickListName = o->FPickListName;
  // Set before SetValue, so that a changed value is also passed on to the linked setting.
  FValueSetting = o->FValueSetting;
  SetValue(o->FValue);
  // The state flags come last because SetPickListString and SetValue can both change FIsReadOnly;
  // copied earlier, it would be overwritten.
  FIsReadOnly = o->FIsReadOnly;
  FIsApplicable = o->FIsApplicable;
  FIsChecked = o->FIsChecked;
  FIsOptional = o->FIsOptional;
}

// Keeps the current value if the new list has it and otherwise takes the default. With value "B",
// the list "A,B" gives index 1, while "A,C" gives value "A" and index 0. An empty list leaves an
// empty value and index -1.
void TPickListAnalysisSetting::RebuildItems() {
  FPickList = SplitPickItems(FPickListString);
  if (IndexOf(FValue, FPickList) < 0) FValue = GetDefaultPickValue();
  FItemIndex = IndexOf(FValue, FPickList);
  // A list with a single item offers no choice, so it is locked; with any other number of items
  // the lock is released.
  FIsReadOnly = FPickList.size() == 1;
}

void TPickListAnalysisSetting::SetPickListString(const std::string& text) {
  FPickListString = RemoveQuotes(text);
  RebuildItems();
}

void TPickListAnalysisSetting::SetValue(const std::string& text) {
  if (text == kNotApplicable) {
    FIsReadOnly = true;
    return;
  }
  // The split items can lag behind the item text, since loading stores only the text. The rebuild
  // may itself reset FValue to the default, so it must precede the comparison below.
  if (IndexOf(text, FPickList) < 0 && !FPickListString.empty()) RebuildItems();
  if (text != FValue) {
    FValue = text;
    // A new text outside the list is still kept as the value, with index -1.
    FItemIndex = IndexOf(text, FPickList);
    // The linked setting is written only when it shows something else, which avoids repeating an
    // update.
    if (FValueSetting && FValueSetting->GetDisplayValue() != text) FValueSetting->SetStringValue(text);
  }
}

// Splits the item text afresh, because FPickList may not have been filled after loading. An index
// that does not fit returns false before any field is changed.
bool TPickListAnalysisSetting::SetItemIndex(int index) {
  TStringList items = SplitPickItems(FPickListString);
  if (!ValidIndex(index, items)) return false;
  FPickList = std::move(items);
  // An index read from a file may not fit the rebuilt items.
  if (!ValidIndex(FItemIndex, FPickList)) FItemIndex = -1;
  if (index == FItemIndex) return true;
  // Set here because SetValue leaves the index alone when the item's text already equals FValue.
  FItemIndex = index;
  SetValue(FPickList[static_cast<size_t>(index)]);
  return true;
}

void TPickListAnalysisSetting::SetLongCmdFlagPickList(const std::string& text) {
  if (text == FLongCmdFlagPickList) return;
  FLongCmdFlagPickList = text;
  // Entries are matched by position to the pick items, so both lists need the same order.
  FLongCmdFlags = SplitPickItems(text);
}

void TPickListAnalysisSetting::SetNameAndPickList(const std::string& name, const std::string& itemsText) {
  SetName(name);
  SetPickListString(itemsText);
  // SetPickListString keeps an old value that also occurs in the new list; this forces the
  // default. With old value "B" and new list "A,B", the result is "A".
  SetValue(GetDefaultPickValue());
}

TStringList TPickListAnalysisSetting::GetPickListItems() const { return SplitPickItems(FPickListString); }

// Looks for an exact match in kDefaultPicks and otherwise takes the first item. The table holds no
// quotes, which works because SetPickListString has removed them from the text.
std::string TPickListAnalysisSetting::GetDefaultPickValue() const {
  if (FPickListString.empty()) return "";
  for (const TDefaultPick& d : kDefaultPicks)
    if (FPickListString == d.Items) return d.Default;
  const TStringList items = SplitPickItems(FPickListString);
  return items.empty() ? "" : items.front();
}

ordered_json TPickListAnalysisSetting::ToJson() const {
  ordered_json j = TAnalysisSetting::ToJson();
  j["FItemIndex"] = FItemIndex;
  j["FPickListString"] = FPickListString;
  j["FShortCmdFlagPickList"] = FShortCmdFlagPickList;
  j["FLongCmdFlagPickList"] = FLongCmdFlagPickList;
  j["FValue"] = FValue;
  j["FPickListName"] = FPickListName;
  return j;
}

void TPickListAnalysisSetting::LoadOwnFields(const json& r) {
  FValue = ReadString(r, "FValue", "missing FValue");
  FItemIndex = ReadInt32(r, "FItemIndex", "missing item index");
  // Outside -1 .. items-1 it can never name an item; once the items are rebuilt an index beyond
  // them is also dropped (SetItemIndex).
  if (FItemIndex < -1) FItemIndex = -1;
  // Assigned directly, because SetPickListString would rebuild the items and could replace the
  // value, index and read-only flag just read from the record.
  FPickListString = ReadString(r, "FPickListString", "missing picklist string");
  if (const json* v = Find(r, "FPickListName"); v && v->is_string()) FPickListName = v->get<std::string>();
  FShortCmdFlagPickList = ReadString(r, "FShortCmdFlagPickList", "missing short cmd picklist string");
  // Goes through the setter so that FLongCmdFlags is split along with the text.
  SetLongCmdFlagPickList(ReadString(r, "FLongCmdFlagPickList", "missing long cmd picklist string"));
}

// ---- records ----

json ParseSettingsJson(const std::string& text, bool* TooDeep) { return ParseLimited<json>(text, TooDeep); }
ordered_json ParseOrderedSettingsJson(const std::string& text, bool* TooDeep) {
  return ParseLimited<ordered_json>(text, TooDeep);
}

// The type and indent level are checked first, since both are needed to construct the object;
// LoadFromJsonValue then reads the whole record, these two included.
std::unique_ptr<TAnalysisSetting> CreateSettingFromJsonValue(const json& r) {
  if (!r.is_object()) Fail("Failed to parse JSON file");
  const json* kindValue = Find(r, "FSettingType");
  const json* indentValue = Find(r, "FIndentLevel");
  if (!kindValue || !kindValue->is_string() || !indentValue || !indentValue->is_number())
    Fail("failed to parse JSON settings");
  const std::string& kindName = kindValue->get_ref<const std::string&>();
  TSettingType kind = stNone;
  // "stNone" is a valid type name but has no class to create. Rejecting it here is what guarantees
  // that s is set after the switch.
  if (!SettingTypeFromName(kindName, kind) || kind == stNone) Fail("Unknown setting type: " + kindName);
  const std::int32_t indent = ReadInt32(r, "FIndentLevel", "failed to parse JSON settings");
  std::unique_ptr<TAnalysisSetting> s;
  switch (kind) {
    case stInteger: s = std::make_unique<TIntegerAnalysisSetting>(indent); break;
    case stFloat: s = std::make_unique<TFloatAnalysisSetting>(indent); break;
    case stString: s = std::make_unique<TStringAnalysisSetting>(indent); break;
    case stPicklist: s = std::make_unique<TPickListAnalysisSetting>(indent, ""); break;
    case stPickListValue: s = std::make_unique<TPickListValueSetting>(indent); break;
    case stNone: break;
  }
  // If loading throws, s destroys the partly filled object, so a caller receives either a complete
  // setting or an exception.
  if (!s->LoadFromJsonValue(r)) Fail("Failed to load analysis setting from JSON");
  return s;
}

std::unique_ptr<TAnalysisSetting> CreateSettingFromJson(const std::string& text) {
  return CreateSettingFromJsonValue(ParseRecord(text, "Failed to parse JSON file"));
}

}  // namespace orva
