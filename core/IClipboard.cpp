/*
 * Hands callers the installed clipboard or an in-process one that keeps a single string under a
 * mutex, choosing afresh on each call through an atomic pointer.
 */
#include "core/IClipboard.h"

#include <atomic>
#include <mutex>

namespace orva {
namespace {

class TLocalClipboard final : public IClipboard {
 public:
  bool HasText() const override {
    std::lock_guard lock(FLock);
    return FHasText;
  }
  std::string GetText() const override {
    std::lock_guard lock(FLock);
    return FText;
  }
  void SetText(const std::string& text) override {
    std::lock_guard lock(FLock);
    FText = text;
    FHasText = true;
  }

 private:
  mutable std::mutex FLock;
  std::string FText;
  // Set by any copy, even of empty text, and never cleared again.
  bool FHasText = false;
};

TLocalClipboard gLocalClipboard;
std::atomic<IClipboard*> gClipboard{nullptr};

}  // namespace

IClipboard& Clipboard() {
  IClipboard* c = gClipboard.load();
  return c ? *c : gLocalClipboard;
}

IClipboard* SetClipboard(IClipboard* clipboard) { return gClipboard.exchange(clipboard); }

}  // namespace orva
