/*
 * Writes numbers as text and reads them back through std::to_chars and std::from_chars, with
 * padding left to AppendAligned. Plain fixed output lets std::to_chars round to a count of
 * decimals, while the scientific, precision-bound and general forms start from SignificantDigits
 * and place the point themselves. SpecialText takes out NaN and infinities before digits are made.
 * The readers trim, check the sign and demand that the whole text is consumed; RoundToDecimals and
 * FormatDoubleSafe run them on freshly written text to learn which value it really shows.
 */
#include "core/MNumberFormat.h"
#include "core/MNumberAppend.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "core/MErrorMessages.h"

namespace orva {

namespace {

// Counts from callers are clamped to these limits, and the stack buffers are sized from them. The
// longest fixed text has a sign, 309 digits, the point and 400 decimals, 711 characters in a
// buffer of 716.
constexpr int kMaxDecimals = 400;
constexpr int kMaxDigits = 60;

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Byte offset of the first N characters of Text (all of it when shorter).
std::size_t PrefixBytes(std::string_view Text, std::size_t n) {
  std::size_t i = 0;
  while (i < Text.size() && n > 0) {
    // A character is its first byte plus the continuation bytes behind it, so i stops only between
    // characters: for the bytes C3 A9 61 and n = 1 it ends at 2.
    ++i;
    while (i < Text.size() && IsContinuationByte(Text[i])) ++i;
    --n;
  }
  return i;
}

std::string_view LastChars(std::string_view Text, std::size_t n) {
  const std::size_t len = TextWidth(Text);
  if (n >= len) return Text;
  // Skipping len - n characters from the front finds the start of the tail on a character
  // boundary.
  return Text.substr(PrefixBytes(Text, len - n));
}

// The result is a view into the same characters and lives no longer than they do.
std::string_view TrimBlanks(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Text of values that have no digits.
bool SpecialText(double Value, std::string& out) {
  if (std::isnan(Value)) {
    out = "NAN";
    return true;
  }
  if (std::isinf(Value)) {
    out = Value < 0 ? "-INF" : "INF";
    return true;
  }
  // out stays untouched for ordinary numbers, so callers go on building their text in the same
  // string.
  return false;
}

// Value rounded to Digits significant digits: the digit string and the decimal exponent of the
// first digit (d.ddd x 10^Exponent).
struct TDecimalDigits {
  bool Negative = false;
  std::string Digits;
  int Exponent = 0;
};

TDecimalDigits SignificantDigits(double Value, int Digits) {
  Digits = std::clamp(Digits, 1, kMaxDigits);
  char buf[kMaxDigits + 32];
  const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(Value),
                                 std::chars_format::scientific, Digits - 1);
  const std::string_view s(buf, static_cast<std::size_t>(res.ptr - buf));
  TDecimalDigits d;
  d.Negative = std::signbit(Value) && Value != 0;
  const std::size_t ePos = s.find('e');
  for (char c : s.substr(0, ePos))
    if (c != '.') d.Digits += c;
  std::string_view exp = s.substr(ePos + 1);
  // std::from_chars accepts a minus but no plus, so "+03" would otherwise fail and leave Exponent
  // at 0.
  if (!exp.empty() && exp.front() == '+') exp.remove_prefix(1);
  std::from_chars(exp.data(), exp.data() + exp.size(), d.Exponent);
  return d;
}

}  // namespace

std::size_t TextWidth(std::string_view Text) {
  return static_cast<std::size_t>(
      std::count_if(Text.begin(), Text.end(), [](char c) { return !IsContinuationByte(c); }));
}

// Text must not be a view of Out itself, because appending the blanks may move Out's storage.
void AppendAligned(std::string& Out, std::string_view Text, int Width) {
  // Widened before the negation, since the negated smallest int does not fit in an int.
  const std::size_t w = static_cast<std::size_t>(Width < 0 ? -static_cast<long long>(Width) : Width);
  const std::size_t len = TextWidth(Text);
  const std::size_t pad = len >= w ? 0 : w - len;
  if (Width > 0) Out.append(pad, ' ');
  Out.append(Text);
  if (Width < 0) Out.append(pad, ' ');
}

std::string AlignText(std::string_view Text, int Width) {
  std::string s;
  AppendAligned(s, Text, Width);
  return s;
}

void AppendFixed(std::string& Out, double Value, int Decimals, int Width) {
  std::string special;
  if (SpecialText(Value, special)) {
    AppendAligned(Out, special, Width);
    return;
  }
  if (Value == 0) Value = 0;  // no "-0.00"
  Decimals = std::clamp(Decimals, 0, kMaxDecimals);
  // On the stack: table writers append thousands of cells into one buffer.
  char digits[std::numeric_limits<double>::max_exponent10 + kMaxDecimals + 8];
  const auto res = std::to_chars(digits, digits + sizeof digits, Value, std::chars_format::fixed, Decimals);
  AppendAligned(Out, std::string_view(digits, static_cast<std::size_t>(res.ptr - digits)), Width);
}

std::string FormatFixed(double Value, int Decimals, int Width) {
  std::string s;
  AppendFixed(s, Value, Decimals, Width);
  return s;
}

std::string FormatScientific(double Value, int Digits, int Width) {
  std::string s;
  if (!SpecialText(Value, s)) {
    if (Value == 0) Value = 0;
    // Zero needs no branch of its own: with 3 digits it gives Digits "000" and Exponent 0, hence
    // "0.00E+000".
    const TDecimalDigits d = SignificantDigits(Value, Digits);
    if (d.Negative) s += '-';
    s += d.Digits[0];
    if (d.Digits.size() > 1) s.append(".").append(d.Digits, 1);
    s += d.Exponent < 0 ? "E-" : "E+";
    const std::string e = std::to_string(std::abs(d.Exponent));
    s.append(e.size() < 3 ? 3 - e.size() : 0, '0').append(e);
  }
  return AlignText(s, Width);
}

std::string FormatInt(std::int64_t Value, int Width) { return AlignText(std::to_string(Value), Width); }

std::string FloatToStrFixed(double Value, int Precision, int Decimals) {
  std::string s;
  if (SpecialText(Value, s)) return s;
  Precision = std::clamp(Precision, 1, kMaxDigits);
  Decimals = std::clamp(Decimals, 0, kMaxDecimals);
  if (Value == 0) return FormatFixed(0, Decimals);
  const TDecimalDigits d = SignificantDigits(Value, Precision);
  // Exponent + 1 is the number of digits before the point. 123456 with Precision 4 has 6 of them
  // and becomes "1.235E+005".
  if (d.Exponent + 1 > Precision) return FormatScientific(Value, Precision);
  // Rounding to Decimals decimals keeps fewer digits than Precision: one rounding suffices.
  if (d.Exponent + 1 + Decimals <= Precision) return FormatFixed(Value, Decimals);
  // Precision binds: the digits beyond it are written as zeros.
  if (d.Negative) s += '-';
  std::string frac;
  // 1234.5678 with Precision 6 and Decimals 4 has the digits "123457", split here into "1234" and
  // "57".
  if (d.Exponent >= 0) {
    s.append(d.Digits, 0, static_cast<std::size_t>(d.Exponent) + 1);
    frac = d.Digits.substr(static_cast<std::size_t>(d.Exponent) + 1);
  } else {
    s += '0';
    // The zeros between the point and the first digit come from the exponent: 0.00123456 with
    // Precision 3 has Exponent -3, so two zeros precede "123".
    frac = std::string(static_cast<std::size_t>(-d.Exponent - 1), '0') + d.Digits;
  }
  // The test above guarantees that frac is shorter than Decimals here, so this only adds zeros and
  // never cuts a digit: "57" becomes "5700".
  frac.resize(static_cast<std::size_t>(Decimals), '0');
  if (Decimals > 0) s.append(".").append(frac);
  return s;
}

std::string FloatToStrNumber(double Value, int Precision, int Decimals) {
  std::string s = FloatToStrFixed(Value, Precision, Decimals);
  if (s.find_first_of("EN") != std::string::npos) return s;  // scientific, NAN, INF
  // The sign is left out of the count, or -123456 would get a comma right after the minus.
  const std::size_t begin = s[0] == '-' ? 1 : 0;
  std::size_t end = s.find('.');
  if (end == std::string::npos) end = s.size();
  // Works from the point leftwards, so an insertion moves only characters already handled. For
  // "1234567" commas go in at 4 and then at 1, giving "1,234,567".
  for (std::size_t i = end; i > begin + 3; i -= 3) s.insert(i - 3, 1, ',');
  return s;
}

std::string FloatToStrGeneral(double Value, int Precision) {
  std::string s;
  if (SpecialText(Value, s)) return s;
  if (Value == 0) return "0";
  TDecimalDigits d = SignificantDigits(Value, Precision);
  while (d.Digits.size() > 1 && d.Digits.back() == '0') d.Digits.pop_back();
  const int n = static_cast<int>(d.Digits.size());
  if (d.Negative) s += '-';
  // Uses the same clamp as SignificantDigits, so the integer part never needs more digits than
  // were rounded: with Precision 15, 1e15 has Exponent 15 and turns scientific, "1E15".
  if (d.Exponent >= -5 && d.Exponent < std::clamp(Precision, 1, kMaxDigits)) {
    if (d.Exponent < 0) {
      // 0.00012 has the digits "12" and Exponent -4, so three zeros go between the point and the
      // digits.
      s.append("0.").append(static_cast<std::size_t>(-d.Exponent - 1), '0').append(d.Digits);
    } else if (n <= d.Exponent + 1) {
      // Puts back trailing zeros that stand before the point: 1500 was reduced to "15" with
      // Exponent 3 and gets two.
      s.append(d.Digits).append(static_cast<std::size_t>(d.Exponent + 1 - n), '0');
    } else {
      s.append(d.Digits, 0, static_cast<std::size_t>(d.Exponent) + 1)
          .append(".")
          .append(d.Digits, static_cast<std::size_t>(d.Exponent) + 1);
    }
    return s;
  }
  s += d.Digits[0];
  if (n > 1) s.append(".").append(d.Digits, 1);
  return s.append("E").append(std::to_string(d.Exponent));
}

std::string IntToStrWidth(std::int64_t Value, int Width) {
  if (Width >= 4096)
    RaiseErrorMessage(HC_Unexpected_Error, "IntToStrWidth asked to write too long a string.");
  return AlignText(std::to_string(Value), std::max(Width, 0));
}

std::string FloatToStrWidth(double Value, int Width, int Decimals) {
  if (Width >= 4096)
    RaiseErrorMessage(HC_Unexpected_Error, "FloatToStrWidth asked to write too long a string.");
  // Width serves twice, as the significant digits and as the column. A number with more integer
  // digits than Width turns scientific and may overrun the column: 123456 in Width 4 gives the ten
  // characters "1.235E+005".
  return AlignText(FloatToStrFixed(Value, Width, Decimals), std::max(Width, 0));
}

double RoundToDecimals(double Value, int Decimals) {
  double r;
  // "INF" and "NAN" are refused by the reader, which is how such values come back unchanged.
  return TryStrToFloat(FormatFixed(Value, Decimals), r) ? r : Value;
}

std::string FormatDoubleSafe(int Precision, int Width, bool AllowNaN, double Value) {
  if (std::isnan(Value)) {
    if (AllowNaN) return "NAN";
    RaiseErrorMessage(HC_Unexpected_Error, "A calculated value is NAN (Not a Number)");
  }
  std::string s = FormatFixed(Value, std::max(Precision, 0), std::max(Width, 0));
  double shown;
  // Tests the value as shown, not Value: 0.00004 with Precision 3 reads back from "0.000" as 0 and
  // is rewritten as "4.00E-005". An exact zero takes this way too and becomes "0.00E+000".
  if (TryStrToFloat(s, shown) && std::fabs(shown) <= 1e-6)
    s = FormatScientific(Value, 3, std::max(Width, 0));
  return s;
}

void FormatDoubleSafe(int Precision, int Width, bool AllowNaN, double Value, std::string& S) {
  S = FormatDoubleSafe(Precision, Width, AllowNaN, Value);
}

std::string PrecisionFormatString(int n) {
  if (n <= 0) return "0";
  return "0." + std::string(static_cast<std::size_t>(n), '0');
}

std::string BlankString(int n) { return std::string(static_cast<std::size_t>(std::max(n, 0)), ' '); }

std::string PadStrRight(std::string_view Text, int Width) {
  if (Width >= 1024) return std::string(Text);
  // The width is made negative to align left; a negative Width counts as 0 and adds nothing.
  return AlignText(Text, -std::max(Width, 0));
}

std::string PadStrRightAlt(std::string_view Text, int Width) { return PadStrRight(Text, Width); }

std::string FitStrToWidth(std::string_view Text, int Width) {
  const long long len = static_cast<long long>(TextWidth(Text));
  if (len <= Width) return AlignText(Text, -Width);
  if (Width <= 5) return "[...]";
  // Head, the five characters of the mark and tail add up to Width: for 12 the head takes 4 and
  // the tail 3, for 6 the head takes 1 and the tail none.
  const std::size_t head = static_cast<std::size_t>(std::max(Width / 2 - 2, 0));
  std::string s(Text.substr(0, PrefixBytes(Text, head)));
  s += "[...]";
  return s.append(LastChars(Text, static_cast<std::size_t>(Width) - head - 5));
}

std::string PadToColumn(std::string_view Text, int Width) {
  return AlignText(Text, -std::min(std::max(Width, 0), 40));
}

bool TryStrToInt64(std::string_view Text, std::int64_t& Value) {
  std::string_view s = TrimBlanks(Text);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  // One plus has been removed by now. A second one is refused, and so is "+-5", which would
  // otherwise be read as -5.
  if (s.empty() || s.front() == '+' || (s.front() == '-' && Text.find('+') != std::string_view::npos))
    return false;
  std::int64_t v = 0;
  const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
  // std::from_chars stops at the first character it can't use, so "12a" is caught by the end
  // pointer, and a number beyond 64 bits by the error code. Value is written only on success.
  if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return false;
  Value = v;
  return true;
}

bool TryStrToInt(std::string_view Text, int& Value) {
  std::int64_t v;
  // The range is checked in 64 bits before narrowing, so 3000000000 is refused and does not wrap.
  if (!TryStrToInt64(Text, v) || v < std::numeric_limits<int>::min() ||
      v > std::numeric_limits<int>::max())
    return false;
  Value = static_cast<int>(v);
  return true;
}

bool TryStrToFloat(std::string_view Text, double& Value) {
  std::string_view s = TrimBlanks(Text);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // Digits or a point must follow the sign: no "inf", "nan" or a second sign.
  if (s.empty() || !(s.front() == '.' || (s.front() >= '0' && s.front() <= '9'))) return false;
  double v = 0;
  const auto res = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // A number outside the range of double, such as 1e999, is reported as an error and refused as
  // well.
  if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return false;
  Value = negative ? -v : v;
  return true;
}

int StrToIntWithDefault(std::string_view Text, int Default) {
  int v;
  return TryStrToInt(Text, v) ? v : Default;
}

double StrToFloatWithDefault(std::string_view Text, double Default) {
  double v;
  return TryStrToFloat(Text, v) ? v : Default;
}

std::string FormatHMS(std::int64_t Seconds, int HourDigits) {
  const std::int64_t s = std::max<std::int64_t>(0, Seconds);
  std::string hours = std::to_string(s / 3600);
  if (static_cast<int>(hours.size()) < HourDigits) hours.insert(0, static_cast<std::size_t>(HourDigits) - hours.size(), '0');
  // Fits values from 0 to 99 only, which the remainders by 60 guarantee: 3725 seconds give 1, 2
  // and 5, so "01:02:05".
  const auto two = [](std::int64_t v) { return std::string(1, static_cast<char>('0' + v / 10)) + static_cast<char>('0' + v % 10); };
  return hours + ":" + two(s / 60 % 60) + ":" + two(s % 60);
}

}  // namespace orva
