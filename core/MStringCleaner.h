#pragma once
// Token filters over chosen lines of a string list: a line is cut into whitespace-separated
// tokens and written back as the kept tokens joined by single blanks (so runs of whitespace
// collapse, and a line that keeps no token becomes empty). The species-name cleaning of the
// taxa-to-species mapping runs its filters through it.

#include <memory>
#include <string>
#include <vector>

#include "core/MStringUtils.h"

namespace orva {

class TPcreRegex;

class TStringCleaner {
 public:
  TStringCleaner();
  ~TStringCleaner();
  TStringCleaner(const TStringCleaner&) = delete;
  TStringCleaner& operator=(const TStringCleaner&) = delete;

  // Drops from each line Strings[r] (r in Rows, in order) every token that Pattern matches
  // somewhere (PCRE2, case-sensitive, unanchored, bytes); returns the number of tokens dropped.
  // The pattern is compiled once per call. An error (a pattern that does not compile) is shown as
  // "Oh no! An error occurred: " + message and ends the run: lines done keep their changes, the
  // rest stay untouched, and the count so far is returned. Rows outside the list are skipped.
  int RemoveMatchingTokens(TStringList& Strings, const std::string& Pattern, const std::vector<int>& Rows);
  // Cuts each line Strings[r] after its first MaxTokens tokens; returns the number of lines that
  // had more. Errors as above.
  int KeepFirstTokens(TStringList& Strings, int MaxTokens, const std::vector<int>& Rows);

  // The message of the last run's error (empty when it ran through).
  const std::string& LastError() const { return FLastError; }

 private:
  void Fail(const std::string& message);
  std::unique_ptr<TPcreRegex> FRegex;  // of the last pattern run, kept until the next one
  std::string FLastError;
};

}  // namespace orva
