/*
 * Cuts a text, from a file or a list of strings, into tokens and reads the header, format
 * statement and taxon names built from them. The text passes through one buffer that is cut after
 * a line feed and closed by a 0 byte; PeekChar and NextChar refill it and NextToken marks a token
 * between FTokenPtr and FSourcePtr. FMode decides which characters form the next token, so methods
 * that change it set it before reading and put tmWord back afterwards. Opening a source rewinds to
 * its start, and the keywords must be loaded before a format statement is read.
 */
#include "fileio/MTokenizer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/EOrvaError.h"
#include "core/MErrorMessages.h"
#include "core/MNumberFormat.h"
#include "core/MPrivateFolder.h"
#include "core/MResources.h"
#include "core/MRuntimeProgress.h"
#include "core/MStringUtils.h"
#include "core/MTextCompare.h"
#include "core/MTextFile.h"

namespace orva {

namespace {

bool IsLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
// These characters are tokens by themselves in each mode, and their token kind is the character.
bool IsSingleCharToken(int c) {
  switch (c) {
    case '!': case '"': case '#': case ';': case '=': case '[': case ']': case '{': case '}':
      return true;
    default:
      return false;
  }
}
// An underscore is not among these: in tmWord the text a_b gives three tokens, a, _ and b, while
// tmName keeps it as one.
bool IsWordStart(int c) { return c == '-' || c == '.' || IsDigit(c) || IsLetter(c); }
bool IsNumberStart(int c) { return c == '+' || c == '-' || c == '.' || IsDigit(c); }
// Bytes from 0x80 up are letters of a name (UTF-8 or Latin-1): a taxon name is the user's data.
bool IsNameLetter(int c) { return IsLetter(c) || (c >= 0x80 && c <= 0xFF); }
bool IsNameStart(int c) { return IsNumberStart(c) || IsNameLetter(c); }
// Characters that continue a taxon name.
const std::array<bool, 256> kNameChars = [] {
  // A table, because a lookup is made for each character of each name.
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = IsNameLetter(c) || IsDigit(c);
  for (const char* p = "()*+-./:\\_{|}"; *p != 0; ++p) t[static_cast<unsigned char>(*p)] = true;
  return t;
}();
// The cast lets a plain char from 0x80 up, negative where char is signed, index the table too.
bool IsNameChar(int c) { return kNameChars[static_cast<unsigned char>(c)]; }

// To be called right after the failed open, while errno still holds its reason.
[[noreturn]] void CannotOpen(const std::string& fileName) {
  throw EOrvaError("Cannot open file \"" + fileName + "\". " + std::strerror(errno), 0, "EFOpenError");
}

}  // namespace


void TRuntimeReadProgress::SetGaugePosition(int percent) {
  // The exact percent is kept even when the repaint is skipped, because CountProgress adds its
  // steps to GaugePosition; otherwise the skipped steps would be lost. The first call and 100
  // percent are always painted.
  FPercent = percent;
  const auto now = FProgress.Now();
  if (FShown && percent < 100 && now - FLastShown < KProgressRepaintInterval) return;
  FProgress.GetProgressBar().SetPosition(percent);
  FShown = true;
  FLastShown = now;
}

int TRuntimeReadProgress::GaugePosition() const {
  // A negative FPercent means no position was set through this object, so the bar's own is taken.
  return FPercent >= 0 ? FPercent : FProgress.GetProgressBar().Position();
}

void TRuntimeReadProgress::ProcessMessages() {
  const auto now = FProgress.Now();
  // Timed apart from the repaints, since a stop request is to be noticed at its own pace.
  if (FProcessed && now - FLastProcessed < KReadMessagesInterval) return;
  FProgress.ProcessMessages();
  FProcessed = true;
  FLastProcessed = now;
}
bool TRuntimeReadProgress::StopPressed() const { return FProgress.GetStopExecution(); }

// The extra byte holds the closing 0 when the text fills the buffer to its last place.
TTokenizer::TTokenizer() : FBuffer(kBufferSize + 1, 0) {}

TTokenizer::~TTokenizer() = default;

// --- vocabulary ---

void TTokenizer::SetKeywordsText(std::string_view text) {
  FKeywords.clear();
  FKeywordIndex.clear();
  for (const std::string& line : SplitLines(text)) {
    const size_t eq = line.find('=');
    // Lines without an equal sign, or with nothing before it, are passed over and need no comment
    // mark.
    if (eq == std::string::npos) continue;
    TVocabularyEntry e{Trim(std::string_view(line).substr(0, eq)),
                       Trim(std::string_view(line).substr(eq + 1)), {}};
    if (e.Key.empty()) continue;
    e.LowerType = LowerAscii(e.Type);
    // The index holds positions, not pointers, because FKeywords moves its entries as it grows.
    FKeywordIndex.emplace(LowerAscii(e.Key), FKeywords.size());
    FKeywords.push_back(std::move(e));
  }
}

void TTokenizer::SetKeywordsFile(const std::string& fileName) {
  std::string text;
  if (!ReadTextFile(fileName, text)) CannotOpen(fileName);
  SetKeywordsText(text);
  // OpenSource empties FInfo, so this entry lasts only when the source was opened first.
  FInfo.push_back("Keywords=" + fileName);
}

void TTokenizer::UseBuiltInKeywords() {
  const TEmbeddedResource* r = FindEmbeddedResource(kKeywordsFile);
  if (r == nullptr) throw EOrvaError("A needed application resource is missing (" + std::string(kKeywordsFile) + ")");
  SetKeywordsText(r->Data);
}

std::string TTokenizer::DefaultKeywordsFile() { return GetPrivateFile(kKeywordsFile, true); }

const TTokenizer::TVocabularyEntry* TTokenizer::FindKeyword(std::string_view name) const {
  auto it = FKeywordIndex.find(LowerAscii(name));
  return it == FKeywordIndex.end() ? nullptr : &FKeywords[it->second];
}

bool TTokenizer::IsKeyword(std::string_view name) const { return FindKeyword(name) != nullptr; }

// An unknown name has no valid value. A type other than the four named ones is itself the list of
// choices, with a comma before and after each: for the type ",yes,maybe," the value Maybe is
// looked up as ",maybe,".
bool TTokenizer::IsValidValue(std::string_view name, std::string_view value) const {
  const TVocabularyEntry* e = FindKeyword(name);
  if (e == nullptr) return false;
  if (e->LowerType == "int") {
    int v;
    return TryStrToInt(value, v);
  }
  // Counted in bytes, so a character that takes several bytes in UTF-8 is refused.
  if (e->LowerType == "char") return value.size() == 1;
  if (e->LowerType == "name") return !value.empty();
  if (e->LowerType == "bool") return SameText(value, "yes") || SameText(value, "no");
  return e->LowerType.find("," + LowerAscii(value) + ",") != std::string::npos;
}

// --- sources and the buffer ---

void TTokenizer::OpenSource(std::unique_ptr<std::istream> stream, std::int64_t size,
                            const std::string& infoName) {
  FStream = std::move(stream);
  // A file opened past its byte-order mark starts there, also when the buffer is reset.
  const std::streamoff start = FStream ? static_cast<std::streamoff>(FStream->tellg()) : 0;
  // A failed tellg gives -1, which becomes 0 here.
  FStreamStart = start > 0 ? start : 0;
  FFileSize = size;
  // The added 1 keeps the divisor above zero for texts under 100 bytes; 250 bytes give 3 bytes a
  // percent.
  FBytesPerPercent = size / 100 + 1;
  FInfo.clear();
  FInfo.push_back("Filename=" + infoName);
  ResetBuffer();
}

void TTokenizer::SetFileName(const std::string& fileName) {
  auto in = std::make_unique<std::ifstream>();
  if (!OpenTextFile(*in, fileName)) CannotOpen(fileName);
  // The old stream is dropped only after the new file has opened, so a failed open leaves the
  // current source usable.
  FStream.reset();
  FFileName = fileName;
  OpenSource(std::move(in), TextFileSize(fileName), fileName);
}

void TTokenizer::LoadFromStrings(const std::vector<std::string>& lines) {
  std::string text;
  size_t total = 0;
  for (const std::string& l : lines) total += l.size() + 1;
  text.reserve(total);
  for (const std::string& l : lines) {
    text += l;
    text += '\n';
  }
  // Taken before the call, because the text is moved away in its argument list.
  const auto size = static_cast<std::int64_t>(text.size());
  FFileName.clear();
  OpenSource(std::make_unique<std::istringstream>(std::move(text)), size, "none");
}

void TTokenizer::SetProgressBar(IReadProgress* progress) {
  FProgress = progress;
  if (FProgress != nullptr) FProgress->SetGaugePosition(0);
}

void TTokenizer::SetStopButton(IReadProgress* progress) { FStopButton = progress; }

void TTokenizer::ResetBuffer() {
  FBuffer[0] = 0;
  // With all places and FSaveChar at zero, the step in ReadBuffer that puts the saved byte back
  // has nothing to disturb.
  FBufPtr = FSourcePtr = FSourceEnd = FTokenPtr = FCurPtr = FLineStartPtr = 0;
  FSaveChar = 0;
  FOrigin = 0;
  FSourceLine = 1;
  FProgressCount = 0;
  FTokenSaved = false;
  FToken = tkEnd;
  if (FStream) {
    // A stream that has met its end refuses to seek until its flags are cleared. FStreamPos counts
    // from FStreamStart, not from the file's first byte.
    FStream->clear();
    FStream->seekg(FStreamStart, std::ios::beg);
    FStreamPos = 0;
    ReadBuffer();
  }
}

bool TTokenizer::AtEndOfInput() const {
  // Both are needed: the stream may be used up while an unread tail still lies behind the cut,
  // between FSourceEnd and FBufPtr.
  return FStreamPos >= FFileSize && FSourceEnd == FBufPtr;
}

// Keeps the unread bytes from FCurPtr on, fills the rest of the buffer and cuts it after its last
// line feed, so a token never runs over the end of the buffer.
void TTokenizer::ReadBuffer() {
  // With 100 bytes in the buffer, the cut at 90 and FCurPtr there, the 10 bytes behind the cut
  // move to the front, FOrigin grows by 90 and reading goes on at byte 10.
  const size_t keep = FCurPtr;
  FOrigin += static_cast<std::int64_t>(keep);
  // The closing 0 stands on a byte of the tail, which must be whole again before it is moved.
  FBuffer[FSourceEnd] = FSaveChar;
  const size_t rest = FBufPtr - keep;
  if (rest > 0 && keep > 0) std::memmove(FBuffer.data(), FBuffer.data() + keep, rest);
  FBufPtr = rest;
  // Places before the kept part no longer exist in the buffer and fall back to 0.
  FTokenPtr = FTokenPtr >= keep ? FTokenPtr - keep : 0;
  FLineStartPtr = FLineStartPtr >= keep ? FLineStartPtr - keep : 0;
  if (FStream && FStreamPos < FFileSize) {
    FStream->read(FBuffer.data() + FBufPtr, static_cast<std::streamsize>(kBufferSize - FBufPtr));
    const auto got = static_cast<std::int64_t>(FStream->gcount());
    FBufPtr += static_cast<size_t>(got);
    FStreamPos += got;
    // Without lowering the size, AtEndOfInput would stay false and PeekChar would refill for ever.
    if (FBufPtr < static_cast<size_t>(kBufferSize) && FStreamPos < FFileSize) FFileSize = FStreamPos;  // shrank
  }
  FSourcePtr = FCurPtr = 0;
  FSourceEnd = FBufPtr;
  // Only a full buffer is cut. One that is not full ends with the text, whose last line may lack
  // its line feed.
  if (FBufPtr == static_cast<size_t>(kBufferSize)) {
    size_t end = FBufPtr;
    while (end > 0 && FBuffer[end - 1] != '\n') --end;
    if (end == 0) {
      // The buffer is closed properly before the error leaves, so later peeks still meet a 0.
      FSaveChar = 0;
      FBuffer[FSourceEnd] = 0;
      Error("Line Too Long");
    }
    FSourceEnd = end;
  }
  FSaveChar = FBuffer[FSourceEnd];
  FBuffer[FSourceEnd] = 0;
}

// Returns 0 only at the end of the input. A 0 found at FSourceEnd is the closing byte and leads to
// a refill, after which the loop looks again.
int TTokenizer::PeekChar() {
  for (;;) {
    const auto c = static_cast<unsigned char>(FBuffer[FCurPtr]);
    if (c != 0) return c;
    if (FCurPtr < FSourceEnd) return ' ';  // a 0 byte inside the text counts as a blank
    if (AtEndOfInput()) return 0;
    ReadBuffer();
  }
}

// Line count, line start and progress are kept here, so text must be passed over with this method
// and not by moving FCurPtr.
int TTokenizer::NextChar() {
  const int c = PeekChar();
  if (c == 0) return 0;
  ++FCurPtr;
  if (c == '\n') {
    ++FSourceLine;
    FLineStartPtr = FCurPtr;
  }
  if (FProgress != nullptr || FStopButton != nullptr) CountProgress(1);
  return c;
}

void TTokenizer::CountProgress(std::int64_t bytes) {
  if (FProgress == nullptr && FStopButton == nullptr) return;
  FProgressCount += bytes;
  if (FProgressCount <= FBytesPerPercent) return;
  // At 3 bytes a percent, a count of 10 gives three steps and leaves 1 for the next call.
  const std::int64_t steps = FProgressCount / FBytesPerPercent;
  FProgressCount %= FBytesPerPercent;
  if (FProgress != nullptr) {
    FProgress->SetGaugePosition(static_cast<int>(std::min<std::int64_t>(100, FProgress->GaugePosition() + steps)));
    FProgress->ProcessMessages();
  } else {
    FStopButton->ProcessMessages();
  }
  // Asked after the messages were processed, so a press handled among them takes effect at once.
  // The raise leaves through whichever method was reading.
  if (FStopButton != nullptr && FStopButton->StopPressed()) throw EOrvaError("User aborted process...");
}

// Shows the text from the current token on without moving the tokenizer. The first piece is all
// that the buffer holds, whatever its size; the following ones come straight from the stream, at
// most pieceBytes each, until take returns false.
void TTokenizer::PeekTextFromToken(std::size_t pieceBytes, const std::function<bool(std::string_view piece)>& take) {
  std::string piece(FBuffer.data() + FTokenPtr, FBufPtr - FTokenPtr);
  // The copy has the closing 0 where a byte of the text belongs. When the cut is at FBufPtr no
  // byte was displaced.
  if (FSourceEnd >= FTokenPtr && FSourceEnd < FBufPtr) piece[FSourceEnd - FTokenPtr] = FSaveChar;
  if (!take(piece) || !FStream) return;
  std::int64_t unread = FFileSize - FStreamPos;
  if (unread <= 0) return;
  const std::streampos here = FStream->tellg();
  // At least one byte, or a pieceBytes of 0 would read nothing and end the loop early.
  piece.resize(static_cast<std::size_t>(std::min<std::int64_t>(unread, static_cast<std::int64_t>(std::max<std::size_t>(pieceBytes, 1)))));
  for (bool more = true; more && unread > 0;) {
    FStream->read(piece.data(), static_cast<std::streamsize>(std::min<std::int64_t>(unread, static_cast<std::int64_t>(piece.size()))));
    const auto got = static_cast<std::int64_t>(FStream->gcount());
    if (got <= 0) break;
    unread -= got;
    more = take(std::string_view(piece.data(), static_cast<std::size_t>(got)));
  }
  // ReadBuffer goes on from the old position, so the stream must be back there with its flags
  // cleared.
  FStream->clear();
  FStream->seekg(here);
}

int TTokenizer::GetErrorColumn() const {
  // Counted in bytes from 0 to the end of the last token; 0 when reading has already gone on to a
  // later line.
  return static_cast<int>(FSourcePtr >= FLineStartPtr ? FSourcePtr - FLineStartPtr : 0);
}

// --- tokens ---

char TTokenizer::NextToken() {
  // A token put back is returned as it was cut, even if FMode has changed since.
  if (FTokenSaved) {
    FTokenSaved = false;
    return FToken;
  }
  FCurPtr = FSourcePtr;
  // Blanks go through NextChar too, so that line feeds among them are counted.
  for (int c = PeekChar(); c != 0 && c <= ' '; c = PeekChar()) NextChar();
  FTokenPtr = FCurPtr;
  const int ch = NextChar();
  const bool oneChar = FOneCharWords && FMaxWordLength == 1;
  char kind = tkWord;
  // Continuation characters are peeked without refilling: the buffer ends at a line feed.
  auto peek = [this] { return static_cast<unsigned char>(FBuffer[FCurPtr]); };
  if (ch == 0) {
    kind = tkEnd;
  } else if (IsSingleCharToken(ch)) {
    kind = static_cast<char>(ch);
  } else {
    switch (FMode) {
      case tmWord:
        // A character outside the word set is a tkWord of its own.
        if (IsWordStart(ch) && !oneChar)
          while (IsWordStart(peek())) NextChar();
        break;
      case tmIdentifier:
        if (!IsLetter(ch)) {
          // Here tkEnd means that the character does not fit the mode, not that the text is over;
          // the character has been consumed all the same.
          kind = tkEnd;
        } else if (!oneChar) {
          while (IsLetter(peek()) || IsDigit(peek())) NextChar();
        }
        break;
      case tmNumber:
        // A sign counts only in front, and an exponent is not taken: -1.5e3 gives -1.5 and leaves
        // e3. A lone question mark passes as a number token.
        if (IsNumberStart(ch)) {
          while (peek() == '.' || IsDigit(peek())) NextChar();
        } else if (ch != '?') {
          kind = tkEnd;
        }
        break;
      case tmChar:
        break;
      case tmName:
        if (IsNameStart(ch))
          while (IsNameChar(peek())) NextChar();
        break;
    }
  }
  FToken = kind;
  // Both the end of this token and the place where the next search starts.
  FSourcePtr = FCurPtr;
  return kind;
}

std::string TTokenizer::TokenString() const {
  return std::string(FBuffer.data() + FTokenPtr, FSourcePtr - FTokenPtr);
}

bool TTokenizer::TokenSymbolIs(std::string_view s) const {
  return SameText(std::string_view(FBuffer.data() + FTokenPtr, FSourcePtr - FTokenPtr), s);
}

void TTokenizer::CheckTokenSymbol(std::string_view s) {
  if (!TokenSymbolIs(s)) Error("Symbol Expected");
}

double TTokenizer::TokenFloat() const {
  double v = 0;
  if (!TryStrToFloat(TokenString(), v)) Error("'" + TokenString() + "' is not a valid floating point value");
  return v;
}

bool TTokenizer::IsNumber(std::string_view s) {
  // Tests the characters only, so an empty text or a lone hyphen passes as well.
  return std::all_of(s.begin(), s.end(), [](char c) { return c == '-' || c == '.' || IsDigit(c); });
}

char TTokenizer::ReadUntil(char terminator) {
  FCurPtr = FSourcePtr;
  FText.clear();
  std::string collected;
  // The opening bracket was already consumed as the current token. For [a[b]c] the depth goes 1,
  // 2, 1, 0, and the inner bracket does not end the comment.
  int depth = 1;
  for (;;) {
    const int c = NextChar();
    if (c == 0) Error(std::string("Unable to find the command terminator '") + terminator + "'");
    if (terminator == ']') {
      if (c == '[') ++depth;
      if (c == ']' && --depth == 0) break;
    } else if (c == terminator) {
      break;
    }
    // Either sign in such a text raises, so a forgotten semicolon is met at the next command or
    // taxon and does not swallow it.
    if (terminator == ';' && (c == '!' || c == '#'))
      Error("Do not use # or ! in the Description because they are reserved characters.");
    // Comments and quoted texts are dropped, which leaves FText empty for them.
    if (terminator != ']' && terminator != '"') collected += static_cast<char>(c);
  }
  FText = Trim(collected);
  FSourcePtr = FCurPtr;
  FToken = terminator;
  return terminator;
}

void TTokenizer::ReadUntilLineEnd() {
  FCurPtr = FSourcePtr;
  std::string collected;
  for (int c = PeekChar(); c != 0 && c != '\n'; c = PeekChar()) {
    NextChar();
    // The CR is consumed and the LF after it left, so the next token skips it as a blank and the
    // line is counted then.
    if (c == '\r') break;
    collected += static_cast<char>(c);
  }
  FText = Trim(collected);
  FSourcePtr = FCurPtr;
}

char TTokenizer::SkipCommentsAndQuotes() {
  // A loop, since one comment or quotation may directly follow another.
  while (FToken == '[' || FToken == '"') {
    ReadUntil(FToken == '[' ? ']' : '"');
    NextToken();
  }
  return FToken;
}

char TTokenizer::NextTokenSkipping() {
  NextToken();
  return SkipCommentsAndQuotes();
}

// --- names ---

std::string TTokenizer::NameAt(const std::vector<std::string>& list, int i) {
  // An empty list means the names were not given and answers any index; a filled one raises for an
  // index outside it.
  if (list.empty()) return "";
  if (i < 0 || i >= static_cast<int>(list.size())) throw EOrvaError("List Index Error");
  return list[i];
}

bool TTokenizer::GetIsOutgroup(int i) const {
  return i >= 0 && i < static_cast<int>(FOutgroupFlags.size()) && FOutgroupFlags[i];
}

void TTokenizer::ReadOtuName() { SetOtuNameFromToken(ReadOtuNameToken()); }

std::string_view TTokenizer::ReadOtuNameToken() {
  FMode = tmName;
  NextToken();
  if (FToken == '!') Error("Two consecutive Command statements are not allowed");
  if (FToken == '#') NextToken();
  SkipCommentsAndQuotes();
  // Only now, because the name after a # or a comment is still read by the calls above and needs
  // tmName.
  FMode = tmWord;
  // A view into the buffer: it must be used before the next read, which may refill the buffer and
  // move its bytes.
  return {FBuffer.data() + FTokenPtr, FSourcePtr - FTokenPtr};
}

void TTokenizer::SetOtuNameFromToken(std::string_view token) {
  // ParseOtuName sets only the parts its token holds, so those of the previous taxon must go
  // first.
  FOtuName.clear();
  FGroupName.clear();
  FSpeciesName.clear();
  FPopName.clear();
  FIsOutgroup = false;
  ParseOtuName(std::string(token));
  CleanTaxonName(FOtuName);
  if (!FGroupName.empty()) CleanTaxonName(FGroupName);
  if (!FSpeciesName.empty()) CleanTaxonName(FSpeciesName);
  if (!FPopName.empty()) CleanTaxonName(FPopName);
}

bool TTokenizer::IsPlainNameToken(std::string_view text) {
  if (text.empty() || !IsNameStart(static_cast<unsigned char>(text[0]))) return false;
  // Without braces ParseOtuName would take the whole text as the name. A text such as (x fails
  // already at its first character, which may continue a name but not start one.
  return std::all_of(text.begin(), text.end(), [](char c) { return IsNameChar(c) && c != '{' && c != '}'; });
}

void TTokenizer::ParseOtuName(const std::string& token) {
  const size_t o = token.find('{');
  if (o == std::string::npos) {
    FOtuName = Trim(token);
    return;
  }
  const size_t c = token.find('}');
  if (c != std::string::npos && c <= o + 1) return;  // empty braces, or "}" before "{"
  const std::string inner = token.substr(o + 1, c == std::string::npos ? std::string::npos : c - o - 1);
  FOtuName = Trim(std::string_view(token).substr(0, o));
  const std::vector<std::string> parts = SplitStrOnChar(inner, '|', false);
  // Without a dot the parts count by position: A{g|s|p} gives group g, species s and population p.
  // A dot anywhere inside the braces selects the keyed form, as in A{species.s|group.g}, where
  // order is free and a part without a known key is ignored.
  if (inner.find('.') == std::string::npos) {
    if (c == std::string::npos) Error("Incomplete group Definition");
    if (parts.size() > 0) FGroupName = Trim(parts[0]);
    if (parts.size() > 1) FSpeciesName = Trim(parts[1]);
    if (parts.size() > 2) FPopName = Trim(parts[2]);
  } else {
    for (const std::string& p : parts) {
      const std::string piece = Trim(p);
      for (auto [key, field] : {std::pair{"group.", &FGroupName}, std::pair{"species.", &FSpeciesName},
                                std::pair{"population.", &FPopName}})
        if (piece.rfind(key, 0) == 0) *field = piece.substr(std::strlen(key));
    }
  }
  // Any letter case is accepted, and the group is stored in one spelling.
  if (SameText(Trim(FGroupName), "outgroup")) {
    FIsOutgroup = true;
    FGroupName = "outgroup";
  }
}

// --- header and format statement ---

bool TTokenizer::ReadHeaderCommands() {
  // Starts again from the top of the source. FInfo, by which repeated commands are recognised, is
  // left alone here and emptied by OpenSource.
  ResetBuffer();
  FOneCharWords = false;
  FMaxWordLength = -1;
  NextToken();
  CheckTokenSymbol("#");
  NextToken();
  CheckTokenSymbol("ORVA");
  // A header text command: refused when its info line exists already, else read up to ";".
  auto readText = [this](const std::string& key, const char* duplicate, std::string& field) {
    if (std::any_of(FInfo.begin(), FInfo.end(), [&](const std::string& l) { return l.rfind(key + "=", 0) == 0; }))
      Error(duplicate);
    ReadUntil(';');
    field = FText;
    FInfo.push_back(key + "=" + field);
  };
  bool commandRead = false;
  for (;;) {
    NextToken();
    if (FToken == '[' || FToken == '"') {
      SkipCommentsAndQuotes();
      // The token after the comment was already read, so it is put back for the next round.
      PushBack();
      continue;
    }
    if (FToken != '!') {
      if (commandRead) {
        // The first token of the data goes back for whoever reads on. False means the data follow,
        // true that a command unknown here does, with its word put back.
        PushBack();
        return false;
      }
      if (FToken == tkWord && TokenSymbolIs("Title")) {
        // Old-style title: the rest of the line, then everything up to the first taxon.
        ReadUntilLineEnd();
        std::string title = FText;
        // An old title may end with a semicolon, which is blanked and then trimmed away.
        if (!title.empty() && title.back() == ';') title.back() = ' ';
        FTitle = Trim(title);
        FInfo.push_back("Title=" + FTitle);
        FCurPtr = FSourcePtr;
        // Stops in front of the #, so that the next token is the sign that opens the first taxon.
        for (int c = PeekChar(); c != 0 && c != '#'; c = PeekChar()) NextChar();
        FSourcePtr = FCurPtr;
        return false;
      }
      Error("The data file must contain a Title command following the #orva");
    }
    commandRead = true;
    NextToken();
    if (TokenSymbolIs("Title")) {
      readText("Title", "Duplicate Title found", FTitle);
    } else if (TokenSymbolIs("Description")) {
      readText("Description", "Duplicate Descripton found", FDescription);
    } else if (TokenSymbolIs("Format")) {
      if (FFormatRead) Error("Duplicate Format command found");
      // ReadFormat checks the command word itself and needs it as its first token.
      PushBack();
      ReadFormat();
      FFormatRead = true;
    } else {
      PushBack();
      return true;
    }
  }
}

void TTokenizer::ReadFormat() {
  NextToken();
  if (!TokenSymbolIs("Format")) Error("Invalid call to read format");
  std::string name, value;
  for (;;) {
    NextTokenSkipping();
    if (FToken == ';') break;
    if (FToken == '#') Error("Unexpected end of Format statement or invalid # sign.");
    if (FToken == tkEnd) Error("Unable to find the command terminator ';'");
    ReadFormatItem(name, value);
    // Items are handed on one by one as they are read, so those before a faulty one have already
    // been delivered when the error is raised.
    OnFormatItem(name, value);
  }
  OnFormatDone();
}

void TTokenizer::ReadFormatItem(std::string& name, std::string& value) {
  if (FToken != tkWord) Error("Symbol Expected");
  name = TokenString();
  const TVocabularyEntry* e = FindKeyword(name);
  if (e == nullptr) Error(name + " is not a valid variable. ");
  if (NextTokenSkipping() != '=') Error("Equal sign expected");
  // The mode has to suit the type before the value is read: tmWord would cut a name at an
  // underscore, and tmChar takes one character even when others follow.
  if (e->LowerType == "int") FMode = tmNumber;
  else if (e->LowerType == "char") FMode = tmChar;
  else if (e->LowerType == "name") FMode = tmName;
  else FMode = tmIdentifier;
  NextTokenSkipping();
  // Put back before the checks, since the next item's name is read as a word.
  FMode = tmWord;
  // A value that does not fit the mode, such as a digit in front of an identifier, arrives as
  // tkEnd and ends here.
  if (FToken != tkWord) Error("Symbol Expected");
  value = TokenString();
  if (!IsValidValue(name, value)) Error(value + " is not a valid option for " + name + ".");
}

// --- failures ---

void TTokenizer::Error(const std::string& msg) const {
  // The line is the one where reading stopped, not where the construct began: for a comment
  // without its closing bracket that is the end of the text.
  throw EOrvaError(msg + " (in line " + std::to_string(UserLine(FSourceLine) - 1) + ")", HC_Data_File_Parser_Error,
                   "EParserError");
}

void TTokenizer::RaiseError(const std::string& msg) { throw EOrvaError(msg, -1); }

}  // namespace orva
