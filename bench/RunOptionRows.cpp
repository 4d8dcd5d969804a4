// orva_run optionrows OPERATION DATAKIND [prototype] [Name=Value...]: the option rows the analysis
// preferences offer for a dtdo... operation on nucleotide, coding, amino or distance data, after
// each Name=Value is applied as the user's choice. One row per line: indented display name, TAB,
// display value, TAB, flags ("ro", "na"); then an empty line and the collected Name=value text.
// Nothing remembered is used: the rows show the defaults.
#include <thread>

#include "analysis/options/MAnalysisOptionsFile.h"
#include "analysis/options/MAnalysisPrefsModel.h"
#include "bench/RunVerbs.h"
#include "core/MErrorMessages.h"

namespace orva::run {

const TRowLimitOverrides& RunnerRowLimits() {
  static const TRowLimitOverrides limits = {
      {"No. of Bootstrap Replications", {1, 10000}},
      {"No. of Monte Carlo Replications", {1, 10000}},
      {"Gamma Parameter", {0.05, 10000}},
  };
  return limits;
}

bool SplitOptionRow(const std::string& arg, std::string& name, std::string& value) {
  const size_t eq = arg.find('=');
  if (eq == std::string::npos) return false;
  name = arg.substr(0, eq);
  value = arg.substr(eq + 1);
  return true;
}

bool SplitOptionRowAt(const std::string& arg, const std::function<bool(const std::string&)>& isName, std::string& name,
                      std::string& value) {
  for (size_t eq = arg.find('='); eq != std::string::npos; eq = arg.find('=', eq + 1)) {
    if (isName && !isName(arg.substr(0, eq))) continue;
    name = arg.substr(0, eq);
    value = arg.substr(eq + 1);
    return true;
  }
  return false;
}

std::string GroupLineTaxon(const std::string& line) { return line.substr(0, line.rfind('=')); }

bool IsOptionRow(const std::string& arg) {
  std::string name, value;
  return SplitOptionRow(arg, name, value);
}

std::vector<std::pair<std::string, std::string>> OptionChoices(const std::vector<std::string>& rows) {
  std::vector<std::pair<std::string, std::string>> choices;
  for (const std::string& row : rows) {
    std::string name, value;
    if (!SplitOptionRow(row, name, value)) RaiseError("An option row is Name=Value, not \"" + row + "\".");
    choices.emplace_back(name, value);
  }
  return choices;
}

void AddDefaultRow(std::vector<std::string>& rows, const std::string& name, const std::string& value) {
  for (const std::string& row : rows) {
    std::string n, v;
    if (SplitOptionRow(row, n, v) && n == name) return;
  }
  rows.push_back(name + "=" + value);
}

std::string RowValue(const std::vector<std::string>& rows, const std::string& name) {
  std::string value;
  for (const std::string& row : rows) {
    std::string n, v;
    if (SplitOptionRow(row, n, v) && n == name) value = v;
  }
  return value;
}

namespace {

TDistTreeDlgOption OperationNamed(const std::string& name) {
  for (int i = 0; i < kDistTreeDlgOptionCount; ++i)
    if (name == DistTreeDlgOptionName(static_cast<TDistTreeDlgOption>(i))) return static_cast<TDistTreeDlgOption>(i);
  RaiseError("unknown operation '" + name + "'");
}

// Applies each Name=Value from First on as the user's choice.
void ApplyChoices(TAnalysisPrefsModel& model, const std::vector<std::string>& args, size_t first) {
  for (size_t a = first; a < args.size(); ++a) {
    std::string name, value;
    if (!SplitOptionRow(args[a], name, value)) RaiseError("'" + args[a] + "' is not Name=Value");
    if (!model.HasRow(name)) RaiseError("no option row '" + name + "'");
    if (!model.SetChoice(name, value)) RaiseError("option row '" + name + "' refuses '" + value + "'");
  }
}

TOptionEnvironment RunEnvironment(bool prototype) {
  TOptionEnvironment env;
  env.Processors = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  env.IsPrototyper = prototype;
  return env;
}

int RunOptionRows(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() < 2) RaiseError("usage: optionrows OPERATION DATAKIND [prototype] [Name=Value...]");
  const TDistTreeDlgOption op = OperationNamed(args[0]);
  const bool prototype = args.size() > 2 && args[2] == "prototype";
  TAnalysisPrefsModel model(RunEnvironment(prototype));
  model.SetDlgOption(op);
  SetDataKind(model, args[1]);
  model.Activate();
  ApplyChoices(model, args, prototype ? 3 : 2);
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

// orva_run qao OPERATION DATAKIND [ppTYPE...] [Name=Value...]: the analysis options file that Save
// writes in prototype mode (DATAKIND also "tree"), bytes as they stand (CR LF); ppTYPE names the
// request's process types in slot order.
int RunQao(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() < 2) RaiseError("usage: qao OPERATION DATAKIND [ppTYPE...] [Name=Value...]");
  TAnalysisPrefsModel model(RunEnvironment(true));
  model.SetDlgOption(OperationNamed(args[0]));
  TOptionsFileData data;
  if (args[1] == "tree") {
    data.DataType = snTree;
  } else {
    SetDataKind(model, args[1]);
    data.DataType = args[1] == "amino" ? snProtein : args[1] == "distance" ? snDistance : snNucleotide;
    data.ContainsCodingNuc = args[1] == "coding";
  }
  TProcessPack request;
  size_t next = 2;
  for (; next < args.size() && args[next].rfind("pp", 0) == 0 && !IsOptionRow(args[next]); ++next) {
    int type = -1;
    for (int t = 0; t < kProcessTypeCount; ++t)
      if (args[next] == ProcessTypeName(static_cast<TProcessType>(t))) type = t;
    if (type < 0) RaiseError("unknown process type '" + args[next] + "'");
    request.AddProcessType(static_cast<TProcessType>(type));
  }
  model.Activate();
  ApplyChoices(model, args, next);
  out << OptionsFileBytes(BuildOptionsFileText(model, &request, data));
  return 0;
}

}  // namespace

TVerb QaoVerb() { return {"qao", "OPERATION DATAKIND [ppTYPE...] [Name=Value...]", RunQao}; }
TVerb OptionRowsVerb() { return {"optionrows", "OPERATION DATAKIND [prototype] [Name=Value...]", RunOptionRows}; }

}  // namespace orva::run
