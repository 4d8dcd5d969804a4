#pragma once
// The tree explorer's formatting pages without a window: the page table, the preset scripts built
// from a tree box's values, and the replies read back into the changes they ask for. The window
// copies its box into these values, hands the script to the options dialog and applies the
// changes a reply gives (ui/treeexplorer/TTreeViewFormFormat.cpp).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/IHtmlOptionsDialog.h"
#include "core/MEnumNames.h"
#include "core/OrvaConsts.h"
#include "tree/TNode.h"
#include "ui/treedraw/MTreeDrawStyles.h"

namespace orva {

class TNodeAttrib;

enum TFormatPage { fpTree, fpBranches, fpLabels, fpScale, fpCutoff, fpSubtree };

struct TFormatPageInfo {
  const char* File;
  const char* Caption;
  int Width, Height, HelpContext;
  const char* Request;
};
const TFormatPageInfo& FormatPageInfo(TFormatPage page);
THtmlOptionsPage MakeFormatPage(TFormatPage page, std::string script);

// ---- the statement forms of the preset scripts (each ends in CR LF) ----
namespace preset {
std::string IntField(const std::string& id, int value);
// The text as a JSON string literal: quotes, backslashes and '<' cannot leave the string.
std::string TextField(const std::string& id, const std::string& text);
std::string SelectInt(const std::string& id, int value);
std::string SelectText(const std::string& id, const std::string& text);
// The "ischecked" attribute ("True"/"False", or "true"/"false" with LowerCase), then the property.
std::string CheckBox(const std::string& id, bool checked, bool lowerCase = false);
std::string Spinner(const std::string& id, int min, int max, int step, int value);
std::string SpinnerReal(const std::string& id, double min, double max, double step, double value);
std::string Disabled(const std::string& id);
std::string SpinnerDisabled(const std::string& id);
std::string FontField(const std::string& id, const TFontSpec& font, const std::vector<std::string>& families);
// A real as the spinners take it: two decimals, more only where two would change the value.
std::string SpinnerNumber(double value);
}  // namespace preset

// ---- reading reply values ----
// Each raises EOrvaError naming the value and its position when the text is not of its kind.
int ReplyInt(const std::vector<std::string>& values, std::size_t pos);
double ReplyReal(const std::vector<std::string>& values, std::size_t pos);
// "true"/"false" in any letter case.
bool ReplyBool(const std::vector<std::string>& values, std::size_t pos);
std::string ReplyText(const std::vector<std::string>& values, std::size_t pos);
// Raises with the first value when it carries "RENDER_PROCESS_ERROR".
void CheckRenderError(const std::vector<std::string>& values);

// ---- fonts ----
TFontSpec FontSpecOf(const TFont& font);
// Font with the name, size, colour and style of Spec.
TFont TreeFontOf(const TFontSpec& spec, const TFont& font);
// Two fonts the same in name, size, colour and style.
bool SameFontLook(const TFont& a, const TFont& b);

// ---- tree page ----
// F = 10^(2 - floor(log10 L)): the page shows the pixels of a branch of length F (three digits).
double LengthFactorF(double lengthToPixel);
struct TTreePageState {
  TTreeStyle Style = tsTraditional;
  int PixelsPerOTU = 0;
  double LengthToPixel = 0;
  bool BranchLengthsUsable = false;  // the tree has branch lengths and is not drawn as topology only
  int TreeWidth = 0;
  bool HorzTaxonName = false;
  int StartAngle = 0, Radius = 0, CenterMargin = 20;
};
struct TTreePageChanges {
  std::optional<int> PixelsPerOTU, TreeWidth, StartAngle, Radius, CenterMargin;
  std::optional<bool> HorzTaxonName;
  std::optional<double> LengthToPixel;
};
std::string TreePageScript(const TTreePageState& s);
TTreePageChanges ReadTreePageReply(const TTreePageState& s, const std::vector<std::string>& values);

// ---- branches page ----
struct TBranchPageState {
  bool HasStats = false, HasTimes = false, HasBranchLengths = false;  // the last only for traditional trees
  bool BootstrapBox = false;  // the box is the bootstrap consensus box
  int LineWidth = 1;
  bool ShowStats = false;
  int StatsPosition = 0, StatsX = 0, StatsY = 0, PixelsPerOTU = 0, StatsCutoff = 0;
  bool ShowBLen = false;
  int BLenPosition = 0, BLenDecimals = 0;
  double BLenCutoff = 0, MinBranchLength = 0, MaxBranchLength = 0;
  bool ShowTimes = false;
  int TimesPosition = 0, TimesDecimals = 0, TimesX = 0, TimesY = 0;
  TFontSpec StatsFont, BLensFont, TimesFont;
};
struct TBranchPageChanges {
  int LineWidth = 1;
  std::optional<bool> ShowStats, ShowBLen, ShowTimes;
  std::optional<int> StatsPosition, StatsX, StatsY, StatsCutoff, BLenPosition, BLenDecimals;
  std::optional<int> TimesPosition, TimesDecimals, TimesX, TimesY;
  std::optional<double> BLenCutoff;
  // CSS texts of the fonts whose group is enabled.
  std::optional<std::string> StatsFontCss, BLensFontCss, TimesFontCss;
};
std::string BranchPageScript(const TBranchPageState& s, const std::vector<std::string>& families);
TBranchPageChanges ReadBranchPageReply(const TBranchPageState& s, const std::vector<std::string>& values);

// ---- labels page ----
struct TLabelPageState {
  bool ShowNames = false, ShowMarkers = false;
  TFontSpec Font;
  std::vector<std::string> TaxonNames;
  std::vector<TNodeMarker> Markers;  // one per taxon
};
struct TLabelPageChanges {
  bool ShowNames = false, ShowMarkers = false;
  std::string FontCss, ColorText;
  // The markers of taxa 1 .. Markers.size(), in taxon order.
  std::vector<TNodeMarker> Markers;
};
std::string LabelPageScript(const TLabelPageState& s, const std::vector<std::string>& families);
// Markers start from Current (taxon order); each reply line replaces shape and colour.
TLabelPageChanges ReadLabelPageReply(const std::vector<TNodeMarker>& current, const std::vector<std::string>& values);
// One line "name=..., shape=..., color=..." of the marker table; shape and colour are the last
// pairs of their names, so a name holding ", shape=" cannot change them.
void ParseMarkerLine(std::string_view line, TNodeMarker& marker);

// ---- scale page ----
struct TScalePageState {
  bool HasScale = false;      // the box has a branch-length scale
  bool TimeCapable = false;   // a timetree box, or the timescale action is enabled
  bool HasTimeScale = false;
  bool ErrorBarsAvailable = false;  // the error-bar action is enabled and visible
  TTreeStyle Style = tsTraditional;
  int ScaleWidth = 1;
  bool ShowScale = false;
  std::string DistanceCaption, ScaleText;
  double TickInterval = 0;
  bool ShowTimeScale = false;
  std::string TimeCaption, TimeText;
  double MinorTick = 0;
  double MaxTreeDepth = 0;
  bool ShowHeightErrBar = false;
  TFontSpec Font;
};
struct TScaleSpinner {
  double D = 0, D0 = 0, S = 1, T = 0, T0 = 0;
};
TScaleSpinner ScaleSpinnerOf(const TScalePageState& s);
struct TScalePageChanges {
  int ScaleWidth = 1;
  bool ShowScale = false, ShowTimeScale = false, ShowHeightErrBar = false;
  std::string DistanceCaption, ScaleText, TimeCaption, TimeText, FontCss;
  double TickInterval = 0, MinorTick = 0;
};
std::string ScalePageScript(const TScalePageState& s, const std::vector<std::string>& families);
TScalePageChanges ReadScalePageReply(const std::vector<std::string>& values);

// ---- cut-off page ----
struct TCutoffPageState {
  int CondenseValue = 0, ConsensusValue = 0;
  bool CondensedEnabled = false, ConsensusEnabled = false;
};
std::string CutoffPageScript(const TCutoffPageState& s);

// ---- subtree page ----
struct TSubtreePageState {
  bool AlignCaption = false;
  int PixelsPerGroupMember = 0;
  std::string PreviewUrl;  // a file URL of the preview picture; empty for none
};
std::string SubtreePageScript(const TNodeAttrib& entry, const TSubtreePageState& s,
                              const std::vector<std::string>& families);
struct TSubtreePageChanges {
  bool AlignCaption = false;
  int PixelsPerGroupMember = 0;
  std::string ImageBase64;
  bool ClearImage = false, ExportImage = false;
};
// Positions 0-24 and 29 into Entry (a font text that does not read leaves that font); the values
// for the box and the picture steps into the changes.
TSubtreePageChanges ReadSubtreePageReply(const std::vector<std::string>& values, TNodeAttrib& entry);

}  // namespace orva
