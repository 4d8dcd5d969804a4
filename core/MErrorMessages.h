#pragma once
// Turning failures into messages. A message that has been shown is never shown twice: the
// exception that carries the failure on is raised with an empty message, and ShowErrorMessage
// ignores exceptions whose message is empty.

#include <string>

#include "core/EOrvaError.h"

namespace orva {

// Error codes; except for 4523 and 4524 they travel as the exception's help context.
inline constexpr int HC_Wrong_Data_Type = 4505;
inline constexpr int HC_Missing_Or_Invalid_Distances = 4510;
inline constexpr int HC_No_Common_Sites = 4511;
inline constexpr int HC_Missing_Groups = 4512;
inline constexpr int HC_Too_Few_Taxa = 4513;
inline constexpr int HC_Option_Not_Available = 4514;
inline constexpr int HC_Unexpected_Error = 4523;
inline constexpr int HC_User_Stopped = 4524;
inline constexpr int HC_Data_File_Parser_Error = 4525;

// The first words of an unexpected failure shown to the user.
inline constexpr const char* kErrorPrefix = "Oh no! An error has occurred: ";

// Modal warning with OK, and a Help button when HelpCtx is not 0.
void ShowWarningMessage(const std::string& msg, int helpCtx = 0);
// Shows E's message as an error (OK, plus Help when its help context is 1 or more); nothing when
// the message is empty.
void ShowErrorMessage(const EOrvaError& e);
// The report of an analysis that ended with an exception (class name and message as the thread
// recorded them), asking for a bug report at the program's web site.
std::string ErrorReportText(const std::string& exceptionClassName, const std::string& message);
void ShowErrorReport(const std::string& exceptionClassName, const std::string& message);
// Never returns: raises EOrvaError for ErrorCode (see the protocol above).
[[noreturn]] void RaiseErrorMessage(int errorCode, std::string msg, bool silent = true);
// RaiseErrorMessage with code 0 and Silent false.
[[noreturn]] void RaiseError(const std::string& msg);

}  // namespace orva
