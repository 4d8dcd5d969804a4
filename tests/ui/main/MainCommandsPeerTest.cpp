// The main window's composition and codon-usage reports and its concatenation, run through the
// window's actions on data opened as the program opens them, compared with the runner's reports
// (which are checked against Biopython elsewhere); the workbook is read back with openpyxl.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QProcess>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <cmath>
#include <map>
#include <regex>
#include <sstream>

#include "core/IResultWindows.h"
#include "core/IUserDialogs.h"
#include "core/MCodeTables.h"
#include "core/MRuntimeProgress.h"
#include "core/OrvaConsts.h"
#include "data/IExplorerDisplayState.h"
#include "data/MD_InputDistData.h"
#include "data/MD_InputSeqData.h"
#include "dispatch/MVS_SeqDataExplorer.h"
#include "fileio/ProcessInputData.h"
#include "tests/core/FakeFileDialogs.h"
#include "tests/core/FakeResultWindows.h"
#include "tests/core/ScopedTempProfile.h"
#include "tests/core/ScratchFolder.h"
#include "ui/core/MQtMainThread.h"
#include "ui/main/TOrvaForm.h"

namespace orva::testing::commandpeers {
namespace {

namespace fs = std::filesystem;

const std::string kFixtures = std::string(ORVA_TEST_DATA_DIR) + "/";

std::string RunnerReport(const QStringList& args) {
  QProcess p;
  p.start(ORVA_RUN_PATH, args);
  EXPECT_TRUE(p.waitForFinished(120000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  return p.readAllStandardOutput().toStdString();
}

std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The numbers of a text in their order, as written.
std::vector<std::string> Numbers(const std::string& text) {
  static const std::regex number(R"(-?\d+(\.\d+)?)");
  std::vector<std::string> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), number); it != std::sregex_iterator(); ++it)
    out.push_back(it->str());
  return out;
}
std::vector<double> Values(const std::vector<std::string>& numbers) {
  std::vector<double> v;
  for (const std::string& n : numbers) v.push_back(std::stod(n));
  std::sort(v.begin(), v.end());
  return v;
}

// Each codon cell of a codon-usage table ("UUU(F)") with the two numbers that follow it.
std::map<std::string, std::pair<std::string, std::string>> CodonCells(const std::string& text) {
  static const std::regex cell(R"re(([ACGU]{3}\([A-Z*]\))[^0-9]*?(\d+(?:\.\d+)?)[^0-9]*?(\d+(?:\.\d+)?))re");
  std::map<std::string, std::pair<std::string, std::string>> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), cell); it != std::sregex_iterator(); ++it)
    out[(*it)[1]] = {(*it)[2], (*it)[3]};
  return out;
}

// A workbook's cells, row by row and tab-separated, read with openpyxl.
std::string WorkbookText(const std::string& book) {
  QProcess py;
  py.start("/usr/bin/python3",
           {"-c",
            "import sys, openpyxl\n"
            "wb = openpyxl.load_workbook(sys.argv[1])\n"
            "for ws in wb.worksheets:\n"
            "  for row in ws.iter_rows(values_only=True):\n"
            "    print('\\t'.join('' if v is None else str(v) for v in row))\n",
            QString::fromStdString(book)});
  EXPECT_TRUE(py.waitForFinished(60000));
  EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
  return py.readAllStandardOutput().toStdString();
}

// Answers the readers' questions as the runner's flags do, and records every other message.
class AnsweringDialogs : public IUserDialogs {
 public:
  AnsweringDialogs() { FPrevious = SetUserDialogs(this); }
  ~AnsweringDialogs() override { SetUserDialogs(FPrevious); }
  TModalResult ShowMessageDialog(const TMessageRequest& r) override {
    if (r.Text == "Protein-coding nucleotide sequence data?") return Coding ? mrYes : mrNo;
    if (r.Text == "Is this file interleaved?") return mrNo;
    if (r.Caption != "Use the active file?") Shown.push_back(r.Text);
    return std::find(r.Buttons.begin(), r.Buttons.end(), mbYes) != r.Buttons.end() ? mrYes : r.DefaultResult;
  }
  TModalResult ShowMessageDialogWithCheckBox(const TMessageRequest& r, const std::string&, bool&) override {
    return ShowMessageDialog(r);
  }
  int ShowButtonQuestion(const TButtonQuestion& q) override { return q.DefaultCode; }
  bool InputQuery(const std::string&, const std::string&, std::string&) override { return false; }
  bool Coding = false;
  std::vector<std::string> Shown;

 private:
  IUserDialogs* FPrevious = nullptr;
};

class CommandPeers : public ::testing::Test {
 protected:
  void SetUp() override {
    IsPrototyper = false;
    form = std::make_unique<TOrvaForm>();
    form->ConnectCommands();
    windows.GeneticCodeAnswers.push_back(std::make_pair(GetCodeTableName(0), GetCodeTable(0)));
  }
  void TearDown() override {
    form.reset();
    SetD_InputSeqData(nullptr);
    SetD_InputDistData(nullptr);
  }
  // Opens File as the program does and makes it the window's active data.
  void Open(const std::string& file, bool coding) {
    dialogs.Coding = coding;
    SetD_InputSeqData(nullptr);
    ASSERT_TRUE(DoOpenDataFile(file, false, false)) << file;
    ASSERT_NE(D_InputSeqData(), nullptr);
    form->Router().SetDataType(D_InputSeqData()->IsAmino ? snProtein : snNucleotide);
    form->Router().SetDataFileName(file);
  }
  // Runs a report action with the output dialog answered Type and FileName; returns the file.
  std::string Report(const char* action, int type, const std::string& fileName) {
    form->AskCompositionOutput = [&, type, fileName](std::string& name, bool hideSites, int defaultType, int& sites) {
      lastHideSites = hideSites;
      EXPECT_EQ(defaultType, 8);
      proposed = name;
      name = fileName;
      sites = 0;
      return type;
    };
    dialogs.Shown.clear();
    QAction* a = form->Action(action);
    a->setEnabled(true);
    a->trigger();
    return fileName;
  }

  // Woodmouse with its one gene declared protein-coding.
  void WriteCodingCopy() {
    std::string text = ReadFile(kFixtures + "examples/woodmouse.orv");
    const size_t first = text.find("\n#No305");
    ASSERT_NE(first, std::string::npos);
    text.insert(first + 1, "!Gene=cytb Property=Coding CodonStart=1;\n");
    std::ofstream(folder.File("woodmouse_coding.orv"), std::ios::binary) << text;
  }

  // As in the program: the worker threads hand their progress and completion to this thread.
  TQtMainThread mainThread;
  ScopedTempProfile profile;
  ScratchFolder folder;
  AnsweringDialogs dialogs;
  FakeResultWindows windows;
  FakeFileDialogs files;
  std::unique_ptr<TOrvaForm> form;
  bool lastHideSites = false;
  std::string proposed;
};

TEST_F(CommandPeers, CompositionsHoldTheRunnersNumbersAsTextCsvAndWorkbook) {
  struct Case {
    const char* file;
    bool coding;
    const char* action;
    const char* kind;
    const char* suffix;
  };
  const Case cases[] = {
      {"examples/woodmouse.orv", false, "NucleotideCompAction", "nuc", "_nucleotide-composition"},
      {"woodmouse_coding.orv", false, "CodonUsageAction", "codons", "_codon-usage"},
      {"ownformat/prot_continuous.orv", false, "AminoAcidCompAction", "aa", "_amino-acid-composition"},
  };
  WriteCodingCopy();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    const std::string file = std::string(c.file).find('/') == std::string::npos ? folder.File(c.file) : kFixtures + c.file;
    QStringList args{"seqstats", QString::fromStdString(file), c.kind};
    if (c.coding) args << "--coding";
    const std::string expected = RunnerReport(args);
    ASSERT_FALSE(expected.empty());
    Open(file, c.coding);

    // Text saved: the runner's report line for line.
    const std::string text = Report(c.action, 3, folder.File(std::string(c.kind) + ".txt"));
    EXPECT_TRUE(dialogs.Shown.empty()) << dialogs.Shown[0];
    EXPECT_EQ(proposed, fs::path(file).stem().string() + c.suffix);
    EXPECT_TRUE(lastHideSites);  // no highlight: no site choice
    EXPECT_EQ(ReadFile(text), expected);

    // The codon report's CSV and workbook lay the table out otherwise: each codon's count and
    // relative synonymous usage are compared with the text's, within half a unit of its last digit.
    if (std::string(c.kind) == "codons") {
      const std::string csv = Report(c.action, 5, folder.File("codons.csv"));
      const std::string book = Report(c.action, 9, folder.File("codons.xlsx"));
      for (const std::string& table : {ReadFile(csv), WorkbookText(book)}) {
        const auto want = CodonCells(expected), got = CodonCells(table);
        ASSERT_EQ(want.size(), 64u);
        ASSERT_EQ(got.size(), 64u) << table.substr(0, 400);
        for (const auto& [codon, printed] : want)
          for (int k = 0; k < 2; ++k) {
            const std::string& p = k == 0 ? printed.first : printed.second;
            const size_t dot = p.find('.');
            const int decimals = dot == std::string::npos ? 0 : static_cast<int>(p.size() - dot - 1);
            const std::string& g = k == 0 ? got.at(codon).first : got.at(codon).second;
            EXPECT_NEAR(std::stod(g), std::stod(p), 0.5 * std::pow(10.0, -decimals) + 1e-9) << codon << " " << k;
          }
      }
      continue;
    }
    // CSV saved: the same numbers.
    const std::string csv = Report(c.action, 5, folder.File(std::string(c.kind) + ".csv"));
    ASSERT_TRUE(fs::exists(csv));
    EXPECT_EQ(Values(Numbers(ReadFile(csv))), Values(Numbers(expected)));

    // Workbook saved, read back with openpyxl.
    const std::string book = Report(c.action, 9, folder.File(std::string(c.kind) + ".xlsx"));
    ASSERT_TRUE(fs::exists(book));
    const std::vector<double> cells = Values(Numbers(WorkbookText(book)));
    const std::vector<double> want = Values(Numbers(expected));
    // The report prints rounded numbers, the workbook keeps them whole: within half a unit of
    // the last printed digit (rounding keeps the order, so the sorted lists pair up).
    std::vector<std::string> printed = Numbers(expected);
    std::sort(printed.begin(), printed.end(),
              [](const std::string& a, const std::string& b) { return std::stod(a) < std::stod(b); });
    ASSERT_EQ(cells.size(), printed.size());
    for (size_t i = 0; i < printed.size(); ++i) {
      const size_t dot = printed[i].find('.');
      const int decimals = dot == std::string::npos ? 0 : static_cast<int>(printed[i].size() - dot - 1);
      EXPECT_NEAR(cells[i], want[i], 0.5 * std::pow(10.0, -decimals) + 1e-9) << printed[i];
    }
  }
}

TEST_F(CommandPeers, CompositionRefusalsFollowTheDataAndTheExplorersView) {
  const std::string protein = kFixtures + "ownformat/prot_continuous.orv";
  Open(protein, false);
  for (const char* a : {"NucleotideCompAction", "CodonUsageAction"}) {
    Report(a, 3, folder.File("refused.txt"));
    ASSERT_EQ(dialogs.Shown.size(), 1u) << a;
  }
  EXPECT_FALSE(fs::exists(folder.File("refused.txt")));
  WriteCodingCopy();
  Open(folder.File("woodmouse_coding.orv"), false);
  TVS_SeqDataExplorer state;
  ISeqDisplayState* previous = SetSeqDisplayState(&state);
  Report("AminoAcidCompAction", 3, folder.File("aa.txt"));
  EXPECT_EQ(dialogs.Shown, std::vector<std::string>{"You need to translate your sequences first. Do this by opening "
                                                    "the data explorer and clicking the translate button."});
  state.Translated = true;
  Report("NucleotideCompAction", 3, folder.File("nuc.txt"));
  EXPECT_EQ(dialogs.Shown, std::vector<std::string>{
                               "The data is currently translated. Please Go to Data Explorer and Untranslate it first."});
  Report("CodonUsageAction", 3, folder.File("codons.txt"));
  EXPECT_EQ(dialogs.Shown, std::vector<std::string>{
                               "The data explorer currently contains translated amino acid sequences.  Please "
                               "Untranslate."});
  EXPECT_FALSE(fs::exists(folder.File("nuc.txt")));
  // A highlight in the explorer offers the site choice.
  state.Translated = false;
  state.HighlightAttribute = 1;
  Report("NucleotideCompAction", 3, folder.File("nuc.txt"));
  EXPECT_FALSE(lastHideSites);
  SetSeqDisplayState(previous);
}

TEST_F(CommandPeers, ConcatenationOfThreeAlignmentsIsTheRunners) {
  const fs::path dir = folder.File("three");
  fs::create_directories(dir);
  std::ofstream(dir / "a.fas") << ">t1\nACGTACGT\n>t2\nACGTTCGT\n>t3\nACGAACGT\n";
  std::ofstream(dir / "b.fas") << ">t1\nGGCC\n>t2\nGGCA\n>t3\nGGTC\n";
  std::ofstream(dir / "c.fas") << ">t1\nTTAAC\n>t2\nTTAAG\n>t3\nTAAAC\n";
  const std::string expected = RunnerReport({"concat", QString::fromStdString(dir.string()), "dna"});
  windows.InputDataOptionsAnswers.push_back(TInputDataOptionsChoice{0, "?", ".", "-"});
  files.Answers.push_back(dir.string());
  form->Action("ConcatenateFilesAction")->trigger();
  for (int i = 0; i < 400 && D_InputSeqData() == nullptr; ++i) QTest::qWait(25);
  ASSERT_NE(D_InputSeqData(), nullptr);
  const TD_InputSeqData& d = *D_InputSeqData();
  std::string got;
  for (int i = 0; i < d.NoOfTaxa; ++i) got += ">" + d.GetTaxaName(i) + "\n" + d.GetSequence(i) + "\n";
  EXPECT_EQ(got, expected);
  EXPECT_TRUE(dialogs.Shown.empty());
  // A second start with the options page cancelled changes nothing and says so once.
  SetD_InputSeqData(nullptr);
  files.Answers.push_back(dir.string());
  form->Action("ConcatenateFilesAction")->trigger();
  QTest::qWait(50);
  EXPECT_EQ(D_InputSeqData(), nullptr);
  EXPECT_EQ(dialogs.Shown, std::vector<std::string>{"Alignment concatenation cancelled"});
}

TEST_F(CommandPeers, ConcatenationStoppedOrFailingSaysSoInItsOwnWords) {
  const auto run = [&](const fs::path& dir, bool stop) {
    dialogs.Shown.clear();
    SetD_InputSeqData(nullptr);
    windows.InputDataOptionsAnswers.push_back(TInputDataOptionsChoice{0, "?", ".", "-"});
    files.Answers.push_back(dir.string());
    form->Action("ConcatenateFilesAction")->trigger();
    // The run waits at its first file for this thread, which asks it to stop now.
    if (stop && form->ConcatProgressWindow()) form->ConcatProgressWindow()->SetStopExecution(true);
    for (int i = 0; i < 400 && dialogs.Shown.empty(); ++i) QTest::qWait(25);
    EXPECT_EQ(D_InputSeqData(), nullptr);
    EXPECT_EQ(form->ConcatProgressWindow(), nullptr);
  };
  const fs::path good = folder.File("good");
  fs::create_directories(good);
  std::ofstream(good / "a.fas") << ">t1\nACGT\n>t2\nACGA\n";
  std::ofstream(good / "b.fas") << ">t1\nGG\n>t2\nGA\n";
  run(good, true);
  EXPECT_EQ(dialogs.Shown, std::vector<std::string>{"Alignment concatenation cancelled"});

  // A failure whose text names a file of 120 two-byte letters: 200 characters of it (a cut by
  // bytes would give fewer and split a letter, the name starting at an odd byte).
  const fs::path bad = folder.File("bad");
  fs::create_directories(bad);
  std::string name = "x";
  for (int i = 0; i < 120; ++i) name += "\u00FC";
  std::ofstream(bad / "a.fas") << ">t1\nACGT\n>t2\nACGA\n";
  std::ofstream(bad / (name + ".fas")) << ">t1\nACG\n>t2\nACGT\n";
  run(bad, false);
  ASSERT_EQ(dialogs.Shown.size(), 1u);
  const std::string prefix = "Concatenation of alignment files failed: ";
  ASSERT_EQ(dialogs.Shown[0].rfind(prefix, 0), 0u) << dialogs.Shown[0];
  const QString cut = QString::fromStdString(dialogs.Shown[0].substr(prefix.size()));
  EXPECT_EQ(cut.size(), 200);
  EXPECT_FALSE(cut.contains(QChar::ReplacementCharacter));
  EXPECT_TRUE(cut.contains(QString::fromStdString(name)));
}

}  // namespace
}  // namespace orva::testing::commandpeers
