#include "ui/main/MAnalysisActions.h"

#include <exception>

#include "core/IUserDialogs.h"
#include "dispatch/MRunningAnalyses.h"
#include "ui/main/MMainFormRouter.h"

namespace orva {
namespace {

constexpr const char* kStandardPrefix = "Oh no! An error has occurred so that the analysis could not be completed: ";

bool DataKindHolds(TActionDataKind kind, TMainFormRouter& router) {
  switch (kind) {
    case adAny:
      return true;
    case adSequence:
      return router.HasSequenceData();
    case adSequenceOrDistance:
      return router.HasSequenceData() || router.HasDistanceData();
    case adNucleotide:
      return router.HasNucleotideData();
    case adCoding:
      if (!router.HasCodingNucData()) router.EnsureCodingData();
      return router.HasCodingNucData();
  }
  return false;
}

}  // namespace

const std::vector<TAnalysisActionRow>& AnalysisActionRows() {
  static const std::vector<TAnalysisActionRow> rows = {
      {"ConstructMLTreeAction", true, adSequence, "Maximum Likelihood tree construction requires sequence data.",
       {ppInfer, ppML}, kStandardPrefix},
      {"ConstructNJTreeAction", false, adAny, "", {ppInfer, ppNJ}, kStandardPrefix},
  };
  return rows;
}

const TAnalysisActionRow* FindAnalysisAction(std::string_view action) {
  for (const TAnalysisActionRow& row : AnalysisActionRows())
    if (action == row.Action) return &row;
  return nullptr;
}

std::string MultithreadedMLRunningMessage() {
  return std::string("A multi-threaded Maxmimum Likelihood analysis is already running in ORVA.") + "\r\n" +
         "In order to avoid thread collisions, only one multithreaded calculation may be run at a time.To run " +
         "\r\n" + "multiple ML analyses simultaneously, run each analysis using a single thread.";
}

void LaunchAnalysisAction(const TAnalysisActionRow& row, const std::string& caption, TMainFormRouter& router) {
  if (row.MLGuard && RunningAnalyses().MultithreadedCalcIsRunning()) {
    MessageDlg(MultithreadedMLRunningMessage(), mtInformation, {mbOK});
    return;
  }
  if (!router.EnsureDataForAnalysis()) return;
  if (!DataKindHolds(row.Kind, router)) {
    MessageDlg(row.KindMessage, mtInformation, {mbOK});
    return;
  }
  try {
    TProcessPack pack;
    for (TProcessType t : row.ProcessTypes) pack.AddProcessType(t);
    pack.CommandCaption = caption;
    pack.PerformAnalysis();
  } catch (const std::exception& e) {
    MessageDlg(std::string(row.ErrorPrefix) + e.what(), mtInformation, {mbOK});
  }
}

}  // namespace orva
