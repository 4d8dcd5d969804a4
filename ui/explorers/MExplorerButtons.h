#pragma once
// What the data explorers' dialogs share: their Help, Cancel and OK picture buttons, and the help
// page of a help context, with a failure shown under the caller's prefix.

#include <string>

class QWidget;

namespace orva {

class TPictureButton;

TPictureButton* MakeHelpPictureButton(QWidget* parent);
TPictureButton* MakeOkPictureButton(QWidget* parent);
TPictureButton* MakeCancelPictureButton(QWidget* parent);

// Shows the help page of HelpContext; a failure is shown as FailurePrefix + its message.
void ShowExplorerHelp(int helpContext, const std::string& failurePrefix);

}  // namespace orva
