#pragma once
// The verbs of orva_run. Each capability adds its verb in a file of its own (RunNewick.cpp, ...)
// and one line in AllVerbs() (RunVerbs.cpp).

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "analysis/options/MOptionRowChecks.h"
#include "bench/RunOpen.h"
#include "core/MMatrixHelpers.h"

namespace orva {
class TAnalysisInfo;
class TD_DisplayMatrix;
struct TResultPage;
class TD_InputSeqData;
class TSeqDistBase;
class TTreeData;
class TTreeList;
}

namespace orva::run {

struct TVerb {
  std::string Name;
  std::string Usage;
  std::function<int(const std::vector<std::string>& args, std::ostream& out)> Run;
};

std::vector<TVerb> AllVerbs();

// Option rows (RunOptionRows.cpp, the one place that splits them). A row is Name=Value, split at
// its first '='; false when Arg is none.
bool SplitOptionRow(const std::string& arg, std::string& name, std::string& value);
bool IsOptionRow(const std::string& arg);
// The same at the first '=' whose left side IsName accepts (names that hold '=' themselves).
bool SplitOptionRowAt(const std::string& arg, const std::function<bool(const std::string&)>& isName, std::string& name,
                      std::string& value);
// The taxon of a group line taxon=group (split at its last '=', as group names hold none).
std::string GroupLineTaxon(const std::string& line);
// The rows as the user's choices in the preferences (a non-row raises naming it).
std::vector<std::pair<std::string, std::string>> OptionChoices(const std::vector<std::string>& rows);
// Where the runner goes beyond the preferences' ranges: a few replicates make quick checks, and
// shapes above the dialog's 999 check the limit of uniform rates. Storage stays bounded.
const TRowLimitOverrides& RunnerRowLimits();
// Adds Name=Value to Rows unless a row of that name is given (a verb's own default where it
// differs from the preferences').
void AddDefaultRow(std::vector<std::string>& rows, const std::string& name, const std::string& value);
// The value of row Name among Rows; empty when not given.
std::string RowValue(const std::vector<std::string>& rows, const std::string& name);

// The verbs of each capability (one file each).
std::vector<TVerb> CodonVerbs();  // RunCodons.cpp
std::vector<TVerb> SeqDataVerbs();  // RunSeqData.cpp
TVerb SeqUtilVerb();  // RunSeqUtil.cpp
std::vector<TVerb> MutationVerbs();  // RunMutation.cpp
std::vector<TVerb> TestVerbs();  // RunTests.cpp: Tajima's tests, disparity, composite-likelihood pattern
std::vector<TVerb> ResultPageVerbs();  // RunResultPages.cpp: likelihood pattern pages, site-rate tables
// The flags of the verbs whose result is a page: --page (print the HTML), --precise, --export
// TYPE OUTFILE (write the page's export); taken out of Args (RunTests.cpp).
struct TPageFlags {
  bool Page = false, Precise = false;
  int ExportType = 0;
  std::string ExportFile;
};
TPageFlags TakePageFlags(std::vector<std::string>& args);
// The Distance Explorer's table as the distance verbs print it (RunTests.cpp).
void PrintDistanceTable(const TD_DisplayMatrix& d, const std::string& caption, int precision, std::ostream& out);
// The page's HTML (--page) or its named values, after writing its export when asked; the export's
// failure, empty when none (the verbs raise it after the run: the display swallows what the
// finished thread's watcher raises) (RunResultPages.cpp).
std::string PrintResultPage(TResultPage& Page, const TPageFlags& Flags, std::ostream& out);

// Rooted Newick of a tree in no list, with its lengths where it has them (RunTreeAdapters.cpp).
std::string Newick(const TTreeData& tree, const std::vector<std::string>& names);
// The distance analyses of the runner (RunDistance.cpp): the used taxa (all), their names and the
// prepared blocks of Data into Info; the engine of Info's distance pack; its computation.
void PrepareForDistances(TAnalysisInfo& info, TD_InputSeqData& data);
std::unique_ptr<TSeqDistBase> DistanceComputer(const TAnalysisInfo& info, const std::string& codeTable);
// The reader's answers the distance rows give: the "Genetic Code Table", coding data for
// "Syn-Nonsynonymous".
void CodingAnswers(const std::vector<std::string>& rows, TOpenAnswers& answers);
void ComputeWithPack(TSeqDistBase& engine, const TAnalysisInfo& info);
// The taxon of Names that the user's Given name stands for: Given itself, else the stored name
// that differs from it only in '_' for ' ' (the readers store "Homo_sapiens" as "Homo sapiens");
// Given when no name matches.
std::string StoredTaxonName(const std::vector<std::string>& names, const std::string& given);
// Names on standard error the sequences that hold no data (NoData[i] set: gaps and missing data
// only). They carry nothing for a tree, yet every tree search has to place them. The second form
// takes the sequences as the likelihood analyses receive them.
void WarnSequencesWithoutData(const std::vector<std::string>& names, const std::vector<char>& noData);
void WarnSequencesWithoutData(const std::vector<std::string>& names, const std::vector<std::string>& seqs);
// A sequence as the likelihood analyses receive it holds a residue other than gaps and missing data.
bool HoldsData(const std::string& seq);
// Names the given rows that do not apply, on standard error.
void NameNotApplicable(const std::vector<std::string>& names);

// Reads the trees of a Newick file into List, or throws naming what is wrong (RunNewick.cpp).
void ReadNewickFile(const std::string& fileName, TTreeList& list);
// A data file opened as the program opens it (with Answers) as the active sequence data, the data
// rows ("Data Type", "Substitutions Type", "Gaps/Missing Data Treatment", "Site Coverage Cutoff
// (%)", "Select Codon Positions") read into Info's subset options, and the used taxa (all) for
// ENGINE (distance, likelihood, parsimony, codontest) (RunPrepare.cpp).
TD_InputSeqData* SeqDataForEngine(const std::string& file, const std::vector<std::string>& rows,
                                  const std::string& engine, TAnalysisInfo& info, TOpenAnswers answers = {});
// "Data Type" answers the reader's questions: Protein is the FASTA page's data type, Coding the
// protein-coding question (all sites one coding record). Taken out of Rows (RunPrepare.cpp).
void TakeDataTypeRow(std::vector<std::string>& rows, TOpenAnswers& answers);
// Distance trees (RunTree.cpp). The names and full matrix of an own-format distance file; a
// missing distance is refused, or with KeepMissing stored as -1.
void ReadDistanceFile(const std::string& file, std::vector<std::string>& names, PDistanceMatrix& d, bool keepMissing);
// List becomes tree Index of a Newick file over Names, with branch lengths.
void ReadUserTree(const std::string& file, int index, const std::vector<std::string>& names, TTreeList& list);
// One Newick line, lengths (and supports) with 15 significant digits.
std::string TreeToNewick(const TTreeData& tree, const std::vector<std::string>& names, bool supports);

}  // namespace orva::run
