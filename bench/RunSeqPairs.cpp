// Distances of consecutive sequence pairs, as the placement of a new sequence computes them:
//   pairdist FILE OPTION...
// FILE is opened as the program opens data; its sequences are taken in file order as pairs
// (1, 2), (3, 4), ... (an odd last one is ignored). The option rows are those of the distance
// verb ("Model/Method", "Substitutions Type", "Gaps/Missing Data Treatment", "Rates among Sites",
// "Gamma Parameter", ...). Prints one line per pair: both names and the distance (17 digits).
#include <ostream>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MOptionRows.h"
#include "analysis/options/MProcessPack.h"
#include "bench/RunOpen.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "data/MD_InputSeqData.h"
#include "data/MD_Sequences.h"
#include "engines/likelihood/MLSeqPairDistances.h"

namespace orva::run {
namespace {

int PairDist(const std::vector<std::string>& given, std::ostream& out) {
  std::vector<std::string> args = given;
  TOpenAnswers answers = TakeOpenAnswers(args);
  if (args.empty() || IsOptionRow(args[0])) throw EOrvaError("usage: orva_run pairdist FILE OPTION...");
  std::vector<std::string> rows(args.begin() + 1, args.end());
  CodingAnswers(rows, answers);
  TProcessPack request;
  request.AddProcessType(ppDistEst);
  request.AddProcessType(ppPairTaxa);
  TAnalysisInfo info;
  info.SetMyProcessPack(&request);
  TD_InputSeqData& data = OpenActiveSeqData(args[0], answers);
  const TOptionRowsRead read = ReadOptionRows(info, orsPairwiseDistance, dtdoPairwiseDist, rows, data.IsCoding);
  NameNotApplicable(read.NotApplicable);
  request.CheckDistanceData(*info.MyDistPack);
  const std::unique_ptr<TSequenceList> seqs = data.GetSequenceList();
  const TPairwiseDistances d = ComputeSeqPairDistances(*seqs, info);
  for (std::size_t p = 0; p < d.size(); ++p)
    out << seqs->Items(static_cast<int>(2 * p))->SeqName << '\t' << seqs->Items(static_cast<int>(2 * p + 1))->SeqName
        << '\t' << FloatToStrGeneral(d[p], 17) << '\n';
  return 0;
}

}  // namespace

std::vector<TVerb> SeqPairVerbs() { return {{"pairdist", "FILE OPTION...", PairDist}}; }

}  // namespace orva::run
