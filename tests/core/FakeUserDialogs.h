#pragma once
// A scripted stand-in for the windows: records every message and answers from a queue.
// Answers scripts the buttons pressed (in order, across plain and check-box dialogs);
// CheckBoxAnswers scripts the state a check box is left in. An empty queue gives the request's
// default answer and leaves the check box as it was.

#include <deque>
#include <string>
#include <vector>

#include "core/IUserDialogs.h"

namespace orva::testing {

class FakeUserDialogs : public IUserDialogs {
 public:
  struct TCheckBoxShown {
    size_t Index;          // position of the dialog in Shown
    std::string Caption;   // the check box's caption
    bool InitialState;
  };

  FakeUserDialogs() { FPrevious = SetUserDialogs(this); }
  ~FakeUserDialogs() override { SetUserDialogs(FPrevious); }

  TModalResult ShowMessageDialog(const TMessageRequest& request) override {
    Shown.push_back(request);
    if (Answers.empty()) return request.DefaultResult;
    TModalResult r = Answers.front();
    Answers.pop_front();
    return r;
  }

  TModalResult ShowMessageDialogWithCheckBox(const TMessageRequest& request, const std::string& checkBoxCaption,
                                             bool& checked) override {
    CheckBoxes.push_back({Shown.size(), checkBoxCaption, checked});
    const TModalResult r = ShowMessageDialog(request);
    if (!CheckBoxAnswers.empty()) {
      checked = CheckBoxAnswers.front();
      CheckBoxAnswers.pop_front();
    }
    return r;
  }

  // Questions with named buttons: recorded apart; answered from ButtonAnswers, else the default.
  int ShowButtonQuestion(const TButtonQuestion& question) override {
    Questions.push_back(question);
    if (ButtonAnswers.empty()) return question.DefaultCode;
    const int code = ButtonAnswers.front();
    ButtonAnswers.pop_front();
    return code;
  }

  std::vector<TMessageRequest> Shown;
  std::vector<TButtonQuestion> Questions;
  std::deque<int> ButtonAnswers;
  std::deque<TModalResult> Answers;
  std::vector<TCheckBoxShown> CheckBoxes;
  std::deque<bool> CheckBoxAnswers;

 private:
  IUserDialogs* FPrevious = nullptr;
};

}  // namespace orva::testing
