#include "core/MErrorMessages.h"

#include "core/IUserDialogs.h"

namespace orva {

void ShowWarningMessage(const std::string& msg, int helpCtx) {
  TMessageRequest r;
  r.Type = mtWarning;
  r.Text = msg;
  r.Buttons = {mbOK};
  if (helpCtx != 0) r.Buttons.push_back(mbHelp);
  r.HelpContext = helpCtx;
  UserDialogs().ShowMessageDialog(r);
}

void ShowErrorMessage(const EOrvaError& e) {
  if (e.Message().empty()) return;
  TMessageRequest r;
  r.Type = mtError;
  r.Text = e.Message();
  r.Buttons = {mbOK};
  if (e.HelpContext() >= 1) r.Buttons.push_back(mbHelp);
  r.HelpContext = e.HelpContext();
  UserDialogs().ShowMessageDialog(r);
}

void RaiseErrorMessage(int errorCode, std::string msg, bool silent) {
  if (errorCode == HC_User_Stopped) throw EOrvaError("");
  const int helpCtx = errorCode == HC_Unexpected_Error ? -1 : errorCode;
  if (!silent) {
    ShowWarningMessage(msg, helpCtx);
    msg.clear();
  }
  if (helpCtx < 0) throw EOrvaError(msg);
  throw EOrvaError(msg, helpCtx);
}

void RaiseError(const std::string& msg) { RaiseErrorMessage(0, msg, false); }

}  // namespace orva
