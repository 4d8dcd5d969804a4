// The explorer against independent programs: trees rooted by a click in root-selection mode, read
// back by GetOutgroupTaxa and the Newick export, are ape's root(tree, outgroup, resolve.root =
// TRUE) of the same file (phangorn's rooted RF 0, branch lengths equal); the image files of
// ExportTreeImage read by Python's imaging, poppler and librsvg; printing into PDF counted by
// pdfinfo.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScopedTempProfile.h"
#include "tree/TNode.h"
#include "ui/treedraw/TImageExportForm.h"
#include "ui/treeexplorer/MTreeViewForm.h"
#include "ui/treeexplorer/TTreeActionList.h"

namespace orva {
namespace {

namespace fs = std::filesystem;

// Checks rooting, image export and printing of TTreeViewForm by handing the resulting files to
// outside command-line programs. The rooting test clicks branches, collects the outgroup and the
// Newick text of each result in one cases file, and lets an R script judge them line by line. The
// image test exports one tree in five formats, prints it twice and reads every file back. Both go
// through RunProgram, so the programs and the R packages must be installed: a program that cannot
// start makes the test fail, not skip.
const std::string kPeerWoodmouse = std::string(ORVA_TEST_DATA_DIR) + "/treeexplorer/woodmouse_nj.nwk";

// Exit stays -1 when the program did not start or did not finish in time, so a check against 0
// catches both.
struct TRun {
  int Exit = -1;
  std::string Out, Err;
};

TRun RunProgram(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  TRun r;
  // Waits at most three minutes. The wait also returns false when the program could not be
  // started; the output is empty in both cases.
  if (!p.waitForFinished(180000)) return r;
  r.Exit = p.exitCode();
  r.Out = p.readAllStandardOutput().toStdString();
  r.Err = p.readAllStandardError().toStdString();
  return r;
}

// The page count pdfinfo reports.
int PdfPages(const std::string& info) {
  // Skips the six characters of "Pages:", and stoi skips the blanks after them: "Pages:   3" gives
  // 3. Without the label the result is -1, which equals no real page count.
  const std::size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

// Turns picture coordinates into viewport coordinates, which a mouse click needs: with X 100, a
// left margin of 10 and a scroll of 30, the point is at x = 80.
QPoint ClientPoint(TTreeViewBox& box, const TNode* n) {
  return QPoint(n->X + box.GetLeftMargin() - box.ScrollX(), n->Y + box.GetTopMargin() - box.ScrollY());
}

// Reads one case per line, the outgroup names joined by commas, a tab and our Newick text, and
// prints the names, the distance and TRUE or FALSE. Rounding to 8 decimals shifts a length by at
// most 5e-9, so the tolerance lies just above that, and scale = 1 makes it an absolute difference.
// isTRUE is needed because all.equal may return something other than FALSE when the trees differ.
const char* const kRootScript = R"(
suppressMessages({library(ape); library(phangorn)})
args <- commandArgs(trailingOnly = TRUE)
source_tree <- read.tree(args[1])
cases <- readLines(args[2])
for (line in cases) {
  parts <- strsplit(line, "\t")[[1]]
  outgroup <- strsplit(parts[1], ",")[[1]]
  ours <- read.tree(text = parts[2])
  theirs <- root(source_tree, outgroup = outgroup, resolve.root = TRUE)
  rf <- RF.dist(theirs, ours, rooted = TRUE)
  # The root's two edges are one edge of the unrooted tree; the export writes 8 decimals.
  same <- isTRUE(all.equal(unroot(theirs), unroot(ours), use.edge.length = TRUE, tolerance = 5.1e-9, scale = 1))
  cat(parts[1], "\t", rf, "\t", same, "\n", sep = "")
}
)";

TEST(TreeExplorerApePeer, RootingByAClickIsApesRoot) {
  testing::ScopedTempProfile profile;
  testing::FakeUserDialogs dialogs;
  QTemporaryDir dir;
  const std::string casesFile = (dir.path() + "/cases.txt").toStdString();
  std::ofstream cases(casesFile);
  // Branches above taxa and above clades, each clicked in a window of its own.
  const std::vector<std::vector<std::string>> clicks = {
      {"No1007S"}, {"No305"}, {"No304", "No0913S"}, {"No0910S", "No1202S"}, {"No0912S", "No1103S"}, {"No0906S"}};
  for (const auto& click : clicks) {
    // A new form for each click, so no rooting starts from the result of the one before.
    TTreeViewForm w;
    w.resize(900, 760);
    w.show();
    ASSERT_TRUE(w.ImportNewickFile(kPeerWoodmouse));
    w.EnterRootSelectionMode(0);
    TTreeViewBox& box = *w.CurrentTree();
    // One name picks the taxon itself; two names pick their common ancestor, so the click falls on
    // the branch above the whole clade.
    const int node = click.size() == 1 ? box.FindOTUIndex(click[0]) : box.CommonAncestorOfNames(click[0], click[1]);
    ASSERT_GT(node, 0);
    const TNode* n = box.Node(node);
    const QPoint a = ClientPoint(box, n->Anc), b = ClientPoint(box, n);
    // The branch runs level at the node's own height, so the click takes y from the node and x
    // halfway from its ancestor: from (100, 80) to (160, 50) it lands on (130, 50).
    QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, QPoint((a.x() + b.x()) / 2, b.y()));
    std::vector<std::string> outgroup;
    w.GetOutgroupTaxa(outgroup);
    ASSERT_FALSE(outgroup.empty()) << click[0];
    std::string joined;
    // The comma goes before every name but the first, giving for example "No304,No0913S", which
    // the script splits again.
    for (const std::string& t : outgroup) joined += (joined.empty() ? "" : ",") + t;
    cases << joined << "\t" << box.GetNewickTree() << "\n";
  }
  // Flushes the cases to disk; Rscript opens the file by name and would otherwise miss buffered
  // lines.
  cases.close();
  // The temporary stream closes at the end of this statement, so the script is complete before it
  // is run.
  std::ofstream(dir.path().toStdString() + "/root.R") << kRootScript;
  // With --vanilla no user profile or saved workspace can change the result.
  const TRun r = RunProgram("Rscript", {"--vanilla", dir.path() + "/root.R", QString::fromStdString(kPeerWoodmouse),
                                        QString::fromStdString(casesFile)});
  ASSERT_EQ(r.Exit, 0) << r.Err;
  std::istringstream lines(r.Out);
  int checked = 0;
  for (std::string line; std::getline(lines, line); ++checked) {
    SCOPED_TRACE(line);
    std::istringstream row(line);
    std::string outgroup, rf, same;
    std::getline(row, outgroup, '\t');
    std::getline(row, rf, '\t');
    std::getline(row, same, '\t');
    EXPECT_EQ(rf, "0");
    EXPECT_EQ(same, "TRUE");
  }
  // A script that printed fewer lines than there were clicks would pass the loop above, so the
  // lines are counted.
  EXPECT_EQ(checked, static_cast<int>(clicks.size()));
}

// A balanced tree of N taxa whose names need escaping in XML.
std::string PeerBalanced(int lo, int hi) {
  // Every seventh name carries the special characters, as in 'T7&<x>'. The range is halved until
  // one taxon is left: 1 to 3 gives (('T1':0.1,'T2':0.1):0.02,'T3':0.1):0.02. lo must not exceed
  // hi, or the recursion would not end.
  if (lo == hi) return "'T" + std::to_string(lo) + (lo % 7 == 0 ? "&<x>" : "") + "':0.1";
  const int mid = (lo + hi) / 2;
  return "(" + PeerBalanced(lo, mid) + "," + PeerBalanced(mid + 1, hi) + "):0.02";
}

// The parameter is the number of taxa to generate; 0 takes the woodmouse file instead.
class TreeExplorerImagePeer : public ::testing::TestWithParam<int> {};

TEST_P(TreeExplorerImagePeer, ImageFilesReadByIndependentReaders) {
  testing::ScopedTempProfile profile;
  testing::FakeUserDialogs dialogs;
  QTemporaryDir dir;
  std::string file = kPeerWoodmouse;
  if (GetParam() > 0) {
    file = (dir.path() + "/big.nwk").toStdString();
    // The two halves are joined here so that the root has no branch length: for 1000 they are T1
    // to T500 and T501 to T1000.
    std::ofstream(file) << "(" << PeerBalanced(1, GetParam() / 2) << "," << PeerBalanced(GetParam() / 2 + 1, GetParam())
                        << ");\n";
  }
  TTreeViewForm w;
  w.resize(900, 700);
  w.show();
  ASSERT_TRUE(w.ImportNewickFile(file));
  TTreeViewBox& box = *w.CurrentTree();
  const std::vector<std::string> names = box.GetOTUNames();
  const QString base = dir.path() + "/tree";
  for (const auto& [format, extension] : {std::pair{0, ".png"}, std::pair{1, ".bmp"}, std::pair{2, ".tif"},
                                         std::pair{4, ".pdf"}, std::pair{6, ".svg"}}) {
    const std::string target = base.toStdString() + extension;
    // The callback refers to this round's target, so it is set again for each format.
    w.OnShowImageExportForm = [&](TImageExportForm& form) {
      form.SetFileName(target);
      return true;
    };
    w.ExportTreeImage(format);
    ASSERT_TRUE(fs::exists(target)) << target;
  }
  ASSERT_TRUE(dialogs.Shown.empty()) << dialogs.Shown[0].Text;
  // The rasters are expected at four times the picture in each direction: 500 by 300 would give
  // 2000 by 1200.
  const int width = 4 * box.PictureWidth(), height = 4 * box.PictureHeight();

  // Rasters: the chosen size, not blank.
  const TRun pil = RunProgram("/usr/bin/python3",
                              {"-c",
                               "import sys\nfrom PIL import Image\nfor f in sys.argv[1:]:\n"
                               "    im = Image.open(f).convert('L')\n"
                               "    lo, hi = im.getextrema()\n"
                               "    print(im.size[0], im.size[1], hi - lo)\n",
                               base + ".png", base + ".bmp", base + ".tif"});
  ASSERT_EQ(pil.Exit, 0) << pil.Err;
  std::istringstream sizes(pil.Out);
  // The rows follow the argument order, so 0 is the PNG, 1 the BMP and 2 the TIFF. A missing row
  // leaves zeros and fails.
  for (int i = 0; i < 3; ++i) {
    int w0 = 0, h0 = 0, range = 0;
    sizes >> w0 >> h0 >> range;
    EXPECT_EQ(w0, width) << i;
    EXPECT_EQ(h0, height) << i;
    // The range is the lightest minus the darkest grey: 0 for a blank picture, 255 for black on
    // white.
    EXPECT_GT(range, 100) << "not blank " << i;
  }

  // PDF: one page, embedded fonts, every name as text.
  const TRun info = RunProgram("pdfinfo", {base + ".pdf"});
  ASSERT_EQ(info.Exit, 0) << info.Err;
  EXPECT_EQ(PdfPages(info.Out), 1) << info.Out;
  const TRun fonts = RunProgram("pdffonts", {base + ".pdf"});
  ASSERT_EQ(fonts.Exit, 0);
  std::istringstream fontLines(fonts.Out);
  int fontCount = 0;
  for (std::string line; std::getline(fontLines, line);)
    if (line.find(" yes ") != std::string::npos) ++fontCount;  // the "emb" column
  EXPECT_GE(fontCount, 1) << fonts.Out;
  const TRun text = RunProgram("pdftotext", {"-raw", base + ".pdf", "-"});
  ASSERT_EQ(text.Exit, 0);
  for (const std::string& n : names) EXPECT_NE(text.Out.find(n), std::string::npos) << n;

  // SVG: well-formed, rendered, the names as escaped text.
  const TRun lint = RunProgram("xmllint", {"--noout", base + ".svg"});
  EXPECT_EQ(lint.Exit, 0) << lint.Err;
  const TRun render = RunProgram("rsvg-convert", {"-o", base + "-svg.png", base + ".svg"});
  EXPECT_EQ(render.Exit, 0) << render.Err;
  std::ifstream svgIn((base + ".svg").toStdString());
  std::stringstream svg;
  svg << svgIn.rdbuf();
  for (const std::string& n : names) {
    std::string escaped;
    for (char c : n) escaped += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
    // The closing tag is part of the search, so T1 is not found inside T10. For T7 the text is
    // "T7&amp;amp;&amp;lt;x&amp;gt;</text>".
    EXPECT_NE(svg.str().find(escaped + "</text>"), std::string::npos) << n;
  }

  // Printing into PDF files: pages as planned, one sheet as one page.
  QString target;
  // Captures target by reference: changing it between the two prints sends them to different
  // files.
  w.OnAskPrinter = [&](QPrinter& printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(target);
    return true;
  };
  target = dir.path() + "/pages.pdf";
  w.ActionPrintExecute();
  target = dir.path() + "/sheet.pdf";
  w.ActionPrintSmallExecute();
  ASSERT_TRUE(dialogs.Shown.empty()) << dialogs.Shown[0].Text;
  // Planned on the form's own printer, so the count is for the same page setup the print used.
  const int planned = box.PlanPrintingOn(w.Printer()).PageCount();
  const TRun pages = RunProgram("pdfinfo", {dir.path() + "/pages.pdf"});
  EXPECT_EQ(PdfPages(pages.Out), planned) << pages.Out;
  // The large tree must need more than one page; otherwise the match above would not test
  // splitting.
  EXPECT_GT(planned, GetParam() > 0 ? 1 : 0);
  const TRun sheet = RunProgram("pdfinfo", {dir.path() + "/sheet.pdf"});
  EXPECT_EQ(PdfPages(sheet.Out), 1) << sheet.Out;
}

INSTANTIATE_TEST_SUITE_P(Trees, TreeExplorerImagePeer, ::testing::Values(0, 1000));

}  // namespace
}  // namespace orva
