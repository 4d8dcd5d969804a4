/*
 * Filters the tokens of chosen lines in place: a filter splits a line with SplitOnWhiteSpace,
 * picks tokens and writes the survivors back through JoinTokens. The compiled pattern outlives the
 * call, so the next run with the same pattern text reuses it. Exceptions end in the filters, which
 * pass the message to Fail to be stored and shown, and then return the count reached.
 */
#include "core/MStringCleaner.h"

#include <exception>

#include "core/IUserDialogs.h"
#include "core/MPcreRegex.h"

namespace orva {

namespace {

void JoinTokens(const TStringList& tokens, std::string& line) {
  line.clear();
  for (const std::string& t : tokens) {
    if (!line.empty()) line += ' ';
    line += t;
  }
}

bool InRange(const TStringList& strings, int r) { return r >= 0 && static_cast<std::size_t>(r) < strings.size(); }

}  // namespace

TStringCleaner::TStringCleaner() = default;
TStringCleaner::~TStringCleaner() = default;

void TStringCleaner::Fail(const std::string& message) {
  FLastError = message;
  MessageDlg("Oh no! An error occurred: " + message, mtError, {mbOK});
}

int TStringCleaner::RemoveMatchingTokens(TStringList& Strings, const std::string& Pattern, const std::vector<int>& Rows) {
  FLastError.clear();
  if (Strings.empty()) return 0;
  int removed = 0;
  try {
    if (!FRegex || FRegex->Pattern() != Pattern) {
      // Emptied first: if the constructor throws, no regex of another pattern is left behind.
      FRegex.reset();
      FRegex = std::make_unique<TPcreRegex>(Pattern);
    }
    TStringList tokens, kept;
    for (int r : Rows) {
      if (!InRange(Strings, r)) continue;
      std::string& line = Strings[static_cast<std::size_t>(r)];
      SplitOnWhiteSpace(line, tokens);
      kept.clear();
      for (std::string& t : tokens) {
        if (FRegex->Matches(t))
          ++removed;
        else
          kept.push_back(std::move(t));
      }
      // Written back even when no token was dropped, so the spacing is normalised either way.
      JoinTokens(kept, line);
    }
  } catch (const std::exception& e) {
    Fail(e.what());
  }
  return removed;
}

int TStringCleaner::KeepFirstTokens(TStringList& Strings, int MaxTokens, const std::vector<int>& Rows) {
  FLastError.clear();
  if (Strings.empty()) return 0;
  int cut = 0;
  try {
    TStringList tokens;
    // A negative MaxTokens counts as 0, which empties the listed lines.
    const std::size_t keep = MaxTokens < 0 ? 0 : static_cast<std::size_t>(MaxTokens);
    for (int r : Rows) {
      if (!InRange(Strings, r)) continue;
      std::string& line = Strings[static_cast<std::size_t>(r)];
      SplitOnWhiteSpace(line, tokens);
      // A line without tokens keeps its blanks here, whereas RemoveMatchingTokens empties it.
      if (tokens.empty()) continue;
      if (keep < tokens.size()) {
        ++cut;
        tokens.resize(keep);
      }
      JoinTokens(tokens, line);
    }
  } catch (const std::exception& e) {
    Fail(e.what());
  }
  return cut;
}

}  // namespace orva
