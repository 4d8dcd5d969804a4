/*
 * Turns the sequence rows of the chosen taxa into the blocks an analysis reads, leaving out sites
 * that fail the request's options and packing the rest, one block per taxon. The distance
 * preparation does the selecting; the likelihood and parsimony preparations run it first and then
 * check or recode its blocks, while the codon test picks whole codons by rules of its own. Results
 * come back through the reference arguments, and the distance pass also records the kept positions
 * in data.IncludedSites. The distance, parsimony and codon test bodies run inside Guarded, so a
 * failure there empties their results before it is raised.
 */
#include "data/MPrepareData.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/EOrvaError.h"
#include "core/MErrorMessages.h"
#include "core/MResidueCodes.h"
#include "core/MRuntimeProgress.h"
#include "core/MStringUtils.h"
#include "data/MD_InputSeqData.h"

namespace orva {

namespace {

bool Has(std::uint32_t options, TDataSubsetBit bit) { return (options & DataSubsetBit(bit)) != 0; }

constexpr std::array<char, 256> MakeUpperTable() {
  std::array<char, 256> t{};
  // Only the bytes 'a' to 'z' change; bytes from 128 up map to themselves, whatever the locale.
  for (int c = 0; c < 256; ++c) t[c] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return t;
}
constexpr std::array<char, 256> kUpper = MakeUpperTable();

// The cast keeps a negative char from becoming a negative index.
char Upper(char c) { return kUpper[static_cast<unsigned char>(c)]; }

// Selects the chosen labels for the call and puts the user's selection back afterwards.
class TLabelSelection {
 public:
  // With no marks or no labels given nothing is saved or changed, and FActive stays false so that
  // the destructor leaves the marks alone.
  TLabelSelection(TAllSiteDomainMark* marks, const std::vector<std::string>* labels) : FMarks(marks) {
    if (FMarks == nullptr || labels == nullptr) return;
    for (const auto& l : FMarks->Labels) FSaved.push_back(l.Used);
    FMarks->SetUsedLabels(*labels);
    FActive = true;
  }
  // Runs on a normal end, an early return and a thrown error alike, so the user's selection comes
  // back in each case.
  ~TLabelSelection() {
    if (!FActive) return;
    // Flags are put back by position, up to the shorter of the two lists, so a label list whose
    // length has changed is not overrun.
    for (size_t i = 0; i < FSaved.size() && i < FMarks->Labels.size(); ++i) FMarks->Labels[i].Used = FSaved[i];
  }
  // A copy would put the saved flags back a second time, possibly over a later selection.
  TLabelSelection(const TLabelSelection&) = delete;
  TLabelSelection& operator=(const TLabelSelection&) = delete;

 private:
  TAllSiteDomainMark* FMarks;
  std::vector<int> FSaved;
  bool FActive = false;
};

// Progress every 1 % of Count steps; a stop pressed in the window ends the preparation.
class TPrepProgress {
 public:
  // The step is at least 1, since it divides in At and Reached: 1000 steps give 10, while 40 steps
  // round to 0 and are raised to 1.
  TPrepProgress(TRuntimeProgress* progress, int count)
      : FProgress(progress), FCount(count), FStep(std::max(1, static_cast<int>(std::lround(count / 100.0)))) {}
  void At(int i) {
    if (FProgress == nullptr || i % FStep != 0) return;
    // Index Count - 1 maps to 100 %; a single step counts as 100 % at once, which also avoids
    // dividing by zero.
    const int percent = FCount > 1 ? static_cast<int>(std::lround(100.0 * i / (FCount - 1))) : 100;
    const bool stop = FProgress->Progress(percent);
    FProgress->ProcessMessages();
    // The empty message is what marks a stop: Guarded passes such an error on unchanged instead of
    // turning it into an unexpected error.
    if (stop) RaiseErrorMessage(HC_User_Stopped, "");
  }
  // As At for the steps done so far, where they are counted in runs rather than one by one.
  void Reached(int done) {
    // Rounds down to a whole step, because runs rarely end on a multiple of it. With a step of 10,
    // the counts 0, 8, 16 and 24 report 0, nothing, 10 and 20. Starting from -1 lets the count 0
    // be reported.
    if (done / FStep == FLastStep) return;
    FLastStep = done / FStep;
    At(FLastStep * FStep);
  }

 private:
  TRuntimeProgress* FProgress;
  int FCount;
  int FStep;
  int FLastStep = -1;
};

// Work(thread, first, last) for the taxa first..last-1, the N taxa taken in short runs by
// THREADS threads (thread 0 the calling one), so that a thread the machine holds up leaves its
// share to the others. Between its runs the calling thread calls Report(taxa done). A failure of
// any thread (a stop raised by Report too) ends the others at their next run and is raised here.
template <class Work, class Report>
void ForTaxaOnThreads(int n, int threads, Work&& work, Report&& report) {
  // The last run may be shorter: 20 taxa are handed out as 0-7, 8-15 and 16-19.
  constexpr int kRun = 8;
  std::atomic<int> next{0}, done{0};
  std::atomic<bool> failed{false};
  std::exception_ptr error;
  std::mutex errorMutex;
  // Keeps the first failure only. The lock is needed because several threads may fail at once and
  // an exception_ptr is not atomic.
  auto fail = [&] {
    std::lock_guard<std::mutex> lock(errorMutex);
    if (!error) error = std::current_exception();
    failed = true;
  };
  auto take = [&](int thread) {
    // An exception leaving a std::thread would end the program, and one leaving the calling thread
    // here would skip the joins below, so both are stored instead.
    try {
      for (;;) {
        if (thread == 0) report(done.load());
        // The atomic add gives each run to exactly one thread. The counter may pass n, which
        // simply ends the loop; after a failure n is used directly, so no further run is started.
        const int first = failed ? n : next.fetch_add(kRun);
        if (first >= n) return;
        const int last = std::min(n, first + kRun);
        work(thread, first, last);
        done.fetch_add(last - first);
      }
    } catch (...) {
      fail();
    }
  };
  std::vector<std::thread> pool;
  try {
    for (int t = 1; t < threads; ++t) pool.emplace_back(take, t);
  } catch (const std::system_error&) {
    // No more threads to be had: those started and this one share the work.
  }
  // The calling thread works too, so the job gets done even when no other thread could be started.
  // The joins must come before the rethrow, because the threads use this function's local
  // variables by reference.
  take(0);
  for (std::thread& t : pool) t.join();
  if (error) std::rethrow_exception(error);
}

// True when the ascending positions Sites follow one another without a gap.
bool Contiguous(const std::vector<int>& sites) {
  // Compares the span with the count, so the positions must be ascending and distinct: 4, 5, 6
  // span 3 and number 3, but 4, 6 span 3 and number 2. An empty list counts as contiguous; callers
  // then loop zero times and never read its first entry.
  return sites.empty() || sites.back() - sites.front() + 1 == static_cast<int>(sites.size());
}

// Threads worth starting for work over N taxa of M sites: a quarter of a million residues each.
int PrepThreads(const TDataPrepRequest& request, int n, int m) {
  // Multiplied in 64 bits, as taxa times sites can exceed an int.
  const std::int64_t cells = static_cast<std::int64_t>(n) * std::max(m, 1);
  // The upper limit is also held to one thread per eight taxa, the length of a run, and is never
  // below 1. For 100 taxa of 10000 sites the cells allow 1 + 3 = 4 threads and the taxa 12, so a
  // request for 16 gets 4.
  return static_cast<int>(
      std::clamp<std::int64_t>(request.Threads, 1, std::min<std::int64_t>(1 + cells / (1 << 18), std::max(1, n / 8))));
}

// The sequences of the used taxa, each checked to hold Sites residues.
std::vector<const char*> UsedRows(const TDataPrepRequest& request, int sites) {
  // Rows follow the order of UsedOtuInfos, so the taxon index t used throughout is a place in that
  // list, not TOtuInfo::Id.
  std::vector<const char*> rows;
  rows.reserve(request.UsedOtuInfos.size());
  for (const TOtuInfo* o : request.UsedOtuInfos) {
    const char* data = o != nullptr ? static_cast<const char*>(o->Data) : nullptr;
    // The passes index the rows without further checks, so a short or absent row has to be refused
    // here. A longer row is accepted.
    if (data == nullptr || std::strlen(data) < static_cast<size_t>(sites))
      RaiseErrorMessage(HC_Unexpected_Error,
                        "The sequence of taxon " + (o != nullptr ? o->Name : std::string("?")) + " is too short.");
    rows.push_back(data);
  }
  return rows;
}

// Runs Body; on a failure frees the blocks and raises 4523 with the failure's message. A stop
// (empty message) passes as it is.
template <class Body, class Cleanup>
void Guarded(Body&& body, Cleanup&& cleanup, const char* fixedMessage = nullptr) {
  // Cleanup runs before anything is raised, so the caller never sees half-filled results. A fixed
  // message, where given, replaces the text of the failure but not a stop.
  try {
    body();
  } catch (const EOrvaError& e) {
    cleanup();
    if (e.Message().empty()) throw;
    RaiseErrorMessage(HC_Unexpected_Error, fixedMessage != nullptr ? fixedMessage : e.Message());
  } catch (const std::exception& e) {
    cleanup();
    RaiseErrorMessage(HC_Unexpected_Error, fixedMessage != nullptr ? fixedMessage : e.what());
  }
}

// A tile of up to kSites sites of every taxon, held site by site (one contiguous column per
// site), so that the taxa's rows are read and written in order however many taxa there are.
class TSiteTile {
 public:
  static constexpr int kSites = 64;
  // The buffer holds kSites columns whatever the tile contains, so Sites must not grow beyond
  // kSites entries before Gather.
  explicit TSiteTile(int taxa) : FTaxa(taxa), FCells(static_cast<size_t>(taxa) * kSites) {}

  std::vector<int> Sites;  // the sites in the tile (0-based positions in the rows)
  std::vector<int> Kept;   // indexes into Sites of the sites kept

  // Column k := the characters of every taxon at Sites[k], mapped through Map.
  template <class Row>
  void Gather(const std::vector<Row>& rows, const std::array<char, 256>& map) {
    // The cell of site k and taxon t lies at k * FTaxa + t; with 3 taxa, site 2 of taxon 1 goes to
    // cell 7. Taking the address of element 0 lets a row be either a character pointer or a
    // string.
    const int count = static_cast<int>(Sites.size());
    for (int t = 0; t < FTaxa; ++t) {
      const auto* row = reinterpret_cast<const unsigned char*>(&rows[static_cast<size_t>(t)][0]);
      char* cell = FCells.data() + t;
      for (int k = 0; k < count; ++k) cell[static_cast<size_t>(k) * FTaxa] = map[row[Sites[static_cast<size_t>(k)]]];
    }
  }
  // Points at FTaxa characters without a terminating zero; the next Gather overwrites them.
  const char* Column(int k) const { return FCells.data() + static_cast<size_t>(k) * FTaxa; }
  // Each taxon's block receives the kept columns from position At on, mapped through Code.
  void Scatter(TPreparedBlocks& blocks, int at, const std::array<char, 256>& code) const {
    // Kept columns are written side by side from At, closing the gaps left by the others. Each
    // block must already be at least At plus Kept.size() long, as nothing is resized here.
    for (int t = 0; t < FTaxa; ++t) {
      char* out = blocks[static_cast<size_t>(t)].data() + at;
      for (size_t i = 0; i < Kept.size(); ++i)
        out[i] = code[static_cast<unsigned char>(FCells[static_cast<size_t>(Kept[i]) * FTaxa + t])];
    }
  }
  char Cell(int k, int t) const { return FCells[static_cast<size_t>(k) * FTaxa + t]; }

 private:
  int FTaxa;
  std::vector<char> FCells;
};

// Whatever the list held is dropped, and the new blocks are filled with zero bytes up to the full
// width, so that callers can write by index.
void AddBlocks(TPreparedBlocks& list, int n, int sites) {
  list.assign(static_cast<size_t>(n), std::string());
  for (auto& b : list) b.resize(static_cast<size_t>(sites));
}

// Cuts off the unused tail left when fewer sites were kept than AddBlocks made room for, and asks
// for the memory back.
void ShrinkBlocks(TPreparedBlocks& list, int kept) {
  for (auto& b : list) {
    b.resize(static_cast<size_t>(kept));
    b.shrink_to_fit();
  }
}

}  // namespace

// Works in one of two ways: codon by codon when the data are coding and codons are asked for,
// otherwise site by site through lookup tables and threads. noOfSites is the length of each block,
// which in the codon way is a number of codons, not of nucleotides.
void PrepareDataForDistAnalysis(TD_InputSeqData& data, const TDataPrepRequest& request, TPreparedBlocks& seqList,
                                int& noOfSites, int& noOfSeqs) {
  const std::uint32_t opts = request.Options;
  TRuntimeProgress* progress = data.RuntimeProgress;
  // The pointer stays null after the return, so a caller that still needs the progress object must
  // fetch it before calling.
  data.RuntimeProgress = nullptr;
  noOfSites = 0;
  noOfSeqs = 0;
  seqList.clear();
  data.IncludedSites.clear();
  const bool codonBased = data.IsCoding && Has(opts, dsbCodonBased);
  const bool amino = Has(opts, dsbAminoSites);
  const bool index = Has(opts, dsbStateIndexCodes);
  const int n = static_cast<int>(request.UsedOtuInfos.size());

  auto body = [&] {
    data.UpdateCodonPositionTypes();
    if (codonBased) data.IdentifyCodons();
    // Lives until the body ends, so each site query below sees the chosen labels, and the old
    // selection is back before Guarded cleans up.
    TLabelSelection labels(data.DomainMarks.get(), request.Labels);
    const int m = data.CountIncludedSites(opts, request.Labels);
    // Without any included site the results stay as reset above: no blocks, and a sequence count
    // of 0 as well.
    if (m == 0) return;
    const int maxInvalid = TD_InputSeqData::GetMaxInvalidTaxaPerSite(opts, n, request.CoveragePercent);
    const int siteCount = data.IsNuc ? data.NoOfNucSites : data.NoOfSites;
    const std::vector<const char*> rows = UsedRows(request, siteCount);

    const bool grouping = Has(opts, dsbResidueGrouping) && !request.GroupingText.empty();
    TResidueGroupTable groups{};
    if (grouping) {
      std::string message;
      BuildResidueGroupTable(request.GroupingText, groups, amino ? 'X' : 'N', message);
    }
    // Case is folded before the group lookup, so lower-case residues fall into the same groups.
    auto residue = [&](char c) { return grouping ? LookupResidueGroup(Upper(c), groups) : Upper(c); };
    std::string column(static_cast<size_t>(n), ' ');
    int kept = 0;

    if (codonBased) {
      // Relies on m being no smaller than the number of codons kept, as each of them takes one
      // character of a block.
      AddBlocks(seqList, n, m);
      std::vector<std::uint8_t> codes(static_cast<size_t>(n));
      std::string triplet(3, ' ');
      const int codons = data.CodonSites1->Count();
      TPrepProgress step(progress, codons);
      for (int j = 0; j < codons; ++j) {
        const int s1 = data.CodonSites1->Items(j), s2 = data.CodonSites2->Items(j), s3 = data.CodonSites3->Items(j);
        if (!data.IsSiteIncluded(opts, request.Labels, s3, s2, s1)) continue;
        step.At(j);
        for (int t = 0; t < n; ++t) {
          triplet[0] = Upper(rows[t][s1]);
          triplet[1] = Upper(rows[t][s2]);
          triplet[2] = Upper(rows[t][s3]);
          // Grouping applies to the translated amino acid, not to the nucleotides of the triplet;
          // codon codes are not grouped at all.
          if (amino)
            column[t] = residue(data.TranslateCodon(triplet));
          else
            codes[t] = data.CodonInfo->GetCodonIndex(triplet);
        }
        if (amino) {
          // The column is dropped for all taxa when too many lack an amino acid or when a single
          // one shows a stop. With a limit of 2, two invalid taxa are tolerated and three are not.
          if (CountNonAminoAcids(column) > maxInvalid || HasStopChar(column)) continue;
          for (int t = 0; t < n; ++t)
            seqList[t][kept] = index ? static_cast<char>(AminoAcidCharToIndex(column[t])) : column[t];
        } else {
          if (CountNonCodonEntries(codes) > maxInvalid || HasStopCodon(codes, data.GetCodeTable())) continue;
          for (int t = 0; t < n; ++t) seqList[t][kept] = static_cast<char>(codes[t]);
        }
        ++kept;
        // Positions are recorded from 1, three per codon: a codon at 3, 4, 5 adds 4, 5, 6.
        // IncludedSites is therefore three times as long as a block here.
        data.IncludedSites.push_back(s1 + 1);
        data.IncludedSites.push_back(s2 + 1);
        data.IncludedSites.push_back(s3 + 1);
      }
      ShrinkBlocks(seqList, kept);
    } else {
      // Residue and output codes by table; a site is invalid for a taxon whose residue is no
      // nucleotide (no standard amino acid). The sites are judged from counts over the taxa and
      // then written taxon by taxon, each taxon's row read in order, the taxa shared out over
      // the request's threads.
      std::array<std::uint8_t, 256> invalid{}, stop{};
      std::array<char, 256> code{};
      // Working out each byte value once spares the group lookup and code conversion for every
      // cell. The tables are only read afterwards, so the threads can share them.
      for (int c = 0; c < 256; ++c) {
        const char r = residue(static_cast<char>(c));
        invalid[c] = amino ? !IsAminoAcidChar(r) : !IsNucleotideChar(r);
        stop[c] = r == '*';
        code[c] = !index ? r : static_cast<char>(amino ? AminoAcidCharToIndex(r) : NucleotideCharToIndex(r));
      }
      std::vector<int> sites;
      sites.reserve(static_cast<size_t>(m));
      // Collected in ascending order, which Contiguous depends on.
      for (int s = 0; s < siteCount; ++s)
        if (data.IsSiteIncluded(opts, request.Labels, -1, -1, s)) sites.push_back(s);
      const int count = static_cast<int>(sites.size());
      const int threads = PrepThreads(request, n, count);
      // Progress over the passes over the taxa: the counts where a site can fail, the writing.
      const bool judged = amino || maxInvalid < n;
      // Progress counts taxa over both passes, so the writing pass starts at n when the sites were
      // judged and at 0 when they were not. With 100 taxa and two passes it runs from 100 to 200.
      const int passes = judged ? 2 : 1;
      TPrepProgress step(progress, passes * n);
      std::vector<int> keptSites;
      if (judged) {
        // Each thread counts in vectors of its own, so the inner loop needs no locks; the counts
        // are added up after the threads have ended.
        std::vector<std::vector<int>> bad(static_cast<size_t>(threads));
        std::vector<std::vector<std::uint8_t>> stops(static_cast<size_t>(threads));
        ForTaxaOnThreads(
            n, threads,
            [&](int thread, int first, int last) {
              std::vector<int>& b = bad[static_cast<size_t>(thread)];
              std::vector<std::uint8_t>& st = stops[static_cast<size_t>(thread)];
              // Made on a thread's first run, so a thread that never gets one leaves its vectors
              // empty.
              if (b.empty()) {
                b.assign(static_cast<size_t>(count), 0);
                st.assign(static_cast<size_t>(count), 0);
              }
              for (int t = first; t < last; ++t) {
                const auto* row = reinterpret_cast<const unsigned char*>(rows[static_cast<size_t>(t)]);
                auto judge = [&](int k, unsigned char c) {
                  b[static_cast<size_t>(k)] += invalid[c];
                  st[static_cast<size_t>(k)] |= stop[c];
                };
                // Both loops judge the same sites; the first reads a plain stretch of the row
                // without looking up each position.
                if (Contiguous(sites))
                  for (int k = 0; k < count; ++k) judge(k, row[sites[0] + k]);
                else
                  for (int k = 0; k < count; ++k) judge(k, row[sites[static_cast<size_t>(k)]]);
              }
            },
            [&](int done) { step.Reached(done); });
        // A site's verdict needs the sum over the threads: with a limit of 2, counts of 1 and 1
        // keep the site, while 2 and 1 drop it, though neither thread alone exceeded the limit.
        for (int k = 0; k < count; ++k) {
          int b = 0;
          bool s = false;
          for (int w = 0; w < threads; ++w) {
            // This thread took no run, so it has no counts to index.
            if (bad[static_cast<size_t>(w)].empty()) continue;
            b += bad[static_cast<size_t>(w)][static_cast<size_t>(k)];
            s = s || stops[static_cast<size_t>(w)][static_cast<size_t>(k)] != 0;
          }
          // One stop in any taxon drops an amino acid site; for nucleotides the stop flag is
          // ignored.
          if (b <= maxInvalid && !(amino && s)) keptSites.push_back(sites[static_cast<size_t>(k)]);
        }
      } else {
        // For nucleotides with a limit of at least n, no count can exceed it, so the counting pass
        // is left out and each included site stays.
        keptSites = std::move(sites);
      }
      kept = static_cast<int>(keptSites.size());
      for (int s : keptSites) data.IncludedSites.push_back(s + 1);
      // All strings exist before the threads start, so the list itself is not changed while they
      // run; each thread touches only the strings of its own taxa.
      seqList.assign(static_cast<size_t>(n), std::string());
      // Each taxon's block is made by the thread that fills it.
      ForTaxaOnThreads(
          n, threads,
          [&](int, int first, int last) {
            for (int t = first; t < last; ++t) {
              std::string& block = seqList[static_cast<size_t>(t)];
              block.resize(static_cast<size_t>(kept));
              const auto* row = reinterpret_cast<const unsigned char*>(rows[static_cast<size_t>(t)]);
              if (Contiguous(keptSites))
                for (int i = 0; i < kept; ++i) block[static_cast<size_t>(i)] = code[row[keptSites[0] + i]];
              else
                for (int i = 0; i < kept; ++i) block[static_cast<size_t>(i)] = code[row[keptSites[static_cast<size_t>(i)]]];
            }
          },
          [&](int done) { step.Reached((passes - 1) * n + done); });
    }
    // Set last, on success only. If sites were included but none was kept, there are still n empty
    // blocks and noOfSeqs is n.
    noOfSites = kept;
    noOfSeqs = n;
  };
  Guarded(body, [&] {
    seqList.clear();
    data.IncludedSites.clear();
    noOfSites = 0;
    noOfSeqs = 0;
  });
}

void PrepareDataForMLAnalysis(TD_InputSeqData& data, const TDataPrepRequest& request, std::vector<std::string>& strings,
                              int& noOfSites, int& noOfSeqs) {
  strings.clear();
  TPreparedBlocks blocks;
  PrepareDataForDistAnalysis(data, request, blocks, noOfSites, noOfSeqs);
  strings = std::move(blocks);
  // No site kept leaves texts without data, which the check reports as too little data, not as
  // too few sequences.
  if (strings.empty()) strings.assign(request.UsedOtuInfos.size(), std::string());
  // This check lies outside Guarded, so when it fails the error carries its message unchanged and
  // the strings and counts keep their values.
  std::string msg;
  if (!CheckDataForML(strings, msg)) throw EOrvaError(msg);
}

// Succeeds at the first position where three sequences have something other than '-' or '?'. For
// "A-", "AC", "?C" and "-C", position 0 has only two, but position 1 has three. Sequences that are
// all empty give no position to test and end as insufficient.
bool CheckDataForML(const std::vector<std::string>& strings, std::string& msg) {
  msg.clear();
  if (strings.size() < 3) {
    msg = "at least 3 sequences are needed for ML analysis";
    return false;
  }
  const std::string insufficient =
      "insufficient data available for ML analysis. Please validate your sequence data";
  size_t length = 0;
  for (const auto& s : strings) length = std::max(length, s.size());
  for (size_t p = 0; p < length; ++p) {
    int count = 0;
    for (const auto& s : strings) {
      // A blank sequence fails the check when it is met before a third character has been found at
      // the current position; the sequences after that third one are not looked at.
      if (Trim(s).empty()) {
        msg = insufficient;
        return false;
      }
      // The length test allows for sequences of unequal length, and the increment comes last so
      // that only real characters are counted.
      if (p < s.size() && s[p] != '-' && s[p] != '?' && ++count >= 3) {
        msg.clear();
        return true;
      }
    }
    msg = insufficient;
  }
  msg = insufficient;
  return false;
}

// Builds on the distance preparation's blocks, then counts informative sites and recodes the
// characters tile by tile. An error in that first pass leaves before this function's own body
// starts.
void PrepareDataForParsimAnalysis(TD_InputSeqData& data, const TDataPrepRequest& request, TParsimBlocks& outList,
                                  int& noOfSites, int& noOfSeqs, int& noOfInfoSites, int& uninformativeSteps) {
  // Fetched before the distance pass, which sets the data's pointer to null.
  TRuntimeProgress* progress = data.RuntimeProgress;
  const std::uint32_t opts = request.Options;
  const bool amino = Has(opts, dsbAminoSites);
  const bool bits = Has(opts, dsbStateBitCodes);
  outList = TParsimBlocks{};
  // Amino acid bit codes are stored in 32-bit words; nucleotide bits and plain characters take one
  // byte each.
  outList.IsWords = amino && bits;
  noOfInfoSites = 0;
  uninformativeSteps = 0;
  // The characters themselves are coded here, so the distance pass must not turn them into
  // state indexes.
  TDataPrepRequest charRequest = request;
  charRequest.Options &= ~DataSubsetBit(dsbStateIndexCodes);
  TPreparedBlocks blocks;
  PrepareDataForDistAnalysis(data, charRequest, blocks, noOfSites, noOfSeqs);
  const int n = noOfSeqs, m = noOfSites;
  auto body = [&] {
    // Word rows are one entry longer than the number of sites; the loops below write only up to m
    // - 1, so the last word stays 0.
    if (outList.IsWords)
      outList.Words.assign(static_cast<size_t>(n), std::vector<std::uint32_t>(static_cast<size_t>(m) + 1, 0));
    else
      AddBlocks(outList.Bytes, n, m);
    std::array<char, 256> upper{}, bitsCode{};
    for (int c = 0; c < 256; ++c) {
      upper[c] = Upper(static_cast<char>(c));
      bitsCode[c] = static_cast<char>(NucleotideCharToBits(upper[c]));
    }
    TSiteTile tile(n);
    TPrepProgress step(progress, m);
    // With 150 sites the tiles start at 0, 64 and 128, and the last one holds 22.
    for (int s0 = 0; s0 < m; s0 += TSiteTile::kSites) {
      tile.Sites.clear();
      for (int s = s0; s < std::min(m, s0 + TSiteTile::kSites); ++s) tile.Sites.push_back(s);
      // Reported before the tile is worked on, so a stop ends the preparation without doing it.
      for (int s : tile.Sites) step.At(s);
      tile.Gather(blocks, upper);
      tile.Kept.clear();
      for (int k = 0; k < static_cast<int>(tile.Sites.size()); ++k) {
        // A view into the tile, not a copy, so it is only good until the next Gather.
        const std::string_view column(tile.Column(k), static_cast<size_t>(n));
        int steps = 0;
        const bool informative =
            amino ? IsParsimInformativeAminoSite(column, steps) : IsParsimInformativeNucSite(column, steps);
        if (informative) ++noOfInfoSites;
        // Added for each site whatever the verdict, so the total rests on the test function
        // setting steps, which starts at 0 for each site.
        uninformativeSteps += steps;
        // Each site is kept, informative or not; only the counters differ. That is why the tile
        // can be written at s0 and noOfSites remains that of the distance pass.
        tile.Kept.push_back(k);
      }
      if (!outList.IsWords) {
        tile.Scatter(outList.Bytes, s0, bits ? bitsCode : upper);
        continue;
      }
      for (int t = 0; t < n; ++t)
        for (int k : tile.Kept) outList.Words[t][s0 + k] = AminoAcidCharToBits(tile.Cell(k, t));
    }
  };
  Guarded(body, [&] {
    outList = TParsimBlocks{};
    noOfSites = 0;
    noOfSeqs = 0;
    noOfInfoSites = 0;
    uninformativeSteps = 0;
  });
}

// Unlike the distance pass, this one outputs the three nucleotides of each kept codon and judges
// each codon position on its own.
void PrepareDataForCodonTest(TD_InputSeqData& data, const TDataPrepRequest& request, TPreparedBlocks& seqList,
                             std::vector<int>& codonNumbers, int& noOfSites, int& noOfSeqs) {
  const std::uint32_t opts = request.Options;
  TRuntimeProgress* progress = data.RuntimeProgress;
  data.RuntimeProgress = nullptr;
  seqList.clear();
  codonNumbers.clear();
  noOfSites = 0;
  noOfSeqs = 0;
  const int n = static_cast<int>(request.UsedOtuInfos.size());
  auto body = [&] {
    // Raised inside the body, so the caller gets the fixed message passed to Guarded rather than
    // this one.
    if (!data.IsCoding || data.CodonInfo == nullptr) RaiseErrorMessage(HC_Unexpected_Error, "The data are not coding.");
    data.UpdateCodonPositionTypes();
    data.IdentifyCodons();
    TLabelSelection labels(data.DomainMarks.get(), request.Labels);
    const TAllSiteDomainMark* marks = data.DomainMarks.get();
    // Without marks each site counts as used. If both label options are set, the labelled one
    // wins. A codon is used only when all three of its sites are.
    auto used = [&](int s) {
      if (marks == nullptr) return true;
      if (Has(opts, dsbLabelledSites)) return marks->IsSiteUsedWithLabels(s, request.Labels != nullptr);
      if (Has(opts, dsbUnlabelledSites)) return marks->IsUnlabelledSiteUsed(s);
      return marks->IsSiteUsed(s);
    };
    const int codons = data.CodonSites1->Count();
    auto codonUsed = [&](int j) {
      return used(data.CodonSites1->Items(j)) && used(data.CodonSites2->Items(j)) && used(data.CodonSites3->Items(j));
    };
    // Counts nucleotides, three per used codon, so 4 used codons reserve blocks of 12; the codons
    // dropped later only make them shorter.
    int m = 0;
    for (int j = 0; j < codons; ++j) m += codonUsed(j) ? 3 : 0;
    if (m == 0) return;
    const int maxInvalid = TD_InputSeqData::GetMaxInvalidTaxaPerSite(opts, n, request.CoveragePercent);
    const std::vector<const char*> rows = UsedRows(request, data.NoOfNucSites);
    AddBlocks(seqList, n, m);
    const std::string codeTable = data.GetCodeTable();
    // Folded like the residues it is compared with below.
    const char gap = Upper(data.GapSym);
    std::array<std::string, 3> position;
    for (auto& p : position) p.assign(static_cast<size_t>(n), ' ');
    std::vector<std::uint8_t> codes(static_cast<size_t>(n));
    std::string triplet(3, ' ');
    int kept = 0;
    TPrepProgress step(progress, codons);
    for (int j = 0; j < codons; ++j) {
      step.At(j);
      if (!codonUsed(j)) continue;
      const int sites[3] = {data.CodonSites1->Items(j), data.CodonSites2->Items(j), data.CodonSites3->Items(j)};
      bool allGaps = true;
      for (int t = 0; t < n; ++t) {
        // Fills the taxon's triplet for the codon lookup and the three position columns for the
        // counts in one go.
        for (int k = 0; k < 3; ++k) triplet[k] = position[k][t] = Upper(rows[t][sites[k]]);
        codes[t] = data.CodonInfo->GetCodonIndex(triplet);
        allGaps = allGaps && triplet[0] == gap && triplet[1] == gap && triplet[2] == gap;
      }
      bool skip = allGaps || HasStopCodon(codes, codeTable);
      // Each position has its own count: with a limit of 1, one invalid taxon at each of the three
      // positions is accepted, but two at the same position drop the codon.
      for (int k = 0; k < 3 && !skip; ++k) skip = CountNonNucleotides(position[k]) > maxInvalid;
      if (skip) continue;
      // Codons are packed in threes: the third one kept, with kept at 2, fills places 6, 7 and 8.
      for (int t = 0; t < n; ++t)
        for (int k = 0; k < 3; ++k) seqList[t][3 * kept + k] = position[k][t];
      ++kept;
      // Numbered by the first nucleotide within the list of codons, skipped ones included: j = 4
      // gives 13. There is one entry per kept codon against three characters in a block.
      codonNumbers.push_back(3 * j + 1);
    }
    ShrinkBlocks(seqList, 3 * kept);
    noOfSites = 3 * kept;
    noOfSeqs = n;
  };
  Guarded(
      body,
      [&] {
        codonNumbers.clear();
        seqList.clear();
        noOfSites = 0;
        noOfSeqs = 0;
      },
      "Failed to prepare data for codon based test of selection.");
}

// The data model's own entry points to the preparation.

void TD_InputSeqData::PrepareDataForDistAnalysis(const TDataPrepRequest& request, TPreparedBlocks& seqList,
                                                 int& noOfSites, int& noOfSeqs) {
  // The namespace must be spelled out, here and in the methods below: inside the class the plain
  // name finds the method itself, which hides the free function.
  orva::PrepareDataForDistAnalysis(*this, request, seqList, noOfSites, noOfSeqs);
}

void TD_InputSeqData::PrepareDataForMLAnalysis(const TDataPrepRequest& request, std::vector<std::string>& strings,
                                               int& noOfSites, int& noOfSeqs) {
  orva::PrepareDataForMLAnalysis(*this, request, strings, noOfSites, noOfSeqs);
}

void TD_InputSeqData::PrepareDataForParsimAnalysis(const TDataPrepRequest& request, TParsimBlocks& outList,
                                                   int& noOfSites, int& noOfSeqs, int& noOfInfoSites,
                                                   int& uninformativeSteps) {
  orva::PrepareDataForParsimAnalysis(*this, request, outList, noOfSites, noOfSeqs, noOfInfoSites, uninformativeSteps);
}

void TD_InputSeqData::PrepareDataForCodonTest(const TDataPrepRequest& request, TPreparedBlocks& seqList,
                                              std::vector<int>& codonNumbers, int& noOfSites, int& noOfSeqs) {
  orva::PrepareDataForCodonTest(*this, request, seqList, codonNumbers, noOfSites, noOfSeqs);
}

bool TD_InputSeqData::CheckDataForML(const std::vector<std::string>& strings, std::string& msg) {
  return orva::CheckDataForML(strings, msg);
}

}  // namespace orva
