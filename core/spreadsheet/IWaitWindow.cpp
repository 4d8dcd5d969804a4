/*
 * Creates wait windows from a replaceable factory guarded by a mutex, with a silent window when
 * the factory is empty or returns null.
 */
#include "core/spreadsheet/IWaitWindow.h"

#include <mutex>

namespace orva {
namespace {

class TSilentWaitWindow final : public IWaitWindow {
 public:
  void SetMessageText(const std::string&) override {}
  void Show() override {}
  void Hide() override {}
};

std::mutex gFactoryLock;
TWaitWindowFactory gFactory;

}  // namespace

std::unique_ptr<IWaitWindow> CreateWaitWindow() {
  TWaitWindowFactory f;
  {
    std::lock_guard lock(gFactoryLock);
    // Copied so that the factory runs without the lock and may itself call SetWaitWindowFactory.
    f = gFactory;
  }
  if (f)
    if (auto w = f()) return w;
  return std::make_unique<TSilentWaitWindow>();
}

TWaitWindowFactory SetWaitWindowFactory(TWaitWindowFactory factory) {
  std::lock_guard lock(gFactoryLock);
  std::swap(gFactory, factory);
  return factory;
}

}  // namespace orva
