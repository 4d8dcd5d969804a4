#pragma once
// Ancestral states as the tree explorer draws and exports them: the text of a node's state at a
// site in each display mode, and the layouts of the exports (most probable sequences, one site,
// the changes list, one node, a predicted living sequence, a detailed text) built over a provider
// of node states. The window supplies a provider over its tree box and analyser, the runner one
// over its own fit or reconstruction; both reach the same builders.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dispatch/MTreeCaptionRules.h"
#include "engines/likelihood/MLTree.h"

namespace orva {

class TExcelWrite;

// Thresholds of the drawn states and of the export colours.
inline constexpr double kShowAllMinProb = 0.05;
inline constexpr double kHideAmbiguousMinProb = 0.95;
inline constexpr double kExportRedBelow = 0.5;
inline constexpr double kExportYellowBelow = 0.9;
inline constexpr double kSiteTextMinProb = 0.01;
// Above this many cells an XLS file cannot hold the sheet.
inline constexpr double kXlsCellLimit = 1073740000.0;
inline constexpr int kSitesPerExportBlock = 81;

// The drawn text of likelihood states (Probs in any order; Has false: nothing known, "-").
std::string LikelihoodStateText(TAncDisplayMode Mode, bool Has, const TAncStateRecArray& Probs);
// The drawn text of a parsimony state set (nucleotide or amino-acid bits).
std::string ParsimonyStateText(TAncDisplayMode Mode, std::uint32_t Bits, bool Nucleotide);

// The node states of one tree. Nodes are numbered 1 .. 2N-1, taxa 1 .. N; sites 1 .. NoOfSites.
class IAncNodeStates {
 public:
  virtual ~IAncNodeStates() = default;
  virtual int NoOfOTUs() const = 0;
  virtual int NoOfSites() const = 0;
  virtual bool IsLikelihood() const = 0;
  virtual bool IsNucleotide() const = 0;
  virtual int RootIndex() const = 0;
  virtual int Parent(int Node) const = 0;  // 0 for the root
  virtual int Des1(int Node) const = 0;    // 0 for a taxon
  virtual int Des2(int Node) const = 0;
  // The taxon's or node's name; empty for an unnamed node.
  virtual std::string Name(int Node) const = 0;
  // The label of an unnamed node made from its two children.
  virtual std::string PairLabel(int Node) const = 0;
  // Likelihood: the state probabilities sorted by state name; false when the node has none.
  virtual bool StateProbs(int Node, int Site, TAncStateRecArray& Probs) const = 0;
  // The text the current display mode draws at the node.
  virtual std::string ModeText(int Node, int Site) const = 0;
  // The probabilities predicted for a taxon from the rest of the tree, by state name.
  virtual bool LivingProbs(int Taxon, int Site, TAncStateRecArray& Probs) const = 0;
};

using TExportProgress = std::function<void(int Percent)>;

// The name, else the child-pair label.
std::string NodeLabel(const IAncNodeStates& S, int Node);

// Most probable sequences ("Most Probable Seqs"), in blocks of 81 sites.
void BuildMostProbableSeqs(const IAncNodeStates& S, TExcelWrite& W, const TExportProgress& Progress = {});
std::vector<std::string> MostProbableSeqsText(const IAncNodeStates& S, const TExcelWrite& W);

// The states at one site ("Tab1").
void BuildCurrentSiteSheet(const IAncNodeStates& S, int Site, TExcelWrite& W, const TExportProgress& Progress = {});
std::vector<std::string> CurrentSiteText(const IAncNodeStates& S, int Site);

// The changes from parent to child ("Changes List").
void BuildChangesList(const IAncNodeStates& S, TExcelWrite& W, const TExportProgress& Progress = {});
std::vector<std::string> ChangesListText(const TExcelWrite& W);

// One node's most probable sequence ("Vertical" and "Horizontal").
void BuildNodeSequenceSheets(const IAncNodeStates& S, int Node, TExcelWrite& W, const TExportProgress& Progress = {});

// A taxon's predicted sequence ("Tab1").
void BuildLivingSequenceSheet(const IAncNodeStates& S, int Taxon, TExcelWrite& W, const TExportProgress& Progress = {});

// ">Node ..." blocks of every internal node but the root.
std::vector<std::string> DetailedTextLines(const IAncNodeStates& S, const TExportProgress& Progress = {});

// The exports and what a run of one needs.
enum TAncExportKind {
  aekMostProbable = 1, aekCurrentSite, aekAllSites, aekChangesList, aekSelectedNode, aekLivingSequence, aekDetailedText
};
// Sheet titles, file-name suffixes and wait texts.
std::string AncExportSuffix(TAncExportKind Kind, int Site, int Node);
std::string AncExportWaitText(TAncExportKind Kind, bool Likelihood, int Site);
// The prefix of a failure shown for an export.
std::string AncExportErrorPrefix(TAncExportKind Kind);
// The text under which a shown text export appears.
std::string AncExportTextTitle(TAncExportKind Kind, int Site);

// Whether an XLS type may hold the export (the newer spreadsheet application is never assumed).
bool AncExportXlsAllowed(TAncExportKind Kind, const IAncNodeStates& S);

// Writes export Kind (not the all-sites export, which has its own exporter) of ExportType (the
// output dialog's 2 .. 12) to FileName: text types as lines (ShowText for the shown ones), other
// types through one workbook saved in their format, shown types opened afterwards. Refusals and
// failures raise EOrvaError with the message to show; a refused type writes nothing.
struct TAncExportRequest {
  TAncExportKind Kind = aekMostProbable;
  int ExportType = 0;
  std::string FileName;
  int Site = 1;
  int Node = 0;
  TExportProgress Progress;
  std::function<void(const std::vector<std::string>& Lines, const std::string& Title)> ShowText;
};
void RunAncStateExport(const IAncNodeStates& S, const TAncExportRequest& Request);

}  // namespace orva
