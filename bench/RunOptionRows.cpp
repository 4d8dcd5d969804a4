// orva_run optionrows OPERATION DATAKIND [prototype] [Name=Value...]: the option rows the analysis
// preferences offer for a dtdo... operation on nucleotide, coding, amino or distance data, after
// each Name=Value is applied as the user's choice. One row per line: indented display name, TAB,
// display value, TAB, flags ("ro", "na"); then an empty line and the collected Name=value text.
// Nothing remembered is used: the rows show the defaults.
#include <thread>

#include "analysis/options/MAnalysisPrefsModel.h"
#include "bench/RunVerbs.h"
#include "core/MErrorMessages.h"

namespace orva::run {

namespace {

int RunOptionRows(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() < 2) RaiseError("usage: optionrows OPERATION DATAKIND [prototype] [Name=Value...]");
  int op = -1;
  for (int i = 0; i < kDistTreeDlgOptionCount; ++i)
    if (args[0] == DistTreeDlgOptionName(static_cast<TDistTreeDlgOption>(i))) op = i;
  if (op < 0) RaiseError("unknown operation '" + args[0] + "'");
  size_t next = 2;
  TOptionEnvironment env;
  env.Processors = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  if (args.size() > 2 && args[2] == "prototype") {
    env.IsPrototyper = true;
    ++next;
  }
  TAnalysisPrefsModel model(env);
  model.SetDlgOption(static_cast<TDistTreeDlgOption>(op));
  SetDataKind(model, args[1]);
  model.Activate();
  for (size_t a = next; a < args.size(); ++a) {
    const size_t eq = args[a].find('=');
    if (eq == std::string::npos) RaiseError("'" + args[a] + "' is not Name=Value");
    const std::string name = args[a].substr(0, eq);
    if (!model.HasRow(name)) RaiseError("no option row '" + name + "'");
    if (!model.SetChoice(name, args[a].substr(eq + 1))) RaiseError("option row '" + name + "' refuses '" +
                                                                   args[a].substr(eq + 1) + "'");
  }
  for (const auto& r : model.Rows()) {
    std::string flags;
    if (r->GetIsReadOnly()) flags = "ro";
    if (!r->GetIsApplicable()) flags += flags.empty() ? "na" : " na";
    out << r->GetIndentedDisplayName() << '\t' << r->GetDisplayValue() << '\t' << flags << '\n';
  }
  out << '\n';
  for (const std::string& line : model.CollectedOptions()) out << line << '\n';
  return 0;
}

}  // namespace

TVerb OptionRowsVerb() { return {"optionrows", "OPERATION DATAKIND [prototype] [Name=Value...]", RunOptionRows}; }

}  // namespace orva::run
