#pragma once
// The shared HTML options dialog, made on its first use: the dialog holds a browser view, and
// making one starts the browser engine, which the main window does not need to show. Calls that
// only forget or hide something do not make it.

#include <functional>
#include <memory>

#include "core/IHtmlOptionsDialog.h"

namespace orva {

class THtmlOptionsDialog;

class TLazyHtmlOptionsDialog final : public IHtmlOptionsDialog {
 public:
  // OnMade runs once, on the dialog just made (the program gives it its fonts there).
  explicit TLazyHtmlOptionsDialog(std::function<void(THtmlOptionsDialog&)> onMade = {});
  ~TLazyHtmlOptionsDialog() override;
  TLazyHtmlOptionsDialog(const TLazyHtmlOptionsDialog&) = delete;
  TLazyHtmlOptionsDialog& operator=(const TLazyHtmlOptionsDialog&) = delete;

  // The dialog when made, else null.
  THtmlOptionsDialog* Made() const { return FDialog.get(); }

  void Reset() override;
  void LoadOptionsDialog(const THtmlOptionsPage& page, THtmlOptionsReply onReply) override;
  void HideDialog() override;
  void SetOnDialogClosed(TDialogCallback onClosed) override;
  void AddCallbacks(TDialogCallback onCancel, TDialogCallback onDone) override;
  void SetShowWaitOnActivate(bool show) override;

 private:
  THtmlOptionsDialog& Dialog();

  std::function<void(THtmlOptionsDialog&)> FOnMade;
  std::unique_ptr<THtmlOptionsDialog> FDialog;
};

}  // namespace orva
