#include "core/MCodeTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/MPrivateFolder.h"
#include "core/MResources.h"
#include "core/MVersionInfo.h"
#include "tests/core/ScopedTempProfile.h"

namespace orva {
namespace {

std::string_view ShippedText() {
  const TEmbeddedResource* r = FindEmbeddedResource(CodeTablesFileName);
  EXPECT_NE(r, nullptr);
  return r ? r->Data : std::string_view();
}

TEST(CodeTablesTextTest, ShippedFile) {
  const std::string_view text = ShippedText();
  EXPECT_EQ(CodeTableCountIn(text), 24);
  EXPECT_EQ(CodeTableNameIn(text, 0), "Standard");
  EXPECT_EQ(CodeTableNameIn(text, 2), "Invertebrate Mitochondrial");
  EXPECT_EQ(CodeTableNameIn(text, 22), "Scenedesmus obliquus Mitochondrial");
  EXPECT_EQ(CodeTableNameIn(text, 23), "Thraustochytrium Mitochondrial");
  EXPECT_EQ(CodeTableIn(text, 0), GetStandardCodeTable());
  for (int i = 0; i < 24; ++i) EXPECT_EQ(CodeTableIn(text, i).size(), 64u) << i;
  // No line 30 (nor -1): the failure inside is answered by the fallback, which has none either.
  EXPECT_EQ(CodeTableIn(text, 30), "");
  EXPECT_EQ(CodeTableNameIn(text, 30), "");
  EXPECT_EQ(CodeTableIn(text, -1), "");
}

TEST(CodeTablesTextTest, FallbackAgreesWithTheShippedFile) {
  const std::string_view text = ShippedText();
  // Fallback index -> line of the same code in the file (yeast and invertebrate swap places).
  const int fileLine[4] = {0, 1, 3, 2};
  const char* names[4] = {"Standard", "Vertebrate_Mitochondrial", "Yeast_Mitochondrial",
                          "Invertebrate_Mitochondrial"};
  EXPECT_EQ(CodeTableCountIn(""), 4);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(CodeTableNameIn("", i), names[i]);
    EXPECT_EQ(CodeTableIn("", i), CodeTableIn(text, fileLine[i]));
    std::string fileName = CodeTableNameIn(text, fileLine[i]);
    std::replace(fileName.begin(), fileName.end(), ' ', '_');
    EXPECT_EQ(fileName, names[i]);
  }
  EXPECT_EQ(CodeTableNameIn("", 4), "");
  EXPECT_EQ(CodeTableIn("", 4), "");
  EXPECT_EQ(GetStandardCodeTable(), "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG");
}

TEST(CodeTablesTextTest, LinesNamesAndValues) {
  struct Case {
    std::string text;
    int count;
    int index;
    std::string name, table;
  };
  const Case cases[] = {
      {"One=AAA\r\nTwo Words=CCC\r\n", 2, 1, "Two Words", "CCC"},
      {"One=AAA\nTwo=CCC", 2, 1, "Two", "CCC"},           // no final line break
      {"A=x=y\n", 1, 0, "A", "x=y"},                       // the first '=' separates
      {"Same=first\nOther=o\nSame=second\n", 3, 2, "Same", "first"},  // looked up by name
      {"junk\nB=b\n", 2, 0, "", ""},                       // a line without '='
      {"\n", 1, 0, "", ""},
      // A lookup past the last line fails inside and is answered from the fallback.
      {"One=AAA\n", 1, 1, "Vertebrate_Mitochondrial",
       "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIMMTTTTNNKKSS**VVVVAAAADDEEGGGG"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    EXPECT_EQ(CodeTableCountIn(k.text), k.count);
    EXPECT_EQ(CodeTableNameIn(k.text, k.index), k.name);
    EXPECT_EQ(CodeTableIn(k.text, k.index), k.table);
  }
}

class CodeTablesFileTest : public ::testing::Test {
 protected:
  testing::ScopedTempProfile profile;
  std::string IniDir() const {
    return profile.Root + "config/RODER/" + GetVersionFolderName() + "Private/Ini/";
  }
  void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
};

TEST_F(CodeTablesFileTest, ExtractedOnFirstUseAndReadAnewEachTime) {
  EXPECT_EQ(GetCodeTableCount(), 24);
  EXPECT_TRUE(std::filesystem::exists(IniDir() + "MCodetables.ini"));
  EXPECT_EQ(GetCodeTableName(2), "Invertebrate Mitochondrial");
  EXPECT_EQ(GetCodeTable(0), GetStandardCodeTable());
  EXPECT_EQ(GetCodeTable(30), "");

  // The user's own file is never replaced, and each lookup sees its current text.
  WriteFile(IniDir() + "MCodetables.ini", "Mine=" + std::string(64, 'A') + "\r\n");
  EXPECT_EQ(GetCodeTableCount(), 1);
  EXPECT_EQ(GetCodeTableName(0), "Mine");
  EXPECT_EQ(GetCodeTable(0), std::string(64, 'A'));

  WriteFile(IniDir() + "MCodetables.ini", "");
  EXPECT_EQ(GetCodeTableCount(), 4);
  EXPECT_EQ(GetCodeTableName(2), "Yeast_Mitochondrial");
}

TEST_F(CodeTablesFileTest, UnreadableFileGivesTheBuiltInCodes) {
  std::filesystem::create_directories(IniDir() + "MCodetables.ini");  // a folder in its place
  EXPECT_EQ(GetCodeTableCount(), 4);
  EXPECT_EQ(GetCodeTableName(2), "Yeast_Mitochondrial");
  EXPECT_EQ(GetCodeTable(0), GetStandardCodeTable());
  EXPECT_EQ(GetCodeTable(4), "");
}

TEST_F(CodeTablesFileTest, UnextractableFileGivesTheBuiltInCodes) {
  // Neither the user's folder nor the fallback folder beside the executable can be made.
  const std::string iniDir = IniDir().substr(0, IniDir().size() - 1);
  std::filesystem::create_directories(std::filesystem::path(iniDir).parent_path());
  WriteFile(iniDir, "blocks the folder");
  WriteFile(profile.Root + "exe/temp", "blocks the fallback folder");
  EXPECT_EQ(GetCodeTableCount(), 4);
  EXPECT_EQ(GetCodeTableName(3), "Invertebrate_Mitochondrial");
  EXPECT_EQ(GetCodeTable(1), CodeTableIn(ShippedText(), 1));
}

}  // namespace
}  // namespace orva
