#pragma once
// The steps of the gene-duplication wizard that need no window: reading and checking the gene
// and species trees, linking the node arrays the search walks, the species of the gene tree's
// taxa, rooting a tree on a chosen node, and the launch of the search with the choices of its
// done handler. The wizard window (ui/tools) and the runner call the same functions.
//
// Node arrays hold 2N-1 nodes for a tree of N taxa: element i has index i, 0..N-1 are the taxa.
// Node numbers given by the user are 1-based (node i+1 is element i).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/MStringUtils.h"
#include "tree/MSimpleTreeNode.h"
#include "tree/MTreeList.h"

namespace orva {

class ICommandHost;
class TAnalysisInfo;
class TGeneDuplicationThread;
class TProcessPack;
class TRuntimeProgress;

// The analysis info of a new gene-tree run: the data file name, the gene-duplication record, a
// tree pack, its own copy of Request, the first operation and an empty original tree list.
std::unique_ptr<TAnalysisInfo> NewGeneDupsAnalysisInfo(const TProcessPack& Request, const std::string& DataFileName);

// Reads the gene tree file into Info's original tree list and its taxa-name list. Raises "The
// specified gene tree file does not exist" and, when the reader refuses the file, its own
// reason or "failed to parse gene tree".
void ReadGeneTreeFile(const std::string& FileName, TAnalysisInfo& Info);
// Reads a species tree file into List. Raises "Failed to parse the species tree. ..." when the
// reader refuses it.
void ReadSpeciesTreeFile(const std::string& FileName, TTreeList& List);

// 2N-1 fresh nodes.
TSimpleTreeNodeArray NewTreeNodes(int NoOfTaxa);
// Every node back to its unlinked state: index i, no links, no flags, ids -1, texts empty, the
// taxon flag on for 0..N-1 only.
void ResetTreeNodes(TSimpleTreeNodeArray& Nodes, int N);
// Links Nodes as the first tree of List (reset first), flags the first node without ancestor as
// the root (AuxFlag), and names the leaves: a gene tree's nodes get the list's taxon names, a
// species tree's the list's species names in lower case. Raises when N is not the list's taxon
// count or the tree is not binary.
void LinkTreeNodes(TSimpleTreeNodeArray& Nodes, const TTreeList& List, bool IsGeneTree, int N);
// The node flagged as root by LinkTreeNodes or a rooting (null when none).
TSimpleTreeNode* FlaggedRoot(const TSimpleTreeNodeArray& Nodes);

// "taxon=species" for every taxon of List's species names; false (Map empty) when it has none.
bool SpeciesNamesFromTreeList(const TTreeList& List, TStringList& Map);
// For leaf i (0..N-1) the first line of Map whose name equals the node's taxon name ignoring
// case gives the node its species name; leaves without a line keep theirs.
void AssignLeafSpeciesNames(TSimpleTreeNodeArray& Nodes, const TStringList& Map, int N);
// The map lines with their species cleaned as taxon names are (the form the wizard stores).
TStringList CleanSpeciesMap(const TStringList& DialogMap);
// Sets the species of Map's lines on List (by taxon name); lines of other names are skipped.
void ApplySpeciesMap(TTreeList& List, const TStringList& Map);
// Whether every species of the gene tree (cleaned as taxon names) is a taxon of the species tree
// (ignoring case). False with Msg untouched when the gene tree has no species names; false with
// Msg "A species from the gene tree is not found in the species tree: " + name otherwise.
bool ValidateSpeciesTree(const TTreeList& GeneTrees, const TTreeList& SpeciesTrees, std::string& Msg);

// Moves the root of List's first tree onto the branch above node NodeNumber (1-based); the tree
// becomes rooted with that node's clade on one side. Returns the node's number after the move.
// Raises when the number is outside the tree.
int RootTreeOnNode(TTreeList& List, int NodeNumber);

// What a launch takes along; the launched run owns everything in it.
struct TGeneDupsLaunch {
  std::unique_ptr<TAnalysisInfo> Info;
  std::unique_ptr<TTreeList> GeneTrees;
  std::unique_ptr<TTreeList> SpeciesTrees;  // null without a species tree
  TSimpleTreeNodeArray GeneNodes;           // linked when the gene tree is rooted
  TSimpleTreeNodeArray SpeciesNodes;
  bool NewAnalysis = true;
  bool GeneTreeRooted = false;
  bool UsesSpeciesTree = false;
  std::string DataFileName, DataTitle;
};

// How a finished run ends.
enum class TGeneDupsOutcome { Failed, Cancelled, ToExplorer, ToNewExplorer };
// The done handler's choice: failed (success flag off), cancelled, the results handler of the
// explorer that started a rooted run, or a new explorer.
TGeneDupsOutcome GeneDupsOutcome(bool Success, bool Cancelled, bool NewAnalysis, bool GeneTreeRooted);
// The failure message of a run.
std::string GeneDupsFailureMessage(const std::string& ThreadError);

// Where a finished run goes. Explorer: the labelled gene nodes for the explorer that started a
// rooted run (ShowGeneDupsResults); null when there is none. NewExplorer: the run with the result
// tree list in its info's original tree list. Failure: the message to show.
struct TGeneDupsResultSinks {
  std::function<void(TSimpleTreeNodeArray& Nodes, TAnalysisInfo& Info)> Explorer;
  std::function<void(std::unique_ptr<struct TAnalysisRun> Run)> NewExplorer;
  std::function<void(const std::string& Message)> Failure;
};

// Gives the thread its progress window, mode flags and trees (Launch is emptied).
void SetUpGeneDupsThread(TGeneDuplicationThread& Thread, TGeneDupsLaunch& Launch, TRuntimeProgress* Progress);
// The done handler: the outcome's sink is called with what the run holds; the progress window
// and the analysis info are always released (or handed on), whatever the outcome.
void FinishGeneDupsRun(TGeneDuplicationThread& Thread, std::unique_ptr<TAnalysisRun> Run, bool NewAnalysis,
                       bool GeneTreeRooted, const TGeneDupsResultSinks& Sinks);
// Builds the run (progress window with the data's name and title), starts the thread through
// the run registry and calls FinishGeneDupsRun when it ends. Raises when the launch fails.
void LaunchGeneDupsSearch(TGeneDupsLaunch Launch, TGeneDupsResultSinks Sinks);

// The sinks of a run that shows its result as the main window does: a new explorer through the
// result display, the failure as a message.
TGeneDupsResultSinks DefaultGeneDupsSinks(ICommandHost& Host);

}  // namespace orva
