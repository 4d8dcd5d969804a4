#pragma once
// "Pick Start or End Site for a Domain": the aligned sequences, one column per site, in which the
// user picks the first or last site of the record being edited. Sites of other records are
// coloured, and OK refuses a site another record holds or one that would split the record.

#include <QColor>
#include <QDialog>
#include <string>

class QCheckBox;
class QLabel;
class QSpinBox;
class QStatusBar;

namespace orva {

class TAllOtuInfo;
class TAllSiteDomainMark;
class TDomainInfo;
class TDrawGrid;
class TPictureButton;

// The colours of a site cell: Owner holds the site, Edited is the record being edited.
struct TSitePickColors {
  QColor Background, Text;
};
TSitePickColors SitePickCellColors(const TDomainInfo* owner, const TDomainInfo* edited, bool selected);
// What the status bar says of a site's record.
std::string SitePickRecordText(const TDomainInfo* owner);

class TSitePickForm : public QDialog {
  Q_OBJECT
 public:
  // The taxa and the site map of the active data (not owned).
  TSitePickForm(const TAllOtuInfo* otus, const TAllSiteDomainMark* marks, QWidget* parent = nullptr);

  void InitGrid();
  // The record being edited (not owned) and whether the start or the end site is picked.
  void SetRecord(const TDomainInfo* record) { FRecord = record; }
  void SetStartMode(bool start) { FStartMode = start; }
  // Shows the 0-based site (the first one when negative) as the first and current column.
  void SetSite(int site);
  // -1 while "Leave Domain Undefined" is ticked, else the 0-based site of the current column.
  int GetSite() const;
  // Accepts when the current site may be taken; else says why and stays open.
  void OkBtnClick();

  QCheckBox* UndefinedChkBx = nullptr;
  QSpinBox* SiteNumSE = nullptr;
  TPictureButton *CancelBtn = nullptr, *OkBtn = nullptr;
  QStatusBar* StatusBar = nullptr;
  QLabel *SeqNamePanel = nullptr, *GeneDomainPanel = nullptr;
  TDrawGrid* SeqGrid = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void DrawCell(QPainter& p, int col, int row, const QRect& rect);
  void CurrentChanged(int col, int row);
  void SiteNumSEChange(int value);
  const TDomainInfo* SiteRecord(int col) const;
  QString TaxonText(int row) const;

  const TAllOtuInfo* FOtus;
  const TAllSiteDomainMark* FMarks;
  const TDomainInfo* FRecord = nullptr;
  bool FStartMode = true;
  int FNoOfTaxa = -1, FNoOfSites = -1;
};

}  // namespace orva
