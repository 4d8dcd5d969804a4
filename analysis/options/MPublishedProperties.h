#pragma once
// Texts of an object that a caption template names by property name: a table from the name to
// its getter, computed on every read, and for the writable ones a setter that parses the text.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orva {

template <class T>
class TPublishedProperties {
 public:
  using TGetter = std::function<std::string(const T&)>;
  // Parses the text (raising on a bad one) and stores it.
  using TSetter = std::function<void(T&, const std::string&)>;
  TPublishedProperties(std::initializer_list<std::pair<std::string, TGetter>> entries,
                       std::initializer_list<std::pair<std::string, TSetter>> setters = {})
      : FEntries(entries), FSetters(setters) {}

  // The text of the named property, or nothing when the object has no such property.
  std::optional<std::string> Read(const T& object, const std::string& name) const {
    for (const auto& [n, get] : FEntries)
      if (n == name) return get(object);
    return std::nullopt;
  }
  bool Has(const std::string& name) const {
    for (const auto& e : FEntries)
      if (e.first == name) return true;
    return false;
  }
  // False when the object has no such writable property.
  bool Write(T& object, const std::string& name, const std::string& value) const {
    for (const auto& [n, set] : FSetters)
      if (n == name) {
        set(object, value);
        return true;
      }
    return false;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : FEntries) names.push_back(e.first);
    return names;
  }

 private:
  std::vector<std::pair<std::string, TGetter>> FEntries;
  std::vector<std::pair<std::string, TSetter>> FSetters;
};

}  // namespace orva
