#pragma once
// The text editor's sequence utilities on a selected text. Each trims the text first (an empty
// text gives an empty result) and returns the text that replaces the selection.

#include <string>
#include <string_view>

namespace orva {

// Every CR and LF removed.
std::string MergeSeqLines(std::string_view text);
// Every blank, comma, digit and tab removed; line breaks stay.
std::string RemoveSpacesDigits(std::string_view text);
// RemoveSpacesDigits, trimmed, then a blank after every Every-th character, counted across
// lines without CR and LF (so the text may end in a blank).
std::string InsertSpacesEvery(std::string_view text, int every);
// Reversed and complemented (A-T, C-G, U to A, in either case; others kept), CR LF kept in order.
std::string ReverseComplementText(std::string_view text);

}  // namespace orva
