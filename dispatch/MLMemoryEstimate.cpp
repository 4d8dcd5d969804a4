// The memory a likelihood run needs, and the question asked when the machine may not have it.
#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/IUserDialogs.h"
#include "core/MNumberFormat.h"
#include "core/MSystemInfo.h"
#include "dispatch/MAnalysisSummary.h"
#include "dispatch/ProcessMLTreeCmds.h"

namespace orva {

namespace {

// Num / Den rounded half to even, as the run's other byte counts are rounded; exact in integers.
std::int64_t RoundedRatio(std::int64_t Num, std::int64_t Den) {
  // Doubling the remainder keeps the comparison with Den exact even when Den is odd. With Den 10,
  // a Num of 25 gives q 2 and r2 10, a tie that stays at the even 2, while 35 gives q 3 and goes
  // up to 4. Num is taken to be zero or more.
  std::int64_t q = Num / Den;
  const std::int64_t r2 = 2 * (Num % Den);
  if (r2 > Den || (r2 == Den && (q & 1))) ++q;
  return q;
}

}  // namespace

std::int64_t EstimateMLMemory(const TAnalysisInfo& Info) {
  const TDistPack* dist = Info.MyDistPack.get();
  const TTreePack* tree = Info.MyTreePack.get();
  const std::int64_t g = dist && dist->ContainsDistType(gdGamma) ? std::max(1, dist->NoOfGammaCategories) : 1;
  const std::int64_t s = Info.NoOfSites;
  const std::int64_t n = Info.NoOfSeqs;
  const bool amino = Info.isAminoAcid() || (dist && dist->ContainsDistType(gdAmino));
  const std::int64_t k = amino ? 20 : 4;
  const std::int64_t t = std::max(1, Info.NumThreads);
  // c enters copies below as 2 * c + 4, which makes 6 by default, 10 for ttSPRFast and 14 for
  // ttSPRExtensive; the fast search wins when a pack holds both.
  const std::int64_t c = tree && tree->ContainsTreeType(ttSPRFast) ? 3 : tree && tree->ContainsTreeType(ttSPRExtensive) ? 5 : 1;

  const std::int64_t matrices = 40 * g * k * k * k + 204;
  const std::int64_t tip = matrices + (33 + 10 * k) * (s + 1);
  const std::int64_t internal = matrices + (29 + 12 * g + 30 * g * k) * (s + 1);
  const std::int64_t model = amino ? RoundedRatio(22 * (8 * s + 14 * g + 22932), 10) : 16 * s + 28 * g + 3816;
  const std::int64_t copies = 2 * c + 4;
  // One more thread adds a model and a whole set of internal blocks, copies of them, while the n
  // tips and n - 1 internal blocks of the tree itself are counted once.
  const std::int64_t total = model * (t + 1) + n * tip + (t + 1) * copies * internal + (n - 1) * internal + 4 * copies +
                             112 + 160;  // the likelihood tree object and the analyser
  return RoundedRatio(total * 105, 100);
}

bool WarnIfMLMemoryInsufficient(TAnalysisInfo& Info, std::optional<std::uint64_t> Available) {
  const std::int64_t estimate = EstimateMLMemory(Info);
  // Recorded before any return, so the summary has the figure even when the available memory is
  // unknown and nothing is asked.
  if (Info.AnalysisSummary) Info.AnalysisSummary.get()->MLMemoryRequired = estimate;
  if (!Available) return false;
  // In whole bytes, so that exactly 75 % asks nothing.
  const auto need = static_cast<std::uint64_t>(std::max<std::int64_t>(estimate, 0));
  const std::uint64_t have = *Available;
  if (4 * need <= 3 * have) return false;
  const double gb = 1024.0 * 1024.0 * 1024.0;
  const std::string figures = "The analysis will use ~" + FormatFixed(static_cast<double>(need) / gb, 1) + " GB of system RAM and only ~" +
                              FormatFixed(static_cast<double>(have) / gb, 1) + " GB are available so ";
  // Above 90 % the stronger wording is used. With 10 GB available, a need of 8 GB gets the mild
  // text and one of 9.5 GB the warning about freezing.
  const std::string text = figures + (10 * need > 9 * have ? "this may freeze your system. Continue anyway?"
                                                        : "system performance may suffer. Continue anyway?");
  TRuntimeProgress* progress = Info.ProgressWindow;
  if (progress) progress->Hide();
  // On Yes the window comes back and the run goes on; any other answer returns true and leaves the
  // window hidden.
  if (MessageDlg(text, mtConfirmation, {mbYes, mbNo}) == mrYes) {
    if (progress) progress->Show();
    return false;
  }
  return true;
}

std::optional<std::uint64_t> ReadMemAvailable() {
  std::ifstream in("/proc/meminfo");
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return ParseMemAvailable(text.str());
}

namespace {
TMemAvailableReader gMemAvailableReader = &ReadMemAvailable;
}  // namespace

TMemAvailableReader SetMemAvailableReader(TMemAvailableReader Reader) {
  const TMemAvailableReader previous = gMemAvailableReader;
  // Null puts the default reader back, so the stored pointer can be called without a test. The
  // previous reader is returned so that a caller can restore it.
  gMemAvailableReader = Reader ? Reader : &ReadMemAvailable;
  return previous;
}

bool WarnIfMLMemoryInsufficient(TAnalysisInfo& Info) { return WarnIfMLMemoryInsufficient(Info, gMemAvailableReader()); }

}  // namespace orva
