#pragma once
// The files compiled into the program (see resources/CMakeLists.txt).

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace orva {

struct TEmbeddedResource {
  std::string_view RelativeName;  // private relative name with '\' separators
  std::string_view Data;          // the file's bytes
};

// The table that resources/ generates.
extern const TEmbeddedResource kEmbeddedResources[];
extern const size_t kEmbeddedResourceCount;

// All embedded resources, in the order they were listed.
std::span<const TEmbeddedResource> EmbeddedResources();

// The resource whose private relative name is RelativeName (compared without regard to case and
// to '\' or '/'), or nullptr.
const TEmbeddedResource* FindEmbeddedResource(std::string_view relativeName);

// Resource naming rule: the name is the file name cut before its first '.', the type its
// extension upper-cased. Returns the first resource with that name and type, or nullptr.
const TEmbeddedResource* FindResourceByNameAndType(std::string_view name, std::string_view type);
void ResourceNameAndType(std::string_view relativeName, std::string& name, std::string& type);

}  // namespace orva
