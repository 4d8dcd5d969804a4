#pragma once
// The taxa and groups dialog without its widgets: the group tree (the root "All", group nodes and
// taxon nodes with their state images), the ungrouped-taxa list, the two lists of the outgroup
// page, and every command on them (filling, clicks, new, delete, ungroup, moves, drops, renames,
// the outgroup, group files). It edits the taxa collection it is given directly. The dialog
// (ui/explorers/TTaxaGpsDlg) shows the tree and lists and hands the user's selection in; the
// runner's "groups" verb drives the same commands.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace orva {

class TAllOtuInfo;
class TOtuInfo;

enum TGpNodeKind { gnRoot, gnGroup, gnTaxon };

// The state images: groups (and the root) 0 all used, 1 some, 2 none; taxa 3 used, 4 not; the
// outgroup node 5, 6, 7.
enum TGpImage { giAllUsed = 0, giSomeUsed = 1, giNoneUsed = 2, giTaxonUsed = 3, giTaxonUnused = 4,
                giOutAllUsed = 5, giOutSomeUsed = 6, giOutNoneUsed = 7 };

struct TGpNode {
  TGpNodeKind Kind = gnTaxon;
  std::string Text;
  int Image = giAllUsed;
  TOtuInfo* Otu = nullptr;  // taxon nodes only
  TGpNode* Parent = nullptr;
  std::vector<std::unique_ptr<TGpNode>> Children;

  int Index() const;  // position among the parent's children (0 for the root)
  bool IsGroup() const { return Kind == gnGroup; }
  bool IsTaxon() const { return Kind == gnTaxon; }
  bool IsGroupedTaxon() const { return Kind == gnTaxon && Parent != nullptr && Parent->Kind == gnGroup; }
};

// "outgroup", compared ignoring case.
bool IsOutgroupName(const std::string& name);

// The lines of a group file, read as UTF-8, or as Latin-1 when the bytes are not UTF-8; raises
// naming the file and the reason when it cannot be read.
std::vector<std::string> ReadGroupFileLines(const std::string& fileName);

class TTaxaGpsModel {
 public:
  // Taxa: the collection edited (the active data's by default, looked up on each fill).
  explicit TTaxaGpsModel(std::function<TAllOtuInfo*()> taxa = nullptr);
  ~TTaxaGpsModel();
  TTaxaGpsModel(const TTaxaGpsModel&) = delete;
  TTaxaGpsModel& operator=(const TTaxaGpsModel&) = delete;

  TAllOtuInfo* GetOtuInfos() const;
  TGpNode& Root() { return *FRoot; }
  const TGpNode& Root() const { return *FRoot; }

  bool IsOutgroupMode = false;
  bool HasOutgroupNode = false;
  bool InOutgroupListSync = false;
  bool InTreeSync = false;
  std::string OldName;
  bool Initialized = false;
  bool SaveOutgroupOnClose = false;

  // Once: the tree with all taxa.
  void Initialize();
  void FillGroupTree(bool onlyUsed);
  void ShowOutgroupPage() { IsOutgroupMode = true; }
  void ShowGroupsPage() { IsOutgroupMode = false; }

  // ---- selection (the dialog hands the user's in) ----
  TGpNode* Selected = nullptr;
  // Indices into TaxaList, in list order.
  std::vector<int> TaxaListSelection;
  int InOutgroupSelection = -1;
  int AvailableSelection = -1;

  // ---- states ----
  void UpdateParentStates(TGpNode* node);
  void ApplyGroupStateToChildren(TGpNode* node);
  // A press on Node; OnIcon when it hit the node's image.
  void ClickNode(TGpNode* node, bool onIcon);

  // ---- commands ----
  // The new group node (selected; the caller starts its in-place edit).
  TGpNode* AddGroup();
  // "Gp n" with the smallest n no node's text equals.
  std::string NewGroupName() const;
  void DeleteGroup();
  void Ungroup();
  void MoveLeft();
  void MoveRight();
  // Dropping a tree node on Target; BeforeGroup: the pointer is on a group's expand button, its
  // indent or right of its text. False when the drop does nothing.
  bool CanDragNode(const TGpNode* dragged) const { return dragged != nullptr && dragged->Kind != gnRoot; }
  bool DropNode(TGpNode* dragged, TGpNode* target, bool beforeGroup);
  // Ungrouped taxa (the TaxaList selection) dropped on Target, a group node or the root.
  bool AcceptsTaxaListDrop(const TGpNode* target) const { return target != nullptr && target->Kind != gnTaxon; }
  void DropTaxaListItems(TGpNode* target);
  // Renaming Node to Typed: false (and the message shown) when refused; Node keeps its text.
  bool CanRename(const TGpNode* node) const { return node != nullptr && node->Kind != gnRoot; }
  bool Rename(TGpNode* node, const std::string& typed);
  void BeginEdit(TGpNode* node) { OldName = node != nullptr ? node->Text : std::string(); }
  // On show: texts and images follow the taxa.
  void SyncTreeWithTaxa();
  // Every taxon node's position in the whole tree (the root 0) into the open explorer's state;
  // raises when neither explorer's state exists.
  void StoreTaxonOrder() const;
  // The text under the tree for the selected node.
  std::string NoOfGpTaxaText() const;

  // ---- the lists ----
  std::vector<TGpNode*> TaxaList;  // the taxon nodes under the root, in tree order
  std::vector<TOtuInfo*> TaxaInOutgroup, AvailableOutgroupTaxa;
  void RefreshUngroupedList();
  void RefreshOutgroupLists();

  // ---- the outgroup page ----
  void AddToOutgroup();
  void RemoveFromOutgroup();
  void AddTaxonToOutgroupList(TOtuInfo* otu);
  void RemoveTaxonFromOutgroupList(TOtuInfo* otu);
  TGpNode* AddOutgroupNode();
  void SelectOutgroupNode();
  void MarkOutgroupTaxon(TOtuInfo* otu);
  void MoveTaxonNodeToRoot(TOtuInfo* otu);
  void SelectUngroupedTaxon(const std::string& name);
  void SelectTaxonNode(const std::string& name);
  // The Save command's write-back (with SaveOutgroupOnClose).
  void SaveOutgroup();

  // ---- group files ----
  // "name=group" with blanks as "_" for every grouped taxon; empty when none has a group.
  std::vector<std::string> ExportGroupLines() const;
  inline static const std::string kNoGroupsToExport = "There are no groups containing least one taxa to export";
  // Applies the lines of a group file; Status gets the progress texts. False when nothing was
  // imported (no lines, or only blank ones).
  bool ImportGroupLines(const std::vector<std::string>& lines, const std::function<void(const std::string&)>& status = {});

  TGpNode* NodeOfTaxon(const TOtuInfo* otu) const;
  // Every node in display order, the root first.
  std::vector<TGpNode*> AllNodes() const;
  // Counts structural changes (nodes added, moved, removed), so an adapter knows to rebuild.
  std::uint64_t StructureRevision = 0;

 private:
  TGpNode* AddChild(TGpNode* parent, std::unique_ptr<TGpNode> node, int index = -1);
  std::unique_ptr<TGpNode> Detach(TGpNode* node);
  // Moves Node to Index of Parent's children (the end for -1).
  void MoveNode(TGpNode* node, TGpNode* parent, int index = -1);
  TGpNode* NewGroupNode(const std::string& name, int image);
  bool TextTaken(const std::string& text, const TGpNode* except) const;
  void SetChanged() const;
  void SelectAfterMove(std::vector<TGpNode*>& list, int index);
  // Every child of group G to the end of the root's children, without group or outgroup flag.
  void ChildrenToRoot(TGpNode* g);
  // A taxon that changed its parent: group name and outgroup flag follow.
  void TaxonParentChanged(TGpNode* node);

  std::function<TAllOtuInfo*()> FTaxa;
  std::unique_ptr<TGpNode> FRoot;
  std::unordered_map<const TOtuInfo*, TGpNode*> FTaxonNodes;
};

}  // namespace orva
