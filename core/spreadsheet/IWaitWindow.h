#pragma once
// The seam to a simple modeless wait window ("Preparing: ...", "Writing File: ..."). The Qt
// application installs a factory for its window; without one the wait windows show nothing.

#include <functional>
#include <memory>
#include <string>

namespace orva {

class IWaitWindow {
 public:
  virtual ~IWaitWindow() = default;
  virtual void SetMessageText(const std::string& text) = 0;
  // Shows the window and lets it repaint.
  virtual void Show() = 0;
  virtual void Hide() = 0;
  // The window's caption and, for work that knows how far it is, a percentage; windows without
  // these show nothing for them.
  virtual void SetCaption(const std::string&) {}
  virtual void SetPercent(int) {}
};

using TWaitWindowFactory = std::function<std::unique_ptr<IWaitWindow>()>;

// A new wait window from the installed factory (a silent one when none is installed).
std::unique_ptr<IWaitWindow> CreateWaitWindow();
// Installs FACTORY (empty restores the silent default); returns the previous one.
TWaitWindowFactory SetWaitWindowFactory(TWaitWindowFactory factory);

}  // namespace orva
