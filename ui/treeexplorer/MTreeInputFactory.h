#pragma once
// The tree input window behind the analysis set-up's topology-editor seam.

#include "analysis/options/ITreeInputForm.h"

namespace orva {

// Installs the factory that shows TTreeInputForm as the tree input dialog.
void InstallTreeInputFormFactory();

}  // namespace orva
