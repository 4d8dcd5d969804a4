#pragma once
// The file-name pieces the alignment explorer's commands use: the lower-case extension (with its
// dot), a name with its extension replaced, and a name without its folder.

#include <cctype>
#include <filesystem>
#include <string>

namespace orva::alignfiles {

inline std::string ExtensionOf(const std::string& f) {
  std::string e = std::filesystem::path(f).extension().string();
  for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e;
}
inline std::string WithExtension(const std::string& f, const char* ext) {
  return std::filesystem::path(f).replace_extension(ext).string();
}
inline std::string BaseName(const std::string& f) { return std::filesystem::path(f).filename().string(); }

}  // namespace orva::alignfiles
