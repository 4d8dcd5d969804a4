// The taxon search with its highlights, the node spanning a set of taxa, stepping through gene
// duplications and speciations, and small lookups of the explorer.
#include <algorithm>

#include <QString>

#include "core/IUserDialogs.h"
#include "ui/core/MQtStrings.h"
#include "ui/treedraw/TTreeCustomControl.h"

namespace orva {

namespace {

bool SearchIsAscii(const std::string& s) {
  // Plain char may be signed, in which case a byte of 0x80 or more would be negative and pass the
  // comparison without the cast.
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char SearchLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The caller ensures that at + text.size() does not exceed name.size(), as no bound is checked
// here.
bool AsciiMatchAt(const std::string& name, std::size_t at, const std::string& text) {
  for (std::size_t k = 0; k < text.size(); ++k)
    if (SearchLower(name[at + k]) != SearchLower(text[k])) return false;
  return true;
}

// Letter case is ignored as Qt's case-insensitive comparison does; names and texts in plain
// ASCII (nearly all taxon names) are compared without converting them.
class TNameMatcher {
 public:
  TNameMatcher(const std::string& text, bool contains)
      : FText(text), FQText(ToQString(text)), FContains(contains), FAscii(SearchIsAscii(text)) {}
  bool Matches(const std::string& name) const {
    // Both sides must be ASCII for the byte comparison; a single other character in either sends
    // the pair through Qt.
    if (FAscii && SearchIsAscii(name)) {
      if (FText.size() > name.size()) return false;
      if (!FContains) return AsciiMatchAt(name, 0, FText);
      // The last start still leaves room for the whole text: 3 letters in a name of 5 are tried at
      // 0, 1 and 2.
      for (std::size_t at = 0; at + FText.size() <= name.size(); ++at)
        if (AsciiMatchAt(name, at, FText)) return true;
      return false;
    }
    const QString q = ToQString(name);
    return FContains ? q.contains(FQText, Qt::CaseInsensitive) : q.startsWith(FQText, Qt::CaseInsensitive);
  }

 private:
  std::string FText;
  QString FQText;
  bool FContains, FAscii;
};

}  // namespace

// Returns 0 when no valid taxon is given and the taxon itself when there is just one. Numbers out
// of range and duplicates are dropped, since a taxon counted twice in wanted could not be matched
// by the tree counts.
int TTreeCustomControl::NodeSpanningOTUs(const std::vector<int>& otus) const {
  std::vector<char> found(FNodes.size() + 1, 0);
  int wanted = 0, last = 0;
  for (int i : otus)
    if (i >= 1 && i <= FNoOfOTUs && !found[static_cast<std::size_t>(i)]) {
      found[static_cast<std::size_t>(i)] = 1;
      ++wanted;
      last = i;
    }
  if (wanted <= 1 || !FRoot) return last;
  // Post-order counts of found taxa: the first node that holds them all is the deepest one.
  std::vector<int> count(FNodes.size() + 1, 0);
  // An explicit stack keeps a deep, ladder-like tree from exhausting the call stack. The flag
  // tells whether the children have been pushed already; Des1 is pushed last and so visited first.
  std::vector<std::pair<const TNode*, bool>> stack;
  stack.emplace_back(FRoot, false);
  while (!stack.empty()) {
    auto [n, expanded] = stack.back();
    stack.pop_back();
    const std::size_t i = static_cast<std::size_t>(n->Index);
    if (n->IsOTU) {
      count[i] = found[i];
    } else if (!expanded) {
      stack.emplace_back(n, true);
      stack.emplace_back(n->Des2, false);
      stack.emplace_back(n->Des1, false);
      continue;
    } else {
      count[i] = count[static_cast<std::size_t>(n->Des1->Index)] + count[static_cast<std::size_t>(n->Des2->Index)];
    }
    if (count[i] == wanted) return n->Index;
  }
  return FRoot->Index;
}

void TTreeCustomControl::FindTaxonName(const std::string& text, bool contains, bool highlight, bool newSearch) {
  if (!FTreeLoaded) return;
  // Read before ClearFocus drops the focus. With 10 taxa and taxon 4 focused, a continued search
  // starts at 5; from the last taxon, an inner node or no focus it starts at 1.
  int first = FFocusedIndex > 0 && FFocusedIndex < FNoOfOTUs && !newSearch ? FFocusedIndex + 1 : 1;
  if (newSearch)
    for (int i = 1; i <= FNoOfOTUs; ++i) SetHighlightFlag(i, false);
  ClearFocus();
  // Highlights and focus leave the layout as it is: a repaint shows them.
  if (text.empty()) {
    viewport()->update();
    return;
  }
  const TNameMatcher matcher(text, contains);
  std::vector<int> found;
  // One pass collects all matches up to the last taxon. If a pass that began further on finds
  // none, it is repeated from 1, and a pass from 1 ends the loop either way.
  for (;;) {
    for (int i = first; i <= FNoOfOTUs; ++i) {
      if (!matcher.Matches(FNodes[static_cast<std::size_t>(i - 1)].Name)) continue;
      found.push_back(i);
      if (highlight) SetOTUHighlight(i, true, clLime);
      FLastFoundIndex = i;
    }
    if (!found.empty()) {
      // One match focuses that taxon, several focus the deepest node above them all.
      FSearchResultNode = NodeSpanningOTUs(found);
      FocusOnNode(FSearchResultNode);
      break;
    }
    if (first == 1) {
      MessageDlg("Taxon name was not found", mtInformation, {mbOK});
      break;
    }
    ClearFocus();
    first = 1;
  }
  // Also fired after a search without a match, but not for an empty text.
  if (OnSearch) OnSearch(this);
  viewport()->update();
}

// The ordinal of the focused event among the inner nodes in index order, the focused node
// included. With 10 taxa, focus on 15 and events at 12 and 15, the result is 2.
int TTreeCustomControl::CountEventsUpToFocus(bool isGeneDuplication) const {
  if (FFocusedIndex <= FNoOfOTUs) return 0;
  int count = 0;
  const int last = std::min(FFocusedIndex, GetNoOfNodes());
  for (int i = FNoOfOTUs + 1; i <= last; ++i) {
    const TNode& n = FNodes[static_cast<std::size_t>(i - 1)];
    count += (isGeneDuplication ? n.IsGeneDuplication : n.IsSpeciation) ? 1 : 0;
  }
  return count;
}

// Steps from the focus in index order and wraps around once. When nothing is found, ordinal and
// index keep the caller's values and the focus is gone.
bool TTreeCustomControl::FocusOnNextEventNode(bool isGeneDuplication, bool backward, int& ordinal, int& index) {
  const int n = GetNoOfNodes();
  if (n == 0) return false;
  int start;
  if (FFocusedIndex > 0 && FFocusedIndex < n)
    start = backward ? FFocusedIndex - 1 : FFocusedIndex + 1;
  else
    start = !backward ? FNoOfOTUs + 1 : FFocusedIndex == n ? n - 1 : n;
  ClearFocus();
  auto pass = [&](int from) {
    const int step = backward ? -1 : 1;
    for (int i = from; backward ? i > FNoOfOTUs : i <= n; i += step) {
      const TNode& v = FNodes[static_cast<std::size_t>(i - 1)];
      if (!(isGeneDuplication ? v.IsGeneDuplication : v.IsSpeciation)) continue;
      FocusOnNode(i);
      // Has to follow FocusOnNode, because the count runs up to FFocusedIndex.
      ordinal = CountEventsUpToFocus(isGeneDuplication);
      index = i;
      return true;
    }
    return false;
  };
  if (pass(start)) return true;
  const int firstOfDirection = backward ? n : FNoOfOTUs + 1;
  // A pass from the first node of the direction has covered all inner nodes already. Otherwise the
  // second pass covers them all and may come back to the node that was focused.
  if (start != firstOfDirection) {
    ClearFocus();
    if (pass(firstOfDirection)) return true;
  }
  viewport()->update();
  return false;
}

// Measures with FOTUFont alone, so the fonts of subtree and group entries have no effect. The
// added space matches the one in MeasureLabels.
int TTreeCustomControl::GetMaxNameWidth() const {
  int widest = 0;
  for (int i = 0; i < FNoOfOTUs; ++i)
    widest = std::max(widest, TextWidth(FOTUFont, FNodes[static_cast<std::size_t>(i)].Name + " "));
  return widest;
}

// Gives -1 for the root, for index 0 and for an index without a node.
int TTreeCustomControl::GetAncestorIndex(int index) const {
  const TNode* n = index == 0 ? nullptr : Node(index);
  return n && n->Anc ? n->Anc->Index : -1;
}

}  // namespace orva
