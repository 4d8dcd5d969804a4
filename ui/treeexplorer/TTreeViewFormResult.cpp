// Loading a finished analysis, a Newick file or a tree list into the explorer's boxes.
#include <QAction>
#include <QFileDialog>
#include <QSpinBox>
#include <QMenu>
#include <QSplitter>
#include <filesystem>
#include <fstream>

#include "analysis/options/ILegendGenerator.h"
#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MTreePack.h"
#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"
#include "core/MBinaryStream.h"
#include "core/MPrivateFolder.h"
#include "core/MSharedHelpers.h"
#include "core/MVersionInfo.h"
#include "dispatch/MLegendGenerator.h"
#include "data/MD_InputSeqData.h"
#include "engines/likelihood/MDistTreeUtils.h"
#include "engines/likelihood/MLTree.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "engines/parsimony/MComputeParsimInfo.h"
#include "engines/timetree/MReltimeComputer.h"
#include "tree/MCalibrationData.h"
#include "tree/MPartitionList.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"
#include "ui/core/MQtStrings.h"
#include "ui/treedraw/TNodeAttrib.h"
#include "ui/treeexplorer/MTreeViewForm.h"
#include "ui/treeexplorer/TTreeViewMenus.h"

namespace orva {

namespace {

bool IsRelTimeKind(TDistTreeDlgOption kind) {
  return kind == dtdoRelTimeML || kind == dtdoRelTimeBLens || kind == dtdoRelTimeLS;
}

// The kinds whose trees are not rooted on their midpoint when shown.
bool KeepsItsRoot(TDistTreeDlgOption kind) {
  switch (kind) {
    case dtdoMLClockTest:
    case dtdoMLClockTestLocal:
    case dtdoMPComputeUserTreeBLens:
    case dtdoOLSComputeUserTreeBLens:
    case dtdoMLComputeUserTreeBLens:
    case dtdoRelTimeML:
    case dtdoRelTimeBLens:
    case dtdoRelTimeLS:
    case dtdoMPInferAncSeqTulox:
    case dtdoMLInferAncSeqTulox:
    case dtdoGeneDupInference:
      return true;
    // A kind not listed above is marked for midpoint rooting, so a new kind whose root carries
    // meaning has to be added to the list.
    default:
      return false;
  }
}

// The full square, row after row, of a square or a lower-triangular matrix.
std::vector<double> RowMajorCopy(const PDistanceMatrix& d) {
  // Entry (i, j) lands at i * n + j: with n = 3, entry (2, 1) is element 7. The diagonal is
  // written as 0 without being read. The products use size_t because n * n can exceed an int, as
  // it does from 46341 taxa on.
  const int n = static_cast<int>(d.size());
  std::vector<double> out(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) out[static_cast<std::size_t>(i) * static_cast<std::size_t>(n) + static_cast<std::size_t>(j)] = i == j ? 0.0 : DistanceAt(d, i, j);
  return out;
}

std::unique_ptr<TTreeList> CopyOf(const TTreeList& list) {
  auto copy = std::make_unique<TTreeList>();
  copy->Assign(list);
  return copy;
}

// A RelTime run's list holds its timetree first and the user's tree second: List keeps the user's
// tree alone (rooted), the answer holds the others. Null when the list has no second tree.
std::unique_ptr<TTreeList> TakeTimetrees(std::unique_ptr<TTreeList>& list) {
  // Example: a list of T, U and X gives back T and X and keeps U. The loop runs from the end so
  // that index 1 still means U when it is tested; removing X and then T leaves U alone at index 0.
  if (!list || list->NoOfTrees() < 2) return nullptr;
  auto times = CopyOf(*list);
  times->Delete(1);
  times->isRooted = true;
  for (int i = list->NoOfTrees() - 1; i >= 0; --i)
    if (i != 1) list->Delete(i);
  list->isRooted = true;
  return times;
}

}  // namespace

void TTreeViewForm::ShowAnalysisResult(std::unique_ptr<TAnalysisInfo> info) {
  // Without a result the form stays as it was.
  if (!info) return;
  // 1.
  TimetreeUnavailable = D_InputSeqData() == nullptr;
  // The form owns the result from here on; the reference below stays valid as long as
  // FAnalysisInfo is not replaced.
  FAnalysisInfo = std::move(info);
  TAnalysisInfo& a = *FAnalysisInfo;
  const TDistTreeDlgOption kind = a.InitialUsrOperation;
  const bool relTime = IsRelTimeKind(kind);
  const TTreePack* pack = a.MyTreePack.get();
  // Answers false for each tree type when the result has no tree pack, so the steps below need no
  // null test of their own.
  auto has = [pack](TTreeType t) { return pack && pack->ContainsTreeType(t); };
  // 2.
  SetActionChecked("ActionRootOnMidpoint", !KeepsItsRoot(kind));
  // 3. The caption browser comes through the browser seam when the caption is generated.
  SpeciesNamesAvailable = a.IsGeneDupsTree() || (a.MyOriTreeList && a.MyOriTreeList->HasSpeciesNames());
  AnnounceToTray();
  // 4.
  if (relTime) {
    TimeTreeInUse = true;
    TimetreeUnavailable = true;
    UseRecalibrateTimetree();
    if (a.MyOriTreeList) a.MyOriTreeList->isRooted = true;
    FTimeTree->ForceLinearized = true;
    FOriTree->ShowRoot = false;
    FTimeTree->ShowRoot = false;
  } else {
    // Other analyses start with an empty set of calibrations, which replaces one left from an
    // earlier result.
    FCalibrations = std::make_unique<TCalibrations>();
    const bool geneDups = kind == dtdoGeneDupInference || a.IsGeneDupsTree();
    if (geneDups && !RootSelectionMode && a.IsGeneDupsTree()) {
      if (QAction* act = ActionNamed("ActionDisplaySpeciesNames")) act->setVisible(true);
      if (QAction* act = ActionNamed("DisplayTaxaNamesAction")) act->setVisible(true);
      FCurrentTree->IsGeneDups = true;
      FCurrentTree->ShowGeneDupMarkers = true;
    } else {
      FCurrentTree->IsGeneDups = false;
    }
    // UPGMA node heights follow from the clock the tree was built under.
    if (has(ttUPGMA)) FOriTree->ForceLinearized = true;
  }
  // Has to happen before the list is moved into the original box: for a RelTime run it splits off
  // the timetrees, so that box receives the user's tree alone.
  std::unique_ptr<TTreeList> timetrees = relTime ? TakeTimetrees(a.MyOriTreeList) : nullptr;
  if (a.MyOriTreeList) {
    // The move leaves the result without its list. Step 12 gives it a copy of what the box then
    // holds.
    FOriTree->SetTreeList(std::move(a.MyOriTreeList), false);
  }
  const std::string shortName = GetShortProgramName();
  if (FOriTree->Title.empty()) setWindowTitle(ToQString(shortName + ": Tree Explorer"));
  else if (FOriTree->Title.find(shortName + ":") != std::string::npos) setWindowTitle(ToQString(FOriTree->Title));
  else setWindowTitle(ToQString(shortName + ": " + FOriTree->Title));
  if (a.MyD && !a.MyD->empty()) {
    // The matrix stays shared between the result and the form, while each box gets its own flat
    // copy.
    FDistMatrix = a.MyD;
    for (TTreeViewBox* box : {FOriTree, FBootTree, FTimeTree})
      box->SetDistanceMatrix(std::make_unique<std::vector<double>>(RowMajorCopy(*FDistMatrix)));
  }
  ResultLoaded = true;
  SessionSaved = false;
  ApplyGroupInfo(a.MyGpNames());
  // 5.
  if (has(ttUPGMA)) {
    FOriTree->ForceLinearized = true;
    FOriTree->ShowRoot = !has(ttBootstrap);
  } else if (has(ttMP)) {
    FOriTree->SetShowTopologyOnly(true);
    FOriTree->SetValueDecimals(0);
    // Site indices count from 0, so 100 sites give a highest index of 99.
    FOriTree->SetMaxSiteIndex(a.NoOfSites - 1);
    PrepareDisplayStates();
  }
  // 6.
  if (has(ttBootstrap)) {
    if (has(ttUPGMA)) {
      // The consensus box needs a source of branch lengths that fits the method: none for UPGMA,
      // the original box's own function for parsimony and likelihood, and a least-squares fit to
      // the distances otherwise.
      FBootTree->BLenFunc = nullptr;
    } else if (has(ttMP) || has(ttML)) {
      FBootTree->BLenFunc = FOriTree->BLenFunc;
    } else if (FDistMatrix) {
      // The lambda holds its own shared pointer, so the matrix lives as long as the box can call
      // the function, even after the form has dropped FDistMatrix.
      std::shared_ptr<PDistanceMatrix> d = FDistMatrix;
      FBootTree->BLenFunc = [d](TTreeData& tree) {
        tree.SetisBLen(true);
        ComputeOLSBLens(tree, *d);
      };
    }
    bool bootShown = true;
    if (a.MyBootPartitionList) {
      std::unique_ptr<TPartitionList> parts(a.MyBootPartitionList.release());
      // A consensus that cannot be loaded does not fail the whole result. The user gets the
      // reason, and bootShown later keeps BootTreeInUse off.
      bootShown = FBootTree->SetPartitionList(std::move(parts));
      if (!bootShown) {
        // The reason is put inside brackets in the middle of a sentence, so its closing full stops
        // are cut off.
        std::string why = FBootTree->LoadError();
        while (!why.empty() && why.back() == '.') why.pop_back();
        MessageDlg("The bootstrap consensus tree could not be shown (" + why + "); the original tree is shown alone.",
                   mtError, {mbOK});
      }
    }
    if (has(ttUPGMA) && FOriTree->TreeLoaded() && FBootTree->TreeLoaded()) {
      // The consensus is rooted where the original tree is: on the taxa of its root's second side.
      for (int i = 1; i <= FOriTree->NoOfOTUs(); ++i) {
        // Matched by name, since the two trees need not number their taxa alike. If the original
        // root's second side holds C and D, those two are marked as outgroup in the consensus and
        // A and B are unmarked; a name not found is passed over.
        const int j = FBootTree->FindOTUIndex(FOriTree->GetNodeName(i));
        if (j > 0) FBootTree->SetOutgroup(j, FOriTree->IsInSecondRootSubtree(i));
      }
      // Uses the marks set in the loop, so they may be cleared only afterwards.
      FBootTree->MakeRootByOutgroup(false);
      FBootTree->ClearOutgroupMarks();
      FBootTree->ForceLinearized = true;
    }
    FOriTree->ShowStats = true;
    FBootTree->ShowStats = true;
    if (has(ttMP)) FBootTree->SetShowTopologyOnly(true);
    if (has(ttML)) FBootTree->SetValueDecimals(2);
    BootTreeInUse = bootShown;
  }
  // 7.
  if (has(ttCPTest)) FOriTree->ShowStats = true;
  // 8. The likelihood providers of heights and ancestral states come with their own windows.
  if (has(ttML)) {
    // The analyser moves from the result to the form. The steps below must therefore ask
    // FMLAnalyzer and not the result.
    FMLAnalyzer = std::move(a.MyMLAnalyzer);
    for (TTreeViewBox* box : {FOriTree, FBootTree, FTimeTree}) box->SetValueDecimals(2);
    // Captures the form, which has to outlive the callback. ClearRelTimeCallback removes it from
    // the boxes.
    if (FMLAnalyzer) FOriTree->FNodeHeightFunc = [this](TTreeData& tree) { return MLNodeHeights(tree); };
  }
  InstallAncStateProcs();
  // 9.
  if (relTime) {
    FReltimeComputer = std::make_unique<TReltimeComputer>();
    // A likelihood run keeps its computer, with the calibrations' time factor, in its analyser.
    const TMLTree* mlTree = FMLAnalyzer ? FMLAnalyzer.get()->MLTree() : nullptr;
    // The result's own computer is preferred, and the one in the likelihood tree is the fallback.
    // With neither, the new computer keeps its initial state.
    if (const TReltimeComputer* source = a.MyRelTimeComputer.get())
      FReltimeComputer->Assign(*source);
    else if (mlTree && mlTree->ReltimeComputer)
      FReltimeComputer->Assign(*mlTree->ReltimeComputer.get());
    // Called after the computer has been filled, because the time factor and the latest sample
    // time are read from it.
    SetupTimetreeBoxes(std::move(timetrees));
  }
  // 11.
  const bool clock = a.ClockType == ctLocal || kind == dtdoMLClockTest || relTime;
  if (clock) {
    FOriTree->SetIsTimeTree(true);
    if (const TCalibrations* cals = a.MyCalibrations.get(); cals && cals->GetCount() > 0) {
      FCurrentTree->SetCalibrations(*cals);
      FCurrentTree->SetTimeFactor(FReltimeComputer->TimeFactor());
    }
    FMultiTreeToolBx->hide();
    FCurrentTree->SetisTimes(true);
  } else {
    // UPGMA heights can be read as times even without a clock analysis, so the setting is left
    // alone for that method.
    if (!has(ttUPGMA)) FCurrentTree->SetisTimes(false);
    FReltimeComputer = std::make_unique<TReltimeComputer>();
  }
  // 12.
  if (FOriTree->TreeList()) a.SetMyOriTreeList(CopyOf(*FOriTree->TreeList()));
  // 13.
  if (!WizardHost) {
    // Inside a wizard the host decides about the window, so caption, showing and fitting are
    // skipped here.
    setWindowTitle(ToQString(FormatWindowCaption("TreeExplorer (" + a.DataFilename + ")")));
    Show();
    FitWindowToTree();
    if (relTime) {
      if (FOriTree->PictureHeight() < FCurrentTree->height()) AutoFitTree(FOriTree, false);
      AutoFitTree(FTimeTree, true);
    }
  }
  if (relTime && FTimeTree->TreeLoaded()) {
    // The outgroup of a timetree is greyed and compressed (silver with calibrations).
    TTreeViewBox* shown = FCurrentTree;
    // The outgroup helpers are called without naming a box, so the timetree box is made current
    // for them, and the box shown before is put back afterwards.
    SetCurrentTree(FTimeTree);
    if (FTimeTree->HasOutgroup()) {
      GreyOutgroupCluster();
      // The argument tells whether calibrations are present, which selects the silver variant.
      CompressOutgroup(a.MyCalibrations && a.MyCalibrations.get()->GetCount() > 0);
      FTimeTree->ClearFocus();
    }
    SetCurrentTree(shown);
  }
  // 14.
  if (auto* generator = dynamic_cast<TLegendGenerator*>(FLegendGenerator.get())) LoadCaptionTemplate(a, *generator);
  // Follows the loading of the caption template, so the caption is built from this result's
  // values.
  RefreshCaption();
  FitTreeToClient(true);
  if (HasCalibrationDlg()) BindCalibrationDlg();
}

void TTreeViewForm::SetupTimetreeBoxes(std::unique_ptr<TTreeList> timetrees) {
  // The timetree box shows the run's timetree in the RelTime computer's time units; the original
  // box keeps the user's tree.
  if (!timetrees) {
    // Without split-off timetrees a copy of the original box's tree is used. If that box is empty
    // too, the method returns before TimeTreeInUse is set here.
    if (!FOriTree->TreeList()) return;
    timetrees = CopyOf(*FOriTree->TreeList());
  }
  FTimeTree->SetTreeList(std::move(timetrees), false);
  FTimeTree->ForceLinearized = true;
  FTimeTree->SetIsTimeTree(true);
  FTimeTree->SetIsRooted(true);
  FTimeTree->SetisTimes(true);
  SetupTimetreeRuntime();
  // Calibrated means a result with at least one calibration; an empty set counts as uncalibrated
  // and gives relative times.
  const bool calibrated = FAnalysisInfo && FAnalysisInfo->MyCalibrations && FAnalysisInfo->MyCalibrations.get()->GetCount() > 0;
  const double factor = FReltimeComputer ? FReltimeComputer->TimeFactor() : 0;
  FTimeTree->SetTimeUnitCaption(calibrated ? "Divergence Time" : "Relative Time");
  // A factor of 2.5 is used as it is when there are calibrations. Without them, or with a factor
  // of 0 or less, the box gets 1.0 and its times stay relative.
  FTimeTree->SetTimeFactor(calibrated && factor > 0 ? factor : 1.0);
  if (FReltimeComputer && FReltimeComputer->LatestSampleTime() > 0)
    FTimeTree->SetLatestTime(FReltimeComputer->LatestSampleTime());
  if (!calibrated) FTimeTree->ShowScale = false;
  FTimeTree->ShowDivergenceTimes = true;
  FTimeTree->ShowTimeScale = true;
  TimetreeValuesShown = true;
  TimeTreeInUse = true;
}

void TTreeViewForm::PrepareDisplayStates() {
  FTreeStates.clear();
  // One slot per tree for a list: 5 trees give 5 empty entries, while a single tree leaves the
  // list empty. The max guards the cast, as a negative count would turn into a huge size.
  if (FCurrentTree->NoOfTrees() != 1) FTreeStates.assign(static_cast<std::size_t>(std::max(0, FCurrentTree->NoOfTrees())), {});
}

void TTreeViewForm::ReleaseBoxes() {
  for (TTreeViewBox* box : {FOriTree, FBootTree, FTimeTree}) {
    box->Clear();
    box->SetDistanceMatrix(nullptr);
    // The length function may hold a share of the distance matrix, so it is dropped along with the
    // box's own copy. Resetting FDistMatrix alone would not free the matrix.
    box->BLenFunc = nullptr;
  }
  FDistMatrix.reset();
  BootTreeInUse = TimeTreeInUse = TimetreeValuesShown = false;
  FTreeStates.clear();
}

void TTreeViewForm::ShowImportError(const std::string& message) {
  MessageDlg("Oh no! Failed to import the newick tree: " + message, mtError, {mbOK});
}

// Frame shared by the two imports. load fills the original box and returns the name for the
// caption, or throws; shown does the final drawing once the window is set up. Both run inside the
// try block, so a failure in either clears the box and returns false.
bool TTreeViewForm::ImportTrees(const std::function<std::string()>& load, const std::function<void()>& shown) {
  Busy = true;
  // The destructor clears Busy on each way out, by return or by exception. It runs after the catch
  // block, so Busy is still set while the error message is showing.
  struct TNotBusy {
    bool& Flag;
    ~TNotBusy() { Flag = false; }
  } notBusy{Busy};
  try {
    if (ResultLoaded) {
      // The data of an earlier result must not stay behind the imported tree: its matrix, length
      // functions and tab flags are cleared before loading.
      ReleaseBoxes();
      setWindowTitle(ToQString(FormatWindowCaption("TreeExplorer")));
    }
    // Made current before loading, because the steps after it work on FCurrentTree.
    SetCurrentTree(FOriTree);
    const std::string name = load();
    setWindowTitle(ToQString(FormatWindowCaption("TreeExplorer (" + name + ")")));
    // The marks are cleared because no rooting or arrangement has been chosen for the imported
    // tree.
    SetActionChecked("ActionRootOnMidpoint", false);
    SetActionChecked("ActionBalancedTree", false);
    SetActionChecked("ActionInputOrderTree", false);
    PrepareDisplayStates();
    RebuildTabs();
    ResultLoaded = true;
    SessionSaved = false;
    TimetreeUnavailable = true;
    FCaptionPanel->hide();
    FitWindowToTree();
    shown();
    return true;
  } catch (const std::exception& e) {
    // Removes whatever was loaded before the error, and the tabs are rebuilt from the emptied
    // state.
    FOriTree->Clear();
    ResultLoaded = false;
    RebuildTabs();
    ShowImportError(e.what());
    return false;
  }
}

bool TTreeViewForm::ImportNewickFile(const std::string& fileName, bool forceUnrooted) {
  // The lambdas capture by reference, which works because ImportTrees calls them before it
  // returns.
  return ImportTrees(
      [&] {
        // Tested first so that a missing file gets its own message instead of the general one
        // about an unreadable tree.
        if (!std::filesystem::is_regular_file(fileName)) throw EOrvaError("the file \"" + fileName + "\" does not exist");
        if (!FOriTree->ImportFromNewickStandard(fileName, forceUnrooted))
          throw EOrvaError("no tree could be read from \"" + fileName + "\"");
        return fileName;
      },
      [this] { FCurrentTree->RefreshTree(); });
}

bool TTreeViewForm::ImportFromTreeList(TTreeList& list, const std::string& fileName) {
  return ImportTrees(
      [&] {
        // A list without branch lengths can be shown as a topology only.
        const bool lengths = list.isBLen();
        // The box takes ownership of what it is given, so it gets a copy and the caller keeps its
        // list.
        if (!FOriTree->SetTreeList(CopyOf(list), false)) throw EOrvaError("the tree list holds no usable tree");
        FOriTree->SetShowTopologyOnly(!lengths);
        // The caption shows the last part of the path alone: trees/a.nwk becomes a.nwk.
        return std::filesystem::path(fileName).filename().string();
      },
      [this] {
        FOriTree->ArrangeBalanced();
        FitTreeToClient(true);
      });
}

void TTreeViewForm::ApplyGroupInfo(const std::vector<std::string>& groupNames) {
  if (groupNames.empty()) return;
  FOriTree->SetGroupInfo(groupNames);
  if (TimeTreeInUse) FTimeTree->SetGroupInfo(groupNames);
  if (BootTreeInUse) FBootTree->SetGroupInfo(groupNames);
  // The stored drawing options are read into the original box and copied from there to the other
  // boxes in use, so the files are read once and a warning appears once.
  LoadStoredGroupAttribs(*FOriTree);
  for (int g = 0; g < FOriTree->GroupAttrib.Count(); ++g) {
    const TNodeAttrib& attrib = *FOriTree->GroupAttrib.Items(g);
    for (TTreeViewBox* other : {FTimeTree, FBootTree})
      if ((other == FTimeTree ? TimeTreeInUse : BootTreeInUse)) other->SetGroupAttrib(attrib, attrib.Name);
  }
}

void TTreeViewForm::LoadStoredGroupAttribs(TTreeViewBox& box) {
  // Failures are collected and shown in one message at the end, so one bad file neither stops the
  // other groups nor opens a dialog of its own.
  std::vector<std::string> failures;
  for (int g = 0; g < box.GroupAttrib.Count(); ++g) {
    // Copied, not referenced, because the attributes of the group are replaced further down while
    // the name is still needed.
    const std::string name = box.GroupAttrib.Items(g)->Name;
    // A group name is a file name inside the folder, never a way out of it.
    if (name.empty() || name.find_first_of("/\\") != std::string::npos || name == "." || name == "..") continue;
    std::filesystem::path file;
    try {
      // A group called Plants is looked up as Plants.dat in the Group folder.
      file = GetPrivateFile("Group\\" + name + ".dat", false);
    } catch (const std::exception&) {
      continue;  // a name the private folder refuses has no stored file
    }
    // Having no stored file is the normal case for a group and is not reported.
    if (!std::filesystem::is_regular_file(file)) continue;
    try {
      std::ifstream in(file, std::ios::binary);
      if (!in) throw EOrvaError("it cannot be opened");
      TBinaryReader reader(in);
      TNodeAttrib stored;
      if (!stored.ReadFromFile(reader, 1001, 1001)) throw EOrvaError("corrupt session file");
      // Stored under the name of the box's group, whatever name the record itself may carry.
      box.SetGroupAttrib(stored, name);
      // A shape of 0 leaves the markers of the group's taxa as they are.
      if (stored.Marker.Shape != 0) box.SetTaxonMarkerOfGroup(name, stored.Marker);
    } catch (const std::exception& e) {
      failures.push_back("\"" + file.string() + "\": " + e.what());
    }
  }
  if (!failures.empty()) {
    std::string text = "The stored drawing options of a group could not be read and were skipped:";
    for (const std::string& f : failures) text += "\n" + f;
    MessageDlg(text, mtWarning, {mbOK});
  }
}

// ---- setters of the gene-duplication wizard ----

void TTreeViewForm::SetUsedSpeciesTree(bool value) {
  // Like the setters below, this writes into the loaded result and does nothing when there is
  // none.
  if (FAnalysisInfo) FAnalysisInfo->SetUsedSpeciesTree(value);
}
void TTreeViewForm::SetGeneTreeRooted(bool value) {
  if (FAnalysisInfo) FAnalysisInfo->SetGeneTreeRooted(value);
}
void TTreeViewForm::SetSpeciesTreeRooted(bool value) {
  if (FAnalysisInfo) FAnalysisInfo->SetSpeciesTreeRooted(value);
}
void TTreeViewForm::SetNumGeneDups(int value) {
  if (FAnalysisInfo) FAnalysisInfo->SetNumGeneDups(value);
}
void TTreeViewForm::SetNumSpeciations(int value) {
  if (FAnalysisInfo) FAnalysisInfo->SetNumSpeciations(value);
}

void TTreeViewForm::RootOnNode(int nodeIndex) {
  TTreeViewBox& box = *FCurrentTree;
  if (!box.TreeLoaded()) return;
  // The rooted flag is off while the root moves, as in root selection, and comes back on
  // afterwards. The new root goes on the branch of the given node, which is focused for that
  // purpose and stays focused.
  box.SetIsRooted(false);
  box.FocusOnNode(nodeIndex);
  box.MakeRootOnFocusedBranch();
  box.SetIsRooted(true);
  // The list carries its own rooted flag, separate from the box's, so both have to be set.
  box.SetTreeListRooted(true);
}

// ---- what the displays hand over after showing ----

void TTreeViewForm::ActionAncStateShowAllExecute() { RunAction("ActionAncStateShowAll"); }
// These entry points go through RunAction by name, so a call from code takes the same path as the
// named action.
void TTreeViewForm::ActionLinearizedExecute() { RunAction("ActionLinearized"); }
void TTreeViewForm::ActionRootByOutgroupExecute() { RunAction("ActionRootByOutgroup"); }
void TTreeViewForm::ActionTopologyExecute() { RunAction("ActionTopology"); }
void TTreeViewForm::LoadTaxonImagesFromFolder(const std::string& folder) {
  // The work is done by a hook; while none is set the call has no effect.
  if (OnLoadTaxonImages) OnLoadTaxonImages(folder);
}

void TTreeViewForm::SetSiteNum(int site) { FSiteNumSEdit->setValue(site); }

void TTreeViewForm::SetParsimInfo(std::unique_ptr<TComputeParsimInfo> info,
                                  std::unique_ptr<std::vector<std::vector<std::uint32_t>>> seqs) {
  FParsimInfo = std::move(info);
  FParsimSeqs = std::move(seqs);
  // The parsimony object receives a plain pointer into data the form owns. The two must therefore
  // be replaced together, and FParsimSeqs must stay alive as long as FParsimInfo uses it.
  if (FParsimInfo && FParsimSeqs) FParsimInfo->SetSeqs(FParsimSeqs.get());
}

void TTreeViewForm::SetCaptionValue(const std::string& name, const std::string& value) {
  if (FLegendGenerator) FLegendGenerator->AssignNamedValue(name, value);
}

void TTreeViewForm::ClearRelTimeCallback() {
  // Drops the node height callbacks, including the likelihood one that ShowAnalysisResult
  // installed and that calls back into this form.
  for (TTreeViewBox* box : {FOriTree, FBootTree, FTimeTree}) box->FNodeHeightFunc = nullptr;
}

void TTreeViewForm::SetGeneDupMarkers(bool showGeneDups, bool hasGeneDups, bool hasSpeciations, bool showSpeciations) {
  FCurrentTree->ShowGeneDupMarkers = showGeneDups;
  FCurrentTree->HasGeneDups = hasGeneDups;
  FCurrentTree->HasSpeciations = hasSpeciations;
  FCurrentTree->ShowSpeciationMarkers = showSpeciations;
}

void TTreeViewForm::Show() {
  // A form inside a wizard is not shown as a window of its own.
  if (WizardHost) return;
  show();
}

void TTreeViewForm::Repaint() {
  FCurrentTree->RefreshTree();
  repaint();
}

void TTreeViewForm::MarkClosing() {
  Closing = true;
  // The boxes keep their own closing flag, so it is set on them as well as on the form.
  for (TTreeViewBox* box : {FOriTree, FBootTree, FTimeTree}) box->Closing = true;
}

bool TTreeViewForm::SaveTreeSession(const std::string& fileName) {
  // Without a hook the answer is false, the same as for a failed save.
  return OnSaveTreeSessionFile && OnSaveTreeSessionFile(fileName);
}

bool TTreeViewForm::RetrieveTreeSession(const std::string& fileName) {
  return OnRetrieveTreeSession && OnRetrieveTreeSession(fileName);
}

bool TTreeViewForm::ExecuteOpenDialog(std::string& fileName) {
  const QString name = QFileDialog::getOpenFileName(this, "Open", QString(),
                                                    "Tree files (*.nwk *.tre *.tree *.newick *.qts *.qtsx);;All files (*)");
  // A cancelled dialog gives an empty name; fileName then keeps its old value.
  if (name.isEmpty()) return false;
  fileName = ToStdString(name);
  return true;
}

void TTreeViewForm::RefreshAfterLoading() {
  RebuildTabs();
  FCurrentTree->RefreshTree();
  UpdateStatusBar();
}

void TTreeViewForm::SetCaption(const std::string& caption) { setWindowTitle(ToQString(caption)); }

void TTreeViewForm::SetFileMenuItemEnabled(int index, bool enabled) {
  const QList<QAction*> items = FMenus->FileMenu->actions();
  // The index is a position in the menu's action list, where separators count as entries too.
  // Inserting an item shifts the ones after it. A position outside the list is ignored.
  if (index >= 0 && index < items.size()) items.at(index)->setEnabled(enabled);
}

}  // namespace orva
