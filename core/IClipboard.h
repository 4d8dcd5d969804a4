#pragma once
// The seam to the system's text clipboard. The Qt application installs its implementation at
// start-up; without one a clipboard private to the process stands in, so that the runner and the
// tests copy and paste without a display.

#include <string>

namespace orva {

class IClipboard {
 public:
  virtual ~IClipboard() = default;
  virtual bool HasText() const = 0;
  virtual std::string GetText() const = 0;
  // Replaces the clipboard's contents with Text as plain text.
  virtual void SetText(const std::string& text) = 0;
};

// The installed clipboard (never null: the process-local one when none is installed).
IClipboard& Clipboard();
// Installs a clipboard (not owned); nullptr restores the process-local one. Returns the previous one.
IClipboard* SetClipboard(IClipboard* clipboard);

}  // namespace orva
