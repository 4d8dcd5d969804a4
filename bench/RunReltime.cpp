// orva_run reltime TREEFILE... [--outgroup TAXON...] [--ratio R] [--se] [--leaves]
//   [--calibrations FILE]: relative times of each file's first tree, one block per file. Prints
// the result tree as one Newick line, then one line per internal node (with --leaves, first one
// per leaf, ending in the taxon's name): NodeId, Des1, Des2 (node numbers from 1, 0 for none),
// height, sqrt(Vh), lower and upper bound and rate, 12 significant digits, TAB-separated. With
// --se the file's second tree, of the same shape, carries the branch lengths' standard errors as
// its lengths (Newick has no place for them).
// With --calibrations (divergence-time constraints or tip dates, as the file holds them; checked
// by the calibration validator first) every node line adds DivTime, the interval with the
// calibration bounds, the interval from the variance alone and the root-to-tip distance (leaves
// of tip-dated runs); after the Newick line come "TimeFactor F lo hi", "LatestSampleTime T" and,
// for tip dates, "Regression slope intercept binnedSlope binnedIntercept bins used".
// --newick and --table print instead the timetree as the program writes it (in the calibration's
// units when there are calibrations) and the node table of the run's kind; --xlsx FILE saves the
// timetree workbook; --developer adds the developer columns.
#include <cmath>
#include <fstream>

#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "dispatch/ProcessTreeCmds.h"
#include "core/MNumberFormat.h"
#include "core/OrvaConsts.h"
#include "core/spreadsheet/MExcelWrite.h"
#include "engines/timetree/MReltimeComputer.h"
#include "engines/timetree/MReltimeExport.h"
#include "engines/timetree/MTimeTreeValidation.h"
#include "tree/MCalibrationData.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"

namespace orva::run {

namespace {

constexpr const char* kUsage =
    "TREEFILE... [--outgroup TAXON...] [--ratio R] [--se] [--leaves] [--calibrations FILE] [--newick] [--table] "
    "[--xlsx FILE] [--developer]";

struct TReltimeArgs {
  std::vector<std::string> TreeFiles;
  std::vector<std::string> Outgroup;
  double Ratio = 20.0;
  bool Leaves = false;
  bool SE = false;
  std::string Calibrations;
  bool NewickText = false;
  bool Table = false;
  bool Developer = false;
  std::string Workbook;
};

TReltimeArgs ParseArgs(const std::vector<std::string>& args) {
  TReltimeArgs parsed;
  bool inOutgroup = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--outgroup") {
      inOutgroup = true;
    } else if (a == "--ratio") {
      if (i + 1 >= args.size()) throw EOrvaError("--ratio needs a value");
      const double r = StrToFloatWithDefault(args[++i], -1);
      if (!(r > 1)) throw EOrvaError("--ratio must be a number above 1, not \"" + args[i] + "\"");
      parsed.Ratio = r;
      inOutgroup = false;
    } else if (a == "--leaves") {
      parsed.Leaves = true;
      inOutgroup = false;
    } else if (a == "--calibrations") {
      if (i + 1 >= args.size()) throw EOrvaError("--calibrations needs a file");
      parsed.Calibrations = args[++i];
      inOutgroup = false;
    } else if (a == "--newick" || a == "--table" || a == "--developer") {
      (a == "--newick" ? parsed.NewickText : a == "--table" ? parsed.Table : parsed.Developer) = true;
      inOutgroup = false;
    } else if (a == "--xlsx") {
      if (i + 1 >= args.size()) throw EOrvaError("--xlsx needs a file");
      parsed.Workbook = args[++i];
      inOutgroup = false;
    } else if (a == "--se") {
      parsed.SE = true;
      inOutgroup = false;
    } else if (a.rfind("--", 0) == 0) {
      throw EOrvaError("unknown option \"" + a + "\"; usage: orva_run reltime " + kUsage);
    } else if (inOutgroup) {
      parsed.Outgroup.push_back(a);
    } else {
      parsed.TreeFiles.push_back(a);
    }
  }
  if (parsed.TreeFiles.empty()) throw EOrvaError(std::string("usage: orva_run reltime ") + kUsage);
  return parsed;
}

std::string Num(double v) { return FloatToStrGeneral(v, 12); }

void PrintNode(std::ostream& out, const TReltimeComputer& computer, int index, bool times, const std::string& name) {
  const TRelTimeTreeNode& node = *computer.GetNode(index);
  const auto id = [](const TRelTimeTreeNode* n) { return n == nullptr ? 0 : n->NodeId + 1; };
  out << node.NodeId + 1 << '\t' << id(node.des1) << '\t' << id(node.des2) << '\t' << Num(node.height()) << '\t'
      << Num(std::sqrt(node.Vh())) << '\t' << Num(node.minh()) << '\t' << Num(node.maxh()) << '\t'
      << Num(node.rate());
  if (times)
    out << '\t' << Num(computer.GetDivTime(index)) << '\t' << Num(computer.GetMinDivTime(index)) << '\t'
        << Num(computer.GetMaxDivTime(index)) << '\t' << Num(computer.GetMinDivTimeNoConstraint(index)) << '\t'
        << Num(computer.GetMaxDivTimeNoConstraint(index)) << '\t' << Num(node.rtd1());
  out << (name.empty() ? "" : "\t") << name << '\n';
}

struct TListInfo : ICalibrationAnalysisInfo {
  const TTreeList* List = nullptr;
  int NoOfTaxa() const override { return List->NoOfOTUs(); }
  const TTreeList* MyOriTreeList() const override { return List; }
};

// Calibrated or tip-dated times; the calibrations are read and checked as the program does.
std::unique_ptr<TTreeData> Calibrate(TReltimeComputer& computer, TTreeList& list, const TTreeData& tree,
                                     const TReltimeArgs& a, TNodeTable& table) {
  TListInfo info;
  info.List = &list;
  TCalibrations set(NewCalibrationsValidator());
  set.SetInfo(&info);
  if (!set.LoadFromFile(a.Calibrations))
    throw EOrvaError("Cannot read the calibrations in \"" + a.Calibrations + "\".");
  if (set.GetCount() == 0) throw EOrvaError("\"" + a.Calibrations + "\" holds no calibration.");
  ResolveCalibrations(list, set);
  for (int i = 0; i < set.GetCount(); ++i) {
    TCalibrationTime& c = *set.GetCalibration(i);
    c.Index = i;
    c.NoOfTaxa = list.NoOfOTUs();
  }
  std::string msg;
  if (!set.Validate(msg)) throw EOrvaError(msg);
  if (set.GetIsSampleTimes()) {
    TDivTimesArray times;
    set.GetSampleTimes(times, list.OTUNames);
    auto result = computer.ComputeRelTimeWithSampleTimes(tree, times, a.Ratio);
    if (result == nullptr) throw EOrvaError(computer.Log().empty() ? "RelTime failed" : computer.Log().back());
    computer.WriteSampleTimesNodeTable(table, list.OTUNames, times, nullptr);
    return result;
  }
  // Constraints go on the most recent common ancestor of their taxa in the tree rooted on the
  // outgroup.
  for (int i = 0; i < set.GetCount(); ++i) {
    TCalibrationTime& c = *set.GetCalibration(i);
    if (c.TaxonAId >= 0 && c.TaxonBId >= 0) c.NodeID = -1;
  }
  std::vector<std::string> labels;
  return computer.ComputeCalibratedTimetreeOnMrcas(tree, table, a.Ratio, set, labels, list.OTUNames);
}

void RunOne(const TReltimeArgs& a, const std::string& file, std::ostream& out) {
  TTreeList list;
  if (!std::ifstream(file)) throw EOrvaError("Cannot open the file \"" + file + "\".");
  if (!list.ImportFromNewickFile(file, nullptr) || list.NoOfTrees() == 0)
    throw EOrvaError("\"" + file + "\" holds no valid Newick tree.");
  if (!list.isBLen()) throw EOrvaError("\"" + file + "\" has no branch lengths.");
  std::vector<std::string> outgroup;
  for (const std::string& name : a.Outgroup) outgroup.push_back(StoredTaxonName(list.OTUNames, name));
  for (const std::string& name : outgroup)
    if (list.IndexOfOtuName(name) < 0) throw EOrvaError("The tree has no taxon \"" + name + "\".");
  list.SetOutgroupMembers(outgroup);
  // Calibrations are placed and checked on the tree as the computation roots it.
  if (!a.Calibrations.empty()) RootTreeListOnOutgroup(list);
  std::unique_ptr<TTreeData> tree = list.Items(0)->Clone();
  if (a.SE) {
    if (list.NoOfTrees() < 2) throw EOrvaError("--se needs a second tree with the standard errors");
    const TTreeData& errors = *list.Items(1);
    for (int k = 0; k < tree->NoOfOTUs() - 1; ++k)
      if (tree->NodeArray()[static_cast<std::size_t>(k)].des1 != errors.NodeArray()[static_cast<std::size_t>(k)].des1 ||
          tree->NodeArray()[static_cast<std::size_t>(k)].des2 != errors.NodeArray()[static_cast<std::size_t>(k)].des2)
        throw EOrvaError("the second tree must have the shape of the first");
    tree->SetisSE(true);
    for (int i = 0; i < 2 * tree->NoOfOTUs() - 2; ++i) tree->SetSE(i, errors.BLen(i));
  }

  TReltimeComputer computer;
  // Times from a tree's own branch lengths: no sequence data, so no coverage column.
  computer.SetIsBLensOnly(true);
  const bool times = !a.Calibrations.empty();
  TNodeTable table;
  const auto result = times ? Calibrate(computer, list, *tree, a, table)
                            : computer.ComputeRelTimeBLensWithTable(*tree, table, a.Ratio, nullptr, list.OTUNames);
  if (result == nullptr) throw EOrvaError(computer.Log().empty() ? "RelTime failed" : computer.Log().back());
  if (!a.Workbook.empty() && !computer.ExportBuilder()->GetSpreadsheet()->SaveFile(a.Workbook, ofXlsx, false))
    throw EOrvaError("Cannot write the workbook \"" + a.Workbook + "\".");
  if (a.NewickText || a.Table) {
    if (a.NewickText) out << computer.GetNewickString(list.OTUNames, times) << '\n';
    if (a.Table)
      for (const std::string& line : table) out << line << '\n';
    return;
  }
  out << Newick(*result, list.OTUNames) << '\n';
  if (times) {
    out << "TimeFactor\t" << Num(computer.TimeFactor()) << '\t' << Num(computer.MinTimeFactor()) << '\t'
        << Num(computer.MaxTimeFactor()) << '\n';
    out << "LatestSampleTime\t" << Num(computer.LatestSampleTime()) << '\n';
    if (computer.IsSampleTimes()) {
      const TTipDateRegression& r = computer.TipDateRegression();
      out << "Regression\t" << Num(r.Slope) << '\t' << Num(r.Intercept) << '\t' << Num(r.BinnedSlope) << '\t'
          << Num(r.BinnedIntercept) << '\t' << r.Bins << '\t' << (r.UsedBinned ? "binned" : "plain") << '\n';
    }
  }
  const int n = computer.NoOfOtus();
  for (int i = a.Leaves ? 0 : n; i < computer.GetNumNodes(); ++i)
    PrintNode(out, computer, i, times, i < n ? list.OTUNames[static_cast<std::size_t>(i)] : std::string());
}

int RunReltime(const std::vector<std::string>& args, std::ostream& out) {
  const TReltimeArgs a = ParseArgs(args);
  InstallTimeTreeValidator();  // as the program does at start-up
  IsDeveloper = a.Developer;
  for (const std::string& file : a.TreeFiles) RunOne(a, file, out);
  return 0;
}

}  // namespace

TVerb ReltimeVerb() { return {"reltime", kUsage, RunReltime}; }

}  // namespace orva::run
