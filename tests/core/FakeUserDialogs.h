#pragma once
// A scripted stand-in for the windows: records every message and answers from a queue.

#include <deque>
#include <vector>

#include "core/IUserDialogs.h"

namespace orva::testing {

class FakeUserDialogs : public IUserDialogs {
 public:
  FakeUserDialogs() { FPrevious = SetUserDialogs(this); }
  ~FakeUserDialogs() override { SetUserDialogs(FPrevious); }

  TModalResult ShowMessageDialog(const TMessageRequest& request) override {
    Shown.push_back(request);
    if (Answers.empty()) return request.DefaultResult;
    TModalResult r = Answers.front();
    Answers.pop_front();
    return r;
  }

  std::vector<TMessageRequest> Shown;
  std::deque<TModalResult> Answers;

 private:
  IUserDialogs* FPrevious = nullptr;
};

}  // namespace orva::testing
