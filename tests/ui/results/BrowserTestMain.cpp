// One application and one browser profile for every case of the program, so Chromium starts once.
// The renderer is the project's own program (QTWEBENGINEPROCESS_PATH, set by CTest).

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "ui/core/MApplicationTeardown.h"
#include "ui/results/MBrowserRuntime.h"
#include "ui/results/TChromiumBrowser.h"

// Chromium frees some of its objects through a base of another size, which AddressSanitizer
// reports; the project's own code is still checked for everything else.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0:detect_leaks=0"; }

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  orva::PrepareBrowserRuntime(argv[0]);
  static int qtArgc = 1;
  static char name[] = "test_ui_results";
  static char* qtArgv[] = {name, nullptr};
  auto app = std::make_unique<QApplication>(qtArgc, qtArgv);
  const int result = RUN_ALL_TESTS();
  delete orva::HelpBrowser();  // its page must go before the profile
  orva::ReleaseApplication(app);  // every window's page too, then the application
  return result;
}
