// orva_run gdwizard GENETREE MAPFILE [SPECIESTREE] [--root-gene N] [--root-species N]: the
// gene-duplication wizard's steps without windows. The gene tree is read as the wizard reads it,
// MAPFILE ("taxon=species" lines) imported as the taxa-to-species dialog imports it, the species
// cleaned as the wizard stores them, the species tree checked against them, the trees rooted on
// the chosen nodes (1-based node numbers) and linked, and the search launched and finished as the
// wizard does it. Prints every result tree as one Newick line with its "[GeneDuplication]" and
// "[Speciation]" tags, the number of duplications, then NumGeneDups and NumSpeciations of the
// shown result.
//
// orva_run spclean FILE [--max N] [--numbers] [--nonalnum] [--text T] [--regex R] [--rows A-B]:
// the species-name cleaning of the taxa-to-species dialog on the names of FILE (one per line),
// every chosen filter in its fixed order on data rows A..B (1-based; all rows by default). Prints
// the names, one per line, then the count of each filter on one line: max, numbers, non-word
// characters, text, regex.
#include <fstream>
#include <iostream>
#include <ostream>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MProcessPack.h"
#include "bench/RunCommandHost.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"
#include "core/MStringCleaner.h"
#include "core/MTextFile.h"
#include "dispatch/MAnalysisRun.h"
#include "dispatch/MGeneDupsWizardSteps.h"
#include "dispatch/MResultDisplay.h"
#include "dispatch/MSpeciesMapModel.h"
#include "engines/distance/MGeneDuplicationThread.h"

namespace orva::run {
namespace {

const char* const kGdWizardUsage = "GENETREE MAPFILE [SPECIESTREE] [--root-gene N] [--root-species N]";
const char* const kSpCleanUsage = "FILE [--max N] [--numbers] [--nonalnum] [--text T] [--regex R] [--rows A-B]";

int NodeNumberArg(const std::string& flag, const std::string& value) {
  const int n = ParseMaxTokens(value);
  if (n <= 0) throw EOrvaError(flag + " needs a node number (1 or more), not \"" + value + "\".");
  return n;
}

int RunGdWizard(const std::vector<std::string>& args, std::ostream& out) {
  std::vector<std::string> files;
  int rootGene = 0, rootSpecies = 0;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if ((args[i] == "--root-gene" || args[i] == "--root-species") && i + 1 < args.size()) {
      (args[i] == "--root-gene" ? rootGene : rootSpecies) = NodeNumberArg(args[i], args[i + 1]);
      ++i;
    } else if (!args[i].empty() && args[i][0] == '-') {
      throw EOrvaError(std::string("usage: orva_run gdwizard ") + kGdWizardUsage);
    } else {
      files.push_back(args[i]);
    }
  }
  if (files.size() < 2 || files.size() > 3) throw EOrvaError(std::string("usage: orva_run gdwizard ") + kGdWizardUsage);
  if (rootSpecies && files.size() < 3) throw EOrvaError("--root-species needs a species tree.");

  // The gene tree, as the wizard's load step reads it.
  TProcessPack request;
  request.AddProcessType(ppInferGeneDups);
  TGeneDupsLaunch launch;
  launch.Info = NewGeneDupsAnalysisInfo(request, "");
  TAnalysisInfo& info = *launch.Info;
  try {
    ReadGeneTreeFile(files[0], info);
  } catch (const EOrvaError& e) {
    throw EOrvaError("Oh no! An error has occurred: " + std::string(e.what()));
  }
  launch.GeneTrees = std::make_unique<TTreeList>();
  launch.GeneTrees->Assign(*info.MyOriTreeList);
  const int n = launch.GeneTrees->NoOfOTUs();

  // The species, as the map dialog imports them and the wizard stores them.
  TSpeciesMapModel model;
  model.SetTaxaNames(info.MyOriTreeList->OTUNames);
  const TStringList missing = model.ImportFile(files[1]);
  if (const std::string msg = TSpeciesMapModel::MissingKeysMessage(missing); !msg.empty()) std::cerr << msg << "\n";
  if (const int blank = model.FirstBlankSpeciesRow(); blank > 0)
    throw EOrvaError("All taxa require a species name (" + model.Taxa()[static_cast<std::size_t>(blank - 1)] + ")");
  const TStringList map = CleanSpeciesMap(model.GetSpeciesMap());
  ApplySpeciesMap(*info.MyOriTreeList, map);
  ApplySpeciesMap(*launch.GeneTrees, map);

  // The species tree and its check.
  if (files.size() == 3) {
    launch.SpeciesTrees = std::make_unique<TTreeList>();
    ReadSpeciesTreeFile(files[2], *launch.SpeciesTrees);
    std::string msg;
    if (!ValidateSpeciesTree(*launch.GeneTrees, *launch.SpeciesTrees, msg))
      throw EOrvaError("Failed to validate the provided species tree: " + msg);
    launch.SpeciesTrees->SetSpeciesNames(launch.SpeciesTrees->OTUNames);
    if (rootSpecies) RootTreeOnNode(*launch.SpeciesTrees, rootSpecies);
    if (!launch.SpeciesTrees->isRooted) throw EOrvaError("The species tree has no root: choose one with --root-species N.");
    LinkTreeNodes(launch.SpeciesNodes, *launch.SpeciesTrees, false, launch.SpeciesTrees->NoOfOTUs());
    launch.UsesSpeciesTree = true;
    info.SetUsedSpeciesTree(true);
    info.SetSpeciesTreeRooted(true);
  }

  // The gene tree's root: the file's, or the chosen node's.
  if (rootGene) {
    const int node = RootTreeOnNode(*launch.GeneTrees, rootGene);
    info.SetGeneDupsRootIndex(node);
    info.MyOriTreeList->Assign(*launch.GeneTrees);
  }
  launch.GeneTreeRooted = launch.GeneTrees->isRooted;
  info.SetGeneTreeRooted(launch.GeneTreeRooted);
  if (launch.GeneTreeRooted) {
    LinkTreeNodes(launch.GeneNodes, *launch.GeneTrees, true, n);
    AssignLeafSpeciesNames(launch.GeneNodes, map, n);
  }

  TRunnerCommandHost host;
  std::string failure;
  bool shown = false;
  host.Launch([&] {
    TGeneDupsResultSinks sinks;
    sinks.Failure = [&failure](const std::string& message) { failure = message; };
    sinks.NewExplorer = [&](std::unique_ptr<TAnalysisRun> Run) {
      shown = true;
      ShowGeneDupsResult(std::move(Run), host);
    };
    LaunchGeneDupsSearch(std::move(launch), std::move(sinks));
  });
  if (!failure.empty()) throw EOrvaError(failure);
  if (!shown && !host.Errors.empty()) host.RaiseFirstError("");
  if (!shown) throw EOrvaError("The gene-duplication search was stopped.");
  TAnalysisInfo& result = host.ShownInfo();
  TTreeList& trees = *result.MyOriTreeList;
  TNewickExportOptions options;
  options.BranchLengths = false;
  options.GeneDuplications = true;
  options.Speciations = true;
  for (int i = 0; i < trees.Count(); ++i) out << trees.OutputNewickTreeByOptions(i, options, 0) << "\n";
  out << result.NumGeneDups() << "\n" << result.NumGeneDups() << "\n" << result.NumSpeciations() << "\n";
  return 0;
}

// Errors shown by the cleaner become the verb's error.
class TCleanMessages final : public IUserDialogs {
 public:
  TCleanMessages() { FPrevious = SetUserDialogs(this); }
  ~TCleanMessages() override { SetUserDialogs(FPrevious); }
  TModalResult ShowMessageDialog(const TMessageRequest& r) override {
    if (First.empty()) First = r.Text;
    return mrOk;
  }
  std::string First;

 private:
  IUserDialogs* FPrevious = nullptr;
};

int RunSpClean(const std::vector<std::string>& args, std::ostream& out) {
  std::string file, maxText, rows;
  TSpeciesCleanFilters f;
  auto value = [&](std::size_t& i) -> std::string {
    if (i + 1 >= args.size()) throw EOrvaError(args[i] + " needs a value.");
    return args[++i];
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--max") {
      f.MaxTokensChecked = true;
      maxText = value(i);
    } else if (a == "--numbers") {
      f.StripNumericTokens = true;
    } else if (a == "--nonalnum") {
      f.StripNonAlphaNumeric = true;
    } else if (a == "--text") {
      f.StripText = true;
      f.TextFilter = Trim(value(i));
    } else if (a == "--regex") {
      f.StripByRegex = true;
      f.RegexFilter = Trim(value(i));
    } else if (a == "--rows") {
      rows = value(i);
    } else if (file.empty() && !(a.size() > 1 && a[0] == '-')) {
      file = a;
    } else {
      throw EOrvaError(std::string("usage: orva_run spclean ") + kSpCleanUsage);
    }
  }
  if (file.empty()) throw EOrvaError(std::string("usage: orva_run spclean ") + kSpCleanUsage);
  int field = 0;
  if (const std::string msg = CleanFilterInputError(f.StripText, f.TextFilter, f.StripByRegex, f.RegexFilter,
                                                    f.MaxTokensChecked, maxText, field);
      !msg.empty())
    throw EOrvaError(msg);
  f.MaxTokens = ParseMaxTokens(maxText);
  std::string text;
  if (!ReadTextFile(file, text)) throw EOrvaError("Cannot read \"" + file + "\".");
  TSpeciesMapModel model;
  const TStringList names = SplitLines(TextAsUtf8(text));
  model.SetTaxaNames(names);
  model.Species() = names;
  int first = 1, last = model.Count();
  if (!rows.empty()) {
    const std::size_t dash = rows.find('-');
    first = dash == std::string::npos ? 0 : ParseMaxTokens(rows.substr(0, dash));
    last = dash == std::string::npos ? 0 : ParseMaxTokens(rows.substr(dash + 1));
    if (first < 1 || last < first || last > model.Count())
      throw EOrvaError("--rows needs A-B with 1 <= A <= B <= " + std::to_string(model.Count()) + ", not \"" + rows + "\".");
  }
  TStringCleaner cleaner;
  TCleanMessages messages;
  model.BeginCleaning();
  const TSpeciesCleanCounts c = model.ApplyCleanFilters(f, TSpeciesMapModel::RowsOfSelection(first, last, model.Count()), cleaner);
  if (!messages.First.empty()) throw EOrvaError(messages.First);
  for (const std::string& s : model.Species()) out << s << "\n";
  out << c.MaxTokens << " " << c.Numeric << " " << c.NonAlphaNumeric << " " << c.Text << " " << c.Regex << "\n";
  return 0;
}

}  // namespace

TVerb GdWizardVerb() { return {"gdwizard", kGdWizardUsage, RunGdWizard}; }
TVerb SpCleanVerb() { return {"spclean", kSpCleanUsage, RunSpClean}; }

}  // namespace orva::run
