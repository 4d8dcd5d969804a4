/*
 * Runs one statistics report and shows it, with the wait window's message changing before each
 * stage. The report fills Lines before the display format is asked.
 */
#include "ui/core/MSeqStatisticsReport.h"

#include <memory>

#include "core/IResultWindows.h"
#include "core/MVersionInfo.h"
#include "core/spreadsheet/IWaitWindow.h"
#include "data/IExplorerDisplayState.h"
#include "data/MD_InputSeqData.h"

namespace orva {

void ShowSeqStatisticsReport(TD_InputSeqData& Data, TSeqStatKind Kind, bool Directional,
                             std::vector<std::string>& Lines, const std::string& FileName) {
  std::unique_ptr<IWaitWindow> wait = CreateWaitWindow();
  wait->SetCaption(GetShortProgramName() + ": Statistics");
  wait->SetMessageText(SeqStatisticsWaitText(Kind));
  wait->Show();
  // The guard covers the early return below and an exception from a Compute call. It is declared
  // after wait, so it is destroyed first and W still refers to a live window.
  struct THide {
    IWaitWindow& W;
    ~THide() { W.Hide(); }
  } hide{*wait};
  // Only the pair report takes Directional; the other kinds ignore it.
  switch (Kind) {
    case skAminoAcid: Data.ComputeAminoAcidComposition(Lines, FileName); break;
    case skNucleotide: Data.ComputeNucleotideComposition(Lines, FileName); break;
    case skNucPairs: Data.ComputeNucPairFrequencies(Lines, FileName, Directional); break;
    case skCodonUsage: Data.ComputeCodonUsage(Lines, FileName); break;
  }
  wait->SetMessageText("Preparing to display results");
  if (SeqDisplayState().IsSpreadsheetExport()) return;
  wait->SetMessageText("Editor starting up...");
  ResultWindows().ShowStringsInEditor(Lines, SeqStatisticsTitle(Kind), true);
}

}  // namespace orva
