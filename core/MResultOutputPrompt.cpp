#include "core/MResultOutputPrompt.h"

#include <utility>

namespace orva {

namespace {
TResultOutputPrompt& Installed() {
  static TResultOutputPrompt prompt;
  return prompt;
}
}  // namespace

TResultOutputPrompt SetResultOutputPrompt(TResultOutputPrompt prompt) { return std::exchange(Installed(), std::move(prompt)); }

bool PromptResultOutput(std::string& fileName, std::string& format) {
  const TResultOutputPrompt& p = Installed();
  return p ? p(fileName, format) : false;
}

}  // namespace orva
