#pragma once
// The result-output prompt a result window's spreadsheet export asks: which file and which format.
// Unless a prompt is installed (tests), it is the result-output dialog without its text formats
// (core/MPromptUserForOutput.h); where no dialog is installed either (the runner) the export is cancelled.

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
