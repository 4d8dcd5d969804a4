/*
 * Keeps a mutex-guarded list of callbacks that is emptied from its end.
 */
#include "core/MExitSteps.h"

#include <mutex>
#include <utility>
#include <vector>

namespace orva {
namespace {

std::mutex gStepsMutex;
std::vector<std::function<void()>>& Steps() {
  static std::vector<std::function<void()>> steps;
  return steps;
}

}  // namespace

void AddExitStep(std::function<void()> step) {
  const std::lock_guard<std::mutex> g(gStepsMutex);
  Steps().push_back(std::move(step));
}

void RunExitSteps() {
  for (;;) {
    std::function<void()> step;
    {
      const std::lock_guard<std::mutex> g(gStepsMutex);
      if (Steps().empty()) return;
      step = std::move(Steps().back());
      Steps().pop_back();
    }
    // Runs with the mutex released, so a step may call AddExitStep without deadlock; the new step
    // then runs next.
    step();
  }
}

}  // namespace orva
