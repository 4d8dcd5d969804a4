// orva_run read FILE [--interleaved] ...: the file made the active data the way the program opens it
// (RunOpen.h), printed as the analyses see it: FASTA of the sequences (identical symbols resolved,
// blanks of names written as "_"), or the distance matrix. Foreign formats go through their
// conversion into the own format. Every message goes to standard error.
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <iostream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>
#include <string>

#include "bench/RunOpen.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "data/MD_InputDistData.h"
#include "data/MD_InputSeqData.h"

namespace orva::run {

namespace {

int PrintDistances(const TD_InputDistdata& data, std::ostream& out) {
  const int n = data.NoOfTaxa;
  out << n << "\n";
  for (int i = 0; i < n; ++i) {
    out << data.OtuInfos->Otu(i)->Name;
    for (int j = 0; j < n; ++j) {
      const double v = data.GetDistance(i, j);
      out << '\t' << (v <= InvalidDistance ? std::string("n/c") : FloatToStrGeneral(v, 12));
    }
    out << "\n";
  }
  return 0;
}

// Writes the pieces to standard output in few calls (a call costs more than copying
// kilobytes); false once a write fails.
bool WriteAll(std::vector<iovec>& pieces) {
  size_t k = 0;
  while (k < pieces.size()) {
    const int n = static_cast<int>(std::min<size_t>(pieces.size() - k, IOV_MAX));
    const ssize_t written = ::writev(STDOUT_FILENO, pieces.data() + k, n);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Whole pieces written are passed, a piece written in part goes on from where it stopped.
    auto left = static_cast<size_t>(written);
    while (k < pieces.size() && left >= pieces[k].iov_len) left -= pieces[k++].iov_len;
    if (left > 0) {
      pieces[k].iov_base = static_cast<char*>(pieces[k].iov_base) + left;
      pieces[k].iov_len -= left;
    }
  }
  pieces.clear();
  return true;
}

// The residues are written as they lie in the data (every taxon holds NoOfSites of them); to
// standard output straight from there.
int PrintSequences(const TD_InputSeqData& data, std::ostream& out) {
  const int n = data.OtuInfos->NoOfOtus();
  std::vector<std::string> names(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) names[static_cast<size_t>(i)] = '>' + FastaWord(data.OtuInfos->Otu(i)->Name) + '\n';
  const auto sites = static_cast<size_t>(data.NoOfSites);
  if (&out != &std::cout) {
    for (int i = 0; i < n; ++i)
      out << names[static_cast<size_t>(i)] << std::string_view(static_cast<const char*>(data.OtuInfos->Otu(i)->Data), sites)
          << '\n';
    return 0;
  }
  out.flush();
  std::vector<iovec> pieces;
  static const char lineEnd = '\n';
  for (int i = 0; i < n; ++i) {
    std::string& name = names[static_cast<size_t>(i)];
    pieces.push_back({name.data(), name.size()});
    pieces.push_back({const_cast<void*>(data.OtuInfos->Otu(i)->Data), sites});
    pieces.push_back({const_cast<char*>(&lineEnd), 1});
    if ((pieces.size() >= 3 * 256 || i + 1 == n) && !WriteAll(pieces))
      throw EOrvaError(std::string("The sequences could not be written: ") + std::strerror(errno));
  }
  return 0;
}

int Read(const std::vector<std::string>& given, std::ostream& out) {
  std::vector<std::string> args = given;
  const TOpenAnswers answers = TakeOpenAnswers(args);
  if (args.size() != 1) throw EOrvaError(std::string("usage: orva_run read FILE ") + kOpenFlagsUsage);
  const TOpenedData data = OpenActiveData(args[0], answers);
  return data.Seq != nullptr ? PrintSequences(*data.Seq, out) : PrintDistances(*data.Dist, out);
}

}  // namespace

TVerb ReadVerb() { return {"read", std::string("FILE ") + kOpenFlagsUsage, Read}; }

}  // namespace orva::run
