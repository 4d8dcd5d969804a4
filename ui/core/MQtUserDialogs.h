#pragma once
// The Qt message and question boxes behind core/IUserDialogs.h. Installed by its constructor and
// uninstalled by its destructor; a request from a worker thread is shown on the main thread.

#include <functional>
#include <string>

#include "core/IUserDialogs.h"

namespace orva {

class TQtUserDialogs : public IUserDialogs {
 public:
  TQtUserDialogs();
  ~TQtUserDialogs() override;
  TQtUserDialogs(const TQtUserDialogs&) = delete;
  TQtUserDialogs& operator=(const TQtUserDialogs&) = delete;

  TModalResult ShowMessageDialog(const TMessageRequest& request) override;
  TModalResult ShowMessageDialogWithCheckBox(const TMessageRequest& request, const std::string& checkBoxCaption,
                                             bool& checked) override;
  int ShowButtonQuestion(const TButtonQuestion& question) override;
  bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;

  // Called with the help context when the Help button is pressed; the box stays open.
  std::function<void(int)> OnHelp;

 private:
  TModalResult Show(const TMessageRequest& request, const std::string* checkBoxCaption, bool* checked);
  IUserDialogs* FPrevious = nullptr;
};

}  // namespace orva
