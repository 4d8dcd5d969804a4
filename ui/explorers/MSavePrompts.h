#pragma once
// Asking for a file to save to, with the overwrite question. Filters are name=value lines; the
// folder a prompt starts in is the last one used there, else the home folder.

#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace orva {

// The file chosen ("" when cancelled); empty Filters: none.
std::string AskUserForSaveFileName(const QStringList& filters = {});
std::string AskUserForSaveFileNameDefault(const std::string& suggestedName, const QStringList& filters = {});

// Qt's filter string of (name, pattern) pairs: "name (pattern)" joined by ";;".
QString QtFileFilter(const std::vector<std::pair<std::string, std::string>>& filters);

// The save dialog itself (title, start folder or file, filter, selected filter): a test replaces it
// to choose files without a display. Returns the previous chooser; an empty one restores Qt's.
using TSaveFileChooser =
    std::function<QString(const QString& title, const QString& start, const QString& filter, const QString& selected)>;
TSaveFileChooser SetSaveFileChooser(TSaveFileChooser chooser);

}  // namespace orva
