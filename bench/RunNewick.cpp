// orva_run newick FILE: every tree of the file read and written back, one Newick line per tree,
// with branch lengths and supports where the file has them.
// orva_run patristic FILE: the path lengths between the taxa of the file's first tree, as a
// distance matrix (N, then name TAB values).
#include <filesystem>
#include <fstream>

#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "tree/MTreeList.h"
#include "tree/MPatristicDist.h"

namespace orva::run {

namespace {


int RunNewick(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() != 1) throw EOrvaError("usage: orva_run newick FILE");
  TTreeList list;
  ReadNewickFile(args[0], list);
  TNewickExportOptions options;
  options.BranchLengths = true;
  options.BootstrapValues = list.isStats();
  options.GeneDuplications = true;
  options.Speciations = true;
  for (int i = 0; i < list.NoOfTrees(); ++i) {
    const std::string line = list.OutputNewickTreeByOptions(i, options, 0);
    if (line.empty()) throw EOrvaError("Tree " + std::to_string(i + 1) + " could not be written.");
    out << line << '\n';
  }
  return 0;
}

int RunPatristic(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() != 1) throw EOrvaError("usage: orva_run patristic FILE");
  TTreeList list;
  ReadNewickFile(args[0], list);
  const int n = list.NoOfOTUs();
  const std::vector<double> d = ComputePatristicDistances(*list.Items(0));
  out << n << '\n';
  for (int i = 0; i < n; ++i) {
    out << list.OTUName(i);
    for (int j = 0; j < n; ++j)
      out << '\t' << FloatToStrGeneral(d[static_cast<std::size_t>(i) * n + j], 12);
    out << '\n';
  }
  return 0;
}

}  // namespace

void ReadNewickFile(const std::string& fileName, TTreeList& list) {
  std::error_code ec;
  if (!std::filesystem::exists(fileName, ec)) throw EOrvaError("Cannot open the file \"" + fileName + "\".");
  if (list.ImportFromNewickFile(fileName, nullptr)) return;
  if (!list.ImportError().empty())
    throw EOrvaError("\"" + fileName + "\" holds no valid set of Newick trees: " + list.ImportError() + ".");
  throw EOrvaError("\"" + fileName + "\" holds no valid Newick tree.");
}

TVerb NewickVerb() { return {"newick", "FILE", RunNewick}; }
TVerb PatristicVerb() { return {"patristic", "FILE", RunPatristic}; }

}  // namespace orva::run
