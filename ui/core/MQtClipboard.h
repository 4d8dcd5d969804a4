#pragma once
// The system clipboard behind core/IClipboard.h, as plain text. Installed by its constructor and
// uninstalled by its destructor; used on the main thread.

#include "core/IClipboard.h"

namespace orva {

class TQtClipboard : public IClipboard {
 public:
  TQtClipboard();
  ~TQtClipboard() override;
  TQtClipboard(const TQtClipboard&) = delete;
  TQtClipboard& operator=(const TQtClipboard&) = delete;

  bool HasText() const override;
  std::string GetText() const override;
  void SetText(const std::string& text) override;

 private:
  IClipboard* FPrevious = nullptr;
};

}  // namespace orva
