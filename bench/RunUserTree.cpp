// orva_run usertree DATAFILE TREEFILE [--interleaved] ...: the user tree of TREEFILE fitted to the
// used taxa of DATAFILE as an analysis fits it (taxa prepared for a user-tree analysis, the file
// checked as Newick, its leaves matched to the data's names ignoring case and everything but
// letters and digits, the leaves without a data name pruned). Prints the pruned tree over the
// data's names as one Newick line (lengths with 15 significant digits), then the lines
// "AllActiveNamesMatched\tTrue|False", "DroppedActiveNames" and "PrunedTreeNames" each followed by
// its names (tab-separated), and "Pruned\tTrue|False". When the analysis would ask how to resolve
// the names, that question follows (caption, text with line breaks shown as "\n" and "\r", the
// buttons) and the exit status is 2; a file that is no Newick gives the question alone.
// orva_run usertree --species46: the built-in timetree of 46 vertebrates as stored.
#include <ostream>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MUserTreeMatch.h"
#include "bench/RunOpen.h"
#include "bench/RunVerbs.h"
#include "tree/MTreeNameMatch.h"
#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"
#include "core/MSharedHelpers.h"

namespace orva::run {

namespace {

std::string Visible(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\\n") : c == '\r' ? std::string("\\r") : std::string(1, c);
  return out;
}

// Answers "Cancel Analysis" to the user-tree question and keeps it; everything else goes on to the
// runner's dialogs.
class TQuestionRecorder final : public IUserDialogs {
 public:
  TQuestionRecorder() : FPrevious(SetUserDialogs(this)) {}
  ~TQuestionRecorder() override { SetUserDialogs(FPrevious); }
  TQuestionRecorder(const TQuestionRecorder&) = delete;
  TQuestionRecorder& operator=(const TQuestionRecorder&) = delete;
  TModalResult ShowMessageDialog(const TMessageRequest& request) override {
    return FPrevious ? FPrevious->ShowMessageDialog(request) : request.DefaultResult;
  }
  int ShowButtonQuestion(const TButtonQuestion& question) override {
    Asked.push_back(question);
    return question.CancelCode;
  }
  std::vector<TButtonQuestion> Asked;

 private:
  IUserDialogs* FPrevious;
};

int RunUserTree(const std::vector<std::string>& given, std::ostream& out) {
  std::vector<std::string> args = given;
  if (args.size() == 1 && args[0] == "--species46") {
    out << k46SpeciesTree << "\n";
    return 0;
  }
  const TOpenAnswers answers = TakeOpenAnswers(args);
  if (args.size() != 2)
    throw EOrvaError(std::string("usage: orva_run usertree DATAFILE TREEFILE ") + kOpenFlagsUsage +
                     " | usertree --species46");
  OpenActiveData(args[0], answers);
  TAnalysisInfo info;
  info.PrepareTaxaAndGroups(dtdoMLComputeUserTreeBLens);
  info.MyTreePack = std::make_unique<TTreePack>();
  info.MyTreePack->TreeTypes[0] = ttUserTree;
  TStringList names;
  TQuestionRecorder questions;
  const bool loaded = info.LoadUserTreeFile(dtdoMLComputeUserTreeBLens, args[1], true, ttNJ, &names, nullptr);
  auto printQuestion = [&out](const TButtonQuestion& q) {
    out << q.Caption << "\n" << Visible(q.Text) << "\n";
    for (const auto& [caption, code] : q.Buttons) out << code << "\t" << caption << "\n";
  };
  if (!questions.Asked.empty() && !IsValidNewickFile(args[1])) {
    printQuestion(questions.Asked.front());
    return 2;
  }
  if (!loaded && questions.Asked.empty()) throw EOrvaError("No user tree was loaded from \"" + args[1] + "\".");
  // The run state keeps the program's Newick text; the runner prints lengths at full precision.
  const TUserTreeMatch m = MatchUserTree(args[1], names);
  TTreeNameMatcher::CheckAllTaxaMapped(m.Unmatched);
  if (!m.Tree) throw EOrvaError("The tree no longer fits the data.");
  auto printNames = [&out](const char* label, const TStringList& list) {
    out << label;
    for (const std::string& name : list) out << "\t" << name;
    out << "\n";
  };
  out << TreeToNewick(*m.Tree, m.Names, false) << "\n";
  out << "AllActiveNamesMatched\t" << (m.AllMatched ? "True" : "False") << "\n";
  printNames("DroppedActiveNames", m.Missing);
  printNames("PrunedTreeNames", m.Removed);
  out << "Pruned\t" << (m.Pruned ? "True" : "False") << "\n";
  if (!questions.Asked.empty()) {
    printQuestion(questions.Asked.front());
    return 2;
  }
  return 0;
}

}  // namespace

TVerb UserTreeVerb() { return {"usertree", std::string("DATAFILE TREEFILE ") + kOpenFlagsUsage + " | --species46", RunUserTree}; }

}  // namespace orva::run
