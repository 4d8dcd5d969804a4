#pragma once
// Settings exchanged as text with the HTML option pages and the export dialogs: enumeration
// values by their names, colours as HTML hexadecimal or CSS rgb() text, fonts as CSS
// declarations, the codes of export types and output formats, and the names of the data types.
// The names are a contract with the pages, which send and receive exactly these strings.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/KeywordConsts.h"

namespace orva {

enum TNodeMarkerShape {
  msNone, msOpenCircle, msFilledCircle, msOpenSquare, msFilledSquare, msOpenUpTriangle,
  msFilledUpTriangle, msOpenDownTriangle, msFilledDownTriangle, msOpenDiamond, msFilledDiamond
};
enum TBranchOption { boFullBranch, boHalfBranch, boNoBranch, boBranchOnly };
enum TBracketStyle { brsSquare, brsLine, brsNone };
enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };
enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psInsideFrame, psPattern, psClear };
enum TGraphicAlign { gaLeft, gaRight, gaTop, gaBottom };

// A colour as 0x00BBGGRR. System colours carry 0x80 in the top byte and the system colour index
// in the low byte; clNoneColor means no colour.
using TColor = std::uint32_t;
inline constexpr TColor clNoneColor = 0x1FFFFFFF;
constexpr TColor RGBToColor(int r, int g, int b) {
  return static_cast<TColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int ColorRed(TColor c) { return static_cast<int>(c & 0xFF); }
constexpr int ColorGreen(TColor c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int ColorBlue(TColor c) { return static_cast<int>((c >> 16) & 0xFF); }

// A font as the option pages and the sessions describe it (sizes in points).
struct TFontSpec {
  std::string Name = "Open Sans";
  std::int32_t CharSet = 1;
  TColor Color = 0;
  std::int32_t Size = 10;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
  bool operator==(const TFontSpec&) const = default;
};

// The installed font families, in their own spelling. The windows install a lookup over the
// desktop's fonts; without one no family is installed.
using TInstalledFontsLookup = std::function<std::vector<std::string>()>;
void SetInstalledFontsLookup(TInstalledFontsLookup lookup);
// The current RGB value of a system colour index; the windows install the desktop palette's.
using TSystemColorLookup = std::function<TColor(int index)>;
void SetSystemColorLookup(TSystemColorLookup lookup);
// A system colour turned into its RGB value; other colours unchanged.
TColor ColorToRGB(TColor color);

TNodeMarkerShape StrToMarkerShape(const std::string& text);
std::string MarkerShapeToStr(int shape);
// Raises "invalid branch option string" for an unknown text.
TBranchOption StrToBranchOption(const std::string& text);
std::string BranchOptionToStr(int option);
TBracketStyle StrToBranchStyle(const std::string& text);
std::string BranchStyleToStr(int style);
TBrushStyle StrToBrushStyle(const std::string& text);
std::string BrushStyleToStr(int style);
TPenStyle StrToPenStyle(const std::string& text);
std::string PenStyleToStr(int style);
TGraphicAlign StrToGraphicAlign(const std::string& text);
std::string GraphicAlignToStr(int align);

std::string MarkerShapeToHtmlSymbol(int shape);
std::string MarkerShapeToHtmlLink(int shape, TColor color);

// "#RRGGBB"; empty for no colour.
std::string ColorToHtmlHex(TColor color);
// "rgb(r, g, b);"; empty for no colour.
std::string ColorToCssRgb(TColor color);
// Text loses a leading '#' and is cut before its first character that is not a letter, digit or
// '_'; Len is what remains. Three or six hexadecimal digits give the colour, anything else Default.
TColor HtmlHexToColor(std::string& text, int& len, TColor defaultColor);

std::string FontToCss(const TFontSpec& font);
// Applies the declarations of Css; false (and Font unchanged) when one of them fails.
bool CssToFont(TFontSpec& font, const std::string& css);
// The first family of the comma-separated list that is installed, in the installed spelling.
std::string FindInstalledFont(const std::string& list);
std::string BoolToLowerStr(bool value);

int ExportTypeToOutputFormat(int exportType);
std::string ExportTypeToExtension(int exportType);
std::string OutputFormatToExtension(int outputFormat);
int StrToOutputFormat(const std::string& caption);
bool IsDisplayExportType(int exportType);
bool IsExcelExportType(int exportType);
bool IsExcelXmlExportType(int exportType);
bool IsOdsExportType(int exportType);
bool IsCsvExportType(int exportType);
bool IsTextExportType(int exportType);
bool IsTextExportTypeAlt(int exportType);
bool IsLowExportType(int exportType);

std::string DataTypeTokenToStr(TSnTokenCode token);
TSnTokenCode DataTypeStrToToken(const std::string& text);

}  // namespace orva
