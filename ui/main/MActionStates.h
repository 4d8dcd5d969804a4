#pragma once
// Which data-dependent actions of the main window are enabled, as one function of the data type,
// the prototype flag, the prototype coding flag and the developer flag. Widget-free.

#include <string>
#include <vector>

#include "core/KeywordConsts.h"

namespace orva {

struct TActionStateInput {
  TSnTokenCode DataType = snNoToken;  // snNoToken: no active data
  bool Prototype = false;             // P
  bool Coding = false;                // C: the prototype coding flag
  bool Developer = false;             // D
};

struct TActionState {
  std::string Name;  // design name of the action (or of a menu item)
  bool Enabled = false;
};

// Every action the rule covers, in table order; the menu items of the aligner actions are named
// by their own design names.
std::vector<TActionState> ComputeActionStates(const TActionStateInput& in);

}  // namespace orva
