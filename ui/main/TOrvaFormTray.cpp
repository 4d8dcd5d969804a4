// The main window's tray: one button for every open result or data window.

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <cmath>
#include <exception>

#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"
#include "ui/core/MQtStrings.h"
#include "ui/main/MTrayClasses.h"
#include "ui/main/TOrvaForm.h"

namespace orva {
namespace {

// Gives each open window one button in one of two trays, TrayToolbar2 for data windows and
// PinupsToolbar for the rest, with the window's class deciding tray and icon. The button carries
// its window in the trayOwner property, so finding a button means scanning the trays.
// TrayIdleHandler adds and removes buttons, a click brings the window back, and a mouse move
// places the preview panel. FPreviewButton remembers whose preview is current, and clicking the
// preview image relies on it.
void ShowTrayMessage(const std::string& text) { MessageDlg(text, mtInformation, {mbOK}); }

// Null when the property is missing or holds no object.
QObject* OwnerOf(const QObject* button) { return button->property("trayOwner").value<QObject*>(); }

// The tray buttons of a toolbar (the close-data button has no owner and is not one).
QList<QToolButton*> TrayButtons(const QWidget* toolbar) {
  QList<QToolButton*> out;
  for (QToolButton* b : toolbar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
    if (b->property("trayOwner").isValid()) out.push_back(b);
  return out;
}

}  // namespace

bool TOrvaForm::IsDataTrayWindow(const QWidget* form) {
  return form && IsDataTrayClass(ToStdString(TrayClassName(form)));
}

// Writes index only when it returns true. A class that is meant to have no button fails silently,
// while an unknown one is reported. A form without a BrowserMode property is looked up with mode
// 0.
bool TOrvaForm::GetTrayImageIndex(const QWidget* form, int& index) const {
  const std::string name = ToStdString(TrayClassName(form));
  TTrayPlace place;
  switch (LookupTrayPlace(name, form->property("BrowserMode").toInt(), place)) {
    case tlFound:
      index = place.Index;
      return true;
    case tlNoButton:
      return false;
    case tlUnknownClass:
      break;
  }
  ShowTrayMessage("ORVA has encountered an error, we could not locate the proper icon for the form: " + name);
  return false;
}

// A data window is looked for in its own tray first and then among the pinups; null means it has
// no button yet.
QToolButton* TOrvaForm::WindowButtonInTray(QWidget* form) const {
  try {
    if (IsDataTrayWindow(form))
      for (QToolButton* b : TrayButtons(TrayToolbar2))
        if (OwnerOf(b) == form) return b;
    for (QToolButton* b : TrayButtons(PinupsToolbar))
      if (OwnerOf(b) == form) return b;
  } catch (const std::exception& e) {
    ShowTrayMessage(std::string("Error in WindowButtonInTray: ") + e.what());
  }
  return nullptr;
}

void TOrvaForm::AddWindowToTray(QWidget* form, bool showCloseDataBtn) {
  try {
    // Makes adding idempotent: a window that already has a button does not get a second one.
    if (!form || WindowButtonInTray(form)) return;
    int index = -1;
    if (!GetTrayImageIndex(form, index)) return;
    const bool dataTray = IsDataTrayWindow(form);
    QWidget* toolbar = dataTray ? TrayToolbar2 : PinupsToolbar;
    // The toolbar must be the direct parent, since TrayButtons searches direct children only.
    auto* button = new QToolButton(toolbar);
    // Stored as QObject*, the exact type OwnerOf asks for; a QVariant made from another pointer
    // type might not convert back.
    button->setProperty("trayOwner", QVariant::fromValue(static_cast<QObject*>(form)));
    button->setIcon(dataTray ? Images.TrayImages.Icon(index) : Images.PinupImages.Icon(index));
    button->setIconSize(Images.TrayImages.Size());
    button->setToolTip(form->windowTitle());
    button->setAutoRaise(true);
    button->setMouseTracking(true);
    button->installEventFilter(this);
    connect(button, &QToolButton::clicked, this, [this, button] { RestoreTrayWindow(button); });
    // The button goes with its window.
    connect(form, &QObject::destroyed, this, [this, b = QPointer<QToolButton>(button)] {
      // The QPointer is null when RemoveWindowFromTray deleted the button before the window went
      // away.
      if (!b) return;
      if (FPreviewButton == b) HideTrayPreview();
      delete b.data();
    });
    if (dataTray && showCloseDataBtn) CloseDataBtn->show();
    // Placed after all buttons present (the stretch stays last).
    auto* layout = static_cast<QHBoxLayout*>(toolbar->layout());
    // With one button and the stretch the count is 2, so the new button goes in at index 1,
    // between them.
    layout->insertWidget(layout->count() - 1, button);
    button->show();
  } catch (const std::exception& e) {
    ShowTrayMessage(e.what());
  }
}

void TOrvaForm::RemoveWindowFromTray(QWidget* form) {
  try {
    if (!form) return;
    // With both trays empty there is nothing to remove, and the preview is left alone.
    if (TrayButtons(TrayToolbar2).isEmpty() && TrayButtons(PinupsToolbar).isEmpty()) return;
    if (QToolButton* button = WindowButtonInTray(form)) {
      if (IsDataTrayWindow(form)) {
        const QString name = TrayClassName(form);
        // Only the two data explorers take the close-data button with them; other windows in the
        // data tray leave it as it is.
        if (name == "TV_SeqDataExplorer" || name == "TV_DistDataExplorer") CloseDataBtn->hide();
        TrayToolbar2->layout()->removeWidget(button);
      } else {
        PinupsToolbar->layout()->removeWidget(button);
      }
      delete button;
    }
    // Runs even when the window had no button, so a removal drops the current preview whichever
    // button it belonged to.
    PreviewPanel->hide();
    FPreviewButton = nullptr;
  } catch (const std::exception& e) {
    ShowTrayMessage(std::string("Error in RemoveWindowFromTray: ") + e.what());
  }
}

void TOrvaForm::TrayIdleHandler(const TOrvaTrayItem& item) {
  try {
    auto* form = static_cast<QWidget*>(item.Form);
    if (!form) {
      ShowTrayMessage("Error: sender was nil");
      return;
    }
    // Additions made this way permit the close-data button, but AddWindowToTray shows it only for
    // windows of the data tray.
    if (item.Add)
      AddWindowToTray(form, true);
    else
      RemoveWindowFromTray(form);
  } catch (const std::exception& e) {
    ShowTrayMessage(std::string("Oh no! An error occurred in the idle function: ") + e.what());
  }
}

// Accepts a tray button or the preview image as sender. The specific texts thrown below are not
// shown; the user gets the one general message from the handler.
void TOrvaForm::RestoreTrayWindow(QObject* sender) {
  try {
    QWidget* window = nullptr;
    if (auto* button = qobject_cast<QToolButton*>(sender)) {
      auto* owner = qobject_cast<QWidget*>(OwnerOf(button));
      if (!owner) throw EOrvaError("Expecting the owner of this button to NOT be nil.");
      HideTrayPreview();
      window = owner;
    } else if (sender && sender == PreviewImg) {
      // The owner has to be read before HideTrayPreview, which clears FPreviewButton.
      QWidget* owner = FPreviewButton ? qobject_cast<QWidget*>(OwnerOf(FPreviewButton)) : nullptr;
      if (!owner) throw EOrvaError("Expecting the owner of this image to NOT be nil.");
      window = owner;
      HideTrayPreview();
    } else {
      throw EOrvaError("Expecting a TToolButton to call this restore procedure!  Sender was a " +
                       std::string(sender ? sender->metaObject()->className() : "nil"));
    }
    // show() alone would leave a minimised window minimised.
    if (window->isMinimized()) window->showNormal();
    window->show();
    window->raise();
    // A disabled window, such as one behind a modal dialog, is raised but not made active.
    if (window->isEnabled()) window->activateWindow();
  } catch (const std::exception&) {
    ShowTrayMessage("ORVA has encountered an error in retrieving the window you requested.");
  }
}

void TOrvaForm::TrayButtonMouseMove(QToolButton* button) {
  try {
    ShowTrayPreview(button);
  } catch (const std::exception& e) {
    ShowTrayMessage(std::string("Oh no! An error occurred when calling magnifyTrayIcon: ") + e.what());
  }
}

void TOrvaForm::ShowTrayPreview(QToolButton* button) {
  // Repeated mouse moves over the same button stop here, so the panel is placed once per button.
  if (!button || button == FPreviewButton) return;
  // At least 1, because the width is a divisor below.
  const int toolbarWidth = std::max(1, TrayToolbar2->width());
  // The panel moves from left-aligned with the button at the toolbar's start to right-aligned at
  // its end; Round as the design rounds (halves to even).
  const double r = (button->x() + button->width()) * 100.0 / toolbarWidth / 100.0;
  // With a toolbar of 400, a panel of 200 and a button of 20, a button at x 380 has r = 1 and left
  // = 20 + 380 - 200 = 200, so both right edges meet at 400. At x 0, r is 0.05 and left = 1 + 0 -
  // 10 = -9, which the move below raises to 0.
  const long left = std::lrint(button->width() * r + button->x() - PreviewPanel->width() * r);
  const int top = TrayToolbar2->y() + CenterPanel->y() + TrayToolbar2->height();
  PreviewPanel->move(static_cast<int>(std::max(0L, left)), top);
  FPreviewButton = button;
}

void TOrvaForm::HideTrayPreview() {
  if (PreviewPanel->isVisible()) {
    PreviewPanel->hide();
    FPreviewButton = nullptr;
  }
}

}  // namespace orva
