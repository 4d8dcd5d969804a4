// orva_run corrtest TREEFILE [--outgroup TAXON...] [--ratio R] [--pairs]: the rate correlation
// test on the relative times of the file's first tree (rooted on the outgroup). Prints R1..R4,
// D3 and D4 (17 significant digits), "Score" as the summary shows it ("%.3e"), the p-value class
// and text, and the result sentence, TAB-separated after their names. With --pairs, first the
// four lists: a line "L<k> COUNT", then one line per pair, the two rates with 17 significant
// digits.
#include <fstream>

#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "engines/timetree/MCorrTest.h"
#include "engines/timetree/MReltimeComputer.h"
#include "engines/timetree/MTimeTreeValidation.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"

namespace orva::run {

namespace {

constexpr const char* kCorrTestUsage = "TREEFILE [--outgroup TAXON...] [--ratio R] [--pairs]";

std::string CorrNum(double v) { return FloatToStrGeneral(v, 17); }

int RunCorrTest(const std::vector<std::string>& args, std::ostream& out) {
  std::string file;
  std::vector<std::string> outgroup;
  double ratio = 20.0;
  bool pairs = false, inOutgroup = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--outgroup") {
      inOutgroup = true;
    } else if (a == "--pairs") {
      pairs = true;
      inOutgroup = false;
    } else if (a == "--ratio") {
      if (i + 1 >= args.size()) throw EOrvaError("--ratio needs a value");
      ratio = StrToFloatWithDefault(args[++i], -1);
      if (!(ratio > 1)) throw EOrvaError("--ratio must be a number above 1, not \"" + args[i] + "\"");
      inOutgroup = false;
    } else if (a.rfind("--", 0) == 0) {
      throw EOrvaError("unknown option \"" + a + "\"; usage: orva_run corrtest " + kCorrTestUsage);
    } else if (inOutgroup) {
      outgroup.push_back(a);
    } else if (file.empty()) {
      file = a;
    } else {
      throw EOrvaError(std::string("one tree file only; usage: orva_run corrtest ") + kCorrTestUsage);
    }
  }
  if (file.empty()) throw EOrvaError(std::string("usage: orva_run corrtest ") + kCorrTestUsage);

  TTreeList list;
  if (!std::ifstream(file)) throw EOrvaError("Cannot open the file \"" + file + "\".");
  if (!list.ImportFromNewickFile(file, nullptr) || list.NoOfTrees() == 0)
    throw EOrvaError("\"" + file + "\" holds no valid Newick tree.");
  if (!list.isBLen()) throw EOrvaError("\"" + file + "\" has no branch lengths.");
  for (std::string& name : outgroup) name = StoredTaxonName(list.OTUNames, name);
  for (const std::string& name : outgroup)
    if (list.IndexOfOtuName(name) < 0) throw EOrvaError("The tree has no taxon \"" + name + "\".");
  list.SetOutgroupMembers(outgroup);
  CheckTimetreeOutgroup(*list.Items(0), list.OTUNames);

  TReltimeComputer computer;
  computer.SetIsBLensOnly(true);
  const std::unique_ptr<TCorrelationTest> test = computer.ComputeCorrTest(*list.Items(0), ratio);
  if (pairs) {
    TCorrTestDataList lists[4];
    computer.CollectCorrTestPairs(lists[0], lists[1], lists[2], lists[3]);
    for (int k = 0; k < 4; ++k) {
      out << 'L' << k + 1 << '\t' << lists[k].Count() << '\n';
      for (int i = 0; i < lists[k].Count(); ++i)
        out << CorrNum(lists[k].Items(i).FirstValue) << '\t' << CorrNum(lists[k].Items(i).SecondValue) << '\n';
    }
  }
  out << "R1\t" << CorrNum(test->R1) << "\nR2\t" << CorrNum(test->R2) << "\nR3\t" << CorrNum(test->R3) << "\nR4\t"
      << CorrNum(test->R4) << "\nD3\t" << CorrNum(test->D3) << "\nD4\t" << CorrNum(test->D4) << '\n';
  std::string pValue, statement;
  test->GetPValueString(pValue);
  test->GetResultStatement(statement);
  out << "Score\t" << FormatScientific(test->Score, 3) << "\nScoreValue\t" << CorrNum(test->Score) << "\nClass\t"
      << test->PValueClass << "\nP-value\t" << pValue << "\nStatement\t" << statement << '\n';
  return 0;
}

}  // namespace

TVerb CorrTestVerb() { return {"corrtest", kCorrTestUsage, RunCorrTest}; }

}  // namespace orva::run
