/*
 * Translates between the buffer's UTF-8 byte offsets and QString's UTF-16 columns, and searches
 * the buffer on top of that. FindInBuffer either scans the raw bytes or decodes one line after
 * another, lets FindInLine look for the match in UTF-16 units and has ToBytes turn the hit back
 * into buffer offsets.
 */
#include "ui/explorers/MTextBufferQt.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>
#include <string>

namespace orva {

// Continuation bytes (10xxxxxx) add nothing; a lead byte of 0xF0 or more starts a four-byte
// character, a surrogate pair in UTF-16. One letter of one, two and four bytes each, 7 bytes in
// all, give 1 + 1 + 2 = 4.
int Utf16Length(std::string_view text) {
  int units = 0;
  for (const char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if ((b & 0xC0) != 0x80) units += b >= 0xF0 ? 2 : 1;
  }
  return units;
}

size_t Utf8Offset(std::string_view text, int units) {
  size_t at = 0;
  while (at < text.size() && units > 0) {
    const auto b = static_cast<unsigned char>(text[at]);
    units -= b >= 0xF0 ? 2 : 1;
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return at;
}

namespace {

QString LineText(std::string_view line) {
  QString text = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
  // One unit replaces one unit, so columns found in this copy still fit the buffer's line.
  text.replace(QChar::Nbsp, QLatin1Char(' '));
  return text;
}

// The match in Text from Offset (UTF-16 units) as a document block search finds it: its index
// and length, or -1.
std::pair<int, int> FindInLine(const QString& text, int offset, const TTextFind& what) {
  const Qt::CaseSensitivity sensitivity = what.CaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
  // Qt reads a negative offset as counting from the end, so a backward retry that falls below 0
  // has to stop here.
  while (offset >= 0 && offset <= text.size()) {
    if (what.Regex != nullptr) {
      QRegularExpressionMatch match;
      const qsizetype idx =
          what.Backward ? text.lastIndexOf(*what.Regex, offset, &match) : text.indexOf(*what.Regex, offset, &match);
      if (idx < 0) return {-1, 0};
      return {static_cast<int>(idx), static_cast<int>(match.capturedLength())};
    }
    const qsizetype idx =
        what.Backward ? text.lastIndexOf(what.Text, offset, sensitivity) : text.indexOf(what.Text, offset, sensitivity);
    if (idx < 0) return {-1, 0};
    // A hit inside a longer word moves the offset by one and searches on: "cat" in "concat cat" is
    // refused at 3 and found at 7.
    if (what.WholeWords) {
      const qsizetype end = idx + what.Text.size();
      if ((idx != 0 && text.at(idx - 1).isLetterOrNumber()) || (end != text.size() && text.at(end).isLetterOrNumber())) {
        offset = static_cast<int>(what.Backward ? idx - 1 : idx + 1);
        continue;
      }
    }
    return {static_cast<int>(idx), static_cast<int>(what.Text.size())};
  }
  return {-1, 0};
}

TTextMatch ToBytes(const TTextBuffer& buffer, size_t line, std::pair<int, int> hit) {
  const std::string_view bytes = buffer.Line(line);
  const size_t start = buffer.LineStart(line);
  const size_t from = Utf8Offset(bytes, hit.first);
  // The length is measured from the match start, since the same number of units can take a
  // different number of bytes elsewhere in the line.
  const size_t to = from + Utf8Offset(bytes.substr(from), hit.second);
  return {start + from, start + to};
}

// Case-sensitive plain text with nothing that a blank or a line break could match: the bytes
// themselves are searched, which finds what the line search finds, much faster.
std::optional<TTextMatch> FindBytes(const TTextBuffer& buffer, size_t from, const QByteArray& needle) {
  const std::string& text = buffer.Text();
  const char* hay = text.data() + from;
  const size_t left = text.size() - from;
  const void* hit = memmem(hay, left, needle.constData(), static_cast<size_t>(needle.size()));
  if (hit == nullptr) return std::nullopt;
  const size_t at = static_cast<size_t>(static_cast<const char*>(hit) - text.data());
  return TTextMatch{at, at + static_cast<size_t>(needle.size())};
}

}  // namespace

std::optional<TTextMatch> FindInBuffer(const TTextBuffer& buffer, size_t from, const TTextFind& what) {
  if (what.Regex == nullptr && what.Text.isEmpty()) return std::nullopt;
  if (what.Regex != nullptr && !what.Regex->isValid()) return std::nullopt;
  from = std::min(from, buffer.Size());
  const std::string& all = buffer.Text();
  // Blanks are kept out because they must also match non-breaking spaces, which differ in bytes;
  // line breaks because no match may span lines.
  if (!what.Backward && what.Regex == nullptr && what.CaseSensitive && !what.WholeWords &&
      !what.Text.contains(QLatin1Char(' ')) && !what.Text.contains(QLatin1Char('\n')))
    return FindBytes(buffer, from, what.Text.toUtf8());
  if (!what.Backward) {
    size_t line = buffer.LineOf(from);
    int offset = Utf16Length(std::string_view(all).substr(buffer.LineStart(line), from - buffer.LineStart(line)));
    // Only the first line is entered in its middle; the following ones are searched from column 0.
    for (; line < buffer.LineCount(); ++line, offset = 0) {
      const QString text = LineText(buffer.Line(line));
      const auto hit = FindInLine(text, offset, what);
      if (hit.first >= 0) return ToBytes(buffer, line, hit);
    }
    return std::nullopt;
  }
  // Backwards the character before From is the first place a match may start.
  if (from == 0) return std::nullopt;
  // Steps back to the first byte of the character before From.
  size_t pos = from - 1;
  while (pos > 0 && (static_cast<unsigned char>(all[pos]) & 0xC0) == 0x80) --pos;
  size_t line = buffer.LineOf(pos);
  const std::string_view first = buffer.Line(line);
  int offset = Utf16Length(first.substr(0, pos - buffer.LineStart(line)));
  if (pos == buffer.LineEnd(line)) --offset;  // the line break itself starts nothing
  for (;;) {
    const QString text = LineText(buffer.Line(line));
    const auto hit = FindInLine(text, offset, what);
    if (hit.first >= 0) return ToBytes(buffer, line, hit);
    if (line == 0) return std::nullopt;
    --line;
    // An empty line gives -1, which FindInLine answers with no match, and the loop goes on to the
    // line above.
    offset = Utf16Length(buffer.Line(line)) - 1;
  }
}

}  // namespace orva
