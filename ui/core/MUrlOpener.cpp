/*
 * Hands an address to a replaceable opener kept for the whole process, or to the desktop's browser
 * when none is set.
 */
#include "ui/core/MUrlOpener.h"

#include <QDesktopServices>

namespace orva {
namespace {

TUrlOpener& Opener() {
  static TUrlOpener opener;
  return opener;
}

}  // namespace

TUrlOpener SetUrlOpener(TUrlOpener opener) {
  TUrlOpener previous = std::move(Opener());
  Opener() = std::move(opener);
  return previous;
}

bool OpenUrlInBrowser(const QString& url) {
  // Strict parsing turns a malformed address into an invalid QUrl instead of correcting it.
  const QUrl u(url, QUrl::StrictMode);
  if (Opener()) return Opener()(u);
  return QDesktopServices::openUrl(u);
}

}  // namespace orva
