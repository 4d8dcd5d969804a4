/*
 * Installs itself as the main window host when constructed and puts the former host back when
 * destroyed, so nested fakes must be destroyed in reverse order of creation. Overridden methods
 * answer from public fields that a test can preset or inspect, and many also append a line of text
 * to Calls, which keeps their order. The open calls and the close prompt share the Active flag.
 */
#pragma once
// A stand-in for the main window: keeps the active data's description and records the calls.

#include <string>
#include <vector>

#include "core/IMainWindowHost.h"

namespace orva::testing {

class FakeMainWindowHost : public IMainWindowHost {
 public:
  FakeMainWindowHost() { FPrevious = SetMainWindowHost(this); }
  ~FakeMainWindowHost() override { SetMainWindowHost(FPrevious); }

  std::string DataFileName() const override { return FileName; }
  void SetDataFileName(const std::string& fileName) override {
    FileName = fileName;
    Calls.push_back("SetDataFileName " + fileName);
  }
  std::string DataTitle() const override { return Title; }
  std::string DataDescription() const override { return Description; }
  void UpdateActiveDataInfo(const std::string& fileName, const std::string& title, int dataType,
                            const std::string& description) override {
    FileName = fileName;
    Title = title;
    Description = description;
    DataType = dataType;
    // Title and description are left out of the line, so they can only be checked through their
    // fields: file "a.meg" with type 2 gives "UpdateActiveDataInfo a.meg 2".
    Calls.push_back("UpdateActiveDataInfo " + fileName + " " + std::to_string(dataType));
  }
  void RepaintAfterFailedBuild() override { Calls.push_back("RepaintAfterFailedBuild"); }
  void AddToRecentlyUsedFiles(const std::string& fileName) override { Calls.push_back("AddToRecentlyUsedFiles " + fileName); }
  void ApplyRunModeToControls() override { Calls.push_back("ApplyRunModeToControls"); }

  bool HasActiveData() const override { return Active; }
  bool PromptCloseActiveData() override {
    Calls.push_back("PromptCloseActiveData");
    if (CloseOnPrompt) Active = false;
    // Read after the change above: with CloseOnPrompt false, active data stays and the answer is
    // false; with nothing active the answer is true either way.
    return !Active;
  }
  void OpenFileByType(const std::string& fileName, const std::string& extension, int mode) override {
    Calls.push_back("OpenFileByType " + fileName + " " + extension + " " + std::to_string(mode));
    // No file is touched, so a missing name also counts as opened, and FileName keeps its old
    // value.
    Active = true;
  }
  void ShowFileNameInStatusBar(const std::string& fileName) override {
    Calls.push_back("ShowFileNameInStatusBar " + fileName);
  }
  void OpenDataFile(const std::string& fileName) override {
    Calls.push_back("OpenDataFile " + fileName);
    Active = true;
  }
  TSnTokenCode ActiveDataType() const override { return Type; }
  // Leaves no entry in Calls, and is independent of the DataType number that UpdateActiveDataInfo
  // stores.
  void SetActiveDataType(TSnTokenCode type) override { Type = type; }
  bool ProtoCodingFlag() const override { return Coding; }
  void SetProtoCodingFlag(bool coding) override { Coding = coding; }
  void SetCodeTable(const std::string& name, const std::string& table) override {
    Calls.push_back("SetCodeTable " + name);
    CodeTable = table;
  }
  bool CopyExampleFiles() override {
    Calls.push_back("CopyExampleFiles");
    return true;
  }

  std::string FileName, Title, Description;
  int DataType = 0;
  bool Active = false;         // HasActiveData
  bool CloseOnPrompt = true;   // PromptCloseActiveData closes the data
  TSnTokenCode Type = snNoToken;
  bool Coding = false;
  std::string CodeTable;  // the last one set
  std::vector<std::string> Calls;

 private:
  IMainWindowHost* FPrevious = nullptr;
};

}  // namespace orva::testing
