// Verbs over the active sequence data, opened as the program opens them (RunOpen.h):
//   sitecounts FILE [protein]     site attribute counts of the alignment, all taxa and sites used
//   translate FILE CODE           per sequence (read by the converter of foreign formats, so not
//                                 necessarily aligned): name, translation by code CODE of the
//                                 tables file, reverse complement
//   explorertranslate FILE        the active data translated as the sequence data explorer shows
//                                 it (its genes and code; --coding and --code=N for plain files):
//                                 name, the translated row, per displayed taxon
#include <ostream>
#include <string>
#include <vector>

#include "bench/RunOpen.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MCodeTables.h"
#include "core/MNumberFormat.h"
#include "data/MD_InputSeqData.h"
#include "data/MD_Sequences.h"
#include "fileio/MFormatConvertToOrva.h"

namespace orva::run {

namespace {

int SiteCounts(const std::vector<std::string>& given, std::ostream& out) {
  std::vector<std::string> args = given;
  TOpenAnswers answers = TakeOpenAnswers(args);
  if (args.empty() || args.size() > 2 || (args.size() == 2 && args[1] != "protein"))
    throw EOrvaError("usage: orva_run sitecounts FILE [protein]");
  if (args.size() == 2) answers.DataType = snProtein;
  TD_InputSeqData& d = OpenActiveSeqData(args[0], answers);
  d.RefreshSiteAttributes();
  out << "sites\t" << d.NoOfSites << "\n";
  out << "constant\t" << d.NoOfSitesOfAttr[saUsedConst] << "\n";
  out << "variable\t" << d.NoOfSitesOfAttr[saUsedVar] << "\n";
  out << "parsimony-informative\t" << d.NoOfSitesOfAttr[saUsedParsimInfo] << "\n";
  out << "singleton\t" << d.NoOfSitesOfAttr[saUsedSingleton] << "\n";
  return 0;
}

int Translate(const std::vector<std::string>& given, std::ostream& out) {
  std::vector<std::string> args = given;
  const TOpenAnswers answers = TakeOpenAnswers(args);
  if (args.size() != 2) throw EOrvaError("usage: orva_run translate FILE CODE");
  int number = 0;
  if (!TryStrToInt(args[1], number)) throw EOrvaError("CODE needs a whole number, not \"" + args[1] + "\".");
  const std::string code = GetCodeTable(number);
  if (code.size() != 64) throw EOrvaError("no genetic code " + args[1]);
  // Translation needs no alignment: the sequences as the program's converter reads them.
  SetOpenAnswers(answers);
  TFormatConvertToOrva converter(args[0]);
  converter.LoadInput();
  if (converter.Format == gm_NONE || converter.Convert() == nullptr) throw EOrvaError(args[0] + " could not be read");
  for (const auto& [name, residues] : converter.SequencesByName().Entries()) {
    TSequence s;
    s.SeqName = name;
    s.UntranslatedSeqData = residues;
    s.CodeTable = code;
    const std::string reverse = s.GetReverseComplement();
    s.Translate();
    out << FastaWord(s.SeqName) << '\t' << s.TranslatedSeqData << '\t' << reverse << '\n';
  }
  return 0;
}

int ExplorerTranslate(const std::vector<std::string>& given, std::ostream& out) {
  std::vector<std::string> args = given;
  const TOpenAnswers answers = TakeOpenAnswers(args);
  if (args.size() != 1) throw EOrvaError(std::string("usage: orva_run explorertranslate FILE ") + kOpenFlagsUsage);
  TD_InputSeqData& d = OpenActiveSeqData(args[0], answers);
  d.Translate();
  for (int row = 0; row < d.NoOfTaxa; ++row) out << FastaWord(d.GetTaxaName(row)) << '\t' << d.GetSequence(row) << '\n';
  return 0;
}

}  // namespace

std::vector<TVerb> SeqDataVerbs() {
  return {{"sitecounts", "sitecounts FILE [protein]", SiteCounts},
          {"translate", "translate FILE CODE", Translate},
          {"explorertranslate", std::string("explorertranslate FILE ") + kOpenFlagsUsage, ExplorerTranslate}};
}

}  // namespace orva::run
