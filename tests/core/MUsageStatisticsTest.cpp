/*
 * Checks how option lines become counter keys and how the counters are kept in a text file of
 * key=count lines. The tests read the file while the object still lives, so a count has to reach
 * the disk without a closing call, and a later object has to go on from what it finds there. The
 * last test takes its settings from the program's preferences, inside a temporary profile.
 */
#include "core/MUsageStatistics.h"

#include <gtest/gtest.h>

#include "core/MMenuPreferences.h"
#include "core/MPrivateFolder.h"
#include "core/MVersionInfo.h"
#include "tests/core/ScopedTempProfile.h"
#include "tests/core/ScratchFolder.h"

namespace orva {
namespace {

using testing::ScratchFolder;

TEST(UsageStatisticsTest, KeysOfOptionLines) {
  struct Case { const char* line; const char* key; };
  // Blanks inside a part become underscores and a separator becomes ";;". A separator at the start
  // is dropped, so "--threads 4" gives threads_4. A single dash does not separate, so "-m---GTR"
  // splits at the three dashes alone. A line ending in one "=" keeps an empty last part, while a
  // heading's long run gives no key.
  const Case cases[] = {
      {"Test of Phylogeny = Bootstrap method", "Test_of_Phylogeny;;Bootstrap_method"},
      {"Phylogeny Test ====================", ""},  // a heading
      {"  Gaps/Missing\tData Treatment=Pairwise deletion  ", "Gaps/Missing_Data_Treatment;;Pairwise_deletion"},
      {"a = b = c", "a;;b;;c"},
      {"No. of Bootstrap Replications =", "No._of_Bootstrap_Replications;;"},
      {"= value", "value"},
      {"--threads 4", "threads_4"},
      {"-m---GTR", "-m;;GTR"},
      {"no separator at all", ""},
      {"Substitution Model ==========", ""},
      {"   ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(UsageKeyOfOptionLine(c.line), c.key) << c.line;
}

// Fixed identity texts make the file name and header predictable. The folder is passed with its
// closing slash.
TUsageStatisticsContext Context(const ScratchFolder& dir, bool enabled) {
  return {enabled, dir.Path().string() + "/", "ORVA X", ".0.5", "10180924-x86_64", "{ID}"};
}

TEST(UsageStatisticsTest, CountsAccumulateSortedAfterTheHeader) {
  ScratchFolder dir;
  TUsageStatistics stats(Context(dir, true));
  EXPECT_EQ(stats.FileName(), dir.File("ORVA_X.0.5_10180924-x86_64_UsageStatistics.txt"));
  // The header is there before anything has been counted.
  EXPECT_EQ(ScratchFolder::Read(stats.FileName()), "__build=10180924-x86_64\n__id={ID}\n__version=ORVA_X.0.5\n");

  stats.IncrementCount(" clustalWAlign ", "codingDna");
  // The blank becomes an underscore, so this is a key of its own and does not add to codingDna.
  stats.IncrementCount("clustalWAlign", "coding Dna");
  stats.IncrementCount("clustalWAlign", "codingDna");
  // The heading has an empty key and adds no line. The next two lines differ in letter case alone,
  // so they share one count of 2, listed under the later spelling.
  EXPECT_TRUE(stats.CountAnalysisOptions({"Phylogeny Test ====", "Test of Phylogeny = Bootstrap method",
                                          "test of phylogeny = bootstrap method", "Model = Jukes-Cantor"}));
  EXPECT_EQ(ScratchFolder::Read(stats.FileName()),
            "__build=10180924-x86_64\n__id={ID}\n__version=ORVA_X.0.5\n"
            "clustalWAlign;;coding_Dna=1\nclustalWAlign;;codingDna=2\nModel;;Jukes-Cantor=1\n"
            "test_of_phylogeny;;bootstrap_method=2\n");  // keys match without regard to case

  // A second object (a later analysis) goes on from the file and keeps its header.
  TUsageStatistics later(Context(dir, true));
  later.IncrementCount("clustalWAlign", "codingDna");
  EXPECT_NE(ScratchFolder::Read(stats.FileName()).find("clustalWAlign;;codingDna=3\n"), std::string::npos);
}

TEST(UsageStatisticsTest, UnreadableCountStartsAgainAtOne) {
  ScratchFolder dir;
  // This file has no header, and the expected text shows that none is added to a file that already
  // exists.
  const std::string f = dir.Write("ORVA_X.0.5_10180924-x86_64_UsageStatistics.txt", "a;;b=lots\nc;;d=\n");
  TUsageStatistics stats(Context(dir, true));
  stats.IncrementCount("a", "b");
  stats.IncrementCount("c", "d");
  EXPECT_EQ(ScratchFolder::Read(f), "a;;b=1\nc;;d=1\n");
}

TEST(UsageStatisticsTest, DisabledTouchesNothing) {
  ScratchFolder dir;
  TUsageStatistics stats(Context(dir, false));
  EXPECT_FALSE(stats.Enabled());
  stats.IncrementCount("a", "b");
  EXPECT_FALSE(stats.CountAnalysisOptions({"a = b"}));
  EXPECT_EQ(dir.EntryCount(), 0u);
}

TEST(UsageStatisticsTest, FollowsTheUsagePreference) {
  testing::ScopedTempProfile profile;
  // This must come after the profile is set up, or the user's own settings would be loaded.
  LoadMenuPreferences(GetPrivateFile(kSettingsIniName, true));
  {
    TUsageStatistics off;
    EXPECT_FALSE(off.Enabled());
    EXPECT_FALSE(std::filesystem::exists(GetGlobalFile("", true) + "guid.txt")) << "no identifier made";
  }
  SetMenuPreference(kUsageDataPreference, true, "");
  TUsageStatistics on;
  ASSERT_TRUE(on.Enabled());
  EXPECT_EQ(on.FileName(), GetGlobalFile("", true) +
                               UsageStatisticsFileName(GetVersionName(), GetMinorReleaseString(), GetBuildString()));
  EXPECT_EQ(on.HeaderLines().at(1), "__id=" + GetInstallationId());
  EXPECT_TRUE(on.CountAnalysisOptions({"a = b"}));
  SaveMenuPreferences();
}

}  // namespace
}  // namespace orva
