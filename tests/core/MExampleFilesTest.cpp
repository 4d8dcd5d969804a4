#include "core/MExampleFiles.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "core/MResources.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScopedTempProfile.h"
#include "tests/core/ScratchFolder.h"

namespace fs = std::filesystem;

namespace orva {
namespace {

using testing::ReadWholeFile;

// A private profile whose documents folder is Root + "docs/".
class ExampleFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* v = getenv("XDG_DOCUMENTS_DIR")) FSaved = v;
    Docs = profile.Root + "docs/";
    fs::create_directories(Docs);
    setenv("XDG_DOCUMENTS_DIR", Docs.c_str(), 1);
  }
  void TearDown() override {
    if (FSaved) setenv("XDG_DOCUMENTS_DIR", FSaved->c_str(), 1);
    else unsetenv("XDG_DOCUMENTS_DIR");
  }

  // Every listed file with the resource it comes from.
  static std::vector<std::pair<std::string, std::string>> Listed(const TExampleFiles& e) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string& n : e.GeneralFiles()) out.emplace_back(e.GetExamplesDir() + "/" + n, e.GeneralResourceName(n));
    for (const std::string& n : e.TextbookFiles()) out.emplace_back(e.GetTextbookDir() + "/" + n, e.TextbookResourceName(n));
    return out;
  }

  // Every file below Folder (relative names), so that a stray temporary file shows.
  static std::set<std::string> FilesBelow(const std::string& folder) {
    std::set<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator(); ++it)
      if (!it->is_directory()) out.insert(fs::relative(it->path(), folder).string());
    return out;
  }

  testing::ScopedTempProfile profile;
  testing::FakeUserDialogs dialogs;
  std::string Docs;

 private:
  std::optional<std::string> FSaved;
};

TEST_F(ExampleFilesTest, FoldersBelowTheDocumentsFolder) {
  const TExampleFiles e;
  EXPECT_EQ(GetExamplesDir(), Docs + "ORVA X/Examples");
  EXPECT_EQ(e.GetExamplesDir(), Docs + "ORVA X/Examples");
  EXPECT_EQ(e.GetTextbookDir(), Docs + "ORVA X/Examples/Zelquor2000");
  // The data-file dialog starts in a folder of another name, not the example folder.
  EXPECT_EQ(GetDataFileDialogDefaultDir(), Docs + "ORVA10/Examples");
  EXPECT_NE(GetDataFileDialogDefaultDir(), GetExamplesDir());
}

// The copy finds resources by name and type only (ExtractPrivateFile), so two resources that share
// both, in whatever folders, would give one file the other's bytes.
TEST_F(ExampleFilesTest, EveryListedFileHasItsOwnResource) {
  const TExampleFiles e;
  EXPECT_EQ(e.GeneralFiles().size(), 18u);
  EXPECT_EQ(e.TextbookFiles().size(), 40u);
  std::set<std::string> seen;
  for (const auto& [path, resource] : Listed(e)) {
    const TEmbeddedResource* exact = FindEmbeddedResource(resource);
    ASSERT_NE(exact, nullptr) << resource;
    EXPECT_FALSE(exact->Data.empty()) << resource;
    std::string name, type;
    ResourceNameAndType(resource, name, type);
    EXPECT_EQ(FindResourceByNameAndType(name, type), exact) << resource << " shares its name and type";
    EXPECT_TRUE(seen.insert(path).second) << path << " listed twice";
  }
}

TEST_F(ExampleFilesTest, FreshCopyWritesEveryFileAsCarried) {
  TExampleFiles e;
  ASSERT_TRUE(e.CopyExampleFiles());
  EXPECT_TRUE(dialogs.Shown.empty());
  for (const auto& [path, resource] : Listed(e))
    EXPECT_EQ(ReadWholeFile(path), FindEmbeddedResource(resource)->Data) << path;
  EXPECT_EQ(FilesBelow(e.GetExamplesDir()).size(), 58u);
}

TEST_F(ExampleFilesTest, RestartRestoresWhatWasDeletedAndKeepsEdits) {
  ASSERT_TRUE(TExampleFiles().CopyExampleFiles());
  const TExampleFiles e;
  const std::string deleted = e.GetExamplesDir() + "/Drosophila_Adh.orv";
  const std::string deletedBook = e.GetTextbookDir() + "/README.txt";
  const std::string edited = e.GetExamplesDir() + "/hsp20.fas";
  const std::string editedBook = e.GetTextbookDir() + "/Pg024_Chap_02_Exp_01_Data.orv";
  fs::remove(deleted);
  fs::remove(deletedBook);
  std::ofstream(edited, std::ios::binary) << ">mine\nMKV\n";
  std::ofstream(editedBook, std::ios::binary) << "my notes";
  // Untouched files must not be written again: their inode and time stay.
  struct stat before {};
  ASSERT_EQ(stat((e.GetExamplesDir() + "/mtCDNA.orv").c_str(), &before), 0);

  TExampleFiles restart;
  ASSERT_TRUE(restart.CopyExampleFiles());
  EXPECT_EQ(ReadWholeFile(deleted), FindEmbeddedResource("Private\\Examples\\Drosophila_Adh.orv")->Data);
  EXPECT_EQ(ReadWholeFile(deletedBook), FindEmbeddedResource("Private\\Examples\\Zelquor2000\\README.txt")->Data);
  EXPECT_EQ(ReadWholeFile(edited), ">mine\nMKV\n");
  EXPECT_EQ(ReadWholeFile(editedBook), "my notes");
  struct stat after {};
  ASSERT_EQ(stat((e.GetExamplesDir() + "/mtCDNA.orv").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(FilesBelow(e.GetExamplesDir()).size(), 58u);
}

// Root may write anywhere, so the documents folder is made unwritable by what stands in the way:
// a file where a folder must be made, and a link into a folder that does not exist.
TEST_F(ExampleFilesTest, UnwritableDocumentsFolderGivesFalseWithNothingHalfWritten) {
  {
    std::ofstream(Docs + "ORVA X") << "in the way";
    TExampleFiles e;
    EXPECT_FALSE(e.EnsureFolders());
    EXPECT_FALSE(e.CopyExampleFiles());
    EXPECT_EQ(FilesBelow(Docs), std::set<std::string>{"ORVA X"});
    EXPECT_EQ(ReadWholeFile(Docs + "ORVA X"), "in the way");
    fs::remove(Docs + "ORVA X");
  }
  {
    TExampleFiles e;
    ASSERT_TRUE(e.EnsureFolders());
    // The sixth general file's place is a link to a missing folder: the copy stops there.
    fs::create_symlink(Docs + "missing/folder/file", e.GetExamplesDir() + "/Distance_Data.orv");
    EXPECT_FALSE(e.CopyExampleFiles());
    ASSERT_EQ(dialogs.Shown.size(), 1u);
    EXPECT_EQ(dialogs.Shown[0].Text.rfind("Failed to copy example files: ", 0), 0u) << dialogs.Shown[0].Text;
    EXPECT_EQ(dialogs.Shown[0].Type, mtError);
    // The five files before it stay, complete; nothing else was left, not even a temporary file.
    const std::set<std::string> expected{"ABI01.abi", "Chloroplast_AA.orv", "Contigs.orv", "Crab_rRNA.orv",
                                         "Human_Dloop.orv", "Distance_Data.orv"};
    EXPECT_EQ(FilesBelow(e.GetExamplesDir()), expected);
    EXPECT_EQ(ReadWholeFile(e.GetExamplesDir() + "/Contigs.orv"), FindEmbeddedResource("Private\\Examples\\Contigs.orv")->Data);
    EXPECT_FALSE(fs::exists(Docs + "missing"));
  }
}

}  // namespace
}  // namespace orva
