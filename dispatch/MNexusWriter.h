#pragma once
// The NEXUS text of a timetree that tree viewers read: a Taxa block, a Trees block with a
// Translate table, and the rooted tree whose nodes carry [&...] comments with their rate, branch
// length, relative time, divergence time, 95% interval and data coverage. The node records stay
// the caller's; they must live until BuildNexusStrings has returned.

#include <string>
#include <vector>

#include "engines/timetree/MTimetreeNexus.h"

namespace orva {

class TNexusTimetreeWriter : public TNexusWriter {
 public:
  void SetDivTimeData(const std::vector<std::string>& names, TRelTimeTreeNode* root, const TRelTimeTreeNodeArray& nodes,
                      int noOfTaxa, double timeFactor) override;
  void SetRelTimeData(const std::vector<std::string>& names, TRelTimeTreeNode* root, const TRelTimeTreeNodeArray& nodes,
                      int noOfTaxa) override;
  void SetNodeValueCallbacks(TNodeValueFunc divTime, TNodeValueFunc lowerBound, TNodeValueFunc upperBound) override;
  void SetExportRelTimeStdErr(bool value) override { ExportRelTimeStdErr = value; }
  void SetExportDataCoverage(bool value) override { ExportDataCoverage = value; }
  std::vector<std::string> BuildNexusStrings() override;

  bool ExportDataCoverage = false;
  bool ExportRelTimeStdErr = false;
  bool HasDivTimes = false;
  double TimeFactor = 1.0;
  TNodeValueFunc DivTimeFunc, LowerBoundFunc, UpperBoundFunc;

 private:
  // Each appends to Text: the tree is one line as long as the tree is large.
  void AppendNodeComment(std::string& Text, const TRelTimeTreeNode& node) const;
  void AppendBranchLength(std::string& Text, const TRelTimeTreeNode& child) const;
  void AppendTreeText(std::string& Text) const;

  TRelTimeTreeNode* FRoot = nullptr;
  const TRelTimeTreeNodeArray* FNodes = nullptr;
  std::vector<std::string> FTaxaNames;
  int FNoOfTaxa = 0;
};

// "%e" of the NEXUS comments: 17 significant digits and a three-digit exponent,
// 1.5 -> "1.5000000000000000E+000".
std::string NexusNumber(double value);
// The same appended to Text.
void AppendNexusNumber(std::string& Text, double value);
// A taxon label as written: blanks become '_'; a label holding NEXUS punctuation or a quote is
// put in single quotes with inner quotes doubled.
std::string NexusTaxonLabel(const std::string& name);

// Installs this writer as the one the timetree engines use.
void InstallNexusTimetreeWriter();

}  // namespace orva
