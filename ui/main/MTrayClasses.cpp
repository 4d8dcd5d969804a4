/*
 * Maps a window's class name to its toolbar and picture index: browser windows are placed by their
 * mode, other classes through a fixed table, and a separate exact-case test tells which classes
 * belong to the data tray.
 */
#include "ui/main/MTrayClasses.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>

namespace orva {
namespace {

struct TEntry {
  const char* ClassName;
  TTrayToolbar Toolbar;
  int Index;
};

const TEntry kTable[] = {
    {"TEditorForm", ttPinups, 0},          {"TV_SeqDataExplorer", ttDataTray, 1},
    {"TDisplayMatrixDlg", ttPinups, 5},    {"TAlignEditMainForm", ttPinups, 7},
    {"TTraceEditForm", ttPinups, 8},       {"TV_DistDataExplorer", ttDataTray, 8},
    {"TTreeInputForm", ttDataTray, 9},     {"TTreeViewForm", ttPinups, 11},
    {"TCalibrationDlg", ttDataTray, 12},   {"TTimeTreeWizardForm", ttDataTray, 13},
    {"TAnalysisWizardForm", ttDataTray, 13},
};

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  // The size test comes first because std::equal reads as many characters from b as a has. The
  // casts matter since tolower is undefined for negative char values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

TTrayLookup LookupTrayPlace(std::string_view className, int browserMode, TTrayPlace& place) {
  if (SameIgnoringCase(className, kBrowserClassName)) {
    switch (browserMode) {
      case 2: place = {ttPinups, 1}; return tlFound;
      case 1: place = {ttPinups, 2}; return tlFound;
      case 0:
      case 4: place = {ttPinups, 6}; return tlFound;
      // Mode 3, for instance, ends here with place left as the caller passed it.
      default: return tlNoButton;
    }
  }
  // For example, "ttreeviewform" matches despite its case and gives ttPinups, 11.
  for (const TEntry& e : kTable)
    if (SameIgnoringCase(className, e.ClassName)) {
      place = {e.Toolbar, e.Index};
      return tlFound;
    }
  return tlUnknownClass;
}

bool IsDataTrayClass(std::string_view className) {
  for (const char* n : {"TV_SeqDataExplorer", "TTreeInputForm", "TCalibrationDlg", "TAnalysisWizardForm",
                        "TTimeTreeWizardForm", "TV_DistDataExplorer"})
    if (className == n) return true;
  return false;
}

}  // namespace orva
