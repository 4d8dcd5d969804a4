/*
 * Turns the states of a node provider into drawn letters, spreadsheet sheets and plain text lines,
 * and runs a chosen export from request to file or display. RunAncStateExport refuses unsuitable
 * combinations first, then lets one builder fill a workbook and saves it or converts it to text.
 * Builders queue cells with Add and AddBlank and commit them with WriteRow; merges and borders use
 * fixed 0-based row numbers, so adding or moving a heading row means changing these too. The text
 * of the most probable sequences and of the changes list is read back from the built sheet, while
 * the current-site text and the detailed text ask the provider directly.
 */
#include "dispatch/MAncStateExports.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "core/EOrvaError.h"
#include "core/MEnumNames.h"
#include "core/MNumberFormat.h"
#include "core/MResidueCodes.h"
#include "core/MStringUtils.h"
#include "core/spreadsheet/MExcelWrite.h"

namespace orva {

namespace {

// The writer keeps colours as $00BBGGRR.
constexpr std::uint32_t Bgr(std::uint32_t rgb) {
  // Swaps the outer bytes and leaves green in place: 0xE6301A becomes 0x1A30E6.
  return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}
constexpr std::uint32_t kYellow = Bgr(0xFFFF00), kRed = Bgr(0xFF0000), kLightCyan = Bgr(0xA0E6E2),
                        kBeige = Bgr(0xEBE5C3), kYellowGreen = Bgr(0xE8FF1A), kOrangeRed = Bgr(0xE6301A),
                        kLightBlue = Bgr(0x94BFFF), kLightOrange = Bgr(0xFFD494), kNearBlack = Bgr(0x141414),
                        kNearWhite = Bgr(0xFAFAFA), kGreen = Bgr(0x21FF21);
constexpr std::uint32_t kBlack = 0;
constexpr std::uint8_t kRotate90 = 90;
// Three bytes in UTF-8; ChangesListText replaces exactly that many.
constexpr const char* kArrow = "\xE2\x86\x92";

// Pads but never cuts, and counts bytes. A text that is already too long pushes the rest of its
// line to the right.
std::string PadRight(const std::string& s, std::size_t width) {
  return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

// The probability rounded to Decimals in its shortest decimal form ("0.5", "1").
std::string Shortest(double p, int decimals) {
  std::string s = FormatFixed(RoundToDecimals(p, decimals), decimals);
  // Zeros are stripped only after a decimal point, so a whole number such as "10" keeps its own.
  // With 2 decimals 0.5 goes from "0.50" to "0.5" and 1 from "1.00" to "1".
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  // A tiny negative value can round to minus zero, which would otherwise print its sign.
  return s == "-0" ? "0" : s;
}

std::uint32_t ProbColour(double p) {
  // Red is tested first because a value below the red limit is below the yellow one as well. The
  // legends spell the limits out as 0.5 and 0.9, so changing the constants means changing those
  // texts.
  if (p < kExportRedBelow) return kRed;
  if (p < kExportYellowBelow) return kYellow;
  return clNoColour;
}

// The most probable record; among equal highest the last listed.
const TAncStateRec* MostProbable(const TAncStateRecArray& probs) {
  // With A 0.4, C 0.4 and G 0.2 this gives C, while FirstMostProbable gives A. An empty list gives
  // null, so callers test for that before they use the result.
  const TAncStateRec* best = nullptr;
  for (const TAncStateRec& r : probs)
    if (!best || r.Prob >= best->Prob) best = &r;
  return best;
}

// The first listed among equal highest (the drawn state's rule: highest probability first).
const TAncStateRec* FirstMostProbable(const TAncStateRecArray& probs) {
  // Agrees with LikelihoodStateText, whose stable sort also puts the first listed of equal states
  // in front.
  const TAncStateRec* best = nullptr;
  for (const TAncStateRec& r : probs)
    if (!best || r.Prob > best->Prob) best = &r;
  return best;
}

// The root is skipped by comparison, not by ending the loop early, because a fitted tree may have
// it at any number.
std::vector<int> NodesButRoot(const IAncNodeStates& S) {
  std::vector<int> nodes;
  for (int i = 1; i <= 2 * S.NoOfOTUs() - 1; ++i)
    if (i != S.RootIndex()) nodes.push_back(i);
  return nodes;
}

std::vector<int> InternalButRoot(const IAncNodeStates& S) {
  std::vector<int> nodes;
  for (int i = S.NoOfOTUs() + 1; i <= 2 * S.NoOfOTUs() - 1; ++i)
    if (i != S.RootIndex()) nodes.push_back(i);
  return nodes;
}

// The state names in alphabetical order, from the first node and site that has any.
std::vector<std::string> StateNames(const IAncNodeStates& S) {
  // Only the first 8 sites of a node are tried, which bounds the search when a provider has no
  // states. Sorting fixes the column order whatever order the provider lists its states in.
  TAncStateRecArray probs;
  for (int node : NodesButRoot(S))
    for (int site = 1; site <= std::min(S.NoOfSites(), 8); ++site)
      if (S.StateProbs(node, site, probs) && !probs.empty()) {
        std::vector<std::string> names;
        for (const TAncStateRec& r : probs) names.push_back(r.Name);
        std::sort(names.begin(), names.end());
        return names;
      }
  return {};
}

void Report(const TExportProgress& progress, long long done, long long total) {
  // The product is taken in long long: 500 nodes by 100000 sites is 50 million cells, and 100
  // times that no longer fits 32 bits. A total of 0 reports nothing instead of dividing by it.
  if (progress && total > 0) progress(static_cast<int>(100 * done / total));
}

TRect Rect(int left, int top, int right, int bottom) { return {left, top, right, bottom}; }

// The probability cells of a state list (by name), 4 decimals; an empty coloured cell for 0.
void AddProbCells(TExcelWrite& W, const std::vector<std::string>& names, const TAncStateRecArray& probs,
                  std::uint32_t back) {
  for (const std::string& name : names) {
    // States are matched by name, so the record order does not matter, and a state missing from
    // the list counts as 0.
    double p = 0;
    for (const TAncStateRec& r : probs)
      if (r.Name == name) p = r.Prob;
    // Rounding comes before the zero test: 0.00004 leaves a blank cell, 0.00006 is written as
    // 0.0001.
    const double q = RoundToDecimals(p, 4);
    if (q == 0) W.AddBlank(back);
    else W.Add(q, back);
  }
}

// Row 1 title merged over the columns that follow, a header row, for likelihood a row of state
// names; returns the number of header rows.
int WriteStateHeader(TExcelWrite& W, const std::string& title, const std::vector<std::string>& first,
                     bool likelihood, bool nucleotide, const std::vector<std::string>& names) {
  // With three leading columns and four states there are 7 columns: the title spans 0 to 6 and
  // "Probability" spans 3 to 6. Parsimony has a single "State" column. The row numbers below
  // assume that the sheet is still empty.
  const int states = likelihood ? static_cast<int>(names.size()) : 1;
  const int cols = static_cast<int>(first.size()) + states;
  W.Add(title);
  W.WriteRow(0);
  W.MergeCells(Rect(0, 0, cols - 1, 0), 3, 1);
  W.BoldCells(Rect(0, 0, cols - 1, 0));
  for (const std::string& f : first) W.Add(f);
  W.Add(likelihood ? "Probability" : "State");
  W.WriteRow(0);
  const int first0 = static_cast<int>(first.size());
  if (likelihood && states > 1) W.MergeCells(Rect(first0, 1, first0 + states - 1, 1), 1, 1);
  int rows = 2;
  if (likelihood) {
    // Blanks under the leading columns bring the state names below the "Probability" heading.
    for (std::size_t k = 0; k < first.size(); ++k) W.AddBlank();
    // Only for nucleotides is T also U; in protein data T is threonine and keeps its letter.
    for (const std::string& n : names) W.Add(nucleotide && n == "T" ? std::string("T/U") : n);
    W.WriteRow(0);
    W.AlignCells(Rect(first0, 2, cols - 1, 2), 4, 5, 0);
    rows = 3;
  }
  W.AddBorders(Rect(0, rows - 1, cols - 1, rows - 1), kBlack, 3, 0);
  return rows;
}

}  // namespace

// ---- drawn states ----

std::string LikelihoodStateText(TAncDisplayMode Mode, bool Has, const TAncStateRecArray& Probs) {
  // asmNone is tested before missing data, so it draws nothing even where the other modes draw
  // "-".
  if (Mode == asmNone) return "";
  if (!Has || Probs.empty()) return "-";
  TAncStateRecArray sorted = Probs;
  // A stable sort keeps equal probabilities in the order listed, so a tie is drawn the same way
  // each time. The copy is needed because the caller's list is const.
  std::stable_sort(sorted.begin(), sorted.end(), [](const TAncStateRec& a, const TAncStateRec& b) { return a.Prob > b.Prob; });
  switch (Mode) {
    case asmShowAll: {
      std::string s;
      // Letters run from most to least probable. Were the minimum 0.05, C 0.2, A 0.7 and G 0.01
      // would give "AC".
      for (const TAncStateRec& r : sorted)
        if (r.Prob >= kShowAllMinProb) s += r.Name;
      return s;
    }
    case asmShowMost: return sorted.front().Name;
    // An ambiguous state gives empty text, not "-", so a caller can tell it from missing data, as
    // BuildChangesList does.
    case asmHideAmbiguous: return sorted.front().Prob >= kHideAmbiguousMinProb ? sorted.front().Name : std::string();
    default: return "";
  }
}

std::string ParsimonyStateText(TAncDisplayMode Mode, std::uint32_t Bits, bool Nucleotide) {
  // A parsimony set carries no probabilities, so there is no most probable state to show.
  if (Mode == asmNone || Mode == asmShowMost) return "";
  const char c = Nucleotide ? NucleotideBitsToChar(static_cast<std::uint8_t>(Bits)) : AminoAcidBitsToChar(Bits);
  const std::string letter(1, c);
  if (Mode == asmShowAll) return letter;
  // Two lists are needed because a letter can be ambiguous in one alphabet only: R means A or G in
  // nucleotide data but is arginine in proteins.
  const bool single = Nucleotide ? std::string("ACGTU").find(c) != std::string::npos
                                 : std::string("ACDEFGHIKLMNPQRSTVWY").find(c) != std::string::npos;
  return single ? letter : std::string();
}

// Taxa are labelled by name and internal nodes by their pair of children, as in "(3 . 8)".
std::string NodeLabel(const IAncNodeStates& S, int Node) {
  const std::string name = S.Name(Node);
  return name.empty() ? S.PairLabel(Node) : name;
}

// ---- export 1 ----

void BuildMostProbableSeqs(const IAncNodeStates& S, TExcelWrite& W, const TExportProgress& Progress) {
  const int sites = S.NoOfSites();
  const std::vector<int> nodes = NodesButRoot(S);
  const int block = kSitesPerExportBlock;
  W.Add("Sites with Maximum Probability < 0.9 for any state are shown in yellow", kYellow);
  W.AddBlank(kLightCyan);
  W.WriteRow(0);
  W.MergeCells(Rect(1, 0, block, 0), 5, 5);
  // This cell is left pending on purpose: it becomes the first cell of the row that holds the
  // first block's site numbers.
  W.Add("Sites with Maximum Probability < 0.5 for any state are shown in red", kRed);
  TAncStateRecArray probs;
  const long long total = static_cast<long long>(sites) * static_cast<long long>(nodes.size());
  long long done = 0;
  // Long alignments are cut into blocks placed one below another. With blocks of 100, 250 sites
  // give 1-100, 101-200 and 201-250, and the node labels are repeated in each block.
  for (int from = 1; from <= sites; from += block) {
    const int to = std::min(sites, from + block - 1);
    // Later blocks need a blank where the first has the red legend, or their site numbers would
    // stand one column too far left.
    if (from > 1) W.AddBlank();
    for (int site = from; site <= to; ++site) W.Add(site, kLightCyan, clNoColour, kRotate90);
    W.WriteRow(0);
    for (int node : nodes) {
      W.Add(std::to_string(node) + ". " + NodeLabel(S, node));
      for (int site = from; site <= to; ++site) {
        if (!S.StateProbs(node, site, probs) || probs.empty()) {
          W.Add("-");
          continue;
        }
        const TAncStateRec* best = FirstMostProbable(probs);
        // One character per site, with "?" for a state without a name, so that
        // MostProbableSeqsText can join the cells into a sequence.
        W.Add(best->Name.empty() ? std::string("?") : best->Name.substr(0, 1), ProbColour(best->Prob));
      }
      W.WriteRow(0);
      done += to - from + 1;
      Report(Progress, done, total);
    }
    // The blank row separates the blocks and becomes an empty line in the text form.
    W.AddBlank();
    W.WriteRow(0);
  }
  const int last = W.GetNextRow(0) - 2;
  if (last >= 2) W.AddBorders(Rect(0, 2, 0, last), kBlack, 1, 0);
  W.AddBorders(Rect(0, 1, block - 1, 1), kBlack, 3, 0);
}

std::vector<std::string> MostProbableSeqsText(const IAncNodeStates& S, const TExcelWrite& W) {
  std::size_t longest = 0;
  // The width comes from the node labels alone; the long legend line would otherwise push the
  // sequences far to the right.
  for (int node : NodesButRoot(S)) longest = std::max(longest, (std::to_string(node) + ". " + NodeLabel(S, node)).size());
  std::vector<std::string> out;
  for (const std::string& line : W.GetCsvLines()) {
    // The first cell is the label and the others are joined without commas. With a longest label
    // of 8, "3. Human,A,C,-,G" becomes "3. Human:" padded to 11 and then "AC-G".
    const std::size_t comma = line.find(',');
    const std::string head = line.substr(0, comma);
    std::string rest = comma == std::string::npos ? std::string() : line.substr(comma + 1);
    rest.erase(std::remove(rest.begin(), rest.end(), ','), rest.end());
    if (rest.empty()) out.emplace_back();
    else out.push_back(PadRight(head + ":", longest + 3) + rest);
  }
  return out;
}

// ---- export 2 ----

void BuildCurrentSiteSheet(const IAncNodeStates& S, int Site, TExcelWrite& W, const TExportProgress& Progress) {
  const bool lik = S.IsLikelihood();
  const std::vector<std::string> names = lik ? StateNames(S) : std::vector<std::string>();
  const int header = WriteStateHeader(W, "Inferred Ancestral Sequences at Site " + std::to_string(Site),
                                      {"Parent Node", "Descendent 1", "Descendent 2"}, lik, S.IsNucleotide(), names);
  const std::vector<int> nodes = InternalButRoot(S);
  auto child = [&S](int d) {
    // A taxon is shown by name; an internal child is a numeric cell that matches the "Parent Node"
    // column of its own row.
    const std::string n = S.Name(d);
    return n.empty() ? TCellValue(d) : TCellValue(n);
  };
  TAncStateRecArray probs;
  int k = 0;
  for (int node : nodes) {
    // Shading follows the node number, not the row position, so skipping the root can leave two
    // neighbouring rows alike.
    const std::uint32_t back = node % 2 == 1 ? kBeige : clNoColour;
    W.Add(node, back);
    W.Add(child(S.Des1(node)), back);
    W.Add(child(S.Des2(node)), back);
    if (lik) {
      // Cleared so that a node without states gets blank cells and not the values of the row
      // before.
      if (!S.StateProbs(node, Site, probs)) probs.clear();
      AddProbCells(W, names, probs, back);
    } else {
      const std::string text = S.ModeText(node, Site);
      if (text.empty()) W.AddBlank(back);
      else W.Add(text, back);
    }
    W.WriteRow(0);
    Report(Progress, ++k, static_cast<long long>(nodes.size()));
  }
  const int last = W.GetNextRow(0) - 2;
  W.AlignCells(Rect(0, 0, 2, header - 1), 1, 5, 0);
  // With two taxa the only internal node is the root, so there may be no data rows to align.
  if (last >= header) {
    W.AlignCells(Rect(0, header, 0, last), 1, 5, 0);
    W.AlignCells(Rect(1, header, 2, last), 3, 5, 0);
  }
}

std::vector<std::string> CurrentSiteText(const IAncNodeStates& S, int Site) {
  const bool lik = S.IsLikelihood();
  const std::vector<std::string> names = lik ? StateNames(S) : std::vector<std::string>();
  const std::vector<int> nodes = InternalButRoot(S);
  const int n = S.NoOfOTUs();
  // 8 is the length of "Node No."; the extra 1 keeps a space before the next column.
  const std::size_t w1 = std::max<std::size_t>(std::to_string(2 * n - 1).size(), 8) + 1;
  std::size_t longest = 0;
  for (int node = 1; node <= 2 * n - 1; ++node)
    if (node != S.RootIndex()) longest = std::max(longest, NodeLabel(S, node).size());
  const std::size_t w2 = longest + 1;
  std::vector<std::string> out{"Inferred Ancestral Sequences at Site " + std::to_string(Site)};
  std::string head = PadRight("Node No.", w1) + PadRight("OTU", w2);
  if (lik)
    for (const std::string& name : names) head += PadRight(" " + name, 7);
  else
    head += " State";
  out.push_back(head);
  TAncStateRecArray probs;
  for (int node : nodes) {
    std::string line = PadRight(std::to_string(node), w1) + PadRight(NodeLabel(S, node), w2);
    // A named node gets its label only; states are printed for nodes without a name.
    if (S.Name(node).empty()) {
      if (lik) {
        if (!S.StateProbs(node, Site, probs)) probs.clear();
        for (const std::string& name : names) {
          double p = 0;
          for (const TAncStateRec& r : probs)
            if (r.Name == name) p = r.Prob;
          std::string cell;
          // Doubt is marked by brackets because plain text has no colours: round for the red
          // range, square for the yellow one. The limits are tested on the unrounded value, so
          // 0.4999 prints as "(0.5)".
          if (p < kSiteTextMinProb) cell = "";
          else if (p < kExportRedBelow) cell = " (" + Shortest(p, 2) + ")";
          else if (p < kExportYellowBelow) cell = " [" + Shortest(p, 2) + "]";
          else cell = " " + Shortest(p, 2);
          // 7 is the width of the longest cell, a space and a bracketed value such as "[0.75]";
          // the heading pads its state names to the same width.
          line += PadRight(cell, 7);
        }
      } else {
        line += " " + S.ModeText(node, Site);
      }
    }
    out.push_back(line);
  }
  return out;
}

// ---- export 4 ----

void BuildChangesList(const IAncNodeStates& S, TExcelWrite& W, const TExportProgress& Progress) {
  const int n = S.NoOfOTUs();
  const int root = S.RootIndex();
  // A column stands for the branch from a parent to a node. Branches that start at the root are
  // left out, as the likelihood providers give no states there: 5 taxa have 9 nodes, less the root
  // and its two children, so 6 columns.
  std::vector<int> cols;
  for (int node : NodesButRoot(S))
    if (S.Parent(node) != root) cols.push_back(node);
  const int ncols = static_cast<int>(cols.size());
  W.Add("Probability of inference < 0.9 (90%)", kYellowGreen);
  W.WriteRow(0);
  W.MergeCells(Rect(0, 0, 4, 0), 5, 5);
  W.Add("Probability of inference < 0.5 (50%)", kOrangeRed);
  W.WriteRow(0);
  W.MergeCells(Rect(0, 1, 4, 1), 5, 5);
  W.AddBlank();
  W.Add("Taxa", kLightOrange);
  W.WriteRow(0);
  // The merge ends at column 28 at the latest. For 5 taxa it is min(7, 30) - 2 = 5; for 3 taxa it
  // is 1, a single cell with nothing to merge.
  const int taxaEnd = std::min(2 * n - 3, 30) - 2;
  if (taxaEnd > 1) W.MergeCells(Rect(1, 2, taxaEnd, 2), 1, 5);
  // Read from the bottom up, the next three rows give parent, arrow and child for a column, with
  // the child named if it is a taxon.
  W.AddBlank();
  for (int c : cols) {
    const std::string name = S.Name(c);
    if (name.empty()) W.Add(c, kLightOrange, clNoColour, kRotate90);
    else W.Add(name, kLightOrange, clNoColour, kRotate90);
  }
  W.WriteRow(0);
  W.AddBlank();
  for (int k = 0; k < ncols; ++k) W.Add(kArrow, kLightOrange, clNoColour, kRotate90);
  W.WriteRow(0);
  W.AddBlank();
  for (int c : cols) W.Add(S.Parent(c), kLightOrange, clNoColour, kRotate90);
  W.WriteRow(0);
  W.Add("Site", kLightBlue);
  for (int k = 0; k < ncols; ++k) W.AddBlank(kLightOrange);
  W.WriteRow(0);
  const bool lik = S.IsLikelihood();
  TAncStateRecArray probs;
  for (int site = 1; site <= S.NoOfSites(); ++site) {
    bool changed = false;
    // A site's row is collected first and written only if some branch changed; otherwise it is
    // dropped. Sheet rows therefore do not match site numbers, and the first cell has to carry the
    // site.
    W.ResetRow();
    W.Add(site, kLightBlue);
    for (int c : cols) {
      std::string mine, theirs;
      std::uint32_t back = kNearWhite;
      if (lik) {
        // Kept in a variable because probs is reused for the parent below.
        const bool has = S.StateProbs(c, site, probs) && !probs.empty();
        mine = S.ModeText(c, site);
        // Empty text for a node that has probabilities means an ambiguous state and becomes "?"; a
        // node without any becomes "-". A parent A over an ambiguous child thus counts as a
        // change, while two missing states do not.
        if (mine.empty() || mine == "-") mine = has ? "?" : "-";
        const int parent = S.Parent(c);
        if (S.StateProbs(parent, site, probs) && !probs.empty()) {
          // The parent is always read as its most probable state, whatever the display mode,
          // whereas the child's text follows that mode.
          const TAncStateRec* best = FirstMostProbable(probs);
          theirs = best->Prob > 0 ? best->Name : std::string("-");
          // The colour tells how sure the parent's state is, not the child's.
          back = best->Prob < kExportRedBelow ? kOrangeRed : best->Prob < kExportYellowBelow ? kYellowGreen : kNearWhite;
        } else {
          theirs = "-";
        }
      } else {
        mine = S.ModeText(c, site);
        if (mine.empty()) mine = "-";
        theirs = S.ModeText(S.Parent(c), site);
      }
      if (mine != theirs) {
        W.Add(theirs + " " + kArrow + " " + mine, back);
        changed = true;
      } else {
        // An unchanged branch keeps its colour, so an uncertain parent shows even without a
        // change.
        W.AddBlank(back);
      }
    }
    if (changed) W.WriteRow(0);
    else W.ResetRow();
    Report(Progress, site, S.NoOfSites());
  }
  const int last = W.GetNextRow(0) - 2;
  // Rows 0 to 6 are legends and headings, so the first site row is 7.
  if (last >= 7) W.AddBorders(Rect(0, 7, 0, last), kNearBlack, 1, 0);
  if (ncols > 0) W.AddBorders(Rect(1, 6, ncols, 6), kNearBlack, 3, 0);
}

std::vector<std::string> ChangesListText(const TExcelWrite& W) {
  std::vector<std::vector<std::string>> cells;
  std::vector<std::size_t> widths;
  for (std::string line : W.GetCsvLines()) {
    // The arrow reads ">" in plain text, whose widths count bytes.
    for (std::size_t at; (at = line.find(kArrow)) != std::string::npos;) line.replace(at, 3, ">");
    // Empty cells are kept, since a cell's position tells which branch it belongs to.
    std::vector<std::string> row;
    std::size_t from = 0;
    for (;;) {
      const std::size_t comma = line.find(',', from);
      row.push_back(line.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    for (std::size_t k = 0; k < row.size(); ++k) widths[k] = std::max(widths[k], row[k].size());
    cells.push_back(std::move(row));
  }
  std::vector<std::string> out;
  for (const auto& row : cells) {
    std::string line;
    // The widths are complete only after the first pass over the lines, hence the second loop. The
    // gap of 3 also pads the last column, and the trim below removes that.
    for (std::size_t k = 0; k < row.size(); ++k) line += PadRight(row[k], widths[k] + 3);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out.push_back(line);
  }
  return out;
}

// ---- export 5 ----

void BuildNodeSequenceSheets(const IAncNodeStates& S, int Node, TExcelWrite& W, const TExportProgress& Progress) {
  W.Add("P < 90%", kYellow);
  W.WriteRow(0);
  W.Add("P < 50%", kRed);
  W.WriteRow(0);
  W.Add("Different than Infered Parent");
  W.WriteRow(0);
  W.MergeCells(Rect(0, 2, 8, 2), 5, 5);
  W.AddBorders(Rect(0, 2, 8, 2), kGreen, 4, 0);
  W.Add(Node);
  W.WriteRow(0);
  // Collected while the vertical sheet is written, for the single cell on the horizontal sheet.
  std::string sequence;
  TAncStateRecArray probs;
  const int sites = S.NoOfSites();
  for (int site = 1; site <= sites; ++site) {
    W.Add(site);
    std::string state;
    std::uint32_t back = clNoColour;
    if (S.IsLikelihood()) {
      if (S.StateProbs(Node, site, probs) && !probs.empty()) {
        // A tie goes to the last listed state here, while BuildMostProbableSeqs takes the first,
        // so the two exports can show different letters for the same node and site.
        const TAncStateRec* best = MostProbable(probs);
        state = best->Name;
        back = ProbColour(best->Prob);
      } else {
        state = "-";
      }
    } else {
      state = S.ModeText(Node, site);
      // A site without a drawn state still adds "-", so with one-letter states the position in the
      // sequence remains the site number.
      if (state.empty()) state = "-";
    }
    W.Add(state, back);
    W.WriteRow(0);
    sequence += state;
    Report(Progress, site, sites);
  }
  const int last = W.GetNextRow(0) - 2;
  // Rows 0 to 2 are legends and row 3 is the node number; the sites start at row 4.
  if (last >= 4) W.AddBorders(Rect(0, 4, 0, last), kBlack, 1, 0);
  W.AddBorders(Rect(0, 3, 1, 3), kBlack, 3, 0);
  // Rows for the second sheet must be written with the index returned here; 0 remains the vertical
  // sheet.
  const int horizontal = W.AddWorksheet("Horizontal");
  W.Add("Node No.");
  W.Add("Most Probable Sequence");
  W.WriteRow(horizontal);
  W.Add(Node);
  W.Add(sequence);
  W.WriteRow(horizontal);
}

// ---- export 6 ----

void BuildLivingSequenceSheet(const IAncNodeStates& S, int Taxon, TExcelWrite& W, const TExportProgress& Progress) {
  const bool lik = S.IsLikelihood();
  // The column names come from the node states, not from the taxon's expected states, so the
  // headings stand even if the provider was made without Living.
  const std::vector<std::string> names = lik ? StateNames(S) : std::vector<std::string>();
  WriteStateHeader(W, "Predicted Living sequence for " + S.Name(Taxon), {"Site #"}, lik, S.IsNucleotide(), names);
  TAncStateRecArray probs;
  const int sites = S.NoOfSites();
  for (int site = 1; site <= sites; ++site) {
    const std::uint32_t back = site % 2 == 0 ? kBeige : clNoColour;
    W.Add(site, back);
    if (lik) {
      // A provider that holds no expected states gives rows with a site number and blank cells.
      if (!S.LivingProbs(Taxon, site, probs)) probs.clear();
      AddProbCells(W, names, probs, back);
    } else {
      const std::string text = S.ModeText(Taxon, site);
      if (text.empty()) W.AddBlank(back);
      else W.Add(text, back);
    }
    W.WriteRow(0);
    Report(Progress, site, sites);
  }
}

// ---- export 7 ----

std::vector<std::string> DetailedTextLines(const IAncNodeStates& S, const TExportProgress& Progress) {
  const bool lik = S.IsLikelihood();
  const std::vector<std::string> names = lik ? StateNames(S) : std::vector<std::string>();
  std::string joined;
  // The letters in the ">Node" line name the tab-separated columns below it in the same order, so
  // "5", "0.98", "0.02", "0", "0" under ACGT means A 0.98 and C 0.02 at site 5.
  for (const std::string& n : names) joined += n;
  std::vector<std::string> out;
  TAncStateRecArray probs;
  const std::vector<int> nodes = InternalButRoot(S);
  int k = 0;
  for (int node : nodes) {
    out.push_back(">Node " + std::to_string(node) + " " + joined);
    for (int site = 1; site <= S.NoOfSites(); ++site) {
      std::string line = std::to_string(site);
      if (lik) {
        if (!S.StateProbs(node, site, probs)) probs.clear();
        for (const std::string& name : names) {
          double p = 0;
          for (const TAncStateRec& r : probs)
            if (r.Name == name) p = r.Prob;
          line += "\t" + Shortest(p, 2);
        }
      }
      out.push_back(line);
    }
    Report(Progress, ++k, static_cast<long long>(nodes.size()));
  }
  return out;
}

// ---- the runs ----

std::string AncExportSuffix(TAncExportKind Kind, int Site, int Node) {
  switch (Kind) {
    case aekMostProbable: return "-Most-probable-seqs";
    case aekCurrentSite: return "-site(" + std::to_string(Site) + ")-ancestral-states";
    case aekAllSites: return "_ancestral_states";
    case aekChangesList: return "-changes-list";
    case aekSelectedNode: return "node(" + std::to_string(Node) + ")-Most-probable-seqs";
    case aekLivingSequence: return "-living-seqs";
    // Already a file name with its extension, unlike the other suffixes.
    case aekDetailedText: return "Ancestral-states.txt";
  }
  return "";
}

std::string AncExportWaitText(TAncExportKind Kind, bool Likelihood, int Site) {
  switch (Kind) {
    case aekMostProbable:
    case aekSelectedNode: return "Analyzing most probable Seqs...";
    case aekCurrentSite:
      return (Likelihood ? "Formatting state likelihoods for site " : "Formatting states at site ") + std::to_string(Site);
    case aekChangesList: return "Creating changes list...";
    case aekLivingSequence:
      return (Likelihood ? "Formating state likelihoods for each site " : "Formating states at each site ") +
             std::to_string(Site);
    case aekDetailedText: return "Formatting state likelihoods";
    case aekAllSites: return "";
  }
  return "";
}

std::string AncExportErrorPrefix(TAncExportKind Kind) {
  switch (Kind) {
    case aekMostProbable: return "Oh no! An error occurred: ";
    case aekAllSites: return "Oh no! An error occurred when exporting ancestral states: ";
    default: return "Oh no! An error has occurred: ";
  }
}

std::string AncExportTextTitle(TAncExportKind Kind, int Site) {
  switch (Kind) {
    case aekCurrentSite: return "site(" + std::to_string(Site) + ") ancestral states";
    case aekChangesList: return "Changes List";
    default: return "Most Probable Sequences";
  }
}

bool AncExportXlsAllowed(TAncExportKind Kind, const IAncNodeStates& S) {
  // Only these two kinds lay sites against nodes and can outgrow the format; the rest are not
  // limited here.
  if (Kind != aekMostProbable && Kind != aekChangesList) return true;
  // Computed in double because an int product could overflow: 2000 taxa and a million sites make
  // about 4 billion cells.
  const double cells = static_cast<double>(2 * S.NoOfOTUs() - 1) * static_cast<double>(std::max(0, S.NoOfSites() - 1));
  return cells <= kXlsCellLimit;
}

namespace {

// Of the text pair, RunAncStateExport passes 2 to the ShowText callback and writes 3 to a file.
bool IsTextType(int t) { return t == 2 || t == 3; }
bool IsCsvType(int t) { return t == 4 || t == 5; }
bool IsXlsType(int t) { return t == 6 || t == 7; }

std::string SheetTitleOf(TAncExportKind kind) {
  switch (kind) {
    case aekMostProbable: return "Most Probable Seqs";
    case aekChangesList: return "Changes List";
    // The counterpart of the "Horizontal" sheet that BuildNodeSequenceSheets adds.
    case aekSelectedNode: return "Vertical";
    default: return "Tab1";
  }
}

void WriteLines(const std::vector<std::string>& lines, const std::string& fileName) {
  // Binary mode keeps '\n' as a single byte on Windows too; an existing file is replaced.
  std::ofstream f(fileName, std::ios::binary | std::ios::trunc);
  if (!f) throw EOrvaError("Unable to write \"" + fileName + "\".");
  for (const std::string& l : lines) f << l << '\n';
  f.close();
  // Tested again after close, because buffered output may fail only when it is flushed, for
  // example on a full disk.
  if (!f) throw EOrvaError("Unable to write \"" + fileName + "\".");
}

}  // namespace

void RunAncStateExport(const IAncNodeStates& S, const TAncExportRequest& R) {
  const TAncExportKind kind = R.Kind;
  const int type = R.ExportType;
  if (kind == aekAllSites) throw EOrvaError("The all-sites export has its own exporter.");
  // This lets through 2 to 9, 11 and 12.
  if (type <= 1 || type == 10 || type > 12) throw EOrvaError("Invalid export type for ancestral states");
  // Refusals come before anything is written.
  if (kind == aekSelectedNode && IsTextType(type))
    throw EOrvaError("not implemented. Text export requires a separate file for each worksheet");
  if (kind == aekSelectedNode && IsCsvType(type))
    throw EOrvaError("not implemented. CSV export requires a separate file for each worksheet");
  if (kind == aekLivingSequence && IsTextType(type)) throw EOrvaError("Text format not supported, try Excel or CSV");
  // Tested before the build, so an oversized request fails at once and not after the long pass
  // over the cells.
  if (IsXlsType(type) && !AncExportXlsAllowed(kind, S))
    throw EOrvaError("The export holds more cells than an XLS file can take; choose XLSX, ODS or CSV.");
  auto show = [&R](const std::vector<std::string>& lines, const std::string& title) {
    // Without a callback the lines are dropped and no error is raised.
    if (R.ShowText) R.ShowText(lines, title);
  };
  // Needs no workbook. Type 2 or an empty file name shows the lines; any other accepted type
  // writes the same plain text, whatever format it stands for.
  if (kind == aekDetailedText) {
    const std::vector<std::string> lines = DetailedTextLines(S, R.Progress);
    if (type == 2 || R.FileName.empty()) show(lines, AncExportTextTitle(kind, R.Site));
    else WriteLines(lines, R.FileName);
    return;
  }
  TExcelWrite w(SheetTitleOf(kind));
  w.SetOutputEnabled(true);
  switch (kind) {
    case aekMostProbable: BuildMostProbableSeqs(S, w, R.Progress); break;
    case aekCurrentSite: BuildCurrentSiteSheet(S, R.Site, w, R.Progress); break;
    case aekChangesList: BuildChangesList(S, w, R.Progress); break;
    case aekSelectedNode: BuildNodeSequenceSheets(S, R.Node, w, R.Progress); break;
    // For this kind the request's Node is the taxon number.
    case aekLivingSequence: BuildLivingSequenceSheet(S, R.Node, w, R.Progress); break;
    default: break;
  }
  if (IsTextType(type)) {
    std::vector<std::string> lines;
    // Of the kinds that reach this point only the changes list is left for the last branch, as the
    // selected node and the living sequence were refused for text above.
    if (kind == aekMostProbable) lines = MostProbableSeqsText(S, w);
    else if (kind == aekCurrentSite) lines = CurrentSiteText(S, R.Site);
    else lines = ChangesListText(w);
    if (type == 2) show(lines, AncExportTextTitle(kind, R.Site));
    else WriteLines(lines, R.FileName);
    return;
  }
  const int format = ExportTypeToOutputFormat(type);
  w.SaveFile(R.FileName, format, true);
  // Opened only after the save, under the name with the extension that belongs to the format.
  if (IsDisplayExportType(type)) OpenFileWithAssociatedApp(ChangeExtensionForFormat(R.FileName, format));
}

}  // namespace orva
