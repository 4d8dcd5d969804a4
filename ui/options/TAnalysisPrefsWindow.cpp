/*
 * Puts itself in place of the current preferences object while it lives, and hands the
 * configuration, the request and the modal run on to the dialog.
 */
#include "ui/options/TAnalysisPrefsWindow.h"

#include "ui/options/TAnalysisPrefDlg.h"

namespace orva {

TAnalysisPrefsWindow::TAnalysisPrefsWindow(TAnalysisPrefDlg& dlg) : FDlg(dlg) { FPrevious = SetAnalysisPrefs(this); }

// Windows must be destroyed in reverse order of creation, since each puts back the one it
// replaced.
TAnalysisPrefsWindow::~TAnalysisPrefsWindow() { SetAnalysisPrefs(FPrevious); }

TAnalysisPrefsModel& TAnalysisPrefsWindow::Model() { return FDlg.Model(); }

void TAnalysisPrefsWindow::SetRequest(TProcessPack* request) { FDlg.SetRequest(request); }

TModalResult TAnalysisPrefsWindow::ShowModal() {
  const int result = FDlg.Execute();
  if (result == QDialog::Accepted) return mrOk;
  return result == mrRetry ? mrRetry : mrCancel;
}

bool TAnalysisPrefsWindow::RunOkWithoutUser() { return FDlg.Execute(true) == QDialog::Accepted; }

}  // namespace orva
