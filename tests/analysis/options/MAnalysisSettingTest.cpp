/*
 * Checks analysis settings from their JSON form to their displayed text. Small builders produce
 * one valid record per kind, and Load sends a record through the factory as text, so parsing, the
 * choice of class and the class's own loader run together. The load tests then change or remove
 * single keys and compare the result or the error message. The later tests also build settings
 * directly and drive them through setters to pin down defaults, refused input, applicability,
 * padding and copying. Each test makes its own records and settings, so they share no state and
 * can run in any order.
 */
#include "analysis/options/MAnalysisSetting.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <nlohmann/json.hpp>

#include "tests/core/ExpectError.h"

namespace orva {
namespace {

using json = nlohmann::json;
using orva::testing::RaisesMessage;

// One valid record of each kind, as the files hold them.
json Base(const char* kind) {
  // These ten keys are common to all kinds. The builders below add the keys of their class on top,
  // so a new common key belongs here and in the expected order list of the key order test.
  return {{"FName", "Gap Open"},       {"FDisplayName", "Gap Open"}, {"FSettingType", kind},
          {"FIsReadOnly", false},      {"FIsApplicable", true},      {"FIsChecked", true},
          {"FIsOptional", true},       {"FIndentLevel", 1},          {"FShortCmdFlag", "-s"},
          {"FLongCmdFlag", "-gapopen"}};
}
json IntegerRecord() {
  json j = Base("stInteger");
  j.update({{"FValue", 2048}, {"FIncrement", 256}, {"FMax", 2147483647}, {"FMin", 256}});
  return j;
}
json FloatRecord() {
  json j = Base("stFloat");
  j.update({{"FIncrement", 0.1}, {"FMax", 0.0}, {"FMin", -2147483648.0}, {"FPrecision", 2}, {"FValue", -400.0}});
  return j;
}
// The kind is a parameter because stPickListValue has the same keys as stString. The refusal tests
// also pass unknown kinds here, so that nothing but the kind can be at fault.
json StringRecord(const char* kind = "stString") {
  json j = Base(kind);
  j["FStringValue"] = "====================";
  return j;
}
json PickRecord() {
  json j = Base("stPicklist");
  // Replaces the flag set by Base so that it matches the part before "=" in the entries of the
  // long flag list below.
  j["FLongCmdFlag"] = "-cluster1";
  // The index counts from 0, so 2 names "Neighbor Joining", in agreement with FValue, and
  // "-cluster1=neighborjoining" in the flag list.
  j.update({{"FItemIndex", 2},
            {"FPickListString", "UPGMA,UPGMB,Neighbor Joining"},
            {"FShortCmdFlagPickList", ""},
            {"FLongCmdFlagPickList", "-cluster1=upgma, -cluster1=upgmb, -cluster1=neighborjoining"},
            {"FValue", "Neighbor Joining"},
            {"FPickListName", "Cluster"}});
  return j;
}

// The caller owns the setting. Where a test uses *Load(j) directly, the object lives only to the
// end of that statement, so tests that keep a reference hold the pointer in a variable first.
std::unique_ptr<TAnalysisSetting> Load(const json& j) { return CreateSettingFromJson(j.dump()); }

TEST(AnalysisSetting, RecordsRoundTripInEveryPersistedField) {
  for (const json& record : {IntegerRecord(), FloatRecord(), StringRecord(), StringRecord("stPickListValue"),
                             PickRecord()}) {
    SCOPED_TRACE(record.dump());
    auto s = Load(record);
    const std::string written = s->ToJson().dump();
    // Every key written is the record's, with the same value, and nothing is lost.
    EXPECT_EQ(json::parse(written), record);
    // A second load and write must give the same text byte for byte. The comparison above works on
    // parsed objects and so does not notice a change of key order.
    auto again = CreateSettingFromJson(written);
    EXPECT_EQ(again->ToJson().dump(), written);
    // Clone keeps what the records keep except what Assign leaves out (flags of pick lists).
    EXPECT_EQ(s->Clone()->GetDisplayValue(), s->GetDisplayValue());
  }
}

TEST(AnalysisSetting, KeysAreWrittenInTheirFixedOrder) {
  auto keys = [](const TAnalysisSetting& s) {
    std::vector<std::string> k;
    // The object needs a name here: items() only refers to it, and looping over the items of a
    // temporary would read a destroyed object. The order test also relies on ToJson returning a
    // type that keeps insertion order, since plain nlohmann::json sorts its keys.
    const auto j = s.ToJson();
    for (auto& [key, v] : j.items()) k.push_back(key);
    return k;
  };
  const std::vector<std::string> base = {"FName", "FDisplayName", "FSettingType", "FIsReadOnly",
                                         "FIsApplicable", "FIsChecked", "FIsOptional", "FIndentLevel",
                                         "FShortCmdFlag", "FLongCmdFlag"};
  auto with = [&](std::vector<std::string> tail) {
    auto k = base;
    k.insert(k.end(), tail.begin(), tail.end());
    return k;
  };
  EXPECT_EQ(keys(*Load(IntegerRecord())), with({"FValue", "FIncrement", "FMax", "FMin"}));
  EXPECT_EQ(keys(*Load(FloatRecord())), with({"FIncrement", "FMax", "FMin", "FPrecision", "FValue"}));
  EXPECT_EQ(keys(*Load(StringRecord())), with({"FStringValue"}));
  EXPECT_EQ(keys(*Load(PickRecord())), with({"FItemIndex", "FPickListString", "FShortCmdFlagPickList",
                                             "FLongCmdFlagPickList", "FValue", "FPickListName"}));
}

TEST(AnalysisSetting, PickListValueRecordMakesItsOwnClass) {
  auto s = Load(StringRecord("stPickListValue"));
  // The cast is needed to tell the class, because the keys and texts are the same as those of a
  // plain string record.
  EXPECT_NE(dynamic_cast<TPickListValueSetting*>(s.get()), nullptr);
  EXPECT_EQ(s->ToJson()["FSettingType"], "stPickListValue");
  EXPECT_EQ(s->ToJson()["FStringValue"], "====================");
}

// Each required key missing, and present with the wrong JSON type, fails with its message.
TEST(AnalysisSetting, EveryMissingOrMistypedKeyGivesItsMessage) {
  struct TCase {
    json Record;
    const char* Key;
    const char* Message;
  };
  const TCase cases[] = {
      {IntegerRecord(), "FName", "missing setting name"},
      {IntegerRecord(), "FDisplayName", "missing setting display name"},
      {IntegerRecord(), "FIsApplicable", "missing FIsApplicable"},
      {IntegerRecord(), "FIsReadOnly", "missing FIsReadOnly"},
      {IntegerRecord(), "FShortCmdFlag", "missing short command flag"},
      {IntegerRecord(), "FLongCmdFlag", "missing long command flag"},
      {IntegerRecord(), "FValue", "missing FValue"},
      {IntegerRecord(), "FIncrement", "missing increment"},
      {IntegerRecord(), "FMin", "missing min value"},
      {IntegerRecord(), "FMax", "missing max value"},
      {FloatRecord(), "FValue", "missing FValue"},
      {FloatRecord(), "FIncrement", "missing increment"},
      {FloatRecord(), "FMin", "missing min value"},
      {FloatRecord(), "FMax", "missing max value"},
      {FloatRecord(), "FPrecision", "missing precision value"},
      {StringRecord(), "FStringValue", "missing stringValue"},
      {StringRecord("stPickListValue"), "FStringValue", "missing stringValue"},
      {PickRecord(), "FValue", "missing FValue"},
      {PickRecord(), "FItemIndex", "missing item index"},
      {PickRecord(), "FPickListString", "missing picklist string"},
      {PickRecord(), "FShortCmdFlagPickList", "missing short cmd picklist string"},
      {PickRecord(), "FLongCmdFlagPickList", "missing long cmd picklist string"},
      // the two keys the record's class is chosen by
      {IntegerRecord(), "FSettingType", "failed to parse JSON settings"},
      {IntegerRecord(), "FIndentLevel", "failed to parse JSON settings"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Key);
    // Both halves start from a fresh copy of the valid record, so exactly one key is wrong each
    // time and the message can only come from that key.
    json removed = c.Record;
    removed.erase(c.Key);
    EXPECT_TRUE(RaisesMessage([&] { Load(removed); }, c.Message));
    // For example, FValue 2048 becomes the text "7" and FName becomes the number 7. Digits inside
    // a text must not be converted silently.
    json mistyped = c.Record;
    // a string where a number or flag belongs, a number where a text belongs
    mistyped[c.Key] = c.Record[c.Key].is_string() ? json(7) : json("7");
    EXPECT_TRUE(RaisesMessage([&] { Load(mistyped); }, c.Message));
  }
  // The loader of one class reports the base layer's messages too.
  TIntegerAnalysisSetting s(0);
  // Calling the loader directly skips the factory, which would stop first with "failed to parse
  // JSON settings". Only this way does the base layer's own message for these two keys appear.
  json noType = IntegerRecord();
  noType.erase("FSettingType");
  EXPECT_TRUE(RaisesMessage([&] { s.LoadFromJson(noType.dump()); }, "missing setting type"));
  json noIndent = IntegerRecord();
  noIndent.erase("FIndentLevel");
  EXPECT_TRUE(RaisesMessage([&] { s.LoadFromJson(noIndent.dump()); }, "missing indent level"));
  // Valid JSON, but an array rather than an object.
  EXPECT_TRUE(RaisesMessage([&] { s.LoadFromJson("[1,2]"); }, "failed to parse JSON data"));
}

TEST(AnalysisSetting, OptionalKeysMayBeAbsent) {
  json j = PickRecord();
  // Base sets both flags to true, so the false results below come from the defaults and not from
  // the record.
  for (const char* k : {"FIsChecked", "FIsOptional", "FPickListName"}) j.erase(k);
  auto s = Load(j);
  EXPECT_FALSE(s->GetIsChecked());
  EXPECT_FALSE(s->GetIsOptional());
  EXPECT_EQ(static_cast<TPickListAnalysisSetting&>(*s).PickListName(), "");
}

TEST(AnalysisSetting, BadRecordsAndKindsAreRefused) {
  EXPECT_TRUE(RaisesMessage([] { CreateSettingFromJson("{\"FName\":"); }, "Failed to parse JSON file"));
  // Well-formed JSON that is not an object gets the same message as broken JSON.
  EXPECT_TRUE(RaisesMessage([] { CreateSettingFromJson("\"text\""); }, "Failed to parse JSON file"));
  // not valid UTF-8 inside a text
  EXPECT_TRUE(RaisesMessage([] { CreateSettingFromJson("{\"FName\":\"\xff\"}"); }, "Failed to parse JSON file"));
  json none = StringRecord("stNone");
  EXPECT_TRUE(RaisesMessage([&] { Load(none); }, "Unknown setting type: stNone"));
  json other = StringRecord("stDate");
  EXPECT_TRUE(RaisesMessage([&] { Load(other); }, "Unknown setting type: stDate"));
}

TEST(AnalysisSetting, NumbersIntoWholeFieldsRoundHalfToEvenAndMustFit) {
  struct TCase {
    json Value;
    bool Fits;
    int Expected;
  };
  // Ties go to the even neighbour: 0.5 gives 0, while 1.5 and 2.5 both give 2. Both 32-bit limits
  // are accepted and one step beyond either is refused. 4294967296 is 2^32, which a plain
  // narrowing would turn into 0, and the largest unsigned 64-bit number would become -1, so the
  // check has to come before the conversion.
  const TCase cases[] = {{0.5, true, 0},          {1.5, true, 2},
                         {2.5, true, 2},          {-0.5, true, 0},
                         {-1.5, true, -2},        {2.4999, true, 2},
                         {2147483647, true, 2147483647}, {-2147483648LL, true, INT32_MIN},
                         {2147483648.0, false, 0}, {4294967296LL, false, 0},
                         {1e300, false, 0},        {-2147483649.0, false, 0},
                         {18446744073709551615ULL, false, 0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Value.dump());
    // This record has FMin 256, yet values such as 0 and -2 load. Loading checks that the number
    // fits 32 bits, not that it lies between the record's own limits.
    json j = IntegerRecord();
    j["FValue"] = c.Value;
    if (!c.Fits) {
      EXPECT_TRUE(RaisesMessage([&] { Load(j); }, "the value of \"FValue\" does not fit a 32-bit whole number"));
    } else {
      EXPECT_EQ(static_cast<TIntegerAnalysisSetting&>(*Load(j)).Value(), c.Expected);
    }
  }
  json p = FloatRecord();
  // 100000 fits 32 bits, so it passes the whole number check and is caught by the separate range
  // for precision.
  p["FPrecision"] = 100000;
  EXPECT_TRUE(RaisesMessage([&] { Load(p); }, "the value of \"FPrecision\" is outside 0 to 20"));
  // An overflowing literal is not a number the reader accepts.
  EXPECT_THROW(CreateSettingFromJson(R"({"FSettingType":"stFloat","FIndentLevel":1e999})"), EOrvaError);
}

// ---- the Part's edge cases ----

TEST(PickListSetting, EmptyValueWithIndexZeroShowsNothingUntilAnItemIsChosen) {
  json j = PickRecord();
  j["FValue"] = "";
  // Index 0 would name "UPGMA", but the display follows the value text, which is empty here.
  // Choosing an index sets both.
  j["FItemIndex"] = 0;
  auto s = Load(j);
  auto& p = static_cast<TPickListAnalysisSetting&>(*s);
  EXPECT_EQ(p.GetDisplayValue(), "");
  EXPECT_TRUE(p.SetItemIndex(1));
  EXPECT_EQ(p.GetDisplayValue(), "UPGMB");
  EXPECT_EQ(p.Value(), "UPGMB");
}

TEST(PickListSetting, IndexesOutsideTheItemsAreDropped) {
  json j = PickRecord();
  // The three items have indexes 0 to 2. Loading keeps a stored 7 as it is, whereas a negative
  // index such as -5 is turned into -1 below.
  j["FItemIndex"] = 7;
  auto s = Load(j);
  auto& p = static_cast<TPickListAnalysisSetting&>(*s);
  EXPECT_EQ(p.GetDisplayValue(), "Neighbor Joining");  // the value text is kept
  EXPECT_FALSE(p.SetItemIndex(3));
  EXPECT_FALSE(p.SetItemIndex(-1));
  EXPECT_EQ(p.ItemIndex(), 7);  // a refused index changes nothing
  EXPECT_TRUE(p.SetItemIndex(0));
  EXPECT_EQ(p.GetDisplayValue(), "UPGMA");
  j["FItemIndex"] = -5;
  EXPECT_EQ(static_cast<TPickListAnalysisSetting&>(*Load(j)).ItemIndex(), -1);
  // an index beyond the items becomes -1 once they are rebuilt
  j["FItemIndex"] = 9;
  auto t = Load(j);
  auto& q = static_cast<TPickListAnalysisSetting&>(*t);
  q.SetValue("elsewhere");  // not an item: the items are rebuilt, the value kept
  EXPECT_EQ(q.ItemIndex(), -1);
  EXPECT_EQ(q.GetDisplayValue(), "elsewhere");
}

TEST(PickListSetting, ItemTextsDropQuotesAndOneItemIsReadOnly) {
  TPickListAnalysisSetting p(1, "");
  // "C" is not among the items set next, so the choice falls back to the first item, "A", at index
  // 0.
  p.SetValue("C");
  p.SetPickListString("\"A\",\"B\"");
  EXPECT_EQ(p.PickListString(), "A,B");
  EXPECT_EQ(p.PickList(), (TStringList{"A", "B"}));
  EXPECT_EQ(p.Value(), "A");
  EXPECT_EQ(p.ItemIndex(), 0);
  EXPECT_FALSE(p.GetIsReadOnly());
  // A single item leaves nothing to choose. Read-only follows the item count in both directions,
  // so two items make the setting editable again.
  p.SetPickListString("\"Only\"");
  EXPECT_TRUE(p.GetIsReadOnly());
  p.SetPickListString("\"A\", \"B\"");
  EXPECT_FALSE(p.GetIsReadOnly());
  EXPECT_EQ(p.PickList(), (TStringList{"A", "B"}));  // blanks around items are trimmed
}

TEST(PickListSetting, DefaultsOfTheKnownListsAndOthers) {
  struct TCase {
    const char* Items;
    const char* Value;
    int Index;
  };
  const TCase cases[] = {
      {"\"Complete deletion\",\"Pairwise deletion\",\"Partial deletion\"", "Pairwise deletion", 1},
      {"\"Complete deletion\",\"Use all sites\",\"Partial deletion\"", "Use all sites", 1},
      {"\"Nei-Gojobori method (Proportion)\",\"Modified Nei-Gojobori method (Proportion)\"",
       "Nei-Gojobori method (Proportion)", 0},
      {"\"Jukes-Cantor model\",\"Kimura 2-parameter model\",\"Ruruva 3-parameter model\","
       "\"Hasegawa-Kishino-Yano model\",\"Ruruva-Nei model\",\"General Time Reversible model\"",
       "Ruruva-Nei model", 4},
      {"\"x\",\"y\"", "x", 0},
      {"", "", -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Items);
    TPickListAnalysisSetting p(1, "");
    // The name is the same for every case, so the default has to be picked from the items: the
    // deletion lists start at index 1, an unknown list at its first item, and an empty list at -1
    // with no value.
    p.SetNameAndPickList("Gaps/Missing Data Treatment", c.Items);
    EXPECT_EQ(p.Value(), c.Value);
    EXPECT_EQ(p.ItemIndex(), c.Index);
    EXPECT_EQ(p.DisplayName(), "Gaps/Missing Data Treatment");
  }
}

TEST(PickListSetting, NotApplicableMakesItReadOnlyAndKeepsTheValue) {
  TPickListAnalysisSetting p(1, "");
  p.SetNameAndPickList("Method", "\"a\",\"b\"");
  p.SetItemIndex(1);
  // The marker is accepted although it is not an item. The display stays "b", unlike after
  // SetIsApplicable(false), which makes a pick list show kNotApplicable.
  EXPECT_TRUE(p.SetValueFromString(kNotApplicable));
  EXPECT_TRUE(p.GetIsReadOnly());
  EXPECT_EQ(p.GetDisplayValue(), "b");
  // a pick list mirrors its choice into its value row
  TPickListValueSetting mirror(1);
  // The mirror is a local object passed by pointer, so the pick list must not delete it. It is
  // also destroyed before the pick list.
  p.SetValueSetting(&mirror);
  p.SetIsApplicable(false);
  EXPECT_TRUE(p.SetValueFromString("a"));
  EXPECT_TRUE(p.GetIsApplicable());
  EXPECT_EQ(mirror.StringValue(), "a");
}

TEST(PickListSetting, LongFlagsOfTheChosenEntry) {
  auto s = Load(PickRecord());
  auto& p = static_cast<TPickListAnalysisSetting&>(*s);
  EXPECT_EQ(p.GetLongCmdFlag(), "-cluster1");
  // The value is what follows "=" in the entry at the chosen index, here 2.
  EXPECT_EQ(p.GetLongCmdFlagValue(), "neighborjoining");
  p.SetIsApplicable(false);
  EXPECT_EQ(p.GetLongCmdFlagValue(), "");
  EXPECT_EQ(p.GetDisplayValue(), kNotApplicable);
}

TEST(NumberSettings, RangesNotApplicableAndDisplay) {
  TIntegerAnalysisSetting i(1);
  i.SetMin(256);
  i.SetMax(2147483647);
  i.SetValue(2048);
  // 255 is one below the minimum and 2147483648 one above the largest int. "1.5" is refused here,
  // though a JSON number 1.5 would be rounded to 2.
  for (const char* refused : {"255", "abc", "", "2147483648", "1.5"}) {
    EXPECT_FALSE(i.SetValueFromString(refused)) << refused;
    EXPECT_EQ(i.Value(), 2048);
  }
  EXPECT_TRUE(i.SetValueFromString("256"));
  EXPECT_EQ(i.GetDisplayValue(), "256");

  TFloatAnalysisSetting f(1);
  f.SetMin(-2147483648.0);
  f.SetMax(0.0);
  f.SetValue(-2.9);
  EXPECT_EQ(f.GetDisplayValue(), "-2.90");
  // The number is kept behind the marker, so GetValueString still gives -2.90. A later valid text
  // makes the setting applicable again, while a refused one does not bring it back.
  EXPECT_TRUE(f.SetValueFromString(kNotApplicable));
  EXPECT_EQ(f.GetDisplayValue(), kNotApplicable);
  EXPECT_TRUE(f.GetIsReadOnly());
  EXPECT_EQ(f.GetValueString(), "-2.90");
  EXPECT_FALSE(f.SetValueFromString("0.5"));  // above the maximum
  // NaN compares false with both limits, so a test for "below minimum or above maximum" alone
  // would let it through.
  EXPECT_FALSE(f.SetValueFromString("nan"));
  EXPECT_TRUE(f.SetValueFromString("-400"));
  EXPECT_TRUE(f.GetIsApplicable());
  EXPECT_EQ(f.GetDisplayValue(), "-400.00");
}

TEST(AnalysisSetting, PaddedLinesIndentsAndFormats) {
  TFloatAnalysisSetting f(1);
  f.SetName("Gap Open");
  f.SetValue(0.0);
  // The width includes the indent: 3 blanks and 8 letters make 11, padded to 14, then two blanks
  // before "=". A width of 5 is too small and cuts nothing off.
  EXPECT_EQ(f.GetPaddedLine(14), "   Gap Open     = 0.00");
  EXPECT_EQ(f.GetPaddedLine(5), "   Gap Open  = 0.00");
  EXPECT_EQ(f.GetNameValuePair(), "Gap Open=0.00");
  EXPECT_EQ(f.FormatSetting("%-10s = %s%%"), "Gap Open   = 0.00%");
  // The unknown conversion is copied as text and uses up no argument, so %s still receives the
  // name.
  EXPECT_EQ(f.FormatSetting("%d %s"), "%d Gap Open");  // only text conversions are applied
  struct TIndent {
    int Level;
    const char* Text;
  };
  // Each level adds three blanks, and a negative level counts as 0.
  for (TIndent c : {TIndent{0, "X"}, TIndent{2, "      X"}, TIndent{3, "         X"}, TIndent{-1, "X"}}) {
    TStringAnalysisSetting s(c.Level);
    s.SetName("X");
    EXPECT_EQ(s.GetIndentedDisplayName(), c.Text);
  }
  std::vector<std::unique_ptr<TAnalysisSetting>> list;
  EXPECT_EQ(LongestSettingName(list), 0);
  list.push_back(f.Clone());
  // Counts the bare name, 8 letters, without the 3 blanks of its indent.
  EXPECT_EQ(LongestSettingName(list), 8);
}

TEST(AnalysisSetting, AssignCopiesWhatTheClassKeeps) {
  TStringAnalysisSetting s(2);
  s.SetName("Tree");
  s.SetDisplayName("Shown");
  s.SetStringValue("a.nwk");
  // Assign takes the source's display value, so with this flag off the marker arrives in the copy
  // and "a.nwk" does not.
  s.SetIsApplicable(false);
  TStringAnalysisSetting t(0);
  t.Assign(s);
  EXPECT_EQ(t.StringValue(), kNotApplicable);  // the display value, as designed
  EXPECT_EQ(t.DisplayName(), "Tree");          // display names are not copied
  EXPECT_EQ(t.IndentLevel(), 2);
  TIntegerAnalysisSetting other(0);
  t.Assign(other);  // another class: ignored
  EXPECT_EQ(t.Name(), "Tree");
}

}  // namespace
}  // namespace orva
