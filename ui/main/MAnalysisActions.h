#pragma once
// The analysis actions of the main window as data: each row names its action and caption, whether
// the multi-threaded likelihood guard applies, how the active data are made sure of, the kind of
// active data it needs (with the message shown when that is missing), the process types of its
// request in order and its error prefix. One launch routine runs every row; the prototype-mode
// fallbacks of the wizard actions are rows of a second table run by the same routine.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/options/MProcessPack.h"

namespace orva {

class TMainFormRouter;

enum TActionDataKind { adAny, adSequence, adSequenceOrDistance, adNucleotide, adCoding };

// How the active data are made sure of before the kind test: the data question of the window
// (EnsureDataForAnalysis), the reuse question only (ConfirmActiveDataUse), or nothing.
enum TActionDataStep { dsEnsure, dsConfirm, dsNone };

struct TAnalysisActionRow {
  const char* Action;
  bool MLGuard;
  TActionDataKind Kind;
  const char* KindMessage;
  std::vector<TProcessType> ProcessTypes;
  const char* ErrorPrefix;
  const char* Caption = "";
  TActionDataStep DataStep = dsEnsure;
  // The caption of the mutation detail window's own action, which asks for the personal-genome
  // variant (one more process type and the window's site value); empty for the others.
  const char* TuloxCaption = "";
};

// The standard error prefix of the analysis actions.
inline constexpr const char* kAnalysisErrorPrefix =
    "Oh no! An error has occurred so that the analysis could not be completed: ";

const std::vector<TAnalysisActionRow>& AnalysisActionRows();
// The plain requests the wizard actions send in prototype mode.
const std::vector<TAnalysisActionRow>& PrototypeFallbackRows();
// The row of an action name; null when none. "LikelihoodRelTime" is the row of the routine that
// no control is bound to.
const TAnalysisActionRow* FindAnalysisAction(std::string_view action);
const TAnalysisActionRow* FindPrototypeFallback(std::string_view action);

// The message of the likelihood guard.
std::string MultithreadedMLRunningMessage();

// The launch pattern: guard, data, data kind, request, dispatch. Caption is the action's caption
// as stored; Site the position value of the personal-genome variant. Every failure is reported
// here and the request is freed whatever happens.
void LaunchAnalysisAction(const TAnalysisActionRow& row, const std::string& caption, TMainFormRouter& router,
                          int site = 0);

}  // namespace orva
