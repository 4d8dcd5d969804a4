// Tree sessions of the explorer: the save command with its overwrite question, the writer and the
// reader of the container around the window's three tree boxes.
#include <QAction>
#include <QApplication>
#include <algorithm>
#include <QFileDialog>
#include <QSpinBox>
#include <QTabBar>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "analysis/options/MAnalysisInfo.h"
#include "core/EOrvaError.h"
#include "core/IMainWindowHost.h"
#include "core/IUserDialogs.h"
#include "core/MAtomicFile.h"
#include "core/MBinaryStream.h"
#include "core/MPrivateFolder.h"
#include "core/MSharedHelpers.h"
#include "core/OrvaConsts.h"
#include "dispatch/MLegendGenerator.h"
#include "dispatch/MTreeSessionFile.h"
#include "engines/likelihood/MDistTreeUtils.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "engines/parsimony/MComputeParsimInfo.h"
#include "engines/timetree/MRelTimeTreeNode.h"
#include "engines/timetree/MReltimeComputer.h"
#include "tree/MCalibrationData.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"
#include "ui/core/MMultiStageProgressForm.h"
#include "ui/core/MQtStrings.h"
#include "ui/treeexplorer/MTreeViewForm.h"
#include "ui/treeexplorer/TTreeActionList.h"
#include "ui/treeexplorer/TTreeViewTabNames.h"

namespace orva {

namespace {

// The three bytes are equal, so the colour is the same grey whether TColor is read as RGB or BGR.
constexpr TColor kOutgroupSilver = 0xC0C0C0;

// The window's boxes as the container reaches them.
class TWindowSessionBoxes : public ITreeSessionBoxes {
 public:
  // Only a reference to the window is kept, so the adapter must not outlive it; saving and loading
  // each make one on the stack for a single call.
  explicit TWindowSessionBoxes(TTreeViewForm& w) : W(w) {}
  // The last branch is a catch-all: a number that is neither tsbOriginal nor tsbBootstrap gives
  // the timetree box and is not refused here.
  TTreeViewBox* Box(std::int32_t box) const {
    return box == tsbOriginal ? W.OriTree() : box == tsbBootstrap ? W.BootTree() : W.TimeTree();
  }
  void WriteBox(std::int32_t box, TBinaryWriter& w) override {
    TTreeViewBox& b = *Box(box);
    // A box never shown yet points at no tree; the record must name one it holds.
    if (b.TreeIndex() == 0 && !b.isConsensus() && b.NoOfTrees() > 0) b.SetTreeIndex(1);
    b.WriteToFile(w);
  }
  // A box reports a bad record by returning false; here that becomes an exception, so that the
  // catch block of ReadTreeSessionFile empties the whole window instead of leaving one box half
  // read.
  int ReadBox(std::int32_t box, TBinaryReader& r, std::int32_t version) override {
    TTreeViewBox* b = Box(box);
    if (!b->ReadFromFile(r, version)) throw EOrvaError("corrupt session file");
    return b->NoOfOTUs();
  }
  std::string DescribeBox(std::int32_t box) override { return Box(box)->GetNewickTree(); }

 private:
  TTreeViewForm& W;
};

// Joins the rows end to end, so {{0, 3}, {3, 0}} becomes {0, 3, 3, 0}. The sizes are summed first
// so that the buffer is reserved once.
std::vector<double> RowMajor(const PDistanceMatrix& d) {
  std::vector<double> out;
  std::size_t size = 0;
  for (const auto& row : d) size += row.size();
  out.reserve(size);
  for (const auto& row : d) out.insert(out.end(), row.begin(), row.end());
  return out;
}

// The taxon of Source's index I in Target (by name; -1 when absent).
int SameTaxon(const TTreeViewBox& source, const TTreeViewBox& target, int i) {
  return &source == &target ? i : target.FindOTUIndex(source.GetNodeName(i));
}

// Taxa are matched by name because two boxes may number the same taxon differently. The outgroup
// mark is written whether set or clear, so a matched taxon loses an older mark in the target; taxa
// the target lacks are skipped.
void CopyOutgroupAndMarkers(const TTreeViewBox& from, TTreeViewBox& to) {
  if (!to.TreeLoaded()) return;
  for (int i = 1; i <= from.NoOfOTUs(); ++i) {
    const int j = SameTaxon(from, to, i);
    if (j < 1) continue;
    to.SetOutgroup(j, from.IsOutgroup(i));
    TNodeMarker m;
    from.GetNodeMarker(i, m);
    to.SetNodeMarker(j, m);
  }
}

}  // namespace

std::string QtFileFilter(const std::string& designFilter) {
  // "Name|*.a;*.b|Other|*.c" -> "Name (*.a *.b);;Other (*.c)"
  std::vector<std::string> parts;
  std::stringstream in(designFilter);
  std::string part;
  while (std::getline(in, part, '|')) parts.push_back(part);
  std::string out;
  // Names and patterns are taken in pairs, so a trailing name without a pattern is dropped:
  // "A|*.a|B" gives "A (*.a)". An empty filter gives an empty string.
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::string patterns = parts[i + 1];
    for (char& ch : patterns)
      if (ch == ';') ch = ' ';
    if (!out.empty()) out += ";;";
    out += parts[i] + " (" + patterns + ")";
  }
  return out;
}

void TTreeViewForm::ConnectSessionExportActions() {
  OnSaveTreeSessionFile = [this](const std::string& file) { return WriteTreeSessionFile(file); };
  OnRetrieveTreeSession = [this](const std::string& file) { return ReadTreeSessionFile(file); };
  connect(FActionList->ActionSaveSession, &QAction::triggered, this, [this] { ActionSaveSessionExecute(); });
  ConnectExportActions();
  ConnectConsensusActions();
}

// A hook, when set, answers in place of the dialog. An empty result means cancelled, and
// ActionSaveSessionExecute then stops without saving.
std::string TTreeViewForm::AskSessionFileName(const std::string& proposed) {
  if (OnAskSessionFileName) return OnAskSessionFileName(proposed);
  const std::string folder = GetInitialDir(FLastSessionFolder);
  const QString name = QFileDialog::getSaveFileName(this, "Save Current Session",
                                                    ToQString((std::filesystem::path(folder) / proposed).string()),
                                                    ToQString(QtFileFilter(kTreeSessionFilter)));
  return ToStdString(name);
}

// The proposal comes from the current session's name, else from the active data file, else
// "Untitled". Nothing is written and no member changes until the user has settled on a name.
void TTreeViewForm::ActionSaveSessionExecute() {
  // 1.
  std::string proposed = !FSessionFileName.empty()
                             ? std::filesystem::path(FSessionFileName).filename().string()
                             : std::filesystem::path(GetActiveDataFileName()).filename().string();
  if (proposed.empty()) proposed = "Untitled";
  // Only the last extension is replaced: "genes.v2.fas" is proposed as "genes.v2.qtsx".
  proposed = std::filesystem::path(proposed).replace_extension(".qtsx").string();
  // 2.
  std::string chosen;
  // Answering No asks for a name again with the refused one proposed; Yes or a name not yet in use
  // leaves the loop; Cancel or an empty name ends the command.
  for (;;) {
    chosen = AskSessionFileName(proposed);
    if (chosen.empty()) return;
    // The extension must be added before the existence test, or the overwrite question would be
    // about a different file from the one saved. An extension typed by the user is kept.
    if (std::filesystem::path(chosen).extension().empty()) chosen += ".qtsx";
    if (!std::filesystem::exists(chosen)) break;
    const TModalResult answer = MessageDlg("The file exists. Overwrite?", mtConfirmation, {mbYes, mbNo, mbCancel});
    if (answer == mrYes) break;
    if (answer != mrNo) return;
    proposed = std::filesystem::path(chosen).filename().string();
  }
  FLastSessionFolder = std::filesystem::path(chosen).parent_path().string();
  // 3.
  SaveTreeSession(chosen);
  FSessionFileName = chosen;
}

// Collects the window's state in a TTreeSessionContents, serialises it with the boxes and puts it
// on disk through an atomic file. A failure clears SessionSaved and is shown to the user, or
// thrown on when IsSessionTest is set.
bool TTreeViewForm::WriteTreeSessionFile(const std::string& fileName) {
  try {
    if (!FOriTree->TreeList()) throw EOrvaError("there is no tree to save");
    // The check marks as the rules leave them for what is shown.
    UpdateActionsNow();
    // Calibrations entered in this window live in it alone until the analysis record keeps them.
    KeepCalibrationsInAnalysis();
    TTreeSessionContents c;
    const int n = FOriTree->NoOfOTUs();
    // A consensus box counts even when its list holds no trees, since the consensus is itself
    // something to save.
    c.HasBootTree = BootTreeInUse && FBootTree->TreeList() && (FBootTree->NoOfTrees() > 0 || FBootTree->isConsensus());
    // A matrix with fewer rows than the original tree has taxa cannot cover them and is left out.
    if (FDistMatrix && static_cast<int>(FDistMatrix->size()) >= n) c.Matrix = FDistMatrix;
    // Taxa count from 1 and this vector from 0, so taxon i has its marker at i - 1. Outgroup holds
    // the 1-based taxon numbers themselves.
    c.Markers.resize(static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i) {
      if (FOriTree->IsOutgroup(i)) c.Outgroup.push_back(i);
      FOriTree->GetNodeMarker(i, c.Markers[static_cast<std::size_t>(i - 1)]);
    }
    c.CurrentBox = FCurrentTree == FBootTree ? tsbBootstrap : FCurrentTree == FTimeTree ? tsbTimetree : tsbOriginal;
    c.HasTimetree = (TimeTreeInUse || TimetreeValuesShown) && FTimeTree->TreeList() != nullptr;
    // The current box must be one the session contains, so a timetree or bootstrap box that is not
    // saved falls back to the original tree.
    if (c.CurrentBox == tsbTimetree && !c.HasTimetree) c.CurrentBox = tsbOriginal;
    if (c.CurrentBox == tsbBootstrap && !c.HasBootTree) c.CurrentBox = tsbOriginal;
    c.OriTreeNumber = FOriTreeIndex;
    c.BootTreeNumber = FBootTreeIndex;
    // Midpoint rooting can be combined with either ordering, but balanced and input order exclude
    // each other, and balanced wins.
    if (ActionChecked("ActionRootOnMidpoint")) c.Arrangement |= tsaRootOnMidpoint;
    if (ActionChecked("ActionBalancedTree")) c.Arrangement |= tsaBalanced;
    else if (ActionChecked("ActionInputOrderTree")) c.Arrangement |= tsaInputOrder;
    // The parsimony sequences are checked against the taxa of the box that will be current after
    // loading, so the fallback to the original box has to be followed here too.
    const TTreeViewBox* current = FCurrentTree;
    if (c.CurrentBox == tsbOriginal) current = FOriTree;
    if (FParsimInfo && FParsimSeqs && static_cast<int>(FParsimSeqs->size()) == current->NoOfOTUs() &&
        FParsimInfo->NoOfSites >= 0) {
      c.AncestralKind = takParsimony;
      c.ParsimSites = FParsimInfo->NoOfSites;
      // Only 4 or 20 is stored; ApplyTreeSession takes 4 as nucleotide data and any other number
      // as not.
      c.ParsimStateCode = FParsimInfo->IsNucData() ? 4 : 20;
      c.ParsimSeqs = FParsimSeqs.get();
    } else if (FBootTree->BLenFunc && FDistMatrix) {
      // A function cannot be stored, so only the fact that one was set is recorded;
      // ApplyTreeSession builds it anew from the distance matrix.
      c.AncestralKind = takDistanceBLens;
    }
    // These pointers are borrowed and the window stays the owner. On loading, the Owned members of
    // the same structure carry the objects instead.
    c.Analysis = FAnalysisInfo.get();
    c.MLAnalyzer = FMLAnalyzer.get();
    c.Reltime = FReltimeComputer.get();
    c.AncestralMode = FAncMode;
    c.AncestralSite = std::max(1, FSiteNumSEdit->value());
    // The old session of that name stays until the new one is whole.
    TAtomicFile file(fileName);
    {
      // The session is built in memory first, so an exception while serialising leaves before any
      // byte of it is handed to the file.
      std::ostringstream bytes;
      TBinaryWriter w(bytes);
      TWindowSessionBoxes boxes(*this);
      WriteTreeSession(w, c, boxes);
      file.Write(bytes.view());
    }
    // SessionSaved and the session name change only after the commit has returned, so an exception
    // from it goes to the catch block with the old name still in place.
    file.Commit();
    SessionSaved = true;
    FSessionFileName = fileName;
    return true;
  } catch (const std::exception& e) {
    SessionSaved = false;
    if (IsSessionTest) throw;
    MessageDlg(std::string("Oh no! An error has occurred: ") + e.what(), mtError, {mbOK});
    return false;
  }
}

// Works in two stages: the first checks leave the window as it is, then the boxes are filled
// straight from the stream and ApplyTreeSession takes over the rest. False means that no session
// was loaded.
bool TTreeViewForm::ReadTreeSessionFile(const std::string& fileName) {
  // 1.
  if (!std::filesystem::is_regular_file(fileName)) {
    MessageDlg("The specified tree session file does not exist: " + fileName, mtError, {mbOK});
    return false;
  }
  // 3.
  std::ifstream in(fileName, std::ios::binary);
  if (!in) {
    const std::string message = "Error when opening the session file: " + fileName + " cannot be read";
    if (IsSessionTest) throw EOrvaError(message);
    MessageDlg(message, mtError, {mbOK});
    return false;
  }
  // 6. A file that is not a session is left to the caller (it may be Newick) before anything of
  // the window changes.
  // 7. So is the refusal of an old version.
  {
    char head[8] = {};
    in.read(head, 8);
    // Four bytes are enough to judge the mark, and a foreign file is refused without a message. A
    // file of four to seven bytes with the right mark skips the version test and goes on to the
    // reader.
    if (in.gcount() < 4 || std::string(head, 4) != kTreeSessionMagic) return false;
    if (in.gcount() == 8) {
      std::int32_t version = 0;
      std::memcpy(&version, head + 4, 4);  // little-endian, as the host
      if (version < kOldestTreeSessionVersion) {
        MessageDlg(OldTreeSessionMessage(version), mtInformation, {mbOK});
        return false;
      }
    }
    // Reading fewer than eight bytes sets the fail bit, and seekg does not move a failed stream,
    // so the state is cleared before going back to the start.
    in.clear();
    in.seekg(0);
  }
  // 2.
  OpenedFromSession = true;
  // 4.
  if (ResultLoaded) {
    ResultLoaded = false;
    ReleaseBoxes();
  }
  // 5.
  LoadingSession = true;
  FMultiStageProgress->StartMarquee();
  FMultiStageProgress->StartOperation("Retrieving tree session...", "");
  FMultiStageProgress->show();
  // Lets the progress form paint before the read keeps this thread busy.
  QApplication::processEvents();
  struct TFinally {
    // The destructor runs on every way out, including a rethrow. As the object lives outside the
    // try block, LoadingSession stays true through ApplyTreeSession and through the clean-up after
    // an error.
    TTreeViewForm& W;
    ~TFinally() {
      W.LoadingSession = false;
      W.FMultiStageProgress->SetIdle();
      W.FMultiStageProgress->hide();
    }
  } finally{*this};
  TTreeSessionContents c;
  TWindowSessionBoxes boxes(*this);
  try {
    TBinaryReader r(in);
    const TTreeSessionRead result = ReadTreeSession(r, c, boxes);
    if (result == TTreeSessionRead::NotASession) return false;
    if (result == TTreeSessionRead::OldVersion) {
      // TFinally would hide the progress form only after the message had been closed, so it is
      // hidden here first.
      FMultiStageProgress->hide();
      MessageDlg(OldTreeSessionMessage(c.Version), mtInformation, {mbOK});
      return false;
    }
    QApplication::processEvents();
    ApplyTreeSession(c, fileName);
  } catch (const std::exception& e) {
    // Nothing of a damaged session stays half-shown: the boxes are emptied again.
    FMultiStageProgress->hide();
    ReleaseBoxes();
    FAnalysisInfo.reset();
    FMLAnalyzer.reset();
    FParsimInfo.reset();
    FParsimSeqs.reset();
    ResultLoaded = false;
    OpenedFromSession = false;
    RebuildTabs();
    if (IsSessionTest) throw;
    MessageDlg(std::string("Oh no! An error occurred when reading the session file: ") + e.what(), mtError, {mbOK});
    return false;
  }
  return true;
}

// Runs after the reader has filled the boxes, and moves everything else from c into the window.
// The Owned members are moved out, so the same contents cannot be applied twice.
void TTreeViewForm::ApplyTreeSession(TTreeSessionContents& c, const std::string& fileName) {
  BootTreeInUse = c.HasBootTree;
  FBootTree->setEnabled(BootTreeInUse);
  // 11.
  SessionHasTimetree = FOriTree->IsTimeTree() || c.HasTimetree;
  TimeTreeInUse = c.HasTimetree;
  TimetreeValuesShown = c.HasTimetree;
  // 12.
  if (c.Matrix) {
    FDistMatrix = c.Matrix;
    // Each box gets its own flattened copy, while the window shares the matrix itself with c.
    FOriTree->SetDistanceMatrix(std::make_unique<std::vector<double>>(RowMajor(*FDistMatrix)));
    if (BootTreeInUse) FBootTree->SetDistanceMatrix(std::make_unique<std::vector<double>>(RowMajor(*FDistMatrix)));
  }
  // 13, 14.
  for (std::int32_t index : c.Outgroup) FOriTree->SetOutgroup(index, true);
  // Relies on c holding one marker for each taxon of the original box, as WriteTreeSessionFile
  // stores them.
  for (int i = 1; i <= FOriTree->NoOfOTUs(); ++i) FOriTree->SetNodeMarker(i, c.Markers[static_cast<std::size_t>(i - 1)]);
  if (BootTreeInUse) CopyOutgroupAndMarkers(*FOriTree, *FBootTree);
  // 16.
  if (c.HasTimetree) CopyOutgroupAndMarkers(*FOriTree, *FTimeTree);
  // 17.
  // A remembered number the box cannot show becomes the first tree (0 means none).
  auto remembered = [](std::int32_t number, const TTreeViewBox& box) {
    // With five trees, 7 and -2 both become 1, while 0 and 5 are kept. The max lets 1 stand for a
    // box whose list is empty.
    return number >= 0 && number <= std::max(1, box.NoOfTrees()) ? number : 1;
  };
  FOriTreeIndex = remembered(c.OriTreeNumber, *FOriTree);
  FBootTreeIndex = remembered(c.BootTreeNumber, *FBootTree);
  // The boxes hold their trees rooted and arranged as they were saved: the marks are set once the
  // tabs stand, so that the trees are not rooted or arranged a second time.
  for (const char* name : {"ActionRootOnMidpoint", "ActionBalancedTree", "ActionInputOrderTree"}) SetActionChecked(name, false);
  // 15.
  TTreeViewBox* current = c.CurrentBox == tsbBootstrap ? FBootTree : c.CurrentBox == tsbTimetree ? FTimeTree : FOriTree;
  // Has to come before the steps below that read FCurrentTree, such as the species names and the
  // highest site of the ancestral view.
  SetCurrentTree(current);
  // 18.
  if (c.AncestralKind == takParsimony && c.OwnedParsimSeqs) {
    PrepareDisplayStates();
    auto parsim = std::make_unique<TComputeParsimInfo>();
    parsim->NoOfSites = c.ParsimSites;
    // Sites are indexed from 0 here, so 300 sites give a highest index of 299.
    FOriTree->SetMaxSiteIndex(c.ParsimSites - 1);
    parsim->SetIsNucData(c.ParsimStateCode == 4);
    SetParsimInfo(std::move(parsim), std::move(c.OwnedParsimSeqs));
  } else {
    // The parsimony data of an earlier result belongs to other taxa.
    FParsimInfo.reset();
    FParsimSeqs.reset();
  }
  if (c.AncestralKind == takDistanceBLens && FDistMatrix) {
    // The captured shared pointer keeps this matrix alive as long as the function exists, even if
    // the window later takes another one.
    std::shared_ptr<PDistanceMatrix> d = FDistMatrix;
    FBootTree->BLenFunc = [d](TTreeData& tree) {
      tree.SetisBLen(true);
      ComputeOLSBLens(tree, *d);
    };
  }
  // 19, 20.
  FAnalysisInfo = std::move(c.OwnedAnalysis);
  if (FAnalysisInfo) {
    FAnalysisInfo->DataFilename = fileName;
    SpeciesNamesAvailable = FCurrentTree->HasSpeciesNames();
  }
  // 21.
  if (c.OwnedMLAnalyzer) {
    FMLAnalyzer.reset(c.OwnedMLAnalyzer.release(), MLTreeAnalyzerOps());
    // A box that shows no numbered tree has index 0; the likelihood then goes to tree 1.
    if (FOriTree->NoOfTrees() > 0) FOriTree->SetTreeValue(std::max(1, FOriTree->TreeIndex()), FMLAnalyzer.get()->GetLogLikelihood());
    if (SessionHasTimetree) FOriTree->FNodeHeightFunc = nullptr;
  } else {
    FMLAnalyzer.reset();
  }
  InstallAncStateProcs();
  // 22.
  FReltimeComputer = c.OwnedReltime ? std::move(c.OwnedReltime) : std::make_unique<TReltimeComputer>();
  // 23.
  if (c.HasTimetree && FTimeTree->TreeList() && FTimeTree->TreeList()->NoOfTrees() > 0 && FReltimeComputer &&
      !FReltimeComputer->IsEmpty()) {
    // The computer's own outgroup marks go with the tree (the box keeps its marks on its nodes).
    std::unique_ptr<TTreeData> tree = FTimeTree->TreeList()->Items(0)->Clone();
    // The marks are set on a clone, so the tree in the box's own list is not altered. Taxa are
    // indexed from 0 here, and those without a node in the computer keep the mark they had.
    for (int i = 0; i < tree->NoOfOTUs(); ++i)
      if (const TRelTimeTreeNode* node = FReltimeComputer->GetNode(i)) tree->SetIsOutgroupMember(i, node->isOutgroup);
    FReltimeComputer->SetTreeDataFromSession(*tree);
  }
  // 24.
  ResultLoaded = true;
  // ShowSessionView finds its tab by caption, so the tabs must be rebuilt before it is called.
  RebuildTabs();
  if (!WizardHost) Show();
  ShowSessionView(c.CurrentBox);
  // The ancestral states as they were shown: the site first, then the mode.
  if (c.HasAncestralView) {
    UpdateActionsNow();
    // The site counts from 1 and MaxSiteIndex from 0: a highest index of 299 admits site 300, and
    // a later one is not applied.
    if (c.AncestralSite <= FCurrentTree->MaxSiteIndex() + 1) SetSiteNum(c.AncestralSite);
    const auto mode = static_cast<TAncDisplayMode>(c.AncestralMode);
    SetAncDisplayMode(mode);
    // The mode may not have been taken over, so the actions are refreshed only when it really is
    // in force.
    if (FAncMode == mode) UpdateActionsNow();
  }
  SetActionChecked("ActionRootOnMidpoint", (c.Arrangement & tsaRootOnMidpoint) != 0);
  SetActionChecked("ActionBalancedTree", (c.Arrangement & tsaBalanced) != 0);
  // If both ordering bits were set, only the balanced mark would be shown, the same precedence as
  // in saving.
  SetActionChecked("ActionInputOrderTree", (c.Arrangement & tsaBalanced) == 0 && (c.Arrangement & tsaInputOrder) != 0);
  SessionSaved = true;
  // 23 (the callbacks), 10 and 25: the same runtime state as a result's.
  if (c.HasTimetree) SetupTimetreeRuntime();
  // 25.
  if (FAnalysisInfo && FAnalysisInfo->MyCalibrations && FAnalysisInfo->NumCalibrations() > 0 && c.HasTimetree) {
    FTimeTree->FocusOnRoot();
    // The node with the highest number is taken as the root, and the subtree of its second
    // descendant is coloured. A root without that descendant is left alone.
    if (const TNode* root = FTimeTree->Node(FTimeTree->GetNoOfNodes()); root && root->Des2)
      FTimeTree->SetOutgroupCluster(kOutgroupSilver, root->Des2->Index);
  }
  // The caption, or no caption panel without an analysis.
  if (FAnalysisInfo) {
    if (auto* generator = dynamic_cast<TLegendGenerator*>(FLegendGenerator.get())) LoadCaptionTemplate(*FAnalysisInfo, *generator);
    RefreshCaption();
  } else {
    CaptionPanel()->hide();
  }
  // 26.
  FSessionFileName = fileName;
  SetCaption(FormatWindowCaption("TreeExplorer (" + std::filesystem::path(fileName).filename().string() + ")"));
  // Comes after the caption panel has been filled or hidden, because FitWindowToTree counts the
  // panel's height only while it is visible.
  FitWindowToTree();
  // Reached only when all steps above have succeeded, so a session that fails to load is not
  // listed.
  MainWindowHost().AddToRecentlyUsedFiles(fileName);
}

// Selects the tab of the saved box, then puts back both tree numbers, because changing the tab can
// replace them.
void TTreeViewForm::ShowSessionView(std::int32_t currentBox) {
  // The saved box, tab and tree numbers, over what showing the window chose.
  const int oriNumber = FOriTreeIndex, bootNumber = FBootTreeIndex;
  TTreeViewBox* box = currentBox == tsbBootstrap ? FBootTree : currentBox == tsbTimetree ? FTimeTree : FOriTree;
  const std::vector<std::string> tabs = TabCaptions();
  int tab = -1;
  for (int i = 0; i < static_cast<int>(tabs.size()); ++i) {
    const std::string& t = tabs[static_cast<std::size_t>(i)];
    const bool ori = t == kOriginalTab || t == kConsensusTab;
    const bool boot = t == kBootstrapTab || t == kBootstrapConsensusTab;
    if ((box == FOriTree && ori) || (box == FBootTree && boot) || (box == FTimeTree && t == kTimetreeTab)) tab = i;
  }
  // QTabBar sends no change signal when the index stays the same, so in that case the handler is
  // called directly. Without a matching tab neither happens.
  if (tab >= 0 && FTabBar->currentIndex() != tab) FTabBar->setCurrentIndex(tab);
  else if (tab >= 0) TreeTabControlChange();
  FOriTreeIndex = oriNumber;
  FBootTreeIndex = bootNumber;
  // The timetree has no remembered number; 0 makes the test below leave the number box alone.
  const int number = box == FBootTree ? bootNumber : box == FOriTree ? oriNumber : 0;
  // isVisibleTo tells whether the number box would show once the window does, so this also works
  // while the window itself is still hidden. A tree index of 0 means no numbered tree is shown.
  if (number >= 1 && number <= box->NoOfTrees() && box->TreeIndex() != 0 && FTreeNumSEdit->isVisibleTo(this)) {
    FTreeNumSEdit->setValue(number);
  }
  // Comes last because the status text is made from the current box and the tree number it now
  // shows.
  UpdateStatusBar();
}

}  // namespace orva
