#include "core/MPromptUserForOutput.h"

#include <utility>

namespace orva {
namespace {

TPromptUserForOutputFunc& InstalledOutputPrompt() {
  static TPromptUserForOutputFunc prompt;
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

}  // namespace orva
