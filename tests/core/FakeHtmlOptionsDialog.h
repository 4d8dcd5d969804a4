#pragma once
// A scripted stand-in for the shared HTML options dialog: records the pages shown and lets a test
// submit the page's values to the reply handler of the last page.

#include <string>
#include <vector>

#include "core/EOrvaError.h"
#include "core/IHtmlOptionsDialog.h"

namespace orva::testing {

class FakeHtmlOptionsDialog : public IHtmlOptionsDialog {
 public:
  FakeHtmlOptionsDialog() { FPrevious = SetHtmlOptionsDialog(this); }
  ~FakeHtmlOptionsDialog() override { SetHtmlOptionsDialog(FPrevious); }

  void Reset() override {
    Calls.push_back("Reset");
    FReply = nullptr;
  }
  void LoadOptionsDialog(const THtmlOptionsPage& page, THtmlOptionsReply onReply) override {
    Calls.push_back("Load " + page.PageName);
    if (!LoadError.empty()) throw EOrvaError(LoadError);
    Pages.push_back(page);
    FReply = std::move(onReply);
    Visible = true;
  }
  void HideDialog() override {
    Calls.push_back("Hide");
    Visible = false;
  }

  void SetOnDialogClosed(TDialogCallback onClosed) override { OnDialogClosed = std::move(onClosed); }
  void AddCallbacks(TDialogCallback onCancel, TDialogCallback onDone) override {
    CancelCallbacks.push_back(std::move(onCancel));
    DoneCallbacks.push_back(std::move(onDone));
  }
  void SetShowWaitOnActivate(bool show) override { ShowWaitOnActivate = show; }

  // Answers the last page as the user's confirmation would (the reply named after the page's
  // request); false when no handler waits.
  bool Submit(const std::vector<std::string>& values) {
    if (!FReply) return false;
    THtmlOptionsReply reply = FReply;
    const std::string request = Pages.empty() ? std::string() : Pages.back().RequestName;
    reply(TProcessMessage::FromStrings(request + "-complete", values));
    return true;
  }

  std::vector<std::string> Calls;
  std::vector<THtmlOptionsPage> Pages;
  bool Visible = false;
  std::string LoadError;  // when set, LoadOptionsDialog raises it
  TDialogCallback OnDialogClosed;
  std::vector<TDialogCallback> CancelCallbacks, DoneCallbacks;
  bool ShowWaitOnActivate = false;

 private:
  THtmlOptionsReply FReply;
  IHtmlOptionsDialog* FPrevious = nullptr;
};

}  // namespace orva::testing
