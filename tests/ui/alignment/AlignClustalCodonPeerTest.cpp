// ClustalW from the explorer against independent results. By codons, on HyPhy's molclock.seq (9
// coding sequences of 2,403 to 2,430 bases, their gaps removed): EMBOSS tranalign applied to
// ClustalW's alignment of the translations with the same settings; every codon stays whole and
// the gaps are the proteins'. A block selected inside ClustalW's own nuc.data: the rows the
// runner's clustalw verb gives for the same cut with the same options, put in the block's place.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "analysis/options/MAnalysisOptionsFile.h"
#include "core/IMainThread.h"
#include "dispatch/MCodonAlign.h"
#include "engines/alignment/MClustalW.h"
#include "tests/core/FakeHtmlOptionsDialog.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScratchFolder.h"
#include "ui/alignment/MAlignEditMainForm.h"
#include "ui/alignment/MAlignGrid.h"
#include "ui/alignment/MAlignSession.h"
#include "ui/core/MQtMainThread.h"

namespace orva {
namespace {

constexpr const char* kMolclock = "/usr/share/doc/hyphy-common/examples/SimpleConstraints/data/molclock.seq";

// '#' records with lines ending in a bare CR, or '>' records; gaps dropped when asked.
std::vector<std::pair<std::string, std::string>> ReadRecords(const std::string& file, bool dropGaps) {
  std::string text = testing::ReadWholeFile(file);
  for (char& c : text)
    if (c == '\r') c = '\n';
  std::vector<std::pair<std::string, std::string>> recs;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    if (line[0] == '>' || line[0] == '#') recs.push_back({line.substr(1), ""});
    else if (!recs.empty())
      for (char c : line)
        if (!std::isspace(static_cast<unsigned char>(c)) && !(dropGaps && c == '-'))
          recs.back().second += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return recs;
}

TEST(AlignClustalCodonPeer, MolclockCodonsEqualTranalignOfTheProteinAlignment) {
  ASSERT_EQ(std::system("command -v tranalign >/dev/null 2>&1"), 0) << "EMBOSS is installed by scripts/install-deps.sh";
  testing::ScratchFolder scratch;
  testing::FakeUserDialogs dialogs;
  testing::FakeHtmlOptionsDialog pages;
  TQtMainThread mainThread;
  const auto rows = ReadRecords(kMolclock, true);
  ASSERT_EQ(rows.size(), 9u);
  std::string fasta;
  for (const auto& [name, seq] : rows) fasta += ">" + name + "\n" + seq + "\n";
  const std::string nucFile = scratch.Write("molclock.fas", fasta);

  TAlignmentDataTypeDlg::SetScriptedAnswer(mrYes);
  TAlignEditMainForm* w = GetAlignmentExplorer(true);
  ASSERT_EQ(OpenFileInAlignmentExplorer(nucFile), w);
  w->DnaGrid().SelectAll();
  w->Action("ActionClustalAlignCodons")->trigger();
  ASSERT_EQ(pages.Pages.size(), 1u);
  ASSERT_TRUE(pages.Submit({"10.00", "0.10", "10.00", "0.20", "Gonnet", "ON", "ON", "4", "OFF", "Standard", "OFF", "30",
                            "false", "false"}));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(240);
  while (w->Aligning() && std::chrono::steady_clock::now() < until) {
    QApplication::processEvents();
    RunMainThreadQueue();
  }
  ASSERT_FALSE(w->Aligning());
  EXPECT_TRUE(dialogs.Shown.empty()) << (dialogs.Shown.empty() ? "" : dialogs.Shown[0].Text);

  // The same settings on the translations, then tranalign carries the gaps to the codons.
  TStringList bases, names;
  for (const auto& [name, seq] : rows) {
    names.push_back(name);
    bases.push_back(seq);
  }
  TClustalW alone;
  alone.SetShowProgress(false);
  ApplyClustalWSessionSettings(ClustalWSessionSettingsOf(w->ClustalWSettings()), alone);
  alone.ResetGaps = true;
  alone.IsDNA = false;
  alone.SetSequences(TranslateForCodonAlignment(bases, CodeTableByName("Standard")));
  alone.SetSeqNames(names);
  ASSERT_TRUE(alone.AlignOnThisThread());
  std::string protein;
  for (size_t i = 0; i < names.size(); ++i) protein += ">" + names[i] + "\n" + alone.Sequences[i] + "\n";
  const std::string protFile = scratch.Write("protein.fas", protein), outFile = scratch.Path().string() + "/codons.fas";
  ASSERT_EQ(std::system(("tranalign -asequence " + nucFile + " -bsequence " + protFile + " -outseq " + outFile +
                         " -osformat fasta -auto >/dev/null 2>&1")
                            .c_str()),
            0);
  const auto expected = ReadRecords(outFile, false);
  ASSERT_EQ(expected.size(), 9u);
  for (size_t i = 0; i < 9; ++i) {
    const std::string row = w->DnaGrid().Sequence(static_cast<int>(i))->SeqData();
    EXPECT_EQ(row, expected[i].second) << names[i];
    std::string residues;
    for (char c : row)
      if (c != '-') residues += c;
    EXPECT_EQ(residues, bases[i]) << names[i];
  }
  w->DnaGrid().SetModified(false);
  w->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  TAlignmentDataTypeDlg::SetScriptedAnswer(mrNone);
}

// A block inside the rows (sequences 1-4, sites 11-110) aligned from the explorer with changed DNA
// options equals `orva_run clustalw` on the same cut with the same options; the bases before and
// after the block and the rows outside it stay, and one Undo gives the block back.
TEST(AlignClustalBlockPeer, SelectedBlockEqualsTheRunnersRows) {
  const char* orvaRun = std::getenv("ORVA_RUN");
  ASSERT_TRUE(orvaRun) << "ORVA_RUN names the runner";
  const std::string runner = std::filesystem::absolute(orvaRun).string();
  testing::ScratchFolder scratch;
  testing::FakeUserDialogs dialogs;
  testing::FakeHtmlOptionsDialog pages;
  TQtMainThread mainThread;
  auto rows = ReadRecords("/usr/share/doc/clustalw/examples/tests.clustalw/nuc.data", true);
  ASSERT_EQ(rows.size(), 6u);
  std::string fasta, cut;
  for (size_t i = 0; i < rows.size(); ++i) {
    rows[i].first = "seq" + std::to_string(i + 1);  // the file's lines also carry lengths
    fasta += ">" + rows[i].first + "\n" + rows[i].second + "\n";
    if (i < 4) cut += ">" + rows[i].first + "\n" + rows[i].second.substr(10, 100) + "\n";
  }
  TAlignmentDataTypeDlg::SetScriptedAnswer(mrYes);
  TAlignEditMainForm* w = GetAlignmentExplorer(true);
  ASSERT_EQ(OpenFileInAlignmentExplorer(scratch.Write("nuc.fas", fasta)), w);
  TAlignGrid& grid = w->DnaGrid();
  grid.SetDataSelection(11, 0, 3, 110);  // sites 1-based, sequences 0-based
  w->Action("ActionClustalAlign")->trigger();
  ASSERT_EQ(pages.Pages.size(), 1u);
  ASSERT_TRUE(pages.Submit({"12.00", "5.00", "11.00", "0.20", "ClustalW (1,6)", "0.30", "OFF", "35", "false", "false"}));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (w->Aligning() && std::chrono::steady_clock::now() < until) {
    QApplication::processEvents();
    RunMainThreadQueue();
  }
  ASSERT_FALSE(w->Aligning());
  EXPECT_TRUE(dialogs.Shown.empty()) << (dialogs.Shown.empty() ? "" : dialogs.Shown[0].Text);

  const std::string cutFile = scratch.Write("cut.fas", cut), outFile = scratch.Path().string() + "/runner.fas";
  ASSERT_EQ(std::system(("'" + runner + "' clustalw " + cutFile +
                         " DataType=DNA DNAPWGapOpeningPenalty=12 DNAPWGapExtensionPenalty=5 DNAMAGapOpeningPenalty=11"
                         " DNAMAGapExtensionPenalty=0.2 DNAWeightMatrix=ClustalW TransitionWeightNEdit=0.3"
                         " UseNegativeMatrix=OFF DelayDivergentCutoff=35 > " + outFile)
                            .c_str()),
            0);
  const auto expected = ReadRecords(outFile, false);
  ASSERT_EQ(expected.size(), 4u);
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string& before = rows[i].second;
    const std::string row = grid.Sequence(static_cast<int>(i))->SeqData();
    if (i < 4) EXPECT_EQ(row, before.substr(0, 10) + expected[i].second + before.substr(110)) << rows[i].first;
    else EXPECT_EQ(row, before) << rows[i].first;
  }
  grid.Undo();
  for (size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(grid.Sequence(static_cast<int>(i))->SeqData(), rows[i].second) << rows[i].first;
  grid.SetModified(false);
  w->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  TAlignmentDataTypeDlg::SetScriptedAnswer(mrNone);
}

}  // namespace
}  // namespace orva
