// The explorer's pictures of the tree: the five file formats through the export form, printing on
// pages and on one sheet into PDF files, printer failures, taxon pictures from a folder (the file
// lookup order, the bracket rule, names that would leave the folder, unreadable pictures) and the
// subtree window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QLineEdit>
#include <QPrinter>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScopedTempProfile.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "tests/ui/treeexplorer/TreeWindowFixture.h"
#include "tree/TNode.h"
#include "ui/treedraw/TImageExportForm.h"
#include "ui/treedraw/TNodeAttrib.h"
#include "ui/treeexplorer/MTaxonPictures.h"
#include "ui/treeexplorer/MTreeViewForm.h"
#include "ui/treeexplorer/TTreeActionList.h"

namespace orva {
namespace {

namespace fs = std::filesystem;

const std::string kWoodmouseTree = std::string(ORVA_TEST_DATA_DIR) + "/treeexplorer/woodmouse_nj.nwk";

// The format is passed to save() explicitly, so the suffix does not choose the encoder. One solid
// colour lets a test recognise the picture by any pixel. The ASSERT leaves just this helper when
// saving fails: the failure is recorded, but the calling test runs on.
void WritePicture(const fs::path& file, const char* format, QColor color) {
  QImage image(24, 16, QImage::Format_RGB32);
  image.fill(color);
  ASSERT_TRUE(image.save(QString::fromStdString(file.string()), format)) << file;
}

class TreeImageWindowTest : public testing::TreeWindowFixture {
 protected:
  // The unnamed stream is destroyed at the end of its statement, so the text is flushed and the
  // file closed before the path is returned. A second call with the same name overwrites the file.
  std::string Write(const std::string& name, const std::string& text) {
    const std::string file = (fs::path(Dir.path().toStdString()) / name).string();
    std::ofstream(file) << text;
    return file;
  }
  // The image export form answered with FileName (its format as the action set it).
  void AnswerExportForm(const std::string& fileName) {
    // The name is captured by value because the handler stays installed after this call returns.
    // Each call replaces the handler before it; returning true stands for OK.
    W.OnShowImageExportForm = [fileName](TImageExportForm& form) {
      form.SetFileName(fileName);
      return true;
    };
  }

};

TEST_F(TreeImageWindowTest, EachSaveActionWritesItsFormat) {
  Open(kWoodmouseTree);
  TTreeActionList& a = *W.TreeActionList();
  // Magic is searched for within the first bytes rather than compared at offset 0, since an SVG
  // file may have an XML prolog before its "<svg" tag.
  struct TCase {
    QAction* Action;
    const char* File;
    const char* Magic;
  } const cases[] = {{a.ActionSaveImageToPng, "t.png", "\x89PNG"},
                     {a.ActionSaveImageToBmp, "t.bmp", "BM"},
                     {a.ActionSaveImageToTIFF, "t.tif", "II*"},
                     {a.ActionSaveImageToPdf, "t.pdf", "%PDF"},
                     {a.ActionSaveImageToSvg, "t.svg", "<svg"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    const std::string file = (fs::path(Dir.path().toStdString()) / c.File).string();
    AnswerExportForm(file);
    // QAction::trigger() does nothing on a disabled action, so the action is enabled first to make
    // sure the export runs.
    c.Action->setEnabled(true);
    c.Action->trigger();
    QFile f(QString::fromStdString(file));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(400).contains(c.Magic));
  }
  // The streamed text is evaluated only when the expectation fails, so front() is not called on an
  // empty list when all went well.
  EXPECT_TRUE(Dialogs.Shown.empty()) << Messages().front();
  const QImage png(Dir.path() + "/t.png");
  ASSERT_FALSE(png.isNull());
  // The export has four times the resolution of the picture in each direction: a 300 by 200
  // picture gives 1200 by 800 pixels.
  EXPECT_EQ(png.width(), 4 * Box().PictureWidth());
  EXPECT_EQ(png.height(), 4 * Box().PictureHeight());
  QSet<QRgb> colours;
  // Every third pixel in both directions, about one in nine, is enough to tell a drawing from a
  // sheet of one colour and keeps the loop short.
  for (int y = 0; y < png.height(); y += 3)
    for (int x = 0; x < png.width(); x += 3) colours.insert(png.pixel(x, y));
  EXPECT_GT(colours.size(), 1)
      << "not blank";
}

TEST_F(TreeImageWindowTest, FormatsWithoutAWriterAreRefused) {
  Open(kWoodmouseTree);
  bool asked = false;
  // The assignment is also the return value, so the form would be accepted if it were shown. The
  // check after the loop then proves that the refusal comes before the form.
  W.OnShowImageExportForm = [&](TImageExportForm&) { return asked = true; };
  for (int format : {3, 5, 7, -1}) {
    // Emptied for each format, so that the count of one message belongs to this number alone.
    Dialogs.Shown.clear();
    W.ExportTreeImage(format);
    ASSERT_EQ(Dialogs.Shown.size(), 1u) << format;
    EXPECT_EQ(Dialogs.Shown[0].Text, "Oh no! An error has occurred: Unsupported image file export format");
  }
  EXPECT_FALSE(asked);
  // The same number 5 that ExportTreeImage answers with a message makes the direct call throw, so
  // a caller of WriteTreeImage has to handle the exception.
  EXPECT_THROW(W.WriteTreeImage(5, (Dir.path() + "/x.img").toStdString()), std::exception);
  // Cancel writes nothing.
  W.OnShowImageExportForm = [this](TImageExportForm& form) {
    // A usable name is set before the form is refused, so the missing file is due to the false
    // result and not to an empty name.
    form.SetFileName((Dir.path() + "/cancelled.png").toStdString());
    return false;
  };
  W.ExportTreeImage(0);
  EXPECT_FALSE(QFile::exists(Dir.path() + "/cancelled.png"));
}

TEST_F(TreeImageWindowTest, PrintingOnPagesAndOnOneSheetIntoPdf) {
  Open(kWoodmouseTree);
  QString target;
  // The handler reads target by reference at the time of printing. One handler therefore serves
  // all the jobs, provided target is assigned before each trigger.
  W.OnAskPrinter = [&](QPrinter& printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(target);
    return true;
  };
  Box().SetPixelsPerOTU(200);  // taller than one page
  Box().RefreshTree();
  target = Dir.path() + "/pages.pdf";
  W.TreeActionList()->ActionPrint->trigger();
  target = Dir.path() + "/sheet.pdf";
  W.TreeActionList()->ActionPrintSmall->trigger();
  EXPECT_TRUE(Dialogs.Shown.empty()) << Messages().front();
  EXPECT_TRUE(QFile::exists(Dir.path() + "/pages.pdf"));
  EXPECT_TRUE(QFile::exists(Dir.path() + "/sheet.pdf"));

  // A printer that cannot start.
  target = Dir.path() + "/missing/folder/x.pdf";
  // The folders in target were not created, so the PDF file cannot be opened and the print job
  // fails to start.
  W.TreeActionList()->ActionPrint->trigger();
  ASSERT_EQ(Dialogs.Shown.size(), 1u);
  // rfind with position 0 can match at the start only, so this is a prefix test; the rest of the
  // message is left open.
  EXPECT_EQ(Dialogs.Shown[0].Text.rfind("Oh no! An error occurred when printing the tree image: ", 0), 0u)
      << Dialogs.Shown[0].Text;
  // A cancelled dialog prints nothing.
  Dialogs.Shown.clear();
  W.OnAskPrinter = [](QPrinter&) { return false; };
  W.TreeActionList()->ActionPrintSmall->trigger();
  EXPECT_TRUE(Dialogs.Shown.empty());
  bool setUp = false;
  W.OnAskPrinterSetup = [&](QPrinter&) { return setUp = true; };
  W.TreeActionList()->ActionPrinterSetup->trigger();
  EXPECT_TRUE(setUp);
}

TEST_F(TreeImageWindowTest, CopyPutsTheTreeOnTheClipboard) {
  Open(kWoodmouseTree);
  // The clipboard outlives a single test. Clearing it keeps an image copied earlier from
  // satisfying the check below; with no image there, image() is null and its width is 0.
  QApplication::clipboard()->clear();
  W.TreeActionList()->ActionCopy->trigger();
  const QImage copied = QApplication::clipboard()->image();
  EXPECT_EQ(copied.width(), 4 * Box().PictureWidth());
}

TEST(TaxonPictures, LookupOrderAndNamesThatWouldLeaveTheFolder) {
  QTemporaryDir dir;
  const fs::path root(dir.path().toStdString());
  // The rows fix the order: exact name as .bmp, name with "_" as .bmp, exact name as .jpg, name
  // with "_" as .jpg. The second row shows that the type goes before the spelling:
  // "Homo_sapiens.bmp" wins over "Homo sapiens.jpg". An upper-case .BMP is expected not to match.
  struct TCase {
    const char* Name;
    std::vector<std::string> Files;  // in the folder
    TTaxonPictureKind Kind;
    const char* Found;
  } const cases[] = {
      {"Homo sapiens", {"Homo sapiens.bmp", "Homo_sapiens.bmp"}, tpkBitmap, "Homo sapiens.bmp"},
      {"Homo sapiens", {"Homo_sapiens.bmp", "Homo sapiens.jpg"}, tpkBitmap, "Homo_sapiens.bmp"},
      {"Homo sapiens", {"Homo sapiens.jpg", "Homo_sapiens.jpg"}, tpkJpeg, "Homo sapiens.jpg"},
      {"Homo sapiens", {"Homo_sapiens.jpg"}, tpkJpeg, "Homo_sapiens.jpg"},
      {"Mus", {"Mus.bmp", "Mus.jpg"}, tpkBitmap, "Mus.bmp"},
      {"Mus", {"Mus.jpg"}, tpkJpeg, "Mus.jpg"},
      {"Mus musculus", {"Mus musculus.BMP"}, tpkNone, ""},
      {"Mus_musculus", {"Mus musculus.bmp"}, tpkNone, ""},  // only blanks become "_", not back
      {"../x", {}, tpkNone, ""},
      {"..", {}, tpkNone, ""},
      {".", {}, tpkNone, ""},
      {"a/b", {"b.bmp"}, tpkNone, ""},
      {"", {}, tpkNone, ""},
  };
  int k = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + " #" + std::to_string(k));
    // Each case gets a parent folder of its own, so neither its pictures nor the x.bmp placed
    // beside them can be found by another case.
    const fs::path folder = root / ("case" + std::to_string(k++)) / "pictures";
    fs::create_directories(folder / "a");
    // One letter is no valid picture, yet the rows expect a hit: the lookup goes by file name and
    // leaves the content to the later loading.
    for (const std::string& f : c.Files) std::ofstream(folder / f) << "x";
    // Outside the folder: what "../x" and ".." would reach.
    std::ofstream(folder.parent_path() / "x.bmp") << "x";
    // With this file in place "a/b" names something that exists, so tpkNone shows that the name
    // itself is refused and not merely that nothing was found.
    std::ofstream(folder / "a" / "b.bmp") << "x";
    const TTaxonPictureFile found = FindTaxonPicture(folder, c.Name);
    EXPECT_EQ(found.Kind, c.Kind);
    if (c.Kind != tpkNone) {
      EXPECT_EQ(found.Path.filename().string(), c.Found);
      EXPECT_EQ(found.Path.parent_path(), folder);
    }
  }
  // The length 3 keeps the zero byte in the string. Built from the literal alone it would end
  // after "a", which is a plain name.
  EXPECT_FALSE(IsPlainPictureName(std::string("a\0b", 3)));
}

TEST_F(TreeImageWindowTest, TaxonPicturesFromAFolder) {
  // The quotes let the Newick names hold blanks, which the lookup of "Homo_sapiens.bmp" and "Pan
  // troglodytes.jpg" depends on.
  const std::string file = Write("apes.nwk", "((('Homo sapiens':0.1,'Pan troglodytes':0.1):0.1,Gorilla:0.2):0.1,(Pongo:0.3,"
                                             "Hylobates:0.3):0.1,Macaca:0.5);");
  Open(file);
  const fs::path folder = fs::path(Dir.path().toStdString()) / "pictures";
  fs::create_directories(folder);
  WritePicture(folder / "Homo_sapiens.bmp", "BMP", Qt::red);
  WritePicture(folder / "Pan troglodytes.jpg", "JPG", Qt::green);
  WritePicture(folder / "Gorilla.bmp", "BMP", Qt::blue);
  WritePicture(folder / "Gorilla.jpg", "JPG", Qt::yellow);
  // Gorilla's node has attributes of its own, with its bracket on.
  const int gorilla = Box().FindOTUIndex("Gorilla");
  TNodeAttrib own;
  // The current attributes are read first and written back with two changes, so the other fields
  // keep their values.
  Box().GetSubtreeAttrib(own, gorilla);
  own.Caption = "gorilla";
  own.SetShowBracket(true);
  Box().SetSubtreeAttrib(own, gorilla);
  // Pan's bracket as it was (on by default).
  W.SessionSaved = true;

  W.LoadTaxonImagesFromFolder(folder.string());
  EXPECT_TRUE(Dialogs.Shown.empty()) << Messages().front();
  // The flag was set to true just before the loading, so false here means that the new pictures
  // marked the session as changed.
  EXPECT_FALSE(W.SessionSaved);
  const auto attrib = [&](const char* name) {
    TNodeAttrib e;
    Box().GetSubtreeAttrib(e, Box().FindOTUIndex(name));
    return e;
  };
  const TNodeAttrib homo = attrib("Homo sapiens"), pan = attrib("Pan troglodytes"), gor = attrib("Gorilla");
  ASSERT_TRUE(homo.HasImage());
  // BMP stores the colour exactly, so the pixel can be compared with pure red. JPEG is lossy, and
  // Pan's picture is checked by its flag instead.
  EXPECT_EQ(homo.Image.pixelColor(2, 2), QColor(Qt::red));
  EXPECT_FALSE(homo.ShowBracket) << "a .bmp on a node without attributes of its own switches the bracket off";
  ASSERT_TRUE(pan.HasImage());
  EXPECT_TRUE(pan.IsJpeg);
  EXPECT_TRUE(pan.ShowBracket) << "a .jpg leaves the bracket alone";
  ASSERT_TRUE(gor.HasImage());
  EXPECT_FALSE(gor.IsJpeg) << "the .bmp wins over the .jpg";
  EXPECT_TRUE(gor.ShowBracket) << "its own attributes keep the bracket";
  EXPECT_FALSE(attrib("Pongo").HasImage());
  // Pending layout and paint events are handled first, so that the screenshot shows the loaded
  // pictures.
  QApplication::processEvents();
  testing::SaveScreenshot(&W, "treeimage_taxon_pictures");

  // A folder that does not exist changes nothing.
  W.SessionSaved = true;
  W.LoadTaxonImagesFromFolder((folder / "none").string());
  EXPECT_TRUE(W.SessionSaved);
  EXPECT_TRUE(Dialogs.Shown.empty());

  // The action asks for the folder; Cancel loads nothing.
  W.OnAskFolder = [] { return std::string(); };
  W.TreeActionList()->ActionLoadImages->trigger();
  // Still true from the step above, so this would also catch a cancelled action that marks the
  // session as changed.
  EXPECT_TRUE(W.SessionSaved);
}

TEST_F(TreeImageWindowTest, AnUnreadablePictureStopsTheLoadingAndKeepsTheOnesBefore) {
  const std::string file = Write("abc.nwk", "((A:0.1,B:0.1):0.1,C:0.2,../x:0.3);");
  Open(file);
  const fs::path folder = fs::path(Dir.path().toStdString()) / "pics";
  fs::create_directories(folder);
  WritePicture(folder / "A.bmp", "BMP", Qt::red);
  // The name matches taxon B, so the lookup succeeds and the failure comes when the content is
  // read.
  std::ofstream(folder / "B.bmp") << "not a bitmap";
  WritePicture(folder / "C.bmp", "BMP", Qt::blue);
  WritePicture(fs::path(Dir.path().toStdString()) / "x.bmp", "BMP", Qt::black);  // what "../x" would name
  W.LoadTaxonImagesFromFolder(folder.string());
  ASSERT_EQ(Dialogs.Shown.size(), 1u);
  EXPECT_EQ(Dialogs.Shown[0].Text.rfind("Oh no! An error has occurred: ", 0), 0u);
  EXPECT_NE(Dialogs.Shown[0].Text.find("B.bmp"), std::string::npos) << Dialogs.Shown[0].Text;
  const auto has = [&](const char* name) {
    TNodeAttrib e;
    Box().GetSubtreeAttrib(e, Box().FindOTUIndex(name));
    return e.HasImage();
  };
  // Pictures are attached one by one and nothing is rolled back: A keeps its picture after the
  // error at B, and C, which follows B, is not reached.
  EXPECT_TRUE(has("A"));
  EXPECT_FALSE(has("B"));
  EXPECT_FALSE(has("C")) << "the loading stopped at B";

  // Without the bad file the rest loads, and "../x" takes nothing from outside the folder.
  fs::remove(folder / "B.bmp");
  Dialogs.Shown.clear();
  W.LoadTaxonImagesFromFolder(folder.string());
  EXPECT_TRUE(Dialogs.Shown.empty());
  EXPECT_TRUE(has("C"));
  EXPECT_FALSE(has("../x"));
}

// A tree with a clade of Clade taxa (c1..) beside three others.
std::string CladeTree(int clade) {
  std::string s = "c1:0.1";
  // Each round wraps the tree so far with one more taxon. For 3 taxa, "c1:0.1" becomes
  // "(c1:0.1,c2:0.1):0.01" and then "((c1:0.1,c2:0.1):0.01,c3:0.1):0.01". From 2 taxa up the clade
  // has an internal node of its own, which the subtree tests need.
  for (int i = 2; i <= clade; ++i) s = "(" + s + ",c" + std::to_string(i) + ":0.1):0.01";
  // The clade and x1 become the two children of one node, so a test can reach the clade's node as
  // the sibling of x1.
  return "((" + s + ",x1:0.2):0.1,x2:0.3,x3:0.4);";
}

TEST_F(TreeImageWindowTest, SubtreeWindowOfAFocusedInternalNode) {
  Open(Write("a.nwk", CladeTree(30)));
  W.setWindowTitle("Tree Explorer (a.nwk)");
  TTreeViewBox& box = Box();
  // Not offered for the root or for a taxon.
  box.FocusOnRoot();
  EXPECT_EQ(W.ShowSubtreeInNewWindow(), nullptr);
  box.FocusOnNode(box.FindOTUIndex("c5"));
  EXPECT_EQ(W.ShowSubtreeInNewWindow(), nullptr);
  box.ClearFocus();
  EXPECT_EQ(W.ShowSubtreeInNewWindow(), nullptr);

  TFont font = box.OTU_Font();
  // The negative height gives the same row height as a positive one of 12 would: 18 for 30 taxa,
  // as in the table of SubtreeRows.
  font.Height = -12;
  box.SetOTU_Font(font);
  box.SetPixelsPerOTU(10);
  // This is the parent shared by x1 and the 30 taxa. Which child is which is not assumed: the next
  // step compares Des1 with x1 and takes the other one.
  const int clade = box.GetAncestorIndex(box.FindOTUIndex("x1"));
  const int thirty = box.Node(clade)->Des1->Index == box.FindOTUIndex("x1") ? box.Node(clade)->Des2->Index
                                                                            : box.Node(clade)->Des1->Index;
  box.FocusOnNode(thirty);
  TTreeViewForm* sub = W.ShowSubtreeInNewWindow();
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->windowTitle().toStdString(), "Tree Explorer (a.nwk-subtree)");
  EXPECT_EQ(sub->OriTree()->NoOfOTUs(), 30);
  EXPECT_EQ(sub->OriTree()->PixelsPerOTU(), 18) << "12 x 3 div 2 for 21 to 40 taxa";
  EXPECT_NEAR(sub->OriTree()->TreeWidth(), box.TreeWidth(), 1) << "the layout rounds the width";
  EXPECT_TRUE(sub->IsSubtreeWindow);
  EXPECT_TRUE(sub->SessionSaved);
  EXPECT_TRUE(sub->CaptionPanel()->isHidden());
  EXPECT_EQ(sub->ActionNamed("ActionSaveSession")->text().toStdString(), "Save this subtree");
  EXPECT_EQ(sub->ActionNamed("ActionExportCurrentTree")->text().toStdString(), "Export this subtree");
  EXPECT_EQ(sub->parent(), &W) << "owned by the window it came from";
  QApplication::processEvents();
  testing::SaveScreenshot(sub, "treeimage_subtree_window");

  // The source's own spacing when it is larger.
  box.SetPixelsPerOTU(25);
  box.FocusOnNode(thirty);
  TTreeViewForm* wide = W.ShowSubtreeInNewWindow();
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->OriTree()->PixelsPerOTU(), 25);
  wide->close();
  sub->close();
}

TEST(SubtreeRows, TaxaCountsGiveTheRowHeight) {
  // The rule of the subtree window as a table: h for more than 40 taxa, 3h/2 for 21..40, 2h up to 20.
  struct TCase {
    // The values lie on both sides of each limit: 41 gives 12, 40 and 21 give 12 * 3 / 2 = 18, 20
    // gives 2 * 12 = 24. The count is that of the clade: 40 stands in a tree of 43 taxa and still
    // gives 18.
    int Taxa, Expected;
  } const cases[] = {{41, 12}, {40, 18}, {21, 18}, {20, 24}, {2, 24}};
  for (const TCase& c : cases) {
    QTemporaryDir dir;
    const std::string file = (dir.path() + "/t.nwk").toStdString();
    std::ofstream(file) << CladeTree(c.Taxa);
    TTreeViewForm w;
    ASSERT_TRUE(w.ImportNewickFile(file));
    TTreeViewBox& box = *w.CurrentTree();
    TFont font = box.OTU_Font();
    font.Height = 12;
    box.SetOTU_Font(font);
    // The smallest spacing keeps the source's own value from exceeding the rule's result, so
    // Expected depends on the font height and the count alone.
    box.SetPixelsPerOTU(1);
    const int x1 = box.FindOTUIndex("x1");
    const TNode* up = box.Node(box.GetAncestorIndex(x1));
    // Focuses the sibling of x1, the root of the clade; the subtree window is made from the
    // focused node, so this has to come first.
    box.FocusOnNode(up->Des1->Index == x1 ? up->Des2->Index : up->Des1->Index);
    TTreeViewForm* sub = w.ShowSubtreeInNewWindow();
    ASSERT_NE(sub, nullptr) << c.Taxa;
    EXPECT_EQ(sub->OriTree()->PixelsPerOTU(), c.Expected) << c.Taxa;
    sub->close();
  }
}

}  // namespace
}  // namespace orva
