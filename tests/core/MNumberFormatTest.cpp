/*
 * Checks the exact text the number and padding functions produce, and the values read back from
 * text. A shared checker walks one table of callables and expected strings in two tests: under the
 * locale the process starts with, and after the C locale (where one can be had) and the C++ global
 * locale have been switched to a comma separator. The other tests cover refused widths, defaults
 * for unreadable text, and rounding. Locales are process-wide, so the comma test has to put them
 * back before it returns, or later tests would run under them.
 */
#include "core/MNumberFormat.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <locale>

#include "tests/core/ExpectError.h"

// POSIX leaves it to the program to declare this variable. It is handed to the localedef child so
// that the child gets this process's environment, PATH included.
extern char** environ;

namespace orva {
namespace {

// NaN compares unequal even to itself, so results that should be NaN are tested with std::isnan or
// through their text, not with EXPECT_EQ on the number.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

struct GoldenCase {
  const char* what;
  // Kept as a callable so that formatting happens while the table is walked. A stored string would
  // be made once, and the comma run would then compare text produced under the first locale.
  std::function<std::string()> format;
  const char* expected;
};

// One table of every designed format; run once in the C locale and once under a locale whose
// decimal separator is ','.
const std::vector<GoldenCase>& GoldenTable() {
  // Built on first use and shared by both runs. The shortening rows work like this: "[...]" takes
  // 5 characters and the rest is split with the odd one going to the front. Width 9 leaves 4, so 2
  // + 2; width 10 leaves 5, so 3 + 2; width 6 leaves 1, so only a front character. Widths count
  // characters, not bytes, so a two-byte UTF-8 letter takes one column.
  static const std::vector<GoldenCase> cases = {
      {"IntToStrWidth negative", [] { return IntToStrWidth(-5, 4); }, "  -5"},
      {"IntToStrWidth too long", [] { return IntToStrWidth(123456, 3); }, "123456"},
      {"IntToStrWidth zero width", [] { return IntToStrWidth(7, 0); }, "7"},
      {"FloatToStrWidth", [] { return FloatToStrWidth(3.14159, 8, 3); }, "   3.142"},
      {"FloatToStrWidth negative", [] { return FloatToStrWidth(-0.5, 6, 2); }, " -0.50"},
      {"FloatToStrWidth digits bind", [] { return FloatToStrWidth(123.456789, 5, 4); }, "123.4600"},
      {"FloatToStrWidth too many digits", [] { return FloatToStrWidth(123456.0, 4, 1); }, "1.235E+005"},
      {"FormatDoubleSafe fixed", [] { return FormatDoubleSafe(4, 10, false, 1.23456); }, "    1.2346"},
      {"FormatDoubleSafe tiny", [] { return FormatDoubleSafe(4, 10, false, 0.00001); }, " 1.00E-005"},
      {"FormatDoubleSafe zero", [] { return FormatDoubleSafe(4, 10, false, 0.0); }, " 0.00E+000"},
      {"FormatDoubleSafe negative zero", [] { return FormatDoubleSafe(3, 8, false, -0.0); }, "0.00E+000"},
      {"FormatDoubleSafe tiny negative", [] { return FormatDoubleSafe(3, 8, false, -1.234e-7); }, "-1.23E-007"},
      {"FormatDoubleSafe rounds up to shown", [] { return FormatDoubleSafe(4, 8, false, 0.00006); }, "  0.0001"},
      {"FormatDoubleSafe wide exponent", [] { return FormatDoubleSafe(2, 0, false, 1.5e-123); }, "1.50E-123"},
      {"FormatDoubleSafe NaN allowed", [] { return FormatDoubleSafe(3, 8, true, kNaN); }, "NAN"},
      {"FormatDoubleSafe large", [] { return FormatDoubleSafe(7, 16, false, -12345.678901234); }, "  -12345.6789012"},
      {"FormatDoubleSafe out parameter", [] { std::string s; FormatDoubleSafe(2, 7, false, 3.567, s); return s; }, "   3.57"},
      {"PrecisionFormatString 3", [] { return PrecisionFormatString(3); }, "0.000"},
      {"PrecisionFormatString 0", [] { return PrecisionFormatString(0); }, "0"},
      {"PrecisionFormatString -2", [] { return PrecisionFormatString(-2); }, "0"},
      {"BlankString", [] { return BlankString(3); }, "   "},
      {"BlankString negative", [] { return BlankString(-1); }, ""},
      {"PadStrRight", [] { return PadStrRight("ab", 5); }, "ab   "},
      {"PadStrRight already long", [] { return PadStrRight("abcdef", 3); }, "abcdef"},
      {"PadStrRight width 1024", [] { return PadStrRight("ab", 1024); }, "ab"},
      {"PadStrRightAlt", [] { return PadStrRightAlt("x", 3); }, "x  "},
      {"FitStrToWidth shortened", [] { return FitStrToWidth("abcdefghijkl", 9); }, "ab[...]kl"},
      {"FitStrToWidth padded", [] { return FitStrToWidth("abc", 5); }, "abc  "},
      {"FitStrToWidth exact", [] { return FitStrToWidth("abcde", 5); }, "abcde"},
      {"FitStrToWidth width 6", [] { return FitStrToWidth("abcdefgh", 6); }, "a[...]"},
      {"FitStrToWidth width 3", [] { return FitStrToWidth("abcdefgh", 3); }, "[...]"},
      {"FitStrToWidth width 10", [] { return FitStrToWidth("0123456789AB", 10); }, "012[...]AB"},
      {"FitStrToWidth keeps characters whole", [] { return FitStrToWidth("\xC3\xA9\xC3\xA9\xC3\xA9" "abcdef\xC3\xBC\xC3\xBC", 9); }, "\xC3\xA9\xC3\xA9[...]\xC3\xBC\xC3\xBC"},
      {"PadToColumn capped at 40", [] { return PadToColumn("0123456789", 60); }, "0123456789                              "},
      {"PadToColumn never shortens", [] { return PadToColumn("0123456789", 4); }, "0123456789"},
      {"PadToColumn counts characters", [] { return PadToColumn("\xC3\xA9", 3); }, "\xC3\xA9  "},
      {"FormatFixed", [] { return FormatFixed(2.0 / 3.0, 6, 16); }, "        0.666667"},
      {"FormatFixed left", [] { return FormatFixed(1.5, 1, -6); }, "1.5   "},
      {"FormatFixed no decimals", [] { return FormatFixed(2.5e6, 0); }, "2500000"},
      {"FormatFixed NaN", [] { return FormatFixed(kNaN, 3); }, "NAN"},
      {"FormatFixed infinite", [] { return FormatFixed(-kInf, 3, 5); }, " -INF"},
      {"FormatScientific", [] { return FormatScientific(1.23456e-5, 4); }, "1.235E-005"},
      {"FormatScientific positive exponent", [] { return FormatScientific(-98765.4, 3, 11); }, " -9.88E+004"},
      {"FormatScientific 17 digits", [] { return FormatScientific(0.1, 17); }, "1.0000000000000001E-001"},
      {"FormatScientific rounding carries", [] { return FormatScientific(9.9996, 4); }, "1.000E+001"},
      {"FormatInt", [] { return FormatInt(42, 6); }, "    42"},
      {"FormatInt left", [] { return FormatInt(-42, -6); }, "-42   "},
      {"FloatToStrFixed 12 digits", [] { return FloatToStrFixed(-1234.56789, 12, 4); }, "-1234.5679"},
      {"FloatToStrFixed cuts to precision", [] { return FloatToStrFixed(-12345678.123456789, 12, 6); }, "-12345678.123500"},
      {"FloatToStrFixed small", [] { return FloatToStrFixed(0.0001234567, 3, 8); }, "0.00012300"},
      {"FloatToStrFixed probability", [] { return FloatToStrFixed(0.9512341, 12, 6); }, "0.951234"},
      {"FloatToStrNumber groups thousands", [] { return FloatToStrNumber(1234567.891, 20, 2); }, "1,234,567.89"},
      {"FloatToStrNumber negative", [] { return FloatToStrNumber(-123456.5, 20, 12); }, "-123,456.500000000000"},
      {"FloatToStrNumber short", [] { return FloatToStrNumber(999.75, 20, 1); }, "999.8"},
      {"FloatToStrGeneral", [] { return FloatToStrGeneral(0.1); }, "0.1"},
      {"FloatToStrGeneral 2.5", [] { return FloatToStrGeneral(2.5); }, "2.5"},
      {"FloatToStrGeneral integer", [] { return FloatToStrGeneral(1234500.0); }, "1234500"},
      {"FloatToStrGeneral small fixed", [] { return FloatToStrGeneral(0.00001); }, "0.00001"},
      {"FloatToStrGeneral small scientific", [] { return FloatToStrGeneral(-1e-6); }, "-1E-6"},
      {"FloatToStrGeneral large scientific", [] { return FloatToStrGeneral(1.5e20); }, "1.5E20"},
      {"FloatToStrGeneral 12 digits", [] { return FloatToStrGeneral(1.0 / 3.0, 12); }, "0.333333333333"},
      {"FloatToStrGeneral zero", [] { return FloatToStrGeneral(-0.0); }, "0"},
      {"AlignText right", [] { return AlignText("n/c", 6); }, "   n/c"},
  };
  // In the FloatToStrWidth rows the width also limits the significant digits: 123.456789 with
  // width 5 becomes 123.46 and is then filled to 4 decimals as 123.4600, while 123456 has more
  // than 4 integer digits and turns scientific. FormatDoubleSafe leaves fixed notation when the
  // shown decimals would all be zero: 0.00001 at 4 decimals does, 0.00006 rounds to 0.0001 and
  // does not.
  return cases;
}

void CheckGoldenTable() {
  // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it; the label tells
  // which row failed.
  for (const GoldenCase& c : GoldenTable()) EXPECT_EQ(c.format(), c.expected) << c.what;
}

TEST(NumberFormat, GoldenTable) { CheckGoldenTable(); }

// A numpunct with ',' as the decimal separator, so the C++ global locale uses one even on a
// machine without a compiled comma locale.
struct CommaNumpunct : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  // With '.' between groups, a formatter that picked up the global locale would also betray itself
  // on whole numbers: 1234567 would come out as 1.234.567.
  char do_thousands_sep() const override { return '.'; }
  // The grouping is given by character values, not digits: "\3" means groups of three, and the
  // last value repeats for the remaining digits.
  std::string do_grouping() const override { return "\3"; }
};

// Sets a C locale with ',' as the decimal separator: an installed one, or one compiled into a
// temporary folder with localedef. Empty when neither works.
std::string SetCommaCLocale(const std::filesystem::path& dir) {
  // setlocale returns null and leaves the locale unchanged when a name is not installed, so the
  // names can simply be tried in turn.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
    if (std::setlocale(LC_ALL, name)) return name;
  std::filesystem::create_directories(dir);
  const std::string out = (dir / "de_DE.UTF-8").string();
  // The output path contains a slash, which makes localedef write a folder there instead of adding
  // to the system's locale archive. The list must end with a null pointer, and out has to stay
  // alive until the spawn has read it.
  const char* argv[] = {"localedef", "-i", "de_DE", "-f", "UTF-8", out.c_str(), nullptr};
  pid_t pid;
  // A nonzero result means no child was started, so there is nothing to wait for.
  if (posix_spawnp(&pid, "localedef", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
    return "";
  int status = 0;
  // The child must have finished writing before setlocale looks for the files. Its exit status is
  // not consulted; whether setlocale accepts the result decides.
  waitpid(pid, &status, 0);
  // glibc searches this folder for locales, so it must be set before the next setlocale call. The
  // folder compiled above carries the same name that is asked for.
  setenv("LOCPATH", dir.c_str(), 1);
  return std::setlocale(LC_ALL, "de_DE.UTF-8") ? "de_DE.UTF-8" : "";
}

TEST(NumberFormat, GoldenTableUnderCommaLocale) {
  // The locale object takes ownership of the facet and deletes it with its last reference, so the
  // new needs no matching delete. The previous global locale is kept for the restore below.
  const std::locale oldGlobal = std::locale::global(std::locale(std::locale::classic(), new CommaNumpunct));
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "orva_number_format_locale";
  const std::string cName = SetCommaCLocale(dir);
  if (!cName.empty()) {
    // Guards against an empty check: if the C locale did not really use ',', the table would pass
    // without proving anything about C functions.
    EXPECT_STREQ(std::localeconv()->decimal_point, ",") << cName;
  }
  CheckGoldenTable();
  // A reader that followed the locale would do the reverse here: stop at the '.' of "2.5" and
  // accept "2,5" as two and a half.
  EXPECT_DOUBLE_EQ(StrToFloatWithDefault("2.5", -1), 2.5);
  EXPECT_DOUBLE_EQ(StrToFloatWithDefault("2,5", -1), -1);
  std::setlocale(LC_ALL, "C");
  std::locale::global(oldGlobal);
  std::filesystem::remove_all(dir);
  // GTEST_SKIP returns from the test, so it comes after the locales are restored and the folder is
  // removed.
  if (cName.empty()) GTEST_SKIP() << "no C locale with ',' available; checked the C++ locale only";
}

TEST(NumberFormat, RefusesOverlongWidths) {
  struct Case {
    std::function<void()> call;
    const char* message;
  };
  // The third call passes false for the flag that lets NaN through; the table above has the same
  // call with true, which gives "NAN".
  const Case cases[] = {
      {[] { IntToStrWidth(1, 4096); }, "IntToStrWidth asked to write too long a string."},
      {[] { FloatToStrWidth(1, 5000, 2); }, "FloatToStrWidth asked to write too long a string."},
      {[] { FormatDoubleSafe(3, 8, false, kNaN); }, "A calculated value is NAN (Not a Number)"},
  };
  for (const Case& c : cases) EXPECT_TRUE(testing::RaisesMessage(c.call, c.message));
  // 4095 is the longest width accepted, one below the refused 4096: one digit behind 4094 blanks.
  EXPECT_EQ(IntToStrWidth(1, 4095).size(), 4095u);
}

TEST(NumberFormat, ReadsNumbersWithDefault) {
  struct Case {
    const char* text;
    double floatValue;  // NaN: the default
    int intValue;       // -999: the default
  };
  // The integer reader takes whole numbers only, so "5." and "1.5" give its default. 2147483648 is
  // one above the largest int and only fits the double; the smallest int is spelled as a
  // subtraction because the literal 2147483648 is itself too large for int. "1e999" overflows a
  // double and counts as unreadable.
  const Case cases[] = {
      {"12", 12, 12},       {" -7 ", -7, -7},       {"+3", 3, 3},        {"1.5", 1.5, -999},
      {".5", 0.5, -999},    {"5.", 5, -999},         {"-1e-3", -0.001, -999},
      {"", kNaN, -999},     {"abc", kNaN, -999},     {"1,5", kNaN, -999}, {"inf", kNaN, -999},
      {"nan", kNaN, -999},  {"--5", kNaN, -999},     {"1e999", kNaN, -999}, {"12x", kNaN, -999},
      {"2147483648", 2147483648.0, -999}, {"-2147483648", -2147483648.0, -2147483647 - 1},
  };
  for (const Case& c : cases) {
    // This default equals none of the expected values, so a row cannot pass by getting the default
    // by accident.
    const double f = StrToFloatWithDefault(c.text, -12345.0);
    if (std::isnan(c.floatValue))
      EXPECT_EQ(f, -12345.0) << c.text;
    else
      EXPECT_DOUBLE_EQ(f, c.floatValue) << c.text;
    EXPECT_EQ(StrToIntWithDefault(c.text, -999), c.intValue) << c.text;
  }
}

TEST(NumberFormat, RoundsToDecimalsThroughText) {
  // Rounding happens on the decimal text. 1234.5 is an exact tie and goes to the even neighbour
  // 1234, -1.235001 lies just past the half and becomes -1.24, and 0.000049 is printed as 0.0000
  // and reads back as 0.
  const struct {
    double value;
    int decimals;
    double expected;
  } cases[] = {{1.23456, 2, 1.23}, {-1.235001, 2, -1.24}, {1234.5, 0, 1234}, {0.000049, 4, 0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(RoundToDecimals(c.value, c.decimals), c.expected);
  EXPECT_TRUE(std::isnan(RoundToDecimals(kNaN, 2)));
  EXPECT_EQ(RoundToDecimals(kInf, 2), kInf);
}

}  // namespace
}  // namespace orva
