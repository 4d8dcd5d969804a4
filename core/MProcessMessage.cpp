/*
 * Stores message arguments as variants in a list that the setters grow on demand, leaving skipped
 * places unset. The typed readers go through Value, which answers an index past the end with one
 * shared unset value, so they need no bounds check of their own.
 */
#include "core/MProcessMessage.h"

namespace orva {

TProcessMessage TProcessMessage::FromStrings(std::string name, const std::vector<std::string>& values) {
  TProcessMessage m(std::move(name));
  m.FArgs.assign(values.begin(), values.end());
  return m;
}

void TProcessMessage::SetString(size_t index, std::string value) {
  if (index >= FArgs.size()) FArgs.resize(index + 1);
  FArgs[index] = std::move(value);
}

void TProcessMessage::SetInt(size_t index, std::int64_t value) {
  if (index >= FArgs.size()) FArgs.resize(index + 1);
  FArgs[index] = value;
}

// A reference into the list holds only until a setter grows it.
const TProcessValue& TProcessMessage::Value(size_t index) const {
  static const TProcessValue unset;
  return index < FArgs.size() ? FArgs[index] : unset;
}

bool TProcessMessage::IsSet(size_t index) const { return !std::holds_alternative<std::monostate>(Value(index)); }

bool TProcessMessage::IsInt(size_t index) const { return std::holds_alternative<std::int64_t>(Value(index)); }

std::string TProcessMessage::GetString(size_t index) const {
  const TProcessValue& v = Value(index);
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
  return {};
}

// Keeps positions: unset places become empty texts instead of being left out.
std::vector<std::string> TProcessMessage::Strings() const {
  std::vector<std::string> r;
  r.reserve(FArgs.size());
  for (size_t i = 0; i < FArgs.size(); ++i) r.push_back(GetString(i));
  return r;
}

}  // namespace orva
