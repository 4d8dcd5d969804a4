#pragma once
// Small text routines shared by the readers, the option dialogs and the result viewers. All work
// on byte strings (UTF-8 where the text comes from the platform). "Whitespace" is what
// IsWhiteSpace accepts; "trimmed" removes characters with codes <= 32 from both ends.

#include <string>
#include <string_view>
#include <vector>

namespace orva {

using TStringList = std::vector<std::string>;

// "True" or "False", as the info rows and caption values show a flag.
const char* TrueFalse(bool b);

std::string Trim(std::string_view s);
// The trimmed part of S without a copy (for texts of millions of lines).
std::string_view TrimmedView(std::string_view s);
std::string TrimRight(std::string_view s);
// Lines of a text broken at CR LF, LF or CR; a break at the very end adds no empty line.
TStringList SplitLines(std::string_view text);

// Whitespace, tests and comparisons.
// True for a blank, a tab, CR, LF, and for the two-character CR LF.
bool IsWhiteSpace(std::string_view c);
bool IsWhiteSpace(char c);
std::string StripWhiteSpace(std::string_view s);
// The trimmed text with every whitespace character replaced by C.
std::string ReplaceWhiteSpace(std::string_view s, char c);
std::string RemoveBlanks(std::string_view s);
std::string SpacesToUnderscores(std::string_view s);
// Ignoring ASCII letter case; false for an empty prefix.
bool StartsWithText(std::string_view s, std::string_view prefix);
// Case-sensitive; true for an empty suffix.
bool StrEndsWith(std::string_view s, std::string_view suffix);
// Ignoring ASCII letter case; false for an empty part.
bool ContainsIgnoreCase(std::string_view s, std::string_view part);
// Index of the first element equal to S ignoring ASCII letter case, -1 when none.
int IndexOfTextInArray(std::string_view s, const std::vector<std::string>& items);
// S itself when it fits in Width, else its head, "..." and its tail in about Width characters.
std::string ShortenMiddle(std::string_view s, int width);
// Sort comparer: ordinal comparison of the two trimmed items (negative, 0 or positive).
int CompareTrimmedListItems(const TStringList& list, int index1, int index2);

// Splitting.
// Cuts S at each occurrence of the (multi-character) delimiter; pieces are not trimmed; with
// SkipEmpty a piece whose trimmed form is empty is left out.
void SplitStrIntoList(std::string_view s, std::string_view delimiter, TStringList& list, bool skipEmpty);
TStringList SplitStrOnChar(std::string_view s, char delimiter, bool skipEmpty);
// Trimmed tokens separated by runs of D (and, with Merge, of whitespace). A separator at the start
// gives a first empty token; the last character is never a separator ("a,b," gives a and "b,").
// False when splitting failed, with the tokens added so far.
bool SplitOnDelimiterChar(std::string_view s, char d, TStringList& list, bool merge);
// The whitespace-separated words of S (no empty words). List is cleared first.
void SplitOnWhiteSpace(std::string_view s, TStringList& list);
// Whitespace-separated words where text between single quotes stays whole; quotes are dropped.
TStringList SplitQuotedTokens(std::string_view s);

// Cleaning and escaping.
// The one rule by which taxon, group and species names read from files and typed by the user are
// cleaned before they are shown and matched: leading junk removed, characters outside the name
// alphabet blanked (so '_' becomes a blank), runs of blanks reduced, at most 1024 characters
// (never half a UTF-8 character). Bytes from 0x80 up are letters of the alphabet, so UTF-8 (and
// Latin-1) names keep their accented, Greek, CJK and other letters: "Müller" and "Möller" stay two.
void CleanTaxonName(std::string& name);
// A letter or digit of a name: ASCII ones and every byte from 0x80 up (see CleanTaxonName).
bool IsTaxonNameLetter(char c);
// The name as readers of older files left it, every byte outside ASCII blanked; only to recognise
// names written that way (SameTaxonNameOnceCleaned), never to clean a name.
std::string AsciiOnlyCleanedTaxonName(std::string_view name);
// Whether two taxon names stand for one taxon because one of them lost its letters outside ASCII
// to an older reader (AsciiOnlyCleanedTaxonName): one of them is all ASCII and both give the same
// non-empty name (ignoring case). Two names that both keep such letters must match as they are.
bool SameTaxonNameOnceCleaned(std::string_view a, std::string_view b);
// The index of a taxon name from one file among the names of another: the same text (ignoring
// case) first, else the first name that is the same once cleaned (SameTaxonNameOnceCleaned). -1
// if neither finds it.
int IndexOfTaxonName(std::string_view name, const std::vector<std::string>& names);
// Every byte outside A-Z a-z 0-9 and the characters of keep becomes %XX (upper-case hexadecimal).
std::string PercentEncode(std::string_view s, std::string_view keep);
// PercentEncode keeping - . / : _ ~ (a URL's path and scheme stay as they are).
std::string UrlEncode(std::string_view s);
// A backslash before each of \ [ ^ $ . | ? * + ( ) { } (']' is left alone).
std::string EscapeRegexChars(std::string_view s);
// The text as the contents of a JSON string literal, safe inside '...' or "..." in generated
// script and inside a <script> element: CR LF pairs and tabs become blanks; backslash, both
// quotes, lone CR and LF, other control characters, "</" and the two Unicode line separators are
// escaped.
std::string EscapeJsString(std::string_view s);
// The text as a whole JSON string literal, quotes included, for values placed in preset scripts:
// every character kept (CR and LF escaped, not blanked), and '<' written as \u003c so no value
// can end a script element.
std::string ScriptStringLiteral(std::string_view s);
// The script that fills the font picker of element Id with the given installed font names (in the
// platform's order); empty names and names beginning with '@' are skipped. Lines end in CR LF,
// except the last.
std::string BuildFontPickerScript(std::string_view id, const std::vector<std::string>& fontNames);
// Every line trimmed; of each run of empty lines only the first is kept; CR LF after every line.
std::string CollapseBlankLines(std::string_view s);
// Caption text copied from the browser: the first line, an empty line, the first paragraph joined
// into one line, an empty line, and the numbered lines (from the line beginning "1.") up to the
// last line, which is dropped. CR LF after every line.
std::string TidyCaptionText(std::string_view s);
// Text for a free-text command of the program's own data format ("!Title ...;", "!Description
// ...;"), which ';' would end early and where '#' and '!' are reserved: each of the three
// becomes '_', so that any title (a file name, say) reads back.
std::string OwnFormatCommandText(std::string_view s);

}  // namespace orva
