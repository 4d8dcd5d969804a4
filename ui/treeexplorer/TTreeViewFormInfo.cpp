// What the tree explorer writes into its information window: the tree, the focused node or
// branch, the states and rate posteriors at the current site.
#include <QAction>
#include <QTabWidget>

#include "analysis/options/MAnalysisInfo.h"
#include "core/OrvaConsts.h"
#include "dispatch/MAncNodeStateProviders.h"
#include "dispatch/MTreeInfoRows.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "engines/likelihood/MModelInfo.h"
#include "engines/parsimony/MComputeParsimInfo.h"
#include "engines/timetree/MRelTimeTreeNode.h"
#include "engines/timetree/MReltimeComputer.h"
#include "tree/MTreeData.h"
#include "ui/treedraw/TBranchInfo.h"
#include "ui/treedraw/TNodeInfo.h"
#include "ui/treedraw/TTreeInfoForm.h"
#include "ui/treeexplorer/MTreeViewForm.h"

namespace orva {

namespace {

// Fills the information window by collecting plain facts from the current tree and the engines,
// letting the row builders turn them into caption and value pairs, and passing these on as two
// parallel lists. Opening the window refreshes the tree page first and then the focused node or
// branch, whose refresh also updates the ancestral states. Branch and state refreshes do nothing
// while the information action is unchecked. Exceptions during a refresh are swallowed, since a
// refresh that fails should not disturb work in the explorer.
void Split(const TInfoRows& rows, std::vector<std::string>& captions, std::vector<std::string>& values) {
  captions.clear();
  values.clear();
  for (const TInfoRow& r : rows) {
    captions.push_back(r.Caption);
    values.push_back(r.Value);
  }
}

bool IsRelTimeOnLengths(TDistTreeDlgOption op) { return op == dtdoRelTimeBLens || op == dtdoRelTimeLS; }

}  // namespace

void TTreeViewForm::RefreshTreeInfo() {
  TTreeViewBox& b = *FCurrentTree;
  TTreeInfoFacts f;
  f.IsGeneDups = b.IsGeneDups;
  f.Rooted = b.IsRooted();
  f.NoOfTrees = b.NoOfTrees();
  f.TreeIndex = b.TreeIndex();
  f.HasBranchLengths = b.isBranchLength();
  f.SBL = b.SBL();
  f.HasStats = b.isStats();
  f.Condensed = b.GetIsCondensed();
  f.ConsensusValue = b.ConsensusValue();
  f.CondenseValue = b.CondenseValue();
  try {
    // A likelihood analyser takes precedence: its fit is reported and the stored per-tree values
    // are left out. Those values are read only for a tree index of at least 1.
    if (MLAnalyzer()) {
      TModelInfo model;
      MLAnalyzer()->GetModelInfo(model);
      f.HasFit = true;
      f.LogLikelihood = MLAnalyzer()->GetLogLikelihood();
      f.LogLikelihoodDecimals = b.ValueDecimals();
      f.ModelName = model.ModelName;
      f.DataType = model.DataType;
      f.TsTv = model.TsTv;
      f.Gamma = model.Gamma;
      f.Invariant = model.Invar;
      // Bounded by both the declared number of rates and the size of the vector, so a model with
      // fewer stored rates is not read past its end.
      for (int k = 0; k < model.NoOfRates && k < static_cast<int>(model.Rate.size()); ++k)
        f.Rates.push_back(model.Rate[static_cast<std::size_t>(k)]);
    } else if (b.TreeIndex() >= 1) {
      const int t = b.TreeIndex();
      if (b.isValue()) f.ValueColumns.push_back({b.ValueName(), b.GetTreeValue(t), b.ValueDecimals()});
      if (b.isValue2()) f.ValueColumns.push_back({b.Value2Name(), b.GetTreeValue2(t), b.Value2Decimals()});
      if (b.isFreq()) f.ValueColumns.push_back({b.FreqName, b.GetTreeFreq(t), b.FreqDecimals, true, b.TotalFrequency()});
    }
    if (FAnalysisInfo) {
      f.HasGeneDups = FAnalysisInfo->NumGeneDups() > 0;
      f.UsedSpeciesTree = FAnalysisInfo->UsedSpeciesTree();
      f.HasSpeciations = FAnalysisInfo->NumSpeciations() > 0;
    }
    std::vector<std::string> captions, values;
    // The rows are built completely before the window is touched, so an exception up to this point
    // leaves the old contents whole.
    Split(TreeInfoRows(f), captions, values);
    FTreeInfoForm->SetGeneralInfo(b.GetInformation());
    FTreeInfoForm->SetTreeInfoRowCaptions(captions);
    FTreeInfoForm->SetTreeInfoValues(values);
  } catch (const std::exception&) {
    // The window keeps what it showed.
  }
}

void TTreeViewForm::RefreshBranchInfo() {
  // With the action unchecked nothing is gathered; ActionInfoExecute brings the window up to date
  // when it is opened.
  if (!ActionChecked("ActionInfo")) return;
  TTreeViewBox& b = *FCurrentTree;
  try {
    TInfoRows rows;
    if (b.NodeFocused()) {
      const TNodeInfo& n = b.NodeInfo();
      TNodeInfoFacts f;
      f.NodeIndex = n.GetIndex();
      f.IsLeaf = n.IsOTU();
      f.TimeTree = b.IsTimeTree();
      f.HasCalibrations = b.HasCalibrations();
      f.HasRelTime = FReltimeComputer && FAnalysisInfo && FAnalysisInfo->ClockType == ctLocal;
      f.Height = n.GetHeight();
      // The interval functions are optional. Without one, the corresponding bound keeps the
      // default of the facts structure.
      if (b.FIntervalLowFunc) f.CILower = b.FIntervalLowFunc(f.NodeIndex);
      if (b.FIntervalHighFunc) f.CIUpper = b.FIntervalHighFunc(f.NodeIndex);
      f.TimeFactor = b.TimeFactor();
      f.LatestTime = b.LatestTime();
      f.Coverage = n.GetDataCoverage();
      f.IsGeneDups = b.IsGeneDups;
      f.IsGeneDuplication = n.IsGeneDuplication();
      f.IsSpeciation = n.IsSpeciation();
      f.HasSpeciations = FAnalysisInfo && FAnalysisInfo->NumSpeciations() > 0;
      rows = NodeInfoRows(f);
    } else if (b.BranchFocused()) {
      const TBranchInfo& br = b.BranchInfo();
      TBranchInfoFacts f;
      f.NodeIndex = br.GetIndex();
      f.AncIndex = br.GetAncIndex();
      f.BranchType = br.GetBranchType();
      const TDistTreeDlgOption op = FAnalysisInfo ? FAnalysisInfo->InitialUsrOperation : dtdoUnknown;
      // The order matters: a timetree with a likelihood analyser is labelled as such even if the
      // analysis began as a relative-time one on branch lengths.
      f.Kind = MLAnalyzer() && b.IsTimeTree() ? blkMLTimetree : IsRelTimeOnLengths(op) ? blkRelTimeLengths : blkOther;
      // The relative-time computer numbers its nodes as the tree it was given, from 0.
      if (FReltimeComputer)
        if (const TRelTimeTreeNode* n = FReltimeComputer->GetNode(f.NodeIndex - 1)) f.Rate = n->rate();
      f.HasBranchLengths = b.isBranchLength();
      f.Length = br.GetLength();
      f.TotalLength = br.GetTotalLength();
      f.HasSE = b.isSE();
      f.SE = br.GetSE();
      f.BLenDecimals = b.BLenDecimals;
      f.HasStats = b.isStats();
      f.StatsName = b.StatsName();
      f.Stat = br.GetStats();
      f.MaxStat = b.MaxStats();
      rows = BranchInfoRows(f);
    }
    // With neither a node nor a branch focused there are no rows, and the page keeps the details
    // of the last focus instead of going blank.
    if (!rows.empty()) {
      std::vector<std::string> captions, values;
      Split(rows, captions, values);
      FTreeInfoForm->SetBranchInfoRowCaptions(captions);
      FTreeInfoForm->SetBranchInfoValues(values);
    }
  } catch (const std::exception&) {
    return;
  }
  // Reached only when the branch part succeeded, because the handler above returns.
  if (AncestralStatesAvailable()) RefreshAncStateInfo();
}

void TTreeViewForm::RefreshAncStateInfo() {
  if (!ActionChecked("ActionInfo") || !AncestralStatesAvailable()) return;
  TTreeViewBox& b = *FCurrentTree;
  try {
    TAncStateInfoFacts f;
    // The box counts sites from 0, while the window and the analyser calls below use numbers from
    // 1: index 0 is site 1.
    f.Site = b.SiteIndex() + 1;
    f.Likelihood = MLAnalyzer() != nullptr;
    f.NodeFocused = b.NodeFocused();
    f.NodeIndex = f.NodeFocused ? b.NodeInfo().GetIndex() : 0;
    TRateInfoFacts rates;
    if (f.Likelihood) {
      const TMLTree* tree = MLAnalyzer()->MLTree();
      f.Nucleotide = tree && tree->Model && tree->Model->NoOfStates == 4;
      if (f.NodeFocused && tree) {
        // The shown tree may number its nodes differently from the analyser's tree, so the nodes
        // are matched by their splits. The map is indexed from 0: the match for shown node 7 is in
        // entry 6. A negative entry means no counterpart, and the state lines then stay empty. An
        // index outside the map throws and ends the refresh.
        TTreeData shown(b.NoOfOTUs(), false, false, false);
        b.GetTreeData(shown);
        const std::vector<int> map = MatchNodesBySplits(shown, *tree);
        const int m = map.at(static_cast<std::size_t>(f.NodeIndex - 1));
        // Developers see the analyser's other listing, with 10 decimals.
        if (m >= 0 && IsDeveloper) MLAnalyzer()->GetExpAncStateProbStrings(m, f.Site, f.StateLines);
        else if (m >= 0) MLAnalyzer()->GetAncStateProbStrings(m, f.Site, f.StateLines);
        TModelInfo model;
        MLAnalyzer()->GetModelInfo(model);
        rates.HasInvariant = model.ModelName.find("+I") != std::string::npos;
        for (int k = 0; k < model.NoOfRates; ++k) rates.Rates.push_back(model.Rate[static_cast<std::size_t>(k)]);
        // One slot more than there are rates, so 4 rates give 5 slots. The vector is sized before
        // the call that fills it.
        rates.Probs.assign(rates.Rates.size() + 1, 0.0);
        MLAnalyzer()->GetSiteRateProbs(f.Site, rates.Probs);
      }
    } else {
      // Without parsimony information the data are treated as nucleotides.
      f.Nucleotide = !FParsimInfo || FParsimInfo->IsNucData();
      const TAncStateProc* proc = nullptr;
      // The two arrays run in parallel and must keep the same order. The search stops at the first
      // mode whose action exists and is enabled and whose procedure is set, so an earlier entry
      // wins over a later one.
      const char* modes[] = {"ActionAncStateShowAll", "ActionAncStateShowMost", "ActionAncStateHideAmbiguous"};
      const TAncStateProc* procs[] = {&FShowAllProc, &FMostProbableProc, &FHideAmbiguousProc};
      for (int k = 0; k < 3 && !proc; ++k)
        if (QAction* a = ActionNamed(modes[k]); a && a->isEnabled() && *procs[k]) proc = procs[k];
      f.HasParsimonyMode = proc != nullptr;
      if (proc && f.NodeFocused) f.ParsimonyState = b.GetAncState(*proc, f.NodeIndex, -1);
    }
    std::vector<std::string> captions, values;
    Split(AncStateInfoRows(f), captions, values);
    FTreeInfoForm->SetAncStateRowCaptions(captions);
    FTreeInfoForm->SetAncStateValues(values);
    // Rate rows exist only for a focused node under likelihood. Otherwise the rate page is not
    // written and keeps its previous contents.
    const TInfoRows rateRows = f.Likelihood && f.NodeFocused ? RateInfoRows(rates) : TInfoRows{};
    if (!rateRows.empty()) {
      Split(rateRows, captions, values);
      FTreeInfoForm->SetAncRateRowCaptions(captions);
      FTreeInfoForm->SetAncRateValues(values);
    }
  } catch (const std::exception&) {
    // The window keeps what it showed.
  }
}

void TTreeViewForm::ActionInfoExecute(bool Checked) {
  if (!Checked) {
    FTreeInfoForm->hide();
    return;
  }
  TTreeViewBox& b = *FCurrentTree;
  const bool anc = AncestralStatesAvailable();
  RefreshTreeInfo();
  // Needed here for the case without a focus, where RefreshBranchInfo and the state refresh at its
  // end are not called.
  if (anc) RefreshAncStateInfo();
  QTabWidget* pages = FTreeInfoForm->PageControl;
  int rates = 0;
  if (MLAnalyzer()) {
    TModelInfo model;
    MLAnalyzer()->GetModelInfo(model);
    rates = model.NoOfRates;
  }
  if (pages) {
    pages->setTabVisible(static_cast<int>(tipAncState), anc);
    // A model with a single rate has no posterior to compare between rates, so the page appears
    // only from 2 rates up, and only with ancestral states available.
    pages->setTabVisible(static_cast<int>(tipAncRate), anc && MLAnalyzer() && rates > 1);
  }
  if (b.NodeFocused() || b.BranchFocused()) {
    RefreshBranchInfo();
    // With a focus, the state page is preferred while the tree shows character states, and the
    // branch page otherwise. Without one, the tree page is opened.
    FTreeInfoForm->SetActivePage(b.ShowCharState() ? tipAncState : tipBranch);
  } else {
    FTreeInfoForm->SetActivePage(tipTree);
  }
  FTreeInfoForm->show();
}

}  // namespace orva
