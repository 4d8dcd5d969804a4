/*
 * Keeps an INI file in memory as an ordered list of sections and keys, comments included, and
 * writes it back as text. ParseText fills FSectionList and FormatText turns it into text again;
 * the typed readers and writers of TOrvaCustomIniFile convert values and go through ReadString and
 * WriteString. Each change ends in MaybeUpdateFile, which saves at once or, with FCacheUpdates on,
 * only marks FDirty until UpdateFile, SetCacheUpdates(false) or the destructor saves. Saving
 * parses the written text again, so pointers to sections and keys don't outlast a change.
 */
#include "core/MOrvaIniFile.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <utility>

#include "core/EOrvaError.h"
#include "core/MAtomicFile.h"
#include "core/MNumberFormat.h"
#include "core/MStringUtils.h"
#include "core/MTextCompare.h"
#include "core/MTextFile.h"

namespace orva {
namespace {

constexpr char kComment = ';';
constexpr char kSectionStart = '[';
constexpr char kSectionEnd = ']';
constexpr char kSeparator = '=';
constexpr char kLineFeedEscape = '\\';
constexpr char kIdentEscape = '\\';

bool SameName(std::string_view a, std::string_view b, bool caseSensitive) {
  return caseSensitive ? a == b : SameText(a, b);
}

// Gives -1 for a character that is no hex digit; callers must test for it before combining two
// digits.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Tells whether ParseText would misread the ident as written. A leading ';' would make the line a
// comment, a leading '[' could make it a section header, blanks at the ends would be trimmed away,
// '=' would end the ident early and a line break would split the line. A leading '\' is included
// because it marks an escaped ident.
bool NeedsEscape(std::string_view ident) {
  if (ident.empty()) return false;
  const char first = ident.front();
  if (first == kComment || first == kSectionStart || first == kIdentEscape) return true;
  // The casts matter where char is signed: the bytes of accented UTF-8 letters would be negative
  // there and count as control characters.
  if (static_cast<unsigned char>(first) <= ' ' || static_cast<unsigned char>(ident.back()) <= ' ') return true;
  for (char c : ident)
    if (c == kSeparator || static_cast<unsigned char>(c) < ' ') return true;
  return false;
}

// Delphi date-time semantics: the integer part counts days (negative before 1899-12-30), the
// absolute value of the fraction is the time of day.
constexpr std::chrono::sys_days kEpoch = std::chrono::sys_days{std::chrono::year{1899} / 12 / 30};

// The whole text must be a number: trailing characters and overflow fail. A minus is accepted but
// a plus is not, so callers that allow a plus remove it first. After a failure v may hold a
// partial result and must not be used.
bool ParseInt(std::string_view s, int& v) {
  if (s.empty()) return false;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool ParseDateParts(std::string_view s, double& days) {
  // YYYY-MM-DD
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  int y, m, d;
  if (!ParseInt(s.substr(0, 4), y) || !ParseInt(s.substr(5, 2), m) || !ParseInt(s.substr(8, 2), d)) return false;
  std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(m)},
                                  std::chrono::day{static_cast<unsigned>(d)}};
  // Has to come before the conversion to sys_days, which would carry a day such as 2023-02-29 over
  // into March.
  if (!ymd.ok()) return false;
  // Days are counted from kEpoch: 1899-12-31 is 1, 1900-01-01 is 2, and earlier dates are
  // negative.
  days = static_cast<double>((std::chrono::sys_days{ymd} - kEpoch).count());
  return true;
}

bool ParseTimeParts(std::string_view s, double& fraction) {
  // HH:MM:SS
  if (s.size() != 8 || s[2] != ':' || s[5] != ':') return false;
  int h, m, sec;
  if (!ParseInt(s.substr(0, 2), h) || !ParseInt(s.substr(3, 2), m) || !ParseInt(s.substr(6, 2), sec)) return false;
  // The lower bounds are needed because two characters such as "-1" pass ParseInt.
  if (h > 23 || m > 59 || sec > 59 || h < 0 || m < 0 || sec < 0) return false;
  // 06:00:00 is 21600 of 86400 seconds, so 0.25.
  fraction = (h * 3600.0 + m * 60.0 + sec) / 86400.0;
  return true;
}

// A value of two or more characters enclosed in the same quote character loses both quotes.
std::string WithoutQuotes(const std::string& v) {
  // Only one pair is removed and the two must match; a single quote character on its own is left
  // as it is.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

// Before the epoch the time is subtracted, so that the fraction's absolute value remains the time
// of day: day -1 at 06:00 is -1.25, which FormatIniDate and FormatIniTime take apart into -1 and
// 0.25 again.
double CombineDateTime(double days, double fraction) { return days < 0 ? days - fraction : days + fraction; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Escaping

std::string EscapeIniIdent(std::string_view ident) {
  if (!NeedsEscape(ident)) return std::string(ident);
  static constexpr char kHex[] = "0123456789ABCDEF";
  // The leading '\' tells UnescapeIniIdent that codes may follow: "a=b" is written as "\a%3Db".
  // Idents that need no escape are written plainly, even with a '%' in them.
  std::string out(1, kIdentEscape);
  for (size_t i = 0; i < ident.size(); ++i) {
    const auto c = static_cast<unsigned char>(ident[i]);
    // Blanks are coded only at the two ends, where reading would trim them; inside the ident they
    // stay readable.
    const bool edge = (i == 0 || i + 1 == ident.size()) && c <= ' ';
    // '%' must be coded as well, or a literal "%41" in an escaped ident would be decoded as a
    // letter.
    if (c == '%' || c == kSeparator || c == kIdentEscape || c < ' ' || edge) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string UnescapeIniIdent(std::string_view written) {
  if (written.size() < 2 || written.front() != kIdentEscape) return std::string(written);
  std::string out;
  for (size_t i = 1; i < written.size(); ++i) {
    if (written[i] != '%') {
      out += written[i];
      continue;
    }
    // A '%' without two characters behind it can't come from EscapeIniIdent, so the text is
    // returned undecoded.
    if (i + 2 >= written.size()) return std::string(written);
    const int hi = HexDigit(written[i + 1]), lo = HexDigit(written[i + 2]);
    if (hi < 0 || lo < 0) return std::string(written);  // not ours: an ident that begins with '\'
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  // Only what this writer would have written is decoded; any other ident that happens to begin
  // with '\' (a file of an earlier run) stays as it is.
  return EscapeIniIdent(out) == written ? out : std::string(written);
}

// ---------------------------------------------------------------------------------------------
// Keys and sections

TOrvaIniFileKey* TOrvaIniFileKeyList::KeyByName(std::string_view name, bool caseSensitive) {
  // Reuses the const search; the constness can be cast away because this object is not const. The
  // pointer leads into Items and may become invalid once Items changes.
  return const_cast<TOrvaIniFileKey*>(std::as_const(*this).KeyByName(name, caseSensitive));
}

const TOrvaIniFileKey* TOrvaIniFileKeyList::KeyByName(std::string_view name, bool caseSensitive) const {
  // An empty name never matches, so entries with an empty Ident can't be reached by name.
  if (name.empty()) return nullptr;
  // The first match wins; later keys of the same name stay in the file but are not seen here.
  for (const TOrvaIniFileKey& k : Items)
    if (!k.IsComment && SameName(k.Ident, name, caseSensitive)) return &k;
  return nullptr;
}

// For a comment, Name holds the whole comment line with its ';', which FormatText writes back as
// it stands.
TOrvaIniFileSection::TOrvaIniFileSection(std::string_view name, bool isComment)
    : Name(Trim(name)), IsComment(isComment) {}

bool TOrvaIniFileSection::HasNonCommentKey() const {
  // Lines without a separator count too, since only comments are passed over.
  for (const TOrvaIniFileKey& k : KeyList.Items)
    if (!k.IsComment) return true;
  return false;
}

TOrvaIniFileSection* TOrvaIniFileSectionList::SectionByName(std::string_view name, bool caseSensitive) {
  return const_cast<TOrvaIniFileSection*>(std::as_const(*this).SectionByName(name, caseSensitive));
}

const TOrvaIniFileSection* TOrvaIniFileSectionList::SectionByName(std::string_view name, bool caseSensitive) const {
  if (name.empty()) return nullptr;
  // As with keys, the first section of a name hides later ones, and comment entries are never
  // matched.
  for (const TOrvaIniFileSection& s : Items)
    if (!s.IsComment && SameName(s.Name, name, caseSensitive)) return &s;
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Dates and times

std::string FormatIniDate(TDateTime value) {
  // Truncates toward zero and does not round down, because the fraction of a negative value is
  // still a time within the same day: -1.25 belongs to day -1, not -2.
  const auto days = static_cast<long>(std::trunc(value));
  const std::chrono::year_month_day ymd{kEpoch + std::chrono::days{days}};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return buf;
}

std::string FormatIniTime(TDateTime value) {
  const double fraction = std::fabs(value - std::trunc(value));
  // Rounding to milliseconds first absorbs floating-point error: a stored 01:02:03 that comes out
  // a hair below 3723 seconds would lose a second if it were cut off directly.
  auto ms = static_cast<long long>(std::llround(fraction * 86400000.0));
  // A fraction just below 1 can round up to a full day; the cap shows it as 23:59:59 and not
  // 24:00:00.
  if (ms >= 86400000LL) ms = 86400000LL - 1;
  return FormatHMS(ms / 1000);
}

std::string FormatIniDateTime(TDateTime value) { return FormatIniDate(value) + " " + FormatIniTime(value); }

bool ParseIniDate(std::string_view text, TDateTime& value) { return ParseDateParts(Trim(text), value); }

bool ParseIniTime(std::string_view text, TDateTime& value) { return ParseTimeParts(Trim(text), value); }

bool ParseIniDateTime(std::string_view raw, TDateTime& value) {
  const std::string trimmed = Trim(raw);
  // Held in a named string because text and its substrings are views into it.
  const std::string_view text = trimmed;
  double days = 0, fraction = 0;
  // A date alone is accepted and means midnight of that day.
  if (text.size() == 10) {
    if (!ParseDateParts(text, days)) return false;
    value = days;
    return true;
  }
  if (text.size() != 19 || text[10] != ' ') return false;
  if (!ParseDateParts(text.substr(0, 10), days) || !ParseTimeParts(text.substr(11), fraction)) return false;
  // value is assigned only once both parts were read, so a failed call leaves it unchanged.
  value = CombineDateTime(days, fraction);
  return true;
}

// ---------------------------------------------------------------------------------------------
// TOrvaCustomIniFile

TOrvaCustomIniFile::TOrvaCustomIniFile(std::string fileName, bool escapeLineFeeds)
    : FFileName(std::move(fileName)), FEscapeLineFeeds(escapeLineFeeds) {}

// Text that is not entirely an integer, such as "12x", and numbers beyond int give defaultValue.
// Blanks around the number and a leading plus are allowed.
int TOrvaCustomIniFile::ReadInteger(std::string_view section, std::string_view ident, int defaultValue) const {
  const std::string s = ReadString(section, ident, "");
  int v = 0;
  const std::string trimmed = Trim(s);
  std::string_view t = trimmed;
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  return ParseInt(t, v) ? v : defaultValue;
}

void TOrvaCustomIniFile::WriteInteger(std::string_view section, std::string_view ident, int value) {
  WriteString(section, ident, std::to_string(value));
}

bool TOrvaCustomIniFile::ReadBool(std::string_view section, std::string_view ident, bool defaultValue) const {
  const std::string s = ReadString(section, ident, "");
  if (s.empty()) return defaultValue;
  // Only "1" is true. Other text, "yes" or "true" included, is false and does not fall back to
  // defaultValue.
  return s == "1";
}

void TOrvaCustomIniFile::WriteBool(std::string_view section, std::string_view ident, bool value) {
  WriteString(section, ident, value ? "1" : "0");
}

double TOrvaCustomIniFile::ReadFloat(std::string_view section, std::string_view ident, double defaultValue) const {
  const std::string s = ReadString(section, ident, "");
  const std::string trimmed = Trim(s);
  std::string_view t = trimmed;
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  double v = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  // std::from_chars also reads "inf" and "nan"; isfinite turns those into defaultValue.
  if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(v)) return defaultValue;
  return v;
}

void TOrvaCustomIniFile::WriteFloat(std::string_view section, std::string_view ident, double value) {
  char buf[64];
  // Without a precision std::to_chars writes the shortest text that reads back as the same double,
  // so a finite value survives saving and loading exactly, with '.' whatever the locale.
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  WriteString(section, ident, std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
}

// Takes the date form only: a stored date with a time is too long for ParseIniDate and gives
// defaultValue, while ReadDateTime reads both.
TDateTime TOrvaCustomIniFile::ReadDate(std::string_view section, std::string_view ident, TDateTime defaultValue) const {
  TDateTime v = 0;
  return ParseIniDate(ReadString(section, ident, ""), v) ? v : defaultValue;
}

void TOrvaCustomIniFile::WriteDate(std::string_view section, std::string_view ident, TDateTime value) {
  WriteString(section, ident, FormatIniDate(value));
}

TDateTime TOrvaCustomIniFile::ReadDateTime(std::string_view section, std::string_view ident,
                                           TDateTime defaultValue) const {
  TDateTime v = 0;
  return ParseIniDateTime(ReadString(section, ident, ""), v) ? v : defaultValue;
}

void TOrvaCustomIniFile::WriteDateTime(std::string_view section, std::string_view ident, TDateTime value) {
  WriteString(section, ident, FormatIniDateTime(value));
}

TDateTime TOrvaCustomIniFile::ReadTime(std::string_view section, std::string_view ident, TDateTime defaultValue) const {
  TDateTime v = 0;
  return ParseIniTime(ReadString(section, ident, ""), v) ? v : defaultValue;
}

// Only the time of day is stored; the day part of value is dropped.
void TOrvaCustomIniFile::WriteTime(std::string_view section, std::string_view ident, TDateTime value) {
  WriteString(section, ident, FormatIniTime(value));
}

// Decodes pairs of hex digits, high digit first: "0AFF" gives 10 and 255. An odd length or a bad
// digit gives 0 and an empty vector, so the result alone does not tell damaged data from none.
size_t TOrvaCustomIniFile::ReadBinaryStream(std::string_view section, std::string_view ident,
                                            std::vector<uint8_t>& bytes) const {
  bytes.clear();
  const std::string s = ReadString(section, ident, "");
  if (s.size() % 2 != 0) return 0;
  // Decoded into a separate vector so that an error halfway leaves bytes empty and not partly
  // filled.
  std::vector<uint8_t> out;
  out.reserve(s.size() / 2);
  for (size_t i = 0; i < s.size(); i += 2) {
    const int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
    if (hi < 0 || lo < 0) return 0;
    out.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  bytes = std::move(out);
  return bytes.size();
}

void TOrvaCustomIniFile::WriteBinaryStream(std::string_view section, std::string_view ident,
                                           std::span<const uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string s;
  s.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    s += kHex[b >> 4];
    s += kHex[b & 15];
  }
  WriteString(section, ident, s);
}

// A section that holds nothing but comments, or nothing at all, counts as absent, although
// ReadSections still lists it.
bool TOrvaCustomIniFile::SectionExists(std::string_view section) const {
  const TOrvaIniFileSection* s = FSectionList.SectionByName(section, FCaseSensitive);
  return s && s->HasNonCommentKey();
}

bool TOrvaCustomIniFile::ValueExists(std::string_view section, std::string_view ident) const {
  const TOrvaIniFileSection* s = FSectionList.SectionByName(section, FCaseSensitive);
  return s && s->KeyList.KeyByName(ident, FCaseSensitive);
}

// Returns copies in file order, duplicates included, with any quotes still around the values.
std::vector<std::pair<std::string, std::string>> TOrvaCustomIniFile::ReadSectionKeys(std::string_view section) const {
  std::vector<std::pair<std::string, std::string>> keys;
  if (const TOrvaIniFileSection* s = FSectionList.SectionByName(section, FCaseSensitive))
    for (const TOrvaIniFileKey& k : s->KeyList.Items)
      if (!k.IsComment) keys.emplace_back(k.Ident, k.Value);
  return keys;
}

void TOrvaCustomIniFile::ParseText(std::string_view text) {
  std::vector<std::string> lines = SplitLines(text);
  if (FEscapeLineFeeds) {
    // From the end upwards, so that a run of continued lines joins into one.
    for (size_t i = lines.size(); i-- > 0;) {
      std::string& line = lines[i];
      // A final line that ends in the escape has nothing to join and keeps it. Of three lines
      // where the first two end in it, the second takes in the third, then the first takes in the
      // result.
      if (!line.empty() && line.back() == kLineFeedEscape && i + 1 < lines.size()) {
        line.pop_back();
        line += lines[i + 1];
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i + 1));
      }
    }
  }
  // The old contents go entirely, so pointers got from SectionByName or KeyByName before this call
  // are no longer valid.
  FSectionList.Items.clear();
  TOrvaIniFileSection* current = nullptr;
  for (const std::string& raw : lines) {
    const std::string trimmed = Trim(raw);
    const std::string_view line = trimmed;
    if (line.empty()) continue;
    if (line.front() == kComment) {
      // A comment ahead of all sections becomes an entry of its own, and the lines up to the next
      // header are attached to it. FormatText can so write them back in the same place.
      if (!current) {
        FSectionList.Items.emplace_back(line, true);
        current = &FSectionList.Items.back();
      } else {
        current->KeyList.Items.push_back({std::string(line), "", true});
      }
      continue;
    }
    // This test comes before the split at '=', which is why an ident that starts with '[' has to
    // be escaped: "[a=1]" is a header here.
    if (line.front() == kSectionStart && line.back() == kSectionEnd && line.size() >= 2) {
      FSectionList.Items.emplace_back(line.substr(1, line.size() - 2));
      // Set again after each insertion, as adding to Items may move the sections that current
      // pointed to.
      current = &FSectionList.Items.back();
      continue;
    }
    if (!current) continue;  // a key before any section is dropped
    // The first '=' separates, so "a=b=c" is the key a with the value "b=c". Idents can hold one
    // only in coded form.
    const size_t eq = line.find(kSeparator);
    if (eq == std::string_view::npos) {
      current->KeyList.Items.push_back({"", std::string(line), false});
    } else {
      // Trimmed before decoding, so that blanks coded at the ends of an ident survive. Values are
      // trimmed too, and only quotes around them keep their outer blanks.
      current->KeyList.Items.push_back(
          {UnescapeIniIdent(Trim(line.substr(0, eq))), std::string(Trim(line.substr(eq + 1))), false});
    }
  }
}

std::string TOrvaCustomIniFile::FormatText() const {
  std::string out;
  for (size_t i = 0; i < FSectionList.Items.size(); ++i) {
    const TOrvaIniFileSection& s = FSectionList.Items[i];
    if (s.IsComment)
      out += s.Name;
    else
      out += std::string(1, kSectionStart) + s.Name + kSectionEnd;
    out += '\n';
    for (const TOrvaIniFileKey& k : s.KeyList.Items) {
      if (k.IsComment)
        out += k.Ident;
      else
        out += EscapeIniIdent(k.Ident) + kSeparator + k.Value;
      out += '\n';
    }
    // The blank line between sections is for readers; ParseText skips it, so repeated saving does
    // not pile up blank lines.
    if (!s.IsComment && i + 1 < FSectionList.Items.size()) out += '\n';
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// TOrvaIniFile

TOrvaIniFile::TOrvaIniFile(std::string fileName, bool escapeLineFeeds)
    : TOrvaCustomIniFile(std::move(fileName), escapeLineFeeds) {
  FStripQuotes = true;
  // Without a file name nothing is read and the object starts with no sections.
  if (FFileName.empty()) return;
  CheckRegularFile(FFileName);  // opening a FIFO would wait for a writer for ever
  std::ifstream in(FFileName, std::ios::binary);
  if (!in) {
    // No file yet: the first write creates it. A file that is there but can't be read must not
    // be replaced by an empty one.
    std::error_code ec;
    if (std::filesystem::exists(FFileName, ec)) throw EOrvaError("Unable to read the file " + FFileName);
    return;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw EOrvaError("Unable to read the file " + FFileName);
  ParseText(text.str());
}

// The stream is only written to and is not owned. It must outlive this object, whose destructor
// may still save into it.
TOrvaIniFile::TOrvaIniFile(std::ostream& stream, bool escapeLineFeeds)
    : TOrvaCustomIniFile("", escapeLineFeeds), FStream(&stream) {
  FStripQuotes = true;
}

TOrvaIniFile::~TOrvaIniFile() {
  // With caching off each change was saved when it was made, so only cached changes are left to
  // write.
  if (!FDirty || !FCacheUpdates) return;
  try {
    UpdateFile();
  } catch (...) {
    // Destructors must not throw; callers that need the outcome call UpdateFile themselves.
  }
}

std::string TOrvaIniFile::ReadString(std::string_view section, std::string_view ident,
                                     std::string_view defaultValue) const {
  const TOrvaIniFileSection* s = FSectionList.SectionByName(section, FCaseSensitive);
  const TOrvaIniFileKey* k = s ? s->KeyList.KeyByName(ident, FCaseSensitive) : nullptr;
  if (!k) return std::string(defaultValue);
  // Quotes are removed from the returned copy only; the stored value, and so the file, keeps them.
  return FStripQuotes ? WithoutQuotes(k->Value) : k->Value;
}

void TOrvaIniFile::WriteString(std::string_view section, std::string_view ident, std::string_view value) {
  // An empty name is never found by the lookups, so accepting one would add a new entry at each
  // write.
  if (section.empty() || ident.empty()) return;
  TOrvaIniFileSection* s = FSectionList.SectionByName(section, FCaseSensitive);
  if (!s) {
    FSectionList.Items.emplace_back(section);
    s = &FSectionList.Items.back();
  }
  // Overwrites the first key of that name in its place, which keeps the file's order and comments;
  // a new key goes to the end of its section.
  if (TOrvaIniFileKey* k = s->KeyList.KeyByName(ident, FCaseSensitive))
    k->Value = std::string(value);
  else
    s->KeyList.Items.push_back({std::string(ident), std::string(value), false});
  // Has to be last: it may save and parse again, which rebuilds the list that s points into.
  MaybeUpdateFile();
}

// Gives the values with their quotes, unlike ReadSectionValues, which removes them when
// FStripQuotes is set.
void TOrvaIniFile::ReadSection(std::string_view section, std::vector<std::string>& lines) const {
  lines.clear();
  for (auto& [ident, value] : ReadSectionKeys(section)) lines.push_back(ident + kSeparator + value);
}

void TOrvaIniFile::ReadSections(std::vector<std::string>& names) const {
  names.clear();
  for (const TOrvaIniFileSection& s : FSectionList.Items)
    if (!s.IsComment) names.push_back(s.Name);
}

void TOrvaIniFile::ReadSectionValues(std::string_view section, std::vector<std::string>& lines) const {
  lines.clear();
  for (auto& [ident, value] : ReadSectionKeys(section)) {
    const std::string v = FStripQuotes ? WithoutQuotes(value) : value;
    // An entry with an empty ident is given back as its value alone, with no '=' in front.
    lines.push_back(ident.empty() ? v : ident + kSeparator + v);
  }
}

void TOrvaIniFile::EraseSection(std::string_view section) {
  auto& items = FSectionList.Items;
  for (auto it = items.begin(); it != items.end(); ++it) {
    if (!it->IsComment && !section.empty() && SameName(it->Name, section, FCaseSensitive)) {
      // Removes the first section of that name together with the comments inside it.
      items.erase(it);
      MaybeUpdateFile();
      // The loop must end here, since both the erase and a possible save invalidate the iterator.
      return;
    }
  }
}

void TOrvaIniFile::DeleteKey(std::string_view section, std::string_view ident) {
  TOrvaIniFileSection* s = FSectionList.SectionByName(section, FCaseSensitive);
  if (!s) return;
  auto& keys = s->KeyList.Items;
  if (const TOrvaIniFileKey* k = s->KeyList.KeyByName(ident, FCaseSensitive)) {
    // The distance from the start of the array turns the found pointer into the iterator that
    // erase needs.
    keys.erase(keys.begin() + (k - keys.data()));
    MaybeUpdateFile();
  }
}

// Saves the whole text to the file when there is a name, else to the stream. A stream receives the
// complete text again at each call, after what was written before. With neither, only the contents
// in memory are renewed.
void TOrvaIniFile::UpdateFile() {
  const std::string text = FormatText();
  if (!FFileName.empty()) {
    WriteFileAtomically(FFileName, text);
  } else if (FStream) {
    *FStream << text;
    FStream->flush();
    if (!*FStream) throw EOrvaError("Unable to write the settings to their stream");
  }
  // Parsing what was just written makes memory equal to what a later load would give; blanks
  // around a value, for example, disappear now and not only after a restart.
  ParseText(text);
  // Cleared last, so when writing throws, cached changes remain marked and can be saved by another
  // call.
  FDirty = false;
}

void TOrvaIniFile::SetCacheUpdates(bool value) {
  // Pending changes are written before caching ends, because the destructor no longer saves once
  // it is off. If the write throws, caching stays on.
  if (FCacheUpdates && !value && FDirty) UpdateFile();
  FCacheUpdates = value;
}

void TOrvaIniFile::MaybeUpdateFile() {
  if (FCacheUpdates)
    FDirty = true;
  else
    UpdateFile();
}

// ---------------------------------------------------------------------------------------------
// TOrvaMemIniFile

TOrvaMemIniFile::TOrvaMemIniFile(std::string fileName, bool escapeLineFeeds)
    : TOrvaIniFile(std::move(fileName), escapeLineFeeds) {
  // Set after the base constructor has loaded the file, which makes no difference to the contents,
  // as quotes are handled only on reading a value. From here on values come back with their
  // quotes, and changes wait for UpdateFile or the destructor.
  FStripQuotes = false;
  FCacheUpdates = true;
}

}  // namespace orva
