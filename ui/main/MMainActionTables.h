#pragma once
// The main window's command tables that are not plain analysis requests (those are in
// MAnalysisActions.h): the composition and codon-usage reports, the aligner option files of the
// prototype mode, and the actions that open the timetree wizard. Data only, with the rules that
// read them; the window runs a row through one routine per table.

#include <string>
#include <vector>

#include "analysis/options/MApplinkOptions.h"
#include "analysis/options/MDistPack.h"
#include "analysis/options/MProcessPack.h"
#include "core/KeywordConsts.h"
#include "data/MSeqStatistics.h"

namespace orva {

// ---- compositions ----

enum TCompositionTest { ctNucleotide, ctAminoAcid, ctCodon };

struct TCompositionRow {
  const char* Action;
  const char* Caption;
  TCompositionTest Test;
  const char* FileSuffix;
  TSeqStatKind Kind;
  const char* EditorTitle;
  const char* ErrorPrefix;
};

const std::vector<TCompositionRow>& CompositionRows();
const TCompositionRow* FindCompositionRow(const std::string& action);

// What the data test reads: the active data and the explorer's view of them.
struct TCompositionDataState {
  bool HasSequenceData = false;
  bool HasNucleotideData = false;
  bool HasCodingNucData = false;
  bool HasAminoAcidData = false;
  bool Translated = false;  // the explorer shows coding data as amino acids
};
// The message that refuses the data, empty when they pass.
std::string CompositionRefusal(TCompositionTest test, const TCompositionDataState& state);

// The export types of the result-output dialog that these reports use.
inline constexpr int kCompositionDefaultExportType = 8;
// The explorer's statistics output for an export type (TStatOutput), -1 for none.
int StatOutputOfExportType(int exportType);
// Spreadsheet types shown by opening the written file (4, 6, 8, 11).
bool IsShownSpreadsheetType(int exportType);

// ---- aligner option files ----

struct TAlignerOptionsRow {
  const char* Action;
  const char* Caption;
  TApplinkTool Tool;
  bool Codons;  // passes snCoding whatever the data type; the others pass the window's data type
};

const std::vector<TAlignerOptionsRow>& AlignerOptionsRows();
inline constexpr const char* kAlignerOptionsErrorPrefix =
    "Oh no! An error occurred and the requested operation could not be completed: ";

// ---- the timetree wizard ----

// What an action checks before it creates the wizard.
enum TTimeTreeGuard {
  tgConfirmData,    // ConfirmActiveDataUse must hold
  tgEnsureData,     // EnsureDataForAnalysis must hold
  tgMLBusyMessage,  // refused while a multi-threaded likelihood run is active, with its own box
  tgSeqOnly,        // without sequence data: the row's data message
  tgCodingOnly,     // sequence data that are not coding, or distance data: the row's data message
  tgPrototype,      // in prototype mode: the plain request of the fallback table
};

// The close-data button of the tray entry.
enum TCloseDataButton { cbShown, cbHidden, cbWithSequenceData };

// How the data step is marked done before the window shows (with sequence data active).
enum TTimeTreeDataStep { tdNone, tdInitStep0, tdInitSettingsStep };

// One setting of the wizard: its analysis type, branch lengths only, or its mode.
enum TWizardSettingKind { wsAnalysisType, wsBLensOnly, wsWizardMode };
struct TWizardSetting {
  TWizardSettingKind Kind;
  int Value;
};

struct TTimeTreeWizardRow {
  const char* Action;
  const char* Caption;
  std::vector<TTimeTreeGuard> Guards;  // in order
  std::string BusyMessage;             // for tgMLBusyMessage
  const char* DataMessage;             // for tgSeqOnly / tgCodingOnly
  TCloseDataButton CloseDataButton;
  TProcessType ProcessType;
  // Applied in order once the request is the wizard's (the OLS row applies its analysis type
  // right after the wizard is made instead).
  std::vector<TWizardSetting> Settings;
  bool SettingsRightAfterCreate;
  bool HideTreeLoading;  // the codon-selection wizard has no tree step
  TTimeTreeDataStep DataStep;
  const char* ErrorPrefix;
};

const std::vector<TTimeTreeWizardRow>& TimeTreeWizardRows();
const TTimeTreeWizardRow* FindTimeTreeWizardRow(const std::string& action);

// The busy messages of the wizard actions.
std::string TimeTreeMLBusyMessage();
inline constexpr const char* kCorrTestBusyMessage =
    "A multi-threaded calculation is running in ORVA but only one multi-threaded calculation may be run at a time";

// The step the settings step of the codon-selection wizard has.
inline constexpr int kTimeTreeSettingsStep = 6;

// ---- the IQ-TREE wizard ----

// The refusal of the active sequence data, in the checks' order; empty when they pass.
std::string IQTreeDataRefusal(int taxa, int sites, bool nucleotideOrAmino);

}  // namespace orva
