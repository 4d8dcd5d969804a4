/*
 * Checks how the list of remembered analysis settings is kept in memory, written as JSON and read
 * back, and how option-set files are parsed. Most tests start from one sample list or a few small
 * records, turn them into JSON text, change that text in chosen or random ways and load it again.
 * A failed load through TRememberedSettings returns false, shows one message and leaves the list
 * empty, whereas the option-set functions raise an error. Tests that care about messages create
 * the fake dialogs before the load or save, because the messages are read from that object
 * afterwards.
 */
#include "analysis/options/MRememberedSettings.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <nlohmann/json.hpp>

#include "analysis/options/MOptionSetFile.h"
#include "tests/core/ExpectError.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScopedTempProfile.h"
#include "tests/core/ScratchFolder.h"

namespace orva {
namespace {

using json = nlohmann::json;
using orva::testing::FakeUserDialogs;
using orva::testing::RaisesMessage;
using orva::testing::ScopedTempProfile;

// The reason follows this prefix directly, so FileCases can compare whole messages while the
// random-damage test checks only the start.
const char* const kLoadFailure = "Failed to load saved analysis settings - restoring default settings: ";

using testing::ReadWholeFile;
// Creates the parent folder first, which is also how the failed-save test gets its "ro" folder.
// The stream is a temporary, so the file is flushed and closed before the function returns and a
// load right after it sees the whole text.
void WriteFile(const std::string& f, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(f).parent_path());
  std::ofstream(f, std::ios::binary) << text;
}

// The maximum of 10000 leaves room for the values the tests use, up to the 1000 set later by
// UpdateRememberedValue.
std::unique_ptr<TIntegerAnalysisSetting> Integer(const std::string& name, int value) {
  auto s = std::make_unique<TIntegerAnalysisSetting>(2);
  s->SetName(name);
  s->SetMax(10000);
  s->SetValue(value);
  return s;
}
std::unique_ptr<TStringAnalysisSetting> Text(const std::string& name, const std::string& value) {
  auto s = std::make_unique<TStringAnalysisSetting>(1);
  s->SetNameAndValue(name, value);
  return s;
}

// A remembered list as the dialog leaves it: numbers, a text, a pick list with its value entry.
TRememberedSettings Sample() {
  // Yields five entries. The pick list refers to its value entry by the name "DistNucPickList",
  // and both agree here: item index 1 counts from zero, so it means "Kimura 2-parameter model",
  // the text stored in the entry.
  TRememberedSettings list;
  list.RememberSetting(*Integer("No. of Bootstrap Replications", 500));
  list.RememberSetting(*Text("Initial Tree File", "/data/t.nwk"));
  TPickListValueSetting value(1);
  value.SetNameAndValue("DistNucPickList", "Kimura 2-parameter model");
  list.RememberSetting(value);
  TPickListAnalysisSetting model(1, "DistNucPickList");
  model.SetNameAndPickList("Model/Method", "\"p-distance\",\"Kimura 2-parameter model\",\"Tajima-Nei model\"");
  model.SetItemIndex(1);
  list.RememberSetting(model);
  TFloatAnalysisSetting f(2);
  f.SetName("Gamma Parameter");
  f.SetValue(0.25);
  list.RememberSetting(f);
  return list;
}

TEST(RememberedSettings, RememberFindUpdateForget) {
  TRememberedSettings list = Sample();
  EXPECT_EQ(list.Count(), 5u);
  EXPECT_EQ(list.GetRememberedValue("No. of Bootstrap Replications"), "500");
  // An unknown name gives an empty text, not an error.
  EXPECT_EQ(list.GetRememberedValue("Nothing"), "");
  EXPECT_NE(list.FindRememberedSetting("Model/Method", stPicklist), nullptr);
  // The name exists but as a pick list, so asking for a string finds nothing: both name and kind
  // must match when a kind is given.
  EXPECT_EQ(list.FindRememberedSetting("Model/Method", stString), nullptr);
  // a pick list's value comes from its list's value entry
  static_cast<TStringAnalysisSetting*>(list.FindRememberedSetting("DistNucPickList"))
      ->SetStringValue("Tajima-Nei model");
  EXPECT_EQ(list.GetRememberedValue("Model/Method"), "Tajima-Nei model");
  // remembering a pick list passes its value on to the value entry
  TPickListAnalysisSetting model(1, "DistNucPickList");
  // No item index is set, so the model stands on its first item, and "p-distance" must replace the
  // "Tajima-Nei model" put into the value entry above.
  model.SetNameAndPickList("Model/Method", "\"p-distance\",\"Kimura 2-parameter model\"");
  list.RememberSetting(model);
  EXPECT_EQ(list.FindRememberedSetting("DistNucPickList")->GetValueString(), "p-distance");

  list.UpdateRememberedValue("No. of Bootstrap Replications", "1000");
  EXPECT_EQ(list.GetRememberedValue("No. of Bootstrap Replications"), "1000");
  // A read-only entry ignores the update silently: 7 is dropped and 1000 stays.
  list.FindRememberedSetting("No. of Bootstrap Replications")->SetIsReadOnly(true);
  list.UpdateRememberedValue("No. of Bootstrap Replications", "7");
  EXPECT_EQ(list.GetRememberedValue("No. of Bootstrap Replications"), "1000");
  // same name, other kind: replaced
  list.RememberSetting(*Text("No. of Bootstrap Replications", "many"));
  // Still five entries, because the text took the place of the number instead of joining it under
  // the same name.
  EXPECT_EQ(list.Count(), 5u);
  EXPECT_EQ(list.FindRememberedSetting("No. of Bootstrap Replications")->GetSettingType(), stString);
  list.ForgetRememberedSetting("Initial Tree File");
  EXPECT_EQ(list.FindRememberedSetting("Initial Tree File"), nullptr);
  EXPECT_EQ(list.Count(), 4u);
}

// The profile is set up before the file name is asked for, so the default path lies under the
// temporary root and the user's own settings are not touched.
TEST(RememberedSettings, SurviveARestartThroughThePrivateFile) {
  ScopedTempProfile profile;
  FakeUserDialogs dialogs;
  const TRememberedSettings list = Sample();
  ASSERT_TRUE(list.SaveRememberedSettings());
  const std::string file = TRememberedSettings::SettingsFileName();
  EXPECT_EQ(file.rfind(profile.Root, 0), 0u);
  EXPECT_TRUE(StrEndsWith(file, "/Private/json/AnalysisSettings.json"));
  const std::string text = ReadWholeFile(file);
  EXPECT_EQ(text.find('\n'), text.size() - 1);  // one line and a line break
  // The count comes first and record keys are numbered from 0. This check also rejects an empty
  // text, for which both sides of the comparison above would be npos.
  EXPECT_EQ(text.rfind("{\"numSettings\":5,\"settings-0\":{\"FName\":", 0), 0u);

  TRememberedSettings next;
  EXPECT_TRUE(next.LoadRememberedSettings());
  // Comparing the whole text covers each record's fields and their order, including the final line
  // break.
  EXPECT_EQ(next.ToJsonText(), text);
  EXPECT_TRUE(dialogs.Shown.empty());
}

TEST(RememberedSettings, FileCases) {
  ScopedTempProfile profile;
  const std::string file = profile.Root + "AnalysisSettings.json";
  // Parsed once into a valid five-record object. The variants below are copies of it with one
  // thing changed, so a failure points to that change.
  const json one = json::parse(Sample().ToJsonText());
  struct TCase {
    const char* Label;
    std::string Text;  // empty: no file at all
    bool Ok;
    std::string Message;  // after the load-failure prefix
    size_t Count;  // entries after loading, starting from two remembered values
  };
  json tooMany = one;
  // The sample has records 0 to 4, so a count of 6 asks for a "settings-5" that does not exist.
  tooMany["numSettings"] = 6;
  json zero = one;
  // The five records are still in the file but the count decides: with 0, or a negative count as
  // below, none is read and the two values already remembered stay.
  zero["numSettings"] = 0;
  json negative = one;
  negative["numSettings"] = -3;
  json noCount = one;
  noCount.erase("numSettings");
  json badRecord = one;
  // The expected message names the field without its leading F: "missing stringValue".
  badRecord["settings-1"].erase("FStringValue");
  json stringCount = one;
  stringCount["numSettings"] = "5";
  // Each inner list is a pair starting with a string, so nlohmann builds an object from them.
  // Dumping and parsing turns what ToJson returns into this file's json type. The records A=1, A=2
  // and B collapse to two entries.
  json dup = {{"numSettings", 3},
              {"settings-0", json::parse(Integer("A", 1)->ToJson().dump())},
              {"settings-1", json::parse(Integer("A", 2)->ToJson().dump())},
              {"settings-2", json::parse(Text("B", "x")->ToJson().dump())}};
  json dupOtherKind = dup;
  // Now all three records are named A, two numbers and then a text. Each replaces the one before,
  // which leaves a single text entry.
  dupOtherKind["settings-2"] = json::parse(Text("A", "text")->ToJson().dump());
  const TCase cases[] = {
      {"no file", "", true, "", 2},
      {"blank file", " \n\t\n", true, "", 2},
      {"count beyond the records", tooMany.dump(), false, "failed to parse JSON settings", 0},
      {"count zero", zero.dump(), true, "", 2},
      {"negative count", negative.dump(), true, "", 2},
      {"no count", noCount.dump(), false, "failed to parse JSON settings", 0},
      {"count as text", stringCount.dump(), false, "failed to parse JSON settings", 0},
      {"bad record", badRecord.dump(), false, "missing stringValue", 0},
      {"not JSON", "{\"numSettings\":", false, "corrupt analysis settings json file: " + file, 0},
      {"not an object", "[1]", false, "corrupt analysis settings json file: " + file, 0},
      {"not UTF-8", "{\"numSettings\":0,\"x\":\"\xc3\x28\"}", false,
       "corrupt analysis settings json file: " + file, 0},
      {"same name and kind: later wins", dup.dump(), true, "", 2},
      {"same name, other kind: later wins", dupOtherKind.dump(), true, "", 1},
      {"keys in any order, spaced", "{ \"settings-0\" : " + Text("B", "y")->ToJson().dump() +
                                        " ,\n \"numSettings\" : 1 }", true, "", 1},
  };
  // The counts tell three outcomes apart. A load that reads records replaces the list, so one
  // record gives 1 and not 3. A missing, blank or zero-count file keeps the two old values. A
  // failure leaves 0, even when earlier records in the file were good.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    // Without this the "no file" case could find a file left by an earlier run of the loop.
    std::filesystem::remove(file);
    if (!c.Text.empty()) WriteFile(file, c.Text);
    // Made anew for each case, so Shown holds only the messages of this load.
    FakeUserDialogs dialogs;
    TRememberedSettings list;
    list.RememberSetting(*Integer("Kept", 3));
    list.RememberSetting(*Text("Kept too", "v"));
    EXPECT_EQ(list.LoadRememberedSettings(file), c.Ok);
    EXPECT_EQ(list.Count(), c.Count);
    if (c.Ok) {
      EXPECT_TRUE(dialogs.Shown.empty());
    } else {
      ASSERT_EQ(dialogs.Shown.size(), 1u);
      EXPECT_EQ(dialogs.Shown[0].Text, kLoadFailure + c.Message);
    }
  }
  // the later record's values won
  WriteFile(file, dup.dump());
  // One list takes both loads. The second must replace the number 2 with the text, which also
  // shows that nothing from the first load lingers.
  TRememberedSettings list;
  list.LoadRememberedSettings(file);
  EXPECT_EQ(list.GetRememberedValue("A"), "2");
  WriteFile(file, dupOtherKind.dump());
  list.LoadRememberedSettings(file);
  EXPECT_EQ(list.GetRememberedValue("A"), "text");
}

// Makes a folder unwritable even for root (which ignores permission bits): read-only mode plus
// the immutable flag where the file system has one.
class TUnwritableFolder {
 public:
  // The mode is set first because an immutable folder refuses chmod. Where the flag cannot be read
  // or set, FImmutable stays false and only the mode protects the folder, so callers must ask
  // Blocks() before relying on it.
  explicit TUnwritableFolder(const std::string& folder) : FFolder(folder) {
    ::chmod(folder.c_str(), 0555);
    // Kept open for the object's lifetime, since the destructor needs it to clear the flag. Mode
    // 0555 still allows opening for reading.
    FFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    if (FFd >= 0 && ::ioctl(FFd, FS_IOC_GETFLAGS, &flags) == 0) {
      // Adds to the flags just read, so the folder's other flags survive the set call.
      flags |= FS_IMMUTABLE_FL;
      FImmutable = ::ioctl(FFd, FS_IOC_SETFLAGS, &flags) == 0;
    }
  }
  // Undoes the constructor in reverse: the immutable flag must go before the mode can be restored,
  // and the folder must be writable again before the profile can be deleted.
  ~TUnwritableFolder() {
    if (FImmutable) {
      int flags = 0;
      ::ioctl(FFd, FS_IOC_GETFLAGS, &flags);
      flags &= ~FS_IMMUTABLE_FL;
      ::ioctl(FFd, FS_IOC_SETFLAGS, &flags);
    }
    if (FFd >= 0) ::close(FFd);
    ::chmod(FFolder.c_str(), 0755);
  }
  // Finds out by trying to create a file, which takes the effect of root rights and of the file
  // system into account. When creation succeeds, the probe is removed so that it does not count as
  // a leftover.
  bool Blocks() const {
    const std::string probe = FFolder + "/probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0) return true;
    ::close(fd);
    ::unlink(probe.c_str());
    return false;
  }

 private:
  std::string FFolder;
  int FFd = -1;
  // True only when this object set the flag, so the destructor does not clear one it could not
  // set.
  bool FImmutable = false;
};

TEST(RememberedSettings, AFailedSaveKeepsTheOldFileAndTheList) {
  ScopedTempProfile profile;
  const std::string folder = profile.Root + "ro";
  const std::string file = folder + "/AnalysisSettings.json";
  WriteFile(file, "{\"numSettings\":0}\n");
  const std::string before = ReadWholeFile(file);
  TRememberedSettings list = Sample();
  FakeUserDialogs dialogs;
  {
    // The inner scope ends the lock before the checks below and before the profile is cleaned up.
    // GTEST_SKIP returns from the test, and the destructor still runs then.
    TUnwritableFolder lock(folder);
    if (!lock.Blocks()) GTEST_SKIP() << "cannot make a folder unwritable here";
    // The lock stops files from being created or renamed in the folder, not writing into the
    // existing file. A save that overwrote the file in place would therefore succeed and fail this
    // check.
    EXPECT_FALSE(list.SaveRememberedSettings(file));
  }
  ASSERT_EQ(dialogs.Shown.size(), 1u);
  EXPECT_EQ(dialogs.Shown[0].Text.rfind("Failed to save state of analysis settings for future use: ", 0), 0u);
  EXPECT_EQ(ReadWholeFile(file), before);
  EXPECT_EQ(list.Count(), 5u);
  // The default-constructed iterator is the end, so this counts the folder's entries: only the
  // settings file may be there.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);  // no temporary left
}

// Seeded damage of a valid file never crashes; each load ends loaded or with one message and
// nothing remembered.
TEST(RememberedSettings, DamagedFilesFallBackToNothingRemembered) {
  ScopedTempProfile profile;
  const std::string file = profile.Root + "AnalysisSettings.json";
  const std::string valid = Sample().ToJsonText();
  const json parsed = json::parse(valid);
  // A fixed seed repeats the same damage on each run, so a failing round can be reproduced.
  std::mt19937 rng(20261215);
  // Gives an index from 0 to n - 1. n must not be 0, because n - 1 would wrap to the largest
  // size_t.
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  // Values around and far beyond what integer fields hold: 4294967296 is 2^32, -2147483649 is one
  // below the smallest 32-bit int, and others are fractional or near the limit of a double.
  const std::vector<json> numbers = {1e300, -1e300, 0.5, 2.5, 4294967296.0, -2147483649.0, 1.7976931348623157e308,
                                     -7, 123456789012345LL};
  int loaded = 0;
  // The remainder picks the kind of damage, so each of the four gets 250 rounds.
  for (int m = 0; m < 1000; ++m) {
    std::string text;
    switch (m % 4) {
      case 0: {  // byte flips
        text = valid;
        // Flips one to four single bits. Two flips may hit the same bit and cancel out, so an
        // unchanged text is possible and must then load.
        for (size_t k = 0, n = 1 + pick(4); k < n; ++k) text[pick(text.size())] ^= static_cast<char>(1 << pick(8));
        break;
      }
      case 1:  // truncation
        // Lengths run from 0 to one less than the full text. Both ends load: an empty file counts
        // as blank, and the longest cut loses only the final line break.
        text = valid.substr(0, pick(valid.size()));
        break;
      case 2: {  // a deleted key
        json j = parsed;
        const std::string record = "settings-" + std::to_string(pick(5));
        std::vector<std::string> keys;
        for (auto& [k, v] : j[record].items()) keys.push_back(k);
        j[record].erase(keys[pick(keys.size())]);
        text = j.dump();
        break;
      }
      default: {  // a huge or fractional number in any numeric key
        json j = parsed;
        // About one round in six changes the count; the others change a field of one of the five
        // records.
        if (pick(6) == 0) {
          j["numSettings"] = numbers[pick(numbers.size())];
        } else {
          json& r = j["settings-" + std::to_string(pick(5))];
          std::vector<std::string> keys;
          for (auto& [k, v] : r.items())
            if (v.is_number()) keys.push_back(k);
          // r refers into j, so the assignment changes the text dumped below. Each sample record
          // must keep at least one numeric field, or pick would get 0.
          r[keys[pick(keys.size())]] = numbers[pick(numbers.size())];
        }
        text = j.dump();
      }
    }
    WriteFile(file, text);
    FakeUserDialogs dialogs;
    TRememberedSettings list;
    const bool ok = list.LoadRememberedSettings(file);
    if (ok) {
      ++loaded;
      EXPECT_TRUE(dialogs.Shown.empty());
      // what was loaded saves and loads again unchanged
      TRememberedSettings again;
      // Damage can leave values that differ from the sample yet are accepted. What matters is that
      // the accepted list is stable: its own text must read back to the same text.
      again.FillFromJsonText(list.ToJsonText(), file);
      EXPECT_EQ(again.ToJsonText(), list.ToJsonText());
    } else {
      ASSERT_EQ(dialogs.Shown.size(), 1u) << text;
      EXPECT_EQ(dialogs.Shown[0].Text.rfind(kLoadFailure, 0), 0u);
      // The list began empty, so 0 shows that no records read before the error were left behind.
      EXPECT_EQ(list.Count(), 0u);
    }
  }
  // Both outcomes must occur, otherwise one of the branches above would go unchecked.
  EXPECT_GT(loaded, 0);
  EXPECT_LT(loaded, 1000);
}

TEST(OptionSetFile, ReadsCountAndRecordsInAnyOrder) {
  ScopedTempProfile profile;
  // The number in the key sets the order, not the place in the text: "Gap Penalties" is record 0
  // and must come first although it is listed last.
  json set = {{"FSettings-1", json::parse(Integer("Max Iterations", 16)->ToJson().dump())},
              {"MUSCLE Settings", "DNA"},
              {"Count", 2},
              {"FSettings-0", json::parse(Text("Gap Penalties", "====================")->ToJson().dump())}};
  TOptionSet s = ParseOptionSet(set.dump());
  ASSERT_EQ(s.Settings.size(), 2u);
  EXPECT_EQ(s.Settings[0]->Name(), "Gap Penalties");
  EXPECT_EQ(s.Settings[1]->GetDisplayValue(), "16");
  const std::string back = OptionSetToJsonText(s);
  // nlohmann sorts the keys of the input, which puts Count before the label. The writer has its
  // own order, with the label first.
  EXPECT_EQ(back.rfind("{\"MUSCLE Settings\":\"DNA\",\"Count\":2,\"FSettings-0\":{", 0), 0u);
  EXPECT_EQ(ParseOptionSet(back).Settings.size(), 2u);

  json zero = {{"Count", 0}};
  EXPECT_TRUE(ParseOptionSet(zero.dump()).Settings.empty());
  json missing = set;
  // Only records 0 and 1 exist, so a count of 3 fails on the absent third one.
  missing["Count"] = 3;
  EXPECT_TRUE(RaisesMessage([&] { ParseOptionSet(missing.dump()); }, "failed to parse JSON settings"));
  json noCount = set;
  noCount.erase("Count");
  EXPECT_TRUE(RaisesMessage([&] { ParseOptionSet(noCount.dump()); }, "failed to parse JSON settings"));
  EXPECT_TRUE(RaisesMessage([&] { ParseOptionSet("nonsense"); }, "Failed to parse JSON file"));
  json badRecord = set;
  badRecord["FSettings-0"]["FSettingType"] = "stNone";
  EXPECT_TRUE(RaisesMessage([&] { ParseOptionSet(badRecord.dump()); }, "Unknown setting type: stNone"));
  // Unlike remembered settings, where no file is a normal start, an option set that was asked for
  // must exist.
  EXPECT_TRUE(RaisesMessage([&] { LoadOptionSetFile(profile.Root + "none.json"); },
                            "Missing JSON file: " + profile.Root + "none.json"));
}

// Values nested deeper than any real file, inside a record or beside the records: refused as
// damaged, naming the file, without a walk as deep as the nesting (20000 levels overflowed the
// stack). A record nested a few levels, as real ones are, still reads.
TEST(OptionSetFile, DeeplyNestedFilesAreRefusedAsDamaged) {
  ScopedTempProfile profile;
  const std::string record = Integer("Max Iterations", 16)->ToJson().dump();
  const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  // Cuts the record's closing brace, appends the nested value as one more field, then closes
  // record and set with "}}". nested(2) would be "[[]]".
  const std::string inRecord = "{\"Count\":1,\"FSettings-0\":" + record.substr(0, record.size() - 1) +
                               ",\"Extra\":" + nested(20000) + "}}";
  const std::string beside = "{\"Count\":1,\"FSettings-0\":" + record + ",\"Label\":" + nested(100000) + "}";
  const std::string file = profile.Root + "deep.json";
  for (const std::string& text : {inRecord, beside}) {
    WriteFile(file, text);
    EXPECT_TRUE(RaisesMessage([&] { LoadOptionSetFile(file); },
                              "The option-set file \"" + file + "\" is damaged: its values are nested more than 64 deep."));
    FakeUserDialogs dialogs;
    TRememberedSettings list;
    // This text has no "numSettings", which alone would give "failed to parse JSON settings".
    // Getting the corrupt-file message instead shows that the depth is refused before the count is
    // looked for.
    EXPECT_FALSE(list.LoadRememberedSettings(file));
    ASSERT_EQ(dialogs.Shown.size(), 1u);
    EXPECT_NE(dialogs.Shown[0].Text.find("corrupt analysis settings json file: " + file), std::string::npos);
  }
  const std::string shallow = "{\"Count\":1,\"FSettings-0\":" + record.substr(0, record.size() - 1) +
                              ",\"Extra\":" + nested(10) + "}}";
  // Ten arrays inside the record inside the set make 12 levels, well under 64, and the unknown
  // "Extra" field does no harm.
  EXPECT_EQ(ParseOptionSet(shallow).Settings.size(), 1u);
}

}  // namespace
}  // namespace orva
