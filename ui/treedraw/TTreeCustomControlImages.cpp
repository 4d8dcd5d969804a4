// The tree as a picture outside the window: the clipboard, printing on pages or on one page, and
// PNG, TIFF, BMP, PDF and SVG files. Each draws the whole picture once more with every node; files
// are written through an atomic file, so a failed export leaves an existing file as it was.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QScreen>

#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"
#include "core/MAtomicFile.h"
#include "ui/core/MQtStrings.h"
#include "ui/treedraw/TPdfTreeRenderer.h"
#include "ui/treedraw/TSvgTreeRenderer.h"
#include "ui/treedraw/TTreeCustomControl.h"

namespace orva {

namespace {

constexpr const char* kBusyPainting = "The tree cannot be exported while it is being drawn; please try again.";

// Exports draw the whole picture at (0, 0) without a clip; afterwards everything is as before and
// the screen picture is drawn again.
struct TExportScope {
  TTreeCustomControl& Control;
  TCanvas& Canvas;
  QPainter* Painter;
  QRect Clip;
  explicit TExportScope(TTreeCustomControl& control)
      : Control(control), Canvas(control.Canvas()), Painter(Canvas.Painter()), Clip(Canvas.ClipRect) {
    Control.SetExporting(true);
  }
  ~TExportScope() {
    Canvas.SetPainter(Painter);
    Canvas.ClipRect = Clip;
    Control.SetDrawingTarget(0);
    Control.SetExporting(false);
    Control.viewport()->update();
  }
};

void ShowError(const std::string& text) {
  TMessageRequest request;
  request.Type = mtError;
  request.Text = text;
  UserDialogs().ShowMessageDialog(request);
}

// The temporary file of an atomic file as the image writers' device. A failed write is kept: some
// writers report success after one, and the file's own error is cleared by the next operation.
class TExportDevice : public QFile {
 public:
  bool Failed() const { return FFailed; }
  // The system's reason for the first failed write (a full disk), else the device's text.
  std::string FailureText() const { return FErrno != 0 ? std::strerror(FErrno) : ToStdString(errorString()); }

 protected:
  // After the first failed write the rest is taken and dropped: an image writer that saw the
  // failure would give up in a way that leaks its buffers (libpng's error jump), and the reason
  // is reported from here anyway.
  qint64 writeData(const char* data, qint64 length) override {
    if (FFailed) return length;
    errno = 0;
    const qint64 written = QFile::writeData(data, length);
    if (written != length) {
      FFailed = true;
      FErrno = errno;
    }
    return length;
  }

 private:
  bool FFailed = false;
  int FErrno = 0;
};

std::string ApplicationTitle() {
  const QString title = QGuiApplication::applicationDisplayName();
  return ToStdString(title.isEmpty() ? QCoreApplication::applicationName() : title);
}

std::string ExecutableName() {
  return ToStdString(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
}

}  // namespace

std::int64_t TTreeCustomControl::MulDiv(std::int64_t number, std::int64_t numerator, std::int64_t denominator) {
  if (denominator == 0) return -1;
  const std::int64_t p = number * numerator;
  const std::int64_t q = p / denominator, r = p % denominator;
  // Half away from zero.
  if (2 * std::llabs(r) >= std::llabs(denominator)) return (p < 0) != (denominator < 0) ? q - 1 : q + 1;
  return q;
}

TPrintPlan TTreeCustomControl::PlanPrinting(int pictureWidth, int pictureHeight, int printerDpiX, int printerDpiY,
                                            int screenPpiX, int screenPpiY, int pageWidth, int pageHeight) {
  TPrintPlan plan;
  plan.Width = static_cast<int>(MulDiv(pictureWidth, printerDpiX, screenPpiX));
  plan.Height = static_cast<int>(MulDiv(pictureHeight, printerDpiY, screenPpiY));
  plan.PageWidth = pageWidth;
  plan.PageHeight = pageHeight;
  const int stepX = pageWidth - 125, stepY = pageHeight - 125;
  if (stepX <= 0 || stepY <= 0) throw EOrvaError("The printer's page is too small to print the tree.");
  plan.Columns = plan.Width / stepX;
  plan.Rows = plan.Height / stepY;
  const double fx = plan.Width > pageWidth - 300 ? static_cast<double>(pageWidth - 300) / plan.Width : 1.0;
  const double fy = plan.Height > pageHeight - 300 ? static_cast<double>(pageHeight - 300) / plan.Height : 1.0;
  const double s = std::min(fx, fy);
  const int w = static_cast<int>(std::lround(plan.Width * s)), h = static_cast<int>(std::lround(plan.Height * s));
  plan.OnePage = QRect((pageWidth - w) / 2, (pageHeight - h) / 2, w, h);
  return plan;
}

QImage TTreeCustomControl::RasterCopy() {
  TExportScope scope(*this);
  const QRect full(0, 0, 4 * FPictureWidth, 4 * FPictureHeight);
  const TPixelFormat format = ChoosePixelFormat(full);
  QImage image(full.size(), ImageFormatOf(format));
  if (image.isNull() && !full.isEmpty())
    throw EOrvaError("Oh no! The tree is too large to be drawn as formatted: " + PixelFormatToStr(format));
  image.fill(Qt::white);
  QPainter painter(&image);
  DrawTreeOn(painter);
  painter.end();
  return image;
}

void TTreeCustomControl::CopyToClipboard() {
  QClipboard* clipboard = QApplication::clipboard();
  clipboard->clear();
  if (NameEditor() && NameEditor()->hasFocus()) {
    NameEditor()->copy();
    return;
  }
  clipboard->setImage(RasterCopy());
}

TPrintPlan TTreeCustomControl::PlanPrintingOn(const QPrinter& printer) const {
  const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int ppiX = screen ? static_cast<int>(std::lround(screen->logicalDotsPerInchX())) : 96;
  const int ppiY = screen ? static_cast<int>(std::lround(screen->logicalDotsPerInchY())) : 96;
  return PlanPrinting(4 * FPictureWidth, 4 * FPictureHeight, printer.resolution(), printer.resolution(), ppiX, ppiY,
                      page.width(), page.height());
}

int TTreeCustomControl::PrintOnPages(QPrinter& printer) {
  const int keptX = ScrollX(), keptY = ScrollY();
  QImage image = RasterCopy();
  ScrollTo(keptX, keptY);
  const TPrintPlan plan = PlanPrintingOn(printer);
  QPainter painter;
  if (!painter.begin(&printer)) throw EOrvaError("The printer could not start the print job.");
  int pages = 0;
  try {
    const int stepX = plan.PageWidth - 125, stepY = plan.PageHeight - 125;
    for (int i = 0; i <= plan.Columns; ++i)
      for (int j = 0; j <= plan.Rows; ++j) {
        const int left = i == 0 ? 125 : 125 - stepX * i, top = j == 0 ? 125 : 125 - stepY * j;
        painter.drawImage(QRect(left, top, plan.Width, plan.Height), image);
        ++pages;
        if ((i < plan.Columns || j < plan.Rows) && !printer.newPage())
          throw EOrvaError("The printer could not start a new page.");
      }
  } catch (...) {
    painter.end();
    throw;
  }
  painter.end();
  return pages;
}

void TTreeCustomControl::PrintOnOnePage(QPrinter& printer) {
  QImage image = RasterCopy();
  const TPrintPlan plan = PlanPrintingOn(printer);
  QPainter painter;
  if (!painter.begin(&printer)) throw EOrvaError("The printer could not start the print job.");
  try {
    painter.drawImage(plan.OnePage, image);
  } catch (...) {
    painter.end();
    throw;
  }
  painter.end();
}

bool TTreeCustomControl::SaveRaster(const std::string& fileName, const char* format) {
  QImage image = RasterCopy();  // the picture's failures raise to the caller
  try {
    TAtomicFile file(fileName);
    TExportDevice device;
    if (!device.open(file.Descriptor(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
      throw EOrvaError("cannot write " + fileName);
    QImageWriter writer(&device, format);
    const bool written = writer.write(image);
    const bool flushed = device.flush();
    // A failed write of the file (a full disk) is the device's to explain; the image writer then
    // only knows that its output stopped ("Unknown error").
    const bool deviceFailed = !flushed || device.Failed() || device.error() != QFileDevice::NoError;
    if (!written || deviceFailed)
      throw EOrvaError("cannot write " + fileName + ": " +
                       (deviceFailed ? device.FailureText() : ToStdString(writer.errorString())));
    device.close();
    image = QImage();
    file.Commit();
  } catch (const std::exception& e) {
    ShowError(std::string("Oh no! An error has occurred: ") + e.what());
    return false;
  }
  return QFileInfo::exists(ToQString(fileName));
}

bool TTreeCustomControl::SaveAsPNG(const std::string& fileName) { return SaveRaster(fileName, "png"); }
bool TTreeCustomControl::SaveAsTIFF(const std::string& fileName) { return SaveRaster(fileName, "tiff"); }
bool TTreeCustomControl::SaveAsBMP(const std::string& fileName) { return SaveRaster(fileName, "bmp"); }

bool TTreeCustomControl::SaveAsPDF(const std::string& fileName) {
  ScrollTo(0, 0);
  viewport()->update();
  auto& pdf = static_cast<TPdfTreeRenderer&>(*FRenderers[1]);
  bool saved = false;
  {
    TExportScope scope(*this);
    const QPoint keptOffset = FDrawOffset;
    try {
      // Exports run between paints; one asked from inside a paint cannot wait for it to end.
      if (FPainting) throw EOrvaError(kBusyPainting);
      SetDrawingTarget(1);
      pdf.BeginDocument(4 * FPictureWidth + 20, 4 * FPictureHeight + 20, ApplicationTitle(), ExecutableName());
      FCanvas.SetPainter(nullptr);
      FCanvas.ClipRect = QRect();
      FDrawOffset = QPoint(0, 0);
      DrawTree();
      pdf.SaveToFile(fileName);
      saved = QFileInfo::exists(ToQString(fileName));
    } catch (const std::exception& e) {
      ShowError(std::string("Oh no! An error occurred when generating the PDF file: ") + e.what());
      saved = false;
    }
    FDrawOffset = keptOffset;
    pdf.FreeDocument();
  }
  return saved;
}

bool TTreeCustomControl::SaveAsSVG(const std::string& fileName) {
  auto& svg = static_cast<TSvgTreeRenderer&>(*FRenderers[2]);
  TExportScope scope(*this);
  const QPoint keptOffset = FDrawOffset;
  try {
    if (FPainting) throw EOrvaError(kBusyPainting);
    SetDrawingTarget(2);
    svg.BeginDocument(fileName, 4 * FPictureWidth, 4 * FPictureHeight);
    ScrollTo(0, 0);
    viewport()->update();
    FCanvas.SetPainter(nullptr);
    FCanvas.ClipRect = QRect();
    FDrawOffset = QPoint(0, 0);
    DrawTree();
    FDrawOffset = keptOffset;
    svg.EndDocument();
  } catch (...) {
    FDrawOffset = keptOffset;
    svg.AbandonDocument();
    throw;
  }
  return QFileInfo::exists(ToQString(fileName));
}

void TTreeCustomControl::ResetScrollArea() { SetVirtualArea(0, 0, 4 * FPictureWidth, 4 * FPictureHeight); }

}  // namespace orva
