/*
 * Pins the texts that identify the program and the table that names a prior version from a kind
 * and a code. The version name, minor release and build string also make up the name of the usage
 * statistics file, so changing one of them starts a new file.
 */
#include "core/MVersionInfo.h"

#include <gtest/gtest.h>

namespace orva {
namespace {

TEST(VersionInfoTest, IdentityTexts) {
  EXPECT_EQ(GetBuildString(), "10180924-x86_64");
  EXPECT_EQ(GetVersionName(), "ORVA X");
  EXPECT_EQ(GetMajorVersionString(), "10");
  EXPECT_EQ(GetMinorReleaseString(), ".0.5");
  EXPECT_EQ(GetMinorReleaseStringAlt(), ".0.5");
  EXPECT_EQ(GetShortProgramName(), "OX");
  EXPECT_EQ(GetVersionFolderName(), "ORVA10_10180924-x86_64/");
  EXPECT_EQ(GetLowerCaseProgramName(), "orva");
  EXPECT_EQ(GetOSName(), "linux");
  EXPECT_EQ(GetUserInterfaceName(), "Graphical");
  EXPECT_FALSE(GetWebsiteUrl().empty());
  EXPECT_FALSE(GetFullProgramTitle().empty());
  // Three lines, no trailing break, and no processor word on the build line.
  EXPECT_EQ(GetVersionBanner(), "ORVA version 10.0.5\r\nFor 64-bit Linux\r\nBuild 10180924");
}

TEST(VersionInfoTest, PriorVersionNames) {
  struct Case {
    int kind, code;
    const char* name;
  };
  // A code has a meaning only together with its kind: 110 is ORVA 4 for kind 0 and unknown, hence
  // empty, for kind 1. Kind 2 names 500 and 600 and gives ORVA 6 for the other codes tried, below
  // and above.
  for (const Case& c : std::vector<Case>{{0, 110, "ORVA 4"}, {0, 111, "ORVA 5"}, {0, 112, "ORVA 6"},
                                         {0, 113, ""},       {0, 1, ""},         {1, 1, "ORVA 5"},
                                         {1, 2, "ORVA 6"},   {1, 3, ""},         {1, 110, ""},
                                         {2, 500, "ORVA 4"}, {2, 600, "ORVA 5"}, {2, 499, "ORVA 6"},
                                         {2, 601, "ORVA 6"}, {2, 603, "ORVA 6"}, {3, 110, ""},
                                         {255, 1, ""}})
    EXPECT_EQ(GetPriorVersionName(static_cast<uint8_t>(c.kind), c.code), c.name)
        << "kind " << c.kind << " code " << c.code;
}

}  // namespace
}  // namespace orva
