// Every kind of writer of the program saved through a symbolic link and onto special files: the
// link's final target gets the new content and the link stays a link; a device, a FIFO or a
// folder is refused and left as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "analysis/options/MApplinkOptions.h"
#include "analysis/options/MRememberedSettings.h"
#include "core/MOrvaIniFile.h"
#include "core/spreadsheet/MExcelWrite.h"
#include "data/IExplorerDisplayState.h"
#include "data/MDataSession.h"
#include "data/MSeqExportOptions.h"
#include "tests/core/FakeMainWindowHost.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScopedTempProfile.h"
#include "tests/core/ScratchFolder.h"
#include "tests/data/SeqDataFixture.h"
#include "tree/MTreeList.h"

namespace orva {
namespace {

namespace fs = std::filesystem;

// Answers every options window with OK and every save question with the file set beforehand.
class TSaveAsDialog : public IAppOptionsDialog {
 public:
  void SetCaption(const std::string&) override {}
  void SetHelpContext(int) override {}
  TModalResult ShowModal(TAppOptionsModel&) override { return mrOk; }
  std::string AskSaveFileName(const std::string&, const std::string&) override { return SaveAs; }
  std::string SaveAs;
};

class WriteTargetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSeqDisplayState(&State);
    SessionExplorers().PrepareSeqExplorer(TSeqSessionDisplay{}, false);
    Data = testing::MakeRefreshedSeqData({{"a", "ACGTAC"}, {"b", "ACGTTC"}, {"c", "ACCTAC"}});
    ASSERT_TRUE(Trees.ImportFromNewick("((a:0.1,b:0.2):0.05,c:0.3);", nullptr));
  }
  void TearDown() override { SetSeqDisplayState(nullptr); }

  struct TWriter {
    const char* Kind;
    const char* Extension;  // spreadsheets get the extension of their format
    std::function<bool(const std::string&)> Write;
  };
  // Each writer saves to the named file and tells whether it did (false or an exception when not).
  std::vector<TWriter> Writers() {
    return {
        {"sequence export", "out",
         [this](const std::string& f) {
           TSeqExportOptions o;
           o.SetExportFormat(efFasta);
           std::vector<std::string> lines;
           return Data->ExportData(o, f, lines, nullptr);
         }},
        {"tree export", "out", [this](const std::string& f) { return Trees.ExportToNewickFile(0, f, true, false, 0); }},
        {"spreadsheet", "xlsx",
         [](const std::string& f) {
           TExcelWrite book("Sheet");
           book.Add("cell");
           book.WriteRow(0);
           return book.SaveFile(f, ofXlsx, false);
         }},
        {"session", "out", [this](const std::string& f) { return Data->WriteSessionFile(f); }},
        {"ini file", "out",
         [](const std::string& f) {
           TOrvaIniFile ini(f);
           ini.WriteString("Section", "Key", "value");
           ini.UpdateFile();
           return true;
         }},
        {"analysis settings", "out",
         [](const std::string& f) {
           TRememberedSettings settings;
           return settings.SaveRememberedSettings(f);
         }},
        {"options file", "out",
         [this](const std::string& f) {
           TSaveAsDialog dialog;
           dialog.SaveAs = f;
           TApplinkOptionsManager m(dialog);
           Dialogs.Answers = {mrOk};  // the question whether to overwrite
           return m.SaveOptionsFile(atMuscle, snNucleotide);
         }},
    };
  }

  static bool Saves(const std::function<bool(const std::string&)>& write, const std::string& f) {
    try {
      return write(f);
    } catch (const std::exception&) {
      return false;
    }
  }

  testing::ScopedTempProfile Profile;
  testing::FakeUserDialogs Dialogs;
  testing::FakeMainWindowHost Host;
  TPlainSeqDisplayState State;
  std::unique_ptr<TD_InputSeqData> Data;
  TTreeList Trees;
};

TEST_F(WriteTargetsTest, EveryWriterFollowsLinksAndRefusesSpecialFiles) {
  for (const auto& [kind, extension, write] : Writers()) {
    const fs::path dir = fs::path(Profile.Root) / "w";
    const std::string ext = std::string(".") + extension;
    fs::remove_all(dir);
    fs::create_directories(dir / "real");
    { std::ofstream(dir / "real" / ("t" + ext)) << "old"; }
    fs::create_symlink("real/t" + ext, dir / ("link" + ext));
    ASSERT_TRUE(Saves(write, (dir / ("link" + ext)).string())) << kind;
    EXPECT_TRUE(fs::is_symlink(dir / ("link" + ext))) << kind;
    const std::string written = testing::ScratchFolder::Read((dir / "real" / ("t" + ext)).string());
    EXPECT_TRUE(!written.empty() && written != "old") << kind;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "real"), {}), 1) << kind;

    // Refused: a device behind a link, a FIFO, a folder.
    ASSERT_EQ(::mkfifo((dir / ("fifo" + ext)).c_str(), 0600), 0);
    fs::create_directories(dir / ("folder" + ext));
    fs::create_symlink("/dev/null", dir / ("device" + ext));
    for (const std::string& name : {"device" + ext, "fifo" + ext, "folder" + ext}) {
      const std::size_t shown = Dialogs.Shown.size();
      EXPECT_FALSE(Saves(write, (dir / name).string())) << kind << " onto " << name;
      // Writers that report through a message name the refusal.
      for (std::size_t i = shown; i < Dialogs.Shown.size(); ++i) {
        if (Dialogs.Shown[i].Type != mtError && Dialogs.Shown[i].Type != mtWarning) continue;
        EXPECT_NE(Dialogs.Shown[i].Text.find("is not a regular file"), std::string::npos)
            << kind << ": " << Dialogs.Shown[i].Text;
      }
    }
    EXPECT_TRUE(fs::is_symlink(dir / ("device" + ext))) << kind;
    EXPECT_TRUE(fs::is_character_file("/dev/null")) << kind;
    EXPECT_TRUE(fs::is_fifo(dir / ("fifo" + ext))) << kind;
    EXPECT_TRUE(fs::is_directory(dir / ("folder" + ext)) && fs::is_empty(dir / ("folder" + ext))) << kind;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 5) << kind;  // nothing left behind
  }
}

}  // namespace
}  // namespace orva
