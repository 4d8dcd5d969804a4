// The explorer's formatting offscreen: each page opened from its menu item on a real window,
// answered through the scripted options dialog, and the values checked on the tree boxes; the
// subtree page with its picture steps, the outgroup colouring, the display actions and the
// go-to-node prompt. Screenshots of the styles and of formatted trees go to the build tree.
#include <gtest/gtest.h>

#include <QAction>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <fstream>

#include "core/MNumberFormat.h"
#include "tests/core/FakeHtmlOptionsDialog.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScopedTempProfile.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "ui/core/TZk5PopupMenu.h"
#include "ui/treedraw/TNodeAttrib.h"
#include "ui/treeexplorer/MTreeViewForm.h"
#include "ui/treeexplorer/TTreeViewMenus.h"

namespace orva {
namespace {

// Twelve taxa with lengths and support values, and the same shape without lengths.
const char* const kTree =
    "((((OBrien:0.05,Bravo:0.07)91:0.02,(Charlie:0.04,Delta:0.09)77:0.03)88:0.04,((Echo:0.06,Foxtrot:0.05)64:0.02,"
    "(Golf:0.08,Hotel:0.03)99:0.05)70:0.03)95:0.02,((India:0.1,Juliett:0.02)58:0.04,(Kilo:0.05,Lima:0.06)83:0.03)80:0.02);";
// Used where missing lengths change the behaviour: the tree page then takes the width, radiation
// is refused and the scale page is disabled.
const char* const kTopology = "((((A,B),(C,D)),((E,F),(G,H))),((I,J),(K,L)));";

// Fixture in which Html stands in for the browser dialog: it records each page with its script and
// hands back the reply a test gives it. The fakes are declared before W and so outlive it.
class TreeFormatWindowTest : public ::testing::Test {
 protected:
  // May be called several times in a test. Each call rewrites the same file and imports it into
  // the same window, which must then show the original tree.
  void Open(const char* newick) {
    const QString file = Dir.path() + "/t.nwk";
    // The temporary stream closes at the end of the statement, so the import below reads a
    // complete file.
    std::ofstream(file.toStdString()) << newick;
    W.show();
    ASSERT_TRUE(W.ImportNewickFile(file.toStdString()));
    ASSERT_EQ(W.CurrentTree(), W.OriTree());
    // A name Newick would have to quote.
    const int obrien = Box().FindOTUIndex("OBrien");
    // The topology without lengths has no such taxon, so the lookup gives no positive index and
    // the renaming is skipped.
    if (obrien > 0) Box().SetOTUName(obrien, "O'Brien");
  }
  TTreeViewBox& Box() { return *W.CurrentTree(); }
  // Looks the action up by its name and fails with that name if there is none. It is enabled first
  // because trigger() does nothing on a disabled action.
  void Trigger(const char* action) {
    QAction* a = W.ActionNamed(action);
    ASSERT_NE(a, nullptr) << action;
    a->setEnabled(true);
    a->trigger();
  }
  // Opens a page from its menu item and answers it with Values.
  void Answer(QAction* item, const std::vector<std::string>& values) {
    item->setEnabled(true);
    item->trigger();
    ASSERT_FALSE(W.isEnabled()) << "the window rests while the page is open";
    // The fake passes the reply on at once, so the window's state can be checked right after
    // Submit without running events.
    ASSERT_TRUE(Html.Submit(values));
    EXPECT_TRUE(W.isEnabled());
    // Full opacity must be back as well as the enabled state.
    EXPECT_DOUBLE_EQ(W.windowOpacity(), 1.0);
  }
  std::string LastScript() const { return Html.Pages.empty() ? "" : Html.Pages.back().Script; }
  // The messages add up over a test, so one that checks several replies clears Dialogs.Shown in
  // between.
  std::vector<std::string> Messages() const {
    std::vector<std::string> r;
    for (const auto& m : Dialogs.Shown) r.push_back(m.Text);
    return r;
  }
  // The reply the subtree page gives for the entry unchanged.
  std::vector<std::string> SubtreeReply(int node) {
    TNodeAttrib e;
    Box().GetSubtreeAttrib(e, node);
    // Thirty empty texts. Positions 25 and 26 are left empty, and 26 is the picture data, so by
    // default nothing is uploaded.
    std::vector<std::string> v(30);
    v[0] = FontToCss(FontSpecOf(e.Font));
    v[1] = FontToCss(FontSpecOf(e.CaptionFont));
    // A node without an entry of its own gets that of an enclosing subtree, whose NodeIndex
    // differs. That caption belongs to the other node, so the field stays empty.
    v[2] = e.NodeIndex == node ? e.Caption : "";
    v[3] = MarkerShapeToStr(e.Marker.Shape);
    v[4] = ColorToHtmlHex(e.Marker.Color);
    v[5] = e.OverwriteMarker ? "True" : "False";
    v[6] = BranchOptionToStr(e.BranchOption);
    v[7] = ColorToHtmlHex(e.GetLineColor());
    v[8] = std::to_string(e.GetLineWidth());
    v[9] = PenStyleToStr(e.GetLineStyle());
    v[10] = e.ShowCaption ? "True" : "False";
    v[11] = Box().AlignCaption ? "True" : "False";
    v[12] = e.ShowBracket ? "True" : "False";
    v[13] = BranchStyleToStr(e.BracketStyle);
    v[14] = ColorToHtmlHex(e.GetBracketColor());
    v[15] = std::to_string(e.GetBracketLineWidth());
    v[16] = e.ShowTaxonName ? "True" : "False";
    // From here the spelling is mixed as on the page: positions 19, 22, 24, 27 and 28 are in lower
    // case, the switches before them are capitalised.
    v[17] = e.ShowNodeMarker ? "True" : "False";
    v[18] = e.ShowTaxonMarker ? "True" : "False";
    v[19] = e.Compressed ? "true" : "false";
    v[20] = std::to_string(Box().PixelsPerGroupMember());
    v[21] = BrushStyleToStr(e.GetFillStyle());
    v[22] = e.ShowImage ? "true" : "false";
    v[23] = GraphicAlignToStr(e.ImagePosition);
    v[24] = e.OverwriteDownstream ? "true" : "false";
    // The switches for clearing and for exporting the picture, both off unless a test sets them.
    v[27] = v[28] = "false";
    v[29] = ColorToHtmlHex(e.Font.Color);
    return v;
  }
  // The deepest node above both taxa. With "Echo" and "Hotel" it is the clade of Echo, Foxtrot,
  // Golf and Hotel.
  int InternalNodeOf(const std::string& a, const std::string& b) { return Box().CommonAncestorOfNames(a, b); }

  testing::ScopedTempProfile Profile;
  testing::FakeUserDialogs Dialogs;
  testing::FakeHtmlOptionsDialog Html;
  QTemporaryDir Dir;
  TTreeViewForm W;
};

TEST_F(TreeFormatWindowTest, TreePageSetsTheWidthWithoutLengthsAndTheFactorWithThem) {
  Open(kTopology);
  // Without lengths the third field counts: 500 becomes the tree width, while the length field
  // holds 0 and is disabled on the page.
  Answer(W.Menus()->TreeStyleOptionsItem, {"20", "0", "500", "False", "0", "300", "20", "False", "0", "0"});
  EXPECT_NE(Html.Pages.back().Script.find("$(\"#tree_options_rect_branch_length\").prop(\"disabled\", true);"),
            std::string::npos);
  EXPECT_EQ(Html.Pages.back().Caption, "Tree Drawing Options");
  EXPECT_EQ(Box().TreeWidth(), 500);
  EXPECT_EQ(Box().PixelsPerOTU(), 20);
  // Applying a page marks the session as changed.
  EXPECT_FALSE(W.SessionSaved);

  Open(kTree);
  // Taken before the page is answered, because the factor depends on the pixels per unit that the
  // reply is about to change.
  const double f = LengthFactorF(Box().PixelsPerUnit());
  Answer(W.Menus()->TreeStyleOptionsItem, {"18", "200", "1", "False", "0", "300", "20", "False", "0", "0"});
  // The page works in scaled units, so the reply 200 is divided by the factor before it is stored.
  EXPECT_NEAR(Box().PixelsPerUnit(), 200 / f, 1e-9);
  EXPECT_EQ(Box().PixelsPerOTU(), 18);

  // Radiation: only its three fields count.
  Trigger("ActionRadial");
  ASSERT_EQ(Box().TreeStyle(), tsRadiation);
  // Kept for comparison, because the reply below offers 777, which must be ignored for this style.
  const int radius = Box().Radius;
  // The last three fields are the ones for radiation. The start angle comes from position 9 (4)
  // and not from position 4 (9), and the spacing of 30 at position 0 leaves the 18 set above.
  Answer(W.Menus()->TreeStyleOptionsItem, {"30", "999", "999", "False", "9", "777", "50", "True", "123", "4"});
  EXPECT_EQ(Box().PixelsPerOTU(), 18);
  EXPECT_EQ(Box().Radius, radius);
  EXPECT_TRUE(Box().HorzTaxonName);
  EXPECT_EQ(Box().StartAngle, 4);
  // The accordion counts its sections from 0, so the third one is opened.
  EXPECT_NE(LastScript().find("$(\"#accordion\").accordion(\"option\", \"active\", 2);"), std::string::npos);
  testing::SaveScreenshot(&W, "treeformat_style_radiation_formatted");
}

TEST_F(TreeFormatWindowTest, BootstrapBoxFollowsTheOriginalAndTakesItsMarkers) {
  Open(kTree);
  // The bootstrap box needs a tree of its own and the flag below before it takes part in the
  // formatting.
  ASSERT_TRUE(W.BootTree()->ImportFromNewickString(kTree));
  W.BootTreeInUse = true;
  // Set on the original box alone. It reaches the bootstrap box when the page is applied, which
  // the last check shows.
  Box().SetNodeMarker(2, {msFilledSquare, 0x0000FF});
  Answer(W.Menus()->TreeStyleOptionsItem, {"25", "150", "1", "False", "0", "300", "20", "False", "0", "0"});
  EXPECT_EQ(W.BootTree()->PixelsPerOTU(), 25);
  TNodeMarker m;
  W.BootTree()->GetNodeMarker(2, m);
  EXPECT_EQ(m, (TNodeMarker{msFilledSquare, 0x0000FF}));
}

TEST_F(TreeFormatWindowTest, BranchLinesKeepWidthsOfTheirOwnAndCutoffsOutsideTheRangeStay) {
  Open(kTree);
  // The width before the change decides which entries follow: those equal to the old common width
  // of 1 take the new one, others keep theirs.
  ASSERT_EQ(Box().BranchPen.Width, 1);
  const int wide = InternalNodeOf("Echo", "Hotel"), plain = InternalNodeOf("India", "Lima");
  // One entry gets width 5, which differs from the common width, and one gets width 1, which
  // equals it. After the change to 3 they must read 5 and 3.
  for (const auto& [node, width] : {std::pair{wide, 5}, std::pair{plain, 1}}) {
    TNodeAttrib a;
    Box().GetSubtreeAttrib(a, node);
    a.SetLineWidth(width);
    Box().SetSubtreeAttrib(a, node);
  }
  // A known value inside the range, so that the refused 150 can be told from one that was cut to a
  // limit.
  Box().SetStatsCutoff(40);
  ASSERT_TRUE(Box().isStats());
  // Twenty fields in the order of the branches page, with "0" for those that do not matter here.
  std::vector<std::string> reply(20, "0");
  reply[0] = "3";
  // Switches on the statistics (1), their cut-off (5), the branch lengths (7), their cut-off (10)
  // and the divergence times (12). The last must have no effect, because the tree has no times.
  for (int i : {1, 5, 7, 10, 12}) reply[static_cast<std::size_t>(i)] = "true";
  reply[6] = "150";
  reply[3] = "2";
  reply[4] = "3";
  reply[11] = "0.03";
  reply[17] = reply[18] = reply[19] = "font-family: 'Open Sans'; font-size: 11px;";
  Answer(W.Menus()->FormatBranchesItem, reply);
  EXPECT_EQ(Box().BranchPen.Width, 3);
  // The first entry of the list had the common width too and follows the pen.
  EXPECT_EQ(Box().AttribList[0]->GetLineWidth(), 3);
  TNodeAttrib a;
  Box().GetSubtreeAttrib(a, wide);
  EXPECT_EQ(a.GetLineWidth(), 5);
  Box().GetSubtreeAttrib(a, plain);
  EXPECT_EQ(a.GetLineWidth(), 3);
  EXPECT_EQ(Box().StatsCutoff(), 40) << "150 is refused, the old cut-off stays";
  EXPECT_EQ(Box().StatsMargin(), QPoint(2, 3));
  EXPECT_EQ(Box().StatsFont.Size, 11);
  EXPECT_TRUE(Box().ShowBLen());
  EXPECT_DOUBLE_EQ(Box().BLenCutoff(), 0.03);
  EXPECT_EQ(Box().BLensFont.Size, 11);
  EXPECT_FALSE(Box().ShowDivergenceTimes) << "no divergence times: the group is not applied";
  // The refused cut-off is dropped silently, without a message to the user.
  EXPECT_TRUE(Messages().empty());
  testing::SaveScreenshot(&W, "treeformat_branches");
}

TEST_F(TreeFormatWindowTest, LabelsFontMarkersAndAFontThatDoesNotRead) {
  Open(kTree);
  const int clade = InternalNodeOf("Echo", "Hotel");
  // Stores an entry for the clade whose font is still the names font, so the change of font below
  // has something to carry along.
  TNodeAttrib a;
  Box().GetSubtreeAttrib(a, clade);
  a.Caption = "own font";
  Box().SetSubtreeAttrib(a, clade);
  // The comma operator runs the trigger first, so LastScript returns the script of the page just
  // opened.
  const std::string script = (W.Menus()->FormatLabelsItem->trigger(), LastScript());
  // The quote is escaped both in the attribute and in the cell. Unescaped, it could end a quoted
  // text in the script or the markup.
  EXPECT_NE(script.find("value=\"O&#39;Brien\"><td>&emsp;</td><td>O&#39;Brien</td>"), std::string::npos);
  // Closes the page without a reply, since Answer opens it anew.
  W.EndOptionsDialog();
  // The names x and y match no taxon, which shows that rows are assigned by position. Two rows for
  // twelve taxa leave the rest alone.
  const std::string rows = "name=x, shape=msFilledCircle, color=#FF0000\r\nname=y, shape=msOpenDiamond, color=#0000FF\r\n";
  Answer(W.Menus()->FormatLabelsItem,
         {"true", "true", "", "font-family: 'Open Sans'; font-size: 12px; font-weight: bold;", rows, "#008000"});
  EXPECT_EQ(Box().OTU_Font().Size, 12);
  EXPECT_EQ(Box().OTU_Font().Color, 0x008000u);
  Box().GetSubtreeAttrib(a, clade);
  EXPECT_EQ(a.Font.Size, 12) << "the entry had the names font, so it follows";
  TNodeMarker m;
  Box().GetNodeMarker(1, m);
  // "#FF0000" is red, and the box keeps red in the lowest byte, hence 0x0000FF.
  EXPECT_EQ(m, (TNodeMarker{msFilledCircle, 0x0000FF}));
  Box().GetNodeMarker(2, m);
  EXPECT_EQ(m, (TNodeMarker{msOpenDiamond, 0xFF0000}));
  Box().GetNodeMarker(3, m);
  EXPECT_EQ(m.Shape, msNone) << "a short list changes only the first taxa";
  testing::SaveScreenshot(&W, "treeformat_labels_markers");

  // The size in this font text is no number. Only the font is left as it was, with one message,
  // while the other fields are still used.
  Answer(W.Menus()->FormatLabelsItem, {"false", "true", "", "font-size: big;", "", "#FF0000"});
  EXPECT_EQ(Messages(), std::vector<std::string>{
                            "Oops! Failed to retrieve the selected font settings. Please report this bug to the "
                            "developers of ORVA"});
  EXPECT_EQ(Box().OTU_Font().Size, 12);
  EXPECT_FALSE(Box().ShowOTUName()) << "the other values are still applied";
}

TEST_F(TreeFormatWindowTest, FailedRepliesKeepWhatWasThereAndRestoreTheWindow) {
  Open(kTree);
  // Remembered to show at the end that none of the failing tree replies changed the spacing.
  const int perOtu = Box().PixelsPerOTU();
  struct TCase {
    QAction* Item;
    std::vector<std::string> Reply;
    std::string Message;
  };
  // A complete scale reply but for position 3, where the length should be a number.
  std::vector<std::string> scale{"2", "true", "c", "abc", "0.1", "true", "", "1", "1", "false", ""};
  // The cases cover an error text in place of the values, then a bad integer, a bad number and a
  // bad Boolean. Positions in the messages count from 0.
  const TCase cases[] = {
      {W.Menus()->TreeStyleOptionsItem, {"RENDER_PROCESS_ERROR: page gone"}, "RENDER_PROCESS_ERROR: page gone"},
      {W.Menus()->TreeStyleOptionsItem, {"abc", "1", "1", "False", "0", "0", "20", "False", "0", "0"},
       "'abc' at position 0 of the reply is not a valid integer"},
      {W.Menus()->FormatScaleItem, scale, "'abc' at position 3 of the reply is not a valid number"},
      {W.Menus()->FormatLabelsItem, {"maybe", "true", "", "", "", ""}, "'maybe' at position 0 of the reply is not a valid Boolean"},
  };
  for (const TCase& c : cases) {
    Dialogs.Shown.clear();
    // Answer also checks that the window is enabled and opaque again, so each case proves the
    // recovery after the error.
    Answer(c.Item, c.Reply);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Oh no! An error has occurred: " + c.Message});
  }
  // Checked after all the cases, so a single failing reply that had been applied in part would
  // show here.
  EXPECT_EQ(Box().PixelsPerOTU(), perOtu);
  EXPECT_TRUE(Box().ShowOTUName());
}

TEST_F(TreeFormatWindowTest, ScalePageTakesTextsAsTheyStandAndTheStepOfTheText) {
  Open(kTree);
  ASSERT_TRUE(Box().HasBranchLengthScale());
  // The number of decimals in this text sets the step of the spinner: "0.05" has two, so the step
  // expected below is 0.01.
  Box().SetScaleCaption("0.05");
  W.Menus()->FormatScaleItem->setEnabled(true);
  W.Menus()->FormatScaleItem->trigger();
  // The text stops after "0." because the maximum depends on the tree, and only the lower limit is
  // fixed.
  EXPECT_NE(LastScript().find("$(\"#tree_options_distance_scale_length\").spinner({min: 0.001, max: 0."),
            std::string::npos);
  EXPECT_NE(LastScript().find(", step: 0.01});"), std::string::npos);
  // Position 2 is the unit caption with its quotes, 3 the length and 4 the value read back by
  // ScaleLengthKept. The length must come back both as the text "0.04" and as a number.
  ASSERT_TRUE(Html.Submit({"2", "true", "subst. \"per\" site", "0.04", "0.01", "true", "", "1", "1", "false",
                           "font-family: 'Open Sans'; font-size: 9px;"}));
  EXPECT_EQ(Box().ScaleUnitCaption(), "subst. \"per\" site");
  EXPECT_EQ(Box().ScaleCaption(), "0.04");
  EXPECT_DOUBLE_EQ(Box().ScaleLength(), 0.04);
  EXPECT_DOUBLE_EQ(Box().ScaleLengthKept(), 0.01);
  EXPECT_EQ(Box().ScalePen.Width, 2);
  EXPECT_EQ(Box().ScaleFont.Size, 9);
  EXPECT_TRUE(W.isEnabled());
}

TEST_F(TreeFormatWindowTest, CutoffPageCancelledUnchecksTheConsensus) {
  Open(kTree);
  QAction* consensus = W.ActionNamed("ActionConsensus");
  // Only a checkable action can be checked, so this comes first.
  consensus->setCheckable(true);
  consensus->setChecked(true);
  W.Menus()->FormatCuttoffItem->setEnabled(true);
  W.Menus()->FormatCuttoffItem->trigger();
  EXPECT_EQ(Html.Pages.back().Caption, "Tree Cutoff Options");
  // The window must have set the handler when it opened the page. The next line calls it directly,
  // as closing the dialog without confirming would.
  ASSERT_TRUE(Html.OnDialogClosed);
  Html.OnDialogClosed();
  // Without a cut-off there is no consensus tree to show, so the mark must go again.
  EXPECT_FALSE(consensus->isChecked());
  EXPECT_TRUE(W.isEnabled());
}

// ---- the subtree page ----

TEST_F(TreeFormatWindowTest, SubtreePageOnAnInheritingNodeMakesItsOwnEntry) {
  Open(kTree);
  // The inner clade of four taxa lies within the outer one of eight, so it inherits the outer
  // entry until it has its own.
  const int outer = InternalNodeOf("O'Brien", "Hotel"), inner = InternalNodeOf("Echo", "Hotel");
  TNodeAttrib a;
  Box().GetSubtreeAttrib(a, outer);
  a.Caption = "Outer";
  a.ShowCaption = true;
  Box().SetSubtreeAttrib(a, outer);
  Box().FocusOnNode(inner);
  W.SetupSubtreeOptionsDlg();
  // The inherited caption "Outer" must not be offered as the caption of the inner node.
  EXPECT_NE(LastScript().find("$(\"#subtree_options_name_caption\").val(\"\");"), std::string::npos);
  EXPECT_EQ(Html.Pages.back().RequestName, "visitdomproc-subtreedrawingoptions");
  // Built from the inherited entry, so the fields not changed below carry the outer values into
  // the new entry.
  std::vector<std::string> reply = SubtreeReply(inner);
  reply[2] = "Inner";
  reply[3] = "msFilledUpTriangle";
  reply[4] = "#0000FF";
  reply[5] = "True";      // apply to the taxon markers
  reply[12] = "True";
  ASSERT_TRUE(Html.Submit(reply));
  TNodeAttrib e;
  EXPECT_TRUE(Box().GetSubtreeAttrib(e, inner));
  // The entry found now belongs to the inner node itself and is no longer the inherited one.
  EXPECT_EQ(e.NodeIndex, inner);
  EXPECT_EQ(e.Caption, "Inner");
  // The caption also serves as the name of the node.
  EXPECT_EQ(Box().GetNodeName(inner), "Inner");
  // With the overwrite switch on, the marker goes to each taxon of the clade. "#0000FF" is blue
  // and is held as 0xFF0000.
  for (const char* leaf : {"Echo", "Foxtrot", "Golf", "Hotel"}) {
    TNodeMarker m;
    Box().GetNodeMarker(Box().FindOTUIndex(leaf), m);
    EXPECT_EQ(m, (TNodeMarker{msFilledUpTriangle, 0xFF0000})) << leaf;
  }
  TNodeMarker other;
  // India lies outside the clade and must keep no marker.
  Box().GetNodeMarker(Box().FindOTUIndex("India"), other);
  EXPECT_EQ(other.Shape, msNone);

  // Overwrite: the nested entry takes the outer one's graphics.
  Box().FocusOnNode(outer);
  reply = SubtreeReply(outer);
  // Changes the line colour of the outer entry and, with position 24, asks for its graphics to be
  // passed to the entries nested in it.
  reply[7] = "#00FF00";
  reply[24] = "true";
  W.SetupSubtreeOptionsDlg();
  ASSERT_TRUE(Html.Submit(reply));
  Box().GetSubtreeAttrib(e, inner);
  EXPECT_EQ(e.GetLineColor(), 0x00FF00u);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(TreeFormatWindowTest, SubtreePictureUploadExportClearAndBadData) {
  Open(kTree);
  const int clade = InternalNodeOf("India", "Lima");
  Box().FocusOnNode(clade);
  // Width and height differ, so an exchange of the two would show in the size checks.
  QImage picture(24, 16, QImage::Format_RGB32);
  picture.fill(Qt::red);
  QByteArray png;
  // Collects the PNG bytes in memory, because the page delivers an upload as Base64 text and not
  // as a file.
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  std::vector<std::string> saved;
  // Numbers the files by the calls so far: export0, export1, export2. The name returned ends in
  // .png although .bmp was asked for, so the window has to change the ending, as the checks on the
  // .bmp files show.
  W.OnAskSaveFile = [&](const std::string& filter, const std::string& suffix) {
    EXPECT_EQ(filter, "Bitmap Files|*.bmp");
    EXPECT_EQ(suffix, "bmp");
    saved.push_back((Dir.path() + "/export" + QString::number(saved.size()) + ".png").toStdString());
    return saved.back();
  };
  // Upload and export: the picture is attached and written under the name ending in .bmp.
  std::vector<std::string> reply = SubtreeReply(clade);
  reply[2] = "Pictured";
  reply[10] = "True";
  reply[12] = "True";
  reply[23] = "gaLeft";  // before the caption, inside the window's width
  // Positions 23, 26 and 28 are the place of the picture, its data and the request to export it.
  reply[26] = png.toBase64().toStdString();
  reply[28] = "true";
  W.SetupSubtreeOptionsDlg();
  ASSERT_TRUE(Html.Submit(reply));
  TNodeAttrib e;
  Box().GetSubtreeAttrib(e, clade);
  ASSERT_TRUE(e.HasImage());
  EXPECT_TRUE(e.ShowImage);
  EXPECT_EQ(e.Image.size(), QSize(24, 16));
  EXPECT_TRUE(QImage(QString::fromStdString(Dir.path().toStdString() + "/export0.bmp")).size() == QSize(24, 16));
  // The uploaded picture is also written to the temporary folder of the window.
  EXPECT_TRUE(QFile::exists(QString::fromStdString(W.TempFolder()) + "/temp_image.bmp"));
  testing::SaveScreenshot(&W, "treeformat_subtree_caption_bracket_picture");

  // Export without a new upload saves the picture the subtree has; the preview shows it.
  reply = SubtreeReply(clade);
  // Position 26 stays empty here, so the picture to export has to come from the stored entry.
  reply[28] = "true";
  reply[19] = "true";
  W.SetupSubtreeOptionsDlg();
  EXPECT_NE(LastScript().find("$(\"#subtree_options_image\").attr(\"src\", \"file://"), std::string::npos);
  ASSERT_TRUE(Html.Submit(reply));
  EXPECT_EQ(QImage(Dir.path() + "/export1.bmp").size(), QSize(24, 16));
  testing::SaveScreenshot(&W, "treeformat_subtree_compressed_picture");

  // An existing .bmp under a changed name is replaced only when the user says so.
  std::ofstream(Dir.path().toStdString() + "/export2.bmp") << "keep";
  // The answer is queued before the page is submitted, because the question comes up during
  // Submit.
  Dialogs.Answers.push_back(mrNo);
  W.SetupSubtreeOptionsDlg();
  ASSERT_TRUE(Html.Submit(reply));
  ASSERT_EQ(Dialogs.Shown.size(), 1u);
  EXPECT_NE(Dialogs.Shown[0].Text.find("export2.bmp already exists"), std::string::npos);
  // The old content must still be in the file after the answer No.
  std::ifstream kept(Dir.path().toStdString() + "/export2.bmp");
  std::string text;
  kept >> text;
  EXPECT_EQ(text, "keep");
  // Emptied so that the next check sees just the message of its own step.
  Dialogs.Shown.clear();

  // Not Base64: the decoding error, nothing attached, the rest applied.
  W.OnAskSaveFile = nullptr;
  reply = SubtreeReply(clade);
  reply[27] = "false";
  reply[2] = "Still here";
  // Fails at the decoding, before an image exists. The caption is still applied and the earlier
  // picture of 24 by 16 stays.
  reply[26] = "%%% not base64 %%%";
  W.SetupSubtreeOptionsDlg();
  ASSERT_TRUE(Html.Submit(reply));
  EXPECT_EQ(Messages(), std::vector<std::string>{"The text is not valid Base64"});
  Box().GetSubtreeAttrib(e, clade);
  EXPECT_EQ(e.Caption, "Still here");
  EXPECT_EQ(e.Image.size(), QSize(24, 16));

  // Base64 of something that is no picture: the reader ends after the entry was stored.
  Dialogs.Shown.clear();
  reply = SubtreeReply(clade);
  reply[2] = "Stored first";
  // Valid Base64, so the decoding succeeds and the failure comes from the image reader. This ends
  // the handling with the general error message, but the caption is already stored.
  reply[26] = QByteArray("not a picture at all").toBase64().toStdString();
  W.SetupSubtreeOptionsDlg();
  ASSERT_TRUE(Html.Submit(reply));
  EXPECT_EQ(Messages(), std::vector<std::string>{
                            "Oh no! An error has occurred: The uploaded picture could not be read as an image"});
  Box().GetSubtreeAttrib(e, clade);
  EXPECT_EQ(e.Caption, "Stored first");

  // Clear.
  reply = SubtreeReply(clade);
  // Position 27 asks for the picture to be removed from the entry.
  reply[27] = "true";
  W.SetupSubtreeOptionsDlg();
  ASSERT_TRUE(Html.Submit(reply));
  Box().GetSubtreeAttrib(e, clade);
  EXPECT_FALSE(e.HasImage());
}

TEST_F(TreeFormatWindowTest, OutgroupClusterColourAndCompression) {
  Open(kTree);
  // Index 0 names no node, so the cluster is expected to be the second child of the root, with
  // India, Juliett, Kilo and Lima.
  W.SetOutgroupCluster(0x0000FF, 0);
  const TNode* second = Box().Root()->Des2;
  std::vector<std::string> outgroup;
  W.GetOutgroupTaxa(outgroup);
  ASSERT_EQ(outgroup.size(), 4u);
  for (const std::string& name : outgroup) {
    int idx = Box().FindOTUIndex(name);
    // Climbs from the taxon until its parent is the root, which gives the root's child on whose
    // side the taxon lies.
    const TNode* n = Box().Node(idx);
    while (n && n->Anc != Box().Root()) n = n->Anc;
    EXPECT_EQ(n, second) << name << " lies under the root's second child";
  }
  // The tree is loaded anew for each round, so the grey of the first cannot pass for an unchanged
  // colour in the second.
  for (bool grey : {true, false}) {
    Open(kTree);
    W.SetOutgroupCluster(0, Box().Root()->Des2->Index);
    // Copied before the compression, because without grey the colours of lines, font and bracket
    // must stay exactly as they were.
    const TNodeAttrib before = [&] {
      TNodeAttrib a;
      Box().GetSubtreeAttrib(a, Box().GetOutgroupRootIndex());
      return a;
    }();
    W.CompressOutgroup(grey);
    TNodeAttrib e;
    Box().GetSubtreeAttrib(e, Box().GetOutgroupRootIndex());
    EXPECT_TRUE(e.Compressed);
    EXPECT_EQ(e.GetLineColor(), grey ? 0xC0C0C0u : before.GetLineColor());
    EXPECT_EQ(e.Font.Color, grey ? 0xC0C0C0u : before.Font.Color);
    EXPECT_EQ(e.GetBracketColor(), grey ? 0xC0C0C0u : before.GetBracketColor());
    if (grey) testing::SaveScreenshot(&W, "treeformat_outgroup_compressed");
  }
}

// ---- display actions ----

TEST_F(TreeFormatWindowTest, DisplayActionsAndTheirExclusions) {
  Open(kTopology);
  Trigger("ActionRadial");
  EXPECT_EQ(Box().TreeStyle(), tsTraditional) << "no branch lengths: radiation changes nothing";
  // The check mark has to return to the style that is really drawn.
  EXPECT_TRUE(W.ActionNamed("ActionRectangular")->isChecked());

  Open(kTree);
  TTreeViewBox& b = Box();
  struct TCase {
    const char* Action;
    bool Stats, NodeIds, Coverage, Times;  // start
    bool WStats, WNodeIds, WCoverage, WTimes;  // expected
  };
  // Node ids, statistics and data coverage exclude one another. Node ids leave the divergence
  // times on, while statistics and coverage switch them off. In the last case an action that is
  // already on just goes off and nothing takes its place.
  const TCase cases[] = {
      {"ActionNodeIdsDisplay", true, false, true, true, false, true, false, true},
      {"ActionBranchInfoDisplay", false, true, true, true, true, false, false, false},
      {"ActionDataCoverageDisplay", true, true, false, true, false, false, true, false},
      {"ActionBranchInfoDisplay", true, false, false, false, false, false, false, false},
  };
  for (const TCase& c : cases) {
    b.ShowStats = c.Stats;
    b.ShowNodeIds = c.NodeIds;
    b.ShowDataCoverage = c.Coverage;
    b.ShowDivergenceTimes = c.Times;
    // Set to true so that the check below shows that this very action marked the session as
    // changed.
    W.SessionSaved = true;
    Trigger(c.Action);
    EXPECT_EQ(b.ShowStats, c.WStats) << c.Action;
    EXPECT_EQ(b.ShowNodeIds, c.WNodeIds) << c.Action;
    EXPECT_EQ(b.ShowDataCoverage, c.WCoverage) << c.Action;
    EXPECT_EQ(b.ShowDivergenceTimes, c.WTimes) << c.Action;
    // The check mark follows the box in each case, also where another action switched the
    // statistics off.
    EXPECT_EQ(W.ActionNamed("ActionBranchInfoDisplay")->isChecked(), c.WStats) << c.Action;
    EXPECT_FALSE(W.SessionSaved) << c.Action;
  }

  // Divergence times act on the timetree tab only.
  b.ShowDivergenceTimes = false;
  // The original box is the current one here, so neither the setting nor the check mark may
  // change.
  Trigger("ActionDisplayDivergenceTimes");
  EXPECT_FALSE(b.ShowDivergenceTimes);
  EXPECT_FALSE(W.ActionNamed("ActionDisplayDivergenceTimes")->isChecked());

  // Balanced when already checked only unchecks; input order then takes its place.
  QAction* balanced = W.ActionNamed("ActionBalancedTree");
  QAction* input = W.ActionNamed("ActionInputOrderTree");
  balanced->setChecked(false);
  input->setChecked(true);
  Trigger("ActionBalancedTree");
  EXPECT_TRUE(balanced->isChecked());
  EXPECT_FALSE(input->isChecked());
  // The order of the nodes after balancing, compared after the second trigger to show that
  // unchecking does not arrange the tree back.
  const std::vector<std::string> arranged = b.DumpNodes();
  W.SessionSaved = true;
  Trigger("ActionBalancedTree");
  EXPECT_FALSE(balanced->isChecked());
  EXPECT_TRUE(W.SessionSaved) << "only unchecked: no redraw, no change";
  EXPECT_EQ(b.DumpNodes(), arranged);

  // Unchecking midpoint rooting keeps the root it made.
  QAction* midpoint = W.ActionNamed("ActionRootOnMidpoint");
  midpoint->setChecked(false);
  Trigger("ActionRootOnMidpoint");
  EXPECT_TRUE(midpoint->isChecked());
  // Taken after the rooting, so an equal dump later means that the new root stayed.
  const std::vector<std::string> rooted = b.DumpNodes();
  Trigger("ActionRootOnMidpoint");
  EXPECT_FALSE(midpoint->isChecked());
  EXPECT_EQ(b.DumpNodes(), rooted);

  // Names, markers and branch lengths follow the original box.
  Trigger("DisplayTaxaNamesAction");
  EXPECT_FALSE(b.ShowOTUName());
  // The timetree box takes the setting over although it is not the current one.
  EXPECT_FALSE(W.TimeTree()->ShowOTUName());
  Trigger("DisplayTaxaNamesAction");
  EXPECT_TRUE(b.ShowOTUName());
  // The start value is read first, so the check is on the reversal and does not depend on the
  // default.
  const bool markers = b.ShowOTUMarker();
  Trigger("ActionMarkerDisplay");
  EXPECT_EQ(b.ShowOTUMarker(), !markers);
  EXPECT_EQ(W.ActionNamed("ActionMarkerDisplay")->isChecked(), !markers);
  const bool lengths = b.ShowBLen();
  Trigger("ActionBranchLengthDisplay");
  EXPECT_EQ(b.ShowBLen(), !lengths);
  Trigger("ActionHideOverlappingTaxa");
  EXPECT_EQ(W.BootTree()->AvoidNameOverlap(), W.ActionNamed("ActionHideOverlappingTaxa")->isChecked());

  // Fonts: the chosen font reaches the original box.
  W.OnAskFont = [](TFontSpec& f) {
    f.Size = 14;
    f.Italic = true;
    return true;
  };
  Trigger("ActionBranchInfoFont");
  EXPECT_EQ(b.StatsFont.Size, 14);
  EXPECT_TRUE(b.StatsFont.Style & fsItalic);
  Trigger("ActionTaxonFont");
  EXPECT_EQ(b.OTU_Font().Size, 14);
  // The first attribute entry follows the names font as it does on the labels page.
  EXPECT_EQ(b.AttribList[0]->Font.Size, 14);
  W.OnAskFont = [](TFontSpec&) { return false; };
  // A size other than the 14 chosen before, so an applied font would be noticed.
  b.ScaleFont.Size = 7;
  Trigger("ActionScaleBarFont");
  EXPECT_EQ(b.ScaleFont.Size, 7) << "cancelled";
}

TEST_F(TreeFormatWindowTest, OptionsPopupStatesStylesMirroredAndAttributeSwitches) {
  Open(kTopology);
  Trigger("ActionFormattingTools");
  EXPECT_FALSE(W.Menus()->FormatScaleItem->isEnabled()) << "no branch-length scale";
  ASSERT_TRUE(W.Menus()->DrawnTreeOptionsPopup);
  EXPECT_TRUE(W.Menus()->DrawnTreeOptionsPopup->isVisible());
  // The popup is closed before the next tree is loaded and the popup opened afresh, as its item
  // states are checked after each opening.
  W.Menus()->CloseAllMenus();
  Open(kTree);
  Trigger("ActionFormattingTools");
  EXPECT_TRUE(W.Menus()->FormatScaleItem->isEnabled());
  W.Menus()->CloseAllMenus();

  // With the bootstrap box in use the pair keeps one style, whichever box is formatted.
  ASSERT_TRUE(W.BootTree()->ImportFromNewickString(kTree));
  W.BootTreeInUse = true;
  // Each action is triggered on the original box and checked on the bootstrap box. Curved is a
  // branch style of the traditional tree, so the tree style has to go back from circle.
  Trigger("ActionCircular");
  EXPECT_EQ(W.BootTree()->TreeStyle(), tsCircle);
  Trigger("ActionCurved");
  EXPECT_EQ(W.BootTree()->TreeStyle(), tsTraditional);
  EXPECT_EQ(W.BootTree()->BranchStyle(), bsCurved);

  // The start values are kept because the menu items reverse them, whatever they are.
  const bool subtrees = Box().UseSubtreeAttrib(), groups = Box().UseGroupAttrib();
  W.Menus()->UseSubtreeAttribItem->trigger();
  W.Menus()->UseGroupAttribItem->trigger();
  EXPECT_EQ(Box().UseSubtreeAttrib(), !subtrees);
  EXPECT_EQ(Box().UseGroupAttrib(), !groups);
}

TEST_F(TreeFormatWindowTest, RootOnTheOutgroupAndTimesOnTheTimetreeTab) {
  Open(kTree);
  // The four taxa form one clade inside the larger half, so the root has to move to bring them to
  // one side.
  for (const char* name : {"Echo", "Foxtrot", "Golf", "Hotel"}) Box().SetOutgroup(Box().FindOTUIndex(name), true);
  Trigger("ActionRootByOutgroup");
  const auto taxaBelow = [&](const TNode* n) {
    // Follows each taxon up towards the root and counts it if the path meets n. Null at the end of
    // the path means that it does not lie below n.
    int count = 0;
    for (int i = 1; i <= Box().NoOfOTUs(); ++i) {
      const TNode* v = Box().Node(i);
      while (v && v != n) v = v->Anc;
      count += v == n;
    }
    return count;
  };
  const int sides[] = {taxaBelow(Box().Root()->Des1), taxaBelow(Box().Root()->Des2)};
  // Which child of the root gets the outgroup is left open. The split must be 4 against 8 of the
  // twelve taxa.
  EXPECT_TRUE((sides[0] == 4 && sides[1] == 8) || (sides[0] == 8 && sides[1] == 4)) << sides[0] << " " << sides[1];
  EXPECT_FALSE(W.SessionSaved);

  ASSERT_TRUE(W.TimeTree()->ImportFromNewickString(kTree));
  // The times and error bar actions work on the current box, so the timetree has to be made
  // current after it has a tree.
  W.SetCurrentTree(W.TimeTree());
  // Switched off first, so that the action must turn it on. The error bars below are handled
  // alike.
  W.TimeTree()->ShowDivergenceTimes = false;
  Trigger("ActionDisplayDivergenceTimes");
  EXPECT_TRUE(W.TimeTree()->ShowDivergenceTimes);
  EXPECT_TRUE(W.ActionNamed("ActionDisplayDivergenceTimes")->isChecked());
  W.TimeTree()->ShowHeightErrBar = false;
  Trigger("ActionDisplayErrorBars");
  EXPECT_TRUE(W.TimeTree()->ShowHeightErrBar);
}

TEST_F(TreeFormatWindowTest, EachStyleDrawn) {
  Open(kTree);
  // A fixed size keeps the screenshots of the five styles comparable.
  W.resize(700, 600);
  // The branch style is compared just for the three traditional variants. In the radial and
  // circular rows it merely fills the tuple.
  for (const auto& [action, style, branch] :
       {std::tuple{"ActionRectangular", tsTraditional, bsRectangular}, std::tuple{"ActionSlanted", tsTraditional, bsStraight},
        std::tuple{"ActionCurved", tsTraditional, bsCurved}, std::tuple{"ActionRadial", tsRadiation, bsCurved},
        std::tuple{"ActionCircular", tsCircle, bsCurved}}) {
    Trigger(action);
    EXPECT_EQ(Box().TreeStyle(), style) << action;
    if (style == tsTraditional) {
      EXPECT_EQ(Box().BranchStyle(), branch) << action;
    }
    EXPECT_TRUE(W.ActionNamed(action)->isChecked());
    testing::SaveScreenshot(&W, QString("treeformat_style_") + action);
  }
}

TEST_F(TreeFormatWindowTest, GoToNodeAsksUntilANumberAndNamesTheRange) {
  Open(kTree);
  const int nodes = Box().GetNoOfNodes();
  const std::string prompt = "Node or Branch number [1-" + std::to_string(nodes) + "]";
  struct TCase {
    // The answers given to the prompt in turn, where an empty optional means that the user
    // cancelled.
    std::vector<std::optional<std::string>> Answers;
    std::size_t Prompts;
    std::vector<std::string> Messages;
    int Focused;  // 0: unchanged
  };
  // Text that is no number brings the prompt back, so "abc", "x1", "5" takes three prompts and
  // ends on node 5. A number out of range ends after one prompt, with a message for 0 and for one
  // above the count, but none for -1. Empty text ends silently too.
  const TCase cases[] = {
      {{std::nullopt}, 1, {}, 0},
      {{"0"}, 1, {"Node or branch must be a value >= 1"}, 0},
      {{"-1"}, 1, {}, 0},
      {{std::to_string(nodes + 1)}, 1, {"Node or branch must be a value <= " + std::to_string(nodes)}, 0},
      {{"abc", "x1", "5"}, 3, {}, 5},
      {{"abc", std::nullopt}, 2, {}, 0},
      {{""}, 1, {}, 0},
  };
  for (const TCase& c : cases) {
    // Puts the focus on a known node, so the 0 in the table can be checked as "still node 1".
    Box().FocusOnNode(1);
    Dialogs.Inputs.clear();
    Dialogs.Shown.clear();
    Dialogs.InputAnswers.assign(c.Answers.begin(), c.Answers.end());
    // The item may be hidden in the present state of the menu, so it is shown before it is
    // triggered.
    W.Menus()->GoToNodeBranch1->setVisible(true);
    W.Menus()->GoToNodeBranch1->trigger();
    // Stops here on a wrong count, since the lines below index into the recorded prompts.
    ASSERT_EQ(Dialogs.Inputs.size(), c.Prompts);
    EXPECT_EQ(Dialogs.Inputs[0].Caption, "Goto a Node or Branch");
    EXPECT_EQ(Dialogs.Inputs[0].Prompt, prompt);
    EXPECT_EQ(Dialogs.Inputs[0].Preset, "");
    // The second prompt offers the refused text again, so the user can correct it. The first one
    // starts empty.
    if (c.Prompts > 1) {
      EXPECT_EQ(Dialogs.Inputs[1].Preset, "abc");
    }
    EXPECT_EQ(Messages(), c.Messages);
    EXPECT_EQ(Box().FocusedIndex(), c.Focused ? c.Focused : 1);
  }
}

}  // namespace
}  // namespace orva
