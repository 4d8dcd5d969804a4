#pragma once
// A format-neutral tokenizer: reads a text file in fixed-size chunks and cuts it into tokens, each
// with the line and column where it begins and a base type. The caller gives the set of
// delimiter characters; whitespace (TAB, LF, CR, space) only separates tokens.

#include <bitset>
#include <cstdint>
#include <fstream>
#include <string>

namespace orva {

enum TTokenBaseType : unsigned char { btInteger, btReal, btString, btDelimiter, btUnknown };

std::string TokenBaseTypeName(TTokenBaseType t);
// The base type of a token's text (never btDelimiter).
TTokenBaseType ClassifyTokenText(const std::string& text);

class TTokenBase {
 public:
  virtual ~TTokenBase() = default;
  virtual std::string ToString() const;

  void Clear();
  void Assign(const TTokenBase& source);
  std::string BaseTypeName() const { return TokenBaseTypeName(BaseType); }
  int EndColumn() const { return Column + static_cast<int>(Text.size()); }

  std::int32_t Row = -1;
  std::int32_t Column = -1;
  std::string Text;
  TTokenBaseType BaseType = btUnknown;
};

using TDelimiterSet = std::bitset<256>;

// A line break (CR or LF) starts a new line unless it is the partner of the break just passed (CR
// LF or LF CR), which LastBreak holds and which any other character clears.
inline bool StartsNewLine(char lineBreak, char& lastBreak) {
  if (lastBreak != 0 && lastBreak != lineBreak) {
    lastBreak = 0;
    return false;
  }
  lastBreak = lineBreak;
  return true;
}

class TGTokenizer {
 public:
  static constexpr int kChunkSize = 1023;

  // Opens the file; a file that cannot be opened raises EOrvaError naming it.
  TGTokenizer(const std::string& fileName, const TDelimiterSet& delimiters);
  TGTokenizer(const TGTokenizer&) = delete;
  TGTokenizer& operator=(const TGTokenizer&) = delete;

  // Reads the next token into Token (which the caller owns).
  void NextToken(TTokenBase& token);
  bool HasMore() const { return FHasMore; }

  // The next byte to examine (its offset in the text after any byte-order mark) with the line
  // and column there and the line-break character just passed: a reader that scans a stretch of
  // the text itself takes the place from here and hands back where it stopped.
  struct TPlace {
    std::int64_t Offset = 0;
    std::int32_t Row = 1;
    std::int32_t Column = 1;
    char LastBreak = 0;
  };
  TPlace Place() const;
  // Carries on at Place as if every byte before it had been read here; the chunks stay where
  // they would have been, so the tokens after it are the same as those of a reading throughout.
  void ResumeAt(const TPlace& place);

 private:
  bool LoadChunk();
  bool EnsureData();
  bool AtEnd() const;
  void ApplyLineBreak(char c);

  std::string FFileName;
  std::ifstream FStream;
  TDelimiterSet FDelimiters;
  char FBuffer[kChunkSize + 1] = {};
  int FCursor = 0;
  int FChunkEnd = -1;
  bool FLoaded = false;
  char FLastBreak = 0;  // the line-break character just passed, so CR LF counts once
  std::int32_t FRow = 1;
  std::int32_t FColumn = 1;
  bool FHasMore = true;
  std::int64_t FBytesRead = 0;
  std::int64_t FFileSize = 0;
  std::streamoff FTextStart = 0;  // the stream's place of the text's first byte
};

}  // namespace orva
