#pragma once
// The alignment explorer as the target of sequences imported from web pages and sequence files.

namespace orva {

// Installs the explorer (made when first needed) as the target of the web sequence import.
void InstallAlignExplorerWebImport();

}  // namespace orva
