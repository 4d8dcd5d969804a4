#pragma once
// The seam to the calibration validator of the timetree analyses. A calibration set prepares it
// with a tree and copies of its calibrations and runs its checks in a fixed order; the checks
// themselves live with the timetree analyses, which install their factory at start-up.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orva {

class TCalibrationTime;
class TTreeData;

using TArrayOfInteger = std::vector<std::int32_t>;
// Borrowed references: the set owns the calibrations it hands to a check.
using TArrayOfCalibrationTime = std::vector<TCalibrationTime*>;
using TDivTimesArray = std::vector<double>;

class TCalibrationsValidator {
 public:
  virtual ~TCalibrationsValidator() = default;

  // Every failing check appends the ids of what it rejects; emptied only at creation.
  TArrayOfInteger InvalidIds;
  // Node times (0 = none), assigned by the caller before the consistency and placement checks.
  TDivTimesArray MinTimes;
  TDivTimesArray MaxTimes;
  // The set's alternative-index mode: invalid divergence-time calibrations are then named by
  // their Index rather than their tree-view node index. Assigned by the caller.
  bool UseAltNodeIndex = false;

  virtual void InitFromTreeData(const TTreeData& tree, const TArrayOfCalibrationTime& calibrations) = 0;
  virtual void InitFromTreeDataWithNames(const TTreeData& tree, const std::vector<std::string>& otuNames,
                                         const TArrayOfCalibrationTime& calibrations) = 0;

  // Each check returns true when it passed and fills Msg.
  virtual bool CheckMinMaxPresent(std::string& msg) = 0;
  virtual bool CheckDivTimeTaxa(std::string& msg) = 0;
  virtual bool CheckSampleTimeTaxa(std::string& msg) = 0;
  virtual bool CheckSampleTimesComplete(std::string& msg) = 0;
  virtual bool CheckMinMaxConsistency(std::string& msg) = 0;
  virtual bool CheckDivTimePlacement(std::string& msg) = 0;
  virtual bool CheckSampleTimePlacement(std::string& msg) = 0;
};

using TCalibrationsValidatorFactory = std::function<std::unique_ptr<TCalibrationsValidator>()>;

// Installs the factory that new calibration sets use; an empty one removes it. Returns the
// previous factory.
TCalibrationsValidatorFactory SetCalibrationsValidatorFactory(TCalibrationsValidatorFactory factory);
// A new validator from the installed factory; null when none is installed.
std::unique_ptr<TCalibrationsValidator> NewCalibrationsValidator();

}  // namespace orva
