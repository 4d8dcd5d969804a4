/*
 * Asks for a place to save a download and either starts the download there or cancels it.
 */
#include "ui/results/MDownloadTarget.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QWebEngineDownloadRequest>

namespace orva {

QString ChooseDownloadTarget(QWebEngineDownloadRequest* download, QFileDialog* dialog, const QString& folder,
                             const QString& name) {
  // Turns "a/b.txt" into "b.txt".
  const QString suggested = QFileInfo(download->suggestedFileName()).fileName();
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setDirectory(folder.isEmpty() ? QDir::homePath() : folder);
  dialog->selectFile(name.isEmpty() ? suggested : name);
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
    download->cancel();
    return {};
  }
  const QFileInfo target(dialog->selectedFiles().first());
  // Folder and name have to be set before accept(), after which Qt takes no change to them.
  download->setDownloadDirectory(target.absolutePath());
  download->setDownloadFileName(target.fileName());
  download->accept();
  return target.absoluteFilePath();
}

}  // namespace orva
