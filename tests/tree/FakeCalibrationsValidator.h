/*
 * Replaces the real calibration checks with canned answers and a call log. A preparation call
 * stores a summary in `FPending`; each later check copies it, adds its own name and the current
 * sizes of the inherited time arrays, logs the copy and gives the scripted answer. Scripts are
 * looked up by the check's method name, so the keys of `Answers` must match those spellings.
 */
#pragma once
// Scripted calibration validator: each check answers as scripted (passed, message, ids to list
// as invalid) and every call is recorded with what the check was handed.

#include <map>
#include <string>
#include <vector>

#include "tree/ICalibrationsValidator.h"
#include "tree/MCalibrationData.h"

namespace orva::testing {

// The defaults describe a check that passes silently, so a test scripts just the checks it wants
// to fail.
struct FakeCheckAnswer {
  bool Passed = true;
  std::string Msg;
  TArrayOfInteger Ids;
};

struct FakeCheckCall {
  std::string Check;
  int Calibrations = 0;       // entries of the array handed to the preparation
  int NullCalibrations = 0;   // entries without a calibration (taxa without a date)
  bool WithNames = false;
  std::size_t MinTimes = 0;
  std::size_t MaxTimes = 0;
};

class FakeCalibrationsValidator : public TCalibrationsValidator {
 public:
  std::map<std::string, FakeCheckAnswer> Answers;
  std::vector<FakeCheckCall> Calls;

  void InitFromTreeData(const TTreeData&, const TArrayOfCalibrationTime& calibrations) override {
    Prepare(calibrations, false);
  }
  void InitFromTreeDataWithNames(const TTreeData&, const std::vector<std::string>&,
                                 const TArrayOfCalibrationTime& calibrations) override {
    Prepare(calibrations, true);
  }
  bool CheckMinMaxPresent(std::string& msg) override { return Run("CheckMinMaxPresent", msg); }
  bool CheckDivTimeTaxa(std::string& msg) override { return Run("CheckDivTimeTaxa", msg); }
  bool CheckSampleTimeTaxa(std::string& msg) override { return Run("CheckSampleTimeTaxa", msg); }
  bool CheckSampleTimesComplete(std::string& msg) override { return Run("CheckSampleTimesComplete", msg); }
  bool CheckMinMaxConsistency(std::string& msg) override { return Run("CheckMinMaxConsistency", msg); }
  bool CheckDivTimePlacement(std::string& msg) override { return Run("CheckDivTimePlacement", msg); }
  bool CheckSampleTimePlacement(std::string& msg) override { return Run("CheckSampleTimePlacement", msg); }

 private:
  void Prepare(const TArrayOfCalibrationTime& calibrations, bool withNames) {
    // Starting from an empty record keeps the null count of an earlier preparation from adding to
    // this one.
    FPending = {};
    FPending.Calibrations = static_cast<int>(calibrations.size());
    for (const TCalibrationTime* c : calibrations) FPending.NullCalibrations += c ? 0 : 1;
    FPending.WithNames = withNames;
  }
  bool Run(const std::string& check, std::string& msg) {
    FakeCheckCall call = FPending;
    call.Check = check;
    // The sizes are taken when the check runs, not at the preparation, so they show what had been
    // filled in by then.
    call.MinTimes = MinTimes.size();
    call.MaxTimes = MaxTimes.size();
    Calls.push_back(call);
    const FakeCheckAnswer answer = Answers.count(check) ? Answers.at(check) : FakeCheckAnswer{};
    msg = answer.Msg;
    // Ids are appended and never cleared here, so they pile up over successive checks unless the
    // caller empties the list.
    InvalidIds.insert(InvalidIds.end(), answer.Ids.begin(), answer.Ids.end());
    return answer.Passed;
  }
  FakeCheckCall FPending;
};

}  // namespace orva::testing
