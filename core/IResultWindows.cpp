/*
 * Hands callers the windows object they open windows through. One atomic pointer holds the
 * installed object, and while it is null ResultWindows returns a static object whose methods do
 * nothing or answer false, so callers need no null test.
 */
#include "core/IResultWindows.h"

#include <atomic>

namespace orva {
namespace {

class TNoWindows final : public IResultWindows {
 public:
  void OpenFileInEditorAt(const std::string&, int, int) override {}
  void ShowStringsInEditor(const std::vector<std::string>&, const std::string&, bool) override {}
  bool OpenTreeFileInExplorer(const std::string&) override { return false; }
  void OpenSeqDataExplorer(const std::string&) override {}
  void OpenDistDataExplorer(const std::string&) override {}
  void InitTaxaGroupsDialog() override {}
  void InitGeneDomainDialog() override {}
  bool SelectGeneticCode(std::string&, std::string&) override { return false; }
};

TNoWindows gNoWindows;
std::atomic<IResultWindows*> gWindows{nullptr};

}  // namespace

IResultWindows& ResultWindows() {
  // Loaded once, so a concurrent SetResultWindows cannot turn the pointer null between the test
  // and its use.
  IResultWindows* w = gWindows.load();
  return w ? *w : gNoWindows;
}

IResultWindows* SetResultWindows(IResultWindows* windows) { return gWindows.exchange(windows); }

}  // namespace orva
