#pragma once
// The completion handler of an evolutionary-probability run (main thread): asks for the output
// (text shown or saved, CSV, XLS, XLSX or ODS shown or saved), writes the probabilities with their
// caption, and reports a failed run. A stopped run writes nothing and shows nothing.
//
// The output-format dialog and the caption generator live above this layer; they come in through
// two small interfaces, the dialog below and analysis/options/ILegendGenerator.h (the windows
// install theirs, tests a scripted fake). The text page opens through the result windows, a
// written result through the desktop.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/options/ILegendGenerator.h"
#include "core/MPromptUserForOutput.h"

namespace orva {

class TAnalysisInfo;
class TDistPack;
class TTreePack;
class TEpThread;
class TExcelWrite;


// The output kinds of the dialog.
enum TEpOutputKind {
  okCancelled = 1, okTextShown = 2, okTextSaved = 3, okCsvShown = 4, okCsvSaved = 5, okXlsShown = 6,
  okXlsSaved = 7, okXlsxShown = 8, okXlsxSaved = 9, okFasta = 10, okOdsShown = 11, okOdsSaved = 12
};

// "site\t", the state letters (nine blanks and a tab between two), one line per site with the
// 1-based site number and the probabilities ("%.8f", tab-separated), an empty line and the caption.
std::vector<std::string> EpTextOutput(const TEpThread& Thread, const std::vector<std::string>& Caption);
// The workbook: sheet "Evolutionary Probabilities" (header row, one row per site, values
// unrounded) and the text sheet "Caption".
std::unique_ptr<TExcelWrite> EpSpreadsheetOutput(const TEpThread& Thread, const std::vector<std::string>& Caption);
// The state letters of the header: the first character of each record's name at the first site of
// the first pruned tree.
std::vector<std::string> EpStateLetters(const TEpThread& Thread);

// The folder the shown results are written to: the private cache folder ($XDG_CACHE_HOME, else
// ~/.cache, + the application's name), made when missing.
std::string EpResultFolder();

class TEpThreadTerminator {
 public:
  TPromptUserForOutputFunc PromptUserForOutput;  // empty: the installed output dialog
  TLegendGeneratorFactory LegendGenerator;       // empty: no caption

  // False when a failure was shown (the result did not reach where it was asked to go).
  bool OnThreadDone(TEpThread& Sender);
  // The caption lines; a failure shows "Oh no! Failed to generate caption: " and gives none.
  std::vector<std::string> EpCaption(const TEpThread& Sender);
};

}  // namespace orva
