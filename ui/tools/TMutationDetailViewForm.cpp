/*
 * Shows one mutation diagnosis as a table of properties and fetches the matching alignment for
 * viewing or for ancestral inference. SetDiagnosis stores the diagnosis, marks its alignment as
 * pending and repaints; DrawCell then asks RowLabel and RowValue for the text, both keyed by the
 * same row numbers. The toolbar actions go through ActivateAlignment, which looks up the gene,
 * downloads a temporary file, opens it and remembers which explorer and peptide it belongs to.
 * Network work runs on a second thread through RunAway, while this thread keeps repainting and
 * waits. OpenGeneAlignment is a separate way in for a gene whose accession is already known.
 */
#include "ui/tools/TMutationDetailViewForm.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <atomic>
#include <exception>
#include <filesystem>
#include <thread>

#include "core/EOrvaError.h"
#include "core/IMainWindowHost.h"
#include "core/IResultWindows.h"
#include "core/IUserDialogs.h"
#include "core/MDownload.h"
#include "dispatch/mutation/ZarN.h"
#include "fileio/ProcessInputData.h"
#include "ui/core/MQtStrings.h"
#include "ui/core/TDrawGrid.h"
#include "ui/core/TGridColumnResizer.h"
#include "ui/explorers/MQtResultWindows.h"
#include "ui/explorers/TV_SeqDataExplorer.h"

namespace fs = std::filesystem;

namespace orva {

namespace {

const QColor kDetailNormalRow(0xE9, 0xE9, 0xE9);
const QColor kDetailSectionRow(0xA0, 0xC7, 0xD2);   // $D2C7A0 (BGR)
const QColor kDetailSelectedRow(0x17, 0x85, 0xA6);  // $A68517 (BGR)
const QColor kDetailMaroon(0x80, 0x00, 0x00);       // $000080 (BGR)

// These texts serve both as menu captions and as the captions passed to the main window when an
// inference starts.
constexpr const char* kMLCaption = "Infer Ancestral Seqs (ML)";
constexpr const char* kMPCaption = "Infer Ancestral Seqs (MP)";

// The order is fixed by the row numbers in IsSectionRow and RowValue: the label at index i is
// drawn in grid row i + 1, because row 0 is the header. Inserting or moving a label means
// renumbering both functions. The 32 labels give a grid of 33 rows.
const std::vector<std::string> kDetailRowLabels = {"Mutations",
                                          "  rsID",
                                          "  Peptide ID",
                                          "  mRNA Accession",
                                          "  Reference (AA)",
                                          "  Mutant (AA)",
                                          "Predictions",
                                          " Consensus",
                                          " ZarN",
                                          " ZarN P-value",
                                          " PolyPhen-2",
                                          " PolyPhen-2 Balanced",
                                          " SIFT",
                                          " SIFT Balanced",
                                          "Impact",
                                          "  ZarN",
                                          "  PolyPhen-2",
                                          "  SIFT",
                                          "  Grantham Distance",
                                          "  Blosum 62",
                                          "Evolutionary Features",
                                          "  Substitution Rate",
                                          "  Position Time Span",
                                          "  Mutation Time Span",
                                          "Coordinate Info",
                                          "  Chromosome",
                                          "  Chromosome Position",
                                          "  Strand",
                                          "  Nucleotide Position",
                                          "  AA Position",
                                          "  Wild Nucleotide",
                                          "  Mutant Nucleotide"};

}  // namespace

TMutationDetailViewForm::TMutationDetailViewForm(PMutationExchange exchange, QWidget* parent)
    : QMainWindow(parent), FExchange(std::move(exchange)), FRowLabels(kDetailRowLabels) {
  setWindowTitle(QStringLiteral("Detail View"));
  setObjectName(QStringLiteral("MutationDetailViewForm"));
  setWindowFlag(Qt::Window);
  // Closing the window hides it and keeps the object, so it can be shown again with another
  // diagnosis.
  setAttribute(Qt::WA_DeleteOnClose, false);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  FResizer = new TGridColumnResizer;

  ToolBar1 = new QToolBar(this);
  ToolBar1->setMovable(false);
  ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  addToolBar(ToolBar1);
  GetAlignmentAction = new QAction(QIcon(QStringLiteral(":/tools/breeze/view-list-details.svg")),
                                   QStringLiteral("&Explore Alignment"), this);
  GetAlignmentAction->setObjectName(QStringLiteral("GetAlignmentAction"));
  GetAlignmentAction->setToolTip(QStringLiteral("View 46 species sequence alignment for the selected gene"));
  ToolBar1->addAction(GetAlignmentAction);
  // The toolbar makes its own button for the action; it is fetched here so that the form can reach
  // it.
  AlignButton = qobject_cast<QToolButton*>(ToolBar1->widgetForAction(GetAlignmentAction));
  AncParsimonyAction = new QAction(QString::fromUtf8(kMPCaption), this);
  AncParsimonyAction->setObjectName(QStringLiteral("AncParsimonyAction"));
  AncMLAction = new QAction(QString::fromUtf8(kMLCaption), this);
  AncMLAction->setObjectName(QStringLiteral("AncMLAction"));
  auto* popup = new QMenu(this);
  popup->addAction(AncParsimonyAction);
  popup->addAction(AncMLAction);
  AncestorsButton = new QToolButton(this);
  AncestorsButton->setObjectName(QStringLiteral("AncestorsButton"));
  AncestorsButton->setText(QStringLiteral("Explore &Ancestors"));
  AncestorsButton->setIcon(QIcon(QStringLiteral(":/tools/breeze/view-process-tree.svg")));
  AncestorsButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // A click opens the menu at once, since the button has no action of its own.
  AncestorsButton->setPopupMode(QToolButton::InstantPopup);
  AncestorsButton->setMenu(popup);
  ToolBar1->addWidget(AncestorsButton);
  ToolBar1->addSeparator();
  connect(GetAlignmentAction, &QAction::triggered, this, [this] { GetAlignmentActionExecute(); });
  connect(AncMLAction, &QAction::triggered, this, [this] { AncMLActionExecute(); });
  connect(AncParsimonyAction, &QAction::triggered, this, [this] { AncParsimonyActionExecute(); });

  FGrid = new TDrawGrid(this);
  FGrid->setObjectName(QStringLiteral("DetailsDrawGrid"));
  FGrid->SetColCount(4);
  FGrid->SetFixedCols(1);
  FGrid->SetFixedRows(1);
  FGrid->SetOptions(goFixedLines | goRangeSelect | goColSizing);
  // With default drawing off, DrawCell has to paint the background, text and lines of each cell.
  FGrid->SetDefaultDrawing(false);
  FGrid->OnDrawCell = [this](QPainter& p, int col, int row, const QRect& rect, TGridDrawState) {
    DrawCell(p, col, row, rect);
  };
  // The area not covered by cells gets the same grey as a normal row.
  QPalette gp = FGrid->viewport()->palette();
  gp.setColor(QPalette::Base, kDetailNormalRow);
  FGrid->viewport()->setPalette(gp);
  setCentralWidget(FGrid);
  // The highlight covers a whole row and the marker sits in column 0, so a move of the current
  // cell affects more than the two cells involved. The whole grid is therefore repainted.
  connect(FGrid, &TDrawGrid::CurrentChanged, this, [this](int, int) { FGrid->InvalidateGrid(); });
  // The toolbar must be filled before this call, because FitHeight uses its size hint.
  InitGrid();
  setMinimumWidth(ToolBar1->sizeHint().width() + 20);
}

TMutationDetailViewForm::~TMutationDetailViewForm() { delete FResizer; }

// These are the rows of the headings in kDetailRowLabels: Mutations, Predictions, Impact,
// Evolutionary Features and Coordinate Info. They have no value and get their own colour and bold
// text.
bool TMutationDetailViewForm::IsSectionRow(int row) {
  return row == 1 || row == 7 || row == 15 || row == 21 || row == 25;
}

// Grid rows count from 1 here, so row 8 reads index 7, " Consensus". The header row and rows past
// the end give an empty string.
std::string TMutationDetailViewForm::RowLabel(int row) const {
  if (row < 1 || row > static_cast<int>(FRowLabels.size())) return {};
  return FRowLabels[static_cast<size_t>(row - 1)];
}

// Maps a grid row to a field of the current diagnosis. Heading rows, the header and unknown rows
// fall to the default and give an empty text, as does a null diagnosis, so SetDiagnosis can
// measure the rows without testing their kind. The scores and spans share FPrecision; the P-value
// has its own format.
std::string TMutationDetailViewForm::RowValue(int row) const {
  const TMutationDiagnosis* d = FDiagnosis;
  if (!d) return {};
  const int p = FPrecision;
  switch (row) {
    case 2: return d->RsId();
    case 3: return d->PeptideId();
    case 4: return d->MrnaAccession();
    case 5: return d->ReferenceAA();
    case 6: return d->MutantAA();
    case 8: return d->Consensus();
    case 9: return d->ZarnPrediction();
    case 10: return FormatDiagnosisPValue(d->ZarnPValue());
    case 11: return d->PolyPhen2Prediction();
    case 12: return d->PolyPhen2Balanced();
    case 13: return d->SiftPrediction();
    case 14: return d->SiftBalanced();
    case 16: return FormatDiagnosisFloat(d->ZarnScore(), p);
    case 17: return FormatDiagnosisFloat(d->PolyPhen2Score(), p);
    case 18: return FormatDiagnosisFloat(d->SiftScore(), p);
    case 19: return FormatDiagnosisFloat(d->GranthamDistance(), p);
    case 20: return FormatDiagnosisFloat(d->Blosum62(), p);
    case 22: return FormatDiagnosisFloat(d->SubstitutionRate(), p);
    case 23: return FormatDiagnosisFloat(d->PositionTimeSpan(), p);
    case 24: return FormatDiagnosisFloat(d->MutationTimeSpan(), p);
    case 26: return d->Chromosome();
    case 27: return FormatDiagnosisInt(d->ChromosomePosition());
    case 28: return d->Strand();
    case 29: return FormatDiagnosisInt(d->NucleotidePosition());
    case 30: return FormatDiagnosisInt(d->AAPosition());
    case 31: return d->WildNucleotide();
    case 32: return d->MutantNucleotide();
    default: return {};
  }
}

// Column 0 and row 0 are painted as button-coloured borders, with ">" marking the first selected
// row. Other cells choose their background in the order selected, heading, normal, so a selected
// heading loses its heading colour. Column 3 gets a background and lines but no text.
void TMutationDetailViewForm::DrawCell(QPainter& p, int col, int row, const QRect& rect) {
  const QRect sel = FGrid->Selection();
  const QColor buttonFace = palette().color(QPalette::Button);
  const QRect textRect = rect.adjusted(2, 2, -2, 0);
  QFont font = p.font();
  if (col == 0 || row == 0) {
    p.fillRect(rect, buttonFace);
    if (row == 0 && (col == 1 || col == 2)) {
      p.setPen(Qt::black);
      p.drawText(rect, Qt::AlignCenter, col == 1 ? QStringLiteral("Property") : QStringLiteral("Value"));
    } else if (col == 0 && row > 0 && row == sel.top()) {
      QFont bold = font;
      bold.setBold(true);
      p.setFont(bold);
      p.setPen(kDetailMaroon);
      p.drawText(rect, Qt::AlignCenter, QStringLiteral(">"));
      p.setFont(font);
    }
  } else {
    // Only the top row of a selection is highlighted, and not when the selection begins in the
    // marker column.
    const bool selected = row == sel.top() && sel.left() != 0;
    p.fillRect(rect, selected ? kDetailSelectedRow : IsSectionRow(row) ? kDetailSectionRow : kDetailNormalRow);
    p.setPen(selected ? Qt::white : Qt::black);
    if (col == 1) {
      if (IsSectionRow(row)) {
        QFont bold = font;
        bold.setBold(true);
        p.setFont(bold);
      }
      p.drawText(textRect, Qt::AlignLeft | Qt::AlignTop, ToQString(RowLabel(row)));
      p.setFont(font);
    } else if (col == 2 && FDiagnosis && !IsSectionRow(row)) {
      // The two trailing blanks keep right-aligned text off the cell edge. SetDiagnosis measures
      // with the same blanks, so the two must be changed together.
      p.drawText(textRect, Qt::AlignRight | Qt::AlignTop, ToQString(RowValue(row) + "  "));
    }
  }
  // A plain table: each cell draws its right and bottom edges.
  p.setPen(QColor(0xC8, 0xC8, 0xC8));
  p.drawLine(rect.topRight(), rect.bottomRight());
  p.drawLine(rect.bottomLeft(), rect.bottomRight());
}

// The row count has to be set first, because FitHeight multiplies by it. It is one more than the
// labels, for the header.
void TMutationDetailViewForm::InitGrid() {
  FGrid->SetRowCount(static_cast<int>(FRowLabels.size()) + 1);
  FitColumns();
  FitHeight();
  FGridReady = true;
}

// Columns are fitted to sample texts, not to a diagnosis, so this works before one is set;
// SetDiagnosis widens the value column later if needed. Room for the vertical scroll bar is
// included. With columns of 20, 150, 130 and 4, a frame of 1 and a scroll bar of 16, the wanted
// width is 304 + 4 + 2 + 16 = 326, or the minimum width if that is larger.
void TMutationDetailViewForm::FitColumns() {
  FResizer->ResizeGridColumns(FGrid, {QStringLiteral(">"), QStringLiteral("  Polyphen-2 Balanced "),
                                      QStringLiteral("Likely Deleterious"), QStringLiteral(" ")});
  // Set after the fitting so that it overrides the width found for the last column, which is a
  // narrow filler.
  FGrid->SetColWidth(3, 4);
  int width = 0;
  for (int c = 0; c < FGrid->ColCount(); ++c) width += FGrid->ColWidth(c);
  resize(std::max(width + 4 + 2 * FGrid->frameWidth() + FGrid->verticalScrollBar()->sizeHint().width(),
                  minimumWidth()),
         height());
}

// Makes the window tall enough to show the rows without scrolling. The final RowCount term adds
// one pixel per row for the grid lines. With 33 rows of 20 and a toolbar of 30, and a frame of 1,
// this is 660 + 30 + 4 + 2 + 33 = 729.
void TMutationDetailViewForm::FitHeight() {
  const int h = FGrid->DefaultRowHeight() * FGrid->RowCount() + ToolBar1->sizeHint().height() + 4 +
                2 * FGrid->frameWidth() + FGrid->RowCount();
  resize(width(), h);
}

void TMutationDetailViewForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!FGridReady) InitGrid();
}

// The diagnosis is not copied: the pointer is read again at each repaint, so it must stay valid
// until another one, or null, is set. The accession, site and peptide are copied, and the
// alignment steps use those copies. Null leaves the value column blank.
void TMutationDetailViewForm::SetDiagnosis(const TMutationDiagnosis* diagnosis) {
  // Makes the next toolbar action check whether the open alignment still fits this diagnosis.
  FAlignmentPending = true;
  FDiagnosis = diagnosis;
  if (diagnosis) {
    FMrnaAccession = diagnosis->MrnaAccession();
    FSite = static_cast<int>(diagnosis->AAPosition());
    FPeptideId = diagnosis->PeptideId();
    // Values longer than the sample the column was fitted to widen it, so none is cut off.
    const QFontMetrics metrics(FGrid->font());
    // Starting from the present width means the column can grow but not shrink between diagnoses.
    // The 8 extra pixels leave a margin around the text. The window is resized by the same rule,
    // against its own current width, so a width the user has enlarged is kept.
    int widest = FGrid->ColWidth(2);
    for (int row = 1; row < FGrid->RowCount(); ++row)
      widest = std::max(widest, metrics.horizontalAdvance(ToQString(RowValue(row) + "  ")) + 8);
    if (widest > FGrid->ColWidth(2)) {
      FGrid->SetColWidth(2, widest);
      int width = 0;
      for (int c = 0; c < FGrid->ColCount(); ++c) width += FGrid->ColWidth(c);
      resize(std::max(width + 4 + 2 * FGrid->frameWidth() + FGrid->verticalScrollBar()->sizeHint().width(),
                      this->width()),
             height());
    }
  }
  FGrid->InvalidateGrid();
}

void TMutationDetailViewForm::SetControlsEnabled(bool enabled) {
  GetAlignmentAction->setEnabled(enabled);
  AncestorsButton->setEnabled(enabled);
  AncMLAction->setEnabled(enabled);
}

// The cast gives null when the result windows are of another kind, and there may be no explorer
// open either. Callers have to test the result.
TV_SeqDataExplorer* TMutationDetailViewForm::SeqDataExplorer() const {
  auto* windows = dynamic_cast<TQtResultWindows*>(&ResultWindows());
  return windows ? windows->SeqDataExplorer() : nullptr;
}

void TMutationDetailViewForm::ShowSeqDataExplorer() {
  if (TV_SeqDataExplorer* e = SeqDataExplorer()) {
    e->show();
    e->raise();
  }
}

// Runs work on a second thread and returns when it has finished, so callers can use its results on
// the next line and may capture locals by reference. Meanwhile this thread handles repaints and
// timers but leaves out user input, which keeps a second click from starting the same action
// again. The work must not touch widgets, since it runs outside the GUI thread.
void TMutationDetailViewForm::RunAway(const std::function<void()>& work) {
  std::atomic<bool> done{false};
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      // An exception leaving a thread function would end the program, so it is stored here and
      // thrown again in the calling thread.
      failure = std::current_exception();
    }
    // Set last, after a failure has been stored, because it ends the waiting loop.
    done = true;
  });
  while (!done) {
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    QThread::msleep(2);
  }
  // The join comes before failure is read, and must happen before the thread object is destroyed.
  worker.join();
  if (failure) std::rethrow_exception(failure);
}

// Folder is joined to the name without a separator, so it has to end with one. With Folder
// "/tmp/x/" and accession NM_1 the result is "/tmp/x/NM_1.orv". A name that fails the check throws
// before a path or a request is made.
std::string TMutationDetailViewForm::AlignmentFile(const std::string& nmId) const {
  // The accession comes from the service: only a plain name becomes a file name and a URL.
  if (!IsSafeAccession(nmId)) throw EOrvaError("Alignment download failed. nmid=" + nmId);
  return FExchange->Folder + nmId + ".orv";
}

// A failed request gives null instead of an exception; ActivateAlignment treats that the same as
// an empty result.
std::unique_ptr<TZarnSearchResult> TMutationDetailViewForm::LookupGeneByNmId(const std::string& nmId) {
  std::unique_ptr<TZarnSearchResult> result;
  try {
    const std::string url = GeneLookupUrl(FExchange->BaseUrl, nmId);
    RunAway([&] { result = RunGeneSearchRequest(*FExchange, url); });
  } catch (const std::exception&) {
    return nullptr;
  }
  return result;
}

// Reports a failure to the user here and returns false; the callers then throw to leave their own
// steps. The counter goes up when the download returns without an exception, before the file is
// looked for.
bool TMutationDetailViewForm::DownloadAlignmentFile(const std::string& url, const std::string& file) {
  try {
    RunAway([&] {
      std::string written;
      DownloadUrlToFile(url, file, written, kDefaultDownloadLimit, {kZarnConnectTimeout, kZarnRequestTimeout});
    });
    ++FDownloads;
    return fs::exists(file);
  } catch (const std::exception& e) {
    MessageDlg("Oh no! An error occurred when downloading the alignment file: " + std::string(e.what()), mtError,
               {mbOK});
    return false;
  }
}

// Makes the alignment of the current diagnosis the active data. It returns early when nothing is
// pending, or when the open explorer is the one filled last time and the peptide is the same, so
// two mutations of one peptide share a download. The test for a non-null explorer keeps two null
// pointers from counting as a match.
void TMutationDetailViewForm::ActivateAlignment(bool showExplorer) {
  TV_SeqDataExplorer* explorer = SeqDataExplorer();
  if (!FAlignmentPending ||
      (explorer && explorer == FActivatedExplorer.data() && FActivatedPeptide == FPeptideId)) {
    if (showExplorer) ShowSeqDataExplorer();
    FAlignmentPending = false;
    return;
  }
  std::string file;
  // Deletes the temporary file however the function is left, also by an exception. It holds a
  // pointer because the name is filled in later; while that is empty there is nothing to delete.
  struct TCleanup {
    std::string* File;
    ~TCleanup() {
      if (!File->empty()) RemoveExchangeFile(*File);
    }
  } cleanup{&file};
  try {
    IMainWindowHost& host = MainWindowHost();
    host.PromptCloseActiveData();
    // If data is still active after the prompt, the lookup and the download are skipped and the
    // present data stays.
    if (!host.HasActiveData()) {
      const std::unique_ptr<TZarnSearchResult> result = LookupGeneByNmId(FMrnaAccession);
      if (!result || result->numResults() == 0) {
        MessageDlg("Oh no! Failed to download the alignment file. Are you connected to the internet?", mtError, {mbOK});
      } else {
        // The accession used for the file and the URL is the one in the first search result, not
        // the one in the diagnosis.
        const std::string nmId = result->GetEntry(0)->NmId;
        file = AlignmentFile(nmId);
        if (!DownloadAlignmentFile(AlignmentUrl(FExchange->BaseUrl, nmId), file))
          throw EOrvaError("Alignment download failed. nmid=" + nmId);
        DoOpenDataFile(file, false, true);
        // The explorer is fetched again because opening the file may have created a new one; the
        // pointer from the top could be null or out of date.
        if (TV_SeqDataExplorer* e = SeqDataExplorer()) {
          e->SetAccessions(nmId, FPeptideId);
          if (showExplorer) ShowSeqDataExplorer();
          else e->hide();
          e->JumpToSite(FSite);
          // These two fields are what the early return above compares on the next call.
          FActivatedExplorer = e;
          FActivatedPeptide = FPeptideId;
        }
        FAlignmentActivated = true;
      }
    }
  } catch (...) {
    // The pending mark is dropped on failure too, so the next click on Explore Alignment just
    // shows an open explorer until SetDiagnosis sets the mark again.
    FAlignmentPending = false;
    throw;
  }
  FAlignmentPending = false;
}

// Works from a given accession, so no lookup is needed. The download comes before the prompt to
// close data, so a failed download leaves the open data alone. No site is known here, so the
// explorer jumps to site 1. Exceptions go to the caller, unlike in the toolbar actions.
void TMutationDetailViewForm::OpenGeneAlignment(const std::string& nmId, const std::string& npId) {
  const std::string file = AlignmentFile(nmId);
  struct TCleanup {
    const std::string& File;
    // The file is removed on return, so OpenFileByType must have finished reading it by then.
    ~TCleanup() { RemoveExchangeFile(File); }
  } cleanup{file};
  if (!DownloadAlignmentFile(AlignmentUrl(FExchange->BaseUrl, nmId), file))
    throw EOrvaError("Alignment download failed. nmid=" + nmId);
  IMainWindowHost& host = MainWindowHost();
  host.PromptCloseActiveData();
  if (!host.HasActiveData()) {
    host.OpenFileByType(file, ".orv", 0);
    if (TV_SeqDataExplorer* e = SeqDataExplorer()) {
      e->SetAccessions(nmId, npId);
      ShowSeqDataExplorer();
      e->JumpToSite(1);
      FActivatedExplorer = e;
      FActivatedPeptide = npId;
    }
    FAlignmentActivated = true;
  }
  FAlignmentPending = false;
}

// The alignment is fetched on the first click after a new diagnosis; later clicks bring the
// explorer to the front. Exceptions end here as a message.
void TMutationDetailViewForm::GetAlignmentActionExecute() {
  try {
    if (FAlignmentPending) ActivateAlignment(true);
    else ShowSeqDataExplorer();
  } catch (const std::exception& e) {
    MessageDlg("Oh no! An error occured when retrieving the 47 species alignment: " + std::string(e.what()), mtError,
               {mbOK});
  }
}

// The alignment is made active first, with a newly opened explorer kept hidden, because the
// inference works on the active data. Both menu actions are disabled before the launch so that a
// second run cannot be started from the menu. They are enabled again here if something throws;
// after a successful launch this method leaves them disabled.
void TMutationDetailViewForm::StartInference(bool ml) {
  try {
    ActivateAlignment(false);
    AncMLAction->setEnabled(false);
    AncParsimonyAction->setEnabled(false);
    if (ml) MainWindowHost().AncestralSeqsMLActionExecute(kMLCaption, FSite);
    else MainWindowHost().AncestralSeqsMPActionExecute(kMPCaption, FSite);
  } catch (const std::exception& e) {
    MessageDlg("Oh no! An error occurred when inferring ancestral sequences: " + std::string(e.what()), mtError,
               {mbOK});
    AncMLAction->setEnabled(true);
    AncParsimonyAction->setEnabled(true);
  }
}

void TMutationDetailViewForm::AncMLActionExecute() { StartInference(true); }
void TMutationDetailViewForm::AncParsimonyActionExecute() { StartInference(false); }

}  // namespace orva
