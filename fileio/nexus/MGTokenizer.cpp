/*
 * Cuts a text file into tokens while holding one chunk of it in memory. NextToken skips blanks,
 * then gathers a word or a single delimiter, and EnsureData loads the next chunk whenever the
 * cursor has passed the current one, so a word may span chunks. Row, column and the last line
 * break advance with the cursor and must stay in step with it. Place and ResumeAt save and restore
 * exactly that state.
 */
#include "fileio/nexus/MGTokenizer.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "core/EOrvaError.h"
#include "core/MStringUtils.h"
#include "core/MTextFile.h"

namespace orva {

namespace {

bool IsBlankByte(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

bool HasDigit(const std::string& s) {
  for (char c : s)
    if (c >= '0' && c <= '9') return true;
  return false;
}

}  // namespace

std::string TokenBaseTypeName(TTokenBaseType t) {
  switch (t) {
    case btInteger: return "Integer";
    case btReal: return "Real";
    case btString: return "String";
    case btDelimiter: return "Delimiter";
    default: return "Unknown";
  }
}

TTokenBaseType ClassifyTokenText(const std::string& text) {
  const bool blank = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
  // The blank test comes first and is true for empty text, which keeps front() and back() off an
  // empty string. A point at either end makes a string: ".5" and "5." are not numbers.
  if (blank || text.front() == '.' || text.back() == '.') return btString;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  std::int32_t i = 0;
  auto ri = std::from_chars(first, last, i);
  if (ri.ec == std::errc() && ri.ptr == last) return btInteger;
  // Words such as "inf" or "nan" are names, not numbers.
  if (!HasDigit(text)) return btString;
  double d = 0;
  auto rd = std::from_chars(first, last, d);
  // Integers too large for 32 bits end up here, so "3000000000" is btReal. "12a" leaves a
  // character unread and becomes a string.
  if (rd.ec == std::errc() && rd.ptr == last) return btReal;
  return btString;
}

std::string TTokenBase::ToString() const {
  char head[96];
  std::snprintf(head, sizeof head, "Row: %-7d Col: %-7d Type: %-10s Pattern: ", Row, Column,
                BaseTypeName().c_str());
  return head + Text;
}

void TTokenBase::Clear() {
  Row = 0;
  Column = 0;
  Text.clear();
  BaseType = btUnknown;
}

void TTokenBase::Assign(const TTokenBase& source) {
  Row = source.Row;
  Column = source.Column;
  Text = source.Text;
  BaseType = source.BaseType;
}

TGTokenizer::TGTokenizer(const std::string& fileName, const TDelimiterSet& delimiters)
    : FFileName(fileName), FDelimiters(delimiters) {
  if (!OpenTextFile(FStream, fileName)) throw EOrvaError("Cannot open file \"" + fileName + "\"");
  FFileSize = TextFileSize(fileName);
  // Taken before the first read, as ResumeAt seeks relative to it.
  FTextStart = FStream.tellg();
}

TGTokenizer::TPlace TGTokenizer::Place() const {
  TPlace p;
  // Start of the current chunk plus the cursor. With two full chunks read and the cursor at 10:
  // 2046 - 1023 + 10 = 1033.
  p.Offset = FLoaded ? FBytesRead - (FChunkEnd + 1) + FCursor : 0;
  p.Row = FRow;
  p.Column = FColumn;
  p.LastBreak = FLastBreak;
  return p;
}

void TGTokenizer::ResumeAt(const TPlace& place) {
  // Rounds down to a chunk boundary: offset 1033 gives chunk start 1023 and cursor 10.
  const std::int64_t chunkStart = place.Offset / kChunkSize * kChunkSize;
  // A short read at the end of the file leaves the stream failed, and seekg would then do nothing.
  FStream.clear();
  FStream.seekg(FTextStart + static_cast<std::streamoff>(chunkStart));
  FBytesRead = chunkStart;
  FHasMore = true;
  LoadChunk();
  // Only after LoadChunk, which resets the cursor to 0.
  FCursor = static_cast<int>(place.Offset - chunkStart);
  FRow = place.Row;
  FColumn = place.Column;
  FLastBreak = place.LastBreak;
}

bool TGTokenizer::LoadChunk() {
  FLoaded = true;
  FCursor = 0;
  FChunkEnd = -1;
  FBuffer[0] = 0;
  if (!FStream) {
    FHasMore = false;
    return false;
  }
  FStream.read(FBuffer, kChunkSize);
  const auto count = static_cast<int>(FStream.gcount());
  FBuffer[count] = 0;
  FChunkEnd = count - 1;
  FBytesRead += count;
  if (count <= 0) FHasMore = false;
  return count > 0;
}

bool TGTokenizer::EnsureData() {
  if (!FLoaded || FCursor > FChunkEnd) return LoadChunk();
  return true;
}

bool TGTokenizer::AtEnd() const {
  // The buffer can only show that nothing but blanks remains once the whole file has been read.
  if (FBytesRead < FFileSize) return false;
  for (int i = FCursor; i <= FChunkEnd; ++i)
    if (!IsBlankByte(FBuffer[i])) return false;
  return true;
}

void TGTokenizer::ApplyLineBreak(char c) {
  if (c == '\n' || c == '\r') {
    if (StartsNewLine(c, FLastBreak)) {
      ++FRow;
      FColumn = 1;
    }
    return;
  }
  FLastBreak = 0;
  ++FColumn;
}

void TGTokenizer::NextToken(TTokenBase& token) {
  token.Clear();
  TTokenBase current;
  current.Clear();
  bool delimiter = false;
  if (EnsureData()) {
    bool data = true;
    while (data && IsBlankByte(FBuffer[FCursor])) {
      ApplyLineBreak(FBuffer[FCursor]);
      ++FCursor;
      data = EnsureData();
    }
    if (data) {
      current.Row = FRow;
      current.Column = FColumn;
      while (true) {
        const char c = FBuffer[FCursor];
        // Tested before the delimiters, so a blank in the delimiter set never becomes a token. The
        // blank that ends a word is consumed with it.
        if (IsBlankByte(c)) {
          ApplyLineBreak(c);
          ++FCursor;
          break;
        }
        if (FDelimiters.test(static_cast<unsigned char>(c))) {
          // A delimiter is a token only when no text precedes it; otherwise it stays for the next
          // call. With '=' as delimiter, "A=5" gives "A", "=" and "5".
          if (current.Text.empty()) {
            current.Text = std::string(1, c);
            delimiter = true;
            FLastBreak = 0;
            ++FColumn;
            ++FCursor;
          }
          break;
        }
        // The run of the chunk's characters up to the next blank or delimiter, at once.
        int end = FCursor + 1;
        while (end <= FChunkEnd && !IsBlankByte(FBuffer[end]) &&
               !FDelimiters.test(static_cast<unsigned char>(FBuffer[end])))
          ++end;
        current.Text.append(FBuffer + FCursor, static_cast<size_t>(end - FCursor));
        FLastBreak = 0;
        FColumn += end - FCursor;
        FCursor = end;
        // Clears HasMore along with the last word, even if blanks follow. After a final delimiter
        // HasMore stays true, and the next call returns empty text at row 0, column 0.
        if (AtEnd()) {
          FHasMore = false;
          break;
        }
        if (!EnsureData()) break;
      }
    } else {
      FHasMore = false;
    }
  } else {
    FHasMore = false;
  }
  current.BaseType = delimiter ? btDelimiter : ClassifyTokenText(current.Text);
  token.Row = current.Row;
  token.Column = current.Column;
  token.Text = std::move(current.Text);
  token.BaseType = current.BaseType;
}

}  // namespace orva
