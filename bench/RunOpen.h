#pragma once
// How every verb of orva_run opens its input: through the program's own opener (DoOpenDataFile
// and the readers of fileio/ProcessInputData), with the questions the readers ask answered from
// the command line. So a verb sees the data exactly as an analysis of the program does: residues
// checked by the reader, names cleaned, genes and domains, genetic code, data type.
//
//   --interleaved         a PHYLIP file is interleaved ("Is this file interleaved?")
//   --coding              nucleotide data without genes code for protein (the reader's question)
//   --code=NAME|N         their genetic code (a name of the code tables or its index; "Standard")
//   --datatype=nucleotide|protein|distance   the data type of the input-data-options page (FASTA
//                         files and own-format files without a format statement); FASTA files
//                         default to the type their residues suggest

#include <memory>
#include <string>
#include <vector>

#include "core/KeywordConsts.h"

namespace orva {
class TD_InputDistdata;
class TD_InputSeqData;
class TD_DisplayMatrix;
class TVS_DisplayMatrix;
}  // namespace orva

namespace orva::run {

struct TOpenAnswers {
  bool Interleaved = false;
  bool Coding = false;
  std::string GeneticCode = "Standard";
  TSnTokenCode DataType = snNoToken;
};

// Takes the answer flags above out of Args (anywhere), leaving the other arguments in order.
TOpenAnswers TakeOpenAnswers(std::vector<std::string>& args);
// The usage text of the flags, for the verbs' usage lines.
inline constexpr const char* kOpenFlagsUsage = "[--interleaved] [--coding] [--code=NAME] [--datatype=TYPE]";

// The data that became active; exactly one of the two is set.
struct TOpenedData {
  TD_InputSeqData* Seq = nullptr;
  TD_InputDistdata* Dist = nullptr;
};

// Makes File the active data as the program opens it; foreign formats are converted into the own
// format first. Raises with the program's own messages when nothing became active.
TOpenedData OpenActiveData(const std::string& file, const TOpenAnswers& answers);
// The same for verbs that need sequences: a distance matrix is refused.
TD_InputSeqData& OpenActiveSeqData(const std::string& file, const TOpenAnswers& answers);

// A foreign file (format by its extension) converted into own-format text; the PHYLIP question is
// answered from the current answers. False when the conversion failed (its message was shown).
// UserLines, when given, gets the user's line (from 1) of each converted line.
bool ConvertForeignFile(const std::string& file, std::vector<std::string>& lines,
                        std::vector<int>* userLines = nullptr);

// A taxon name as one word of FASTA or matrix output: blanks become "_" (which the own format
// and the program's FASTA reader read back as blanks).
std::string FastaWord(std::string name);

// The answers the installed dialogs give to questions outside OpenActiveData (the convert verb).
void SetOpenAnswers(const TOpenAnswers& answers);

// What the runner's Distance Explorer was given last (no table before a distance analysis).
struct TShownDistanceTable {
  std::shared_ptr<TD_DisplayMatrix> Data;
  std::shared_ptr<TVS_DisplayMatrix> State;
  std::string Caption;
  int ExportFormats = 0;
};
TShownDistanceTable& ShownDistanceTable();

// The run's temporary folder (removed at the end; the system's when none could be made).
std::string RunnerTempFolder();

// Installs the runner's dialogs, windows and options page once for the whole run (orva_run.cpp);
// they answer from the current answers and send messages to standard error. Also points the
// private and cache folders at a temporary folder of the run, removed at the end, so that the
// program's opening path writes nothing into the user's folders.
class TRunnerSeams {
 public:
  TRunnerSeams();
  ~TRunnerSeams();
  TRunnerSeams(const TRunnerSeams&) = delete;
  TRunnerSeams& operator=(const TRunnerSeams&) = delete;
  // The run's temporary folder (empty when none could be made).
  const std::string& TempFolder() const { return FTempFolder; }

 private:
  std::string FTempFolder;
};

}  // namespace orva::run
