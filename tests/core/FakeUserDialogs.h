#pragma once
// A scripted stand-in for the windows: records every message and answers from a queue.
// Answers scripts the buttons pressed (in order, across plain and check-box dialogs);
// CheckBoxAnswers scripts the state a check box is left in. An empty queue gives the request's
// default answer and leaves the check box as it was.

#include <deque>
#include <optional>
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

  // Input boxes: recorded (caption, prompt, preset); answered from InputAnswers (an empty
  // optional is Cancel), else Cancel.
  bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override {
    Inputs.push_back({caption, prompt, value});
    if (InputAnswers.empty()) return false;
    const std::optional<std::string> answer = InputAnswers.front();
    InputAnswers.pop_front();
    if (!answer) return false;
    value = *answer;
    return true;
  }
  struct TInputShown {
    std::string Caption, Prompt, Preset;
  };
  std::vector<TInputShown> Inputs;
  std::deque<std::optional<std::string>> InputAnswers;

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
