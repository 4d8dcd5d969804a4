/*
 * Lets the user edit the genes and domains of one data set on one page and the labels of its sites
 * on a second. The rules and the data stay in FList: the grids draw their cells from it, each
 * command passes it the selected row, and RefreshGrid then brings row count, picture and enabled
 * actions up to date. On the site page the slider and both grids report to GoToSite, which moves
 * them all to one site. The constructor builds empty controls, so InitFromActiveData has to run
 * before there is anything to show. Closing passes through FormCloseQuery, which can keep the
 * dialog open.
 */
#include "ui/explorers/TGeneDomainDlg.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSlider>
#include <QStyleOptionFocusRect>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "core/IUserDialogs.h"
#include "core/MNumberFormat.h"
#include "core/MVersionInfo.h"
#include "data/MD_InputSeqData.h"
#include "data/MDomainInfo.h"
#include "data/MOtuInfo.h"
#include "ui/core/MQtStrings.h"
#include "ui/core/TDrawGrid.h"
#include "ui/core/TGridColumnResizer.h"
#include "ui/core/TPictureButton.h"
#include "ui/explorers/MExplorerButtons.h"
#include "ui/explorers/MGeneDomainCells.h"
#include "ui/explorers/TGenesDomainsPropertiesEditor.h"

namespace orva {

namespace {

constexpr int kGeneDomainHelp = 3055;
constexpr int kRecordRowHeight = 20;
const QColor kSilver(192, 192, 192);
const QColor kNavy(0, 0, 128);

// Where the grid's pictures sit: 1 pixel in from the left, centred vertically.
QPoint PictureAt(const QRect& cell, const QPixmap& pm) {
  // A 16-pixel picture in a 20-pixel row gets (20 - 16) / 2 = 2 pixels above it.
  return QPoint(cell.left() + 1, cell.top() + (cell.height() - pm.height()) / 2);
}

// Takes an offset from the cell's left edge and tests x alone, so the full height of the row
// counts as the picture. Both ends are included: a 16-pixel picture accepts 0 to 16, which covers
// the pixels 1 to 16 where PictureAt puts it and the gap before them.
bool Hit(const QPoint& offset, TGeneDomainPicture picture) {
  return offset.x() >= 0 && offset.x() <= GeneDomainPicture(picture).width();
}

}  // namespace

// AllDomainInfo and DomainMarks are dereferenced here, so both must exist before the dialog is
// made. The window flags ask for a title bar but no close button.
TGeneDomainDlg::TGeneDomainDlg(TD_InputSeqData& data, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      FData(data),
      FList(*data.AllDomainInfo, *data.DomainMarks, data.IsNuc, data.IsCoding),
      FResizer(std::make_unique<TGridColumnResizer>()) {
  setWindowTitle(ToQString(GetShortProgramName() + ": Genes/Domain Organization"));
  setProperty("helpContext", kGeneDomainHelp);
  // The actions come first because the menus are filled with them and the genes page connects its
  // delete button to one.
  BuildActions();
  PageControl1 = new QTabWidget(this);
  GTreeTabSheet = BuildGenesPage();
  SiteLabelsTabSheet = BuildSiteLabelsPage();
  PageControl1->addTab(GTreeTabSheet, QStringLiteral("Define/Edit/Select"));
  PageControl1->addTab(SiteLabelsTabSheet, QStringLiteral("Site Labels"));
  // Connected after the tabs are added, since adding the first tab changes the current page and
  // would call PageChanged during construction.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int page) { PageChanged(page); });

  HelpBtn = MakeHelpPictureButton(this);
  OkBtn = MakeOkPictureButton(this);
  connect(HelpBtn, &TPictureButton::clicked, this,
          [] { ShowExplorerHelp(kGeneDomainHelp, "Oh no! Failed to initialize the help browser: "); });
  // accept() ends in done(), so this button too is subject to FormCloseQuery.
  connect(OkBtn, &TPictureButton::clicked, this, &QDialog::accept);
  auto* panel1 = new QHBoxLayout;
  panel1->addWidget(HelpBtn);
  panel1->addStretch();
  panel1->addWidget(OkBtn);
  auto* top = new QVBoxLayout(this);
  top->addWidget(PageControl1);
  top->addLayout(panel1);
  resize(760, 460);
}

TGeneDomainDlg::~TGeneDomainDlg() = default;

// The data object alone is not enough: if its marks have been replaced by another object, this
// dialog still works on the old ones and the answer is false. A null pointer fails the first
// comparison, so the later ones never dereference it.
bool TGeneDomainDlg::IsDialogOf(const TD_InputSeqData* data) const {
  return data == &FData && data->DomainMarks.get() == &FList.Marks() && data->AllDomainInfo != nullptr;
}

// In the handlers, true means insert at the selected row and false means add. Which of them may
// run is settled later, in ActionList1Update.
void TGeneDomainDlg::BuildActions() {
  const auto make = [this](const QString& caption, const QString& hint, std::function<void()> run) {
    auto* a = new QAction(caption, this);
    a->setToolTip(hint);
    a->setStatusTip(hint);
    connect(a, &QAction::triggered, this, std::move(run));
    return a;
  };
  ActionAddGene = make(QStringLiteral("Add New Gene At The &End"), QStringLiteral("Adds a new gene at the end of the list"),
                       [this] { AddGene(false); });
  ActionAddDomain = make(QStringLiteral("Add &Domain"), QStringLiteral("Add a new domain at the selected position"),
                         [this] { AddDomain(false); });
  InsertGeneAction = make(QStringLiteral("Insert &Gene"), QStringLiteral("Inserts a new gene at the current position"),
                          [this] { AddGene(true); });
  InsertDomainAction = make(QStringLiteral("Insert &Domain"),
                            QStringLiteral("Inserts a new domain at the current position"), [this] { AddDomain(true); });
  AddDomainToGeneAction = make(QStringLiteral("Add Domain &To Gene"),
                               QStringLiteral("Add a domain to the currently selected gene"), [this] { AddDomainToGene(); });
  DeleteAction = make(QStringLiteral("&Delete Gene/Domain"), QString(), [this] { DeleteSelected(); });

  // The menus share the same QAction objects, so enabling or disabling an action once changes it
  // in each menu that holds it.
  GenesPopupMenu = new QMenu(this);
  GenesPopupMenu->addActions({ActionAddGene, InsertGeneAction});
  DomainsPopupMenu = new QMenu(this);
  DomainsPopupMenu->addActions({InsertDomainAction, ActionAddDomain, AddDomainToGeneAction});
  GridPopupMenu = new QMenu(this);
  GridPopupMenu->addActions({ActionAddGene, InsertGeneAction});
  GridPopupMenu->addSeparator();
  GridPopupMenu->addActions({AddDomainToGeneAction, ActionAddDomain, InsertDomainAction});
  GridPopupMenu->addSeparator();
  GridPopupMenu->addAction(DeleteAction);
}

QWidget* TGeneDomainDlg::BuildGenesPage() {
  auto* page = new QWidget;
  GenesDomainsDrawGrid = new TDrawGrid(page);
  TDrawGrid* g = GenesDomainsDrawGrid;
  g->SetFixedCols(0);
  // Row 0 is the header, so the records start at row 1; GridMouseUp and DrawRecordCell count on
  // this.
  g->SetFixedRows(1);
  g->SetGridLineWidth(0);
  g->SetDefaultRowHeight(kRecordRowHeight);
  // With default drawing off, DrawRecordCell has to paint everything in a cell, its background and
  // selection included.
  g->SetDefaultDrawing(false);
  g->SetOptions(goRowSelect | goColSizing | goThumbTracking);
  g->OnDrawCell = [this](QPainter& p, int col, int row, const QRect& rect, TGridDrawState state) {
    DrawRecordCell(p, col, row, rect, state);
  };
  g->OnKeyPress = [this](QKeyEvent& e) {
    if (e.key() != Qt::Key_Delete) return false;
    // The state is worked out afresh for the current row before it is read. The key is reported as
    // handled even when the row can't be deleted.
    ActionList1Update();
    if (DeleteAction->isEnabled()) DeleteSelected();
    return true;
  };
  g->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(g, &QWidget::customContextMenuRequested, this, [this, g](const QPoint& pos) {
    ActionList1Update();
    GridPopupMenu->popup(g->mapToGlobal(pos));
  });
  connect(g, &TDrawGrid::CellMouseUp, this,
          [this](int col, int row, const QPoint& offset, Qt::MouseButton) { GridMouseUp(col, row, offset); });
  connect(g, &TDrawGrid::CurrentChanged, this, [this] { ActionList1Update(); });

  ToolBar1 = new QToolBar(page);
  ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
  const auto button = [this](const QString& caption) {
    auto* b = new QToolButton(ToolBar1);
    b->setText(caption);
    b->setMinimumSize(150, 28);
    ToolBar1->addWidget(b);
    return b;
  };
  ToolButton1 = button(QStringLiteral("Add &Gene"));
  ToolButton1->setMenu(GenesPopupMenu);
  // The button has no command of its own; pressing it opens the menu at once.
  ToolButton1->setPopupMode(QToolButton::InstantPopup);
  ToolBar1->addSeparator();
  ToolButton2 = button(QStringLiteral("Add& Domain"));
  ToolButton2->setMenu(DomainsPopupMenu);
  ToolButton2->setPopupMode(QToolButton::InstantPopup);
  ToolBar1->addSeparator();
  ToolButton3 = button(QStringLiteral("D&elete Gene/Domain"));
  connect(ToolButton3, &QToolButton::clicked, DeleteAction, &QAction::trigger);
  // The button has its own caption and isn't bound to the action, so its enabled state must be
  // copied whenever the action changes.
  connect(DeleteAction, &QAction::changed, ToolButton3, [this] { ToolButton3->setEnabled(DeleteAction->isEnabled()); });

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(GenesDomainsDrawGrid, 1);
  layout->addWidget(ToolBar1);
  return page;
}

QWidget* TGeneDomainDlg::BuildSiteLabelsPage() {
  auto* page = new QWidget;
  GenomeTrackBar = new QSlider(Qt::Horizontal, page);
  GenomeTrackBar->setCursor(Qt::PointingHandCursor);
  GenomeTrackBar->setPageStep(10);
  // A single position until InitFromActiveData knows the number of sites.
  GenomeTrackBar->setRange(0, 0);
  connect(GenomeTrackBar, &QSlider::valueChanged, this, [this](int site) { GoToSite(site); });

  SiteLabelGrid = new TDrawGrid(page);
  SeqGrid = new TDrawGrid(page);
  for (TDrawGrid* g : {SiteLabelGrid, SeqGrid}) {
    // No columns yet; the label grid has its one row from the start, the sequence grid gets a row
    // per sequence later.
    SetUpSequenceGrid(*g, 0, g == SiteLabelGrid ? 1 : 0);
    g->SetOptions(goThumbTracking);
  }
  SiteLabelGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  SiteLabelGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Exactly one row plus the frame above and below: a row of 18 pixels and a frame of 1 give 20.
  SiteLabelGrid->setFixedHeight(SiteLabelGrid->DefaultRowHeight() + 2 * SiteLabelGrid->frameWidth());
  SiteLabelGrid->OnDrawCell = [this](QPainter& p, int col, int, const QRect& rect, TGridDrawState) {
    DrawSiteLabelCell(p, col, rect);
  };
  SiteLabelGrid->OnKeyPress = [this](QKeyEvent& e) { return SiteLabelKey(e); };
  SeqGrid->OnDrawCell = [this](QPainter& p, int col, int row, const QRect& rect, TGridDrawState) {
    DrawSeqCell(p, col, row, rect);
  };
  connect(SeqGrid, &TDrawGrid::CurrentChanged, this, [this](int col, int row) {
    // The row must be stored before the call, because GoToSite sets the grid's current cell from
    // FCurrentSeqRow and would otherwise send it back to the old row.
    FCurrentSeqRow = row;
    GoToSite(col);
  });
  connect(SiteLabelGrid, &TDrawGrid::CellClicked, this, [this](int col, int) {
    // Changes the column alone, so the current sequence stays the same.
    if (SeqGrid->Col() != col) SeqGrid->SetCol(col);
  });
  // The two grids scroll together.
  const auto follow = [this](TDrawGrid* from, TDrawGrid* to) {
    // Moving the second grid makes it signal in its turn, and the flag stops that signal from
    // driving the first one again. When SeqGrid scrolls to column 40, the label grid is set to 40
    // and its own signal returns at the test.
    connect(from, &TDrawGrid::TopLeftChanged, this, [this, from, to] {
      if (FSyncingScroll || to->LeftCol() == from->LeftCol()) return;
      FSyncingScroll = true;
      to->SetLeftCol(from->LeftCol());
      FSyncingScroll = false;
    });
  };
  follow(SeqGrid, SiteLabelGrid);
  follow(SiteLabelGrid, SeqGrid);

  SiteNumEdit = new QLineEdit(page);
  SiteNumEdit->setReadOnly(true);
  SiteNumEdit->setMaximumWidth(120);
  GeneDomainNameSText = new QLabel(page);
  auto* preview = new QHBoxLayout;
  preview->addWidget(SiteNumEdit);
  preview->addWidget(GeneDomainNameSText, 1);
  // The label grid leaves room for the sequences' vertical scroll bar, so that both show the same
  // number of columns and stay aligned to the last site.
  SeqGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* labelRow = new QHBoxLayout;
  labelRow->setSpacing(0);
  labelRow->addWidget(SiteLabelGrid);
  labelRow->addSpacing(SeqGrid->verticalScrollBar()->sizeHint().width());
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(GenomeTrackBar);
  layout->addLayout(labelRow);
  layout->addWidget(SeqGrid, 1);
  layout->addLayout(preview);
  return page;
}

// Loads the list first, since column count, row count and the texts for the column widths are all
// read from it. It ends on the first site and the first page.
void TGeneDomainDlg::InitFromActiveData() {
  if (FInInit) return;
  FInInit = true;
  // Clears the flag on every way out, an exception included; otherwise later calls would return at
  // once.
  struct TClear {
    bool& Flag;
    ~TClear() { Flag = false; }
  } clear{FInInit};
  FList.InitFromActiveData();
  GenesDomainsDrawGrid->SetColCount(FList.ColumnCount());
  RefreshGrid();
  QStringList texts;
  for (const std::string& t : FList.ColumnWidthTexts()) texts << ToQString(t);
  FResizer->ResizeGridColumns(GenesDomainsDrawGrid, texts);
  // The least width of the last column. Until it is set, FitLastColumn does nothing.
  FLastColumnWidth = TGridColumnResizer::kMinColumnWidth;
  const int sites = FList.Marks().NoOfSites();
  // Sites count from 0, so 900 sites give 0 to 899; with no sites the range stays at 0 to 0
  // instead of ending at -1.
  GenomeTrackBar->setRange(0, std::max(0, sites - 1));
  const int taxa = FData.OtuInfos ? FData.OtuInfos->NoOfOtus() : 0;
  SetUpSequenceGrid(*SeqGrid, sites, taxa);
  SetUpSequenceGrid(*SiteLabelGrid, sites, 1);
  // Comes after the grids have their columns, since it sets their current cell.
  GoToSite(0);
  PageControl1->setCurrentIndex(0);
}

// The record passes to FList; the returned pointer doesn't own it.
TDomainInfo* TGeneDomainDlg::AddDomainInfo(std::unique_ptr<TDomainInfo> record) {
  TDomainInfo* added = FList.AddDomainInfo(std::move(record));
  RefreshGrid();
  return added;
}

// Ownership goes back to the caller, and the record is destroyed if the result is dropped.
std::unique_ptr<TDomainInfo> TGeneDomainDlg::RemoveDomainInfo(TDomainInfo* record) {
  std::unique_ptr<TDomainInfo> taken = FList.RemoveDomainInfo(record);
  RefreshGrid();
  return taken;
}

// The row count is set before the actions are updated, because they depend on the selected row,
// which can change when rows disappear.
void TGeneDomainDlg::RefreshGrid() {
  GenesDomainsDrawGrid->SetRowCount(FList.RowCount());
  GenesDomainsDrawGrid->InvalidateGrid();
  ActionList1Update();
}

int TGeneDomainDlg::SelectedRow() const { return GenesDomainsDrawGrid->Row(); }

// FList decides what the row allows; nothing is judged here. It has to run after each change of
// the list or of the selected row.
void TGeneDomainDlg::ActionList1Update() {
  const TGeneDomainActions a = FList.Actions(SelectedRow());
  ActionAddGene->setEnabled(a.AddGene);
  ActionAddDomain->setEnabled(a.AddDomain);
  InsertGeneAction->setEnabled(a.InsertGene);
  InsertDomainAction->setEnabled(a.InsertDomain);
  AddDomainToGeneAction->setEnabled(a.AddDomainToGene);
  DeleteAction->setEnabled(a.Delete);
}

// A command may fail with an empty message, and then it ends without a box.
void TGeneDomainDlg::ShowCommandMessage(const std::string& message) {
  if (!message.empty()) MessageDlg(message, mtInformation, {mbOK});
}

// Gives FList two steps: the first fills the editor from a record and tells whether the user
// accepted, the second copies the entries into a record. The second may be called only after the
// first has returned true, as that is what proves FPropertiesEditor is set.
TGeneDomainList::TRecordEditor TGeneDomainDlg::RecordEditor() {
  return {[this](TDomainInfo& r) {
            if (FPropertiesEditor == nullptr) return false;
            FPropertiesEditor->SetIsGene(r.IsGene);
            FPropertiesEditor->SetDomainInfo(r, FList.IsNuc());
            return FPropertiesEditor->exec() == QDialog::Accepted;
          },
          [this](TDomainInfo& r) { FPropertiesEditor->GetDomainInfo(r); }};
}

// The grid is refreshed after a refusal as well, so picture and actions match the list either way.
void TGeneDomainDlg::AddGene(bool insert) {
  std::string message;
  if (!FList.AddGene(insert, SelectedRow(), message)) ShowCommandMessage(message);
  RefreshGrid();
}

void TGeneDomainDlg::AddDomain(bool insert) {
  std::string message;
  if (!FList.AddDomain(insert, SelectedRow(), message)) ShowCommandMessage(message);
  RefreshGrid();
}

// Unlike the other two add commands this one hands FList the properties editor, so the user can be
// asked for the domain's details as part of the command.
void TGeneDomainDlg::AddDomainToGene() {
  std::string message;
  if (!FList.AddDomainToGene(SelectedRow(), RecordEditor(), message)) ShowCommandMessage(message);
  RefreshGrid();
}

void TGeneDomainDlg::DeleteSelected() {
  // Read once, so that the question and the deletion concern the same row.
  const int row = SelectedRow();
  // Asked again here, so a call that didn't come through an enabled action can't delete a row that
  // must stay.
  if (!FList.Actions(row).Delete) return;
  if (!AskYesNo(FList.DeleteQuestion(row), "Confirm Deletion")) return;
  FList.DeleteRow(row);
  RefreshGrid();
}

bool TGeneDomainDlg::EditRecord(TDomainInfo& record) {
  const bool changed = FList.EditRecord(record, RecordEditor());
  RefreshGrid();
  return changed;
}

// Turns a click on a picture into its command. The columns tested here must agree with those where
// DrawRecordCell paints the pictures.
void TGeneDomainDlg::GridMouseUp(int col, int row, const QPoint& offset) {
  if (row <= 0) return;
  if (row == FList.IndependentsRow()) {
    if (col == 0 && Hit(offset, gdpUsedGene)) {
      FList.ToggleIndependentsUsed();
      GenesDomainsDrawGrid->InvalidateRow(row);
    }
    // This row stands for no record, so the click ends here even when it missed the picture.
    return;
  }
  TDomainInfo* r = FList.RecordOfRow(row);
  if (r == nullptr) return;
  // A domain inside a gene has its picture in column 1; genes and domains without a gene have it
  // in column 0. A click in column 0 of a gene's domain therefore toggles nothing.
  const bool ofGene = r->IsDomain() && r->ParentGene != nullptr;
  if ((col == 0 && !ofGene && Hit(offset, gdpUsedGene)) || (col == 1 && ofGene && Hit(offset, gdpUsedDomain))) {
    FList.ToggleUsed(*r);
    // The whole grid is repainted, so that any other row affected by the toggle is shown correctly
    // too.
    GenesDomainsDrawGrid->InvalidateGrid();
    return;
  }
  // For nucleotide data the edit button is in column 7 for genes and domains alike; otherwise it
  // is in column 5 and genes have none.
  const bool editColumn = FList.IsNuc() ? col == 7 : (col == 5 && r->IsDomain());
  if (!editColumn || !Hit(offset, gdpEditButton)) return;
  if (FList.IsNuc() && r->IsGene) {
    // A gene in nucleotide data has just its name edited here. The query works on a copy, so
    // cancelling leaves the record as it was.
    std::string name = r->GeneName;
    if (InputQuery("Edit Gene Name", "Gene Name", name)) {
      r->GeneName = name;
      GenesDomainsDrawGrid->InvalidateRow(row);
    }
    return;
  }
  EditRecord(*r);
}

void TGeneDomainDlg::DrawRecordCell(QPainter& p, int col, int row, const QRect& rect, const TGridDrawState& state) {
  const QPalette& pal = palette();
  if (row == 0) {
    p.fillRect(rect, pal.button());
    p.setPen(pal.buttonText().color());
    p.drawText(rect, Qt::AlignCenter, ToQString(FList.CellText(0, col)));
    p.setPen(kSilver);
    p.drawLine(rect.topLeft(), rect.topRight());
    p.drawLine(rect.topRight(), rect.bottomRight());
    p.drawLine(rect.bottomLeft(), rect.bottomRight());
    // Each header cell draws its right edge, which serves as the left edge of the next; the first
    // column has no neighbour to do so.
    if (col == 0) p.drawLine(rect.topLeft(), rect.bottomLeft());
    return;
  }
  p.fillRect(rect, state.Selected ? pal.highlight() : QBrush(Qt::white));
  if (state.Selected) {
    p.setPen(kSilver);
    p.drawLine(rect.topLeft(), rect.topRight());
    p.drawLine(rect.bottomLeft(), rect.bottomRight());
    if (col == 0) p.drawLine(rect.topLeft(), rect.bottomLeft());
  }
  const QColor textColor = state.Selected ? pal.highlightedText().color() : QColor(Qt::black);
  const auto pictureAndText = [&](TGeneDomainPicture picture, const std::string& text) {
    const QPixmap& pm = GeneDomainPicture(picture);
    p.drawPixmap(PictureAt(rect, pm), pm);
    p.setPen(textColor);
    // With a 16-pixel picture on pixels 1 to 16, the text starts at 19, which leaves 2 pixels
    // between them.
    p.drawText(rect.adjusted(pm.width() + 3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, ToQString(text));
  };
  const auto picture = [&](TGeneDomainPicture which) {
    const QPixmap& pm = GeneDomainPicture(which);
    p.drawPixmap(PictureAt(rect, pm), pm);
  };
  const auto number = [&](Qt::Alignment align) {
    p.setPen(textColor);
    p.drawText(rect.adjusted(2, 0, -3, 0), align | Qt::AlignVCenter, ToQString(FList.CellText(row, col)));
  };
  // Handled before the record lookup, as this row has no record; only its caption and column 4 are
  // filled.
  if (row == FList.IndependentsRow()) {
    if (col == 0)
      pictureAndText(FList.Marks().UseUnassignedSites ? gdpUsedDomain : gdpUnusedDomain, FList.CellText(row, 0));
    else if (col == 4) number(Qt::AlignRight);
    return;
  }
  const TDomainInfo* r = FList.RecordOfRow(row);
  if (r == nullptr) return;
  const bool ofGene = r->IsDomain() && r->ParentGene != nullptr;
  switch (col) {
    case 0:
      if (!ofGene) pictureAndText(UsedPicture(*r, r->IsGene), FList.CellText(row, 0));
      break;
    case 1:
      if (ofGene) pictureAndText(UsedPicture(*r, false), FList.CellText(row, 1));
      break;
    case 2:
    case 3:
    case 4: number(Qt::AlignRight); break;
    case 5:
      // Column 5 has two uses: the edit button of domains in other data, the coding state in
      // nucleotide data.
      if (!FList.IsNuc()) {
        if (r->IsDomain()) picture(gdpEditButton);
      } else if (!r->IsCoding) {
        picture(gdpNotCoding);
      } else {
        // One non-coding child is enough: a coding gene with three domains, one of them
        // non-coding, shows the mixed picture. With no children any_of is false and the plain
        // coding picture is used.
        const bool mixed = std::any_of(r->ChildDomains.begin(), r->ChildDomains.end(),
                                       [](const TDomainInfo* d) { return !d->IsCoding; });
        picture(mixed ? gdpMixedCoding : gdpCoding);
      }
      break;
    case 6: number(Qt::AlignHCenter); break;
    case 7:
      if (FList.IsNuc()) picture(gdpEditButton);
      break;
    default: break;
  }
}

// The background is filled before the range tests, so a cell beyond the sequences or sites comes
// out blank. A sequence without data shows no letter but still gets its codon brackets.
void TGeneDomainDlg::DrawSeqCell(QPainter& p, int col, int row, const QRect& rect) {
  const TAllSiteDomainMark& marks = FList.Marks();
  const bool selected = col == SeqGrid->Col() && row == SeqGrid->Row();
  p.fillRect(rect, selected ? kNavy : QColor(Qt::white));
  if (FData.OtuInfos == nullptr || row >= FData.OtuInfos->NoOfOtus() || col >= marks.NoOfSites()) return;
  const TOtuInfo* otu = FData.OtuInfos->Otu(row);
  // Indexed by site below, so the data must hold a character for each of the NoOfSites sites.
  const char* residues = otu != nullptr ? static_cast<const char*>(otu->Data) : nullptr;
  if (residues != nullptr) {
    p.setPen(selected ? Qt::white : Qt::black);
    TDrawGrid::DrawCentredText(p, rect, QString(QLatin1Char(residues[col])));
  }
  DrawCodonBrackets(p, rect, marks.SiteDomain(col), col);
  if (selected && SeqGrid->hasFocus()) {
    QStyleOptionFocusRect option;
    option.initFrom(SeqGrid);
    option.rect = rect;
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, SeqGrid);
  }
}

void TGeneDomainDlg::DrawSiteLabelCell(QPainter& p, int col, const QRect& rect) {
  const TAllSiteDomainMark& marks = FList.Marks();
  if (col >= marks.NoOfSites()) return;
  // The label cell is highlighted just while its grid has the focus, unlike the sequence cell,
  // which stays highlighted and gains a focus frame.
  const bool selected = col == SiteLabelGrid->Col() && SiteLabelGrid->hasFocus();
  p.fillRect(rect, selected ? kNavy : QColor(Qt::white));
  p.setPen(selected ? Qt::white : Qt::black);
  TDrawGrid::DrawCentredText(p, rect, QString(QLatin1Char(marks.GetSiteLabelForDisplay(col))));
}

// Delete is passed on as a space. Text that isn't a single ASCII character leaves key at 0 and is
// refused, as is a key that TypeSiteLabel turns down; the caller then gets false and nothing is
// repainted.
bool TGeneDomainDlg::SiteLabelKey(QKeyEvent& event) {
  char key = 0;
  if (event.key() == Qt::Key_Delete) key = ' ';
  else if (event.text().size() == 1 && event.text().at(0).unicode() < 128) key = event.text().at(0).toLatin1();
  if (key == 0 || !FList.TypeSiteLabel(SiteLabelGrid->Col(), key)) return false;
  SiteLabelGrid->InvalidateCell(SiteLabelGrid->Col(), 0);
  return true;
}

// The meeting point for slider, grids and page change. Setting these controls makes them signal
// back here, and FInGoToSite ends such nested calls at once. Without any sites it does nothing.
void TGeneDomainDlg::GoToSite(int site) {
  const int sites = FList.Marks().NoOfSites();
  if (FInGoToSite || sites <= 0) return;
  FInGoToSite = true;
  // With 900 sites, 1200 becomes 899 and -1 becomes 0.
  site = std::max(0, std::min(site, sites - 1));
  FCurrentSite = site;
  GenomeTrackBar->setValue(site);
  for (TDrawGrid* g : {SeqGrid, SiteLabelGrid}) {
    // Scrolls only if the site is out of view, and then puts it at the left edge. With left column
    // 40 and 50 columns visible, sites 40 to 89 leave the grid still, while site 90 makes 90 the
    // left column.
    if (site < g->LeftCol() || site >= g->LeftCol() + g->VisibleColCount()) g->SetLeftCol(site);
    g->SetCurrent(site, g == SeqGrid ? FCurrentSeqRow : 0);
    g->InvalidateGrid();
  }
  // Sites are counted from 0 inside and from 1 on screen, so site 0 reads "Site #1".
  SiteNumEdit->setText(ToQString("Site #" + FormatInt(site + 1)));
  GeneDomainNameSText->setText(ToQString(FList.SiteOwnerText(site)));
  FInGoToSite = false;
}

void TGeneDomainDlg::PageChanged(int page) {
  if (page == 1) {
    const TDomainInfo* r = FList.RecordOfRow(SelectedRow());
    // Opens the label page at the start of the selected gene or domain. A row without a record, or
    // a record with a negative start, keeps the sequence grid's current column.
    GoToSite(r != nullptr && r->FromSite >= 0 ? r->FromSite : SeqGrid->Col());
  } else {
    GenesDomainsDrawGrid->InvalidateGrid();
  }
}

bool TGeneDomainDlg::FormCloseQuery() {
  if (FList.CanClose()) return true;
  MessageDlg("Cannot unselect all data. Please resolve this issue", mtWarning, {mbOK});
  return false;
}

// accept() and reject() both come through here, so returning early keeps the dialog open whether
// it was confirmed or cancelled.
void TGeneDomainDlg::done(int result) {
  if (!FormCloseQuery()) return;
  QDialog::done(result);
}

// QDialog's own handler calls reject() and so reaches done(), which asks FormCloseQuery a second
// time. Asking first means the event is ignored and the warning appears once when closing is
// refused.
void TGeneDomainDlg::closeEvent(QCloseEvent* event) {
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void TGeneDomainDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Fitted on showing as well as on resizing, because it reads the width of the grid's viewport,
  // which the layout settles late.
  FitLastColumn();
  GenesDomainsDrawGrid->InvalidateGrid();
}

void TGeneDomainDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  FitLastColumn();
}

// Gives the last column what the others leave of the viewport, but no less than FLastColumnWidth.
// In a viewport of 740 with 600 taken, it gets 140; with 720 taken and a least width of 50, it
// gets 50 and the grid is wider than its view.
void TGeneDomainDlg::FitLastColumn() {
  TDrawGrid* g = GenesDomainsDrawGrid;
  const int last = g->ColCount() - 1;
  // Nothing to fit without columns or before InitFromActiveData has set the least width.
  if (last < 0 || FLastColumnWidth <= 0) return;
  const int others = g->GridWidth() - g->ColWidth(last);
  g->SetColWidth(last, std::max(FLastColumnWidth, g->viewport()->width() - others));
}

void TGeneDomainDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) {
    ShowExplorerHelp(kGeneDomainHelp, "Oh no! Failed to initialize the help browser: ");
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace orva
