#include "analysis/options/IAnalysisPrefs.h"

#include <atomic>

#include "core/EOrvaError.h"

namespace orva {

namespace {
std::atomic<IAnalysisPrefs*> gPrefs{nullptr};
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
  for (const auto& [name, value] : Choices)
    if (!FModel.SetChoice(name, value))
      throw EOrvaError("The analysis preferences refuse \"" + name + "=" + value + "\" (no such row or value, or "
                       "the row is read-only).");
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
