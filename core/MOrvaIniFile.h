#pragma once
// The program's own ini files. The rules of reading and writing are fixed so that files written by
// earlier runs read the same way:
// - lines are trimmed, empty lines skipped; "[name]" starts a section; inside a section a line
//   with '=' is Ident=Value (both trimmed, cut at the first '='), a line without '=' a key with an
//   empty Ident, a ';' line a comment key;
// - comment lines before the first section form a pseudo-section that keeps them (and the lines
//   after them) on a rewrite; other lines before the first section are dropped;
// - names are looked up without regard to case unless CaseSensitive is set; the first match wins.
// Idents that the plain format cannot carry (an '=', a leading ';' or '[', blanks at either end,
// line breaks) are written escaped: a leading '\' and the text with those characters as %XX.
// Plain idents are written exactly as they are. Files are replaced through a temporary file.

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orva {

// Days since 1899-12-30; the fraction is the time of day.
using TDateTime = double;

struct TOrvaIniFileKey {
  std::string Ident;
  std::string Value;
  bool IsComment = false;  // a ';' line kept in place: Ident holds the whole line
};

class TOrvaIniFileKeyList {
 public:
  // The first non-comment key named Name, or nullptr; an empty name is never found.
  TOrvaIniFileKey* KeyByName(std::string_view name, bool caseSensitive);
  const TOrvaIniFileKey* KeyByName(std::string_view name, bool caseSensitive) const;
  std::vector<TOrvaIniFileKey> Items;
};

struct TOrvaIniFileSection {
  explicit TOrvaIniFileSection(std::string_view name, bool isComment = false);
  std::string Name;
  bool IsComment = false;  // a leading-comment pseudo-section: Name is the comment line
  TOrvaIniFileKeyList KeyList;
  bool HasNonCommentKey() const;
};

class TOrvaIniFileSectionList {
 public:
  TOrvaIniFileSection* SectionByName(std::string_view name, bool caseSensitive);
  const TOrvaIniFileSection* SectionByName(std::string_view name, bool caseSensitive) const;
  std::vector<TOrvaIniFileSection> Items;
};

// Escaping of idents (see above); exposed for tests and for readers of foreign copies.
std::string EscapeIniIdent(std::string_view ident);
std::string UnescapeIniIdent(std::string_view written);

class TOrvaCustomIniFile {
 public:
  explicit TOrvaCustomIniFile(std::string fileName, bool escapeLineFeeds = false);
  virtual ~TOrvaCustomIniFile() = default;
  TOrvaCustomIniFile(const TOrvaCustomIniFile&) = delete;
  TOrvaCustomIniFile& operator=(const TOrvaCustomIniFile&) = delete;

  virtual std::string ReadString(std::string_view section, std::string_view ident,
                                 std::string_view defaultValue) const = 0;
  virtual void WriteString(std::string_view section, std::string_view ident, std::string_view value) = 0;

  virtual int ReadInteger(std::string_view section, std::string_view ident, int defaultValue) const;
  virtual void WriteInteger(std::string_view section, std::string_view ident, int value);
  // Only the text "1" is true; a missing or empty value gives the default.
  virtual bool ReadBool(std::string_view section, std::string_view ident, bool defaultValue) const;
  virtual void WriteBool(std::string_view section, std::string_view ident, bool value);
  virtual double ReadFloat(std::string_view section, std::string_view ident, double defaultValue) const;
  virtual void WriteFloat(std::string_view section, std::string_view ident, double value);
  // Dates as YYYY-MM-DD, times as HH:MM:SS, date-times as both joined by a blank.
  virtual TDateTime ReadDate(std::string_view section, std::string_view ident, TDateTime defaultValue) const;
  virtual void WriteDate(std::string_view section, std::string_view ident, TDateTime value);
  virtual TDateTime ReadDateTime(std::string_view section, std::string_view ident, TDateTime defaultValue) const;
  virtual void WriteDateTime(std::string_view section, std::string_view ident, TDateTime value);
  virtual TDateTime ReadTime(std::string_view section, std::string_view ident, TDateTime defaultValue) const;
  virtual void WriteTime(std::string_view section, std::string_view ident, TDateTime value);
  // Bytes as upper-case hexadecimal pairs. Returns the number of bytes read (0 and an empty
  // Bytes when the key is missing or its text is not whole hexadecimal pairs).
  virtual size_t ReadBinaryStream(std::string_view section, std::string_view ident,
                                  std::vector<uint8_t>& bytes) const;
  virtual void WriteBinaryStream(std::string_view section, std::string_view ident,
                                 std::span<const uint8_t> bytes);

  // True when the section is present and holds a key that is not a comment.
  virtual bool SectionExists(std::string_view section) const;
  virtual bool ValueExists(std::string_view section, std::string_view ident) const;
  // Ident=Value lines of the section's non-comment keys, values as stored.
  virtual void ReadSection(std::string_view section, std::vector<std::string>& lines) const = 0;
  // The names of the sections that are not comments.
  virtual void ReadSections(std::vector<std::string>& names) const = 0;
  // One line per non-comment key: Ident=Value, or the Value alone when the Ident is empty.
  virtual void ReadSectionValues(std::string_view section, std::vector<std::string>& lines) const = 0;
  virtual void EraseSection(std::string_view section) = 0;
  virtual void DeleteKey(std::string_view section, std::string_view ident) = 0;
  virtual void UpdateFile() = 0;

  // The non-comment keys of a section as (Ident, Value) pairs. Unlike the Ident=Value lines of
  // ReadSection this stays unambiguous for idents that contain '='.
  std::vector<std::pair<std::string, std::string>> ReadSectionKeys(std::string_view section) const;

  const std::string& FileName() const { return FFileName; }
  bool EscapeLineFeeds() const { return FEscapeLineFeeds; }
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool value) { FCaseSensitive = value; }
  bool StripQuotes() const { return FStripQuotes; }
  void SetStripQuotes(bool value) { FStripQuotes = value; }
  const TOrvaIniFileSectionList& Sections() const { return FSectionList; }

 protected:
  // Replaces the sections by those read from Text (the rules at the top of this file).
  void ParseText(std::string_view text);
  // The whole file as text, lines ended by LF.
  std::string FormatText() const;

  std::string FFileName;
  TOrvaIniFileSectionList FSectionList;
  bool FEscapeLineFeeds = false;
  bool FCaseSensitive = false;
  bool FStripQuotes = false;
};

// The file is parsed when the object is created (when it exists) and written back after every
// change, unless CacheUpdates is set.
class TOrvaIniFile : public TOrvaCustomIniFile {
 public:
  explicit TOrvaIniFile(std::string fileName, bool escapeLineFeeds = false);
  // An object without a file: UpdateFile writes the text to Stream (not owned).
  explicit TOrvaIniFile(std::ostream& stream, bool escapeLineFeeds = false);
  // Writes pending changes when CacheUpdates is set; write errors are swallowed here, so callers
  // that must know call UpdateFile first.
  ~TOrvaIniFile() override;

  std::string ReadString(std::string_view section, std::string_view ident,
                         std::string_view defaultValue) const override;
  void WriteString(std::string_view section, std::string_view ident, std::string_view value) override;
  void ReadSection(std::string_view section, std::vector<std::string>& lines) const override;
  void ReadSections(std::vector<std::string>& names) const override;
  void ReadSectionValues(std::string_view section, std::vector<std::string>& lines) const override;
  void EraseSection(std::string_view section) override;
  void DeleteKey(std::string_view section, std::string_view ident) override;
  void UpdateFile() override;

  bool CacheUpdates() const { return FCacheUpdates; }
  // Switching caching off writes pending changes.
  void SetCacheUpdates(bool value);
  bool Dirty() const { return FDirty; }

 protected:
  void MaybeUpdateFile();

  std::ostream* FStream = nullptr;
  bool FCacheUpdates = false;
  bool FDirty = false;
};

// Changes are kept in memory and written by UpdateFile or when the object is destroyed.
class TOrvaMemIniFile : public TOrvaIniFile {
 public:
  explicit TOrvaMemIniFile(std::string fileName, bool escapeLineFeeds = false);
};

// Date and time conversions used by the ini files, exposed for tests.
std::string FormatIniDate(TDateTime value);
std::string FormatIniTime(TDateTime value);
std::string FormatIniDateTime(TDateTime value);
bool ParseIniDate(std::string_view text, TDateTime& value);
bool ParseIniTime(std::string_view text, TDateTime& value);
bool ParseIniDateTime(std::string_view text, TDateTime& value);

}  // namespace orva
