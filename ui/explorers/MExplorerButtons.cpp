/*
 * Builds the picture buttons from a caption and a plate colour, and opens help pages by context
 * number. The three public makers differ in caption and colour only.
 */
#include "ui/explorers/MExplorerButtons.h"

#include <QColor>
#include <exception>

#include "core/IBrowserWindows.h"
#include "core/IUserDialogs.h"
#include "core/MHelpContext.h"
#include "ui/core/TPictureButton.h"

namespace orva {

namespace {

TPictureButton* MakeExplorerPictureButton(const QString& text, const QColor& plate, QWidget* parent) {
  const QSize size(84, 30);
  // The second picture is the same plate 15% brighter, at the same size.
  auto* b = new TPictureButton(TPictureButton::MakePicture(text, plate, size),
                               TPictureButton::MakePicture(text, plate.lighter(115), size), parent);
  // The object name comes from the caption, as in "HelpBtn", so a new caption also changes the
  // name by which the button can be found.
  b->setObjectName(text + QStringLiteral("Btn"));
  b->setToolTip(text);
  return b;
}

}  // namespace

TPictureButton* MakeHelpPictureButton(QWidget* parent) {
  return MakeExplorerPictureButton(QStringLiteral("Help"), QColor(0x1e, 0x6f, 0xb8), parent);
}

TPictureButton* MakeOkPictureButton(QWidget* parent) {
  return MakeExplorerPictureButton(QStringLiteral("OK"), QColor(0x2e, 0x7d, 0x32), parent);
}

TPictureButton* MakeCancelPictureButton(QWidget* parent) {
  return MakeExplorerPictureButton(QStringLiteral("Cancel"), QColor(0x9e, 0x2a, 0x2a), parent);
}

void ShowExplorerHelp(int helpContext, const std::string& failurePrefix) {
  try {
    // The mapping stands inside the try as well, so its exceptions also end in the message box.
    BrowserWindows().ShowHelpPage(MapHelpContextToPage(helpContext));
  } catch (const std::exception& e) {
    MessageDlg(failurePrefix + e.what(), mtError, {mbOK});
  }
}

}  // namespace orva
