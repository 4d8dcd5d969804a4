#include "fileio/MLexDist.h"

#include <algorithm>
#include <unordered_set>

#include "core/MNumberFormat.h"
#include "core/MTextCompare.h"
#include "core/OrvaConsts.h"

namespace orva {

namespace {

// The "column" layout has no defined arrangement of values; it is refused rather than read as a
// matrix of zeros.
constexpr const char* kColumnNotSupported = "The column layout of distance data is not supported.";

}  // namespace

bool TLexDist::ReadHeader() {
  // Distance files have no data commands: a "!" word that is no header command just ends it.
  if (ReadHeaderCommands()) FTokenSaved = false;
  return true;
}

void TLexDist::OnFormatItem(const std::string& name, const std::string& value) {
  FInfo.push_back(name + "=" + value);
  const std::string key = LowerAscii(name);
  if (key == "datatype") {
    if (!SameText(value, "distance")) Error("Invalid Property");
    FDataType = snDistance;
  } else if (key == "ntaxa") {
    if (!TryStrToInt(value, FNoOfOtus)) Error(value + " is not a valid option for " + name + ".");
  } else if (key == "dataformat") {
    if (SameText(value, "lowerleft")) FDataFormat = snLowerMatrix;
    else if (SameText(value, "upperright")) FDataFormat = snUpperMatrix;
    else if (SameText(value, "column")) Error(kColumnNotSupported);
    else Error("Invalid Property");
  } else {
    Error("Invalid statement in format");
  }
}

void TLexDist::SetDefaultLayout() {
  if (FDataFormat == snNoToken) FDataFormat = snLowerMatrix;
}

bool TLexDist::ReadData() {
  if (Progress() != nullptr) Progress()->SetGaugeVisible(true);
  SetDefaultLayout();
  ReadMatrix();
  if (Progress() != nullptr) Progress()->SetGaugePosition(100);
  return true;
}

double TLexDist::GetDistance(int i, int j) const {
  if (i == j) return 0;
  return FMatrix.at(std::max(i, j)).at(std::min(i, j));
}

void TLexDist::ReadMatrix() {
  if (FDataFormat == snColumn) Error(kColumnNotSupported);

  std::unordered_set<std::string> seen;
  int n = 0;
  for (;;) {
    NextToken();
    if (FToken == '!') Error("Command statements are not allowed in the distance data files.");
    if (FToken == '"') {
      ReadUntil('"');
      continue;
    }
    if (FToken == '[') {
      ReadUntil(']');
      continue;
    }
    if (FToken != '#') break;
    ReadOtuName();
    if (!seen.insert(LowerAscii(FOtuName)).second) Error("ORVA has detected duplicate taxa labels.");
    FOtuNames.push_back(FOtuName);
    FGroupNames.push_back(FGroupName);
    ++n;
  }
  PushBack();
  if (FToken == tkEnd) Error("Unexpected end of file while reading taxa names.");
  if (FNoOfOtus > 0 && FNoOfOtus != n)
    Error("Number of declared taxa (in !Format section) doens't match the number ORVA read.  Check for invalid "
          "characters in taxa names; Taxa which are missing or added but not declared in the !Format section.");
  if (n < 3) RaiseError("Pairwise distance for at least 3 taxa should be included in the file.");
  // Each of the n(n - 1)/2 distances takes at least one character and a separator: a list of
  // names that the rest of the file cannot fill is refused before the matrix is sized by it.
  const auto pairs = static_cast<std::int64_t>(n) * (n - 1) / 2;
  if (FileSize() > 0 && pairs > FileSize())
    Error("The file names " + std::to_string(n) + " taxa, so " + std::to_string(pairs) +
          " distances, but it holds only " + std::to_string(FileSize()) + " bytes");
  FMatrix = CreateDistanceMatrix(n, false);

  const bool lower = FDataFormat == snLowerMatrix;
  const int firstRow = lower ? 1 : 0, lastRow = lower ? n - 1 : n - 2;
  NextToken();
  for (int row = firstRow; row <= lastRow; ++row) {
    const int firstCol = lower ? 0 : row + 1, lastCol = lower ? row - 1 : n - 1;
    for (int col = firstCol; col <= lastCol; ++col) {
      double v = kInvalidDistance;
      if (FToken == tkWord) {
        const std::string word = TokenString();
        if (word != "?") {
          if (!IsNumber(word) || !TryStrToFloat(word, v))
            Error("Expecting a distance value, but found :" + word);
        }
      }
      FTokenSaved = false;
      if (v < 0) v = kInvalidDistance;
      FMatrix[std::max(row, col)][std::min(row, col)] = v;
      NextTokenSkipping();
      if (col < lastCol && FToken == tkEnd)
        Error("End of file seen prematurely while reading the distance pair " + std::to_string(row + 1) + "," +
              std::to_string(col + 2));
    }
    if (row < lastRow && FToken == tkEnd)
      Error("End of file seen prematurely at the distance pair " + std::to_string(row + 2) + "," +
            std::to_string(lastCol + 2));
  }
  FNoOfOtus = n;
  if (IsNevrixMode) {
    SwapDistMatrixTaxa(FMatrix, n, 0, n - 1);
    std::swap(FOtuNames.front(), FOtuNames.back());  // the group list keeps its order
  }
}

}  // namespace orva
