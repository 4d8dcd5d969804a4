#include "engines/alignment/MClustalPairwise.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <thread>

#include "core/EOrvaError.h"

namespace orva {

TClustalRow EncodeClustalRow(const std::string& text) {
  TClustalRow row;
  row.reserve(text.size() + 2);
  row.push_back(0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '-') {
      row.push_back(kClustalInputGap);
      continue;
    }
    const int code = ClustalResidueCode(c);
    if (code < 0 || code > kClustalMaxAA)
      throw EOrvaError("Invalid residue '" + std::string(1, c) + "' at position " + std::to_string(i + 1));
    row.push_back(static_cast<std::uint8_t>(code));
  }
  row.push_back(kClustalEnd);
  return row;
}

bool MakeClustalPairScores(const TClustalSettings& s, TClustalPairScores& out) {
  TClustalStoredMatrix m = smGonnet250;
  out.Scale = 100;
  out.GapOpenScale = out.GapExtendScale = 1.0;
  if (s.IsDNA) {
    if (s.PWDNAMatrix == "clustalw") {
      m = smClustalNucleotide;
      out.GapOpenScale = 0.6667;
      out.GapExtendScale = 0.751;
    } else {
      m = smIUB;
    }
  } else if (s.PWProteinMatrix == "blosum") {
    m = smBlosum30;
  } else if (s.PWProteinMatrix == "pam") {
    m = smPam350;
  } else if (s.PWProteinMatrix == "id") {
    m = smIdentity;
  } else {
    m = smGonnet250;
    out.Scale = 10;
  }
  if (BuildClustalScoreMatrix(m, out.Scale, true, out.M) == 0) return false;
  if (s.IsDNA) ApplyTransitionWeight(out.M, s.TransitionWeight);
  return true;
}

TClustalPairAligner::TClustalPairAligner(const TClustalPairScores& scores, const TClustalSettings& settings,
                                         int maxLength)
    : FScores(scores), FSettings(settings), FMat(scores.M.Cell) {
  const auto len = static_cast<std::size_t>(maxLength) + 2;
  FHH.assign(len, 0);
  FDD.assign(len, 0);
  FRR.assign(len, 0);
  FSS.assign(len, 0);
  FDispl.assign(2 * len + 1, 0);
}

void TClustalPairAligner::SetPenalties(int n, int m) {
  // Single precision as ClustalW 2.1 keeps its penalties and scales, so the truncations agree.
  const float open = static_cast<float>(FSettings.PWGapOpen()), ext = static_cast<float>(FSettings.PWGapExtend());
  const int scale = FScores.Scale;
  if (FSettings.IsDNA) {
    FG = static_cast<int>(2 * open * static_cast<float>(scale) * static_cast<float>(FScores.GapOpenScale));
    FGH = static_cast<int>(ext * static_cast<float>(scale) * static_cast<float>(FScores.GapExtendScale));
    return;
  }
  const double lnMin = std::log(static_cast<double>(std::min(n, m)));
  if (FScores.M.MeanMismatch <= 0)
    FG = static_cast<int>(2.0 * scale * (open + lnMin));
  else
    FG = static_cast<int>(2 * FScores.M.MeanMismatch * (open + lnMin) * static_cast<float>(FScores.GapOpenScale));
  FGH = static_cast<int>(ext * static_cast<float>(scale));
}

void TClustalPairAligner::Forward(int n, int m) {
  const TClustalRow& s1 = *FS1;
  const TClustalRow& s2 = *FS2;
  FMaxScore = 0;
  FSe1 = FSe2 = 0;
  for (int j = 0; j <= m; ++j) {
    FHH[static_cast<std::size_t>(j)] = 0;
    FDD[static_cast<std::size_t>(j)] = -FG;
  }
  int* HH = FHH.data();
  int* DD = FDD.data();
  const int gOpenExt = FG + FGH;
  for (int i = 1; i <= n && !FCancelled; ++i) {
    int hh = 0, p = 0, f = -FG;
    const std::int32_t* row = FMat[s1[static_cast<std::size_t>(i)]];
    for (int j = 1; j <= m; ++j) {
      f -= FGH;
      int t = hh - gOpenExt;
      if (f < t) f = t;
      DD[j] -= FGH;
      t = HH[j] - gOpenExt;
      if (DD[j] < t) DD[j] = t;
      hh = p + row[s2[static_cast<std::size_t>(j)]];
      if (hh < f) hh = f;
      if (hh < DD[j]) hh = DD[j];
      if (hh < 0) hh = 0;
      p = HH[j];
      HH[j] = hh;
      if (hh > FMaxScore) {
        FMaxScore = hh;
        FSe1 = i;
        FSe2 = j;
      }
    }
    if ((*FTerminated)()) FCancelled = true;
  }
}

void TClustalPairAligner::Backward() {
  const TClustalRow& s1 = *FS1;
  const TClustalRow& s2 = *FS2;
  int cost = 0;
  FSb1 = FSb2 = 1;
  int* HH = FHH.data();
  int* DD = FDD.data();
  for (int j = FSe2; j > 0; --j) HH[j] = DD[j] = -1;
  const int gOpenExt = FG + FGH;
  for (int i = FSe1; i > 0; --i) {
    int hh = -1, f = -1;
    int p = i == FSe1 ? 0 : -1;
    const std::int32_t* row = FMat[s1[static_cast<std::size_t>(i)]];
    for (int j = FSe2; j > 0; --j) {
      f -= FGH;
      int t = hh - gOpenExt;
      if (f < t) f = t;
      DD[j] -= FGH;
      t = HH[j] - gOpenExt;
      if (DD[j] < t) DD[j] = t;
      hh = p + row[s2[static_cast<std::size_t>(j)]];
      if (hh < f) hh = f;
      if (hh < DD[j]) hh = DD[j];
      p = HH[j];
      HH[j] = hh;
      if (hh > cost) {
        cost = hh;
        FSb1 = i;
        FSb2 = j;
        if (cost >= FMaxScore) break;
      }
    }
    if (cost >= FMaxScore) break;
    if ((*FTerminated)()) {
      FCancelled = true;
      break;
    }
  }
}

void TClustalPairAligner::Add(int v) {
  if (FLastPrint < 0) {
    FDispl[static_cast<std::size_t>(FPrintPtr - 1)] = v;
    FDispl[static_cast<std::size_t>(FPrintPtr++)] = FLastPrint;
  } else {
    FLastPrint = FDispl[static_cast<std::size_t>(FPrintPtr++)] = v;
  }
}

void TClustalPairAligner::Del(int k) {
  if (FLastPrint < 0)
    FLastPrint = FDispl[static_cast<std::size_t>(FPrintPtr - 1)] -= k;
  else
    FLastPrint = FDispl[static_cast<std::size_t>(FPrintPtr++)] = -k;
}

int TClustalPairAligner::Diff(int A, int B, int M, int N, int tb, int te) {
  if (FCancelled || (*FTerminated)()) {
    FCancelled = true;
    return 0;
  }
  const int gh = FGH, g = FG;
  auto tbgap = [gh](int k, int t) { return k <= 0 ? 0 : t + gh * k; };
  if (N <= 0) {
    if (M > 0) Del(M);
    return -tbgap(M, tb);
  }
  if (M <= 1) {
    if (M <= 0) {
      Add(N);
      return -tbgap(N, tb);
    }
    int midh = -(tb + gh) - tbgap(N, te);
    int hh = -(te + gh) - tbgap(N, tb);
    if (hh > midh) midh = hh;
    int midj = 0;
    for (int j = 1; j <= N; ++j) {
      hh = Score(1, j, A, B) - tbgap(N - j, te) - tbgap(j - 1, tb);
      if (hh > midh) {
        midh = hh;
        midj = j;
      }
    }
    if (midj == 0) {
      Del(1);
      Add(N);
    } else {
      if (midj > 1) Add(midj - 1);
      FDispl[static_cast<std::size_t>(FPrintPtr++)] = FLastPrint = 0;
      if (midj < N) Add(N - midj);
    }
    return midh;
  }
  int* HH = FHH.data();
  int* DD = FDD.data();
  int* RR = FRR.data();
  int* SS = FSS.data();
  const int midi = M / 2;
  const int gOpenExt = g + gh;
  HH[0] = 0;
  int t = -tb;
  for (int j = 1; j <= N; ++j) {
    HH[j] = t = t - gh;
    DD[j] = t - g;
  }
  t = -tb;
  for (int i = 1; i <= midi; ++i) {
    int s = HH[0];
    int hh;
    HH[0] = hh = t = t - gh;
    int f = t - g;
    const std::int32_t* row = FMat[(*FS1)[static_cast<std::size_t>(A + i)]];
    const std::uint8_t* s2 = FS2->data() + B;
    for (int j = 1; j <= N; ++j) {
      hh -= gOpenExt;
      f -= gh;
      if (hh > f) f = hh;
      hh = HH[j] - gOpenExt;
      int e = DD[j] - gh;
      if (hh > e) e = hh;
      hh = s + row[s2[j]];
      if (f > hh) hh = f;
      if (e > hh) hh = e;
      s = HH[j];
      HH[j] = hh;
      DD[j] = e;
    }
  }
  DD[0] = HH[0];
  RR[N] = 0;
  t = -te;
  for (int j = N - 1; j >= 0; --j) {
    RR[j] = t = t - gh;
    SS[j] = t - g;
  }
  t = -te;
  for (int i = M - 1; i >= midi; --i) {
    int s = RR[N];
    int hh;
    RR[N] = hh = t = t - gh;
    int f = t - g;
    const std::int32_t* row = FMat[(*FS1)[static_cast<std::size_t>(A + i + 1)]];
    const std::uint8_t* s2 = FS2->data() + B + 1;
    for (int j = N - 1; j >= 0; --j) {
      hh -= gOpenExt;
      f -= gh;
      if (hh > f) f = hh;
      hh = RR[j] - gOpenExt;
      int e = SS[j] - gh;
      if (hh > e) e = hh;
      hh = s + row[s2[j]];
      if (f > hh) hh = f;
      if (e > hh) hh = e;
      s = RR[j];
      RR[j] = hh;
      SS[j] = e;
    }
  }
  SS[N] = RR[N];
  int midh = HH[0] + RR[0];
  int midj = 0;
  int type = 1;
  for (int j = 0; j <= N; ++j) {
    const int hh = HH[j] + RR[j];
    if (hh > midh || (hh == midh && HH[j] != DD[j] && RR[j] == SS[j])) {
      midh = hh;
      midj = j;
    }
  }
  for (int j = N; j >= 0; --j) {
    const int hh = DD[j] + SS[j] + g;
    if (hh > midh) {
      midh = hh;
      midj = j;
      type = 2;
    }
  }
  if (type == 1) {
    Diff(A, B, midi, midj, tb, g);
    Diff(A + midi, B + midj, M - midi, N - midj, g, te);
  } else {
    Diff(A, B, midi - 1, midj, tb, 0);
    Del(2);
    Diff(A + midi + 1, B + midj, M - midi - 1, N - midj, 0, te);
  }
  return midh;
}

int TClustalPairAligner::TraceIdentities(int sb1, int sb2) const {
  int i1 = sb1, i2 = sb2, count = 0;
  const int toDo = FPrintPtr - 1;
  for (int i = 1; i <= toDo; ++i) {
    const int op = FDispl[static_cast<std::size_t>(i)];
    if (op == 0) {
      const int r1 = (*FS1)[static_cast<std::size_t>(i1)], r2 = (*FS2)[static_cast<std::size_t>(i2)];
      if (r1 != kClustalGap && r1 != kClustalInputGap && r2 != kClustalGap && r2 != kClustalInputGap && r1 == r2)
        ++count;
      ++i1;
      ++i2;
    } else if (op > 0) {
      i2 += op;
    } else {
      i1 -= op;
    }
  }
  return count;
}

bool TClustalPairAligner::PercentIdentity(const TClustalRow& a, int n, const TClustalRow& b, int m,
                                          const std::function<bool()>& terminated, double& percent) {
  FS1 = &a;
  FS2 = &b;
  FTerminated = &terminated;
  FCancelled = false;
  int len1 = 0, len2 = 0;
  for (int i = 1; i <= n; ++i)
    if (a[static_cast<std::size_t>(i)] != kClustalGap && a[static_cast<std::size_t>(i)] != kClustalInputGap) ++len1;
  for (int i = 1; i <= m; ++i)
    if (b[static_cast<std::size_t>(i)] != kClustalGap && b[static_cast<std::size_t>(i)] != kClustalInputGap) ++len2;
  SetPenalties(n, m);
  Forward(n, m);
  if (FCancelled) return false;
  Backward();
  if (FCancelled) return false;
  FLastPrint = 0;
  FPrintPtr = 1;
  Diff(FSb1 - 1, FSb2 - 1, FSe1 - FSb1 + 1, FSe2 - FSb2 + 1, 0, 0);
  if (FCancelled) return false;
  const int ids = TraceIdentities(FSb1, FSb2);
  percent = (len1 == 0 || len2 == 0) ? 0.0 : 100.0 * ids / std::min(len1, len2);
  return true;
}

int ClustalPairwiseBarMax(int n) {
  if (n < 2) return 0;
  const int pairs = n * (n - 1) / 2;
  if (n >= 10) return 3 * pairs;
  const int s = 80 / pairs;
  int p2 = 1;
  while (p2 * 2 <= s) p2 *= 2;
  return (2 * s + p2) * n * (n - 1) / 2;
}

int ClustalMultipleStepUnit(int n) { return n - 1 > 15 ? 1 : (n > 1 ? 15 / (n - 1) : 1); }

int ClustalMultipleBarMax(int n) {
  if (n < 2) return 0;
  return n - 1 > 15 ? 16 * (n - 1) : 16 * (n - 1) * (15 / (n - 1));
}

int ClustalPairwiseDistances(TClustalRun& run, int workers) {
  const int n = run.NumSeqs();
  TClustalPairScores scores;
  if (!MakeClustalPairScores(run.Settings, scores)) return -1;
  int maxLen = 0;
  for (int l : run.Lengths) maxLen = std::max(maxLen, l);
  const long long pairs = static_cast<long long>(n) * (n - 1) / 2;
  // Pairs in row-major order, numbered; a worker takes the next chunk of numbers.
  std::vector<long long> rowStart(static_cast<std::size_t>(std::max(n, 1)), 0);
  for (int i = 1; i < n; ++i) rowStart[static_cast<std::size_t>(i)] = rowStart[static_cast<std::size_t>(i - 1)] + (n - i);
  const long long chunk = std::max<long long>(1, std::min<long long>(64, pairs / (16LL * std::max(1, workers)) + 1));
  std::atomic<long long> next{0};
  std::atomic<long long> done{0};
  std::atomic<bool> stop{false};
  std::atomic<bool> failed{false};
  const int barMax = run.Progress ? run.Progress->PairwiseMax.load() : 0;
  auto work = [&] {
    try {
      TClustalPairAligner aligner(scores, run.Settings, maxLen);
      std::function<bool()> terminated = [&] { return stop.load(std::memory_order_relaxed) || run.Terminated(); };
      for (;;) {
        const long long first = next.fetch_add(chunk);
        if (first >= pairs || stop.load()) return;
        const long long last = std::min(pairs, first + chunk);
        int i = static_cast<int>(std::upper_bound(rowStart.begin(), rowStart.begin() + n, first) - rowStart.begin()) - 1;
        int j = i + 1 + static_cast<int>(first - rowStart[static_cast<std::size_t>(i)]);
        for (long long k = first; k < last; ++k) {
          const auto ui = static_cast<std::size_t>(i), uj = static_cast<std::size_t>(j);
          const int li = run.Lengths[ui], lj = run.Lengths[uj];
          double d = 1.0;
          if (li != 0 && lj != 0) {
            double p = 0;
            if (!aligner.PercentIdentity(run.Seqs[ui], li, run.Seqs[uj], lj, terminated, p)) {
              stop = true;
              return;
            }
            d = (100.0 - p) / 100.0;
          }
          run.D[ui][uj] = run.D[uj][ui] = d;
          const long long c = done.fetch_add(1) + 1;
          if (run.Progress && pairs > 0)
            run.Progress->PairwisePos.store(static_cast<int>(c * barMax / pairs), std::memory_order_relaxed);
          if (run.Terminated()) {
            stop = true;
            return;
          }
          if (++j >= n) {
            ++i;
            j = i + 1;
          }
        }
      }
    } catch (...) {
      failed = true;
      stop = true;
    }
  };
  const int count = static_cast<int>(std::clamp<long long>(workers, 1, std::max<long long>(1, pairs)));
  if (count == 1) {
    work();
  } else {
    std::vector<std::thread> pool;
    pool.reserve(static_cast<std::size_t>(count));
    for (int w = 0; w < count; ++w) pool.emplace_back(work);
    for (auto& t : pool) t.join();
  }
  if (failed) throw EOrvaError("The pairwise alignment stage failed.");
  if (stop || run.Terminated()) return 0;
  if (run.Progress) run.Progress->PairwisePos.store(barMax);
  return 1;
}

}  // namespace orva
