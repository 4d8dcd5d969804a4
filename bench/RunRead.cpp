// orva_run read FILE [--interleaved]: the file made the active data the way the program opens it,
// printed as the analyses see it: FASTA of the sequences (identical symbols resolved, blanks of
// names written as "_"), or the distance matrix. NEXUS, FASTA and alignment-session files go
// through their readers; foreign formats through their conversion into the own format (the PHYLIP
// question answered by the flag). What the program would ask gets the question's default answer
// (a FASTA file of nucleotides is not protein-coding; a session that fails its CRC is not read);
// every message goes to standard error.
#include <fstream>
#include <iostream>
#include <ostream>
#include <sstream>

#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"
#include "core/MNumberFormat.h"
#include "core/MStringUtils.h"
#include "core/MTextFile.h"
#include "data/MD_InputDistData.h"
#include "data/MD_InputSeqData.h"
#include "data/MSequenceFactory.h"
#include "fileio/MDataFileInfo.h"
#include "fileio/MLexDist.h"
#include "fileio/MLexSeq.h"
#include "fileio/ProcessInputData.h"

namespace orva::run {

// RunConvert.cpp: foreign formats are read through their conversion into the own format.
bool IsForeignFile(const std::string& file);
bool ConvertForeignFile(const std::string& file, bool interleaved, TStringList& lines, std::vector<int>* userLines);

namespace {

class TReadDialogs : public IUserDialogs {
 public:
  TReadDialogs() { FPrevious = SetUserDialogs(this); }
  ~TReadDialogs() override { SetUserDialogs(FPrevious); }
  TModalResult ShowMessageDialog(const TMessageRequest& request) override {
    if (!request.Text.empty()) std::cerr << request.Text << "\n";
    return request.DefaultResult;
  }

 private:
  IUserDialogs* FPrevious = nullptr;
};

// A FASTA name is one word: the blanks of a taxon name are written as "_" (which the own format
// reads back as blanks).
std::string FastaName(std::string name) {
  for (char& c : name)
    if (c == ' ') c = '_';
  return name;
}

int PrintDistances(const std::string& file, std::ostream& out) {
  TLexDist d;
  d.UseBuiltInKeywords();  // the runner writes nothing into the private folder
  d.SetFileName(file);
  d.ReadHeader();
  d.ReadData();
  const TD_InputDistdata* data = BuildActiveDistData(d, nullptr) ? D_InputDistData() : nullptr;
  if (data == nullptr) throw EOrvaError(file + " could not be read");
  const int n = data->NoOfTaxa;
  out << n << "\n";
  for (int i = 0; i < n; ++i) {
    out << data->OtuInfos->Otu(i)->Name;
    for (int j = 0; j < n; ++j) {
      const double v = data->GetDistance(i, j);
      out << '\t' << (v <= InvalidDistance ? std::string("n/c") : FloatToStrGeneral(v, 12));
    }
    out << "\n";
  }
  return 0;
}

int PrintActiveSequences(bool read, const std::string& file, std::ostream& out) {
  const TD_InputSeqData* data = D_InputSeqData();
  if (!read || data == nullptr) throw EOrvaError(file + " could not be read");
  for (int i = 0; i < data->OtuInfos->NoOfOtus(); ++i) {
    const TOtuInfo* otu = data->OtuInfos->Otu(i);
    out << '>' << FastaName(otu->Name) << '\n' << static_cast<const char*>(otu->Data) << '\n';
  }
  return 0;
}

// An own-format reader with the built-in vocabulary (the runner writes nothing into the private
// folder); a source that declares no data type gets Guess.
int ReadOwnFormat(TLexSeq& s, const std::string& file, TSnTokenCode guess, std::ostream& out) {
  s.UseBuiltInKeywords();
  s.ReadHeader();
  if (s.DataType() == snNoToken) s.SetDataType(guess);
  if (s.DataType() == snNoToken) throw EOrvaError("the file declares no data type (datatype=dna or protein)");
  s.ReadData();
  return PrintActiveSequences(BuildActiveSeqData(s, nullptr, false), file, out);
}

// A converted file declares no data type: it is guessed from its residues.
int ReadConverted(const std::string& file, bool interleaved, std::ostream& out) {
  TStringList lines;
  std::vector<int> userLines;
  if (!ConvertForeignFile(file, interleaved, lines, &userLines))
    throw EOrvaError("the conversion of " + file + " failed");
  std::string residues;
  for (size_t i = 3; i < lines.size() && residues.size() < 500; ++i)
    if (!lines[i].empty() && lines[i][0] != '#' && lines[i][0] != '!') residues += RemoveBlanks(lines[i]);
  TLexSeq s;
  s.LoadFromStrings(lines);
  s.SetUserLines(std::move(userLines));
  return ReadOwnFormat(s, file, TSequenceFactory().GuessDataType(residues), out);
}

// The input-data options of a FASTA file: the data type guessed from its residues, the symbols
// the options page offers.
TDataFileInfo FastaInfo(const std::string& file) {
  TDataFileInfo info(file);
  std::ifstream in;
  OpenTextFile(in, file);
  std::string line, residues;
  info.MissingSym = '?';
  info.IdenticalSym = '.';
  info.GapSym = '-';
  // Gaps and missing data say nothing of the type.
  while (residues.size() < 500 && std::getline(in, line))
    if (!line.empty() && line[0] != '>')
      for (char c : line)
        if (c > ' ' && c != info.MissingSym && c != info.IdenticalSym && c != info.GapSym) residues += c;
  info.DataType = TSequenceFactory().GuessDataType(residues);
  return info;
}

int Read(const std::vector<std::string>& args, std::ostream& out) {
  if (args.empty() || args.size() > 2 || (args.size() == 2 && args[1] != "--interleaved"))
    throw EOrvaError("usage: orva_run read FILE [--interleaved]");
  const std::string& file = args[0];
  TReadDialogs dialogs;
  switch (DataFileKindFromName(file)) {
    case dfkNexus: return PrintActiveSequences(ReadNexusFile(TDataFileInfo(file), false), file, out);
    case dfkFasta: return PrintActiveSequences(ReadFastaFile(FastaInfo(file), false), file, out);
    case dfkAlignmentSession: return PrintActiveSequences(ReadAlignmentSessionForAnalysis(file), file, out);
    default: break;
  }
  if (IsForeignFile(file)) return ReadConverted(file, args.size() == 2, out);
  // A distance file declares itself in its format statement.
  {
    TLexDist probe;
    probe.UseBuiltInKeywords();
    probe.SetFileName(file);
    bool distance = false;
    try {
      probe.ReadHeader();
      distance = probe.DataType() == snDistance;
    } catch (const EOrvaError&) {
    }
    if (distance) return PrintDistances(file, out);
  }
  TLexSeq s;
  s.SetFileName(file);
  return ReadOwnFormat(s, file, snNoToken, out);
}

}  // namespace

TVerb ReadVerb() { return {"read", "FILE [--interleaved]", Read}; }

}  // namespace orva::run
