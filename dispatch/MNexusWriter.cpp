/*
 * Turns a timetree into the lines of a NEXUS document. A Set...Data call has to come first: it
 * copies the taxon names but only points at the tree, and BuildNexusStrings throws without a root.
 * BuildNexusStrings writes the labels and the Translate table, then AppendTreeText walks the nodes
 * and adds a comment and a branch length to each one below the root. Numbers go through
 * AppendNexusNumber, so they share one format.
 */
#include "dispatch/MNexusWriter.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>

#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"

namespace orva {

// to_chars is exact and fast; only the exponent's form differs from "%e".
void AppendNexusNumber(std::string& Text, double value) {
  // Infinity and NaN have no exponent to split at, so they leave before the search for 'e'.
  if (!std::isfinite(value)) {
    Text += FormatScientific(value, 17);
    return;
  }
  char buf[48];
  // Precision 16 counts the digits after the point, which makes 17 significant ones. The longest
  // result, with sign and three exponent digits, has 24 characters and fits the buffer.
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 16);
  const std::string_view text(buf, static_cast<std::size_t>(r.ptr - buf));
  const std::size_t e = text.find('e');
  Text += text.substr(0, e);
  Text += 'E';
  Text += text[e + 1];
  const std::string_view digits = text.substr(e + 2);
  // to_chars writes at least two exponent digits, so 1.5 ends in "e+00" and is padded to "E+000";
  // a three-digit exponent such as 1e-300 stays as it is.
  if (digits.size() < 3) Text.append(3 - digits.size(), '0');
  Text += digits;
}

std::string NexusNumber(double value) {
  std::string out;
  AppendNexusNumber(out, value);
  return out;
}

std::string NexusTaxonLabel(const std::string& name) {
  std::string label = name;
  // An empty name is quoted too, giving '' instead of a missing token.
  bool quote = label.empty();
  for (char& c : label) {
    // A blank alone does not force quotes: "Homo sapiens" becomes Homo_sapiens, while "John's
    // frog" becomes 'John''s_frog'.
    if (c == ' ') c = '_';
    else if (std::strchr("()[]{}/\\,;:=*'\"`+-<>\t\r\n", c) != nullptr) quote = true;
  }
  if (!quote) return label;
  std::string q = "'";
  for (char c : label) q += c == '\'' ? std::string("''") : std::string(1, c);
  return q + "'";
}

void TNexusTimetreeWriter::SetDivTimeData(const std::vector<std::string>& names, TRelTimeTreeNode* root,
                                          const TRelTimeTreeNodeArray& nodes, int noOfTaxa, double timeFactor) {
  FTaxaNames = names;
  FRoot = root;
  FNodes = &nodes;
  FNoOfTaxa = noOfTaxa;
  TimeFactor = timeFactor;
  HasDivTimes = true;
}

void TNexusTimetreeWriter::SetRelTimeData(const std::vector<std::string>& names, TRelTimeTreeNode* root,
                                          const TRelTimeTreeNodeArray& nodes, int noOfTaxa) {
  SetDivTimeData(names, root, nodes, noOfTaxa, 1.0);
  // Must follow the call above, which sets the flag to true. The factor 1.0 leaves branch lengths
  // in relative time.
  HasDivTimes = false;
}

void TNexusTimetreeWriter::SetNodeValueCallbacks(TNodeValueFunc divTime, TNodeValueFunc lowerBound,
                                                 TNodeValueFunc upperBound) {
  DivTimeFunc = std::move(divTime);
  LowerBoundFunc = std::move(lowerBound);
  UpperBoundFunc = std::move(upperBound);
}

// Leaves get only rate and branch_length. The branch_length here is the node's own value, not
// scaled by TimeFactor, unlike the length AppendBranchLength writes after the colon.
void TNexusTimetreeWriter::AppendNodeComment(std::string& Text, const TRelTimeTreeNode& x) const {
  Text += "[&rate=";
  AppendNexusNumber(Text, x.rate());
  Text += ",branch_length=";
  AppendNexusNumber(Text, x.blen());
  if (!x.IsLeaf()) {
    Text += ",reltime=";
    AppendNexusNumber(Text, x.height());
    if (ExportRelTimeStdErr) {
      Text += ",reltime_stderr=";
      AppendNexusNumber(Text, std::sqrt(x.Vh()));
    }
    if (HasDivTimes && DivTimeFunc) {
      Text += ",divtime=";
      AppendNexusNumber(Text, DivTimeFunc(x.NodeId));
    }
    // Both bounds are needed for an interval; with only one callback set it is left out.
    if (LowerBoundFunc && UpperBoundFunc) {
      Text += HasDivTimes ? ",divtime_95%_CI={" : ",reltime_95%_CI={";
      AppendNexusNumber(Text, LowerBoundFunc(x.NodeId));
      Text += ',';
      AppendNexusNumber(Text, UpperBoundFunc(x.NodeId));
      Text += '}';
    }
    // nearbyint rounds a half to the even neighbour
    if (ExportDataCoverage)
      Text += ",data_coverage=" + std::to_string(static_cast<long long>(std::nearbyint(x.DataCoverage() * 100))) + "%";
  }
  Text += ']';
}

void TNexusTimetreeWriter::AppendBranchLength(std::string& Text, const TRelTimeTreeNode& child) const {
  // A leaf's own height: 0 for contemporaneous leaves, its sample's age in tip-dated trees (where
  // counting it as 0 would lengthen every leaf branch by that age).
  double diff = child.anc->height() - child.height();
  // Rounding noise between equal heights would otherwise appear as a tiny, possibly negative,
  // length.
  if (std::fabs(diff) <= 1e-12) diff = 0;
  // The factor's sign is dropped: heights 0.5 and 0.2 with a factor of -100 give 30.
  AppendNexusNumber(Text, std::fabs(TimeFactor) * diff);
}

// Without recursion, so a caterpillar of any depth is written: each internal node is visited
// before its first child, between the children and after the second.
void TNexusTimetreeWriter::AppendTreeText(std::string& text) const {
  if (FNodes) text.reserve(text.size() + FNodes->size() * 160);
  std::vector<std::pair<const TRelTimeTreeNode*, int>> stack{{FRoot, 0}};
  while (!stack.empty()) {
    auto& [node, step] = stack.back();
    // Copied because pop_back and emplace_back below can invalidate the references into the stack.
    const TRelTimeTreeNode* x = node;
    if (x->IsLeaf() || step == 2) {
      // NodeId + 1 is the leaf's key in the Translate table, so names[i] must belong to the leaf
      // with NodeId i.
      if (x->IsLeaf()) text += std::to_string(x->NodeId + 1);
      else text += ')';
      stack.pop_back();
      if (x != FRoot) {
        AppendNodeComment(text, *x);
        text += ':';
        AppendBranchLength(text, *x);
      }
      continue;
    }
    text += step == 0 ? '(' : ',';
    const TRelTimeTreeNode* next = step == 0 ? x->des1 : x->des2;
    // Has to come before emplace_back, which may move the stack and leave step dangling.
    ++step;
    stack.emplace_back(next, 0);
  }
}

std::vector<std::string> TNexusTimetreeWriter::BuildNexusStrings() {
  if (!FRoot) throw EOrvaError("There is no timetree to export.");
  std::vector<std::string> labels;
  labels.reserve(FTaxaNames.size());
  for (const std::string& name : FTaxaNames) labels.push_back(NexusTaxonLabel(name));
  std::vector<std::string> lines{"#NEXUS", "", "Begin Taxa;", "\tDimensions ntax=" + std::to_string(FNoOfTaxa) + ";",
                                 "\tTaxLabels"};
  lines.reserve(2 * labels.size() + 16);
  for (const std::string& label : labels) lines.push_back("\t\t" + label);
  lines.insert(lines.end(), {"\t\t;", "End;", "", "Begin Trees;", "\tTranslate"});
  for (std::size_t i = 0; i < labels.size(); ++i)
    lines.push_back("\t\t" + std::to_string(i + 1) + " " + labels[i] + (i + 1 < labels.size() ? "," : ""));
  lines.push_back("\t\t;");
  std::string tree = "tree TREE1 = [&R] ";
  AppendTreeText(tree);
  tree += ';';
  lines.push_back(std::move(tree));
  lines.push_back("End;");
  return lines;
}

void InstallNexusTimetreeWriter() {
  // Each call of the factory gives a fresh writer, so no settings carry over between exports.
  SetNexusWriterFactory([] { return std::make_unique<TNexusTimetreeWriter>(); });
}

}  // namespace orva
