#include "core/MResultOutputPrompt.h"

#include <utility>

#include "core/MPromptUserForOutput.h"
#include "core/MTextCompare.h"

namespace orva {

namespace {
TResultOutputPrompt& Installed() {
  static TResultOutputPrompt prompt;
  return prompt;
}

// The result-output dialog without its text formats, CSV or Excel preselected as asked; the chosen
// type as the format caption the result's exporter reads.
bool AskOutputDialog(std::string& fileName, std::string& format) {
  const bool csv = LowerAscii(format).rfind("csv", 0) == 0;
  switch (PromptUserForOutputExcluding(fileName, true, csv ? 5 : 9, {2, 3})) {
    case 4:
    case 5:
      format = "CSV";
      return true;
    case 6:
    case 7:
      format = "Excel Workbook (.xls all versions)";
      return true;
    case 8:
    case 9:
      format = "Excel";
      return true;
    case 11:
    case 12:
      format = "OpenDocument Spreadsheet (.ods)";
      return true;
    default:
      return false;
  }
}
}  // namespace

TResultOutputPrompt SetResultOutputPrompt(TResultOutputPrompt prompt) { return std::exchange(Installed(), std::move(prompt)); }

bool PromptResultOutput(std::string& fileName, std::string& format) {
  const TResultOutputPrompt& p = Installed();
  return p ? p(fileName, format) : AskOutputDialog(fileName, format);
}

}  // namespace orva
