#pragma once
// Loads a user tree into an analysis info for a wizard's tree step; problems are collected in a
// message log that the caller shows when the load fails. A loader lives for one call.

#include <string>

namespace orva {

class TAnalysisInfo;

class ITreeLoader {
 public:
  virtual ~ITreeLoader() = default;
  // True when a tree was loaded into Info's tree list and user-tree fields.
  virtual bool LoadTree(TAnalysisInfo& info) = 0;
  virtual std::string GetMessageLog() const = 0;
};

}  // namespace orva
