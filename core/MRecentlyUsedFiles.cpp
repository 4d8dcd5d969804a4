/*
 * Keeps a capped, ordered list of file paths in step with a window's menu. Loading puts each
 * stored path through Add, so stored and newly opened files share the same duplicate check,
 * eviction and menu item creation. Changes stay in memory until Save rewrites the file, which the
 * destructor also attempts.
 */
#include "core/MRecentlyUsedFiles.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/MAtomicFile.h"
#include "core/MStringUtils.h"
#include "core/MTextCompare.h"

namespace orva {
namespace {

std::string DisplayNameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

TRecentlyUsedFilesList::TRecentlyUsedFilesList(std::string fileName, IRecentFilesMenu* menu)
    : FFileName(std::move(fileName)), FMenu(menu) {
  // Runs once FMenu is set, because Add asks the menu for an item for each loaded file.
  Load();
}

TRecentlyUsedFilesList::~TRecentlyUsedFilesList() {
  try {
    Save();
  } catch (...) {
    // Destructors must not throw; the window calls Save itself where it can report a failure.
  }
}

TRecentlyUsedFile* TRecentlyUsedFilesList::GetItem(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return FItems[static_cast<size_t>(index)].get();
}

bool TRecentlyUsedFilesList::HasFile(std::string_view fileName) const {
  for (const auto& item : FItems)
    if (SameText(item->FullPath, fileName)) return true;
  return false;
}

TRecentlyUsedFile* TRecentlyUsedFilesList::Add(const std::string& fileName) {
  for (const auto& item : FItems)
    if (SameText(item->FullPath, fileName)) return item.get();
  // Tested after the duplicate search, so adding a listed file again evicts nothing.
  if (Count() >= kMaxCount) {
    // The oldest entry gives way, so the list stays at its maximum.
    if (FMenu && FItems.front()->MenuItem) FMenu->DropMenuItem(FItems.front()->MenuItem);
    // Destroys the entry: pointers to it that Add or GetItem returned are invalid from here on.
    FItems.erase(FItems.begin());
  }
  auto entry = std::make_unique<TRecentlyUsedFile>();
  entry->DisplayName = DisplayNameOf(fileName);
  entry->FullPath = fileName;
  if (FMenu) entry->MenuItem = FMenu->CreateMenuItem(entry->DisplayName, entry->FullPath);
  FItems.push_back(std::move(entry));
  return FItems.back().get();
}

int TRecentlyUsedFilesList::RemoveByMenuItem(TMenuItemHandle menuItem) {
  // Entries made without a menu hold a null handle, so null would otherwise match the first of
  // them.
  if (!menuItem) return -1;
  for (size_t i = 0; i < FItems.size(); ++i) {
    if (FItems[i]->MenuItem == menuItem) {
      FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(i));
      return static_cast<int>(i);
    }
  }
  return -1;
}

void TRecentlyUsedFilesList::Save() const {
  if (FItems.empty()) return;
  std::string text;
  for (const auto& item : FItems) text += item->FullPath + "\n";
  WriteFileAtomically(FFileName, text);
}

void TRecentlyUsedFilesList::Load() {
  FItems.clear();
  std::ifstream in(FFileName, std::ios::binary);
  if (!in) return;
  std::ostringstream text;
  text << in.rdbuf();
  for (const std::string& line : SplitLines(text.str())) {
    std::error_code ec;
    // With the error_code overload a path that cannot be queried counts as absent instead of
    // throwing out of the constructor.
    if (!line.empty() && std::filesystem::is_regular_file(line, ec)) Add(line);
  }
}

}  // namespace orva
