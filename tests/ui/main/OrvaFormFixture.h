#pragma once
// The main window with stand-ins for the active data, the dialogs and the help.

#include <QAction>
#include <QApplication>
#include <QTest>
#include <memory>

#include "core/IBrowserWindows.h"
#include "core/MHelpContext.h"
#include "core/OrvaConsts.h"
#include "tests/core/FakeHelp.h"
#include "tests/core/FakeMainWindowHost.h"
#include "tests/core/FakeUserDialogs.h"
#include "ui/main/TOrvaForm.h"

namespace orva::testing {

struct OrvaFormFixture {
  FakeMainWindowHost host;
  FakeUserDialogs dialogs;
  FakeHelp help;
  std::unique_ptr<TOrvaForm> form;
  int closeDataRuns = 0;

  OrvaFormFixture() {
    IsPrototyper = false;
    IsDeveloper = false;
    form = std::make_unique<TOrvaForm>();
    // The Close Data command comes with a later part of the window; here it closes the fake data.
    QObject::connect(form->Action("CloseDataAction"), &QAction::triggered, [this] {
      ++closeDataRuns;
      host.Active = false;
      host.Type = snNoToken;
    });
    host.Calls.clear();
  }
  ~OrvaFormFixture() {
    form.reset();
    IsPrototyper = false;
    IsDeveloper = false;
  }
  void Show() {
    form->show();
    form->resize(1010, 560);
    // Let the moves and resizes of the first show pass (they close the menus).
    (void)QTest::qWaitForWindowExposed(form.get());
    QApplication::processEvents();
  }
};

}  // namespace orva::testing
