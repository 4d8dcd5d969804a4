/*
 * Turns the parsimony state sets of a tree's nodes into a table of letters, written either as
 * padded text or as a workbook. ComputeStates pulls the sets from the engine site by site into a
 * node-by-site grid that both outputs read, and Letters spells each set. Export checks the type,
 * refreshes the grid and then picks the text path or the workbook path. The other public builders
 * fill the grid themselves when nothing has been computed yet, so they can also be called
 * directly.
 */
#include "dispatch/MAncStatesExport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/EOrvaError.h"
#include "core/IMainWindowHost.h"
#include "core/IResultWindows.h"
#include "core/MEnumNames.h"
#include "core/MNumberFormat.h"
#include "core/MResidueCodes.h"
#include "core/MStringUtils.h"
#include "core/spreadsheet/MExcelWrite.h"
#include "engines/parsimony/MComputeParsimInfo.h"

namespace orva {

namespace {

int Digits(long long n) { return static_cast<int>(std::to_string(n).size()); }

// A descendant text that is a whole number goes in as a number.
void AddNumberOrText(TExcelWrite& w, const std::string& text) {
  // The round trip through std::to_string keeps texts such as "007" or "+7" as text: both differ
  // from "7", and storing them as numbers would change what is shown.
  std::int64_t v = 0;
  if (!text.empty() && TryStrToInt64(text, v) && std::to_string(v) == text) w.Add(v);
  else if (text.empty()) w.AddBlank();
  else w.Add(text);
}

// An empty text still takes up a cell, so the cells after it stay in their columns.
void AddText(TExcelWrite& w, const std::string& text) {
  if (text.empty()) w.AddBlank();
  else w.Add(text);
}

}  // namespace

TAncStatesExportHeader::TAncStatesExportHeader(int Count) {
  for (int i = 0; i < Count; ++i) FElements.push_back(std::make_unique<TAncStatesExportHeaderElement>(i, "", ""));
}

// The text table separates columns with spaces, so a space inside a label would read as a column
// break. The change is made in the header itself and remains after the text is written.
void TAncStatesExportHeader::ReplaceSpacesInLabels() {
  for (auto& e : FElements) std::replace(e->NodeLabel.begin(), e->NodeLabel.end(), ' ', '_');
}

TParsimonyAncestralStatesExporter::TParsimonyAncestralStatesExporter(TComputeParsimInfo& Engine,
                                                                     TAncStatesExportHeader& Header, int NoOfTaxa,
                                                                     int NoOfNodes)
    : FEngine(Engine), FHeader(Header), FNoOfTaxa(NoOfTaxa), FNoOfNodes(NoOfNodes) {}

TParsimonyAncestralStatesExporter::~TParsimonyAncestralStatesExporter() = default;

void TParsimonyAncestralStatesExporter::ComputeStates() {
  // A negative count becomes zero, because it would turn into a huge size in the cast below.
  FNoOfSites = std::max(0, FEngine.NoOfSites);
  FIsNuc = FEngine.IsNucData();
  // Rows are later fetched from the header by node number, so it needs at least one per node.
  // Extra rows are ignored.
  if (FNoOfNodes > FHeader.Count()) throw EOrvaError("The ancestral states header has fewer rows than the tree has nodes.");
  // The engine answers for one site at a time while the outputs run along one node, so the loop
  // below transposes.
  FStates.assign(static_cast<std::size_t>(FNoOfNodes), std::vector<std::uint32_t>(static_cast<std::size_t>(FNoOfSites)));
  std::vector<std::uint32_t> states;
  for (int site = 0; site < FNoOfSites; ++site) {
    FEngine.ComputeAncStates(site, states);
    if (static_cast<int>(states.size()) < FNoOfNodes)
      throw EOrvaError("The parsimony engine gave states for " + std::to_string(states.size()) + " nodes, not " +
                       std::to_string(FNoOfNodes) + ".");
    for (int node = 0; node < FNoOfNodes; ++node)
      FStates[static_cast<std::size_t>(node)][static_cast<std::size_t>(site)] = states[static_cast<std::size_t>(node)];
  }
  // Four nucleotide bits give only 16 sets, so they are spelled in advance and the bits serve as
  // the index.
  FNucLetters.clear();
  if (FIsNuc)
    for (std::uint32_t b = 0; b < 16; ++b) FNucLetters.push_back(NucleotideBitsToLetters(b));
  // Set last, so a throw during the first computation leaves the builders still needing to
  // compute.
  FComputed = true;
}

const std::string& TParsimonyAncestralStatesExporter::Letters(std::uint32_t bits) {
  if (FIsNuc && bits < FNucLetters.size()) return FNucLetters[bits];
  auto found = FLetters.find(bits);
  // Other sets are spelled when first met and kept, as the same few recur over many nodes and
  // sites.
  if (found == FLetters.end())
    found = FLetters.emplace(bits, FIsNuc ? NucleotideBitsToLetters(bits) : AminoAcidBitsToLetters(bits)).first;
  return found->second;
}

std::vector<std::string> TParsimonyAncestralStatesExporter::BuildTextLines() {
  std::vector<std::string> lines;
  WriteTextLines([&lines](std::string&& line) { lines.push_back(std::move(line)); });
  return lines;
}

void TParsimonyAncestralStatesExporter::WriteTextLines(const std::function<void(std::string&&)>& Sink) {
  if (!FComputed) ComputeStates();
  // The headings "Index" and "Des_1" have five characters, so nine leaves a gap of four. Six-digit
  // node counts widen the column to ten.
  const int indexWidth = Digits(FNoOfNodes) < 5 ? 9 : Digits(FNoOfNodes) + 4;
  std::size_t longestLabel = 0;
  for (int i = 0; i < FNoOfNodes; ++i) longestLabel = std::max(longestLabel, TextWidth(FHeader.Items(i).NodeLabel));
  const int labelWidth = static_cast<int>(longestLabel) + 4;
  std::size_t longestState = 0;
  for (int n = 0; n < FNoOfNodes; ++n)
    for (int s = 0; s < FNoOfSites; ++s) longestState = std::max(longestState, Letters(StateBits(n, s)).size());
  // With 1200 sites and a longest state of 3 letters, the width is max(4, 3) + 4 = 8.
  const int siteWidth = std::max(Digits(FNoOfSites), static_cast<int>(longestState)) + 4;

  std::string fileName = DataFileName.empty() ? MainWindowHost().DataFileName() : DataFileName;
  fileName = std::filesystem::path(fileName).filename().string();
  for (std::string line : {std::string("Ancestral States For All Sites"), "Filename: " + fileName,
                           "No of Taxa: " + std::to_string(FNoOfTaxa), "No of Sites: " + std::to_string(FNoOfSites)})
    Sink(std::move(line));
  if (!Trim(Newick).empty()) Sink("Newick: " + Newick);
  Sink(" ");
  std::string head = PadStrRight("Index", indexWidth) + PadStrRight("Label", labelWidth) +
                     PadStrRight("Des_1", indexWidth) + PadStrRight("Des_2", indexWidth);
  for (int s = 1; s <= FNoOfSites; ++s) head += PadStrRight(std::to_string(s), siteWidth);
  Sink(std::move(head));
  // This comes after the label width was measured, which is harmless because one character
  // replaces one.
  FHeader.ReplaceSpacesInLabels();
  for (int n = 0; n < FNoOfNodes; ++n) {
    const TAncStatesExportHeaderElement& e = FHeader.Items(n);
    std::string line = PadStrRight(std::to_string(e.NodeIndex), indexWidth) + PadStrRight(e.NodeLabel, labelWidth) +
                       PadStrRight(e.Des1, indexWidth) + PadStrRight(e.Des2, indexWidth);
    line.reserve(line.size() + static_cast<std::size_t>(FNoOfSites * siteWidth));
    for (int s = 0; s < FNoOfSites; ++s) {
      const std::string& state = Letters(StateBits(n, s));
      line += state;
      if (static_cast<int>(state.size()) < siteWidth) line.append(static_cast<std::size_t>(siteWidth) - state.size(), ' ');
    }
    Sink(std::move(line));
  }
  Sink(" ");
}

void TParsimonyAncestralStatesExporter::BuildWorkbook(TExcelWrite& w) {
  if (!FComputed) ComputeStates();
  const int n = FNoOfSites;
  // The two title rows span only the first block, which is the widest. With a single site there is
  // nothing to merge, so the cell is just aligned.
  const int firstBlock = std::min(n, kSitesPerBlock);
  // Each row is formatted right after it is written, so a streamed workbook can take it.
  const auto lastRow = [&w] { return w.GetNextRow(0) - 2; };
  w.Add("Inferred Ancestral States");
  w.WriteRow(0);
  int row = lastRow();
  if (firstBlock > 1) w.MergeCells({0, row, firstBlock - 1, row}, 1, 5);
  else w.AlignCells({0, row, 0, row}, 1, 5, 0);
  w.BoldCells({0, row, 0, row});
  // These blanks cover the Index, Label, Des 1 and Des 2 columns, so site columns start at 4.
  for (int i = 0; i < 4; ++i) w.AddBlank();
  w.Add("Site No.");
  w.WriteRow(0);
  row = lastRow();
  if (firstBlock > 1) w.MergeCells({4, row, 4 + firstBlock - 1, row}, 1, 5);
  else w.AlignCells({4, row, 4, row}, 1, 5, 0);
  // Sites are split into blocks stacked down the sheet, each repeating the node columns. The last
  // block may be narrower, and with no sites only the titles are written.
  for (int s = 0; s < n; s += kSitesPerBlock) {
    const int count = std::min(kSitesPerBlock, n - s);
    const int lastCol = 4 + count - 1;
    for (const char* h : {"Index", "Label", "Des 1", "Des 2"}) w.Add(h);
    for (int k = 0; k < count; ++k) w.Add(s + k + 1, kHighlightColour);
    w.WriteRow(0);
    row = lastRow();
    w.AddBorderSides({0, row, lastCol, row}, 0, bsTop | bsBottom, 0);
    w.AlignCells({0, row, lastCol, row}, 1, 5, 0);
    w.AddBorderSides({3, row, 3, row}, 0, bsRight, 0);
    for (int node = 0; node < FNoOfNodes; ++node) {
      const TAncStatesExportHeaderElement& e = FHeader.Items(node);
      w.Add(e.NodeIndex);
      AddText(w, e.NodeLabel);
      AddNumberOrText(w, e.Des1);
      AddNumberOrText(w, e.Des2);
      for (int k = 0; k < count; ++k) AddText(w, Letters(StateBits(node, s + k)));
      w.WriteRow(0);
      row = lastRow();
      if (count > 0) w.AlignCells({4, row, lastCol, row}, 1, 5, 0);
      w.AddBorderSides({3, row, 3, row}, 0, bsRight, 0);
    }
    w.SkipRow(0);
  }
}

bool TParsimonyAncestralStatesExporter::ExportWorkbook(const std::string& FileName, int OutputFormat) {
  if (!FComputed) ComputeStates();
  TExcelWrite w("Ancestral States");
  w.SetOutputEnabled(true);
  // Streaming has to be chosen before BuildWorkbook adds the first row.
  if (OutputFormat == ofXlsx && !FileName.empty()) w.StreamXlsxTo(FileName);
  BuildWorkbook(w);
  w.SaveFile(FileName, OutputFormat, true);
  std::error_code ec;
  // Success is judged by a file being on disk, under the given name or with the extension changed
  // to suit the format. The error code keeps the checks from throwing.
  return !FileName.empty() && (std::filesystem::exists(FileName, ec) ||
                               std::filesystem::exists(ChangeExtensionForFormat(FileName, OutputFormat), ec));
}

bool TParsimonyAncestralStatesExporter::Export(int ExportType, const std::string& FileName) {
  if (ExportType == 0 || ExportType == 1 || ExportType == 10 || ExportType < 0 || ExportType > 12)
    throw EOrvaError("Invalid export type for ancestral states");
  // Computed afresh even if a grid exists, so the export follows the engine's present data.
  ComputeStates();
  if (ExportType == 2) {
    ResultWindows().ShowStringsInEditor(BuildTextLines(), "Ancestral States", true);
    return true;
  }
  if (ExportType == 3) {
    // line by line, so a large table never stands in memory as text
    std::ofstream f(FileName, std::ios::binary | std::ios::trunc);
    if (!f) throw EOrvaError("Unable to write \"" + FileName + "\".");
    WriteTextLines([&f](std::string&& line) { f << line << '\n'; });
    // Closing flushes buffered text, so a full disk may show only now; the stream is therefore
    // tested again afterwards.
    f.close();
    if (!f) throw EOrvaError("Unable to write \"" + FileName + "\".");
    return true;
  }
  const bool done = ExportWorkbook(FileName, ExportTypeToOutputFormat(ExportType));
  if (done && IsDisplayExportType(ExportType)) OpenFileWithAssociatedApp(FileName);
  return done;
}

}  // namespace orva
