// Ancestral states in the tree explorer: the state functions of likelihood and parsimony results,
// the display modes and the seven exports of the "Ancestors" menu.
#include <QAction>
#include <QCoreApplication>
#include <filesystem>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MTreePack.h"
#include "core/EOrvaError.h"
#include "core/IResultWindows.h"
#include "core/IUserDialogs.h"
#include "core/MPromptUserForOutput.h"
#include "core/spreadsheet/IDesktopApps.h"
#include "core/spreadsheet/IWaitWindow.h"
#include "dispatch/MAncNodeStateProviders.h"
#include "dispatch/MAncStatesExport.h"
#include "engines/likelihood/MLAncestral.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "engines/parsimony/MComputeParsimInfo.h"
#include "tree/MTreeData.h"
#include "ui/treedraw/TNodeInfo.h"
#include "ui/treedraw/TTreeInfoForm.h"
#include "ui/treeexplorer/MTreeViewForm.h"
#include "ui/treeexplorer/TTreeActionList.h"
#include "ui/treeexplorer/TTreeViewMenus.h"

namespace orva {

namespace {

// The drawn texts of a likelihood result: each shown node's matching node of the fitted tree.
TTreeViewForm::TAncStateProc MLStateProc(const TMLTreeAnalyzer& analyser, TAncDisplayMode mode) {
  // The returned function keeps a reference to the analyser, which must therefore outlive every
  // box that holds the function.
  return [&analyser, mode](std::vector<std::string*>& texts, int site, TTreeData& tree) {
    const TMLTree* fitted = analyser.MLTree();
    // The fitted tree is asked for on each call. Without one the texts are left as they were.
    if (!fitted) return;
    // The shown tree may number its nodes differently from the fitted one, so nodes are paired by
    // the taxa they split. A negative entry means no counterpart, and that node's text becomes
    // empty.
    const std::vector<int> map = MatchNodesBySplits(tree, *fitted);
    const std::vector<std::string>& letters = AncStateLetters(fitted->Model->SeqDataType);
    TAncStateRecArray recs(letters.size());
    for (std::size_t i = 0; i < texts.size() && i < map.size(); ++i) {
      // A null entry is a node that takes no text.
      if (!texts[i]) continue;
      // The records are reused for all nodes, so they are reset to probability 0 each time.
      // Otherwise values of the previous node could remain when the lookup below fails.
      for (std::size_t k = 0; k < letters.size(); ++k) recs[k] = {letters[k], 0.0};
      // The site arrives counted from 0 and is passed on counted from 1, so site 0 asks for 1. The
      // map test comes first so that a negative node index never reaches the lookup.
      const bool has = map[i] >= 0 && fitted->GetAncStateProb(map[i], site + 1, recs);
      *texts[i] = map[i] < 0 ? std::string() : LikelihoodStateText(mode, has, recs);
    }
  };
}

TTreeViewForm::TAncStateProc ParsimonyStateProc(TComputeParsimInfo& engine, TAncDisplayMode mode) {
  return [&engine, mode](std::vector<std::string*>& texts, int site, TTreeData& tree) {
    // The engine is shared with the branch length function and the exports, which set trees of
    // their own, so the tree has to be set again before every computation.
    engine.SetTreeData(tree);
    std::vector<std::uint32_t> states;
    engine.ComputeAncStates(site, states);
    // A state set of 0 has no state in it and gives an empty text. The loop stops at the shorter
    // of the two arrays.
    for (std::size_t i = 0; i < texts.size() && i < states.size(); ++i)
      if (texts[i]) *texts[i] = states[i] ? ParsimonyStateText(mode, states[i], engine.IsNucData()) : std::string();
  };
}

std::string DataBaseName(const TAnalysisInfo* info) {
  // Gives the start of the suggested export names: "data/example.meg" becomes "example", and a
  // missing or unnamed analysis becomes "Ancestral".
  if (!info || info->DataFilename.empty()) return "Ancestral";
  return std::filesystem::path(info->DataFilename).stem().string();
}

}  // namespace

void TTreeViewForm::InstallAncStateProcs() {
  // A likelihood result takes precedence. Parsimony is used only when its engine exists and the
  // tree pack holds an MP tree; in any other case the functions stay as they are.
  if (MLAnalyzer()) {
    const TMLTreeAnalyzer& a = *MLAnalyzer();
    FShowAllProc = MLStateProc(a, asmShowAll);
    FMostProbableProc = MLStateProc(a, asmShowMost);
    FHideAmbiguousProc = MLStateProc(a, asmHideAmbiguous);
  } else if (FParsimInfo && FAnalysisInfo && FAnalysisInfo->MyTreePack &&
             FAnalysisInfo->MyTreePack->ContainsTreeType(ttMP)) {
    // The functions below capture this reference, so the engine must stay alive as long as the
    // boxes can call them.
    TComputeParsimInfo& engine = *FParsimInfo;
    FShowAllProc = ParsimonyStateProc(engine, asmShowAll);
    FExtendedProc = FShowAllProc;
    FHideAmbiguousProc = ParsimonyStateProc(engine, asmHideAmbiguous);
    // Parsimony has no most probable state. With this function empty, SetAncDisplayMode refuses
    // asmShowMost.
    FMostProbableProc = nullptr;
    // The tree's averaged parsimony branch lengths, the explorer marked busy meanwhile.
    auto blens = [this, &engine](TTreeData& tree) {
      ParsimonyBLensRunning = true;
      try {
        engine.SetTreeData(tree);
        std::vector<double> lengths;
        engine.ComputeAvgBranchLengths(lengths);
        tree.SetisBLen(true);
        // A tree of n taxa has at most 2n - 2 branches, so 4 taxa take lengths 0 to 5 and longer
        // results are cut off there.
        for (int i = 0; i < static_cast<int>(lengths.size()) && i < 2 * tree.NoOfOTUs() - 2; ++i)
          tree.SetBLen(i, lengths[static_cast<std::size_t>(i)]);
      } catch (...) {
        // The flag is cleared before the exception goes on; otherwise the window would stay marked
        // as running.
        ParsimonyBLensRunning = false;
        throw;
      }
      ParsimonyBLensRunning = false;
    };
    FOriTree->BLenFunc = blens;
    if (BootTreeInUse) FBootTree->BLenFunc = blens;
  }
}

void TTreeViewForm::SetAncDisplayMode(TAncDisplayMode Mode) {
  // Choosing the active mode again costs no redraw and no new caption.
  if (Mode == FAncMode) return;
  if (Mode == asmNone) {
    FAncMode = Mode;
    // Switching off reaches all three boxes, whether or not they are in use.
    for (TTreeViewBox* b : {FOriTree, FBootTree, FTimeTree}) b->SetShowCharState(false);
  } else {
    // Picks by reference, without copying the function. Any mode other than the first two ends at
    // the hide-ambiguous function.
    const TAncStateProc& proc = Mode == asmShowAll ? FShowAllProc : Mode == asmShowMost ? FMostProbableProc : FHideAmbiguousProc;
    // Tested before FAncMode changes, so a refused mode leaves the mode, the boxes and the caption
    // as they were.
    if (!proc) return;
    FAncMode = Mode;
    FOriTree->SetAncStateProc(proc);
    FOriTree->SetShowCharState(true);
    // With a likelihood result the bootstrap box gets no states; only the original box and a
    // timetree in use do.
    if (BootTreeInUse && !MLAnalyzer()) {
      FBootTree->SetAncStateProc(proc);
      FBootTree->SetShowCharState(true);
    }
    if (TimeTreeInUse) {
      FTimeTree->SetAncStateProc(proc);
      FTimeTree->SetShowCharState(true);
    }
  }
  // Comes after FAncMode is set, because the choice of caption template depends on the mode.
  ResetCaptionTemplate();
  FCurrentTree->RefreshTree();
  RefreshAncStateInfo();
}

// Builds the source of states for an export from the tree as currently shown. The caller owns the
// result; nullptr means there is nothing to export.
std::unique_ptr<IAncNodeStates> TTreeViewForm::CurrentAncNodeStates(bool Living) const {
  TTreeViewBox& b = *FCurrentTree;
  const int n = b.NoOfOTUs();
  if (n < 2) return nullptr;
  std::vector<std::string> names;
  // Nodes are numbered from 1 but the vector from 0, so the name of taxon 1 ends up in names[0].
  for (int i = 1; i <= n; ++i) names.push_back(b.GetNodeName(i));
  TTreeData shown(n, false, false, false);
  b.GetTreeData(shown);
  // Both the analyser and its fitted tree are needed. If either is missing, the parsimony engine
  // is tried next. Living matters only to the likelihood source.
  if (MLAnalyzer() && MLAnalyzer()->MLTree())
    return std::make_unique<TShownAncNodeStates>(shown, *MLAnalyzer()->MLTree(), names, FAncMode, Living);
  // The last site index is turned into a count, so an index of 99 is passed on as 100.
  if (FParsimInfo)
    return std::make_unique<TParsimonyAncNodeStates>(*FParsimInfo, shown, names, b.MaxSiteIndex() + 1, FAncMode);
  return nullptr;
}

// KindNumber must be the value of a TAncExportKind, since the cast does not check it. All-sites
// exports take their own path through the parsimony engine; the other kinds go through
// CurrentAncNodeStates and RunAncStateExport.
void TTreeViewForm::RunAncStateExportAction(int KindNumber) {
  const auto kind = static_cast<TAncExportKind>(KindNumber);
  TTreeViewBox& b = *FCurrentTree;
  const int site = b.SiteIndex() + 1;
  // 0 stands for no focused node, which works because node numbers start at 1.
  const int focused = b.NodeFocused() ? b.NodeInfo().GetIndex() : 0;
  // Made outside the try block so that the handler at the end can still use it.
  const std::string prefix = AncExportErrorPrefix(kind);
  try {
    if (kind == aekAllSites) {
      if (!FParsimInfo) return;
      std::string file = DataBaseName(FAnalysisInfo.get()) + AncExportSuffix(kind, site, focused);
      const int type = PromptUserForOutput(file, true, 0);
      // An answer of 1 or less ends the action before the engine is touched.
      if (type <= 1) return;
      TTreeData shown(b.NoOfOTUs(), b.isBranchLength(), b.isSE(), b.isStats());
      b.GetTreeData(shown);
      // The engine may still hold a tree from drawing, so it is given the shown one before the
      // exporter reads it.
      FParsimInfo->SetTreeData(shown);
      const auto items = b.GetAncStatesExportHeader();
      TAncStatesExportHeader header(static_cast<int>(items.size()));
      for (std::size_t i = 0; i < items.size(); ++i) {
        auto& e = header.Items(static_cast<int>(i));
        e.SetNodeIndex(items[i].Index);
        e.SetDes1(items[i].Des1);
        e.SetDes2(items[i].Des2);
        e.SetNodeLabel(items[i].Label);
      }
      // The last argument is the node count of a rooted tree with two branches at each inner node:
      // 10 taxa give 19 nodes.
      TParsimonyAncestralStatesExporter exporter(*FParsimInfo, header, b.NoOfOTUs(), 2 * b.NoOfOTUs() - 1);
      if (!exporter.Export(type, file)) MessageDlg("Oh no! The ancestral states export may not have completed correctly", mtError, {mbOK});
      return;
    }
    std::unique_ptr<IAncNodeStates> states = CurrentAncNodeStates(kind == aekLivingSequence);
    if (!states) return;
    TAncExportRequest r;
    r.Kind = kind;
    r.Site = site;
    // A living sequence needs a taxon. With 10 taxa a focus on 4 is kept, while no focus (0) or an
    // inner node such as 13 falls back to taxon 1.
    r.Node = kind == aekLivingSequence ? (focused >= 1 && focused <= b.NoOfOTUs() ? focused : 1) : focused;
    // Without a focused node this kind ends quietly, before the user is asked for a file.
    if (kind == aekSelectedNode && focused == 0) return;
    r.ShowText = [](const std::vector<std::string>& lines, const std::string& title) {
      ResultWindows().ShowStringsInEditor(lines, title, true);
    };
    // Declared ahead of startWait because the progress function refers to it. The unique pointer
    // closes the window on every way out of the block, exceptions included.
    std::unique_ptr<IWaitWindow> wait;
    auto startWait = [&] {
      wait = CreateWaitWindow();
      wait->SetMessageText(AncExportWaitText(kind, states->IsLikelihood(), site));
      wait->Show();
      r.Progress = [&wait](int percent) {
        wait->SetPercent(percent);
        // The export runs on the interface thread, so pending events are handled here to keep the
        // wait window painted. User input can be delivered at this point too.
        QCoreApplication::processEvents();
      };
    };
    if (kind == aekDetailedText) {
      startWait();
      std::string file = "Ancestral-states.txt";
      TSaveFileRequest request{"*.txt", "Text files (.txt)|*.txt|All files|*.*", 1, "", "", true};
      // A declined file dialog does not stop this kind: it still runs, with type 2 and no file
      // name. A chosen file gives type 3.
      r.ExportType = DesktopApps().PromptSaveFileName(request, file) ? 3 : 2;
      r.FileName = r.ExportType == 3 ? file : std::string();
      RunAncStateExport(*states, r);
      return;
    }
    std::string file = DataBaseName(FAnalysisInfo.get()) + AncExportSuffix(kind, site, focused);
    r.ExportType = PromptUserForOutput(file, true, 0);
    if (r.ExportType <= 1) return;
    r.FileName = file;
    // Opened only after the output prompt, so a cancelled export never shows a wait window.
    startWait();
    RunAncStateExport(*states, r);
  } catch (const std::exception& e) {
    // Exceptions must not travel through Qt's event loop, so every standard one ends here as a
    // message.
    MessageDlg(prefix + e.what(), mtError, {mbOK});
  }
}

// Meant to run once per window. Another call would connect the actions a second time and wrap each
// box's OnChange again, so every event would be handled twice.
void TTreeViewForm::ConnectCaptionInfoAncActions() {
  TTreeActionList& a = *FActionList;
  FTreeInfoForm->SetInfoAction(a.ActionInfo);
  connect(a.ActionInfo, &QAction::triggered, this, [this](bool checked) { ActionInfoExecute(checked); });
  OnRefreshInfo = [this] {
    RefreshTreeInfo();
    RefreshBranchInfo();
  };
  const std::pair<QAction*, TAncDisplayMode> modes[] = {{a.ActionAncStateShowAll, asmShowAll},
                                                        {a.ActionAncStateShowMost, asmShowMost},
                                                        {a.ActionAncStateHideAmbiguous, asmHideAmbiguous},
                                                        {a.ActionAncStateShowNone, asmNone}};
  // The mode is copied into the lambda by name (m = mode), since a structured binding cannot be
  // captured directly before C++20. The copy also outlives the local array.
  for (const auto& [action, mode] : modes)
    connect(action, &QAction::triggered, this, [this, m = mode] { SetAncDisplayMode(m); });
  connect(a.ActionAncStateExtended, &QAction::triggered, this, [] { MessageDlg("Not yet implemented", mtInformation, {mbOK}); });
  // The menus may not have been built, so both pointers are tested before connecting.
  if (FMenus && FMenus->ExtendedCharFormatItem)
    connect(FMenus->ExtendedCharFormatItem, &QAction::triggered, this,
            [] { MessageDlg("not implemented", mtInformation, {mbOK}); });
  const std::pair<QAction*, TAncExportKind> exports[] = {
      {a.ActionActStateExportMostProbableSequence, aekMostProbable},
      {a.ActionActStateExportCurrentSite, aekCurrentSite},
      {a.ActionAncStateExportAllSites, aekAllSites},
      {a.ActionActStateExportChangesList, aekChangesList},
      {a.ActionActStateExportMostProbableSequenceCurrentNode, aekSelectedNode},
      {a.ActionAncStateExportPredictLivingSequence, aekLivingSequence},
      {a.ActionAncStateExportTextExport, aekDetailedText}};
  for (const auto& [action, kind] : exports)
    connect(action, &QAction::triggered, this, [this, k = kind] { RunAncStateExportAction(k); });
  // Focus and display changes of a box reach the branch and state rows.
  for (TTreeViewBox* box : {FOriTree, FBootTree, FTimeTree}) {
    // The handler already installed is copied and called first, so this one adds to it instead of
    // replacing it.
    auto previous = box->OnChange;
    box->OnChange = [this, previous](TTreeCustomControl* c) {
      if (previous) previous(c);
      RefreshBranchInfo();
    };
  }
}

}  // namespace orva
