/*
 * Trims, splits, compares, cleans and escapes byte strings, with no state kept between calls.
 * Trimming removes bytes up to 32 through IsCtlOrBlank, while splitting into words uses the
 * narrower IsWhiteSpace, so a control character can be trimmed from the ends of a text yet stay
 * inside a word. Taxon names pass through one in-place cleaner with two settings, and the name
 * lookup falls back on the ASCII setting when no plain match is found. The caption and script
 * builders assemble line lists from these routines and join them with CR LF.
 */
#include "core/MStringUtils.h"

#include <algorithm>

#include "core/MTextCompare.h"

namespace orva {
namespace {

// Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8 letters
// would be trimmed as blanks.
bool IsCtlOrBlank(char c) { return static_cast<unsigned char>(c) <= 32; }
bool IsAsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string JoinLinesCrLf(const TStringList& lines) {
  std::string r;
  for (const std::string& l : lines) r += l + "\r\n";
  return r;
}

}  // namespace

std::string TrimRight(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && IsCtlOrBlank(s[e - 1])) --e;
  return std::string(s.substr(0, e));
}

std::string_view TrimmedView(std::string_view s) {
  size_t b = 0, e = s.size();
  while (e > 0 && IsCtlOrBlank(s[e - 1])) --e;
  while (b < e && IsCtlOrBlank(s[b])) ++b;
  return s.substr(b, e - b);
}

const char* TrueFalse(bool b) { return b ? "True" : "False"; }

std::string Trim(std::string_view s) { return std::string(TrimmedView(s)); }

TStringList SplitLines(std::string_view text) {
  TStringList lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    // CR LF and LF CR (written by some converters of old Mac files) are one break each.
    if (i + 1 < text.size() && text[i] != text[i + 1] && (text[i + 1] == '\r' || text[i + 1] == '\n')) ++i;
    start = i + 1;
  }
  // After a final break start equals the size and nothing is added: "a\n" gives one line, while
  // "a\n\n" gives "a" and an empty line.
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsWhiteSpace(std::string_view c) {
  if (c == "\r\n") return true;
  return c.size() == 1 && IsWhiteSpace(c[0]);
}

std::string StripWhiteSpace(std::string_view s) {
  std::string r;
  for (char c : s)
    if (!IsWhiteSpace(c)) r += c;
  return r;
}

std::string ReplaceWhiteSpace(std::string_view s, char c) {
  std::string r = Trim(s);
  for (char& x : r)
    if (IsWhiteSpace(x)) x = c;
  return r;
}

std::string RemoveBlanks(std::string_view s) {
  std::string r;
  for (char c : s)
    if (c != ' ') r += c;
  return r;
}

std::string SpacesToUnderscores(std::string_view s) {
  std::string r = Trim(s);
  for (char& c : r)
    if (c == ' ') c = '_';
  return r;
}

bool StartsWithText(std::string_view s, std::string_view prefix) {
  return !prefix.empty() && s.size() >= prefix.size() && SameText(s.substr(0, prefix.size()), prefix);
}

bool StrEndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool ContainsIgnoreCase(std::string_view s, std::string_view part) {
  return !part.empty() && LowerAscii(s).find(LowerAscii(part)) != std::string::npos;
}

int IndexOfTextInArray(std::string_view s, const std::vector<std::string>& items) {
  for (size_t i = 0; i < items.size(); ++i)
    if (SameText(items[i], s)) return static_cast<int>(i);
  return -1;
}

// Widths count bytes. For width 20 a longer text keeps 8 bytes of head and 9 of tail, which with
// the three dots makes 20; width 21 also gives 20 because of the integer division. Below width 4
// both parts are empty and the dots stand alone, and a negative width returns the text whole.
std::string ShortenMiddle(std::string_view s, int width) {
  if (width < 0 || s.size() <= static_cast<size_t>(width)) return std::string(s);
  const size_t head = static_cast<size_t>(std::max(0, width / 2 - 2));
  const size_t tail = static_cast<size_t>(std::max(0, width / 2 - 1));
  return std::string(s.substr(0, head)) + "..." + std::string(s.substr(s.size() - tail));
}

// The access through at() throws std::out_of_range for an index outside the list, negative ones
// included, since the cast makes those huge.
int CompareTrimmedListItems(const TStringList& list, int index1, int index2) {
  const int c = Trim(list.at(static_cast<size_t>(index1))).compare(Trim(list.at(static_cast<size_t>(index2))));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void SplitStrIntoList(std::string_view s, std::string_view delimiter, TStringList& list, bool skipEmpty) {
  list.clear();
  auto add = [&](std::string_view piece) {
    if (!skipEmpty || !Trim(piece).empty()) list.emplace_back(piece);
  };
  // An empty delimiter would be found at the same place again and again without advancing, so the
  // whole text becomes the one piece.
  if (delimiter.empty()) {
    add(s);
    return;
  }
  size_t start = 0;
  for (size_t pos; (pos = s.find(delimiter, start)) != std::string_view::npos; start = pos + delimiter.size())
    add(s.substr(start, pos - start));
  // The remainder is added even when empty: "a," cut at "," gives "a" and "", and an empty text
  // gives one empty piece unless skipEmpty is set.
  add(s.substr(start));
}

TStringList SplitStrOnChar(std::string_view s, char delimiter, bool skipEmpty) {
  TStringList list;
  SplitStrIntoList(s, std::string_view(&delimiter, 1), list, skipEmpty);
  return list;
}

bool SplitOnDelimiterChar(std::string_view s, char d, TStringList& list, bool merge) {
  list.clear();
  try {
    // With merge the ends are trimmed first, because whitespace is a separator then and a leading
    // blank would give an empty first token.
    const std::string w = merge ? Trim(s) : std::string(s);
    auto isSep = [&](char c) { return c == d || (merge && IsWhiteSpace(c)); };
    const size_t n = w.size();
    size_t tokenStart = 0;
    size_t i = 0;
    // For "a,,b" and ',' the token "a" is added at i = 1, the inner loop runs over both separators
    // to i = 3, and the text from there, "b", is added after the loop.
    while (i + 1 < n) {  // the last character is never a separator
      if (isSep(w[i])) {
        list.push_back(Trim(std::string_view(w).substr(tokenStart, i - tokenStart)));
        while (i + 1 < n && isSep(w[i])) ++i;
        tokenStart = i;
      } else {
        ++i;
      }
    }
    std::string rest = Trim(std::string_view(w).substr(std::min(tokenStart, n)));
    // An empty text therefore gives one empty token without merge and none with it.
    if (!merge || !rest.empty()) list.push_back(std::move(rest));
    return true;
  } catch (...) {
    return false;
  }
}

void SplitOnWhiteSpace(std::string_view s, TStringList& list) {
  list.clear();
  const std::string t = Trim(s);
  std::string word;
  for (char c : t) {
    if (IsWhiteSpace(c)) {
      if (!word.empty()) list.push_back(std::move(word));
      // A moved-from string has an unspecified value, so it must be cleared before the next word
      // is collected.
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) list.push_back(std::move(word));
}

TStringList SplitQuotedTokens(std::string_view s) {
  TStringList list;
  const std::string t = Trim(s);
  std::string word;
  bool quoted = false;
  for (char c : t) {
    // A quote toggles the state wherever it stands, also within a word: a'b c'd gives the one word
    // "ab cd". An unclosed quote keeps the rest of the text together, and an empty pair gives no
    // word.
    if (c == '\'') {
      quoted = !quoted;
    } else if (!quoted && IsWhiteSpace(c)) {
      if (!word.empty()) list.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) list.push_back(std::move(word));
  return list;
}

namespace {

// NonAsciiIsLetter: every byte from 0x80 up counts as a letter, so UTF-8 and Latin-1 letters
// stay in the name.
void CleanTaxonNameBytes(std::string& name, bool nonAsciiIsLetter) {
  // Done in place (no copies: mapping files clean one name per line, 100,000 lines and more).
  auto letter = [nonAsciiIsLetter](char c) {
    return IsAsciiAlnum(c) || (nonAsciiIsLetter && static_cast<unsigned char>(c) >= 0x80);
  };
  auto allowed = [&letter](char c) {
    return letter(c) || c == '(' || c == ')' || c == '*' || c == '+' || c == '-' || c == '.' ||
           c == '/' || c == ':' || c == '\\' || c == '|';
  };
  // The trimmed range [b, e) of name.
  std::size_t b = 0, e = name.size();
  // Moves the bounds b and e and leaves the bytes alone; the text is shifted to the front once,
  // when the runs are reduced.
  auto trim = [&] {
    while (e > b && IsCtlOrBlank(name[e - 1])) --e;
    while (b < e && IsCtlOrBlank(name[b])) ++b;
  };
  trim();
  if (b == e) {
    name.clear();
    return;
  }
  // Up to the first name character (a letter, a digit, "+", "-" or "."), everything is a blank.
  for (std::size_t i = b; i < e; ++i) {
    // Brackets, '*', '/', ':', '\' and '|' are allowed later in a name but not as its start:
    // "(_Homo_sapiens" loses "(_" here, and the loop after it turns the second '_' into a blank,
    // giving "Homo sapiens".
    const char c = name[i];
    if (c == '+' || c == '-' || c == '.' || letter(c)) break;
    name[i] = ' ';
  }
  trim();
  // Characters outside the name alphabet become blanks (the first one is a name character).
  for (std::size_t i = b + 1; i < e; ++i)
    if (!allowed(name[i])) name[i] = ' ';
  trim();
  if (b == e) {
    name.clear();
    return;
  }
  // Runs of blanks and control characters become their first character.
  std::size_t w = 0;
  // The write position w never passes i, so name[i - 1] still holds its own byte when it is
  // tested, although the text is being moved within the same buffer.
  for (std::size_t i = b; i < e; ++i)
    if (!(i > b && IsCtlOrBlank(name[i]) && IsCtlOrBlank(name[i - 1]))) name[w++] = name[i];
  name.resize(w);
  if (name.size() > 1024) {
    // A cut is clean when the byte at cut starts a character. If a three-byte character occupies
    // 1023 to 1025, name[1024] is a continuation byte, so cut steps back to 1023 and the whole
    // character goes.
    size_t cut = 1024;
    // Never half a UTF-8 character (at most three bytes follow its first); Latin-1 text, which
    // can hold any run of such bytes, is cut at 1024 regardless.
    const size_t least = cut - 3;
    while (nonAsciiIsLetter && cut > least && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    if ((static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) cut = 1024;
    name.resize(cut);
  }
  // The cut can fall just behind a blank, so the end is trimmed once more.
  std::size_t r = name.size();
  while (r > 0 && IsCtlOrBlank(name[r - 1])) --r;
  name.resize(r);
}

}  // namespace

bool IsTaxonNameLetter(char c) { return IsAsciiAlnum(c) || static_cast<unsigned char>(c) >= 0x80; }

void CleanTaxonName(std::string& name) { CleanTaxonNameBytes(name, true); }

std::string AsciiOnlyCleanedTaxonName(std::string_view name) {
  std::string s(name);
  CleanTaxonNameBytes(s, false);
  return s;
}

bool SameTaxonNameOnceCleaned(std::string_view a, std::string_view b) {
  auto ascii = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  };
  if (!ascii(a) && !ascii(b)) return false;
  // In UTF-8 the two bytes of "ü" become two blanks and then one, so "Müller" cleans to "M ller"
  // and matches a name stored in that form.
  const std::string x = AsciiOnlyCleanedTaxonName(a), y = AsciiOnlyCleanedTaxonName(b);
  // A name without ASCII letters or digits can clean to nothing, and two empty results must not
  // count as the same taxon.
  return !x.empty() && SameText(x, y);
}

int IndexOfTaxonName(std::string_view name, const std::vector<std::string>& names) {
  const int exact = IndexOfTextInArray(name, names);
  if (exact >= 0) return exact;
  // Runs after the plain comparison has failed for the whole list, so a later exact match wins
  // over an earlier cleaned one. It can clean both names at each step and costs far more than the
  // first pass.
  for (size_t i = 0; i < names.size(); ++i)
    if (SameTaxonNameOnceCleaned(name, names[i])) return static_cast<int>(i);
  return -1;
}

// Works byte by byte, so the UTF-8 "ü" becomes "%C3%BC". A '%' not listed in keep is encoded too,
// so encoding a text twice changes it: "%20" becomes "%2520".
std::string PercentEncode(std::string_view s, std::string_view keep) {
  static const char* hex = "0123456789ABCDEF";
  std::string r;
  r.reserve(s.size());
  for (char c : s) {
    if (IsAsciiAlnum(c) || keep.find(c) != std::string_view::npos) {
      r += c;
    } else {
      const auto b = static_cast<unsigned char>(c);
      r += '%';
      r += hex[b >> 4];
      r += hex[b & 0x0F];
    }
  }
  return r;
}

std::string UrlEncode(std::string_view s) { return PercentEncode(s, "-./:_~"); }

// The backslash belongs to the set and the input is read once, so added backslashes are not
// escaped again: "a.b" becomes "a\.b".
std::string EscapeRegexChars(std::string_view s) {
  static constexpr std::string_view special = "\\[^$.|?*+(){}";
  std::string r;
  for (char c : s) {
    if (special.find(c) != std::string_view::npos) r += '\\';
    r += c;
  }
  return r;
}

std::string ScriptStringLiteral(std::string_view s) {
  static const char* hex = "0123456789abcdef";
  std::string r = "\"";
  for (size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    switch (s[i]) {
      case '"': r += "\\\""; break;
      case '\\': r += "\\\\"; break;
      case '\n': r += "\\n"; break;
      case '\r': r += "\\r"; break;
      case '\t': r += "\\t"; break;
      case '<': r += "\\u003c"; break;
      default:
        if (b < 0x20 || b == 0x7F) {
          r += "\\u00";
          r += hex[b >> 4];
          r += hex[b & 15];
        } else if (b == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
          // U+2028 and U+2029 end a line in older script engines.
          r += static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
          // Together with the loop's own step this passes all three bytes of the separator.
          i += 2;
        } else {
          r += s[i];
        }
    }
  }
  return r + "\"";
}

std::string EscapeJsString(std::string_view s) {
  static const char* hex = "0123456789abcdef";
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const auto b = static_cast<unsigned char>(c);
    // Must be tested before the lone CR below, which would otherwise take the first half of the
    // pair and leave the LF to be escaped by itself.
    if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
      r += ' ';
      ++i;
    } else if (c == '\t') {
      r += ' ';
    } else if (c == '\\') {
      r += "\\\\";
    } else if (c == '"') {
      r += "\\\"";
    } else if (c == '\'') {
      r += "\\u0027";  // valid in JSON and in single-quoted script strings
    } else if (c == '\r') {
      r += "\\r";
    } else if (c == '\n') {
      r += "\\n";
    } else if (c == '<' && i + 1 < s.size() && s[i + 1] == '/') {
      r += "<\\/";  // never "</script>" inside a script element
      // The slash has been written with the '<', so it is stepped over.
      ++i;
    } else if (b < 0x20 || b == 0x7F) {
      r += "\\u00";
      r += hex[b >> 4];
      r += hex[b & 0x0F];
    } else if (b == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
      r += static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";  // line breaks to script
      i += 2;
    } else {
      r += c;
    }
  }
  return r;
}

std::string BuildFontPickerScript(std::string_view id, const std::vector<std::string>& fontNames) {
  const std::string T = "\t";
  TStringList lines;
  lines.push_back("$(\"#" + EscapeJsString(id) + "\").fontpicker({");
  lines.push_back(T + "showOn: 'all',");
  lines.push_back(T + "settings: {");
  lines.push_back(T + T + "'character': [");
  lines.push_back(T + T + T + "'underline',");
  lines.push_back(T + T + T + "'line-through'");
  lines.push_back(T + T + "]");
  lines.push_back(T + "},");
  lines.push_back(T + "families: [");
  for (size_t i = 0; i < fontNames.size(); ++i) {
    const std::string& font = fontNames[i];
    if (font.empty() || font.front() == '@') continue;
    const std::string name = EscapeJsString(font);
    lines.push_back(T + T + T + "{  name: \"" + name + "\",");
    lines.push_back(T + T + T + "   faces: [\"" + name + "\"]");
    // The comma goes by the position in fontNames, not by what was written. When the last names
    // are skipped, one stays before the closing bracket, which a JavaScript array literal allows.
    lines.push_back(T + T + T + "}" + (i + 1 < fontNames.size() ? "," : ""));
  }
  lines.push_back(T + T + "]");
  lines.push_back("});");
  std::string script;
  for (size_t i = 0; i < lines.size(); ++i) {
    script += lines[i];
    if (i + 1 < lines.size()) script += "\r\n";
  }
  return script;
}

std::string CollapseBlankLines(std::string_view s) {
  TStringList out;
  for (const std::string& line : SplitLines(s)) {
    std::string t = Trim(line);
    // Compares with the last line kept, so a run of empty lines at the start also leaves one.
    if (t.empty() && !out.empty() && out.back().empty()) continue;
    out.push_back(std::move(t));
  }
  return JoinLinesCrLf(out);
}

std::string TidyCaptionText(std::string_view s) {
  const std::string collapsed = CollapseBlankLines(s);
  const TStringList l = SplitLines(collapsed);
  // With fewer than two lines there is no paragraph to join, and the collapsed text is returned as
  // it is.
  if (l.size() < 2) return collapsed;
  TStringList out{l[0], ""};
  std::string paragraph;
  size_t numbered = l.size();
  for (size_t i = 1; i < l.size(); ++i) {
    const std::string t = Trim(l[i]);
    if (t.empty()) continue;
    // The search for the paragraph ends here; numbered keeps its starting value, the line count,
    // when no such line exists.
    if (t.size() >= 2 && t[0] == '1' && t[1] == '.') {
      numbered = i;
      break;
    }
    paragraph += " " + t;
  }
  out.push_back(Trim(paragraph));
  // The lines "Title", "", "Text a", "Text b", "", "1. x", "2. y", "End" give "Title", "", "Text a
  // Text b", "", "1. x", "2. y". Without a numbered line nothing is dropped, and the last line has
  // already joined the paragraph.
  if (numbered < l.size()) {
    out.push_back("");
    for (size_t i = numbered; i + 1 < l.size(); ++i) out.push_back(Trim(l[i]));
  }
  return JoinLinesCrLf(out);
}

std::string OwnFormatCommandText(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c == ';' || c == '#' || c == '!') c = '_';
  return out;
}

}  // namespace orva
