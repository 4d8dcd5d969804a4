#pragma once
// The result-output prompt a result window's spreadsheet export asks: which file and which format.
// The windows install it; without one (the runner, tests) every export is cancelled.

#include <functional>
#include <string>

namespace orva {

// FileName is the proposed name in and the chosen one out; Format the preselected format's caption
// ("CSV", "Excel") in and the chosen one out. False when the user cancels.
using TResultOutputPrompt = std::function<bool(std::string& fileName, std::string& format)>;

// Installs the prompt; returns the previous one.
TResultOutputPrompt SetResultOutputPrompt(TResultOutputPrompt prompt);
bool PromptResultOutput(std::string& fileName, std::string& format);

}  // namespace orva
