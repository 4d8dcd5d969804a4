#include "analysis/options/MOptionRows.h"

#include <algorithm>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MAnalysisPrefsModel.h"
#include "analysis/options/MDistPack.h"
#include "analysis/options/MOptionList.h"
#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"

namespace orva {

namespace {

// The defaults come from the preferences' own rows: the rows an operation shows on coding data
// with nothing remembered (coding data, so that the codon rows are there too), each with the value
// it holds, also where it does not apply at first (a gamma parameter under uniform rates still has
// the value it takes when gamma is chosen). Choices ("Name=Value") are made first, in order, as a
// user makes them, with the rows that follow them changed by the preferences' rules.
TOptionRowTable PreferenceRows(TDistTreeDlgOption op, std::initializer_list<const char*> sections,
                               const TStringList& choices = {}) {
  TOptionEnvironment env;
  env.Processors = 1;
  TAnalysisPrefsModel model(env);
  model.SetDlgOption(op);
  SetDataKind(model, "coding");
  model.Activate();
  for (const std::string& choice : choices) {
    const auto eq = choice.find('=');
    model.SetChoice(choice.substr(0, eq), choice.substr(eq + 1));
  }
  TOptionRowTable rows;
  bool inSection = false;
  for (const auto& row : model.Rows()) {
    if (row->GetValueString() == kSectionValue) {
      inSection = std::any_of(sections.begin(), sections.end(), [&](const char* s) { return row->Name() == s; });
      continue;
    }
    if (inSection) rows.emplace_back(row->Name(), row->GetValueString());
  }
  return rows;
}

// The values of the rows whose choices follow "Substitutions Type" ("Model/Method" and
// "Substitutions to Include") once the given type and, where given, model are chosen in the
// preferences of operation Op.
TOptionRowTable RowsFollowingType(TDistTreeDlgOption op, const TStringList& given) {
  TStringList choices;
  for (const char* name : {"Substitutions Type", "Model/Method"})
    if (const auto value = OptionValue(given, name)) choices.push_back(std::string(name) + "=" + *value);
  TOptionRowTable rows;
  for (auto& row : PreferenceRows(op, {"Substitution Model"}, choices))
    if (row.first == "Model/Method" || row.first == "Substitutions to Include") rows.push_back(row);
  return rows;
}

// The model and data-subset rows of every distance analysis.
const TOptionRowTable& DistanceModelRows() {
  static const TOptionRowTable rows =
      PreferenceRows(dtdoNJTree, {"Substitution Model", "Rates and Patterns", "Data Subset to Use"});
  return rows;
}

// The pairwise distance analysis: scope and variance rows, the distance rows, and the threads,
// which the runner offers though the preferences leave distances on one thread.
const TOptionRowTable& PairwiseDistanceRows() {
  static const TOptionRowTable rows = [] {
    TOptionRowTable r = {{"Analysis", kSectionValue}};
    for (auto& row : PreferenceRows(dtdoPairwiseDist, {"Analysis", "Estimate Variance"})) r.push_back(row);
    for (const auto& row : DistanceModelRows()) r.push_back(row);
    r.emplace_back("Number of Threads", "1");
    return r;
  }();
  return rows;
}

// The rows of a distance tree itself; the tree file and the threads have no default (none: the
// tree is inferred, the threads are the machine's).
const TOptionRowTable kMatrixTreeRows = {
    {"Analysis", kSectionValue},
    {"Statistical Method", "Neighbor-joining"},
    {"Test of Phylogeny", "None"},
    {"No. of Bootstrap Replications", "100"},
    {"Tree to Use", ""},
    {"User Tree File", ""},
    {"Number of Threads", ""},
};

// A distance tree from sequences: the tree rows, then the distance rows.
const TOptionRowTable& DistanceTreeRows() {
  static const TOptionRowTable rows = [] {
    TOptionRowTable r = kMatrixTreeRows;
    r.insert(r.end() - 1, DistanceModelRows().begin(), DistanceModelRows().end());
    return r;
  }();
  return rows;
}

// The data an engine receives: "Substitutions Type" has no fixed default here, it follows the
// data (empty = from the data).
const TOptionRowTable& DataPreparationRows() {
  static const TOptionRowTable rows = [] {
    TOptionRowTable r = {{"Substitutions Type", ""}};
    for (auto& row : PreferenceRows(dtdoNJTree, {"Data Subset to Use"})) r.push_back(row);
    return r;
  }();
  return rows;
}

// A likelihood run: the likelihood preferences' model, rate and subset rows (the substitution
// type and the model follow the data: no fixed default), the gamma parameter the distance rows
// offer (accepted, not used), then the starting tree, the user tree, the clock and the threads.
const TOptionRowTable& LikelihoodRows() {
  static const TOptionRowTable rows = [] {
    TOptionRowTable r;
    for (auto& row : PreferenceRows(dtdoMLTree, {"Substitution Model", "Rates and Patterns", "Data Subset to Use"})) {
      if (row.first == "Substitutions Type" || row.first == "Model/Method") row.second.clear();
      r.push_back(row);
      if (row.first == "No of Discrete Gamma Categories") r.emplace_back("Gamma Parameter", "");
    }
    for (auto& row : PreferenceRows(dtdoMLTree, {"Tree Inference Options"}))
      if (row.first == "Initial Tree for ML") r.push_back(row);
    r.emplace_back("Initial Tree File", "");
    r.emplace_back("Tree to Use", "");
    r.emplace_back("User Tree File", "");
    r.emplace_back("Assume Molecular Clock", "No");
    r.emplace_back("Number of Threads", "1");
    return r;
  }();
  return rows;
}

int RowInt(const TStringList& rows, const std::string& name) {
  const std::string v = OptionValue(rows, name).value_or("");
  int n = 0;
  if (!TryStrToInt(Trim(v), n)) throw EOrvaError("\"" + name + "\" needs a whole number, not \"" + v + "\".");
  return n;
}

std::int32_t SubstitutionOptions(const std::string& value, bool isCoding) {
  if (value == "Nucleotide") return dsoUseNuc;
  if (value == "Amino acid") return dsoUseAmino | (isCoding ? dsoUseCodon : 0);
  if (value == "Syn-Nonsynonymous") return dsoUseCodon;
  throw EOrvaError("Unknown value of \"Substitutions Type\": \"" + value + "\".");
}

std::int32_t CodonPositionOptions(const std::string& value) {
  std::int32_t bits = 0;
  for (const std::string& p : SplitStrOnChar(value, ',', true)) {
    if (p == "1st") bits |= dsoUseCodonPos1;
    else if (p == "2nd") bits |= dsoUseCodonPos2;
    else if (p == "3rd") bits |= dsoUseCodonPos3;
    else if (p == "Noncoding" || p == "Non-Coding") bits |= dsoUseNonCod;
    else throw EOrvaError("Unknown codon position \"" + p + "\" in \"Select Codon Positions\".");
  }
  return bits;
}

// Given rows the chosen packs ignore (the distance pack is null for a tree of a matrix).
void CollectNotApplicable(const TDistPack* pack, const TAnalysisInfo& info, const std::vector<std::string>& given,
                          const TStringList& rows, std::vector<std::string>& out, bool likelihood = false) {
  const TTreePack* tree = info.MyTreePack.get();
  const bool treeTest = tree != nullptr && tree->TestType() != ttNone;
  const bool bootstrap = treeTest || (pack != nullptr && pack->ContainsDistType(gdBootstrapVar));
  for (const std::string& name : given) {
    bool applies = true;
    if (likelihood) {
      if (name == "Gamma Parameter") applies = false;
      // The model test fits gamma candidates whatever the row's model.
      else if (name == "No of Discrete Gamma Categories")
        applies = pack->ContainsDistType(gdGamma) || info.InitialUsrOperation == dtdoMLModelTest;
      else if (name == "Site Coverage Cutoff (%)") applies = info.IsPartialDeletion();
      else if (name == "Initial Tree File") applies = OptionValue(rows, "Initial Tree for ML") == "Use tree from file";
      if (!applies) out.push_back(name);
      continue;
    }
    if (name == "No. of Bootstrap Replications") applies = bootstrap;
    else if (name == "Tree to Use" || name == "User Tree File")
      applies = tree != nullptr && tree->ContainsTreeType(ttUseOLS);
    if (!applies || pack == nullptr) {
      if (!applies) out.push_back(name);
      continue;
    }
    const bool gamma = pack->ContainsDistType(gdGamma);
    // Codon data name their synonymous/nonsynonymous component in the same row.
    if (name == "Substitutions to Include") applies = pack->CanSeparateTsTv() || pack->ContainsDistType(gdSynNonSyn);
    else if (name == "Rates among Sites")
      applies = pack->CanUseGamma() || OptionValue(rows, name).value_or("") == "Uniform Rates";
    else if (name == "Gamma Parameter") applies = gamma && pack->CanUseGamma();
    else if (name == "Pattern among Lineages")
      applies = pack->CanUseHeteroPattern() || OptionValue(rows, name).value_or("") == "Same (Homogeneous)";
    else if (name == "Site Coverage Cutoff (%)") applies = info.IsPartialDeletion();
    if (!applies) out.push_back(name);
  }
}

}  // namespace

const TOptionRowTable& DefaultOptionRows(TOptionRowSet Set) {
  switch (Set) {
    case orsPairwiseDistance: return PairwiseDistanceRows();
    case orsDistanceTree: return DistanceTreeRows();
    case orsMatrixTree: return kMatrixTreeRows;
    case orsLikelihood: return LikelihoodRows();
    case orsDataPreparation: break;
  }
  return DataPreparationRows();
}

std::int32_t GapsTreatmentOptions(const std::string& Value) {
  if (Value == "Complete deletion") return dsoCompleteDeletion;
  if (Value == "Partial deletion") return dsoPartialDeletion;
  if (Value == "Pairwise deletion") return dsoPairwiseDeletion;
  throw EOrvaError("Unknown value of \"Gaps/Missing Data Treatment\": \"" + Value + "\".");
}

TTreeType DistanceTreeMethod(const TStringList& Given) {
  const std::string value = OptionValue(Given, "Statistical Method").value_or("Neighbor-joining");
  if (value == "Neighbor-joining") return ttNJ;
  if (value == "UPGMA") return ttUPGMA;
  if (value == "Minimum Evolution method") return ttME;
  if (value == "Ordinary Least Squares") return ttUseOLS;
  throw EOrvaError("Unknown value of \"Statistical Method\": \"" + value + "\".");
}

TDistTreeDlgOption DistanceTreeOperation(const TStringList& Given) {
  const TTreeType method = DistanceTreeMethod(Given);
  const std::string test = OptionValue(Given, "Test of Phylogeny").value_or("None");
  if (test == "Interior-branch test") return dtdoOLSInteriorBranchTest;
  if (test != "None" && test != "Bootstrap method")
    throw EOrvaError("Unknown value of \"Test of Phylogeny\": \"" + test + "\".");
  switch (method) {
    case ttUPGMA: return dtdoUPGMATree;
    case ttME: return dtdoMETree;
    case ttUseOLS: return dtdoOLSComputeUserTreeBLens;
    default: return dtdoNJTree;
  }
}

TOptionRowsRead ReadOptionRows(TAnalysisInfo& Info, TOptionRowSet Set, TDistTreeDlgOption Operation,
                               const TStringList& Given, bool IsCoding) {
  const TOptionRowTable& table = DefaultOptionRows(Set);
  TOptionRowsRead r;
  std::vector<std::string> names;
  for (const std::string& row : Given) {
    const auto eq = row.find('=');
    const std::string name = row.substr(0, eq);
    const bool known = eq != std::string::npos &&
                       std::any_of(table.begin(), table.end(), [&](const auto& d) { return d.first == name; });
    if (!known) throw EOrvaError("Unknown option row \"" + name + "\".");
    names.push_back(name);
    r.Rows.push_back(row);
  }
  // The model's rows follow a substitution type other than the default one, as the preferences
  // change them when the type (and the model) is chosen.
  TOptionRowTable defaults = table;
  const auto givenType = OptionValue(Given, "Substitutions Type");
  const auto defaultType = std::find_if(table.begin(), table.end(), [](const auto& d) { return d.first == "Substitutions Type"; });
  if (givenType && defaultType != table.end() && *givenType != defaultType->second)
    for (const auto& [name, value] : RowsFollowingType(Operation, Given))
      for (auto& d : defaults)
        if (d.first == name) d.second = value;
  for (const auto& [name, value] : defaults)
    if (std::find(names.begin(), names.end(), name) == names.end() && !value.empty()) r.Rows.push_back(name + "=" + value);
  if (OptionValue(r.Rows, "Number of Threads")) {
    Info.NumThreads = RowInt(r.Rows, "Number of Threads");
    if (Info.NumThreads < 1) throw EOrvaError("\"Number of Threads\" must be at least 1.");
  }
  if (Set == orsDistanceTree || Set == orsMatrixTree) {
    Info.InitialUsrOperation = Operation;
    Info.MyTreePack = std::make_unique<TTreePack>();
    Info.MyTreePack->ReadOptions(Operation, r.Rows);
    if (Info.MyTreePack->TestType() != ttNone && Info.MyTreePack->BootReps < 1)
      throw EOrvaError("\"No. of Bootstrap Replications\" must be at least 1.");
    Info.UserTreeFile = Info.MyTreePack->TreeFile;
    if (Set == orsMatrixTree) {
      CollectNotApplicable(nullptr, Info, names, r.Rows, r.NotApplicable);
      return r;
    }
  }

  const std::string gaps = OptionValue(r.Rows, "Gaps/Missing Data Treatment").value_or("");
  // A likelihood run over all sites deletes nothing.
  if (Set != orsLikelihood || gaps != "Use all sites") Info.SubsetOptions |= GapsTreatmentOptions(gaps);
  Info.SiteCoverage = RowInt(r.Rows, "Site Coverage Cutoff (%)");
  if (Info.SiteCoverage < 0 || Info.SiteCoverage > 100)
    throw EOrvaError("\"Site Coverage Cutoff (%)\" is a percentage, not " + std::to_string(Info.SiteCoverage) + ".");
  if (const auto type = OptionValue(r.Rows, "Substitutions Type")) Info.SubsetOptions |= SubstitutionOptions(*type, IsCoding);
  if (const auto positions = OptionValue(r.Rows, "Select Codon Positions"))
    Info.SubsetOptions |= CodonPositionOptions(*positions);
  if (Set == orsDataPreparation) return r;

  const bool likelihood = Set == orsLikelihood;
  Info.InitialUsrOperation = Operation;
  Info.SubsetOptions |= likelihood ? dsoLikelihoodAnalysis : dsoDistanceAnalysis;
  Info.MyDistPack = std::make_unique<TDistPack>();
  Info.MyDistPack->ReadOptions(Operation, r.Rows, IsCoding, "Standard");
  // The pack reads the category count; a likelihood run refuses one below 1 with the row's text.
  if (likelihood && Info.MyDistPack->NoOfGammaCategories < 1)
    CheckedGammaCategories(OptionValue(r.Rows, "No of Discrete Gamma Categories").value_or(""));
  if (Info.MyDistPack->DistModel() == gdNone)
    throw EOrvaError("Unknown value of \"Model/Method\": \"" + OptionValue(r.Rows, "Model/Method").value_or("") + "\".");
  if (likelihood) {
    CollectNotApplicable(Info.MyDistPack.get(), Info, names, r.Rows, r.NotApplicable, true);
    return r;
  }
  if (Info.MyDistPack->ContainsDistType(gdBootstrapVar) && Info.MyDistPack->BootReps < 1)
    throw EOrvaError("\"No. of Bootstrap Replications\" must be at least 1.");
  CollectNotApplicable(Info.MyDistPack.get(), Info, names, r.Rows, r.NotApplicable);
  return r;
}

}  // namespace orva
