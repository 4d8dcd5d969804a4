/*
 * Maps item numbers of the drawn lists to texts, brush and pen styles, line bands, markers and
 * colouring samples. There is no shared state: the item number is the only link, so a list's texts
 * and its lookup function must agree in order and length. Numbers outside a list, such as the -1
 * of an empty selection, get a fallback value.
 */
#include "ui/treedraw/TSubtreeDlgModel.h"

#include <QFileInfo>

namespace orva::SubtreeDlg {

QStringList ItemTexts(TSubtreeComboKind kind) {
  switch (kind) {
    // Eight empty texts create the eight rows that FillPattern serves; the painter skips empty
    // text.
    case sckFillStyle: return QStringList(8, QString());
    case sckBranchStyle: return {QStringLiteral("Solid"), QStringLiteral("Dash"), QStringLiteral("Dot")};
    case sckBranchWidth:
      // Item number and point size part ways at the end: item 7 is 8 points and item 8 is 10.
      return {QStringLiteral("  Min"),  QStringLiteral("  1 pt"), QStringLiteral("  2 pt"),
              QStringLiteral("  3 pt"), QStringLiteral("  4 pt"), QStringLiteral("  5 pt"),
              QStringLiteral("  6 pt"), QStringLiteral("  8 pt"), QStringLiteral("10 pt")};
    case sckBranchOption:
      return {QStringLiteral("Full Branch"), QStringLiteral("Half Branch"), QStringLiteral("No Branch"),
              QStringLiteral("BranchOnly")};
    case sckBracketStyle: return {QStringLiteral("Square"), QStringLiteral("Line"), QStringLiteral("None")};
    case sckMarkerShape: {
      // One row for each shape up to msFilledDiamond, so a row number can be cast straight to the
      // shape.
      QStringList texts(msFilledDiamond + 1, QString());
      texts[0] = QStringLiteral("none");
      return texts;
    }
  }
  return {};
}

QStringList ImagePositionTexts() {
  return {QStringLiteral("After Text"), QStringLiteral("Before Text"), QStringLiteral("Above Text"),
          QStringLiteral("Below Text")};
}

Qt::BrushStyle FillPattern(int item) {
  static constexpr Qt::BrushStyle kPatterns[] = {Qt::SolidPattern, Qt::NoBrush,      Qt::BDiagPattern,
                                                 Qt::FDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern,
                                                 Qt::HorPattern,   Qt::VerPattern};
  return item >= 0 && item < 8 ? kPatterns[item] : Qt::SolidPattern;
}

Qt::PenStyle BranchPenStyle(int item) {
  return item == 1 ? Qt::DashLine : item == 2 ? Qt::DotLine : Qt::SolidLine;
}

std::pair<int, int> BranchWidthBand(int item) {
  // Both ends count, so item 6 with (-2, 3) is six rows high. Even heights put their extra row
  // below the middle.
  static constexpr std::pair<int, int> kBands[] = {{0, 0},   {0, 0},   {0, 1},   {-1, 1}, {-1, 2},
                                                   {-2, 2},  {-2, 3},  {-3, 4},  {-4, 5}};
  return item >= 0 && item < 9 ? kBands[item] : std::pair<int, int>{0, 0};
}

TNodeMarkerShape MarkerShapeOfItem(int item) {
  return item >= msNone && item <= msFilledDiamond ? static_cast<TNodeMarkerShape>(item) : msNone;
}

// Parity works as long as open and filled shapes alternate in the enum; msNone is even and needs
// its own test.
bool MarkerFilled(TNodeMarkerShape shape) { return shape != msNone && shape % 2 == 0; }

TBranchOptionSample BranchOptionSample(int item) {
  switch (item) {
    case boFullBranch: return {0.0, true, true};
    case boHalfBranch: return {0.5, true, true};
    case boNoBranch: return {1.0, false, true};
    case boBranchOnly: return {0.0, true, false};
    default: return {1.0, false, false};
  }
}

const char* ImageSaveFormat(const QString& fileName) {
  // Only the part after the last dot counts, in either case: "a.b.PNG" is PNG, while "tree"
  // without an extension is JPEG.
  const QString ext = QFileInfo(fileName).suffix().toLower();
  if (ext == QLatin1String("png")) return "PNG";
  if (ext == QLatin1String("bmp")) return "BMP";
  return "JPEG";
}

}  // namespace orva::SubtreeDlg
