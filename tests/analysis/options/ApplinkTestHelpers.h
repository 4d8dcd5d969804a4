#pragma once
// Shared by the option-set tests and the runs of the external programs with those sets.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "analysis/options/MApplinkOptions.h"

namespace orva::testing {

// Shows nothing: applies the scripted edits and answers from a queue (OK when it runs dry).
class TFakeOptionsDialog : public IAppOptionsDialog {
 public:
  void SetCaption(const std::string& caption) override { Caption = caption; }
  void SetHelpContext(int context) override { HelpContext = context; }
  TModalResult ShowModal(TAppOptionsModel& options) override {
    Shown.push_back(options.Settings().empty() ? "" : options.Settings()[1]->GetDisplayValue());
    for (const auto& [name, value] : Edits) EXPECT_TRUE(options.SetValue(name, value)) << name;
    Edits.clear();
    if (Answers.empty()) return mrOk;
    const TModalResult r = Answers.front();
    Answers.erase(Answers.begin());
    return r;
  }
  std::string AskSaveFileName(const std::string& proposed, const std::string&) override {
    Proposed = proposed;
    return SaveAs;
  }
  std::string Caption, Proposed, SaveAs;
  int HelpContext = 0;
  std::vector<std::pair<std::string, std::string>> Edits;
  std::vector<TModalResult> Answers;
  std::vector<std::string> Shown;  // the second row's value at each show
};

// The IQ-TREE options of a purpose after the edits ("+"/"-" tick, other texts are values), for a
// local run (refusals raise) or (Remote) through the manager's call for the remote job service.
inline std::vector<std::string> IQTreeArgs(TSnTokenCode type, bool modelSelection,
                                    const std::vector<std::pair<std::string, std::string>>& edits, bool remote = false) {
  TFakeOptionsDialog dialog;
  dialog.Edits = edits;
  TApplinkOptionsManager m(dialog);
  m.ModelSelection = modelSelection;
  m.TreeInference = !modelSelection;
  m.DataType = type;
  if (!remote) {
    EXPECT_EQ(m.ShowOptions(atIQTree), mrOk);
    return m.Options().GetIQTreeShortArgs();
  }
  std::vector<std::string> args;
  EXPECT_TRUE(m.GetIQTreeCommandLineArgs(args, type));
  return args;
}

// An edit that ticks an optional row.
inline std::pair<std::string, std::string> Tick(const std::string& row) { return {row, "-"}; }

}  // namespace orva::testing
