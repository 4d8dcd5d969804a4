#pragma once
// The pick-list items that the analysis preferences' row builders and rules test for, and the
// test of a row name against a set of names (MAnalysisPrefsModel*.cpp only).

#include <initializer_list>
#include <string>

namespace orva::prefsmodel {

inline constexpr const char* kUseTreeFromFile = "Use tree from file";
inline constexpr const char* kTopologyEditorItem = "Use Topology Editor";
inline constexpr const char* kSingleML = "Multithreading restricted to single ML analysis";

inline bool NameIn(const std::string& name, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (name == n) return true;
  return false;
}

}  // namespace orva::prefsmodel
