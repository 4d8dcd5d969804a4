// orva_run toolargs TOOL DATATYPE [PURPOSE] [Name=Value...]: the option arguments an external
// tool gets from its option set, one element per line, after each Name=Value is applied as the
// user's edit ("Name=+" / "Name=-" ticks an optional row; a name may hold '=' itself). TOOL is
// muscle, iqtree or iqtree-remote (the remote job's name=value elements; then PURPOSE model or tree); DATATYPE nucleotide, protein, coding or
// coding_dna. The shipped default sets are used.
// orva_run toolargs --batch FILE: one such call per line of FILE (its arguments separated by TABs),
// each answered by its vector, or "! " and the refusal, then a line "--" (one start for many sets).
#include <fstream>
#include <sstream>

#include "analysis/options/MApplinkOptions.h"
#include "bench/RunAppOptionEdits.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"

namespace orva::run {

namespace {

// Messages of the manager become the verb's error.
class TRaisingDialogs : public IUserDialogs {
 public:
  TModalResult ShowMessageDialog(const TMessageRequest& request) override { throw EOrvaError(request.Text); }
};

TSnTokenCode ToolDataType(const std::string& name) {
  if (name == "nucleotide") return snNucleotide;
  if (name == "protein") return snProtein;
  if (name == "coding") return snCoding;
  if (name == "coding_dna") return snCodingDna;
  throw EOrvaError("unknown data type '" + name + "'");
}

int RunToolArgs(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() < 2) throw EOrvaError("usage: toolargs TOOL DATATYPE [PURPOSE] [Name=Value...]");
  if (args[0] != "muscle" && args[0] != "iqtree" && args[0] != "iqtree-remote")
    throw EOrvaError("tool '" + args[0] + "' has no argument builder here (muscle, iqtree, iqtree-remote)");
  const bool remote = args[0] == "iqtree-remote";
  const bool iqtree = args[0] == "iqtree" || remote;
  size_t first = 2;
  bool modelSelection = false;
  if (iqtree) {
    if (args.size() < 3 || (args[2] != "model" && args[2] != "tree"))
      throw EOrvaError("iqtree needs a purpose: model or tree");
    modelSelection = args[2] == "model";
    first = 3;
  }
  const TSnTokenCode type = ToolDataType(args[1]);
  TScriptedOptionsDialog dialog({args.begin() + static_cast<std::ptrdiff_t>(first), args.end()});
  TRaisingDialogs messages;
  IUserDialogs* previous = SetUserDialogs(&messages);
  TApplinkOptionsManager manager(dialog);
  std::vector<std::string> result;
  try {
    manager.DataType = type;
    manager.ModelSelection = modelSelection;
    manager.TreeInference = !modelSelection;
    if (manager.ShowOptions(iqtree ? atIQTree : atMuscle) != mrOk) throw EOrvaError("cancelled");
    result = remote   ? manager.Options().GetIQTreeLongArgs()
             : iqtree ? manager.Options().GetIQTreeShortArgs()
                      : manager.Options().GetMuscleArgs();
  } catch (...) {
    SetUserDialogs(previous);
    throw;
  }
  SetUserDialogs(previous);
  for (const std::string& a : result) out << a << '\n';
  return 0;
}

int RunToolArgsBatch(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() == 2 && args[0] == "--batch") {
    std::ifstream in(args[1]);
    if (!in) throw EOrvaError("Cannot open the file \"" + args[1] + "\".");
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      std::vector<std::string> call;
      std::stringstream fields(line);
      for (std::string f; std::getline(fields, f, '\t');) call.push_back(f);
      try {
        std::ostringstream one;
        RunToolArgs(call, one);
        out << one.str();
      } catch (const EOrvaError& e) {
        out << "! " << e.Message() << '\n';
      }
      out << "--\n";
    }
    return 0;
  }
  return RunToolArgs(args, out);
}

}  // namespace

TVerb ToolArgsVerb() {
  return {"toolargs", "TOOL DATATYPE [PURPOSE] [Name=Value...] | --batch FILE", RunToolArgsBatch};
}

}  // namespace orva::run
