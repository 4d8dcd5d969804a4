#pragma once
// The collaborators of the IQ-TREE wizard, scripted: the main window's data questions, the IQ-TREE
// options window, the remote job service, and an active data set written to a scratch folder.

#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "analysis/options/MApplinkOptions.h"
#include "core/MStringUtils.h"
#include "data/MD_InputSeqData.h"
#include "dispatch/IRemoteJobService.h"
#include "tests/core/FakeMainWindowHost.h"
#include "tests/core/ScratchFolder.h"
#include "tests/data/SeqDataFixture.h"

namespace orva::testing {

class WizardHost : public FakeMainWindowHost {
 public:
  bool EnsureDataForAnalysis() override {
    Calls.push_back("EnsureDataForAnalysis");
    return Ensure;
  }
  bool HasSequenceData() const override { return Active && D_InputSeqData() != nullptr; }
  bool HasNucleotideData() const override { return HasSequenceData() && D_InputSeqData()->IsNuc; }
  bool HasProteinData() const override { return HasSequenceData() && D_InputSeqData()->IsAmino; }
  bool PromptCloseActiveData() override {
    Calls.push_back("PromptCloseActiveData");
    if (CloseOnPrompt) {
      Active = false;
      SetD_InputSeqData(nullptr);
    }
    return !Active;
  }
  void SetJobBadgeImage(int badge, int image) override {
    Calls.push_back("SetJobBadgeImage " + std::to_string(badge) + " " + std::to_string(image));
  }
  void HideCloseDataButton() override { Calls.push_back("HideCloseDataButton"); }
  bool Ensure = true;
};

// Applies Edits and answers the next of Results (OK when none is left).
class ScriptedOptionsDialog : public IAppOptionsDialog {
 public:
  void SetCaption(const std::string& caption) override { Caption = caption; }
  void SetHelpContext(int) override {}
  TModalResult ShowModal(TAppOptionsModel& options) override {
    ++Showings;
    for (const auto& [name, value] : Edits) options.SetValue(name, value);
    if (Results.empty()) return mrOk;
    const TModalResult r = Results.front();
    Results.pop_front();
    return r;
  }
  std::string AskSaveFileName(const std::string&, const std::string&) override { return ""; }
  std::string Caption;
  std::vector<std::pair<std::string, std::string>> Edits;
  std::deque<TModalResult> Results;
  int Showings = 0;
};

class FakeRemoteJobs : public IRemoteJobService {
 public:
  FakeRemoteJobs() { FPrevious = SetRemoteJobService(this); }
  ~FakeRemoteJobs() override { SetRemoteJobService(FPrevious); }
  bool LoginAndSubmit(const std::string& tool, const std::string& dataFile) override {
    Logins.push_back(tool);
    if (!LoginOk) return false;
    Submitted.push_back(dataFile);
    return true;
  }
  bool LoginOk = true;
  std::vector<std::string> Logins, Submitted;

 private:
  IRemoteJobService* FPrevious = nullptr;
};

// A data file and its data made active; the data go when the object does.
struct ActiveData {
  ActiveData(const ScratchFolder& folder, WizardHost& host, const std::string& name, bool nuc = true, int taxa = 4) {
    const char* rows[] = {"ACGTACGTAA", "ACGTACGTTA", "ACGAACGTAA", "TCGTACCTAA", "ACGTTCGTAA"};
    const char* amino[] = {"MKLVAAGHWE", "MKLVSAGHWE", "MRLVAAGHYE", "MKIVAAGNWE", "MKLVAAGHWD"};
    std::vector<TTaxonSpec> specs;
    for (int i = 0; i < taxa; ++i) specs.push_back({i == 0 ? "it's one" : "taxon " + std::to_string(i), nuc ? rows[i] : amino[i]});
    auto data = MakeRefreshedSeqData(specs, nuc);
    File = folder.Write(name, "original bytes\n");
    data->FileName = File;
    SetD_InputSeqData(std::move(data));
    host.FileName = File;
    host.Title = "the data";
    host.Active = true;
  }
  ~ActiveData() { SetD_InputSeqData(nullptr); }
  std::string File;
};

// PATH points at a folder that holds only what a test puts there.
struct ScopedPath {
  explicit ScopedPath(const std::string& folder) {
    if (const char* p = std::getenv("PATH")) FOld = p;
    ::setenv("PATH", folder.c_str(), 1);
  }
  ~ScopedPath() { ::setenv("PATH", FOld.c_str(), 1); }
  std::string FOld;
};

// A stand-in for iqtree2 in Folder: FAKE_IQ=fail prints an IQ-TREE error and exits 2; otherwise
// it writes the report beside its input and exits 0.
inline std::string WriteFakeIQTree(const ScratchFolder& folder) {
  const std::string exe = folder.Write("iqtree2", R"(#!/bin/sh
while [ $# -gt 0 ]; do
  case "$1" in -s) data=$2; shift;; esac
  shift
done
if [ "$FAKE_IQ" = fail ]; then echo "ERROR: Alignment file is broken"; exit 2; fi
echo "IQ-TREE fake"; echo "done" > "$data.iqtree"
)");
  ::chmod(exe.c_str(), 0700);
  return exe;
}

}  // namespace orva::testing
