/*
 * Reads and writes Qt's clipboard as text, serving as the program's clipboard while the object
 * lives.
 */
#include "ui/core/MQtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "ui/core/MQtStrings.h"

namespace orva {

TQtClipboard::TQtClipboard() { FPrevious = SetClipboard(this); }

// Puts back what SetClipboard returned at construction, so nested instances must be destroyed in
// reverse order.
TQtClipboard::~TQtClipboard() { SetClipboard(FPrevious); }

bool TQtClipboard::HasText() const {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  return data && data->hasText();
}

std::string TQtClipboard::GetText() const { return ToStdString(QGuiApplication::clipboard()->text()); }

void TQtClipboard::SetText(const std::string& text) { QGuiApplication::clipboard()->setText(ToQString(text)); }

}  // namespace orva
