#pragma once
// The parsimony ancestral states of every node at every site, exported as a fixed-width text
// (shown in the editor or saved) or as a workbook (CSV, XLS, XLSX, ODS; saved, and for the
// display export types opened in the desktop's application). The rows, one per node of the tree,
// are described by a header the tree explorer fills: the node's number, label and the texts of its
// two descendants.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace orva {

class TComputeParsimInfo;
class TExcelWrite;

class TAncStatesExportHeaderElement {
 public:
  TAncStatesExportHeaderElement(int Index, std::string Des1, std::string Des2)
      : NodeIndex(Index), Des2(std::move(Des2)), Des1(std::move(Des1)) {}
  void SetNodeIndex(int V) { NodeIndex = V; }
  void SetNodeLabel(const std::string& V) { NodeLabel = V; }
  void SetDes1(const std::string& V) { Des1 = V; }
  void SetDes2(const std::string& V) { Des2 = V; }

  int NodeIndex = 0;
  std::string NodeLabel;
  std::string Des2;
  std::string Des1;
};

class TAncStatesExportHeader {
 public:
  // Count elements; element i gets index i and empty texts.
  explicit TAncStatesExportHeader(int Count);
  int Count() const { return static_cast<int>(FElements.size()); }
  TAncStatesExportHeaderElement& Items(int Position) { return *FElements.at(static_cast<std::size_t>(Position)); }
  const TAncStatesExportHeaderElement& Items(int Position) const {
    return *FElements.at(static_cast<std::size_t>(Position));
  }
  // Every blank of every label becomes '_'.
  void ReplaceSpacesInLabels();

 private:
  std::vector<std::unique_ptr<TAncStatesExportHeaderElement>> FElements;
};

class TParsimonyAncestralStatesExporter {
 public:
  static constexpr std::uint32_t kHighlightColour = 0xFFFF99;
  static constexpr int kSitesPerBlock = 60;

  // The engine and the header stay the caller's.
  TParsimonyAncestralStatesExporter(TComputeParsimInfo& Engine, TAncStatesExportHeader& Header, int NoOfTaxa,
                                    int NoOfNodes);
  ~TParsimonyAncestralStatesExporter();

  // By export type: 2 text shown, 3 text saved, 4/5 CSV, 6/7 XLS, 8/9 XLSX, 11/12 ODS (shown /
  // saved); 0, 1 and 10 raise "Invalid export type for ancestral states". True when the result
  // was written (for a workbook: when its file exists afterwards).
  bool Export(int ExportType, const std::string& FileName);

  // The pieces, for tests and the runner.
  void ComputeStates();
  std::vector<std::string> BuildTextLines();
  void WriteTextLines(const std::function<void(std::string&&)>& Sink);
  // The workbook export in an output format (0 XLSX, 1 XLS, 2 ODS, 3 CSV).
  bool ExportWorkbook(const std::string& FileName, int OutputFormat);
  // The rows of the workbook export into Writer's first sheet.
  void BuildWorkbook(TExcelWrite& Writer);

  std::string Newick;
  // The data file named in the text; the active data's unless set.
  std::string DataFileName;

 private:
  std::uint32_t StateBits(int Node, int Site) const {
    return FStates[static_cast<std::size_t>(Node)][static_cast<std::size_t>(Site)];
  }
  // The letters of a state set, made once per distinct set.
  const std::string& Letters(std::uint32_t Bits);

  TComputeParsimInfo& FEngine;
  TAncStatesExportHeader& FHeader;
  int FNoOfTaxa;
  int FNoOfNodes;
  int FNoOfSites = 0;
  bool FIsNuc = true;
  bool FComputed = false;
  // Per node, per site, the Fitch set's bits.
  std::vector<std::vector<std::uint32_t>> FStates;
  std::unordered_map<std::uint32_t, std::string> FLetters;
  std::vector<std::string> FNucLetters;  // the sixteen nucleotide sets, made once
};

}  // namespace orva
