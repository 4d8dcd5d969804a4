#pragma once
// A page request or reply as it crosses between a window and the page it shows: a name and an
// indexed argument list of texts and integers. An index left unset reads as an empty text.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace orva {

// Unset, a text, or an integer.
using TProcessValue = std::variant<std::monostate, std::string, std::int64_t>;

class TProcessMessage {
 public:
  TProcessMessage() = default;
  explicit TProcessMessage(std::string name) : FName(std::move(name)) {}
  // A reply whose arguments are the given texts, in order.
  static TProcessMessage FromStrings(std::string name, const std::vector<std::string>& values);

  const std::string& Name() const { return FName; }
  size_t Count() const { return FArgs.size(); }
  // Grows the list to hold Index.
  void SetString(size_t index, std::string value);
  void SetInt(size_t index, std::int64_t value);
  void SetSize(size_t count) { FArgs.resize(count); }

  bool IsSet(size_t index) const;
  bool IsInt(size_t index) const;
  // The text at Index: "" when unset or past the end, an integer in decimal.
  std::string GetString(size_t index) const;
  const TProcessValue& Value(size_t index) const;
  // Every argument through GetString.
  std::vector<std::string> Strings() const;

 private:
  std::string FName;
  std::vector<TProcessValue> FArgs;
};

}  // namespace orva
