#pragma once
// The seam through which code below ui/ shows messages and asks questions. The Qt application
// installs its implementation at start-up; without one, nothing is shown and every question gets
// its default answer. Tests install a scripted fake (tests/core/FakeUserDialogs.h).

#include <string>
#include <utility>
#include <vector>

namespace orva {

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp, mbClose };

// Modal results as the dialogs return them.
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
                    mrYes = 6, mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10, mrClose = 11 };

struct TMessageRequest {
  TMsgDlgType Type = mtInformation;
  std::string Caption;             // empty: the dialog's default caption
  std::string Text;
  std::vector<TMsgDlgBtn> Buttons{mbOK};
  int HelpContext = 0;
  TModalResult DefaultResult = mrOk;  // what a display-less run answers
};

// A question whose buttons carry their own captions and result codes (for instance "Automatic
// Tree" 1000, "Use Topology Editor" 1001, "Cancel Analysis" 1002).
struct TButtonQuestion {
  TMsgDlgType Type = mtConfirmation;
  std::string Caption;
  std::string Text;
  std::vector<std::pair<std::string, int>> Buttons;  // caption, code; in display order
  int CancelCode = 0;   // what Escape or closing the window answers
  int DefaultCode = 0;  // what a display-less run answers
  int ButtonWidth = 0;  // pixels of every button; 0: as wide as its caption needs
};

class IUserDialogs {
 public:
  virtual ~IUserDialogs() = default;
  // Shows a modal message and returns the button pressed.
  virtual TModalResult ShowMessageDialog(const TMessageRequest& request) = 0;
  // The same dialog with a check box (such as "Do not ask me again") under the message, shown in
  // state Checked; on return Checked holds the box's final state. Dialogs that have no check box
  // show the plain message and leave Checked alone.
  virtual TModalResult ShowMessageDialogWithCheckBox(const TMessageRequest& request,
                                                     const std::string& /*checkBoxCaption*/, bool& /*checked*/) {
    return ShowMessageDialog(request);
  }
  // The question with named buttons; returns the code of the button pressed. Dialogs without
  // such a window answer the question's default.
  virtual int ShowButtonQuestion(const TButtonQuestion& question) { return question.DefaultCode; }
  // A one-line input box titled Caption with Prompt, preset with Value; true on OK with Value
  // holding the text. Dialogs without such a box answer Cancel.
  virtual bool InputQuery(const std::string& /*caption*/, const std::string& /*prompt*/, std::string& /*value*/) {
    return false;
  }
};

// The installed implementation (never null: a silent default answers when none is installed).
IUserDialogs& UserDialogs();
// Installs dialogs (not owned); nullptr restores the silent default. Returns the previous one.
IUserDialogs* SetUserDialogs(IUserDialogs* dialogs);

// A modal message or question with the given buttons; a display-less run answers DefaultResult
// (mrNone: the first button's own result).
TModalResult MessageDlg(const std::string& text, TMsgDlgType type, const std::vector<TMsgDlgBtn>& buttons,
                        int helpContext = 0, const std::string& caption = "", TModalResult defaultResult = mrNone);
// A Yes/No question; true only when the answer is Yes. A display-less run answers DefaultYes.
bool AskYesNo(const std::string& text, const std::string& caption = "", TMsgDlgType type = mtConfirmation,
              bool defaultYes = false);
// A message dialog with an extra check box; Checked is the box's state in and out.
TModalResult MessageDlgWithCheckBox(bool& checked, const std::string& checkBoxCaption, const std::string& caption,
                                    const std::string& text, TMsgDlgType type,
                                    const std::vector<TMsgDlgBtn>& buttons, int helpContext = 0,
                                    TModalResult defaultResult = mrNone);
// The question with named buttons through the installed dialogs.
int AskButtonQuestion(const TButtonQuestion& question);
// The input box through the installed dialogs.
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value);
// The modal result that pressing Button gives.
TModalResult ModalResultOf(TMsgDlgBtn button);

}  // namespace orva
