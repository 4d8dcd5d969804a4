#pragma once
// An external tool's options window played by the command line: the edits applied as the user
// makes them ("Name=Value"; a name may hold '=' itself; "Name=+" / "Name=-" ticks an optional
// row), then OK.

#include <string>
#include <vector>

#include "analysis/options/MApplinkOptions.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"

namespace orva::run {

class TScriptedOptionsDialog final : public IAppOptionsDialog {
 public:
  // ValuesUseRows: a value typed into an optional row puts the row to use (as the IQ-TREE wizard's
  // user does), so no separate "Name=-" is needed.
  explicit TScriptedOptionsDialog(std::vector<std::string> edits, bool valuesUseRows = false)
      : FEdits(std::move(edits)), FValuesUseRows(valuesUseRows) {}
  void SetCaption(const std::string&) override {}
  void SetHelpContext(int) override {}
  TModalResult ShowModal(TAppOptionsModel& options) override {
    for (const std::string& e : FEdits) {
      std::string name, value;
      if (!SplitOptionRowAt(e, [&options](const std::string& n) { return static_cast<bool>(options.Find(n)); }, name, value))
        throw EOrvaError("no option row in '" + e + "'");
      if (FValuesUseRows && value != "+" && value != "-" && options.Find(name)->GetIsOptional()) options.SetValue(name, "-");
      if (!options.SetValue(name, value)) throw EOrvaError("option row '" + name + "' refuses '" + value + "'");
    }
    return mrOk;
  }
  std::string AskSaveFileName(const std::string&, const std::string&) override { return ""; }

 private:
  std::vector<std::string> FEdits;
  bool FValuesUseRows;
};

}  // namespace orva::run
