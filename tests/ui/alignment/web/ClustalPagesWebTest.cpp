// ClustalW's three option pages in the real options dialog (Qt WebEngine, offscreen): the preset
// script of the window's settings fills each page, a value changed in the page and the preset
// ones come back through the reply to the aligner's settings as each page's index map says, and
// the run then aligns the block.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWebEnginePage>
#include <functional>

#include "analysis/options/MAnalysisOptionsFile.h"
#include "core/IHtmlOptionsDialog.h"
#include "core/MPageArchives.h"
#include "engines/alignment/MClustalW.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScopedTempProfile.h"
#include "tests/core/ScratchFolder.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "tests/ui/results/BrowserTestHelpers.h"
#include "ui/alignment/MAlignEditMainForm.h"
#include "ui/alignment/MAlignGrid.h"
#include "ui/results/THtmlOptionsDialog.h"
#include "ui/results/TOrvaWebPage.h"

namespace orva {
namespace {

using testing::RunEventsUntil;
using testing::RunScript;

// Row b lacks the GGC codon, so it has 21 bases against 24 in the others. The equal lengths
// checked after the run therefore have to come from the alignment.
const char* const kCodingRows =
    ">a\nATGGCTGGCAAATTTGGGCCCTAA\n>b\nATGGCTAAATTTGGGCCCTAA\n>c\nATGGCAGGCAAGTTCGGGCCCTAA\n";
// Row b is again shorter, 11 residues against 13.
const char* const kProteinRows = ">a\nMKVLAAGIVGLLW\n>b\nMKVLSAGIVGW\n>c\nMKILAAGLVGLLW\n";

// One pass through the dialog. Preset runs on the settings before the command is triggered, Edit
// is script run in the loaded page, and Check reads the same settings once the run has ended.
struct TPageCase {
  const char* Name;
  const char* Action;
  const char* Rows;
  // mrYes goes with the nucleotide rows and mrNo with the protein rows.
  int DataType;                                      // the data-type question's answer
  std::function<void(TCustomClustalW&)> Preset;      // settings before the page opens
  QString Edit;                                      // a change made in the page
  std::function<void(const TCustomClustalW&)> Check;  // the settings after the reply
};

// Each case opens its own file in the same window, presets the settings, triggers the command,
// edits one field in the page and submits it. Check then has to find both the preset values, which
// went through the page and back, and the edited one.
TEST(ClustalPages, PresetFillsEachPageAndTheReplyReachesTheSettings) {
  testing::ScopedTempProfile profile;
  ASSERT_TRUE(CheckPageArchive(kWebDialogArchive));
  testing::FakeUserDialogs dialogs;
  testing::ScratchFolder scratch;
  THtmlOptionsDialog dialog;
  IHtmlOptionsDialog* previous = SetHtmlOptionsDialog(&dialog);
  const std::vector<TPageCase> cases = {
      {"dna", "ActionClustalAlign", kCodingRows, mrYes,
       [](TCustomClustalW& c) {
         c.DNAPWGapOpeningPenalty = 11.5;
         c.DNAMatrix = clustalw;
         c.TransitionWeight = 0.25;
         c.DelayDivergentCutoff = 40;
       },
       "$('#clustalw_dna_multiple_gap_extension_penalty').val('3.33');",
       [](const TCustomClustalW& c) {
         // The number at the end of each line is the value's position in this page's reply.
         // Positions differ between pages: DelayDivergentCutoff is 7 here but 11 on the codon
         // page, and 5 is TransitionWeight here but ResidueSpecificPenalties there.
         EXPECT_DOUBLE_EQ(c.DNAPWGapOpeningPenalty, 11.5);  // 0
         EXPECT_DOUBLE_EQ(c.DNAPWGapExtensionPenalty, 6.66);  // 1, the default
         EXPECT_DOUBLE_EQ(c.DNAMAGapExtensionPenalty, 3.33);  // 3, changed in the page
         EXPECT_EQ(c.DNAMatrix, clustalw);                    // 4
         EXPECT_DOUBLE_EQ(c.TransitionWeight, 0.25);          // 5
         EXPECT_EQ(c.DelayDivergentCutoff, 40);               // 7
         EXPECT_TRUE(c.ResetGaps);                            // 8: predefined gaps not kept
       }},
      {"protein", "ActionClustalAlign", kProteinRows, mrNo,
       [](TCustomClustalW& c) {
         c.ProteinMatrix = pam;
         c.ProteinPWGapOpeningPenalty = 9.0;
         c.GapSeparationDistance = 6;
         c.EndGapSeparation = true;
       },
       "$('#clustalw_protein_hydrophilic_penalties').val('OFF');",
       [](const TCustomClustalW& c) {
         EXPECT_EQ(c.ProteinMatrix, pam);                        // 4
         EXPECT_DOUBLE_EQ(c.ProteinPWGapOpeningPenalty, 9.0);    // 0
         EXPECT_EQ(c.GapSeparationDistance, 6);                  // 7
         EXPECT_TRUE(c.EndGapSeparation);                        // 12
         EXPECT_FALSE(c.HydrophilicPenalties);                   // 6, changed in the page
       }},
      {"codons", "ActionClustalAlignCodons", kCodingRows, mrYes,
       [](TCustomClustalW& c) {
         c.ProteinMatrix = gonnet;
         c.ProteinMAGapOpeningPenalty = 12.0;
         c.DelayDivergentCutoff = 35;
       },
       "$('#clustalw_codons_residue_specific_pentalties').val('OFF');",
       [](const TCustomClustalW& c) {
         EXPECT_EQ(c.ProteinMatrix, gonnet);                     // 4
         EXPECT_DOUBLE_EQ(c.ProteinMAGapOpeningPenalty, 12.0);   // 2
         EXPECT_EQ(c.DelayDivergentCutoff, 35);                  // 11
         EXPECT_FALSE(c.ResidueSpecificPenalties);               // 5, changed in the page
       }},
  };
  // Set before the window is made, so that a data-type question asked at that point already has an
  // answer; the loop then sets each case's own.
  TAlignmentDataTypeDlg::SetScriptedAnswer(mrYes);
  TAlignEditMainForm* w = GetAlignmentExplorer(true);
  for (const TPageCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TAlignmentDataTypeDlg::SetScriptedAnswer(c.DataType);
    // The previous pass left an aligned block in this grid, so its modified mark is taken off
    // before the next file is opened.
    w->DnaGrid().SetModified(false);
    // The file has to open in the window already held, since the grid, the settings and the action
    // below are all reached through w.
    ASSERT_EQ(OpenFileInAlignmentExplorer(scratch.Write(std::string(c.Name) + ".fas", c.Rows)), w);
    w->DnaGrid().SelectAll();
    // A reference to the window's own settings, not a copy: Preset changes what the page is filled
    // from, and Check later sees what the reply wrote.
    TCustomClustalW& settings = w->ClustalWSettings();
    c.Preset(settings);
    // Set after the file is opened and before the command runs, because the codon page is expected
    // to show the grid's code table.
    if (std::string(c.Name) == "codons") w->DnaGrid().SetCodeTable("Vertebrate Mitochondrial", CodeTableByName("Vertebrate Mitochondrial"));
    bool loaded = false;
    // Listening starts before the command is triggered, so the load signal cannot be missed.
    auto conn = QObject::connect(dialog.Page, &QWebEnginePage::loadFinished, [&](bool) { loaded = true; });
    w->Action(c.Action)->trigger();
    ASSERT_TRUE(RunEventsUntil([&] { return loaded; }));
    QObject::disconnect(conn);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "ClustalW Options");
    // The edits and the reads below are jQuery calls, so the test also polls until $ is a function
    // instead of relying on the load signal alone.
    ASSERT_TRUE(RunEventsUntil([&] { return RunScript(*dialog.Page, "typeof $ === 'function'").toBool(); }));
    if (std::string(c.Name) == "codons") {
      // The chosen code is held in two places, the element's result attribute and its selected
      // value, and both have to match the grid's table.
      EXPECT_EQ(RunScript(*dialog.Page, "$('#select_genetic_code').attr('result')").toString(), "Vertebrate Mitochondrial");
      // The chooser shows the preset code.
      EXPECT_EQ(RunScript(*dialog.Page, "$('#select_genetic_code').val()").toString(), "Vertebrate Mitochondrial");
    }
    // Only one field is touched, so the other values in Check show that the presets came through
    // unchanged.
    RunScript(*dialog.Page, c.Edit);
    testing::SavePageScreenshot(&dialog, QString("clustalw_page_%1").arg(c.Name));
    dialog.OkButtonImgClick();
    // The settings and rows are read only once no alignment is running and the window is enabled
    // again; the wait is limited to 30 seconds.
    ASSERT_TRUE(RunEventsUntil([&] { return !w->Aligning() && w->isEnabled(); }, 30000));
    c.Check(settings);
    EXPECT_TRUE(dialogs.Shown.empty()) << (dialogs.Shown.empty() ? "" : dialogs.Shown[0].Text);
    // The run aligned the block: rows of one length.
    for (int i = 1; i < w->DnaGrid().NoOfSeqs(); ++i)
      EXPECT_EQ(w->DnaGrid().Sequence(i)->SeqData().size(), w->DnaGrid().Sequence(0)->SeqData().size()) << i;
    if (std::string(c.Name) == "codons") {
      // The codon run must leave the grid's code table as it was set before.
      EXPECT_EQ(w->DnaGrid().CodeTableName(), "Vertebrate Mitochondrial");
    }
  }
  w->DnaGrid().SetModified(false);
  w->close();
  // Pending deferred deletions run here, before the local dialog is replaced and destroyed.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  SetHtmlOptionsDialog(previous);
  TAlignmentDataTypeDlg::SetScriptedAnswer(mrNone);
}

}  // namespace
}  // namespace orva
