#pragma once
// The one place that folds ASCII letter case: comparisons of names in settings, list files and
// counts, keywords of the readers, file extensions. Other bytes (UTF-8 included) are kept as they
// are, whatever the locale, as the files of earlier runs expect.

#include <cstddef>
#include <string>
#include <string_view>

namespace orva {

constexpr char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
std::string LowerAscii(std::string_view s);
std::string UpperAscii(std::string_view s);

bool SameText(std::string_view a, std::string_view b);
// Negative, 0 or positive, ordering by bytes after ASCII letters are folded to lower case.
int CompareText(std::string_view a, std::string_view b);

// Hash and equality of names with ASCII letter case folded, for hash containers that are looked
// up by any string or view without building a lower-cased copy. The hash is not noexcept on
// purpose: the standard library then keeps each element's hash and does not compute it again
// while it walks a bucket.
struct TTextNoCaseHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const {
    std::size_t h = 1469598103934665603ull;
    for (char c : s) h = (h ^ static_cast<unsigned char>(LowerAscii(c))) * 1099511628211ull;
    return h;
  }
};
struct TTextNoCaseEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
  }
};

}  // namespace orva
