// The explorer's formatting: the five option pages and the subtree page (presets built from the
// current box, replies applied to it and to the boxes that follow it), the outgroup colouring,
// and the display actions (styles, show/hide, fonts, arrangement, rooting, go to node).
#include <QAction>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QImage>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <filesystem>
#include <sstream>

#include "analysis/options/ILegendGenerator.h"
#include "core/EOrvaError.h"
#include "core/IHtmlOptionsDialog.h"
#include "core/IUserDialogs.h"
#include "core/MNumberFormat.h"
#include "core/MPrivateFolder.h"
#include "core/MStringUtils.h"
#include "ui/core/MQtFonts.h"
#include "ui/core/TZk5PopupMenu.h"
#include "ui/treedraw/TNodeAttrib.h"
#include "ui/treeexplorer/MTreeViewForm.h"
#include "ui/treeexplorer/TTreeActionBase64.h"
#include "ui/treeexplorer/TTreeActionList.h"
#include "ui/treeexplorer/TTreeExplorerImages.h"
#include "ui/treeexplorer/TTreeViewMenus.h"

namespace orva {

namespace {

// The one grey for the outgroup: GreyOutgroupCluster paints its cluster with it, and
// CompressOutgroup gives it to the line, the caption, the bracket and the names font.
constexpr TColor kSilver = 0xC0C0C0;
const char* const kFontFailure =
    "Oops! Failed to retrieve the selected font settings. Please report this bug to the developers of ORVA";

// The page handlers end here when something throws. They run as dialog callbacks, so they catch
// and report there instead of letting the exception travel back into the dialog code.
void ShowFormatError(const std::exception& e) {
  MessageDlg(std::string("Oh no! An error has occurred: ") + e.what(), mtError, {mbOK});
}

std::vector<std::string> InstalledFamilies() {
  std::vector<std::string> r;
  for (const QString& f : QFontDatabase::families()) r.push_back(f.toStdString());
  return r;
}

// Taxa count from 1 and the vector from 0, so taxon i lands at i - 1: with 3 taxa, markers 1, 2
// and 3 fill slots 0, 1 and 2. ReadLabelOptions turns this round with i + 1 when it stores the
// markers, so the two must change together.
std::vector<TNodeMarker> MarkersOf(const TTreeViewBox& box) {
  std::vector<TNodeMarker> r(static_cast<std::size_t>(box.NoOfOTUs()));
  for (int i = 1; i <= box.NoOfOTUs(); ++i) box.GetNodeMarker(i, r[static_cast<std::size_t>(i - 1)]);
  return r;
}

// Every group entry and subtree entry (after the default) whose names font looks like the box's
// taxon-name font takes Font; the default entry takes it too.
void ReplaceNamesFontOfEntries(TTreeViewBox& box, const TFont& font) {
  // The old font is copied before anything is changed, because it decides which entries follow the
  // new one. Callers must therefore run this before SetOTU_Font on the same box; after it, the
  // comparison would be made against the new font and entries still in the old look would be
  // missed.
  const TFont old = box.OTU_Font();
  for (int i = 0; i < box.GroupAttrib.Count(); ++i) {
    const TNodeAttrib* item = box.GroupAttrib.Items(i);
    if (!SameFontLook(item->Font, old)) continue;
    TNodeAttrib copy;
    // The stored item is const, so the change is made on a copy and handed back through
    // SetGroupAttrib under the same name. The name is set explicitly because the copy must carry
    // the key it is stored under.
    copy.Assign(*item);
    copy.Name = item->Name;
    copy.SetFont(font);
    box.SetGroupAttrib(copy, item->Name);
  }
  // The subtree entries change where they are stored and are applied once: storing each one
  // again costs a pass over the tree per entry and copies its display flags onto nested entries.
  bool changed = false;
  // Entry 0 is the default and is left out of the comparison; it takes the font below whatever it
  // looked like before. A list holding only the default therefore leaves changed at false and
  // skips the pass over the tree.
  for (std::size_t i = 1; i < box.AttribList.size(); ++i)
    if (SameFontLook(box.AttribList[i]->Font, old)) {
      box.AttribList[i]->SetFont(font);
      changed = true;
    }
  if (!box.AttribList.empty()) box.AttribList[0]->SetFont(font);
  // The entries were altered in place through their pointers, so the box has to reload its list
  // and hand the attributes to the nodes again before the tree shows them.
  if (changed) {
    box.LoadTreeAttribList();
    box.AssignNodeAttributes();
  }
}

// Only entries that still have the box's own width follow the change, so a width chosen for one
// group or subtree survives. With a pen of 1 and a new width of 3, an entry at 1 becomes 3 and an
// entry at 2 stays at 2. The default entry and the branch pen take the new width in any case.
void SetLineWidthOfEntries(TTreeViewBox& box, int width) {
  // Read before BranchPen.Width is overwritten further down, since both loops compare against the
  // width that was in force until now.
  const int current = box.BranchPen.Width;
  for (int i = 0; i < box.GroupAttrib.Count(); ++i) {
    const TNodeAttrib* item = box.GroupAttrib.Items(i);
    if (item->GetLineWidth() != current) continue;
    TNodeAttrib copy;
    copy.Assign(*item);
    copy.Name = item->Name;
    copy.SetLineWidth(width);
    box.SetGroupAttrib(copy, item->Name);
  }
  bool changed = false;
  for (std::size_t i = 1; i < box.AttribList.size(); ++i)
    if (box.AttribList[i]->GetLineWidth() == current) {
      box.AttribList[i]->SetLineWidth(width);
      changed = true;
    }
  box.BranchPen.Width = width;
  if (!box.AttribList.empty()) box.AttribList[0]->SetLineWidth(width);
  if (changed) {
    box.LoadTreeAttribList();
    box.AssignNodeAttributes();
  }
}

// The legend generator takes its named values as text, and these two spellings are what the
// display handlers send it.
std::string BoolText(bool v) { return v ? "True" : "False"; }

}  // namespace

// ---- the pages ----

void TTreeViewForm::LoadFormatPage(TFormatPage page, const std::function<std::string()>& script,
                                   void (TTreeViewForm::*reader)(const TProcessMessage&)) {
  // Every BeginOptionsDialog needs one EndOptionsDialog. On success the reader calls it first
  // thing when the reply arrives; on failure the catch below does. The script is built inside the
  // try, so an exception while collecting the box's state also ends the dialog properly.
  BeginOptionsDialog();
  try {
    HtmlOptionsDialog().LoadOptionsDialog(MakeFormatPage(page, script()),
                                          [this, reader](const TProcessMessage& reply) { (this->*reader)(reply); });
  } catch (const std::exception& e) {
    ShowFormatError(e);
    EndOptionsDialog();
  }
}

// The CSS is read into a spec that starts from the font's present values, and the font is written
// only after the parse succeeded. On failure the user gets a message and the font stays as it was,
// so callers may ignore the result and go on with their other settings.
bool TTreeViewForm::ApplyFontCss(TFont& font, const std::string& css) {
  TFontSpec spec = FontSpecOf(font);
  if (!CssToFont(spec, css)) {
    MessageDlg(kFontFailure, mtError, {mbOK});
    return false;
  }
  font = TreeFontOf(spec, font);
  return true;
}

// Formatting is shared only between the original and the bootstrap box. When any other box is
// current, the time tree for example, neither pointer is chosen and nothing is copied.
void TTreeViewForm::CopyFormatToPairedBox() {
  if (!BootTreeInUse) return;
  TTreeViewBox* from = nullptr;
  TTreeViewBox* to = nullptr;
  if (FCurrentTree == FOriTree) {
    from = FOriTree;
    to = FBootTree;
  } else if (FCurrentTree == FBootTree) {
    from = FBootTree;
    to = FOriTree;
  } else {
    return;
  }
  to->AssignTreeAttrib(*from);
  // Markers go over taxon by taxon, and the smaller count bounds the loop so that neither box is
  // asked for a taxon it lacks: with 10 and 8 taxa, markers 1 to 8 are copied.
  const int n = std::min(from->NoOfOTUs(), to->NoOfOTUs());
  for (int i = 1; i <= n; ++i) {
    TNodeMarker m;
    from->GetNodeMarker(i, m);
    to->SetNodeMarker(i, m);
  }
}

namespace {

// Called twice for one dialog: to fill the page, and again when the reply is read, so that
// ReadTreePageReply judges the reply against the box as it is at that moment.
TTreePageState TreeStateOf(const TTreeViewBox& b) {
  TTreePageState s;
  s.Style = b.TreeStyle();
  s.PixelsPerOTU = b.PixelsPerOTU();
  s.LengthToPixel = b.PixelsPerUnit();
  // Lengths that exist but are hidden by the topology-only display count as unusable, so the page
  // is told not to rely on them.
  s.BranchLengthsUsable = b.isBranchLength() && !b.ShowTopologyOnly();
  s.TreeWidth = b.TreeWidth();
  s.HorzTaxonName = b.HorzTaxonName;
  s.StartAngle = b.StartAngle;
  s.Radius = b.Radius;
  s.CenterMargin = b.CenterMargin();
  return s;
}

// This snapshot fills the page and is taken again for the reply, where HasStats and HasTimes
// decide which parts ReadBranchOptions may apply. Branch lengths count as present only in the
// traditional style, so a radial or circular tree reports none even if it has them.
TBranchPageState BranchStateOf(const TTreeViewBox& b, bool bootstrapBox) {
  TBranchPageState s;
  s.HasStats = b.isStats();
  s.HasTimes = b.isTimes();
  s.HasBranchLengths = b.isBranchLength() && b.TreeStyle() == tsTraditional;
  s.BootstrapBox = bootstrapBox;
  s.LineWidth = b.BranchPen.Width;
  s.ShowStats = b.ShowStats;
  s.StatsPosition = b.StatsPosition;
  s.StatsX = b.StatsMargin().x();
  s.StatsY = b.StatsMargin().y();
  s.PixelsPerOTU = b.PixelsPerOTU();
  s.StatsCutoff = b.StatsCutoff();
  s.ShowBLen = b.ShowBLen();
  s.BLenPosition = b.BLenPosition;
  s.BLenDecimals = b.BLenDecimals;
  s.BLenCutoff = b.BLenCutoff();
  s.MinBranchLength = b.GetMinBranchLength();
  s.MaxBranchLength = b.GetMaxBranchLength();
  s.ShowTimes = b.ShowDivergenceTimes;
  s.TimesPosition = b.TimesPosition;
  s.TimesDecimals = b.TimesDecimals();
  s.TimesX = b.TimesMargin().x();
  s.TimesY = b.TimesMargin().y();
  s.StatsFont = FontSpecOf(b.StatsFont);
  s.BLensFont = FontSpecOf(b.BLensFont);
  s.TimesFont = FontSpecOf(b.TimesFont);
  return s;
}

}  // namespace

void TTreeViewForm::TreeStyleOptionsItemClick() {
  LoadFormatPage(fpTree, [this] { return TreePageScript(TreeStateOf(*FCurrentTree)); },
                 &TTreeViewForm::ReadTreeStyleOptions);
}

// The reply carries only the values to change as filled optionals, and an empty one leaves the
// box's setting alone. The dialog is closed before the values are examined, so a reply that throws
// cannot leave it open.
void TTreeViewForm::ReadTreeStyleOptions(const TProcessMessage& reply) {
  SessionSaved = false;
  EndOptionsDialog();
  try {
    const std::vector<std::string> values = reply.Strings();
    CheckRenderError(values);
    TTreeViewBox& b = *FCurrentTree;
    const TTreePageChanges c = ReadTreePageReply(TreeStateOf(b), values);
    if (c.LengthToPixel) b.SetPixelsPerUnit(*c.LengthToPixel);
    // The sizes are noted after the length scale has been applied and before width and radius are.
    // A width that moves only because of the new scale is thus not taken for a size the user
    // typed, and fitting to the window stays on.
    const int widthBefore = b.TreeWidth(), radiusBefore = b.Radius;
    if (c.TreeWidth) b.SetTreeWidth(*c.TreeWidth);
    if (c.PixelsPerOTU) b.SetPixelsPerOTU(*c.PixelsPerOTU);
    if (c.HorzTaxonName) b.HorzTaxonName = *c.HorzTaxonName;
    if (c.StartAngle) b.StartAngle = *c.StartAngle;
    if (c.Radius) b.Radius = *c.Radius;
    if (c.CenterMargin) b.SetCenterMargin(*c.CenterMargin);
    // A size the user set holds from now on: the window no longer refits the tree.
    if (b.TreeWidth() != widthBefore || b.Radius != radiusBefore) b.SetFitToView(false);
    // Runs after all settings are in place, because it copies the finished state of this box to
    // its partner.
    CopyFormatToPairedBox();
    RefreshInfoWindow();
    b.RefreshTree();
  } catch (const std::exception& e) {
    ShowFormatError(e);
  }
}

void TTreeViewForm::FormatBranchesItemClick() {
  LoadFormatPage(fpBranches,
                 [this] { return BranchPageScript(BranchStateOf(*FCurrentTree, FCurrentTree == FBootTree), InstalledFamilies()); },
                 &TTreeViewForm::ReadBranchOptions);
}

void TTreeViewForm::ReadBranchOptions(const TProcessMessage& reply) {
  EndOptionsDialog();
  try {
    TTreeViewBox& b = *FCurrentTree;
    // The state is taken before any setting is applied, so the tests on HasStats and HasTimes
    // below refer to the same box state that the reply was parsed with.
    const TBranchPageState s = BranchStateOf(b, FCurrentTree == FBootTree);
    const TBranchPageChanges c = ReadBranchPageReply(s, reply.Strings());
    SetLineWidthOfEntries(b, c.LineWidth);
    // The optionals in this block are dereferenced without a test. ReadBranchPageReply must
    // therefore fill all the statistics fields whenever the state it is given has HasStats set;
    // the times block relies on HasTimes in the same way.
    if (s.HasStats) {
      b.ShowStats = *c.ShowStats;
      // The number comes from the page and is cast to an enum, so it is first forced into 0 to 2:
      // a reply of 5 becomes 2 and -1 becomes 0.
      b.StatsPosition = static_cast<TBranchInfoPosition>(std::clamp(*c.StatsPosition, 0, 2));
      b.SetStatsMargin(QPoint(*c.StatsX, *c.StatsY));
      b.SetStatsCutoff(*c.StatsCutoff);
      ApplyFontCss(b.StatsFont, *c.StatsFontCss);
    }
    if (s.HasTimes) {
      b.ShowDivergenceTimes = *c.ShowTimes;
      SetActionChecked("ActionDisplayDivergenceTimes", b.ShowDivergenceTimes);
      // The legend text depends on what is displayed, so the generator is told along with the menu
      // check. Not every window has a generator, hence the null test.
      if (FLegendGenerator) FLegendGenerator->AssignNamedValue("DisplayingDivTimes", BoolText(b.ShowDivergenceTimes));
      b.TimesPosition = static_cast<TBranchInfoPosition>(std::clamp(*c.TimesPosition, 0, 2));
      b.SetTimesDecimals(*c.TimesDecimals);
      b.SetTimesMargin(QPoint(*c.TimesX, *c.TimesY));
      ApplyFontCss(b.TimesFont, *c.TimesFontCss);
    }
    // ShowBLen stands for the whole branch-length group: when it is filled, the position, the font
    // and the decimals are taken as filled too. Only the cutoff may be missing by itself.
    if (c.ShowBLen) {
      b.SetShowBLen(*c.ShowBLen);
      b.BLenPosition = static_cast<TBranchInfoPosition>(std::clamp(*c.BLenPosition, 0, 2));
      if (c.BLenCutoff) b.SetBLenCutoff(*c.BLenCutoff);
      ApplyFontCss(b.BLensFont, *c.BLensFontCss);
      b.BLenDecimals = *c.BLenDecimals;
      if (BootTreeInUse && FBootTree->isBranchLength()) FBootTree->BLenDecimals = *c.BLenDecimals;
    }
    RefreshInfoWindow();
    b.RefreshTree();
  } catch (const std::exception& e) {
    ShowFormatError(e);
  }
}

void TTreeViewForm::FormatLabelsItemClick() {
  LoadFormatPage(fpLabels,
                 [this] {
                   const TTreeViewBox& b = *FCurrentTree;
                   TLabelPageState s;
                   s.ShowNames = b.ShowOTUName();
                   s.ShowMarkers = b.ShowOTUMarker();
                   s.Font = FontSpecOf(b.OTU_Font());
                   s.TaxonNames = b.GetOTUNames();
                   s.Markers = MarkersOf(b);
                   return LabelPageScript(s, InstalledFamilies());
                 },
                 &TTreeViewForm::ReadLabelOptions);
}

// Names font, visibility flags and markers are applied one after the other. A font that cannot be
// parsed costs only the font: the message appears and the flags and markers still take effect.
void TTreeViewForm::ReadLabelOptions(const TProcessMessage& reply) {
  EndOptionsDialog();
  try {
    TTreeViewBox& b = *FCurrentTree;
    const TLabelPageChanges c = ReadLabelPageReply(MarkersOf(b), reply.Strings());
    TFontSpec spec = FontSpecOf(b.OTU_Font());
    if (CssToFont(spec, c.FontCss)) {
      // The page sends the colour in a field of its own. It is put into the spec after the CSS has
      // been read, so this field decides the colour, and the colour already in the spec is passed
      // along as the last argument.
      std::string colour = Trim(c.ColorText);
      int len = 0;
      spec.Color = HtmlHexToColor(colour, len, spec.Color);
      const TFont font = TreeFontOf(spec, b.OTU_Font());
      // The entries are adjusted before b receives the new font, because ReplaceNamesFontOfEntries
      // finds the entries to change by comparing them with the box's current one.
      ReplaceNamesFontOfEntries(*FOriTree, font);
      if (BootTreeInUse) ReplaceNamesFontOfEntries(*FBootTree, font);
      if (TimeTreeInUse) ReplaceNamesFontOfEntries(*FTimeTree, font);
      b.SetOTU_Font(font);
    } else {
      MessageDlg(kFontFailure, mtError, {mbOK});
    }
    b.SetShowOTUName(c.ShowNames);
    b.SetShowOTUMarker(c.ShowMarkers);
    for (std::size_t i = 0; i < c.Markers.size(); ++i) b.SetNodeMarker(static_cast<int>(i) + 1, c.Markers[i]);
    b.RefreshTree();
    SessionSaved = false;
  } catch (const std::exception& e) {
    ShowFormatError(e);
  }
}

void TTreeViewForm::FormatScaleItemClick() {
  LoadFormatPage(fpScale,
                 [this] {
                   const TTreeViewBox& b = *FCurrentTree;
                   TScalePageState s;
                   s.HasScale = b.HasBranchLengthScale();
                   // What the page offers follows the state of the window's actions as well as the
                   // box. An action may be absent, so each pointer is tested first, and a missing
                   // action counts as not available.
                   const QAction* timescale = ActionNamed("ToggleTimescaleAction");
                   s.TimeCapable = b.IsTimeTree() || (timescale && timescale->isEnabled());
                   s.HasTimeScale = b.HasTimeScale();
                   const QAction* bars = ActionNamed("ActionDisplayErrorBars");
                   s.ErrorBarsAvailable = bars && bars->isEnabled() && bars->isVisible();
                   s.Style = b.TreeStyle();
                   s.ScaleWidth = b.ScalePen.Width;
                   s.ShowScale = b.ShowScale;
                   s.DistanceCaption = b.ScaleUnitCaption();
                   s.ScaleText = b.ScaleCaption();
                   s.TickInterval = b.ScaleLengthKept();
                   s.ShowTimeScale = b.ShowTimeScale;
                   s.TimeCaption = b.TimeUnitCaption();
                   s.TimeText = b.TimeScaleCaption();
                   s.MinorTick = b.TimeTickKept();
                   s.MaxTreeDepth = b.GetMaxTreeDepth();
                   s.ShowHeightErrBar = b.ShowHeightErrBar;
                   s.Font = FontSpecOf(b.ScaleFont);
                   return ScalePageScript(s, InstalledFamilies());
                 },
                 &TTreeViewForm::ReadScaleOptions);
}

// The scale font goes to the current box only, while the scale settings go to each box in use that
// has a scale of its own. If the current box has no branch-length scale, the whole scale block is
// skipped and just the font and the error bars are applied.
void TTreeViewForm::ReadScaleOptions(const TProcessMessage& reply) {
  EndOptionsDialog();
  try {
    TTreeViewBox& cur = *FCurrentTree;
    const TScalePageChanges c = ReadScalePageReply(reply.Strings());
    ApplyFontCss(cur.ScaleFont, c.FontCss);
    if (cur.HasBranchLengthScale()) {
      std::vector<TTreeViewBox*> boxes{FOriTree};
      if (BootTreeInUse) boxes.push_back(FBootTree);
      if (TimeTreeInUse) boxes.push_back(FTimeTree);
      for (TTreeViewBox* b : boxes) {
        if (!b->HasBranchLengthScale()) continue;
        b->ShowScale = c.ShowScale;
        b->ScalePen.Width = c.ScaleWidth;
        b->SetScaleUnitCaption(c.DistanceCaption);
        b->SetScaleCaption(c.ScaleText);
        b->SetScaleLengthKept(c.TickInterval);
        // Time captions and ticks mean something only on the time tree, and only once it has a
        // positive factor to turn lengths into times. The other boxes take just the distance
        // settings.
        if (b == FTimeTree && b->TimeFactor() > 0) {
          b->ShowTimeScale = c.ShowTimeScale;
          b->SetTimeUnitCaption(c.TimeCaption);
          b->SetTimeScaleCaption(c.TimeText);
          b->SetTimeTickKept(c.MinorTick);
        }
      }
    }
    cur.ShowHeightErrBar = c.ShowHeightErrBar;
    FTimeTree->ShowHeightErrBar = c.ShowHeightErrBar;
    SetActionChecked("ActionDisplayErrorBars", cur.ShowHeightErrBar);
    if (FLegendGenerator) FLegendGenerator->AssignNamedValue("DisplayingErrorBars", BoolText(FTimeTree->ShowHeightErrBar));
    RefreshInfoWindow();
    cur.RefreshTree();
  } catch (const std::exception& e) {
    ShowFormatError(e);
  }
}

// This page does not go through LoadFormatPage, because its reply belongs to OnReadCutoffOptions
// and closing it needs a step of its own. With a handler set, ending the options dialog is left to
// that handler; without one it is ended here.
void TTreeViewForm::FormatCuttoffItemClick() {
  BeginOptionsDialog();
  HtmlOptionsDialog().SetOnDialogClosed([this] { CutoffDialogCancelled(); });
  try {
    const TTreeViewBox& b = *FCurrentTree;
    const bool consensus = ActionChecked("ActionConsensus");
    TCutoffPageState s;
    s.CondenseValue = b.CondenseValue();
    s.ConsensusValue = b.ConsensusValue();
    // At most one of the two cutoffs is enabled, since one requires the consensus action to be
    // unchecked and the other requires it checked. In the radiation style both are off.
    s.CondensedEnabled = b.isStats() && b.TreeStyle() != tsRadiation && !consensus;
    s.ConsensusEnabled = b.isConsensus() && b.TreeStyle() != tsRadiation && consensus;
    HtmlOptionsDialog().LoadOptionsDialog(MakeFormatPage(fpCutoff, CutoffPageScript(s)),
                                          [this](const TProcessMessage& reply) {
                                            if (OnReadCutoffOptions)
                                              OnReadCutoffOptions(reply);
                                            else
                                              EndOptionsDialog();
                                          });
  } catch (const std::exception& e) {
    ShowFormatError(e);
    EndOptionsDialog();
  }
}

// Closing the page without a reply also unchecks the consensus action, so the menu does not claim
// a consensus display that was never confirmed.
void TTreeViewForm::CutoffDialogCancelled() {
  EndOptionsDialog();
  SetActionChecked("ActionConsensus", false);
}

// ---- the subtree page ----

void TTreeViewForm::SetupSubtreeOptionsDlg() {
  TTreeViewBox& b = *FCurrentTree;
  const int focused = b.FocusedIndex();
  TNodeAttrib entry;
  // GetSubtreeAttrib returns false when it has no entry to give for this node, and then no picture
  // may be shown. An entry that belongs to another node can still lend its formatting, but its
  // caption is dropped below because it names that other subtree.
  if (!b.GetSubtreeAttrib(entry, focused)) entry.ClearImage();
  if (entry.NodeIndex != focused) entry.Caption.clear();
  TSubtreePageState s;
  s.AlignCaption = b.AlignCaption;
  s.PixelsPerGroupMember = b.PixelsPerGroupMember();
  // The preview shows this subtree's own picture, written to the window's folder.
  if (entry.HasImage()) {
    const QString file = QString::fromStdString(TempFolder()) + "/temp_image.bmp";
    if (entry.Image.save(file, "BMP")) s.PreviewUrl = QUrl::fromLocalFile(file).toString().toStdString();
  }
  // The lambda may capture the locals by reference because LoadFormatPage calls it before
  // returning. It would not be valid to keep it for later, unlike the reply callback, which holds
  // only this and the reader.
  LoadFormatPage(fpSubtree, [&] { return SubtreePageScript(entry, s, InstalledFamilies()); },
                 &TTreeViewForm::ReadSubtreeOptions);
}

// The reply is applied in two rounds. The text and style settings are stored and drawn first; then
// the picture is loaded, exported or cleared and the entry is stored again. A picture that cannot
// be read or written therefore raises a message but does not undo the settings of the first round.
void TTreeViewForm::ReadSubtreeOptions(const TProcessMessage& reply) {
  EndOptionsDialog();
  try {
    TTreeViewBox& b = *FCurrentTree;
    const std::vector<std::string> values = reply.Strings();
    CheckRenderError(values);
    const int focused = b.FocusedIndex();
    TNodeAttrib entry;
    b.GetSubtreeAttrib(entry, focused);
    const TSubtreePageChanges c = ReadSubtreePageReply(values, entry);
    b.AlignCaption = c.AlignCaption;
    b.SetPixelsPerGroupMember(c.PixelsPerGroupMember);
    entry.NodeIndex = focused;
    // An internal node takes the caption as its name too. A taxon is left out, so giving it a
    // caption never renames it.
    if (const TNode* n = b.Node(focused); n && !n->IsOTU) b.SetInternalNodeName(focused, entry.Caption);
    b.SetSubtreeAttrib(entry, focused);
    // These run after the entry has been stored, because the downstream overwrite is given only
    // the node's index and no entry. The marker, in contrast, is passed directly.
    if (entry.OverwriteDownstream) b.OverwriteAttribDownstream(focused);
    if (entry.OverwriteMarker) b.SetTaxonMarkerOfSubtree(focused, entry.Marker);
    b.RefreshTree();
    SessionSaved = false;

    if (!c.ImageBase64.empty()) {
      std::stringstream bytes(std::ios::in | std::ios::out | std::ios::binary);
      if (Base64ToStream(c.ImageBase64, bytes)) {
        const std::string data = bytes.str();
        QImage picture;
        if (!picture.loadFromData(reinterpret_cast<const uchar*>(data.data()), static_cast<int>(data.size())))
          throw EOrvaError("The uploaded picture could not be read as an image");
        picture.save(QString::fromStdString(TempFolder()) + "/temp_image.bmp", "BMP");
        if (!picture.isNull()) {
          entry.ShowImage = true;
          entry.Image = picture;
          entry.Picture.clear();
          entry.IsJpeg = false;
        }
      }
    }
    // The order of the picture steps matters. Upload comes first, so an export writes the picture
    // that was just sent, and clearing comes last, so a reply that asks for both export and clear
    // still writes the file before the picture goes.
    if (c.ExportImage) {
      std::string name;
      // A window with OnAskSaveFile set gets the name from there and shows no Qt dialog. In both
      // cases an empty name means the user cancelled, and the export is skipped.
      if (OnAskSaveFile) {
        name = OnAskSaveFile("Bitmap Files|*.bmp", "bmp");
      } else {
        QFileDialog dialog(this, QString(), QString(), QStringLiteral("Bitmap Files (*.bmp)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("bmp"));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
          name = dialog.selectedFiles().first().toStdString();
      }
      if (!name.empty()) {
        std::filesystem::path target(name);
        target.replace_extension(".bmp");
        // A name the dialog did not check for overwriting gets its own question.
        bool write = true;
        // The name differs only when the extension was replaced: for tree.png the target is
        // tree.bmp, a file the user was not asked about. A name already ending in .bmp is
        // unchanged and brings no second question.
        if (target.string() != name && std::filesystem::exists(target))
          write = AskYesNo(target.string() + " already exists.\nDo you want to replace it?", "Confirm Save As",
                           mtConfirmation, false);
        if (write && !entry.Image.save(QString::fromStdString(target.string()), "BMP"))
          throw EOrvaError("The picture could not be written to " + target.string());
      }
    }
    if (c.ClearImage) entry.ClearImage();
    b.SetSubtreeAttrib(entry, focused);
    b.RefreshTree();
  } catch (const std::exception& e) {
    ShowFormatError(e);
  }
}

void TTreeViewForm::UseSubtreeAttribItemClick() {
  FCurrentTree->SetUseSubtreeAttrib(!FCurrentTree->UseSubtreeAttrib());
  FCurrentTree->RefreshTree();
}

void TTreeViewForm::UseGroupAttribItemClick() {
  FCurrentTree->SetUseGroupAttrib(!FCurrentTree->UseGroupAttrib());
  FCurrentTree->RefreshTree();
}

// ---- the outgroup side ----

void TTreeViewForm::GetOutgroupTaxa(std::vector<std::string>& list) const { FCurrentTree->GetOutgroupTaxa(list); }

// Does nothing without a tree or when the root is itself a taxon, since such a root has no two
// sides to colour. An index below 1 means none was chosen: the root is focused and its second
// child, Des2, is taken.
void TTreeViewForm::SetOutgroupCluster(TColor color, int nodeIndex) {
  TTreeViewBox& b = *FCurrentTree;
  if (!b.Root() || b.Root()->IsOTU) return;
  if (nodeIndex < 1) {
    b.FocusOnRoot();
    nodeIndex = b.Root()->Des2->Index;
  }
  b.SetOutgroupCluster(color, nodeIndex);
}

void TTreeViewForm::GreyOutgroupCluster() {
  TTreeViewBox& b = *FCurrentTree;
  if (!b.Root() || b.Root()->IsOTU) return;
  b.FocusOnRoot();
  // The outgroup may hang on either side of the root, so the side is asked for each time. The
  // result is an index of at least 1 for a real child, which keeps SetOutgroupCluster from falling
  // back to Des2.
  SetOutgroupCluster(kSilver, b.IsOutgroupInFirstSubtree() ? b.Root()->Des1->Index : b.Root()->Des2->Index);
  b.RefreshTree();
}

void TTreeViewForm::ClearOutgroupColor() {
  TTreeViewBox& b = *FCurrentTree;
  if (!b.Root() || b.Root()->IsOTU) return;
  b.FocusOnRoot();
  // Must pick the side by the same test as GreyOutgroupCluster, so that the cluster put back to
  // colour 0 is the one that was greyed.
  SetOutgroupCluster(0, b.IsOutgroupInFirstSubtree() ? b.Root()->Des1->Index : b.Root()->Des2->Index);
  b.RefreshTree();
}

void TTreeViewForm::CompressOutgroup(bool grey) {
  TTreeViewBox& b = *FCurrentTree;
  const int index = b.GetOutgroupRootIndex();
  if (index < 1) return;
  b.FocusOnNode(index);
  TNodeAttrib entry;
  // The existing entry is loaded first so that compressing keeps the caption and other settings
  // the subtree already has.
  b.GetSubtreeAttrib(entry, index);
  entry.Compressed = true;
  if (grey) {
    entry.SetLineColor(kSilver);
    entry.CaptionFont.Color = kSilver;
    entry.SetBracketColor(kSilver);
    // The whole font is replaced before its colour is set. The other way round, the assignment
    // would bring back the colour of the names font and the grey would be lost.
    entry.Font = b.OTU_Font();
    entry.Font.Color = kSilver;
  }
  entry.NodeIndex = index;
  b.SetSubtreeAttrib(entry, index);
  if (entry.OverwriteDownstream) b.OverwriteAttribDownstream(index);
  if (entry.OverwriteMarker) b.SetTaxonMarkerOfSubtree(index, entry.Marker);
  b.RefreshTree();
  SessionSaved = false;
}

// ---- display actions ----

void TTreeViewForm::MirrorTreeStyle(bool withBranchStyle) {
  if (!BootTreeInUse) return;
  TTreeViewBox* from = FCurrentTree == FOriTree ? FOriTree : FBootTree;
  TTreeViewBox* to = from == FOriTree ? FBootTree : FOriTree;
  to->SetTreeStyle(from->TreeStyle());
  if (withBranchStyle) to->SetBranchStyle(from->BranchStyle());
}

// The menu opens at the lower left corner of the button. Popup wants screen coordinates, hence
// mapToGlobal.
void TTreeViewForm::TreeStyleButtonClick() {
  if (!FMenus->DrawnTreeStylePopup) return;
  const QPoint p = FTreeStyleButton->mapToGlobal(QPoint(0, FTreeStyleButton->height()));
  FMenus->DrawnTreeStylePopup->Popup(p.x(), p.y());
}

// The two items are enabled or disabled at each click, just before the popup is rebuilt, because
// the current box and the actions may have changed since it was last opened.
void TTreeViewForm::ActionFormattingToolsExecute() {
  FMenus->FormatScaleItem->setEnabled(FCurrentTree && FCurrentTree->HasBranchLengthScale());
  const QAction* condensed = ActionNamed("ActionCondensed");
  const QAction* consensus = ActionNamed("ActionConsensus");
  FMenus->FormatCuttoffItem->setEnabled((condensed && condensed->isEnabled()) || (consensus && consensus->isEnabled()));
  TZk5PopupMenu* popup = FMenus->RebuildTreeOptionsPopup();
  if (!popup) return;
  // widgetForAction returns null when the toolbar shows no widget for the action. The popup then
  // opens at the window's top left corner.
  QWidget* button = FTopToolBar->widgetForAction(ActionNamed("ActionFormattingTools"));
  const QPoint p = button ? button->mapToGlobal(QPoint(0, button->height())) : mapToGlobal(QPoint(0, 0));
  popup->Popup(p.x(), p.y());
}

// With 10 nodes, 1 to 10 go to the node, 0 and 11 each bring a warning, and -1 or an empty text
// leaves quietly. A text that is no number is asked again, and since it is declared outside the
// loop it is handed back to InputQuery for correction.
void TTreeViewForm::GoToNodeBranch1Click() {
  const int nodes = FCurrentTree->GetNoOfNodes();
  std::string text;
  int value = 0;
  // Cancel always ends the questions (also after a text that is no number).
  for (;;) {
    if (!InputQuery("Goto a Node or Branch", "Node or Branch number [1-" + std::to_string(nodes) + "]", text)) return;
    text = Trim(text);
    if (text.empty()) return;
    if (TryStrToInt(text, value)) break;
  }
  if (value == -1) return;
  if (value < 1) {
    MessageDlg("Node or branch must be a value >= 1", mtWarning, {mbOK});
  } else if (value > nodes) {
    MessageDlg("Node or branch must be a value <= " + std::to_string(nodes), mtWarning, {mbOK});
  } else {
    ShowTaxonAtIndex(value, true);
  }
}

// Wires the actions and menu items to their handlers and creates the picture folder. The small
// helper lambdas are locals, so the handlers capture them by value; a capture by reference would
// dangle as soon as this method returns.
void TTreeViewForm::ConnectFormatActions() {
  // Qt replaces the X's to get a unique folder and deletes it when FImageDir is destroyed. If the
  // run's own temporary folder cannot be used, isValid is false and the system's default place is
  // taken instead.
  FImageDir = std::make_unique<QTemporaryDir>(QString::fromStdString(GetRunTempDir()) + "/treeexplorer-XXXXXX");
  if (!FImageDir->isValid()) FImageDir = std::make_unique<QTemporaryDir>();

  // An action the window does not have is passed over silently. Qt emits triggered for a click or
  // trigger() but not for setChecked(), so handlers can correct the check marks of other actions
  // without starting their handlers.
  const auto on = [this](const char* name, std::function<void(bool)> handler) {
    if (QAction* a = ActionNamed(name)) connect(a, &QAction::triggered, this, [handler](bool checked) { handler(checked); });
  };
  const auto redrawn = [this] {
    FCurrentTree->RefreshTree();
    SessionSaved = false;
  };
  // Applies whichever ordering is checked, and nothing when neither is. It is called after steps
  // that can disturb the order, such as rooting or switching the topology display.
  const auto arrange = [this] {
    if (ActionChecked("ActionBalancedTree")) FCurrentTree->ArrangeBalanced();
    else if (ActionChecked("ActionInputOrderTree")) FCurrentTree->ArrangeInInputOrder();
  };
  const auto styleIcon = [this] {
    FTreeStyleButton->setIcon(
        TreeExplorerImageIndexIcon(TreeStyleImageIndex(FCurrentTree->TreeStyle(), FCurrentTree->BranchStyle())));
  };
  // Tests the tree style before the branch style, because the branch style tells the three
  // traditional forms apart only when the tree is neither radial nor circular.
  const auto checkStyleAction = [this] {
    const TTreeViewBox& b = *FCurrentTree;
    const char* name = b.TreeStyle() == tsRadiation ? "ActionRadial"
                       : b.TreeStyle() == tsCircle  ? "ActionCircular"
                       : b.BranchStyle() == bsCurved ? "ActionCurved"
                       : b.BranchStyle() == bsStraight ? "ActionSlanted"
                                                       : "ActionRectangular";
    SetActionChecked(name, true);
  };

  // Tree and branch styles.
  const auto traditional = [=, this](TBranchStyle style) {
    return [=, this](bool) {
      FCurrentTree->SetTreeStyle(tsTraditional);
      FCurrentTree->SetBranchStyle(style);
      MirrorTreeStyle(true);
      FCurrentTree->RefreshTree();
      FTreeTabControl->setEnabled(true);
      SessionSaved = false;
      styleIcon();
    };
  };
  on("ActionRectangular", traditional(bsRectangular));
  on("ActionCurved", traditional(bsCurved));
  on("ActionSlanted", traditional(bsStraight));
  on("ActionRadial", [=, this](bool) {
    // The radial layout needs branch lengths. The click has already moved the check mark, so
    // without them it is put back on the style still being drawn, and the tree is not touched.
    if (!FCurrentTree->isBranchLength()) {
      checkStyleAction();
      return;
    }
    FCurrentTree->SetTreeStyle(tsRadiation);
    MirrorTreeStyle(false);
    redrawn();
    styleIcon();
  });
  on("ActionCircular", [=, this](bool) {
    FCurrentTree->SetTreeStyle(tsCircle);
    MirrorTreeStyle(false);
    FCurrentTree->RefreshTree();
    FTreeTabControl->setEnabled(true);
    SessionSaved = false;
    styleIcon();
  });

  // Show and hide.
  const auto labelChecks = [this] {
    const TTreeViewBox& b = *FCurrentTree;
    SetActionChecked("ActionBranchInfoDisplay", b.ShowStats);
    SetActionChecked("ActionNodeIdsDisplay", b.ShowNodeIds);
    SetActionChecked("ActionDataCoverageDisplay", b.ShowDataCoverage);
    SetActionChecked("ActionDisplayDivergenceTimes", b.ShowDivergenceTimes);
  };
  // The current box decides and the other two are set to the same value rather than flipped, so
  // boxes that had drifted apart agree again. Taxon and species names exclude each other, so
  // showing the first turns the second off.
  on("DisplayTaxaNamesAction", [=, this](bool) {
    FCurrentTree->SetShowOTUName(!FCurrentTree->ShowOTUName());
    const bool shown = FCurrentTree->ShowOTUName();
    for (TTreeViewBox* b : {FOriTree, FBootTree, FTimeTree}) {
      if (shown) b->SetShowSpeciesName(false);
      b->SetShowOTUName(shown);
    }
    SetActionChecked("DisplayTaxaNamesAction", shown);
    redrawn();
  });
  // The original box holds the reference state for this switch, whichever box is current. Taxon
  // names are set to the opposite of species names on all three boxes.
  on("ActionDisplaySpeciesNames", [=, this](bool) {
    const bool species = !FOriTree->ShowSpeciesName();
    FOriTree->SetShowSpeciesName(species);
    for (TTreeViewBox* b : {FOriTree, FBootTree, FTimeTree}) b->SetShowOTUName(!species);
    if (BootTreeInUse) FBootTree->SetShowSpeciesName(species);
    if (TimeTreeInUse) FTimeTree->SetShowSpeciesName(species);
    SetActionChecked("ActionDisplaySpeciesNames", species);
    redrawn();
  });
  on("ActionMarkerDisplay", [=, this](bool) {
    const bool shown = !FOriTree->ShowOTUMarker();
    FOriTree->SetShowOTUMarker(shown);
    if (BootTreeInUse) FBootTree->SetShowOTUMarker(shown);
    if (TimeTreeInUse) FTimeTree->SetShowOTUMarker(shown);
    redrawn();
    SetActionChecked("ActionMarkerDisplay", FCurrentTree->ShowOTUMarker());
  });
  on("ActionBranchInfoDisplay", [=, this](bool) {
    TTreeViewBox& b = *FCurrentTree;
    b.ShowStats = !b.ShowStats;
    // Statistics, node ids, data coverage and times compete for the same display, so switching
    // this one on clears the other three. Switching it off brings none of them back. labelChecks
    // then matches the menu to the flags.
    if (b.ShowStats) b.ShowNodeIds = b.ShowDataCoverage = b.ShowDivergenceTimes = false;
    labelChecks();
    redrawn();
  });
  on("ActionNodeIdsDisplay", [=, this](bool) {
    TTreeViewBox& b = *FCurrentTree;
    b.ShowNodeIds = !b.ShowNodeIds;
    if (b.ShowNodeIds) b.ShowStats = b.ShowDataCoverage = false;
    labelChecks();
    redrawn();
  });
  on("ActionDataCoverageDisplay", [=, this](bool) {
    TTreeViewBox& b = *FCurrentTree;
    b.ShowDataCoverage = !b.ShowDataCoverage;
    if (b.ShowDataCoverage) b.ShowNodeIds = b.ShowStats = b.ShowDivergenceTimes = false;
    labelChecks();
    redrawn();
  });
  on("ActionBranchLengthDisplay", [=, this](bool) {
    FCurrentTree->SetShowBLen(!FCurrentTree->ShowBLen());
    if (BootTreeInUse) FBootTree->SetShowBLen(FCurrentTree->ShowBLen());
    redrawn();
    SetActionChecked("ActionBranchLengthDisplay", FCurrentTree->ShowBLen());
  });
  // Only the time tree reacts. On another box the click has still toggled the action's check mark,
  // so the last line sets it back to what the box really shows.
  on("ActionDisplayDivergenceTimes", [=, this](bool) {
    if (FCurrentTree == FTimeTree) {
      FTimeTree->ShowDivergenceTimes = !FTimeTree->ShowDivergenceTimes;
      FTimeTree->SetisTimes(FTimeTree->ShowDivergenceTimes);
      if (FLegendGenerator) FLegendGenerator->AssignNamedValue("DisplayingDivTimes", BoolText(FTimeTree->ShowDivergenceTimes));
      redrawn();
      UpdateStatusBar();
    }
    SetActionChecked("ActionDisplayDivergenceTimes", FCurrentTree->ShowDivergenceTimes);
  });
  on("ActionDisplayErrorBars", [=, this](bool) {
    if (FCurrentTree == FTimeTree) {
      FTimeTree->ShowHeightErrBar = !FTimeTree->ShowHeightErrBar;
      if (FLegendGenerator) FLegendGenerator->AssignNamedValue("DisplayingErrorBars", BoolText(FTimeTree->ShowHeightErrBar));
      redrawn();
    }
    SetActionChecked("ActionDisplayErrorBars", FCurrentTree->ShowHeightErrBar);
  });
  // Takes the action's new check state instead of flipping the flag, so box and menu agree after
  // each click even if they differed before. ActionScaleBarDisplay works in the same way.
  on("ToggleTimescaleAction", [this](bool checked) {
    FCurrentTree->ShowTimeScale = checked;
    FCurrentTree->SetisTimes(checked);
    FCurrentTree->RefreshTree();
  });
  on("ActionScaleBarDisplay", [this](bool checked) {
    FCurrentTree->ShowScale = checked;
    FCurrentTree->RefreshTree();
  });
  on("ActionHideOverlappingTaxa", [this](bool checked) {
    for (TTreeViewBox* b : {FOriTree, FBootTree, FTimeTree}) b->SetAvoidNameOverlap(checked);
    FCurrentTree->update();
  });
  // The ordering is applied again after the flag has changed and before the redraw, so the tree is
  // drawn once in its final order.
  on("ActionTopology", [=, this](bool) {
    FCurrentTree->SetShowTopologyOnly(!FCurrentTree->ShowTopologyOnly());
    SetActionChecked("ActionTopology", FCurrentTree->ShowTopologyOnly());
    arrange();
    FCurrentTree->RefreshTree();
  });

  // Fonts: the chosen font goes to the original box, the boxes in use follow it.
  const auto askFont = [this](TFont& font) {
    TFontSpec spec = FontSpecOf(font);
    bool ok = false;
    if (OnAskFont) {
      ok = OnAskFont(spec);
    } else {
      const QFont chosen = QFontDialog::getFont(&ok, QFontOfSpec(spec), this);
      if (ok) spec = SpecOfQFont(chosen, spec.Color);
    }
    if (ok) font = TreeFontOf(spec, font);
    return ok;
  };
  // The pointer to member picks which font the handler edits, so one body serves five actions. The
  // font is copied from the current box and the boxes are written only after askFont has returned
  // true.
  const auto fontAction = [=, this](TFont TTreeCustomControl::*member, bool toBootstrap) {
    return [=, this](bool) {
      TFont font = (*FCurrentTree).*member;
      if (!askFont(font)) return;
      (*FOriTree).*member = font;
      if (toBootstrap && BootTreeInUse) (*FBootTree).*member = font;
      if (TimeTreeInUse) (*FTimeTree).*member = font;
      redrawn();
    };
  };
  on("ActionBranchInfoFont", fontAction(&TTreeCustomControl::StatsFont, true));
  on("ActionScaleBarFont", fontAction(&TTreeCustomControl::ScaleFont, true));
  on("ActionAncStateFont", fontAction(&TTreeCustomControl::CharStateFont, true));
  on("ActionTimesFont", fontAction(&TTreeCustomControl::TimesFont, false));
  on("ActionBLenFont", fontAction(&TTreeCustomControl::BLensFont, false));
  on("ActionTaxonFont", [=, this](bool) {
    TFont font = FCurrentTree->OTU_Font();
    if (!askFont(font)) return;
    // All the entries are changed before any box gets its new names font, for the same reason as
    // on the labels page: the old font is what identifies the entries that should follow.
    ReplaceNamesFontOfEntries(*FOriTree, font);
    if (BootTreeInUse) ReplaceNamesFontOfEntries(*FBootTree, font);
    if (TimeTreeInUse) ReplaceNamesFontOfEntries(*FTimeTree, font);
    FOriTree->SetOTU_Font(font);
    if (BootTreeInUse) FBootTree->SetOTU_Font(font);
    if (TimeTreeInUse) FTimeTree->SetOTU_Font(font);
    redrawn();
  });

  // Arranging and rooting.
  on("ActionBalancedTree", [=, this](bool checked) {
    if (!checked) return;  // it was checked: the click only unchecks it
    // The two orderings exclude each other, and arrange() tests the balanced one first. Leaving
    // both checked would make it ignore input order.
    SetActionChecked("ActionInputOrderTree", false);
    FCurrentTree->ArrangeBalanced();
    redrawn();
  });
  on("ActionInputOrderTree", [=, this](bool checked) {
    if (!checked) return;
    SetActionChecked("ActionBalancedTree", false);
    FCurrentTree->ArrangeInInputOrder();
    redrawn();
  });
  on("ActionRootByOutgroup", [=, this](bool) {
    FCurrentTree->MakeRootByOutgroup(false);
    FCurrentTree->SetTreeListRooted(true);  // the chosen root is the one written out
    arrange();
    redrawn();
    RefreshInfoWindow();
  });
  on("ActionRootOnMidpoint", [=, this](bool checked) {
    // Unchecking does not restore the earlier root: the tree stays as it is and only the status
    // bar and the info window are brought up to date.
    if (checked) {
      FCurrentTree->MakeRootOnMidPoint();
      FCurrentTree->SetTreeListRooted(true);
      arrange();
      redrawn();
    }
    UpdateStatusBar();
    RefreshInfoWindow();
  });
  on("ActionFormattingTools", [this](bool) { ActionFormattingToolsExecute(); });
  on("ActionSubtreeOption", [this](bool) { ActionSubtreeOptionExecute(); });

  // The menu items of the option popup and the menus.
  const auto item = [this](QAction* a, void (TTreeViewForm::*handler)()) {
    if (a) connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
  };
  item(FMenus->TreeStyleOptionsItem, &TTreeViewForm::TreeStyleOptionsItemClick);
  item(FMenus->FormatBranchesItem, &TTreeViewForm::FormatBranchesItemClick);
  item(FMenus->FormatLabelsItem, &TTreeViewForm::FormatLabelsItemClick);
  item(FMenus->FormatScaleItem, &TTreeViewForm::FormatScaleItemClick);
  item(FMenus->FormatCuttoffItem, &TTreeViewForm::FormatCuttoffItemClick);
  item(FMenus->UseSubtreeAttribItem, &TTreeViewForm::UseSubtreeAttribItemClick);
  item(FMenus->UseGroupAttribItem, &TTreeViewForm::UseGroupAttribItemClick);
  item(FMenus->GoToNodeBranch1, &TTreeViewForm::GoToNodeBranch1Click);
}

}  // namespace orva
