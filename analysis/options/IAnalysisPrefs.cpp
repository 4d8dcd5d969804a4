#include "analysis/options/IAnalysisPrefs.h"

#include <atomic>

#include "analysis/options/MBLensFilter.h"
#include "analysis/options/MDistPack.h"
#include "core/EOrvaError.h"

namespace orva {

namespace {
std::atomic<IAnalysisPrefs*> gPrefs{nullptr};

// The reason the option's own reader gives for a value, where it words one (the branch-swap
// filter), or the data type a model of the other type is for; empty otherwise.
std::string ReaderReason(const TAnalysisPrefsModel& model, const std::string& name, const std::string& value) {
  if (name == "Branch Swap Filter") {
    try {
      BLensFilterFromText(true, value);
    } catch (const EOrvaError& e) {
      return std::string(": ") + e.what();
    }
    return "";
  }
  if (name != "Model/Method") return "";
  const std::string shown = model.HasRow("Substitutions Type") ? model.GetRowValue("Substitutions Type") : "";
  for (const char* type : {"Nucleotide", "Amino acid"}) {
    if (shown == type) continue;
    TDistPack pack;
    try {
      pack.ReadOptions(dtdoMLTree, {std::string("Substitutions Type=") + type, "Model/Method=" + value}, false, "Standard");
    } catch (const EOrvaError&) {
      continue;
    }
    if (pack.DistModel() == gdNone) continue;
    const bool amino = std::string(type) == "Amino acid";
    return std::string(": a model for ") + (amino ? "amino-acid" : "nucleotide") + " sequences, and the data hold " +
           (amino ? "nucleotide" : "amino-acid") + " sequences";
  }
  return "";
}
}  // namespace

IAnalysisPrefs& AnalysisPrefs() {
  if (IAnalysisPrefs* p = gPrefs.load()) return *p;
  static THeadlessAnalysisPrefs headless;
  return headless;
}

IAnalysisPrefs* SetAnalysisPrefs(IAnalysisPrefs* prefs) { return gPrefs.exchange(prefs); }

THeadlessAnalysisPrefs::THeadlessAnalysisPrefs(TOptionEnvironment env, const std::string& settingsFile)
    : FModel(std::move(env)) {
  FModel.LoadRemembered(settingsFile);
}

void THeadlessAnalysisPrefs::Build() {
  ++Showings;
  FModel.Activate();
  // A row may open only once another choice is made (replicates after the test), so refused
  // choices are tried again while any choice takes; a choice of the value a row already shows
  // changes nothing and is taken.
  std::vector<std::pair<std::string, std::string>> pending(Choices.begin(), Choices.end());
  for (bool progress = true; progress && !pending.empty();) {
    progress = false;
    std::vector<std::pair<std::string, std::string>> refused;
    for (const auto& choice : pending) {
      if (FModel.SetChoice(choice.first, choice.second) ||
          (FModel.HasRow(choice.first) && FModel.GetRowValue(choice.first) == choice.second))
        progress = true;
      else
        refused.push_back(choice);
    }
    pending = std::move(refused);
  }
  if (PassOverNotApplicable)
    std::erase_if(pending, [this](const auto& choice) {
      const TAnalysisSetting* row = FModel.FindRow(choice.first);
      if (!row || row->GetIsApplicable()) return false;
      PassedOver.push_back(choice.first);
      return true;
    });
  if (!pending.empty())
    throw EOrvaError("The analysis preferences refuse \"" + pending.front().second + "\" for \"" + pending.front().first +
                     "\" (no such row or value, or the row is read-only)" +
                     ReaderReason(FModel, pending.front().first, pending.front().second) + ".");
  if (Edit) Edit(FModel);
}

TModalResult THeadlessAnalysisPrefs::ShowModal() {
  Build();
  TModalResult result = mrOk;
  if (!Results.empty()) {
    result = Results.front();
    Results.pop_front();
  }
  if (result == mrOk) return FModel.Ok() ? mrOk : mrCancel;
  if (result == mrCancel) FModel.Cancel();
  return result;
}

bool THeadlessAnalysisPrefs::RunOkWithoutUser() {
  Build();
  return FModel.Ok();
}

}  // namespace orva
