// orva_run read FILE: an own-format or NEXUS file as the analyses see it: FASTA of the sequences with the
// identical symbol resolved, or the distance matrix.
#include <ostream>

#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "core/MStringUtils.h"
#include "data/MSequenceFactory.h"
#include "fileio/MLexDist.h"
#include "fileio/MDataFileInfo.h"
#include "fileio/MLexSeq.h"

namespace orva::run {

// RunConvert.cpp: foreign formats are read through their conversion into the own format.
bool IsForeignFile(const std::string& file);
bool ConvertForeignFile(const std::string& file, bool interleaved, TStringList& lines);

namespace {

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
  const int n = d.NoOfOtus();
  out << n << "\n";
  for (int i = 0; i < n; ++i) {
    out << d.GetOtuName(i);
    for (int j = 0; j < n; ++j) {
      const double v = d.GetDistance(i, j);
      out << '\t' << (v == kInvalidDistance ? std::string("n/c") : FloatToStrGeneral(v, 12));
    }
    out << "\n";
  }
  return 0;
}

void PrintSequences(TLexSeq& s, std::ostream& out) {
  s.ReadData();
  for (int i = 0; i < s.NoOfOtus(); ++i) out << '>' << FastaName(s.GetOtuName(i)) << '\n' << s.GetSequence(i) << '\n';
}

// A converted file declares no data type: it is guessed from its residues.
int PrintConverted(const std::string& file, bool interleaved, std::ostream& out) {
  TStringList lines;
  if (!ConvertForeignFile(file, interleaved, lines)) throw EOrvaError("the conversion of " + file + " failed");
  std::string residues;
  for (size_t i = 3; i < lines.size() && residues.size() < 500; ++i)
    if (!lines[i].empty() && lines[i][0] != '#' && lines[i][0] != '!') residues += RemoveBlanks(lines[i]);
  TLexSeq s;
  s.UseBuiltInKeywords();
  s.LoadFromStrings(lines);
  s.ReadHeader();
  if (s.DataType() == snNoToken) s.SetDataType(TSequenceFactory().GuessDataType(residues));
  PrintSequences(s, out);
  return 0;
}

int Read(const std::vector<std::string>& args, std::ostream& out) {
  if (args.empty() || args.size() > 2 || (args.size() == 2 && args[1] != "--interleaved"))
    throw EOrvaError("usage: orva_run read FILE [--interleaved]");
  if (DataFileKindFromName(args[0]) == dfkNexus) return PrintNexusData(args[0], out);
  if (IsForeignFile(args[0])) return PrintConverted(args[0], args.size() == 2, out);
  // A distance file declares itself in its format statement.
  {
    TLexDist probe;
    probe.UseBuiltInKeywords();
    probe.SetFileName(args[0]);
    bool distance = false;
    try {
      probe.ReadHeader();
      distance = probe.DataType() == snDistance;
    } catch (const EOrvaError&) {
    }
    if (distance) return PrintDistances(args[0], out);
  }
  TLexSeq s;
  s.UseBuiltInKeywords();
  s.SetFileName(args[0]);
  s.ReadHeader();
  if (s.DataType() == snNoToken) throw EOrvaError("the file declares no data type (datatype=dna or protein)");
  PrintSequences(s, out);
  return 0;
}

}  // namespace

TVerb ReadVerb() { return {"read", "FILE", Read}; }

}  // namespace orva::run
