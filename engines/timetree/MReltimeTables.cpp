// What leaves the relative-time computer as text: the three node tables, the Newick and NEXUS
// texts of the timetree, and the relative interval bounds drawn as error bars.
#include <algorithm>
#include <cmath>

#include "core/EOrvaError.h"
#include "core/MNumberAppend.h"
#include "core/MNumberFormat.h"
#include "core/MStringUtils.h"
#include "core/OrvaConsts.h"
#include "engines/timetree/MReltimeComputer.h"
#include "engines/timetree/MReltimeExport.h"
#include "engines/timetree/MTimetreeNexus.h"
#include "tree/MCalibrationData.h"
#include "tree/MTreeData.h"

namespace orva {

namespace {

using reltime::kEpsilon;

// The function-local static is built on the first call, so a factory can be registered during
// static initialisation of another source file. It starts empty and is returned by reference,
// which lets SetNexusWriterFactory swap it in place.
TNexusWriterFactory& NexusFactory() {
  static TNexusWriterFactory factory;
  return factory;
}

// Width of the label column: the longest name plus 3, within 15..100.
int LabelWidth(const std::vector<std::string>& names, const std::vector<std::string>* labels) {
  std::size_t w = 0;
  for (const std::string& s : names) w = std::max(w, TextWidth(s));
  if (labels != nullptr)
    for (const std::string& s : *labels) w = std::max(w, TextWidth(s));
  // The limits are tested on the raw width and the 3 is added only between them: a longest name of
  // 14 gives 15, one of 20 gives 23.
  if (w > 100) return 100;
  if (w < 15) return 15;
  return static_cast<int>(w) + 3;
}

// K counts internal nodes from 0, so callers pass the node index less the number of taxa. No list,
// an index outside it and an empty label all give "-", which keeps the label cell filled.
std::string LabelOf(const std::vector<std::string>* labels, int k) {
  if (labels == nullptr || k < 0 || k >= static_cast<int>(labels->size()) ||
      (*labels)[static_cast<std::size_t>(k)].empty())
    return "-";
  return (*labels)[static_cast<std::size_t>(k)];
}

// A taxon past the end of the list gets an empty name. Only the upper end is tested, so i must not
// be negative.
std::string NameOf(const std::vector<std::string>& names, int i) {
  return i < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(i)] : std::string();
}

// One table row: cells each followed by a tab, the optional coverage cell last without one.
// The cells are appended into one buffer per thread, reused row after row (a 2,000-taxon table
// has tens of thousands of cells); each finished row is one string of its own size. One row is
// built at a time.
class TRow {
 public:
  // The row writes straight into the thread's buffer, so making a second TRow on the same thread
  // wipes the text of the first. Finish one row before starting the next.
  explicit TRow(std::string_view label) : FText(Buffer()) {
    FText.assign(label);
    FText += '\t';
  }
  TRow& Text(std::string_view s, int width) {
    AppendAligned(FText, s, width);
    return Tab();
  }
  TRow& Int(int v, int width) { return Text(FormatInt(v), width); }
  TRow& Fixed(double v, int width = 16) {
    AppendFixed(FText, v, 6, width);
    return Tab();
  }
  TRow& Dash(int width = 16) { return Text("-", width); }
  // V where Shown, else "-".
  TRow& FixedOr(bool shown, double v, int width = 16) { return shown ? Fixed(v, width) : Dash(width); }
  // FormatDoubleSafe, trimmed and right-aligned: small values stay visible, NaN raises.
  TRow& Safe(double v, int decimals) { return Text(Trim(FormatDoubleSafe(decimals, 16, false, v)), 16); }
  // With coverage the cell closes the row and trim is ignored. Without it, trim takes off the tab
  // left by the last cell, and a false trim leaves that tab in place.
  std::string Finish(bool coverage, std::string_view coverageCell, bool trim) {
    if (coverage) {
      FText += coverageCell;
    } else if (trim) {
      // TrimRight in place: blanks and control characters off the end.
      while (!FText.empty() && static_cast<unsigned char>(FText.back()) <= ' ') FText.pop_back();
    }
    // Returns a copy, so the buffer keeps its capacity for the next row and the result survives
    // it.
    return std::string(FText);
  }

 private:
  // One buffer per thread lets tables be written on several threads at once without a lock.
  static std::string& Buffer() {
    static thread_local std::string buffer;
    return buffer;
  }
  TRow& Tab() {
    FText += '\t';
    return *this;
  }
  // A reference, not a string: a copied or returned TRow goes on writing to the same buffer.
  std::string& FText;
};

// The label and the three id cells of a node's row ("-" for a leaf's children).
TRow NodeRow(const TRelTimeTreeNode& node, const std::string& label, int width) {
  TRow row(FitStrToWidth(label, width));
  // Ids are shown from 1 while NodeId counts from 0, so node 0 is printed as 1; the child ids are
  // shifted the same way.
  row.Int(node.NodeId + 1, 6);
  if (node.IsLeaf())
    row.Dash(6).Dash(6);
  else
    row.Int(node.des1->NodeId + 1, 6).Int(node.des2->NodeId + 1, 6);
  // Returning by value is sound because FText refers to the thread's buffer, not to anything local
  // to this function.
  return row;
}

// The height before calibration, "-" where there is none; Safe writes it as the tip-dated table.
void OrigHeightCell(TRow& row, const std::vector<double>& heights, int i, bool safe) {
  // Heights are indexed by node, leaves included, so i is the full node index and not the internal
  // one that LabelOf takes.
  if (i >= static_cast<int>(heights.size()))
    row.Dash();
  else if (safe)
    row.Safe(heights[static_cast<std::size_t>(i)], 7);
  else
    row.Fixed(heights[static_cast<std::size_t>(i)]);
}

// The header of the calibrated and tip-dated tables up to their time columns.
TRow DatedHeader(int width, bool orig, bool dev) {
  // The order here fixes the order in which the calibrated and tip-dated writers must add their
  // cells. The flags orig and dev must match the conditions those writers use for their rows, or
  // the columns shift.
  TRow row(FitStrToWidth("NodeLabel", width));
  row.Text("NodeId", 6).Text("Des1", 6).Text("Des2", 6);
  if (orig) row.Text("Orig_RelTime", 16);
  row.Text("RelTime", 16).Text("StdErr(RelTime)", 16);
  if (dev) row.Text("BLen", 16);
  row.Text("Rate", 16).Text("DivTime", 16).Text("CI_Lower", 16).Text("CI_Upper", 16);
  return row;
}

// Coverage is held as a fraction, so 0.875 becomes 87.50 and the percent sign follows the padded
// number.
std::string CoverageCell(const TRelTimeTreeNode& node) {
  return FormatFixed(100 * node.DataCoverage(), 2, 13) + "%";
}

// Newick quotes a label in single quotes and doubles a quote inside it: A'b becomes 'A''b'.
// Blanks, commas and brackets in a name then cannot be read as tree syntax.
std::string QuotedName(const std::string& name) {
  std::string s = "'";
  for (const char c : name) {
    s += c;
    if (c == '\'') s += '\'';
  }
  return s + "'";
}

}  // namespace

// After the swap the parameter holds the former factory, which is returned so that a caller can
// put it back later. Passing an empty factory makes NewNexusWriter throw.
TNexusWriterFactory SetNexusWriterFactory(TNexusWriterFactory factory) {
  std::swap(NexusFactory(), factory);
  return factory;
}

// Each call asks the factory for a writer, and the caller owns it.
std::unique_ptr<TNexusWriter> NewNexusWriter() {
  if (!NexusFactory()) throw EOrvaError("The NEXUS writer is not available.");
  return NexusFactory()();
}

// Numbers internal nodes first and leaves after them without a gap. With 5 taxa, nodes 5 to 8
// become 0 to 3 and leaves 0 to 4 become 4 to 8.
int TReltimeComputer::GetTableNodeId(int index) const {
  return index >= FNoOfOtus ? index - FNoOfOtus : FNoOfOtus + index - 1;
}

// Sets flag on each outgroup leaf and on its ancestors up to the root. The table writers call this
// first and then print dashes instead of time bounds for flagged internal nodes, so the flags must
// be fresh when the rows are built.
void TReltimeComputer::MarkOutgroupPaths() {
  for (TRelTimeTreeNode* node : FNodes) node->flag = false;
  for (int i = 0; i < FNoOfOtus; ++i) {
    TRelTimeTreeNode* node = FNodes[static_cast<std::size_t>(i)];
    if (!node->isOutgroup) continue;
    // A flagged node already has its whole path to the root flagged, so the climb stops there and
    // each node is set once, however many outgroup leaves there are.
    for (TRelTimeTreeNode* up = node; up != nullptr && !up->flag; up = up->anc) up->flag = true;
  }
}

// Builds a header, then leaf rows, then internal rows, taking the first FNoOfOtus entries of
// FNodes as the leaves. Whatever exportList held is dropped.
void TReltimeComputer::WriteRelTimeNodeTable(TNodeTable& exportList, const std::vector<std::string>& otuNames,
                                             const std::vector<std::string>* nodeLabels) {
  exportList.clear();
  MarkOutgroupPaths();
  const bool dev = IsDeveloper;
  const bool coverage = !FIsBLensOnly;
  const int w = LabelWidth(otuNames, nodeLabels);
  const int n = FNoOfOtus;
  exportList.reserve(FNodes.size() + 1);
  {
    // The block ends the header's row before the loops start rows of their own in the shared
    // buffer.
    TRow row(FitStrToWidth("NodeLabel", w));
    row.Text("NodeId", 6).Text("Des1", 6).Text("Des2", 6).Text("RelTime", 16).Text("CI_Lower", 16).Text("CI_Upper", 16);
    if (dev) row.Text("BLen", 16);
    row.Text("Rate", 16);
    exportList.push_back(row.Finish(coverage, AlignText("Data Coverage", 13), true));
  }
  for (int i = 0; i < n; ++i) {
    const TRelTimeTreeNode& node = *FNodes[static_cast<std::size_t>(i)];
    TRow row = NodeRow(node, NameOf(otuNames, i), w);
    // RelTime and its two bounds are not given for a leaf; the dashes keep the later cells under
    // their headings.
    row.Dash().Dash().Dash();
    if (dev) row.Fixed(node.blen());
    row.Fixed(node.rate());
    // Trim is false for leaf rows, so without the coverage column they end in a tab, unlike the
    // header and the internal rows.
    exportList.push_back(row.Finish(coverage, AlignText("-", 13), false));
  }
  for (int i = n; i < GetNumNodes(); ++i) {
    const TRelTimeTreeNode& node = *FNodes[static_cast<std::size_t>(i)];
    TRow row = NodeRow(node, LabelOf(nodeLabels, i - n), w);
    row.Fixed(node.height());
    // A node on an outgroup path keeps its relative height but shows no interval.
    if (node.flag)
      row.Dash().Dash();
    else
      row.Fixed(GetMinDivTime(i)).Fixed(GetMaxDivTime(i));
    if (dev) row.Fixed(node.blen());
    row.Fixed(node.rate());
    exportList.push_back(row.Finish(coverage, CoverageCell(node), true));
  }
  // The export builder gets the same names, nodes and labels as the table, so both describe one
  // result.
  FExportBuilder->InitRelTime(this, otuNames, FNodes, nodeLabels, FIsBLensOnly);
}

// Follows the plan of WriteRelTimeNodeTable with the calibrated columns added. MinTimes and
// maxTimes are indexed by node, leaves included, and 0 in them means that the node has no
// constraint on that side.
void TReltimeComputer::WriteCalibratedNodeTable(TNodeTable& exportList, const std::vector<std::string>& otuNames,
                                                const std::vector<std::string>* nodeLabels,
                                                const TDivTimesArray& minTimes, const TDivTimesArray& maxTimes) {
  exportList.clear();
  MarkOutgroupPaths();
  const bool dev = IsDeveloper;
  const bool coverage = !FIsBLensOnly;
  const int w = LabelWidth(otuNames, nodeLabels);
  const int n = FNoOfOtus;
  // The arrays may be shorter than the node list; a node past their end reads as 0 and so as
  // unconstrained.
  const auto at = [](const TDivTimesArray& a, int i) {
    return i < static_cast<int>(a.size()) ? a[static_cast<std::size_t>(i)] : 0.0;
  };
  exportList.reserve(FNodes.size() + 1);
  {
    TRow row = DatedHeader(w, dev, dev);
    row.Text("CI_Lower_No_Constraint", 23).Text("CI_Upper_No_Constraint", 23).Text("MinTime", 16).Text("MaxTime", 16);
    exportList.push_back(row.Finish(coverage, AlignText("Data Coverage", 13), true));
  }
  for (int i = 0; i < n; ++i) {
    const TRelTimeTreeNode& node = *FNodes[static_cast<std::size_t>(i)];
    TRow row = NodeRow(node, NameOf(otuNames, i), w);
    // In this table the Orig_RelTime column depends on dev alone, so a leaf needs its dash even
    // when FOrigHeights is empty.
    if (dev) row.Dash();
    row.Dash().Dash();
    if (dev) row.Fixed(node.blen());
    // The seven dashes after the rate stand for DivTime, its two bounds, the two unconstrained
    // bounds and the two constraint times. The 23s match the wider headings.
    row.Fixed(node.rate()).Dash().Dash().Dash().Dash(23).Dash(23).Dash().Dash();
    exportList.push_back(row.Finish(coverage, AlignText("-", 13), false));
  }
  for (int i = n; i < GetNumNodes(); ++i) {
    const TRelTimeTreeNode& node = *FNodes[static_cast<std::size_t>(i)];
    TRow row = NodeRow(node, LabelOf(nodeLabels, i - n), w);
    if (dev) OrigHeightCell(row, FOrigHeights, i, false);
    // Vh is a variance, so its square root is what goes under StdErr(RelTime).
    row.Fixed(node.height()).Fixed(std::sqrt(node.Vh()));
    if (dev) row.Fixed(node.blen());
    row.Fixed(node.rate());
    if (node.flag) {
      // The same seven cells as in a leaf row: a flagged node has no absolute times to show.
      row.Dash().Dash().Dash().Dash(23).Dash(23).Dash().Dash();
    } else {
      const double lo = at(minTimes, i);
      const double hi = at(maxTimes, i);
      row.Fixed(GetDivTime(i)).Fixed(GetMinDivTime(i)).Fixed(GetMaxDivTime(i));
      // The unconstrained bounds appear only on a side that has a constraint, where they can
      // differ from the bounds before them. FixedOr takes its value as an ordinary argument, so
      // both getters run even when a dash is printed.
      row.FixedOr(lo > kEpsilon, GetMinDivTimeNoConstraint(i), 23).FixedOr(hi > kEpsilon, GetMaxDivTimeNoConstraint(i), 23);
      row.FixedOr(lo > kEpsilon, lo).FixedOr(hi > kEpsilon, hi);
    }
    exportList.push_back(row.Finish(coverage, CoverageCell(node), true));
  }
  FExportBuilder->InitCalibrated(this, otuNames, FNodes, nodeLabels, FIsBLensOnly, minTimes, maxTimes);
}

// Lays out the tip-dated table. Most numbers go through Safe instead of Fixed, so short times and
// low rates do not round away to zeros, and a NaN raises instead of being printed.
void TReltimeComputer::WriteSampleTimesNodeTable(TNodeTable& exportList, const std::vector<std::string>& otuNames,
                                                 const TDivTimesArray& sampleTimes,
                                                 const std::vector<std::string>* nodeLabels) {
  exportList.clear();
  MarkOutgroupPaths();
  const bool dev = IsDeveloper;
  // Here the original height column is left out as a whole when there are no such heights. Header,
  // leaf rows and internal rows all test orig, which keeps them aligned.
  const bool orig = dev && !FOrigHeights.empty();
  const bool coverage = !FIsBLensOnly;
  // Only taxon names set the width in this table; internal labels do not widen the column.
  const int w = LabelWidth(otuNames, nullptr);
  const int n = FNoOfOtus;
  exportList.reserve(FNodes.size() + 1);
  {
    TRow row = DatedHeader(w, orig, dev);
    row.Text("Sample_Time", 16);
    exportList.push_back(row.Finish(coverage, AlignText("Data Coverage", 13), false));
  }
  for (int i = 0; i < n; ++i) {
    const TRelTimeTreeNode& node = *FNodes[static_cast<std::size_t>(i)];
    TRow row = NodeRow(node, NameOf(otuNames, i), w);
    if (orig) row.Dash();
    // A leaf has a height of its own only when the tips are dated; otherwise the RelTime cell is a
    // dash.
    if (FIsSampleTimes)
      row.Safe(node.height(), 7);
    else
      row.Dash();
    row.Dash();
    if (dev) row.Safe(node.blen(), 7);
    row.Safe(node.rate(), 7).Dash().Dash().Dash();
    // The caller's list wins, and a leaf past its end falls back on the time stored in its node. A
    // time of kEpsilon or less is shown as a dash.
    const double t = i < static_cast<int>(sampleTimes.size()) ? sampleTimes[static_cast<std::size_t>(i)] : node.sampleTime;
    if (t > kEpsilon)
      row.Safe(t, 6);
    else
      row.Dash();
    exportList.push_back(row.Finish(coverage, AlignText("-", 13), false));
  }
  for (int i = n; i < GetNumNodes(); ++i) {
    const TRelTimeTreeNode& node = *FNodes[static_cast<std::size_t>(i)];
    TRow row = NodeRow(node, LabelOf(nodeLabels, i - n), w);
    if (orig) OrigHeightCell(row, FOrigHeights, i, true);
    // A negative Vh would make the square root NaN, on which Safe raises before the row is stored.
    row.Safe(node.height(), 7).Safe(std::sqrt(node.Vh()), 7);
    if (dev) row.Safe(node.blen(), 7);
    row.Safe(node.rate(), 7);
    // With dated tips the four cells are DivTime, its two bounds and Sample_Time. The last is a
    // dash for internal nodes, because only leaves are sampled; a flagged node has dashes in all
    // four.
    if (FIsSampleTimes) {
      if (node.flag)
        row.Dash().Dash().Dash().Dash();
      else
        row.Safe(GetDivTime(i), 7).Safe(GetMinDivTime(i), 6).Safe(GetMaxDivTime(i), 6).Dash();
    }
    exportList.push_back(row.Finish(coverage, CoverageCell(node), false));
  }
  FExportBuilder->InitSampleTimes(this, otuNames, FNodes, nodeLabels, FIsBLensOnly, sampleTimes);
}

void TReltimeComputer::RebuildExports(const std::vector<std::string>& otuNames,
                                      const std::vector<std::string>* nodeLabels) {
  // Sets up the export builder from the computer's stored state without writing a table. Dated
  // tips are tested first, so they win over stored calibration times. Either a filled FMinTimes or
  // a filled FUserMinTimes selects the calibrated form, which is given the user's own times.
  if (FIsSampleTimes)
    FExportBuilder->InitSampleTimes(this, otuNames, FNodes, nodeLabels, FIsBLensOnly, FSampleTimes);
  else if (!FMinTimes.empty() || !FUserMinTimes.empty())
    FExportBuilder->InitCalibrated(this, otuNames, FNodes, nodeLabels, FIsBLensOnly, FUserMinTimes, FUserMaxTimes);
  else
    FExportBuilder->InitRelTime(this, otuNames, FNodes, nodeLabels, FIsBLensOnly);
}

std::unique_ptr<TTreeData> TReltimeComputer::ComputeRelTimeBLensWithTable(const TTreeData& treeData,
                                                                          TNodeTable& exportList, double maxRateRatio,
                                                                          const std::vector<std::string>* nodeLabels,
                                                                          const std::vector<std::string>& otuNames) {
  // A standard exception from the pass or the table comes out as EOrvaError with the same text, so
  // callers need one handler. No tree is returned then, and exportList may hold only part of a
  // table.
  try {
    auto result = RelativePass(treeData, maxRateRatio);
    WriteRelTimeNodeTable(exportList, otuNames, nodeLabels);
    return result;
  } catch (const std::exception& e) {
    throw EOrvaError(e.what());
  }
}

std::vector<std::string> TReltimeComputer::GetNexusExport(const std::vector<std::string>& otuNames, bool useDivTimes,
                                                          bool exportDataCoverage) {
  if (FRoot == nullptr) throw EOrvaError("There is no timetree to export.");
  std::unique_ptr<TNexusWriter> writer = NewNexusWriter();
  // Only the form with divergence times needs FTimeFactor, which scales relative heights to
  // absolute time.
  if (useDivTimes)
    writer->SetDivTimeData(otuNames, FRoot, FNodes, FNoOfOtus, FTimeFactor);
  else
    writer->SetRelTimeData(otuNames, FRoot, FNodes, FNoOfOtus);
  // The callbacks hold a pointer to this computer and read its times when called. That is sound
  // here because the writer is local and is gone before the function returns.
  writer->SetNodeValueCallbacks([this](int i) { return GetDivTime(i); }, [this](int i) { return GetMinDivTime(i); },
                                [this](int i) { return GetMaxDivTime(i); });
  writer->SetExportRelTimeStdErr(false);
  writer->SetExportDataCoverage(exportDataCoverage);
  return writer->BuildNexusStrings();
}

std::string TReltimeComputer::GetNewickString(const std::vector<std::string>& otuNames, bool useDivTimes) const {
  if (FRoot == nullptr) throw EOrvaError("There is no timetree to write.");
  // The absolute value keeps a negative time factor from turning the branch lengths negative.
  // Relative trees are written at scale 1.
  const double s = useDivTimes ? std::fabs(FTimeFactor) : 1.0;
  const auto len = [s](const TRelTimeTreeNode* child) {
    // Lengths come from the difference of node heights, not from the stored branch lengths, so
    // they add up to the heights along each path.
    double x = child->anc->height() - child->height();
    // For an internal child a difference within kEpsilon, of either sign, is written as exactly 0,
    // so rounding leaves no tiny negative length. Leaves keep their value.
    if (!child->IsLeaf() && std::fabs(x) <= kEpsilon) x = 0;
    return Trim(FormatDoubleSafe(7, 16, false, s * x));
  };
  // Iterative, so trees of any depth are written: each internal node is visited three times
  // (before its first child, between the children, after the second).
  std::string text;
  text.reserve(FNodes.size() * 24);
  // Each entry is a node and the step it has reached. For a root over the pair A, B and the leaf C
  // the text grows as ( ( 'A' :len , 'B' :len ) :len , 'C' :len ) and the final semicolon.
  std::vector<std::pair<const TRelTimeTreeNode*, int>> stack{{FRoot, 0}};
  while (!stack.empty()) {
    // This refers into the vector, and emplace_back may move its storage. Step is therefore
    // updated before the push, and neither name is used after it.
    auto& [node, step] = stack.back();
    if (node->IsLeaf()) {
      text += QuotedName(NameOf(otuNames, node->NodeId));
      stack.pop_back();
      continue;
    }
    if (step == 0) {
      text += '(';
      step = 1;
      stack.emplace_back(node->des1, 0);
    } else if (step == 1) {
      // The length follows the child's whole text, so it can be added only once the child has been
      // popped.
      text += ':' + len(node->des1) + ',';
      step = 2;
      stack.emplace_back(node->des2, 0);
    } else {
      text += ':' + len(node->des2) + ')';
      stack.pop_back();
    }
  }
  // The root has no parent and so gets no length.
  return text + ";";
}

// Upper end of the error bar in relative time. Take height 0.5, spread 0.1, FMaxTimeFactor 120 and
// FTimeFactor 100: a leaf or calibrated node with maxh 0.7 gives 0.6 * 1.2 = 0.72, cut to 0.7.
// Other nodes return maxh when it is set, else 0.6.
double TReltimeComputer::GetMaxRelTime(int index) const {
  const TRelTimeTreeNode& node = *FNodes.at(static_cast<std::size_t>(index));
  const double spread = FZValue * std::sqrt(node.Vh());
  // The scaled form divides by FTimeFactor, so a factor near zero turns it off and the function
  // falls back on maxh or the plain spread.
  const bool bounded = (node.IsLeaf() || node.calibrated) && std::fabs(FTimeFactor) >= kEpsilon;
  if (bounded && node.maxh() > kEpsilon)
    return std::min((node.height() + spread) * FMaxTimeFactor / FTimeFactor, node.maxh());
  return node.maxh() > kEpsilon ? node.maxh() : node.height() + spread;
}

// Mirror of GetMaxRelTime, with minh as a floor. Height 0.5, spread 0.1 and factors 80 and 100
// give 0.4 * 0.8 = 0.32, which a minh of 0.35 raises to 0.35. With no minh the plain difference is
// returned, and it is not held at zero.
double TReltimeComputer::GetMinRelTime(int index) const {
  // An index outside the node list, a negative one included, makes at() throw std::out_of_range.
  const TRelTimeTreeNode& node = *FNodes.at(static_cast<std::size_t>(index));
  const double spread = FZValue * std::sqrt(node.Vh());
  const bool bounded = (node.IsLeaf() || node.calibrated) && std::fabs(FTimeFactor) >= kEpsilon;
  if (bounded && node.minh() > kEpsilon)
    return std::max((node.height() - spread) * FMinTimeFactor / FTimeFactor, node.minh());
  return node.minh() > kEpsilon ? node.minh() : node.height() - spread;
}

}  // namespace orva
