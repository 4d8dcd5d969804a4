#pragma once
// Reader of own-format distance files: the header, the format statement, the taxon names and the
// lower-left or upper-right triangle of pairwise distances.

#include <algorithm>
#include <cstddef>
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
  // The matrix read as its lower triangle (row i holding columns 0..i); the reader keeps none.
  PDistanceMatrix TakeLowerTriangle();
  // Off: the values are read token by token only (the one-pass scan is for large plain
  // matrices; either road gives the same matrix and the same messages). PieceBytes: the text
  // the scan takes at a time (small pieces let tests cross many piece and block boundaries).
  void SetOnePassScan(bool on, std::size_t pieceBytes = kScanPieceBytes) {
    FOnePassScan = on;
    FPieceBytes = std::max<std::size_t>(pieceBytes, 16);
  }
  static constexpr std::size_t kScanPieceBytes = 1 << 20;

 protected:
  void OnFormatItem(const std::string& name, const std::string& value) override;
  void OnFormatDone() override { SetDefaultLayout(); }

 private:
  void SetDefaultLayout();
  void ReadMatrix();
  // The values of a matrix of plain numbers and "?" in one pass over the rest of the text, on
  // several threads; false (nothing decided) for anything else, which the token road then reads.
  bool ReadPlainMatrix(int n);
  // The values token by token, as the tokenizer reads them.
  void ReadMatrixTokens(int n);

  PDistanceMatrix FMatrix;  // lower triangle, row i holding columns 0..i
  bool FOnePassScan = true;
  std::size_t FPieceBytes = kScanPieceBytes;
};

}  // namespace orva
