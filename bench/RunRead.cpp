// orva_run read FILE [--interleaved] ...: the file made the active data the way the program opens it
// (RunOpen.h), printed as the analyses see it: FASTA of the sequences (identical symbols resolved,
// blanks of names written as "_"), or the distance matrix. Foreign formats go through their
// conversion into the own format. Every message goes to standard error.
#include <ostream>

#include "bench/RunOpen.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "data/MD_InputDistData.h"
#include "data/MD_InputSeqData.h"

namespace orva::run {

namespace {

int PrintDistances(const TD_InputDistdata& data, std::ostream& out) {
  const int n = data.NoOfTaxa;
  out << n << "\n";
  for (int i = 0; i < n; ++i) {
    out << data.OtuInfos->Otu(i)->Name;
    for (int j = 0; j < n; ++j) {
      const double v = data.GetDistance(i, j);
      out << '\t' << (v <= InvalidDistance ? std::string("n/c") : FloatToStrGeneral(v, 12));
    }
    out << "\n";
  }
  return 0;
}

int PrintSequences(const TD_InputSeqData& data, std::ostream& out) {
  for (int i = 0; i < data.OtuInfos->NoOfOtus(); ++i) {
    const TOtuInfo* otu = data.OtuInfos->Otu(i);
    out << '>' << FastaWord(otu->Name) << '\n' << static_cast<const char*>(otu->Data) << '\n';
  }
  return 0;
}

int Read(const std::vector<std::string>& given, std::ostream& out) {
  std::vector<std::string> args = given;
  const TOpenAnswers answers = TakeOpenAnswers(args);
  if (args.size() != 1) throw EOrvaError(std::string("usage: orva_run read FILE ") + kOpenFlagsUsage);
  const TOpenedData data = OpenActiveData(args[0], answers);
  return data.Seq != nullptr ? PrintSequences(*data.Seq, out) : PrintDistances(*data.Dist, out);
}

}  // namespace

TVerb ReadVerb() { return {"read", std::string("FILE ") + kOpenFlagsUsage, Read}; }

}  // namespace orva::run
