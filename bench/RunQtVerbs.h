#pragma once
// The runner's verbs that need Qt (orva_run_qt). orva_run starts orva_run_qt for these names and
// orva_run_plain for the others; a Qt verb missing here still works, orva_run_plain handing every
// verb it lacks to orva_run_qt, at the cost of one more start.

#include <cstring>

namespace orva::run {

inline bool IsQtVerb(const char* name) {
  static const char* const qtVerbs[] = {"treebox", "treelayout", "treesave", "treeload", "treeexport",
                                        "treeedit", "treeimage", "alignedit", "caption", "distresult",
                                        "alnexport", "alnsession", "treesession", "treetable", "muscle",
                                        "clustalw"};
  for (const char* v : qtVerbs)
    if (std::strcmp(v, name) == 0) return true;
  return false;
}

}  // namespace orva::run
