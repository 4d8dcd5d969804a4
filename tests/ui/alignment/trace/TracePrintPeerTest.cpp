// Printing a trace to a PDF printer, read back with poppler's pdfinfo and pdftoppm: one page, the
// header line above the coloured curves.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>

#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScratchFolder.h"
#include "ui/alignment/MTraceEditForm.h"
#include "ui/alignment/TTraceEdit.h"

namespace orva {
namespace {

// Waits up to 60 seconds and returns what the program wrote to standard output. The exit code and
// error output are not looked at, so a program that cannot start yields an empty string, and the
// callers' checks on the result are what fail.
QString RunProgram(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

TEST(TracePrint, OnePageWithHeaderAndCurves) {
  testing::FakeUserDialogs dialogs;
  testing::ScratchFolder scratch;
  TTraceEditForm* w = OpenFileInTraceEditor("/usr/share/EMBOSS/test/data/abiview.abi");
  ASSERT_NE(w, nullptr);
  w->resize(900, 320);
  w->show();
  QApplication::processEvents();
  TTraceEditModel& m = w->TraceEdit->Model();
  struct Case {
    const char* Name;
    int Left, Right;
  };
  // The whole trace, and its unmasked middle.
  for (const Case& c : {Case{"whole", 0, 839}, Case{"masked", 30, 700}}) {
    // The masks are written straight into the data of the one open form, so both passes print the
    // same trace and differ only in this range.
    m.Data()->LeftMask = c.Left;
    m.Data()->RightMask = c.Right;
    const QString pdf = QString::fromStdString(scratch.File(std::string(c.Name) + ".pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setResolution(300);
    ASSERT_TRUE(w->PrintTo(printer)) << c.Name;
    EXPECT_TRUE(dialogs.Shown.empty()) << c.Name;
    EXPECT_TRUE(RunProgram("pdfinfo", {pdf}).contains(QRegularExpression("Pages:\\s+1\\n"))) << c.Name;
    // Drops ".pdf", since pdftoppm adds the extension itself and -singlefile leaves out the page
    // number: whole.pdf gives the stem whole and the picture whole.png.
    const QString stem = pdf.chopped(4);
    RunProgram("pdftoppm", {"-r", "100", "-png", "-singlefile", pdf, stem});
    const QImage page(stem + ".png");
    QDir().mkpath(QString(ORVA_BINARY_DIR) + "/screenshots");
    // Saved before the assertions, so a page that fails them can still be looked at.
    page.save(QString(ORVA_BINARY_DIR) + "/screenshots/trace_print_" + c.Name + ".png");
    ASSERT_FALSE(page.isNull()) << c.Name;
    // Rows are scanned from the top, so the first hit is the topmost one; -1 means none was found.
    int firstDark = -1, firstColour = -1, colour = 0;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x) {
        const QColor p = page.pixelColor(x, y);
        const bool dark = p.red() < 90 && p.green() < 90 && p.blue() < 90;
        // The spread between the strongest and weakest channel tells colour from grey: (200, 60,
        // 60) gives 140 and counts, while any pure grey gives 0.
        const bool coloured = std::max({p.red(), p.green(), p.blue()}) - std::min({p.red(), p.green(), p.blue()}) > 60;
        if (dark && firstDark < 0) firstDark = y;
        if (coloured) {
          ++colour;
          if (firstColour < 0) firstColour = y;
        }
      }
    EXPECT_GT(colour, 200) << c.Name << ": the curves";
    EXPECT_GE(firstDark, 0) << c.Name;
    EXPECT_LT(firstDark, firstColour) << c.Name << ": the header line above the curves";
  }
  w->TraceEdit->Model().Modified = false;
  w->close();
}

}  // namespace
}  // namespace orva
