// The text editor's costs, offscreen, against their goals: a 100 MB FASTA file opened at line
// 900,000 up to its first paint (with the memory it took), a listing of 1,000,000 lines, a Find of
// the last line's text, and the reverse complement of a 10 MB selection beside EMBOSS revseq on the
// same text in the same run. (The genes/domains dialog is timed in bench_drawgrid.)
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "dispatch/MSequenceUtils.h"
#include "ui/explorers/MEditorForm.h"
#include "ui/explorers/MInnerForm.h"
#include "ui/explorers/TCodeEditor.h"

// Times editor forms in one process, in three blocks that run in order and share the temporary
// folder removed at the end. The input text is built before the clock starts; the first two blocks
// then open a form, force a paint and read wall and processor time, while the third times an edit
// of a selection and an external program on equal text. Each block deletes its form before the
// next begins. Goals are only printed: a missed one leaves the exit code at 0.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

double Seconds(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e9; }

// The process's processor time, which a loaded machine stretches less than the wall clock.
double CpuSeconds() {
  timespec t{};
  // This clock sums the time of all threads, so the result can exceed the wall time when work runs
  // in parallel.
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void Report(const char* what, double seconds, double goal) {
  std::printf("%-52s %9.3f s   goal %6.3f s   %s\n", what, seconds, goal, seconds <= goal ? "met" : "NOT MET");
}

// Reads the status file word by word until the VmRSS key, whose next word is the size in kB.
// Without that key the result is 0.
long ResidentKiB() {
  std::ifstream in("/proc/self/status");
  std::string key;
  long value = 0;
  while (in >> key)
    if (key == "VmRSS:") {
      in >> value;
      return value;
    }
  return 0;
}

// The size must be at least 1 and no more than the letters in the alphabet, as pick draws indexes
// 0 to size - 1. The fixed seed repeats the same text on every run.
std::string RandomBases(size_t n, unsigned seed, const char* alphabet, int size) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> pick(0, size - 1);
  std::string s(n, 'A');
  for (char& c : s) c = alphabet[pick(rng)];
  return s;
}

void WriteFasta(const std::string& path, size_t bytes) {
  std::ofstream out(path, std::ios::binary);
  const std::string bases = RandomBases(1 << 20, 5, "ACGT", 4);
  size_t written = 0, k = 0;
  int seq = 0;
  while (written < bytes) {
    // k counts base lines only, so a header comes before the first and then after every 2,000
    // lines, or 120,000 bases.
    if (k % 2000 == 0) {
      const std::string header = ">sequence_" + std::to_string(++seq) + "\n";
      out << header;
      written += header.size();
    }
    // Slides a 60-base window over the 1 MiB block instead of drawing new bases. The block has
    // 1,048,576 letters, so the start is at most 1,048,514 and the window ends within it.
    out.write(bases.data() + (k * 60) % (bases.size() - 61), 60);
    out << '\n';
    written += 61;
    ++k;
  }
}

void PaintOnce(QWidget* w) {
  // repaint draws a visible widget at once rather than queueing the paint; the events still
  // pending are then handled within the timed span.
  w->repaint();
  QApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
  // Must precede the QApplication, which picks its platform plugin when constructed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "orva_bench_texteditor";
  std::filesystem::create_directories(folder);
  const std::string fasta = (folder / "big.fas").string();
  WriteFasta(fasta, 100u << 20);
  const double fileMiB = static_cast<double>(std::filesystem::file_size(fasta)) / (1 << 20);

  using namespace orva;
  {
    const long before = ResidentKiB();
    QElapsedTimer t;
    const double cpu = CpuSeconds();
    t.start();
    TEditorForm* form = OpenFileInEditorAt(fasta, 900000, 1);
    PaintOnce(form);
    const double open = Seconds(t), openCpu = CpuSeconds() - cpu;
    const double usedMiB = static_cast<double>(ResidentKiB() - before) / 1024;
    Report("open 100 MB FASTA at line 900,000 to first paint", open, 3.0);
    std::printf("%-52s %9.3f s\n", "  of processor time", openCpu);
    std::printf("%-52s %9.1f MiB  (%.2f x the file, goal < 4)\n", "  memory taken", usedMiB, usedMiB / fileMiB);

    TInnerForm* page = form->ActivePage();
    const TTextBuffer& text = page->SynMemo1->Buffer();
    const QString last = QString::fromStdString(std::string(text.Line(text.LineCount() - 2))).right(30);
    // The options outlive this call and are read by the search, so they are reset before the term
    // is set.
    EditorSearchOptions() = TEditorSearchOptions();
    EditorSearchOptions().SearchText = last.toStdString();
    EditorSearchOptions().SearchCaseSensitive = true;
    form->FindFromCaret = false;
    t.start();
    const bool found = form->SearchStep(false);
    Report(found ? "find a text of the last line" : "find a text of the last line (NOT FOUND)", Seconds(t), 1.0);
    page->SetModified(false);
    delete form;
  }
  {
    QStringList lines;
    lines.reserve(1000000);
    for (int i = 0; i < 1000000; ++i) lines << QStringLiteral("result line %1\t0.123456\t0.654321").arg(i);
    QElapsedTimer t;
    const double cpu = CpuSeconds();
    t.start();
    TEditorForm* form = ShowStringsInEditor(lines, QStringLiteral("Listing"), true);
    PaintOnce(form);
    Report("listing of 1,000,000 lines to first paint", Seconds(t), 3.0);
    std::printf("%-52s %9.3f s\n", "  of processor time", CpuSeconds() - cpu);
    form->ActivePage()->SetModified(false);
    delete form;
  }
  {
    // 10 MB of A, C, G, T, N in both cases, wrapped at 60
    const std::string seq = RandomBases(10u << 20, 9, "ACGTNacgtn", 10);
    std::string wrapped;
    // The last piece is shorter: 10,485,760 letters make 174,762 full lines and one of 40.
    for (size_t i = 0; i < seq.size(); i += 60) wrapped += seq.substr(i, 60) + "\n";
    const std::string revIn = (folder / "rev.fa").string(), revOut = (folder / "rev.out").string();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // revseq reads it.
    std::ofstream(revIn, std::ios::binary) << ">s\n" << wrapped;
    TEditorForm* form = ShowStringsInEditor(QString::fromStdString(wrapped).split('\n'), QStringLiteral("Seq"), true);
    TCodeEditor* memo = form->ActivePage()->SynMemo1;
    memo->SelectAll();
    QElapsedTimer t;
    t.start();
    form->ApplySeqUtility(&ReverseComplementText);
    const double ours = Seconds(t);
    t.start();
    QProcess revseq;
    revseq.start(QStringLiteral("revseq"), {QStringLiteral("-sequence"), QString::fromStdString(revIn),
                                            QStringLiteral("-outseq"), QString::fromStdString(revOut),
                                            QStringLiteral("-auto")});
    // A failed start or a run over 120 seconds makes the wait return false, and the exit code is
    // then not consulted.
    const bool ran = revseq.waitForFinished(120000) && revseq.exitCode() == 0;
    const double peer = Seconds(t);
    // The goal here is the peer's measured time, which includes starting its process and its file
    // input and output.
    Report("reverse complement of a 10 MB selection", ours, peer);
    std::printf("%-52s %9.3f s   ratio ours/revseq %.2f%s\n", "  EMBOSS revseq on the same text", peer, ours / peer,
                ran ? "" : "  (revseq failed)");
    t.start();
    const std::string plain = ReverseComplementText(wrapped);
    std::printf("%-52s %9.3f s   (%zu bytes)\n", "  the utility alone, without the text control", Seconds(t), plain.size());
    form->ActivePage()->SetModified(false);
    delete form;
  }
  std::filesystem::remove_all(folder);
  return 0;
}
