/*
 * Finds embedded files by linear search of the generated table, either by whole relative name or
 * by a name and type derived from it. Results point into that static table, so callers must not
 * free them.
 */
#include "core/MResources.h"

#include <cctype>

namespace orva {

namespace {

// Either separator matches the other. Lengths can be compared first because folding replaces
// characters one for one. The unsigned char casts are needed because std::tolower is undefined for
// negative values.
bool SameRelativeName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] == '/' ? '\\' : a[i];
    char y = b[i] == '/' ? '\\' : b[i];
    if (std::tolower(static_cast<unsigned char>(x)) != std::tolower(static_cast<unsigned char>(y)))
      return false;
  }
  return true;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

std::span<const TEmbeddedResource> EmbeddedResources() {
  return {kEmbeddedResources, kEmbeddedResourceCount};
}

const TEmbeddedResource* FindEmbeddedResource(std::string_view relativeName) {
  for (const TEmbeddedResource& r : EmbeddedResources())
    if (SameRelativeName(r.RelativeName, relativeName)) return &r;
  return nullptr;
}

void ResourceNameAndType(std::string_view relativeName, std::string& name, std::string& type) {
  const size_t slash = relativeName.find_last_of("\\/");
  std::string_view file = slash == std::string_view::npos ? relativeName : relativeName.substr(slash + 1);
  // The name ends at the first dot and the type starts after the last: "Ini\a.b.txt" gives "a" and
  // "TXT". Without a dot the whole file name is the name and the type is empty.
  const size_t firstDot = file.find('.');
  name = std::string(file.substr(0, firstDot));
  const size_t lastDot = file.rfind('.');
  type.clear();
  if (lastDot != std::string_view::npos)
    for (char c : file.substr(lastDot + 1)) type += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

const TEmbeddedResource* FindResourceByNameAndType(std::string_view name, std::string_view type) {
  std::string n, t;
  for (const TEmbeddedResource& r : EmbeddedResources()) {
    ResourceNameAndType(r.RelativeName, n, t);
    if (SameIgnoringCase(n, name) && SameIgnoringCase(t, type)) return &r;
  }
  return nullptr;
}

}  // namespace orva
