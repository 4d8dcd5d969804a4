// The tree as a picture outside the window: the SVG document line by line, the PDF page's
// drawing operators, raster files, printing plans, the clipboard, and what a failed export leaves.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <zlib.h>

#include "core/EOrvaError.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "tree/MTreeList.h"
#include "ui/treedraw/TCanvas.h"
#include "ui/treedraw/TPdfTreeRenderer.h"
#include "ui/treedraw/TSvgTreeRenderer.h"
#include "ui/treedraw/TTreeBox.h"

namespace orva {
namespace {

// Turns trees and canvas calls into SVG, PDF, raster, printer and clipboard output, then reads the
// result back and checks its bytes, text or pixels. The renderer tests draw on a bare canvas; the
// control tests build a laid-out box from a generated Newick string and call the save methods
// through a table of member pointers. Files are read whole in binary, so line ends survive, and
// PDF streams are inflated before their operators are counted. After an export, successful or not,
// the box must have its drawing target back at 0 and its exporting flag cleared.
std::string ReadAll(const QString& path) {
  std::ifstream in(path.toStdString(), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Text ending in CR LF yields no extra empty line, while a tail without it is kept and marked:
// "a\r\nb" gives "a" and "b<no CR LF>". A missing final line end therefore fails a comparison with
// the expected lines.
std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const auto end = text.find("\r\n", start);
    if (end == std::string::npos) {
      if (start < text.size()) lines.push_back(text.substr(start) + "<no CR LF>");
      return lines;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
}

// The decompressed content of every stream of a PDF file, one after the other.
std::string PdfStreams(const std::string& pdf) {
  std::string out;
  std::size_t pos = 0;
  while ((pos = pdf.find("stream", pos)) != std::string::npos) {
    std::size_t start = pos + 6;
    if (pdf.compare(start, 2, "\r\n") == 0) start += 2;
    else if (pdf[start] == '\n') start += 1;
    else { pos = start; continue; }
    const std::size_t end = pdf.find("endstream", start);
    if (end == std::string::npos) break;
    const std::string raw = pdf.substr(start, end - start);
    z_stream z{};
    inflateInit(&z);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    z.avail_in = static_cast<uInt>(raw.size());
    std::string inflated;
    char buf[65536];
    int rc = Z_OK;
    // Output is collected in pieces of up to 64 KiB until the stream ends or inflate reports an
    // error. Bytes after the end of the compressed data, such as the line end before the closing
    // keyword, are not consumed.
    while (rc == Z_OK) {
      z.next_out = reinterpret_cast<Bytef*>(buf);
      z.avail_out = sizeof buf;
      rc = inflate(&z, Z_NO_FLUSH);
      inflated.append(buf, sizeof buf - z.avail_out);
    }
    inflateEnd(&z);
    // A stream that does not inflate to its end is taken as it stands, which keeps uncompressed
    // ones, such as plain XMP metadata, searchable.
    out += rc == Z_STREAM_END ? inflated : raw;
    out += "\n";
    // Steps over the 9 letters of the closing keyword, whose last six would otherwise match the
    // search for an opening one.
    pos = end + 9;
  }
  return out;
}

int CountOperator(const std::string& content, const std::string& op) {
  // Whitespace or an end of the text must stand on both sides, so "c" is not found inside "cm" or
  // "scn". Escaping keeps the star in "B*" literal.
  const QRegularExpression re(QString("(^|\\s)%1(\\s|$)").arg(QRegularExpression::escape(QString::fromStdString(op))));
  int n = 0;
  auto it = re.globalMatch(QString::fromStdString(content));
  while (it.hasNext()) {
    it.next();
    ++n;
  }
  return n;
}

// Opens inherited members to the tests: some read the exporting flag after a save, and one
// overwrites the picture size to force an oversized image.
struct TImageBox : TTreeBox {
  using TTreeBox::FDrawingTarget;
  using TTreeBox::FExporting;
  using TTreeBox::FIsResizing;
  using TTreeBox::FPictureHeight;
  using TTreeBox::FPictureWidth;
  TImageBox() { FIsResizing = true; }
};

// Nothing here is random, so the same n gives the same text. n must be at least 1, because the
// result is taken from the first part.
std::string RandomishTree(int n) {
  // A balanced-looking tree with lengths and names holding the characters XML escapes.
  std::vector<std::string> parts;
  for (int i = 1; i <= n; ++i) {
    std::string name = "t" + std::to_string(i);
    if (i % 7 == 1) name = "'A&B<" + std::to_string(i) + "'";
    if (i % 7 == 3) name = "Caf\xC3\xA9_" + std::to_string(i);
    parts.push_back(name + ":" + std::to_string(0.01 * (1 + i % 5)));
  }
  // Neighbours are joined in rounds and an odd part moves up unchanged: five parts become three,
  // then two, then one. In a joined pair the new length follows the closing bracket, so with n
  // above 1 the root carries a length too.
  while (parts.size() > 1) {
    std::vector<std::string> next;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2)
      next.push_back("(" + parts[i] + "," + parts[i + 1] + "):" + std::to_string(0.02 * (1 + i % 3)));
    if (parts.size() % 2) next.push_back(parts.back());
    parts.swap(next);
  }
  return parts[0] + ";";
}

// The checks are EXPECT because gtest's ASSERT macros need a function returning void. The list
// passes to the box, and the layout is built here so that picture sizes are known without showing
// the window.
std::unique_ptr<TImageBox> MakeImageBox(int taxa) {
  auto list = std::make_unique<TTreeList>();
  EXPECT_TRUE(list->ImportFromNewick(RandomishTree(taxa), nullptr));
  auto box = std::make_unique<TImageBox>();
  EXPECT_TRUE(box->SetTreeList(std::move(list), false));
  box->resize(300, 200);
  box->BuildLayout();
  return box;
}

// ---- the SVG document ----

TEST(SvgTreeRenderer, GoldenLines) {
  QTemporaryDir dir;
  const QString path = dir.filePath("tree.svg");
  TCanvas canvas;
  TSvgTreeRenderer svg(&canvas);
  canvas.Font.Name = "Arial";
  canvas.Font.SetHeight(-12);
  canvas.Font.Color = clBlack;
  canvas.Brush.Style = bsClear;
  svg.Polyline({QPoint(1, 1), QPoint(2, 2)});  // not open: nothing
  svg.BeginDocument(path.toStdString(), 400, 300);
  svg.Polyline({QPoint(10, 20), QPoint(30, 40)});
  canvas.Pen.Style = psDash;
  canvas.Pen.Color = 0x0000FF;  // red
  canvas.Pen.Width = 2;
  svg.Polyline({QPoint(10, 20), QPoint(30, 40)});
  canvas.Pen = TPen();
  svg.Polyline({QPoint(1, 2), QPoint(3, 4), QPoint(5, 6)});
  // With a clear brush the polygon is still expected with a white fill, unlike the open polyline
  // above, which has none.
  svg.Polygon({QPoint(0, 0), QPoint(10, 0), QPoint(10, 10)});
  canvas.Brush = {0xFF0000, bsSolid};  // blue
  svg.Polygon({QPoint(0, 0), QPoint(10, 0), QPoint(10, 10)});
  std::vector<QPoint> seven;
  for (int i = 0; i < 7; ++i) seven.emplace_back(i, 10 * i);
  svg.PolyBezier(seven, 7, false, true);
  // A curve takes a start point and three more, so seven points give two joined curves. With a
  // count of six the last two points cannot complete a second curve, and a single path is written.
  svg.PolyBezier(seven, 6, false, true);
  canvas.Brush.Style = bsClear;
  // Angles are in sixteenths of a degree: 1440 is 90 degrees, drawn as two curves of 45. They run
  // from (100,0) to (200,100), meeting at 100 + 100 sin 45 = 171 and 100 - 71 = 29.
  svg.Arc(0, 0, 200, 200, 0, 1440);
  svg.Ellipse(QRect(QPoint(10, 20), QPoint(30, 60)));
  canvas.Brush = {0xFF0000, bsSolid};
  // The 4 gives an 8 by 8 square with its corner at (5,6). The flag decides between the brush
  // colour and no fill.
  svg.Rectangle(5, 6, 4, 0, true);
  svg.Rectangle(5, 6, 4, 0, false);
  // An image adds no line to the document: the expected list goes straight from the rectangles to
  // the text.
  svg.Draw(0, 0, QImage(4, 4, QImage::Format_RGB32));
  // Level text moves down by the font height, from 60 to 72, since SVG places text by its
  // baseline. Turned text keeps its position, and 900 tenths of a degree counter-clockwise become
  // 270 degrees clockwise.
  svg.TextOut(50, 60, "A & <B>", 0);
  svg.TextOut(50, 60, "Homo \"sapiens\"", 900);
  svg.EndDocument();
  EXPECT_FALSE(svg.IsOpen());

  const std::vector<std::string> expected = {
      R"svg(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" version="1.1" width="400" height="300" name="tree.svg" y="0" viewBox="0 0 400 300">)svg",
      R"svg(<polyline points="400,300 0,300 0,0 400,0 400,300" fill="white" />)svg",
      R"svg(<line x1="10" y1="20" x2="30" y2="40" stroke="#000000" stroke-width="1" stroke-linecap="square"/>)svg",
      R"svg(<line x1="10" y1="20" x2="30" y2="40" stroke-dasharray="4" stroke="#FF0000" stroke-width="2" stroke-linecap="square"/>)svg",
      R"svg(<polyline points="1,2 3,4 5,6" fill="none" stroke="#000000" stroke-width="1" stroke-linecap="square"/>)svg",
      R"svg(<polygon points="0,0 10,0 10,10" fill="white" stroke="#000000" stroke-width="1" stroke-linecap="square"/>)svg",
      R"svg(<polygon points="0,0 10,0 10,10" fill="#0000FF" stroke="#000000" stroke-width="1" stroke-linecap="square"/>)svg",
      R"svg(<path fill="none" stroke="#000000" stroke-width="1" d="M0,0 C1,10 2,20 3,30" />)svg",
      R"svg(<path fill="none" stroke="#000000" stroke-width="1" d="M3,30 C4,40 5,50 6,60" />)svg",
      R"svg(<path fill="none" stroke="#000000" stroke-width="1" d="M0,0 C1,10 2,20 3,30" />)svg",
      R"svg(<path fill="none" stroke="#000000" stroke-width="1" d="M100,0 C123,0 155,13 171,29" />)svg",
      R"svg(<path fill="none" stroke="#000000" stroke-width="1" d="M171,29 C187,45 200,77 200,100" />)svg",
      R"svg(<ellipse cx="20" cy="40" rx="10" ry="20" fill="white" stroke="#000000" />)svg",
      R"svg(<rect width="8" height="8" x="5" y="6" fill="#0000FF" />)svg",
      R"svg(<rect width="8" height="8" x="5" y="6" fill="none" />)svg",
      R"svg(<text x="50" y="72" fill="#000000" font-size="12" font-family="Arial" >A &amp; &lt;B&gt;</text>)svg",
      R"svg(<text x="50" y="60" transform="rotate(270 50,60)" fill="#000000" font-size="12" font-family="Arial" >Homo &quot;sapiens&quot;</text>)svg",
      R"svg(</svg>)svg",
  };
  const std::vector<std::string> lines = SplitCrLf(ReadAll(path));
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
}

TEST(SvgTreeRenderer, NamesAndFontsAreEscapedAndUtf8) {
  const struct {
    std::string FileName, Font, Text;
    std::string Name, Family, Content;
  } cases[] = {
      {"a&\"<b.svg", "Sans & <Co>", "x", "a&amp;&quot;&lt;b.svg", "Sans &amp; &lt;Co&gt;", "x"},
      {"caf\xC3\xA9.svg", "Arial", "Caf\xC3\xA9", "caf\xC3\xA9.svg", "Arial", "Caf\xC3\xA9"},
      // Bytes that are not UTF-8 are read as Latin-1.
      {"plain.svg", "Arial", "Caf\xE9", "plain.svg", "Arial", "Caf\xC3\xA9"},
  };
  for (const auto& c : cases) {
    QTemporaryDir dir;
    const std::string path = QDir(dir.path()).filePath(QString::fromUtf8(c.FileName.c_str())).toStdString();
    TCanvas canvas;
    canvas.Font.Name = c.Font;
    canvas.Font.SetHeight(-10);
    TSvgTreeRenderer svg(&canvas);
    svg.BeginDocument(path, 40, 30);
    svg.TextOut(1, 2, c.Text, 0);
    svg.EndDocument();
    const std::vector<std::string> lines = SplitCrLf(ReadAll(QString::fromStdString(path)));
    // Four lines: the header, the white background, the text and the closing tag, so the text is
    // at index 2.
    ASSERT_EQ(lines.size(), 4u) << c.FileName;
    EXPECT_NE(lines[0].find("name=\"" + c.Name + "\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[2].find("font-family=\"" + c.Family + "\" >" + c.Content + "</text>"), std::string::npos)
        << c.FileName;
  }
}

// Names holding C0 control bytes (a tree read from a damaged file) still give a well-formed
// document: xmllint reads it, and each such byte stands as U+FFFD.
TEST(SvgTreeRenderer, ControlBytesInNamesKeepTheDocumentWellFormed) {
  QTemporaryDir dir;
  auto box = MakeImageBox(20);
  // The literals are split because a hex escape would swallow a following b or c as another digit.
  // The explicit lengths count the control bytes: 3, 5 and 8.
  const std::string names[] = {std::string("a\x01" "b", 3), std::string("\x1F" "c&<\x07", 5), std::string("tab\tkept", 8)};
  // The names are set on the nodes rather than in the Newick text, so they don't pass through the
  // parser. The layout is then built again for them.
  for (int i = 0; i < 3; ++i) box->Node(i + 1)->Name = names[i];
  box->BuildLayout();
  const QString path = dir.filePath("control.svg");
  ASSERT_TRUE(box->SaveAsSVG(path.toStdString()));
  const std::string svg = ReadAll(path);
  for (char c = 1; c < 0x20; ++c) {
    // Tab, line feed and carriage return are the control characters that XML 1.0 allows.
    if (c != '\t' && c != '\n' && c != '\r') {
      EXPECT_EQ(svg.find(c), std::string::npos) << static_cast<int>(c);
    }
  }
  EXPECT_NE(svg.find("a\xEF\xBF\xBD" "b"), std::string::npos);
  EXPECT_NE(svg.find("\xEF\xBF\xBD" "c&amp;&lt;\xEF\xBF\xBD"), std::string::npos);
  // The byte checks above still run where xmllint is absent; the skip drops just the parse.
  if (QStandardPaths::findExecutable("xmllint").isEmpty()) GTEST_SKIP() << "xmllint is not installed";
  QProcess lint;
  lint.start("xmllint", {"--noout", path});
  ASSERT_TRUE(lint.waitForFinished(20000));
  EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
}

// ---- the PDF page ----

TEST(PdfTreeRenderer, CurvesPolygonsAndTextPlacement) {
  QTemporaryDir dir;
  TCanvas canvas;
  canvas.Font.Name = "Arial";
  canvas.Font.SetHeight(-12);
  TPdfTreeRenderer pdf(&canvas);
  // Each case draws on a fresh page, and its check gets the inflated content. The canvas is
  // shared, so the brush change in the last case would carry over to a case added after it.
  const struct {
    const char* Name;
    std::function<void()> Draw;
    std::function<void(const std::string&)> Check;
  } cases[] = {
      {"full circle: eight stroked curves, filled",
       [&] { pdf.Arc(0, 0, 200, 200, 0, 5760); },
       [](const std::string& s) {
         // 5760 sixteenths of a degree is the full circle, and at 45 degrees a curve that makes
         // eight.
         EXPECT_EQ(CountOperator(s, "c"), 8);
         EXPECT_GE(CountOperator(s, "S") + CountOperator(s, "B") + CountOperator(s, "B*"), 1);
       }},
      {"quarter arc: two curves, stroked",
       [&] { pdf.Arc(0, 0, 200, 200, 0, 1440); },
       [](const std::string& s) {
         EXPECT_EQ(CountOperator(s, "c"), 2);
         EXPECT_GE(CountOperator(s, "S"), 1);
       }},
      {"continuous curve of 7 points: two curves, stroked",
       [&] {
         std::vector<QPoint> p;
         for (int i = 0; i < 7; ++i) p.emplace_back(10 * i, 5 * i);
         pdf.PolyBezier(p, 7, false, true);
       },
       [](const std::string& s) {
         EXPECT_EQ(CountOperator(s, "c"), 2);
         EXPECT_GE(CountOperator(s, "S"), 1);
       }},
      {"unrotated label: two thirds of its height lower (the page places text by its baseline)",
       [&] { pdf.TextOut(50, 60, "Homo", 0); },
       [&](const std::string& s) {
         const int lower = static_cast<int>(std::lround(canvas.TextHeight("Homo") / 1.5));
         // Shows that the shift is real, as the position checked next would also match an
         // unshifted label if it were 0.
         EXPECT_GT(lower, 5);
         EXPECT_NE(s.find("1 0 0 1 50 " + std::to_string(60 + lower) + " cm"), std::string::npos) << s;
         // One show operator for each of the four letters.
         EXPECT_EQ(CountOperator(s, "Tj"), 4);
       }},
      {"rotated label: at its position, turned",
       [&] { pdf.TextOut(50, 60, "Homo", 900); },
       [](const std::string& s) {
         // A quarter turn counter-clockwise on the screen about (50, 60), no baseline shift.
         EXPECT_NE(s.find("0 -1 1 0 50 60 cm"), std::string::npos) << s;
         EXPECT_EQ(CountOperator(s, "Tj"), 4);
       }},
      {"polygon with a clear brush: filled white and stroked",
       [&] {
         canvas.Brush.Style = bsClear;
         pdf.Polygon({QPoint(0, 0), QPoint(50, 0), QPoint(50, 50)});
       },
       [](const std::string& s) {
         EXPECT_NE(s.find("1 1 1 scn"), std::string::npos) << s;
         EXPECT_GE(CountOperator(s, "B") + CountOperator(s, "B*") + CountOperator(s, "f") + CountOperator(s, "f*"), 1);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString path = dir.filePath("case.pdf");
    pdf.BeginDocument(300, 300, "Tree", "orva");
    c.Draw();
    pdf.SaveToFile(path.toStdString());
    pdf.FreeDocument();
    c.Check(PdfStreams(ReadAll(path)));
  }
}

TEST(PdfTreeRenderer, FontChoice) {
  TCanvas canvas;
  TPdfTreeRenderer pdf(&canvas);
  const QString helvetica = MapFontFamily("Helvetica");
  const struct {
    std::string Name;
    QString Family;
  } cases[] = {
      {"Open Sans", "Open Sans"},
      {"open sans", "Open Sans"},           // case is ignored
      {"Arial", "Open Sans"},               // through the font table
      {"Courier New", "DejaVu Sans Mono"},
      {"Times-Roman", helvetica},           // a standard PDF font name
      {"No Such Family 123", helvetica},
  };
  for (const auto& c : cases) {
    canvas.Font.Name = c.Name;
    EXPECT_EQ(pdf.SelectFont(), c.Family) << c.Name;
  }
  // A family installed without a regular face is set in Helvetica's substitute.
  for (const QString& family : QFontDatabase::families()) {
    // A style counts as regular when it is neither bold nor italic and has normal weight. One such
    // style is enough for the family to be skipped.
    bool regular = false;
    for (const QString& style : QFontDatabase::styles(family))
      regular = regular || (!QFontDatabase::bold(family, style) && !QFontDatabase::italic(family, style) &&
                            QFontDatabase::weight(family, style) == QFont::Normal);
    if (regular) continue;
    canvas.Font.Name = family.toStdString();
    EXPECT_EQ(pdf.SelectFont(), helvetica) << family.toStdString();
  }
}

// ---- printing ----

TEST(TreeImages, PrintPlans) {
  // Halves round away from zero: 7/2 gives 4, -7/2 gives -4, and 500 * 300 / 96 = 1562.5 gives
  // 1563. A zero divisor yields -1.
  const struct {
    std::int64_t A, B, C, Result;
  } muldiv[] = {{7, 1, 2, 4}, {-7, 1, 2, -4}, {5, 3, 4, 4}, {1000, 300, 96, 3125}, {500, 300, 96, 1563}, {5, 1, 0, -1}};
  for (const auto& m : muldiv) EXPECT_EQ(TTreeCustomControl::MulDiv(m.A, m.B, m.C), m.Result) << m.A << " " << m.B;

  // Sizes scale from 96 dpi to the printer's: 400 * 300 / 96 = 1250. Columns and Rows count the
  // pages beyond the first, so 0 and 0 mean one page. OnePage keeps a margin of 150 on each side,
  // leaving 2180 by 3208. In the third plan the height limits: 9375 shrinks to 3208, the width to
  // 3125 * 3208 / 9375 = 1069, and the left edge is (2480 - 1069) / 2 = 705.
  const struct {
    int PictureWidth, PictureHeight, Dpi, PageWidth, PageHeight;
    int Width, Height, Columns, Rows;
    QRect OnePage;
  } plans[] = {
      // fits within one printable page: one page, printed at printer resolution and centred
      {400, 300, 300, 2480, 3508, 1250, 938, 0, 0, QRect(615, 1285, 1250, 938)},
      // one and a half pages wide: two columns; shrunk by the width onto one page
      {1000, 500, 300, 2480, 3508, 3125, 1563, 1, 0, QRect(150, 1209, 2180, 1090)},
      // two by three pages
      {2000, 6000, 150, 2480, 3508, 3125, 9375, 1, 2, QRect(705, 150, 1069, 3208)},
      // exactly one printable page wide starts a second column
      {2355, 100, 96, 2480, 3508, 2355, 100, 1, 0, QRect(150, 1707, 2180, 93)},
  };
  for (const auto& p : plans) {
    const TPrintPlan plan =
        TTreeCustomControl::PlanPrinting(p.PictureWidth, p.PictureHeight, p.Dpi, p.Dpi, 96, 96, p.PageWidth, p.PageHeight);
    EXPECT_EQ(plan.Width, p.Width) << p.PictureWidth;
    EXPECT_EQ(plan.Height, p.Height) << p.PictureWidth;
    EXPECT_EQ(plan.Columns, p.Columns) << p.PictureWidth;
    EXPECT_EQ(plan.Rows, p.Rows) << p.PictureWidth;
    EXPECT_EQ(plan.OnePage, p.OnePage) << p.PictureWidth;
  }
}

// ---- exports of the tree control ----

using TSaver = bool (TTreeCustomControl::*)(const std::string&);
const struct {
  const char* Extension;
  TSaver Save;
} kFormats[] = {{"png", &TTreeCustomControl::SaveAsPNG}, {"tif", &TTreeCustomControl::SaveAsTIFF},
                {"bmp", &TTreeCustomControl::SaveAsBMP}, {"pdf", &TTreeCustomControl::SaveAsPDF},
                {"svg", &TTreeCustomControl::SaveAsSVG}};

// The page content without the metadata's creation time.
std::string PdfContent(const QString& path) {
  std::string s = PdfStreams(ReadAll(path));
  const auto a = s.find("<xmp:CreateDate>");
  // Removes the opening tag and the date but leaves the closing tag; two exports a second apart
  // would otherwise differ.
  if (a != std::string::npos) s.erase(a, s.find("</xmp:CreateDate>", a) - a);
  return s;
}

TEST(TreeImages, EveryFormatWholeWithoutFocusMark) {
  testing::FakeUserDialogs dialogs;
  QTemporaryDir dir;
  auto box = MakeImageBox(50);
  // Exports are four times the size of the screen picture in each direction.
  const int w = 4 * box->PictureWidth(), h = 4 * box->PictureHeight();
  box->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
  int paints = 0;
  box->OnPaint = [&](TTreeCustomControl*) { ++paints; };
  std::vector<QImage> rasters;
  for (const auto& f : kFormats) {
    SCOPED_TRACE(f.Extension);
    box->ClearFocus();
    // Paints still pending are let through before the count is taken, so the wait below is met by
    // a repaint that follows the export.
    testing::RunEventsUntil([] { return false; }, 20);
    const int paintsBefore = paints;
    const QString plain = dir.filePath(QString("plain.%1").arg(f.Extension));
    EXPECT_TRUE((box.get()->*f.Save)(plain.toStdString()));
    EXPECT_EQ(box->DrawingTarget(), 0);
    EXPECT_FALSE(box->FExporting);
    // The screen picture is drawn again.
    EXPECT_TRUE(testing::RunEventsUntil([&] { return paints > paintsBefore; }, 5000));
    if (std::string(f.Extension) == "pdf" || std::string(f.Extension) == "svg") {
      // A focused node and branch leave no mark in vector pictures.
      box->FocusOnNode(box->Root()->Des1->Index);
      const QString focused = dir.filePath(QString("node.%1").arg(f.Extension));
      EXPECT_TRUE((box.get()->*f.Save)(focused.toStdString()));
      box->FocusOnBranch(box->Root()->Des2->Index);
      const QString branch = dir.filePath(QString("branch.%1").arg(f.Extension));
      EXPECT_TRUE((box.get()->*f.Save)(branch.toStdString()));
      if (std::string(f.Extension) == "svg") {
        // Beyond the header, which names the file.
        auto body = [](const QString& file) {
          const std::string s = ReadAll(file);
          return s.substr(s.find("\r\n"));
        };
        const std::string a = body(plain);
        EXPECT_EQ(body(focused), a);
        EXPECT_EQ(body(branch), a);
        // Proves that the names are in the compared text, so the equalities above are not between
        // empty drawings.
        EXPECT_NE(a.find("A&amp;B&lt;1"), std::string::npos);
      } else {
        const std::string a = PdfContent(plain);
        EXPECT_EQ(PdfContent(focused), a);
        EXPECT_EQ(PdfContent(branch), a);
        // The page is 20 units wider and higher than the scaled picture, and the numbers may be
        // written with or without a decimal zero.
        const QRegularExpression mediaBox(QString("/MediaBox \\[0 0 %1(\\.0+)? %2(\\.0+)?\\]").arg(w + 20).arg(h + 20));
        const std::string bytes = ReadAll(plain);
        EXPECT_TRUE(mediaBox.match(QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()))).hasMatch());
      }
    } else {
      QImage image(plain);
      ASSERT_FALSE(image.isNull());
      EXPECT_EQ(image.size(), QSize(w, h));
      rasters.push_back(image.convertToFormat(QImage::Format_RGB32));
    }
  }
  ASSERT_EQ(rasters.size(), 3u);
  EXPECT_TRUE(rasters[0] == rasters[1]);
  EXPECT_TRUE(rasters[0] == rasters[2]);
  EXPECT_TRUE(dialogs.Shown.empty());
}

TEST(TreeImages, FailedExportsKeepTheOldFile) {
  auto box = MakeImageBox(50);
  QTemporaryDir dir;
  const std::string old = "the old picture";
  struct rlimit kept {};
  getrlimit(RLIMIT_FSIZE, &kept);
  // By default this signal ends the process when a write passes the file size limit. Ignored, it
  // lets the write fail with EFBIG, which the test needs.
  std::signal(SIGXFSZ, SIG_IGN);
  for (const bool missingFolder : {true, false}) {
    for (const auto& f : kFormats) {
      SCOPED_TRACE(std::string(f.Extension) + (missingFolder ? " in a missing folder" : " beyond the file size limit"));
      testing::FakeUserDialogs dialogs;
      const QString path = missingFolder ? dir.filePath(QString("no/such/tree.%1").arg(f.Extension))
                                         : dir.filePath(QString("tree.%1").arg(f.Extension));
      if (!missingFolder) {
        std::ofstream(path.toStdString(), std::ios::binary) << old;
        // A disk that fills while the picture is written.
        struct rlimit small = kept;
        // Lowering the soft limit alone leaves the hard one in place, so the old value can be
        // restored without privileges. The old file is written before this, under the full limit.
        small.rlim_cur = 1500;
        setrlimit(RLIMIT_FSIZE, &small);
      }
      bool result = true;
      bool raised = false;
      try {
        result = (box.get()->*f.Save)(path.toStdString());
      } catch (const EOrvaError&) {
        raised = true;
      }
      setrlimit(RLIMIT_FSIZE, &kept);
      // SVG raises, while the other formats return false and show one dialog.
      if (std::string(f.Extension) == "svg")
        EXPECT_TRUE(raised);  // the caller reports SVG failures
      else
        EXPECT_FALSE(result || raised);
      if (std::string(f.Extension) == "pdf") {
        ASSERT_EQ(dialogs.Shown.size(), 1u);
        EXPECT_EQ(dialogs.Shown[0].Text.rfind("Oh no! An error occurred when generating the PDF file: ", 0), 0u);
      } else if (std::string(f.Extension) != "svg") {
        ASSERT_EQ(dialogs.Shown.size(), 1u);
        // A raster picture's failed write names the file and the system's reason.
        const std::string& text = dialogs.Shown[0].Text;
        EXPECT_NE(text.find(path.toStdString()), std::string::npos) << text;
        if (!missingFolder) {
          EXPECT_NE(text.find(std::strerror(EFBIG)), std::string::npos) << text;
        }
        EXPECT_EQ(text.find("Unknown error"), std::string::npos) << text;
      }
      if (missingFolder)
        EXPECT_FALSE(QFile::exists(path));
      else
        EXPECT_EQ(ReadAll(path), old);
      EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files).size(), missingFolder ? 0 : 1)
          << "no temporary file is left behind";
      EXPECT_EQ(box->DrawingTarget(), 0);
      EXPECT_FALSE(box->FExporting);
      // The next format uses the same folder, and its count of files must again be 1.
      QFile::remove(path);
    }
  }
  std::signal(SIGXFSZ, SIG_DFL);
}

TEST(TreeImages, RasterBeyondTwoGigabytes) {
  auto box = MakeImageBox(8);
  // At four times the size this is 240000 by 40000, or 9.6 billion pixels. The size is set
  // directly, with no layout after it, so no such tree is needed.
  box->FPictureWidth = 60000;
  box->FPictureHeight = 10000;
  QTemporaryDir dir;
  for (const auto& f : kFormats) {
    if (std::string(f.Extension) == "pdf" || std::string(f.Extension) == "svg") continue;
    const QString path = dir.filePath(QString("huge.%1").arg(f.Extension));
    try {
      (box.get()->*f.Save)(path.toStdString());
      ADD_FAILURE() << f.Extension << ": no error";
    } catch (const EOrvaError& e) {
      EXPECT_NE(std::string(e.what()).find("exceeds the 2GB limit"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(QFile::exists(path)) << f.Extension;
    EXPECT_FALSE(box->FExporting);
  }
  EXPECT_THROW(box->CopyToClipboard(), EOrvaError);
}

TEST(TreeImages, ExportAskedWhilePaintingIsRefused) {
  testing::FakeUserDialogs dialogs;
  auto box = MakeImageBox(8);
  QTemporaryDir dir;
  const std::string pdf = dir.filePath("paint.pdf").toStdString(), svg = dir.filePath("paint.svg").toStdString();
  // The flags start opposite to what is expected, so the test fails if the handler never runs. The
  // asked flag limits the attempt to the first paint.
  bool pdfSaved = true, svgRaised = false, asked = false;
  box->OnPaint = [&](TTreeCustomControl*) {
    if (asked) return;
    asked = true;
    pdfSaved = box->SaveAsPDF(pdf);
    // Caught here so that the exception does not leave through Qt's paint event handling.
    try {
      box->SaveAsSVG(svg);
    } catch (const EOrvaError&) {
      svgRaised = true;
    }
  };
  box->grab();
  EXPECT_FALSE(pdfSaved);
  EXPECT_TRUE(svgRaised);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(pdf)));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(svg)));
  EXPECT_EQ(box->DrawingTarget(), 0);
}

TEST(TreeImages, ClipboardTakesThePictureOrTheEditorsText) {
  auto box = MakeImageBox(12);
  box->show();
  QApplication::clipboard()->setText("before");
  box->CopyToClipboard();
  EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(4 * box->PictureWidth(), 4 * box->PictureHeight()));
  EXPECT_FALSE(box->FExporting);

  box->EditNameEnabled = true;
  box->FocusOnName(2);
  box->ShowNameEditor();
  QLineEdit* editor = box->NameEditor();
  box->activateWindow();
  editor->setFocus();
  if (!QTest::qWaitFor([&] { return editor->hasFocus(); }, 2000)) GTEST_SKIP() << "no input focus on this platform";
  editor->setText("Homo sapiens");
  editor->setSelection(0, 4);
  // With the editor focused and part of its text selected, the copy takes the selection, and the
  // text replaces the picture put there before.
  box->CopyToClipboard();
  EXPECT_EQ(QApplication::clipboard()->text(), "Homo");
  EXPECT_TRUE(QApplication::clipboard()->image().isNull());
}

TEST(TreeImages, PrintingOnPagesAndOnOnePage) {
  auto box = MakeImageBox(50);
  QTemporaryDir dir;
  for (const int dpi : {72, 300, 600}) {
    SCOPED_TRACE(dpi);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString path = dir.filePath(QString("pages%1.pdf").arg(dpi));
    printer.setOutputFileName(path);
    printer.setResolution(dpi);
    const TPrintPlan plan = box->PlanPrintingOn(printer);
    box->ScrollTo(0, 10);
    // Read back instead of assuming 10, as the scroll position may have been limited.
    const int keptY = box->ScrollY();
    EXPECT_EQ(box->PrintOnPages(printer), plan.PageCount());
    EXPECT_EQ(box->ScrollY(), keptY);
    const std::string pdf = ReadAll(path);
    // The last class keeps the page tree's /Pages entry from being counted as a page.
    const QRegularExpression page("/Type\\s*/Page[^s]");
    EXPECT_EQ(QString::fromLatin1(pdf.data(), static_cast<qsizetype>(pdf.size())).count(page), plan.PageCount());

    QPrinter one(QPrinter::HighResolution);
    one.setOutputFormat(QPrinter::PdfFormat);
    one.setOutputFileName(dir.filePath("one.pdf"));
    one.setResolution(dpi);
    box->PrintOnOnePage(one);
    const std::string single = ReadAll(dir.filePath("one.pdf"));
    EXPECT_EQ(QString::fromLatin1(single.data(), static_cast<qsizetype>(single.size())).count(page), 1);
    // Printing on one page may shrink the picture but does not enlarge it.
    EXPECT_LE(plan.OnePage.width(), plan.Width);
    EXPECT_LE(plan.OnePage.height(), plan.Height);
  }
}

}  // namespace
}  // namespace orva
