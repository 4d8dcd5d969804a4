#pragma once
// Reader of own-format distance files: the header, the format statement, the taxon names and the
// lower-left or upper-right triangle of pairwise distances.

#include <string>
#include <vector>

#include "core/MMatrixHelpers.h"
#include "fileio/MTokenizer.h"

namespace orva {

// Marks a distance that could not be computed or was missing.
inline constexpr double kInvalidDistance = -214748364.0;

class TLexDist : public TTokenizer {
 public:
  bool ReadHeader();
  bool ReadData();
  // 0 on the diagonal; the matrix is symmetric.
  double GetDistance(int i, int j) const;

 protected:
  void OnFormatItem(const std::string& name, const std::string& value) override;
  void OnFormatDone() override { SetDefaultLayout(); }

 private:
  void SetDefaultLayout();
  void ReadMatrix();

  PDistanceMatrix FMatrix;  // lower triangle, row i holding columns 0..i
};

}  // namespace orva
