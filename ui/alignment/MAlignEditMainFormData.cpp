// What the alignment explorer reads and writes, its two pages and the aligners' commands, in the
// least form that keeps the window's state right; the file loading, session and aligner work
// completes them.
#include <QTabWidget>
#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "core/IUserDialogs.h"
#include "fileio/MAlignmentSessionReader.h"
#include "ui/alignment/MAlignEditMainForm.h"
#include "ui/alignment/MAlignGrid.h"
#include "ui/alignment/TAlignGridView.h"

namespace orva {
namespace {

TAlignmentRunnerFactory& RunnerFactory() {
  static TAlignmentRunnerFactory factory;
  return factory;
}

// Until an aligner is plugged in, a run cannot start.
class TUnavailableRunner : public IAlignmentRunner {
 public:
  bool Start(TAlignGrid&, bool) override { return false; }
  void Cancel() override {}
};

// Nucleotide data when nearly every residue is a base.
bool LooksLikeNucleotides(const TSequenceList& list) {
  size_t bases = 0, all = 0;
  for (int i = 0; i < list.Count(); ++i)
    for (char c : list.Items(i)->UntranslatedSeqData) {
      if (c == '-' || c == '?' ) continue;
      ++all;
      const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (u == 'A' || u == 'C' || u == 'G' || u == 'T' || u == 'U' || u == 'N') ++bases;
    }
  return all == 0 || bases * 10 >= all * 9;
}

}  // namespace

TAlignmentRunnerFactory SetAlignmentRunnerFactory(TAlignmentRunnerFactory factory) {
  TAlignmentRunnerFactory previous = std::move(RunnerFactory());
  RunnerFactory() = std::move(factory);
  return previous;
}

std::unique_ptr<IAlignmentRunner> CreateAlignmentRunner(const std::string& aligner) {
  if (RunnerFactory())
    if (auto r = RunnerFactory()(aligner)) return r;
  return std::make_unique<TUnavailableRunner>();
}

bool TAlignEditMainForm::LoadOrvaFile(const std::string& fileName, bool replace) {
  // The own-format loader comes with the file loading; FASTA text in such a file still reads.
  return ImportSequenceFile(fileName, replace);
}

bool TAlignEditMainForm::ImportSequenceFile(const std::string& fileName, bool replace) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return false;
  TStringList lines;
  std::string line;
  bool first = true, fasta = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (first && !line.empty()) {
      fasta = line[0] == '>';
      first = false;
    }
    lines.push_back(line);
  }
  if (!fasta) return false;
  // Reading is checked against the data type, so the type is settled first.
  TSequenceList probe;
  DnaGrid().SetIsDNA(false);
  DnaGrid().ReadFastaLines(lines, probe, false);
  if (probe.Count() == 0) return false;
  const bool dna = LooksLikeNucleotides(probe);
  if (replace) {
    DnaGrid().Clear();
    ProteinGrid().Clear();
  }
  DnaGrid().SetIsDNA(dna);
  DnaGrid().SetIsProteinCoding(dna);
  if (replace) {
    // A fresh alignment: nothing to undo, the cursor on the first site.
    probe.IsDNA = dna;
    probe.IsProteinCoding = dna;
    DnaGrid().SetSequences(probe);
    DnaGrid().SetModified(false);
    DnaGrid().SetRow(1);
    DnaGrid().SetCol(DnaGrid().FixedCols());
    DnaGrid().CollapseSelection();
  } else {
    DnaGrid().AppendSequenceList(probe);
  }
  DnaGrid().AdjustSize();
  FDnaView->Refresh();
  return DnaGrid().NoOfSeqs() > 0;
}

bool TAlignEditMainForm::RestoreSession(const std::string& fileName) {
  TAlignmentSessionContent content;
  if (!ReadAlignmentSessionContent(fileName, content) || !content.Sequences) return false;
  DnaGrid().Clear();
  DnaGrid().SetIsDNA(content.Sequences->IsDNA);
  DnaGrid().SetIsProteinCoding(content.Sequences->IsProteinCoding);
  DnaGrid().SetCodeTable(content.CodeTableName, content.CodeTable);
  DnaGrid().SetSequences(*content.Sequences);
  DnaGrid().SetModified(false);
  DnaGrid().SetRow(1);
  DnaGrid().SetCol(DnaGrid().FixedCols());
  DnaGrid().CollapseSelection();
  FDnaView->Refresh();
  return true;
}

bool TAlignEditMainForm::SaveSession(const std::string&) {
  // The session writer comes with the session work; until then nothing is saved, so the grid
  // stays modified and every caller keeps the alignment.
  return ReportNotImplemented();
}

void TAlignEditMainForm::DNAMenuItemClick() {
  DnaGrid().SetIsDNA(true);
  RefreshSequenceTabs();
}

void TAlignEditMainForm::ProteinMenuItemClick() {
  DnaGrid().SetIsDNA(false);
  RefreshSequenceTabs();
}

void TAlignEditMainForm::ActionTranslateExecute() {
  // The protein page shows the translation; the page work keeps it in step with edits.
  if (PageControl1->currentIndex() == 1) {
    PageControl1->setCurrentIndex(0);
    return;
  }
  TSequenceList list;
  DnaGrid().GetSequences(list);
  ProteinGrid().Clear();
  ProteinGrid().SetIsDNA(true);
  ProteinGrid().SetIsProteinCoding(true);
  ProteinGrid().SetCodeTable(DnaGrid().CodeTableName(), DnaGrid().CodeTable());
  ProteinGrid().SetSequences(list);
  ProteinGrid().Translate();
  ProteinGrid().SetModified(false);
  PageControl1->setTabVisible(1, true);
  PageControl1->setCurrentIndex(1);
  FProteinView->Refresh();
}

void TAlignEditMainForm::AlignSelection(const std::string& aligner, bool codons) {
  if (FAligning) return;
  if (aligner == "ClustalW") {
    if (!FClustalW) return;
    FAligning = true;
    if (!FClustalW->Start(CurrentGrid(), codons)) {
      FAligning = false;
      MessageDlg("ClustalW alignment is not available.", mtInformation, {mbOK});
    }
    return;
  }
  MessageDlg("MUSCLE alignment is not available.", mtInformation, {mbOK});
}

void TAlignEditMainForm::ClustalWDone(bool) {
  FAligning = false;
  if (QAction* a = Action("ActionClustalAlign")) a->setEnabled(true);
  LimitNameColumnWidth(65);
  Repaint();
  ActionList1Update(true);
}

}  // namespace orva
