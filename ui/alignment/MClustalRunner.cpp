/*
 * Takes one ClustalW alignment of the grid's selected block from the options page to the
 * written-back result. Start only opens the page; the reply arrives later in OptionsReply, which
 * stores the values in the settings and calls Run. Run hands the rows to the aligner, whose
 * completion callback writes the block back and calls Done. FGrid, FCodons and FPage are set in
 * Start and used by all later steps, so the grid must outlive the run.
 */
#include "ui/alignment/MClustalRunner.h"

#include <algorithm>

#include "analysis/options/MAnalysisOptionsFile.h"
#include "core/EOrvaError.h"
#include "core/IFileDialogs.h"
#include "core/IHtmlOptionsDialog.h"
#include "core/IUserDialogs.h"
#include "data/MD_Sequences.h"
#include "dispatch/MCodonAlign.h"
#include "engines/alignment/MClustalW.h"
#include "ui/alignment/MAlignGrid.h"
#include "ui/alignment/MAlignSession.h"

namespace orva {

TClustalAlignmentRunner::TClustalAlignmentRunner() : FClustal(std::make_unique<TClustalW>()) {}

TClustalAlignmentRunner::~TClustalAlignmentRunner() {
  if (FPageOpen) {  // the page must not call back into a runner that is gone
    HtmlOptionsDialog().SetOnDialogClosed(nullptr);
    HtmlOptionsDialog().Reset();
    HtmlOptionsDialog().HideDialog();
  }
  // The completion callback captures this, so it is detached before the cancel; the wait then
  // keeps the aligner from being destroyed under its running thread.
  if (FClustal && FClustal->Running()) {
    FClustal->OnAlignmentDone = nullptr;
    Cancel();
    FClustal->WaitForDone();
  }
}

void TClustalAlignmentRunner::Cancel() {
  if (FClustal && FClustal->Thread()) FClustal->Thread()->Terminate();
}

// True means that the page is open, not that an alignment has begun. A call during a run is
// refused before any field changes, so the running job keeps its grid and mode.
bool TClustalAlignmentRunner::Start(TAlignGrid& grid, bool codons) {
  if (FClustal->Running()) return false;
  FGrid = &grid;
  FCodons = codons && grid.IsDNA();
  FPage = ClustalPageFor(grid.IsDNA(), FCodons);
  // Without UseSettings the page edits the aligner's own settings directly, which is why Run
  // copies settings only when FSettings is set.
  TCustomClustalW& settings = FSettings ? *FSettings : *FClustal;
  try {
    IHtmlOptionsDialog& dialog = HtmlOptionsDialog();
    dialog.Reset();
    dialog.SetOnDialogClosed([this] {
      FPageOpen = false;
      Done(false);
    });
    dialog.LoadOptionsDialog(ClustalOptionsPage(FPage, settings, grid.CodeTableName()),
                             [this](const TProcessMessage& reply) {
                               std::vector<std::string> values;
                               for (std::size_t i = 0; i < reply.Count(); ++i) values.push_back(reply.GetString(i));
                               OptionsReply(values);
                             });
    FPageOpen = true;
    return true;
  } catch (const std::exception& e) {
    MessageDlg(std::string("Oh no! An error has occurred: ") + e.what(), mtError, {mbOK});
    return false;
  }
}

void TClustalAlignmentRunner::OptionsReply(const std::vector<std::string>& values) {
  FPageOpen = false;
  IHtmlOptionsDialog& dialog = HtmlOptionsDialog();
  dialog.HideDialog();
  // From here on the outcome comes from Run or the branches below; a handler left in place could
  // report a second, failed end.
  dialog.SetOnDialogClosed(nullptr);
  TCustomClustalW& settings = FSettings ? *FSettings : *FClustal;
  try {
    std::string code = FGrid->CodeTableName();
    const bool guideTree = ApplyClustalReply(FPage, values, settings, code);
    if (guideTree) {
      if (MessageDlg("Would you like to specify the guide tree now?", mtConfirmation, {mbOK, mbCancel}) != mrOk) {
        Done(false);
        return;
      }
      TFileDialogRequest request;
      request.Title = "Open Guide Tree";
      request.FileName = settings.GuideTreeFile;
      request.Filter = "Newick Trees|*.nwk;*.tre;*.tree;*.newick|All Files|*.*";
      std::string chosen;
      if (PromptOpenFile(request, chosen)) settings.GuideTreeFile = chosen;
    }
    // Kept apart from settings.GuideTreeFile, so a path remembered from an earlier run is not used
    // when this reply asks for no guide tree.
    FGuideTreeFile = guideTree ? settings.GuideTreeFile : std::string();
    // This has to come before Run, which translates with the grid's table. An unchanged name
    // leaves the grid untouched.
    if (FPage == cpCodons && !code.empty() && code != FGrid->CodeTableName()) FGrid->SetCodeTable(code, CodeTableByName(code));
    Run();
  } catch (const std::exception& e) {
    MessageDlg(std::string("Oh no! An error has occurred: ") + e.what(), mtError, {mbOK});
    Done(false);
  }
}

void TClustalAlignmentRunner::Run() {
  if (FSettings) ApplyClustalWSessionSettings(ClustalWSessionSettingsOf(*FSettings), *FClustal);
  // Set after the settings are copied, so the choice made for this run wins.
  FClustal->GuideTreeFile = FGuideTreeFile;
  TSequenceList block;
  FGrid->GetSelectedSequences(block);
  TStringList rows, names;
  for (int i = 0; i < block.Count(); ++i) {
    rows.push_back(block.Items(i)->SeqData());
    names.push_back(block.Items(i)->SeqName);
  }
  if (rows.size() < 2) {
    Done(false);
    return;
  }
  FBases.clear();
  if (FCodons) {
    // Without Keep Predefined Gaps the bases are aligned afresh; with it, gaps of whole codons
    // stay as gaps of the translations.
    const bool keepGaps = !FClustal->ResetGaps;
    const std::string table = CodeTableByName(FGrid->CodeTableName());
    // Both branches leave translations in rows and the matching bases in FBases, from which the
    // completion callback rebuilds the codons.
    if (keepGaps) {
      rows = TranslateGappedCodons(rows, table, FBases);
    } else {
      FBases = RemoveGapsForCodonAlignment(rows);
      rows = TranslateForCodonAlignment(FBases, table);
    }
    for (std::size_t i = 0; i < FBases.size(); ++i)
      if (FBases[i].empty())
        throw EOrvaError("Could not remove gaps.  Sequence #" + std::to_string(i + 1) + " contains only gaps.");
    int row = 0, codon = 0;
    if (CheckStopCodons(rows, row, codon) &&
        MessageDlg("Stop Codon(s) are found in the translated sequences. Please select a correct Genetic Code or coding "
                   "frame.",
                   mtWarning, {mbAbort, mbIgnore}) != mrIgnore) {
      // The cursor counts bases: gap codons before the stop are not codons of the sequence.
      const std::string& p = rows[static_cast<std::size_t>(row)];
      // For p = "M-K*" the stop is at index 3 with one gap before it, so the cursor goes to 3 * (3
      // - 1) = 6, the number of bases ahead of the stop.
      const int gapCodons = static_cast<int>(std::count(p.begin(), p.begin() + codon, '-'));
      MoveCursorToBlockResidue(*FGrid, row, 3 * (codon - gapCodons));
      Done(false);
      return;
    }
  }
  // Translated codons are aligned as protein although the grid holds DNA.
  FClustal->IsDNA = FGrid->IsDNA() && !FCodons;
  FClustal->SetSequences(rows);
  FClustal->SetSeqNames(names);
  // OptionsReply's handler may be long gone when this runs, so it catches its own exceptions and
  // uses members instead of Run's locals.
  FClustal->OnAlignmentDone = [this](TClustalWThread&) {
    try {
      if (!FClustal->AlignmentSucceeded) {
        Done(false);
        return;
      }
      TStringList aligned = FClustal->Sequences;
      if (FCodons) aligned = UntranslateAfterAlignment(aligned, FBases);
      FGrid->ReplaceBlock(aligned);
      Done(true);
    } catch (const std::exception& e) {
      MessageDlg(std::string("Oh no! An error occurred: ") + e.what(), mtError, {mbOK});
      Done(false);
    }
  };
  FClustal->Align();
}

void TClustalAlignmentRunner::Done(bool success) {
  if (OnDone) OnDone(success);
}

}  // namespace orva
