#pragma once
// A scripted stand-in for the file dialogs: records every request and answers from a queue (an
// empty string is Cancel). An empty queue cancels.

#include <deque>
#include <string>
#include <vector>

#include "core/IFileDialogs.h"

namespace orva::testing {

class FakeFileDialogs : public IFileDialogs {
 public:
  enum TKind { kOpen, kSave, kFolder };
  struct TShown {
    TKind Kind;
    TFileDialogRequest Request;
  };

  FakeFileDialogs() { FPrevious = SetFileDialogs(this); }
  ~FakeFileDialogs() override { SetFileDialogs(FPrevious); }
  FakeFileDialogs(const FakeFileDialogs&) = delete;
  FakeFileDialogs& operator=(const FakeFileDialogs&) = delete;

  bool OpenFile(const TFileDialogRequest& request, std::string& chosen) override { return Answer(kOpen, request, chosen); }
  bool SaveFile(const TFileDialogRequest& request, std::string& chosen) override { return Answer(kSave, request, chosen); }
  bool ChooseFolder(const TFileDialogRequest& request, std::string& chosen) override {
    return Answer(kFolder, request, chosen);
  }

  std::deque<std::string> Answers;
  std::vector<TShown> Shown;

 private:
  bool Answer(TKind kind, const TFileDialogRequest& request, std::string& chosen) {
    Shown.push_back({kind, request});
    if (Answers.empty()) return false;
    chosen = Answers.front();
    Answers.pop_front();
    return !chosen.empty();
  }

  IFileDialogs* FPrevious = nullptr;
};

}  // namespace orva::testing
