#include "core/MAtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/EOrvaError.h"

namespace orva {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("orva_atomic_" + std::to_string(::getpid()));
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }
  std::size_t Entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(Dir), {})); }
  fs::path Dir;
};

TEST_F(AtomicFileTest, CommitReplacesTheTargetAndKeepsItsMode) {
  const fs::path target = Dir / "settings.ini";
  { std::ofstream(target) << "old"; }
  ::chmod(target.c_str(), 0640);
  TAtomicFile file(target.string());
  EXPECT_EQ(file.Path().rfind(Dir.string(), 0), 0u);  // beside the target
  file.Write("new ");
  file.Write("text");
  EXPECT_EQ(ReadAll(target), "old");  // untouched until the commit
  file.Commit();
  EXPECT_EQ(ReadAll(target), "new text");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(AtomicFileTest, AFileNotCommittedLeavesNothingAndTheOldFileAsItWas) {
  const fs::path target = Dir / "list.txt";
  { std::ofstream(target) << "kept"; }
  {
    TAtomicFile file(target.string());
    file.Write("half");
  }
  EXPECT_EQ(ReadAll(target), "kept");
  EXPECT_EQ(Entries(), 1u);
  EXPECT_THROW(TAtomicFile((Dir / "missing" / "x.txt").string()), EOrvaError);
}

// Libraries that write by name may replace the temporary file; the commit takes what is there.
TEST_F(AtomicFileTest, ALibraryMayWriteAndReplaceThePathByName) {
  const fs::path target = Dir / "book.xlsx";
  TAtomicFile file(target.string());
  const std::string other = file.Path() + ".lib";
  { std::ofstream(other, std::ios::binary) << "written by name"; }
  fs::rename(other, file.Path());
  file.Commit();
  EXPECT_EQ(ReadAll(target), "written by name");
  EXPECT_EQ(Entries(), 1u);
}

}  // namespace
}  // namespace orva
