#pragma once
// The recently used files of a window, stored between runs as a text file (one full path per
// line, oldest first) and shown as items of the window's recent-files submenu. The list keeps
// the order of addition; adding a file that is already listed (compared without regard to case)
// returns its entry. At most 20 entries are kept: when a file is added to a full list, the oldest
// entry gives way and its menu item leaves the submenu.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orva {

// Private relative names of the two stored lists.
inline constexpr const char* kMainMruFilesName = "Private\\Ini\\OrvaMainMruFiles.txt";
inline constexpr const char* kAlignmentExplorerMruFilesName = "Private\\Ini\\AlignmentExplorerMruFiles.txt";

// The window's menu item of an entry, opaque below the windows.
using TMenuItemHandle = void*;

// What the owning window does for the list: makes one submenu item per entry (its clicks go to
// the window's one shared handler) and takes away the item of an entry that was dropped.
class IRecentFilesMenu {
 public:
  virtual ~IRecentFilesMenu() = default;
  virtual TMenuItemHandle CreateMenuItem(const std::string& caption, const std::string& hint) = 0;
  virtual void DropMenuItem(TMenuItemHandle item) = 0;
};

struct TRecentlyUsedFile {
  std::string DisplayName;  // the file name without its folder
  std::string FullPath;     // as given
  TMenuItemHandle MenuItem = nullptr;  // made by the window; not owned by the entry
};

class TRecentlyUsedFilesList {
 public:
  static constexpr int kMaxCount = 20;

  // Loads FileName: every line that names an existing file is added; a missing or unreadable file
  // gives an empty list. Menu (not owned) may be null: the entries then have no menu items.
  TRecentlyUsedFilesList(std::string fileName, IRecentFilesMenu* menu);
  // Saves the list (errors are swallowed here: call Save first to learn of them).
  ~TRecentlyUsedFilesList();
  TRecentlyUsedFilesList(const TRecentlyUsedFilesList&) = delete;
  TRecentlyUsedFilesList& operator=(const TRecentlyUsedFilesList&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  int MaxCount() const { return kMaxCount; }
  // The entry at Index, nullptr when out of range.
  TRecentlyUsedFile* GetItem(int index) const;
  bool HasFile(std::string_view fileName) const;
  // The listed entry for FileName, or a new one appended at the end whose menu item the caller
  // puts into its submenu.
  TRecentlyUsedFile* Add(const std::string& fileName);
  // Removes the entry of MenuItem and returns its former index; -1 when no entry has it.
  int RemoveByMenuItem(TMenuItemHandle menuItem);
  // Writes the full paths in list order, replacing the file; an empty list leaves the file alone.
  // Raises EOrvaError when the file cannot be written.
  void Save() const;

  const std::string& FileName() const { return FFileName; }

 private:
  void Load();

  std::string FFileName;
  IRecentFilesMenu* FMenu;
  std::vector<std::unique_ptr<TRecentlyUsedFile>> FItems;
};

}  // namespace orva
