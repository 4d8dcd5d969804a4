// orva_run muscle FILE DATATYPE [Name=Value...] [--codons]: the alignment explorer's MUSCLE run
// without its window. FILE is read as the explorer reads a foreign file into its grid, the grid's
// data type set by DATATYPE ("protein", "nucleotide" or "coding", as toolargs names them) as the
// user sets it, and every sequence selected. The explorer's own runner then runs:
// the option set for the data type with the edits applied as the user makes them in the options
// window, the stop-codon question answered Ignore, the link on its thread, and the block written
// back. Prints the grid's rows as FASTA in input order; a run that did not align prints the
// messages it showed on standard error and ends with status 1.

#include <iostream>

#include "bench/RunAppOptionEdits.h"
#include "bench/RunDialogAnswers.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/IMainThread.h"
#include "data/MD_Sequences.h"
#include "dispatch/MRunRegistry.h"
#include "ui/alignment/MAlignGrid.h"
#include "ui/alignment/MAlignImport.h"
#include "ui/alignment/MAlignRunners.h"
#include "ui/alignment/MMuscleRunner.h"

namespace orva::run {
namespace {

const char* const kMuscleUsage = "muscle FILE DATATYPE [Name=Value...] [--codons]";

int RunMuscleVerb(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() < 2) throw EOrvaError(std::string("usage: ") + kMuscleUsage);
  const std::string& dataType = args[1];
  if (dataType != "protein" && dataType != "nucleotide" && dataType != "coding")
    throw EOrvaError("muscle: the data type is protein, nucleotide or coding, not " + dataType);
  bool codons = false;
  std::vector<std::string> edits;
  for (std::size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--codons") codons = true;
    else if (IsOptionRow(args[i])) edits.push_back(args[i]);
    else throw EOrvaError("muscle: unknown argument " + args[i]);
  }
  if (codons && dataType == "protein") throw EOrvaError("muscle: --codons needs nucleotide data");
  std::unique_ptr<TSequenceList> list = ReadForeignSequenceFile(args[0]);
  if (!list || list->Count() < 2) throw EOrvaError("At least two sequences need to be selected for alignment.");

  TAlignGrid grid;
  grid.AddStandardNameColumns();
  grid.SetSequences(*list);
  grid.SetIsDNA(dataType != "protein");
  grid.SelectAll();

  TScriptedAnswers answers(mrIgnore);
  const TAppOptionsDialogFactory previous =
      SetMuscleOptionsDialogFactory([&edits] { return std::make_unique<TScriptedOptionsDialog>(edits); });
  struct TRestore {
    const TAppOptionsDialogFactory& Previous;
    ~TRestore() { SetMuscleOptionsDialogFactory(Previous); }
  } restore{previous};

  THeadlessMainThread mainThread;
  std::unique_ptr<IAlignmentRunner> runner = CreateAlignmentRunner("MUSCLE");
  bool done = false, success = false;
  runner->OnDone = [&](bool aligned) {
    done = true;
    success = aligned;
  };
  if (!runner->Start(grid, codons)) throw EOrvaError("The MUSCLE run did not start.");
  WaitOnMainThread([&done] { return done; });
  if (!success) throw EOrvaError("The MUSCLE run did not align the sequences.");
  for (int i = 0; i < grid.NoOfSeqs(); ++i)
    out << '>' << grid.Sequence(i)->SeqName << '\n' << grid.Sequence(i)->SeqData() << '\n';
  return 0;
}

}  // namespace

TVerb MuscleVerb() { return {"muscle", kMuscleUsage, RunMuscleVerb}; }

}  // namespace orva::run
