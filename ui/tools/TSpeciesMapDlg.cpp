/*
 * Lets the user give each taxon a species name in a two-column grid, then accept or drop the
 * mapping. The grid keeps no text of its own: painting and editing go through FModel, so the
 * handlers change the model first and then repaint the viewport. Row 0 is the painted header and
 * taxon n sits in grid row n. Cleaning runs through a second window whose Apply, Revert and Done
 * callbacks work on the same model, between BeginCleaning and the final keep or revert. The
 * outcome reaches the caller as the dialog's result code.
 */
#include "ui/tools/TSpeciesMapDlg.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>
#include <filesystem>

#include "core/IBrowserWindows.h"
#include "core/IClipboard.h"
#include "core/IFileDialogs.h"
#include "core/IMainWindowHost.h"
#include "core/IUserDialogs.h"
#include "core/MStringCleaner.h"
#include "ui/core/MMenuBarHost.h"
#include "ui/core/MQtStrings.h"
#include "ui/core/TDrawGrid.h"
#include "ui/core/TPictureButton.h"
#include "ui/tools/TCleanSpNamesDlg.h"

namespace orva {

namespace {

void MapDlgError(const std::string& text) { MessageDlg(text, mtError, {mbOK}); }

}  // namespace

// Builds the cleaning window, the actions, the menus and toolbar that share them, the grid and the
// buttons. The actions come before the menus and the toolbar because the same QAction objects are
// placed in both.
TSpeciesMapDlg::TSpeciesMapDlg(QWidget* parent) : QDialog(parent), FCleaner(std::make_unique<TStringCleaner>()) {
  setWindowTitle("Taxa to Species Mapping");
  FCleanDlg = new TCleanSpNamesDlg(this);
  FCleanDlg->OnApply = [this](TCleanSpNamesDlg*) { ApplyCleanFilters(); };
  FCleanDlg->OnRevert = [this](TCleanSpNamesDlg*) { RevertSpeciesNames(); };
  FCleanDlg->OnDone = [this](TCleanSpNamesDlg*) { CleanDialogDone(); };

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 0, 6, 6);
  FMenuBar = new QMenuBar(this);
  layout->setMenuBar(FMenuBar);
  auto* tools = new QToolBar(this);
  tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
  layout->addWidget(tools);

  // Makes one action and also adds it to the dialog itself, so its shortcut works while the dialog
  // is active, whichever menu or toolbar holds it. A null slot leaves the action visible but
  // unconnected.
  auto action = [this](const QString& caption, const QKeySequence& key, const QString& hint, void (TSpeciesMapDlg::*slot)()) {
    auto* a = new QAction(caption, this);
    a->setShortcut(key);
    a->setToolTip(hint);
    a->setStatusTip(hint);
    addAction(a);
    if (slot) connect(a, &QAction::triggered, this, slot);
    return a;
  };
  QAction* importA = action("Import", QKeySequence(Qt::CTRL | Qt::Key_O), "Import the taxa to species mapping from a text file", &TSpeciesMapDlg::ImportDataActionExecute);
  QAction* exportA = action("Export", QKeySequence(Qt::CTRL | Qt::Key_E), "Export the taxa to species mapping to a text file", &TSpeciesMapDlg::ExportDataActionExecute);
  QAction* saveA = action("&Save...", QKeySequence(Qt::CTRL | Qt::Key_S), "Save the taxa to species mapping", &TSpeciesMapDlg::SaveActionExecute);
  QAction* copyA = action("Copy", QKeySequence(Qt::CTRL | Qt::Key_C), "Copy selected items to the clip board", &TSpeciesMapDlg::CopyActionExecute);
  QAction* pasteA = action("Paste", QKeySequence(Qt::CTRL | Qt::Key_V), "Paste selected to the grid", &TSpeciesMapDlg::PasteActionExecute);
  QAction* selectAllA = action("Select All", QKeySequence(Qt::CTRL | Qt::Key_A), "Select all text", &TSpeciesMapDlg::SelectAllActionExecute);
  QAction* allA = action("&All Taxa", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_A), "Copy all taxa names to the right", &TSpeciesMapDlg::CopyAllToRightActionExecute);
  QAction* selA = action("&Selected Taxa", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S), "Copy selected taxa to the right", &TSpeciesMapDlg::CopySelectedToRightActionExecute);
  QAction* cleanA = action("C&lean Species Names...", QKeySequence(), "Remove unwanted tokens/characters from species names", &TSpeciesMapDlg::CleanSpeciesNamesActionExecute);
  QAction* downA = action("Search &Down", QKeySequence(Qt::CTRL | Qt::Key_F), "Search keyword down", &TSpeciesMapDlg::SearchDownActionExecute);
  QAction* upA = action("Search &Up", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F), "Search keyword up", &TSpeciesMapDlg::SearchUpActionExecute);
  QAction* contentsA = action("&Contents...", QKeySequence(Qt::Key_F1), "Display the application help contents", &TSpeciesMapDlg::HelpContentsActionExecute);
  QAction* indexA = action("&Index...", QKeySequence(), "Show the application help index page", nullptr);  // without effect

  for (QAction* a : {importA, exportA, copyA, pasteA, selectAllA, selA, allA, cleanA}) tools->addAction(a);
  tools->addSeparator();
  FSearchEdit = new QLineEdit(tools);
  FSearchEdit->setPlaceholderText(" Find");
  FSearchEdit->setMaximumWidth(180);
  tools->addWidget(FSearchEdit);
  FSearchDownBtn = new QToolButton(tools);
  FSearchDownBtn->setDefaultAction(downA);
  // The short caption has to follow setDefaultAction, which sets the button's text from the action
  // and would otherwise overwrite it.
  FSearchDownBtn->setText("Down");
  tools->addWidget(FSearchDownBtn);
  auto* upBtn = new QToolButton(tools);
  upBtn->setDefaultAction(upA);
  upBtn->setText("Up");
  tools->addWidget(upBtn);
  connect(FSearchEdit, &QLineEdit::returnPressed, this, [this] { Search(true); });

  // The designed menu tree, shown as the dialog's menu bar through the one menu-bar routine.
  auto* mainMenu = new QMenu(this);
  QMenu* file = mainMenu->addMenu("File");
  file->addAction(importA);
  file->addAction(exportA);
  file->addAction(saveA);
  QMenu* edit = mainMenu->addMenu("&Edit");
  edit->addAction(upA);
  edit->addAction(downA);
  QMenu* fill = edit->addMenu("&Copy Taxa Names to Species");
  fill->addAction(allA);
  fill->addAction(selA);
  edit->addAction(cleanA);
  QMenu* help = mainMenu->addMenu("Help");
  help->menuAction()->setToolTip("Display help documentation");  // the header: no effect of its own
  help->addAction(contentsA);
  help->addAction(indexA);
  ShowMenuBar(FMenuBar, mainMenu);

  FGrid = new TDrawGrid(this);
  FGrid->SetColCount(2);
  FGrid->SetRowCount(2);
  FGrid->SetFixedCols(0);
  FGrid->SetFixedRows(0);
  // Line width 0 goes with the default drawing being off below: DrawCell paints the backgrounds,
  // borders and text itself.
  FGrid->SetGridLineWidth(0);
  FGrid->SetOptions(goColSizing | goRangeSelect | goFixedLines | goLines | goEditing);
  FGrid->SetDefaultDrawing(false);
  FGrid->SetDefaultRowHeight(22);
  FGrid->OnDrawCell = [this](QPainter& p, int col, int row, const QRect& rect, TGridDrawState) { DrawCell(p, col, row, rect); };
  // Moving the cursor repaints the whole viewport, because the selection outline and the green
  // current-row mark have to vanish from cells the cursor has left.
  FGrid->OnSelectCell = [this](int, int) {
    FGrid->viewport()->update();
    return true;
  };
  // Editing is limited to the species column and to rows that have a taxon. With 3 taxa, rows 1 to
  // 3 of column 1 accept an editor; the header and the taxon names do not.
  FGrid->OnCanEdit = [this](int col, int row) { return col == 1 && row >= 1 && row <= FModel.Count(); };
  FGrid->OnGetEditText = [this](int, int row) { return ToQString(FModel.CellText(1, row)); };
  // Edited text goes straight into the model, so the next repaint and the blank check in
  // SaveActionExecute see it.
  FGrid->OnSetEditText = [this](int, int row, const QString& text) { FModel.SetSpeciesAt(row, ToStdString(text)); };
  layout->addWidget(FGrid, 1);
  // Lets eventFilter refit the columns when the grid itself is resized.
  FGrid->installEventFilter(this);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  // CancelBtn and SaveBtn: picture buttons (normal, and lighter under the mouse).
  auto picture = [this](const QString& text, const QColor& plate) {
    return new TPictureButton(TPictureButton::MakePicture(text, plate), TPictureButton::MakePicture(text, plate.lighter(115)),
                              this);
  };
  auto* cancel = picture("Cancel", QColor(0xDD, 0xDD, 0xDD));
  cancel->setObjectName("CancelBtn");
  auto* save = picture("Save", QColor(0x1F, 0x9C, 0x9D));
  save->setObjectName("SaveBtn");
  // Cancel ends with result 2 and a completed save with 1, while Qt's own reject, as on Escape,
  // gives 0. A caller should therefore test for 1 rather than for nonzero.
  connect(cancel, &TPictureButton::clicked, this, [this] { done(2); });
  connect(save, &TPictureButton::clicked, this, &TSpeciesMapDlg::SaveActionExecute);
  buttons->addWidget(cancel);
  buttons->addWidget(save);
  layout->addLayout(buttons);
  resize(760, 520);
  FGrid->SetCurrent(1, 1);
}

TSpeciesMapDlg::~TSpeciesMapDlg() {
  // The cleaning window is a child widget, so Qt deletes it in the base class destructor, after
  // FModel and the other members are gone. A Done callback at that point would use destroyed
  // members.
  if (FCleanDlg) FCleanDlg->OnDone = nullptr;  // closing it on the way out does not reach back
}

// The grid needs one row more than there are taxa, for the header: 5 names give 6 rows. The
// columns are refitted because the new row count can bring the vertical scroll bar in or out.
void TSpeciesMapDlg::SetTaxaNames(const TStringList& Names) {
  FModel.SetTaxaNames(Names);
  FGrid->SetRowCount(FModel.Count() + 1);
  FitColumns();
  FGrid->viewport()->update();
}

// Paints one cell completely. The header returns early; for other cells the fill comes first,
// since the border lines, the row mark and the text would be covered by a later fill.
void TSpeciesMapDlg::DrawCell(QPainter& p, int col, int row, const QRect& rect) {
  const QColor greyText = palette().color(QPalette::Disabled, QPalette::WindowText);
  if (row == 0) {
    p.fillRect(rect, palette().color(QPalette::Button));
    p.setPen(greyText);
    p.drawLine(rect.bottomLeft(), rect.bottomRight());
    QFont f = p.font();
    QFont bold = f;
    bold.setBold(true);
    bold.setUnderline(true);
    p.setFont(bold);
    p.drawText(rect.adjusted(0, 2, 0, 0), Qt::AlignHCenter | Qt::AlignTop, col == 0 ? "Taxon Name" : "Species Name");
    p.setFont(f);
    return;
  }
  const QRect sel = FGrid->Selection();
  const bool selected = FGrid->IsCellSelected(col, row);
  if (selected) {
    p.fillRect(rect, col == 1 ? QColor(0xBA, 0xE6, 0xEB) : palette().color(QPalette::Button));
    p.setPen(QColor(0x80, 0x80, 0x80));
    // Border lines are drawn only on the outer edges of the selection, so a block of cells reads
    // as one frame. For rows 2 to 4, row 2 gets the top line, row 4 the bottom line and row 3
    // neither.
    if (row == sel.top()) p.drawLine(rect.topLeft(), rect.topRight());
    if (row == sel.bottom()) p.drawLine(rect.bottomLeft(), rect.bottomRight());
    if (col == sel.left()) p.drawLine(rect.topLeft(), rect.bottomLeft());
    if (col == sel.right()) p.drawLine(rect.topRight(), rect.bottomRight());
  } else {
    p.fillRect(rect, Qt::white);
    p.setPen(QColor(0xC0, 0xC0, 0xC0));
    p.drawLine(rect.topRight(), rect.bottomRight());
    p.drawLine(rect.bottomLeft(), rect.bottomRight());
  }
  // A green line at the left edge of the taxon column marks the current row, even when the cursor
  // is in the species column.
  if (col == 0 && row == FGrid->Row()) {
    p.setPen(QColor(0x00, 0x80, 0x00));
    p.drawLine(rect.topLeft(), rect.bottomLeft());
  }
  const std::string text = FModel.CellText(col, row);
  if (text.empty()) return;
  p.setPen(col == 1 ? QColor(Qt::black) : greyText);
  p.drawText(rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, ToQString(text));
}

void TSpeciesMapDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FGrid->viewport()->update();
}

void TSpeciesMapDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  FitColumns();
}

// Only reacts to the resize and then hands the event on to the base class, so the grid still gets
// its normal handling.
bool TSpeciesMapDlg::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FGrid && Event->type() == QEvent::Resize) FitColumns();
  return QDialog::eventFilter(Watched, Event);
}

void TSpeciesMapDlg::FitColumns() {
  // The two columns share the grid's width, the last one taking the remainder.
  QScrollBar* bar = FGrid->verticalScrollBar();
  // A visible scroll bar takes its width off first, and the floor of 20 keeps both columns at 10
  // or more in a tiny window. A remaining width of 501 gives columns of 250 and 251.
  const int w = std::max(20, FGrid->contentsRect().width() - (bar && bar->isVisible() ? bar->width() : 0));
  FGrid->SetColWidth(0, w / 2);
  FGrid->SetColWidth(1, w / 2 + w % 2);
}

// Names reported by the model as missing lead to a warning, not a failure. The repaint stands
// after the catch block, so the grid shows what the model holds even when the import was broken
// off by an exception.
void TSpeciesMapDlg::ImportDataActionExecute() {
  TFileDialogRequest request;
  request.Title = "Please select a taxa to species mapping file";
  std::string file;
  if (!PromptOpenFile(request, file)) return;
  try {
    const TStringList missing = FModel.ImportFile(file);
    const std::string msg = TSpeciesMapModel::MissingKeysMessage(missing);
    if (!msg.empty()) MessageDlg(msg, mtWarning, {mbOK});
  } catch (const std::exception& e) {
    MapDlgError("Oh no! An error occurred: " + std::string(e.what()));
  }
  FGrid->viewport()->update();
}

void TSpeciesMapDlg::ExportDataActionExecute() {
  TFileDialogRequest request;
  request.Title = "Please specify a file to save to";
  std::string file;
  if (!PromptSaveFile(request, file)) return;
  try {
    std::error_code ec;
    // The error_code form of exists does not throw: if the check itself fails it returns false, no
    // question is asked, and the export goes ahead with its own exceptions caught below.
    if (std::filesystem::exists(file, ec) &&
        !AskYesNo("That file already exists. Are you sure you want to over write it?"))
      return;
    FModel.ExportFile(file);
  } catch (const std::exception& e) {
    MapDlgError("Oh no! An error occurred: " + std::string(e.what()));
  }
}

// Closes the dialog with result 1 once no taxon lacks a species name; it writes no file. The open
// editor is closed before the check, so a cell still being edited is dealt with first. A blank row
// gets the cursor and the focus, and the dialog stays open.
void TSpeciesMapDlg::SaveActionExecute() {
  if (FGrid->EditorShown()) FGrid->HideEditor(true);
  if (const int row = FModel.FirstBlankSpeciesRow(); row > 0) {
    FGrid->SetCurrent(1, row);
    FGrid->setFocus();
    MessageDlg("All taxa require a species name", mtWarning, {mbOK});
    return;
  }
  done(1);
}

// Hands the model the selection's inclusive corners, header row included if it is selected. A
// negative corner means there is nothing to copy.
void TSpeciesMapDlg::CopyActionExecute() {
  const QRect s = FGrid->Selection();
  if (s.left() < 0 || s.top() < 0) return;
  try {
    Clipboard().SetText(FModel.CopyText(s.left(), s.top(), s.right(), s.bottom()));
  } catch (const std::exception& e) {
    MapDlgError("Oh no! An error occurred when copying data to the clipboard: " + std::string(e.what()));
  }
}

// The model gets the left column and the top and bottom rows of the selection, but not its right
// edge. It answers TaxaColumn when the paste is aimed at the taxon names, which are read-only
// here.
void TSpeciesMapDlg::PasteActionExecute() {
  if (!Clipboard().HasText()) return;
  const QRect s = FGrid->Selection();
  if (FModel.Paste(Clipboard().GetText(), s.left(), s.top(), s.bottom()) == TSpeciesMapModel::TPasteResult::TaxaColumn)
    MessageDlg("Taxa names cannot be edited here", mtInformation, {mbOK});
  FGrid->viewport()->update();
}

void TSpeciesMapDlg::SelectAllActionExecute() {
  // The two-point QRect form takes inclusive corners, so this covers both columns from the header
  // down to the last row. Without taxa only the header row is selected. Starting at row 0 matters
  // to ConfirmEditRange, which takes such a selection as the whole table.
  FGrid->SetSelection(QRect(QPoint(0, 0), QPoint(1, FModel.Count() > 0 ? FModel.RowCount() - 1 : 0)));
  FGrid->viewport()->update();
}

// Asks before overwriting only if at least one species name is already filled in; an untouched
// table is filled without a question.
void TSpeciesMapDlg::CopyAllToRightActionExecute() {
  if (FModel.Count() == 0) return;
  if (FModel.CountNonBlankSpecies() > 0 && !AskYesNo("One or more species names will be overwritten. Is this ok?")) return;
  FModel.FillAllFromTaxa();
  FGrid->viewport()->update();
}

void TSpeciesMapDlg::CopySelectedToRightActionExecute() {
  const QRect s = FGrid->Selection();
  // A selection of just the header row has no taxa to copy. One that starts at the header and
  // reaches further down is accepted.
  if (s.left() < 0 || s.top() < 0 || (s.top() == 0 && s.bottom() == 0)) return;
  const int count = FModel.CountNonBlankSpecies(s.top(), s.bottom());
  if (count >= 1 && !AskYesNo(std::to_string(count) + " species name(s) will be overwritten. Is this ok?")) return;
  FModel.FillSelectedFromTaxa(s.top(), s.bottom());
  FGrid->viewport()->update();
}

// Runs the model's search and moves the cursor to the hit. The Silent outcome changes nothing and
// shows no message, unlike NotFound.
void TSpeciesMapDlg::Search(bool Down) {
  int col = 0, row = 0;
  const std::string text = ToStdString(FSearchEdit->text());
  switch (FModel.Search(text, Down, col, row)) {
    case TSpeciesMapModel::TSearchOutcome::Found:
      FGrid->SetCurrent(col, row);
      // This is the x, y, width, height form of QRect, so 1, 1 selects the single cell that was
      // found.
      FGrid->SetSelection(QRect(col, row, 1, 1));
      FGrid->viewport()->update();
      break;
    case TSpeciesMapModel::TSearchOutcome::NotFound:
      MessageDlg(TSpeciesMapModel::NotFoundMessage(text), mtInformation, {mbOK});
      break;
    case TSpeciesMapModel::TSearchOutcome::Silent: break;
  }
}

void TSpeciesMapDlg::HelpContentsActionExecute() {
  try {
    BrowserWindows().ShowHelpContext(MainWindowHost().MainHelpContext());
  } catch (const std::exception& e) {
    MapDlgError("Oh no! An error occurred: " + std::string(e.what()));
  }
}

// Settles which rows a cleaning will cover and returns false if the user backs out. Only a
// selection from the header to the last row passes without a question. With 5 taxa, rows 2 to 3
// bring up the Selected or All choice, and so do rows 1 to 5, because the top is above 0.
bool TSpeciesMapDlg::ConfirmEditRange() {
  const QRect s = FGrid->Selection();
  if (s.bottom() <= 0) {
    if (MessageDlg("Nothing is selected. Edit all species names?", mtConfirmation, {mbYes, mbCancel}) != mrYes) return false;
    SelectAllActionExecute();
    return true;
  }
  if (s.top() > 0 || s.bottom() < FModel.RowCount() - 1) {
    TButtonQuestion q;
    q.Text = "Edit species names only for selected rows or all rows";
    q.Buttons = {{"Selected", 1}, {"All", 2}};
    q.CancelCode = 0;
    q.DefaultCode = 1;
    q.ButtonWidth = 90;
    const int answer = AskButtonQuestion(q);
    if (answer == 2) SelectAllActionExecute();
    // The cancel code 0 ends in false; Selected leaves the selection as it is, and All has already
    // widened it.
    return answer == 1 || answer == 2;
  }
  return true;
}

// Starts a cleaning round. BeginCleaning has to come before the window is shown, since Revert and
// the Modified check on closing refer to the round it opens. show() returns at once, so the rest
// happens in the callbacks set in the constructor.
void TSpeciesMapDlg::CleanSpeciesNamesActionExecute() {
  if (!ConfirmEditRange()) return;
  FModel.BeginCleaning();
  const QPoint at = geometry().topLeft() + QPoint(-20, 20);
  FCleanDlg->move(at);
  FCleanDlg->show();
}

// Reads the selection afresh for each Apply and turns it into the list of taxon rows in
// FSelectedRows. If that is empty and the user declines to take all rows, it stays empty, which
// makes ApplyCleanFilters skip the filters.
void TSpeciesMapDlg::BuildSelectedRows() {
  const QRect s = FGrid->Selection();
  FSelectedRows = TSpeciesMapModel::RowsOfSelection(s.top(), s.bottom(), FModel.Count());
  if (!FSelectedRows.empty()) return;
  if (MessageDlg("Nothing selected. Apply filter(s) to all rows?", mtConfirmation, {mbYes, mbNo}) != mrYes) return;
  // Selects the species column only, from row 1: 4 taxa give rows 1 to 4. The lower bound of 1
  // keeps the rectangle from turning upside down when there are no taxa.
  FGrid->SetSelection(QRect(QPoint(1, 1), QPoint(1, std::max(1, FModel.Count()))));
  const QRect all = FGrid->Selection();
  FSelectedRows = TSpeciesMapModel::RowsOfSelection(all.top(), all.bottom(), FModel.Count());
}

// Copies the current settings of the cleaning window into a filter record and lets the model apply
// them to the chosen rows. The window stays open, so the user can apply again or revert.
void TSpeciesMapDlg::ApplyCleanFilters() {
  BuildSelectedRows();
  if (!FSelectedRows.empty()) {
    TSpeciesCleanFilters f;
    f.MaxTokensChecked = FCleanDlg->MaxTokensChecked();
    f.MaxTokens = FCleanDlg->MaxTokens();
    f.StripNumericTokens = FCleanDlg->StripNumericTokens();
    f.StripNonAlphaNumeric = FCleanDlg->StripNonAlphaNumeric();
    f.StripText = FCleanDlg->StripText();
    f.TextFilter = FCleanDlg->TextFilter();
    f.StripByRegex = FCleanDlg->StripByRegex();
    f.RegexFilter = FCleanDlg->RegexFilter();
    FModel.ApplyCleanFilters(f, FSelectedRows, *FCleaner);
  }
  FGrid->viewport()->update();
}

// Serves both the Revert button and a No answer in CleanDialogDone.
void TSpeciesMapDlg::RevertSpeciesNames() {
  FModel.RevertSpeciesNames();
  FGrid->viewport()->update();
}

// Ends the cleaning round: changed names are either kept or put back, and with no changes there is
// no question. The window is hidden, not deleted, because the next round shows the same one again.
void TSpeciesMapDlg::CleanDialogDone() {
  if (FModel.Modified()) {
    if (MessageDlg("One or more species names have been modified. Save these changes?", mtConfirmation, {mbYes, mbNo}) == mrYes)
      FModel.KeepCleanedNames();
    else
      RevertSpeciesNames();
  }
  FCleanDlg->hide();
}

}  // namespace orva
