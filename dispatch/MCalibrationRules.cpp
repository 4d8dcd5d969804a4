/*
 * Makes the calibration editor's decisions from plain values, keeping no state between calls and
 * leaving it to the caller to act on the results. The two field checks run in a fixed order and
 * stop at the first failure, which Fail packs with the field to focus. Both read numbers through
 * TryParseCalibrationTime, so a text is judged by the same parsing rules in either form. The
 * remaining functions work out action states, redraw needs, texts and tree size independently of
 * each other.
 */
#include "dispatch/MCalibrationRules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "core/MStringUtils.h"

namespace orva {

namespace {

// Text made only of blanks, tabs and line ends gives an empty string, which the checks treat as a
// missing entry.
std::string Trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

bool Contains(const std::string& s, char c) { return s.find(c) != std::string::npos; }

TFieldCheckResult Fail(std::string message, TCalibrationField focus, bool selectText = false,
                       bool enableTaxa = false) {
  TFieldCheckResult r;
  r.Passed = false;
  r.Message = std::move(message);
  r.Focus = focus;
  r.SelectText = selectText;
  r.EnableTaxonBoxes = enableTaxa;
  return r;
}

// The three character checks of a calibration name (also used for the MRCA label).
TFieldCheckResult CheckCharacters(const std::string& text, const std::string& what, TCalibrationField focus) {
  // The first character found decides the message. Text with none of the three returns a default
  // result, which counts as passed.
  if (Contains(text, '"'))
    return Fail("Invalid character in " + what + " (double quotes are not supported)", focus, true);
  if (Contains(text, '\''))
    return Fail("Invalid character in " + what + " (single quotes are not supported)", focus, true);
  if (Contains(text, '='))
    return Fail("Invalid character in " + what + " (\"=\" symbol is not supported)", focus, true);
  return {};
}

}  // namespace

bool TryParseCalibrationTime(const std::string& text, double& value) {
  const std::string t = Trimmed(text);
  if (t.empty()) return false;
  const char* begin = t.data();
  const char* end = t.data() + t.size();
  if (*begin == '+') ++begin;  // from_chars takes no plus sign
  double v = 0;
  const auto [ptr, ec] = std::from_chars(begin, end, v);
  // The whole text must be used up: "12abc" and "1,5" stop early and fail. from_chars also accepts
  // "inf" and "nan", which the finite test turns away.
  if (ec != std::errc() || ptr != end || !std::isfinite(v)) return false;
  value = v;
  return true;
}

std::string FormatCalibrationTime(double time) {
  // Written as a negation so that NaN is caught too. For the rest, 3.14159 shows as "3.14" and
  // 0.001 as "0.00".
  if (!(time > 0)) return {};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", time);
  return buf;
}

TFieldCheckResult CheckDivTimeFields(const TDivTimeFieldValues& f) {
  if (f.TaxonA.empty()) return Fail("Please select a taxon from the list for Taxon A", cfTaxonA, false, true);
  if (f.TaxonB.empty()) return Fail("Please select a taxon from the list for Taxon B", cfTaxonB, false, true);
  // Compared only after both are known to be filled, so two empty boxes are reported as a missing
  // Taxon A.
  if (f.TaxonA == f.TaxonB) return Fail("Taxon B cannot be the same as Taxon A", cfTaxonB, false, true);
  if (Trimmed(f.Name).empty()) return Fail("Please provide a calibration name", cfCalibrationName);
  if (auto r = CheckCharacters(f.Name, "Calibration Name", cfCalibrationName); !r.Passed) return r;
  // The label is optional, so its characters are checked only when there are some.
  if (!f.MrcaLabel.empty()) {
    if (auto r = CheckCharacters(f.MrcaLabel, "MRCA Node Label", cfMrcaLabel); !r.Passed) return r;
  }
  // Presence is judged on the trimmed text, so a field of blanks counts as not given. One of the
  // two times is enough.
  const std::string minText = Trimmed(f.MinTime), maxText = Trimmed(f.MaxTime);
  if (minText.empty() && maxText.empty())
    return Fail("Please provide a valid integer or floating point value (greater than zero) for either the Min or "
                "Max Divergence Time",
                cfMinTime, true);
  double minTime = 0, maxTime = 0;
  // The negated pair rejects text that is no number as well as a number that is 0 or negative.
  if (!minText.empty() && !(TryParseCalibrationTime(f.MinTime, minTime) && minTime > 0))
    return Fail("Please provide a valid integer or floating point value (greater than zero) for Min Divergence Time",
                cfMinTime, true);
  if (!maxText.empty() && !(TryParseCalibrationTime(f.MaxTime, maxTime) && maxTime > 0))
    return Fail("If providing a Max Divergence Time value, it must be a valid integer or floating point value "
                "(greater than zero)",
                cfMaxTime, true);
  // Only compared when both were given, as a missing time is still 0 here. Min 5 with max 5
  // passes; min 10 with max 5 fails and puts the focus on the max field.
  if (!minText.empty() && !maxText.empty() && maxTime < minTime)
    return Fail("If providing Max and Min Divergence Time values, the Max Divergence Time must be greater than or "
                "equal to the Min Divergence Time",
                cfMaxTime, true);
  return {};
}

TFieldCheckResult CheckSampleTimeFields(const TSampleTimeFieldValues& f, int currentYear) {
  if (f.Taxon.empty()) return Fail("Please select a taxon from the list", cfSampleTaxon, false, true);
  if (Trimmed(f.Name).empty()) return Fail("Please provide a calibration name", cfSampleName);
  if (auto r = CheckCharacters(f.Name, "Calibration Name", cfSampleName); !r.Passed) return r;
  if (Trimmed(f.SampleTime).empty())
    return Fail("Please provide a valid integer or floating point value (greater than zero) for the Sample Time",
                cfSampleTime, true);
  double t = 0;
  // Both bounds are accepted and fractions count: with a current year of 2024, 2024 passes and
  // 2024.5 does not.
  if (!TryParseCalibrationTime(f.SampleTime, t) || t < kEarliestSampleYear || t > currentYear)
    return Fail("Please provide a valid integer or floating point value (1977 < y < " + std::to_string(currentYear) +
                    ") for Sample Time",
                cfSampleTime, true);
  return {};
}

int CurrentCalendarYear() {
  const std::time_t now = std::time(nullptr);
  // localtime_r writes into the caller's own buffer, so no other use of the shared localtime
  // result can change it.
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900, so 124 means 2024.
  return local.tm_year + 1900;
}

TCalibrationActionState CalibrationEditorActions(int mode, int count, bool hasSelection,
                                                 TCalibrationActionState current) {
  // Starting from the current state matters, as some cases set nothing: with calibrations but no
  // selection, Remove and CreateTimeTree stay as they were, and in mode 1 CreateTimeTree is never
  // changed.
  TCalibrationActionState s = current;
  if (count > 0) {
    s.Export = true;
    if (hasSelection) {
      s.Remove = true;
      if (mode == 0) s.CreateTimeTree = true;
    }
  } else {
    s.Export = false;
    s.Remove = false;
    if (mode == 0) s.CreateTimeTree = false;
  }
  return s;
}

bool CalibrationMarkersNeedFullRedraw(const std::vector<int>& boxNodes, const std::vector<int>& calibratedIds) {
  if (boxNodes.empty()) return false;
  // With fewer ids than distinct marked nodes at least one node must have lost its calibration, so
  // the search can be skipped.
  if (calibratedIds.size() < boxNodes.size()) return true;
  // Only a marked node that is missing counts. Nodes {3, 7} against ids {3, 9} need the full
  // redraw because of 7; against {3, 7, 9} they do not, although 9 is new.
  return std::any_of(boxNodes.begin(), boxNodes.end(), [&](int node) {
    return std::find(calibratedIds.begin(), calibratedIds.end(), node) == calibratedIds.end();
  });
}

std::string CalibrationImportWarning(const std::string& msg) {
  return "Failure to validate calibrations. " + msg.substr(0, std::min<std::size_t>(msg.size(), 200)) +
         " Invalid calibrations have been disabled";
}

std::string CalibrationEditorCaption(const std::string& name, const std::function<int(const std::string&)>& textWidth,
                                     int formWidth) {
  constexpr int kShortest = 10;
  std::string caption = "Calibration Editor - " + name;
  int length = static_cast<int>(caption.size());
  // The count starts at the length of the full caption and falls by one each round, while the
  // shortened text is made from the name alone. The prefix has 21 characters, so a 12-character
  // name starts at 33 and the first round asks for 32. The lower limit ends the loop even if the
  // text is still too wide.
  while (textWidth(caption) > formWidth - 40 && length > kShortest) {
    --length;
    caption = ShortenMiddle(name, length);
  }
  return caption;
}

TCalibrationTreeFitResult FitCalibrationTree(const TCalibrationTreeFit& f) {
  TCalibrationTreeFitResult r;
  // Also keeps the division below from dividing by zero.
  if (f.NoOfOTUs <= 0) return r;
  // A tree box that exceeds the panel in both directions is left alone; exceeding it in one still
  // leads to a fit.
  if (f.BoxHeight > f.PanelClientHeight && f.BoxWidth > f.PanelWidth) return r;
  r.Apply = true;
  // Client height 500, top margin 20, scale 30 and 50 OTUs give 450 / 50 + 1 = 10 pixels.
  const int e = (f.PanelClientHeight - f.TopMargin - f.ScaleHeight) / f.NoOfOTUs + 1;
  // The spacing changes only while the tree is lower than one pixel more per OTU would make it.
  // With those numbers the limit is 11 * 50 = 550: a tree height of 400 gives 380 and takes 10,
  // while 600 gives 580 and keeps its spacing. The width is set either way.
  if (f.TreeHeight - f.TopMargin < (e + 1) * f.NoOfOTUs) r.PixelsPerOTU = e;
  r.TreeWidth = f.PanelWidth - f.ScrollBarWidth - f.LeftMargin - f.MaxNameWidth - 15;
  return r;
}

}  // namespace orva
