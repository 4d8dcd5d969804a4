#pragma once
// The calibration editor's decisions that need no window: the checks of the fields of a
// divergence-time constraint and of a sample time, the conversion and display of a time field,
// the state of the editor's actions, when the tree must be redrawn whole, the import warning and
// the window caption.

#include <functional>
#include <string>
#include <vector>

namespace orva {

// The editor's fields a failed check puts the cursor on.
enum TCalibrationField {
  cfNone, cfTaxonA, cfTaxonB, cfCalibrationName, cfMrcaLabel, cfMinTime, cfMaxTime,
  cfSampleTaxon, cfSampleName, cfSampleTime
};

// The fields of a divergence-time constraint as shown: a taxon box without a selection is an
// empty taxon.
struct TDivTimeFieldValues {
  std::string TaxonA, TaxonB;
  std::string Name, MrcaLabel;
  std::string MinTime, MaxTime;
};

// The fields of a sample time as shown.
struct TSampleTimeFieldValues {
  std::string Taxon, Name, SampleTime;
};

// The first failed check: its message, the field that gets the focus, whether the field's text
// is selected, and whether both taxon boxes are enabled first.
struct TFieldCheckResult {
  bool Passed = true;
  std::string Message;
  TCalibrationField Focus = cfNone;
  bool SelectText = false;
  bool EnableTaxonBoxes = false;
};

// The earliest sample time accepted.
inline constexpr int kEarliestSampleYear = 1977;

TFieldCheckResult CheckDivTimeFields(const TDivTimeFieldValues& fields);
// A sample time lies from 1977 to CurrentYear, both included.
TFieldCheckResult CheckSampleTimeFields(const TSampleTimeFieldValues& fields, int currentYear);
// The calendar year of the local clock.
int CurrentCalendarYear();

// A time field's text as a number ('.' as the separator whatever the locale; spaces around the
// number allowed, nothing else). False leaves Value alone.
bool TryParseCalibrationTime(const std::string& text, double& value);
// How a stored time is shown: two decimals when above 0, else empty. Showing never changes the
// stored value.
std::string FormatCalibrationTime(double time);

// The editor's three set-dependent actions.
struct TCalibrationActionState {
  bool Export = false;
  bool CreateTimeTree = false;
  bool Remove = false;
  bool operator==(const TCalibrationActionState&) const = default;
};
// Mode 0 (timetree creation) or 1 (editing): the actions after an update from Current, with
// Count calibrations and a selection in the current list or not.
TCalibrationActionState CalibrationEditorActions(int mode, int count, bool hasSelection,
                                                 TCalibrationActionState current);

// True when the tree box's marked nodes are not all among the calibrated ids any more, so the
// whole box must be redrawn rather than only its calibration markers.
bool CalibrationMarkersNeedFullRedraw(const std::vector<int>& boxNodes, const std::vector<int>& calibratedIds);

// The warning of an import whose set failed its validation; Msg is cut to 200 characters.
std::string CalibrationImportWarning(const std::string& msg);

// The editor's caption for a file: "Calibration Editor - " + Name, or Name shortened in the
// middle (never below 10 characters) while TextWidth of the caption exceeds FormWidth - 40.
std::string CalibrationEditorCaption(const std::string& name, const std::function<int(const std::string&)>& textWidth,
                                     int formWidth);

// Auto-sizing the tree in the editor's tree panel.
struct TCalibrationTreeFit {
  int PanelWidth = 0, PanelClientHeight = 0;
  int BoxWidth = 0, BoxHeight = 0;
  int NoOfOTUs = 0;
  int TopMargin = 0, ScaleHeight = 0, TreeHeight = 0, LeftMargin = 0;
  int MaxNameWidth = 0, ScrollBarWidth = 0;
};
struct TCalibrationTreeFitResult {
  bool Apply = false;        // false: nothing to do
  int PixelsPerOTU = -1;     // -1: unchanged
  int TreeWidth = 0;
};
TCalibrationTreeFitResult FitCalibrationTree(const TCalibrationTreeFit& fit);

}  // namespace orva
