/*
 * Checks where private, global and temporary files are placed on a POSIX system, when they are
 * created, and what callers get when that fails. Most tests use a fixture whose temporary profile
 * supplies Root, and expected paths are built from it: config below it is tried first, exe/temp is
 * the fallback. Expectations within a test build on files left by earlier steps, so the order of
 * the calls matters. Several tests change environment variables, which belong to the whole
 * process; those that change HOME, TEMP or TMP put them back at the end.
 */
#include "core/MPrivateFolder.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/EOrvaError.h"
#include "core/MResources.h"
#include "core/MVersionInfo.h"
#include "tests/core/ScopedTempProfile.h"
#include "tests/core/ScratchFolder.h"

namespace fs = std::filesystem;

namespace orva {
namespace {

using testing::ReadWholeFile;

// Opening for output truncates, so an existing file is replaced, and empty bytes leave an empty
// file. The parent folder must exist already. Binary mode keeps line ends as given.
void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Turns an expected throw into a string that can be compared. The marker returned when nothing is
// thrown matches no expected message, so a missing error fails the comparison. Exceptions of other
// types pass through to the test framework.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EOrvaError& e) {
    return e.Message();
  }
  return "<no error>";
}

// GoogleTest builds a new fixture object for each test, so every test starts with its own profile.
class PrivateFolderTest : public ::testing::Test {
 protected:
  testing::ScopedTempProfile profile;
  // GetVersionFolderName ends in a slash itself, which is why callers append "Private/..."
  // directly.
  std::string VersionDir() const { return profile.Root + "config/RODER/" + GetVersionFolderName(); }
};

TEST_F(PrivateFolderTest, ExtractsOnceByteForByteAndNeverRewrites) {
  const std::string path = GetPrivateFile("Private\\Ini\\Settings.ini", true);
  // The path is written out in full here, not taken from VersionDir(), so a changed version folder
  // name shows up. It also shows backslashes in the request becoming slashes.
  EXPECT_EQ(path, profile.Root + "config/RODER/ORVA10_10180924-x86_64/Private/Ini/Settings.ini");
  const TEmbeddedResource* r = FindResourceByNameAndType("Settings", "INI");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(ReadWholeFile(path), std::string(r->Data));

  // The content now differs from the resource, so a second extraction over the file would be
  // noticed.
  WriteAll(path, "user's own settings");
  EXPECT_EQ(GetPrivateFile("Private\\Ini\\Settings.ini", true), path);
  EXPECT_EQ(ReadWholeFile(path), "user's own settings");
  // No temporary files are left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(path).parent_path()), fs::directory_iterator()), 1);
}

TEST_F(PrivateFolderTest, ThreadsExtractingTheSameFileAgree) {
  // Sized before the threads start: each thread writes only its own element and the vector never
  // reallocates, so no lock is needed.
  std::vector<std::string> paths(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < paths.size(); ++i)
    threads.emplace_back([&paths, i] { paths[i] = GetPrivateFile("Private\\Ini\\Settings.ini", true); });
  // The results may be read only after every thread has been joined.
  for (std::thread& t : threads) t.join();
  for (const std::string& p : paths) EXPECT_EQ(p, paths[0]);
  EXPECT_EQ(ReadWholeFile(paths[0]), std::string(FindResourceByNameAndType("Settings", "INI")->Data));
  EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(paths[0]).parent_path()), fs::directory_iterator()), 1);
}

TEST_F(PrivateFolderTest, FolderNamesAndUnextractedFilesCreateNothingThere) {
  // A trailing backslash asks for a folder. The path comes back with a trailing slash, but the
  // folder is not made, even though extraction was requested.
  EXPECT_EQ(GetPrivateFile("Private\\MUSCLE\\", true), VersionDir() + "Private/MUSCLE/");
  EXPECT_FALSE(fs::exists(VersionDir() + "Private/MUSCLE"));

  // With false the path is only worked out; the absent file is neither created nor reported as an
  // error.
  const std::string mru = GetPrivateFile("Private\\Ini\\OrvaMainMruFiles.txt", false);
  EXPECT_EQ(mru, VersionDir() + "Private/Ini/OrvaMainMruFiles.txt");
  EXPECT_FALSE(fs::exists(mru));

  EXPECT_EQ(ErrorOf([] { GetPrivateFile("Private\\Ini\\NoSuchTable.ini", true); }),
            "A needed application resource is missing (Private\\Ini\\NoSuchTable.ini)");
}

// A file that is there already is found where GetPrivateFile finds it, without making a folder.
TEST_F(PrivateFolderTest, ExistingFilesAreFoundWithoutMakingAnything) {
  // An empty string means that the file is in neither place.
  EXPECT_EQ(ExistingPrivateFile("Private\\Ini\\MKeywords.ini"), "");
  // This has to be checked before the GetPrivateFile call below, which does create the
  // configuration folder.
  EXPECT_FALSE(fs::exists(profile.Root + "config"));
  const std::string extracted = GetPrivateFile("Private\\Ini\\MKeywords.ini", true);
  EXPECT_EQ(ExistingPrivateFile("Private\\Ini\\MKeywords.ini"), extracted);
  // Beside the executable when the configuration folder has none.
  fs::create_directories(profile.Root + "exe/temp/Private/Ini");
  // Only MKeywords.ini was extracted above, so Settings.ini is missing from the configuration
  // folder and the search moves on to exe/temp. An empty file counts as found.
  WriteAll(profile.Root + "exe/temp/Private/Ini/Settings.ini", "");
  EXPECT_EQ(ExistingPrivateFile("Private\\Ini\\Settings.ini"), profile.Root + "exe/temp/Private/Ini/Settings.ini");
  // A forbidden name raises an error here instead of giving the empty string used for a file not
  // found.
  EXPECT_NE(ErrorOf([] { ExistingPrivateFile("..\\outside.ini"); }).find("is not allowed"), std::string::npos);
}

TEST_F(PrivateFolderTest, FallsBackBesideTheExecutable) {
  // A regular file where the configuration folder should be: nothing can be made below it.
  WriteAll(profile.Root + "blocked", "");
  setenv("XDG_CONFIG_HOME", (profile.Root + "blocked").c_str(), 1);
  const std::string path = GetPrivateFile("Private\\Ini\\Settings.ini", true);
  EXPECT_EQ(path, profile.Root + "exe/temp/Private/Ini/Settings.ini");
  EXPECT_TRUE(fs::is_regular_file(path));
  // An empty name asks for the global folder itself. In the fallback that is exe/temp/, without an
  // ORVA_Global level.
  EXPECT_EQ(GetGlobalFile("", true), profile.Root + "exe/temp/");

  // Now the fallback also lies below the regular file, so both places fail.
  SetExecutableDir(profile.Root + "blocked/exe");
  EXPECT_EQ(ErrorOf([] { GetPrivateFile("Private\\Ini\\MKeywords.ini", true); }),
            "Unable to extract necessary file Private\\Ini\\MKeywords.ini from RES file, creation of "
            "%appdata% folders, and temp folders failed");
  // GetGlobalFile reports failure with an empty string where GetPrivateFile throws, and without a
  // global folder there is no installation id either.
  EXPECT_EQ(GetGlobalFile("x.txt", false), "");
  EXPECT_EQ(GetGlobalFile("", true), "");
  EXPECT_EQ(GetInstallationId(), "");
}

TEST_F(PrivateFolderTest, RefusesNamesThatLeaveTheFolderBeforeMakingAnything) {
  // Covers parent steps at the start, middle and end, both separators, rooted paths and a drive
  // letter. "Private\..\" would still end inside the version folder, yet it is refused too.
  for (const char* name : {"..\\evil.ini", "Private\\..\\..\\evil.ini", "Private/../../evil.ini",
                           "\\etc\\passwd", "/etc/passwd", "C:\\Windows\\evil.ini", "Private\\..\\", ".."}) {
    SCOPED_TRACE(name);
    EXPECT_NE(ErrorOf([&] { GetPrivateFile(name, true); }).find("is not allowed"), std::string::npos);
    EXPECT_EQ(GetGlobalFile(name, true), "");
  }
  // Checked after all the refused names, and before the valid request below.
  EXPECT_FALSE(fs::exists(profile.Root + "config"));
  EXPECT_FALSE(fs::exists(profile.Root + "exe/temp"));
  // Dots that are part of a name are fine.
  EXPECT_EQ(GetPrivateFile("Private\\a..b\\x.txt", false), VersionDir() + "Private/a..b/x.txt");
}

TEST_F(PrivateFolderTest, GlobalFolderAndInstallationId) {
  EXPECT_EQ(GetGlobalFile("", true), profile.Root + "config/RODER/ORVA_Global/");
  EXPECT_TRUE(fs::is_directory(profile.Root + "config/RODER/ORVA_Global"));

  const std::string id = GetInstallationId();
  // {8-4-4-4-12 upper-case hexadecimal digits}
  ASSERT_EQ(id.size(), 38u) << id;
  // Counting from 0, the braces are at 0 and 37. Eight digits fill 1 to 8, so the hyphens fall at
  // 9, 14, 19 and 24, and the last twelve digits fill 25 to 36.
  for (size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    if (i == 0) EXPECT_EQ(c, '{');
    else if (i == 37) EXPECT_EQ(c, '}');
    else if (i == 9 || i == 14 || i == 19 || i == 24) EXPECT_EQ(c, '-') << id;
    else EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << id;
  }
  const std::string guid = profile.Root + "config/RODER/ORVA_Global/guid.txt";
  // The file holds a newline after the id, which the returned value does not include.
  EXPECT_EQ(ReadWholeFile(guid), id + "\n");
  EXPECT_EQ(GetInstallationId(), id);

  // An id is created only when the file is absent. An existing empty file gives an empty id and is
  // left as it is.
  WriteAll(guid, "");
  EXPECT_EQ(GetInstallationId(), "");
  EXPECT_EQ(ReadWholeFile(guid), "");
}

TEST_F(PrivateFolderTest, NextAvailableNames) {
  const std::string dir = profile.Root + "out/";
  fs::create_directories(dir);
  struct Case {
    std::vector<std::string> present;
    std::string name, expectedName, expectedSuffix;
  };
  // The number goes before the last dot, or at the end without one. The two functions can differ:
  // with tree.nwk and tree-0.nwk present the next name uses 1 but the suffix is 0, while with only
  // a.b.txt present both are 0.
  const std::vector<Case> cases = {
      {{}, "tree.nwk", "tree.nwk", ""},
      {{"tree.nwk", "tree-0.nwk"}, "tree.nwk", "tree-1.nwk", "0"},
      {{"tree.nwk", "tree0.nwk", "tree-0.nwk", "tree-1.nwk"}, "tree.nwk", "tree-2.nwk", "1"},
      {{"a.b.txt"}, "a.b.txt", "a.b-0.txt", "0"},
      {{"noext"}, "noext", "noext-0", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " with " + std::to_string(c.present.size()) + " present");
    // Files left by the previous case would otherwise occupy names in this one.
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const std::string& f : c.present) WriteAll(dir + f, "x");
    EXPECT_EQ(NextAvailableFileName(dir + c.name), dir + c.expectedName);
    EXPECT_EQ(NextAvailableFileSuffix(dir + c.name), c.expectedSuffix);
  }
  const std::string bad = profile.Root + "missing/tree.nwk";
  EXPECT_EQ(ErrorOf([&] { NextAvailableFileName(bad); }),
            "Invalid file path provided to NextAvailableFileName().  Filename provided was: " + bad);
  // The suffix function gives the same message, including the name NextAvailableFileName().
  EXPECT_EQ(ErrorOf([&] { NextAvailableFileSuffix(bad); }),
            "Invalid file path provided to NextAvailableFileName().  Filename provided was: " + bad);
}

TEST_F(PrivateFolderTest, FoldersFromTheEnvironment) {
  unsetenv("XDG_CONFIG_HOME");
  const std::string home = getenv("HOME") ? getenv("HOME") : "";
  if (!home.empty()) {
    EXPECT_EQ(GetPerUserConfigDir(), (home.back() == '/' ? home : home + "/") + ".config/RODER/");
  }
  // The XDG base directory rules accept absolute paths only, so a relative value is ignored.
  setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  EXPECT_EQ(GetPerUserConfigDir().find("relative"), std::string::npos);

  EXPECT_EQ(GetPrivateDir(), profile.Root + "exe/private/");
  EXPECT_EQ(GetPythonFolder(), GetPerUserConfigDir() + GetVersionFolderName() + "Python/");
  EXPECT_EQ(GetInitialDir("/some/where/"), "/some/where/");
}

TEST_F(PrivateFolderTest, DocumentsFolder) {
  // An optional keeps an unset variable apart from an empty one, and the string copy stays valid
  // when setenv changes the environment.
  std::optional<std::string> home, docs;
  if (const char* v = getenv("HOME")) home = v;
  if (const char* v = getenv("XDG_DOCUMENTS_DIR")) docs = v;
  unsetenv("XDG_DOCUMENTS_DIR");
  setenv("HOME", (profile.Root + "home").c_str(), 1);
  fs::create_directories(profile.Root + "home");
  // Each step below adds a source that outranks the earlier ones: the home folder, its Documents
  // folder, user-dirs.dirs, then the environment variable.
  EXPECT_EQ(GetMyDocumentsDir(), profile.Root + "home/");
  fs::create_directories(profile.Root + "home/Documents");
  EXPECT_EQ(GetMyDocumentsDir(), profile.Root + "home/Documents/");
  fs::create_directories(profile.Root + "config");
  // The comment line is skipped, and $HOME is expanded. Dokumente is not created here, so the
  // configured folder is returned without having to exist.
  WriteAll(profile.Root + "config/user-dirs.dirs", "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  EXPECT_EQ(GetMyDocumentsDir(), profile.Root + "home/Dokumente/");
  setenv("XDG_DOCUMENTS_DIR", "/srv/docs", 1);
  EXPECT_EQ(GetMyDocumentsDir(), "/srv/docs/");
  // Failed EXPECT checks do not leave the function, so the variables are restored even then.
  if (home) setenv("HOME", home->c_str(), 1); else unsetenv("HOME");
  if (docs) setenv("XDG_DOCUMENTS_DIR", docs->c_str(), 1); else unsetenv("XDG_DOCUMENTS_DIR");
}

TEST(RunTempDirTest, PrivateAndHoldsTheExchangeFiles) {
  const std::string dir = GetRunTempDir();
  struct stat st {};
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The mask drops the file type bits; 0700 leaves access to the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, getuid());
  EXPECT_EQ(GetRunTempDir(), dir);
  const std::string pid = std::to_string(getpid());
  // The process id stands between ".txt" and ".fas", so process 42 would use
  // SelectedDataFromORVA.txt42.fas. The IQTree output name carries no id.
  EXPECT_EQ(GetMuscleInputFileName(), dir + "SelectedDataFromORVA.txt" + pid + ".fas");
  EXPECT_EQ(GetIQTreeInputFileName(), dir + "SelectedDataFromORVAforIQTree.txt" + pid + ".fas");
  EXPECT_EQ(GetMuscleOutputFileName(), dir + "MuscleResultForSelectedData.txt" + pid + ".fas");
  EXPECT_EQ(GetIQTreeOutputFileName(), dir + "IQTreeResultsForSelectedData.txt");
}

// A process ending on a signal removes its run folder (a copy of the user's data) at once; the
// static destructor that would do it never runs. Checked in a child, as the folder is the process's.
TEST(RunTempDirTest, RemovedAtOnceForAProcessEndingOnASignal) {
  testing::ScratchFolder tmp;
  const pid_t child = fork();
  if (child == 0) {
    // With TEMP and TMP unset, TMPDIR decides where the child's folder goes.
    setenv("TMPDIR", tmp.Path().c_str(), 1);
    unsetenv("TEMP");
    unsetenv("TMP");
    const std::string dir = GetRunTempDir();
    fs::create_directories(dir + "muscle-x");
    // A file in a subfolder means that removal has to be recursive. The unnamed stream closes at
    // the end of this statement, so the file is complete before the next check.
    std::ofstream(dir + "muscle-x/SelectedDataFromORVA.txt") << ">a\nACGT\n";
    // Recorded before the removal; otherwise a folder that was never filled would pass as removed.
    const bool made = fs::exists(dir + "muscle-x/SelectedDataFromORVA.txt");
    RemoveRunTempDir();
    RemoveRunTempDir();  // once is enough; again is nothing
    // The child reports through its exit code. _exit runs no destructors or exit handlers, so the
    // folder must already be gone, and the child does not run the cleanup of objects copied from
    // the parent.
    _exit(made && !fs::exists(dir) && fs::is_empty(tmp.Path()) ? 0 : 1);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The exit code means something only if the child ended normally and was not killed by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(fs::is_empty(tmp.Path()));
}

TEST(SystemTempDirTest, TempThenTmp) {
  std::optional<std::string> temp, tmp;
  if (const char* v = getenv("TEMP")) temp = v;
  if (const char* v = getenv("TMP")) tmp = v;
  setenv("TEMP", "/t1", 1);
  setenv("TMP", "/t2/", 1);
  EXPECT_EQ(GetSystemTempDir(), "/t1/");
  // An empty TEMP counts as unset, so TMP is used; its trailing slash is not doubled.
  setenv("TEMP", "", 1);
  EXPECT_EQ(GetSystemTempDir(), "/t2/");
  if (temp) setenv("TEMP", temp->c_str(), 1); else unsetenv("TEMP");
  if (tmp) setenv("TMP", tmp->c_str(), 1); else unsetenv("TMP");
}

}  // namespace
}  // namespace orva
