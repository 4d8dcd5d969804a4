#pragma once
// The settings of a data file that travel between the steps of reading it: the file, its kind
// (from the extension), the data type, the layout and the three special symbols.

#include <string>

#include "core/KeywordConsts.h"
#include "core/MStringUtils.h"

namespace orva {

// The numbers are stored values.
enum TDataFileKind : unsigned char {
  dfkUnknown = 0, dfkFasta = 1, dfkOwnFormat = 2, dfkNexus = 3, dfkAlignmentSession = 4,
  dfkTreeSession = 5, dfkNewick = 6, dfkDataSession = 7, dfkPhylip = 8, dfkPir = 9, dfkNbrf = 10,
  dfkMsf = 11, dfkIg = 12, dfkClustal = 13, dfkAbiTrace = 16, dfkGcg = 19, dfkBlast = 20,
  dfkAnalysisOptions = 21, dfkBlastList = 22
};

// The kind of a file from its extension (in lower case).
TDataFileKind DataFileKindFromName(const std::string& fileName);

class TDataFileInfo {
 public:
  explicit TDataFileInfo(std::string fileName) : FileName(std::move(fileName)) {}

  TDataFileKind FileKind() const { return DataFileKindFromName(FileName); }
  void SetOpenExplorers(bool value) {
    if (value != OpenExplorers) OpenExplorers = value;
  }

  TSnTokenCode DataType = snNoToken;
  TSnTokenCode DataFormat = snNoToken;
  char MissingSym = 0;
  char IdenticalSym = 0;
  char GapSym = 0;
  std::string FileName;
  bool OpenExplorers = false;
  bool FromDialog = false;
};

// The quick scan of an own-format file for its format statement, which gives the data type and
// the three symbols without reading the whole file.
struct TSniffedFormat {
  std::string DataType = "nil";
  char IdenticalSym = '.';
  char MissingSym = '?';
  char GapSym = '-';
  bool Found = false;
};

// Source is a file (nothing is found when it does not exist) or the file's lines.
TSniffedFormat SniffFormatStatement(const std::string& fileName);
TSniffedFormat SniffFormatStatement(const TStringList& lines);

}  // namespace orva
