#pragma once
// What the test results and likelihood result pages share: the exporter a page's browser window
// keeps (and the bridge that lets the window's save commands reach it), the opening of a page in
// a browser window, and a watcher that sees every page opened (the runner prints it, tests check
// it). Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/IBrowserWindows.h"
#include "dispatch/MMatrixExport.h"

namespace orva {

class TLegendGenerator;

using TNamedValues = std::vector<std::pair<std::string, std::string>>;

// An exporter whose result is saved by export type (2 text shown, 3 saved, 4/5 CSV, 6/7 XLS,
// 8/9 XLSX, 11/12 ODS).
class TTestMatrixExport : public TMatrixExport {
 public:
  virtual void DoExport(int ExportType, std::string& FileName) = 0;
};

// The export type of a save from a browser window: the format's caption ("Excel", "CSV", "Text"
// or an output format's caption) and the chosen file's extension.
int ExportTypeOfSave(const std::string& Format, const std::string& FileName);

// The window's side of an exporter.
class TTestResultExport final : public IResultExport {
 public:
  explicit TTestResultExport(std::unique_ptr<TTestMatrixExport> Export) : FExport(std::move(Export)) {}
  void DoExport(const std::string& Type, const std::string& FileName) override;
  std::string GetDefaultName() const override { return FExport->GetDefaultFileName(); }
  TTestMatrixExport& Export() { return *FExport; }

 private:
  std::unique_ptr<TTestMatrixExport> FExport;
};

// The caption as plain lines; none when no converter is installed (a run without windows).
std::vector<std::string> CaptionTextOrNone(TLegendGenerator& Caption);

// Sees each page before its window opens: its template, HTML, named values and exporter (null when
// none; valid during the call).
using TTestPageObserver = std::function<void(const std::string& Template, const std::string& Html,
                                             const TNamedValues& Values, TTestMatrixExport* Export)>;
TTestPageObserver SetTestPageObserver(TTestPageObserver Observer);

// A new browser window in Mode showing Html, keeping Export; false when no window could be opened
// (a run without display: the export goes). The observer sees the page first.
bool ShowTestPage(TBrowserMode Mode, const std::string& Template, const std::string& Html, const TNamedValues& Values,
                  std::unique_ptr<TTestMatrixExport> Export);

// A caption generator loaded with Template and given Values.
std::unique_ptr<TLegendGenerator> NewTestCaption(const std::string& Template, const TNamedValues& Values);

}  // namespace orva
