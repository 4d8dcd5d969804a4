// Preparing a run: the taxa and groups that take part, the preferences carried into the run, the
// user tree, groups files and the built-in species tree.

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "analysis/options/IAnalysisPrefs.h"
#include "analysis/options/ITreeInputForm.h"
#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MUserTreeMatch.h"
#include "core/EOrvaError.h"
#include "core/MErrorMessages.h"
#include "core/MRuntimeProgress.h"
#include "core/MSharedHelpers.h"
#include "core/MTextCompare.h"
#include "core/MTextFile.h"
#include "core/MUsageStatistics.h"
#include "data/MD_InputDistData.h"
#include "data/MD_InputSeqData.h"
#include "data/MOtuInfo.h"

namespace orva {

// Newick text with branch lengths and two named inner nodes, Primates and Mammals. Lengths agree
// wherever branches meet: Human 6.39 + 2.32 = 8.71, which is Gorilla's own length, so changing one
// length means changing its neighbours too. The literals are joined without a separator, and some
// names run across two of them, such as Tree_Shrew.
const char* const k46SpeciesTree =
    "(((((((((((((((((Human:6.39,Chimp:6.39):2.32,Gorilla:8.71):7.53,Orangutan:16.24):13.36,(Rhesus:13.2,Baboon:13.2):"
    "16.4):14.6,Marmoset:44.2):26.9,Tarsier:71.1):6.4,(Mouse_Lemur:69.22,Bushbaby:69.22):8.28)Primates:11.6,Tree_"
    "Shrew:89.1):1.9,(((((Mouse:36.95,Rat:36.95):41.95,Kangaroo_Rat:78.9):3.9,Guinea_Pig:82.8):2.34,Squirrel:85.14):"
    "1.26,(Rabbit:39.6,Pika:39.6):46.8):4.6):6.4,(((Alpaca:67.3,(Dolphin:59.1,Cow:59.1):8.2):17.3,((Horse:82.5,(Cat:"
    "52.9,Dog:52.9):29.6):1.7,(Microbat:62.0,Megabat:62.0):22.2):0.4):2.6,(Hedgehog:66.2,Shrew:66.2):21.0):10.2):7.3,"
    "(((Elephant:61.1,Rock_Hyrax:61.1):16.7,Tenrec:77.8):25.5,(Armadillo:70.5,Sloth:70.5):32.8):1.4):71.4,(Opossum:"
    "70.6,Wallaby:70.6):105.5):44.1,Platypus:220.2)Mammals:104.3,((Chicken:97.3,Zebra_Finch:97.3):177.6,Lizard:274.9)"
    ":49.6):36.5,X_tropicalis:361):94,(((Tetraodon:44.1,Fugu:44.1):79.8,(Stickleback:62,Medaka:62):61.9):183.1,"
    "Zebrafish:307.0):148):153,Lamprey:608);";

namespace {

// Takes its argument by value because CleanTaxonName edits in place; the caller's name stays as it
// was.
std::string CleanedTaxonName(std::string name) {
  CleanTaxonName(name);
  return name;
}

// Taxon names of two sources: the same as they are, or one lost its letters outside ASCII.
bool SameTaxon(const std::string& a, const std::string& b) {
  // Both sides are cleaned first, so it does not matter which source a name came from. The looser
  // comparison runs only when the plain one fails.
  const std::string x = CleanedTaxonName(a), y = CleanedTaxonName(b);
  return SameText(x, y) || SameTaxonNameOnceCleaned(x, y);
}

// The caller owns the copy. It comes from new, to match the delete in the Free routine of
// ActiveOtuInfoAccess.
TOtuInfo* CopyOtu(const TOtuInfo& o) {
  auto* c = new TOtuInfo;
  c->Assign(o);
  return c;
}

// Free and Copy belong together: Copy makes its object with new and fills it through Assign, so
// that Free may delete it.
TForeignOps<TGroupInfo> GroupOps() {
  TForeignOps<TGroupInfo> ops;
  ops.Free = [](TGroupInfo* g) { delete g; };
  ops.Copy = [](const TGroupInfo& g) {
    auto* c = new TGroupInfo;
    c->Assign(g);
    return c;
  };
  return ops;
}

// A warning, then the silent stop its caller expects (the message has been shown).
[[noreturn]] void StopWithWarning(int code, const std::string& message) { RaiseErrorMessage(code, message, false); }

}  // namespace

// The run state reaches its taxa through this table instead of touching TOtuInfo directly.
// LoadUserTreeFile and RemoveUsedTaxon read names through Name, and Free is called only when the
// run state owns the taxa.
TOtuInfoAccess ActiveOtuInfoAccess() {
  TOtuInfoAccess a;
  a.Ops.Free = [](TOtuInfo* o) { delete o; };
  a.Ops.Copy = CopyOtu;
  a.Name = [](const TOtuInfo& o) { return o.Name; };
  a.SpeciesName = [](const TOtuInfo& o) { return o.SpeciesName; };
  a.IsOutgroup = [](const TOtuInfo& o) { return o.IsOutgroup; };
  return a;
}

// Creates the group information on first use, so callers always get an object. Code that only
// reads should test GroupInfo instead, as MyGpNames does, or the reading would create one.
TGroupInfo& TAnalysisInfo::Groups() {
  if (!GroupInfo) GroupInfo.reset(new TGroupInfo, GroupOps());
  return *GroupInfo.get();
}

// ---- taxa and groups ----

void TAnalysisInfo::SetupGroupNames() {
  // Rebuilds GroupTaxa in the order of MyUsedOtuInfos. Position i means the same taxon in both
  // lists, and the outgroup marks at the end rely on that.
  TGroupInfo& groups = Groups();
  GroupTaxa.clear();
  TStringList lines;
  for (const TOtuInfo* o : MyUsedOtuInfos) {
    GroupTaxa.push_back({o->Name, o->GroupName, false});
    // A taxon without a group gets no line; taxon A in group G gives "A=G".
    if (!Trim(o->GroupName).empty()) lines.push_back(o->Name + "=" + o->GroupName);
  }
  // The taxa go in before the group lines and the outgroup marks, because the marks address taxa
  // by their position in this list.
  groups.SetOtuInfos(&GroupTaxa);
  if (!lines.empty()) groups.SetGroupNames(lines);
  for (std::size_t i = 0; i < MyUsedOtuInfos.size(); ++i)
    if (MyUsedOtuInfos[i]->IsOutgroup) groups.SetIsOutgroup(static_cast<int>(i), true);
}

// Without group information the answer is an empty list; nothing is created for the sake of
// reading.
TStringList TAnalysisInfo::MyGpNames() const {
  if (!GroupInfo) return {};
  return GroupInfo.get()->GetGroupLines();
}

std::vector<bool> TAnalysisInfo::GetOutgroupFlags() const {
  return GroupInfo ? GroupInfo.get()->GetOutgroupFlags() : std::vector<bool>{};
}

void TAnalysisInfo::PrepareTaxaAndGroups(TDistTreeDlgOption Operation) {
  // GroupIds starts as a single 0 that stands for "no groups in use". It is replaced further down
  // only for operations that need groups, and RemoveUsedTaxon takes care not to erase it.
  NoOfSeqs = NoOfGps = NoOfSites = 0;
  GroupIds.assign(1, 0);
  // One flag decides both which taxa are asked for and whether GroupIds is filled at the end.
  // Sequence data come first; distance data are used only when there are no sequence taxa.
  const bool onlyWithGroup = NeedsGroups(Operation);
  std::vector<TOtuInfo*> used;
  if (const TD_InputSeqData* seq = D_InputSeqData(); seq && seq->OtuInfos)
    seq->OtuInfos->GetUsedOtuInfos(used, onlyWithGroup);
  else if (const TD_InputDistdata* dist = D_InputDistData(); dist && dist->OtuInfos)
    dist->OtuInfos->GetUsedOtuInfos(used, onlyWithGroup);
  // The taxa stay the property of the input data. The false says the run state does not own them,
  // so RemoveUsedTaxon only drops the pointers.
  SetMyUsedOtuInfos(std::move(used), ActiveOtuInfoAccess(), false);

  MyTaxaNames.clear();
  for (const TOtuInfo* o : MyUsedOtuInfos) MyTaxaNames.push_back(o->Name);
  SetupGroupNames();

  // Group numbers in order of first appearance; names compared as the groups dialog does.
  TStringList groupNames;
  // One entry per used taxon, with -1 for a blank group. Groups "A", "B", "" and "A" give 0, 1,
  // -1, 0 and NoOfGps becomes 2.
  std::vector<std::int32_t> ids;
  for (const TOtuInfo* o : MyUsedOtuInfos) {
    const std::string g = Trim(o->GroupName);
    if (g.empty()) {
      ids.push_back(-1);
      continue;
    }
    // The first spelling met is the one kept. insert returns an iterator into the list as it is
    // after growing, so the subtraction below stays valid even if the list was reallocated.
    auto it = std::find_if(groupNames.begin(), groupNames.end(), [&](const std::string& n) { return SameText(n, g); });
    if (it == groupNames.end()) it = groupNames.insert(groupNames.end(), g);
    ids.push_back(static_cast<std::int32_t>(it - groupNames.begin()));
  }
  NoOfSeqs = static_cast<std::int32_t>(MyUsedOtuInfos.size());
  NoOfGps = static_cast<std::int32_t>(groupNames.size());

  // Groups are checked before the number of taxa, so a user who has defined none hears about that
  // first. StopWithWarning does not return, so a break is reached only when the check has passed.
  switch (Operation) {
    case dtdoWithinGroupMean:
    case dtdoSelectionZGpTest:
      if (NoOfGps < 1) StopWithWarning(HC_Missing_Groups, "At least one group must be defined.");
      break;
    case dtdoBetweenGroupMean:
    case dtdoNetGroupMean:
      if (NoOfGps < 2) StopWithWarning(HC_Missing_Groups, "At least two groups must be defined.");
      break;
    case dtdoAvgDiversityWithinSubPops:
    case dtdoInterPopDiversity:
    case dtdoPropOfInterPopDiversity:
      if (NoOfGps < 2) StopWithWarning(HC_Missing_Groups, "At least two groups (subpopulations) must be defined.");
      break;
    case dtdoAvgDiversityForEntirePop:
      if (NoOfGps < 1)
        StopWithWarning(HC_Missing_Groups,
                        "At least one group must be defined to use this option.  If you wish to calculate mean "
                        "distance, please use the \"Overall mean...\" option in the Distances menu.");
      break;
    default:
      break;
  }

  // The codon selection run throws an ordinary error that carries its message, while the other
  // operations go through the warning and its silent stop.
  const int required = MinTaxaRequired(Operation);
  if (NoOfSeqs < required) {
    const std::string n = std::to_string(required);
    if (Operation == dtdoWithinGroupMean)
      StopWithWarning(HC_Too_Few_Taxa, "At least " + n + " taxa are required to be in the groups analyzed");
    if (Operation == dtdoMLCodonOmega)
      throw EOrvaError("At least " + n + " taxa are required for the codon selection analysis", HC_Too_Few_Taxa);
    StopWithWarning(HC_Too_Few_Taxa, "At least " + n + " taxa are required");
  }

  // From here GroupIds runs parallel to MyUsedOtuInfos and MyTaxaNames. Whoever removes a taxon
  // must remove the same position from all of them, as RemoveUsedTaxon does.
  if (onlyWithGroup) GroupIds = ids;
  if (ProgressWindow) {
    ProgressWindow->AddAnalysisOptions("No. of Taxa", std::to_string(NoOfSeqs));
    if (NoOfGps > 0) ProgressWindow->AddAnalysisOptions("No. of Groups", std::to_string(NoOfGps));
  }
}

// ---- options ----

bool TAnalysisInfo::GetAnalysisOptions(TDistTreeDlgOption Operation) {
  // Tells the dialog model about the operation and the data, lets the user choose, then copies the
  // choices into the run state. It returns false when the user does not confirm or when running as
  // prototyper, and throws when the data or the taxa do not suit the operation.
  IAnalysisPrefs& prefs = AnalysisPrefs();
  TAnalysisPrefsModel& dlg = prefs.Model();
  const TD_InputSeqData* seq = D_InputSeqData();
  const bool coding = seq && seq->IsNuc && seq->IsCoding;
  if ((Operation == dtdoSelectionZTest || Operation == dtdoSelectionExactTest) && !coding)
    throw EOrvaError("Codon-based tests Of selection require coding sequences.", HC_Wrong_Data_Type);

  const bool prototype = dlg.Environment().IsPrototyper;
  // A prototyper can open the dialog without suitable taxa or groups, so the checks that might
  // stop the run are skipped.
  if (!prototype) {
    PrepareTaxaAndGroups(Operation);
    prefs.SetNoOfTaxa(NoOfSeqs);
  }

  dlg.SetDlgOption(Operation);
  prefs.SetRequest(MyProcessPack);
  if (seq) {
    dlg.SetIsDistanceData(false);
    dlg.SetIsNucleotide(seq->IsNuc);
    dlg.SetIsCoding(coding);
    dlg.SetIsAmino(!seq->IsNuc);
    // NoOfGps was counted by PrepareTaxaAndGroups above, which therefore has to come first. Groups
    // are announced only for the two selection tests.
    dlg.SetHasGroups(NoOfGps > 0 && (Operation == dtdoSelectionZTest || Operation == dtdoSelectionExactTest));
    const int labels = seq->GetNoOfSiteLabelTypes();
    dlg.SetHasLabels(labels > 0);
    for (int i = 0; i < labels; ++i) dlg.AddLabel(seq->GetSiteLabelType(i));
  } else if (D_InputDistData()) {
    dlg.SetHasLabels(false);
    dlg.SetIsDistanceData(true);
  }
  // GetTaxaTriplet later turns the dialog's choice back into names by position, so the dialog must
  // see the same list in the same order.
  if (Operation == dtdoTajimaClockTest) dlg.SetTaxaNames(MyTaxaNames);

  if (IsSessionTest) {
    if (!prefs.RunOkWithoutUser()) return false;
  } else {
    // mrRetry shows the dialog again; any other answer but mrOk gives up the analysis before a
    // choice is copied.
    TModalResult shown;
    do shown = prefs.ShowModal();
    while (shown == mrRetry);
    if (shown != mrOk) return false;
  }
  // Even a confirmed dialog starts no run for a prototyper.
  if (prototype) return false;

  AnalysisPrefsChosen = dlg.GetChosenOptions();
  try {
    if (CountOptionsUsage)
      CountOptionsUsage(AnalysisPrefsChosen);
    else
      TUsageStatistics().CountAnalysisOptions(AnalysisPrefsChosen);
  } catch (...) {
    // Counting is a courtesy; a failure never stops an analysis.
  }
  if (ProgressWindow)
    for (const std::string& line : AnalysisPrefsChosen) ProgressWindow->AnalysisOptions().push_back(line);
  // The start time is taken after the dialog has closed, so the time spent choosing options does
  // not count.
  if (AnalysisSummary && SummaryAccess.AddLine) {
    for (const std::string& line : AnalysisPrefsChosen) SummaryAccess.AddLine(*AnalysisSummary.get(), line);
    if (SummaryAccess.SetStartTime) SummaryAccess.SetStartTime(*AnalysisSummary.get(), std::time(nullptr));
  }

  // Whether group means are wanted is known only after the dialog. The taxa are then collected
  // again under the rules of the group test, which replaces counts and names and stops the run if
  // no group is defined.
  if (Operation == dtdoSelectionZTest && dlg.DistPack().ContainsDistType(gdWithinGroupMean))
    PrepareTaxaAndGroups(dtdoSelectionZGpTest);

  // A global clock test runs without bootstrap. Operations in neither branch leave the clock
  // fields as they were.
  if (Operation == dtdoMLClockTest) {
    ClockType = ctGlobal;
    BootReps = 0;
  } else if (OperationIn(Operation, {dtdoMLClockTestLocal, dtdoRelTimeML, dtdoRelTimeBLens, dtdoRelTimeLS,
                                     dtdoCorrTestBlens, dtdoCorrTestML})) {
    ClockType = ctLocal;
    ClockLevel = dlg.GetClockLevel();
    MergeRates = dlg.GetMergeRates();
    BootReps = dlg.GetBootReps();
    // Only developers may choose the limit; everybody else gets 20.0.
    MaxRateRatio = dlg.Environment().IsDeveloper ? dlg.GetMaxRateRatio() : 20.0;
  }

  // The packs are created once and then assigned into, so the run state holds its own choices and
  // later changes in the dialog model do not reach it.
  MLBLensFilter = dlg.GetBLensFilter();
  if (!MyTreePack) MyTreePack = std::make_unique<TTreePack>();
  MyTreePack->Assign(dlg.TreePack());

  if (seq) {
    // The subset options are rebuilt from zero by adding bits, so none are left over from an
    // earlier run. A run on distance data skips this whole block.
    SubsetOptions = 0;
    if (!MyDistPack) MyDistPack = std::make_unique<TDistPack>();
    MyDistPack->Assign(dlg.DistPack());
    if (dlg.IsCompleteDeletion()) SubsetOptions |= dsoCompleteDeletion;
    // Partial and pairwise deletion count only when the dialog offers the row for this operation;
    // complete deletion is honoured either way.
    if (dlg.HasRow("Gaps/Missing Data Treatment")) {
      if (dlg.IsPartialDeletion()) SubsetOptions |= dsoPartialDeletion;
      if (dlg.IsPairwiseDeletion()) SubsetOptions |= dsoPairwiseDeletion;
    }
    SiteCoverage = dlg.GetSiteCoverage();
    // Label choices are reset only for data that have labels. When neither restriction is chosen,
    // no bit is set and the text stays empty.
    if (seq->GetNoOfSiteLabelTypes() > 0) {
      SiteLabelsText.clear();
      MyIncludedLabels.clear();
      if (dlg.UseOnlyUnlabelledSites()) {
        SubsetOptions |= dsoUseUnlabelled;
        SiteLabelsText = "Unlabelled sites";
      } else if (dlg.UseOnlyLabelledSites()) {
        SubsetOptions |= dsoUseLabelled;
        for (const auto& [label, ticked] : dlg.Labels())
          if (ticked) {
            // Ticked labels a and c give the list {"a", "c"} and the text "ac".
            MyIncludedLabels.push_back(std::string(1, label));
            SiteLabelsText += label;
          }
      }
    }
    // A bit mask: 1, 2 and 4 stand for the codon positions and 8 for noncoding sites. A value of 3
    // gives dsoUseNuc with positions 1 and 2, and 11 adds the noncoding sites. The result is used
    // for coding data only.
    const int positions = dlg.GetCodonPositions();
    const std::int32_t codonBits = dsoUseNuc | ((positions & 1) ? dsoUseCodonPos1 : 0) |
                                   ((positions & 2) ? dsoUseCodonPos2 : 0) | ((positions & 4) ? dsoUseCodonPos3 : 0) |
                                   ((positions & 8) ? dsoUseNonCod : 0);
    // The first part is a range over the enum, so it depends on the order of the constants: an
    // operation inserted between these two counts as a distance run.
    const bool distanceRun =
        (Operation >= dtdoPairwiseDist && Operation <= dtdoPropOfInterPopDiversity) ||
        OperationIn(Operation, {dtdoSelectionExactTest, dtdoSelectionZGpTest, dtdoSelectionZTest,
                                dtdoTajimaNeutralityTest, dtdoTajimaClockTest, dtdoCompositionDistance,
                                dtdoDisparityIndex, dtdoDisparityIndexTest, dtdoMCLComputePattern, dtdoMCLTsTvBias,
                                dtdoNJTree, dtdoMETree, dtdoUPGMATree, dtdoOLSInteriorBranchTest,
                                dtdoOLSComputeUserTreeBLens, dtdoRelTimeLS, dtdoNevrix});
    const bool parsimonyRun =
        OperationIn(Operation, {dtdoMPTree, dtdoMPInferAncSeq, dtdoMPComputeUserTreeBLens, dtdoMPInferAncSeqTulox});
    const bool likelihoodRun = OperationIn(
        Operation, {dtdoMLClockTest, dtdoMLClockTestLocal, dtdoMLModelTest, dtdoMLTree, dtdoMLInferAncSeq,
                    dtdoMLPredictLivingSeq, dtdoMLComputePattern, dtdoMLTsTvBias, dtdoMLGammRates,
                    dtdoMLInferSiteBySiteRates, dtdoMLComputeUserTreeBLens, dtdoRelTimeML, dtdoMLInferAncSeqTulox,
                    dtdoCalTest, dtdoCorrTestML, dtdoEpML});
    // This operation is not in the likelihood list above, so it sets all its bits here. Every
    // codon position and the noncoding sites take part, whatever the dialog says.
    if (Operation == dtdoMLCodonOmega) {
      MyDistPack->AddType(gdPairwise);
      SubsetOptions |= dsoLikelihoodAnalysis | dsoUseNuc | dsoUseCodonPos1 | dsoUseCodonPos2 | dsoUseCodonPos3 |
                       dsoUseNonCod;
    } else if (distanceRun) {
      if (OperationIn(Operation, {dtdoNJTree, dtdoMETree, dtdoUPGMATree})) NumThreads = dlg.GetNumThreads();
      // These operations work from pairwise distances, so the type is added even if the dialog did
      // not set it.
      if (OperationIn(Operation, {dtdoUPGMATree, dtdoNJTree, dtdoMETree, dtdoOLSComputeUserTreeBLens, dtdoNevrix}))
        MyDistPack->AddType(gdPairwise);
      SubsetOptions |= dsoDistanceAnalysis;
      if (MyDistPack->ContainsDistType(gdOneNuc)) {
        SubsetOptions |= coding ? codonBits : (dsoUseNuc | dsoUseNonCod);
      } else if (MyDistPack->ContainsDistType(gdThreeNuc)) {
        SubsetOptions |= dsoUseCodon;
      }
      // Amino acids are tested separately and add to the nucleotide or codon bits. The likelihood
      // branch below instead picks exactly one of three cases.
      if (MyDistPack->ContainsDistType(gdAmino)) SubsetOptions |= dsoUseAmino;
      if (dlg.IsRecodeBases()) {
        SubsetOptions |= dsoRecodeBases;
        RecodeScheme = dlg.GetRecodeScheme();
      }
    } else if (parsimonyRun) {
      if (Operation == dtdoMPTree) NumThreads = dlg.GetNumThreads();
      SubsetOptions |= dsoParsimony;
      if (coding)
        SubsetOptions |= MyTreePack->ContainsTreeType(ttNucParsim) ? codonBits : (dsoUseCodon | dsoUseAmino);
      else if (seq->IsNuc)
        SubsetOptions |= dsoUseNuc;
      else
        SubsetOptions |= dsoUseAmino;
      // Has to follow the data type bits, because transversion parsimony applies only when
      // nucleotides were chosen just above.
      if ((SubsetOptions & dsoUseNuc) && MyTreePack->ContainsTreeType(ttTvParsim)) SubsetOptions |= dsoTvParsimony;
    } else if (likelihoodRun) {
      if (Operation == dtdoMLTree) MLInitialTreesMethod = dlg.GetMLInitialTreesMethod();
      if (OperationIn(Operation, {dtdoMLTree, dtdoMLComputeUserTreeBLens, dtdoMLModelTest, dtdoMLClockTestLocal,
                                  dtdoMLClockTest, dtdoCalTest, dtdoCorrTestML, dtdoRelTimeML}))
        NumThreads = dlg.GetNumThreads();
      SubsetOptions |= dsoLikelihoodAnalysis;
      if (MyDistPack->ContainsDistType(gdOneNuc))
        SubsetOptions |= coding ? codonBits : (dsoUseNuc | dsoUseNonCod);
      else if (MyDistPack->ContainsDistType(gdThreeNuc))
        SubsetOptions |= dsoUseCodon | dsoUseAmino;
      else
        SubsetOptions |= dsoUseAmino;
    }
  }

  // Stands outside the sequence block, so a run on distance data can use a user tree as well.
  if (MyTreePack->ContainsTreeType(ttUserTree)) UserTreeFile = MyTreePack->TreeFile;
  return true;
}

void TAnalysisInfo::GetTaxaTriplet(TStringList& List) const {
  // Appends to List without clearing it. Positions outside the names are skipped, so fewer than
  // three names may be added: with five taxa, the choice 0, 2, -1 adds two.
  for (int index : AnalysisPrefs().Model().GetTaxaTriplet())
    if (index >= 0 && index < static_cast<int>(MyTaxaNames.size()))
      List.push_back(MyTaxaNames[static_cast<std::size_t>(index)]);
}

// ---- user trees ----

void TAnalysisInfo::RemoveUsedTaxon(const std::string& Name) {
  // Removes one match, searching from the end. The name lists are searched separately below,
  // because this list may be empty while MyTaxaNames is filled.
  for (std::size_t i = MyUsedOtuInfos.size(); i-- > 0;)
    if (OtuInfoAccess.Name && SameTaxon(OtuInfoAccess.Name(*MyUsedOtuInfos[i]), Name)) {
      if (OwnsOtuInfos && OtuInfoAccess.Ops.Free) OtuInfoAccess.Ops.Free(MyUsedOtuInfos[i]);
      MyUsedOtuInfos.erase(MyUsedOtuInfos.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  for (std::size_t i = MyTaxaNames.size(); i-- > 0;)
    if (SameTaxon(MyTaxaNames[i], Name)) {
      MyTaxaNames.erase(MyTaxaNames.begin() + static_cast<std::ptrdiff_t>(i));
      // GroupIds and GroupTaxa run parallel to MyTaxaNames, so the same position goes. The size
      // test keeps the single 0 that stands for "no groups in use".
      if (GroupIds.size() > i && GroupIds.size() > 1) GroupIds.erase(GroupIds.begin() + static_cast<std::ptrdiff_t>(i));
      if (GroupTaxa.size() > i) GroupTaxa.erase(GroupTaxa.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
}

bool TAnalysisInfo::LoadUserTreeFile(TDistTreeDlgOption Operation, const std::string& FileName, bool NoAutomaticTree,
                                     TTreeType AutomaticMethod, TStringList* NamesOut, TRuntimeProgress* Progress,
                                     const TUserTreeRead& Read) {
  // The user tree is recorded in three places, and they have to be emptied together when it is
  // given up. The method returns true when the run can go on: the tree matched, the automatic tree
  // was chosen or the editor was confirmed. An EOrvaError is shown here and becomes false.
  auto clearTexts = [this] {
    UserTreeFile.clear();
    UserTreeNewick.clear();
    if (MyTreePack) MyTreePack->TreeFile.clear();
  };
  try {
    TStringList names;
    names.reserve(MyUsedOtuInfos.size());
    // A missing name accessor gives empty names rather than fewer, so positions still match the
    // taxa. With no used taxa at all, the names kept in MyTaxaNames serve.
    for (const TOtuInfo* o : MyUsedOtuInfos) names.push_back(OtuInfoAccess.Name ? OtuInfoAccess.Name(*o) : "");
    if (names.empty()) names = MyTaxaNames;
    if (NamesOut) *NamesOut = names;

    std::error_code ec;
    bool allMatched = false, ask = false;
    std::string caption, text;
    TUserTreeMatch match;
    // Without an existing file, ask stays false and control goes straight to the editor without a
    // question. The error code argument keeps the file test from throwing.
    if (!FileName.empty() && std::filesystem::is_regular_file(FileName, ec)) {
      ask = true;
      if (Read.Text ? IsValidNewickText(*Read.Text) : IsValidNewickFile(FileName)) {
        // Content the caller has already read is preferred to the file: first the parsed trees,
        // then the text. The file itself is opened for matching only when neither is given.
        if (Read.Plain) {
          match = MatchUserTree(*Read.Plain, FileName, names);
        } else if (Read.Text) {
          TTreeList plain;
          plain.ImportFromNewick(*Read.Text, nullptr);
          match = MatchUserTree(plain, FileName, names);
        } else {
          match = MatchUserTree(FileName, names);
        }
        allMatched = match.AllMatched;
        ask = !allMatched;
        caption = "Taxa Name Mismatch";
        text = "The contents of this tree file need to be edited.\n\rHow would you like to resolve this?";
      } else {
        caption = "Non standard newick file";
        text = "The contents of this tree file don't conform to the Newick Format standard.\r\nHow would you like "
               "to resolve this?";
      }
    }
    if (ask) {
      TButtonQuestion q;
      q.Caption = caption;
      q.Text = text;
      if (!NoAutomaticTree) q.Buttons.emplace_back("Automatic Tree", 1000);
      q.Buttons.emplace_back("Use Topology Editor", 1001);
      q.Buttons.emplace_back("Cancel Analysis", 1002);
      // Closing the question counts as cancelling, and so does the default button.
      q.CancelCode = q.DefaultCode = 1002;
      const int answer = AskButtonQuestion(q);
      // The run goes on without a user tree: the pack's tree type is switched to the automatic
      // method, and the texts are emptied so that no tree file is taken up later.
      if (answer == 1000 && !NoAutomaticTree) {
        if (MyTreePack) MyTreePack->ReplaceTreeType(ttUserTree, AutomaticMethod);
        clearTexts();
        return true;
      }
      // Only 1001 gets past this point; since allMatched is false then, it leads to the editor
      // below.
      if (answer != 1001) {
        clearTexts();
        return false;
      }
    }

    if (allMatched) {
      UserTreeFile = FileName;
      if (MyTreePack) MyTreePack->TreeFile = FileName;
      UserTreeNewick = match.Newick;
      // Leaves outside the data were pruned: the tree is the user's, not edited.
      UserTreeEdited = false;
      return true;
    }

    const TTreeInputFormFactory& factory = TreeInputFormFactory();
    // Thrown inside the try, so the user sees the message and the caller gets false.
    if (!factory) throw EOrvaError("The topology editor is not available.");
    std::unique_ptr<ITreeInputForm> editor = factory(names, Progress);
    if (!editor) throw EOrvaError("The topology editor is not available.");
    if (!FileName.empty()) editor->SetFileName(FileName);
    if (Progress) Progress->Hide();
    // Leaving the editor without confirming keeps the earlier file and Newick text.
    if (editor->ShowModal() != mrOk) return false;

    UserTreeFile = editor->FileName();
    if (MyTreePack) MyTreePack->TreeFile = UserTreeFile;
    UserTreeNewick = editor->Newick();
    const TStringList removed = editor->RemovedTaxa();
    // Removal comes before counting, because NoOfSeqs and the group information below are taken
    // from the shortened lists.
    for (const std::string& taxon : removed) RemoveUsedTaxon(taxon);
    UserTreeEdited = !removed.empty() || editor->TreeEdited();
    if (!removed.empty()) {
      // Every count and list of the run follows the taxa that are left.
      NoOfSeqs = static_cast<std::int32_t>(MyUsedOtuInfos.empty() ? MyTaxaNames.size() : MyUsedOtuInfos.size());
      // GroupTaxa has become shorter, so the group information is given the list again to bring
      // its positions back in line.
      if (GroupInfo) GroupInfo.get()->SetOtuInfos(&GroupTaxa);
      const int required = MinTaxaRequired(Operation);
      // The minimum was met before the editor opened, but removing taxa can go below it: if 4 are
      // required and 2 of 5 are removed, the 3 left stop the run.
      if (NoOfSeqs < required) {
        ShowWarningMessage("At least " + std::to_string(required) + " taxa are required", HC_Too_Few_Taxa);
        return false;
      }
    }
    return true;
  } catch (const EOrvaError& e) {
    ShowErrorMessage(e);
    return false;
  }
}

bool TAnalysisInfo::Use46SpeciesTree() {
  // Sets only the Newick text; no file is read and no names are matched here.
  UserTreeNewick = k46SpeciesTree;
  return true;
}

// ---- groups files ----

bool TAnalysisInfo::LoadGroupsFile(const std::string& FileName, const TStringList& TaxaNames) {
  try {
    // The whole file is checked before the group information is touched, so a bad line changes
    // nothing. The result tells whether at least one taxon was marked as outgroup.
    std::error_code ec;
    if (!std::filesystem::exists(FileName, ec))
      throw EOrvaError("The specified groups file does not exist (" + FileName + ")");
    std::string text;
    if (!ReadTextFile(FileName, text)) throw EOrvaError("Cannot read the groups file \"" + FileName + "\".");
    TStringList lines;
    for (const std::string& raw : SplitLines(text)) {
      if (Trim(raw).empty()) continue;
      // Splits at the first equals sign, so "A=B=C" means taxon A with the value "B=C". A line
      // without the sign has an empty value and is refused.
      const std::size_t eq = raw.find('=');
      const std::string name = eq == std::string::npos ? raw : raw.substr(0, eq);
      const std::string value = eq == std::string::npos ? "" : raw.substr(eq + 1);
      if (Trim(name).empty() || Trim(value).empty()) throw EOrvaError("Invalid group information - " + raw);
      lines.push_back(raw);
    }
    if (lines.empty()) throw EOrvaError("no group information found");

    TGroupInfo& groups = Groups();
    // Group information that covers fewer taxa than the given names is set up again from them,
    // since the marks below use positions in TaxaNames.
    if (groups.NumTaxa() < static_cast<int>(TaxaNames.size())) {
      GroupTaxa.clear();
      for (const std::string& t : TaxaNames) GroupTaxa.push_back({t, "", false});
      groups.SetOtuInfos(&GroupTaxa);
    }
    bool marked = false;
    // The first line that names a taxon decides and later ones are ignored: "A=birds" followed by
    // "A=outgroup" leaves A unmarked.
    for (std::size_t t = 0; t < TaxaNames.size(); ++t)
      for (const std::string& line : lines) {
        const std::size_t eq = line.find('=');
        if (!SameTaxon(Trim(line.substr(0, eq)), TaxaNames[t])) continue;
        if (SameText(Trim(line.substr(eq + 1)), "outgroup")) {
          groups.SetIsOutgroup(static_cast<int>(t), true);
          marked = true;
        }
        break;
      }
    return marked;
  } catch (const EOrvaError& e) {
    // Adds the context to the message but keeps the help topic of the original error.
    throw EOrvaError("An error occurred when loading the groups information: " + e.Message(), e.HelpContext());
  }
}

}  // namespace orva
