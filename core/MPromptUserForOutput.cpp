/*
 * Keeps two replaceable prompt routines, one plain and one that takes a list of removed types, and
 * forwards each question to the installed one. An excluding question with no routine of its own
 * goes to the plain prompt, whose answer is then filtered.
 */
#include "core/MPromptUserForOutput.h"

#include <utility>

namespace orva {
namespace {

// A local static is made on first use, so installing a prompt during static initialization works
// too.
TPromptUserForOutputFunc& InstalledOutputPrompt() {
  static TPromptUserForOutputFunc prompt;
  return prompt;
}

TPromptUserForOutputExcludingFunc& InstalledExcludingPrompt() {
  static TPromptUserForOutputExcludingFunc prompt;
  return prompt;
}

}  // namespace

TPromptUserForOutputFunc SetPromptUserForOutput(TPromptUserForOutputFunc Prompt) {
  return std::exchange(InstalledOutputPrompt(), std::move(Prompt));
}

int PromptUserForOutput(std::string& FileName, bool HideSitesChoice, int DefaultType) {
  const TPromptUserForOutputFunc& p = InstalledOutputPrompt();
  return p ? p(FileName, HideSitesChoice, DefaultType) : 1;
}

TPromptUserForOutputExcludingFunc SetPromptUserForOutputExcluding(TPromptUserForOutputExcludingFunc Prompt) {
  return std::exchange(InstalledExcludingPrompt(), std::move(Prompt));
}

int PromptUserForOutputExcluding(std::string& FileName, bool HideSitesChoice, int DefaultType,
                                 const std::vector<int>& Removed) {
  if (const TPromptUserForOutputExcludingFunc& p = InstalledExcludingPrompt(); p)
    return p(FileName, HideSitesChoice, DefaultType, Removed);
  const int type = PromptUserForOutput(FileName, HideSitesChoice, DefaultType);
  // With 6 and 7 removed, an answer of 7 becomes 1.
  for (int r : Removed)
    if (r == type) return 1;
  return type;
}

}  // namespace orva
