#pragma once
// A scripted stand-in for the windows that code below ui/ opens: records every call as one line
// of text in Calls and answers from scripted values.

#include <deque>
#include <optional>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include "core/IResultWindows.h"

namespace orva::testing {

class FakeResultWindows : public IResultWindows {
 public:
  FakeResultWindows() { FPrevious = SetResultWindows(this); }
  ~FakeResultWindows() override { SetResultWindows(FPrevious); }

  void OpenFileInEditorAt(const std::string& fileName, int row, int column) override {
    Calls.push_back("OpenFileInEditorAt " + fileName + " " + std::to_string(row) + " " + std::to_string(column));
  }
  void ShowStringsInEditor(const std::vector<std::string>& lines, const std::string& title, bool show) override {
    Calls.push_back("ShowStringsInEditor " + title + (show ? " shown" : " hidden"));
    EditorPages.emplace_back(title, lines);
  }
  bool OpenTreeFileInExplorer(const std::string& fileName) override {
    Calls.push_back("OpenTreeFileInExplorer " + fileName);
    return OpenTreeFileAnswer;
  }
  void OpenSeqDataExplorer(const std::string& caption) override { Calls.push_back("OpenSeqDataExplorer " + caption); }
  void OpenDistDataExplorer(const std::string& caption) override { Calls.push_back("OpenDistDataExplorer " + caption); }
  void InitTaxaGroupsDialog() override { Calls.push_back("InitTaxaGroupsDialog"); }
  void InitGeneDomainDialog() override { Calls.push_back("InitGeneDomainDialog"); }
  // Answers from GeneticCodeAnswers: a name and table, or nullopt for Cancel; empty queue: Cancel.
  bool SelectGeneticCode(std::string& codeTableName, std::string& codeTable) override {
    Calls.push_back("SelectGeneticCode " + codeTableName);
    if (GeneticCodeAnswers.empty() || !GeneticCodeAnswers.front()) {
      if (!GeneticCodeAnswers.empty()) GeneticCodeAnswers.pop_front();
      return false;
    }
    std::tie(codeTableName, codeTable) = *GeneticCodeAnswers.front();
    GeneticCodeAnswers.pop_front();
    return true;
  }

  // Answers from InputDataOptionsAnswers: a choice, or nullopt for Cancel; empty queue: Cancel.
  bool AskInputDataOptions(TInputDataOptionsChoice& choice) override {
    Calls.push_back("AskInputDataOptions");
    if (InputDataOptionsAnswers.empty()) return false;
    const auto answer = InputDataOptionsAnswers.front();
    InputDataOptionsAnswers.pop_front();
    if (answer) choice = *answer;
    return answer.has_value();
  }

  std::vector<std::string> Calls;
  std::deque<std::optional<TInputDataOptionsChoice>> InputDataOptionsAnswers;
  std::vector<std::pair<std::string, std::vector<std::string>>> EditorPages;
  bool OpenTreeFileAnswer = true;
  std::deque<std::optional<std::pair<std::string, std::string>>> GeneticCodeAnswers;

 private:
  IResultWindows* FPrevious = nullptr;
};

}  // namespace orva::testing
