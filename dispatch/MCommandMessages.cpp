/*
 * Gives the command processors one way to word and raise their errors, and connects time
 * calibrations to a run. Loading and validating both lend the calibrations a temporary view of the
 * run's taxa and trees and take it back before they return or throw. SetRunCalibrations then moves
 * the finished object into the run state.
 */
#include "dispatch/MCommandMessages.h"

#include "analysis/options/MAnalysisInfo.h"
#include "core/EOrvaError.h"
#include "core/MErrorMessages.h"

namespace orva {

namespace {

const char* const kNoCommonSitesTail =
    "If you selected the complete deletion option then you might achieve better results using the pairwise "
    "deletion option, as complete deletion removes all sites containing a gap in any part of the alignment. If you "
    "selected the pairwise deletion option then ORVA was unable to calculate the distance between one and several "
    "of the sequence pairs in the alignment. To identify such pairs compute a pairwise distance matrix using the "
    "p-distance method and look for the word \"n/c\" in place of the pairwise distance value.";

// The calibration file's view of the run: its taxa and its user tree.
class TRunCalibrationInfo final : public ICalibrationAnalysisInfo {
 public:
  // Holds a reference, not a copy, so the view is valid only as long as the run information it was
  // made from.
  explicit TRunCalibrationInfo(const TAnalysisInfo& Info) : FInfo(Info) {}
  int NoOfTaxa() const override { return FInfo.NoOfTaxa(); }
  const TTreeList* MyOriTreeList() const override { return FInfo.MyOriTreeList.get(); }

 private:
  const TAnalysisInfo& FInfo;
};

}  // namespace

std::string NoCommonSitesDistanceMessage() {
  return std::string("No common sites found for computing distances.  ") + kNoCommonSitesTail;
}

std::string NoCommonSitesLikelihoodMessage() { return std::string("No common sites found. \r\n ") + kNoCommonSitesTail; }

void ShowCommandError(const std::exception& E) {
  // An EOrvaError is passed on as it is, which keeps what it carries besides its text; any other
  // exception is wrapped with its text alone.
  if (const auto* o = dynamic_cast<const EOrvaError*>(&E)) ShowErrorMessage(*o);
  else ShowErrorMessage(EOrvaError(E.what()));
}

void RaiseNoCommonSites(const std::string& Message) { throw EOrvaError(Message, HC_No_Common_Sites); }

void RaiseTooFewTaxa(const std::string& Message) { throw EOrvaError(Message, HC_Too_Few_Taxa); }

std::unique_ptr<TCalibrations> LoadRunCalibrations(const TAnalysisInfo& Info, const std::string& FileName,
                                                    const std::string& FailureMessage) {
  auto calibrations = std::make_unique<TCalibrations>();
  TRunCalibrationInfo view(Info);
  // The view is a local object, so every way out of this function has to clear the pointer first,
  // or the calibrations would keep a dangling one.
  calibrations->SetInfo(&view);
  bool loaded = false;
  try {
    loaded = calibrations->LoadFromFile(FileName);
  } catch (const std::exception& e) {
    // The reader says where the file is wrong.
    calibrations->SetInfo(nullptr);
    throw EOrvaError(FailureMessage + ": " + e.what());
  }
  calibrations->SetInfo(nullptr);
  // The reader refused the file without throwing, so there is no reason to add to the message.
  if (!loaded) throw EOrvaError(FailureMessage);
  return calibrations;
}

void ValidateRunCalibrations(const TAnalysisInfo& Info, TCalibrations& Calibrations) {
  TRunCalibrationInfo view(Info);
  // The check counts the run's taxa through the view; it must not outlive this call.
  Calibrations.SetInfo(&view);
  std::string message;
  bool valid = false;
  try {
    valid = Calibrations.Validate(message);
  } catch (...) {
    // The view must be detached before the exception leaves and destroys it; the exception itself
    // goes on unchanged.
    Calibrations.SetInfo(nullptr);
    throw;
  }
  Calibrations.SetInfo(nullptr);
  if (!valid) throw EOrvaError("Validation of time constraints failed: " + message);
}

void SetRunCalibrations(TAnalysisInfo& Info, std::unique_ptr<TCalibrations> Calibrations) {
  // After release() nothing else owns the object, so the deleter passed along here is what frees
  // it.
  Info.MyCalibrations.reset(Calibrations.release(), {[](TCalibrations* c) { delete c; }, nullptr});
  Info.CalibrationCount = [](const TCalibrations& c) { return c.GetCount(); };
}

}  // namespace orva
