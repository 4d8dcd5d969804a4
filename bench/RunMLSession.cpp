// Verbs of the fitted analyser's timetree and its session record:
//   mlclocktree FILE TREEFILE --outgroup NAME[,NAME...] [--relative] [--ratio R] [--nexus] [--fit ...] OPTION...
//       the data and fit of "lnl", then the analyser's clock tree: "LnL<TAB>value", the clock tree
//       as one Newick line, then "Timetree<TAB>" and the analyser's timetree Newick, or with
//       --nexus the analyser's NEXUS export of the timetree (relative times) line by line. The
//       heights are fitted under the likelihood unless --relative.
//   mlsession-save FILE TREEFILE OUT [--clock] [--outgroup NAME[,NAME...]] [--fit ...] OPTION...
//       writes the analyser's record (current session layout) to OUT; --clock makes the clock tree
//       first (on the outgroup, the last taxon without --outgroup). Prints "Bytes<TAB>count".
//   mlsession OUT [--version V]
//       reads OUT as a record of a session of version V (701 without it): "Tree<TAB>Newick" (taxa
//       numbered from 1), the fit as mlstart prints it, "StoredLogL" and "RecomputedLogL"; a
//       record that does not read names what is wrong and at which byte.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <ostream>
#include <sstream>

#include "bench/RunMLSession.h"
#include "bench/RunMLSetup.h"
#include "bench/RunMLStart.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MAtomicFile.h"
#include "core/MBinaryStream.h"
#include "core/MNumberFormat.h"
#include "core/MStringUtils.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "engines/likelihood/MModelCopy.h"
#include "tree/MTreeData.h"

namespace orva::run {
namespace {

// The analyser's clock tree (fitted heights unless Relative) into Clock.
void MakeClock(TMLTreeAnalyzer& a, const TRunnerMLRun& run, bool relative, double ratio, TTreeData& clock) {
  a.MLTree()->GetTreeData(clock);
  for (int i = 0; i < a.GetNoOfSeqs(); ++i) clock.SetIsOutgroupMember(i, run.Tree->IsOutgroupMember(i));
  a.IsGlobalClock = !relative;
  a.MakeClockTree(clock, ratio);
}

// Every tip on a branch of infinite length gives each site the product of its states'
// frequencies: no clock tree fitted to the data does worse than the smallest frequency at every
// cell. A log likelihood below that (or not a number) is a failed fit, not a result.
void CheckLogLikelihoodScale(double logL, const std::vector<double>& freq, const TRunnerMLRun& run) {
  const double least = freq.empty() ? 0.25 : *std::min_element(freq.begin(), freq.end());
  const double cells = static_cast<double>(run.Names.size()) * static_cast<double>(run.Seqs.empty() ? 0 : run.Seqs[0].size());
  const double floor = cells * std::log(least > 0 ? least : 1e-300);
  if (!std::isfinite(logL) || logL < floor)
    throw EOrvaError("The clock tree's log likelihood (" + FloatToStrGeneral(logL, 12) + ") is below " +
                     FloatToStrGeneral(floor, 12) + ", what the data give on a tree of unrelated taxa: the fit failed.");
}

int MLClockTree(const std::vector<std::string>& rawArgs, std::ostream& out) {
  std::vector<std::string> args = rawArgs;
  const std::string outgroup = TakeValue(args, "--outgroup");
  const std::string ratio = TakeValue(args, "--ratio");
  const bool relative = TakeFlag(args, "--relative");
  const bool nexus = TakeFlag(args, "--nexus");
  if (args.size() < 2)
    throw EOrvaError(
        "usage: orva_run mlclocktree FILE TREEFILE --outgroup NAME[,NAME...] [--relative] [--ratio R] [--nexus] [--fit ...] OPTION...");
  double maxRatio = 20;
  if (!ratio.empty() && (!TryStrToFloat(ratio, maxRatio) || !(maxRatio > 0)))
    throw EOrvaError("--ratio needs a positive number, not \"" + ratio + "\".");
  auto run = PrepareMLRun(args);
  // The clock tree starts from the tree's lengths: a tree without any has nothing to start from.
  const bool fitted = run->Fit == "blens" || run->Fit == "all";
  if (!fitted && (!run->Tree->isBLen() || !(run->Tree->SBL() > 0)))
    throw EOrvaError("\"" + args[1] + "\" has no branch lengths: give them in the tree, or fit them first with --fit blens or --fit all.");
  MarkOutgroup(*run, outgroup);
  auto a = AnalyzerFromRun(*run);
  TTreeData clock(a->GetNoOfSeqs(), true, true, false);
  MakeClock(*a, *run, relative, maxRatio, clock);
  CheckLogLikelihoodScale(a->GetLogLikelihood(), a->GetModel()->Freq, *run);
  out << "LnL\t" << FloatToStrGeneral(a->GetLogLikelihood(), 12) << '\n';
  out << TreeToNewick(clock, run->Names, false) << '\n';
  if (nexus) {
    for (const std::string& line : a->GetTimetreeNexusExport(run->Names, false)) out << line << '\n';
  } else {
    out << "Timetree\t" << a->GetTimetreeNewick(false) << '\n';
  }
  return 0;
}

int MLSessionSave(const std::vector<std::string>& rawArgs, std::ostream& out) {
  std::vector<std::string> args = rawArgs;
  const bool clock = TakeFlag(args, "--clock");
  const std::string outgroup = TakeValue(args, "--outgroup");
  if (args.size() < 3)
    throw EOrvaError("usage: orva_run mlsession-save FILE TREEFILE OUT [--clock] [--outgroup NAME[,NAME...]] [--fit ...] OPTION...");
  const std::string file = args[2];
  args.erase(args.begin() + 2);
  auto run = PrepareMLRun(args);
  if (clock) MarkOutgroup(*run, outgroup.empty() ? run->Names.back() : outgroup);
  auto a = AnalyzerFromRun(*run);
  if (clock) {
    TTreeData t(a->GetNoOfSeqs(), true, true, false);
    MakeClock(*a, *run, false, 20, t);
  }
  // Through the atomic file: a failed write leaves an old record whole.
  std::ostringstream bytes;
  TBinaryWriter w(bytes);
  a->WriteToFile(w);
  const std::string record = bytes.str();
  WriteFileAtomically(file, record);
  out << "Bytes\t" << static_cast<long long>(record.size()) << '\n';
  return 0;
}

int MLSession(const std::vector<std::string>& rawArgs, std::ostream& out) {
  std::vector<std::string> args = rawArgs;
  const std::string version = TakeValue(args, "--version");
  if (args.size() != 1) throw EOrvaError("usage: orva_run mlsession OUT [--version V]");
  int v = 701;
  if (!version.empty() && !TryStrToInt(version, v)) throw EOrvaError("--version needs a whole number, not \"" + version + "\".");
  std::ifstream f(args[0], std::ios::binary);
  if (!f) throw EOrvaError("Cannot open \"" + args[0] + "\".");
  TBinaryReader r(f);
  TMLTreeAnalyzer a;
  if (!a.ReadFromFile(r, v, {})) throw EOrvaError("\"" + args[0] + "\": " + a.LastReadError());
  std::vector<std::string> names;
  for (int i = 0; i < a.GetNoOfSeqs(); ++i) names.push_back(std::to_string(i + 1));
  TTreeData t(a.GetNoOfSeqs(), true, true, false);
  a.GetMLTree(t);
  out << "Tree\t" << TreeToNewick(t, names, false) << '\n';
  PrintLikelihoodFit(a, out);
  const double stored = a.GetLogLikelihood();
  out << "StoredLogL\t" << FormatFixed(stored, 10) << '\n';
  out << "RecomputedLogL\t" << FormatFixed(a.MLTree()->ComputeLogLikelihood(), 10) << '\n';
  return 0;
}

}  // namespace

bool TakeFlag(std::vector<std::string>& args, const std::string& flag) {
  bool found = false;
  for (auto it = args.begin(); it != args.end();)
    if (*it == flag) {
      found = true;
      it = args.erase(it);
    } else {
      ++it;
    }
  return found;
}

std::string TakeValue(std::vector<std::string>& args, const std::string& flag) {
  for (std::size_t i = 0; i < args.size(); ++i)
    if (args[i] == flag) {
      if (i + 1 >= args.size()) throw EOrvaError(flag + " needs a value.");
      std::string v = args[i + 1];
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
      return v;
    }
  return std::string();
}

std::vector<int> MarkOutgroup(TRunnerMLRun& run, const std::string& list) {
  if (list.empty()) throw EOrvaError("--outgroup needs the outgroup's taxon names, separated by commas.");
  std::vector<int> taxa;
  for (const std::string& raw : SplitStrOnChar(list, ',', true)) {
    const std::string name = StoredTaxonName(run.Names, Trim(raw));
    int found = -1;
    for (std::size_t i = 0; i < run.Names.size(); ++i)
      if (run.Names[i] == name) found = static_cast<int>(i);
    if (found < 0) throw EOrvaError("The outgroup taxon \"" + name + "\" is not in the data.");
    run.Tree->SetIsOutgroupMember(found, true);
    run.MLTree->Node[static_cast<std::size_t>(found)]->IsOutgroupMember = true;
    taxa.push_back(found);
  }
  return taxa;
}

std::unique_ptr<TMLTreeAnalyzer> AnalyzerFromRun(TRunnerMLRun& run) {
  // The run's fitted tree and model become the analyser's; its own starting lengths are replaced
  // by the fitted ones.
  TTreeData fitted(static_cast<int>(run.Seqs.size()), true, true, false);
  run.MLTree->GetTreeData(fitted);
  for (int i = 0; i < fitted.NoOfOTUs(); ++i) fitted.SetIsOutgroupMember(i, run.Tree->IsOutgroupMember(i));
  const int threads = run.MLTree->NoOfThreads();
  run.MLTree.reset();
  const TEngineSettings settings{.NoOfThreads = threads, .NoOfGammaCats = run.Model->NoOfRates};
  auto a = std::make_unique<TMLTreeAnalyzer>(std::make_unique<TSeqStrings>(run.Seqs), fitted.Clone(), std::move(run.Model),
                                             settings);
  a->OtuNames = &run.Names;
  // Initialize builds the analyser's likelihood tree; it also sets the rate-variation start from
  // the data, so the fitted model is put back before the fitted lengths.
  const std::unique_ptr<TGammaRateVariationModel> kept = CopyModel(a->GetModel());
  a->Initialize();
  a->GetModel()->Assign(*kept);
  a->MLTree()->SetTreeData(fitted);
  a->MLTree()->Initialize(false);
  return a;
}

std::vector<TVerb> MLSessionVerbs() {
  return {{"mlclocktree",
           "FILE TREEFILE --outgroup NAME[,NAME...] [--relative] [--ratio R] [--nexus] [--fit ...] OPTION...", MLClockTree},
          {"mlsession-save", "FILE TREEFILE OUT [--clock] [--outgroup NAME[,NAME...]] [--fit ...] OPTION...", MLSessionSave},
          {"mlsession", "OUT [--version V]", MLSession}};
}

}  // namespace orva::run
