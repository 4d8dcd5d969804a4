/*
 * Opens a result page in a browser window and gives that window an adapter through which its save
 * commands reach the exporter. ShowTestPage shows the page to the observer first, then loads it
 * into a new window and hands the exporter over. A later save runs through
 * TTestResultExport::DoExport, where ExportTypeOfSave turns the format and file name into an
 * export type. The observer is a single slot shared by the whole process.
 */
#include "dispatch/MTestPages.h"

#include <filesystem>

#include "core/EOrvaError.h"
#include "core/IHtmlToText.h"
#include "core/MTextCompare.h"
#include <algorithm>
#include <cctype>
#include "dispatch/MLegendGenerator.h"

namespace orva {

namespace {

TTestPageObserver& Observer() {
  static TTestPageObserver observer;
  return observer;
}

}  // namespace

int ExportTypeOfSave(const std::string& Format, const std::string& FileName) {
  const std::string ext = LowerAscii(std::filesystem::path(FileName).extension().string());
  const std::string f = LowerAscii(Format);
  // The format is tested before the extension: "Text" with "a.csv" gives 3. "Excel" matches no
  // format test, so "a.xls" gives 7 by its extension and "a.dat" falls through to 9.
  if (f == "csv" || f.rfind("csv ", 0) == 0) return 5;
  if (f == "text" || f == "txt") return 3;
  if (f.find(".xls all") != std::string::npos) return 7;
  if (f.find(".ods") != std::string::npos) return 12;
  if (ext == ".xls") return 7;
  if (ext == ".ods") return 12;
  if (ext == ".csv") return 5;
  if (ext == ".txt") return 3;
  return 9;
}

void TTestResultExport::DoExport(const std::string& Type, const std::string& FileName) {
  // The exporter takes the name by non-const reference, so it works on a copy and the caller's
  // name stays as it was.
  std::string name = FileName;
  FExport->DoExport(ExportTypeOfSave(Type, FileName), name);
}

std::vector<std::string> CaptionTextOrNone(TLegendGenerator& Caption) {
  // Setting a converter returns the previous one, so an empty one is swapped in just to look. The
  // original must be back before the caption is generated below.
  THtmlToTextFunc installed = SetHtmlToText({});
  const bool has = static_cast<bool>(installed);
  SetHtmlToText(std::move(installed));
  std::vector<std::string> lines;
  if (has) Caption.GenerateCaptionAsText(lines);
  return lines;
}

TTestPageObserver SetTestPageObserver(TTestPageObserver NewObserver) {
  return std::exchange(Observer(), std::move(NewObserver));
}

bool ShowTestPage(TBrowserMode Mode, const std::string& Template, const std::string& Html, const TNamedValues& Values,
                  std::unique_ptr<TTestMatrixExport> Export) {
  if (Observer()) Observer()(Template, Html, Values, Export.get());
  IBrowserWindow* w = BrowserWindows().CreateNewChromiumBrowser(Mode, false);
  if (!w) return false;
  w->LoadHtmlString(Html);
  if (Export) w->SetMatrixExport(std::make_unique<TTestResultExport>(std::move(Export)));
  w->ShowWindow();
  return true;
}

std::unique_ptr<TLegendGenerator> NewTestCaption(const std::string& Template, const TNamedValues& Values) {
  auto g = std::make_unique<TLegendGenerator>();
  if (!g->LoadTemplateFromFile(Template)) throw EOrvaError("The caption template \"" + Template + "\" could not be loaded.");
  for (const auto& [name, value] : Values) g->AssignNamedValue(name, value);
  return g;
}

}  // namespace orva
