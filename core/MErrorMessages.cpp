/*
 * Turns failure texts into dialog requests and exceptions. The Show functions fill a
 * TMessageRequest and hand it to UserDialogs(), while RaiseErrorMessage decides whether the text
 * is shown at once or travels in the exception, to be shown later by ShowErrorMessage.
 */
#include "core/MErrorMessages.h"

#include "core/IUserDialogs.h"
#include "core/MVersionInfo.h"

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

// An out-of-memory failure, recognised by the exact class name, gets a text of its own that leaves
// out the message and the request for a bug report.
std::string ErrorReportText(const std::string& exceptionClassName, const std::string& message) {
  const char* crlf = "\r\n";
  if (exceptionClassName == "EOutOfMemory")
    return std::string("The current analysis cannot be completed because Orva is not able to ") + crlf +
           "allocate sufficient memory from the system. This is not an error but " + crlf +
           "rather a limitation due the intensive memory requirements of the calculation " + crlf +
           "requested and the data used.";
  return std::string("An error has occured preventing the current action from being completed. ") + crlf +
         "Description: " + exceptionClassName + crlf + "Message: " + message + crlf +
         "The authors would greatly appreciate your help in resolving this error. " + crlf +
         "To help, please submit a bug report at " + GetWebsiteUrl() + "/bugs";
}

void ShowErrorReport(const std::string& exceptionClassName, const std::string& message) {
  TMessageRequest r;
  r.Type = mtInformation;
  r.Caption = "Oh no! ORVA encountered an error!";
  r.Text = ErrorReportText(exceptionClassName, message);
  r.Buttons = {mbOK};
  UserDialogs().ShowMessageDialog(r);
}

void RaiseErrorMessage(int errorCode, std::string msg, bool silent) {
  // A stop by the user carries no text, so ShowErrorMessage stays quiet for it.
  if (errorCode == HC_User_Stopped) throw EOrvaError("");
  // -1 marks the code that must not become a help context; it selects the constructor without one
  // below. Code 0 passes through, so RaiseError throws with help context 0.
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
