/*
 * Routes messages and questions from code without a user interface to whichever dialogs object is
 * installed. The free functions pack their arguments into a request and pass it to UserDialogs,
 * which falls back to a silent object when the atomic pointer is null. That object answers with
 * the default stored in the request, so the default has to be settled before the call.
 */
#include "core/IUserDialogs.h"

#include <atomic>

namespace orva {
namespace {

class TSilentDialogs final : public IUserDialogs {
 public:
  TModalResult ShowMessageDialog(const TMessageRequest& request) override { return request.DefaultResult; }
};

TSilentDialogs gSilent;
std::atomic<IUserDialogs*> gDialogs{nullptr};

TMessageRequest MakeRequest(const std::string& text, TMsgDlgType type, const std::vector<TMsgDlgBtn>& buttons,
                            int helpContext, const std::string& caption, TModalResult defaultResult) {
  TMessageRequest r;
  r.Type = type;
  r.Caption = caption;
  r.Text = text;
  r.Buttons = buttons;
  r.HelpContext = helpContext;
  // An omitted default becomes the first button's result: {mbYes, mbNo} with mrNone gives mrYes.
  // With no buttons there is no front() to read, so mrNone stays.
  r.DefaultResult = defaultResult != mrNone || buttons.empty() ? defaultResult : ModalResultOf(buttons.front());
  return r;
}

}  // namespace

IUserDialogs& UserDialogs() {
  IUserDialogs* d = gDialogs.load();
  return d ? *d : gSilent;
}

// The previous pointer comes back so that a caller can reinstall it; it is null when the silent
// default was active.
IUserDialogs* SetUserDialogs(IUserDialogs* dialogs) { return gDialogs.exchange(dialogs); }

int AskButtonQuestion(const TButtonQuestion& question) { return UserDialogs().ShowButtonQuestion(question); }

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  return UserDialogs().InputQuery(caption, prompt, value);
}

// The two enums are numbered differently (mbNo is 1, mrNo is 7), so a cast would not do.
TModalResult ModalResultOf(TMsgDlgBtn button) {
  switch (button) {
    case mbYes: return mrYes;
    case mbNo: return mrNo;
    case mbOK: return mrOk;
    case mbCancel: return mrCancel;
    case mbAbort: return mrAbort;
    case mbRetry: return mrRetry;
    case mbIgnore: return mrIgnore;
    case mbAll: return mrAll;
    case mbNoToAll: return mrNoToAll;
    case mbYesToAll: return mrYesToAll;
    case mbClose: return mrClose;
    case mbHelp: return mrNone;
  }
  return mrNone;
}

TModalResult MessageDlg(const std::string& text, TMsgDlgType type, const std::vector<TMsgDlgBtn>& buttons,
                        int helpContext, const std::string& caption, TModalResult defaultResult) {
  return UserDialogs().ShowMessageDialog(MakeRequest(text, type, buttons, helpContext, caption, defaultResult));
}

bool AskYesNo(const std::string& text, const std::string& caption, TMsgDlgType type, bool defaultYes) {
  // The default is passed explicitly because mrNone would pick the first button, Yes, in a silent
  // run.
  return MessageDlg(text, type, {mbYes, mbNo}, 0, caption, defaultYes ? mrYes : mrNo) == mrYes;
}

TModalResult MessageDlgWithCheckBox(bool& checked, const std::string& checkBoxCaption, const std::string& caption,
                                    const std::string& text, TMsgDlgType type,
                                    const std::vector<TMsgDlgBtn>& buttons, int helpContext,
                                    TModalResult defaultResult) {
  // The silent object inherits the base method, which leaves the check box state untouched.
  return UserDialogs().ShowMessageDialogWithCheckBox(
      MakeRequest(text, type, buttons, helpContext, caption, defaultResult), checkBoxCaption, checked);
}

}  // namespace orva
