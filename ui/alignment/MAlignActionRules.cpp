/*
 * Maps one snapshot of the alignment window's state to the enabled and ticked state of its
 * actions. The result starts untouched, and small helpers write into it rule by rule, largely from
 * two facts: whether there is data and whether the DNA page is shown. No rule reads the result of
 * another, so the order of the groups carries no meaning. The name table is a separate lookup
 * indexed by the same enum.
 */
#include "ui/alignment/MAlignActionRules.h"

namespace orva {
namespace {

// Must follow the order of TAlignAction entry by entry, since the enum value is the index. A
// surplus name fails to compile, but a missing one leaves a null pointer at the end.
constexpr const char* kNames[aaCount] = {
    "ActionNewFile", "ActionOpenFile", "OpenFileItem", "OpenAlignmentSessionItem", "ImportFromFileItem",
    "SaveFileItem", "ActionExportFASTA", "ActionExportORVA", "ActionExportPaup", "ActionSaveSession", "ActionClose",
    "ActionSelectSite", "ActionSelectSeq", "ActionSelectAll",
    "ActionDataType", "DNAMenuItem", "ProteinMenuItem", "ActionGeneticCode", "ActionTranslate",
    "ActionUndo", "ActionCopy", "ActionCut", "ActionDelete", "ActionPaste",
    "ActionAddSeq", "ActionAddClipbrd", "ActionAddFromFile", "ActionEditSeqName", "ActionEditGrpName",
    "ActionDelGap", "ActionToUpper", "ActionDelSeq", "ActionFillEnd",
    "ActionFind", "ActionFindNext", "ActionFindPrevious", "ActionMarkSite", "ActionFindMark", "ActionHighlightMotif",
    "ActionUnmarkSite", "ActionAlignMarkedSites", "ActionClustalAlign", "ActionMuscleAlign",
    "ActionMoveLeft", "ActionMoveRight", "ActionDelGapOnlySites", "ActionEditEnabled", "ActionUseColor",
    "ActionShowBgColor", "ActionRevComp", "ActionRev", "ActionComp", "ActionFontSetup", "ActionSelectSiteOnClick",
    "ActionSelectSeqOnClick", "SiteIndexNSEdit", "WGapRBtn", "ActionGroupNameVisible", "ActionSpeciesVisible",
    "ActionAnalyze", "MarkConserved1", "Mark_none1", "Mark50Level1", "Mark60Level1", "Mark70Level1",
    "Mark80Level1", "Mark90Level1", "Mark100Level1",
};

}  // namespace

const char* AlignActionName(TAlignAction action) { return action >= 0 && action < aaCount ? kNames[action] : ""; }

TAlignActionStates AlignActionRules(const TAlignActionInput& in) {
  TAlignActionStates st{};
  // Leaves Checked at -1, so a tick the rules have no say in stays as it is.
  auto en = [&](TAlignAction a, bool on) {
    st[a].Touched = true;
    st[a].Enabled = on;
  };
  auto check = [&](TAlignAction a, bool on) {
    st[a].Touched = true;
    st[a].Checked = on ? 1 : 0;
  };
  auto both = [&](TAlignAction a, bool on, bool checked) {
    en(a, on);
    check(a, checked);
  };
  const bool data = in.HasData, dna = !in.OnProteinPage;

  // The file group: without data only opening and creating; with data New and Open only on the
  // DNA page.
  const bool canOpen = !data || dna;
  for (TAlignAction a : {aaNewFile, aaOpenFile, aaOpenFileItem, aaOpenAlignmentSessionItem, aaImportFromFileItem}) en(a, canOpen);
  for (TAlignAction a : {aaSaveFileItem, aaExportFASTA, aaExportORVA, aaExportPaup, aaSaveSession, aaClose, aaSelectSite,
                         aaSelectSeq, aaSelectAll})
    en(a, data);

  en(aaDataType, dna);
  both(aaDNAMenuItem, dna, in.DnaGridIsNucleotide);
  both(aaProteinMenuItem, dna, !in.DnaGridIsNucleotide);
  // The code table can be chosen only on the DNA page, while translating is open on both pages but
  // needs data.
  en(aaGeneticCode, dna && in.DnaGridIsProteinCoding);
  en(aaTranslate, data && in.DnaGridIsProteinCoding);

  // Undo and paste do not ask for data, so an empty grid can still be filled by pasting.
  en(aaUndo, in.CanUndo);
  en(aaCopy, data && in.CanCopy);
  en(aaCut, data && in.CanCut && dna);
  en(aaDelete, data && in.CanCut && dna);
  en(aaPaste, in.CanPaste);

  en(aaAddSeq, in.EditEnabled);
  en(aaAddClipbrd, in.EditEnabled);
  en(aaAddFromFile, in.EditEnabled);
  en(aaEditSeqName, data && in.EditEnabled);
  en(aaEditGrpName, dna);

  en(aaDelGap, data && in.CanDeleteGaps);
  en(aaToUpper, data);
  en(aaDelSeq, data && in.SeqSelected);
  both(aaFillEnd, data && dna, in.FillEnd);

  for (TAlignAction a : {aaFind, aaFindNext, aaFindPrevious, aaMarkSite, aaFindMark}) en(a, data);
  // The tick follows the switch even while the action is disabled for want of a motif.
  both(aaHighlightMotif, data && in.MotifSet, in.HighlightMotif);
  en(aaUnmarkSite, data && in.HasMarkedSites);
  en(aaAlignMarkedSites, data && in.HasMarkedSites);

  // Two or more sites of a single sequence cannot be aligned.
  const bool align = data && !(in.SelectedSiteCount > 1 && in.SelectedSeqCount == 1);
  // With 3 sites of 1 sequence selected both aligners are off; 3 sites of 2 sequences, or 1 site
  // of 1 sequence, leave them on.
  en(aaClustalAlign, align);
  en(aaMuscleAlign, align);

  en(aaMoveLeft, data);
  en(aaMoveRight, data);
  en(aaDelGapOnlySites, data);
  both(aaEditEnabled, data && dna, in.EditEnabled);
  // Unlike the edit switch above, the two colour ticks are cleared when there is no data.
  both(aaUseColor, data, data && in.UseColor);
  both(aaShowBgColor, data, data && in.ShowBGColor);

  en(aaRevComp, data && in.CurrentIsNucleotide && in.SeqSelected);
  // A selected block is enough to reverse or complement, whereas doing both at once needs selected
  // sequences.
  const bool rev = data && in.CurrentIsNucleotide && (in.BlockSelected || in.SeqSelected);
  en(aaRev, rev);
  en(aaComp, rev);
  en(aaFontSetup, data);
  en(aaSelectSiteOnClick, data);
  en(aaSelectSeqOnClick, data);
  en(aaSiteIndex, data);
  en(aaGapButtons, data);
  check(aaGroupNameVisible, in.GroupVisible);
  check(aaSpeciesVisible, in.SpeciesVisible);
  en(aaAnalyze, data && !in.Analyzing);

  both(aaMarkConserved, data, in.ShowConserved);
  check(aaMarkNone, !in.ShowConserved);
  constexpr int kLevels[] = {50, 60, 70, 80, 90, 100};
  // Relies on aaMark50 to aaMark100 being consecutive and in the order of kLevels: k = 3 pairs
  // aaMark80 with 80. A level outside the list, such as 75, ticks none of them.
  for (int k = 0; k < 6; ++k)
    check(static_cast<TAlignAction>(aaMark50 + k), in.ShowConserved && in.ConservedLevel == kLevels[k]);
  return st;
}

}  // namespace orva
