#pragma once
// The one place that turns numbers into text for files and screens (and reads them back).
// Every routine writes and reads '.' as the decimal separator whatever the process locale.
//
// Widths count characters (UTF-8 code points), so a column of names with accented letters
// still lines up, and shortening never cuts a character in half. A negative width in the
// general helpers aligns left, as "%-6d" does.

#include <cstdint>
#include <string>
#include <string_view>

namespace orva {

// ---- report columns ----

// Value right-aligned with leading blanks in Width characters; a longer text is returned whole.
// Width >= 4096 raises "IntToStrWidth asked to write too long a string.".
std::string IntToStrWidth(std::int64_t Value, int Width);

// Value in fixed notation with Decimals decimals and at most Width significant digits
// (FloatToStrFixed), right-aligned in Width characters; a longer text is returned whole.
// Width >= 4096 raises "FloatToStrWidth asked to write too long a string.".
std::string FloatToStrWidth(double Value, int Width, int Decimals);

// Value rounded to Decimals decimals through its fixed text; Value itself when that text
// cannot be read back (not a number, infinite).
double RoundToDecimals(double Value, int Decimals);

// "%Width.Precisionf"; when that text reads back as zero (|x| <= 1e-6) the value is written as
// "%Width.3e" instead ("1.00E-005"), so a small non-zero value never shows as 0. A value that
// is not a number gives "NAN" with AllowNaN, else raises "A calculated value is NAN (Not a
// Number)".
std::string FormatDoubleSafe(int Precision, int Width, bool AllowNaN, double Value);
void FormatDoubleSafe(int Precision, int Width, bool AllowNaN, double Value, std::string& S);

// Number-format mask for the spreadsheet writer: "0" for n <= 0, else "0." and n zeros.
std::string PrecisionFormatString(int n);

// n blanks (none when n <= 0).
std::string BlankString(int n);

// Text padded with trailing blanks to Width; unchanged when already as long or Width >= 1024.
std::string PadStrRight(std::string_view Text, int Width);
std::string PadStrRightAlt(std::string_view Text, int Width);

// Exactly Width characters: padded, or shortened in the middle to "ab[...]kl". For widths of 5
// and less a longer text becomes "[...]" alone.
std::string FitStrToWidth(std::string_view Text, int Width);

// Trailing blanks while the text is shorter than Width and shorter than 40 characters.
std::string PadToColumn(std::string_view Text, int Width);

// The value of Text (surrounding blanks allowed), or Default when it is not a valid number.
int StrToIntWithDefault(std::string_view Text, int Default);
double StrToFloatWithDefault(std::string_view Text, double Default);

// ---- general helpers (the format patterns used across the program) ----

// "%Width.Decimalsf": fixed notation, rounded to the nearest (ties of exactly representable
// values to even, as printf). Not-a-number is "NAN", infinities "INF" and "-INF".
std::string FormatFixed(double Value, int Decimals, int Width = 0);

// "%Width.Digitse": scientific notation with Digits significant digits, a capital E, the
// exponent's sign and at least three exponent digits: FormatScientific(1.23456e-5, 4) is
// "1.235E-005".
std::string FormatScientific(double Value, int Digits, int Width = 0);

// "%Widthd".
std::string FormatInt(std::int64_t Value, int Width = 0);
// A duration as hours:minutes:seconds, "01:02:03"; hours take at least HourDigits digits and grow
// past 99. Negative durations show as zero.
std::string FormatHMS(std::int64_t Seconds, int HourDigits = 2);

// Fixed notation after rounding to Precision significant digits, with Decimals decimals (the
// digits beyond Precision are zeros); scientific (Precision digits) when more than Precision
// digits would stand before the point. FloatToStrFixed(-1234.56789, 12, 4) is "-1234.5679".
std::string FloatToStrFixed(double Value, int Precision, int Decimals);

// FloatToStrFixed with ',' between groups of three digits before the point:
// FloatToStrNumber(1234567.891, 20, 2) is "1,234,567.89". Scientific results stay ungrouped.
std::string FloatToStrNumber(double Value, int Precision, int Decimals);

// General number format: up to Precision significant digits without trailing zeros, fixed
// notation for 1e-5 <= |x| < 10^Precision, else scientific with a minimal exponent ("1E-6",
// "1.5E20").
std::string FloatToStrGeneral(double Value, int Precision = 15);

// Text aligned in |Width| characters: right for Width > 0 ("%16s"), left for Width < 0.
std::string AlignText(std::string_view Text, int Width);

// Strict readers behind the ...WithDefault routines: surrounding blanks allowed, a sign, and
// for floats the forms 12, 1.5, .5, 5., 1e-3 (no "inf" or "nan").
bool TryStrToInt(std::string_view Text, int& Value);
bool TryStrToInt64(std::string_view Text, std::int64_t& Value);
bool TryStrToFloat(std::string_view Text, double& Value);

// Number of characters (UTF-8 code points) of Text.
std::size_t TextWidth(std::string_view Text);

}  // namespace orva
