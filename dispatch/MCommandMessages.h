#pragma once
// Texts and small helpers the command processors share: the no-common-sites message in its two
// forms, the refusal while a multi-threaded calculation runs, and the calibration adapter.

#include <exception>
#include <memory>
#include <string>

#include "tree/MCalibrationData.h"

namespace orva {

class TAnalysisInfo;

// The distance form ("No common sites found for computing distances.  " + tail) and the
// likelihood form ("No common sites found. " CR LF " " + tail).
std::string NoCommonSitesDistanceMessage();
std::string NoCommonSitesLikelihoodMessage();

// Shows an error of a command with ShowErrorMessage; an empty message (a cancel, or an error
// already shown) shows nothing.
void ShowCommandError(const std::exception& E);

// Raises error 4511 / 4513 with the message (shown with OK and Help by ShowErrorMessage).
[[noreturn]] void RaiseNoCommonSites(const std::string& Message);
[[noreturn]] void RaiseTooFewTaxa(const std::string& Message);

// The calibrations of a run's calibration file, bound to the run's taxa and user tree; raises
// FailureMessage when the file cannot be read, followed by the reader's reason when it does not
// parse.
std::unique_ptr<TCalibrations> LoadRunCalibrations(const TAnalysisInfo& Info, const std::string& FileName,
                                                    const std::string& FailureMessage = "Failed to load calibrations");
// Checks Calibrations against the run's taxa and first tree; raises "Validation of time
// constraints failed: " + the reasons.
void ValidateRunCalibrations(const TAnalysisInfo& Info, TCalibrations& Calibrations);
// Hands calibrations to the run state (MyCalibrations owns them from here).
void SetRunCalibrations(TAnalysisInfo& Info, std::unique_ptr<TCalibrations> Calibrations);

}  // namespace orva
