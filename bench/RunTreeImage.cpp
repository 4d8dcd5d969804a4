// orva_run treeimage FILE OUT [the commands of treebox] [Name=Value...] [--print-pages | --print-one]
//   [--dpi=N]: the tree box prepared as for treebox, then written to OUT by its extension (.png,
//   .tif/.tiff, .bmp, .pdf, .svg) through the box's image exports, or printed to a PDF printer
//   file OUT (at N dots per inch, 300 by default; A4). Prints the picture size and, for printing,
//   the printer's page, the picture in printer dots and the page count or the one page's rectangle.
#include <charconv>
#include <ostream>

#include <QFileInfo>
#include <QPrinter>

#include "bench/RunTreeBox.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"
#include "ui/core/MQtStrings.h"
#include "ui/treedraw/TTreeBox.h"

namespace orva::run {

namespace {

constexpr const char* kUsage =
    "FILE OUT [the commands of treebox] [Name=Value...] [--print-pages | --print-one] [--dpi=N]";

// The export's own messages become the verb's error.
class TImageMessages final : public IUserDialogs {
 public:
  TImageMessages() : FPrevious(SetUserDialogs(this)) {}
  ~TImageMessages() override { SetUserDialogs(FPrevious); }
  TModalResult ShowMessageDialog(const TMessageRequest& request) override {
    if (!Text.empty()) Text += "\n";
    Text += request.Text;
    return request.DefaultResult;
  }
  std::string Text;

 private:
  IUserDialogs* FPrevious;
};

int RunTreeImage(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() < 2) throw EOrvaError("usage: orva_run treeimage " + std::string(kUsage));
  EnsureTreeBoxApplication();
  const std::string output = args[1];
  std::vector<std::string> boxArgs{args[0]};
  boxArgs.insert(boxArgs.end(), args.begin() + 2, args.end());
  enum { kFile, kPages, kOnePage } mode = kFile;
  int dpi = 300;
  auto extra = [&](const std::vector<std::string>& a, std::size_t& i, TTreeBox&) {
    if (a[i] == "--print-pages") {
      mode = kPages;
    } else if (a[i] == "--print-one") {
      mode = kOnePage;
    } else if (a[i].rfind("--dpi=", 0) == 0) {
      const std::string v = a[i].substr(6);
      const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), dpi);
      if (v.empty() || ec != std::errc() || end != v.data() + v.size() || dpi < 10 || dpi > 9600)
        throw EOrvaError("--dpi needs a whole number from 10 to 9600, not \"" + v + "\".");
    } else {
      return false;
    }
    return true;
  };
  TTreeBox box;
  PrepareTreeBox(boxArgs, "treeimage", box, extra);
  box.BuildLayout();
  box.ResetScrollArea();
  out << "Picture\t" << 4 * box.PictureWidth() << '\t' << 4 * box.PictureHeight() << '\n';
  TImageMessages messages;
  if (mode != kFile) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(ToQString(output));
    printer.setResolution(dpi);
    printer.setPageSize(QPageSize(QPageSize::A4));
    const TPrintPlan plan = box.PlanPrintingOn(printer);
    out << "Page\t" << plan.PageWidth << '\t' << plan.PageHeight << '\t' << printer.resolution() << '\n';
    out << "Printed\t" << plan.Width << '\t' << plan.Height << '\n';
    if (mode == kPages) {
      out << "Pages\t" << box.PrintOnPages(printer) << '\n';
    } else {
      box.PrintOnOnePage(printer);
      out << "OnePage\t" << plan.OnePage.left() << '\t' << plan.OnePage.top() << '\t' << plan.OnePage.width() << '\t'
          << plan.OnePage.height() << '\n';
    }
    return 0;
  }
  const std::string ext = ToStdString(QFileInfo(ToQString(output)).suffix().toLower());
  bool saved = false;
  if (ext == "png")
    saved = box.SaveAsPNG(output);
  else if (ext == "tif" || ext == "tiff")
    saved = box.SaveAsTIFF(output);
  else if (ext == "bmp")
    saved = box.SaveAsBMP(output);
  else if (ext == "pdf")
    saved = box.SaveAsPDF(output);
  else if (ext == "svg")
    saved = box.SaveAsSVG(output);
  else
    throw EOrvaError("OUT must end in .png, .tif, .tiff, .bmp, .pdf or .svg: " + output);
  if (!saved) throw EOrvaError(messages.Text.empty() ? output + " was not written." : messages.Text);
  out << "Written\t" << ext << '\t' << output << '\n';
  return 0;
}

}  // namespace

TVerb TreeImageVerb() { return {"treeimage", kUsage, RunTreeImage}; }

}  // namespace orva::run
