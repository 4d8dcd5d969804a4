/*
 * Keeps a tree of groups and taxa, the lists beside it and the taxon records in step while the
 * user ticks, drags, renames or imports. The root owns the nodes; Selected, TaxaList and
 * FTaxonNodes are raw pointers into the tree, so they must be cleared or redirected before nodes
 * are destroyed. A typical command updates the records, moves nodes with MoveNode, recomputes
 * images up to the root and refills the lists. The tree and the outgroup page call each other, and
 * InTreeSync and InOutgroupListSync keep those calls from going round in circles.
 */
#include "dispatch/MTaxaGpsModel.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_set>

#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"
#include "core/MStringUtils.h"
#include "core/MTextFile.h"
#include "core/MTextCompare.h"
#include "data/IExplorerDisplayState.h"
#include "data/MOtuInfo.h"

namespace orva {

namespace {

// Changes A to Z and no other bytes, so UTF-8 sequences stay intact and the result does not depend
// on the locale.
std::string AsciiLower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool IsTicked(int image) { return image == giAllUsed || image == giTaxonUsed || image == giOutAllUsed; }
bool IsEmptyBox(int image) { return image == giNoneUsed || image == giTaxonUnused || image == giOutNoneUsed; }
bool IsHalf(int image) { return image == giSomeUsed || image == giOutSomeUsed; }

bool IsOutgroupNode(const TGpNode* node) { return node != nullptr && node->Kind == gnGroup && IsOutgroupName(node->Text); }

// The image of a group (or the root) in state 0 all, 1 some, 2 none.
int GroupImage(const TGpNode* node, int state) { return IsOutgroupNode(node) ? giOutAllUsed + state : state; }

// Names as typed or read: every reader keeps letters outside ASCII, so renames and imports do too.
std::string CleanedName(const std::string& text) {
  std::string s = text;
  CleanTaxonName(s);
  return s;
}

// Compares pointers, not names, and gives -1 when the item is absent.
template <class T>
int IndexIn(const std::vector<T*>& list, const T* item) {
  const auto it = std::find(list.begin(), list.end(), item);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

}  // namespace

bool IsOutgroupName(const std::string& name) { return SameText(name, "outgroup"); }

namespace {

// Checks the lead bytes and that enough continuation bytes follow. C0 and C1 could only start
// overlong forms, and F5 and above lie past the Unicode range, so both are refused. Pure ASCII and
// empty text pass.
bool IsUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t more = 0;
    if (c < 0x80) more = 0;
    else if (c >= 0xC2 && c <= 0xDF) more = 1;
    else if ((c & 0xF0) == 0xE0) more = 2;
    else if (c >= 0xF0 && c <= 0xF4) more = 3;
    else return false;
    // The last continuation byte sits at i + more and must still be inside the text; without this
    // test the loop below would read past the end.
    if (i + more >= s.size() && more > 0) return false;
    for (std::size_t k = 1; k <= more; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += more + 1;
  }
  return true;
}

// Every Latin-1 byte is also its Unicode code point, so the upper half becomes two bytes: E9 gives
// C0 | 3 = C3 and 80 | 29 = A9.
std::string Latin1ToUtf8(std::string_view s) {
  std::string r;
  r.reserve(s.size() + s.size() / 8);
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      r += ch;
    } else {
      r += static_cast<char>(0xC0 | (c >> 6));
      r += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return r;
}

}  // namespace

std::vector<std::string> ReadGroupFileLines(const std::string& fileName) {
  std::string text;
  CheckRegularFile(fileName);
  if (!ReadTextFile(fileName, text))
    throw EOrvaError("Unable to read the group file " + fileName + ": " + std::strerror(errno));
  // The decision is for the whole text: a single malformed sequence makes all of it count as
  // Latin-1. Text that is already valid must not be converted, or its accented letters would be
  // encoded twice.
  if (!IsUtf8(text)) text = Latin1ToUtf8(text);
  std::vector<std::string> lines = SplitLines(text);
  return lines;
}

// A node without a parent gives 0, the same as a first child, so callers that need a position must
// know that there is a parent.
int TGpNode::Index() const {
  if (Parent == nullptr) return 0;
  const auto& c = Parent->Children;
  for (std::size_t i = 0; i < c.size(); ++i)
    if (c[i].get() == this) return static_cast<int>(i);
  return -1;
}

TTaxaGpsModel::TTaxaGpsModel(std::function<TAllOtuInfo*()> taxa) : FTaxa(std::move(taxa)) {
  FRoot = std::make_unique<TGpNode>();
  FRoot->Kind = gnRoot;
  FRoot->Text = "All";
  FRoot->Image = giAllUsed;
}

TTaxaGpsModel::~TTaxaGpsModel() = default;

// The function passed to the constructor has precedence over the active data. The result can be
// null, and callers check for that.
TAllOtuInfo* TTaxaGpsModel::GetOtuInfos() const { return FTaxa ? FTaxa() : GetActiveOtuInfos(); }

void TTaxaGpsModel::SetChanged() const {
  if (TAllOtuInfo* otus = GetOtuInfos()) otus->IsModified = true;
}

// ---- the tree's structure ----

TGpNode* TTaxaGpsModel::AddChild(TGpNode* parent, std::unique_ptr<TGpNode> node, int index) {
  // Takes ownership and keeps the parent link, the taxon lookup and StructureRevision in step, so
  // nodes should enter the tree through here. A negative index, or one past the end, appends.
  node->Parent = parent;
  TGpNode* raw = node.get();
  auto& c = parent->Children;
  if (index < 0 || index > static_cast<int>(c.size())) c.push_back(std::move(node));
  else c.insert(c.begin() + index, std::move(node));
  if (raw->Otu != nullptr) FTaxonNodes[raw->Otu] = raw;
  ++StructureRevision;
  return raw;
}

// The node must have a parent. The caller becomes the owner, and dropping the result destroys the
// node with its children. The taxon lookup is not touched; NodeOfTaxon treats an entry without a
// parent as not found.
std::unique_ptr<TGpNode> TTaxaGpsModel::Detach(TGpNode* node) {
  auto& c = node->Parent->Children;
  const int i = node->Index();
  std::unique_ptr<TGpNode> owned = std::move(c[static_cast<std::size_t>(i)]);
  c.erase(c.begin() + i);
  owned->Parent = nullptr;
  ++StructureRevision;
  return owned;
}

void TTaxaGpsModel::MoveNode(TGpNode* node, TGpNode* parent, int index) {
  if (node == nullptr || node == parent || node->Parent == nullptr) return;
  // An index counts positions among Parent's children as they stand before the move.
  if (node->Parent == parent && index > node->Index()) --index;
  // Ownership passes straight from Detach to AddChild, so raw pointers to the node stay valid.
  // Moving A to index 2 in A B C D first lowers the index to 1, because A's own removal shifts the
  // rest, and gives B A C D.
  AddChild(parent, Detach(node), index);
}

TGpNode* TTaxaGpsModel::NewGroupNode(const std::string& name, int image) {
  auto node = std::make_unique<TGpNode>();
  node->Kind = gnGroup;
  node->Text = name;
  node->Image = image;
  return AddChild(FRoot.get(), std::move(node));
}

TGpNode* TTaxaGpsModel::NodeOfTaxon(const TOtuInfo* otu) const {
  const auto it = FTaxonNodes.find(otu);
  return it == FTaxonNodes.end() || it->second->Parent == nullptr ? nullptr : it->second;
}

// Depth first with a parent before its children. The children go on the stack in reverse so that
// they come off in display order, which StoreTaxonOrder depends on.
std::vector<TGpNode*> TTaxaGpsModel::AllNodes() const {
  std::vector<TGpNode*> nodes;
  std::vector<TGpNode*> stack{FRoot.get()};
  while (!stack.empty()) {
    TGpNode* n = stack.back();
    stack.pop_back();
    nodes.push_back(n);
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
  }
  return nodes;
}

// The comparison is exact and covers groups, taxa and the root, so the root's text "All" is taken
// as well.
bool TTaxaGpsModel::TextTaken(const std::string& text, const TGpNode* except) const {
  for (const TGpNode* n : AllNodes())
    if (n != except && n->Text == text) return true;
  return false;
}

// ---- filling ----

void TTaxaGpsModel::Initialize() {
  if (Initialized) return;
  FillGroupTree(false);
  Initialized = true;
}

void TTaxaGpsModel::FillGroupTree(bool onlyUsed) {
  HasOutgroupNode = false;
  // Clearing the children destroys all nodes below the root. The lookup, the list and the
  // selection point at them and must be emptied along with them.
  FRoot->Children.clear();
  FTaxonNodes.clear();
  TaxaList.clear();
  TaxaListSelection.clear();
  Selected = nullptr;
  ++StructureRevision;
  TAllOtuInfo* otus = GetOtuInfos();
  if (otus != nullptr) {
    std::unordered_map<std::string, TGpNode*> groups;  // exact names
    for (int i = 0; i < otus->NoOfOtus(); ++i) {
      TOtuInfo* o = otus->Otu(i);
      if (o == nullptr || (onlyUsed && !o->IsUsed)) continue;
      TGpNode* parent = FRoot.get();
      if (!o->GroupName.empty()) {
        auto [it, added] = groups.try_emplace(o->GroupName, nullptr);
        if (added) {
          const bool outgroup = IsOutgroupName(o->GroupName);
          if (outgroup) HasOutgroupNode = true;
          // A new group starts as unused, and the taxa added below correct it. A used first taxon
          // finds one child and turns the group to all; an unused second one turns it to some.
          it->second = NewGroupNode(o->GroupName, outgroup ? giOutNoneUsed : giNoneUsed);
        }
        parent = it->second;
      }
      auto node = std::make_unique<TGpNode>();
      node->Kind = gnTaxon;
      node->Text = o->Name;
      node->Otu = o;
      node->Image = o->IsUsed ? giTaxonUsed : giTaxonUnused;
      AddChild(parent, std::move(node));
      // The parent's image changes only when the taxon contradicts it.
      const int base = IsOutgroupNode(parent) ? giOutAllUsed : giAllUsed;
      // When the state was none and a used taxon arrives, a size of 1 means it is the only child,
      // hence all. With more children the earlier ones were unused, hence some.
      if (o->IsUsed && parent->Image == base + 2)
        parent->Image = base + (parent->Children.size() == 1 ? 0 : 1);
      else if (!o->IsUsed && parent->Image == base)
        parent->Image = base + 1;
    }
  }
  RefreshUngroupedList();
  RefreshOutgroupLists();
  Selected = FRoot.get();
}

// ---- states ----

void TTaxaGpsModel::UpdateParentStates(TGpNode* node) {
  // Starts at the parent, so the image of the node itself is left alone. Going on up to the root
  // is needed because each level is derived from the images one level below.
  for (TGpNode* p = node != nullptr ? node->Parent : nullptr; p != nullptr; p = p->Parent) {
    bool half = false, ticked = false, empty = false;
    for (const auto& c : p->Children) {
      half = half || IsHalf(c->Image);
      ticked = ticked || IsTicked(c->Image);
      empty = empty || IsEmptyBox(c->Image);
    }
    // One half-filled child, or a mix of ticked and empty ones, gives some. GroupImage adds the
    // state to the first image of the set, so an outgroup group in state 2 gets giOutNoneUsed.
    const int state = half || (ticked && empty) ? 1 : ticked ? 0 : 2;
    p->Image = GroupImage(p, state);
  }
}

void TTaxaGpsModel::ApplyGroupStateToChildren(TGpNode* node) {
  if (node == nullptr || node->Kind == gnTaxon || node->Children.empty()) return;
  const bool all = IsTicked(node->Image), none = IsEmptyBox(node->Image);
  // A half-filled box says nothing about the single children, so nothing is passed down.
  if (!all && !none) return;
  for (const auto& c : node->Children) {
    if (c->Kind == gnTaxon) {
      c->Image = all ? giTaxonUsed : giTaxonUnused;
      if (c->Otu != nullptr) c->Otu->IsUsed = all;
    } else {
      // The subgroup's image has to be set before the recursive call, which reads it to decide
      // what to hand on.
      c->Image = GroupImage(c.get(), all ? 0 : 2);
      ApplyGroupStateToChildren(c.get());
    }
  }
}

// A click on the icon toggles the box, and a half-filled box becomes full. The new image is then
// the source for the rest: a taxon copies it to IsUsed, the ancestors are recomputed, and a group
// passes it to its children.
void TTaxaGpsModel::ClickNode(TGpNode* node, bool onIcon) {
  if (node == nullptr) return;
  if (onIcon) {
    switch (node->Image) {
      case giAllUsed: node->Image = giNoneUsed; break;
      case giSomeUsed:
      case giNoneUsed: node->Image = giAllUsed; break;
      case giTaxonUsed: node->Image = giTaxonUnused; break;
      case giTaxonUnused: node->Image = giTaxonUsed; break;
      case giOutAllUsed: node->Image = giOutNoneUsed; break;
      default: node->Image = giOutAllUsed; break;
    }
  }
  SetChanged();
  if (node->Kind == gnTaxon && node->Otu != nullptr) node->Otu->IsUsed = node->Image == giTaxonUsed;
  UpdateParentStates(node);
  if (node->Kind != gnTaxon) ApplyGroupStateToChildren(node);
}

// ---- commands ----

std::string TTaxaGpsModel::NewGroupName() const {
  // The texts are gathered once, so each candidate costs one lookup. Gaps are reused: with Gp 1
  // and Gp 3 present the result is Gp 2.
  std::unordered_set<std::string> texts;
  for (const TGpNode* n : AllNodes()) texts.insert(n->Text);
  for (int n = 1;; ++n)
    if (std::string name = "Gp " + std::to_string(n); !texts.contains(name)) return name;
}

TGpNode* TTaxaGpsModel::AddGroup() {
  if (Selected == nullptr) Selected = FRoot.get();
  TGpNode* chosen = Selected;
  const std::string name = NewGroupName();
  TGpNode* node = NewGroupNode(name, giAllUsed);
  if (node == nullptr) throw EOrvaError("Unexpected error");
  // A selected group or ungrouped taxon ends right before the new group.
  if (chosen->Kind == gnGroup || (chosen->Kind == gnTaxon && chosen->Parent == FRoot.get()))
    MoveNode(chosen, FRoot.get(), node->Index());
  Selected = node;
  OldName = node->Text;
  SetChanged();
  RefreshUngroupedList();
  return node;
}

namespace {
constexpr const char* kSelectGroupFirst = "A group must be selected before performing this action";
}

// Taking the first child again and again works because each move removes it from g. The root must
// not be passed, as its children would go back to where they were and the loop would not end. Both
// callers let only groups through.
void TTaxaGpsModel::ChildrenToRoot(TGpNode* g) {
  while (!g->Children.empty()) {
    TGpNode* c = g->Children.front().get();
    if (c->Otu != nullptr) {
      c->Otu->GroupName.clear();
      c->Otu->IsOutgroup = false;
    }
    MoveNode(c, FRoot.get());
  }
}

void TTaxaGpsModel::DeleteGroup() {
  TGpNode* g = Selected;
  if (g == nullptr || g->Kind != gnGroup) return;
  if (!g->Children.empty() &&
      MessageDlg("Group contains taxa, OK to Ungroup and then Delete group?", mtConfirmation, {mbYes, mbNo}) != mrYes)
    return;
  ChildrenToRoot(g);
  // The name is read here because Detach below destroys the group. Selected also has to leave it
  // first, or it would point at freed memory.
  if (IsOutgroupNode(g)) HasOutgroupNode = false;
  Selected = FRoot.get();
  Detach(g);
  SetChanged();
  // UpdateParentStates works on the parents of its argument, so any child of the root will do to
  // have the root recomputed. An empty root is passed over.
  UpdateParentStates(FRoot->Children.empty() ? nullptr : FRoot->Children.front().get());
  RefreshUngroupedList();
  RefreshOutgroupLists();
}

void TTaxaGpsModel::Ungroup() {
  TGpNode* g = Selected;
  if (g != nullptr && g->Kind == gnRoot) return;
  if (g == nullptr || g->Kind != gnGroup) {
    MessageDlg(kSelectGroupFirst, mtInformation, {mbOK});
    return;
  }
  ChildrenToRoot(g);
  SetChanged();
  // The emptied group stays in the tree. The update begins at its parent, so its own image is
  // kept.
  UpdateParentStates(g);
  RefreshUngroupedList();
  RefreshOutgroupLists();
}

// Puts the selection on the row that took the place of the moved one, or on the last row if that
// was the end of the list.
void TTaxaGpsModel::SelectAfterMove(std::vector<TGpNode*>& list, int index) {
  TaxaListSelection.clear();
  if (list.empty()) return;
  TaxaListSelection.push_back(std::min(index, static_cast<int>(list.size()) - 1));
}

void TTaxaGpsModel::MoveLeft() {
  TGpNode* s = Selected;
  if (s == nullptr) return;
  TGpNode* group = nullptr;
  TGpNode* before = nullptr;
  if (s->Kind == gnGroup) group = s;
  else if (s->IsGroupedTaxon()) group = s->Parent, before = s;
  if (group == nullptr) return;
  // The nodes are collected before the loop because AddTaxonToOutgroupList clears
  // TaxaListSelection and can change Selected. The first row and the group are held in locals for
  // the same reason.
  std::vector<TGpNode*> moving;
  for (int i : TaxaListSelection)
    if (i >= 0 && i < static_cast<int>(TaxaList.size())) moving.push_back(TaxaList[static_cast<std::size_t>(i)]);
  if (moving.empty()) return;
  const int first = TaxaListSelection.front();
  const bool outgroup = IsOutgroupName(group->Text);
  TGpNode* last = nullptr;
  for (TGpNode* n : moving) {
    if (n->Otu != nullptr) {
      n->Otu->GroupName = group->Text;
      if (outgroup && !InTreeSync) AddTaxonToOutgroupList(n->Otu);
    }
    // The index is asked for again each time, since every insertion pushes the selected taxon
    // down. Moving X and Y before T thus gives X Y T, in list order.
    if (before != nullptr) MoveNode(n, group, before->Index());
    else MoveNode(n, group);
    last = n;
  }
  SetChanged();
  UpdateParentStates(last);
  RefreshUngroupedList();
  if (!InTreeSync) RefreshOutgroupLists();
  SelectAfterMove(TaxaList, first);
}

void TTaxaGpsModel::MoveRight() {
  TGpNode* s = Selected;
  if (s == nullptr || !s->IsGroupedTaxon()) return;
  TGpNode* group = s->Parent;
  // With InTreeSync set the call came from the outgroup page, which has already changed its lists
  // and the flag. Calling back would handle the taxon twice.
  if (IsOutgroupName(group->Text) && !InTreeSync && s->Otu != nullptr) RemoveTaxonFromOutgroupList(s->Otu);
  if (s->Otu != nullptr) s->Otu->GroupName.clear();
  const int i = s->Index();
  const auto& c = group->Children;
  // The neighbour is chosen before the move, while the positions still hold: the next taxon, else
  // the previous one, else the group itself.
  TGpNode* next = i + 1 < static_cast<int>(c.size()) ? c[static_cast<std::size_t>(i) + 1].get()
                  : i > 0                           ? c[static_cast<std::size_t>(i) - 1].get()
                                                    : group;
  MoveNode(s, FRoot.get());
  Selected = next;
  SetChanged();
  UpdateParentStates(next);
  RefreshUngroupedList();
  if (!InTreeSync) RefreshOutgroupLists();
}

// Makes the record follow the tree after a drag: the group name comes from the new parent, and the
// outgroup flag is set or cleared to match.
void TTaxaGpsModel::TaxonParentChanged(TGpNode* node) {
  TOtuInfo* o = node->Otu;
  if (o == nullptr) return;
  if (node->Parent == FRoot.get()) {
    o->GroupName.clear();
    o->IsOutgroup = false;
  } else {
    o->GroupName = node->Parent->Text;
    if (IsOutgroupName(node->Parent->Text)) AddTaxonToOutgroupList(o);
    else o->IsOutgroup = false;
  }
  SetChanged();
}

bool TTaxaGpsModel::DropNode(TGpNode* dragged, TGpNode* target, bool beforeGroup) {
  if (!CanDragNode(dragged) || target == nullptr || dragged == target || dragged == target->Parent) return false;
  // A group may not go inside another group, so the tree stays at two levels below the root.
  if (dragged->Kind == gnGroup && target->IsGroupedTaxon()) return false;
  TGpNode* oldParent = dragged->Parent;
  if (target->Kind == gnRoot) {
    MoveNode(dragged, FRoot.get(), 0);
  } else if (target->Kind == gnTaxon) {
    // The target's place is taken first, and the later step among siblings swaps the order.
    // Dragging A onto C in A B C gives B A C and then B C A.
    MoveNode(dragged, target->Parent, target->Index());
  } else if (dragged->Kind == gnGroup || beforeGroup) {
    MoveNode(dragged, FRoot.get(), target->Index());
  } else {
    MoveNode(dragged, target, 0);
  }
  // A node dropped on a sibling ends right after it.
  if (target->Kind != gnRoot && dragged->Parent == target->Parent) MoveNode(target, target->Parent, dragged->Index());
  if (dragged->Kind == gnTaxon && dragged->Parent != oldParent) TaxonParentChanged(dragged);
  UpdateParentStates(dragged);
  // The group that lost the node may need a new image too. If it still has children, one of them
  // leads the update to it; if it is empty, the update starts above it.
  UpdateParentStates(oldParent->Children.empty() ? oldParent : oldParent->Children.front().get());
  RefreshUngroupedList();
  RefreshOutgroupLists();
  return true;
}

// Dropping list rows on a node is the same as selecting that node and calling MoveLeft, which
// reads the rows from TaxaListSelection.
void TTaxaGpsModel::DropTaxaListItems(TGpNode* target) {
  if (!AcceptsTaxaListDrop(target)) return;
  Selected = target;
  MoveLeft();
}

bool TTaxaGpsModel::Rename(TGpNode* node, const std::string& typed) {
  if (!CanRename(node)) return false;
  const std::string text = CleanedName(typed);
  if (text.empty()) {
    MessageDlg("No name specified. Please give a unique name.", mtWarning, {mbOK});
    return false;
  }
  // The node itself is left out of the search, so confirming an unchanged name is accepted.
  if (TextTaken(text, node)) {
    MessageDlg("Name : " + text + " is not unique. Please give a unique name.", mtWarning, {mbOK});
    return false;
  }
  if (IsOutgroupName(text)) {
    HasOutgroupNode = true;
    if (node->Kind == gnGroup)
      node->Image = IsTicked(node->Image) ? giOutAllUsed : IsEmptyBox(node->Image) ? giOutNoneUsed : giOutSomeUsed;
  }
  node->Text = text;
  if (node->Kind == gnTaxon && node->Otu != nullptr) node->Otu->Name = text;
  // Taxa refer to their group by name, not by pointer, so a renamed group has to write its new
  // name into each of them.
  if (node->Kind == gnGroup)
    for (const auto& c : node->Children)
      if (c->Otu != nullptr) c->Otu->GroupName = text;
  SetChanged();
  RefreshUngroupedList();
  return true;
}

void TTaxaGpsModel::SyncTreeWithTaxa() {
  TAllOtuInfo* otus = GetOtuInfos();
  if (otus == nullptr) return;
  // Nodes can outlive their taxon records. Membership is tested by pointer alone before Otu is
  // dereferenced, so a record that is no longer in the data is not read.
  std::unordered_set<const TOtuInfo*> current;
  for (int i = 0; i < otus->NoOfOtus(); ++i) current.insert(otus->Otu(i));
  for (TGpNode* n : AllNodes()) {
    if (n->Kind != gnTaxon || n->Otu == nullptr || !current.contains(n->Otu)) continue;
    bool changed = false;
    if (n->Text != n->Otu->Name) n->Text = n->Otu->Name, changed = true;
    const int image = n->Otu->IsUsed ? giTaxonUsed : giTaxonUnused;
    if (n->Image != image) n->Image = image, changed = true;
    if (changed) UpdateParentStates(n);
  }
}

// The position is the index among all nodes, so the order is right but the numbers have gaps: with
// the root at 0 and a group at 1, its two taxa get 2 and 3. If both viewers exist, just the
// sequence viewer is told.
void TTaxaGpsModel::StoreTaxonOrder() const {
  ISeqDisplayState* seq = InstalledSeqDisplayState();
  IDistDisplayState* dist = InstalledDistDisplayState();
  if (seq == nullptr && dist == nullptr)
    throw EOrvaError("Error: Neither the Sequence Viewer nor Distance Input Viewer are allocated");
  const std::vector<TGpNode*> nodes = AllNodes();
  for (std::size_t pos = 0; pos < nodes.size(); ++pos) {
    const TGpNode* n = nodes[pos];
    if (n->Kind != gnTaxon || n->Otu == nullptr) continue;
    if (seq != nullptr) seq->SetDisplayPosition(n->Otu->Id, static_cast<int>(pos));
    else dist->SetDisplayPosition(n->Otu->Id, static_cast<int>(pos));
  }
}

std::string TTaxaGpsModel::NoOfGpTaxaText() const {
  if (Selected == nullptr) return {};
  const std::size_t n = Selected->Children.size();
  return std::to_string(n) + (n == 1 ? " taxon in the group" : " taxa in the group");
}

// ---- the lists ----

void TTaxaGpsModel::RefreshUngroupedList() {
  // The list holds pointers and positions into the tree, so it is refilled after each structural
  // change. The selection is dropped because old row numbers no longer fit.
  TaxaList.clear();
  TaxaListSelection.clear();
  for (const auto& c : FRoot->Children)
    if (c->Kind == gnTaxon) TaxaList.push_back(c.get());
}

void TTaxaGpsModel::RefreshOutgroupLists() {
  // Unused taxa are in neither list. The flag decides on membership, and a taxon without the flag
  // is available only while it has no group.
  TaxaInOutgroup.clear();
  AvailableOutgroupTaxa.clear();
  if (TAllOtuInfo* otus = GetOtuInfos())
    for (int i = 0; i < otus->NoOfOtus(); ++i) {
      TOtuInfo* o = otus->Otu(i);
      if (o == nullptr || !o->IsUsed) continue;
      if (o->IsOutgroup) TaxaInOutgroup.push_back(o);
      else if (Trim(o->GroupName).empty()) AvailableOutgroupTaxa.push_back(o);
    }
  // Keeps a selection inside the shortened list; an empty list gives -1, which means no row.
  InOutgroupSelection = std::min(InOutgroupSelection, static_cast<int>(TaxaInOutgroup.size()) - 1);
  AvailableSelection = std::min(AvailableSelection, static_cast<int>(AvailableOutgroupTaxa.size()) - 1);
}

// ---- the outgroup page ----

TGpNode* TTaxaGpsModel::AddOutgroupNode() {
  TGpNode* node = NewGroupNode("outgroup", giOutAllUsed);
  HasOutgroupNode = true;
  return node;
}

// Takes the first child of the root with that name in any letter case. Selected is unchanged if
// there is none.
void TTaxaGpsModel::SelectOutgroupNode() {
  for (const auto& c : FRoot->Children)
    if (IsOutgroupName(c->Text)) {
      Selected = c.get();
      return;
    }
}

// MoveLeft takes its taxa from the ungrouped list, so AddToOutgroup first brings the node to the
// root and refreshes that list.
void TTaxaGpsModel::MoveTaxonNodeToRoot(TOtuInfo* otu) {
  if (TGpNode* n = NodeOfTaxon(otu)) MoveNode(n, FRoot.get());
  RefreshUngroupedList();
}

void TTaxaGpsModel::SelectUngroupedTaxon(const std::string& name) {
  TaxaListSelection.clear();
  for (std::size_t i = 0; i < TaxaList.size(); ++i)
    if (TaxaList[i]->Text == name) {
      TaxaListSelection.push_back(static_cast<int>(i));
      return;
    }
}

void TTaxaGpsModel::SelectTaxonNode(const std::string& name) {
  for (const auto& c : FRoot->Children) {
    if (c->Kind == gnGroup) {
      for (const auto& t : c->Children)
        if (t->Text == name) {
          Selected = t.get();
          return;
        }
    } else if (c->Text == name) {
      Selected = c.get();
      return;
    }
  }
}

// Moves the selected available taxon to the outgroup list, then has the tree follow: it selects
// the taxon's row and the outgroup node and lets MoveLeft do the move. When the tree started the
// change, InOutgroupListSync is set and the node moves are left to the tree.
void TTaxaGpsModel::AddToOutgroup() {
  if (AvailableOutgroupTaxa.empty() || AvailableSelection < 0 ||
      AvailableSelection >= static_cast<int>(AvailableOutgroupTaxa.size()))
    return;
  TaxaListSelection.clear();
  const int index = AvailableSelection;
  TOtuInfo* o = AvailableOutgroupTaxa[static_cast<std::size_t>(index)];
  if (!InOutgroupListSync) MoveTaxonNodeToRoot(o);
  o->IsOutgroup = true;
  SetChanged();
  TaxaInOutgroup.push_back(o);
  AvailableOutgroupTaxa.erase(AvailableOutgroupTaxa.begin() + index);
  SelectUngroupedTaxon(o->Name);
  if (!HasOutgroupNode) AddOutgroupNode();
  SelectOutgroupNode();
  if (!InOutgroupListSync) {
    // Tells MoveLeft that the lists are already up to date; otherwise it would call
    // AddTaxonToOutgroupList and refill them halfway through this method.
    InTreeSync = true;
    MoveLeft();
    InTreeSync = false;
  }
  // The selection stays on the same row or falls back to the last one: removing row 2 of three
  // leaves row 1 selected.
  AvailableSelection = AvailableOutgroupTaxa.empty() ? -1 : std::min(index, static_cast<int>(AvailableOutgroupTaxa.size()) - 1);
  if (TaxaInOutgroup.size() == 1) InOutgroupSelection = 0;
}

void TTaxaGpsModel::RemoveFromOutgroup() {
  if (TaxaInOutgroup.empty() || InOutgroupSelection < 0 || InOutgroupSelection >= static_cast<int>(TaxaInOutgroup.size()))
    return;
  // If the taxon's node is not found below, Selected stays null and MoveRight returns without
  // moving some other node.
  Selected = nullptr;
  const int index = InOutgroupSelection;
  TOtuInfo* o = TaxaInOutgroup[static_cast<std::size_t>(index)];
  o->IsOutgroup = false;
  SetChanged();
  AvailableOutgroupTaxa.push_back(o);
  TaxaInOutgroup.erase(TaxaInOutgroup.begin() + index);
  SelectTaxonNode(o->Name);
  if (!InOutgroupListSync) {
    InTreeSync = true;
    MoveRight();
    InTreeSync = false;
  }
  InOutgroupSelection = TaxaInOutgroup.empty() ? -1 : std::min(index, static_cast<int>(TaxaInOutgroup.size()) - 1);
  if (AvailableOutgroupTaxa.size() == 1) AvailableSelection = 0;
}

void TTaxaGpsModel::AddTaxonToOutgroupList(TOtuInfo* otu) {
  const int i = IndexIn(AvailableOutgroupTaxa, otu);
  if (i < 0) {
    // A taxon that was in another group is not on the page's list; it joins the outgroup all the
    // same, so the flag and the outgroup group agree.
    otu->IsOutgroup = true;
    SetChanged();
    if (otu->IsUsed && IndexIn(TaxaInOutgroup, otu) < 0) TaxaInOutgroup.push_back(otu);
    return;
  }
  AvailableSelection = i;
  // AddToOutgroup works on the selected row, so the selection is set first. The flag makes it
  // change the lists alone, because the caller moves the node itself.
  InOutgroupListSync = true;
  AddToOutgroup();
  InOutgroupListSync = false;
}

void TTaxaGpsModel::RemoveTaxonFromOutgroupList(TOtuInfo* otu) {
  const int i = IndexIn(TaxaInOutgroup, otu);
  // An unused taxon is not on the list, but its flag still has to be cleared.
  if (i < 0) {
    otu->IsOutgroup = false;
    SetChanged();
    return;
  }
  InOutgroupSelection = i;
  InOutgroupListSync = true;
  RemoveFromOutgroup();
  InOutgroupListSync = false;
}

// The import's version: it marks the taxon and shifts it between the lists without moving a node
// or reading a selection, since ImportGroupLines does the moves itself.
void TTaxaGpsModel::MarkOutgroupTaxon(TOtuInfo* otu) {
  otu->IsOutgroup = true;
  const int i = IndexIn(AvailableOutgroupTaxa, otu);
  if (i < 0) return;
  AvailableOutgroupTaxa.erase(AvailableOutgroupTaxa.begin() + i);
  TaxaInOutgroup.push_back(otu);
  if (!HasOutgroupNode) AddOutgroupNode();
  if (TaxaInOutgroup.size() == 1) InOutgroupSelection = 0;
}

// Writes the two lists back to the records. Available taxa lose their group name only if it is
// exactly "outgroup"; other names are kept.
void TTaxaGpsModel::SaveOutgroup() {
  if (!SaveOutgroupOnClose) return;
  for (TOtuInfo* o : TaxaInOutgroup) {
    o->IsOutgroup = true;
    o->GroupName = "outgroup";
  }
  for (TOtuInfo* o : AvailableOutgroupTaxa) {
    o->IsOutgroup = false;
    if (o->GroupName == "outgroup") o->GroupName.clear();
  }
  SetChanged();
}

// ---- group files ----

std::vector<std::string> TTaxaGpsModel::ExportGroupLines() const {
  std::vector<std::string> lines;
  if (TAllOtuInfo* otus = GetOtuInfos())
    for (int i = 0; i < otus->NoOfOtus(); ++i) {
      const TOtuInfo* o = otus->Otu(i);
      if (o == nullptr || o->GroupName.empty()) continue;
      std::string line = o->Name + "=" + o->GroupName;
      // Spaces are replaced in the whole line, so Homo sapiens in Great apes is written as
      // Homo_sapiens=Great_apes.
      std::replace(line.begin(), line.end(), ' ', '_');
      lines.push_back(std::move(line));
    }
  return lines;
}

bool TTaxaGpsModel::ImportGroupLines(const std::vector<std::string>& fileLines,
                                     const std::function<void(const std::string&)>& status) {
  auto say = [&status](const std::string& s) {
    if (status) status(s);
  };
  if (fileLines.empty()) return false;
  // The group nodes by name without case: the first of each name wins, as in the tree's order.
  std::unordered_map<std::string, TGpNode*> groups;
  int child = 0;
  for (const auto& c : FRoot->Children) {
    say("Scanning " + std::to_string(++child));
    if (c->Kind == gnGroup) groups.try_emplace(AsciiLower(c->Text), c.get());
  }
  std::vector<const std::string*> lines;
  for (const std::string& l : fileLines)
    if (!Trim(l).empty()) lines.push_back(&l);
  if (lines.empty()) return false;
  SetChanged();
  TAllOtuInfo* otus = GetOtuInfos();
  // Each name takes the group of its first line; taxa are found by name without case.
  std::unordered_map<std::string, std::string> firstGroup;
  for (const std::string* l : lines) {
    const std::size_t eq = l->find('=');
    if (eq == std::string::npos) continue;
    // try_emplace keeps the first entry, so with a=X followed by A=Y both lines later assign X.
    // The split is at the first equals sign, so further ones belong to the group name.
    firstGroup.try_emplace(AsciiLower(Trim(l->substr(0, eq))), Trim(l->substr(eq + 1)));
  }
  std::unordered_map<std::string, TOtuInfo*> taxa;
  if (otus != nullptr)
    for (int i = 0; i < otus->NoOfOtus(); ++i)
      if (TOtuInfo* o = otus->Otu(i)) taxa.try_emplace(AsciiLower(o->Name), o);
  for (const std::string* l : lines) {
    const std::size_t eq = l->find('=');
    if (eq == std::string::npos) continue;
    const std::string key = Trim(l->substr(0, eq));
    if (key.empty()) continue;
    const std::string name = CleanedName(key);
    const std::string group = CleanedName(firstGroup[AsciiLower(key)]);
    say("Importing " + *l);
    const bool outgroup = IsOutgroupName(group);
    if (outgroup && !HasOutgroupNode) {
      TGpNode* n = AddOutgroupNode();
      // The new node must be entered under its name, or the lookup further down would create a
      // second outgroup group.
      groups.try_emplace(AsciiLower(n->Text), n);
    }
    const auto found = taxa.find(AsciiLower(name));
    if (found == taxa.end()) continue;
    TOtuInfo* o = found->second;
    // Done before the group names are compared, so a taxon that already carries the outgroup name
    // still gets its flag.
    if (outgroup) MarkOutgroupTaxon(o);
    if (o->GroupName == group) continue;
    TGpNode* node = NodeOfTaxon(o);
    // A line with nothing after the equals sign takes the taxon out of its group.
    if (group.empty()) {
      if (node != nullptr) MoveNode(node, FRoot.get());
      o->GroupName.clear();
      continue;
    }
    // Lookup without case lets differently spelled lines share one node, and a group is created
    // only when a known taxon needs it.
    auto [it, added] = groups.try_emplace(AsciiLower(group), nullptr);
    if (added) it->second = NewGroupNode(group, outgroup ? giOutAllUsed : giAllUsed);
    if (node != nullptr) MoveNode(node, it->second);
    o->GroupName = group;
  }
  say("Updating");
  // The moves above left both lists out of date. One refill at the end serves all lines.
  RefreshUngroupedList();
  RefreshOutgroupLists();
  say("");
  return true;
}

}  // namespace orva
