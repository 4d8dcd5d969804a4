#pragma once
// What the genes/domains dialog and the site picker draw alike: the ten pictures of the dialog
// (drawn once), the grey codon brackets of a coding site, and the sequence grids' cell sizes.

#include <QPixmap>

class QFont;
class QPainter;
class QRect;

namespace orva {

class TDomainInfo;
class TDrawGrid;

enum TGeneDomainPicture {
  gdpUsedDomain, gdpPartlyUsedDomain, gdpUnusedDomain, gdpUsedGene, gdpPartlyUsedGene, gdpUnusedGene,
  gdpCoding, gdpNotCoding, gdpMixedCoding, gdpEditButton, gdpCount
};

const QPixmap& GeneDomainPicture(TGeneDomainPicture picture);
// The used picture of a record (its used state as TDomainInfo::GetUsedState gives it).
TGeneDomainPicture UsedPicture(const TDomainInfo& record, bool asGene);

// Grey brackets 2 pixels inside the cell of a coding record's site: the first codon position
// gets top, bottom and left lines, the second top and bottom, the third top, bottom and right.
void DrawCodonBrackets(QPainter& p, const QRect& cell, const TDomainInfo* record, int site);

// A sequence grid's cells: as wide as "W" plus 4, as high as a blank plus 2, no fixed cells.
void SetUpSequenceGrid(TDrawGrid& grid, int cols, int rows);

}  // namespace orva
