// The Qt save dialog as the save prompt shows it: the filters as the user reads them, and the
// overwrite question left to callers that ask it themselves.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <string>
#include <vector>

#include "core/spreadsheet/IDesktopApps.h"
#include "ui/core/MQtFileDialogs.h"

namespace orva {
namespace {

struct TShown {
  bool Seen = false;
  QStringList Filters;
  bool AsksBeforeReplacing = false;
};

// Prompts through the desktop seam with the Qt dialogs installed; the open dialog is read and
// cancelled.
TShown Prompt(const TSaveFileRequest& request) {
  TQtFileDialogs dialogs;
  TShown shown;
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!d) return;
    shown.Seen = true;
    shown.Filters = d->nameFilters();
    shown.AsksBeforeReplacing = !d->testOption(QFileDialog::DontConfirmOverwrite);
    d->reject();
  });
  std::string name = "results.txt";
  EXPECT_FALSE(DesktopApps().PromptSaveFileName(request, name));
  return shown;
}

TEST(QtSaveDialog, FiltersOnceAndTheOverwriteQuestionWhereTheCallerLeavesIt) {
  struct Case {
    const char* Filter;
    bool ConfirmOverwrite;
    QStringList Filters;
  };
  const std::vector<Case> cases = {
      {"Text file (*.txt)|*.txt", false, {"Text file (*.txt)"}},
      {"Data Session (*.qdsx)|*.qdsx|All files (*.*)|*.*", false, {"Data Session (*.qdsx)", "All files (*.*)"}},
      {"Text files (.txt)|*.txt|All files|*.*", true, {"Text files (.txt) (*.txt)", "All files (*.*)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Filter);
    TSaveFileRequest request;
    request.Filter = c.Filter;
    request.DefaultExt = "*.txt";
    request.ConfirmOverwrite = c.ConfirmOverwrite;
    const TShown shown = Prompt(request);
    ASSERT_TRUE(shown.Seen);
    EXPECT_EQ(shown.Filters, c.Filters);
    EXPECT_EQ(shown.AsksBeforeReplacing, c.ConfirmOverwrite);
  }
}

}  // namespace
}  // namespace orva
