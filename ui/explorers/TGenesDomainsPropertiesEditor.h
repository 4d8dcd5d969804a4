#pragma once
// "Genes and Domains Properties": name, first and last site, used flag, coding flag and codon
// start of one gene or domain. The editor works on a copy: the caller loads a record, shows the
// editor, and on OK has the values written into a record.

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace orva {

class TAllOtuInfo;
class TAllSiteDomainMark;
class TDomainInfo;
class TPictureButton;
class TSitePickForm;

class TGenesDomainsPropertiesEditor : public QDialog {
  Q_OBJECT
 public:
  explicit TGenesDomainsPropertiesEditor(QWidget* parent = nullptr);
  ~TGenesDomainsPropertiesEditor() override;

  void SetIsGene(bool isGene);
  bool IsGene() const { return FIsGene; }
  void SetCodingAllowed(bool allowed);
  void SetNumSites(int numSites) { FNumSites = numSites; }
  // Loads a copy of Record (and whether the data are nucleotide, which allows coding).
  void SetDomainInfo(const TDomainInfo& record, bool isNuc);
  // The shown page's values written into Record; coding flag and codon start only when enabled.
  void GetDomainInfo(TDomainInfo& record) const;
  // The OK checks; on a failure the message is shown, its box focused, and false returned.
  bool CheckOk();
  void done(int result) override;

  // The site picker behind the "..." buttons: caption, start mode, the site to start at (in)
  // and the site picked (out, 0-based); true on OK. Unset: the buttons open nothing.
  std::function<bool(const std::string& caption, bool startMode, int& site)> PickSite;
  // Makes the editor's own site picker over the active data's taxa and site map (not owned) and
  // opens it from the "..." buttons.
  void SetSiteData(const TAllOtuInfo* otus, const TAllSiteDomainMark* marks);
  TSitePickForm* SitePicker() const { return FSitePicker; }
  void PickStartSite();
  void PickEndSite();

  QTabWidget* PageControl1 = nullptr;
  QWidget* GenePropertiesTab = nullptr;
  QWidget* DomainPropertiesTab = nullptr;
  QLineEdit *GeneNameEdit = nullptr, *GeneFromSiteEdit = nullptr, *GeneToSiteEdit = nullptr;
  QLineEdit *DomainNameEdit = nullptr, *DomainFromSiteEdit = nullptr, *DomainToSiteEdit = nullptr;
  QPushButton *GeneSiteFromBtn = nullptr, *GeneSiteToBtn = nullptr, *DomainSiteFromBtn = nullptr,
              *DomainSiteToBtn = nullptr;
  QCheckBox *GeneIsUsedCheckbox = nullptr, *GeneIsCodingCheckBox = nullptr;
  QCheckBox *DomainIsUsedCheckBox = nullptr, *DomainIsCodingCheckBox = nullptr;
  QComboBox *GeneCodonStartComboBox = nullptr, *DomainCodonStartComboBox = nullptr;
  QLabel *GeneCodonStartLabel = nullptr, *DomainCodonStartLabel = nullptr;
  TPictureButton *HelpBtn = nullptr, *CancelBtn = nullptr, *OkBtn = nullptr;

 private:
  QWidget* BuildPage(bool gene);
  QLineEdit* NameEdit() const { return FIsGene ? GeneNameEdit : DomainNameEdit; }
  QLineEdit* FromEdit() const { return FIsGene ? GeneFromSiteEdit : DomainFromSiteEdit; }
  QLineEdit* ToEdit() const { return FIsGene ? GeneToSiteEdit : DomainToSiteEdit; }
  QCheckBox* UsedBox() const { return FIsGene ? GeneIsUsedCheckbox : DomainIsUsedCheckBox; }
  QCheckBox* CodingBox() const { return FIsGene ? GeneIsCodingCheckBox : DomainIsCodingCheckBox; }
  QComboBox* CodonStartBox() const { return FIsGene ? GeneCodonStartComboBox : DomainCodonStartComboBox; }

  bool FIsGene = true;
  bool FCodingAllowed = true;
  int FNumSites = 1;
  std::unique_ptr<TDomainInfo> FWorkingCopy;
  const TDomainInfo* FEdited = nullptr;  // the record last loaded, for the picker's checks
  TSitePickForm* FSitePicker = nullptr;  // a child of the editor
};

}  // namespace orva
