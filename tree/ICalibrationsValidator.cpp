/*
 * Keeps one factory for the whole process behind a mutex; installing one swaps it with the
 * previous.
 */
#include "tree/ICalibrationsValidator.h"

#include <mutex>

namespace orva {

namespace {
std::mutex FactoryLock;
TCalibrationsValidatorFactory& Factory() {
  static TCalibrationsValidatorFactory factory;
  return factory;
}
}  // namespace

TCalibrationsValidatorFactory SetCalibrationsValidatorFactory(TCalibrationsValidatorFactory factory) {
  std::lock_guard<std::mutex> lock(FactoryLock);
  std::swap(Factory(), factory);
  return factory;
}

std::unique_ptr<TCalibrationsValidator> NewCalibrationsValidator() {
  TCalibrationsValidatorFactory factory;
  {
    // Copied under the lock but called after its release, so a factory may itself use these
    // functions without deadlock.
    std::lock_guard<std::mutex> lock(FactoryLock);
    factory = Factory();
  }
  return factory ? factory() : nullptr;
}

}  // namespace orva
