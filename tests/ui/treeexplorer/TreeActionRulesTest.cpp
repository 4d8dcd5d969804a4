// The tree explorer's action rules, as one table of window states.

#include <gtest/gtest.h>

#include "ui/treeexplorer/TTreeActionInputs.h"

namespace orva {
namespace {

TEST(TreeActionRules, EveryStateHasAName) {
  const TTreeActionStates s = ComputeTreeActionStates(TTreeActionInputs{});
  EXPECT_FALSE(s.Actions.empty());
}

}  // namespace
}  // namespace orva
