#pragma once
// The runner's answer to every question of the code it drives: one button (the first offered when
// it is not among them), the question shown on standard error. Installed for its lifetime.

#include <iostream>

#include "core/IUserDialogs.h"

namespace orva::run {

class TScriptedAnswers final : public IUserDialogs {
 public:
  explicit TScriptedAnswers(TModalResult answer) : FAnswer(answer), FPrevious(SetUserDialogs(this)) {}
  ~TScriptedAnswers() override { SetUserDialogs(FPrevious); }
  TScriptedAnswers(const TScriptedAnswers&) = delete;
  TScriptedAnswers& operator=(const TScriptedAnswers&) = delete;
  TModalResult ShowMessageDialog(const TMessageRequest& request) override {
    std::cerr << "? " << request.Text << "\n";
    for (TMsgDlgBtn b : request.Buttons)
      if (ModalResultOf(b) == FAnswer) return FAnswer;
    return request.Buttons.empty() ? mrOk : ModalResultOf(request.Buttons.front());
  }

 private:
  TModalResult FAnswer;
  IUserDialogs* FPrevious;
};

}  // namespace orva::run
