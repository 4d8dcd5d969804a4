// orva_run ancexport SEQFILE TREEFILE ml|mp EXPORT [--site N] [--node N] [--mode all|most|hide]
//                    [--type text|csv|xls|xlsx|ods OUT] OPTION...
// The tree explorer's ancestral-state exports on a fixed tree: ml fits the tree as "ancestral"
// does (its --fit/--set/OPTION rows), mp reconstructs the Fitch sets as "parsimstats" does. EXPORT
// is 1 most probable sequences, 2 current site, 3 all sites, 4 changes list, 5 selected node,
// 6 predicted living sequence, 7 detailed text. Without --type the text form is printed; with it
// the file is written as the window writes it and "Written<TAB>OUT" printed. --mode is the display
// mode the drawn states follow (show all unless given); --site and --node default to 1 and, for
// export 5, the first internal node, for export 6 taxon 1.
#include <algorithm>
#include <filesystem>
#include <ostream>

#include "bench/RunMLSession.h"
#include "bench/RunMLSetup.h"
#include "bench/RunParsimData.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "dispatch/MAncNodeStateProviders.h"
#include "dispatch/MAncStatesExport.h"
#include "tree/MTreeData.h"

namespace orva::run {
namespace {

int WholeArg(const std::string& flag, const std::string& text) {
  int v = 0;
  if (!TryStrToInt(text, v)) throw EOrvaError(flag + " needs a whole number, not \"" + text + "\".");
  return v;
}

TAncDisplayMode ModeOf(const std::string& text) {
  if (text.empty() || text == "all") return asmShowAll;
  if (text == "most") return asmShowMost;
  if (text == "hide") return asmHideAmbiguous;
  throw EOrvaError("--mode is all, most or hide, not \"" + text + "\".");
}

// The saving export type of a --type word.
int SavingType(const std::string& word) {
  if (word == "text") return 3;
  if (word == "csv") return 5;
  if (word == "xls") return 7;
  if (word == "xlsx") return 9;
  if (word == "ods") return 12;
  throw EOrvaError("--type is text, csv, xls, xlsx or ods, not \"" + word + "\".");
}

int AllSites(TDataAndTree& run, const std::string& dataFile, int type, const std::string& file, std::ostream& out) {
  const TTreeData& tree = *run.List.Items(0);
  const int n = tree.NoOfOTUs();
  TAncStatesExportHeader header(2 * n - 1);
  FillAncStatesHeader(run, header);
  run.Info.SetTreeData(tree);
  TParsimonyAncestralStatesExporter exporter(run.Info, header, n, 2 * n - 1);
  exporter.DataFileName = dataFile;
  if (file.empty()) {
    exporter.ComputeStates();
    for (const std::string& line : exporter.BuildTextLines()) out << line << "\n";
    return 0;
  }
  if (!exporter.Export(type, file)) throw EOrvaError("Oh no! The ancestral states export may not have completed correctly");
  out << "Written\t" << file << "\n";
  return 0;
}

int AncExport(const std::vector<std::string>& rawArgs, std::ostream& out) {
  std::vector<std::string> args = rawArgs;
  const std::string site = TakeValue(args, "--site");
  const std::string node = TakeValue(args, "--node");
  const std::string mode = TakeValue(args, "--mode");
  std::string typeWord, file;
  for (std::size_t i = 0; i + 2 < args.size(); ++i)
    if (args[i] == "--type") {
      typeWord = args[i + 1];
      file = args[i + 2];
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 3);
      break;
    }
  if (args.size() < 4)
    throw EOrvaError("usage: orva_run ancexport SEQFILE TREEFILE ml|mp EXPORT [--site N] [--node N] [--mode all|most|hide] "
                     "[--type text|csv|xls|xlsx|ods OUT] OPTION...");
  const std::string method = args[2];
  if (method != "ml" && method != "mp") throw EOrvaError("the method is ml or mp, not \"" + method + "\".");
  const int kindNumber = WholeArg("EXPORT", args[3]);
  if (kindNumber < 1 || kindNumber > 7) throw EOrvaError("EXPORT is a number from 1 to 7, not \"" + args[3] + "\".");
  const auto kind = static_cast<TAncExportKind>(kindNumber);
  const int type = typeWord.empty() ? 2 : SavingType(typeWord);
  std::vector<std::string> rest{args[0], args[1]};
  rest.insert(rest.end(), args.begin() + 4, args.end());

  std::unique_ptr<TRunnerMLRun> ml;
  std::unique_ptr<TDataAndTree> mp;
  std::unique_ptr<IAncNodeStates> states;
  if (method == "ml") {
    ml = PrepareMLRun(rest);
    ml->MLTree->ComputeAllL0();
    states = std::make_unique<TMLAncNodeStates>(*ml->MLTree, ml->Names, ModeOf(mode), kind == aekLivingSequence);
  } else {
    std::vector<std::string> dataRows;
    std::string substitutions;
    for (std::size_t i = 2; i < rest.size(); ++i) {
      if (rest[i].rfind("Substitutions Type=", 0) == 0) substitutions = rest[i].substr(19);
      else if (IsOptionRow(rest[i])) dataRows.push_back(rest[i]);
      else throw EOrvaError("unknown option: " + rest[i]);
    }
    mp = LoadDataAndTree(args[0], args[1], dataRows, substitutions);
    if (kind == aekAllSites) return AllSites(*mp, args[0], type, file, out);
    states = std::make_unique<TParsimonyAncNodeStates>(mp->Info, *mp->List.Items(0), mp->Names, mp->Sites, ModeOf(mode));
  }
  if (kind == aekAllSites) throw EOrvaError("Export 3 (all sites) is the parsimony export.");
  const int n = states->NoOfOTUs();
  TAncExportRequest r;
  r.Kind = kind;
  r.ExportType = type;
  r.FileName = file;
  r.Site = site.empty() ? 1 : WholeArg("--site", site);
  if (r.Site < 1 || r.Site > states->NoOfSites())
    throw EOrvaError("--site must lie between 1 and " + std::to_string(states->NoOfSites()) + ".");
  r.Node = !node.empty() ? WholeArg("--node", node) : kind == aekLivingSequence ? 1 : (n + 1 == states->RootIndex() ? n + 2 : n + 1);
  if (r.Node < 1 || r.Node > 2 * n - 1) throw EOrvaError("--node must lie between 1 and " + std::to_string(2 * n - 1) + ".");
  if (kind == aekLivingSequence && r.Node > n) r.Node = 1;
  r.ShowText = [&out](const std::vector<std::string>& lines, const std::string&) {
    for (const std::string& l : lines) out << l << '\n';
  };
  try {
    RunAncStateExport(*states, r);
  } catch (const EOrvaError& e) {
    throw EOrvaError(AncExportErrorPrefix(kind) + e.what());
  }
  if (type != 2) out << "Written\t" << file << "\n";
  return 0;
}

}  // namespace

std::vector<TVerb> AncExportVerbs() {
  return {{"ancexport",
           "SEQFILE TREEFILE ml|mp EXPORT [--site N] [--node N] [--mode all|most|hide] [--type text|csv|xls|xlsx|ods OUT] "
           "OPTION...",
           AncExport}};
}

}  // namespace orva::run
