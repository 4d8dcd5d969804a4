#pragma once
// Scripted stand-ins for the desktop (registered applications, opening, the save dialog) and for
// the wait window, recording what the writer asked of them.

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/EOrvaError.h"
#include "core/spreadsheet/IDesktopApps.h"
#include "core/spreadsheet/IWaitWindow.h"

namespace orva::testing {

class FakeDesktopApps : public IDesktopApps {
 public:
  FakeDesktopApps() { FPrevious = SetDesktopApps(this); }
  ~FakeDesktopApps() override { SetDesktopApps(FPrevious); }

  std::string AssociatedCommand(const std::string& extension) override {
    auto it = Commands.find(extension);
    return it == Commands.end() ? "" : it->second;
  }
  void OpenDocument(const std::string& fileName) override {
    Opened.push_back(fileName);
    if (!OpenError.empty()) throw EOrvaError(OpenError);
  }
  bool PromptSaveFileName(const TSaveFileRequest& request, std::string& fileName) override {
    Requests.push_back(request);
    if (Answers.empty()) return false;
    fileName = Answers.front();
    Answers.pop_front();
    return true;
  }

  std::map<std::string, std::string> Commands;  // extension -> command
  std::string OpenError;
  std::vector<std::string> Opened;
  std::vector<TSaveFileRequest> Requests;
  std::deque<std::string> Answers;  // names the dialog returns; none left = cancelled

 private:
  IDesktopApps* FPrevious = nullptr;
};

// Installs a wait-window factory whose windows log "text:...", "show" and "hide".
class FakeWaitWindows {
 public:
  FakeWaitWindows() {
    FPrevious = SetWaitWindowFactory([this] { return std::make_unique<TWindow>(Log); });
  }
  ~FakeWaitWindows() { SetWaitWindowFactory(FPrevious); }

  std::vector<std::string> Log;

 private:
  class TWindow : public IWaitWindow {
   public:
    explicit TWindow(std::vector<std::string>& log) : FLog(log) {}
    void SetMessageText(const std::string& text) override { FLog.push_back("text:" + text); }
    void Show() override { FLog.push_back("show"); }
    void Hide() override { FLog.push_back("hide"); }

   private:
    std::vector<std::string>& FLog;
  };
  TWaitWindowFactory FPrevious;
};

}  // namespace orva::testing
