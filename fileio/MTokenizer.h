#pragma once
// The common base of the two readers of the own data format: a buffered scanner that reads a file
// or text lines through one fixed buffer that always ends at a line boundary, counts lines, splits
// the text into tokens under one of five modes, skips comments and quoted text, reads header
// texts, the format statement (checked against the vocabulary file) and taxon names with their
// group, species and population parts. Errors name the line they were found in.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/KeywordConsts.h"

namespace orva {

// What a reader needs of the progress window: its percent gauge and its Stop button. The reader
// moves the gauge about once per percent of its input and then lets the window handle its
// pending messages; a pressed Stop ends reading with "User aborted process...".
class IReadProgress {
 public:
  virtual ~IReadProgress() = default;
  virtual void SetGaugeVisible(bool visible) = 0;
  virtual void SetGaugePosition(int percent) = 0;  // 0..100
  virtual int GaugePosition() const = 0;
  virtual void ProcessMessages() = 0;
  virtual bool StopPressed() const = 0;
};

// The gauge and Stop button of a run-time progress window. A reader reports every percent, a
// few milliseconds apart on large files: the gauge is set at most once per repaint interval (a
// set repaints it at once) and the window's messages are handled at most once per
// KReadMessagesInterval, each on the window's clock; the percent itself is kept exactly.
inline constexpr std::chrono::milliseconds KReadMessagesInterval{40};
class TRuntimeProgress;
class TRuntimeReadProgress : public IReadProgress {
 public:
  explicit TRuntimeReadProgress(TRuntimeProgress& progress) : FProgress(progress) {}
  void SetGaugeVisible(bool) override {}  // the window's gauge is always shown
  void SetGaugePosition(int percent) override;
  int GaugePosition() const override;
  void ProcessMessages() override;
  bool StopPressed() const override;

 private:
  TRuntimeProgress& FProgress;
  int FPercent = -1;  // below zero: the gauge's own position
  bool FShown = false, FProcessed = false;
  std::chrono::steady_clock::time_point FLastShown, FLastProcessed;
};

// Token kinds besides the nine single characters ! " # ; = [ ] { }.
inline constexpr char tkEnd = 0;   // end of input (or a character the mode does not accept)
inline constexpr char tkWord = 1;

enum TTokenMode : unsigned char { tmWord, tmIdentifier, tmNumber, tmChar, tmName };

class TTokenizer {
 public:
  static constexpr std::int64_t kBufferSize = 100000;
  // The vocabulary file's private relative name.
  static constexpr const char* kKeywordsFile = "Private\\Ini\\MKeywords.ini";

  TTokenizer();
  virtual ~TTokenizer();
  TTokenizer(const TTokenizer&) = delete;
  TTokenizer& operator=(const TTokenizer&) = delete;

  // Loads the vocabulary (key=type lines) from a file, or from text such as the built-in resource.
  void SetKeywordsFile(const std::string& fileName);
  void SetKeywordsText(std::string_view text);
  // The built-in vocabulary, read without touching the private folder (runner, benchmarks).
  void UseBuiltInKeywords();
  // The vocabulary file of the private folder (written from the built-in one when missing).
  static std::string DefaultKeywordsFile();

  // The source: a file, or lines held in memory (each ended by a line feed).
  void SetFileName(const std::string& fileName);
  void LoadFromStrings(const std::vector<std::string>& lines);
  // For text converted from a user's file: the user's line (from 1) of each source line, so
  // errors name the line the user can find. Without it, lines are counted in the source.
  void SetUserLines(std::vector<int> userLines) { FUserLines = std::move(userLines); }
  // Gauge and Stop button of a progress window (not owned; may be null).
  void SetProgressBar(IReadProgress* progress);
  void SetStopButton(IReadProgress* progress);

  void ResetBuffer();
  char NextToken();
  std::string TokenString() const;
  bool TokenSymbolIs(std::string_view s) const;
  void CheckTokenSymbol(std::string_view s);
  double TokenFloat() const;
  // Only "-", "." and digits.
  static bool IsNumber(std::string_view s);
  // Raw text up to Terminator (nested for "]") into Text(), trimmed.
  char ReadUntil(char terminator);

  void ReadOtuName();
  // The two halves of ReadOtuName: the raw name token (valid until the next token is read), and
  // the name fields set from it.
  std::string_view ReadOtuNameToken();
  void SetOtuNameFromToken(std::string_view token);
  // Whether a name read after "#" is all of Text, one token without group braces.
  static bool IsPlainNameToken(std::string_view text);
  void ReadFormat();
  void ReadFormatItem(std::string& name, std::string& value);
  bool IsKeyword(std::string_view name) const;
  bool IsValidValue(std::string_view name, std::string_view value) const;

  // A parser error: Msg + " (in line N)", help context 4525.
  [[noreturn]] void Error(const std::string& msg) const;
  // A plain error without the line.
  [[noreturn]] static void RaiseError(const std::string& msg);

  int GetErrorLine() const { return UserLine(FSourceLine) - 1; }
  int GetErrorColumn() const;

  std::string GetOtuName(int i) const { return NameAt(FOtuNames, i); }
  std::string GetGroupName(int i) const { return NameAt(FGroupNames, i); }
  std::string GetSpeciesName(int i) const { return NameAt(FSpeciesNames, i); }
  std::string GetPopName(int i) const { return NameAt(FPopNames, i); }
  bool GetIsOutgroup(int i) const;

  const std::string& FileName() const { return FFileName; }
  const std::string& Title() const { return FTitle; }
  const std::string& Description() const { return FDescription; }
  TSnTokenCode DataType() const { return FDataType; }
  void SetDataType(TSnTokenCode v) { FDataType = v; }
  TSnTokenCode DataFormat() const { return FDataFormat; }
  void SetDataFormat(TSnTokenCode v) { FDataFormat = v; }
  char MissingSym() const { return FMissingSym; }
  void SetMissingSym(char c) { FMissingSym = c; }
  char IdenticalSym() const { return FIdenticalSym; }
  void SetIdenticalSym(char c) { FIdenticalSym = c; }
  char GapSym() const { return FGapSym; }
  void SetGapSym(char c) { FGapSym = c; }
  bool FormatRead() const { return FFormatRead; }
  int NoOfOtus() const { return FNoOfOtus; }
  void SetNoOfOtus(int n) { FNoOfOtus = n; }
  const std::vector<std::string>& Info() const { return FInfo; }
  const std::string& Text() const { return FText; }
  // The current token's kind.
  char Token() const { return FToken; }

 protected:
  // Called for every item of the format statement (and of the readers' data commands), and
  // after the statement's ";".
  virtual void OnFormatItem(const std::string& /*name*/, const std::string& /*value*/) {}
  virtual void OnFormatDone() {}

  // The header from the start of the source: "#", the header word and the header commands.
  // Returns true when it ended at a "!" word other than Title, Description or Format; that word
  // is then the pushed-back token.
  bool ReadHeaderCommands();
  // NextToken, then past any comments and quoted texts.
  char NextTokenSkipping();
  // Skips comments and quoted texts starting at the current token.
  char SkipCommentsAndQuotes();
  void PushBack() { FTokenSaved = true; }
  // Raw text of the rest of the line (the line feed is left unread).
  void ReadUntilLineEnd();

  // Low-level access for readers that scan characters themselves.
  int PeekChar();            // refills the buffer at its end; 0 at the end of input
  int NextChar();            // consumes one character; 0 at the end of input
  void CountProgress(std::int64_t bytes);
  // Hands the source's text from the start of the current token to the end of the input to Take
  // in pieces (the text the scanner holds, then pieces of PieceBytes), as the scanner would go on
  // to read it, until Take answers false; the scanner's place is left as it is. For readers that
  // scan a large block in one pass.
  void PeekTextFromToken(std::size_t pieceBytes, const std::function<bool(std::string_view piece)>& take);
  IReadProgress* Progress() const { return FProgress; }
  std::int64_t FileSize() const { return FFileSize; }

  std::vector<char> FBuffer;
  std::size_t FBufPtr = 0;      // end of the bytes read into the buffer
  std::size_t FSourcePtr = 0;   // just after the current token
  std::size_t FSourceEnd = 0;   // end of the complete lines held; a 0 byte is stored there
  std::size_t FTokenPtr = 0;
  std::size_t FCurPtr = 0;
  std::size_t FLineStartPtr = 0;
  char FSaveChar = 0;
  int FSourceLine = 1;
  std::vector<int> FUserLines;
  std::streamoff FStreamStart = 0;
  // The user's line of source line Line (both from 1).
  int UserLine(int line) const {
    if (FUserLines.empty() || line < 1) return line;
    return FUserLines[static_cast<std::size_t>(std::min<int>(line, static_cast<int>(FUserLines.size())) - 1)];
  }
  char FToken = tkEnd;
  TTokenMode FMode = tmWord;
  bool FOneCharWords = false;
  int FMaxWordLength = -1;
  bool FTokenSaved = false;

  bool FIsOutgroup = false;
  std::string FOtuName, FGroupName, FSpeciesName, FPopName;
  std::string FText;
  std::string FFileName;
  std::string FTitle = "Untitled";
  std::string FDescription;
  char FMissingSym = '?';
  char FIdenticalSym = 0;
  char FGapSym = 0;
  bool FFormatRead = false;
  TSnTokenCode FDataType = snNoToken;
  TSnTokenCode FDataFormat = snNoToken;
  int FNoOfOtus = 0;
  std::vector<std::string> FInfo;
  std::vector<std::string> FOtuNames, FGroupNames, FSpeciesNames, FPopNames;
  std::vector<bool> FOutgroupFlags;

 private:
  struct TVocabularyEntry {
    std::string Key;
    std::string Type;       // as written
    std::string LowerType;  // for comparisons
  };
  void ReadBuffer();
  bool AtEndOfInput() const;
  void OpenSource(std::unique_ptr<std::istream> stream, std::int64_t size, const std::string& infoName);
  const TVocabularyEntry* FindKeyword(std::string_view name) const;
  void ParseOtuName(const std::string& token);
  static std::string NameAt(const std::vector<std::string>& list, int i);

  std::unique_ptr<std::istream> FStream;
  std::int64_t FOrigin = 0;      // stream offset of the buffer's first byte
  std::int64_t FStreamPos = 0;   // bytes taken from the stream
  std::int64_t FFileSize = -1;
  std::int64_t FBytesPerPercent = 1;
  std::int64_t FProgressCount = 0;
  IReadProgress* FProgress = nullptr;
  IReadProgress* FStopButton = nullptr;
  std::vector<TVocabularyEntry> FKeywords;
  std::unordered_map<std::string, std::size_t> FKeywordIndex;  // lower-case key -> first line
};

}  // namespace orva
