/*
 * Builds the jQuery statements that preset the HTML formatting pages and turns the replies into
 * typed changes. A script builder takes a plain state value and joins statements from the preset
 * helpers; the matching reader picks texts out of the reply by fixed position through the Reply
 * functions, which throw EOrvaError on a value of the wrong kind. The tree and branches readers
 * also take the state, because it decides the scaling and which positions are read, so they need
 * the same state the script was built from. Nothing is remembered between the two calls.
 */
#include "ui/treeexplorer/MTreeFormatPages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "core/MStringUtils.h"
#include "core/MTextCompare.h"
#include "ui/treedraw/TNodeAttrib.h"

namespace orva {

namespace {

const std::string kCrLf = "\r\n";

// The id is pasted in unescaped, so it must hold no quote and no character that jQuery reads as
// selector syntax.
std::string Sel(const std::string& id) { return "$(\"#" + id + "\")"; }

std::string TrueFalse(bool value, bool lowerCase) {
  if (lowerCase) return value ? "true" : "false";
  return value ? "True" : "False";
}

TColor ColorFromText(const std::string& text, TColor fallback) {
  std::string t = Trim(text);
  int len = 0;
  return HtmlHexToColor(t, len, fallback);
}

// A position past the end reads as empty text, so a short reply never indexes out of range. The
// reference points into values or to the static empty string, and is good only as long as values
// lives.
const std::string& At(const std::vector<std::string>& values, std::size_t pos) {
  static const std::string empty;
  return pos < values.size() ? values[pos] : empty;
}

// Marked noreturn because ReplyBool ends with this call and has no return after it.
[[noreturn]] void BadValue(const std::string& text, std::size_t pos, const char* kind) {
  throw EOrvaError("'" + text + "' at position " + std::to_string(pos) + " of the reply is not a valid " + kind);
}

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
int Nearest(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

// ---- the page table ----

const TFormatPageInfo& FormatPageInfo(TFormatPage page) {
  // Indexed directly by TFormatPage, so the rows must stay in the order of the enum and a new page
  // needs its row at the same place.
  static const TFormatPageInfo pages[] = {
      {"Private\\OptionsDialogs\\orva_web_dialogs\\tree_options_tree.html", "Tree Drawing Options", 350, 580, 5508,
       "visitdomproc-treeoptions"},
      {"Private\\OptionsDialogs\\orva_web_dialogs\\tree_options_branch.html", "Branch Drawing Options", 395, 580, 5509,
       "visitdomproc-treebranchoptions"},
      {"Private\\OptionsDialogs\\orva_web_dialogs\\tree_options_labels.html", "Labels Drawing Options", 390, 580, 5510,
       "visitdomproc-treelabeloptions"},
      {"Private\\OptionsDialogs\\orva_web_dialogs\\tree_options_scale.html", "Scale Drawing Options", 390, 580, 5511,
       "visitdomproc-treescaleoptions"},
      {"Private\\OptionsDialogs\\orva_web_dialogs\\tree_options_cutoff.html", "Tree Cutoff Options", 390, 180, 5513,
       "visitdomproc-treecutoffoptions"},
      {"Private\\OptionsDialogs\\orva_web_dialogs\\subtree_drawing_options.html", "Subtree Drawing Options", 400, 560,
       5513, "visitdomproc-subtreedrawingoptions"},
  };
  return pages[page];
}

THtmlOptionsPage MakeFormatPage(TFormatPage page, std::string script) {
  const TFormatPageInfo& info = FormatPageInfo(page);
  THtmlOptionsPage p;
  p.PageName = info.File;
  p.Script = std::move(script);
  p.HelpContext = info.HelpContext;
  p.ClientWidth = info.Width;
  p.ClientHeight = info.Height;
  p.Caption = info.Caption;
  p.RequestName = info.Request;
  return p;
}

// ---- statement forms ----

namespace preset {

std::string IntField(const std::string& id, int value) {
  return Sel(id) + ".val(\"" + std::to_string(value) + "\");" + kCrLf;
}

std::string TextField(const std::string& id, const std::string& text) {
  return Sel(id) + ".val(" + ScriptStringLiteral(text) + ");" + kCrLf;
}

// Setting a value from script does not fire the change event in jQuery, so it is triggered by hand
// for the handlers that depend on the selection.
std::string SelectInt(const std::string& id, int value) {
  return Sel(id) + ".val(\"" + std::to_string(value) + "\").trigger(\"change\");" + kCrLf;
}

std::string SelectText(const std::string& id, const std::string& text) {
  return Sel(id) + ".val(" + ScriptStringLiteral(text) + ").trigger(\"change\");" + kCrLf;
}

// The attribute is text and follows lowerCase; the property needs a bare JavaScript literal, which
// is lower case either way.
std::string CheckBox(const std::string& id, bool checked, bool lowerCase) {
  return Sel(id) + ".attr(\"ischecked\", \"" + TrueFalse(checked, lowerCase) + "\");" + kCrLf + Sel(id) +
         ".prop(\"checked\", " + BoolToLowerStr(checked) + ");" + kCrLf;
}

// The options call has to come first: jQuery UI refuses the value method on an element that is not
// a spinner yet.
std::string Spinner(const std::string& id, int min, int max, int step, int value) {
  return Sel(id) + ".spinner({min: " + std::to_string(min) + ", max: " + std::to_string(max) +
         ", step: " + std::to_string(step) + "});" + kCrLf + Sel(id) + ".spinner(\"value\", " +
         std::to_string(value) + ");" + kCrLf;
}

std::string SpinnerNumber(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", value);
  // The text is read back to see whether two decimals were enough. 12.5 gives "12.50" and passes,
  // while 0.1234 gives "0.12" and goes on to the loop. The tolerance is relative above 1 and
  // absolute below it. A number too long for the buffer is cut, reads back different and takes the
  // loop too.
  if (std::fabs(std::strtod(buf, nullptr) - value) <= 1e-12 * std::max(1.0, std::fabs(value))) return buf;
  // Two decimals would change the value the page sends back: the shortest text that keeps it.
  for (int digits = 3; digits <= 17; ++digits) {
    // For 0.1234, three digits give "0.123", which differs, and four give "0.1234", which stops
    // the loop. Seventeen significant digits are enough to bring back any double exactly.
    std::snprintf(buf, sizeof buf, "%.*g", digits, value);
    if (std::strtod(buf, nullptr) == value) break;
  }
  return buf;
}

std::string SpinnerReal(const std::string& id, double min, double max, double step, double value) {
  return Sel(id) + ".spinner({min: " + SpinnerNumber(min) + ", max: " + SpinnerNumber(max) +
         ", step: " + SpinnerNumber(step) + "});" + kCrLf + Sel(id) + ".spinner(\"value\", " + SpinnerNumber(value) +
         ");" + kCrLf;
}

std::string Disabled(const std::string& id) { return Sel(id) + ".prop(\"disabled\", true);" + kCrLf; }

std::string SpinnerDisabled(const std::string& id) { return Sel(id) + ".spinner(\"disable\");" + kCrLf; }

// The font travels as CSS text in the field's value; the subtree reader parses such a text with
// CssToFont, and the other readers hand it on unparsed.
std::string FontField(const std::string& id, const TFontSpec& font, const std::vector<std::string>& families) {
  return TextField(id, FontToCss(font)) + BuildFontPickerScript(id, families) + kCrLf;
}

}  // namespace preset

// ---- reply values ----

int ReplyInt(const std::vector<std::string>& values, std::size_t pos) {
  int v = 0;
  if (!TryStrToInt(At(values, pos), v)) {
    // Spinners of whole numbers may send "12.0".
    double d = 0;
    // "12.0" passes and becomes 12, while "12.5" is refused rather than rounded. NaN fails the
    // floor comparison and infinity the range test, so the cast below gets only values that fit an
    // int.
    if (!TryStrToFloat(At(values, pos), d) || d != std::floor(d) || std::fabs(d) > 2147483647.0)
      BadValue(At(values, pos), pos, "integer");
    v = static_cast<int>(d);
  }
  return v;
}

double ReplyReal(const std::vector<std::string>& values, std::size_t pos) {
  double v = 0;
  if (!TryStrToFloat(At(values, pos), v)) BadValue(At(values, pos), pos, "number");
  return v;
}

// Empty text is neither word, so a missing position raises an error and is not taken as false.
bool ReplyBool(const std::vector<std::string>& values, std::size_t pos) {
  const std::string t = Trim(At(values, pos));
  if (SameText(t, "true")) return true;
  if (SameText(t, "false")) return false;
  BadValue(At(values, pos), pos, "Boolean");
}

std::string ReplyText(const std::vector<std::string>& values, std::size_t pos) { return At(values, pos); }

// Readers that use this call it before any conversion; otherwise a failed page would be reported
// as a bad value at some position, and the real message would be lost.
void CheckRenderError(const std::vector<std::string>& values) {
  if (!values.empty() && values[0].find("RENDER_PROCESS_ERROR") != std::string::npos) throw EOrvaError(values[0]);
}

// ---- fonts ----

TFontSpec FontSpecOf(const TFont& font) {
  TFontSpec s;
  s.Name = font.Name;
  s.CharSet = font.CharSet;
  s.Color = font.Color;
  s.Size = font.Size;
  s.Bold = (font.Style & fsBold) != 0;
  s.Italic = (font.Style & fsItalic) != 0;
  s.Underline = (font.Style & fsUnderline) != 0;
  s.StrikeOut = (font.Style & fsStrikeOut) != 0;
  return s;
}

// Starts from the existing font, so whatever the page does not edit is kept. The character set in
// spec is not carried over.
TFont TreeFontOf(const TFontSpec& spec, const TFont& font) {
  TFont f = font;
  f.Name = spec.Name;
  f.Color = spec.Color;
  // Height is recomputed only for a new size, so a font whose height does not follow the formula
  // below keeps it when the size was left alone.
  if (spec.Size != font.Size) {
    f.Size = spec.Size;
    // Points become pixels at 96 dpi: 12 pt gives -16 and 10 pt gives -13. In the Windows font
    // convention a negative height means the character height without internal leading.
    f.Height = -static_cast<std::int32_t>(std::lround(spec.Size * 96.0 / 72.0));
  }
  f.Style = static_cast<std::uint8_t>((spec.Bold ? fsBold : 0) | (spec.Italic ? fsItalic : 0) |
                                      (spec.Underline ? fsUnderline : 0) | (spec.StrikeOut ? fsStrikeOut : 0));
  return f;
}

// Height and character set are not compared, so fonts that differ only there count as the same.
bool SameFontLook(const TFont& a, const TFont& b) {
  return a.Name == b.Name && a.Size == b.Size && a.Color == b.Color && a.Style == b.Style;
}

// ---- tree page ----

double LengthFactorF(double lengthToPixel) {
  // Written as a negated comparison so that NaN is caught along with zero and negatives; the
  // logarithm below needs a positive finite number.
  if (!(lengthToPixel > 0) || !std::isfinite(lengthToPixel)) return 1;
  // For 45.3 the logarithm's floor is 1, so the factor is 10 and the page shows 453. For 0.37 the
  // floor is -1, the factor is 1000 and the page shows 370.
  return std::pow(10.0, 2 - std::floor(std::log10(lengthToPixel)));
}

std::string TreePageScript(const TTreePageState& s) {
  const double f = LengthFactorF(s.LengthToPixel);
  // Whole pixels are shown, so the page works to about three digits: 45.37 appears as 454 and
  // comes back as 45.4.
  const int shown = Nearest(f * s.LengthToPixel);
  std::string r;
  r += Sel("tree_options_rect_taxon_separation") + ".spinner(\"value\", \"" + std::to_string(s.PixelsPerOTU) + "\");" +
       kCrLf;
  if (s.BranchLengthsUsable)
    r += preset::IntField("tree_options_rect_branch_length", shown);
  else
    r += preset::Disabled("tree_options_rect_branch_length");
  r += preset::IntField("tree_options_rect_width", s.TreeWidth);
  // The fields of the circle and radiation layouts are filled whatever the style. Both have their
  // own box for HorzTaxonName and their own start angle, and the reader takes the one that belongs
  // to the current style.
  r += preset::CheckBox("tree_options_tree_taxon_name_circle", s.HorzTaxonName);
  r += preset::IntField("tree_options_circle_start_angle", s.StartAngle);
  r += preset::IntField("tree_options_circle_radius", s.Radius);
  r += preset::IntField("tree_options_circle_center_hole", s.CenterMargin);
  r += preset::CheckBox("tree_options_tree_taxon_name_rad", s.HorzTaxonName);
  r += preset::IntField("tree_options_rad_branch_length", shown);
  r += preset::IntField("tree_options_rad_start_angle", s.StartAngle);
  // Accordion panels count from 0. A traditional tree adds no statement and leaves the page's own
  // choice of panel.
  if (s.Style == tsRadiation)
    r += "$(\"#accordion\").accordion(\"option\", \"active\", 2);" + kCrLf;
  else if (s.Style == tsCircle)
    r += "$(\"#accordion\").accordion(\"option\", \"active\", 1);" + kCrLf;
  return r;
}

TTreePageChanges ReadTreePageReply(const TTreePageState& s, const std::vector<std::string>& values) {
  // Must be the factor the script used, so the state has to hold the old LengthToPixel here. With
  // 45.3 before and 500 typed in, the new value is 500 / 10 = 50.
  const double f = LengthFactorF(s.LengthToPixel);
  TTreePageChanges c;
  // The positions are fixed per layout: 0 to 2 traditional, 3 to 6 circle, 7 to 9 radiation. Only
  // the current layout's texts are converted, so a blank in another one cannot raise, and its
  // changes stay empty.
  switch (s.Style) {
    case tsTraditional: {
      const int perOtu = ReplyInt(values, 0);
      // Either the branch length or the tree width is taken, never both. The length is the field
      // the script disables when lengths are not usable, and then its text is not parsed.
      if (s.BranchLengthsUsable)
        c.LengthToPixel = ReplyInt(values, 1) / f;
      else
        c.TreeWidth = ReplyInt(values, 2);
      c.PixelsPerOTU = perOtu;
      break;
    }
    case tsRadiation:
      c.HorzTaxonName = ReplyBool(values, 7);
      c.StartAngle = ReplyInt(values, 9);
      c.LengthToPixel = ReplyInt(values, 8) / f;
      break;
    case tsCircle:
      c.HorzTaxonName = ReplyBool(values, 3);
      c.StartAngle = ReplyInt(values, 4);
      c.Radius = ReplyInt(values, 5);
      c.CenterMargin = ReplyInt(values, 6);
      break;
  }
  return c;
}

// ---- branches page ----

std::string BranchPageScript(const TBranchPageState& s, const std::vector<std::string>& families) {
  std::string r = preset::SelectInt("tree_options_branch_lines", s.LineWidth);
  if (s.HasStats) {
    r += preset::CheckBox("tree_options_branch_display_stats", s.ShowStats);
    r += preset::IntField("tree_options_branch_stat_placement", s.StatsPosition);
    // The offsets are limited by the taxon spacing: with 20 pixels per taxon the horizontal range
    // is -20 to 20 and the vertical one 1 to 10.
    r += preset::Spinner("tree_options_branch_horizontal", -s.PixelsPerOTU, s.PixelsPerOTU, 1, s.StatsX);
    r += preset::Spinner("tree_options_branch_vertical", 1, s.PixelsPerOTU / 2, 1, s.StatsY);
    // A cutoff of 0 means nothing is hidden, so the box doubles as the sign of a positive cutoff.
    // The reader turns an unchecked box back into 0.
    r += preset::CheckBox("tree_options_branch_hide_lower", s.StatsCutoff > 0, true);
    r += preset::IntField("tree_options_branch_hide_values", s.StatsCutoff);
  } else {
    for (const char* id : {"tree_options_branch_display_stats", "tree_options_branch_stat_placement",
                           "tree_options_branch_horizontal", "tree_options_branch_vertical",
                           "tree_options_branch_hide_lower", "tree_options_branch_hide_values"})
      r += preset::Disabled(id);
  }
  if (s.HasBranchLengths) {
    r += preset::CheckBox("tree_options_branch_display_branch", s.ShowBLen);
    r += preset::IntField("tree_options_branch_branch_placement", s.BLenPosition);
    r += preset::IntField("tree_options_branch_precision", s.BLenDecimals);
    // Here the smallest branch length plays the part of "off", as a cutoff at or below it hides no
    // branch. The reader gives that same value back for an unchecked box.
    r += preset::CheckBox("tree_options_branch_hide_shorter", s.BLenCutoff > s.MinBranchLength);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%0.1f", s.BLenCutoff);
    r += Sel("tree_options_hide_shorter") + ".val(\"" + buf + "\");" + kCrLf;
  } else {
    for (const char* id : {"tree_options_branch_display_branch", "tree_options_branch_branch_placement",
                           "tree_options_branch_precision", "tree_options_branch_hide_shorter",
                           "tree_options_hide_shorter"})
      r += preset::Disabled(id);
  }
  if (s.HasTimes) {
    r += preset::CheckBox("tree_options_branch_display_divergence", s.ShowTimes);
    r += preset::IntField("tree_options_branch_time_placement", s.TimesPosition);
    r += preset::IntField("tree_options_branch_divergence_precision", s.TimesDecimals);
    r += preset::IntField("tree_options_branch_distance_horizontal", s.TimesX);
    r += preset::IntField("tree_options_branch_distance_vertical", s.TimesY);
  } else {
    for (const char* id : {"tree_options_branch_display_divergence", "tree_options_branch_time_placement",
                           "tree_options_branch_divergence_precision", "tree_options_branch_distance_horizontal",
                           "tree_options_branch_distance_vertical"})
      r += preset::Disabled(id);
  }
  // The picker script is emitted only for groups that are present; a disabled font field gets
  // neither a value nor a picker.
  const auto font = [&](bool enabled, const char* id, const TFontSpec& spec) {
    r += enabled ? preset::FontField(id, spec, families) : preset::Disabled(id);
  };
  font(s.HasStats, "tree_options_branch_statistics_font", s.StatsFont);
  font(s.HasBranchLengths, "tree_options_branch_length_font", s.BLensFont);
  font(s.HasTimes, "tree_options_branch_divergence_font", s.TimesFont);
  return r;
}

TBranchPageChanges ReadBranchPageReply(const TBranchPageState& s, const std::vector<std::string>& values) {
  CheckRenderError(values);
  TBranchPageChanges c;
  c.LineWidth = ReplyInt(values, 0);
  // The groups are read under the flags that enabled them in the script. Fields of an absent group
  // were disabled, so their texts are not converted and their changes stay empty.
  if (s.HasStats) {
    c.ShowStats = ReplyBool(values, 1);
    c.StatsPosition = ReplyInt(values, 2);
    c.StatsX = ReplyInt(values, 3);
    c.StatsY = ReplyInt(values, 4);
    // Position 6 is converted only when the box is checked, so leftover text in an unused field
    // cannot raise an error.
    c.StatsCutoff = ReplyBool(values, 5) ? ReplyInt(values, 6) : 0;
    c.StatsFontCss = ReplyText(values, 17);
  }
  if (s.HasTimes) {
    c.ShowTimes = ReplyBool(values, 12);
    c.TimesPosition = ReplyInt(values, 13);
    c.TimesDecimals = ReplyInt(values, 14);
    c.TimesX = ReplyInt(values, 15);
    c.TimesY = ReplyInt(values, 16);
    c.TimesFontCss = ReplyText(values, 19);
  }
  // For the bootstrap consensus box the whole group is passed over, even though the script presets
  // these fields whenever branch lengths exist.
  if (s.HasBranchLengths && !s.BootstrapBox) {
    c.ShowBLen = ReplyBool(values, 7);
    c.BLenPosition = ReplyInt(values, 8);
    const double cutoff = ReplyBool(values, 10) ? ReplyReal(values, 11) : s.MinBranchLength;
    // A cutoff outside the range is dropped, not clamped: with a longest branch of 0.8, entering
    // 1.5 leaves BLenCutoff empty while the other changes still count.
    if (cutoff >= 0 && cutoff <= s.MaxBranchLength) c.BLenCutoff = cutoff;
    c.BLensFontCss = ReplyText(values, 18);
    c.BLenDecimals = ReplyInt(values, 9);
  }
  return c;
}

// ---- labels page ----

namespace {

// The characters that end an attribute or start markup become entities; a backslash or a line
// break is escaped for the single-quoted script string around the row.
void AppendRowText(std::string& out, std::string_view s) {
  // The text passes two parsers, first JavaScript and then HTML. Entities go through the script
  // string unchanged and are decoded in the markup, so "O'Neil & Co" is written as "O&#39;Neil
  // &amp; Co". Backslashes and line breaks matter to the script parser and are escaped for it.
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      case '\\': out += "\\\\"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default:
        // E2 80 A8 and E2 80 A9 are the UTF-8 forms of U+2028 and U+2029, which older JavaScript
        // engines treat as line ends inside a string literal. The length test comes first, so a
        // sequence cut off at the end of the name is copied byte by byte.
        if (c == '\xE2' && i + 2 < s.size() && s[i + 1] == '\x80' && (s[i + 2] == '\xA8' || s[i + 2] == '\xA9')) {
          out += s[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
          // Two bytes are skipped here and the loop's own step skips the third.
          i += 2;
        } else {
          out += c;
        }
    }
  }
}

// Each row is one append statement with its markup in single quotes. The name goes in twice, as
// the row's value attribute and as visible text, and needs the escaping both times.
void AppendMarkerRow(std::string& out, const std::string& name, const TNodeMarker& marker) {
  out += "$(\"#taxon_markers_list\").append('<tr marker_shape=\"";
  out += MarkerShapeToStr(marker.Shape);
  out += "\" color=\"";
  out += ColorToHtmlHex(marker.Color);
  out += "\" value=\"";
  AppendRowText(out, name);
  out += "\"><td>";
  out += MarkerShapeToHtmlLink(marker.Shape, marker.Color);  // our own markup: no single quote or backslash
  out += "</td><td>";
  AppendRowText(out, name);
  out += "</td></tr>');";
}

}  // namespace

std::string LabelPageScript(const TLabelPageState& s, const std::vector<std::string>& families) {
  std::string r;
  // Only an estimate that spares reallocations for big trees: 180 characters of fixed text and two
  // copies of a 16-character name per row, so 1000 taxa reserve 216096. Longer names still fit, as
  // the string grows.
  r.reserve(4096 + s.TaxonNames.size() * (180 + 2 * 16));
  r += preset::CheckBox("tree_options_labels_display_taxon_names", s.ShowNames, true);
  r += preset::CheckBox("tree_options_labels_display_taxon_markers", s.ShowMarkers, true);
  r += preset::FontField("tree_options_branch_labels_font", s.Font, families);
  for (std::size_t i = 0; i < s.TaxonNames.size(); ++i) {
    // Taxa beyond the end of Markers get a default marker, so the table still has one row per
    // taxon.
    AppendMarkerRow(r, s.TaxonNames[i], i < s.Markers.size() ? s.Markers[i] : TNodeMarker{});
    r += kCrLf;
  }
  r += preset::TextField("tree_options_branch_labels_color", ColorToHtmlHex(s.Font.Color));
  // Trimmed: every statement starts with "$", only the last line break goes.
  r.resize(r.size() - kCrLf.size());
  return r;
}

void ParseMarkerLine(std::string_view line, TNodeMarker& marker) {
  std::string_view shape, color;
  bool haveShape = false, haveColor = false;
  // The cast matters where char is signed: bytes of UTF-8 letters would be negative there and be
  // trimmed as if they were blanks.
  const auto trim = [](std::string_view v) {
    while (!v.empty() && static_cast<unsigned char>(v.front()) <= ' ') v.remove_prefix(1);
    while (!v.empty() && static_cast<unsigned char>(v.back()) <= ' ') v.remove_suffix(1);
    return v;
  };
  // Cuts the line at commas and keeps the latest shape and color seen. For "name=A, shape=x,
  // shape=y, color=z" the shape is first x and then y, so the real pair after the name wins. The
  // views stay good because line is only re-sliced and its text is not changed.
  while (!line.empty()) {
    const std::size_t comma = line.find(',');
    const std::string_view piece = trim(line.substr(0, comma));
    line = comma == std::string_view::npos ? std::string_view() : line.substr(comma + 1);
    const std::size_t eq = piece.find('=');
    // A piece without "=" comes from a name that holds a comma, and is passed over.
    if (eq == std::string_view::npos) continue;
    const std::string_view key = trim(piece.substr(0, eq));
    if (key == "shape") {
      shape = trim(piece.substr(eq + 1));
      haveShape = true;
    } else if (key == "color") {
      color = trim(piece.substr(eq + 1));
      haveColor = true;
    }
  }
  // The marker is written only after the whole line is read, and only for pairs that were found,
  // so a line without a shape keeps the old one.
  if (haveShape) marker.Shape = static_cast<std::uint8_t>(StrToMarkerShape(std::string(shape)));
  if (haveColor) marker.Color = ColorFromText(std::string(color), marker.Color);
}

TLabelPageChanges ReadLabelPageReply(const std::vector<TNodeMarker>& current, const std::vector<std::string>& values) {
  CheckRenderError(values);
  TLabelPageChanges c;
  c.ShowNames = ReplyBool(values, 0);
  c.ShowMarkers = ReplyBool(values, 1);
  c.FontCss = ReplyText(values, 3);
  c.ColorText = ReplyText(values, 5);
  // A view into the reply, so no copy is made of a long table; values must outlive the loop below.
  std::string_view rows = At(values, 4);
  while (!rows.empty() && static_cast<unsigned char>(rows.front()) <= ' ') rows.remove_prefix(1);
  while (!rows.empty() && static_cast<unsigned char>(rows.back()) <= ' ') rows.remove_suffix(1);
  // A blank table leaves Markers empty, which means no marker changes at all.
  if (!rows.empty()) {
    c.Markers.reserve(current.size());
    // Lines are matched to taxa by position, not by name. Surplus lines are ignored, and with
    // fewer lines than taxa the result covers only the first ones.
    while (c.Markers.size() < current.size()) {
      const std::size_t end = rows.find_first_of("\r\n");
      // Copied before parsing, because ParseMarkerLine touches only the pairs it finds. An empty
      // line in the middle therefore uses up one taxon and leaves its marker as it was.
      c.Markers.push_back(current[c.Markers.size()]);
      ParseMarkerLine(rows.substr(0, end), c.Markers.back());
      if (end == std::string_view::npos) break;
      // CR LF counts as one break; a lone CR or LF is stepped over singly. Taking CR LF as two
      // would add an empty line and shift every later marker by one taxon.
      rows = rows.substr(end + (rows.compare(end, 2, "\r\n") == 0 ? 2 : 1));
    }
  }
  return c;
}

// ---- scale page ----

TScaleSpinner ScaleSpinnerOf(const TScalePageState& s) {
  TScaleSpinner r;
  // A circle tree gets a tenth more room at the top of the range.
  r.D = s.MaxTreeDepth * (s.Style == tsCircle ? 1.1 : 1.0);
  // The lower limit is the power of ten at or below a hundredth of the range: for 2.5 that is
  // 0.025, rounded down to 0.01. Zero depth gives 0 and keeps the logarithm away from zero.
  r.D0 = r.D > 0 ? std::pow(10.0, std::floor(std::log10(r.D / 100))) : 0;
  const std::size_t sep = s.ScaleText.find('.');
  if (sep == std::string::npos) {
    r.S = 1;
  } else {
    const int p = static_cast<int>(sep) + 1;  // the separator's position, counted from 1
    const int n = static_cast<int>(s.ScaleText.size());
    // The step follows the decimals typed in the scale text, but not below 0.01. "0.1" has p 2 and
    // n 3 and gives 0.1; "0.05" gives 0.01; "0.001" would give 0.001 and is raised to 0.01.
    r.S = std::max(std::pow(10.0, p - n), 0.01);
  }
  r.T = StrToFloatWithDefault(Trim(s.TimeText), 0);
  // Same rule as D0, with ten times the interval as the range, matching the upper limit the tick
  // spinners get: an interval of 5 gives 0.5, rounded down to 0.1.
  r.T0 = r.T > 0 ? std::pow(10.0, std::floor(std::log10(10 * r.T / 100))) : 0;
  return r;
}

std::string ScalePageScript(const TScalePageState& s, const std::vector<std::string>& families) {
  const TScaleSpinner k = ScaleSpinnerOf(s);
  std::string r = preset::SelectText("tree_options_scale_lines", std::to_string(s.ScaleWidth));
  if (!s.HasScale) {
    for (const char* id : {"tree_options_scale_distance_scale", "tree_options_scale_name_caption_distance_scale",
                           "tree_options_distance_scale_length", "tree_options_distance_tick_interval",
                           "tree_options_scale_time_scale", "tree_options_scale_name_caption_time_scale",
                           "tree_options_scale_major_tick", "tree_options_scale_minor_tick"})
      r += preset::Disabled(id);
    // Unchecked as well as disabled, so no stale check mark shows on a box that cannot be used.
    r += preset::CheckBox("tree_options_scale_node_height_err", false) +
         preset::Disabled("tree_options_scale_node_height_err");
  } else {
    r += preset::CheckBox("tree_options_scale_distance_scale", s.ShowScale);
    r += preset::TextField("tree_options_scale_name_caption_distance_scale", s.DistanceCaption);
    r += preset::SpinnerReal("tree_options_distance_scale_length", k.D0, k.D, k.S,
                             StrToFloatWithDefault(Trim(s.ScaleText), 0));
    // Preset even when disabled, so that the reply hands back the interval it had.
    r += preset::SpinnerReal("tree_options_distance_tick_interval", k.D0, k.D, k.S, s.TickInterval);
    if (!s.TimeCapable) r += preset::Disabled("tree_options_distance_tick_interval");
    const std::string t = "tree_options_scale_time_scale";
    // This statement has no semicolon, so the line break after it is what ends it; joining it with
    // the next one on a line would break the script.
    r += Sel(t) + ".prop(\"checked\", " + BoolToLowerStr(s.ShowTimeScale) + ")" + kCrLf + Sel(t) +
         ".attr(\"ischecked\", \"" + TrueFalse(s.ShowTimeScale, false) + "\");" + kCrLf;
    if (s.TimeCapable) r += preset::TextField("tree_options_scale_name_caption_time_scale", s.TimeCaption);
    if (s.TimeCapable && s.HasTimeScale) {
      // The major tick starts at the present interval and may go up to ten times that. Both tick
      // spinners take their step from the distance scale's text.
      r += preset::SpinnerReal("tree_options_scale_major_tick", k.T0, 10 * k.T, k.S, k.T);
      r += preset::SpinnerReal("tree_options_scale_minor_tick", k.T0, 10 * k.T, k.S, s.MinorTick);
    } else {
      for (const char* id : {"tree_options_scale_time_scale", "tree_options_scale_name_caption_time_scale",
                             "tree_options_scale_major_tick", "tree_options_scale_minor_tick"})
        r += preset::Disabled(id);
    }
    if (s.TimeCapable && s.ErrorBarsAvailable) {
      r += preset::CheckBox("tree_options_scale_node_height_err", s.ShowHeightErrBar);
    } else {
      r += preset::CheckBox("tree_options_scale_node_height_err", false);
      r += preset::Disabled("tree_options_scale_node_height_err");
    }
  }
  r += preset::FontField("tree_options_scale_font", s.Font, families);
  return r;
}

// All positions from 0 to 10 are converted without regard to which fields were enabled, so even
// disabled fields must come back with texts of the right kind.
TScalePageChanges ReadScalePageReply(const std::vector<std::string>& values) {
  CheckRenderError(values);
  TScalePageChanges c;
  c.ScaleWidth = ReplyInt(values, 0);
  c.ShowScale = ReplyBool(values, 1);
  c.DistanceCaption = ReplyText(values, 2);
  c.ScaleText = Trim(ReplyText(values, 3));
  // Called only for its check: it raises when the text is no number. The text itself is kept,
  // since its decimals set the spinner step next time: "0.50" gives a step of 0.01, but "0.5"
  // gives 0.1.
  ReplyReal(values, 3);
  c.TickInterval = ReplyReal(values, 4);
  c.ShowTimeScale = ReplyBool(values, 5);
  c.TimeCaption = ReplyText(values, 6);
  c.TimeText = Trim(ReplyText(values, 7));
  // The same check for the time interval, which is also kept as text.
  ReplyReal(values, 7);
  c.MinorTick = ReplyReal(values, 8);
  c.ShowHeightErrBar = ReplyBool(values, 9);
  c.FontCss = ReplyText(values, 10);
  return c;
}

// ---- cut-off page ----

std::string CutoffPageScript(const TCutoffPageState& s) {
  std::string r;
  const auto field = [&](const char* id, int value, bool enabled) {
    // The value is set for a disabled spinner too, so the page still shows it.
    r += Sel(id) + ".spinner(\"value\", " + std::to_string(value) + ");" + kCrLf;
    if (!enabled) r += preset::SpinnerDisabled(id);
  };
  field("tree_options_cutoff_condensed", s.CondenseValue, s.CondensedEnabled);
  field("tree_options_cutoff_consensus", s.ConsensusValue, s.ConsensusEnabled);
  return r;
}

// ---- subtree page ----

std::string SubtreePageScript(const TNodeAttrib& e, const TSubtreePageState& s, const std::vector<std::string>& families) {
  using namespace preset;
  std::string r;
  r += FontField("subtree_options_caption_font", FontSpecOf(e.CaptionFont), families);
  r += FontField("subtree_options_display_font", FontSpecOf(e.Font), families);
  r += TextField("subtree_options_name_caption", e.Caption);
  r += TextField("subtree_options_node_shape", MarkerShapeToStr(e.Marker.Shape));
  r += TextField("subtree_color", ColorToHtmlHex(e.Marker.Color));
  r += CheckBox("subtree_options_apply_to_taxon_markers", e.OverwriteMarker);
  r += SelectText("subtree_options_branch_lines", BranchOptionToStr(e.BranchOption));
  r += TextField("subtree_color2", ColorToHtmlHex(e.GetLineColor()));
  r += SelectInt("subtree_options_branch_width", e.GetLineWidth());
  r += TextField("subtree_options_branch_style", PenStyleToStr(e.GetLineStyle()));
  r += CheckBox("subtree_options_display_caption", e.ShowCaption);
  r += CheckBox("subtree_options_align_vertically", s.AlignCaption);
  r += CheckBox("subtree_options_display_bracket", e.ShowBracket);
  r += TextField("subtree_options_bracket_style", BranchStyleToStr(e.BracketStyle));
  r += TextField("subtree_color3", ColorToHtmlHex(e.GetBracketColor()));
  r += IntField("subtree_options_display_line_width", e.GetBracketLineWidth());
  r += CheckBox("subtree_options_display_taxon_name", e.ShowTaxonName);
  r += CheckBox("subtree_options_display_node", e.ShowNodeMarker);
  r += CheckBox("subtree_options_display_taxon_marker", e.ShowTaxonMarker);
  // An entry that is not compressed adds nothing here and leaves the box and the fill pattern as
  // the page has them.
  if (e.Compressed) {
    r += CheckBox("subtree_options_compress", true, true);
    r += Sel("subtree_options_fill_pattern") + ".prop(\"disabled\", false)" + kCrLf;
  }
  r += Sel("subtree_drawing_options_vertical_unit") + ".spinner(\"value\", " + std::to_string(s.PixelsPerGroupMember) +
       ");" + kCrLf;
  r += SelectText("subtree_options_fill_pattern", BrushStyleToStr(e.GetFillStyle()));
  // CheckBox does not fit, as the two parts can differ: the attribute keeps the entry's ShowImage,
  // while the check mark also needs a picture. With ShowImage set and no picture, the attribute is
  // "true" and the box is unchecked.
  r += Sel("subtree_options_display_image") + ".attr(\"ischecked\", \"" + TrueFalse(e.ShowImage, true) + "\");" + kCrLf +
       Sel("subtree_options_display_image") + ".prop(\"checked\", " + BoolToLowerStr(e.ShowImage && e.HasImage()) +
       ");" + kCrLf;
  r += TextField("subtree_options_image_options", GraphicAlignToStr(e.ImagePosition));
  r += CheckBox("subtree_options_overwrite", e.OverwriteDownstream, true);
  r += TextField("subtree_options_image_path", "");
  // Cleared on each preset, so that an earlier request to clear or export the picture is not
  // carried into this reply.
  for (const char* id : {"subtree_options_clear_image_button", "subtree_options_export_image_button"})
    r += Sel(id) + ".attr(\"ischecked\", \"false\");" + kCrLf + Sel(id) + ".prop(\"checked\", false);" + kCrLf;
  r += TextField("subtree_color4", ColorToHtmlHex(e.Font.Color));
  if (!s.PreviewUrl.empty())
    r += Sel("subtree_options_image") + ".attr(\"src\", " + ScriptStringLiteral(s.PreviewUrl) + ");" + kCrLf;
  return r;
}

TSubtreePageChanges ReadSubtreePageReply(const std::vector<std::string>& values, TNodeAttrib& entry) {
  CheckRenderError(values);
  // All edits go to a copy. Any conversion below may throw, and then the caller's entry is still
  // as it was instead of half changed.
  TNodeAttrib e;
  e.Assign(entry);
  e.Name = entry.Name;
  TFontSpec names = FontSpecOf(e.Font), caption = FontSpecOf(e.CaptionFont);
  // Text that does not parse leaves the font alone. Otherwise the old font is the base, so
  // properties missing from the CSS survive.
  if (CssToFont(names, ReplyText(values, 0))) e.Font = TreeFontOf(names, e.Font);
  if (CssToFont(caption, ReplyText(values, 1))) e.CaptionFont = TreeFontOf(caption, e.CaptionFont);
  e.Caption = ReplyText(values, 2);
  e.Marker.Shape = static_cast<std::uint8_t>(StrToMarkerShape(ReplyText(values, 3)));
  e.Marker.Color = ColorFromText(ReplyText(values, 4), e.Marker.Color);
  e.OverwriteMarker = ReplyBool(values, 5);
  e.BranchOption = StrToBranchOption(ReplyText(values, 6));
  e.SetLineColor(ColorFromText(ReplyText(values, 7), e.GetLineColor()));
  e.SetLineWidth(ReplyInt(values, 8));
  e.SetLineStyle(StrToPenStyle(ReplyText(values, 9)));
  e.ShowCaption = ReplyBool(values, 10);
  TSubtreePageChanges c;
  c.AlignCaption = ReplyBool(values, 11);
  e.SetShowBracket(ReplyBool(values, 12));
  e.BracketStyle = StrToBranchStyle(ReplyText(values, 13));
  e.SetBracketColor(ColorFromText(ReplyText(values, 14), e.GetBracketColor()));
  e.SetBracketLineWidth(ReplyInt(values, 15));
  e.ShowTaxonName = ReplyBool(values, 16);
  e.ShowNodeMarker = ReplyBool(values, 17);
  e.ShowTaxonMarker = ReplyBool(values, 18);
  e.Compressed = ReplyBool(values, 19);
  c.PixelsPerGroupMember = ReplyInt(values, 20);
  e.SetFillStyle(StrToBrushStyle(ReplyText(values, 21)));
  e.ShowImage = ReplyBool(values, 22);
  e.ImagePosition = StrToGraphicAlign(ReplyText(values, 23));
  e.OverwriteDownstream = ReplyBool(values, 24);
  // Has to come after the font text at position 0 is applied, since TreeFontOf sets the colour as
  // well; in this order the separate colour field has the last word.
  e.Font.Color = ColorFromText(ReplyText(values, 29), e.Font.Color);
  c.ImageBase64 = Trim(ReplyText(values, 26));
  // Compared directly and not through ReplyBool: a missing or blank flag simply means no, here and
  // for the export below.
  c.ClearImage = SameText(Trim(ReplyText(values, 27)), "true");
  c.ExportImage = SameText(Trim(ReplyText(values, 28)), "true");
  // Reached only when every value was read, so the entry takes all the changes at once.
  entry.Assign(e);
  return c;
}

}  // namespace orva
