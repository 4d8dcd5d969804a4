/*
 * Stands in for the options dialog and forwards interface calls to the real one, which Dialog()
 * builds when a call first needs it.
 */
#include "ui/results/TLazyHtmlOptionsDialog.h"

#include <utility>

#include "ui/results/THtmlOptionsDialog.h"

namespace orva {

TLazyHtmlOptionsDialog::TLazyHtmlOptionsDialog(std::function<void(THtmlOptionsDialog&)> onMade)
    : FOnMade(std::move(onMade)) {}

// Defaulted here, where THtmlOptionsDialog is a complete type, because destroying FDialog needs
// that.
TLazyHtmlOptionsDialog::~TLazyHtmlOptionsDialog() = default;

THtmlOptionsDialog& TLazyHtmlOptionsDialog::Dialog() {
  if (!FDialog) {
    FDialog = std::make_unique<THtmlOptionsDialog>();
    if (FOnMade) FOnMade(*FDialog);
  }
  return *FDialog;
}

void TLazyHtmlOptionsDialog::Reset() {
  if (FDialog) FDialog->Reset();
}

void TLazyHtmlOptionsDialog::LoadOptionsDialog(const THtmlOptionsPage& page, THtmlOptionsReply onReply) {
  Dialog().LoadOptionsDialog(page, std::move(onReply));
}

void TLazyHtmlOptionsDialog::HideDialog() {
  if (FDialog) FDialog->HideDialog();
}

// An empty handler has nothing to clear while no dialog exists, so it does not build one.
void TLazyHtmlOptionsDialog::SetOnDialogClosed(TDialogCallback onClosed) {
  if (onClosed || FDialog) Dialog().SetOnDialogClosed(std::move(onClosed));
}

void TLazyHtmlOptionsDialog::AddCallbacks(TDialogCallback onCancel, TDialogCallback onDone) {
  Dialog().AddCallbacks(std::move(onCancel), std::move(onDone));
}

// A new dialog starts with false, so passing false can be skipped until one exists.
void TLazyHtmlOptionsDialog::SetShowWaitOnActivate(bool show) {
  if (show || FDialog) Dialog().SetShowWaitOnActivate(show);
}

}  // namespace orva
