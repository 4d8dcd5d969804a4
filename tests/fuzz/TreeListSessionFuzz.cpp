// Feeds arbitrary bytes to the tree list's session record. Whatever the bytes, the reader must
// refuse them with an error or give a list whose trees can be written as Newick (rooted and
// unrooted, with every text around the names) and whose record can be written and read again;
// it must never crash, leak or index outside its trees.
//
// The first byte picks the session version the record is read as.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "core/EOrvaError.h"
#include "core/MBinaryStream.h"
#include "tree/MTreeList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orva;
  if (size < 1) return 0;
  static const std::int32_t kVersions[] = {701, 606, 604, 401, 400};
  const std::int32_t version = kVersions[data[0] % 5];
  std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  try {
    TBinaryReader r(in);
    TTreeList list;
    list.ReadFromFile(r, version);
    TNewickExportOptions all;
    all.BootstrapValues = all.NodeLabels = all.GeneDuplications = all.Speciations = true;
    for (bool rooted : {false, true}) {
      list.isRooted = rooted;
      list.OutputAllNewickTrees(all, 0.0);
      list.OutputAllNewickTrees(TNewickExportOptions{}, 0.5);
    }
    std::ostringstream out;
    TBinaryWriter w(out);
    list.WriteToFile(w);
    std::istringstream again(out.str());
    TBinaryReader r2(again);
    TTreeList copy;
    copy.ReadFromFile(r2, 701);
  } catch (const EOrvaError&) {
  }
  return 0;
}
