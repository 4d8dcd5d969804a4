#pragma once
// The substitution-rate matrix of a likelihood pattern analysis as a spreadsheet: "From\To", the
// states across and down, the rates in percent with four decimals, dashes on the diagonal; the
// caption on a sheet of its own. The workbook is built by the first export and kept for the next.

#include <array>
#include <string>

#include "dispatch/MTestPages.h"

namespace orva {

class TPatternTestMatrixExport final : public TTestMatrixExport {
 public:
  // One row of 20 rates; Title is the data type's name ("DNA": 4 x 4, else 20 x 20).
  void SetRow(const std::array<double, 20>& Values, const std::string& Title, int Row);
  void DoExport(int ExportType, std::string& FileName) override;
  void BuildWorkbook(bool OutputEnabled) override;
  std::string GetDefaultFileName() const override { return "gamma_parameter_for_site_rates"; }

 private:
  std::array<std::array<double, 20>, 20> FMatrix{};
};

}  // namespace orva
