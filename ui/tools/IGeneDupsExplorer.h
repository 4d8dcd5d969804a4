#pragma once
// What the gene-duplication wizard asks of the tree explorer that started it, and of the
// explorer that lets the user choose a root. The tree explorer (ui/treeexplorer) implements the
// first and installs the second; tests use fakes. Declared here so that the wizard does not
// depend on the explorer's library (the explorer depends on this one).

#include <functional>
#include <string>

#include "core/MStringUtils.h"
#include "tree/MSimpleTreeNode.h"

class QWidget;

namespace orva {

class TAnalysisInfo;
class TTreeList;

class IGeneDupsExplorer {
 public:
  virtual ~IGeneDupsExplorer() = default;
  // The gene-duplication fields of the explorer's own analysis info.
  virtual void SetGeneDupsUsedSpeciesTree(bool Value) = 0;
  virtual void SetGeneDupsGeneTreeRooted(bool Value) = 0;
  virtual void SetGeneDupsSpeciesTreeRooted(bool Value) = 0;
  // The explorer's chosen-root field (a node number, 1-based).
  virtual void SetGeneDupsChosenRoot(int NodeNumber) = 0;
  // The species of its taxa, as "taxon=species" lines.
  virtual void AssignSpeciesNames(const TStringList& Pairs) = 0;
  virtual void HideForGeneDups() = 0;
  virtual void ShowAfterGeneDups() = 0;
  // The result of a rooted run started from this explorer: the labelled gene nodes (node i is
  // the explorer's node i+1). The explorer counts the flagged nodes, writes the counts into its
  // analysis info, marks the events and shows itself.
  virtual void ShowGeneDupsResults(TSimpleTreeNodeArray& Nodes) = 0;
  // The explorer's tree was unrooted: the result goes to a new explorer, this one closes (its
  // closing flag set, then freed later by the event loop).
  virtual void CloseForGeneDups() = 0;
};

// The rooting step: shows Tree (the first tree of the list, with Info and the taxon=species
// Pairs) in a tree explorer in root-selection mode, window-modal over Owner, and returns the
// number (1-based) of the node whose branch the user chose for the root, or 0 when the user
// cancelled. The explorer writes nothing back; the wizard roots its own list.
using TGeneDupsRootChooser = std::function<int(QWidget* Owner, TAnalysisInfo& Info, const TTreeList& Tree,
                                               const TStringList& Pairs, bool IsGeneTree)>;
// Installs the chooser (the program does at start-up); an empty one restores the default, which
// says that no tree explorer is available and returns 0.
void SetGeneDupsRootChooser(TGeneDupsRootChooser Chooser);
const TGeneDupsRootChooser& GeneDupsRootChooser();

}  // namespace orva
