/*
 * Runs one MUSCLE alignment of the grid's selected block through the external program. Start does
 * all the preparation: it shows the options, collects the rows, translates them for a codon run,
 * writes the input file and starts the link thread. ThreadDone, called when that thread ends,
 * judges the outcome, reads the output file and writes the block back. FRows, FNames and FBases
 * must stay as Start left them until then, since the result is matched against them. The progress
 * window's stop flag carries a cancel to the run.
 */
#include "ui/alignment/MMuscleRunner.h"

#include <algorithm>

#include "analysis/options/MAnalysisOptionsFile.h"
#include "analysis/options/MApplinkOptions.h"
#include "analysis/options/MExternalTool.h"
#include "core/EOrvaError.h"
#include "core/IMainThread.h"
#include "core/IUserDialogs.h"
#include "core/MPrivateFolder.h"
#include "core/MRuntimeProgress.h"
#include "data/MD_Sequences.h"
#include "dispatch/MAppLinkThread.h"
#include "dispatch/MCodonAlign.h"
#include "dispatch/MMuscleAlign.h"
#include "ui/alignment/MAlignGrid.h"
#include "ui/options/TAppOptions.h"

namespace orva {

namespace {

// A static inside the function is built on first use, and the reference lets the setter below
// replace its content.
TAppOptionsDialogFactory& DialogFactory() {
  static TAppOptionsDialogFactory factory;
  return factory;
}

// A factory that answers null falls through to the default window, so callers need no null check.
std::unique_ptr<IAppOptionsDialog> NewOptionsDialog() {
  if (DialogFactory())
    if (auto d = DialogFactory()()) return d;
  return std::make_unique<TAppOptions>();
}

// The gaps among the first Count characters of Row.
int GapsBefore(const std::string& row, int count) {
  // The minimum keeps the range inside a row shorter than count. For "A-C-G" and 4 the answer is
  // 2.
  return static_cast<int>(std::count(row.begin(), row.begin() + std::min<std::size_t>(row.size(), count), '-'));
}

constexpr const char* kStopCodonQuestion =
    "Stop Codon(s) are found in the translated sequences. Please select a correct Genetic Code or coding frame.";

}  // namespace

// The previous factory is handed back so that a caller can put it in place again afterwards.
TAppOptionsDialogFactory SetMuscleOptionsDialogFactory(TAppOptionsDialogFactory factory) {
  TAppOptionsDialogFactory previous = std::move(DialogFactory());
  DialogFactory() = std::move(factory);
  return previous;
}

std::string MuscleStatusMessage(int status) {
  switch (status) {
    case 1: return "Error-Alignment Failed: MUSCLE application did not produce any output!";
    case 2:
    case 7:
    case 9: return "Error-Alignment Failed: An error has occurred during the Alignment Process.";
    case 3: return "Error-Alignment Failed: MUSCLE Log file did not end properly, suggesting an unhandled exception.";
    case 4:
      return "Error-Alignment Failed: Computer reported lack of enough memory (RAM). Try freeing up memory by closing "
             "other programs and starting over.";
    case 5:
      return "Alignment failed. MUSCLE needs more memory than you specified. You can try to re-run the analysis and "
             "specify a higher value for max memory (MB)";
    case 6: return "Error-Alignment Failed: No MUSCLE alignment log file was found.";
    case 8: return "Error-Alignment Failed: MUSCLE has encountered a Fatal Exception.";
    default: return "";
  }
}

TMuscleAlignmentRunner::TMuscleAlignmentRunner() = default;

// The stop flag goes up before the wait, which would otherwise last until MUSCLE finished by
// itself. The thread works with the link and the progress window, so it has to end before they are
// destroyed.
TMuscleAlignmentRunner::~TMuscleAlignmentRunner() {
  if (FProgress) FProgress->SetStopExecution(true);
  FThread.reset();  // waits for the run's end
}

// Only asks for the stop; the end of the run is still reported through ThreadDone.
void TMuscleAlignmentRunner::Cancel() {
  if (FProgress) FProgress->SetStopExecution(true);
}

bool TMuscleAlignmentRunner::Start(TAlignGrid& grid, bool codons) {
  if (FThread && !FThread->Finished()) return false;
  // The thread is released before the link and the progress window it was connected to.
  FThread.reset();
  FLink.reset();
  FProgress.reset();
  if (FindExecutable(kMuscleExecutable).empty()) {
    MessageDlg("ORVA installation appears to be corrupted; critical MUSCLE files are missing. Please reinstall ORVA.",
               mtError, {mbOK});
    return false;
  }
  try {
    FGrid = &grid;
    FCodons = codons && grid.IsDNA();
    // Codon mode is tested first because a codon run is also on a DNA grid and would otherwise
    // count as plain nucleotides.
    const TSnTokenCode type = FCodons ? snCodingDna : grid.IsDNA() ? snNucleotide : snProtein;
    // The options of the data type.
    std::vector<std::string> options;
    std::string codeName;
    {
      // The manager refers to the dialog, so it is declared after it and destroyed before it. Only
      // the arguments and the genetic code's name leave this block.
      std::unique_ptr<IAppOptionsDialog> dialog = NewOptionsDialog();
      TApplinkOptionsManager manager(*dialog);
      manager.DataType = type;
      if (manager.ShowOptions(atMuscle) != mrOk) return false;
      options = manager.Options().GetMuscleArgs();
      if (const TAnalysisSetting* code = manager.Options().Find("Genetic Code")) codeName = code->GetDisplayValue();
    }
    // The selected block.
    TSequenceList block;
    grid.GetSelectedSequences(block);
    FRows.clear();
    FNames.clear();
    FBases.clear();
    for (int i = 0; i < block.Count(); ++i) {
      FRows.push_back(block.Items(i)->SeqData());
      FNames.push_back(block.Items(i)->SeqName);
    }
    // Prototype mode reviews the options without data: nothing to align.
    if (FRows.size() < 2) return false;
    if (FCodons) {
      if (codeName.empty()) throw EOrvaError("Missing genetic code table");
      FBases = RemoveGapsForCodonAlignment(FRows);
      for (std::size_t i = 0; i < FBases.size(); ++i)
        if (FBases[i].empty())
          throw EOrvaError("Could not remove gaps.  Sequence #" + std::to_string(i + 1) + " contains only gaps.");
      // From here FRows holds amino acids and FBases the gap-free bases; the result is read
      // against the first and turned back into codons with the second.
      FRows = TranslateForCodonAlignment(FBases, CodeTableByName(codeName));
    }
    if (FCodons || !grid.IsDNA()) {
      int row = 0, codon = 0;
      if (CheckStopCodons(FRows, row, codon) && MessageDlg(kStopCodonQuestion, mtWarning, {mbAbort, mbIgnore}) != mrIgnore) {
        // Codons were translated without their gaps; protein rows keep theirs.
        if (FCodons) MoveCursorToBlockResidue(grid, row, 3 * codon);
        else MoveCursorToBlockResidue(grid, row, codon - GapsBefore(FRows[static_cast<std::size_t>(row)], codon));
        return false;
      }
    }
    FLink = std::make_unique<TMuscleLink>();
    // The link is told that the data are DNA and, separately, that they go by codons. The input
    // writer gets false for a codon run, because the rows in the file are then amino acids.
    FLink->SetIsDNA(grid.IsDNA());
    FLink->IscDNA = FCodons;
    FLink->SetOptionArgs(options);
    WriteMuscleInput(FLink->InputFile, FRows, grid.IsDNA() && !FCodons, false);

    FProgress = std::make_unique<TRuntimeProgress>();
    FProgress->SetCaption("MUSCLE Alignment");
    FProgress->SetHasCmdLineOutput(true);
    FThread = std::make_unique<TMuscleLinkThread>();
    FThread->Link = FLink.get();
    FThread->ConnectProgress(*FProgress);
    // Set before Start, since a short run could otherwise end with nobody to pick up its result.
    FThread->OnTerminate = [this](TORVAThread&) { ThreadDone(); };
    FProgress->SetMarqueeInterval(3000);
    FProgress->SetMarqueeMode(true);
    FProgress->Show();
    FThread->Start();
    return true;
  } catch (const std::exception& e) {
    MessageDlg(std::string("Oh no! An error occurred when doing MUSCLE sequence alignment: ") + e.what(), mtError, {mbOK});
    FThread.reset();
    FLink.reset();
    FProgress.reset();
    return false;
  }
}

void TMuscleAlignmentRunner::ThreadDone() {
  bool success = false;
  try {
    // The order of these tests matters: errors come before an abort, and the output file is read
    // only when the status is 0 as well. The thread's own error is preferred over the link's.
    if (!FThread->Success || !FLink->Errors.empty()) {
      const std::string why = !FThread->Errors.empty() ? FThread->Errors.front() : FLink->Errors.front();
      MessageDlg("Oh no! The alignment procedure exited abnormally: " + why, mtError, {mbOK});
    } else if (FLink->Aborted) {
      // stopped by the user: the block stays as it was
    } else if (FLink->ResultStatus != 0) {
      if (const std::string m = MuscleStatusMessage(FLink->ResultStatus); !m.empty()) MessageDlg(m, mtError, {mbOK});
    } else {
      FProgress->UpdateRunStatusInfo("Status", "Reading in MUSCLE Results...");
      FProgress->SetPercentDone(10);
      std::vector<int> missing;
      // The rows as they were sent are the reference for the output; missing receives the indexes
      // of those MUSCLE did not return, which also index FNames.
      TStringList aligned = ReadMuscleResult(FLink->OutputFile, FRows, &missing);
      if (FCodons) aligned = UntranslateAfterAlignment(aligned, FBases);
      if (!missing.empty()) {
        std::string message =
            "Warning: The number of taxa which MUSCLE returned differs from the number of selected taxa in ORVA.\n\r"
            "This can be happen if for example one sequence was completely empty, or MUSCLE eliminated it for some "
            "reason.";
        for (int m : missing)
          message = "The selection for sequence named '" + FNames[static_cast<std::size_t>(m)] +
                    "' was removed from the final MUSCLE alignment, because it was empty or contained only gaps.  ORVA "
                    "added the sequence back in for you, but you may want to remove it if it's not necessary.";
        MessageDlg(message, mtWarning, {mbOK});
      }
      // The grid is touched only after reading and back-translation have succeeded, so an
      // exception in either leaves the block as it was and success false.
      FGrid->ReplaceBlock(aligned);
      success = true;
    }
  } catch (const std::exception& e) {
    MessageDlg(std::string("Oh no! An error occurred: ") + e.what(), mtError, {mbOK});
  }
  Finish(success);
}

void TMuscleAlignmentRunner::Finish(bool success) {
  if (FProgress) FProgress->Hide();
  // The thread, the link and its run folder go at the next start or with the runner: this is the
  // thread's own completion.
  if (OnDone) OnDone(success);
}

}  // namespace orva
