// The mutation diagnosis without the service:
//   mdquery TERM          the gene-search request key and value (TAB between), or the message
//   mdreply FILE [--find TERM]
//                         for each line of a reply that converts, table columns 1-17 at precision
//                         2 separated by TABs; for an invalid reply its (rewritten) first line.
//                         With --find, for each record the columns where the search finds TERM,
//                         each search starting after the last hit, ending in -1
//   mdcache FILE [FOLDER] the coordinate file cached as the cache thread does: each cache file's
//                         name and line count, or the invalid-line list, or "Error" and the message
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/RunVerbs.h"
#include "core/IMainThread.h"
#include "core/MErrorMessages.h"
#include "core/MPrivateFolder.h"
#include "core/MStringUtils.h"
#include "core/MTextFile.h"
#include "dispatch/MRunRegistry.h"
#include "dispatch/mutation/TDataCacheThread.h"
#include "dispatch/mutation/ZarN.h"

namespace orva::run {

namespace {

int RunQuery(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() != 1) RaiseError("mdquery takes one search term");
  const TGeneSearchQuery q = MakeGeneSearchQuery(args[0]);
  if (q.Kind == gqEmpty) out << "Please enter a valid search term\n";
  else if (q.Kind == gqTooShort) out << "Search term must have at least 4 characters\n";
  else out << q.Key << '\t' << q.Value << '\n';
  return 0;
}

int RunReply(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() != 1 && !(args.size() == 3 && args[1] == "--find"))
    RaiseError("mdreply takes a reply file and optionally --find TERM");
  const bool find = args.size() == 3;
  std::string text;
  if (!ReadTextFile(args[0], text)) RaiseError("Unable to read " + args[0]);
  std::vector<std::string> lines = SplitLines(text);
  std::string error;
  if (!IsValidResponse(lines, error)) {
    if (!error.empty()) out << error << '\n';
    else if (!lines.empty() && !Trim(lines[0]).empty()) out << lines[0] << '\n';
    else out << "Oops! The ORVA-MD server did not return a valid response.\n";
    return 0;
  }
  std::string row;
  for (const std::string& line : lines) {
    const auto d = DiagnosisFromLine(line);
    if (!d) continue;
    row.clear();
    if (find) {
      for (int start = 1;;) {
        const int c = d->FindInColumns(args[2], start);
        row += std::to_string(c);
        if (c < 0) break;
        row += ' ';
        start = c + 1;
      }
      out << row << '\n';
      continue;
    }
    for (int c = 1; c <= kPredictionColumns; ++c) {
      if (c > 1) row += '\t';
      row += PredictionCellText(*d, c, 2);
    }
    out << row << '\n';
  }
  return 0;
}

int CountLines(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  int n = 0;
  std::string line;
  while (std::getline(in, line)) ++n;
  return n;
}

int RunCache(const std::vector<std::string>& args, std::ostream& out) {
  if (args.empty() || args.size() > 2) RaiseError("mdcache takes a coordinate file and an optional folder");
  // Started as the mutation explorer starts it: on its own thread, its end relayed to the main
  // thread, which this one is while it waits.
  THeadlessMainThread mainThread;
  auto thread = std::make_unique<TDataCacheThread>();
  thread->FileName = args[0];
  thread->Folder = args.size() == 2 ? args[1] : GetRunTempDir();
  TCacheOutcome outcome;
  bool done = false;
  thread->OnDone = [&](const std::vector<std::string>& list, bool hasErrors) {
    outcome.List = list;
    outcome.HasErrors = hasErrors;
    done = true;
  };
  TDataCacheThread::Start(std::move(thread));
  WaitOnMainThread([&done] { return done; });
  if (outcome.HasErrors && !outcome.List.empty() && outcome.List[0] == "Error") {
    out << "Error\n" << (outcome.List.size() > 1 ? outcome.List[1] : "") << '\n';
    return 1;
  }
  if (outcome.HasErrors) {
    for (const std::string& l : outcome.List) out << l << '\n';
    return 0;
  }
  for (const std::string& f : outcome.List)
    out << std::filesystem::path(f).filename().string() << '\t' << CountLines(f) << '\n';
  return 0;
}

}  // namespace

std::vector<TVerb> MutationVerbs() {
  return {{"mdquery", "TERM", RunQuery}, {"mdreply", "FILE [--find TERM]", RunReply}, {"mdcache", "FILE [FOLDER]", RunCache}};
}

}  // namespace orva::run
