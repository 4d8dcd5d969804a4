#pragma once
// Parsimony statistics of one given tree: the tree length, the consistency, retention and
// rescaled consistency indices over all and over the informative sites, the Fitch state sets of
// every node at a site, and branch lengths averaged over all most parsimonious reconstructions.
//
// States are bit sets (nucleotides A 1, T 2, C 4, G 8; amino acids bits 0..19); a code that allows
// every state (or the prepared missing codes 255 and 0FFFFFFF) is missing. Node numbers are those
// of TTreeData: taxa 0..n-1, internal nodes n..2n-2, the root 2n-2; a branch is numbered by the
// node below it.
//
// The averaged branch lengths enumerate, per site, every combination of one state per node from
// the nodes' final sets (the root takes its first child's state, so its two branches count as
// one, on the first child). A site with very many combinations asks, every MaxPathsPerSite of
// them, through PathsPrompt whether to go on (the evolutionary paths dialog answers it); the
// progress window's Stop asks whether to cancel, keeping the sites completed so far.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/IUserDialogs.h"
#include "tree/MTreeData.h"

namespace orva {

class TRuntimeProgress;

// The evolutionary paths prompt: shown with the current limit; answers OK (continue with the new
// limit and the "Ask again" state), Abort (go to the next site) or anything else (go on unchanged).
struct TEvoPathsAnswer {
  TModalResult Result = mrOk;
  int MaxPaths = 0;
  bool AskAgain = true;
};
using TEvoPathsPrompt = std::function<TEvoPathsAnswer(int MaxPaths)>;

// The wait window around the length and index computations: shown with its caption and message,
// hidden again when the returned object goes. The windows install one; none shows nothing.
class IParsimWaitWindow {
 public:
  virtual ~IParsimWaitWindow() = default;
};
using TParsimWaitWindow = std::function<std::unique_ptr<IParsimWaitWindow>(const std::string& Caption,
                                                                           const std::string& Message)>;

class TComputeParsimInfo {
 public:
  TComputeParsimInfo();
  ~TComputeParsimInfo();

  int CurrentSite = -1;
  int MaxPathsPerSite = 50000000;
  // The limit each averaged-length computation starts from (tests lower it to reach the prompt).
  int InitialMaxPathsPerSite = 50000000;
  int NoOfSites = -1;  // set by the caller
  // Without a prompt a site goes on with its limit unchanged.
  TEvoPathsPrompt PathsPrompt;
  TParsimWaitWindow WaitWindow;
  // The progress window of the branch-length computation; tests may stand one in (not owned).
  TRuntimeProgress* ProgressWindow = nullptr;
  // Sites whose averages are in the last ComputeAvgBranchLengths.
  int CompletedSites = 0;
  // Reconstructions walked in the last ComputeAvgBranchLengths (all sites).
  long long PathsExplored = 0;

  bool IsNucData() const { return FIsNucData; }
  int NoOfStates() const { return FNoOfStates; }
  void SetIsNucData(bool Value);
  // Per taxon one code per site; not owned (the analysis owns the list).
  void SetSeqs(const std::vector<std::vector<std::uint32_t>>* Seqs) { FSeqs = Seqs; }
  void SetTreeData(const TTreeData& Tree);

  // Sum of the Fitch lengths of the valid sites.
  int ComputeTreeLength();
  void ComputeIndices(double& CI, double& RI, double& RC, double& CIInfo, double& RIInfo, double& RCInfo);
  // The final Fitch set of each node (2n-1) at Site; all 0 when the site is not valid; the first
  // taxon's code everywhere when it is constant.
  void ComputeAncStates(int Site, std::vector<std::uint32_t>& States);
  // 2n-2 values: per branch the average number of changes over the shortest reconstructions,
  // summed over the sites.
  void ComputeAvgBranchLengths(std::vector<double>& BLens);

  // One site's parts, for tests: the Fitch length (-1 not valid) and s, m, g of the indices.
  int SiteLength(int Site);
  struct TSiteSteps {
    bool Used = false, Informative = false;
    int S = 0, M = 0, G = 0;
  };
  TSiteSteps SiteIndexSteps(int Site);

 private:
  std::uint32_t All() const { return FIsNucData ? 0xFu : 0xFFFFFu; }
  std::uint32_t Masked(std::uint32_t Code) const;
  void PrepareSite(int Site);
  int DownPass();
  void UpPass();
  // The enumeration of one site; false when the user aborted the whole computation.
  bool EnumerateSite(TRuntimeProgress& Window);
  void CheckReady() const;

  bool FIsNucData = true;
  int FNoOfStates = 4;
  const std::vector<std::vector<std::uint32_t>>* FSeqs = nullptr;
  int FN = 0;
  std::vector<std::array<int, 2>> FChildren;
  std::vector<std::uint32_t> FLeaf, FDown, FUp, FFinal;
  std::vector<int> FPostOrder;  // internal nodes, children before parents
  bool FIsConstant = false, FIsValid = false;
  int FSiteLength = 0;
  std::vector<double> FSiteChanges;
  int FNoOfPaths = 0;
};

}  // namespace orva
