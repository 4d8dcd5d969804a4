// One QApplication for the whole test program (offscreen), made before the first test.

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "ui/core/MApplicationTeardown.h"
#include "ui/core/MOrvaLook.h"

namespace {

class QtApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (QCoreApplication::instance()) return;  // another part of the test program made one
    static int argc = 1;
    static char name[] = "test_ui_core";
    static char* argv[] = {name, nullptr};
    FApp = std::make_unique<QApplication>(argc, argv);
    // The program's own look, so that screenshots match it.
    orva::ApplyOrvaLook(*FApp);
  }
  // The windows and their pages, then the application, before static destruction.
  void TearDown() override { orva::ReleaseApplication(FApp); }

 private:
  std::unique_ptr<QApplication> FApp;
};

[[maybe_unused]] ::testing::Environment* const gQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace
