#pragma once
// The codon-selection upload to the Datamonkey service: the chosen coding sequences go as a
// NEXUS file to the service's SLAC analysis, whose result page then opens in a browser window
// and is remembered on the main window. Also the service's genetic-code number of a code table
// and the reading of its reply.

#include <memory>
#include <string>

#include "analysis/options/MAnalysisInfo.h"

namespace orva {

class ICommandHost;
class TD_InputSeqData;
class TRuntimeProgress;

// The settings key (deployment section of the settings file) of the service's base address.
inline constexpr const char* kDatamonkeyBaseUrlIdent = "DatamonkeyBaseUrl";
inline constexpr const char* kDefaultDatamonkeyBaseUrl = "https://www.datamonkey.org";
// The settings' base address without a trailing '/'.
std::string DatamonkeyBaseUrl();

// The analysis router's entry for the codon-by-codon selection analysis: a run state for coding
// nucleotides, the analysis preferences (Operation), then SubmitCodonSelectionToDatamonkey.
// Errors are shown to the user; nothing escapes. Title is not used.
void ExecuteCodonSelectionCommand(TDistTreeDlgOption Operation, const std::string& Title, TProcessPack& Pack,
                                  ICommandHost& Host);

// Prepares the codons of Data (null: the active sequence data) with Info's options, writes them
// as NEXUS in the run's private temporary folder, uploads them and opens the result page. Info
// has its options already (the preferences, or a wizard's own choices); its "Genetic Code"
// (MyDistPack) says the service's code number. Progress, when given, is the progress window
// to use and is freed with Info; else Info's own ProgressWindow is used (left to its owner), and
// without one a window is made here. Every failure and refusal is shown to the user; nothing
// escapes. Info, the progress window made or given here and the NEXUS file are gone on return.
// Returns true when the service accepted the upload (the job is then recorded).
bool SubmitCodonSelectionToDatamonkey(std::unique_ptr<TAnalysisInfo> Info,
                                      std::unique_ptr<TRuntimeProgress> Progress = nullptr,
                                      TD_InputSeqData* Data = nullptr);

// The service's number of the code whose 64-letter table (TCAG order) is Table: HyPhy's list
// (Universal 0, Vertebrate mtDNA 1, Yeast mtDNA 2, Mold/Protozoan/Coelenterate 3, Invertebrate 4,
// ...), matched by the table itself, so codes with the standard table (the plastid codes) give 0.
// -1 for a table the service does not know.
int DatamonkeyGeneticCodeId(const std::string& table);

// The job path of the service's reply: only a 2xx status with a JSON reply whose
// "upload_redirect_path" is "/slac/" + a job name of letters, digits, '-' and '_' counts; the
// path is then "/" + the job name. Otherwise false, Failure saying why ("Datamonkey did not
// accept the upload: " + the status or the reply's first line).
bool DatamonkeyJobPath(long status, const std::string& reply, std::string& jobPath, std::string& failure);

}  // namespace orva
