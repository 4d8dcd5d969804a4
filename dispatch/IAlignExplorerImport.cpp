/*
 * Keeps one unowned explorer pointer for the process; installing returns the previous one, so a
 * test can put it back.
 */
#include "dispatch/IAlignExplorerImport.h"

namespace orva {

namespace {
IAlignExplorerImport* gAlignExplorerImport = nullptr;
}

IAlignExplorerImport* AlignExplorerImport() { return gAlignExplorerImport; }

IAlignExplorerImport* SetAlignExplorerImport(IAlignExplorerImport* explorer) {
  IAlignExplorerImport* previous = gAlignExplorerImport;
  gAlignExplorerImport = explorer;
  return previous;
}

}  // namespace orva
