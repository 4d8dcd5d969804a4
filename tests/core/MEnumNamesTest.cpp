/*
 * Pins the text forms of drawing styles, colours, fonts, export types and data types, together
 * with the answers for text or numbers that match nothing. Those answers differ by function: a
 * default value, an empty string or, for branch options, an exception. Colours and fonts also
 * depend on lookup functions that stay installed after the call that sets them, so a test that
 * installs one puts nullptr back before it ends.
 */
#include "core/MEnumNames.h"

#include <gtest/gtest.h>

#include "tests/core/ExpectError.h"

namespace orva {
namespace {

// Each enumeration: its names read back to their own value in any case, and the fallbacks.
TEST(EnumNames, NamesRoundTripAndFallBack) {
  for (int i = msNone; i <= msFilledDiamond; ++i) {
    EXPECT_EQ(StrToMarkerShape(MarkerShapeToStr(i)), i);
  }
  EXPECT_EQ(StrToMarkerShape("MSOPENCIRCLE"), msOpenCircle);
  // The prefix belongs to the name, so a bare "circle" is unknown.
  EXPECT_EQ(StrToMarkerShape("circle"), msNone);
  EXPECT_EQ(MarkerShapeToStr(11), "None");
  EXPECT_EQ(MarkerShapeToStr(-1), "None");

  EXPECT_EQ(StrToBranchOption("bohalfbranch"), boHalfBranch);
  EXPECT_EQ(BranchOptionToStr(boBranchOnly), "boBranchOnly");
  EXPECT_EQ(BranchOptionToStr(4), "");
  // The one reader in this test that raises on unknown text; the others fall back to a default
  // value.
  EXPECT_TRUE(testing::RaisesMessage([] { StrToBranchOption("full"); }, "invalid branch option string"));

  EXPECT_EQ(StrToBranchStyle("BRSLINE"), brsLine);
  EXPECT_EQ(StrToBranchStyle("round"), brsNone);
  EXPECT_EQ(BranchStyleToStr(7), "brsNone");

  EXPECT_EQ(StrToBrushStyle("bsdiagcross"), bsDiagCross);
  EXPECT_EQ(StrToBrushStyle(""), bsClear);
  EXPECT_EQ(BrushStyleToStr(8), "bsClear");

  // The written name has a small "i", unlike the enumerator. Reading ignores case, so it still
  // leads back to the same value.
  EXPECT_EQ(PenStyleToStr(psInsideFrame), "psinsideFrame");
  EXPECT_EQ(StrToPenStyle("PSINSIDEFRAME"), psInsideFrame);
  EXPECT_EQ(StrToPenStyle("dotted"), psSolid);
  EXPECT_EQ(PenStyleToStr(8), "");

  EXPECT_EQ(StrToGraphicAlign("gaBottom"), gaBottom);
  EXPECT_EQ(StrToGraphicAlign("middle"), gaLeft);
  EXPECT_EQ(GraphicAlignToStr(4), "");
}

TEST(EnumNames, MarkerSymbolsAndLinks) {
  EXPECT_EQ(MarkerShapeToHtmlSymbol(msNone), "&emsp;");
  EXPECT_EQ(MarkerShapeToHtmlSymbol(msOpenDownTriangle), "&#9661");
  EXPECT_EQ(MarkerShapeToHtmlSymbol(msFilledDiamond), "&#9670");
  EXPECT_EQ(MarkerShapeToHtmlSymbol(11), "");
  // No marker means no link: the colour is not used.
  EXPECT_EQ(MarkerShapeToHtmlLink(msNone, RGBToColor(1, 2, 3)), "&emsp;");
  EXPECT_EQ(MarkerShapeToHtmlLink(msFilledCircle, RGBToColor(255, 0, 16)),
            "<a href=\"#\" style=\"color: rgb(255, 0, 16);\">&#9679</a>");
}

TEST(EnumNames, ColoursAsText) {
  EXPECT_EQ(ColorToHtmlHex(RGBToColor(0x1A, 0x2B, 0x3C)), "#1A2B3C");
  // The closing semicolon is part of the result, so a caller that builds a style from it need not
  // add one.
  EXPECT_EQ(ColorToCssRgb(RGBToColor(0x1A, 0x2B, 0x3C)), "rgb(26, 43, 60);");
  EXPECT_EQ(ColorToHtmlHex(clNoneColor), "");
  EXPECT_EQ(ColorToCssRgb(clNoneColor), "");
  // A system colour goes through the installed palette.
  SetSystemColorLookup([](int index) { return index == 5 ? RGBToColor(1, 2, 3) : 0u; });
  // The high bit marks a system colour and the low part is its index: 0x80000005 reaches the
  // lookup as 5.
  EXPECT_EQ(ColorToHtmlHex(0x80000005u), "#010203");
  SetSystemColorLookup(nullptr);

  struct Case {
    const char* text;
    TColor expected;
    int len;
    const char* rest;
  };
  // Differs from every colour spelled out in the cases, so a fallback cannot be mistaken for a
  // parsed value.
  const TColor def = RGBToColor(9, 9, 9);
  // The call also rewrites its text argument: rest is what remains and len its length. "#1a2B3c;"
  // loses the "#" and the ";", leaving 6 digits. With three digits each one is doubled, so "abc"
  // means AA BB CC. Five digits, or a "g" among six characters, give the default, yet the text and
  // length are still reported.
  const Case cases[] = {
      {"#1a2B3c;", RGBToColor(0x1A, 0x2B, 0x3C), 6, "1a2B3c"},
      {"#12345", def, 5, "12345"},
      {"abc", RGBToColor(0xAA, 0xBB, 0xCC), 3, "abc"},
      {"#", def, 0, ""},
      {"", def, 0, ""},
      {"12g456", def, 6, "12g456"},
      {"ff0000 x", RGBToColor(255, 0, 0), 6, "ff0000"},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    int len = -1;
    EXPECT_EQ(HtmlHexToColor(text, len, def), c.expected) << c.text;
    EXPECT_EQ(len, c.len) << c.text;
    EXPECT_EQ(text, c.rest) << c.text;
  }
}

TEST(EnumNames, FontsAsCss) {
  TFontSpec arial;
  arial.Name = "Arial";
  arial.Size = 10;
  arial.Bold = arial.Italic = true;
  EXPECT_EQ(FontToCss(arial), "font-family: 'Arial'; font-size: 10px; font-weight: bold;font-style: italic;");
  arial.Bold = arial.Italic = false;
  // Bold and italic have a declaration each, while these two share a single text-decoration.
  arial.Underline = arial.StrikeOut = true;
  EXPECT_EQ(FontToCss(arial), "font-family: 'Arial'; font-size: 10px; text-decoration: underline line-through;");

  SetInstalledFontsLookup([] { return std::vector<std::string>{"DejaVu Sans", "Open Sans"}; });
  // The order of the request decides, not that of the installed list: Helvetica is missing, so
  // "open sans" wins over the later DejaVu Sans. Quotes and case are ignored, and the installed
  // spelling is returned.
  EXPECT_EQ(FindInstalledFont("'Helvetica', \"open sans\", DejaVu Sans"), "Open Sans");
  EXPECT_EQ(FindInstalledFont("Helvetica"), "");

  TFontSpec font;
  font.Name = "Old";
  font.Size = 8;
  font.Bold = true;
  ASSERT_TRUE(CssToFont(font, "font-family: 'dejavu sans', serif; font-size: 14px; text-decoration: line-through;"
                              " font-style: italic; color: red"));
  EXPECT_EQ(font.Name, "DejaVu Sans");
  EXPECT_EQ(font.Size, 14);
  EXPECT_FALSE(font.Bold);  // the declarations replace the old style
  EXPECT_TRUE(font.Italic);
  EXPECT_TRUE(font.StrikeOut);
  EXPECT_FALSE(font.Underline);

  // An uninstalled family keeps the name; a size without unit fails and changes nothing.
  const TFontSpec before = font;
  ASSERT_TRUE(CssToFont(font, "font-family: Nowhere; font-weight: bold"));
  EXPECT_EQ(font.Name, "DejaVu Sans");
  EXPECT_TRUE(font.Bold);
  // The bold declaration is valid and comes before the faulty size, so equality with the earlier
  // font shows that nothing already read is kept after a failure.
  TFontSpec unchanged = before;
  EXPECT_FALSE(CssToFont(unchanged, "font-weight: bold; font-size: 12"));
  EXPECT_EQ(unchanged, before);
  SetInstalledFontsLookup(nullptr);
  EXPECT_EQ(BoolToLowerStr(true), "true");
  EXPECT_EQ(BoolToLowerStr(false), "false");
}

TEST(EnumNames, ExportTypesAndOutputFormats) {
  struct Case {
    int type, format;
    const char* extension;
  };
  // Types and formats are numbered differently: type 8 is format 0 (.xlsx), type 10 is format 6
  // (.fas). Numbers past the last type, here 13 and 40, come back unchanged and have no extension.
  const Case cases[] = {{0, 8, ""},       {1, 7, ""},       {2, 4, ".txt"},  {3, 4, ".txt"},  {4, 3, ".csv"},
                        {5, 3, ".csv"},   {6, 1, ".xls"},   {7, 1, ".xls"},  {8, 0, ".xlsx"}, {9, 0, ".xlsx"},
                        {10, 6, ".fas"},  {11, 2, ".ods"},  {12, 2, ".ods"}, {13, 13, ""},    {40, 40, ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(ExportTypeToOutputFormat(c.type), c.format) << c.type;
    EXPECT_EQ(ExportTypeToExtension(c.type), c.extension) << c.type;
  }
  const char* extensions[] = {".xlsx", ".xls", ".ods", ".csv", ".txt", ".orv", ".fas", "", ""};
  for (int f = 0; f <= 8; ++f) EXPECT_EQ(OutputFormatToExtension(f), extensions[f]) << f;
  EXPECT_EQ(StrToOutputFormat("Excel Workbook (.xls all versions)"), 1);
  EXPECT_EQ(StrToOutputFormat("Open/Libre Office Workbook (.ods)"), 2);
  EXPECT_EQ(StrToOutputFormat("Fasta"), 6);
  // Case matters here, unlike in the enumeration names: "fasta" is unknown and gives 8, a format
  // without an extension.
  EXPECT_EQ(StrToOutputFormat("fasta"), 8);

  // Which export types each predicate accepts, as a bit per type 0..12.
  auto mask = [](bool (*pred)(int)) {
    // For the CSV predicate, types 4 and 5 set 16 + 32 = 48. Comparing the whole mask also proves
    // that every other type from 0 to 12 is refused.
    int m = 0;
    for (int t = 0; t <= 12; ++t)
      if (pred(t)) m |= 1 << t;
    return m;
  };
  // Values outside 0..12 are not covered by the mask, so both ends are checked directly.
  EXPECT_FALSE(IsLowExportType(-1));
  EXPECT_FALSE(IsOdsExportType(13));
  EXPECT_EQ(mask(IsDisplayExportType), (1 << 4) | (1 << 6) | (1 << 8) | (1 << 11));
  EXPECT_EQ(mask(IsExcelExportType), (1 << 6) | (1 << 7));
  EXPECT_EQ(mask(IsExcelXmlExportType), (1 << 8) | (1 << 9));
  EXPECT_EQ(mask(IsOdsExportType), (1 << 11) | (1 << 12));
  EXPECT_EQ(mask(IsCsvExportType), (1 << 4) | (1 << 5));
  EXPECT_EQ(mask(IsTextExportType), (1 << 2) | (1 << 3));
  EXPECT_EQ(mask(IsTextExportTypeAlt), (1 << 2) | (1 << 3));
  EXPECT_EQ(mask(IsLowExportType), 0b1111);
}

TEST(EnumNames, DataTypeNames) {
  EXPECT_EQ(DataTypeTokenToStr(snNucleotide), "Nucleotide (Non-coding)");
  EXPECT_EQ(DataTypeTokenToStr(snCoding), "Nucleotide(Coding)");
  EXPECT_EQ(DataTypeTokenToStr(snProtein), "Amino Acid");
  EXPECT_EQ(DataTypeTokenToStr(snDistance), "Distance Matrix (Orva format)");
  EXPECT_EQ(DataTypeTokenToStr(snTree), "");

  struct Case {
    const char* text;
    TSnTokenCode token;
  };
  // Reading is not the reverse of writing: the text for snCoding comes back as snNucleotide. The
  // long labels must match exactly, so "amino acid" gives snNoToken, while short names are
  // accepted in mixed case, as "Rna" and "PROTEIN" show.
  const Case cases[] = {{"Nucleotide(Coding)", snNucleotide}, {"Nucleotide (Non-coding)", snNucleotide},
                        {"nucleotide (non-coding)", snNoToken}, {"DNA", snNucleotide},
                        {"Rna", snNucleotide},                  {"snNucleotide", snNucleotide},
                        {"Amino Acid", snProtein},              {"amino acid", snNoToken},
                        {"PROTEIN", snProtein},                 {"Distance Matrix (Orva format)", snDistance},
                        {"snDistance", snDistance},             {"tree", snNoToken}};
  for (const Case& c : cases) EXPECT_EQ(DataTypeStrToToken(c.text), c.token) << c.text;
}

}  // namespace
}  // namespace orva
