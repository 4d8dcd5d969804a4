#pragma once
// Analysis options files (".qao"): one analysis request and all its options as text, written in
// prototype mode so that the analysis can be repeated elsewhere without the dialogs. The program
// writes these files and never reads them back. UTF-8, CR LF after every line.
//
// BuildOptionsFileText gives the lines; SaveAnalysisOptions is the Save button's work (symbol
// check, the save dialog, the overwrite question, the atomic write) behind seams, so the window,
// the runner and tests share it.

#include <functional>
#include <optional>
#include <string>

#include "analysis/options/MAnalysisPrefsModel.h"
#include "analysis/options/MProcessPack.h"
#include "core/KeywordConsts.h"
#include "core/MStringUtils.h"

namespace orva {

// What the file says about the data, besides the rows: the main window's data type and coding
// flag and the three symbols of the data-settings page.
struct TOptionsFileData {
  TSnTokenCode DataType = snNucleotide;
  bool ContainsCodingNuc = false;
  std::string MissingSymbol = "?";
  std::string IdenticalSymbol = ".";
  std::string GapSymbol = "-";

  void RestoreDefaultSymbols() { MissingSymbol = "?", IdenticalSymbol = ".", GapSymbol = "-"; }
};

// The identifier of a data-type token ("snNucleotide").
std::string TokenCodeName(TSnTokenCode code);

// The 64 letters of the genetic code of that name in the code tables; EOrvaError
// "Unknown genetic code: NAME" for a name they do not hold.
std::string CodeTableByName(const std::string& name);
using TCodeTableLookup = std::function<std::string(const std::string&)>;

// W: the larger of 10 and the longest row name + 5.
int OptionsFileColumnWidth(const TAnalysisPrefsModel& model);

// The file's lines (without line ends). Request may be null (an empty request). Lookup null: the
// code tables.
TStringList BuildOptionsFileText(const TAnalysisPrefsModel& model, const TProcessPack* request,
                                 const TOptionsFileData& data, const TCodeTableLookup& lookup = nullptr);
// The lines joined, CR LF after each.
std::string OptionsFileBytes(const TStringList& lines);

// The proposed file name: the request's default result name, "_" and the "Substitutions Type"
// row in lower case when there is one, then ".qao".
std::string ProposedOptionsFileName(const TAnalysisPrefsModel& model, const TProcessPack* request);

enum TSaveOptionsResult {
  sorRetry,      // invalid symbols: the message was shown; show the dialog again on the data tab
  sorCancelled,  // the save dialog was cancelled: the preferences close as with Cancel
  sorKept,       // No to the overwrite question: nothing written, the dialog stays open
  sorSaved       // written; the preferences close (modal result Cancel, remembered values kept)
};

// The save dialog: given the proposed name and the folder to start in, the chosen path or nothing.
using TSaveFileChooser = std::function<std::optional<std::string>(const std::string& proposed,
                                                                  const std::string& folder)>;

// The Save button. Folder is the save dialog's start folder: in, the last folder used ("" the
// current one); out, the chosen file's folder (the process's current directory never changes).
// ".qao" is appended (case-sensitive) before the name is looked up, so an existing "run.qao" is
// asked about when "run" is typed. Failures raise "Unable to save Analysis Preferences file
// Error: " and the reason; no file is left behind.
TSaveOptionsResult SaveAnalysisOptions(TAnalysisPrefsModel& model, const TProcessPack* request,
                                       const TOptionsFileData& data, const TSaveFileChooser& chooser,
                                       std::string& folder, const TCodeTableLookup& lookup = nullptr);

}  // namespace orva
