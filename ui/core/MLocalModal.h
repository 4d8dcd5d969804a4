#pragma once
// A window shown modally over its parent with its own event loop: Exec returns when the window's
// code calls Finish with its modal result, or when the user closes the window (the cancel
// result). Used where a full window (a tree explorer choosing a root, an editor) serves as one
// step of a wizard.

class QWidget;

namespace orva {

// Shows Window window-modal and waits; returns the result given to Finish, or CancelResult when
// the window is closed or hidden first. The window stays alive (the caller owns it).
int ExecLocalModal(QWidget* window, int cancelResult = 2);
// Ends the wait of Window with Result; nothing when Window is not waited on.
void FinishLocalModal(QWidget* window, int result);
// Whether Window is being waited on.
bool IsLocalModalRunning(const QWidget* window);

}  // namespace orva
