#pragma once
// Opening an address in the user's web browser (QDesktopServices::openUrl) through one seam that
// tests replace and record.

#include <QString>
#include <QUrl>
#include <functional>

namespace orva {

using TUrlOpener = std::function<bool(const QUrl&)>;

// Installs an opener; an empty one restores the system's. Returns the previous one.
TUrlOpener SetUrlOpener(TUrlOpener opener);
// Opens Url with the installed opener; false when it could not be opened.
bool OpenUrlInBrowser(const QString& url);

}  // namespace orva
