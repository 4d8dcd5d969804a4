// The formatting pages in the real options dialog (Qt WebEngine, offscreen): each page opened from
// the explorer on a tree, its preset run by the page, the page's request answered by the browser
// sub-process with the preset values in their order, one field changed by script and the page
// confirmed, and the value checked on the tree box. Screenshots of the pages go to the build tree.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWebEnginePage>
#include <fstream>

#include "core/IHtmlOptionsDialog.h"
#include "core/MPageArchives.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScopedTempProfile.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "tests/ui/results/BrowserTestHelpers.h"
#include "ui/results/THtmlOptionsDialog.h"
#include "ui/results/TOrvaWebPage.h"
#include "ui/treedraw/TNodeAttrib.h"
#include "ui/treeexplorer/MTreeViewForm.h"
#include "ui/treeexplorer/TTreeViewMenus.h"

namespace orva {
namespace {

using testing::RunEventsUntil;

// Twelve taxa in Newick form: the number after a closing bracket is the support value and the one
// after the colon the branch length, so ")91:0.02" is a branch of length 0.02 with support 91. The
// branches step needs both kinds, and the subtree step uses the clade of t9 to t12.
const char* const kTree =
    "((((t1:0.05,t2:0.07)91:0.02,(t3:0.04,t4:0.09)77:0.03)88:0.04,((t5:0.06,t6:0.05)64:0.02,"
    "(t7:0.08,t8:0.03)99:0.05)70:0.03)95:0.02,((t9:0.1,t10:0.02)58:0.04,(t11:0.05,t12:0.06)83:0.03)80:0.02);";

// Goes through the box's own font, so the expected CSS text follows whatever font the tree has and
// no font name is fixed here.
std::string Css(const TFont& f) { return FontToCss(FontSpecOf(f)); }
// The replies mix two spellings of a Boolean, "True" and "true", and the comparisons are exact, so
// lower picks the one that the field uses.
std::string Tf(bool v, bool lower = false) { return lower ? (v ? "true" : "false") : (v ? "True" : "False"); }

// Fixture that installs the real dialog as the application's options dialog. W is declared last,
// so it is destroyed first, while the dialog, the scripted user dialogs and the temporary profile
// still exist.
class TreeFormatWebTest : public ::testing::Test {
 protected:
  // The archive with the pages is checked first, because without it no page could load and each
  // step would only run into its wait.
  void SetUp() override {
    ASSERT_TRUE(CheckPageArchive(kWebDialogArchive));
    Previous = SetHtmlOptionsDialog(&Dialog);
    const std::string file = Profile.Root + "t.nwk";
    // The temporary stream is closed at the end of the statement, so the file is complete when the
    // window imports it.
    std::ofstream(file) << kTree;
    W.show();
    ASSERT_TRUE(W.ImportNewickFile(file));
    // Renamed after the import, since the plain Newick text could not carry a quote and markup
    // unquoted. The labels step relies on this name for taxon 1.
    Box().SetOTUName(1, "O'Brien <b>");
  }
  // The previous dialog is put back before the member Dialog is destroyed, so the global setting
  // does not keep a pointer to a dead object.
  void TearDown() override {
    Dialog.hide();
    SetHtmlOptionsDialog(Previous);
  }
  TTreeViewBox& Box() { return *W.CurrentTree(); }
  // Opens the page of Item and waits until it is shown.
  void Open(QAction* item) {
    bool loaded = false;
    // Context object of the connection: when it goes out of scope the connection ends, so a later
    // page load cannot write to the local variable loaded.
    QObject guard;
    QObject::connect(Dialog.Page, &QWebEnginePage::loadFinished, &guard, [&](bool ok) { loaded = ok; });
    // A disabled action ignores trigger(), so the item is enabled whatever state the menu gave it.
    item->setEnabled(true);
    item->trigger();
    ASSERT_TRUE(RunEventsUntil([&] { return loaded; }));
    // The window stays disabled while a page is open. Confirm waits for the opposite state to know
    // that the reply has been handled.
    ASSERT_FALSE(W.isEnabled());
  }
  // Sends the request the page would answer on confirmation, without closing it. A missing reply
  // becomes a one-element list, so the comparison fails with a readable text.
  std::vector<std::string> Read() {
    const std::optional<TProcessMessage> reply = testing::Ask(*Dialog.Page, Dialog.DomProcedure);
    return reply ? reply->Strings() : std::vector<std::string>{"no reply"};
  }
  void Run(const std::string& script) { testing::RunScript(*Dialog.Page, QString::fromStdString(script)); }
  // The values come back from the browser asynchronously, so events are processed until the window
  // is enabled again. Only then may the box be checked.
  void Confirm() {
    Dialog.OkButtonImgClick();
    ASSERT_TRUE(RunEventsUntil([&] { return W.isEnabled(); }));
  }

  testing::ScopedTempProfile Profile;
  testing::FakeUserDialogs Dialogs;
  THtmlOptionsDialog Dialog;
  IHtmlOptionsDialog* Previous = nullptr;
  TTreeViewForm W;
};

// One window serves all the pages in turn, so changes made in one step are still there in the
// next. Expected presets are therefore read from the box and not written as constants.
TEST_F(TreeFormatWebTest, EachPageGivesBackItsPresetAndAppliesAChange) {
  TTreeViewBox& b = Box();
  // ---- tree ----
  {
    SCOPED_TRACE("tree");
    Open(W.Menus()->TreeStyleOptionsItem);
    // The page shows pixels per unit multiplied by this factor and rounded to a whole number, so
    // the expected text is built the same way.
    const double f = LengthFactorF(b.PixelsPerUnit());
    const std::string shown = std::to_string(std::lround(f * b.PixelsPerUnit()));
    // The whole list is compared, so number and order of the values count. The scaled length
    // stands at positions 1 and 8, the name direction at 3 and 7, and the start angle at 4 and 9.
    EXPECT_EQ(Read(), (std::vector<std::string>{std::to_string(b.PixelsPerOTU()), shown, std::to_string(b.TreeWidth()),
                                                Tf(b.HorzTaxonName), std::to_string(b.StartAngle),
                                                std::to_string(b.Radius), std::to_string(b.CenterMargin()),
                                                Tf(b.HorzTaxonName), shown, std::to_string(b.StartAngle)}));
    testing::SavePageScreenshot(&Dialog, "treeformat_page_tree");
    Run("$('#tree_options_rect_taxon_separation').spinner('value', 22);");
    Confirm();
    EXPECT_EQ(b.PixelsPerOTU(), 22);
  }
  // ---- branches ----
  {
    SCOPED_TRACE("branches");
    // Both conditions shape the expected reply: support values fill the statistics fields, and
    // without divergence times positions 12 to 16 hold the page's own values.
    ASSERT_TRUE(b.isStats());
    ASSERT_FALSE(b.isTimes());
    Open(W.Menus()->FormatBranchesItem);
    char cut[32];
    // This field has one decimal, so a cut-off of 0.12 would read "0.1", where std::to_string
    // would give "0.120000".
    std::snprintf(cut, sizeof cut, "%0.1f", b.BLenCutoff());
    // The two cut-off switches are derived, not stored: the one for statistics is on for a cut-off
    // above 0, the one for lengths when the cut-off exceeds the minimum branch length.
    EXPECT_EQ(Read(), (std::vector<std::string>{
                          std::to_string(b.BranchPen.Width), Tf(b.ShowStats), std::to_string(b.StatsPosition),
                          std::to_string(b.StatsMargin().x()), std::to_string(b.StatsMargin().y()),
                          Tf(b.StatsCutoff() > 0, true), std::to_string(b.StatsCutoff()), Tf(b.ShowBLen()),
                          std::to_string(b.BLenPosition), std::to_string(b.BLenDecimals),
                          Tf(b.BLenCutoff() > b.GetMinBranchLength()), cut,
                          // divergence times: disabled, the page's own values
                          "false", "0", "2", "0", "0", Css(b.StatsFont), Css(b.BLensFont),
                          "font-family: 'Open Sans'; font-size: 10px;"}));
    testing::SavePageScreenshot(&Dialog, "treeformat_page_branches");
    // jQuery's val() and prop() do not raise a change event, so it is triggered by hand to let the
    // page's handlers run as they would for a user.
    Run("$('#tree_options_branch_lines').val('3').trigger('change');"
        "$('#tree_options_branch_display_branch').prop('checked', true).trigger('change');");
    Confirm();
    EXPECT_EQ(b.BranchPen.Width, 3);
    EXPECT_TRUE(b.ShowBLen());
  }
  // ---- labels: a name with a quote and markup, shown as it stands and mapped back by position ----
  {
    SCOPED_TRACE("labels");
    // Gives the list one marker that was set beforehand. Taxon 3 is not edited on the page, so the
    // same marker must come back at the end.
    b.SetNodeMarker(3, {msFilledSquare, 0x00FF00});
    Open(W.Menus()->FormatLabelsItem);
    std::string rows;
    // Taxa count from 1 and the names list from 0. The first row is joined with "," and the later
    // ones with ", ", so row 1 starts "name=O'Brien <b>,shape=" and row 3 "name=t3, shape=".
    for (int i = 1; i <= b.NoOfOTUs(); ++i) {
      TNodeMarker m;
      b.GetNodeMarker(i, m);
      const std::string sep = i == 1 ? "," : ", ";
      rows += "name=" + b.GetOTUNames()[static_cast<std::size_t>(i - 1)] + sep + "shape=" + MarkerShapeToStr(m.Shape) +
              sep + "color=" + ColorToHtmlHex(m.Color) + "\r\n";
    }
    EXPECT_EQ(Read(), (std::vector<std::string>{Tf(b.ShowOTUName(), true), Tf(b.ShowOTUMarker(), true), "",
                                                Css(b.OTU_Font()), rows, ColorToHtmlHex(b.OTU_Font().Color)}));
    // textContent leaves out tags. Had the name been inserted as markup, "<b>" would have become
    // an element and be absent from this text.
    EXPECT_EQ(testing::RunScript(*Dialog.Page, "document.querySelector('#taxon_markers_list tr td:nth-child(2)').textContent")
                  .toString()
                  .toStdString(),
              "O'Brien <b>");
    testing::SavePageScreenshot(&Dialog, "treeformat_page_labels");
    // Selects the first row, fills the marker editor and applies it, so just taxon 1 changes.
    Run("$('#taxon_markers_list tr').eq(0).trigger('click');"
        "$('#marker_editor_shape').val('msFilledDiamond'); $('#marker_editor_color').val('#0000ff');"
        "$('#marker_editor_apply').trigger('click');");
    Confirm();
    TNodeMarker m;
    b.GetNodeMarker(1, m);
    // Colours are held with red in the lowest byte, so the page's "#0000ff" (blue) is 0xFF0000
    // here.
    EXPECT_EQ(m, (TNodeMarker{msFilledDiamond, 0xFF0000}));
    b.GetNodeMarker(3, m);
    EXPECT_EQ(m, (TNodeMarker{msFilledSquare, 0x00FF00}));
    EXPECT_EQ(b.GetOTUNames()[0], "O'Brien <b>");
  }
  // ---- scale: captions with quotes ----
  {
    SCOPED_TRACE("scale");
    b.SetScaleUnitCaption("subst. \"per\" O'Brien's site");
    b.SetScaleCaption("0.05");
    Open(W.Menus()->FormatScaleItem);
    const std::vector<std::string> r = Read();
    // Stops before the indexed checks below if the reply has another length.
    ASSERT_EQ(r.size(), 11u);
    EXPECT_EQ(r[0], std::to_string(b.ScalePen.Width));
    EXPECT_EQ(r[1], Tf(b.ShowScale));
    EXPECT_EQ(r[2], "subst. \"per\" O'Brien's site");
    EXPECT_EQ(r[3], "0.05");
    EXPECT_EQ(r[5], Tf(b.ShowTimeScale));
    EXPECT_EQ(r[10], Css(b.ScaleFont));
    testing::SavePageScreenshot(&Dialog, "treeformat_page_scale");
    // A caption of "0.05" gives the spinner a step of 0.01, so 0.005 is half a step and would be
    // lost if the value were rounded to steps.
    Run("$('#tree_options_distance_scale_length').spinner('value', 0.005);");
    Confirm();
    EXPECT_EQ(b.ScaleCaption(), "0.005") << "the spinner keeps a length finer than its step";
    EXPECT_EQ(b.ScaleUnitCaption(), "subst. \"per\" O'Brien's site");
  }
  // ---- cut-off ----
  {
    SCOPED_TRACE("cutoff");
    std::vector<std::string> got;
    // This handler takes the place of the normal processing, so it has to end the dialog itself.
    // Without that call the window would stay disabled and Confirm would wait in vain.
    W.OnReadCutoffOptions = [&](const TProcessMessage& m) {
      got = m.Strings();
      W.EndOptionsDialog();
    };
    Open(W.Menus()->FormatCuttoffItem);
    EXPECT_EQ(Read(), (std::vector<std::string>{std::to_string(b.CondenseValue()), std::to_string(b.ConsensusValue())}));
    testing::SavePageScreenshot(&Dialog, "treeformat_page_cutoff");
    Confirm();
    EXPECT_EQ(got.size(), 2u);
  }
  // ---- subtree ----
  {
    SCOPED_TRACE("subtree");
    const int clade = b.CommonAncestorOfNames("t9", "t12");
    TNodeAttrib a;
    b.GetSubtreeAttrib(a, clade);
    a.Caption = "clade \"A\" O'Brien <b>";
    b.SetSubtreeAttrib(a, clade);
    // The subtree page is opened for the focused node, so the focus is set before
    // SetupSubtreeOptionsDlg is called.
    b.FocusOnNode(clade);
    bool loaded = false;
    QObject guard;
    // Same wait as in Open, repeated because this page is started by a method of the window and
    // not by a menu item.
    QObject::connect(Dialog.Page, &QWebEnginePage::loadFinished, &guard, [&](bool ok) { loaded = ok; });
    W.SetupSubtreeOptionsDlg();
    ASSERT_TRUE(RunEventsUntil([&] { return loaded; }));
    TNodeAttrib e;
    b.GetSubtreeAttrib(e, clade);
    // Thirty values, taken from the node's entry except for AlignCaption and PixelsPerGroupMember,
    // which belong to the whole box. Positions 25 to 28 are no presets: nothing is uploaded, and
    // the clear and export switches are off.
    const std::vector<std::string> want{Css(e.Font), Css(e.CaptionFont), e.Caption, MarkerShapeToStr(e.Marker.Shape),
                                        ColorToHtmlHex(e.Marker.Color), Tf(e.OverwriteMarker),
                                        BranchOptionToStr(e.BranchOption), ColorToHtmlHex(e.GetLineColor()),
                                        std::to_string(e.GetLineWidth()), PenStyleToStr(e.GetLineStyle()),
                                        Tf(e.ShowCaption), Tf(b.AlignCaption), Tf(e.ShowBracket),
                                        BranchStyleToStr(e.BracketStyle), ColorToHtmlHex(e.GetBracketColor()),
                                        std::to_string(e.GetBracketLineWidth()), Tf(e.ShowTaxonName),
                                        Tf(e.ShowNodeMarker), Tf(e.ShowTaxonMarker), Tf(e.Compressed, true),
                                        std::to_string(b.PixelsPerGroupMember()), BrushStyleToStr(e.GetFillStyle()),
                                        Tf(e.ShowImage, true), GraphicAlignToStr(e.ImagePosition),
                                        Tf(e.OverwriteDownstream, true), "", "", "false", "false",
                                        ColorToHtmlHex(e.Font.Color)};
    EXPECT_EQ(Read(), want);
    testing::SavePageScreenshot(&Dialog, "treeformat_page_subtree");
    Run("$('#subtree_options_name_caption').val('Renamed');"
        "$('#subtree_options_display_bracket').prop('checked', true).trigger('change');"
        "$('#subtree_options_bracket_style').val('brsLine');");
    Confirm();
    // Read again, because e still holds the entry as it was before the page was confirmed.
    b.GetSubtreeAttrib(e, clade);
    EXPECT_EQ(e.Caption, "Renamed");
    EXPECT_EQ(e.BracketStyle, brsLine);
    EXPECT_TRUE(e.ShowBracket);
  }
  // No step above is expected to raise a message, so each one that was shown fails the test with
  // its text.
  for (const auto& m : Dialogs.Shown) ADD_FAILURE() << m.Text;
  testing::SaveScreenshot(&W, "treeformat_after_pages");
}

}  // namespace
}  // namespace orva
