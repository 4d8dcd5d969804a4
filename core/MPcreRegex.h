#pragma once
// A compiled PCRE2 pattern over bytes: case-sensitive, unanchored, no UTF mode, so "\d", "\w" and
// "\W" are ASCII classes and a byte from 0x80 up is neither a letter nor a digit. The one door
// to the regular-expression library; compile once, match many times.

#include <memory>
#include <string>
#include <string_view>

namespace orva {

class TPcreRegex {
 public:
  // Raises EOrvaError with the library's message (and the offset where it stopped) when the
  // pattern does not compile.
  explicit TPcreRegex(std::string_view pattern);
  ~TPcreRegex();
  TPcreRegex(const TPcreRegex&) = delete;
  TPcreRegex& operator=(const TPcreRegex&) = delete;

  const std::string& Pattern() const { return FPattern; }
  // Whether the pattern matches somewhere in Subject. Raises on a matching error (a limit hit).
  bool Matches(std::string_view subject) const;

 private:
  struct TImpl;
  std::string FPattern;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace orva
