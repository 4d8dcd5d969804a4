/*
 * Keeps one process-wide factory for progress windows, with a mutex held while it is read or
 * replaced.
 */
#include "engines/alignment/IClustalWProgress.h"

#include <mutex>
#include <utility>

namespace orva {

namespace {
std::mutex& ClustalProgressFactoryLock() {
  static std::mutex m;
  return m;
}
TClustalWProgressFactory& ClustalProgressFactorySlot() {
  static TClustalWProgressFactory f;
  return f;
}
}  // namespace

const TClustalWProgressFactory& ClustalWProgressFactory() {
  std::lock_guard lock(ClustalProgressFactoryLock());
  return ClustalProgressFactorySlot();
}

// Hands back the factory that was installed before, so a caller can restore it later.
TClustalWProgressFactory SetClustalWProgressFactory(TClustalWProgressFactory factory) {
  std::lock_guard lock(ClustalProgressFactoryLock());
  return std::exchange(ClustalProgressFactorySlot(), std::move(factory));
}

}  // namespace orva
