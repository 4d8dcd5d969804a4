#pragma once
// What the explorer's mouse and image tests share: a shown window with a Newick file opened, its
// current box, and the messages shown.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScopedTempProfile.h"
#include "ui/treeexplorer/MTreeViewForm.h"

namespace orva::testing {

class TreeWindowFixture : public ::testing::Test {
 protected:
  void Open(const std::string& file) {
    W.resize(900, 700);
    W.show();
    ASSERT_TRUE(W.ImportNewickFile(file));
    // The box keeps the focus it takes: from 500 taxa on it shows its redraw progress then.
    W.UpdateActionsNow();
    QApplication::processEvents();
  }
  TTreeViewBox& Box() { return *W.CurrentTree(); }
  std::vector<std::string> Messages() const {
    std::vector<std::string> r;
    for (const auto& m : Dialogs.Shown) r.push_back(m.Text);
    return r;
  }

  ScopedTempProfile Profile;
  FakeUserDialogs Dialogs;
  QTemporaryDir Dir;
  TTreeViewForm W;
};

}  // namespace orva::testing
