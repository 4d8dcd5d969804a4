// Help by context, and unpacking the two page archives into the private folder.

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>

#include "core/EOrvaError.h"
#include "core/MHelpContext.h"
#include "core/MPageArchives.h"
#include "core/MPrivateFolder.h"
#include "core/MProcessMessage.h"
#include "core/MStringUtils.h"
#include "tests/core/ScopedTempProfile.h"

namespace orva::testing {
namespace {

namespace fs = std::filesystem;

TEST(HelpContextTest, TableRowsAndTheDefaultPage) {
  // "%2F" stands for a slash between folders and stays encoded in the page name, since the name
  // goes into the address after "#t=".
  const struct {
    int Context;
    const char* Page;
  } cases[] = {
      {2014, "Part_II_Assembling_Data_For_Analysis%2FBuilding_Sequence_Alignments%2FMenu_Items_In_Alignment_Explorer%2FEdit_Menu.htm"},
      {3003, "Export_Data_(Sequence_Data_Explorer).htm"},
      {3501, "Export_Data_(Sequence_Data_Explorer).htm"},
      {5015, "First_Time_User.htm"},
      {1999, "First_Time_User.htm"},
      {5000, "Part_II_Assembling_Data_For_Analysis%2FText_Editor_And_Utilities%2FText_Editor.htm"},
      {5021, "Part_II_Assembling_Data_For_Analysis%2FText_Editor_And_Utilities%2FText_Editor.htm"},
      {5006, "Exit_Editor_in_Text_Editor.htm"},
      {6013, "First_Time_User.htm"},
      {6017, "Analyze_and_Prototype_Modes.htm"},
      {2000, "Alignment_Explorer.htm"},
  };
  for (const auto& c : cases) EXPECT_EQ(MapHelpContextToPage(c.Context), c.Page) << c.Context;
  const std::vector<int> known = KnownHelpContexts();
  EXPECT_TRUE(std::is_sorted(known.begin(), known.end()));
  // adjacent_find only sees equal neighbours, so it proves the absence of duplicates because the
  // list was found sorted just before.
  EXPECT_EQ(std::adjacent_find(known.begin(), known.end()), known.end());
  // Backslashes in the path become slashes, and a missing or present leading slash must not change
  // the three slashes after "file:". The page part is passed on as it is.
  EXPECT_EQ(HelpPageAddress("\\home\\u\\index.htm", "A%2FB.htm"), "file:///home/u/index.htm#t=A%2FB.htm");
  EXPECT_EQ(HelpPageAddress("/home/u/index.htm", "X.htm"), "file:///home/u/index.htm#t=X.htm");
}

TEST(ScriptTextTest, LiteralsAndMessages) {
  EXPECT_EQ(ScriptStringLiteral("a\"b\\c\r\n</script>"), "\"a\\\"b\\\\c\\r\\n\\u003c/script>\"");
  TProcessMessage m("x");
  m.SetString(2, "s");
  m.SetInt(4, -7);
  // The count is the highest index set plus one. Setting 2 and 4 gives 5 slots, and those skipped
  // read as empty strings and report as not set.
  EXPECT_EQ(m.Count(), 5u);
  EXPECT_EQ(m.Strings(), (std::vector<std::string>{"", "", "s", "", "-7"}));
  EXPECT_FALSE(m.IsSet(0));
  EXPECT_TRUE(m.IsInt(4));
}

// A ZIP file with the given entries (name, content).
void MakeZip(const std::string& file, const std::vector<std::pair<std::string, std::string>>& entries) {
  int error = 0;
  zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(z, nullptr);
  for (const auto& [name, content] : entries) {
    // The final 0 tells libzip not to free the buffer. It is not copied either: the data is read
    // at zip_close, so the entries must stay alive and unchanged until then.
    zip_source_t* s = zip_source_buffer(z, content.data(), content.size(), 0);
    ASSERT_GE(zip_file_add(z, name.c_str(), s, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8), 0);
  }
  // The archive is only written here; until this call succeeds there is no finished file to
  // unpack.
  ASSERT_EQ(zip_close(z), 0);
}

TEST(PageArchivesTest, FirstStartUnpacksSecondStartDoesNothing) {
  ScopedTempProfile profile;
  for (const TPageArchive* a : {&kHelpArchive, &kWebDialogArchive}) {
    EXPECT_TRUE(CheckPageArchive(*a));
    const std::string sentinel = GetPrivateFile(a->SentinelName, false);
    EXPECT_TRUE(fs::is_regular_file(sentinel));
    // The archive is only a step on the way and must be gone once its pages are unpacked.
    EXPECT_FALSE(fs::exists(GetPrivateFile(a->ArchiveName, false)));
    EXPECT_TRUE(CheckPageArchive(*a));  // nothing unpacked, no archive left
    EXPECT_FALSE(fs::exists(GetPrivateFile(a->ArchiveName, false)));
  }
  const fs::path folder = fs::path(GetPrivateFile(kHelpArchive.SentinelName, false)).parent_path();
  EXPECT_TRUE(fs::is_regular_file(folder / "First_Time_User.htm"));
  EXPECT_TRUE(fs::is_regular_file(folder / "Part_II_Assembling_Data_For_Analysis" / "Web_Browser_and_Data_Miner.htm"));
  // Every page the help table names is in the site.
  for (const std::string& page : HelpPageNames()) {
    std::string rel = page;
    // Turns a page name into a path below the folder by replacing each encoded slash: "A%2FB.htm"
    // becomes "A/B.htm".
    for (size_t at; (at = rel.find("%2F")) != std::string::npos;) rel.replace(at, 3, "/");
    EXPECT_TRUE(fs::is_regular_file(folder / rel)) << page;
  }
  // A changed page is kept while the sentinel is there; without the sentinel everything returns.
  std::ofstream(folder / "First_Time_User.htm") << "changed";
  EXPECT_TRUE(CheckPageArchive(kHelpArchive));
  // "changed" is 7 bytes long, so this size means the edited page was left alone; after the
  // sentinel is gone, a larger size shows that the page was unpacked again.
  EXPECT_EQ(fs::file_size(folder / "First_Time_User.htm"), 7u);
  fs::remove(folder / "index.htm");
  EXPECT_TRUE(CheckPageArchive(kHelpArchive));
  EXPECT_GT(fs::file_size(folder / "First_Time_User.htm"), 7u);
}

TEST(PageArchivesTest, ThreadsReportTheirOutcome) {
  ScopedTempProfile profile;
  TWebDialogFilesThread t;
  t.Start();
  // The results may only be read after this wait, as the thread's work sets them.
  t.WaitFor();
  EXPECT_TRUE(t.IsSuccess);
  EXPECT_EQ(t.ErrorMessage, "");
}

TEST(PageArchivesTest, UnsafeOrBrokenArchivesWriteNothingOutside) {
  ScopedTempProfile profile;
  const std::string root = profile.Root + "unpack/";
  // The target lies one level below root, so an entry "../x" would land at root + "x", where the
  // loop looks for it.
  const std::string target = root + "inside";
  const struct {
    const char* Label;
    std::vector<std::pair<std::string, std::string>> Entries;
  } cases[] = {
      {"parent", {{"ok.htm", "x"}, {"../x", "escaped"}}},
      {"deep parent", {{"a/../../x", "escaped"}}},
      {"absolute", {{"/tmp/orva-absolute-entry", "escaped"}}},
  };
  for (const auto& c : cases) {
    const std::string zip = profile.Root + "bad.zip";
    // The helper truncates an existing file, so each case starts from an archive holding only its
    // own entries.
    MakeZip(zip, c.Entries);
    EXPECT_THROW(UnpackZipArchive(zip, target), EOrvaError) << c.Label;
    EXPECT_FALSE(fs::exists(root + "x")) << c.Label;
    // In the first case a harmless entry comes before the bad one. It must not be written either,
    // so the names have to be checked before unpacking begins.
    EXPECT_FALSE(fs::exists(target + "/ok.htm")) << c.Label;
  }
  EXPECT_FALSE(fs::exists("/tmp/orva-absolute-entry"));
  // A truncated archive.
  const std::string good = profile.Root + "good.zip";
  MakeZip(good, {{"index.htm", std::string(5000, 'a')}, {"b.htm", "b"}});
  const auto size = fs::file_size(good);
  // A ZIP file keeps its directory at the end, so cutting the file in half removes it.
  fs::resize_file(good, size / 2);
  EXPECT_THROW(UnpackZipArchive(good, target), EOrvaError);
  // An unwritable folder.
  MakeZip(good, {{"index.htm", "a"}});
  fs::create_directories(root);
  // A regular file in place of a parent folder makes creating "file/sub" fail for root as well,
  // which permission bits would not.
  std::ofstream(root + "file") << "a file where a folder should be";
  try {
    UnpackZipArchive(good, root + "file/sub");
    ADD_FAILURE() << "no error for an unwritable folder";
  } catch (const EOrvaError& e) {
    // The message must name the folder that could not be written.
    EXPECT_NE(std::string(e.what()).find("file/sub"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace orva::testing
