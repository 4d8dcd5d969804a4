#pragma once
// What the timetree thread tests share: a summary that records what the threads report, a NEXUS
// writer that says which timetree it was handed, and the tree list of a run.

#include <memory>
#include <string>
#include <vector>

#include "analysis/options/MAnalysisInfo.h"
#include "core/OrvaConsts.h"
#include "engines/timetree/MTimetreeNexus.h"
#include "tree/MTreeList.h"

namespace orva::testing {

struct TFakeSummary {
  std::vector<std::string> Statistics;
  int DataType = -1;
  int NumTaxa = -1;
};

// Gives Info a recording summary and returns it (owned by Info).
inline TFakeSummary& AttachFakeSummary(TAnalysisInfo& info) {
  auto* s = new TFakeSummary;
  info.AnalysisSummary.reset(reinterpret_cast<TAnalysisSummary*>(s),
                             {[](TAnalysisSummary* p) { delete reinterpret_cast<TFakeSummary*>(p); }, nullptr});
  info.SummaryAccess.AddTestStatistic = [](TAnalysisSummary& p, const std::string& n, const std::string& v) {
    reinterpret_cast<TFakeSummary&>(p).Statistics.push_back(n + "=" + v);
  };
  info.SummaryAccess.SetDataType = [](TAnalysisSummary& p, int t) { reinterpret_cast<TFakeSummary&>(p).DataType = t; };
  info.SummaryAccess.SetNumTaxa = [](TAnalysisSummary& p, int n) { reinterpret_cast<TFakeSummary&>(p).NumTaxa = n; };
  return *s;
}

// "#NEXUS", then "rel N" or "div N F" (taxa, time factor) and "coverage on|off".
struct TTagNexusWriter : TNexusWriter {
  std::string Kind, Coverage;
  void SetDivTimeData(const std::vector<std::string>& names, TRelTimeTreeNode*, const TRelTimeTreeNodeArray&, int,
                      double f) override {
    Kind = "div " + std::to_string(names.size()) + " " + std::to_string(f);
  }
  void SetRelTimeData(const std::vector<std::string>& names, TRelTimeTreeNode*, const TRelTimeTreeNodeArray&,
                      int) override {
    Kind = "rel " + std::to_string(names.size());
  }
  void SetNodeValueCallbacks(TNodeValueFunc, TNodeValueFunc, TNodeValueFunc) override {}
  void SetExportRelTimeStdErr(bool) override {}
  void SetExportDataCoverage(bool v) override { Coverage = v ? "coverage on" : "coverage off"; }
  std::vector<std::string> BuildNexusStrings() override { return {"#NEXUS", Kind, Coverage}; }
};

struct TTagNexusScope {
  TNexusWriterFactory Previous = SetNexusWriterFactory([] { return std::make_unique<TTagNexusWriter>(); });
  ~TTagNexusScope() { SetNexusWriterFactory(Previous); }
};

struct TDeveloperScope {
  bool Previous = IsDeveloper.load();
  explicit TDeveloperScope(bool on) { IsDeveloper = on; }
  ~TDeveloperScope() { IsDeveloper = Previous; }
};

// The run's tree list from Newick text with its outgroup marked.
inline std::unique_ptr<TTreeList> TreeListOf(const std::string& newick, const std::vector<std::string>& outgroup) {
  auto list = std::make_unique<TTreeList>();
  if (!list->ImportFromNewick(newick, nullptr)) return nullptr;
  list->SetOutgroupMembers(outgroup);
  return list;
}

}  // namespace orva::testing
