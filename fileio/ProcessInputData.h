#pragma once
// Opening data files. Here: the quick scan of an own-format file for its format statement, which
// gives the data type and the three symbols without reading the whole file.

#include <string>

#include "core/MStringUtils.h"

namespace orva {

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

// --- reading files into the active data ---

// --- opening data files ---

}  // namespace orva
