#pragma once
// The progress window of a ClustalW run as the component sees it. The window reads the run's
// counts on a timer of its own (nothing waits on it) and calls Cancel when the user asks to stop.
// The window that owns the component installs the factory; without one no window is shown.

#include <functional>
#include <memory>

#include "engines/alignment/MClustalRun.h"

namespace orva {

class IClustalWProgress {
 public:
  virtual ~IClustalWProgress() = default;
  // Main thread: shows the window over Counts (valid until Hide); Cancel stops the run.
  virtual void Start(const TClustalProgress* counts, std::function<void()> cancel) = 0;
  virtual void Hide() = 0;
  virtual bool Visible() const = 0;
};

using TClustalWProgressFactory = std::function<std::unique_ptr<IClustalWProgress>()>;
const TClustalWProgressFactory& ClustalWProgressFactory();
TClustalWProgressFactory SetClustalWProgressFactory(TClustalWProgressFactory factory);

}  // namespace orva
