#pragma once
// The text passes that the Newick reader runs before it parses the trees. Each pass is one scan
// of the text, so reading stays linear in its length. Quoted names are single-quoted, with a
// doubled quote standing for one quote; no pass changes what lies inside them.

#include <string>
#include <string_view>

namespace orva::newick {

// Event tags written after a node, replaced by one marker character each before the support
// notations are looked for, so that they neither hide supports nor get dropped as comments.
inline constexpr char kGeneDupMarker = '\x01';
inline constexpr char kSpeciationMarker = '\x02';
inline constexpr bool IsEventMarker(char c) { return c == kGeneDupMarker || c == kSpeciationMarker; }
// The internal support marker: a tab placed before a support value.
inline constexpr char kSupportMarker = '\t';

// Index of the quote that closes the quoted name opening at Open, or npos when it is not closed.
std::size_t ClosingQuote(std::string_view text, std::size_t open);

void RemoveLineBreaks(std::string& text);
// Deletes each pair of parentheses whose content holds no comma, as in ((A),B). Leaves the text
// as it was when its parentheses do not match.
void RemoveRedundantParentheses(std::string& text);
// Deletes tabs, and blanks outside quoted names.
void RemoveBlanks(std::string& text);
// Balanced parentheses per tree, at least one comma in each group, a semicolon after each tree.
bool CheckSyntax(const std::string& text);
// Replaces the event tags outside quoted names by their markers.
void MarkEventTags(std::string& text);
// Turns the first support notation that applies (colon, bracket, numeric label) into support
// markers; true when one applied.
bool MarkSupportValues(std::string& text);
// Deletes every comment; false when a bracket is left unmatched.
bool RemoveComments(std::string& text);
// True when Ch occurs outside quoted names.
bool ContainsOutsideQuotes(const std::string& text, char ch);
// Index of the first Ch at or after From (a position outside quoted names) that lies outside
// quoted names, or npos: a quoted name may hold ';' or '('.
std::size_t FindOutsideQuotes(std::string_view text, char ch, std::size_t from = 0);
// Number of taxa in the text up to its first ';'.
int CountTaxaOfFirstTree(const std::string& text);
// Number of '(' outside quoted names.
int CountGroups(const std::string& text);

}  // namespace orva::newick
