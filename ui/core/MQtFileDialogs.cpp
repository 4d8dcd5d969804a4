/*
 * Shows Qt's own dialogs for file and folder requests. OpenFile and SaveFile share
 * RunQtFileDialog, which turns a request into dialog settings, while ChooseFolder sets up its own.
 * Each waits for the user and writes the chosen path only when it returns true.
 */
#include "ui/core/MQtFileDialogs.h"

#include <QApplication>
#include <QFileDialog>

#include "ui/core/MQtStrings.h"

namespace orva {

QStringList QtNameFilters(const std::string& designFilter) {
  QStringList filters;
  for (const std::string& f : DialogFilters(designFilter)) filters << ToQString(f);
  return filters;
}

bool RunQtFileDialog(QWidget* parent, const TFileDialogRequest& request, bool save, std::string& chosen) {
  QFileDialog dialog(parent ? parent : QApplication::activeWindow(), ToQString(request.Title),
                     ToQString(request.InitialDir));
  // Set before the other properties, as Qt asks for options that decide which kind of dialog is
  // used.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Qt's option has the opposite sense, hence the negation.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.ConfirmOverwrite);
  if (!request.DefaultExt.empty()) {
    QString ext = ToQString(request.DefaultExt);
    // The leading dot is dropped and the case lowered, so ".TXT" becomes "txt", which Qt appends
    // to a name typed without an extension.
    if (ext.startsWith('.')) ext.remove(0, 1);
    dialog.setDefaultSuffix(ext.toLower());
  }
  if (!request.Filter.empty()) dialog.setNameFilters(QtNameFilters(request.Filter));
  if (!request.FileName.empty()) dialog.selectFile(ToQString(request.FileName));
  if (request.HelpContext) dialog.setProperty("helpContext", request.HelpContext);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  // Both file modes allow a single choice, so the first entry is the whole answer.
  chosen = ToStdString(dialog.selectedFiles().front());
  return true;
}

TQtFileDialogs::TQtFileDialogs() { FPrevious = SetFileDialogs(this); }

// Restores the dialogs installed before, so instances must go in reverse order of creation.
TQtFileDialogs::~TQtFileDialogs() { SetFileDialogs(FPrevious); }

bool TQtFileDialogs::OpenFile(const TFileDialogRequest& request, std::string& chosen) {
  return RunQtFileDialog(nullptr, request, false, chosen);
}

bool TQtFileDialogs::SaveFile(const TFileDialogRequest& request, std::string& chosen) {
  return RunQtFileDialog(nullptr, request, true, chosen);
}

bool TQtFileDialogs::ChooseFolder(const TFileDialogRequest& request, std::string& chosen) {
  QFileDialog dialog(QApplication::activeWindow(), ToQString(request.Title), ToQString(request.InitialDir));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  chosen = ToStdString(dialog.selectedFiles().front());
  return true;
}

}  // namespace orva
