// The subtree drawing options form, driven offscreen: every page's controls and captions, the
// branch width/style rule, the fonts and colours, the image loaded in any format and exported
// in the format its name asks for, bad pictures, and the drawn samples of the six lists.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "core/MVersionInfo.h"
#include "tests/core/FakeHelp.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "ui/treedraw/TSubtreeDlg.h"
#include "ui/treedraw/TSubtreeDlgItems.h"

namespace orva {
namespace {

// The texts come in list order, so comparing the result checks the number and order of the items
// as well as their wording.
QStringList SubtreeComboTexts(const QComboBox* box) {
  QStringList texts;
  for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
  return texts;
}

// A picture with a recognisable pattern: left half red, right half blue.
QImage TwoColourPicture(int w = 60, int h = 40) {
  // The painter is a temporary and ends with its statement, so the image is complete before it is
  // returned. For an odd width the blue half takes the extra column: 61 gives 30 red and 31 blue.
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::red);
  QPainter(&image).fillRect(w / 2, 0, w - w / 2, h, Qt::blue);
  return image;
}

// A file that cannot be opened gives an empty array, which differs from any expected signature and
// so fails the caller's comparison.
QByteArray FileStart(const QString& path, int n) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.read(n) : QByteArray();
}

TEST(SubtreeDlg, EveryControlAndCaptionAsDesigned) {
  TSubtreeDlg dlg;
  EXPECT_EQ(dlg.windowTitle(), QString::fromStdString(GetShortProgramName() + ": Subtree Drawing Options"));
  // HelpOkAndCancel expects this same number from the HelpRequested signal.
  EXPECT_EQ(dlg.property("helpContext").toInt(), 5513);
  // An assertion and not an expectation, because the Display page is dereferenced further down and
  // would be null if it were absent.
  ASSERT_EQ(dlg.PageControl->count(), 3);
  EXPECT_EQ(dlg.PageControl->tabText(0), "Property");
  EXPECT_EQ(dlg.PageControl->tabText(1), "Display");
  EXPECT_EQ(dlg.PageControl->tabText(2), "Image");
  const std::pair<QAbstractButton*, const char*> buttons[] = {
      {dlg.CaptionFontBtn, "&Font"},
      {dlg.OverwriteMarkerCkBx, "Apply to Taxon Markers"},
      {dlg.ShowCaptionCBx, "Display Caption"},
      {dlg.VertAlignCBx, "Align Vertically"},
      {dlg.ShowBracketCBx, "Display Bracket"},
      {dlg.ShowTaxonNameCkBx, "Display Taxon Names"},
      {dlg.ShowNodeMarkerCkBx, "Display Node Markers"},
      {dlg.ShowTaxonMarkerCkBx, "Display Taxon Markers"},
      {dlg.NamesFontBtn, "&Font"},
      {dlg.CompressSubtreeCBx, "Compress Subtree"},
      {dlg.ShowImageCkBx, "Display Image"},
      {dlg.ImageLoadBtn, "&Load"},
      {dlg.ImageClearBtn, "&Clear"},
      {dlg.ImageExportBtn, "&Export"},
      {dlg.ClearCkBx, "Overwrite Downstream"},
      {dlg.DefaultCkBx, "Default"},
  };
  for (const auto& [button, text] : buttons) EXPECT_EQ(button->text(), text);
  EXPECT_EQ(dlg.NameLabel->text(), "Name/Caption");
  // Every label the Display page carries.
  QStringList labels;
  for (const QLabel* l : dlg.PageControl->widget(1)->findChildren<QLabel*>()) labels << l->text();
  for (const char* want : {"Fill Pattern", "Vertical Unit", "Pixels/Taxon"}) EXPECT_TRUE(labels.contains(want)) << want;
  // The search covers the whole form, so together with the titles below this leaves no room for a
  // third group box.
  EXPECT_EQ(dlg.findChildren<QGroupBox*>().size(), 2);
  QStringList groups;
  for (const QGroupBox* g : dlg.findChildren<QGroupBox*>()) groups << g->title();
  EXPECT_TRUE(groups.contains("Node/Subtree Marker") && groups.contains("Branch Line"));

  // The leading spaces are part of the width texts, and other tests select items by these exact
  // strings. Fill patterns and the ten marker shapes have empty texts because their delegate draws
  // them; only "none" is written out.
  const std::pair<QComboBox*, QStringList> lists[] = {
      {dlg.BranchOptionCmbBx, {"Full Branch", "Half Branch", "No Branch", "BranchOnly"}},
      {dlg.BranchWidthCmbBx, {"  Min", "  1 pt", "  2 pt", "  3 pt", "  4 pt", "  5 pt", "  6 pt", "  8 pt", "10 pt"}},
      {dlg.BranchStyleCmbBx, {"Solid", "Dash", "Dot"}},
      {dlg.BracketStyleCmbBx, {"Square", "Line", "None"}},
      {dlg.ImagePositionCBx, {"After Text", "Before Text", "Above Text", "Below Text"}},
      {dlg.FillStyleCmbBx, QStringList(8, QString())},
      {dlg.MarkerShapeCmbBx, QStringList{"none"} + QStringList(10, QString())},
  };
  for (const auto& [box, texts] : lists) EXPECT_EQ(SubtreeComboTexts(box), texts) << box->objectName().toStdString();
  // The lists start on their first item.
  EXPECT_EQ(dlg.BracketStyleCmbBx->currentText(), "Square");
  EXPECT_EQ(dlg.ImagePositionCBx->currentText(), "After Text");
  EXPECT_EQ(dlg.BracketWidthSEdit->minimum(), 1);
  EXPECT_EQ(dlg.BracketWidthSEdit->maximum(), 10);
  EXPECT_EQ(dlg.CompressedSizeSEdit->minimum(), 0);
  EXPECT_EQ(dlg.CompressedSizeSEdit->maximum(), 10);
  // No picture yet: nothing to clear or export.
  EXPECT_TRUE(dlg.Bitmap().isNull());
  EXPECT_FALSE(dlg.ImageClearBtn->isEnabled());
  EXPECT_FALSE(dlg.ImageExportBtn->isEnabled());
  for (QPushButton* b : {dlg.HelpBtn, dlg.CancelBtn, dlg.OkBtn}) EXPECT_FALSE(b->icon().isNull()) << b->text().toStdString();
  // An icon can be non-null and still have no picture to draw, so one is really rendered.
  EXPECT_FALSE(dlg.OkBtn->icon().pixmap(16, 16).isNull());
}

// Width and style restrict each other, and the control changed last wins. Choosing "Dash" at "  4
// pt" pulls the width to "  1 pt"; choosing "  3 pt" for a dashed line turns the style back to
// "Solid". "  Min" counts as a different width from "  1 pt", although both are drawn one pixel
// thick.
TEST(SubtreeDlg, OnlyOnePointLinesAreDashedOrDotted) {
  const struct {
    const char* Width;
    const char* Style;
    bool ChangeStyle;  // else the width is changed
    const char* To;
    const char* WantWidth;
    const char* WantStyle;
  } cases[] = {
      {"  4 pt", "Solid", true, "Dash", "  1 pt", "Dash"},
      {"  1 pt", "Dash", false, "  3 pt", "  3 pt", "Solid"},
      {"  Min", "Solid", true, "Dot", "  1 pt", "Dot"},
      {"  1 pt", "Dot", false, "  Min", "  Min", "Solid"},
      {"10 pt", "Solid", true, "Solid", "10 pt", "Solid"},
      {"  1 pt", "Dot", true, "Dash", "  1 pt", "Dash"},
      {"  6 pt", "Solid", false, "  1 pt", "  1 pt", "Solid"},
  };
  for (const auto& c : cases) {
    TSubtreeDlg dlg;
    // Each starting pair already obeys the rule, so setting the second value does not disturb the
    // first.
    dlg.BranchWidthCmbBx->setCurrentText(c.Width);
    dlg.BranchStyleCmbBx->setCurrentText(c.Style);
    // A text that is not in the list leaves the selection where it was, so a mistyped width would
    // otherwise test the wrong case.
    ASSERT_EQ(dlg.BranchWidthCmbBx->currentText(), c.Width);
    (c.ChangeStyle ? dlg.BranchStyleCmbBx : dlg.BranchWidthCmbBx)->setCurrentText(c.To);
    EXPECT_EQ(dlg.BranchWidthCmbBx->currentText(), c.WantWidth) << c.Width << " " << c.Style << " -> " << c.To;
    EXPECT_EQ(dlg.BranchStyleCmbBx->currentText(), c.WantStyle) << c.Width << " " << c.Style << " -> " << c.To;
  }
  // The sequence, by the keyboard: "Dash" while "  4 pt", then "  3 pt".
  TSubtreeDlg dlg;
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  dlg.BranchWidthCmbBx->setCurrentText("  4 pt");
  dlg.BranchStyleCmbBx->setFocus();
  // One step down from "Solid" is "Dash", which moves the width from "  4 pt" to "  1 pt".
  QTest::keyClick(dlg.BranchStyleCmbBx, Qt::Key_Down);
  EXPECT_EQ(dlg.BranchStyleCmbBx->currentText(), "Dash");
  EXPECT_EQ(dlg.BranchWidthCmbBx->currentText(), "  1 pt");
  dlg.BranchWidthCmbBx->setFocus();
  // The steps start from the "  1 pt" that the dash choice left behind, so two of them pass "  2
  // pt" and end at "  3 pt".
  QTest::keyClick(dlg.BranchWidthCmbBx, Qt::Key_Down);
  QTest::keyClick(dlg.BranchWidthCmbBx, Qt::Key_Down);
  EXPECT_EQ(dlg.BranchWidthCmbBx->currentText(), "  3 pt");
  EXPECT_EQ(dlg.BranchStyleCmbBx->currentText(), "Solid");
}

TEST(SubtreeDlg, FontAndColourButtonsStartFromTheFormsValues) {
  TSubtreeDlg dlg;
  QFont asked;
  std::optional<QFont> answer;
  // This function takes the place of the font dialog. It notes the font it was asked to start from
  // and returns whatever answer holds at the time of the click; an empty optional means the user
  // cancelled.
  dlg.FontDlg = [&](const QFont& start) {
    asked = start;
    return answer;
  };
  QFont caption(QStringLiteral("DejaVu Serif"));
  caption.setPointSize(14);
  dlg.SetCaptionFont(caption);
  // Kept for comparison, since the caption's button must not change the font of the names.
  const QFont names = dlg.NamesFont();
  // Cancelled: unchanged.
  QTest::mouseClick(dlg.CaptionFontBtn, Qt::LeftButton);
  EXPECT_EQ(asked, caption);
  EXPECT_EQ(dlg.CaptionFont(), caption);
  // Confirmed: copied back, the other font untouched.
  QFont bold(QStringLiteral("Open Sans"));
  bold.setBold(true);
  answer = bold;
  QTest::mouseClick(dlg.CaptionFontBtn, Qt::LeftButton);
  EXPECT_EQ(dlg.CaptionFont(), bold);
  EXPECT_EQ(dlg.NamesFont(), names);
  QFont italic(QStringLiteral("DejaVu Sans Mono"));
  italic.setItalic(true);
  answer = italic;
  // Here the handler is called directly. It must start from the names' own font, not from the bold
  // one just chosen for the caption.
  dlg.NamesFontBtnClick();
  EXPECT_EQ(asked, names);
  EXPECT_EQ(dlg.NamesFont(), italic);
  EXPECT_EQ(dlg.CaptionFont(), bold);

  QColor askedColor;
  std::optional<QColor> colorAnswer = QColor(Qt::darkGreen);
  dlg.ColorDlg = [&](const QColor& start) {
    askedColor = start;
    return colorAnswer;
  };
  // The three colour buttons share one dialog function, so each has to pass its own current colour
  // to it.
  for (TColorButton* button : {dlg.MarkerColorCmbBx, dlg.ColorCmbBx, dlg.BracketColorCmbBx}) {
    button->SetColor(Qt::magenta);
    // Each pass ends with the answer cleared; without setting it again the next button would see a
    // cancelled dialog and stay magenta.
    colorAnswer = QColor(Qt::darkGreen);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(askedColor, QColor(Qt::magenta));
    EXPECT_EQ(button->Color(), QColor(Qt::darkGreen));
    // A cancelled dialog must leave the colour chosen a moment ago.
    colorAnswer.reset();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(button->Color(), QColor(Qt::darkGreen));
  }
}

TEST(SubtreeDlg, ShowingClearsDefaultAndPlacesTheFocus) {
  TSubtreeDlg dlg;
  // Starting on the last page makes the jump back to the first one visible. The jump happens
  // because the name box is still empty.
  dlg.PageControl->setCurrentIndex(2);
  dlg.DefaultCkBx->setChecked(true);
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  EXPECT_FALSE(dlg.DefaultCkBx->isChecked());
  EXPECT_EQ(dlg.PageControl->currentIndex(), 0);
  // focusWidget gives the child that holds the focus within the dialog, whether or not the window
  // itself is active.
  EXPECT_EQ(dlg.focusWidget(), dlg.NameEditBx);
  // The dialog has to be hidden first, or the next show would change nothing and the second case
  // would not run.
  dlg.hide();
  // With a caption the page stays and Cancel takes the focus.
  dlg.NameEditBx->setText("Primates");
  // Any page but the first will do, as a wrong jump would end on page 0.
  dlg.PageControl->setCurrentIndex(1);
  dlg.DefaultCkBx->setChecked(true);
  dlg.show();
  EXPECT_FALSE(dlg.DefaultCkBx->isChecked());
  EXPECT_EQ(dlg.PageControl->currentIndex(), 1);
  EXPECT_EQ(dlg.focusWidget(), dlg.CancelBtn);
}

TEST(SubtreeDlg, HelpOkAndCancel) {
  // The fake collects the help pages asked for, so the click can be checked on two paths: the
  // signal with its context number, and the page which that number maps to.
  testing::FakeHelp help;
  TSubtreeDlg dlg;
  int signalled = 0;
  QObject::connect(&dlg, &TSubtreeDlg::HelpRequested, [&](int context) { signalled = context; });
  dlg.show();
  QTest::mouseClick(dlg.HelpBtn, Qt::LeftButton);
  EXPECT_EQ(signalled, 5513);
  EXPECT_EQ(help.Pages, std::vector<std::string>{MapHelpContextToPage(5513)});
  // Help leaves the dialog open, while OK and Cancel below set a result.
  EXPECT_TRUE(dlg.isVisible());
  QTest::mouseClick(dlg.OkBtn, Qt::LeftButton);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  // The dialog is shown again after OK, so the result that follows comes from Cancel alone.
  dlg.show();
  QTest::mouseClick(dlg.CancelBtn, Qt::LeftButton);
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

// Replaces the dialog's two file choosers with functions that return a path prepared beforehand.
// Load and Export store that path and then click the real button, so the form's own handlers run.
// An empty path stands for a cancelled chooser. Messages end up in FDialogs, where the tests count
// them.
class SubtreeImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests write their pictures into this folder, so nothing below makes sense without it.
    ASSERT_TRUE(FDir.isValid());
    FDlg.OpenImageDlg = [this](const QString& folder) {
      FFolders << folder;
      return FNextOpen;
    };
    FDlg.SaveImageDlg = [this](const QString& folder) {
      FFolders << folder;
      return FNextSave;
    };
  }
  QString Path(const QString& name) const { return FDir.filePath(name); }
  void Load(const QString& path) {
    FNextOpen = path;
    QTest::mouseClick(FDlg.ImageLoadBtn, Qt::LeftButton);
  }
  // Needs a loaded picture: without one the button is disabled and ignores the click.
  void Export(const QString& path) {
    FNextSave = path;
    QTest::mouseClick(FDlg.ImageExportBtn, Qt::LeftButton);
  }
  bool HoldsTwoColours() const {
    const QImage& b = FDlg.Bitmap();
    // The size is checked first so that both sampled pixels exist. Columns 10 and 50 lie well
    // inside their halves of 0 to 29 and 30 to 59, away from the edge where JPEG blends the
    // colours.
    if (b.size() != QSize(60, 40)) return false;
    // JPEG is lossy: near enough to red on the left, to blue on the right.
    const QColor left = b.pixelColor(10, 20), right = b.pixelColor(50, 20);
    return left.red() > 200 && left.blue() < 60 && right.blue() > 200 && right.red() < 60;
  }

  QTemporaryDir FDir;
  TSubtreeDlg FDlg;
  // What the next open or save dialog will answer.
  QString FNextOpen, FNextSave;
  // The starting folders handed to the dialogs, loading and saving together, in the order of the
  // calls.
  QStringList FFolders;
  testing::FakeUserDialogs FDialogs;
};

TEST_F(SubtreeImageTest, PicturesOfAnyFormatLoadAndExportInTheFormatOfTheirName) {
  FDlg.show();
  const QImage picture = TwoColourPicture();
  // One picture is saved in three formats, so a single colour check serves all of them.
  ASSERT_TRUE(picture.save(Path("picture.jpg"), "JPEG", 95));
  ASSERT_TRUE(picture.save(Path("picture.png"), "PNG"));
  ASSERT_TRUE(picture.save(Path("picture.bmp"), "BMP"));
  // A PNG whose name says JPEG: its content decides.
  QFile::copy(Path("picture.png"), Path("misnamed.jpg"));
  for (const char* name : {"picture.jpg", "picture.png", "picture.bmp", "misnamed.jpg"}) {
    // Without clearing first, a load that failed would pass the checks on the picture before it.
    FDlg.ImageClearBtnClick();
    Load(Path(name));
    EXPECT_TRUE(HoldsTwoColours()) << name;
    EXPECT_TRUE(FDlg.ImageClearBtn->isEnabled() && FDlg.ImageExportBtn->isEnabled()) << name;
    EXPECT_FALSE(FDlg.Image->pixmap().isNull()) << name;
  }
  // The last file loaded is misnamed.jpg, which holds PNG bytes, so its pixels can be compared
  // exactly. Putting a real JPEG last in the list would break this.
  EXPECT_EQ(FDlg.Bitmap().pixel(10, 20), picture.pixel(10, 20));  // the PNG is exact
  EXPECT_TRUE(FDialogs.Shown.empty());

  // Exports: PNG, BMP and JPEG by the extension, JPEG for anything else; each reads back.
  const struct {
    const char* Name;
    // The first bytes the written file must have. They show the true format, which for "tree.tif"
    // and "tree" is JPEG in spite of the name.
    QByteArray Magic;
  } exports[] = {
      {"tree.png", QByteArray("\x89PNG\r\n\x1a\n", 8)}, {"tree.PNG", QByteArray("\x89PNG\r\n\x1a\n", 8)},
      {"tree.bmp", QByteArray("BM")},                    {"tree.jpg", QByteArray("\xff\xd8\xff", 3)},
      {"tree.jpeg", QByteArray("\xff\xd8\xff", 3)},      {"tree.tif", QByteArray("\xff\xd8\xff", 3)},
      {"tree", QByteArray("\xff\xd8\xff", 3)},
  };
  for (const auto& e : exports) {
    Export(Path(e.Name));
    EXPECT_EQ(FileStart(Path(e.Name), e.Magic.size()), e.Magic) << e.Name;
    // Loading names no format, so Qt has to recognise the file by its content where the extension
    // does not help.
    QImage back;
    EXPECT_TRUE(back.load(Path(e.Name))) << e.Name;
    EXPECT_EQ(back.size(), QSize(60, 40)) << e.Name;
  }
  EXPECT_TRUE(FDialogs.Shown.empty());
  // Every dialog after the first starts in the folder used last.
  ASSERT_GE(FFolders.size(), 2);
  // Nothing has been opened yet at the first dialog, so it gets no folder. The exports then go on
  // from the folder of the loads, which shows that both dialogs share one memory.
  EXPECT_TRUE(FFolders.front().isEmpty());
  for (qsizetype i = 1; i < FFolders.size(); ++i) EXPECT_EQ(QDir(FFolders[i]), QDir(FDir.path()));
}

TEST_F(SubtreeImageTest, ClearingAndCancellingAndBadPictures) {
  FDlg.show();
  ASSERT_TRUE(TwoColourPicture().save(Path("picture.png")));
  Load(Path("picture.png"));
  ASSERT_TRUE(HoldsTwoColours());
  // This copy keeps its pixels whatever the dialog does to its own bitmap afterwards.
  const QImage before = FDlg.Bitmap();
  // A cancelled open dialog changes nothing.
  Load(QString());
  EXPECT_EQ(FDlg.Bitmap(), before);
  // Pictures that do not decode: the image stays as it was, with a message naming the file.
  QFile garbage(Path("garbage.png"));
  ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
  garbage.write("this is not a picture at all, only some text");
  garbage.close();
  QFile empty(Path("empty.jpg"));
  ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  empty.close();
  QFile::copy(Path("picture.png"), Path("header_only.png"));
  // Twenty bytes are the eight-byte PNG signature, the length and type of the first chunk and the
  // picture's width. The file is recognised as PNG, but decoding it must fail.
  QFile::resize(Path("header_only.png"), 20);
  // Four ways to fail: plain text, no bytes at all, a cut header and no file.
  for (const char* name : {"garbage.png", "empty.jpg", "header_only.png", "missing.png"}) {
    // Messages pile up over the test, so each failure is measured against the count just before
    // it.
    const std::size_t shown = FDialogs.Shown.size();
    Load(Path(name));
    EXPECT_EQ(FDlg.Bitmap(), before) << name;
    ASSERT_EQ(FDialogs.Shown.size(), shown + 1) << name;
    EXPECT_NE(FDialogs.Shown.back().Text.find(name), std::string::npos) << FDialogs.Shown.back().Text;
    EXPECT_EQ(FDialogs.Shown.back().Type, mtError);
    // The old picture is still there, so it can still be cleared or exported.
    EXPECT_TRUE(FDlg.ImageClearBtn->isEnabled() && FDlg.ImageExportBtn->isEnabled());
  }
  // An export that cannot be written says so and leaves no file.
  const std::size_t shown = FDialogs.Shown.size();
  Export(Path("no/such/folder/tree.png"));
  ASSERT_EQ(FDialogs.Shown.size(), shown + 1);
  EXPECT_NE(FDialogs.Shown.back().Text.find("tree.png"), std::string::npos);
  EXPECT_FALSE(QFile::exists(Path("no/such/folder/tree.png")));
  // A cancelled save dialog writes nothing.
  Export(QString());
  // No export in this test succeeds, so not one file starting with "tree" may exist.
  EXPECT_EQ(QDir(FDir.path()).entryList({"tree*"}, QDir::Files).size(), 0);
  // Clear: an empty bitmap, both buttons disabled.
  QTest::mouseClick(FDlg.ImageClearBtn, Qt::LeftButton);
  EXPECT_TRUE(FDlg.Bitmap().isNull());
  EXPECT_FALSE(FDlg.ImageClearBtn->isEnabled());
  EXPECT_FALSE(FDlg.ImageExportBtn->isEnabled());
  EXPECT_TRUE(FDlg.Image->pixmap().isNull());
}

// ---- the drawn samples ----

struct TSampleImage {
  // The painted item, together with the rectangle it was given.
  QImage Image;
  QRect Rect;
};

// Paints one list item through its delegate alone, with no combo box or window. Fixed white and
// black palette colours make the pixel checks independent of the desktop's theme, and the final
// false draws the item as not selected. The default size of 160 x 20 is built into the coordinates
// used by the checks.
TSampleImage PaintSample(TSubtreeComboKind kind, int item, QSize size = QSize(160, 20)) {
  const QStringList texts = SubtreeDlg::ItemTexts(kind);
  TSubtreeItemDelegate delegate(kind, nullptr);
  TSampleImage s{QImage(size, QImage::Format_RGB32), QRect(QPoint(0, 0), size)};
  s.Image.fill(Qt::white);
  QPalette palette;
  palette.setColor(QPalette::Base, Qt::white);
  palette.setColor(QPalette::Text, Qt::black);
  QPainter painter(&s.Image);
  delegate.PaintItem(painter, s.Rect, item, texts.value(item), palette, false);
  return s;
}

// Pure red has a grey value of 87, above the limit of 60, so a red line never counts as black.
// Pale pixels at a smoothed edge do not count either.
bool IsBlack(const QImage& image, int x, int y) { return qGray(image.pixel(x, y)) < 60; }
bool IsRed(const QImage& image, int x, int y) {
  const QColor c = image.pixelColor(x, y);
  return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

// Rows of column X that are black.
int BlackRows(const QImage& image, int x) {
  int rows = 0;
  for (int y = 0; y < image.height(); ++y) rows += IsBlack(image, x, y);
  return rows;
}

// Whether a whole row (Horizontal) or column of the fill rectangle's inside is black.
bool HasBlackLine(const QImage& image, bool horizontal) {
  // For the default sample size the inside runs from column 4 to 155 and from row 4 to 15, which
  // leaves out the outline. With horizontal set, a counts rows and b columns; otherwise they
  // change places. The inner loop stops at the first pixel that is not black.
  const int outerEnd = horizontal ? 16 : 156, innerEnd = horizontal ? 156 : 16;
  for (int a = 4; a < outerEnd; ++a) {
    bool all = true;
    for (int b = 4; b < innerEnd && all; ++b) all = horizontal ? IsBlack(image, b, a) : IsBlack(image, a, b);
    if (all) return true;
  }
  return false;
}

TEST(SubtreeDlgSamples, FillPatternsAndBranchLines) {
  // Fill items: a rectangle 2 pixels inside the item, filled in the item's pattern.
  const struct {
    // The item's position in the fill list.
    int Item;
    bool CentreRowBlack;  // the row through the middle is all black
    bool CentreColumnBlack;
    bool Diagonal;  // black pixels lie on diagonals only
  } fills[] = {
      {0, true, true, false}, {1, false, false, false}, {2, false, false, true}, {3, false, false, true},
      {4, true, true, false}, {5, false, false, true},  {6, true, false, false}, {7, false, true, false},
  };
  for (const auto& f : fills) {
    const TSampleImage s = PaintSample(sckFillStyle, f.Item);
    EXPECT_FALSE(IsBlack(s.Image, 1, 10)) << f.Item;  // outside the inset rectangle
    EXPECT_TRUE(IsBlack(s.Image, 2, 10)) << f.Item;   // its outline
    int blackInRow = 0, blackInColumn = 0;
    // Row 8 and column 80 are sampled across the inside. A diagonal pattern must ink some of the
    // row's 152 pixels but not all of them.
    for (int x = 4; x < 156; ++x) blackInRow += IsBlack(s.Image, x, 8) ? 1 : 0;
    for (int y = 4; y < 16; ++y) blackInColumn += IsBlack(s.Image, 80, y) ? 1 : 0;
    // A black row anywhere inside counts, so the line need not run exactly through the middle.
    EXPECT_EQ(HasBlackLine(s.Image, true), f.CentreRowBlack) << f.Item;
    EXPECT_EQ(HasBlackLine(s.Image, false), f.CentreColumnBlack) << f.Item;
    if (f.Diagonal) {
      EXPECT_GT(blackInRow, 0) << f.Item;
      EXPECT_LT(blackInRow, 152) << f.Item;
    }
    // This item shows the outline only, so neither sampled line may hold black.
    if (f.Item == 1) {
      EXPECT_EQ(blackInRow + blackInColumn, 0);
    }
  }
  // Branch widths: one pixel for "  Min" and "  1 pt", then bands of 2..10 rows, ending before the text.
  const int bandRows[] = {1, 1, 2, 3, 4, 5, 6, 8, 10};
  for (int item = 0; item < 9; ++item) {
    const TSampleImage s = PaintSample(sckBranchWidth, item);
    // Column 10 lies within the band, so its black rows are the thickness of the line: item 7, "
    // 8 pt", must give 8.
    EXPECT_EQ(BlackRows(s.Image, 10), bandRows[item]) << item;
    EXPECT_TRUE(IsBlack(s.Image, 0, 10)) << item;  // from the left edge
  }
  // Branch styles: a solid line has no gap; dashes and dots have gaps, dots the more.
  int gaps[3];
  for (int item = 0; item < 3; ++item) {
    // Row 10 carries the line. White pixels are counted in the 76 columns from 4 to 79, and the
    // line must begin exactly at column 4.
    const TSampleImage s = PaintSample(sckBranchStyle, item);
    gaps[item] = 0;
    for (int x = 4; x < 80; ++x) gaps[item] += IsBlack(s.Image, x, 10) ? 0 : 1;
    EXPECT_TRUE(IsBlack(s.Image, 4, 10)) << item;
    EXPECT_FALSE(IsBlack(s.Image, 3, 10)) << item;
  }
  EXPECT_EQ(gaps[0], 0);
  // The dashed line must be clearly broken, with more than ten white pixels.
  EXPECT_GT(gaps[1], 10);
  EXPECT_GT(gaps[2], gaps[1]);
}

TEST(SubtreeDlgSamples, BranchOptionsBracketsAndMarkers) {
  // Branch options: which of the branch's halves and the subtree are drawn red and thick.
  const struct {
    // The enumerators double as positions in the list.
    int Item;
    bool AncestorHalf, NodeHalf, Subtree;
  } options[] = {
      {boFullBranch, true, true, true},
      {boHalfBranch, false, true, true},
      {boNoBranch, false, false, true},
      {boBranchOnly, true, true, false},
  };
  for (const auto& o : options) {
    const TSampleImage s = PaintSample(sckBranchOption, o.Item);
    // Column 7 lies on the ancestor's half of the branch, column 20 on the node's half and column
    // 24 on the subtree. For boHalfBranch the first is not red and the other two are.
    EXPECT_EQ(IsRed(s.Image, 7, 10), o.AncestorHalf) << o.Item;
    EXPECT_EQ(IsRed(s.Image, 20, 10), o.NodeHalf) << o.Item;
    EXPECT_EQ(IsRed(s.Image, 24, 6), o.Subtree) << o.Item;  // the node's line
    EXPECT_EQ(IsRed(s.Image, 24, 10 - 3), o.Subtree) << o.Item;
    // Black parts are one pixel wide, red ones three.
    EXPECT_EQ(IsRed(s.Image, 7, 11), o.AncestorHalf) << o.Item;
    // A line one pixel wide cannot cover the rows on both sides of row 10. A red line passes too,
    // because red is not black here.
    EXPECT_FALSE(IsBlack(s.Image, 7, 11) && IsBlack(s.Image, 7, 9)) << o.Item;
  }
  // Brackets: square (with its ends), line, none.
  for (int item = 0; item < 3; ++item) {
    const TSampleImage s = PaintSample(sckBracketStyle, item);
    // Column 14 is the upright of the bracket, which both the square and the line have; the pixel
    // at (10, 3) belongs to an end, which only the square has.
    EXPECT_EQ(IsBlack(s.Image, 14, 10), item != brsNone) << item;
    EXPECT_EQ(IsBlack(s.Image, 10, 3), item == brsSquare) << item;
  }
  // Markers: item 0 only its text; odd items open (centre white), even ones filled.
  const TSampleImage none = PaintSample(sckMarkerShape, 0);
  // The point where the other markers have their centre must be empty.
  EXPECT_FALSE(IsBlack(none.Image, 11, 10));
  for (int item = 1; item <= 10; ++item) {
    const TSampleImage s = PaintSample(sckMarkerShape, item);
    const bool filled = item % 2 == 0;
    // Items come in pairs of open and filled: 1 is open, 2 is filled, and so on to 10.
    EXPECT_EQ(IsBlack(s.Image, 11, 10), filled) << item;  // centre of the 10-pixel marker
    // Anything darker than 200 counts as ink here, so the thin, smoothed outlines of open markers
    // are included.
    int inked = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 30; ++x) inked += qGray(s.Image.pixel(x, y)) < 200 ? 1 : 0;
    EXPECT_GT(inked, 8) << item;
    // The marker sits at half the item's height.
    EXPECT_LE(BlackRows(s.Image, 11), 11) << item;
  }
}

TEST(SubtreeDlgSamples, ClosedListsShowTheirCurrentSampleAndOpenOnesDrawEveryItem) {
  TSubtreeDlg dlg;
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  // The opened list must draw through the same delegate as the closed box, or the two would show
  // different samples.
  for (TDrawnComboBox* box : {dlg.FillStyleCmbBx, dlg.BranchStyleCmbBx, dlg.BranchWidthCmbBx, dlg.BranchOptionCmbBx,
                              dlg.BracketStyleCmbBx, dlg.MarkerShapeCmbBx})
    EXPECT_EQ(box->view()->itemDelegate(), box->Delegate());
  // The closed width list at "10 pt" shows a band ten rows high; at "  1 pt" a single line.
  dlg.PageControl->setCurrentIndex(0);
  // Item 8 is "10 pt" and item 1 is "  1 pt".
  for (const auto& [item, rows] : {std::pair{8, 10}, std::pair{1, 1}}) {
    dlg.BranchWidthCmbBx->setCurrentIndex(item);
    const QImage closed = dlg.BranchWidthCmbBx->grab().toImage();
    // The tallest black column within the left third is the thickness of the line.
    int most = 0;
    for (int x = 8; x < closed.width() / 3; ++x) most = std::max(most, BlackRows(closed, x));
    EXPECT_EQ(most, rows) << item;
  }
}

// Saves pictures for a person to look at; the content is not compared, only the saving of the
// combined sheet is checked. The values set first give each page something to show.
TEST(SubtreeDlgSamples, ScreenshotsOfThePagesAndTheDrawnLists) {
  TSubtreeDlg dlg;
  dlg.NameEditBx->setText("Hominidae");
  dlg.MarkerShapeCmbBx->setCurrentIndex(msFilledDiamond);
  dlg.MarkerColorCmbBx->SetColor(Qt::red);
  dlg.BranchOptionCmbBx->setCurrentIndex(boHalfBranch);
  dlg.BranchWidthCmbBx->setCurrentText("  4 pt");
  dlg.ColorCmbBx->SetColor(QColor(0, 0, 192));
  dlg.FillStyleCmbBx->setCurrentIndex(5);
  dlg.ShowBracketCBx->setChecked(true);
  dlg.CompressSubtreeCBx->setChecked(true);
  // The picture is handed over directly, without the file dialog.
  dlg.SetBitmap(TwoColourPicture(180, 120));
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  const char* names[] = {"subtree_property", "subtree_display", "subtree_image"};
  for (int page = 0; page < 3; ++page) {
    dlg.PageControl->setCurrentIndex(page);
    // The page just chosen needs its events handled before it is captured.
    QApplication::processEvents();
    testing::SaveScreenshot(&dlg, names[page]);
  }
  // Every item of the six drawn lists, through their delegates, side by side.
  const std::pair<TDrawnComboBox*, const char*> lists[] = {
      {dlg.FillStyleCmbBx, "fill"},       {dlg.BranchStyleCmbBx, "style"},    {dlg.BranchWidthCmbBx, "width"},
      {dlg.BranchOptionCmbBx, "option"},  {dlg.BracketStyleCmbBx, "bracket"}, {dlg.MarkerShapeCmbBx, "marker"},
  };
  const int itemW = 150, itemH = 20;
  QWidget sheet;
  // Six columns of 158 and eleven rows of 20 plus a margin give 948 x 228 pixels; the marker list,
  // the longest, has eleven items. The widget serves only to supply this size.
  sheet.resize(6 * (itemW + 8), 11 * itemH + 8);
  QImage image(sheet.size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    // The painter lives in its own block so that it has finished with the image before the image
    // is saved.
    QPainter painter(&image);
    painter.setFont(dlg.font());
    for (int k = 0; k < 6; ++k) {
      // List k starts at x = 4 + 158k and item i at y = 4 + 20i, so the third item of the second
      // list is drawn at (162, 44). The current item of each list is painted as selected.
      TDrawnComboBox* box = lists[k].first;
      for (int i = 0; i < box->count(); ++i)
        box->Delegate()->PaintItem(painter, QRect(4 + k * (itemW + 8), 4 + i * itemH, itemW, itemH), i,
                                   box->itemText(i), dlg.palette(), i == box->currentIndex());
    }
  }
  const QString dir = QString(ORVA_BINARY_DIR) + "/screenshots";
  // Saving an image does not create folders, so the folder has to exist first.
  QDir().mkpath(dir);
  EXPECT_TRUE(image.save(dir + "/subtree_combo_samples.png"));
}

}  // namespace
}  // namespace orva
