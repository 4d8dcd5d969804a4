#pragma once
// The analysis preferences as the run state sees them: configured for one analysis, shown with
// OK, Cancel or Retry (restore defaults), then asked for the chosen options. The configuration
// and the queries are those of the preferences model; the window (ui/options) and the headless
// stand-in below differ only in how they are shown. The program installs its window at start-up;
// without one, the headless preferences run with the remembered or default values.

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "analysis/options/MAnalysisPrefsModel.h"
#include "core/IUserDialogs.h"

namespace orva {

class TProcessPack;

class IAnalysisPrefs {
 public:
  virtual ~IAnalysisPrefs() = default;
  // Configuration before showing (SetDlgOption, SetIsNucleotide, ...) and the queries after OK.
  virtual TAnalysisPrefsModel& Model() = 0;
  virtual void SetRequest(TProcessPack* request) = 0;
  // The number of taxa that take part (the triplet rows pick among them).
  virtual void SetNoOfTaxa(int count) = 0;
  // Modal: mrOk, mrCancel, or mrRetry when the user restored the defaults (shown again).
  virtual TModalResult ShowModal() = 0;
  // Session self-test: the rows are built and OK pressed without a modal loop; true when OK
  // accepted the options.
  virtual bool RunOkWithoutUser() = 0;
};

// The installed preferences (never null: a headless stand-in serves when none is installed).
IAnalysisPrefs& AnalysisPrefs();
// Installs preferences (not owned); nullptr restores the headless stand-in. Returns the previous.
IAnalysisPrefs* SetAnalysisPrefs(IAnalysisPrefs* prefs);

// The preferences without a window, on the model: each showing builds the rows, applies the
// scripted choices (Name=Value as the runner gives them; a choice the rows refuse raises naming
// it) and answers the next scripted result (OK when none is left). OK runs the model's checks; a
// refusal (the window would stay open) answers Cancel, since nobody can correct it.
class THeadlessAnalysisPrefs : public IAnalysisPrefs {
 public:
  explicit THeadlessAnalysisPrefs(TOptionEnvironment env = {}, const std::string& settingsFile = "");
  TAnalysisPrefsModel& Model() override { return FModel; }
  void SetRequest(TProcessPack* request) override { FRequest = request; }
  void SetNoOfTaxa(int count) override { FNoOfTaxa = count; }
  TModalResult ShowModal() override;
  bool RunOkWithoutUser() override;

  std::vector<std::pair<std::string, std::string>> Choices;
  // Further edits after the choices (codon positions, labels, ...); may be empty.
  std::function<void(TAnalysisPrefsModel&)> Edit;
  std::deque<TModalResult> Results;
  // Choices of rows that do not apply to the choices made (the search level of an exact search)
  // are passed over and listed here instead of refused.
  bool PassOverNotApplicable = false;
  std::vector<std::string> PassedOver;
  int Showings = 0;
  TProcessPack* Request() const { return FRequest; }
  int NoOfTaxa() const { return FNoOfTaxa; }

 private:
  void Build();
  TAnalysisPrefsModel FModel;
  TProcessPack* FRequest = nullptr;
  int FNoOfTaxa = 0;
};

}  // namespace orva
