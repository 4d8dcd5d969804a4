#pragma once
// The seam of the shared HTML options dialog: a page of the private folder shown in the embedded
// browser, whose form values come back as a list of texts when the user confirms it. The Qt
// application installs its implementation; without one (the runner, tests) no page is shown and
// no answer ever arrives. Tests install the scripted fake tests/core/FakeHtmlOptionsDialog.h.
// Main thread only.

#include <functional>
#include <string>
#include <vector>

#include "core/MProcessMessage.h"

namespace orva {

struct THtmlOptionsPage {
  std::string PageName;  // private relative name, e.g. "Private\OptionsDialogs\...\page.html"
  std::string Script;    // preset script run in the page; may be empty
  int HelpContext = 0;
  int ClientHeight = 0;
  int ClientWidth = 0;
  std::string Caption;
  std::string RequestName;  // the browser request whose answer is expected ("visitdomproc-" + page)
};

// The reply to the page's request: the values of the page's elements at their indices; a first
// value that contains "RENDER_PROCESS_ERROR" says the page could not be read. Runs on the main
// thread.
using THtmlOptionsReply = std::function<void(const TProcessMessage& reply)>;
using TDialogCallback = std::function<void()>;

class IHtmlOptionsDialog {
 public:
  virtual ~IHtmlOptionsDialog() = default;
  // Forgets the page and reply handler of an earlier use.
  virtual void Reset() = 0;
  // Shows the page (modeless); OnReply, when set, receives the answer. Raises EOrvaError when the
  // page cannot be shown (a page missing from the private folder).
  virtual void LoadOptionsDialog(const THtmlOptionsPage& page, THtmlOptionsReply onReply) = 0;
  virtual void HideDialog() = 0;
  // Called when the dialog ends without values (Cancel, or its frame closed before validation).
  virtual void SetOnDialogClosed(TDialogCallback onClosed) = 0;
  // Cancel runs every cancel method, a values reply every done method; both lists are then emptied.
  virtual void AddCallbacks(TDialogCallback onCancel, TDialogCallback onDone) = 0;
  // A short wait window while the next page renders.
  virtual void SetShowWaitOnActivate(bool show) = 0;
};

// The installed dialog (never null).
IHtmlOptionsDialog& HtmlOptionsDialog();
// Installs a dialog (not owned); nullptr restores the display-less default. Returns the previous one.
IHtmlOptionsDialog* SetHtmlOptionsDialog(IHtmlOptionsDialog* dialog);

}  // namespace orva
