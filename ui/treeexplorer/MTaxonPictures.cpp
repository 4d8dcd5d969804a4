/*
 * Looks up a taxon's picture by trying a few file names in one folder and returning the first that
 * exists, with its kind. FindTaxonPicture rejects unsuitable names first, then lets Candidate test
 * each path and fill in the result.
 */
#include "ui/treeexplorer/MTaxonPictures.h"

#include <algorithm>
#include <system_error>

namespace orva {

namespace {

// Folder/Name + Extension, when it names a regular file that lies directly in Folder.
bool Candidate(const std::filesystem::path& folder, const std::string& name, const char* extension,
               std::filesystem::path& found) {
  const std::filesystem::path file = folder / (name + extension);
  // The comparison is purely textual, so a name that steps out of the folder is dropped before the
  // disk is touched.
  if (file.lexically_normal().parent_path() != folder.lexically_normal()) return false;
  // With an error code, an unreadable or missing path counts as no picture instead of throwing.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return false;
  found = file;
  return true;
}

}  // namespace

bool IsPlainPictureName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

TTaxonPictureFile FindTaxonPicture(const std::filesystem::path& folder, const std::string& name) {
  TTaxonPictureFile result;
  if (!IsPlainPictureName(name)) return result;
  const bool blanks = name.find(' ') != std::string::npos;
  std::string underscored = name;
  std::replace(underscored.begin(), underscored.end(), ' ', '_');
  // A folder given with a trailing separator is the same folder.
  const std::filesystem::path dir = folder.has_filename() ? folder : folder.parent_path();
  for (const auto& [extension, kind] : {std::pair{".bmp", tpkBitmap}, std::pair{".jpg", tpkJpeg}}) {
    // Both spellings are tried before the next extension, so "Homo_sapiens.bmp" wins over "Homo
    // sapiens.jpg".
    if (Candidate(dir, name, extension, result.Path) || (blanks && Candidate(dir, underscored, extension, result.Path))) {
      result.Kind = kind;
      return result;
    }
  }
  return result;
}

}  // namespace orva
