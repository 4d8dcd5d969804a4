/*
 * Makes progress displays with the installed factory, falling back to the display-less one when
 * there is no factory or it returns null.
 */
#include "core/IProgressDisplay.h"

#include <mutex>

namespace orva {
namespace {

std::mutex gFactoryMutex;
TProgressDisplayFactory gFactory;

}  // namespace

void SetProgressDisplayFactory(TProgressDisplayFactory factory) {
  std::lock_guard<std::mutex> lock(gFactoryMutex);
  gFactory = std::move(factory);
}

std::unique_ptr<IRuntimeProgressDisplay> CreateProgressDisplay(TRuntimeProgress& owner) {
  TProgressDisplayFactory factory;
  {
    std::lock_guard<std::mutex> lock(gFactoryMutex);
    // The factory is copied so that it runs after the lock is released.
    factory = gFactory;
  }
  if (factory)
    if (auto display = factory(owner)) return display;
  return std::make_unique<TNullProgressDisplay>();
}

// Each gauge is allocated separately, so references returned earlier stay valid when the vector
// grows.
IProgressGauge& TNullProgressDisplay::AddProgressBar(const std::string& caption, int position) {
  FExtra.push_back(std::make_unique<TNullProgressGauge>());
  FExtra.back()->SetCaption(caption);
  FExtra.back()->SetPosition(position);
  return *FExtra.back();
}

}  // namespace orva
