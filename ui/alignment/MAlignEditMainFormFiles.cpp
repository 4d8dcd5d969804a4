// The alignment explorer's files: loading and inserting sequence files, sessions, the three
// exports, the hand-over to the main window for analysis, the web queries and the caption.

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QTabWidget>
#include <QTimer>
#include <filesystem>
#include <utility>

#include "core/EOrvaError.h"
#include "core/IBrowserWindows.h"
#include "core/IMainWindowHost.h"
#include "core/IUserDialogs.h"
#include "core/MPrivateFolder.h"
#include "core/MRuntimeProgress.h"
#include "core/MSharedHelpers.h"
#include "dispatch/MLegendGenerator.h"
#include "engines/alignment/MClustalW.h"
#include "fileio/ProcessInputData.h"
#include "fileio/loaders/MAlignmentFileLoader.h"
#include "ui/alignment/MAlignEditMainForm.h"
#include "ui/alignment/MAlignFileNames.h"
#include "ui/alignment/MAlignGrid.h"
#include "ui/alignment/MAlignImport.h"
#include "ui/alignment/MAlignSession.h"
#include "ui/alignment/TAlignGridView.h"
#include "ui/core/MPleaseWait.h"
#include "ui/core/MQtStrings.h"

namespace orva {
namespace {

constexpr const char* kProteinCodingQuestion = "Protein-coding nucleotide sequence data?";
// Entries are separated by ";;" as Qt expects. The last one must stay identical to the text given
// to selectNameFilter in ActionAddFromFileExecute, or that preselection finds no match.
constexpr const char* kInsertFilter =
    "ABI (*.abi *.ab1);;Staden (*.scf);;Text (*.txt *.seq);;XML (*.xml);;"
    "FASTA (*.fas *.fst *.fta *.fsa *.fasta *.fsta *.faa);;PAUP/MacClade (*.nexus *.nex *.nexorg);;"
    "ORVA (*.orv *.qdsx *.orva);;CLUSTAL (*.aln);;Phylip (*.phylip *.phylip2);;GCG (*.gcg);;PIR (*.pir);;"
    "NBRF (*.nbrf *.nbr);;MSF (*.msf);;IG (*.ig);;All (*)";

using alignfiles::BaseName;
using alignfiles::ExtensionOf;
using alignfiles::WithExtension;
void ShowFileError(const std::string& text) { MessageDlg(text, mtError, {mbOK}); }
// Any answer other than Yes, including a closed dialog, counts as not protein-coding.
bool AskProteinCoding() { return MessageDlg(kProteinCodingQuestion, mtConfirmation, {mbYes, mbNo}) == mrYes; }

// Restores the main grid's fill-ends switch when the export or hand-over ends, however it ends.
class TFillEndScope {
 public:
  // FSaved is initialised before the body switches the option on, so it holds the caller's
  // setting. The grid is held by reference and must outlive the scope.
  explicit TFillEndScope(TAlignGrid& grid) : FGrid(grid), FSaved(grid.FillEnd()) { grid.SetFillEnd(true); }
  ~TFillEndScope() { FGrid.SetFillEnd(FSaved); }
  TFillEndScope(const TFillEndScope&) = delete;
  TFillEndScope& operator=(const TFillEndScope&) = delete;

 private:
  TAlignGrid& FGrid;
  bool FSaved;
};

}  // namespace

// Hands out a modifiable reference even from a const form. Saving a session and the caption read
// these options, and restoring a session writes them.
TCustomClustalW& TAlignEditMainForm::ClustalWSettings() const { return *FClustalWOptions; }

// --- loading and inserting ---

void TAlignEditMainForm::PutLoadedSequences(TSequenceList& list, bool replace) {
  // Replacing needs no type check, since the old rows go away. Inserting into a grid of the other
  // type goes ahead only if the user chooses Ignore.
  TAlignGrid& g = DnaGrid();
  if (replace) {
    g.SetSequences(list);
    return;
  }
  if (g.IsDNA() != list.IsDNA) {
    const std::string grid = g.IsDNA() ? "dna" : "protein", file = list.IsDNA ? "dna" : "protein";
    if (MessageDlg("Incompatible data type. Grid expects " + grid + " data but file has " + file + " data", mtWarning,
                   {mbCancel, mbIgnore}) != mrIgnore)
      return;
  }
  g.InsertSequences(list);
}

// A true result means the sequences are already in the grid. False can mean failure, but also that
// loading is still under way and LoaderDone will finish it, so a caller cannot treat false as an
// error.
bool TAlignEditMainForm::LoadOrvaFile(const std::string& fileName, bool replace) {
  // Kept in a field because LoaderDone may need it after this call has returned.
  FLoadReplaces = replace;
  FLoader.reset();
  bool result = false;
  try {
    FLoader = std::make_unique<TOrvaAlignmentFileLoader>(fileName, true);
    if (FLoader->LoadFile()) {
      std::unique_ptr<TSequenceList> list = FLoader->GetSequenceList();
      PutLoadedSequences(*list, replace);
      DnaGrid().NameColumns().GetItem(1).SetVisible(list->HasGroupNames());
      Repaint();
      result = true;
    } else {
      // The loader needs more input before its list is ready. It stays in FLoader, and the session
      // name and caption are set now because LoaderDone does not set them.
      FLoader->OnLoadComplete = [this](TOrvaAlignmentFileLoader&) { LoaderDone(); };
      FSessionFileName = WithExtension(fileName, ".qas");
      setWindowTitle(ToQString(FormatWindowCaption("Alignment Explorer (" + BaseName(fileName) + ")")));
    }
  } catch (const std::exception& e) {
    ShowFileError(std::string("Oh no! An error has occurred: ") + e.what());
    result = false;
  }
  // Only a finished load drops the loader here; a pending one has to survive until it calls
  // LoaderDone.
  if (result) FLoader.reset();
  return result;
}

void TAlignEditMainForm::LoaderDone() {
  try {
    if (FLoader) {
      std::unique_ptr<TSequenceList> list = FLoader->GetSequenceList();
      // Protein data keeps true without a question; for DNA the user's answer replaces it.
      list->IsProteinCoding = true;
      if (list->IsDNA) list->IsProteinCoding = AskProteinCoding();
      PutLoadedSequences(*list, FLoadReplaces);
      DnaGrid().NameColumns().GetItem(1).SetVisible(list->HasGroupNames());
      ShowLoadedPages();
      raise();
    }
  } catch (const std::exception& e) {
    ShowFileError(std::string("Oh no! An error has occurred: ") + e.what());
  }
  // The loader is calling this: it goes once its call has returned.
  if (TOrvaAlignmentFileLoader* done = FLoader.release()) QTimer::singleShot(0, [done] { delete done; });
}

// The file is read completely into a list before the grid is touched, so a read error leaves the
// existing rows as they were. An empty file returns false without a message.
bool TAlignEditMainForm::ImportSequenceFile(const std::string& fileName, bool replace) {
  try {
    std::unique_ptr<TSequenceList> list = ReadForeignSequenceFile(fileName);
    if (list->Count() == 0) return false;
    TAlignGrid& g = DnaGrid();
    // Read before the list is moved into the grid, because its contents cannot be relied on
    // afterwards.
    const bool dna = list->IsDNA;
    // The view stays disabled while the rows change. Every way out below has to enable it again,
    // including the cancelled insert and the catch block.
    FDnaView->setEnabled(false);
    if (replace) {
      g.SetSequences(std::move(*list));
      g.SetIsDNA(dna);
    } else {
      if (dna != g.IsDNA() &&
          MessageDlg(g.IsDNA() ? "You may insert protein sequences in DNA data. Continue?"
                               : "You may insert DNA sequences in protein data. Continue?",
                     mtWarning, {mbCancel, mbIgnore}) == mrCancel) {
        FDnaView->setEnabled(true);
        return false;
      }
      g.InsertSequences(*list);
    }
    FDnaView->setEnabled(true);
    // This path shows no group names, so the second name column is hidden, whereas LoadOrvaFile
    // shows it when the list has them.
    CurrentGrid().NameColumns().GetItem(1).SetVisible(false);
    return true;
  } catch (const std::exception& e) {
    FDnaView->setEnabled(true);
    ShowFileError(std::string("Oh no! An error occurred when loading the sequence data file: ") + e.what());
    return false;
  }
}

bool TAlignEditMainForm::InsertSessionFile(const std::string&) { return ReportNotImplemented(); }

void TAlignEditMainForm::ActionAddFromFileExecute() {
  // Taken once before the first file, so the selection made in the loop grows to cover the rows of
  // all the files and not just the latest.
  const int before = DnaGrid().NoOfSeqs();
  QStringList files;
  // When this callback is set it replaces the dialog and supplies the names itself; an empty list
  // means cancelled in both cases.
  if (OnAskFileNames) {
    files = OnAskFileNames("Insert Sequence From File", kInsertFilter);
  } else {
    QFileDialog dlg(this, "Insert Sequence From File", FLastFolder, kInsertFilter);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setFileMode(QFileDialog::ExistingFiles);
    dlg.selectNameFilter("All (*)");
    if (dlg.exec() == QDialog::Accepted) files = dlg.selectedFiles();
  }
  if (files.isEmpty()) return;
  FBusy = true;
  {
    // The inner block destroys the wait window before FBusy is cleared and the actions are
    // updated.
    TPleaseWait wait(this);
    wait.SetCaption(FormatWindowCaption("Alignment Explorer file reader"));
    wait.SetMessageText("Reading data file into Alignment Explorer...");
    wait.Show();
    // LoadOrvaFile and ImportSequenceFile report their own errors and let the loop go on. An
    // exception that reaches this try, for example from InsertFile, ends the loop, and the
    // remaining files are not read.
    try {
      for (const QString& f : files) {
        const std::string file = ToStdString(f), ext = ExtensionOf(file);
        if (IsOrvaFileExtension(file))
          LoadOrvaFile(file, false);
        else if (ext == ".abi" || ext == ".ab1" || ext == ".scf" || ext == ".txt" || ext == ".seq")
          DnaGrid().InsertFile(file);
        else if (ext == ".qas")
          InsertSessionFile(file);
        else
          ImportSequenceFile(file, false);
        // The rows added so far, from the row where the files go in.
        const int added = DnaGrid().NoOfSeqs() - before;
        // With 10 rows before, 13 now and the cursor in row 4, rows 4 to 6 are selected. The row
        // is raised to the first data row if the cursor is above it.
        if (added > 0) {
          const int first = std::max(DnaGrid().Row(), TAlignGrid::FixedRows);
          DnaGrid().SetSelection({0, first, DnaGrid().ColCount() - 1, first + added - 1});
          DnaGrid().SelectSequences();
        }
      }
    } catch (const std::exception& e) {
      ShowFileError(std::string("Oh no! An error has occurred: ") + e.what());
    }
    Repaint();
    FLastFolder = QFileInfo(files.last()).absolutePath();
  }
  FBusy = false;
  ActionList1Update(true);
}

// --- sessions ---

void TAlignEditMainForm::StoreGridFont() {
  // The view owns the font on screen, while the session is saved from the grid, so the font is
  // copied into the grid's own record first.
  const QFont& f = FDnaView->GridFont();
  TAlignGridFont info = DnaGrid().FontInfo();
  info.Name = ToStdString(f.family());
  info.Size = f.pointSize();
  // One bit per style, so bold and underline give 1 + 4 = 5. ApplyGridFont reads the same bits and
  // must be changed together with this line.
  info.Style = (f.bold() ? 1 : 0) | (f.italic() ? 2 : 0) | (f.underline() ? 4 : 0) | (f.strikeOut() ? 8 : 0);
  DnaGrid().SetFontInfo(info);
}

void TAlignEditMainForm::ApplyGridFont() {
  const TAlignGridFont& info = DnaGrid().FontInfo();
  QFont f(ToQString(info.Name));
  // QFont reports a point size of -1 when the size was set in pixels, and setPointSize accepts
  // only positive values, so such a size leaves the default.
  if (info.Size > 0) f.setPointSize(info.Size);
  f.setBold(info.Style & 1);
  f.setItalic(info.Style & 2);
  f.setUnderline(info.Style & 4);
  f.setStrikeOut(info.Style & 8);
  FDnaView->SetGridFont(f);
  FProteinView->SetGridFont(f);
  // The protein grid gets the same record, so that both grids and both views agree on the font.
  ProteinGrid().SetFontInfo(info);
}

bool TAlignEditMainForm::SaveSession(const std::string& fileName) {
  try {
    // Has to come before the save, or the file would get the font last stored in the grid instead
    // of the one on screen.
    StoreGridFont();
    TRuntimeProgress progress;
    return SaveAlignSessionFile(fileName, DnaGrid(), ClustalWSessionSettingsOf(ClustalWSettings()), &progress);
  } catch (const std::exception& e) {
    ShowFileError(std::string(kAlignSessionSaveError) + e.what());
    return false;
  }
}

// Everything is parsed into a local object first, so a file that cannot be read leaves the grid
// and the ClustalW options unchanged.
bool TAlignEditMainForm::RestoreSession(const std::string& fileName) {
  TAlignSessionContent content;
  try {
    if (ReadAlignSessionFile(fileName, content) != TSessionParse::spRead) return false;
  } catch (const EOrvaError& e) {
    const std::string m = e.what();
    // rfind with position 0 tests whether the message starts with the read-error prefix. Those
    // errors are shown here, and any other EOrvaError goes on to the caller.
    if (m.rfind(kAlignSessionReadError, 0) != 0) throw;  // another platform: the caller reports it
    ShowFileError(m);
    return false;
  }
  // Comes first, because the code table, the font and the group-name test below are all taken from
  // the DNA grid.
  DnaGrid().LoadSessionData(content.Grid);
  ApplyClustalWSessionSettings(content.ClustalW, ClustalWSettings());
  ProteinGrid().SetCodeTable(DnaGrid().CodeTableName(), DnaGrid().CodeTable());
  ApplyGridFont();
  CurrentGrid().NameColumns().GetItem(1).SetVisible(DnaGrid().HasGroupNames());
  Repaint();
  return true;
}

// --- exports ---

void TAlignEditMainForm::ExportText(int format) {
  static const struct {
    const char* Ext;
    const char* Filter;
    const char* Title;
  } kinds[] = {{".fas", "FASTA Files (*.fas *.fst *.fta);;All Files (*)", "Export to FASTA"},
               {".nexus", "Nexus Files (*.nex *.nexus);;All Files (*)", "Export to NEXUS/PAUP"}};
  // format is used directly as an index: 0 is FASTA and 1 is NEXUS/PAUP. No other value may be
  // passed.
  const auto& kind = kinds[format];
  TAlignGrid& g = CurrentGrid();
  const bool onDna = PageControl1->currentIndex() == 0;
  // Saved before the dialog, so that an export from another page than the first can put the DNA
  // page's name back afterwards.
  const QString remembered = FSaveDialogName;
  QString proposed;
  if (onDna && !FOpenDialogName.isEmpty()) proposed = ToQString(BaseName(WithExtension(ToStdString(FOpenDialogName), kind.Ext)));
  const QString chosen = AskFileName(kind.Title, kind.Filter, proposed, true);
  if (chosen.isEmpty()) return;
  // The grid is written to the name with the format's extension, while the caption and the
  // remembered name use what the user chose.
  const std::string typed = ToStdString(chosen), file = WithExtension(typed, kind.Ext);
  try {
    if (format == 0)
      g.SaveToFASTAFile(file);
    else
      g.SaveToPAUPFile(file);
  } catch (const std::exception& e) {
    ShowFileError(std::string("Oh no! An error has occurred: ") + e.what());
    return;
  }
  // Reached only after a successful save, so a failed export changes neither the folder nor the
  // caption.
  FLastFolder = QFileInfo(chosen).absolutePath();
  if (onDna) {
    FSaveDialogName = chosen;
    setWindowTitle(ToQString(FormatWindowCaption("Alignment Explorer (" + (format == 0 ? BaseName(typed) : typed) + ")")));
  } else {
    FSaveDialogName = remembered;
  }
}

void TAlignEditMainForm::ActionExportFASTAExecute() { ExportText(0); }
void TAlignEditMainForm::ActionExportPaupExecute() { ExportText(1); }

void TAlignEditMainForm::ActionExportORVAExecute() {
  // Covers every return below, including a cancelled dialog and a failed save.
  TFillEndScope fill(DnaGrid());
  TAlignGrid& g = CurrentGrid();
  const bool onDna = PageControl1->currentIndex() == 0;
  QString proposed;
  // The first name that is set wins: the last export, then the session, then the opened file.
  // Other pages propose nothing, so they do not suggest overwriting the DNA file.
  if (onDna) {
    if (!FExportFileName.empty())
      proposed = ToQString(FExportFileName);
    else if (!FSessionFileName.empty())
      proposed = ToQString(WithExtension(FSessionFileName, ".orv"));
    else if (!FOpenDialogName.isEmpty())
      proposed = ToQString(WithExtension(ToStdString(FOpenDialogName), ".orv"));
  }
  const QString chosen = AskFileName("Export to ORVA format", "ORVA Files (*.orv);;All Files (*)", proposed, true);
  if (chosen.isEmpty()) return;
  std::string title = g.Title();
  // Cancelling this question keeps the old title but does not stop the export.
  if (InputQuery("Title", "Input title of the data", title)) g.SetTitle(title);
  // The answer is stored in the grid, so it must be given before the file is written. Protein data
  // is not asked about.
  if (g.IsDNA()) g.SetIsProteinCoding(AskProteinCoding());
  const std::string file = WithExtension(ToStdString(chosen), ".orv");
  try {
    g.SaveToOrvaFile(file);
  } catch (const std::exception& e) {
    ShowFileError(std::string("Oh no! An error has occurred: ") + e.what());
    return;
  }
  FLastFolder = QFileInfo(chosen).absolutePath();
  if (onDna) {
    FExportFileName = file;
    // The session name follows the export, so both share one base name; exporting from another
    // page leaves both names alone.
    FSessionFileName = WithExtension(file, ".qas");
    setWindowTitle(ToQString(FormatWindowCaption("Alignment Explorer (" + BaseName(file) + ")")));
  } else {
    FSaveDialogName = ToQString(file);
  }
}

// --- analysis hand-over ---

void TAlignEditMainForm::ActionAnalyzeExecute() {
  // Marks the hand-over as running until the last line. Errors are caught inside, so the flag and
  // the action are reset after a failure too.
  FAnalyzing = true;
  QAction* action = Action("ActionAnalyze");
  if (action) action->setEnabled(false);
  try {
    std::string file;
    {
      // The block ends right after the save, so the fill-ends switch is back to its old value
      // before the main window asks anything or opens the file.
      TFillEndScope fill(DnaGrid());
      TAlignGrid& g = CurrentGrid();
      g.SetTitle("Phylogenetic Analysis");
      if (g.IsDNA()) g.SetIsProteinCoding(AskProteinCoding());
      file = NextAvailableFileName(GetRunTempDir() + "PhyloAnalysis.orv");
      FExportFileName = file;
      g.SaveToOrvaFile(file);
    }
    IMainWindowHost& host = MainWindowHost();
    host.PromptCloseActiveData();
    // Data still active after the prompt means it was not closed, so the new file is not opened
    // over it.
    if (!host.HasActiveData()) {
      DoOpenDataFile(file, true, true);
      host.ShowFileNameInStatusBar(file);
      // The file is only a carrier and is removed straight after opening, so DoOpenDataFile must
      // have finished reading it when it returns. The error_code overload keeps a failed removal
      // from throwing and being reported as a failed analysis.
      std::error_code ignored;
      std::filesystem::remove(file, ignored);
    }
  } catch (const std::exception& e) {
    ShowFileError(std::string("Oh no! An error has occurred: ") + e.what());
  }
  if (action) action->setEnabled(true);
  FAnalyzing = false;
}

// --- web queries and the caption ---

void TAlignEditMainForm::BlastQuery(const std::string& query, bool isDNA) {
  if (IBrowserWindow* w = BrowserWindows().CreateNewChromiumBrowser(bmWebBrowser, false)) w->BlastSequence(query, isDNA);
}

// Only the first selected sequence is sent. Without a selection the query is empty, and the
// browser window is still opened.
void TAlignEditMainForm::ActionBlastExecute() {
  TAlignGrid& g = CurrentGrid();
  std::string query;
  if (!g.IsEmpty() && (g.IsBlockSelected() || g.IsSeqSelected())) {
    TSequenceList list;
    g.GetSelectedSequences(list);
    if (list.Count() > 0) query = list.Items(0)->UntranslatedSeqData;
  }
  BlastQuery(query, g.IsDNA());
}

// Uses the clicked row, not the selection. FClickRow counts the fixed rows, so they are subtracted
// to get the sequence index; a row without a sequence gives an empty query.
void TAlignEditMainForm::MenuItem121Click() {
  TAlignGrid& g = CurrentGrid();
  const TSequence* s = g.Sequence(FClickRow - TAlignGrid::FixedRows);
  BlastQuery(s ? s->UntranslatedSeqData : std::string(), g.IsDNA());
}

void TAlignEditMainForm::ActionQueryExecute() {
  TAlignGrid& g = CurrentGrid();
  std::string gi;
  // A record number is looked for only in DNA data with a selection, and only in the first
  // selected sequence. In all other cases, or when it has no GI, the general databank query opens
  // instead.
  if (g.IsDNA() && !g.IsEmpty() && (g.IsBlockSelected() || g.IsSeqSelected())) {
    TSequenceList list;
    g.GetSelectedSequences(list);
    if (list.Count() > 0) gi = list.Items(0)->GI;
  }
  IBrowserWindow* w = BrowserWindows().CreateNewChromiumBrowser(bmWebBrowser, false);
  if (!w) return;
  if (!gi.empty())
    w->QueryGenBankRecord(gi, g.IsDNA());
  else
    w->OpenDatabankQuery(g.IsDNA());
}

// A browser window of its own, for browsing databases and fetching sequences into the explorer.
void TAlignEditMainForm::ActionBrowseExecute() {
  if (IBrowserWindow* w = BrowserWindows().CreateNewChromiumBrowser(bmWebBrowser, false)) w->ShowWindow();
}

void TAlignEditMainForm::ActionCaptionExpertExecute() {
  try {
    TLegendGenerator generator;
    if (!generator.LoadTemplateFromFile("default_alignment.template")) return;
    const TClustalWSessionSettings c = ClustalWSessionSettingsOf(ClustalWSettings());
    // The callback holds c by reference, so GenerateLegend must run while c is still in scope. It
    // is asked by property name, and nullopt tells the generator that the name is not known here.
    generator.AssignObjectData("TClustalW", [&c](const std::string& p) -> std::optional<TPublishedValue> {
      if (p == "DNAMatrix") return TPublishedValue(DNAMatrixName(c.DNAMatrix));
      if (p == "ProteinMatrix") return TPublishedValue(ProteinMatrixName(c.ProteinMatrix));
      const std::pair<const char*, double> numbers[] = {
          {"DNAPWGapOpeningPenalty", c.DNAPWGapOpeningPenalty}, {"DNAPWGapExtensionPenalty", c.DNAPWGapExtensionPenalty},
          {"DNAMAGapOpeningPenalty", c.DNAMAGapOpeningPenalty}, {"DNAMAGapExtensionPenalty", c.DNAMAGapExtensionPenalty},
          {"ProteinPWGapOpeningPenalty", c.ProteinPWGapOpeningPenalty},
          {"ProteinPWGapExtensionPenalty", c.ProteinPWGapExtensionPenalty},
          {"ProteinMAGapOpeningPenalty", c.ProteinMAGapOpeningPenalty},
          {"ProteinMAGapExtensionPenalty", c.ProteinMAGapExtensionPenalty}, {"TransitionWeight", c.TransitionWeight}};
      for (const auto& [name, value] : numbers)
        if (p == name) return PublishedFloat(value);
      if (p == "DelayDivergentCutoff") return PublishedInt(c.DelayDivergentCutoff);
      if (p == "GapSeparationDistance") return PublishedInt(c.GapSeparationDistance);
      if (p == "UseNegativeMatrix") return PublishedBool(c.UseNegativeMatrix);
      if (p == "ResidueSpecificPenalties") return PublishedBool(c.ResidueSpecificPenalties);
      if (p == "HydrophilicPenalties") return PublishedBool(c.HydrophilicPenalties);
      if (p == "EndGapSeparation") return PublishedBool(c.EndGapSeparation);
      if (p == "ResetGaps") return PublishedBool(c.ResetGaps);
      return std::nullopt;
    });
    generator.AssignNamedValue("WindowCaption", FormatWindowCaption("Alignment Caption"));
    std::string html;
    // A legend that cannot be generated ends the command without a message, as a template that
    // does not load does above; only exceptions are shown.
    if (!generator.GenerateLegend(html)) return;
    if (IBrowserWindow* w = BrowserWindows().CreateNewChromiumBrowser(bmCitation, false)) w->LoadHtmlString(html);
  } catch (const std::exception& e) {
    ShowFileError(std::string("Oh no! An error has occurred: ") + e.what());
  }
}

}  // namespace orva
