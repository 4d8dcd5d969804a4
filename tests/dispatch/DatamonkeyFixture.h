/*
 * Runs the codon-selection upload from start to finish against a local HTTPS server and records
 * what reaches the main window, the browser and the user. SetUp writes a settings file that names
 * the server's address and its CA file, which is how the upload finds and accepts it. A test first
 * calls UseData, since Info and Submit both read Data, then sets the server's reply with Accept
 * and calls Submit. The outcome is read from Host, Windows, Messages and Nexus.
 */
#pragma once
// The codon-selection upload's test bench: a loopback HTTPS server the settings point the upload
// at, the main window's job record, the browser windows opened, the messages shown, and coding
// sequence data to send.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "analysis/options/MAnalysisOptionsFile.h"
#include "core/IBrowserWindows.h"
#include "core/MMenuPreferences.h"
#include "core/MNetworkSettings.h"
#include "core/MPrivateFolder.h"
#include "core/MRuntimeProgress.h"
#include "data/MD_InputSeqData.h"
#include "data/MOtuInfo.h"
#include "dispatch/MDatamonkeyUpload.h"
#include "tests/core/FakeMainWindowHost.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/HttpsLoopback.h"
#include "tests/core/ScopedTempProfile.h"
#include "tests/core/ScratchFolder.h"
#include "tests/data/SeqDataFixture.h"

namespace orva::testing {

class JobHost : public FakeMainWindowHost {
 public:
  void SetLastWebJob(const std::string& url, const std::string& path) override {
    Url = url;
    Path = path;
  }
  // Keeps only the latest call, as "badge:image". An empty Badge means no image was set.
  void SetJobBadgeImage(int badge, int image) override { Badge = std::to_string(badge) + ":" + std::to_string(image); }
  std::string Url, Path, Badge;
};

// Plays both the window factory and the window. Every request returns this same object, so Modes
// has one entry per window asked for, while the addresses loaded in all of them share one list.
// The previous factory is put back on destruction.
class Browsers : public IBrowserWindows, public IBrowserWindow {
 public:
  Browsers() { FPrevious = SetBrowserWindows(this); }
  ~Browsers() override { SetBrowserWindows(FPrevious); }
  IBrowserWindow* CreateNewChromiumBrowser(TBrowserMode mode, bool) override {
    Modes.push_back(mode);
    return this;
  }
  void ShowHelpPage(const std::string&) override {}
  void ShowHelpContext(int) override {}
  void LoadHtmlString(const std::string&) override {}
  void LoadUrl(const std::string& url) override { Loaded.push_back(url); }
  void SetMatrixExport(std::unique_ptr<IResultExport>) override {}
  void ShowWindow() override { ++Shown; }
  void OpenDatabankQuery(bool) override {}
  void BlastSequence(const std::string&, bool) override {}
  std::vector<TBrowserMode> Modes;
  std::vector<std::string> Loaded;
  int Shown = 0;

 private:
  IBrowserWindows* FPrevious = nullptr;
};

class DatamonkeySubmit : public ::testing::Test {
 protected:
  void SetUp() override { WriteSettings(Server.Url() + "/"); }
  void WriteSettings(const std::string& url) {
    const std::string settings = GetPrivateFile(kSettingsIniName, false);
    // An ofstream does not create folders, so the parent must exist first. Opening the file also
    // empties it, so a test may call this again to point the upload elsewhere.
    std::filesystem::create_directories(std::filesystem::path(settings).parent_path());
    std::ofstream(settings) << "[deployment]\n"
                            << kDatamonkeyBaseUrlIdent << "=" << url << "\n"
                            << kCaBundleFileIdent << "=" << SharedTestCertificates().CaFile << "\n";
  }

  void UseData(const std::vector<std::string>& rows, const std::string& code = "Standard") {
    std::vector<TTaxonSpec> taxa;
    // Taxa are named t1, t2 and so on in row order.
    for (size_t i = 0; i < rows.size(); ++i) taxa.push_back({"t" + std::to_string(i + 1), rows[i], ""});
    UseData(taxa, code);
  }
  // One coding gene over every site, translated by Code.
  void UseData(const std::vector<TTaxonSpec>& taxa, const std::string& code = "Standard") {
    // The gene's last site is inclusive and taken from the first taxon: 12 residues give sites 0
    // to 11. An empty taxon list throws in at().
    Data = MakeSeqData(taxa, true, {{"gene", 0, static_cast<int>(taxa.at(0).Residues.size()) - 1, true}});
    Data->SetCodeTable(CodeTableByName(code));
    Data->CodeTableName = code;
  }

  // A run state as the preferences leave it: all taxa used, complete deletion, the code named.
  std::unique_ptr<TAnalysisInfo> Info(const std::string& code = "Standard", int skipTaxa = 0) {
    auto info = std::make_unique<TAnalysisInfo>();
    std::vector<TOtuInfo*> used;
    // skipTaxa leaves out taxa from the front: with four taxa and a value of 1, t2 to t4 are used.
    for (int i = skipTaxa; i < Data->OtuInfos->NoOfOtus(); ++i) used.push_back(Data->OtuInfos->Otu(i));
    info->SetMyUsedOtuInfos(used, ActiveOtuInfoAccess(), false);
    info->SubsetOptions = dsoUseCodon | dsoCompleteDeletion;
    info->MyDistPack = std::make_unique<TDistPack>();
    info->MyDistPack->GeneticCode = code;
    return info;
  }

  bool Submit(std::unique_ptr<TAnalysisInfo> info) {
    // The run state and progress object are handed over for good, while the sequence data stays
    // with the fixture and can be inspected afterwards.
    return SubmitCodonSelectionToDatamonkey(std::move(info), std::make_unique<TRuntimeProgress>(), Data.get());
  }

  void Accept(const std::string& body = R"({"upload_redirect_path":"/slac/abc123"})", int status = 200) {
    Server.Answer("/slac", nlohmann::json::array({{{"status", status}, {"body", body}}}));
  }

  std::vector<std::string> Messages() const {
    std::vector<std::string> m;
    for (const TMessageRequest& r : Dialogs.Shown) m.push_back(r.Text);
    return m;
  }
  std::vector<std::string> Nexus() const {
    std::vector<std::string> files;
    // Looks only at the top level of the run's temp folder, and in no fixed order.
    for (const auto& e : std::filesystem::directory_iterator(GetRunTempDir()))
      if (e.path().extension() == ".nex") files.push_back(e.path().filename().string());
    return files;
  }

  // The order of these members matters: the server is given the path of Work, so Work has to be
  // built before it and destroyed after it.
  ScopedTempProfile Profile;
  ScratchFolder Work;
  HttpsLoopbackServer Server{SharedTestCertificates(), Work.Path().string()};
  FakeUserDialogs Dialogs;
  JobHost Host;
  Browsers Windows;
  std::unique_ptr<TD_InputSeqData> Data;
};

}  // namespace orva::testing
