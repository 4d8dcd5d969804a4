#pragma once
// The explorer's status-line text and its fitting arithmetic, from plain records, so that the
// rules are checked without a window.

#include <string>

namespace orva {

// What the status line reads of the window and its current tree box.
struct TTreeViewStatusInputs {
  bool RootSelection = false;
  bool IsTimeTree = false;         // the current box carries the timetree mark
  bool ShowDivergenceTimes = false;
  bool TimeTreeHasCalibrations = false;
  bool TimetreeValuesShown = false;  // a RelTime tree is shown
  bool HasMLAnalyzer = false;
  bool TimeTreeInUse = false;
  bool HasParsimInfo = false;
  bool BootstrapTabSelected = false;  // "Bootstrap tree" or "Bootstrap consensus tree"
  double LogLikelihood = 0;
  std::string ValueName, Value2Name;
  bool IsValue = false, IsValue2 = false;
  double Value = 0, Value2 = 0;
  int ValueDecimals = 0, Value2Decimals = 0;
  bool IsFreq = false;
  double Freq = 0, TotalFreq = 0;
  int FreqDecimals = 0;
  bool HasBranchLengths = false;
  double SBL = 0;
};

// Panel 0 of the status line.
std::string TreeViewStatusText(const TTreeViewStatusInputs& in);

// The window size that shows the tree: its height and width from the parts around the box.
struct TTreeViewFitInputs {
  int Top = 0, Left = 0;
  int CaptionHeight = 0;  // 0 when the caption panel is hidden
  int BoxHeight = 0, BoxWidth = 0;
  int FrameHeight = 0;  // window height minus client height
  int TopToolBarHeight = 0;
  int ClientWidth = 0, PictureWidth = 0;
  int WorkAreaHeight = 0, ScreenWidth = 0;
};
struct TTreeViewFit {
  int Width = 0, Height = 0;
};
TTreeViewFit FitWindowSize(const TTreeViewFitInputs& in);

// Pixels per taxon when the tree is fitted to the client area; 0 keeps the current spacing.
int FitTreeSpacing(int clientHeight, int topMargin, int scaleHeight, int noOfTaxa, int treeHeight);
// Pixels per taxon of an auto-fitted traditional tree.
int AutoFitSpacing(int boxClientHeight, int noOfTaxa);

// The branch-length decimals of a tree with this sum of branch lengths: 4 - trunc(log10(SBL / N)).
int BranchLengthDecimals(double sbl, int noOfTaxa);

}  // namespace orva
