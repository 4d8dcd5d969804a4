// The starting tree of a likelihood analysis:
//   mlstart FILE [--stage topology|blens|optimised] OPTION...
// The data are prepared for the likelihood engine as the program prepares them; the model comes
// from the rows "Model/Method" (default Ruruva-Nei), "Rates among Sites", "No of Discrete Gamma
// Categories" and "Gaps/Missing Data Treatment" through the analysis model factory; the starting
// tree from "Initial Tree for ML" (the automatic NJ/BioNJ choice by default), or with
// "Tree to Use=Use tree from file" (or that value of "Initial Tree for ML") the tree of "User
// Tree File"; "Number of Threads".
// Prints the tree (topology: as built; blens: with its starting lengths; optimised, the default:
// after the fit of lengths and model on it) as one Newick line, "LogL<TAB>value" (10 decimals),
// the model report, then the fitted model's "Rates", "Freq" and "Pinv" lines (TAB-separated,
// frequencies in A T C G order or the 20 amino acids) for the peers.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MDistPack.h"
#include "analysis/options/MEngineSettings.h"
#include "analysis/options/MOptionList.h"
#include "analysis/options/MOptionRows.h"
#include "analysis/options/MProcessPack.h"
#include "bench/RunMLStart.h"
#include "bench/RunOpen.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "core/MStringUtils.h"
#include "data/MD_InputSeqData.h"
#include "data/MOtuInfo.h"
#include "bench/RunCommandHost.h"
#include "dispatch/MModelFactory.h"
#include "dispatch/ProcessMLTreeCmds.h"
#include "engines/likelihood/MLTreeThread.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"

namespace orva::run {
namespace {

struct TInitialTreeChoice {
  const char* Text;
  int Method;
};

const TInitialTreeChoice kInitialTrees[] = {
    {"Make initial tree automatically (Default - NJ/BioNJ)", itmAutomatic},
    {"Make initial tree automatically (Neighbor Joining)", itmNJ},
    {"Make initial tree automatically (BioNJ)", itmBioNJ},
    {"Make initial tree automatically (Maximum Parsimony)", itmMP},
};



// The initial-tree method of an "Initial Tree for ML" text; -1 for "Use tree from file".
int InitialTreeMethodOf(const std::string& value) {
  if (value == "Use tree from file") return -1;
  for (const auto& c : kInitialTrees)
    if (value == c.Text) return c.Method;
  throw EOrvaError("Unknown value of \"Initial Tree for ML\": \"" + value + "\".");
}

// The user tree over the data's taxa; a taxon of one side missing on the other is named.
std::unique_ptr<TTreeData> UserTree(const std::string& file, const std::vector<std::string>& names) {
  TTreeList plain;
  ReadNewickFile(file, plain);
  for (const std::string& taxon : plain.OTUNames)
    if (std::find(names.begin(), names.end(), taxon) == names.end())
      throw EOrvaError("The user tree \"" + file + "\" names the taxon \"" + taxon + "\", which the data do not hold.");
  for (const std::string& taxon : names)
    if (std::find(plain.OTUNames.begin(), plain.OTUNames.end(), taxon) == plain.OTUNames.end())
      throw EOrvaError("The user tree \"" + file + "\" lacks the taxon \"" + taxon + "\" of the data.");
  TTreeList list;
  ReadUserTree(file, 0, names, list);
  return list.Items(0)->Clone();
}

// Opens FILE, reads the option rows over the likelihood defaults (ReadOptionRows, orsLikelihood: a
// missing "Model/Method" is the Ruruva-Nei model, or Poisson on protein data, the substitution
// type follows the data; rows that do not apply are named on standard error) into Info, fills
// Names with the taxa (also Info.MyTaxaNames and NoOfSeqs) and Prepared with the data as the engine
// sees them (also Info.MySeqStrings); Read receives the rows read. Fewer than three sequences with
// data, or a model of the other data type, raise.
void PrepareLikelihoodRun(const std::string& file, const TOpenAnswers& answers, std::vector<std::string> rows,
                          TAnalysisInfo& info, std::vector<std::string>& names, TSeqStrings& prepared,
                          TOptionRowsRead& read) {
  const TDistTreeDlgOption operation = dtdoMLTree;
  TD_InputSeqData& d = OpenActiveSeqData(file, answers);
  if (std::none_of(rows.begin(), rows.end(), [](const std::string& r) { return r.rfind("Model/Method=", 0) == 0; }))
    rows.push_back(d.IsAmino ? "Model/Method=Poisson model" : "Model/Method=Ruruva-Nei model");
  const bool typeGiven =
      std::any_of(rows.begin(), rows.end(), [](const std::string& r) { return r.rfind("Substitutions Type=", 0) == 0; });
  auto withType = [&](bool amino) {
    std::vector<std::string> r = rows;
    if (!typeGiven) r.push_back(std::string("Substitutions Type=") + (amino ? "Amino acid" : "Nucleotide"));
    return r;
  };
  try {
    read = ReadOptionRows(info, orsLikelihood, operation, withType(d.IsAmino), d.IsCoding);
  } catch (const EOrvaError&) {
    // A model of the other data type is no value of this type's list: read it as that type's, so
    // the refusal below names both.
    if (typeGiven) throw;
    const std::exception_ptr first = std::current_exception();
    TAnalysisInfo other;
    TOptionRowsRead otherRead;
    try {
      otherRead = ReadOptionRows(other, orsLikelihood, operation, withType(!d.IsAmino), d.IsCoding);
    } catch (const EOrvaError&) {
      std::rethrow_exception(first);  // a model of neither type: the first refusal stands
    }
    throw EOrvaError("The model \"" + OptionValue(otherRead.Rows, "Model/Method").value_or("") + "\" is for " +
                     (d.IsAmino ? "nucleotide" : "amino-acid") + " sequences, but \"" + file + "\" holds " +
                     (d.IsAmino ? "amino-acid" : "nucleotide") + " sequences.");
  }
  NameNotApplicable(read.NotApplicable);
  for (int i = 0; i < d.OtuInfos->NoOfOtus(); ++i) {
    info.MyUsedOtuInfos.push_back(d.OtuInfos->Otu(i));
    names.push_back(d.OtuInfos->Otu(i)->Name);
  }
  info.MyTaxaNames = names;
  info.NoOfSeqs = static_cast<int>(names.size());
  int sites = 0, count = 0;
  d.PrepareDataForMLAnalysis(info.DataPrepRequest(), prepared, sites, count);
  const auto withData = std::count_if(prepared.begin(), prepared.end(), HoldsData);
  if (withData >= 3) WarnSequencesWithoutData(names, prepared);
  if (withData < 3)
    throw EOrvaError("A likelihood analysis needs at least three sequences with data; \"" + file + "\" has " +
                     std::to_string(withData) + ".");
  info.MySeqStrings = prepared;
  // The model's data type is the substitution type of the rows; the analysis builds the model.
  const bool aminoModel = info.MyDistPack->ContainsDistType(gdAmino);
  if (aminoModel != d.IsAmino)
    throw EOrvaError("The model \"" + OptionValue(read.Rows, "Model/Method").value_or("") + "\" is for " +
                     (aminoModel ? "amino-acid" : "nucleotide") + " sequences, but \"" + file + "\" holds " +
                     (d.IsAmino ? "amino-acid" : "nucleotide") + " sequences.");
}

int MLStart(const std::vector<std::string>& given, std::ostream& out) {
  std::vector<std::string> args = given;
  TOpenAnswers answers = TakeOpenAnswers(args);
  if (args.empty() || args[0].rfind("--", 0) == 0 || IsOptionRow(args[0]))
    throw EOrvaError("usage: orva_run mlstart FILE [--stage topology|blens|optimised] OPTION...");
  const std::string file = args[0];
  std::string stage = "optimised";
  std::vector<std::string> rows;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--stage") {
      if (++i >= args.size()) throw EOrvaError("--stage needs topology, blens or optimised.");
      stage = args[i];
      if (stage != "topology" && stage != "blens" && stage != "optimised")
        throw EOrvaError("--stage takes topology, blens or optimised, not \"" + stage + "\".");
      continue;
    }
    if (!IsOptionRow(args[i])) throw EOrvaError("An option row is Name=Value, not \"" + args[i] + "\".");
    rows.push_back(args[i]);
  }
  TAnalysisInfo info;
  std::vector<std::string> names;
  auto seqs = std::make_unique<TSeqStrings>();
  TOptionRowsRead read;
  PrepareLikelihoodRun(file, answers, rows, info, names, *seqs, read);
  auto model = CreateSubstitutionModel(info, TCheckCancelFunc());
  const int method = InitialTreeMethodOf(OptionValue(read.Rows, "Initial Tree for ML").value_or(kInitialTrees[0].Text));
  const std::string use = OptionValue(read.Rows, "Tree to Use").value_or("");
  if (!use.empty() && use != "Use tree from file")
    throw EOrvaError("Only \"Tree to Use=Use tree from file\" is offered here, not \"" + use + "\".");
  const bool fromFile = method < 0 || !use.empty();

  TEngineSettings settings = EngineSettingsOf(info);
  settings.InitialTreeMethod = method < 0 ? itmAutomatic : method;
  TMLTreeAnalyzer a(std::move(seqs), nullptr, std::move(model), settings);
  a.OtuNames = &names;
  if (fromFile) {
    if (auto back = a.SetInitTree(UserTree(StartTreeFile(read.Rows), names)))
      throw EOrvaError("The user tree has " + std::to_string(back->NoOfOTUs()) + " taxa, the data " +
                       std::to_string(names.size()) + ".");
  }
  if (stage == "topology") {
    if (!a.HasInitTree()) a.MakeInitialTree(a.InitialTreeMethod);
  } else if (stage == "blens") {
    if (!a.HasInitTree()) a.MakeInitialTree(a.InitialTreeMethod);
    a.MakeInitialBLens();
  } else {
    a.OptimizeInitialTree(false);
  }
  TTreeData tree(static_cast<int>(names.size()), true, false, false);
  if (!a.GetMLTree(tree)) tree.Assign(*a.InitTree());
  out << TreeToNewick(tree, names, false) << '\n';
  PrintLikelihoodFit(a, out);
  return 0;
}

}  // namespace

std::string StartTreeFile(const TStringList& rows) {
  const std::string initial = OptionValue(rows, "Initial Tree File").value_or("");
  const std::string user = OptionValue(rows, "User Tree File").value_or("");
  if (!initial.empty() && !user.empty() && initial != user)
    throw EOrvaError("\"Initial Tree File\" and \"User Tree File\" name different files: give one of them.");
  if (!initial.empty()) return initial;
  if (!user.empty()) return user;
  if (OptionValue(rows, "Initial Tree for ML").value_or("") == "Use tree from file")
    throw EOrvaError("\"Initial Tree for ML=Use tree from file\" needs \"Initial Tree File\".");
  throw EOrvaError("\"Tree to Use=Use tree from file\" needs \"User Tree File\".");
}


std::string ReadTreeFileText(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw EOrvaError("Cannot open the tree file \"" + file + "\".");
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void PrintLikelihoodFit(const TMLTreeAnalyzer& a, std::ostream& out) {
  char logL[64];
  std::snprintf(logL, sizeof logL, "%.10f", a.GetLogLikelihood());
  out << "LogL\t" << logL << '\n';
  TModelInfo mi;
  a.GetModelInfo(mi);
  for (const std::string& line : mi.ToStringList()) out << line << '\n';
  const TGammaRateVariationModel& m = *a.GetModel();
  out << "Rates";
  for (double v : m.Rates) out << '\t' << FloatToStrGeneral(v, 17);
  out << "\nFreq";
  for (double v : m.Freq) out << '\t' << FloatToStrGeneral(v, 17);
  out << "\nPinv\t" << FloatToStrGeneral(m.PropOfInvar, 17) << "\nAlpha\t" << FloatToStrGeneral(m.Gamma, 17)
      << "\nParams\t" << mi.NoOfParams << "\nSampleSize\t" << mi.NoOfSites << '\n';
}


std::vector<std::string> OptionRowArgs(const std::vector<std::string>& args, std::size_t first) {
  std::vector<std::string> rows;
  for (std::size_t i = first; i < args.size(); ++i) {
    if (!IsOptionRow(args[i])) throw EOrvaError("An option row is Name=Value, not \"" + args[i] + "\".");
    rows.push_back(args[i]);
  }
  return rows;
}

void OpenLikelihoodData(TRunnerCommandHost& Host, const std::string& File, const TOpenAnswers& Answers,
                        std::vector<std::string> Rows, bool WithModel) {
  const TD_InputSeqData& data = OpenActiveSeqData(File, Answers);
  // The model test fits every model: its preferences have no model row.
  if (WithModel) AddDefaultRow(Rows, "Model/Method", data.IsAmino ? "Poisson model" : "Ruruva-Nei model");
  AddDefaultRow(Rows, "Number of Threads", "1");
  Host.DataFileName = File;
  Host.Choices = OptionChoices(Rows);
}

void PerformLikelihoodRequest(TRunnerCommandHost& Host, const std::string& File, const TOpenAnswers& Answers,
                              std::vector<std::string> Rows, TProcessPack& Request, const TMLDone& Done,
                              const std::string& Otherwise) {
  OpenLikelihoodData(Host, File, Answers, std::move(Rows), !Request.ContainsProcessType(ppModelSelML));
  std::string failure;
  bool printed = false;
  Host.ThreadDone = [&](TORVAThread& Thread, IThreadTerminator& Terminator) {
    auto* ml = dynamic_cast<TMLTreeThread*>(&Thread);
    auto* done = dynamic_cast<TMLThreadTerminator*>(&Terminator);
    if (!ml || !done || !done->Run() || !done->Run()->Info) return;
    TAnalysisInfo& info = *done->Run()->Info;
    WarnSequencesWithoutData(info.MyTaxaNames, info.MySeqStrings);
    if (Thread.Outcome() == toFailed) failure = ml->ExceptionMessage;
    else if (Done(*ml, info)) printed = true;
  };
  Host.Perform(Request);
  if (!failure.empty()) throw EOrvaError(failure);
  if (!printed) Host.RaiseFirstError(Host.Messages.empty() ? Otherwise : Host.Messages.back());
}

std::vector<TVerb> MLStartVerbs() {
  return {{"mlstart", "FILE [--stage topology|blens|optimised] OPTION...", MLStart}};
}

}  // namespace orva::run
