#pragma once
// The analysis actions of the main window as data: each row names its action, whether the
// multi-threaded likelihood guard applies, the kind of active data it needs (with the message
// shown when that is missing), the process types of its request in order and its error prefix.
// One launch routine runs every row.

#include <string>
#include <string_view>
#include <vector>

#include "analysis/options/MProcessPack.h"

namespace orva {

class TMainFormRouter;

enum TActionDataKind { adAny, adSequence, adSequenceOrDistance, adNucleotide, adCoding };

struct TAnalysisActionRow {
  const char* Action;
  bool MLGuard;
  TActionDataKind Kind;
  const char* KindMessage;
  std::vector<TProcessType> ProcessTypes;
  const char* ErrorPrefix;
};

const std::vector<TAnalysisActionRow>& AnalysisActionRows();
// The row of an action name; null when none.
const TAnalysisActionRow* FindAnalysisAction(std::string_view action);

// The message of the likelihood guard.
std::string MultithreadedMLRunningMessage();

// The launch pattern: guard, data, data kind, request, dispatch. Caption is the action's caption
// as stored. Every failure is reported here.
void LaunchAnalysisAction(const TAnalysisActionRow& row, const std::string& caption, TMainFormRouter& router);

}  // namespace orva
