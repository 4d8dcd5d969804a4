/*
 * Supplies the table of calls through which the likelihood timetree threads reach their analyser.
 * The lambdas capture nothing and forward to the analyser passed in, so one table can serve
 * several analysers in turn and is not tied to the life of one.
 */
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "engines/timetree/threads/MRelTimeMLThreads.h"

namespace orva {

TTimetreeAnalyzerCalls AnalyzerTimetreeCalls() {
  TTimetreeAnalyzerCalls c;
  c.ComputeRelTimeTree = [](TMLTreeAnalyzer& a, TTreeData& tree, TNodeTable& table,
                            const std::vector<std::string>& names, const std::vector<std::string>* labels,
                            double ratio) { a.MakeClockTreeWithTable(tree, table, names, labels, ratio); };
  // Both time arrays are passed as modifiable references, so the anchoring may change them; a
  // caller that needs the given values afterwards must pass copies.
  c.AnchorTimetree = [](TMLTreeAnalyzer& a, TTreeData* tree, TDivTimesArray& minTimes, TDivTimesArray& maxTimes,
                        double ratio) { return a.AnchorTimetree(tree, minTimes, maxTimes, ratio); };
  c.WriteCalibratedNodeTable = [](TMLTreeAnalyzer& a, TNodeTable& table, const std::vector<std::string>& names,
                                  const std::vector<std::string>* labels, const TDivTimesArray& minTimes,
                                  const TDivTimesArray& maxTimes) {
    a.WriteCalibratedNodeTable(table, names, labels, minTimes, maxTimes);
  };
  c.WriteSampleTimesNodeTable = [](TMLTreeAnalyzer& a, TNodeTable& table, const std::vector<std::string>& names,
                                   const TDivTimesArray& times, const std::vector<std::string>* labels) {
    a.WriteSampleTimesNodeTable(table, names, times, labels);
  };
  c.GetTimetreeNexusExport = [](TMLTreeAnalyzer& a, const std::vector<std::string>& names, bool scale) {
    return a.GetTimetreeNexusExport(names, scale);
  };
  c.SetCheckConstraints = [](TMLTreeAnalyzer& a, bool value) {
    // The analyser may hold no tree yet, and the setting is then dropped without an error.
    if (a.MLTree()) a.MLTree()->SetCheckTimeConstraints(value);
  };
  return c;
}

}  // namespace orva
