/*
 * Runs one tree's likelihood fit from setup to result. Search calls Initialize, which builds the
 * analyzer and hooks up its callbacks, then fits branch lengths, model parameters or both as two
 * flags ask. Under a global clock the fitted tree is then turned into a clock tree that replaces
 * the first entry of the run's tree list. A cancel arrives as an exception and ends as
 * IsCancelled; other errors leave Search.
 */
#include "engines/likelihood/MLTreeAnalyzeThread.h"

#include <algorithm>
#include <cctype>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MEngineSettings.h"
#include "core/EOrvaError.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"

namespace orva {

namespace {

// The size test comes first because std::equal reads as many characters from b as a has. The casts
// keep negative chars out of tolower, where they are undefined.
bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// ---------------- TMLTreeAnalyzeThread ----------------

TMLTreeAnalyzeThread::~TMLTreeAnalyzeThread() { StopAndWait(); }

bool TMLTreeAnalyzeThread::Initialize() {
  TAnalysisInfo& m = Info();
  Progress = 1;
  OnProgress(1);
  // Lines split at the first '=': "Human=Outgroup" marks Human, while "A=b=outgroup" compares
  // "b=outgroup" and marks nothing. Spaces are not trimmed.
  const auto mark = [this, &m](TTreeList& list) {
    if (m.InitialUsrOperation == dtdoEpML) {
      if (!GroupNames) return;
      for (const std::string& line : *GroupNames) {
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos && SameText(line.substr(eq + 1), "outgroup"))
          list.SetOutgroupMemberByName(line.substr(0, eq));
      }
    } else if (m.InitialUsrOperation == dtdoMLInferAncSeqTulox) {
      list.SetOutgroupMemberByName("Lamprey");
    }
  };
  BuildAnalyzer(mark, EngineSettingsOf(m));
  ReportSubProgress(0, "Model generated");
  TMLTreeAnalyzer& a = *MLTreeAnalyzer;
  a.CheckAbortFunc = [this](int p, const std::string& s) { return ReportSubProgress(p, s); };
  // Must be read before CheckCancel is replaced below, or the earlier callback is lost.
  SavedCheckCancel = a.CheckCancel;
  a.OtuNames = &m.MyTaxaNames;
  a.CheckCancel = [this](int p, const std::string& s) { return AnalyzerProgress(p, s); };
  // Setting ClockType here is what later sends Search into its clock-tree step for a user tree.
  if (m.InitialUsrOperation == dtdoMLComputeUserTreeBLens && m.MyTreePack && m.MyTreePack->ContainsTreeType(ttClock)) {
    a.IsGlobalClock = true;
    m.ClockType = ctGlobal;
    m.IsClockTree = true;
    m.ClockLevel = clNoStdErr;
  }
  StoreAnalyzerInRunState();
  Progress = 2;
  return true;
}

void TMLTreeAnalyzeThread::Search() {
  LastProgressTime = std::chrono::steady_clock::now();
  // Declared outside the try, so it is destroyed after the handler has run, on success, cancel and
  // rethrown errors alike.
  const TDetachGuard detach{*this};
  try {
    if (!Initialize()) throw EOrvaError("Failed to initialize TMLTreeAnalyzeThread");
    TAnalysisInfo& m = Info();
    TMLTreeAnalyzer& a = *MLTreeAnalyzer;
    Status = "Optimizing tree";
    OnProgress(Progress);
    a.StatusText = "Optimizing tree";
    a.Initialize();
    // With neither flag set the tree is only initialized and keeps its given lengths.
    if (IsOptimizeBLens && IsOptimizeParams)
      a.Optimize();
    else if (IsOptimizeBLens)
      a.OptimizeBLens();
    else if (IsOptimizeParams)
      a.OptimizeParams();
    if (m.ClockType == ctGlobal && a.MLTree()) {
      if (!MakeClockTree) throw EOrvaError("Clock trees are not available in this build.");
      auto c = std::make_unique<TTreeData>(a.GetNoOfSeqs(), true, true, false);
      a.MLTree()->GetTreeData(*c);
      a.IsGlobalClock = true;
      a.ClockOption = 0;
      MakeClockTree(a, *c, DeveloperMode ? m.MaxRateRatio : 20.0);
      if (m.MyOriTreeList->Count() > 0) m.MyOriTreeList->Delete(0);
      if (m.MyOriTreeList->Add(c) < 0) throw EOrvaError("The clock tree does not fit the run's tree list.");
    }
  } catch (const EOrvaError& e) {
    if (!IsSilentAbort(e)) throw;
    IsCancelled = true;
  }
}

}  // namespace orva
