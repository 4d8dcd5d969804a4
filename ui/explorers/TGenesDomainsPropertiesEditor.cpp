/*
 * Edits one gene or domain through two pages built alike, of which only the one matching the
 * record is shown. A caller loads a record with SetDomainInfo, runs the dialog and, after OK,
 * collects the values with GetDomainInfo. SetIsGene must come before the fields are filled or
 * read, because accessors such as NameEdit() choose their widget by FIsGene. Sites are 0-based in
 * records and 1-based in the boxes, with a blank box standing for an unset site. Closing with OK
 * runs through done, which keeps the dialog open until CheckOk passes.
 */
#include "ui/explorers/TGenesDomainsPropertiesEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/IUserDialogs.h"
#include "core/MNumberFormat.h"
#include "core/MStringUtils.h"
#include "data/MDomainInfo.h"
#include "dispatch/MDomainEditChecks.h"
#include "ui/core/MQtStrings.h"
#include "ui/core/TPictureButton.h"
#include "ui/explorers/MExplorerButtons.h"
#include "ui/explorers/TSitePickForm.h"

namespace orva {

namespace {

constexpr int kGenesDomainsHelp = 3055;

// Site 0 is shown as "1"; a negative site leaves the box blank.
QString SiteText(int site) { return site < 0 ? QString() : QString::number(site + 1); }

// The reverse of SiteText: "12" gives 11. Text that TryStrToInt refuses gives -1, and so does "0",
// so callers can't tell these apart.
int SiteOfBox(const QLineEdit* box) {
  int value = 0;
  return TryStrToInt(Trim(ToStdString(box->text())), value) ? value - 1 : -1;
}

}  // namespace

// Customizing the window hints with only a title leaves the frame without a close button, so the
// mouse closes the dialog through Cancel or OK.
TGenesDomainsPropertiesEditor::TGenesDomainsPropertiesEditor(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      FWorkingCopy(std::make_unique<TDomainInfo>()) {
  setWindowTitle(QStringLiteral("Genes and Domains Properties"));
  PageControl1 = new QTabWidget(this);
  GenePropertiesTab = BuildPage(true);
  DomainPropertiesTab = BuildPage(false);
  PageControl1->addTab(GenePropertiesTab, QStringLiteral("Gene Properties"));
  PageControl1->addTab(DomainPropertiesTab, QStringLiteral("Domain Properties"));
  HelpBtn = MakeHelpPictureButton(this);
  CancelBtn = MakeCancelPictureButton(this);
  OkBtn = MakeOkPictureButton(this);
  connect(HelpBtn, &TPictureButton::clicked, this,
          [] { ShowExplorerHelp(kGenesDomainsHelp, "Oh no! Failed to initialize the help browser: "); });
  connect(CancelBtn, &TPictureButton::clicked, this, &QDialog::reject);
  connect(OkBtn, &TPictureButton::clicked, this, &QDialog::accept);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(HelpBtn);
  buttons->addStretch();
  buttons->addWidget(CancelBtn);
  buttons->addWidget(OkBtn);
  auto* top = new QVBoxLayout(this);
  top->addWidget(PageControl1);
  top->addLayout(buttons);
  // Needs both tabs in place, since it hides one of them by index.
  SetIsGene(true);
}

TGenesDomainsPropertiesEditor::~TGenesDomainsPropertiesEditor() = default;

// Builds the widgets once per page and stores them in the gene or the domain members. A control
// added here needs a member in both branches at the end, or the accessors can't reach it.
QWidget* TGenesDomainsPropertiesEditor::BuildPage(bool gene) {
  auto* page = new QWidget(PageControl1);
  auto* name = new QLineEdit(page);
  // These site texts are only starting values; SetDomainInfo overwrites them when a record is
  // loaded.
  auto* from = new QLineEdit(QStringLiteral("1"), page);
  auto* to = new QLineEdit(QStringLiteral("99999999"), page);
  auto* fromBtn = new QPushButton(QStringLiteral("..."), page);
  auto* toBtn = new QPushButton(QStringLiteral("..."), page);
  for (QPushButton* b : {fromBtn, toBtn}) b->setMaximumWidth(32);
  auto* used = new QCheckBox(QStringLiteral("Is Used"), page);
  auto* coding = new QCheckBox(QStringLiteral("Is Coding"), page);
  used->setChecked(true);
  coding->setChecked(true);
  auto* codonStart = new QComboBox(page);
  codonStart->addItems({QStringLiteral("1st Site"), QStringLiteral("2nd Site"), QStringLiteral("3rd Site")});
  auto* codonLabel = new QLabel(QStringLiteral("Codon Start"), page);
  // The codon start is usable only while the coding box is both ticked and enabled. The signal
  // fires only when the tick changes, so SetCodingAllowed and SetDomainInfo also set this state
  // themselves.
  connect(coding, &QCheckBox::toggled, codonStart, [codonStart, coding] { codonStart->setEnabled(coding->isChecked() && coding->isEnabled()); });
  connect(fromBtn, &QPushButton::clicked, this, [this] { PickStartSite(); });
  connect(toBtn, &QPushButton::clicked, this, [this] { PickEndSite(); });

  auto* form = new QFormLayout(page);
  form->addRow(gene ? QStringLiteral("Gene Name") : QStringLiteral("Domain Name"), name);
  const auto siteRow = [](QLineEdit* edit, QPushButton* button) {
    auto* row = new QHBoxLayout;
    row->addWidget(edit);
    row->addWidget(button);
    return row;
  };
  form->addRow(QStringLiteral("From Site"), siteRow(from, fromBtn));
  form->addRow(QStringLiteral("To Site"), siteRow(to, toBtn));
  form->addRow(used);
  form->addRow(coding);
  form->addRow(codonLabel, codonStart);
  if (gene) {
    GeneNameEdit = name, GeneFromSiteEdit = from, GeneToSiteEdit = to, GeneSiteFromBtn = fromBtn, GeneSiteToBtn = toBtn;
    GeneIsUsedCheckbox = used, GeneIsCodingCheckBox = coding, GeneCodonStartComboBox = codonStart;
    GeneCodonStartLabel = codonLabel;
  } else {
    DomainNameEdit = name, DomainFromSiteEdit = from, DomainToSiteEdit = to, DomainSiteFromBtn = fromBtn;
    DomainSiteToBtn = toBtn, DomainIsUsedCheckBox = used, DomainIsCodingCheckBox = coding;
    DomainCodonStartComboBox = codonStart, DomainCodonStartLabel = codonLabel;
  }
  return page;
}

// Tab 0 is the gene page and tab 1 the domain page, in the order the constructor added them.
void TGenesDomainsPropertiesEditor::SetIsGene(bool isGene) {
  FIsGene = isGene;
  PageControl1->setTabVisible(0, isGene);
  PageControl1->setTabVisible(1, !isGene);
  PageControl1->setCurrentIndex(isGene ? 0 : 1);
}

// The early return relies on FCodingAllowed starting as true, which matches freshly built, enabled
// widgets. Both pages are updated, so a later SetIsGene needs no second pass.
void TGenesDomainsPropertiesEditor::SetCodingAllowed(bool allowed) {
  if (allowed == FCodingAllowed) return;
  FCodingAllowed = allowed;
  for (bool gene : {true, false}) {
    QCheckBox* coding = gene ? GeneIsCodingCheckBox : DomainIsCodingCheckBox;
    coding->setEnabled(allowed);
    (gene ? GeneCodonStartComboBox : DomainCodonStartComboBox)->setEnabled(allowed && coding->isChecked());
    (gene ? GeneCodonStartLabel : DomainCodonStartLabel)->setEnabled(allowed);
  }
}

void TGenesDomainsPropertiesEditor::SetDomainInfo(const TDomainInfo& record, bool isNuc) {
  FWorkingCopy->Assign(record);
  FWorkingCopy->ParentGene = record.ParentGene;
  // Only the address is kept, and it is handed to the site picker later, so the record must
  // outlive any picking done for it.
  FEdited = &record;
  // Must precede the accessors below, which would otherwise fill the other page.
  SetIsGene(record.IsGene);
  SetCodingAllowed(isNuc);
  NameEdit()->setText(ToQString(record.IsGene ? record.GeneName : record.Name));
  FromEdit()->setText(SiteText(record.FromSite));
  ToEdit()->setText(SiteText(record.ToSite));
  UsedBox()->setChecked(record.IsUsed);
  CodingBox()->setChecked(record.IsCoding);
  // A codon start outside 0 to 2 is shown as the first entry, "1st Site".
  CodonStartBox()->setCurrentIndex(record.CodonStart >= 0 && record.CodonStart <= 2 ? record.CodonStart : 0);
  // Set directly because setChecked emits nothing when the tick already had that value.
  CodonStartBox()->setEnabled(FCodingAllowed && record.IsCoding);
}

// Copies the values without checking them; a blank site box writes -1. The caller should have
// loaded the page for the same kind of record, since FIsGene decides whether GeneName or Name is
// written.
void TGenesDomainsPropertiesEditor::GetDomainInfo(TDomainInfo& record) const {
  if (FIsGene) record.GeneName = ToStdString(NameEdit()->text());
  else record.Name = ToStdString(NameEdit()->text());
  record.FromSite = SiteOfBox(FromEdit());
  record.ToSite = SiteOfBox(ToEdit());
  record.IsUsed = UsedBox()->isChecked();
  // A disabled box leaves the record's value alone: with coding not allowed, both the coding flag
  // and the codon start survive. Unticking coding writes false but keeps the old codon start.
  if (CodingBox()->isEnabled()) record.IsCoding = CodingBox()->isChecked();
  if (CodonStartBox()->isEnabled()) record.CodonStart = CodonStartBox()->currentIndex();
}

bool TGenesDomainsPropertiesEditor::CheckOk() {
  const TDomainEditCheck check = CheckDomainProperties(FIsGene, ToStdString(NameEdit()->text()),
                                                       ToStdString(FromEdit()->text()), ToStdString(ToEdit()->text()),
                                                       FNumSites);
  if (check.Ok()) return true;
  MessageDlg(check.Message, mtWarning, {mbOK});
  // Any failure not tied to the name or the end site puts the focus on the start site.
  QLineEdit* box = check.Box == debName ? NameEdit() : check.Box == debTo ? ToEdit() : FromEdit();
  box->setFocus();
  return false;
}

// Both accept and reject end here. Returning without calling the base class keeps the dialog open,
// and a cancel skips the checks.
void TGenesDomainsPropertiesEditor::done(int result) {
  if (result == QDialog::Accepted && !CheckOk()) return;
  QDialog::done(result);
}

// Can be called again for other data: the former picker is deleted first, and PickSite is replaced
// along with it. The editor is the new picker's parent and so owns it.
void TGenesDomainsPropertiesEditor::SetSiteData(const TAllOtuInfo* otus, const TAllSiteDomainMark* marks) {
  delete FSitePicker;
  FSitePicker = new TSitePickForm(otus, marks, this);
  FSitePicker->InitGrid();
  PickSite = [this](const std::string& caption, bool startMode, int& site) {
    FSitePicker->setWindowTitle(ToQString(caption));
    FSitePicker->SetRecord(FEdited);
    FSitePicker->SetStartMode(startMode);
    // A negative site leaves the picker at the position it already has. On cancel the caller's
    // site is not changed.
    if (site >= 0) FSitePicker->SetSite(site);
    if (FSitePicker->exec() != QDialog::Accepted) return false;
    site = FSitePicker->GetSite();
    return true;
  };
}

void TGenesDomainsPropertiesEditor::PickStartSite() {
  if (!PickSite) return;
  const std::string name = FIsGene ? ToStdString(GeneNameEdit->text()) : ToStdString(DomainNameEdit->text());
  int site = FWorkingCopy->FromSite;
  if (!PickSite("Start site for " + name, true, site)) return;
  FromEdit()->setText(SiteText(site));
  // Remembered so that the next pick opens here, and so that PickEndSite can fall back on it.
  FWorkingCopy->FromSite = site;
}

void TGenesDomainsPropertiesEditor::PickEndSite() {
  // An end site is picked only once the start box holds some text.
  if (Trim(ToStdString(FromEdit()->text())).empty()) {
    MessageDlg(FIsGene ? "Please identify a gene start site first" : "Please identify a domain start site first",
               mtWarning, {mbOK});
    return;
  }
  if (!PickSite) return;
  const std::string name = FIsGene ? ToStdString(GeneNameEdit->text()) : ToStdString(DomainNameEdit->text());
  // Opens at the known end, else at the start, else at the first site: with ToSite -1 and FromSite
  // 41 the picker opens at 41, shown as 42.
  int site = FWorkingCopy->ToSite >= 0 ? FWorkingCopy->ToSite : (FWorkingCopy->FromSite >= 0 ? FWorkingCopy->FromSite : 0);
  if (!PickSite("End site for " + name, false, site)) return;
  ToEdit()->setText(SiteText(site));
  FWorkingCopy->ToSite = site;
}

}  // namespace orva
