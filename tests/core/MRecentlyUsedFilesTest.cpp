/*
 * Checks a list of recent files that is loaded from a text file and mirrored in a menu. Loading
 * filters the stored paths, and the menu is asked to create an item for an entry and to drop it
 * when the entry is pushed out. FakeMenu records these requests and numbers its handles in order
 * of creation, so a test can tell which entry a handle stands for. Tests that compare the saved
 * file read it after the list's block has ended.
 */
#include "core/MRecentlyUsedFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "tests/core/ScratchFolder.h"

namespace orva {
namespace {

using testing::ScratchFolder;

// Records what the list asks of its window.
class FakeMenu : public IRecentFilesMenu {
 public:
  // The handle is the number of items created so far, starting at 1, so it is never null.
  TMenuItemHandle CreateMenuItem(const std::string& caption, const std::string& hint) override {
    Captions.push_back(caption);
    Hints.push_back(hint);
    return reinterpret_cast<TMenuItemHandle>(static_cast<uintptr_t>(Captions.size()));
  }
  void DropMenuItem(TMenuItemHandle item) override { Dropped.push_back(item); }
  std::vector<std::string> Captions, Hints;
  std::vector<TMenuItemHandle> Dropped;
};

TMenuItemHandle Handle(uintptr_t n) { return reinterpret_cast<TMenuItemHandle>(n); }

TEST(RecentlyUsedFilesTest, LoadKeepsExistingFilesOnceInOrder) {
  ScratchFolder dir;
  const std::string b = dir.Write("b.fas", ">b\nA\n"), a = dir.Write("a.meg", "x");
  std::string upper = a;
  // Replaces the last five characters, the file name, and leaves the folder part alone.
  upper.replace(upper.size() - 5, 5, "A.MEG");
  const std::string stored = b + "\r\n" + dir.File("gone.meg") + "\n\n" + upper + "\n" + a + "\n" + b + "\n";
  const std::string list = dir.Write("mru.txt", stored);
  FakeMenu menu;
  {
    TRecentlyUsedFilesList mru(list, &menu);
    ASSERT_EQ(mru.Count(), 2);  // upper-case a.meg is a different, missing file on this system
    EXPECT_EQ(mru.GetItem(0)->FullPath, b);
    EXPECT_EQ(mru.GetItem(1)->FullPath, a);
    EXPECT_EQ(mru.GetItem(1)->DisplayName, "a.meg");
    EXPECT_EQ(menu.Captions, (std::vector<std::string>{"b.fas", "a.meg"}));
    EXPECT_EQ(menu.Hints, (std::vector<std::string>{b, a}));
    EXPECT_EQ(mru.GetItem(2), nullptr);
    EXPECT_EQ(mru.GetItem(-1), nullptr);

    // A path that differs only in letter case is the listed entry.
    EXPECT_TRUE(mru.HasFile(upper));
    // Adding a listed path returns the existing entry and does not lengthen the list.
    EXPECT_EQ(mru.Add(upper), mru.GetItem(1));
    EXPECT_EQ(mru.Count(), 2);
  }
  // The saved file holds just the kept entries, with plain newlines: the carriage return, blank
  // line, missing files and repeat are gone.
  EXPECT_EQ(ScratchFolder::Read(list), b + "\n" + a + "\n");
}

TEST(RecentlyUsedFilesTest, ListOfMissingFilesIsEmptyAndLeftUnchanged) {
  ScratchFolder dir;
  const std::string stored = dir.File("x.meg") + "\n" + dir.File("y.meg") + "\n";
  const std::string list = dir.Write("mru.txt", stored);
  { TRecentlyUsedFilesList mru(list, nullptr); EXPECT_EQ(mru.Count(), 0); }
  // A list that loads as empty does not overwrite the stored paths.
  EXPECT_EQ(ScratchFolder::Read(list), stored);
  { TRecentlyUsedFilesList mru(dir.File("absent.txt"), nullptr); EXPECT_EQ(mru.Count(), 0); }
  EXPECT_FALSE(std::filesystem::exists(dir.File("absent.txt")));
}

TEST(RecentlyUsedFilesTest, FullListDropsOldestAndItsMenuItem) {
  ScratchFolder dir;
  FakeMenu menu;
  const std::string list = dir.File("mru.txt");
  {
    TRecentlyUsedFilesList mru(list, &menu);
    TRecentlyUsedFile* last = nullptr;
    // Of 23 entries the list keeps 20, so f0, f1 and f2 go, along with handles 1, 2 and 3.
    for (int i = 0; i < 23; ++i) last = mru.Add("/data/f" + std::to_string(i) + ".meg");
    EXPECT_EQ(mru.Count(), 20);
    EXPECT_EQ(mru.GetItem(0)->FullPath, "/data/f3.meg");
    EXPECT_EQ(last, mru.GetItem(19));
    EXPECT_EQ(last->FullPath, "/data/f22.meg");
    EXPECT_EQ(menu.Dropped, (std::vector<TMenuItemHandle>{Handle(1), Handle(2), Handle(3)}));
  }
  const std::string saved = ScratchFolder::Read(list);
  EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 20);
  EXPECT_EQ(saved.substr(0, 13), "/data/f3.meg\n");
}

TEST(RecentlyUsedFilesTest, RemoveByMenuItem) {
  ScratchFolder dir;
  FakeMenu menu;
  TRecentlyUsedFilesList mru(dir.File("mru.txt"), &menu);
  mru.Add("/a");
  mru.Add("/b");
  mru.Add("/c");
  EXPECT_EQ(mru.RemoveByMenuItem(Handle(99)), -1);
  EXPECT_EQ(mru.RemoveByMenuItem(nullptr), -1);
  EXPECT_EQ(mru.Count(), 3);
  // Handle 2 belongs to "/b". The result is the index it had, and "/c" moves up to take its place.
  EXPECT_EQ(mru.RemoveByMenuItem(Handle(2)), 1);
  EXPECT_EQ(mru.Count(), 2);
  EXPECT_EQ(mru.GetItem(1)->FullPath, "/c");
}

}  // namespace
}  // namespace orva
