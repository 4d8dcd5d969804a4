// orva_run muscle FILE DATATYPE [Name=Value...] [--codons] [--events]: the alignment explorer's
// MUSCLE run without its window. FILE is read as the explorer reads a foreign file, every
// sequence selected; the options come from the MUSCLE option set for DATATYPE (as toolargs names
// it) with the edits. The rows are written for MUSCLE, the link runs on its thread and the result
// is read back (with --codons: translated by the set's genetic code first, the gaps carried back
// as codons). Prints the aligned rows as FASTA in input order, then "ResultStatus", "ExitCode"
// and the link's errors, one per line; --events first prints every relayed event (kind TAB values).

#include <iostream>

#include "analysis/options/MAnalysisOptionsFile.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "data/MD_Sequences.h"
#include "dispatch/MAppLinkThread.h"
#include "dispatch/MCodonAlign.h"
#include "dispatch/MMuscleAlign.h"
#include "ui/alignment/MAlignImport.h"

namespace orva::run {
namespace {

int RunMuscleVerb(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() < 2) throw EOrvaError("usage: muscle FILE DATATYPE [Name=Value...] [--codons] [--events]");
  bool codons = false, events = false;
  std::vector<std::string> edits;
  for (std::size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--codons") codons = true;
    else if (args[i] == "--events") events = true;
    else if (IsOptionRow(args[i])) edits.push_back(args[i]);
    else throw EOrvaError("muscle: unknown argument " + args[i]);
  }
  std::unique_ptr<TSequenceList> list = ReadForeignSequenceFile(args[0]);
  if (!list || list->Count() < 2) throw EOrvaError("At least two sequences need to be selected for alignment.");
  std::string codeName;
  const std::vector<std::string> options = MuscleOptionArgs(args[1], edits, codeName);

  TStringList names, rows;
  for (int i = 0; i < list->Count(); ++i) {
    names.push_back(list->Items(i)->SeqName);
    rows.push_back(list->Items(i)->SeqData());
  }
  TStringList bases;
  if (codons) {
    if (args[1] == "protein") throw EOrvaError("muscle: --codons needs nucleotide data");
    bases = RemoveGapsForCodonAlignment(rows);
    rows = TranslateForCodonAlignment(bases, CodeTableByName(codeName.empty() ? "Standard" : codeName));
    int row = 0, codon = 0;
    if (CheckStopCodons(rows, row, codon))
      std::cerr << "Warning: sequence " << names[static_cast<std::size_t>(row)] << " has a stop codon at codon " << codon + 1 << '\n';
  }

  // The data type names the residues as the explorer's data type does.
  const bool isDNA = args[1] != "protein";
  TMuscleLink link;
  link.SetIsDNA(isDNA);
  link.IscDNA = codons;
  link.SetOptionArgs(options);
  WriteMuscleInput(link.InputFile, rows, isDNA && !codons, false);
  TStringList eventLines;
  TMuscleLinkThread thread;
  thread.Link = &link;
  thread.OnStatus = [&](const std::string& n, const std::string& v) { eventLines.push_back("status\t" + n + "\t" + v); };
  thread.OnProgress = [&](int p) { eventLines.push_back("progress\t" + std::to_string(p)); };
  thread.OnOutput = [&](const std::string& t) { eventLines.push_back("output\t" + t); };
  thread.OnCheckCancel = [&](const std::string& t) {
    if (!t.empty()) eventLines.push_back("checkcancel\t" + std::to_string(t.size()));
    return false;
  };
  thread.OnOptions = [&](const TOptionLines& l) {
    std::string s = "options";
    for (const auto& [n, v] : l) s += "\t" + n + "=" + v;
    eventLines.push_back(s);
  };
  thread.Start();
  thread.WaitFor();
  if (events)
    for (const std::string& e : eventLines) out << e << '\n';
  TStringList errors = thread.Errors;
  errors.insert(errors.end(), link.Errors.begin(), link.Errors.end());
  if (errors.empty() && link.ExitCode == 0 && link.ResultStatus == 0) {
    std::vector<int> missing;
    TStringList aligned = ReadMuscleResult(link.OutputFile, rows, &missing);
    if (codons) aligned = UntranslateAfterAlignment(aligned, bases);
    for (int m : missing) std::cerr << "Notice: MUSCLE left out " << names[static_cast<std::size_t>(m)] << '\n';
    for (std::size_t i = 0; i < names.size(); ++i) out << '>' << names[i] << '\n' << aligned[i] << '\n';
  }
  out << "ResultStatus\t" << link.ResultStatus << '\n' << "ExitCode\t" << link.ExitCode << '\n';
  for (const std::string& e : errors) out << "Error\t" << e << '\n';
  return errors.empty() && link.ResultStatus == 0 ? 0 : 1;
}

}  // namespace

TVerb MuscleVerb() {
  return {"muscle", "muscle FILE DATATYPE [Name=Value...] [--codons] [--events]", RunMuscleVerb};
}

}  // namespace orva::run
