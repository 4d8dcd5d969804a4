#pragma once
// Values of an object that a caption template names by property name: a table from the name to
// its getter, computed on every read, and for the writable ones a setter that parses the text.
// Booleans read "True"/"False", numbers are written with '.', enumerations give their value's
// name and carry their ordinals for comparisons.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orva {

struct TPublishedValue {
  TPublishedValue(std::string text) : Text(std::move(text)) {}
  TPublishedValue(const char* text) : Text(text) {}
  std::string Text;
  // For an enumeration: the ordinal of the value, and the ordinal of a value named by its name
  // (-1 for a name the enumeration does not have).
  int Ordinal = -1;
  int (*OrdinalOf)(const std::string& Name) = nullptr;
  bool IsEnumeration() const { return OrdinalOf != nullptr; }
};

TPublishedValue PublishedBool(bool value);
TPublishedValue PublishedInt(long long value);
TPublishedValue PublishedFloat(double value);
// An enumeration value of a type whose names Name(i) gives for i = 0..Count-1.
template <const char* (*Name)(int), int Count>
TPublishedValue PublishedEnum(int ordinal) {
  TPublishedValue v(ordinal >= 0 && ordinal < Count ? Name(ordinal) : "");
  v.Ordinal = ordinal;
  v.OrdinalOf = [](const std::string& name) {
    for (int i = 0; i < Count; ++i)
      if (name == Name(i)) return i;
    return -1;
  };
  return v;
}

template <class T>
class TPublishedProperties {
 public:
  using TGetter = std::function<TPublishedValue(const T&)>;
  // Parses the text (raising on a bad one) and stores it.
  using TSetter = std::function<void(T&, const std::string&)>;
  TPublishedProperties(std::initializer_list<std::pair<std::string, TGetter>> entries,
                       std::initializer_list<std::pair<std::string, TSetter>> setters = {})
      : FEntries(entries), FSetters(setters) {}

  // The value of the named property, or nothing when the object has no such property.
  std::optional<TPublishedValue> ReadValue(const T& object, const std::string& name) const {
    for (const auto& [n, get] : FEntries)
      if (n == name) return get(object);
    return std::nullopt;
  }
  // Its text.
  std::optional<std::string> Read(const T& object, const std::string& name) const {
    auto v = ReadValue(object, name);
    if (!v) return std::nullopt;
    return std::move(v->Text);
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
