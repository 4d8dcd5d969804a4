// The trace editor on EMBOSS's abiview.abi and on a synthetic trace of 1,000 calls and 40,000
// samples per channel: opening the file, painting a 1,920-pixel-wide view at HorzScale 0.25 and
// 2.5, and scrolling through the whole trace page by page (offscreen). Goals: open under 10 ms, a
// frame under 5 ms, the control's memory within 4 x the bytes of the samples.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "fileio/trace/MTraceData.h"
#include "ui/alignment/TTraceEdit.h"

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

double Millis(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

void Report(const std::string& what, double value, double goal, const char* unit) {
  std::printf("%-62s %9.3f %s   goal %7.3f %s   ratio %.2f  %s\n", what.c_str(), value, unit, goal, unit, value / goal,
              value <= goal ? "met" : "NOT MET");
}

// Gaussian peaks of the four channels under 1,000 calls.
std::string SyntheticScf(const std::string& path) {
  constexpr int kCalls = 1000, kSamples = 40000;
  std::mt19937 rng(5);
  orva::TTraceData t;
  t.SetNoOfBases(kCalls);
  t.SetNoOfSamples(kSamples);
  std::uniform_int_distribution<int> base(0, 3), height(200, 1800);
  for (int k = 0; k < kCalls; ++k) {
    const int ch = base(rng), peak = 20 + k * 40, h = height(rng);
    t.Bases[static_cast<size_t>(k)] = "ACGT"[ch];
    t.PeakPos[static_cast<size_t>(k)] = peak;
    for (int i = std::max(0, peak - 30); i < std::min(kSamples, peak + 30); ++i) {
      auto& v = t.Samples[static_cast<size_t>(ch)][static_cast<size_t>(i)];
      v = static_cast<std::int16_t>(std::max<int>(v, static_cast<int>(h * std::exp(-(i - peak) * (i - peak) / 90.0))));
    }
  }
  t.RightMask = kCalls + 1;
  t.SaveToFile(path);
  return path;
}

void Measure(orva::TTraceEdit& edit, const std::string& path, const std::string& label) {
  // Opening: read, check and decode the file into a trace (median of 21).
  std::vector<double> opens;
  for (int k = 0; k < 21; ++k) {
    QElapsedTimer t;
    t.start();
    orva::TTraceData d;
    if (!d.LoadFromFile(path)) {
      std::printf("%s could not be read\n", path.c_str());
      return;
    }
    opens.push_back(Millis(t));
  }
  std::sort(opens.begin(), opens.end());
  Report(label + ": open (median of 21)", opens[10], 10.0, "ms");
  QElapsedTimer setTimer;
  setTimer.start();
  if (!edit.Model().LoadFromFile(path)) return;
  Report(label + ": into the control (points computed)", Millis(setTimer), 10.0, "ms");
  const orva::TTraceData& d = *edit.Data();
  const double sampleBytes = 8.0 * d.NoOfSamples;
  const double pointBytes = 4.0 * (edit.Model().PointX().capacity() + 4 * edit.Model().PointY(0).capacity());
  Report(label + ": points' memory / samples' bytes", pointBytes / sampleBytes, 4.0, "x");

  QImage frame(edit.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  for (double scale : {0.25, 2.5}) {
    edit.SetHorzScale(scale);
    edit.Model().SetLeftPos(0);
    // One frame first: the glyphs of the letters and numbers are cached by then, as in a shown window.
    {
      QPainter warm(&frame);
      edit.DrawTo(warm, 0, edit.Model().ClientWidth(), 0, 0);
    }
    // Five passes through the whole trace, so that a loaded machine's pauses show as outliers.
    std::vector<double> frames;
    for (int pass = 0; pass < 5; ++pass) {
      edit.Model().SetLeftPos(0);
      int guard = 0;
      while (guard++ < 100000) {
        QElapsedTimer t;
        t.start();
        frame.fill(Qt::white);
        QPainter p(&frame);
        edit.DrawTo(p, edit.Model().GetLeftPos(), edit.Model().GetLeftPos() + edit.Model().ClientWidth(), 0, 0);
        p.end();
        frames.push_back(Millis(t));
        const int before = edit.Model().GetLeftPos();
        edit.Model().Scroll(orva::TTraceScroll::PageRight);
        if (edit.Model().GetLeftPos() == before) break;
      }
    }
    std::sort(frames.begin(), frames.end());
    char what[96];
    std::snprintf(what, sizeof what, "%s: HorzScale %.2f, %zu page frames (5 passes), median", label.c_str(), scale, frames.size());
    Report(what, frames[frames.size() / 2], 5.0, "ms");
    std::snprintf(what, sizeof what, "%s: HorzScale %.2f, slowest frame", label.c_str(), scale);
    Report(what, frames.back(), 5.0, "ms");
  }
  edit.SetHorzScale(1.0);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  orva::TTraceEdit edit;
  edit.resize(1920 + 2, 300);
  edit.show();
  QApplication::processEvents();
  std::printf("view %d x %d pixels\n", edit.viewport()->width(), edit.viewport()->height());
  Measure(edit, "/usr/share/EMBOSS/test/data/abiview.abi", "abiview.abi (838 calls, 9,821 samples)");
  const std::string synthetic = SyntheticScf("/tmp/orva_bench_trace_synthetic.scf");
  Measure(edit, synthetic, "synthetic (1,000 calls, 40,000 samples)");
  std::remove(synthetic.c_str());
  return 0;
}
