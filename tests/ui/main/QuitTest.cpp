// Quitting the program through its Ctrl+Q with a tree explorer whose results are unsaved: the
// explorer asks as closing it does, Cancel stops the quit, Discard lets it go on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <memory>

#include "core/OrvaConsts.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScopedTempProfile.h"
#include "ui/main/TOrvaForm.h"
#include "ui/treeexplorer/MTreeViewForm.h"

namespace orva {
namespace {

enum : int { kSaveSession = 1, kDiscardResults = 2, kCancelClose = 3 };

TEST(QuitTest, CtrlQAsksEveryExplorerWithUnsavedResults) {
  testing::ScopedTempProfile profile;
  testing::FakeUserDialogs dialogs;
  IsPrototyper = false;
  TFormLifecycle lifecycle;
  lifecycle.SingleInstance = false;
  lifecycle.StartPageThreads = false;
  auto form = std::make_unique<TOrvaForm>(nullptr, &lifecycle);
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  TTreeViewForm first, second;
  for (TTreeViewForm* tree : {&first, &second}) {
    tree->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tree));
  }
  auto quit = [&] {
    form->activateWindow();
    (void)QTest::qWaitForWindowActive(form.get());
    QTest::keyClick(form.get(), Qt::Key_Q, Qt::ControlModifier);
    QApplication::processEvents();
  };

  // Cancel at the first explorer: nothing closes.
  dialogs.ButtonAnswers = {kCancelClose};
  quit();
  ASSERT_EQ(dialogs.Questions.size(), 1u);
  EXPECT_EQ(dialogs.Questions[0].Caption, "Save Session?");
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(first.isVisible());
  EXPECT_TRUE(second.isVisible());

  // Discard at both: the program ends (its loop is left with 0).
  dialogs.Questions.clear();
  dialogs.ButtonAnswers = {kDiscardResults, kDiscardResults};
  QTimer::singleShot(0, form.get(), quit);
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
  guard.start(20000);
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_EQ(dialogs.Questions.size(), 2u);
  EXPECT_FALSE(first.isVisible());
  EXPECT_FALSE(second.isVisible());
  form.reset();
}

}  // namespace
}  // namespace orva
