#pragma once
// The main window with stand-ins for the active data, the dialogs and the help.

#include <QAction>
#include <QApplication>
#include <QTest>
#include <memory>

#include "core/IHelpBrowser.h"
#include "core/OrvaConsts.h"
#include "tests/core/FakeMainWindowHost.h"
#include "tests/core/FakeUserDialogs.h"
#include "ui/main/TOrvaForm.h"

namespace orva::testing {

class FakeHelp : public IHelpBrowser {
 public:
  FakeHelp() { FPrevious = SetHelpBrowser(this); }
  ~FakeHelp() override { SetHelpBrowser(FPrevious); }
  std::string MapHelpContextToPage(int context) override {
    Contexts.push_back(context);
    return context == 3031 ? "NJ_Tree.htm" : "";
  }
  void ShowHelpPage(const std::string& page) override { Pages.push_back(page); }
  std::vector<int> Contexts;
  std::vector<std::string> Pages;

 private:
  IHelpBrowser* FPrevious = nullptr;
};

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
