// One offscreen QApplication for the explorers' window tests, with the program's look.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "ui/core/MOrvaLook.h"

namespace {

// Gives the widget tests a QApplication, made offscreen before the first test unless one already
// exists, and destroyed after the last.
class ExplorersQtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (QCoreApplication::instance()) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Static because QApplication keeps using argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "test_ui_explorers";
    static char* argv[] = {name, nullptr};
    FApp = std::make_unique<QApplication>(argc, argv);
    orva::ApplyOrvaLook(*FApp);
  }
  void TearDown() override { FApp.reset(); }

 private:
  std::unique_ptr<QApplication> FApp;
};

[[maybe_unused]] ::testing::Environment* const gExplorersQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new ExplorersQtEnvironment);

}  // namespace
