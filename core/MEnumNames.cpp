/*
 * Converts enumerations, colours, fonts and export types to and from the texts used in settings,
 * HTML and CSS. The enumeration converters share IndexOfName and NameAt over constant arrays,
 * where the position in the array is the enumerator's value. Colours pass through ColorToRGB
 * before they are written, which resolves system colours through a replaceable lookup. Fonts read
 * from CSS are matched against a second replaceable lookup, so both should be installed before
 * results that depend on them are needed.
 */
#include "core/MEnumNames.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <string_view>

#include "core/EOrvaError.h"
#include "core/MStringUtils.h"
#include "core/MTextCompare.h"

namespace orva {

namespace {

// The order is part of the meaning: an index is cast straight to TNodeMarkerShape, so a new name
// must take the position of its enumerator, here and in kMarkerSymbols.
constexpr std::array<const char*, 11> kMarkerShapes = {
    "msNone", "msOpenCircle", "msFilledCircle", "msOpenSquare", "msFilledSquare", "msOpenUpTriangle",
    "msFilledUpTriangle", "msOpenDownTriangle", "msFilledDownTriangle", "msOpenDiamond", "msFilledDiamond"};
// Runs parallel to kMarkerShapes; the same shape number indexes both arrays.
constexpr std::array<const char*, 11> kMarkerSymbols = {"&emsp;", "&#9675", "&#9679", "&#9633", "&#9632", "&#9651",
                                                        "&#9650", "&#9661", "&#9660", "&#9671", "&#9670"};
constexpr std::array<const char*, 4> kBranchOptions = {"boFullBranch", "boHalfBranch", "boNoBranch", "boBranchOnly"};
constexpr std::array<const char*, 3> kBracketStyles = {"brsSquare", "brsLine", "brsNone"};
constexpr std::array<const char*, 8> kBrushStyles = {"bsSolid",     "bsClear",     "bsHorizontal", "bsVertical",
                                                     "bsFDiagonal", "bsBDiagonal", "bsCross",      "bsDiagCross"};
// "psinsideFrame" is spelt as the option pages spell it.
constexpr std::array<const char*, 8> kPenStyles = {"psSolid",       "psDash",    "psDot",  "psDashDot", "psDashDotDot",
                                                   "psinsideFrame", "psPattern", "psClear"};
constexpr std::array<const char*, 4> kGraphicAligns = {"gaLeft", "gaRight", "gaTop", "gaBottom"};

// Returns -1 when no name matches, and each caller picks its own default or error for that.
template <size_t N>
int IndexOfName(const std::array<const char*, N>& names, const std::string& text) {
  for (size_t i = 0; i < N; ++i)
    if (SameText(names[i], text)) return static_cast<int>(i);
  return -1;
}

// Takes a plain int and checks both ends, so a number that belongs to no enumerator gives Unknown
// instead of reading outside the array.
template <size_t N>
std::string NameAt(const std::array<const char*, N>& names, int value, const char* unknown) {
  return value >= 0 && value < static_cast<int>(N) ? names[static_cast<size_t>(value)] : unknown;
}

// A static inside the function is built on first use, so the lookup can be set from other static
// initialisers whatever their order.
TInstalledFontsLookup& FontsLookup() {
  static TInstalledFontsLookup lookup;
  return lookup;
}

TSystemColorLookup& SystemColors() {
  static TSystemColorLookup lookup;
  return lookup;
}

// The desktop's usual defaults, used until the windows install the real palette.
TColor DefaultSystemColor(int index) {
  switch (index) {
    case 5:   // window background
    case 14:  // highlighted text
      return RGBToColor(255, 255, 255);
    case 13:  // highlight
      return RGBToColor(0, 120, 215);
    case 15:  // button face
    case 4:   // menu
      return RGBToColor(240, 240, 240);
    case 16:  // button shadow
    case 17:  // grey text
      return RGBToColor(160, 160, 160);
    default:
      return RGBToColor(0, 0, 0);
  }
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Valid only for characters that IsHexDigit accepts; anything else falls through to the last line
// and gives a meaningless number.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}
bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whole-text decimal integer; false for anything else.
bool ParseWholeInt(std::string_view text, int& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // Requiring ptr to reach the end refuses trailing text: "12px" stops at 'p' and fails. Value may
  // already hold 12 by then, so callers must not use it after a false result.
  return ec == std::errc() && ptr == end && !text.empty();
}

}  // namespace

void SetInstalledFontsLookup(TInstalledFontsLookup lookup) { FontsLookup() = std::move(lookup); }
void SetSystemColorLookup(TSystemColorLookup lookup) { SystemColors() = std::move(lookup); }

TColor ColorToRGB(TColor color) {
  // Only a top byte of exactly 0x80 marks a system colour, with its index in the low byte. Without
  // an installed lookup 0x8000000F has index 15 and becomes 240, 240, 240; any other colour is
  // returned unchanged.
  if ((color & 0xFF000000u) != 0x80000000u) return color;
  const int index = static_cast<int>(color & 0xFF);
  // The mask clears the top byte, so a resolved colour can't be taken for a system colour again.
  return (SystemColors() ? SystemColors()(index) : DefaultSystemColor(index)) & 0x00FFFFFFu;
}

TNodeMarkerShape StrToMarkerShape(const std::string& text) {
  const int i = IndexOfName(kMarkerShapes, text);
  return i < 0 ? msNone : static_cast<TNodeMarkerShape>(i);
}
// "None" is not in the array, but StrToMarkerShape turns it back into msNone like any unknown
// text.
std::string MarkerShapeToStr(int shape) { return NameAt(kMarkerShapes, shape, "None"); }

TBranchOption StrToBranchOption(const std::string& text) {
  const int i = IndexOfName(kBranchOptions, text);
  // Unlike the neighbouring converters this one has no default and raises, so callers reading
  // stored text must be ready for EOrvaError.
  if (i < 0) throw EOrvaError("invalid branch option string");
  return static_cast<TBranchOption>(i);
}
std::string BranchOptionToStr(int option) { return NameAt(kBranchOptions, option, ""); }

TBracketStyle StrToBranchStyle(const std::string& text) {
  const int i = IndexOfName(kBracketStyles, text);
  return i < 0 ? brsNone : static_cast<TBracketStyle>(i);
}
std::string BranchStyleToStr(int style) { return NameAt(kBracketStyles, style, "brsNone"); }

TBrushStyle StrToBrushStyle(const std::string& text) {
  const int i = IndexOfName(kBrushStyles, text);
  return i < 0 ? bsClear : static_cast<TBrushStyle>(i);
}
std::string BrushStyleToStr(int style) { return NameAt(kBrushStyles, style, "bsClear"); }

TPenStyle StrToPenStyle(const std::string& text) {
  const int i = IndexOfName(kPenStyles, text);
  return i < 0 ? psSolid : static_cast<TPenStyle>(i);
}
// An unknown style gives an empty text, which StrToPenStyle reads back as psSolid.
std::string PenStyleToStr(int style) { return NameAt(kPenStyles, style, ""); }

TGraphicAlign StrToGraphicAlign(const std::string& text) {
  const int i = IndexOfName(kGraphicAligns, text);
  return i < 0 ? gaLeft : static_cast<TGraphicAlign>(i);
}
std::string GraphicAlignToStr(int align) { return NameAt(kGraphicAligns, align, ""); }

std::string MarkerShapeToHtmlSymbol(int shape) { return NameAt(kMarkerSymbols, shape, ""); }

std::string MarkerShapeToHtmlLink(int shape, TColor color) {
  // No link is built for an empty marker, so there is nothing to click; the result equals the
  // symbol at position 0.
  if (shape == msNone) return "&emsp;";
  return "<a href=\"#\" style=\"color: " + ColorToCssRgb(color) + "\">" + MarkerShapeToHtmlSymbol(shape) + "</a>";
}

std::string ColorToHtmlHex(TColor color) {
  if (color == clNoneColor) return {};
  const TColor rgb = ColorToRGB(color);
  // Exactly '#', six digits and the terminator.
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", ColorRed(rgb), ColorGreen(rgb), ColorBlue(rgb));
  return buf;
}

std::string ColorToCssRgb(TColor color) {
  if (color == clNoneColor) return {};
  const TColor rgb = ColorToRGB(color);
  // The result carries its own closing ";", so MarkerShapeToHtmlLink can put it straight before
  // the closing quote of the style.
  return "rgb(" + std::to_string(ColorRed(rgb)) + ", " + std::to_string(ColorGreen(rgb)) + ", " +
         std::to_string(ColorBlue(rgb)) + ");";
}

// Text is changed as well as read: a leading '#' goes and the rest is cut at the first character
// that isn't a letter, digit or '_'. Len receives the length after the cut, also when DefaultColor
// is returned. "#1E90FF;" leaves "1E90FF", Len 6 and the colour 30, 144, 255.
TColor HtmlHexToColor(std::string& text, int& len, TColor defaultColor) {
  len = 0;
  if (!text.empty() && text[0] == '#') text.erase(0, 1);
  if (text.empty()) return defaultColor;
  size_t cut = 0;
  while (cut < text.size() && IsWordChar(text[cut])) ++cut;
  text.resize(cut);
  len = static_cast<int>(text.size());
  if (len != 3 && len != 6) return defaultColor;
  for (char c : text)
    if (!IsHexDigit(c)) return defaultColor;
  int rgb[3];
  for (int i = 0; i < 3; ++i) {
    if (len == 6)
      rgb[i] = HexValue(text[2 * i]) * 16 + HexValue(text[2 * i + 1]);
    else
      rgb[i] = HexValue(text[i]) * 17;
  }
  return RGBToColor(rgb[0], rgb[1], rgb[2]);
}

std::string FontToCss(const TFontSpec& font) {
  std::string css = "font-family: '" + font.Name + "'; font-size: " + std::to_string(font.Size) + "px;";
  // Both decorations must share one declaration, since a second text-decoration would override the
  // first in CSS.
  if (font.Underline && font.StrikeOut)
    css += " text-decoration: underline line-through;";
  else if (font.Underline)
    css += " text-decoration: underline;";
  else if (font.StrikeOut)
    css += " text-decoration: line-through;";
  if (font.Bold) css += " font-weight: bold;";
  if (font.Italic) css += "font-style: italic;";
  return css;
}

bool CssToFont(TFontSpec& font, const std::string& css) {
  // All changes go to a copy, so a false result leaves Font untouched.
  TFontSpec copy = font;
  // Styles start switched off, so one that the text doesn't mention ends up off, while a missing
  // family or size keeps the font's own.
  copy.Bold = copy.Italic = copy.Underline = copy.StrikeOut = false;
  TStringList declarations;
  if (!SplitOnDelimiterChar(css, ';', declarations, false)) return false;
  for (std::string declaration : declarations) {
    std::erase(declaration, ';');
    TStringList parts;
    if (!SplitOnDelimiterChar(declaration, ':', parts, false)) return false;
    // A declaration that isn't one name and one value is skipped without failing the whole text.
    if (parts.size() != 2) continue;
    const std::string& name = parts[0];
    const std::string& value = parts[1];
    if (SameText(name, "font-family")) {
      const std::string family = FindInstalledFont(value);
      // With no installed family in the list the old name stays, and the text still counts as
      // read.
      if (!family.empty()) copy.Name = family;
    } else if (SameText(name, "font-size")) {
      // Drops the last two characters as the unit without checking which unit it is: "12px" gives
      // 12. A remainder that isn't a whole number, as in "12.5px", refuses the whole text.
      if (value.size() < 2 || !ParseWholeInt(std::string_view(value).substr(0, value.size() - 2), copy.Size)) return false;
    } else if (SameText(name, "text-decoration")) {
      if (value.find("underline") != std::string::npos) copy.Underline = true;
      if (value.find("line-through") != std::string::npos) copy.StrikeOut = true;
    } else if (SameText(name, "font-style")) {
      if (value.find("italic") != std::string::npos) copy.Italic = true;
    } else if (SameText(name, "font-weight")) {
      if (value.find("bold") != std::string::npos) copy.Bold = true;
    }
  }
  font = copy;
  return true;
}

std::string FindInstalledFont(const std::string& list) {
  // Fetched once before the loops; without an installed lookup the list is empty and no family is
  // ever found.
  const std::vector<std::string> installed = FontsLookup() ? FontsLookup()() : std::vector<std::string>{};
  for (const std::string& piece : SplitStrOnChar(list, ',', false)) {
    std::string family = Trim(piece);
    std::erase(family, '\'');
    std::erase(family, '"');
    // The outer loop runs over the wanted families, so their order decides and not the order of
    // the installed fonts. The name is returned as the system spells it.
    for (const std::string& name : installed)
      if (SameText(name, family)) return name;
  }
  return {};
}

std::string BoolToLowerStr(bool value) { return value ? "true" : "false"; }

int ExportTypeToOutputFormat(int exportType) {
  // Several export types share one format, as 8 and 9 both give 0. Types 0 and 1 give 8 and 7,
  // which lie beyond the extension list.
  static constexpr std::array<int, 13> kFormats = {8, 7, 4, 4, 3, 3, 1, 1, 0, 0, 6, 2, 2};
  return exportType >= 0 && exportType <= 12 ? kFormats[static_cast<size_t>(exportType)] : exportType;
}

std::string ExportTypeToExtension(int exportType) {
  // Type 8 goes through format 0 to ".xlsx"; type 0 goes to format 8 and gets an empty text.
  return exportType >= 0 && exportType <= 12 ? OutputFormatToExtension(ExportTypeToOutputFormat(exportType))
                                             : std::string();
}

std::string OutputFormatToExtension(int outputFormat) {
  static constexpr std::array<const char*, 7> kExtensions = {".xlsx", ".xls", ".ods", ".csv", ".txt", ".orv", ".fas"};
  return outputFormat >= 0 && outputFormat < 7 ? kExtensions[static_cast<size_t>(outputFormat)] : "";
}

int StrToOutputFormat(const std::string& caption) {
  // Must stay in the order of kExtensions, because the index returned here is the format number
  // used there.
  static constexpr std::array<const char*, 7> kCaptions = {
      "Excel Workbook (.xlsx 2007+)", "Excel Workbook (.xls all versions)", "Open/Libre Office Workbook (.ods)",
      "CSV (Comma Separated Values)", "Text", "ORVA", "Fasta"};
  for (size_t i = 0; i < kCaptions.size(); ++i)
    if (caption == kCaptions[i]) return static_cast<int>(i);
  // 8 lies outside the extension list, so an unknown caption leads to an empty extension.
  return 8;
}

// These are the lower numbers of the CSV, Excel, Excel XML and ODS pairs tested below; the text
// pair 2 and 3 isn't among them.
bool IsDisplayExportType(int t) { return t == 4 || t == 6 || t == 8 || t == 11; }
bool IsExcelExportType(int t) { return t == 6 || t == 7; }
bool IsExcelXmlExportType(int t) { return t == 8 || t == 9; }
bool IsOdsExportType(int t) { return t == 11 || t == 12; }
bool IsCsvExportType(int t) { return t == 4 || t == 5; }
bool IsTextExportType(int t) { return t == 2 || t == 3; }
bool IsTextExportTypeAlt(int t) { return IsTextExportType(t); }
bool IsLowExportType(int t) { return t >= 0 && t <= 3; }

std::string DataTypeTokenToStr(TSnTokenCode token) {
  switch (token) {
    case snNucleotide: return "Nucleotide (Non-coding)";
    case snCoding: return "Nucleotide(Coding)";
    case snProtein: return "Amino Acid";
    case snDistance: return "Distance Matrix (Orva format)";
    default: return {};
  }
}

TSnTokenCode DataTypeStrToToken(const std::string& text) {
  // Both nucleotide captions give snNucleotide, so the caption written for snCoding does not come
  // back as snCoding. Captions must match exactly; the short names below go through SameText.
  if (text == "Nucleotide (Non-coding)" || text == "Nucleotide(Coding)") return snNucleotide;
  if (text == "Amino Acid") return snProtein;
  if (text == "Distance Matrix (Orva format)") return snDistance;
  for (const char* name : {"dna", "rna", "nucleotide", "snnucleotide"})
    if (SameText(text, name)) return snNucleotide;
  for (const char* name : {"protein", "snprotein"})
    if (SameText(text, name)) return snProtein;
  for (const char* name : {"distance", "sndistance"})
    if (SameText(text, name)) return snDistance;
  // Reached for an empty or unknown text, so callers must expect snNoToken.
  return snNoToken;
}

}  // namespace orva
