/*
 * Checks text helpers, mostly through tables that pair an input with the exact output, so one loop
 * serves many routines. Routines that edit their argument or fill a list are first wrapped into
 * functions from string to string, with lists flattened by Joined. The other tests cover yes/no
 * checks, taxon name lookup, text written into scripts, and edit distance. Letters outside ASCII
 * are written as byte escapes, because several results depend on byte lengths.
 */
#include "core/MStringUtils.h"

#include <functional>

#include <gtest/gtest.h>

#include "core/Levenshtein.h"

namespace orva {
namespace {

// Brackets around each item keep empty ones visible: a, nothing, b gives [a][][b], and an empty
// list gives an empty string.
std::string Joined(const TStringList& l) {
  std::string r;
  for (const std::string& s : l) r += "[" + s + "]";
  return r;
}

// One table for the text-to-text routines: routine, input, expected output.
struct TextCase {
  const char* routine;
  std::function<std::string(const std::string&)> f;
  std::string in, out;
};

// CleanTaxonName changes its argument in place, so it gets a copy and the table's input stays
// intact.
std::string Clean(const std::string& s) {
  std::string r = s;
  CleanTaxonName(r);
  return r;
}

std::string AsciiOnly(const std::string& s) { return AsciiOnlyCleanedTaxonName(s); }

std::string Repeated(const std::string& s, int times) {
  std::string r;
  for (int i = 0; i < times; ++i) r += s;
  return r;
}

// The list starts with a stale item, so a splitter that appended to old content instead of
// replacing it would fail here. With skip set, blank items go as well as empty ones: a;; ;b gives
// [a][b].
std::string SplitDelim(const std::string& s, const std::string& d, bool skip) {
  TStringList l{"stale"};
  SplitStrIntoList(s, d, l, skip);
  return Joined(l);
}

// With merge, blanks separate items as the delimiter does. Without it they stay inside an item, a
// leading delimiter yields an empty first item, a run of delimiters counts as one, and a final
// delimiter stays on the last item: a,b, gives [a][b,]. The call must return true even for blank
// input.
std::string SplitOnChar(const std::string& s, char d, bool merge) {
  TStringList l{"stale"};
  EXPECT_TRUE(SplitOnDelimiterChar(s, d, l, merge));
  return Joined(l);
}

std::string SplitWs(const std::string& s) {
  TStringList l{"stale"};
  SplitOnWhiteSpace(s, l);
  return Joined(l);
}

// Cleaned names are cut to 1024 bytes without splitting a UTF-8 character. One a plus 600 two-byte
// letters gives 1 + 511 * 2 = 1023, since one more letter would make 1025; with four-byte
// characters it is 1 + 255 * 4 = 1021. Bytes that are not valid UTF-8 count singly, so 2000 of
// them are cut at exactly 1024. ShortenMiddle counts its dots in the width, 3 + 3 + 4 = 10, but a
// width of 2 still gives all three dots.
TEST(StringUtilsTest, TextRoutines) {
  const std::vector<TextCase> cases = {
      {"StripWhiteSpace", StripWhiteSpace, " a\tb\r\nc ", "abc"},
      {"ReplaceWhiteSpace", [](const std::string& s) { return ReplaceWhiteSpace(s, '_'); }, "  a b\tc\n", "a_b_c"},
      {"RemoveBlanks", RemoveBlanks, " a b\tc ", "ab\tc"},
      {"SpacesToUnderscores", SpacesToUnderscores, "  Homo sapiens  ", "Homo_sapiens"},
      {"ShortenMiddle", [](const std::string& s) { return ShortenMiddle(s, 10); }, "abcdefghijklmnopqrst", "abc...qrst"},
      {"ShortenMiddle fits", [](const std::string& s) { return ShortenMiddle(s, 10); }, "abcdefghij", "abcdefghij"},
      {"ShortenMiddle narrow", [](const std::string& s) { return ShortenMiddle(s, 2); }, "abcdef", "..."},
      {"SplitStrIntoList", [](const std::string& s) { return SplitDelim(s, ";", false); }, "a;;b", "[a][][b]"},
      {"SplitStrIntoList skip", [](const std::string& s) { return SplitDelim(s, ";", true); }, "a;; ;b", "[a][b]"},
      {"SplitStrIntoList multi", [](const std::string& s) { return SplitDelim(s, "::", false); }, " a ::b::", "[ a ][b][]"},
      {"SplitStrOnChar", [](const std::string& s) { return Joined(SplitStrOnChar(s, ',', true)); }, "x,,y,", "[x][y]"},
      {"SplitOnDelimiterChar merge", [](const std::string& s) { return SplitOnChar(s, ',', true); }, " a , b  c", "[a][b][c]"},
      {"SplitOnDelimiterChar trailing", [](const std::string& s) { return SplitOnChar(s, ',', false); }, "a,b,", "[a][b,]"},
      {"SplitOnDelimiterChar leading", [](const std::string& s) { return SplitOnChar(s, ',', false); }, ",a", "[][a]"},
      {"SplitOnDelimiterChar run", [](const std::string& s) { return SplitOnChar(s, ',', false); }, "a,,b", "[a][b]"},
      {"SplitOnDelimiterChar no merge keeps blanks", [](const std::string& s) { return SplitOnChar(s, ',', false); }, "a b, c", "[a b][c]"},
      {"SplitOnDelimiterChar empty", [](const std::string& s) { return SplitOnChar(s, ',', true); }, "  ", ""},
      {"SplitOnWhiteSpace", SplitWs, "\t one  two\r\nthree ", "[one][two][three]"},
      {"SplitQuotedTokens", [](const std::string& s) { return Joined(SplitQuotedTokens(s)); },
       " a 'b c' d'e f'g '' h", "[a][b c][de fg][h]"},
      {"CleanTaxonName", Clean, "  #Homo_sapiens  (1)", "Homo sapiens (1)"},
      {"CleanTaxonName keeps the name alphabet", Clean, "-a+b.c/d:e\\f|g*(h)", "-a+b.c/d:e\\f|g*(h)"},
      {"CleanTaxonName only junk", Clean, " #_% ", ""},
      {"CleanTaxonName quotes and tabs", Clean, "'E. coli'\t\tK-12", "E. coli K-12"},
      {"CleanTaxonName keeps letters outside ASCII", Clean, "M\xC3\xBCller_x", "M\xC3\xBCller x"},
      {"CleanTaxonName keeps M\xC3\xB6ller apart", Clean, " M\xC3\xB6ller ", "M\xC3\xB6ller"},
      {"AsciiOnlyCleanedTaxonName as older readers left names", AsciiOnly, "M\xC3\xBCller_x", "M ller x"},
      {"CleanTaxonName is cut to 1024", [](const std::string& s) { return std::to_string(Clean(s).size()); },
       std::string(2000, 'a'), "1024"},
      {"CleanTaxonName letters of any script", Clean, " #\xC3\x84ngstr\xC3\xB6m_\xCE\xB1\xE9 (1)", "\xC3\x84ngstr\xC3\xB6m \xCE\xB1\xE9 (1)"},
      {"CleanTaxonName blanks the rest", Clean, "'a_b'\t\t[c]", "a b c"},
      {"CleanTaxonName cuts between characters",
       [](const std::string& s) { return std::to_string(Clean(s).size()); }, "a" + Repeated("\xC3\xA9", 600), "1023"},
      {"CleanTaxonName cuts Latin-1 at 1024",
       [](const std::string& s) { return std::to_string(Clean(s).size()); }, Repeated("\xB1", 2000), "1024"},
      {"CleanTaxonName cuts before a 4-byte character",
       [](const std::string& s) { return std::to_string(Clean(s).size()); }, "a" + Repeated("\xF0\x9F\x90\xBC", 300), "1021"},
      {"UrlEncode", UrlEncode, "a b/c:d_e~f.g-h&=?\xC3\xA4", "a%20b/c:d_e~f.g-h%26%3D%3F%C3%A4"},
      {"EscapeRegexChars", EscapeRegexChars, "a.b", "a\\.b"},
      {"EscapeRegexChars all", EscapeRegexChars, "\\[^$.|?*+(){}]", "\\\\\\[\\^\\$\\.\\|\\?\\*\\+\\(\\)\\{\\}]"},
      {"CollapseBlankLines", CollapseBlankLines, "  a \r\n\r\n\n  \nb\rc\n\n", "a\r\n\r\nb\r\nc\r\n\r\n"},
      {"TidyCaptionText", TidyCaptionText,
       "Caption\r\n\r\nThe tree was\r\n  inferred by NJ.\r\n1. Saitou N\r\n2. Nei M\r\nfooter\r\n",
       "Caption\r\n\r\nThe tree was inferred by NJ.\r\n\r\n1. Saitou N\r\n2. Nei M\r\n"},
      {"TidyCaptionText one line", TidyCaptionText, "Only\r\n", "Only\r\n"},
      {"TidyCaptionText no numbered lines", TidyCaptionText, "Head\nBody one\nBody two", "Head\r\n\r\nBody one Body two\r\n"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(c.f(c.in), c.out) << c.routine << " of \"" << c.in << "\"";
}

TEST(StringUtilsTest, PredicatesAndComparisons) {
  EXPECT_TRUE(IsWhiteSpace(" "));
  EXPECT_TRUE(IsWhiteSpace("\r\n"));
  // CR LF is accepted but the reverse order is not, so this is no test of each character in turn.
  EXPECT_FALSE(IsWhiteSpace("\n\r"));
  EXPECT_FALSE(IsWhiteSpace("a"));
  EXPECT_FALSE(IsWhiteSpace(""));

  EXPECT_TRUE(StartsWithText("Nexus file", "nEXUS"));
  // An empty search text is refused here and by ContainsIgnoreCase, but accepted by StrEndsWith,
  // which also differs in minding case.
  EXPECT_FALSE(StartsWithText("Nexus", ""));
  EXPECT_FALSE(StartsWithText("Ne", "Nexus"));
  EXPECT_TRUE(StrEndsWith("tree.nwk", ".nwk"));
  EXPECT_FALSE(StrEndsWith("tree.NWK", ".nwk"));
  EXPECT_TRUE(StrEndsWith("tree", ""));
  EXPECT_TRUE(ContainsIgnoreCase("Homo Sapiens", "o SAP"));
  EXPECT_FALSE(ContainsIgnoreCase("Homo", ""));

  // The first match ignoring case wins, so dna at 1 is found before the exact DNA at 2.
  EXPECT_EQ(IndexOfTextInArray("DNA", {"protein", "dna", "DNA"}), 1);
  EXPECT_EQ(IndexOfTextInArray("rna", {"protein", "dna"}), -1);

  const TStringList list{" x", "x ", "ab", "abc"};
  // Both items are trimmed before comparing, so blanks on different sides still give 0.
  EXPECT_EQ(CompareTrimmedListItems(list, 0, 1), 0);
  EXPECT_LT(CompareTrimmedListItems(list, 2, 3), 0);
  EXPECT_GT(CompareTrimmedListItems(list, 3, 2), 0);
}

// Names from one file looked up among another's: as they are first; cleaned to ASCII only where
// one side lost its letters outside ASCII (so "Möller" never stands for "Müller").
TEST(StringUtilsTest, TaxonNamesFoundAcrossFiles) {
  // Positions matter: the names at 0, 1 and 2 all become M ller once cleaned to ASCII. M_ller has
  // no letter outside ASCII, so it takes the first of them, 0; a name that still has such a letter
  // of its own may match just the one without, at 1.
  const std::vector<std::string> names = {"M\xC3\xB6ller", "M ller", "M\xC3\xBCller", "\xE7\x86\x8A", "Homo sapiens"};
  struct TCase {
    const char* Label;
    std::string Name;
    int Index;
  } cases[] = {
      {"as it is", "M\xC3\xBCller", 2},
      {"as it is, ignoring ASCII case", "HOMO SAPIENS", 4},
      {"lost its letters: the first name that cleans as it does", "M_ller", 0},
      {"other letters find only the name that lost them", "M\xC3\xA4ller", 1},
      {"letters only, cleaned to nothing", "\xE7\x8C\xAB", -1},
      {"empty", "", -1},
      {"underscores", "Homo_sapiens", 4},
  };
  for (const TCase& c : cases) EXPECT_EQ(IndexOfTaxonName(c.Name, names), c.Index) << c.Label;
  EXPECT_FALSE(SameTaxonNameOnceCleaned("M\xC3\xB6ller", "M\xC3\xBCller"));
  EXPECT_TRUE(SameTaxonNameOnceCleaned("m ller", "M\xC3\xBCller"));
  // Both sides clean to nothing, and two empty results do not count as the same name.
  EXPECT_FALSE(SameTaxonNameOnceCleaned("#", "\xE7\x86\x8A"));
}

// Quotes and backslashes are escaped, the slash after a less-than sign gets a backslash so that
// the text cannot end a script element, and U+2028 and U+2029, line breaks to older JavaScript,
// become escapes. The row with a NUL passes its length, 9, because a string built from the bare
// literal would end at that byte.
TEST(StringUtilsTest, JsStringsAreSafeJsonLiterals) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"plain", "plain"},
      {"say \"hi\"", "say \\\"hi\\\""},
      {"it's", "it\\u0027s"},
      {"C:\\dir\\", "C:\\\\dir\\\\"},
      {"a\\\"b", "a\\\\\\\"b"},                     // an escaped quote can't close the literal
      {"line1\r\nline2\ttab", "line1 line2 tab"},  // CR LF pairs and tabs become blanks
      {"lone\rcr\nlf", "lone\\rcr\\nlf"},
      {"</script><script>alert(1)</script>", "<\\/script><script>alert(1)<\\/script>"},
      {std::string("nul\0bell\x07", 9), "nul\\u0000bell\\u0007"},
      {"sep\xE2\x80\xA8par\xE2\x80\xA9", "sep\\u2028par\\u2029"},
      {"\xC3\xA4", "\xC3\xA4"},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeJsString(c.in), c.out) << c.in;
}

// Of the four names two are dropped, the empty one and the one starting with @. Each font kept
// gives an entry with its quotes escaped in both name and faces, and the last entry has no comma
// after it.
TEST(StringUtilsTest, FontPickerScript) {
  const std::string script = BuildFontPickerScript("font", {"Arial", "", "@MS Gothic", "Open \"Sans\""});
  const std::string T = "\t";
  const std::string expected =
      "$(\"#font\").fontpicker({\r\n" + T + "showOn: 'all',\r\n" + T + "settings: {\r\n" + T + T +
      "'character': [\r\n" + T + T + T + "'underline',\r\n" + T + T + T + "'line-through'\r\n" + T + T +
      "]\r\n" + T + "},\r\n" + T + "families: [\r\n" + T + T + T + "{  name: \"Arial\",\r\n" + T + T + T +
      "   faces: [\"Arial\"]\r\n" + T + T + T + "},\r\n" + T + T + T + "{  name: \"Open \\\"Sans\\\"\",\r\n" +
      T + T + T + "   faces: [\"Open \\\"Sans\\\"\"]\r\n" + T + T + T + "}\r\n" + T + T + "]\r\n});";
  EXPECT_EQ(script, expected);
  // The element id is escaped too, so a closing tag in it does not come through.
  EXPECT_EQ(BuildFontPickerScript("x\"</script>", {}).find("</"), std::string::npos);
}

// Insertions, deletions and replacements cost 1 each: kitten to sitting takes k to s, e to i and
// an added g, 3 in all. Swapping neighbours is not a single edit, so ab to ba costs 2, and a
// change of case counts as a replacement.
TEST(LevenshteinTest, KnownPairs) {
  struct Case {
    const char *a, *b;
    int d;
  };
  for (const Case& c : std::vector<Case>{{"kitten", "sitting", 3},
                                         {"flaw", "lawn", 2},
                                         {"", "abc", 3},
                                         {"abc", "", 3},
                                         {"", "", 0},
                                         {"Homo_sapiens", "Homo_sapiens", 0},
                                         {"Homo_sapiens", "homo_sapiens", 1},
                                         {"intention", "execution", 5},
                                         {"Pan_troglodytes", "Pan_troglodyte", 1},
                                         {"ab", "ba", 2}}) {
    // Each pair runs both ways, as the distance must not depend on the argument order.
    EXPECT_EQ(Tdistance::LevenshteinDistance(c.a, c.b), c.d) << c.a << " / " << c.b;
    EXPECT_EQ(Tdistance::LevenshteinDistance(c.b, c.a), c.d) << c.b << " / " << c.a;
  }
  EXPECT_EQ(Tdistance::Minimum(3, 1, 2), 1);
}

}  // namespace
}  // namespace orva
