#pragma once
// The checks of calibrations against a tree before a timetree is calibrated: no constraint on
// the root or inside the outgroup, no maximum below a descendant's minimum, plausible sample
// years, a date for every ingroup taxon, properly named taxa. A calibration set prepares the
// validator for each check and disregards the calibrations whose ids a check records.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tree/ICalibrationsValidator.h"
#include "tree/MSimpleTreeNode.h"

namespace orva {

class TSimpleTreeDataAdapter;

// Accepted sample years: this range, from 1900 to the current calendar year.
inline constexpr int kFirstSampleYear = 1900;
int LastSampleYear();

class TTimeTreeValidator : public TCalibrationsValidator {
 public:
  TTimeTreeValidator();
  ~TTimeTreeValidator() override;

  // Result kinds: 0 error, 1 outgroup or root conflict, 2 minimum and maximum present.
  std::set<int> ResultKinds;

  void InitFromTreeData(const TTreeData& tree, const TArrayOfCalibrationTime& calibrations) override;
  void InitFromTreeDataWithNames(const TTreeData& tree, const std::vector<std::string>& otuNames,
                                 const TArrayOfCalibrationTime& calibrations) override;

  bool ValidateCalibrationTaxa(std::string& msg);
  bool ValidateSampleTimeTaxa(std::string& msg);
  bool ValidateAllTaxaHaveSampleTimes(std::string& msg);
  bool ValidateHasMinAndMax(std::string& msg);
  bool ValidateOutgroupConstraint(std::string& msg);
  bool ValidateSampleTimeValues(std::string& msg);
  bool ValidateMinMaxTimes(std::string& msg);

  bool CheckMinMaxPresent(std::string& msg) override { return ValidateHasMinAndMax(msg); }
  bool CheckDivTimeTaxa(std::string& msg) override { return ValidateCalibrationTaxa(msg); }
  bool CheckSampleTimeTaxa(std::string& msg) override { return ValidateSampleTimeTaxa(msg); }
  bool CheckSampleTimesComplete(std::string& msg) override { return ValidateAllTaxaHaveSampleTimes(msg); }
  bool CheckMinMaxConsistency(std::string& msg) override { return ValidateMinMaxTimes(msg); }
  bool CheckDivTimePlacement(std::string& msg) override { return ValidateOutgroupConstraint(msg); }
  bool CheckSampleTimePlacement(std::string& msg) override { return ValidateSampleTimeValues(msg); }

  int NoOfOtus() const { return FNoOfOtus; }
  int FindLeafByName(const std::string& name) const;
  bool IsInOutgroupClade(int index) const;
  bool IsRoot(int index) const;

 private:
  void Init(const TTreeData& tree, const std::vector<std::string>* names, const TArrayOfCalibrationTime& calibrations);
  // The id the calibration set knows the calibration by.
  int Key(const TCalibrationTime& c) const;
  void MarkInvalid(TCalibrationTime& c);
  // Records every calibration that gives node Index its time.
  void RecordNode(int index, bool sampleTimes);

  int FNoOfOtus = 0;
  TArrayOfCalibrationTime FCalibrations;
  std::unique_ptr<TSimpleTreeDataAdapter> FAdapter;
  TSimpleTreeNode* FRoot = nullptr;
  std::vector<char> FOutgroupBelow;  // per node: an outgroup leaf in its clade
};

// Refuses an outgroup (the tree's outgroup flags) that a timetree cannot be rooted on: one
// holding every taxon, or one that is not a clade of the tree (on either side of one of its
// branches). The message names the outgroup (taxa named by Names, in taxon order).
void CheckTimetreeOutgroup(const TTreeData& tree, const std::vector<std::string>& names);

// Makes new calibration sets use this validator.
void InstallTimeTreeValidator();

}  // namespace orva
