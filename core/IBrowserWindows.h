#pragma once
// The seam through which code below ui/ opens browser windows: results and captions given as
// HTML, web pages, and the help. The Qt application installs its implementation; without one
// (the runner, tests) nothing opens.

#include <memory>
#include <string>

#include "core/IResultExport.h"

namespace orva {

// The five kinds of browser window.
enum TBrowserMode : int {
  bmWebBrowser = 0,
  bmCitation = 1,
  bmResults = 2,
  bmHelp = 3,
  bmWebPageViewer = 4,
};

// A window opened through the seam; valid until the user closes it (OnClosed tells).
class IBrowserWindow {
 public:
  virtual ~IBrowserWindow() = default;
  virtual void LoadHtmlString(const std::string& html) = 0;
  virtual void LoadUrl(const std::string& url) = 0;
  // The window owns the exporter from then on.
  virtual void SetMatrixExport(std::unique_ptr<IResultExport> exporter) = 0;
  virtual void ShowWindow() = 0;
  // The databank's query page for nucleotide or protein records, in the active tab.
  virtual void OpenDatabankQuery(bool isNucleotide) = 0;
  // The nucleotide or protein BLAST page with Sequence as its query, in the active tab.
  virtual void BlastSequence(const std::string& sequence, bool isNucleotide) = 0;
  // The databank's record of the GenBank GI number Gi (nucleotide or protein), in the active tab.
  // Windows that cannot show records do nothing.
  virtual void QueryGenBankRecord(const std::string& /*gi*/, bool /*isNucleotide*/) {}
};

class IBrowserWindows {
 public:
  virtual ~IBrowserWindows() = default;
  // A new window in Mode; shown unless Hidden. Null when no display exists.
  virtual IBrowserWindow* CreateNewChromiumBrowser(TBrowserMode mode, bool hidden) = 0;
  // Shows Page of the help site in the single help window. Raises EOrvaError when it cannot.
  virtual void ShowHelpPage(const std::string& page) = 0;
  // ShowHelpPage of MapHelpContextToPage(HelpContext); failures are shown to the user.
  virtual void ShowHelpContext(int helpContext) = 0;
};

// The installed implementation (never null).
IBrowserWindows& BrowserWindows();
// Installs windows (not owned); nullptr restores the display-less default. Returns the previous one.
IBrowserWindows* SetBrowserWindows(IBrowserWindows* windows);

}  // namespace orva
