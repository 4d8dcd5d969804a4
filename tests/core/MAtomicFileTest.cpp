#include "core/MAtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/EOrvaError.h"
#include "tests/core/ScratchFolder.h"

namespace orva {
namespace {

namespace fs = std::filesystem;

using testing::ReadWholeFile;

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
  EXPECT_EQ(ReadWholeFile(target), "old");  // untouched until the commit
  file.Commit();
  EXPECT_EQ(ReadWholeFile(target), "new text");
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
  EXPECT_EQ(ReadWholeFile(target), "kept");
  EXPECT_EQ(Entries(), 1u);
  EXPECT_THROW(TAtomicFile((Dir / "missing" / "x.txt").string()), EOrvaError);
}

// A process ending on a signal runs no destructors: the temporary files of the writes under way
// (not those committed or given up) are removed at once, the targets left as they were.
TEST_F(AtomicFileTest, UncommittedTemporaryFilesCanBeRemovedAtOnce) {
  const fs::path kept = Dir / "kept.txt", streamed = Dir / "book.xlsx";
  { std::ofstream(kept) << "old"; }
  TAtomicFile a(kept.string()), b(streamed.string());
  a.Write("half");
  {
    TAtomicFile done((Dir / "done.txt").string());
    done.Write("whole");
    done.Commit();
  }
  ASSERT_EQ(Entries(), 4u);
  RemoveUncommittedAtomicFiles();
  EXPECT_FALSE(fs::exists(a.Path()));
  EXPECT_FALSE(fs::exists(b.Path()));
  EXPECT_EQ(ReadWholeFile(kept), "old");
  EXPECT_EQ(ReadWholeFile(Dir / "done.txt"), "whole");
  EXPECT_EQ(Entries(), 2u);
}

// Libraries that write by name may replace the temporary file; the commit takes what is there.
TEST_F(AtomicFileTest, ALibraryMayWriteAndReplaceThePathByName) {
  const fs::path target = Dir / "book.xlsx";
  TAtomicFile file(target.string());
  const std::string other = file.Path() + ".lib";
  { std::ofstream(other, std::ios::binary) << "written by name"; }
  fs::rename(other, file.Path());
  file.Commit();
  EXPECT_EQ(ReadWholeFile(target), "written by name");
  EXPECT_EQ(Entries(), 1u);
}

// A link is followed to its final target, which gets the new text while the link stays a link;
// a target that is not a regular file is refused and left as it was.
TEST_F(AtomicFileTest, LinksAreFollowedAndSpecialFilesRefused) {
  const fs::path real = Dir / "real";
  fs::create_directories(real);
  { std::ofstream(real / "t.fas") << "old"; }
  ASSERT_EQ(::mkfifo((Dir / "fifo").c_str(), 0600), 0);
  fs::create_directories(Dir / "folder");
  fs::create_symlink("real/t.fas", Dir / "relative.fas");
  fs::create_symlink(Dir / "relative.fas", Dir / "chain.fas");  // a link to a link
  fs::create_symlink("real/new.fas", Dir / "dangling.fas");
  fs::create_symlink("/dev/null", Dir / "device.fas");
  fs::create_symlink("fifo", Dir / "tofifo.fas");
  fs::create_symlink("loop.fas", Dir / "loop.fas");
  struct TCase {
    const char* Name;
    const char* Final;  // the file that gets the text; empty when refused
    const char* Error;
  } cases[] = {
      {"relative.fas", "real/t.fas", ""},
      {"chain.fas", "real/t.fas", ""},
      {"dangling.fas", "real/new.fas", ""},
      {"device.fas", "", "device.fas: /dev/null is not a regular file."},
      {"tofifo.fas", "", "fifo is not a regular file."},
      {"fifo", "", "fifo is not a regular file."},
      {"folder", "", "folder is not a regular file."},
      {"loop.fas", "", "Too many levels of symbolic links"},
  };
  for (const TCase& c : cases) {
    const fs::path target = Dir / c.Name;
    const bool wasLink = fs::is_symlink(target);
    std::string error;
    try {
      TAtomicFile file(target.string());
      file.Write(c.Name);
      file.Commit();
    } catch (const EOrvaError& e) {
      error = e.Message();
    }
    if (*c.Final != '\0') {
      EXPECT_EQ(error, "") << c.Name;
      EXPECT_EQ(ReadWholeFile(Dir / c.Final), c.Name);
    } else {
      EXPECT_NE(error.find(c.Error), std::string::npos) << c.Name << ": " << error;
      EXPECT_NE(error.find("Unable to write the file " + target.string()), std::string::npos) << error;
    }
    EXPECT_EQ(fs::is_symlink(target), wasLink) << c.Name;
  }
  EXPECT_TRUE(fs::is_fifo(Dir / "fifo"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_TRUE(fs::is_directory(Dir / "folder") && fs::is_empty(Dir / "folder"));
  // No temporary file is left in either folder.
  EXPECT_EQ(Entries(), 9u);
  EXPECT_EQ(std::distance(fs::directory_iterator(real), {}), 2);
}

// Every name the folder takes as a target can be written: the temporary name is shortened to fit,
// never cut inside a UTF-8 character; two long names that share their start get files of their own.
TEST_F(AtomicFileTest, NamesUpToTheLongestTheFolderTakesCanBeWritten) {
  const std::string accented = "\xC3\xA9";  // two bytes
  const std::string cases[] = {
      std::string(255, 'a'),
      std::string(238, 'b'),
      std::string(237, 'c'),
      std::string(236, 'd') + accented + std::string(17, 'e'),  // 255 bytes, the cut near the 'é'
      std::string(236, 'f') + ".orv" + std::string(15, 'g'),
  };
  for (const std::string& name : cases) {
    const fs::path target = Dir / name;
    TAtomicFile file(target.string());
    const std::string temporary = fs::path(file.Path()).filename().string();
    EXPECT_LE(temporary.size(), 255u) << name.size();
    // What is kept of the name is its start, cut before a character, never inside one.
    ASSERT_GE(temporary.size(), 18u);
    const std::string kept = temporary.substr(1, temporary.size() - 18);
    EXPECT_EQ(name.compare(0, kept.size(), kept), 0);
    if (kept.size() < name.size()) {
      EXPECT_NE(static_cast<unsigned char>(name[kept.size()]) & 0xC0, 0x80u);
    }
    file.Write(name);
    file.Commit();
    EXPECT_EQ(ReadWholeFile(target), name);
  }
  {
    TAtomicFile one((Dir / cases[0]).string());
    TAtomicFile two((Dir / (std::string(254, 'a') + "z")).string());
    EXPECT_NE(one.Path(), two.Path());
  }
  EXPECT_EQ(Entries(), std::size(cases));
  // A name longer than the folder takes is refused naming the target.
  EXPECT_THROW(TAtomicFile((Dir / std::string(256, 'x')).string()), EOrvaError);
}

}  // namespace
}  // namespace orva
