/*
 * Composes status text and works out window size, spacing and decimals purely from the values
 * passed in; nothing is kept between calls. The text comes from the first case that matches: root
 * selection, timetree, bootstrap tab without an ML analyzer, then an ordinary tree whose parts are
 * joined by semicolons. The spacing and decimals functions answer a taxon count of zero or less
 * before they divide by it.
 */
#include "ui/treeexplorer/MTreeViewStatus.h"

#include <algorithm>
#include <cmath>

#include "core/MNumberFormat.h"

namespace orva {

namespace {

std::string StatusNumber(double value, int decimals) { return FloatToStrFixed(value, 18, decimals); }

void AppendPart(std::string& text, const std::string& part) {
  if (!text.empty()) text += "; ";
  text += part;
}

}  // namespace

std::string TreeViewStatusText(const TTreeViewStatusInputs& in) {
  if (in.RootSelection) return "Displaying Tree to Root";
  if (in.IsTimeTree) {
    std::string text = "Timetree";
    if (in.ShowDivergenceTimes) text += in.TimeTreeHasCalibrations ? " (Exact Times) " : " (Relative Times) ";
    if (in.TimetreeValuesShown) {
      if (in.IsValue) text += "; " + in.ValueName + " = " + StatusNumber(in.Value, in.ValueDecimals);
      if (in.IsValue2) text += "; " + in.Value2Name + " = " + StatusNumber(in.Value2, in.Value2Decimals);
    } else if (in.HasMLAnalyzer && in.IsValue2) {
      text += "; " + in.Value2Name + " = " + StatusNumber(in.Value2, in.ValueDecimals);
    }
    return text;
  }
  // The bootstrap tabs describe no single tree, unless a likelihood is known.
  if (in.BootstrapTabSelected && !in.HasMLAnalyzer) return "";
  std::string text;
  if (in.HasMLAnalyzer && in.TimeTreeInUse) {
    text = "Original Tree (LogL = " + StatusNumber(in.LogLikelihood, in.ValueDecimals) + ")";
  } else if (in.HasMLAnalyzer) {
    if (in.IsValue) text = in.ValueName + " = " + StatusNumber(in.Value, in.ValueDecimals);
  } else {
    if (in.IsValue) AppendPart(text, in.ValueName + " = " + StatusNumber(in.Value, in.ValueDecimals));
    if (in.IsValue2) AppendPart(text, in.Value2Name + " = " + StatusNumber(in.Value2, in.Value2Decimals));
  }
  if (in.IsFreq) {
    std::string freq = "Freq = " + StatusNumber(in.Freq, in.FreqDecimals);
    // The total follows only a frequency shown without decimals, as in "Freq = 95/ 100"; a
    // frequency with decimals stands alone.
    if (in.FreqDecimals == 0) freq += "/ " + StatusNumber(in.TotalFreq, 0);
    AppendPart(text, freq);
  }
  if (in.HasBranchLengths && !in.HasParsimInfo && !in.HasMLAnalyzer) AppendPart(text, "SBL = " + StatusNumber(in.SBL, 8));
  return text;
}

TTreeViewFit FitWindowSize(const TTreeViewFitInputs& in) {
  TTreeViewFit fit;
  fit.Height = in.CaptionHeight + in.BoxHeight + in.FrameHeight + in.TopToolBarHeight + 20;
  if (in.Top + fit.Height >= in.WorkAreaHeight - 30) fit.Height = in.WorkAreaHeight - 30;
  // The minimum comes after the cap and so wins: a work area of 700 caps the height at 670, yet
  // 700 is returned.
  fit.Height = std::max(fit.Height, 700);
  fit.Width = in.ClientWidth + in.PictureWidth - in.BoxWidth + 20;
  if (in.Left + fit.Width >= in.ScreenWidth - 60) fit.Width = in.ScreenWidth - in.Left - 60;
  fit.Width = std::max(fit.Width, 600);
  return fit;
}

int FitTreeSpacing(int clientHeight, int topMargin, int scaleHeight, int noOfTaxa, int treeHeight) {
  if (noOfTaxa <= 0) return 0;
  int candidate = (clientHeight - topMargin - scaleHeight) / noOfTaxa;
  // One pixel is added to the truncated quotient: (600 - 20 - 30) / 50 = 11 gives 12. A negative
  // quotient becomes 1.
  candidate = candidate < 0 ? 1 : candidate + 1;
  // The product is taken in 64 bits so that many taxa cannot overflow it. With candidate 12, 50
  // taxa and top margin 20, 650 exceeds 4 * 160 - 20 = 620 and 12 is returned; a tree height of
  // 200 gives 780 and so 0.
  if (static_cast<long long>(candidate + 1) * noOfTaxa > 4LL * treeHeight - topMargin) return candidate;
  return 0;
}

int AutoFitSpacing(int boxClientHeight, int noOfTaxa) {
  if (noOfTaxa <= 0) return 1;
  return std::max(1, (boxClientHeight - 10) / noOfTaxa);
}

int BranchLengthDecimals(double sbl, int noOfTaxa) {
  // The negated comparison also catches NaN, which would pass a test for sbl <= 0.
  if (noOfTaxa <= 0 || !(sbl > 0)) return 4;
  // A mean length of 0.25 / 50 = 0.005 has log10 of about -2.3, truncated to -2, which gives 6
  // decimals.
  const double t = std::trunc(std::log10(sbl / noOfTaxa));
  return 4 - static_cast<int>(t);
}

}  // namespace orva
