#pragma once
// The editor's text as Qt sees it: columns counted in UTF-16 units as QString counts them, and
// search one line at a time as a plain-text document searches its blocks (a match never spans a
// line break; a non-breaking space matches a blank).

#include <QRegularExpression>
#include <QString>
#include <cstddef>
#include <optional>
#include <string_view>

#include "core/MTextBuffer.h"

namespace orva {

// The UTF-16 length of UTF-8 Text.
int Utf16Length(std::string_view text);
// The bytes of Text's first Units UTF-16 units (a unit inside a character counts the character).
size_t Utf8Offset(std::string_view text, int units);

struct TTextFind {
  QString Text;                               // plain text, when Regex is null
  const QRegularExpression* Regex = nullptr;  // used as given (its own case option)
  bool Backward = false;
  bool CaseSensitive = false;
  bool WholeWords = false;                    // plain text only
};

struct TTextMatch {
  size_t From = 0;
  size_t To = 0;
};

// The first match at or after byte offset From, or backwards the first that starts before it.
std::optional<TTextMatch> FindInBuffer(const TTextBuffer& buffer, size_t from, const TTextFind& what);

}  // namespace orva
