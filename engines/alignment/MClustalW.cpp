/*
 * Runs a ClustalW alignment from a set of public settings. PrepareRun masks unknown letters in
 * Sequences and gives a new worker a pointer to that same list, so the rows belong to the run
 * until ThreadDone. Align starts the worker on its own thread, AlignOnThisThread runs it in place,
 * and both end in ThreadDone, which puts the masked letters back. FDone ties these together: while
 * Align's run has it false, a second run is refused.
 */
#include "engines/alignment/MClustalW.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "analysis/options/ITreeInputForm.h"
#include "analysis/options/MUserTreeMatch.h"
#include "core/EOrvaError.h"
#include "core/IMainThread.h"
#include "core/IUserDialogs.h"
#include "core/MSharedHelpers.h"
#include "core/MSystemInfo.h"
#include "tree/MTreeList.h"

namespace orva {

namespace {

// The cast to unsigned char matters: toupper is undefined for negative char values.
std::string ClustalUpper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// N is absent here, and X below, on purpose of the restore step: an N already in the input is
// recorded like any unknown letter, so each mark in the aligned rows has its own entry in
// ReplacedResidues. DNA "ACnG?" is aligned as "ACNGN" with "n?" recorded.
constexpr std::string_view kClustalDNALetters = "ABCDGHKMRSTUVWY";
constexpr std::string_view kClustalProteinLetters = "ACDEFGHIKLMNPQRSTVWY";

const char* const kClustalNotNewick =
    "The contents of the tree file do not conform to the Newick Format standard.\r\n"
    "ORVA will not be able to use this tree file.\r\n"
    "ClustalW Alignment will continue without a user specified tree.";
const char* const kClustalNamesDiffer =
    "The sequence names in the Alignment Editor do not match the names in the Guide Tree you have supplied.\r\n"
    "Would you like to match the Alignment Names to the Guide Tree?  This is necessary to use the guide tree.";

}  // namespace

std::string ProteinMatrixToStr(TProteinMatrix m) {
  switch (m) {
    case blosum: return "BLOSUM";
    case pam: return "PAM";
    case gonnet: return "Gonnet";
    case identity: return "Identity";
  }
  return "Identity";
}

// Case does not matter; unknown or empty text gives identity, the same fallback as
// ProteinMatrixToStr.
TProteinMatrix StrToProteinMatrix(const std::string& s) {
  const std::string u = ClustalUpper(s);
  if (u == "BLOSUM") return blosum;
  if (u == "PAM") return pam;
  if (u == "GONNET") return gonnet;
  return identity;
}

std::string DNAMatrixToStr(TDNAMatrix m) { return m == iub ? "IUB" : "ClustalW (1,6)"; }
// Text other than IUB means clustalw, which is how "ClustalW (1,6)" finds its way back.
TDNAMatrix StrToDNAMatrix(const std::string& s) { return ClustalUpper(s) == "IUB" ? iub : clustalw; }
std::string BoolToOnOff(bool b) { return b ? "ON" : "OFF"; }
bool OnOffToBool(const std::string& s) { return ClustalUpper(s) == "ON"; }

TCustomClustalW::TCustomClustalW() : NumThreads(std::max(1, GetNoOfProcessors())) {}

// The handler is cleared first so that ThreadDone is not called on an object being destroyed; the
// wait is needed because the worker points into Sequences.
TCustomClustalW::~TCustomClustalW() {
  if (FThread && !FThread->Finished()) {
    FThread->OnTerminate = nullptr;
    FThread->Terminate();
    FThread->WaitFor();
  }
}

// An empty list is ignored and the previous sequences stay.
void TCustomClustalW::SetSequences(const TStringList& lines) {
  if (!lines.empty()) Sequences = lines;
}

void TCustomClustalW::SetSeqNames(const TStringList& lines) {
  if (!lines.empty()) SeqNames = lines;
}

void TCustomClustalW::SetGuideTree(const TTreeData& tree) {
  FUserTree = std::make_unique<TTreeData>(tree.NoOfOTUs(), tree.isBLen(), false, false);
  FUserTree->Assign(tree);
}

bool TCustomClustalW::Running() const { return !FDone; }

// The worker's end is not yet the end of the run: ThreadDone still has to restore the letters and
// set FDone, hence the second wait.
void TCustomClustalW::WaitForDone() {
  if (FThread) FThread->WaitFor();
  WaitOnMainThread([this] { return FDone.load(); });
}

void TCustomClustalW::PrepareRun() {
  if (ResetGaps)
    for (std::string& line : Sequences) std::erase(line, '-');
  // An aborted run leaves its letters here; kept, they would be put into the wrong rows next time.
  ReplacedResidues.clear();
  const std::string_view allowed = IsDNA ? kClustalDNALetters : kClustalProteinLetters;
  const char replacement = IsDNA ? 'N' : 'X';
  // Kept gaps stay gaps; any other letter the aligner does not know is aligned as N (X) and put back.
  for (std::string& line : Sequences)
    for (char& c : line)
      if (c != '-' && allowed.find(static_cast<char>(std::toupper(static_cast<unsigned char>(c)))) == std::string_view::npos) {
        // Letters are stored row by row, left to right, in their original case. ThreadDone reads
        // them back in that order, which holds because aligning only adds gaps.
        ReplacedResidues += c;
        c = replacement;
      }
  FThread.reset();
  FThread = std::make_unique<TClustalWThread>();
  TClustalWThread& t = *FThread;
  t.SetDNAMatrix(DNAMatrix);
  t.SetProteinMatrix(ProteinMatrix);
  TClustalSettings& s = t.Settings();
  s.DNAPWGapOpen = DNAPWGapOpeningPenalty;
  s.DNAPWGapExtend = DNAPWGapExtensionPenalty;
  s.DNAMAGapOpen = DNAMAGapOpeningPenalty;
  s.DNAMAGapExtend = DNAMAGapExtensionPenalty;
  s.ProtPWGapOpen = ProteinPWGapOpeningPenalty;
  s.ProtPWGapExtend = ProteinPWGapExtensionPenalty;
  s.ProtMAGapOpen = ProteinMAGapOpeningPenalty;
  s.ProtMAGapExtend = ProteinMAGapExtensionPenalty;
  s.DivergenceCutoff = DelayDivergentCutoff;
  s.TransitionWeight = TransitionWeight;
  s.NegMatrix = UseNegativeMatrix;
  // The settings hold these two as off switches (NoPrefPenalties, NoHydPenalties), so copying the
  // flags straight across would invert them.
  t.SetResidueSpecificPenalties(ResidueSpecificPenalties);
  t.SetHydrophilicPenalties(HydrophilicPenalties);
  s.UseEndGaps = EndGapSeparation;
  s.GapDist = GapSeparationDistance;
  s.Threads = std::max(1, NumThreads);
  t.SetSequences(&Sequences);
  t.SetSeqNames(SeqNames);
  t.SetProgressDlg(FProgressDlg.get());
  t.OnTerminate = [this](TORVAThread& sender) { ThreadDone(static_cast<TClustalWThread&>(sender)); };
  s.IsDNA = IsDNA;
  t.OnLoadGuideTree = [this] { LoadGuideTree(); };
  t.OnProfileStep = OnProfileStep;
  if (FUserTree) t.SetGuideTree(*FUserTree);
}

void TCustomClustalW::Align() {
  if (!FDone) {
    // The running worker owns Sequences until its completion handler.
    MessageDlg("Oh no! An error occurred: An alignment is already running.", mtInformation, {mbOK});
    return;
  }
  try {
    PrepareRun();
    // Cleared before Start, since a fast worker could otherwise finish first and have its true
    // overwritten.
    FDone = false;
    FThread->Start();
  } catch (const std::exception& e) {
    // Without this a failed start would block each later run.
    FDone = true;
    FThread.reset();
    MessageDlg(std::string("Oh no! An error occurred: ") + e.what(), mtInformation, {mbOK});
  }
}

bool TCustomClustalW::AlignOnThisThread() {
  if (!FDone) throw EOrvaError("An alignment is already running.");
  PrepareRun();
  // ThreadDone is called directly below, so the handler must not fire it a second time.
  FThread->OnTerminate = nullptr;
  FThread->SetProgressDlg(nullptr);
  FThread->RunHere();
  ThreadDone(*FThread);
  return AlignmentSucceeded;
}

void TCustomClustalW::ThreadDone(TClustalWThread& sender) {
  AlignmentSucceeded = false;
  if (FProgressDlg) FProgressDlg->Hide();
  if (!sender.Aborted()) {
    if (!ReplacedResidues.empty()) {
      // Chosen again from IsDNA, which must therefore not change between PrepareRun and here.
      const char mark = IsDNA ? 'N' : 'X';
      std::size_t next = 0;
      for (std::string& line : Sequences)
        for (char& c : line)
          if (c == mark && next < ReplacedResidues.size()) c = ReplacedResidues[next++];
      ReplacedResidues.erase(0, next);
    }
    AlignmentSucceeded = true;
  }
  // Set after the letters are back, so whoever waits on FDone finds the finished rows.
  FDone = true;
  NotifyMainThreadWaiters();
  if (OnAlignmentDone) OnAlignmentDone(sender);
}

// Each early return leaves the worker without a tree from the file. A file whose names match is
// used directly; otherwise the user may pair the names in the editor, if one is registered.
void TCustomClustalW::LoadGuideTree() {
  if (GuideTreeFile.empty() || !FThread) return;
  if (!IsValidNewickFile(GuideTreeFile)) {
    MessageDlg(kClustalNotNewick, mtError, {mbOK});
    return;
  }
  // The worker takes a tree over exactly the sequences, its taxa in sequence order.
  auto hand = [this](const std::string& newick) {
    TTreeList list;
    // Just the first tree of the file is used.
    if (list.ImportFromNewick(newick, &SeqNames) && list.Count() > 0) FThread->SetGuideTree(*list.Items(0));
  };
  try {
    const TUserTreeMatch match = MatchUserTree(GuideTreeFile, SeqNames);
    if (match.AllMatched && match.Tree) {
      hand(match.Newick);
      return;
    }
  } catch (const EOrvaError& e) {
    MessageDlg(e.what(), mtError, {mbOK});
    return;
  }
  if (MessageDlg(kClustalNamesDiffer, mtError, {mbYes, mbNo}, 0, "", mrNo) != mrYes) return;
  const TTreeInputFormFactory& factory = TreeInputFormFactory();
  std::unique_ptr<ITreeInputForm> editor = factory ? factory(SeqNames, nullptr) : nullptr;
  if (!editor) return;
  editor->SetFileName(GuideTreeFile);
  if (editor->ShowModal() == mrOk) hand(editor->Newick());
}

TClustalW::TClustalW() { SetShowProgress(true); }

// The window pointer itself is the flag: with no factory registered, ShowProgress stays false even
// after a request for true. PrepareRun passes the raw pointer to the worker, so switch this
// between runs.
void TClustalW::SetShowProgress(bool value) {
  if (value == ShowProgress()) return;
  if (value) {
    const TClustalWProgressFactory& factory = ClustalWProgressFactory();
    if (factory) FProgressDlg = factory();
  } else {
    FProgressDlg.reset();
  }
}

}  // namespace orva
