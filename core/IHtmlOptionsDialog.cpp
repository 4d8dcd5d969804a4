#include "core/IHtmlOptionsDialog.h"

#include <atomic>

namespace orva {
namespace {

class TNoHtmlOptionsDialog final : public IHtmlOptionsDialog {
 public:
  void Reset() override {}
  void LoadOptionsDialog(const THtmlOptionsPage&, THtmlOptionsReply) override {}
  void HideDialog() override {}
  void SetOnDialogClosed(TDialogCallback) override {}
  void AddCallbacks(TDialogCallback, TDialogCallback) override {}
  void SetShowWaitOnActivate(bool) override {}
};

TNoHtmlOptionsDialog gNoDialog;
std::atomic<IHtmlOptionsDialog*> gDialog{nullptr};

}  // namespace

IHtmlOptionsDialog& HtmlOptionsDialog() {
  IHtmlOptionsDialog* d = gDialog.load();
  return d ? *d : gNoDialog;
}

IHtmlOptionsDialog* SetHtmlOptionsDialog(IHtmlOptionsDialog* dialog) { return gDialog.exchange(dialog); }

}  // namespace orva
