/*
 * Takes a local IQ-TREE run from the active data to its final message. A NEXUS copy is named and
 * written for the program to read, option arguments become settings lines, and a run object is
 * started on a link thread or handed to a replacement starter. The thread's completion handler
 * owns the run: it first reports the outcome and deletes the exchange files, then removes the run
 * folder and frees the run. That order matters, because the report reads the link and output tail
 * the run holds.
 */
#include "dispatch/MIQTreeLaunch.h"

#include <cctype>
#include <filesystem>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MProcessPack.h"
#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"
#include "core/MAtomicFile.h"
#include "core/MPrivateFolder.h"
#include "core/MRuntimeProgress.h"
#include "data/MD_InputSeqData.h"
#include "dispatch/MAppLink.h"
#include "dispatch/MAppLinkThread.h"
#include "dispatch/MRunRegistry.h"

namespace orva {

namespace fs = std::filesystem;

namespace {

// IQ-TREE's output kept for the message of a failed run.
constexpr std::size_t kOutputTailBytes = 64 * 1024;

// An empty string counts as blank, so "-m=" has a blank value.
bool Blank(const std::string& s) {
  for (char c : s)
    if (!std::isspace(static_cast<unsigned char>(c))) return false;
  return true;
}

// The line break is added only once there is text, so leading empty lines vanish: "", "a" gives
// "a".
std::string JoinedLines(const TStringList& lines) {
  std::string text;
  for (const std::string& l : lines) text += (text.empty() ? "" : "\n") + l;
  return text;
}

// A path that cannot be examined counts as absent, because the error code is dropped instead of
// thrown.
bool Exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// Where a run's completion is handled: the registry keeps the run and its thread until then.
class TIQTreeTerminator final : public IThreadTerminator {
 public:
  explicit TIQTreeTerminator(std::unique_ptr<TIQTreeLocalRun> run) : FRun(std::move(run)) {}
  void OnThreadDone(TORVAThread& sender) override {
    // The outcome must be handled before the next call, which destroys the run; sender.Link points
    // into that run and must not be read afterwards.
    IQTreeRunFinished(static_cast<TIQTreeLinkThread&>(sender), FRun->OutputTail);
    IQTreeLinkResultCallback(std::move(FRun));
  }

 private:
  std::unique_ptr<TIQTreeLocalRun> FRun;
};

}  // namespace

std::string IQTreeNexusCopyName(const std::string& dataFile) {
  // The test covers the whole path and is case-sensitive; ".nexus" matches as well.
  if (dataFile.find(".nex") != std::string::npos) return "";
  // Absolute: the program runs in a folder of its own.
  std::error_code ec;
  const fs::path file = fs::absolute(dataFile, ec);
  const fs::path folder = file.parent_path();
  const std::string base = file.stem().string(), ext = file.extension().string();
  const std::string suffix = NextAvailableFileSuffix(dataFile);
  fs::path copy = folder / (base + suffix + ".nex");
  if (!Exists(copy)) return copy.string();
  // A NEXUS file of that name is someone's data: the next number free for both names is taken.
  for (long long n = suffix.empty() ? 0 : std::stoll(suffix) + 1;; ++n) {
    // With data.fas, an empty suffix and an existing data.nex, the first try is data0.nex, taken
    // only if data0.fas is free too. A suffix of "3" would start at 4.
    const std::string number = std::to_string(n);
    copy = folder / (base + number + ".nex");
    if (!Exists(copy) && !Exists(folder / (base + number + ext))) return copy.string();
  }
}

void WriteIQTreeNexusCopy(const TD_InputSeqData& data, const std::string& fileName) {
  std::vector<std::string> sequences;
  sequences.reserve(static_cast<std::size_t>(std::max(0, data.NoOfTaxa)));
  for (int i = 0; i < data.NoOfTaxa; ++i) {
    const char* s = data.GetSequence(i);
    // A null sequence becomes an empty row, which keeps row i matched to taxon i.
    std::string& row = sequences.emplace_back(s ? s : "");
    // IQ-TREE's NEXUS reader takes lower-case bases but no lower-case ambiguity codes ("n").
    for (char& c : row)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  std::vector<std::string> lines;
  data.WriteNexusDnaData(lines, sequences, data.NoOfSites);
  // The row copies are dropped before the file text is built, so the sequences are not held longer
  // than needed.
  sequences = {};
  TAtomicFile out(fileName);
  std::string buffer;
  constexpr std::size_t kFlushBytes = 1 << 20;
  for (const std::string& line : lines) {
    buffer += line;
    buffer += '\n';
    // Text goes out in pieces of about 1 MiB; the write after the loop carries the remainder.
    if (buffer.size() >= kFlushBytes) {
      out.Write(buffer);
      buffer.clear();
    }
  }
  out.Write(buffer);
  out.Commit();
}

TStringList IQTreeSettingLines(const std::vector<std::string>& args) {
  TStringList lines;
  // A dash followed by a digit or a point is a negative number, hence a value: "-x", "-1.5"
  // becomes "-x=-1.5". A lone "-" is a value too.
  auto isFlag = [](const std::string& s) {
    return s.size() > 1 && s[0] == '-' && !std::isdigit(static_cast<unsigned char>(s[1])) && s[1] != '.';
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i + 1 < args.size() && !isFlag(args[i + 1])) {
      lines.push_back(args[i] + "=" + args[i + 1]);
      // The value has been consumed with its flag, so it must not be read again as an entry.
      ++i;
    } else {
      lines.push_back(args[i]);
    }
  }
  return lines;
}

void CleanIQTreeSettings(TStringList& settings) {
  // Walking backwards keeps the indexes still to be visited valid when an entry is erased.
  for (std::size_t i = settings.size(); i-- > 0;) {
    const std::string& line = settings[i];
    // Only the first '=' separates name and value, so a value may itself contain '='.
    const std::size_t eq = line.find('=');
    // A switch ("-redo") has no value to lose.
    const bool blank = eq == std::string::npos ? Blank(line) : Blank(line.substr(0, eq)) || Blank(line.substr(eq + 1));
    if (blank) settings.erase(settings.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

std::string IQTreeExitStatusMessage(int status) {
  switch (status) {
    case 1: return "Error-Alignment Failed: IQTREE application did not produce any output!";
    case 2:
    case 7:
    case 9: return "Error-Alignment Failed: An error has occurred during the Alignment Process.";
    case 3: return "Error-Alignment Failed: IQTREE Log file did not end properly, suggesting an unhandled exception.";
    case 4:
      return "Error-Alignment Failed: Computer reported lack of enough memory (RAM). Try freeing up memory by closing "
             "other programs and starting over.";
    case 5:
      return "Alignment failed. IQTREE needs more memory than you specified. You can try to re-run the analysis and "
             "specify a higher value for max memory (MB)";
    case 6: return "Error-Alignment Failed: No IQTREE alignment log file was found.";
    case 8: return "Error-Alignment Failed: IQTREE has encountered a Fatal Exception.";
    default: return "";
  }
}

// Defined here because the header only forward-declares the held types, and unique_ptr needs them
// complete to delete them. Members go in reverse order: the link first, then the info and the
// request, the progress window last.
TIQTreeLocalRun::TIQTreeLocalRun() = default;
TIQTreeLocalRun::~TIQTreeLocalRun() = default;

namespace {
// Holds the replacement starter for the whole process; an empty one selects the link thread.
TIQTreeRunStarter& RunStarter() {
  static TIQTreeRunStarter starter;
  return starter;
}
}  // namespace

TIQTreeRunStarter SetIQTreeRunStarter(TIQTreeRunStarter starter) {
  TIQTreeRunStarter previous = std::move(RunStarter());
  RunStarter() = std::move(starter);
  return previous;
}

std::vector<std::string> IQTreeArgumentVector(TIQTreeLink& link) {
  TStringList lines;
  link.BuildCommandLine(link.GetParams(), lines);
  std::vector<std::string> argv{link.ExeFile};
  for (std::string& a : TAppLink::SplitArgumentLines(lines)) argv.push_back(std::move(a));
  return argv;
}

void StartIQTreeLocalRun(std::unique_ptr<TIQTreeLocalRun> run) {
  // A replacement starter takes ownership of the run, and no thread or progress window is set up
  // here.
  if (RunStarter()) {
    RunStarter()(std::move(run));
    return;
  }
  auto thread = std::make_unique<TIQTreeLinkThread>();
  // The thread only borrows the link. The run that owns it moves into the terminator below and so
  // lasts until completion.
  thread->Link = run->Link.get();
  thread->ConnectProgress(*run->Progress);
  // IQ-TREE's output reaches the progress window with each stop question; its end is kept.
  TIQTreeLocalRun* kept = run.get();
  // The handler installed by ConnectProgress is copied and wrapped, so connecting must come first;
  // its answer is still what decides about stopping.
  thread->OnCheckCancel = [kept, show = thread->OnCheckCancel](const std::string& text) {
    if (!text.empty()) {
      kept->OutputTail += text;
      // The tail may grow to 128 KiB before it is cut back to its last 64 KiB, so the text is not
      // shifted on every new piece of output.
      if (kept->OutputTail.size() > 2 * kOutputTailBytes)
        kept->OutputTail.erase(0, kept->OutputTail.size() - kOutputTailBytes);
    }
    return show(text);
  };
  run->Progress->SetMarqueeInterval(3000);
  run->Progress->SetMarqueeMode(true);
  run->Progress->Show();
  std::unique_ptr<TORVAThread> started = std::move(thread);
  std::unique_ptr<IThreadTerminator> terminator = std::make_unique<TIQTreeTerminator>(std::move(run));
  StartAnalysisThread(started, terminator);
}

// Picks at most one message. A failed thread comes first, then the link's exit status, then its
// error lines; an aborted link or exit code 999 gets none of the link's messages.
void IQTreeRunFinished(TIQTreeLinkThread& sender, const std::string& outputTail) {
  TIQTreeLink* link = sender.Link;
  if (!sender.Success || sender.Outcome() == toFailed) {
    std::string why = JoinedLines(sender.Errors);
    // The fatal error's text stands in when the thread collected no error lines.
    if (why.empty()) why = sender.FatalError().Message;
    MessageDlg(kIQTreeAbnormalEnd + why, mtError, {mbOK});
  } else if (link && !link->Aborted && link->ExitCode != 999) {
    if (link->ResultStatus != 0) {
      if (const std::string m = IQTreeExitStatusMessage(link->ResultStatus); !m.empty()) MessageDlg(m, mtError, {mbOK});
    } else if (!link->Errors.empty()) {
      // A program that failed says why in its own words.
      std::string text = kIQTreeAbnormalEnd + JoinedLines(link->Errors);
      // Only lines that begin with "ERROR" are added. The tail is cut by bytes, so its first line
      // may be incomplete and then fail the test.
      for (const std::string& line : SplitLines(outputTail))
        if (line.rfind("ERROR", 0) == 0) text += "\n" + line;
      MessageDlg(text, mtError, {mbOK});
    }
  }
  if (link && link->AnalysisInfo && link->AnalysisInfo->ProgressWindow) link->AnalysisInfo->ProgressWindow->Hide();
  // Only what the link made in its own run folder goes.
  if (link && !link->TempDir.empty()) {
    std::error_code ec;
    // The regular-file test keeps folders from being deleted, and the error code keeps a failed
    // deletion from throwing.
    for (const std::string& f : {link->OutputFile, link->TempDir + kIQTreeInputFile, link->TempDir + kIQTreeLogFile})
      if (!f.empty() && fs::is_regular_file(f, ec)) fs::remove(f, ec);
  }
}

void IQTreeLinkResultCallback(std::unique_ptr<TIQTreeLocalRun> result) {
  if (!result) return;
  // The exception is caught within this function, so a folder that stays behind leads to a message
  // and the run is still freed below.
  try {
    if (TIQTreeLink* link = result->Link.get(); link && !link->TempDir.empty()) {
      std::error_code ec;
      // A folder that is already gone is no error here and passes the check below.
      fs::remove_all(link->TempDir, ec);
      if (ec || Exists(link->TempDir))
        throw EOrvaError("the run folder " + link->TempDir + " could not be removed" +
                         (ec ? ": " + ec.message() : std::string()));
      link->TempDir.clear();
    }
  } catch (const std::exception& e) {
    MessageDlg(kIQTreeResultFailed + std::string(e.what()), mtError, {mbOK});
  }
  result.reset();
}

}  // namespace orva
