#pragma once
// The drawing control behind every tree view: one rooted binary tree as one contiguous array of
// node records, every display setting, the attribute lists, the focus and the commands on the
// tree (re-rooting, ordering, compressing). Layout and painting are completed by the drawing.

#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include <QPoint>
#include <QRect>

#include "core/OrvaConsts.h"
#include "tree/MTreeDrawIndex.h"
#include "tree/TNode.h"
#include "ui/treedraw/MTreeDrawStyles.h"
#include "ui/treedraw/TAbstractTreeRenderer.h"
#include "ui/treedraw/TCanvas.h"
#include "ui/treedraw/TEmfScrollbox.h"
#include "ui/treedraw/MTreeHitIndex.h"
#include "ui/treedraw/MTreeLabelText.h"
#include "ui/treedraw/TNodeAttribList.h"

class QLineEdit;
class QPainter;
class QPointF;
class QPrinter;
class QTimer;

namespace orva {

class TBranchInfo;
class TNodeInfo;
class TSimpleTreeNode;
class TTreeData;
using TSimpleTreeNodeArray = std::vector<std::unique_ptr<TSimpleTreeNode>>;

// How a picture is printed: its size in printer dots, the printable page, the further page columns
// and rows of printing on pages, and the picture's rectangle when it is printed on one page.
struct TPrintPlan {
  int Width = 0, Height = 0, PageWidth = 0, PageHeight = 0, Columns = 0, Rows = 0;
  QRect OnePage;
  int PageCount() const { return (Columns + 1) * (Rows + 1); }
};

class TTreeCustomControl : public TEmfScrollbox {
  Q_OBJECT
 public:
  explicit TTreeCustomControl(QWidget* parent = nullptr);
  ~TTreeCustomControl() override;

  // ---- tree ----
  int NoOfOTUs() const { return FNoOfOTUs; }
  int GetNoOfNodes() const { return FNoOfOTUs > 0 ? 2 * FNoOfOTUs - 1 : 0; }
  // Node Index (1..NoOfNodes), or null.
  TNode* Node(int index) const;
  TNode* Root() const { return FRoot; }
  bool TreeLoaded() const { return FTreeLoaded; }
  bool IsRooted() const { return FIsRooted; }
  void SetIsRooted(bool value) { FIsRooted = value; }
  bool IsTimeTree() const { return FIsTimeTree; }
  void SetIsTimeTree(bool value) { FIsTimeTree = value; }
  bool KeepRoot() const { return FKeepRoot; }
  double SBL() const { return FSBL; }
  double MaxDepth() const { return FMaxDepth; }
  bool DrawTopologyOnly() const { return FDrawTopologyOnly; }
  void SetMeanHeights(bool value) { FMeanHeights = value; }
  bool MeanHeights() const { return FMeanHeights; }
  void SetHasSamplingTimes(bool value) { FHasSamplingTimes = value; }
  bool HasSamplingTimes() const { return FHasSamplingTimes; }

  // ---- tree kind ----
  virtual bool GetisBranchLength() const { return FSBL > 1e-14; }
  virtual bool GetisSE() const { return FIsSE; }
  virtual bool GetisStats() const { return FIsStats; }
  virtual bool GetisTimes() const { return FIsTimes; }
  bool isBranchLength() const { return GetisBranchLength(); }
  bool isSE() const { return GetisSE(); }
  bool isStats() const { return GetisStats(); }
  bool isTimes() const { return GetisTimes(); }

  // ---- topology-only state and widths ----
  bool GetIsCondensed() const { return FIsCondensed; }
  void SetIsCondensed(bool value);
  bool ShowTopologyOnly() const { return FIsCondensed || FShowTopologyOnly; }
  virtual void SetShowTopologyOnly(bool value);
  int TreeWidth() const { return FDrawTopologyOnly ? FTopologyWidth : FBLenWidth; }
  // While on, every rebuild and every resize scales the tree to the window: circle and radiation
  // trees whole with their names, the other styles across the window's width. A size the user
  // sets turns it off.
  bool FitToView() const { return FFitToView; }
  void SetFitToView(bool value) { FFitToView = value; }
  void SetTreeWidth(int value);
  int TopologyWidth() const { return FTopologyWidth; }
  int BLenWidth() const { return FBLenWidth; }
  double PixelsPerUnit() const { return FPixelsPerUnit; }
  void SetPixelsPerUnit(double value);
  int PixelsPerOTU() const { return FPixelsPerOTU; }
  void SetPixelsPerOTU(int value);
  int PixelsPerGroupMember() const { return FPixelsPerGroupMember; }
  void SetPixelsPerGroupMember(int value);
  TTreeStyle TreeStyle() const { return FTreeStyle; }
  void SetTreeStyle(TTreeStyle value);
  TBranchStyle BranchStyle() const { return FBranchStyle; }
  void SetBranchStyle(TBranchStyle value) { FBranchStyle = value; }
  int CenterMargin() const { return FCenterMargin; }
  void SetCenterMargin(int value) {
    if (value >= 20 && value <= 80) FCenterMargin = value;
  }
  bool ShowBLen() const { return FTreeStyle == tsRadiation || FTreeStyle == tsCircle ? false : FShowBLen; }
  void SetShowBLen(bool value) {
    if (value != ShowBLen()) FShowBLen = value;
  }
  bool ShowCharState() const { return FTreeStyle == tsTraditional && FBranchStyle == bsRectangular && FShowCharState; }
  void SetShowCharState(bool value) { FShowCharState = value; }
  bool ShowOTUName() const { return FDefaultAttrib->ShowTaxonName; }
  void SetShowOTUName(bool value);
  bool ShowSpeciesName() const { return FDefaultAttrib->ShowSpeciesName; }
  void SetShowSpeciesName(bool value);
  bool ShowOTUMarker() const { return FDefaultAttrib->ShowTaxonMarker; }
  virtual void SetShowOTUMarker(bool value);
  const TFont& OTU_Font() const { return FOTUFont; }
  void SetOTU_Font(const TFont& font);

  // Plain published fields.
  bool NamesAreChanged = false;
  bool IsGeneDups = false, HasGeneDups = false, HasSpeciations = false;
  bool ShowGeneDupMarkers = false, ShowSpeciationMarkers = false;
  TFont StatsFont, BLensFont, TimesFont, ScaleFont, CharStateFont;
  TPen BranchPen, ScalePen, EdgePen, MarkerPen;
  TBrush FillBrush, OpenBrush;
  bool ForceLinearized = false;
  int Radius = 300;
  int StartAngle = 0;
  bool AutoSize = true;
  bool FillSubtreeDelta = true;
  TBranchInfoPosition StatsPosition = bipAutomatic, TimesPosition = bipAutomatic, BLenPosition = bipAutomatic;
  int BLenDecimals = 0;
  bool ShowSelection = true, ShowStats = true;
  bool ShowDataCoverage = false, ShowDivergenceTimes = false, ShowNodeIds = false;
  bool ShowScale = true, ShowTimeScale = true, ShowSamplingTimeScale = false;
  bool ShowHeightErrBar = false, ShowRoot = true;
  bool HorzTaxonName = false, AlignCaption = false;
  bool EditNameEnabled = false, ShowMappedTreeNames = false;
  std::function<void(TTreeCustomControl*)> OnChange, OnPaint, OnSearch, OnTreeResize, OnNameClick;
  std::function<void(int)> OnProgress, OnDrawingPhase;
  std::function<void()> OnRebuildStart, OnRebuildEnd;
  // Node heights of a timetree from a tree with branch lengths (rewrites the lengths).
  std::function<double(TTreeData&)> FNodeHeightFunc;
  std::function<double(int)> FIntervalLowFunc, FIntervalHighFunc;
  std::function<void(int, double&, double&)> FHeightErrBarFunc;

  int NumCalibrations() const { return static_cast<int>(FCalibratedNodes.size()); }
  int NumGeneDups() const;
  int NumSpeciations() const;
  bool HasCalibrations() const { return NumCalibrations() > 0; }

  // ---- label settings ----
  int StatsCutoff() const { return FStatsCutoff; }
  void SetStatsCutoff(int value) {
    if (value >= 0 && value <= 100) FStatsCutoff = value;
  }
  double BLenCutoff() const { return FBLenCutoff; }
  void SetBLenCutoff(double value) {
    if (value >= 0 && value <= FMaxDepth) FBLenCutoff = value;
  }
  QPoint StatsMargin() const { return FStatsMargin; }
  void SetStatsMargin(QPoint p) { FStatsMargin = p; }
  QPoint TimesMargin() const { return FTimesMargin; }
  void SetTimesMargin(QPoint p) { FTimesMargin = p; }
  double TimeFactor() const { return FTimeFactor; }
  double ScaleLength() const { return FScaleLength; }
  double TimeTick() const { return FTimeTick; }
  const std::string& ScaleCaption() const { return FScaleCaption; }
  const std::string& TimeScaleCaption() const { return FTimeScaleCaption; }

  // ---- node access ----
  bool GetChildIndexes(int index, int& des1Index, int& des2Index) const;
  void GetNodeMarker(int index, TNodeMarker& marker) const;
  void SetNodeMarker(int index, const TNodeMarker& marker);
  std::string GetNodeName(int index) const;
  std::string GetDescendantPairLabel(int index) const;
  int FindOTUIndex(const std::string& name) const;
  void SetOutgroup(int index, bool value);
  bool IsOutgroup(int index) const;
  bool HasOutgroup() const;
  int GetLeftMargin() const { return FLeftMargin; }
  int GetTopMargin() const { return FTopMargin; }
  int GetTreeHeight() const { return FRoot ? FRoot->VertExtent / 4 : 0; }
  void GetSimpleNodes(TSimpleTreeNodeArray& nodes) const;
  double GetFocusedTime() const;
  void SetFocusedNodeTime(double time);
  double GetFocusedIntervalLow() const;
  double GetFocusedIntervalHigh() const;
  virtual void AssignTreeAttrib(TTreeCustomControl& source);
  virtual void GetTreeData(TTreeData& tree);

  // ---- focus ----
  int FocusedIndex() const { return FFocusedIndex; }
  bool NodeFocused() const { return FNodeFocused; }
  bool BranchFocused() const { return FBranchFocused; }
  QPoint FocusPoint() const { return FFocusPoint; }
  void SetFocusPoint(QPoint p) { FFocusPoint = p; }
  void FocusOnNode(int index);
  void FocusOnBranch(int index);
  void FocusOnRoot();
  void ClearFocus();
  bool IsRootFocused() const { return FRoot && FRoot->Index == FFocusedIndex; }
  TNodeInfo& NodeInfo() const { return *FNodeInfo; }
  TBranchInfo& BranchInfo() const { return *FBranchInfo; }

  // ---- pointing: hit tests at client points, names, the in-place editor ----
  // Each takes a client point (the scroll position is added); True when it focused something.
  bool FocusNodeAt(int x, int y);
  bool FocusBranchAt(int x, int y);
  bool FocusNameAt(int x, int y);
  bool FocusOnPoint(QPoint point);
  // The first item hit on circles of growing radius around the point.
  bool FocusNearPoint(QPoint point, int maxRadius);
  void FocusOnName(int index);
  int FocusedNameIndex() const { return FFocusedNameIndex; }
  bool IsFocusedGeneDuplication() const;
  bool IsFocusedSpeciation() const;
  void ShowNameEditor();
  void NameEditKeyDown(int key, Qt::KeyboardModifiers modifiers);
  // The foot of the perpendicular from P onto the line through A and B (A when they coincide).
  static QPointF PerpendicularFoot(const QPointF& p, const QPointF& a, const QPointF& b);
  // Mouse events as the explorer's pointer tools receive them: button, modifiers, client point.
  std::function<void(TTreeCustomControl*, Qt::MouseButton, Qt::KeyboardModifiers, int, int)> OnMouseDown, OnMouseUp;
  // The explorer's pointer tool (1 = compress mode); the control only keeps it.
  int CursorMode() const { return FCursorMode; }
  void SetCursorMode(int value) { FCursorMode = value; }

  // ---- taxon search and event stepping ----
  void FindTaxonName(const std::string& text, bool contains, bool highlight, bool newSearch);
  // The most recent common ancestor of the listed taxa (the taxon itself for one); 0 for none.
  int NodeSpanningOTUs(const std::vector<int>& otus) const;
  int LastFoundIndex() const { return FLastFoundIndex; }
  int SearchResultNode() const { return FSearchResultNode; }
  bool FocusOnNextEventNode(bool isGeneDuplication, bool backward, int& ordinal, int& index);
  int CountEventsUpToFocus(bool isGeneDuplication) const;
  int GetMaxNameWidth() const;
  int GetAncestorIndex(int index) const;

  // ---- re-rooting and ordering ----
  virtual void SwapBranches();
  virtual void FlipCluster();
  virtual void MakeRootOnBranch(TNode* node, bool useHeights);
  virtual void MakeRootOnFocusedBranch();
  virtual void MakeRootOnMidPoint();
  virtual void MakeRootByOutgroup(bool checkSides);
  bool CanReroot() const;
  int FindMidpointNode() const;
  int GetOutgroupRootIndex();
  bool IsInSecondRootSubtree(int index) const;
  void MirrorWhenOutgroupFirst();

  // ---- commands and lookups ----
  void CompressSubtree(int index);
  void HideSubtree(TNode* node);
  void ExpandSubtree(int index);
  void UnhideSubtree(TNode* node);
  void SetOTUHighlight(int index, bool on, TColor color);
  void SetHighlightFlag(int index, bool on);
  // The colour of highlighted taxa whose own highlight colour is white.
  void SetHighlightColor(TColor color) { FHighlightColor = color; }
  TColor HighlightColor() const { return FHighlightColor; }
  void SetScaleCaption(const std::string& text);
  void SetTimeScaleCaption(const std::string& text);
  bool HasBranchLengthScale() const;
  bool HasTimeScale() const;
  int GetScaleHeight() const;
  void ClearCalibrations();
  void ArrangeInInputOrder();
  void ArrangeBalanced();
  bool IsOutgroupInFirstSubtree() const;
  void SetDistanceMatrix(std::unique_ptr<std::vector<double>> matrix);
  bool HasDistanceMatrix() const { return FDistanceMatrix != nullptr; }
  const std::vector<double>* DistanceMatrix() const { return FDistanceMatrix.get(); }
  void ApplyAttributesAndRefresh();
  int IndexOfOTUName(const std::string& text) const;
  int CommonAncestorOf(int i, int j) const;
  int CommonAncestorOfNames(const std::string& name1, const std::string& name2) const;
  int TopmostNodeOf(const std::vector<int>& list) const;
  std::vector<std::string> DumpNodes() const;

  // ---- set-up ----
  virtual void AllocateNodes();
  virtual void ClearTree();
  void Clear();
  virtual void SetupTree();
  void ComputeNodeHeights();
  void ComputeMeanHeights();
  void ComputeHeightsByFunc();
  void ComputeMaxHeights();
  void AssignNodeAttributes();
  void SetUseSubtreeAttrib(bool value);
  void SetUseGroupAttrib(bool value);
  bool UseSubtreeAttrib() const { return FUseSubtreeAttrib; }
  bool UseGroupAttrib() const { return FUseGroupAttrib; }
  void ComputeGroupIndexes();
  double GetMaxTreeDepth() const;
  double GetMinBranchLength() const;
  double GetMaxBranchLength() const;
  void SetCalibratedNodes(const std::vector<int>& nodes) { FCalibratedNodes = nodes; }
  const std::vector<int>& CalibratedNodes() const { return FCalibratedNodes; }
  void DeleteSubtreeAttribs();
  int GetDepthDecimals() const;
  void SetDefaultStatsMargin();
  void ComputeVertExtents(TNode* node);
  virtual void ComputeStatsPercent();
  void SetTimeFactor(double value);
  void ComputeDefaultScale();

  // ---- layout ----
  void ComputeLayout();
  void ComputePictureSize();
  // The positions and the picture size alone (no drawing).
  void BuildLayout();
  virtual void RefreshTree();
  // One change made of several rebuilds (of any boxes, in the main thread). Rebuilds never pause,
  // and the end of their phase is reported once after the last of quick rebuilds in a row.
  class TRebuildBatch {
   public:
    TRebuildBatch();
    ~TRebuildBatch();
    TRebuildBatch(const TRebuildBatch&) = delete;
    TRebuildBatch& operator=(const TRebuildBatch&) = delete;
  };
  int PictureWidth() const { return FPictureWidth; }
  int PictureHeight() const { return FPictureHeight; }
  double LayoutScale() const { return FLayoutScale; }
  int Levels() const { return FLevels; }
  QPoint RadialOrigin() const { return FRadialOrigin; }

  // ---- labels and lookups ----
  TNodeAttrib* AttribOf(const TNode* node) const;
  // The marker of a taxon or compressed node when its entry shows markers.
  bool MarkerOf(const TNode* node, TNodeMarker& marker) const;
  int BranchPenWidth(const TNode* node) const;
  int LabelBranchPenWidth(const TNode* node) const;
  std::string GetSubtreeCaption(int index) const;
  std::string GetGroupCaption(int index) const;
  // Where the name label of a taxon or compressed subtree starts (left and top; right and bottom 0).
  void GetOTUNamePosition(int index, QRect& rect) const;
  void GetNamePosition(int index, QRect& rect) const;
  void SetInternalNodeName(int index, const std::string& text);
  bool HasNameFocus() const { return FFocusedNameIndex > 0; }
  void SetLatestTime(double value);
  static int TextWidthIn(const std::string& text, const TFont& font) { return TextWidth(font, text); }
  static int TextHeightIn(const std::string&, const TFont& font) { return TextHeight(font); }

  // ---- drawing ----
  virtual void PaintTree();
  // Outside painting it asks for a repaint; painting draws the focus mark through it.
  virtual void DrawFocus();
  void DrawTree();
  // The whole tree on another painter at scroll position (0, 0); the caller sets FExporting.
  void DrawTreeOn(QPainter& painter);
  void DrawBlankPicture();
  void SetDrawingTarget(int target);
  int DrawingTarget() const { return FDrawingTarget; }
  TPixelFormat ChoosePixelFormat(const QRect& rect) const { return SafePixelFormat(rect); }
  TCanvas& Canvas() { return FCanvas; }
  void SetExporting(bool value) { FExporting = value; }
  bool AvoidNameOverlap() const { return FAvoidNameOverlap; }
  void SetAvoidNameOverlap(bool value) { FAvoidNameOverlap = value; }
  void SetShowCalibrationMarkers(bool value) { FShowCalibrationMarkers = value; }
  void SetScaleUnitCaption(const std::string& text) { FScaleUnitCaption = text; }
  void SetTimeUnitCaption(const std::string& text) { FTimeUnitCaption = text; }
  const std::string& TimeUnitCaption() const { return FTimeUnitCaption; }
  void SetScaleLengthKept(double value) { FScaleLengthKept = value; }
  void SetMaxStats(double value) { FMaxStats = value; }
  bool HasPicture() const override { return FTreeLoaded || TEmfScrollbox::HasPicture(); }

  // ---- the picture outside the window: clipboard, printer, image files ----
  // The selected text of the focused name editor, else the whole picture.
  void CopyToClipboard();
  // The whole picture at printer resolution over as many pages as needed; returns the page count.
  int PrintOnPages(QPrinter& printer);
  // The whole picture shrunk to fit one page (never enlarged), centred.
  void PrintOnOnePage(QPrinter& printer);
  // True when the file was written whole; a failure leaves an existing file as it was.
  bool SaveAsPNG(const std::string& fileName);
  bool SaveAsTIFF(const std::string& fileName);
  bool SaveAsBMP(const std::string& fileName);
  bool SaveAsPDF(const std::string& fileName);
  bool SaveAsSVG(const std::string& fileName);
  void ResetScrollArea();
  // The whole picture as a raster of the format ChoosePixelFormat gives for it.
  QImage RasterCopy();
  TPrintPlan PlanPrintingOn(const QPrinter& printer) const;
  static TPrintPlan PlanPrinting(int pictureWidth, int pictureHeight, int printerDpiX, int printerDpiY, int screenPpiX,
                                 int screenPpiY, int pageWidth, int pageHeight);
  // Number x Numerator / Denominator in 64 bits, rounded half away from zero; -1 for a zero denominator.
  static std::int64_t MulDiv(std::int64_t number, std::int64_t numerator, std::int64_t denominator);
  virtual void NameEditChange();
  virtual void DoNameClick();

  // Attribute lists: entry 0 is the default; the others belong to the subtrees.
  std::vector<TNodeAttrib*> AttribList;
  TNodeAttribList GroupAttrib;
  TNodeAttrib& DefaultAttrib() const { return *FDefaultAttrib; }
  double MaxStatsValue() const { return FMaxStats; }
  QLineEdit* NameEditor() const { return FNameEditor; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void FitLayoutToView();
  // Adds a subtree entry owned by the control (the tree box keeps its own lists per tree).
  virtual TNodeAttrib* NewSubtreeAttrib();
  virtual void FreeSubtreeAttrib(TNodeAttrib* attrib);
  void MoveRootToLastNode();
  void PropagateAttributes();
  void MeasureLabels(TNode* node, const TFont& font);
  static int DecimalsFor(double x);

  TNodeArray FNodes;  // one contiguous array, node i at position i - 1
  TNode* FRoot = nullptr;
  int FNoOfOTUs = 0;
  bool FTreeLoaded = false;
  std::unique_ptr<std::vector<double>> FDistanceMatrix;
  std::vector<int> FCalibratedNodes;
  bool FIsRooted = false, FIsTimeTree = false, FHasSamplingTimes = false, FMeanHeights = false;
  bool FIsSE = false, FIsStats = false, FIsTimes = false;
  bool FKeepRoot = false;
  double FSBL = 0;

  bool FDrawTopologyOnly = false, FIsCondensed = false, FShowTopologyOnly = false;
  int FTopologyWidth = 400, FBLenWidth = 400;
  bool FFitToView = false;
  double FPixelsPerUnit = 0, FLayoutScale = 0, FMaxDepth = 0;
  int FLevels = 0, FLeftMargin = 0, FTopMargin = 0, FPictureWidth = 0, FPictureHeight = 0;
  QPoint FRadialOrigin;
  QRect FClipRect;
  int FPixelsPerOTU = 0, FPixelsPerGroupMember = 8, FCenterMargin = 20;
  TTreeStyle FTreeStyle = tsTraditional;
  TBranchStyle FBranchStyle = bsRectangular;
  bool FShowBLen = false, FShowCharState = false;
  TFont FOTUFont;

  double FMaxStats = 0;
  int FStatsCutoff = 0, FCondenseValue = 50;
  double FBLenCutoff = 0;
  QPoint FStatsMargin{12, 4}, FTimesMargin{80, 16};
  int FTimesDecimals = 2, FCoverageDecimals = 0;
  double FTimeFactor = 0, FLatestTime = 0, FScaleLength = 0, FTimeTick = 0, FScaleLengthKept = 0, FTimeTickKept = 0;
  std::string FScaleCaption, FTimeScaleCaption, FScaleUnitCaption, FTimeUnitCaption;

  std::string FSourceName, FMethodName, FTestName, FStatsName, FValueName, FValue2Name;
  bool FIsValue = false, FIsValue2 = false;
  int FValueDecimals = 0, FValue2Decimals = 0;
  double FCurTreeValue = 0, FCurTreeValue2 = 0;

  int FFocusedIndex = 0, FFocusedNameIndex = 0;
  bool FNodeFocused = false, FBranchFocused = false;
  QPoint FFocusPoint;

  bool FUseSubtreeAttrib = true, FUseGroupAttrib = true;
  int FDrawingTarget = 0;
  bool FExporting = false, FPainting = false, FSuspendDrawing = false, FIsResizing = false;
  int FProgressStep = 1;
  bool FShowCalibrationMarkers = true, FAvoidNameOverlap = true;
  TColor FHighlightColor = clBlue;
  TBrush FBrush;
  TFont FCaptionDrawFont, FBoldNameFont;

  // ---- layout steps ----
  void ClearHiddenFlags();
  void PlaceX();
  void RectangularY();
  void RowsY(bool rectangular);
  void CurvedStraightY();
  void StraightTipWeights();
  void StraightTopologyX();
  void CurvedTopologyX();
  void JoinCoincidentNodes();
  void ComputeTipSlots(TNode* root);
  void RadiationLayout();
  void CircleLayout();
  void CaptionBracketLayout();
  // The offsets of a taxon or topology-only compressed node; False for other nodes.
  bool PlaceTipY(TNode* node, std::int64_t& offset);
  // Visible nodes after their descendants (a compressed subtree ends its branch), and the first
  // (through Des1) and last (through Des2) tip of every visible node.
  void CollectVisibleNodes();
  // For every visible node, the first node down its Des1 (Down1) and Des2 (Down2) chains that is a
  // tip or not folded onto its ancestor (ByX: drawn at its ancestor's X; else: hidden). Kept per
  // node so that long chains of such nodes are walked once, not once per node above them.
  void ComputeChainEnds(bool byX);
  TNode* Down1(const TNode* node) const { return FDrawIndex.Down1(node); }
  TNode* Down2(const TNode* node) const { return FDrawIndex.Down2(node); }
  TNode* FirstTip(const TNode* node) const { return FDrawIndex.FirstTip(node); }
  TNode* LastTip(const TNode* node) const { return FDrawIndex.LastTip(node); }
  // The drawing index of the current layout and settings, built when either changed: the drawing
  // order, the chain ends of drawing, the names shown and the boxes of what each node draws.
  const TTreeDrawIndex& DrawIndex();
  // Where a taxon's or compressed subtree's horizontal name goes: its text, font, top-left point
  // and box in drawing units. False when its entry shows no name.
  struct TNamePlace {
    std::string Text;
    const TFont* Font = nullptr;
    int X = 0, Y = 0, FontHeight = 0;
  };
  bool PlaceOTUName(const TNode* node, TNamePlace& place) const;
  // The box of a placed name: its text measured when Exact, else a bound from the widths of
  // set-up (for the drawing index).
  TDrawExtent NameBox(const TNode* node, const TNamePlace& place, bool exact) const;
  bool Linearized() const { return FIsTimeTree || ForceLinearized; }
  TNodeAttrib* EntryAt(int attribIndex) const;
  int ProgressPercent(std::int64_t i, int scale = 100) const;

  // ---- drawing steps ----
  void PaintArea(QPainter& painter, const QRect& clip) override;
  void DoUpdateScrollPosition() override;
  void CreateTreeRenderers();
  void FreeTreeRenderers();
  bool UpdateClipRect();
  bool NodeNeedsDrawing(const TNode* node) const;
  void SelectAttribPens(int index);
  void UseAttribFont(const TNodeAttrib& attrib);
  void UseAttribBoldFont(const TNodeAttrib& attrib);
  void UseAttribCaptionFont(const TNodeAttrib& attrib);
  static void SetPenProps(TPen& pen, TPenStyle style, int join, int endCap, TColor color, int width);
  static void SetBrushProps(TBrush& brush, TBrushStyle style, TColor color);
  void DrawBranches();
  void DrawNodeTraditional(TNode* node);
  void DrawRectangularBranch(TNode* node);
  void DrawVerticalConnectors(TNode* node);
  void DrawCurvedBranch(TNode* node);
  void DrawStraightBranch(TNode* node);
  void DrawRadiationNode(TNode* node);
  void DrawCircleNode(TNode* node);
  void DrawCompressedTriangle(TNode* node);
  void DrawOTUName(TNode* node);
  // Keeps the first failure of a name in this drawing.
  void NoteNameError(const std::exception& e);
  void DrawRotatedName(TNode* node);
  void DrawRadialName(TNode* node);
  void WriteRotated(int x, int y, const std::string& text, int orientation);
  void DrawCaptionBracket(TNode* node);
  void DrawGroupImage(TNode* node);
  void DrawHeightErrBar(TNode* node);
  int ChildWidth(const TNode* node, const TNode* child, int wc) const;
  int BranchAttribIndexOf(const TNode* node) const;
  // Labels beside internal nodes: Text gives a node's label (False: none).
  void DrawInternalLabels(const TFont& font, int progressScale,
                          const std::function<bool(const TNode*, std::string&)>& text, bool timePlacement = false);
  void DrawNodeIds();
  void DrawDivergenceTimes();
  void DrawDataCoverage();
  void DrawStatsLabels();
  void DrawRadialStatsLabel(TNode* node);
  // Markers, branch lengths, states and scales.
  void DrawMarkers();
  void DrawRadialMarkers();
  void DrawEventMarkers();
  void DrawSquareMarker(int cx, int cy, int half, double angle, bool filled);
  void DrawTriangleMarker(int cx, int cy, int r, double angle, bool filled);
  void DrawCircleMarker(int cx, int cy, int e, bool filled);
  void DrawMarkerShape(int shape, int cx, int cy, int s, double turn);
  void DrawBranchLengths();
  // False when the label at (X, Y) in the canvas font would fall on one written before in this
  // drawing; otherwise its room is taken.
  bool TakeLabelRoom(int x, int y, const std::string& text);
  TLabelSpace FLabelRoom;
  // Every how many of Count + 1 axis ticks Spacing apart a label is written, labels never touching.
  int AxisStride(double spacing, int count, const std::function<std::string(int)>& label) const;
  void PlaceBranchLengthLabel(const TNode* node, const std::string& text, QPoint& point) const;
  bool BLenKeepsOffJoint(const TNode* node) const;
  bool LeftLabelsShown() const;
  void PlaceNodeLabel(const TNode* node, const std::string& text, int& x, int& y) const;
  void PlaceTimeLabel(const TNode* node, const std::string& text, int& x, int& y) const;
  void DrawCharStates();
  void DrawLinearScales();
  void DrawScaleBar();
  void DrawScaleRuler();
  void DrawCircleScale();
  void DrawCalibrationMarkers();
  bool HeightErrBarShown(const TNode* node) const;
  // Primitives through the current renderer, from drawing coordinates.
  QPoint ToClient(int x, int y) const { return QPoint(x - FDrawOffset.x(), y - FDrawOffset.y()); }
  void RenderTextOut(int x, int y, const std::string& text);
  void RenderPolyline(const std::vector<QPoint>& points);
  void RenderLine(int x0, int y0, int x1, int y1);
  void RenderPolygon(const std::vector<QPoint>& points);
  void RenderPolyBezier(const std::vector<QPoint>& points, bool filled, bool continuous);
  void RenderDraw(int x, int y, const QImage& graphic);
  void RenderArc(int left, int top, int right, int bottom, int start, int length);
  void RenderEllipse(const QRect& rect);
  void ReportDrawError();
  bool SaveRaster(const std::string& fileName, const char* format);

  // ---- pointing ----
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  // Page Up/Down: a screen less a row; False for other keys.
  bool ScrollByKey(int key);
  // The step of a wheel line: one row of taxa.
  int ScrollRowHeight() const;
  QPoint FWheelRest;  // parts of notches not yet scrolled
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void SetUpNameEditor();
  // The keyboard table with something focused; False for keys it does not handle.
  bool MoveFocusByKey(int key);
  // The press handling of a click: node, branch, then name; True when one was hit.
  bool FocusAtPress(QMouseEvent* event);
  // Where the curve of a curved branch runs (in topology-only drawing along a chain of children).
  void CurvedBranchEnds(const TNode* node, const TNode*& from, const TNode*& to) const;
  // The hit geometry of the current layout, rebuilt when the layout or the settings it uses change.
  const TTreeHitIndex& HitIndex();
  int NodeHitAt(std::int64_t vx, std::int64_t vy);
  int BranchHitAt(std::int64_t vx, std::int64_t vy);
  bool BranchHit(const TBranchShape& shape, std::int64_t vx, std::int64_t vy, int d) const;
  bool FocusHit(std::int64_t vx, std::int64_t vy, int hit, bool branch);
  bool NameBoxHit(const TNode* node, std::int64_t vx, std::int64_t vy) const;
  // FindNameAt from a virtual point: the taxon whose label box holds it, first in post-order; 0 for none.
  int FindNameAt(std::int64_t vx, std::int64_t vy);
  bool FocusNameAtVirtual(std::int64_t vx, std::int64_t vy);
  void PaintFocusMark();
  void PaintBranchOutline(const TNode* node, int d);
  std::uint64_t FLayoutStamp = 0;  // counts layouts, so that the hit index knows when to rebuild
  TTreeHitIndex FHitIndex;
  int FHitGridFromTaxa = 100;  // trees of this many taxa narrow the hit candidates by grids
  int FCursorMode = 0;
  int FLastFoundIndex = 0, FSearchResultNode = 0;
  bool FPressFocused = false;  // the last left press focused something: it does not drag

  TCanvas FCanvas;
  std::unique_ptr<TAbstractTreeRenderer> FRenderers[3];
  TAbstractTreeRenderer* FRenderer = nullptr;
  QPoint FDrawOffset;  // scroll position while painting the screen, (0, 0) for pictures
  std::int64_t FNodesDrawn = 0;
  bool FLabelOnLeft = false;
  TNodeAttrib* FCurrentAttrib = nullptr;
  TNodeAttrib* FNodeAttrib = nullptr;
  int FBranchAttribIndex = 0;
  TFont FNameDrawFont;  // the names font in force while drawing
  std::string FDrawError;  // first failure of a name in this drawing
  TTreeDrawIndex FDrawIndex;
  std::vector<TNode*>& FVisible = FDrawIndex.Visible;
  // What the index was built for; a layout or a change of these builds it again.
  struct TDrawIndexKey {
    std::uint64_t Stamp = ~std::uint64_t{0};
    int TreeStyle = -1, BranchStyle = -1, LeftMargin = 0, TopMargin = 0, FontHeight = 0, PixelsPerOTU = 0;
    bool TopologyOnly = false, NodeIds = false, HorzNames = false, CharStates = false, ErrBars = false;
    bool operator==(const TDrawIndexKey&) const = default;
  };
  TDrawIndexKey DrawIndexKey() const;
  TDrawIndexKey FDrawIndexKey;
  bool FDrawIndexReady = false;
  // The nodes one paint draws, in drawing order, and the mark NodeNeedsDrawing reads.
  std::vector<TNode*> FPaintNodes;
  std::vector<std::uint32_t> FPaintMark;
  std::uint32_t FPaintStamp = 0;
  bool FPaintAll = true;
  void SelectPaintNodes();
  // Lines already drawn by this branch pass of a radial style on the screen's target: a line
  // drawn again with the same ends and pen changes no pixel (tens of taxa share each pixel there).
  struct TDrawnLine {
    int X0, Y0, X1, Y1, Width;
    TColor Color;
    int Style;
    bool operator==(const TDrawnLine&) const = default;
  };
  // The lines of one pass in an open table whose slots are emptied by a new stamp, so that a pass
  // neither frees nor clears hundreds of thousands of entries.
  class TDrawnLineSet {
   public:
    void Clear(std::size_t expected);
    bool Insert(const TDrawnLine& line);  // False when the line is in the set already

   private:
    static std::size_t Hash(const TDrawnLine& line);
    void Grow();
    std::vector<TDrawnLine> FSlots;
    std::vector<std::uint32_t> FStamps;  // a slot is taken when its stamp is FStamp
    std::uint32_t FStamp = 0;
    std::size_t FCount = 0;
  };
  TDrawnLineSet FDrawnLines;
  bool FSkipRedrawnLines = false;
  // Everything a node draws in any pass, in drawing units.
  // NameBox: the node's name box when already placed.
  TDrawExtent NodeDrawBox(const TNode* node, int margin, const TDrawExtent* nameBox = nullptr) const;
  TDrawExtent NameWithMappedName(const TNode* node, const TNamePlace& place) const;

 private:
  std::unique_ptr<TNodeAttrib> FDefaultAttrib;
  TNodeAttribList FOwnSubtreeAttribs;
  std::unique_ptr<TNodeInfo> FNodeInfo;
  std::unique_ptr<TBranchInfo> FBranchInfo;
  QLineEdit* FNameEditor = nullptr;
  QTimer* FPhaseEndTimer = nullptr;  // reports the end of the rebuild phase (child of the control)
  void EndRebuildPhase();
};

}  // namespace orva
