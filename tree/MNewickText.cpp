/*
 * Rewrites Newick text in place, pass by pass, and answers questions about it. Passes that drop or
 * insert characters build a second string and swap it in at the end, so one that gives up early
 * leaves the text as it was. Scans that respect quoted names jump from the opening quote to the
 * index ClosingQuote returns. Order matters: RemoveBlanks deletes tabs, and a tab is the support
 * marker, so it belongs before MarkSupportValues; RemoveComments deletes whatever stands in
 * brackets, so event tags and bracketed supports must have been marked by then.
 */
#include "tree/MNewickText.h"

#include <type_traits>
#include <vector>

namespace orva::newick {

namespace {

constexpr std::size_t npos = std::string::npos;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Visits every character outside quoted names; quoted names are skipped whole. A visitor that
// returns a bool ends the walk by returning false (once the answer is known). Returns false when
// a quoted name is not closed.
template <typename F>
bool ForEachOutsideQuotes(const std::string& text, F&& visit) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\'') {
      const std::size_t close = ClosingQuote(text, i);
      if (close == npos) return false;
      i = close;
      continue;
    }
    // The visitor's return type is tested at compile time, since a void result could not be used
    // as a condition. An early stop returns true: the result speaks only of quotes met up to that
    // point.
    if constexpr (std::is_same_v<decltype(visit(i)), bool>) {
      if (!visit(i)) return true;
    } else {
      visit(i);
    }
  }
  return true;
}

// Appends the quoted name that opens at i (to the end of the text when it is not closed) and
// returns the index of its last character.
std::size_t CopyQuoted(const std::string& text, std::size_t i, std::string& out) {
  const std::size_t close = ClosingQuote(text, i);
  // For A,'bc with i = 2 there is no closing quote: end is 4, three characters are copied, and the
  // caller's ++i then ends its scan.
  const std::size_t end = close == npos ? text.size() - 1 : close;
  out.append(text, i, end - i + 1);
  return end;
}

}  // namespace

std::size_t ClosingQuote(std::string_view text, std::size_t open) {
  for (std::size_t j = open + 1; j < text.size(); ++j) {
    if (text[j] != '\'') continue;
    // Two quotes in a row are one quote within the name. In 'a''b' the pair at 2 and 3 is stepped
    // over and the result is 5.
    if (j + 1 < text.size() && text[j + 1] == '\'') {
      ++j;
      continue;
    }
    return j;
  }
  return npos;
}

// Breaks are deleted, not replaced by a blank, and quotes are not looked at: a name split over two
// lines is joined.
void RemoveLineBreaks(std::string& text) {
  std::erase_if(text, [](char c) { return c == '\n' || c == '\r'; });
}

// Keeps a stack of open groups and marks both parentheses of a comma-free group in drop; the text
// is rewritten only after the whole scan. In ((A),B) the pair at 1 and 3 is marked, which leaves
// (A,B).
void RemoveRedundantParentheses(std::string& text) {
  struct TOpen {
    std::size_t Pos;
    bool HasComma;
  };
  std::vector<TOpen> open;
  std::vector<char> drop(text.size(), 0);
  bool inDouble = false;  // commas inside double quotes do not count either
  bool anyDropped = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\'') {
      const std::size_t close = ClosingQuote(text, i);
      if (close == npos) return;
      i = close;
    } else if (c == '"') {
      inDouble = !inDouble;
    } else if (c == '(') {
      open.push_back({i, false});
    } else if (c == ',') {
      if (!inDouble && !open.empty()) open.back().HasComma = true;
    } else if (c == ')') {
      if (open.empty()) return;
      const TOpen group = open.back();
      open.pop_back();
      if (!group.HasComma) {
        drop[group.Pos] = drop[i] = 1;
        anyDropped = true;
      } else if (!open.empty()) {
        // A comma counts for the enclosing groups too, so ((A,B)) keeps both pairs.
        open.back().HasComma = true;
      }
    }
  }
  if (!anyDropped) return;
  std::string kept;
  kept.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!drop[i]) kept += text[i];
  text.swap(kept);
}

void RemoveBlanks(std::string& text) {
  std::string kept;
  kept.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\'') {
      i = CopyQuoted(text, i, kept);
    } else if (c != ' ' && c != '\t') {
      kept += c;
    }
  }
  text.swap(kept);
}

bool CheckSyntax(const std::string& text) {
  long opened = 0, closed = 0, commas = 0;
  // Tested first, because size() - 1 would wrap round on an empty text.
  if (text.empty()) return false;
  const std::size_t last = text.size() - 1;
  // The last character, normally the final ';', is not examined. A text that stops at its last
  // ')', such as (A,B), therefore ends with opened 1 and closed 0 and fails.
  for (std::size_t i = 0; i < last; ++i) {
    const char c = text[i];
    // Parentheses and commas inside a comment must not be counted.
    if (c == '[') {
      const std::size_t close = text.find(']', i + 1);
      if (close == npos) return false;
      i = close;
    } else if (c == '\'') {
      const std::size_t close = ClosingQuote(text, i);
      if (close == npos) return false;
      i = close;
    } else if (c == '(') {
      ++opened;
      commas = 0;
    } else if (c == ')') {
      // The count restarts at each '(' and runs on past ')'. (A) fails with 0, while ((A,B))
      // passes with 1 at both closings.
      if (commas == 0) return false;
      ++closed;
    } else if (c == ',') {
      ++commas;
    } else if (c == ';') {
      // Each tree before the last must hold at least one group and be balanced by itself, so a
      // surplus in one tree cannot make up for a lack in the next.
      if (opened == 0 || opened != closed) return false;
      opened = closed = 0;
    }
  }
  return opened == closed;
}

void MarkEventTags(std::string& text) {
  static const std::string kGeneDup = "[GeneDuplication]";
  static const std::string kSpeciation = "[Speciation]";
  if (text.find(kGeneDup) == npos && text.find(kSpeciation) == npos) return;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\'') {
      i = CopyQuoted(text, i, out);
    } else if (c == '[' && text.compare(i, kGeneDup.size(), kGeneDup) == 0) {
      out += kGeneDupMarker;
      // Stops on the tag's last character; the loop's ++i then steps past it.
      i += kGeneDup.size() - 1;
    } else if (c == '[' && text.compare(i, kSpeciation.size(), kSpeciation) == 0) {
      out += kSpeciationMarker;
      i += kSpeciation.size() - 1;
    } else {
      out += c;
    }
  }
  text.swap(out);
}

namespace {

// Position after a ')' at Close, past any event markers.
std::size_t AfterMarkers(const std::string& text, std::size_t close) {
  // The result may equal text.size(), so callers test it before reading a character there.
  std::size_t j = close + 1;
  while (j < text.size() && IsEventMarker(text[j])) ++j;
  return j;
}

// Takes colons for supports only when each one directly follows a ')'. ((A,B):95,C); qualifies and
// gets a tab for its colon; (A:0.1,B:0.2); does not, as its colons carry lengths. The swap is one
// character for one, so it can be done during the walk.
bool MarkColonSupports(std::string& text) {
  bool any = false, allAfterGroups = true;
  ForEachOutsideQuotes(text, [&](std::size_t i) {
    if (text[i] != ':') return true;
    any = true;
    if (i == 0 || text[i - 1] != ')') allAfterGroups = false;
    return allAfterGroups;  // one colon after a taxon decides
  });
  if (!any || !allAfterGroups) return false;
  ForEachOutsideQuotes(text, [&](std::size_t i) {
    if (text[i] == ':') text[i] = kSupportMarker;
  });
  return true;
}

// The stretch after a ')' that its branch information occupies: up to the next ',' or ')', and
// never past the end of its tree.
bool IsBranchInfoEnd(char c) { return c == ',' || c == ')' || c == ';'; }

// Applies when a '[' follows some ')' before the next ',', ')' or ';'. The rewrite turns
// (A,B)[95]:0.1 into (A,B), a tab and 95:0.1.
bool MarkBracketSupports(std::string& text) {
  bool applies = false;
  ForEachOutsideQuotes(text, [&](std::size_t i) {
    if (text[i] != ')') return true;
    for (std::size_t j = i + 1; j < text.size() && !IsBranchInfoEnd(text[j]); ++j) {
      if (text[j] == '[') {
        applies = true;
        break;
      }
    }
    return !applies;
  });
  if (!applies) return false;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\'') {
      i = CopyQuoted(text, i, out);
      continue;
    }
    out += c;
    if (c != ')') continue;
    // Only the first ']' of the stretch is dropped; a further one stays in the text, and
    // RemoveComments returns false on it.
    bool closingDropped = false;
    std::size_t j = i + 1;
    for (; j < text.size() && !IsBranchInfoEnd(text[j]); ++j) {
      if (text[j] == '[')
        out += kSupportMarker;
      else if (text[j] == ']' && !closingDropped)
        closingDropped = true;
      else
        out += text[j];
    }
    // The stopping character may itself be a ')', so the outer loop must see it.
    i = j - 1;
  }
  text.swap(out);
  return true;
}

// The first ')' not followed by ':' decides for the whole text. In ((A,B)95:0.1,C); that is the 9,
// so labels are supports; in ((A,B):0.1,C); it is the final ';', so they are not.
bool MarkNumericLabels(std::string& text) {
  bool decided = false, applies = false;
  ForEachOutsideQuotes(text, [&](std::size_t i) {
    if (text[i] != ')') return true;
    const std::size_t j = AfterMarkers(text, i);
    // At the end of the text the zero character is neither digit nor colon and decides against
    // labels.
    const char next = j < text.size() ? text[j] : '\0';
    if (IsDigit(next)) {
      decided = applies = true;
    } else if (next != ':') {
      decided = true;
    }
    return !decided;
  });
  if (!applies) return false;
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\'') {
      i = CopyQuoted(text, i, out);
      continue;
    }
    out += c;
    if (c != ')') continue;
    const std::size_t j = AfterMarkers(text, i);
    // Event markers stay directly behind the ')', and the support marker goes between them and the
    // number.
    out.append(text, i + 1, j - i - 1);
    if (j < text.size() && IsDigit(text[j])) out += kSupportMarker;
    i = j - 1;
  }
  text.swap(out);
  return true;
}

}  // namespace

bool MarkSupportValues(std::string& text) {
  // The chain stops at the first pass that applies. A pass returning false has not changed the
  // text, so the next one sees it as it came in.
  return MarkColonSupports(text) || MarkBracketSupports(text) || MarkNumericLabels(text);
}

bool RemoveComments(std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\'') {
      const std::size_t close = ClosingQuote(text, i);
      if (close == npos) return false;
      out.append(text, i, close - i + 1);
      i = close;
    } else if (c == '[') {
      // Comments do not nest: in [a[b]c] the comment ends after b, and the last ']' then makes the
      // pass fail.
      const std::size_t close = text.find(']', i + 1);
      if (close == npos) return false;
      i = close;
    } else if (c == ']') {
      return false;
    } else {
      out += c;
    }
  }
  text.swap(out);
  return true;
}

bool ContainsOutsideQuotes(const std::string& text, char ch) {
  bool found = false;
  ForEachOutsideQuotes(text, [&](std::size_t i) {
    found = text[i] == ch;
    return !found;
  });
  return found;
}

// Ch is compared before the quote test, so searching for a quote finds the one that opens a name.
// An unclosed name ends the search with npos.
std::size_t FindOutsideQuotes(std::string_view text, char ch, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i) {
    if (text[i] == ch) return i;
    if (text[i] == '\'') {
      i = ClosingQuote(text, i);
      if (i == npos) return npos;
    }
  }
  return npos;
}

int CountTaxaOfFirstTree(const std::string& text) {
  int count = 0;
  bool ended = false;
  ForEachOutsideQuotes(text, [&](std::size_t i) {
    const char c = text[i];
    if (c == ';') ended = true;
    // A taxon starts after each '(' or ',' that no '(' follows: ((A,B),C); gives 3. Blanks and
    // comments must be gone by then, since a blank between two '(' would count as a taxon.
    if ((c == '(' || c == ',') && (i + 1 >= text.size() || text[i + 1] != '(')) ++count;
    return !ended;
  });
  return count;
}

// Counts over all trees in the text, not just the first.
int CountGroups(const std::string& text) {
  int count = 0;
  ForEachOutsideQuotes(text, [&](std::size_t i) { count += text[i] == '(' ? 1 : 0; });
  return count;
}

}  // namespace orva::newick
