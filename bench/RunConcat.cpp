// orva_run concat FOLDER dna|protein: the concatenation of the folder's alignments, and
// orva_run fastaload FILE dna|protein: one aligned FASTA file read by the alignment-file loader;
// both printed as FASTA (blanks in names written as "_"). Gap "-", identical ".", missing "?".
#include <ostream>

#include "bench/RunCommandHost.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "dispatch/MToolThreadLaunchers.h"
#include "fileio/loaders/MAlignmentFileLoader.h"
#include "fileio/loaders/MAlignmentConcatenator.h"

namespace orva::run {

namespace {

// Both verbs build their file description here, before any work starts, so a wrong data type is
// refused early. The comparison is exact: "DNA" is refused.
TDataFileInfo InfoFor(const std::string& file, const std::string& type) {
  TDataFileInfo info(file);
  if (type == "dna")
    info.DataType = snNucleotide;
  else if (type == "protein")
    info.DataType = snProtein;
  else
    throw EOrvaError("the data type must be dna or protein, not " + type);
  info.GapSym = '-';
  info.IdenticalSym = '.';
  info.MissingSym = '?';
  return info;
}

// Works on a copy of each name, leaving the list unchanged. Each sequence goes out on a single
// unwrapped line, and an empty list prints nothing.
void PrintFasta(const TSequenceList& list, std::ostream& out) {
  for (int i = 0; i < list.Count(); ++i) {
    std::string name = list.Items(i)->SeqName;
    for (char& c : name)
      if (c == ' ') c = '_';
    out << '>' << name << '\n' << list.Items(i)->SeqData() << '\n';
  }
}

int Concat(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() != 2) throw EOrvaError("usage: orva_run concat FOLDER dna|protein");
  const TDataFileInfo info = InfoFor(args[0], args[1]);
  std::string failure;
  bool done = false;
  TRunnerCommandHost host;
  // The callbacks write to done, failure and out by reference. That holds because Launch returns
  // only after waiting for the started runs, while these locals still exist.
  host.Launch([&] {
    LaunchAlignConcatThread(args[0], info, [&](TAlignConcatThread& thread) {
      done = true;
      if (!thread.IsSuccess()) failure = thread.GetLogText();
      else PrintFasta(thread.Concatenator().Concatenated(), out);
    });
  });
  // done is set only in the completion callback, so false here means that the callback was never
  // reached.
  if (!done) throw EOrvaError("The concatenation did not run.");
  if (!failure.empty()) throw EOrvaError(failure);
  return 0;
}

// Loads directly in the calling thread, without a command host, so there is no run to wait for.
// The loader's settings must be made before LoadFile, and the list is read only after it.
int FastaLoad(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() != 2) throw EOrvaError("usage: orva_run fastaload FILE dna|protein");
  const TDataFileInfo info = InfoFor(args[0], args[1]);
  TFastaAlignmentLoader loader(args[0], false, info);
  loader.RaiseErrors = true;
  loader.ReportToMainWindow = false;
  loader.LoadFile();
  PrintFasta(*loader.GetSequenceList(), out);
  return 0;
}

}  // namespace

TVerb ConcatVerb() { return {"concat", "FOLDER dna|protein", Concat}; }
TVerb FastaLoadVerb() { return {"fastaload", "FILE dna|protein", FastaLoad}; }

}  // namespace orva::run
