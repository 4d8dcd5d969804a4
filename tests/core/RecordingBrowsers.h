#pragma once
// A stand-in for the browser windows: one window that records the modes asked for, the
// addresses loaded and how often it was shown.

#include <memory>
#include <string>
#include <vector>

#include "core/IBrowserWindows.h"

namespace orva::testing {

class RecordingBrowsers : public IBrowserWindows, public IBrowserWindow {
 public:
  RecordingBrowsers() { FPrevious = SetBrowserWindows(this); }
  ~RecordingBrowsers() override { SetBrowserWindows(FPrevious); }
  RecordingBrowsers(const RecordingBrowsers&) = delete;
  RecordingBrowsers& operator=(const RecordingBrowsers&) = delete;
  IBrowserWindow* CreateNewChromiumBrowser(TBrowserMode mode, bool) override {
    Modes.push_back(mode);
    return this;
  }
  void ShowHelpPage(const std::string&) override {}
  void ShowHelpContext(int) override {}
  void LoadHtmlString(const std::string&) override {}
  void LoadUrl(const std::string& url) override { Urls.push_back(url); }
  void SetMatrixExport(std::unique_ptr<IResultExport>) override {}
  void ShowWindow() override { ++Shown; }
  void OpenDatabankQuery(bool) override {}
  void BlastSequence(const std::string&, bool) override {}
  std::vector<TBrowserMode> Modes;
  std::vector<std::string> Urls;
  int Shown = 0;

 private:
  IBrowserWindows* FPrevious = nullptr;
};

}  // namespace orva::testing
