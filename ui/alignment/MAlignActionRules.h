#pragma once
// The enabling rules of the alignment explorer's actions as one function from a small state
// record to the enabled and checked state of each action it touches. The window gathers the
// record, runs the rules and applies the result; nothing else enables these actions.

#include <array>
#include <cstdint>

namespace orva {

// The actions and menu entries the rules touch, by their design names (AlignActionName).
enum TAlignAction : int {
  aaNewFile, aaOpenFile, aaOpenFileItem, aaOpenAlignmentSessionItem, aaImportFromFileItem,
  aaSaveFileItem, aaExportFASTA, aaExportORVA, aaExportPaup, aaSaveSession, aaClose,
  aaSelectSite, aaSelectSeq, aaSelectAll,
  aaDataType, aaDNAMenuItem, aaProteinMenuItem, aaGeneticCode, aaTranslate,
  aaUndo, aaCopy, aaCut, aaDelete, aaPaste,
  aaAddSeq, aaAddClipbrd, aaAddFromFile, aaEditSeqName, aaEditGrpName,
  aaDelGap, aaToUpper, aaDelSeq, aaFillEnd,
  aaFind, aaFindNext, aaFindPrevious, aaMarkSite, aaFindMark, aaHighlightMotif,
  aaUnmarkSite, aaAlignMarkedSites, aaClustalAlign, aaMuscleAlign,
  aaMoveLeft, aaMoveRight, aaDelGapOnlySites, aaEditEnabled, aaUseColor, aaShowBgColor,
  aaRevComp, aaRev, aaComp, aaFontSetup, aaSelectSiteOnClick, aaSelectSeqOnClick,
  aaSiteIndex, aaGapButtons, aaGroupNameVisible, aaSpeciesVisible, aaAnalyze,
  aaMarkConserved, aaMarkNone, aaMark50, aaMark60, aaMark70, aaMark80, aaMark90, aaMark100,
  aaCount
};

// The design name of an action or entry ("ActionNewFile", "OpenFileItem", ...).
const char* AlignActionName(TAlignAction action);

struct TAlignActionInput {
  bool HasData = false;      // the current grid holds sequences
  bool OnProteinPage = false;
  bool DnaGridIsNucleotide = true;
  bool DnaGridIsProteinCoding = false;
  bool CurrentIsNucleotide = true;
  // the current grid's queries and switches
  bool CanUndo = false, CanCopy = false, CanCut = false, CanPaste = false, CanDeleteGaps = false;
  bool EditEnabled = true, FillEnd = false, HighlightMotif = false, MotifSet = false, HasMarkedSites = false;
  bool SeqSelected = false, BlockSelected = false;
  int SelectedSiteCount = 0, SelectedSeqCount = 0;
  bool UseColor = true, ShowBGColor = false, ShowConserved = false;
  int ConservedLevel = 100;
  bool SpeciesVisible = true, GroupVisible = false;
  bool Analyzing = false;
};

struct TAlignActionState {
  bool Touched = false;  // the rules set it
  bool Enabled = false;
  std::int8_t Checked = -1;  // -1 unchanged, else 0 or 1
};

using TAlignActionStates = std::array<TAlignActionState, aaCount>;

TAlignActionStates AlignActionRules(const TAlignActionInput& in);

}  // namespace orva
