#pragma once
// Where a page's download goes: the save prompt, proposed in Folder with the suggested name reduced
// to its file name (a page never chooses the folder).

#include <QString>

class QFileDialog;
class QWebEngineDownloadRequest;

namespace orva {

// Asks with Dialog; accepts the download into the chosen file, or cancels it. Name, when not
// empty, replaces the suggested name. Returns the chosen file's path, empty when cancelled.
QString ChooseDownloadTarget(QWebEngineDownloadRequest* download, QFileDialog* dialog, const QString& folder,
                             const QString& name = QString());

}  // namespace orva
