/*
 * Shows aligned sequences in a grid whose column 0 holds the taxon names and whose column c holds
 * the 0-based site c - 1. The grid's current column is the picked site; the spin box shows that
 * column number, and each of the two follows the other. InitGrid has to run before SetSite,
 * because it sets the counts that drawing and clamping rely on. The record and the start mode
 * passed in by the caller feed the cell colours and the check made on OK.
 */
#include "ui/explorers/TSitePickForm.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyleOptionFocusRect>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "core/IUserDialogs.h"
#include "core/MStringUtils.h"
#include "data/MDomainInfo.h"
#include "data/MOtuInfo.h"
#include "dispatch/MDomainEditChecks.h"
#include "ui/core/MQtStrings.h"
#include "ui/core/TDrawGrid.h"
#include "ui/core/TPictureButton.h"
#include "ui/explorers/MExplorerButtons.h"
#include "ui/explorers/MGeneDomainCells.h"

namespace orva {

// Later tests override earlier ones. A site of the edited record first falls into the plain red
// branch and then turns yellow, and the current cell is navy whatever its owner. With no edited
// record every owned site is red with white text.
TSitePickColors SitePickCellColors(const TDomainInfo* owner, const TDomainInfo* edited, bool selected) {
  const QColor red(255, 0, 0), grey(128, 128, 128), orange(255, 165, 0), yellow(255, 255, 0), navy(0, 0, 128);
  TSitePickColors c{Qt::white, Qt::black};
  if (owner != nullptr && edited != nullptr && edited->HasSiblingDomain(owner)) c = {red, grey};
  else if (owner != nullptr && edited != nullptr && owner == edited->ParentGene) c = {orange, Qt::white};
  else if (owner != nullptr) c = {red, Qt::white};
  if (owner != nullptr && owner == edited) c = {yellow, Qt::black};
  if (selected) c = {navy, Qt::white};
  return c;
}

// A name "Exon1" in a gene "cytb" gives "Exon1 (cytb)"; a gene name of blanks alone leaves just
// "Exon1".
std::string SitePickRecordText(const TDomainInfo* owner) {
  if (owner == nullptr) return "Independent";
  if (Trim(owner->GeneName).empty()) return owner->Name;
  return owner->Name + " (" + owner->GeneName + ")";
}

TSitePickForm::TSitePickForm(const TAllOtuInfo* otus, const TAllSiteDomainMark* marks, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), FOtus(otus), FMarks(marks) {
  setWindowTitle(QStringLiteral("Pick Start or End Site for a Domain"));
  UndefinedChkBx = new QCheckBox(QStringLiteral("Leave Domain Undefined"), this);
  SiteNumSE = new QSpinBox(this);
  SiteNumSE->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
  // Without tracking, a typed 250 is reported once when the entry is finished, not as 2, 25 and
  // 250, so the grid does not jump on the way.
  SiteNumSE->setKeyboardTracking(false);
  CancelBtn = MakeCancelPictureButton(this);
  OkBtn = MakeOkPictureButton(this);
  connect(CancelBtn, &TPictureButton::clicked, this, &QDialog::reject);
  // Goes through OkBtnClick rather than straight to accept, so that a refused site keeps the
  // dialog open.
  connect(OkBtn, &TPictureButton::clicked, this, [this] { OkBtnClick(); });
  connect(SiteNumSE, &QSpinBox::valueChanged, this, [this](int v) { SiteNumSEChange(v); });
  auto* panel1 = new QHBoxLayout;
  panel1->addWidget(UndefinedChkBx);
  panel1->addWidget(SiteNumSE);
  panel1->addStretch();
  panel1->addWidget(CancelBtn);
  panel1->addWidget(OkBtn);

  SeqGrid = new TDrawGrid(this);
  SeqGrid->OnDrawCell = [this](QPainter& p, int col, int row, const QRect& rect, TGridDrawState) {
    DrawCell(p, col, row, rect);
  };
  connect(SeqGrid, &TDrawGrid::CurrentChanged, this, [this](int col, int row) { CurrentChanged(col, row); });

  StatusBar = new QStatusBar(this);
  StatusBar->setSizeGripEnabled(false);
  SeqNamePanel = new QLabel(QStringLiteral("Seq Name"), StatusBar);
  SeqNamePanel->setMinimumWidth(200);
  GeneDomainPanel = new QLabel(QStringLiteral("Gene/Domain"), StatusBar);
  GeneDomainPanel->setMinimumWidth(40);
  StatusBar->addWidget(SeqNamePanel);
  StatusBar->addWidget(GeneDomainPanel, 1);

  auto* top = new QVBoxLayout(this);
  top->addLayout(panel1);
  top->addWidget(SeqGrid, 1);
  top->addWidget(StatusBar);
  resize(640, 360);
}

// Missing taxa or marks count as zero. The extra column is the one with the names.
void TSitePickForm::InitGrid() {
  FNoOfTaxa = FOtus != nullptr ? FOtus->NoOfOtus() : 0;
  FNoOfSites = FMarks != nullptr ? FMarks->NoOfSites() : 0;
  SetUpSequenceGrid(*SeqGrid, FNoOfSites + 1, FNoOfTaxa);
  SeqGrid->SetColWidth(0, 10 * SeqGrid->DefaultColWidth());
  // A typed number beyond the last site is taken and then replaced by the last site, so the box
  // itself takes any positive number.
  SiteNumSE->setRange(1, std::numeric_limits<int>::max());
  SiteNumSE->setValue(1);
}

// Site 41 becomes column 42 and the number 42. The box is unticked first because GetSite ignores
// the column while it is ticked.
void TSitePickForm::SetSite(int site) {
  UndefinedChkBx->setChecked(false);
  const int col = site < 0 ? 1 : site + 1;
  SeqGrid->SetLeftCol(col);
  SeqGrid->SetCol(col);
  SiteNumSE->setValue(col);
}

// The names column also gives -1, as 0 - 1.
int TSitePickForm::GetSite() const { return UndefinedChkBx->isChecked() ? -1 : SeqGrid->Col() - 1; }

// The names column maps to site -1 and so has no record, just like a column past the last site.
const TDomainInfo* TSitePickForm::SiteRecord(int col) const {
  const int site = col - 1;
  if (FMarks == nullptr || site < 0 || site >= FMarks->NoOfSites()) return nullptr;
  return FMarks->SiteDomain(site);
}

QString TSitePickForm::TaxonText(int row) const {
  const TOtuInfo* otu = FOtus != nullptr && row >= 0 && row < FOtus->NoOfOtus() ? FOtus->Otu(row) : nullptr;
  if (otu == nullptr) return QString();
  std::string text = otu->Name;
  if (!otu->GroupName.empty()) text += " {" + otu->GroupName + "}";
  return ToQString(text);
}

void TSitePickForm::DrawCell(QPainter& p, int col, int row, const QRect& rect) {
  // Before InitGrid both counts are -1, so nothing is drawn. A null FOtus leaves no rows, so the
  // code below can use it unchecked.
  if (!isVisible() || row >= FNoOfTaxa || col > FNoOfSites) return;
  const bool selected = col == SeqGrid->Col() && row == SeqGrid->Row();
  if (col == 0) {
    p.fillRect(rect, Qt::white);
    p.setPen(Qt::black);
    p.drawText(rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, TaxonText(row));
    return;
  }
  const TDomainInfo* owner = SiteRecord(col);
  const TSitePickColors colors = SitePickCellColors(owner, FRecord, selected);
  p.fillRect(rect, colors.Background);
  const TOtuInfo* otu = FOtus->Otu(row);
  // A taxon without data still gets its coloured background, only without a letter.
  if (otu != nullptr && otu->Data != nullptr) {
    p.setPen(colors.Text);
    TDrawGrid::DrawCentredText(p, rect, QString(QLatin1Char(static_cast<const char*>(otu->Data)[col - 1])));
  }
  DrawCodonBrackets(p, rect, owner, col - 1);
  if (selected && SeqGrid->hasFocus()) {
    QStyleOptionFocusRect option;
    option.initFrom(SeqGrid);
    option.rect = rect;
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, SeqGrid);
  }
}

void TSitePickForm::CurrentChanged(int col, int row) {
  SeqNamePanel->setText(TaxonText(row));
  if (col >= 1) {
    // Blocked so that a move in the grid does not come back through SiteNumSEChange, which could
    // scroll the view.
    const QSignalBlocker block(SiteNumSE);
    SiteNumSE->setValue(col);
  }
  GeneDomainPanel->setText(ToQString(SitePickRecordText(SiteRecord(col))));
}

void TSitePickForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The names column is no site, so the first site becomes current before the panels are filled.
  if (SeqGrid->Col() == 0) SeqGrid->SetCol(1);
  GeneDomainPanel->setText(ToQString(SitePickRecordText(SiteRecord(SeqGrid->Col()))));
  SeqNamePanel->setText(TaxonText(SeqGrid->Row()));
}

void TSitePickForm::SiteNumSEChange(int value) {
  if (SiteNumSE->text().isEmpty()) return;
  const int clamped = ClampPickedSiteNumber(value, FNoOfSites);
  if (clamped != value) {
    // Setting the value calls this handler again, and that inner call moves the grid. With 300
    // sites a typed 500 becomes 300 here, and the outer call has nothing left to do.
    SiteNumSE->setValue(clamped);
    return;
  }
  SeqGrid->SetCol(value);
  // Scrolls only when the column lies outside the view: with left column 10 and 20 visible, 10 to
  // 30 stay put and 31 becomes the left column.
  if (value < SeqGrid->LeftCol() || value > SeqGrid->LeftCol() + SeqGrid->VisibleColCount()) SeqGrid->SetLeftCol(value);
}

void TSitePickForm::OkBtnClick() {
  // No site is looked up while the names column is current or the record is left undefined.
  if (UndefinedChkBx->isChecked() || SeqGrid->Col() < 1 || FMarks == nullptr) return;
  // An empty message means that the site may be taken.
  const std::string message = CheckPickedSite(*FMarks, FRecord, SeqGrid->Col() - 1, FStartMode);
  if (!message.empty()) {
    MessageDlg(message, mtWarning, {mbOK});
    return;
  }
  accept();
}

}  // namespace orva
