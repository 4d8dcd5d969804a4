// The main window's frame: designed drop-downs and menu bar, tiles, colours, resize and help.

#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTest>

#include "tests/ui/core/UiTestHelpers.h"
#include "tests/ui/main/OrvaFormFixture.h"
#include "ui/core/TPictureButton.h"
#include "ui/core/TZk5MainMenu.h"
#include "ui/core/TZk5PopupMenu.h"

namespace orva::testing {
namespace {

// Lists what a drop-down shows, in order, with separators as "-" and accelerator marks kept as
// "&". It reads the drop-down's own items, not the actions of the QMenu behind it, so a hidden
// action doesn't turn up in the result.
QStringList Rows(const TZk5PopupMenu* menu) {
  QStringList out;
  for (int i = 0; i < menu->ItemCount(); ++i) out << menu->Items(i)->Caption();
  return out;
}

TEST(OrvaFormFrame, TheDropDownsHoldTheDesignedEntries) {
  OrvaFormFixture f;
  // The table below names 20 of these 25 drop-downs. A newly added one has to be counted here even
  // when its rows are not listed.
  ASSERT_EQ(f.form->DropDowns().size(), 25u);
  // Each row list is compared whole, so a changed caption, a moved "&" or an extra separator fails
  // the entry it belongs to.
  const std::pair<const char*, QStringList> expected[] = {
      {"AlignPopupMenu",
       {"Edit/&Build Alignment", "Edit/&View Sequencer Files (Trace)...", "-", "&Open Saved Alignment Session...", "-",
        "Show &Web Browser", "&Query Databanks", "Do &BLAST Search"}},
      {"AlignProtoPopupMenu",
       {"MUSCLE DNA Alignment", "MUSCLE Codon Alignment", "MUSCLE Protein Alignment", "-", "Clustal DNA Alignment",
        "Clustal Codon Alignment", "Clustal Protein Alignment"}},
      {"DataPopupMenu",
       {"Open a File/Session...", "&Concatenate Sequence Alignments", "-", "Explore Active Data", "Export Data...",
        "Save Data Session to File...", "-", "Select Genetic Code Table...", "Select Genes and Domains...",
        "Select Taxa and Groups..."}},
      {"ModelsPopupMenu",
       {"Find Best DNA/Protein Models (ML)...", "Disparity Index Test of Pattern Heterogenity", "-",
        "Estimate Substitution Matrix (ML)...", "Estimate Transition/Transversion Bias (ML)...", "-",
        "Compute MCL Substitution Matrix", "Compute MCL Transition/Transversion Bias", "-",
        "Compute Pattern Disparity Index", "Compute Composition Distances", "-", "Compute Amino Acid Composition",
        "Compute Nucleotide Composition", "Compute Codon Usage Bias"}},
      {"DistancePopupMenu",
       {"Compute Pairwise Distances...", "Compute Overall Mean Distance...", "-", "Compute Within Group Mean Distance",
        "Compute Between Group Mean Distance...", "Compute Net Between Group Mean Distances"}},
      {"DiversityPopupMenu",
       {"Compute Mean Diversity Within Subpopulations", "Compute Mean Diversity in Entire Population",
        "Compute Mean Interpopulation Diversity", "Compute Coefficient of Differentiation"}},
      {"PhylogenyPopupMenu",
       {"Construct/Test Maximum Likelihood Tree...", "Construct/Test Neighbor-Joining Tree...",
        "Construct/Test Minimum-Evolution Tree...", "-", "Construct/Test UPGMA Tree...",
        "Construct/Test Maximum Parsimony Tree(s)", "-", "Open Tree Session"}},
      {"UserTreePopupMenu",
       {"Analyze User Tree by Maximum Likelihood", "Analyze User Tree by Least Squares",
        "Analyze User Tree by Parsimony", "&Find Gene Duplications", "-", "Edit/Draw Tree (Manually)",
        "Display Newick Trees", "-", "Open Tree Session"}},
      // PredictLivingSequence is shown only with the developer flag.
      {"AncestorsPopupMenu",
       {"Infer Ancestral Sequences (ML)...", "Infer Ancestral Sequences (Parsimony)", "-",
        "&EP (Evolutionary Probability)"}},
      // The Datamonkey entry is hidden.
      {"SelectionPopupMenu",
       {"Codon-based Z-test of Selection", "Codon-based Fisher's Exact Test of Selection", "-",
        "Tajima's Test of Neutrality", "-", "&EP (Evolutionary Probability)"}},
      {"RatesPopupMenu",
       {"Estimate Gamma Parameter for Site Rates (ML)...", "Estimate Position-by-Position Rates (ML)..."}},
      {"ClocksPopupMenu",
       {"&Compute Timetree", "&Tajima's Relative Rate Test", "Test Molecular &Clock (ML)", "Rate Correlation Test"}},
      {"DiagnosePopupMenu", {"Diagnose Mutation(s)"}},
      {"HelpMenu", {"&Contents", "&About", "&First Time User...", "&Tutorial..."}},
      {"FileMenu",
       {"&Open A File/Session ...", "Open a &Recently Used File", "-", "&Edit a Text File",
        "&Convert File Format to ORVA", "-", "&Printer Setup...", "-", "&Quit ORVA"}},
      {"ToolbarPopupMenu",
       {"Align", "Data", "Models", "Distance", "Diversity", "Phylogeny", "User Tree", "Ancestors", "Selection",
        "Rates", "Clocks", "Diagnose"}},
      {"DatamonkeyPopupMenu", {"Codon by Codon Selection (SLAC)"}},
      {"KnowledgeBasePopupMenu", {"Node Time (pair)", "Timeline", "Timetree"}},
      {"IQTreePopupMenu", {"Model Selection", "Tree Inference"}},
      {"JobQueuePopupMenu", {"Job Results"}},
  };
  // A missing name ends the test, because Rows would dereference the null pointer. A wrong row
  // list is only recorded, so one run reports each drop-down that differs.
  for (const auto& [name, rows] : expected) {
    const TZk5PopupMenu* dd = f.form->DropDown(name);
    ASSERT_NE(dd, nullptr) << name;
    EXPECT_EQ(Rows(dd), rows) << name;
  }
  const TZk5PopupMenu* clocks = f.form->DropDown("ClocksPopupMenu");
  // Items 0 and 3 are "&Compute Timetree" and "Rate Correlation Test" in the ClocksPopupMenu list
  // above. Inserting a row before them shifts these indexes.
  EXPECT_EQ(Rows(clocks->Items(0)->SubMenu.get()),
            (QStringList{"RelTime-&ML", "Reltime-&OLS", "RelTime-&Branch Lengths"}));
  EXPECT_EQ(Rows(clocks->Items(3)->SubMenu.get()), (QStringList{"CorrTest (&ML)", "CorrTest (&Branch Lengths)"}));
  // The hidden action stays first in the QMenu, while the drop-down's first row is "Codon-based
  // Z-test of Selection". Positions in Menu() and DropDown() therefore can't be used
  // interchangeably.
  QAction* slac = f.form->Action("SLACAction");
  EXPECT_FALSE(slac->isVisible());
  EXPECT_FALSE(slac->isEnabled());
  EXPECT_EQ(f.form->Menu("SelectionPopupMenu")->actions().first(), slac);  // designed, only hidden
  for (const char* toolItem : {"AlignToolMenuItem", "ClocksToolMenuItem", "DiagnoseToolMenuItem"})
    EXPECT_TRUE(f.form->Action(toolItem)->isChecked()) << toolItem;
}

TEST(OrvaFormFrame, TheMenuBarShowsFileAlignDataAnalysisAndHelp) {
  OrvaFormFixture f;
  TZk5MainMenu* bar = f.form->MainMenuBar();
  // Stops the test on a wrong count, since the lines below index the menus 0 to 4.
  ASSERT_EQ(bar->MenuCount(), 5);
  EXPECT_EQ(bar->Menus(0)->Caption(), "&File");
  EXPECT_EQ(bar->Menus(1)->Caption(), "&Align");
  EXPECT_EQ(bar->Menus(2)->Caption(), "&Data");
  EXPECT_EQ(bar->Menus(3)->Caption(), "Anal&ysis");
  EXPECT_EQ(bar->Menus(4)->Caption(), "&Help");
  // The bar's Align and Data menus offer what the two tiles offer.
  EXPECT_EQ(Rows(bar->Menus(1)->DropDown.get()), Rows(f.form->DropDown("AlignPopupMenu")));
  EXPECT_EQ(Rows(bar->Menus(2)->DropDown.get()), Rows(f.form->DropDown("DataPopupMenu")));
  // The comparison above would also hold for two empty lists; this makes sure that the bar's menu
  // really has entries.
  EXPECT_GT(bar->Menus(2)->ItemCount(), 5);
  QStringList analysis = Rows(bar->Menus(3)->DropDown.get());
  // The areas follow the order of the tiles from Models on. The last row carries the caption of
  // the single entry in DiagnosePopupMenu instead of an area name.
  EXPECT_EQ(analysis, (QStringList{"&Models", "&Distance", "Di&versity", "&Phylogeny", "&User Tree", "&Ancestors",
                                   "&Selection", "&Rates", "&Clocks", "Diagnose Mutation(s)"}));
  // The window is never shown in this test, so isVisible would be false for any child widget.
  // isHidden tells a child that was hidden on purpose from one that merely waits for its parent.
  EXPECT_TRUE(f.form->StatusBar->isHidden());
  // The text is compared whole, so a new build number or platform name has to be changed here as
  // well.
  EXPECT_EQ(f.form->StatusPanels[0]->text(), "Build #10180924-x86_64 Linux");
  EXPECT_EQ(f.form->StatusPanels[0]->width(), 275);
  // Ctrl+O belongs to the File menu's action; the Data area's row shows it all the same.
  EXPECT_EQ(f.form->Action("DataOpenAFileAction")->shortcut(), QKeySequence("Ctrl+O"));
  // Qt treats a key sequence held by two enabled actions of one window as ambiguous and triggers
  // neither, so just one of the two open actions may own Ctrl+O.
  EXPECT_TRUE(f.form->Action("OpenFileAction")->shortcut().isEmpty());
  EXPECT_EQ(f.form->DropDown("DataPopupMenu")->Items(0)->ShortcutText(), "Ctrl+O");
  // The help context is a dynamic property. An action that was never given one yields an invalid
  // QVariant, which toInt turns into 0, so a forgotten context fails here.
  EXPECT_EQ(f.form->Action("CloseDataAction")->property("helpContext").toInt(), 3004);
  EXPECT_EQ(f.form->Action("OpenFileAction")->property("helpContext").toInt(), 3065);
  EXPECT_EQ(f.form->Menu("DataPopupMenu")->property("helpContext").toInt(), 3009);
}

TEST(OrvaFormFrame, HiddenTilesLeaveNoGapsAndTheEndCapReachesTheEdge) {
  OrvaFormFixture f;
  f.Show();
  // These tiles are hidden directly, not through the toolbar-choice menu, so the layout has to be
  // asked for by hand afterwards.
  for (auto area : {TOrvaForm::maData, TOrvaForm::maRates, TOrvaForm::maClocks})
    f.form->MenuAreaImages[area]->hide();
  f.form->LayoutTopToolbar();
  int x = 0;
  // Walks the tiles in array order, which must also be their order from left to right. A hidden
  // tile adds nothing to x, so the next visible one has to start where the hidden one would have.
  for (TPictureButton* img : f.form->MenuAreaImages) {
    if (img->isHidden()) continue;
    EXPECT_EQ(img->x(), x) << img->objectName().toStdString();
    x += img->width() - 1;
  }
  // Two tiles are 78 wide and seven are 72: 78 + 504 + 78 = 660, less one pixel for each of the
  // nine, gives 651. The end cap overlaps the last tile in the same way, hence nine and not eight.
  EXPECT_EQ(x, 78 + 72 * 7 + 78 - 9);  // nine tiles, each overlapping the next by one pixel
  EXPECT_EQ(f.form->EndCap->x(), x);
  // The cap takes up the rest of the toolbar and stops two pixels short of its right edge, so its
  // width depends on how many tiles are visible.
  EXPECT_EQ(f.form->EndCap->x() + f.form->EndCap->width(), f.form->TopToolbar->width() - 2);
  // Unchecking Clocks in the toolbar-choice menu hides it and closes the gap.
  f.form->MenuAreaImages[TOrvaForm::maRates]->show();
  f.form->LayoutTopToolbar();
  // A 72 pixel tile overlapped by one leaves 71 pixels to its neighbour's left edge: with Rates at
  // 500, the next visible tile starts at 571.
  const int ratesRight = f.form->MenuAreaImages[TOrvaForm::maRates]->x() + 71;
  f.form->Action("ClocksToolMenuItem")->trigger();
  EXPECT_TRUE(f.form->MenuAreaImages[TOrvaForm::maClocks]->isHidden());
  EXPECT_EQ(f.form->MenuAreaImages[TOrvaForm::maDiagnose]->x(), ratesRight);
}

TEST(OrvaFormFrame, TilesOpenTheirDropDownsAndAResizeClosesThem) {
  OrvaFormFixture f;
  // The window has to be on screen and settled before the clicks, since a late move or resize from
  // the first show would close the drop-down just opened.
  f.Show();
  TZk5PopupMenu* phylogeny = f.form->DropDown("PhylogenyPopupMenu");
  TPictureButton* tile = f.form->MenuAreaImages[TOrvaForm::maPhylogeny];
  QTest::mouseClick(tile, Qt::LeftButton);
  ASSERT_TRUE(phylogeny->isVisible());
  // The two coordinates have different sources: x is the tile's left edge mapped into the form,
  // while y comes from the form and is the same for each tile. The sum is then mapped to the
  // screen, where a popup is placed.
  EXPECT_EQ(phylogeny->pos(), f.form->mapToGlobal(QPoint(tile->mapTo(f.form.get(), QPoint(0, 0)).x(),
                                                          f.form->GetMenuDropDownTop() + 2)));
  // Opening one area closes the other, so the two drop-downs are never left open together.
  QTest::mouseClick(f.form->MenuAreaImages[TOrvaForm::maRates], Qt::LeftButton);
  EXPECT_FALSE(phylogeny->isVisible());
  EXPECT_TRUE(f.form->DropDown("RatesPopupMenu")->isVisible());
  QTest::mouseClick(f.form->MenuAreaImages[TOrvaForm::maRates], Qt::LeftButton);  // a second click closes
  EXPECT_FALSE(f.form->DropDown("RatesPopupMenu")->isVisible());
  // Opened again so that the resize has something to close.
  QTest::mouseClick(tile, Qt::LeftButton);
  // The size must differ from the one set by Show, as an unchanged size sends no resize event. No
  // events are processed before the check, so the menu has to close within the resize call itself.
  f.form->resize(900, 500);
  EXPECT_FALSE(phylogeny->isVisible());
  // The bevel follows the right edge: at a width of 900 it sits at x = 898.
  EXPECT_EQ(f.form->RightBevel->x(), f.form->width() - 2);
}

TEST(OrvaFormFrame, InPrototypeModeAlignOffersTheAlignersAndDataRefuses) {
  OrvaFormFixture f;
  f.Show();
  // The flag is a global set after the form was built, so the tiles must read it at the time of
  // the click. The fixture's destructor sets it back for the tests that follow.
  IsPrototyper = true;
  QTest::mouseClick(f.form->MenuAreaImages[TOrvaForm::maAlign], Qt::LeftButton);
  EXPECT_TRUE(f.form->DropDown("AlignProtoPopupMenu")->isVisible());
  EXPECT_FALSE(f.form->DropDown("AlignPopupMenu")->isVisible());
  QTest::mouseClick(f.form->MenuAreaImages[TOrvaForm::maData], Qt::LeftButton);
  QTest::mouseClick(f.form->MenuAreaImages[TOrvaForm::maDiagnose], Qt::LeftButton);
  // Exactly two messages: the Align click opened a menu without a dialog, and the two refusals are
  // recorded in click order. The assertion also guards the indexes below.
  ASSERT_EQ(f.dialogs.Shown.size(), 2u);
  EXPECT_EQ(f.dialogs.Shown[0].Text,
            "Data menu not available in PROTOTYPE mode. To unlock this feature, click the ANALYZE button");
  EXPECT_EQ(f.dialogs.Shown[1].Text,
            "Mutation Diagnosis utility is not available in PROTOTYPE mode. Click the ANALYZE button to unlock this "
            "feature");
  // Covers the aligner menu from the first click too: a refused tile still closes what was open.
  for (const auto& dd : f.form->DropDowns()) EXPECT_FALSE(dd->isVisible());
}

TEST(OrvaFormFrame, ColoursOfRowsAndTheActiveHeader) {
  OrvaFormFixture f;
  f.Show();
  TZk5PopupMenu* dd = f.form->DropDown("DistancePopupMenu");
  dd->Popup(0, 0);
  const QImage rows = dd->grab().toImage();
  // Samples the last pixel column at mid-height of the row, away from the caption, so the
  // background is read and not a letter.
  EXPECT_EQ(rows.pixelColor(dd->width() - 1, dd->RowRect(1).center().y()), QColor("#F7F8F8"));
  TZk5MainMenu* bar = f.form->MainMenuBar();
  // Hovering is enough to make the second header active, with no click. The point (2, 3) inside a
  // column lies near its corner, clear of the caption.
  QTest::mouseMove(bar, QPoint(bar->ColumnLeft(1) + 2, 3));
  const QImage header = bar->grab().toImage();
  EXPECT_EQ(header.pixelColor(bar->ColumnLeft(1) + 2, 3), QColor("#C74136"));
  EXPECT_EQ(header.pixelColor(bar->ColumnLeft(0) + 2, 3), QColor("#F7F8F8"));
  // This menu doesn't belong to the form, which shows that the colours can be given to a popup
  // created elsewhere. Its active font colour is the background colour of the active header.
  TZk5PopupMenu other;
  f.form->ApplyPopupMenuColors(&other);
  EXPECT_EQ(other.BgColor(), QColor("#F7F8F8"));
  EXPECT_EQ(other.ActiveFontColor(), QColor("#C74136"));
}

TEST(OrvaFormFrame, F1AsksTheHelpForTheFocusedControlsContext) {
  OrvaFormFixture f;
  f.Show();
  f.form->FormHelp(3031);
  // 3004 is the context that CloseDataAction carries, so this ties the command to its page.
  f.form->FormHelp(3004);
  ASSERT_EQ(f.help.Pages.size(), 2u);
  EXPECT_EQ(f.help.Pages[0], "Neighbor_Joining_Construct_Phylogeny.htm");
  EXPECT_EQ(f.help.Pages[1], "Close_Data.htm");
  // F1 walks up from the focused control to the first help context, the window's 3000 at last.
  f.form->OnHelpKey();
  // The expected page is looked up through the same mapping, so the test depends on the context
  // number and not on the page's file name.
  EXPECT_EQ(f.help.Pages.back(), MapHelpContextToPage(3000));
  f.form->PublicationsLink->setProperty("helpContext", 3031);
  f.form->PublicationsLink->setFocusPolicy(Qt::StrongFocus);
  f.form->activateWindow();
  f.form->PublicationsLink->setFocus();
  // The window system decides whether and when a window becomes active, and focusWidget reports a
  // widget only once the focus has arrived. The check runs only in that case.
  if (QApplication::focusWidget() == f.form->PublicationsLink) {
    f.form->OnHelpKey();
    EXPECT_EQ(f.help.Pages.back(), "Neighbor_Joining_Construct_Phylogeny.htm");
  }
}

TEST(OrvaFormFrame, CitationPage) {
  const std::string html = TOrvaForm::GetCitationHtml();
  // rfind with position 0 can match only at the very start, so a result of 0 means "starts with";
  // otherwise it returns npos.
  EXPECT_EQ(html.rfind("<html><head><style type=\"text/css\">body { font-family: Arial, Helvetica, sans-serif; "
                       "color:#333333;background-color: #FFFFFF;font-size: 14px; margin: 2px 0px 2px 0px; }</style>"
                       "</head><body><h4>Citing ORVA in Publications</h4>",
                       0),
            0u);
  EXPECT_NE(html.find("<li>When referring to ORVA in the main text of your publication, you may choose a format "
                      "such as:</br><blockquote>"),
            std::string::npos);
  EXPECT_NE(html.find("<i>ORVA Technical Reports</i> <b>10</b>"), std::string::npos);
  // The markup is compared character for character, including its order of closing tags, so
  // reformatting the HTML in GetCitationHtml means changing these strings too.
  EXPECT_NE(html.find("</blockquote></li></p></ul><p>Publication PDF available at: <b><a href=\""
                      "https://www.orva-workbench.org/citations\">https://www.orva-workbench.org</a></b></blockquote>"
                      "</p></body></html>"),
            std::string::npos);
}

// Makes no comparison of its own; it takes pictures of the window, one drop-down and the menu bar
// in turn.
TEST(OrvaFormFrame, Screenshots) {
  OrvaFormFixture f;
  f.Show();
  SaveScreenshot(f.form.get(), "main_window_analyse");
  QTest::mouseClick(f.form->MenuAreaImages[TOrvaForm::maPhylogeny], Qt::LeftButton);
  SaveScreenshot(f.form->DropDown("PhylogenyPopupMenu"), "main_window_phylogeny_dropdown");
  // Closes the Phylogeny drop-down before the menu bar has its turn.
  f.form->HideMenuDropDowns();
  TZk5MainMenu* bar = f.form->MainMenuBar();
  // The accelerator marks are switched on for this one picture and off again after it.
  bar->SetShowAccelerators(true);
  SaveScreenshot(bar, "main_window_menu_bar_accelerators");
  bar->SetShowAccelerators(false);
}

}  // namespace
}  // namespace orva::testing
