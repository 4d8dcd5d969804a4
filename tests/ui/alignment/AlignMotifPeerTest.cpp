// Find and Find Next through the explorer's actions visit, in row order, exactly the motif hits
// that EMBOSS fuzznuc reports (no mismatch) on each row's residues.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScratchFolder.h"
#include "ui/alignment/MAlignEditMainForm.h"
#include "ui/alignment/MAlignGrid.h"

namespace orva {
namespace {

using THit = std::pair<int, int>;  // row (1-based), residue position (1-based, gaps not counted)

// Compares two searches for one motif: the hits fuzznuc prints for the degapped rows, and the
// cells where the explorer's Find actions stop. ReadRecords supplies the rows to both sides, and
// both reduce their hits to THit pairs, so row numbers and ungapped positions must be counted
// alike. A command that cannot be started gives an empty string here, which later shows up as an
// empty set of peer hits and fails the test.
std::string RunCapture(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

// The file as FASTA records: '#' headers (and carriage-return lines) become '>' records.
std::vector<std::pair<std::string, std::string>> ReadRecords(const std::string& file) {
  std::string text = testing::ReadWholeFile(file);
  // A CRLF pair becomes two line ends, and the empty line between them is skipped below.
  for (char& c : text)
    if (c == '\r') c = '\n';
  std::vector<std::pair<std::string, std::string>> recs;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line[0] == '>' || line[0] == '#') {
      recs.push_back({line.substr(1), ""});
    } else if (!recs.empty()) {
      // Alignment gaps written as '.' are the window's '-'.
      for (char c : line)
        if (!std::isspace(static_cast<unsigned char>(c))) recs.back().second += c == '.' ? '-' : c;
    }
  }
  return recs;
}

// fuzznuc on the rows without their gaps, each named by its row number.
std::set<THit> FuzznucHits(const testing::ScratchFolder& dir, const std::vector<std::pair<std::string, std::string>>& recs,
                           const std::string& motif) {
  std::string fasta;
  for (size_t i = 0; i < recs.size(); ++i) {
    std::string s;
    for (char c : recs[i].second)
      if (c != '-') s += c;
    // The name carries the 1-based row number, which is read back from the report.
    fasta += ">r" + std::to_string(i + 1) + "\n" + s + "\n";
  }
  const std::string in = dir.Write("degapped.fasta", fasta);
  const std::string out = RunCapture("fuzznuc -sequence " + in + " -pattern " + motif +
                                     " -pmismatch 0 -complement N -rformat2 excel -outfile stdout -auto 2>/dev/null");
  std::set<THit> hits;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    // Only lines that begin with a name given above are hits; headings and blank lines are passed
    // over.
    if (line.rfind('r', 0) != 0) continue;
    std::istringstream f(line);
    std::string name;
    int start = 0;
    f >> name >> start;
    // A line starting "r3 17" becomes the hit {3, 17}.
    hits.insert({std::stoi(name.substr(1)), start});
  }
  return hits;
}

// Counts the residues up to and including the 1-based site: in "A-CG" site 3 is the C, which gives
// 2. A site past the end counts the whole row.
int UngappedPosition(const std::string& text, int site) {
  int n = 0;
  for (int p = 0; p < site && p < static_cast<int>(text.size()); ++p)
    if (text[static_cast<size_t>(p)] != '-') ++n;
  return n;
}

// Find with the motif from the first cell, then Find Next until the end message.
std::vector<THit> WindowHits(TAlignEditMainForm* w, testing::FakeUserDialogs& dialogs, const std::string& motif) {
  TAlignGrid& g = w->DnaGrid();
  g.SetMotif("");
  g.SetRow(1);
  g.SetCol(g.FixedCols());
  g.CollapseSelection();
  // Any message shown from here on means that the search has ended, so older ones must go first.
  dialogs.Shown.clear();
  dialogs.InputAnswers = {motif};
  std::vector<THit> hits;
  auto record = [&] {
    const int row = g.Row(), site = g.Selection().Left - g.FixedCols() + 1;
    hits.push_back({row, UngappedPosition(g.Sequence(row - 1)->UntranslatedSeqData, site)});
  };
  w->Action("ActionFind")->trigger();
  // A message straight after Find means there was no first hit, and the list stays empty.
  if (!dialogs.Shown.empty()) return hits;
  record();
  // The bound stops a search that never reports its end; the check after the loop then fails
  // because no message was shown.
  for (int guard = 0; guard < 100000; ++guard) {
    w->Action("ActionFindNext")->trigger();
    if (!dialogs.Shown.empty()) break;
    record();
  }
  EXPECT_EQ(dialogs.Shown.size(), 1u);
  if (!dialogs.Shown.empty()) {
    EXPECT_EQ(dialogs.Shown[0].Text, "The query sequence is not found in the rest of the data.");
  }
  return hits;
}

TEST(AlignMotifPeer, FindNextVisitsTheHitsOfFuzznuc) {
  struct TCase {
    const char* File;
    std::vector<std::string> Motifs;
  };
  // R stands for A or G, Y for C or T and N for any base, so TTGR has to find both TTGA and TTGG.
  const TCase cases[] = {
      {"/usr/share/EMBOSS/test/data/ecoli6s.fasta", {"GATC", "TTGR", "CAGY", "GCNGC"}},
      {"/usr/share/doc/hyphy-common/examples/SimpleConstraints/data/molclock.seq", {"ATGG", "GCCRC", "TGGAAG"}},
  };
  testing::ScratchFolder dir;
  testing::FakeUserDialogs dialogs;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    ASSERT_TRUE(std::filesystem::exists(c.File));
    const auto recs = ReadRecords(c.File);
    ASSERT_GT(recs.size(), 3u);
    // The window opens the rows as FASTA, as written by the test.
    std::string fasta;
    for (const auto& [name, seq] : recs) fasta += ">" + name + "\n" + seq + "\n";
    TAlignEditMainForm* w = OpenFileInAlignmentExplorer(dir.Write("rows.fas", fasta));
    ASSERT_NE(w, nullptr);
    w->show();
    // Hits are matched by row number, so the window must hold one row for each record.
    ASSERT_EQ(w->DnaGrid().NoOfSeqs(), static_cast<int>(recs.size()));
    for (const std::string& motif : c.Motifs) {
      SCOPED_TRACE(motif);
      const std::set<THit> peer = FuzznucHits(dir, recs, motif);
      // Without this, a failed fuzznuc run and a window that finds nothing would agree.
      ASSERT_FALSE(peer.empty());
      const std::vector<THit> got = WindowHits(w, dialogs, motif);
      EXPECT_TRUE(std::is_sorted(got.begin(), got.end())) << "not in row order";
      EXPECT_EQ(std::set<THit>(got.begin(), got.end()), peer);
      // The set comparison hides a hit visited twice; the count does not.
      EXPECT_EQ(got.size(), peer.size());
    }
    w->DnaGrid().SetModified(false);
    w->close();
    // No event loop runs between the cases, so objects queued with deleteLater are destroyed here,
    // before the next file is opened.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace
}  // namespace orva
