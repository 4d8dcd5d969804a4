// orva_run settings FILE: a remembered-settings file ("numSettings", "settings-N") or an option-set
// file ("Count", "FSettings-N") read as the program reads it and written back as one line of JSON
// in the same container, every record through ToJson. The loader's messages go to standard error.
#include <fstream>
#include <iostream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "analysis/options/MOptionSetFile.h"
#include "analysis/options/MRememberedSettings.h"
#include "bench/RunVerbs.h"
#include "core/IUserDialogs.h"
#include "core/MErrorMessages.h"

namespace orva::run {

namespace {

class TStderrDialogs : public IUserDialogs {
 public:
  TModalResult ShowMessageDialog(const TMessageRequest& request) override {
    std::cerr << request.Text << "\n";
    Shown = true;
    return request.DefaultResult;
  }
  bool Shown = false;
};

int RunSettings(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() != 1) RaiseError("usage: settings FILE");
  std::ifstream in(args[0], std::ios::binary);
  if (!in) RaiseError("cannot open " + args[0]);
  std::ostringstream text;
  text << in.rdbuf();
  const nlohmann::json probe = ParseSettingsJson(text.str());
  if (probe.is_object() && probe.contains("Count") && !probe.contains("numSettings")) {
    out << OptionSetToJsonText(LoadOptionSetFile(args[0]));
    return 0;
  }
  TStderrDialogs dialogs;
  IUserDialogs* previous = SetUserDialogs(&dialogs);
  TRememberedSettings list;
  const bool ok = list.LoadRememberedSettings(args[0]);
  SetUserDialogs(previous);
  if (!ok) return 1;
  out << list.ToJsonText();
  return 0;
}

}  // namespace

TVerb SettingsVerb() { return {"settings", "FILE", RunSettings}; }

}  // namespace orva::run
