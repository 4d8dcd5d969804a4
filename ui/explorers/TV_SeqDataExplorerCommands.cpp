// The Sequence Data Explorer's commands that produce files or change the view of the whole data:
// statistics, the export through the options page and a worker thread, the data session, the
// genetic code and translation.
#include <QAction>
#include <QComboBox>
#include <QTimer>
#include <filesystem>

#include "core/EOrvaError.h"
#include "core/MAtomicFile.h"
#include "core/IHtmlOptionsDialog.h"
#include "core/IMainWindowHost.h"
#include "core/IResultWindows.h"
#include "core/IUserDialogs.h"
#include "core/MRuntimeProgress.h"
#include "core/spreadsheet/IDesktopApps.h"
#include "core/spreadsheet/MExcelWrite.h"
#include "data/MD_InputSeqData.h"
#include "dispatch/MVS_SeqDataExplorerCells.h"
#include "dispatch/MVS_SeqDataExplorerReplies.h"
#include "fileio/MSeqDataExport.h"
#include "ui/core/MPleaseWait.h"
#include "ui/core/MQtStrings.h"
#include "ui/core/MSeqStatisticsReport.h"
#include "ui/core/TDrawGrid.h"
#include "ui/explorers/TV_SeqDataExplorer.h"

namespace orva {

// Turns the loaded sequence data into files and switches how the whole data set is shown. Every
// file name goes through one prompt that settles the extension first and asks about overwriting
// afterwards. Export runs in stages: an options page is opened, its reply starts a worker thread,
// a timer in the main thread waits for the worker, and a last step finishes the export and offers
// the result. FExportThread marks an export in progress from the reply until that last step takes
// it over. The genetic code and translation commands change FData first and then bring the grid,
// status texts and search box in line with it.
bool TV_SeqDataExplorer::AskExportFileName(int formatCode, std::string& fileName) {
  const TExportFileKind kind = ExportFileKind(formatCode);
  TSaveFileRequest request;
  request.DefaultExt = "*" + kind.Extension;
  request.Filter = kind.Filter;
  request.ConfirmOverwrite = false;  // asked below, about the name with its extension
  // No folder of its own: the prompt offers the folder last used.
  std::string chosen = ProposedExportName(fileName, formatCode);
  if (!DesktopApps().PromptSaveFileName(request, chosen)) return false;
  chosen = ConfirmedExportName(chosen, formatCode);
  // The question is about the name that will be written.
  if (std::filesystem::exists(chosen) &&
      !AskYesNo(chosen + " already exists.\nDo you want to replace it?", "Confirm Save As", mtWarning))
    return false;
  // The caller's name is replaced only here, so a cancelled prompt or a refused overwrite leaves
  // it as it was.
  fileName = chosen;
  return true;
}

void TV_SeqDataExplorer::RunStatistics(int kind, bool directional) {
  // Only nucleotide pairs exist in a directional form. A pair of values that is not in this table
  // makes at() throw, which ends in the error message below, before any file name is asked.
  static const std::map<std::pair<int, bool>, const char*> kSuffixes = {
      {{skNucleotide, false}, "-Nucleotide-Composition.txt"},
      {{skNucPairs, true}, "Directional-Pair-Freqs.txt"},
      {{skNucPairs, false}, "-Undirectional-Pair-Freqs.txt"},
      {{skCodonUsage, false}, "-Codon-Usage.txt"},
      {{skAminoAcid, false}, "-AA-Composition.txt"}};
  std::vector<std::string> lines;
  try {
    const char* suffix = kSuffixes.at({kind, directional});
    // stem() drops the folder and the last extension, so codon usage of "/data/set.fas" is
    // proposed as "set-Codon-Usage.txt". AskExportFileName then adapts the proposal to the output
    // format.
    std::string file = std::filesystem::path(FData.FileName).stem().string() + suffix;
    const int code = StatOutputFormatCode(FState.StatOutput());
    if (!AskExportFileName(code, file)) return;
    // The report shows a text result in its editor page, once; here the chosen file gets it too.
    ShowSeqStatisticsReport(FData, static_cast<TSeqStatKind>(kind), directional, lines, file);
    if (!FState.IsSpreadsheetExportAlt()) {
      // For text output the lines collected by the report are joined, each ended by CR LF whatever
      // the platform, and written in one piece.
      TAtomicFile out(file);
      std::string text;
      for (const std::string& line : lines) text += line + "\r\n";
      out.Write(text);
      out.Commit();
    } else if (HasAssociatedApplication(".xls")) {
      OpenFileWithAssociatedApp(file);
    } else {
      // Without an application for the workbook the user is told where it went.
      MessageDlg("The results were saved to " + file, mtInformation, {mbOK});
    }
  } catch (const std::exception& e) {
    ShowError("Oh no! Unable to perform statistical analysis Error: ", e);
  }
}

void TV_SeqDataExplorer::ActionExportDataExecute(QObject* sender) {
  try {
    const bool translated = FData.IsShownTranslated();
    TExportPreset p;
    p.Title = MainWindowHost().DataTitle();
    p.Description = MainWindowHost().DataDescription();
    // Coding nucleotide data offers both choices, non-coding nucleotide data only the first. While
    // the translation is shown both are off, since the sites are then amino acids. ExportAnswer
    // works out the same two conditions to read the reply, so they must be changed in both places.
    p.NucData = FData.IsNuc && !translated;
    p.ChooseBases = FData.IsNuc && FData.IsCoding && !translated;
    p.HasHighlightedSites = FState.HighlightAttribute != 0;
    // The button that sent the command decides the preselected format. A null sender or another
    // name leaves PresetFormat as the preset was created.
    const QString name = sender != nullptr ? sender->objectName() : QString();
    if (name == "ExportCSVTBtn") p.PresetFormat = "CSV (Comma Separated Values)";
    if (name == "ExportXLTBtn") p.PresetFormat = "Excel Workbook (.xlsx 2007+)";
    if (name == "ExportOrvaTBtn") p.PresetFormat = "ORVA";
    THtmlOptionsPage page;
    page.PageName = "Private\\OptionsDialogs\\orva_web_dialogs\\seqdata_export.html";
    page.Script = ExportPresetScript(p);
    page.HelpContext = 3501;
    page.ClientWidth = 510;
    page.ClientHeight = 380;
    page.Caption = "Sequence Data Export Options";
    page.RequestName = "visitdomproc-seqdataexportoptions";
    // The page answers through this callback, so nothing is exported yet when the method returns.
    HtmlOptionsDialog().LoadOptionsDialog(page, [this](const TProcessMessage& reply) { ExportAnswer(reply.Strings()); });
  } catch (const std::exception& e) {
    ShowError("Oh no! An error has occurred: ", e);
  }
}

// Reads the options page's reply, asks for the file and starts the worker. A cancelled file prompt
// returns before any export state is touched, so the next reply can start afresh.
void TV_SeqDataExplorer::ExportAnswer(const std::vector<std::string>& values) {
  // The answer closes the page, so that the save prompt and any message are not under it.
  HtmlOptionsDialog().HideDialog();
  if (FExportThread) return;  // one export at a time
  try {
    const bool translated = FData.IsShownTranslated();
    auto options = std::make_unique<TSeqExportOptions>(
        ReadExportReply(values, FData.IsNuc && !translated, FData.IsNuc && FData.IsCoding && !translated));
    std::string file = ExportProposedName(options->Title, MainWindowHost().DataFileName());
    if (!AskExportFileName(options->ExportFormat, file)) return;
    // Site attributes are brought up to date in the main thread before the worker is given FData.
    FData.RefreshSiteAttributes();
    FExportProgress = std::make_unique<TRuntimeProgress>();
    FExportProgress->AddRunStatusInfo("Status", "Exporting Sequence Data...");
    FExportProgress->Show();
    // Lines left from an earlier export must be gone before the buffer is handed to the new
    // worker.
    FExportLines.clear();
    FExportThread = std::make_unique<TExportSeqDataThread>(FData, std::move(options), file, FExportLines);
    // The progress window is tested on each call because ExportDone resets it.
    FExportThread->ProgressCallback = [this](int percent) {
      if (FExportProgress) FExportProgress->UpdatePercentProgress(percent);
      return false;
    };
    FExportThread->Start();
    // The completion handler runs in the main thread once the worker ended.
    auto* poll = new QTimer(this);
    poll->setInterval(20);
    connect(poll, &QTimer::timeout, this, [this, poll] {
      if (!FExportThread || !FExportThread->Finished()) return;
      // The timer is stopped before ExportDone, which opens message boxes: their event loops would
      // otherwise keep it firing. deleteLater is used because the timer is still inside its own
      // signal here.
      poll->stop();
      poll->deleteLater();
      ExportDone();
    });
    poll->start();
  } catch (const std::exception& e) {
    ShowError("Oh no! An error has occurred: ", e);
  }
}

// Ends an export in the main thread: waits for the worker, removes the progress window, completes
// the export and offers to show the file.
void TV_SeqDataExplorer::ExportDone() {
  try {
    FExportThread->WaitFor();
    if (FExportProgress) FExportProgress->Hide();
    FExportProgress.reset();
    // Moving the thread into a local clears FExportThread before the steps that can fail or wait
    // for the user. A new export can therefore start even if finishing throws, and the old thread
    // object lives until this method returns.
    std::unique_ptr<TExportSeqDataThread> thread = std::move(FExportThread);
    FinishSeqDataExport(*thread);
    const int code = thread->Options().ExportFormat;
    if (MessageDlg("Do you want to view the result?", mtConfirmation, {mbYes, mbNo}, 0, "Data Exported Successfully",
                   mrNo) != mrYes)
      return;
    // Formats 5 to 7 are opened by the desktop's own application; the rest are shown in the editor
    // at its first line.
    if (code >= 5 && code <= 7) DesktopApps().OpenDocument(thread->FileName());
    else ResultWindows().OpenFileInEditorAt(thread->FileName(), 1, 1);
  } catch (const std::exception& e) {
    ShowError("Oh no! An error occurred when exporting sequence data: ", e);
  }
}

void TV_SeqDataExplorer::ActionSaveSessionExecute() {
  TSaveFileRequest request;
  request.DefaultExt = "*.qdsx";
  request.Filter = "Data Session (*.qdsx)|*.qdsx|All files (*.*)|*.*";
  request.Title = "Please Choose a name for your Orva Data Session file";
  request.ConfirmOverwrite = false;  // asked below, about the session's own name
  std::string chosen = ProposedSessionName(FData.FileName);
  if (!DesktopApps().PromptSaveFileName(request, chosen)) return;
  // The final name can differ from the one picked in the prompt, so the overwrite question has to
  // come after this step.
  chosen = SessionFileName(chosen);
  if (std::filesystem::exists(chosen) &&
      !AskYesNo(chosen + " already exists.\nDo you want to replace it?", "Confirm Save As", mtWarning))
    return;
  TPleaseWait wait(this);
  wait.SetCaption("Saving Sequence Data Session File");
  wait.SetMessageText("Please Wait .... ");
  wait.Show();
  FData.WriteSessionFile(chosen);
}

void TV_SeqDataExplorer::SelectCodeTable() {
  std::string name = FData.CodeTableName, table;
  // A code table has one letter for each of the 4 x 4 x 4 = 64 codons. A cancelled choice or a
  // table of another length leaves the current code in force.
  if (!ResultWindows().SelectGeneticCode(name, table) || table.size() != 64) return;
  FData.CodeTableName = name;
  FData.SetCodeTable(table);
  MainWindowHost().SetCodeTable(name, table);  // the main window's analyses take the same code
  // FData must already hold the new table here, since the state is adjusted from it.
  FState.ApplyGeneticCodeChange(FData);
  HighlightSitesClick(hkNone);
  FGrid->InvalidateGrid();
}

// Switches between nucleotides and their translation, keeping the cursor at the matching place and
// a separate search history for each view. When the action's tick already agrees with the current
// view, neither branch runs and only the display is refreshed.
void TV_SeqDataExplorer::TranslateClick() {
  QAction* a = Action("ActionTranslate");
  const int names = NameColumns();
  // The cursor's site is taken in the coordinates of the view being left. A cursor in a name
  // column counts as site 0.
  const int current = std::max(0, FGrid->Col() - names);
  QStringList& leaving = FState.Translated ? FAminoHistory : FNucHistory;
  leaving.clear();
  for (int i = 0; i < FSearchBox->count(); ++i) leaving << FSearchBox->itemText(i);
  if (a->isChecked() && !FState.Translated) {
    // Marked stale before translating, so that results of an earlier translation are not taken as
    // current.
    FData.StaleAttrs |= StaleAminoVariability | StaleTranslation;
    try {
      FState.Translated = true;
      FData.Translate();
    } catch (const std::exception& e) {
      // A failed translation is rolled back completely: state, data and the action's tick return
      // to nucleotides. The search box has not been refilled yet and keeps its contents.
      FState.Translated = false;
      FData.Untranslate();
      a->setChecked(false);
      MessageDlg(e.what(), mtInformation, {mbOK});
      return;
    }
    a->setToolTip("Display nucleotides");
    // Finds the last codon that starts at or before the cursor. With codon starts 0, 3, 6 and the
    // cursor at site 4, codon 1 is chosen.
    int codon = 0;
    for (int c = 0; c < FData.CodonSites1->Count(); ++c)
      if (FData.CodonSites1->Items(c) <= current) codon = c;
    FGrid->SetColCount(names + FData.NoOfSites);
    FGrid->SetCol(names + codon);
  } else if (!a->isChecked() && FState.Translated) {
    a->setToolTip("Translate Sequences");
    // The way back lands on the codon's first base: from amino acid 1 with starts 0, 3, 6 the
    // cursor goes to site 3, even if it came from site 4. An index past the last codon falls back
    // to site 0.
    const int first = current < FData.CodonSites1->Count() ? FData.CodonSites1->Items(current) : 0;
    FState.Translated = false;
    FData.Untranslate();
    // The column count is set before the cursor, because the nucleotide view has more columns:
    // amino acid 50 can map to site 150, which a grid of 100 amino acids does not have.
    FGrid->SetColCount(names + FData.NoOfSites);
    FGrid->SetCol(names + first);
  }
  // The first sequence and the domain under the cursor are fetched again, since both depend on the
  // view just entered. Either becomes null when there is no row or no domain marking.
  FData.FirstSeq = FData.DispTaxaList->Count() > 0 ? FData.GetSequence(0) : nullptr;
  const int site = std::max(0, FGrid->Col() - names);
  FData.CurDomain = FData.DomainMarks ? FData.GetSiteDomain(site) : nullptr;
  const QStringList& entering = FState.Translated ? FAminoHistory : FNucHistory;
  FSearchBox->clear();
  FSearchBox->addItems(entering);
  FSearchBox->setEditText(entering.isEmpty() ? QString("Search for a Motif") : entering.front());
  FState.SetStatusText(0, std::to_string(site + 1) + "/" + std::to_string(FData.NoOfSites));
  FState.SetStatusText(2, "");
  UpdateActionStates();
  FState.SetStatusText(1, "Highlighted: None");
  FViewChanged = true;
  FGrid->InvalidateGrid();
}

}  // namespace orva
