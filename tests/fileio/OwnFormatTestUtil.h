#pragma once
// Reading own-format fixtures the way the program does, with the built-in vocabulary.

#include <string>

#include "core/EOrvaError.h"
#include "core/MResources.h"
#include "fileio/MTokenizer.h"

namespace orva::testing {

inline std::string OwnFormatFixture(const std::string& name) {
  return std::string(ORVA_TEST_DATA_DIR) + "/ownformat/" + name;
}

inline void UseBuiltInKeywords(TTokenizer& t) { t.UseBuiltInKeywords(); }

// The outcome of reading: the full message of the first error (empty when none) and the line the
// reader reported with it.
struct TReadOutcome {
  std::string Message;
  int Line = -1;
  int HelpContext = 0;
};

// Setup gives the source; AfterHeader may then set what the input-data options would.
template <class TReader, class TSetup, class TAfterHeader>
TReadOutcome ReadWith(TReader& reader, TSetup&& setup, TAfterHeader&& afterHeader) {
  TReadOutcome o;
  try {
    setup(reader);
    reader.ReadHeader();
    afterHeader(reader);
    reader.ReadData();
  } catch (const EOrvaError& e) {
    o.Message = e.Message();
    o.Line = reader.GetErrorLine();
    o.HelpContext = e.HelpContext();
  }
  return o;
}

template <class TReader, class TSetup>
TReadOutcome ReadWith(TReader& reader, TSetup&& setup) {
  return ReadWith(reader, setup, [](TReader&) {});
}

template <class TReader>
TReadOutcome ReadFixture(TReader& reader, const std::string& name) {
  return ReadWith(reader, [&](TReader& r) {
    UseBuiltInKeywords(r);
    r.SetFileName(OwnFormatFixture(name));
  });
}

template <class TReader>
TReadOutcome ReadLines(TReader& reader, const std::vector<std::string>& lines) {
  return ReadWith(reader, [&](TReader& r) {
    UseBuiltInKeywords(r);
    r.LoadFromStrings(lines);
  });
}

}  // namespace orva::testing
