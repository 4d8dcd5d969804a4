// Feeds arbitrary bytes to the likelihood analyser's session reader. Whatever the bytes, the reader
// must refuse them and leave the analyser as it was, or give an analyser whose state and
// timetree queries answer and whose record can be written again; it must never crash, leak or
// allocate more than the bytes could describe.
//
// The first byte picks the session version the record is read as.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "core/EOrvaError.h"
#include "core/MBinaryStream.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "engines/timetree/MReltimeComputer.h"
#include "tree/MTreeData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orva;
  if (size < 1) return 0;
  static const std::int32_t kVersions[] = {701, 608, 607, 605, 604, 602, 601};
  const std::int32_t version = kVersions[data[0] % 7];
  std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  TMLTreeAnalyzer a(TEngineSettings{.NoOfThreads = 1});
  try {
    TBinaryReader r(in);
    if (!a.ReadFromFile(r, version, {})) return 0;
    std::vector<std::string> lines;
    const int nodes = 2 * a.GetNoOfSeqs() - 1;
    for (int node = 0; node < nodes; node += 3) a.GetAncStateProbStrings(node, 1, lines);
    TAncStateRecArrayArray all;
    a.GetExpAncStateProbAllSites(0, all);
    if (a.MLTree()->ReltimeComputer && !a.MLTree()->ReltimeComputer.get()->IsEmpty()) a.GetTimetreeNewick(false);
    std::ostringstream out;
    TBinaryWriter w(out);
    a.WriteToFile(w);
  } catch (const EOrvaError&) {
  }
  return 0;
}
