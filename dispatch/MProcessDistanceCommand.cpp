/*
 * Runs a distance analysis from the user's options to a finished table on screen.
 * ProcessDistanceCommand asks for the options, replaces a test's kind by its scope, prepares the
 * data, and allocates the one form of storage that kind needs: a matrix, an array by group or a
 * single value. The engine writes through pointers into these locals. The results are then
 * converted in place, to probabilities with statistics for a test or to standard errors otherwise,
 * and moved into the display object. An exception on the way ends in one error message.
 */
#include "dispatch/MProcessDistanceCommand.h"

#include <cmath>
#include <filesystem>
#include <memory>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MDistPackNames.h"
#include "core/EOrvaError.h"
#include "core/IResultWindows.h"
#include "core/MErrorMessages.h"
#include "core/MRuntimeProgress.h"
#include "core/MSpecialFunctions.h"
#include "core/MVersionInfo.h"
#include "data/MD_InputSeqData.h"
#include "data/MOtuInfo.h"
#include "dispatch/ICommandHost.h"
#include "dispatch/MAnalysisRun.h"
#include "dispatch/MCommandMessages.h"
#include "dispatch/MD_DisplayMatrix.h"
#include "dispatch/MLegendGenerator.h"
#include "dispatch/ProcessTreeCmds.h"
#include "engines/distance/MNucDist.h"
#include "engines/distance/MSeqDistBase.h"
#include "engines/distance/MSynNonsynDist.h"

namespace orva {

namespace {

// The statistic of a Z-test whose variance is 0: large enough to mean "certain", finite so that
// nothing undefined is stored.
constexpr double kZeroVarianceStatistic = 1000.0;

struct TKindRow {
  TDistTreeDlgOption Kind;
  TDistType Display;
  const char* Suffix;
};

// The storage, display kind and caption suffix of each table (the tests take the row of their scope).
constexpr TKindRow kKinds[] = {
    {dtdoPairwiseDist, gdPairwise, ": Pairwise Distances"},
    {dtdoOverallMean, gdOverallMean, ": Overall mean distance"},
    {dtdoWithinGroupMean, gdWithinGroupMean, ": Within Mean Group Distance"},
    {dtdoBetweenGroupMean, gdBetweenGroupMean, ": Between Group Mean Distance"},
    {dtdoNetGroupMean, gdNetGroupMean, ": Net Between Group Mean Distances"},
    {dtdoAvgDiversityWithinSubPops, gdOverallMean, ": Mean Diversity Within Subpopulations"},
    {dtdoAvgDiversityForEntirePop, gdOverallMean, ": Mean Diversity in Entire Population"},
    {dtdoInterPopDiversity, gdOverallMean, ": Mean Interpopulational Diversity"},
    {dtdoPropOfInterPopDiversity, gdOverallMean, ": Coefficient of Differentiation"},
};

// The result points into the static table, so it stays valid for the whole run. A kind without a
// row gives nullptr; the two test kinds have none, so they must be replaced by their scope before
// the lookup.
const TKindRow* KindRow(TDistTreeDlgOption Kind) {
  for (const TKindRow& r : kKinds)
    if (r.Kind == Kind) return &r;
  return nullptr;
}

bool IsDiversityKind(TDistTreeDlgOption k) {
  return k == dtdoAvgDiversityWithinSubPops || k == dtdoAvgDiversityForEntirePop || k == dtdoInterPopDiversity ||
         k == dtdoPropOfInterPopDiversity;
}

bool IsSingleValueKind(TDistTreeDlgOption k) { return k == dtdoOverallMean || IsDiversityKind(k); }
bool IsGroupMatrixKind(TDistTreeDlgOption k) { return k == dtdoBetweenGroupMean || k == dtdoNetGroupMean; }

// The engine is told the groups only for the tables that are made of them.
bool HandsGroups(TDistTreeDlgOption k) {
  // dtdoAvgDiversityForEntirePop is absent here: it is computed without group indexes, unlike the
  // other three diversities.
  return k == dtdoWithinGroupMean || IsGroupMatrixKind(k) || k == dtdoAvgDiversityWithinSubPops ||
         k == dtdoInterPopDiversity || k == dtdoPropOfInterPopDiversity;
}

// The group index of every used taxon, from the run when it has them, else by first appearance.
std::vector<std::int32_t> GroupIndexes(const TAnalysisInfo& Info) {
  // GroupIds may be longer than the used taxa, so only the first NoOfSeqs entries are copied; a
  // shorter list is ignored altogether.
  if (static_cast<int>(Info.GroupIds.size()) >= Info.NoOfSeqs && Info.NoOfSeqs > 0)
    return {Info.GroupIds.begin(), Info.GroupIds.begin() + Info.NoOfSeqs};
  std::vector<std::string> names;
  std::vector<std::int32_t> ids;
  for (const TOtuInfo* o : Info.MyUsedOtuInfos) {
    const std::string& g = o->GroupName;
    // A taxon outside any group gets -1 and uses up no number: the names B, empty, A, B give 0,
    // -1, 1, 0.
    if (g.empty()) {
      ids.push_back(-1);
      continue;
    }
    auto it = std::find(names.begin(), names.end(), g);
    if (it == names.end()) it = names.insert(names.end(), g);
    ids.push_back(static_cast<std::int32_t>(it - names.begin()));
  }
  return ids;
}

// The test statistic variable the Z-test conversion leaves behind, per the options.
void ConvertZTest(double& Value, double& Variance, bool Neutral) {
  // The statistic takes the variance's place, so a cell must be converted just once: a second pass
  // would read the probability as a difference.
  double stat = 0;
  Value = ZTestProbability(Value, Variance, Neutral, stat);
  Variance = stat;
}

}  // namespace

std::string NoCommonSitesTableMessage() {
  return "No common sites were found. \r\n If you selected the complete deletion option then you might achieve better "
         "results using the pairwise deletion option, as complete deletion removes all sites containing a gap in any "
         "part of the alignment. If you selected the pairwise deletion option then ORVA was unable to calculate the "
         "distance between one and several of the sequence pairs in the alignment. To identify such pairs compute a "
         "pairwise distance matrix using the p-distance method and look for the word \"n/c\" in place of the "
         "pairwise distance value.";
}

// The invalid marker is tested before anything else so that it passes through untouched, and
// negative and zero variances before the division, which needs a positive root. For D = 0.03 and V
// = 0.0001 the root is 0.01 and the statistic 3.
double ZTestProbability(double D, double V, bool Neutral, double& Statistic) {
  Statistic = V;
  if (D <= InvalidDistValue) return D;
  if (D == 0) return 1.0;
  // A variance that could not be computed (or has no root) leaves the cell not computable.
  if (V < 0) return InvalidDistValue;
  if (V == 0) {
    // No spread: the difference is certain in its direction.
    Statistic = D > 0 ? kZeroVarianceStatistic : -kZeroVarianceStatistic;
    // Example with V = 0: D = 0.05 gives the statistic 1000 and D = -0.05 gives -1000; the
    // two-sided test answers 0 for both, the one-sided tests 0 and 1.
    if (Neutral) return 0.0;
    return D > 0 ? 0.0 : 1.0;
  }
  Statistic = D / std::sqrt(V);
  if (Neutral) return StudentTPValue(std::fabs(Statistic));
  // The one-sided tests ask only whether D lies above zero, so a statistic of 0 or less is no
  // evidence and scores 1; a positive one gets half of the two-sided probability.
  if (Statistic <= 0) return 1.0;
  return 0.5 * StudentTPValue(Statistic);
}

void ProcessDistanceCommand(TDistTreeDlgOption Kind, TProcessPack& ProcessPack, ICommandHost& Host) {
  // 1. the run state and its progress window
  TAnalysisRun run;
  run.InitRun(&ProcessPack, Kind, Host.ActiveDataFileName(), Host.ActiveDataTitle());
  TAnalysisInfo& info = *run.Info;
  info.SetComputeMinMax(!ProcessPack.ContainsProcessType(ppSkipMinMax));
  TRuntimeProgress& progress = *run.Progress;
  try {
    // 2. the options; a cancel ends here
    if (!Host.GetAnalysisOptions(info, Kind)) return;
    if (!info.MyDistPack) throw EOrvaError("The analysis options hold no distance options.");
    const TDistPack& pack = *info.MyDistPack;
    // 3.
    progress.Show();
    // 4. a test takes the storage of its scope
    const bool isTest = Kind == dtdoSelectionZTest || Kind == dtdoSelectionExactTest;
    const bool isFisher = isTest && pack.ContainsDistType(gdExactTest);
    const bool isZTest = isTest && !isFisher && pack.ContainsDistType(gdZSelectionTest);
    // From here on Kind names the scope, not the test. isTest, isFisher and isZTest had to be
    // settled first, because they keep what the new value no longer tells. If the pack holds
    // several scopes, pairwise wins over the overall mean, and that over within groups.
    if (isTest) {
      if (pack.ContainsDistType(gdPairwise)) Kind = dtdoPairwiseDist;
      else if (pack.ContainsDistType(gdOverallMean)) Kind = dtdoOverallMean;
      else if (pack.ContainsDistType(gdWithinGroupMean)) Kind = dtdoWithinGroupMean;
      else throw EOrvaError("The test's options name no \"Scope\" (in sequence pairs, overall average or within groups).");
    }
    const TKindRow* row = KindRow(Kind);
    if (!row) throw EOrvaError("A distance table of this kind cannot be shown.");
    if (!pack.ContainsDistType(gdOneNuc) && !pack.ContainsDistType(gdSynNonSyn) && !pack.ContainsDistType(gdAmino))
      throw EOrvaError("The analysis options name no \"Substitutions Type\" (nucleotide, syn-nonsynonymous or amino acid).");

    // 5.-7. the data
    progress.AddRunStatusInfo("Status", "Preparing data");
    progress.Refresh();
    TD_InputSeqData* seqData = Host.ActiveSeqData();
    // The sequence data only borrow the progress window, which belongs to run and goes when this
    // function ends. The pointer is therefore cleared after a failure as well as after success;
    // the failure is passed on to the outer handler.
    if (seqData) seqData->RuntimeProgress = &progress;
    try {
      PrepareRunForDistances(info, Host);
    } catch (...) {
      if (seqData) seqData->RuntimeProgress = nullptr;
      throw;
    }
    if (seqData) seqData->RuntimeProgress = nullptr;
    // An alignment can lose all of its sites in the preparation, for example when every column
    // holds a gap under complete deletion. The engine would then have nothing to compare, so the
    // run stops before any storage is made.
    if (info.NoOfSites < 1) RaiseErrorMessage(HC_No_Common_Sites, NoCommonSitesTableMessage());
    // 8.
    progress.AddAnalysisOptions("No. of Sites", std::to_string(info.NoOfSites));

    // 9. storage by kind
    const int taxa = info.NoOfSeqs, groups = info.NoOfGps;
    const bool variances = pack.VarType() != gdNone;
    PDistanceMatrix values, vars;
    ArrayOfDouble vector, varVector;
    double single = 0, singleVar = 0;
    if (Kind == dtdoPairwiseDist) {
      values = CreateDistanceMatrix(taxa, false);
      if (variances) vars = CreateDistanceMatrix(taxa, false);
    } else if (IsGroupMatrixKind(Kind)) {
      values = CreateDistanceMatrix(groups, false);
      if (variances) vars = CreateDistanceMatrix(groups, false);
    } else if (Kind == dtdoWithinGroupMean) {
      vector.assign(static_cast<std::size_t>(std::max(0, groups)), 0.0);
      if (variances) varVector.assign(vector.size(), 0.0);
    }

    // 10. the engine
    std::unique_ptr<TSeqDistBase> engine = CreateRunDistanceComputer(info, Host.ActiveSeqData());
    TRuntimeDistProgress shown(progress);
    engine->SetProgressDlg(&shown);
    engine->SetStopBtn([&progress] { return progress.GetStopExecution(); });
    engine->Seqs.clear();
    // Seqs holds bare pointers into the strings of info.MySeqs, without copying them. Those
    // strings must not be changed or freed until the computation is over.
    for (const std::string& s : info.MySeqs) engine->Seqs.push_back(reinterpret_cast<const std::uint8_t*>(s.data()));
    engine->NoOfSeqs = taxa;
    // A pair the engine cannot compute stays invalid in the table.
    engine->AbortOnInvalid = false;
    if (HandsGroups(Kind)) {
      engine->NoOfGps = groups;
      engine->GpId = GroupIndexes(info);
    }
    // Each branch connects the storage made for the same kind above. The engine writes straight
    // into these locals, so they must stay in place until it has finished. The last branch serves
    // the overall mean and the diversities.
    if (Kind == dtdoPairwiseDist) {
      engine->DistMat = &values;
      engine->VarMat = variances ? &vars : nullptr;
    } else if (IsGroupMatrixKind(Kind)) {
      engine->BetweenDistMat = &values;
      engine->BetweenVarMat = variances ? &vars : nullptr;
    } else if (Kind == dtdoWithinGroupMean) {
      engine->WithinDist = &vector;
      engine->WithinVar = variances ? &varVector : nullptr;
    } else {
      engine->MeanDist = &single;
      engine->MeanVar = variances ? &singleVar : nullptr;
    }

    // 11.
    progress.UpdateRunStatusInfo("Status", "Computing distances");
    engine->NoOfSites = info.NoOfSites;
    // Only a nucleotide engine with the gdMCL option takes the separate ComputeDistancesSE call;
    // the option alone is not enough, since the cast is null for other engines.
    if (dynamic_cast<TNucDist*>(engine.get()) && pack.ContainsDistType(gdMCL)) engine->ComputeDistancesSE();
    else engine->ComputeDistances();
    // shown is declared after engine and so destroyed before it; the engine must not keep its
    // address beyond the computation.
    engine->SetProgressDlg(nullptr);

    // 12.
    progress.UpdateRunStatusInfo("Status", "Preparing display of results");
    auto data = std::make_shared<TD_DisplayMatrix>();
    auto state = std::make_shared<TVS_DisplayMatrix>();
    // data gets only the bare address of state, so both shared objects are handed to the result
    // window together at the end.
    data->SetVS_DisplayMatrix(state.get());

    // 13. what the table is
    if (isTest) {
      data->SetValueName("Prob");
      data->SetValueName2("Stat");
      progress.AddAnalysisOptions(
          "Prob (black)", "Probability computed (must be <0.05 for hypothesis rejection at 5% level [yellow backgroud])");
      if (variances) progress.AddAnalysisOptions("Stat (blue)", "Statistic used to compute the probability (blue).");
    } else {
      const std::string acronym = DistAcronym(pack);
      data->SetValueName(acronym);
      progress.AddAnalysisOptions(acronym, "Estimate");
      if (variances) {
        data->SetValueName2("S.E.");
        progress.AddAnalysisOptions("S.E", "Standard error");
      }
    }
    const char* templ = isFisher ? "Fishers_Exact_Test.htm" : isZTest ? "Codon_based_Z_test.htm" : "Distance_Matrix.htm";
    data->Caption()->LoadTemplateFromFile(templ);
    data->SetTitle(Host.ActiveDataTitle());
    data->SetDescription(progress.AnalysisOptions());
    data->SetResultName(DistName(pack));
    data->SetDistType(IsDiversityKind(Kind) ? gdOverallMean : pack.ComputationType());
    data->SetNegativeAllowed(isTest || pack.IsSelectionDifference());
    data->SetIsTest(isTest);

    // 14. test results into probabilities and statistics
    const bool neutral = pack.ContainsDistType(gdNeutralEvolTest);
    // This branch works on the matrix kinds: for the others values is empty and the loops do
    // nothing. Only cells below the diagonal are read. With d = 0.2 and v = 0.01 the root is 0.1
    // and t is 2, so d becomes half of the two-sided probability and v becomes 2.
    if (pack.ContainsDistType(gdTestRandom) && variances) {
      for (int i = 1; i < static_cast<int>(values.size()); ++i)
        for (int j = 0; j < i; ++j) {
          double& d = values[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
          double& v = vars[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
          if (d <= InvalidDistValue) continue;
          if (v == 0) throw EOrvaError("MyV variable is somehow zero");
          const double t = d / std::sqrt(v);
          d = t <= 0 ? 1.0 : 0.5 * StudentTPValue(t);
          v = std::fabs(t);
        }
    } else if (isTest && !isFisher) {
      if (!variances) throw EOrvaError("A Z-test needs a variance method.");
      // The three conversions can follow each other without asking for the form of storage, since
      // a matrix or array not used by this kind is empty.
      for (std::size_t i = 1; i < values.size(); ++i)
        for (std::size_t j = 0; j < i; ++j) ConvertZTest(values[i][j], vars[i][j], neutral);
      for (std::size_t g = 0; g < vector.size(); ++g) ConvertZTest(vector[g], varVector[g], neutral);
      if (IsSingleValueKind(Kind)) ConvertZTest(single, singleVar, neutral);
    }

    // 15. the storage goes to the table
    if (Kind == dtdoPairwiseDist || IsGroupMatrixKind(Kind)) {
      const int rows = Kind == dtdoPairwiseDist ? taxa : groups;
      data->SetDistMatrix(std::move(values));
      if (variances) {
        // For plain distances the variances become standard errors here, 0.0004 turning into 0.02.
        // In a test vars already holds the statistics, which must not be rooted.
        if (!isTest) SqrtMatrixEntries(vars, rows, false);
        data->SetStdErrMatrix(std::move(vars));
      }
    } else if (Kind == dtdoWithinGroupMean) {
      data->SetDistArray(std::move(vector));
      if (variances) {
        if (!isTest) SqrtArrayEntries(static_cast<int>(varVector.size()), varVector);
        data->SetStdErrArray(std::move(varVector));
      }
    } else {
      data->SetDistArray({single});
      // Only a positive variance has its root taken; zero and negative values go through
      // unchanged.
      if (variances) data->SetStdErrArray({!isTest && singleVar > 0 ? std::sqrt(singleVar) : singleVar});
    }
    int exportFormats = kAllExportFormats;
    if (Kind == dtdoPairwiseDist) {
      data->SetNoOfTaxa(taxa);
      for (int i = 0; i < taxa; ++i) data->SetTaxonName(i, info.MyTaxaNames[static_cast<std::size_t>(i)]);
      if (groups >= 1) {
        data->SetNoOfGps(groups);
        for (int i = 0; i < taxa; ++i) data->SetItemName(i, info.MyUsedOtuInfos[static_cast<std::size_t>(i)]->GroupName);
      }
    } else if (Kind == dtdoWithinGroupMean || IsGroupMatrixKind(Kind)) {
      data->SetNoOfGps(groups);
      const std::vector<std::int32_t> ids = GroupIndexes(info);
      std::vector<bool> named(static_cast<std::size_t>(std::max(0, groups)), false);
      // The first taxon of a group names it: with the ids 0, 0, -1, 1 taxon 0 names group 0 and
      // taxon 3 names group 1. Indexes outside the table are skipped.
      for (std::size_t i = 0; i < ids.size(); ++i) {
        const int g = ids[i];
        if (g < 0 || g >= groups || named[static_cast<std::size_t>(g)]) continue;
        named[static_cast<std::size_t>(g)] = true;
        data->SetItemName(g, info.MyUsedOtuInfos[i]->GroupName);
      }
    } else if (Kind == dtdoOverallMean) {
      data->SetNoOfGps(1);
      data->SetItemName(0, "Overall");
      exportFormats = ExportFormatCsv | ExportFormatExcel | ExportFormatText;
    } else {
      data->SetNoOfGps(1);
      data->SetItemName(0, "Diversity");
      exportFormats = ExportFormatCsv | ExportFormatExcel | ExportFormatText;
    }
    std::string caption = GetShortProgramName() + (isFisher ? ": Test Selection: Fisher's Exact Test" : "");
    if (isZTest) {
      if (neutral) caption += ": Z-Test of Neutral Evolution";
      else if (pack.ContainsDistType(gdPosSelTest)) caption += ": Z-Test of Positive Selection";
      else if (pack.ContainsDistType(gdPurifySelTest)) caption += ": Z-Test of Purifying Selection";
    } else if (!isTest) {
      caption += row->Suffix;
    }
    // The bare program name is left only for a test that is not Fisher's and has no known Z-test
    // direction.
    if (caption == GetShortProgramName()) caption += ": Distance Explorer";
    data->Initialize();
    if (TLegendGenerator* legend = data->Caption()) {
      legend->AssignObjectData(pack);
      legend->AssignObjectData("TD_DisplayMatrix", [&data](const std::string& p) -> std::optional<TPublishedValue> {
        if (p == "HasInvalidData") return PublishedBool(data->HasInvalidData());
        return std::nullopt;
      });
      legend->AssignObjectData(info);
    }
    caption += " (" + std::filesystem::path(info.DataFilename).filename().string() + ")";
    run.FreeProgress();
    ResultWindows().ShowDistanceMatrix(std::move(data), std::move(state), caption, exportFormats);
    Host.FinishSummary(info);
  } catch (const std::exception& e) {
    // 16. shown once; the run state, engine and storage go with the scope
    run.FreeProgress();
    ShowCommandError(e);
  }
}

}  // namespace orva
