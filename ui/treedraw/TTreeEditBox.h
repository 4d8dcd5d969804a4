#pragma once
// The editable tree view of the tree input window: a tree control whose taxa carry the data name
// mapped to each, with subtrees moved by the mouse, taxa added and removed, its own re-rooting in
// edit mode, one step of undo, and the Newick text of the edited tree under either set of names.

#include <memory>
#include <string>
#include <vector>

#include <QPoint>

#include "ui/treedraw/TTreeCustomControl.h"

namespace orva {

class TTreeData;

// Which edit the undo snapshot belongs to (1 and 2 are not used).
enum TTreeEditUndoKind : int {
  ukNone = 0,
  ukMoveSubtree = 3,
  ukRemoveOTU = 4,
  ukAddOTU = 5,
  ukSwapBranches = 6,
  ukFlipCluster = 7,
  ukRootOnMidPoint = 8,
  ukRootByOutgroup = 9,
  ukRootOnBranch = 10,
};

class TTreeEditBox : public TTreeCustomControl {
  Q_OBJECT
 public:
  explicit TTreeEditBox(QWidget* parent = nullptr);
  ~TTreeEditBox() override;

  // Mouse editing of the topology; also the edit-mode focus mark and the edit-mode re-rooting.
  bool EditEnabled = false;

  // The tree's own name and the mapped data name of each taxon: taxon i (1-based) is line i-1.
  // An empty mapped name is not mapped yet; "<unmapped>" marks a taxon known to have no data name.
  const std::vector<std::string>& TaxonNames() const { return FTaxonNames; }
  const std::vector<std::string>& MappedNames() const { return FMappedNames; }

  int UndoKind() const { return FUndoKind; }
  const TTreeData* UndoTree() const { return FUndoTree.get(); }
  const std::vector<std::string>& UndoTaxonNames() const { return FUndoTaxonNames; }
  const std::vector<std::string>& UndoMappedNames() const { return FUndoMappedNames; }
  int UndoFocusIndex() const { return FUndoFocusIndex; }

  bool Dragging() const { return FDragging; }
  int DropTarget() const { return FDropTarget; }
  // Centre of the drag ghost's diamond (drawing coordinates), for drops the window handles.
  QPoint GhostCenter() const { return FGhostCenter; }

  // Loads Tree with its taxon names (Names) and mapped names (empty: none mapped); a fixed root
  // refuses re-rooting. False, with no tree left, for a tree without taxa or one that fails to load.
  bool SetTreeData(const TTreeData& tree, const std::vector<std::string>& names, bool fixedRoot,
                   const std::vector<std::string>& mappedNames);
  // The rebuild shared by loading, taxon edits and undo; False (and no tree) when it fails.
  bool LoadFromTreeData(const TTreeData& tree, const std::vector<std::string>& names,
                        const std::vector<std::string>& mappedNames);

  // Mapped name of taxon Index; 0 means the focused node; empty when there is none.
  std::string GetMappedName(int index) const;
  // Unless Silent the tree and mapped names before the change are kept for undo (the undo kind
  // stays) and the control's width follows the names.
  void SetMappedName(int index, const std::string& name, bool silent);
  // 1-based index of the first taxon mapped to Name (case-sensitive); -1 when none.
  int FindOTUByMappedName(const std::string& name) const;
  // A new taxon Name as the sibling of node NodeIndex (1..nodes), without branch lengths.
  void AddOTU(int nodeIndex, const std::string& name);
  // Taxon Index (1..NoOfOTUs) leaves the tree; nothing on a two-taxon tree.
  void RemoveOTU(int index);
  void Undo();
  bool CanUndo() const { return FUndoKind != ukNone; }

  // ---- re-rooting and ordering, each recorded for undo ----
  void MakeRootOnFocusedBranch() override;
  void MakeRootOnMidPoint() override;
  void MakeRootByOutgroup(bool checkSides) override;
  void SwapBranches() override;
  void FlipCluster() override;

  // ---- moving subtrees ----
  // The node whose branch lies under the drawing point (X, Y), the focused subtree's own
  // neighbourhood excluded; 0 when none.
  int FindDropTargetAt(int x, int y);
  // Node's subtree moves onto Target's branch; False (nothing changed, no undo) for a move that
  // would not make another tree or that breaks the tree.
  bool MoveSubtree(TNode* node, TNode* target);
  bool MoveNode(int nodeIndex, int targetIndex);
  void ClearDragGhost();
  void DrawDragGhost();

  // ---- results ----
  // The Newick text of the edited tree under the taxon names, or under the mapped names.
  void SaveToNewickFile(std::string& text);
  void SaveMappedToNewickFile(std::string& text);
  // Pixels needed for the widest label: bold mapped name, then the taxon name.
  int GetNamesWidth() const;

  // Outside painting it asks for a repaint; inside, in edit mode, the branch drawn dotted.
  void DrawFocus() override;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // The edit box's press handling at a client point; True when it moved a subtree (then nothing
  // else of the press runs).
  bool EditMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint client);
  // The first node whose drawn branch the dragged reference point touches; 0 when none.
  int DropCandidate(QPoint reference);
  // Where the focused branch's corner is carried by the drag (drawing coordinates).
  QPoint DragReferencePoint() const;

 private:
  bool Rebuild(const TTreeData& tree, const std::vector<std::string>& names,
               const std::vector<std::string>& mappedNames, bool keepRoot);
  // Every node's children and parent, and the branch lengths when the tree has them, from Tree
  // (of the box's taxon count, checked to be one binary tree).
  void LinkNodesFrom(const TTreeData& tree);
  // The tree and both name lists before an edit of Kind.
  void TakeSnapshot(int kind);
  // Sizes, extents and heights after the links changed; the root kept in the last record.
  void TopologyChanged();
  // A hit that is the focused node's parent, its sibling, itself or below it is no target.
  bool ExcludedTarget(const TNode* candidate) const;
  std::string NewickText(bool mapped);

  std::vector<std::string> FTaxonNames, FMappedNames;
  int FUndoKind = ukNone;
  std::unique_ptr<TTreeData> FUndoTree;
  std::vector<std::string> FUndoTaxonNames, FUndoMappedNames;
  int FUndoFocusIndex = 0;

  bool FDragging = false;
  bool FDragStarted = false;
  QPoint FDragStart, FDragPoint;  // drawing coordinates
  int FDropTarget = 0;
  QPoint FGhostCenter;
};

}  // namespace orva
