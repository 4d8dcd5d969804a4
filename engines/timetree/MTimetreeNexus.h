#pragma once
// What the relative-time computer needs of the NEXUS writer of the result viewers: a timetree
// handed over with its node values, and the NEXUS text built from it. The writer lives in a
// higher layer, which installs its factory; the engine and its tests use only this interface.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engines/timetree/MRelTimeTreeNode.h"

namespace orva {

class TNexusWriter {
 public:
  // Node index -> a time or an interval bound.
  using TNodeValueFunc = std::function<double(int)>;

  virtual ~TNexusWriter() = default;
  virtual void SetDivTimeData(const std::vector<std::string>& names, TRelTimeTreeNode* root,
                              const TRelTimeTreeNodeArray& nodes, int noOfTaxa, double timeFactor) = 0;
  virtual void SetRelTimeData(const std::vector<std::string>& names, TRelTimeTreeNode* root,
                              const TRelTimeTreeNodeArray& nodes, int noOfTaxa) = 0;
  virtual void SetNodeValueCallbacks(TNodeValueFunc divTime, TNodeValueFunc minDivTime,
                                     TNodeValueFunc maxDivTime) = 0;
  virtual void SetExportRelTimeStdErr(bool value) = 0;
  virtual void SetExportDataCoverage(bool value) = 0;
  // "#NEXUS", a Taxa block and a Trees block with the annotated tree.
  virtual std::vector<std::string> BuildNexusStrings() = 0;
};

using TNexusWriterFactory = std::function<std::unique_ptr<TNexusWriter>()>;

// Installs the factory and returns the previous one.
TNexusWriterFactory SetNexusWriterFactory(TNexusWriterFactory factory);
// A new writer; raises when no writer has been installed.
std::unique_ptr<TNexusWriter> NewNexusWriter();

}  // namespace orva
