/*
 * Runs MUSCLE and IQ-TREE as child processes and digests what they print. A link's Execute deletes
 * the old result file, reports the options and calls Run, which gets flag=value lines from the
 * virtual BuildCommandLine, splits them into arguments and reads the child's output until it ends
 * or a stop is asked for. Each chunk passes the cancel question before it reaches ProcessOutput.
 * Failures inside the run are gathered in Errors, and RunEnded follows once the child is gone. For
 * MUSCLE that step normally leads to CheckResult, which judges the run by its files.
 */
#include "dispatch/MAppLink.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <pugixml.hpp>

#include "analysis/options/MExternalTool.h"
#include "core/EOrvaError.h"
#include "core/IMainThread.h"
#include "core/MErrorMessages.h"
#include "core/MPrivateFolder.h"
#include "core/MStringUtils.h"
#include "data/MD_Sequences.h"
#include "dispatch/MChildProcess.h"

namespace orva {

namespace fs = std::filesystem;

namespace {

std::atomic<int> GLiveLinks{0};

constexpr std::size_t kChunkSize = 2048;
// The longest wait for output before Run asks the cancel question again; a larger value makes a
// silent program slower to stop.
constexpr int kQuietMs = 250;

std::string TrimText(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

bool SameTextNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y)); });
}

std::string LineName(const std::string& line) { return line.substr(0, line.find('=')); }

// The value of the first line named Name (names without regard to case).
std::string ValueOf(const TStringList& lines, const std::string& name) {
  // The first match wins, so "-a=1" and "-a=2" give "1". Only the first '=' separates, so "-x=a=b"
  // gives "a=b"; a line without '=' is all name and has an empty value.
  for (const std::string& l : lines) {
    const std::size_t eq = l.find('=');
    if (SameTextNoCase(l.substr(0, eq), name)) return eq == std::string::npos ? "" : l.substr(eq + 1);
  }
  return "";
}

void ShowOnMainThread(const std::string& text) {
  // The lambda holds text by reference, so this relies on the call returning only after the lambda
  // has run.
  SynchronizeWithMainThread([&text] { ShowErrorMessage(EOrvaError(text)); });
}

// Element ids of the configuration: a "name" attribute (trimmed, any case) equal to Name.
pugi::xml_node FindParam(const pugi::xml_node& node, const std::string& name) {
  // Depth first in document order: an element is tested before its own children. One that has the
  // name but no "cmd" is passed over, yet its children are still searched.
  for (pugi::xml_node child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    bool named = false;
    // Only the attribute's name ignores case; its value must match exactly after trimming.
    for (pugi::xml_attribute a : child.attributes())
      if (SameTextNoCase(TrimText(a.name()), "name") && TrimText(a.value()) == name) named = true;
    if (named && child.attribute("cmd")) return child;
    if (pugi::xml_node hit = FindParam(child, name)) return hit;
  }
  return {};
}

// The ok flag tells whether the file could be opened; an empty file gives true and an empty text.
std::string ReadWholeFile(const std::string& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  ok = static_cast<bool>(in);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void RemoveRunFolder(const std::string& folder) {
  if (folder.empty()) return;
  std::error_code ec;
  // The error_code form does not throw on a file system error, which matters because the
  // destructor calls this.
  fs::remove_all(folder, ec);
}

}  // namespace

// ---- TAppLink ----

TAppLink::TAppLink(void* owner) : Owner(owner) { ++GLiveLinks; }

// The exchange files go with the folder, so results must be read before the link is destroyed.
TAppLink::~TAppLink() {
  RemoveRunFolder(TempDir);
  --GLiveLinks;
}

int TAppLink::LiveLinkCount() { return GLiveLinks.load(); }

// MuscleDone recognises a stopped run by the 999 and skips the result check. Outside Run there is
// no process, and only the code is set.
void TAppLink::Abort() {
  if (FProcess) FProcess->Terminate(2000);
  ExitCode = 999;
}

// Each parameter is looked up by name in the configuration and replaced by the element's "cmd"
// text. With cmd "-g" and the line "gap=5", an "integer" element yields "-g=5", any other tag than
// "integer" or "double" just "-g". Names the configuration lacks are skipped. False makes Run
// record an error instead of starting the program.
bool TAppLink::BuildCommandLine(const TStringList* params, TStringList& args) {
  try {
    if (!fs::exists(ConfigFile)) throw EOrvaError("Missing config file for applinker: " + ConfigFile);
    pugi::xml_document doc;
    if (!doc.load_file(ConfigFile.c_str())) throw EOrvaError("The configuration " + ConfigFile + " is not XML");
    args.clear();
    if (!params || params->empty()) return false;
    for (const std::string& line : *params) {
      const std::string name = LineName(line);
      const std::string value = ValueOf(*params, name);
      pugi::xml_node hit = FindParam(doc, name);
      if (!hit) continue;
      std::string arg = hit.attribute("cmd").value();
      const std::string tag = hit.name();
      if (tag == "integer" || tag == "double") arg += "=" + value;
      if (!arg.empty()) args.push_back(arg);
    }
    return true;
  } catch (const std::exception& e) {
    ShowOnMainThread(std::string("Oh no! An error has occurred: ") + e.what());
    return false;
  }
}

// "-in=a.fas" becomes the two arguments "-in" and "a.fas", while "-quiet=" becomes "-quiet" alone.
// No shell quoting is involved, so a value with blanks stays one argument.
std::vector<std::string> TAppLink::SplitArgumentLines(const TStringList& lines) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    const std::string flag = LineName(line);
    out.push_back(flag);
    const std::string value = ValueOf(lines, flag);
    if (!TrimText(value).empty()) out.push_back(value);
  }
  return out;
}

// LastOutput is set before the question is asked, so it holds the chunk even when the user stops;
// that chunk is then not processed.
void TAppLink::HandleOutputChunk(const std::string& chunk) {
  LastOutput = chunk;
  if (OnCheckCancel && OnCheckCancel(chunk)) {
    Aborted = true;
    Abort();
    return;
  }
  if (!chunk.empty()) ProcessOutput(chunk);
}

void TAppLink::ReportOptions(const std::string& heading, const TStringList& lines) {
  TOptionLines list{{"Analysis", heading + "[fsBold]"}, {"Parameters", "[fsBold]"}};
  for (const std::string& l : lines) {
    const std::size_t eq = l.find('=');
    const std::string flag = l.substr(0, eq);
    // Drops the leading dash for display: "-maxiters=8" is listed as "maxiters" and "8". An empty
    // flag is passed as it is because substr(1) would throw on it.
    list.emplace_back(flag.empty() ? flag : flag.substr(1), eq == std::string::npos ? "" : l.substr(eq + 1));
  }
  if (OnOptions) OnOptions(list);
}

void TAppLink::Run() {
  TChildProcess process;
  FBuffer.clear();
  try {
    FProcess = &process;
    TStringList args;
    if (!BuildCommandLine(GetParams(), args)) throw EOrvaError("unable to generate command-line arguments");
    // By convention the first argument is the program itself.
    std::vector<std::string> argv{ExeFile};
    for (std::string& a : SplitArgumentLines(args)) argv.push_back(std::move(a));
    process.Start(ExeFile, argv, TempDir);
    std::string pending;  // a chunk ends where the read ended; a line may go on in the next one
    char buffer[kChunkSize];
    while (!Aborted) {
      const long n = process.Read(buffer, kChunkSize, kQuietMs);
      // A timeout keeps the loop going; any other result of zero or less ends the reading.
      if (n == TChildProcess::kTimedOut) {
        // Quiet: only the stop request is looked at.
        if (OnCheckCancel && OnCheckCancel("")) {
          Aborted = true;
          Abort();
        }
        continue;
      }
      if (n <= 0) break;
      FBuffer.append(buffer, static_cast<std::size_t>(n));
      HandleOutputChunk(std::string(buffer, static_cast<std::size_t>(n)));
    }
    // After a stop the exit code must remain the 999 set by Abort, so the child's own status is
    // not fetched.
    if (!Aborted) {
      process.Wait();
      if (process.Exited()) ExitCode = process.ExitStatus();
      else {
        ExitCode = -1;
        throw EOrvaError("External process ended by signal " + std::to_string(process.Signal()));
      }
      if (ExitCode != 0) throw EOrvaError("External process finished with exit code " + std::to_string(ExitCode));
    }
  } catch (const std::exception& e) {
    Errors.push_back(e.what());
  }
  FProcess = nullptr;
  // An exception may have left the loop while the child was still working. It is stopped here so
  // that RunEnded sees files nobody is writing any more.
  if (process.Running()) process.Terminate(2000);
  RunEnded();
}

// ---- progress lines ----

TStringList ChunkLines(const std::string& chunk) {
  // "a\r\nb" gives "a" and "b". A final break adds no empty line, but two breaks in a row give one
  // between them.
  TStringList lines;
  std::string cur;
  for (std::size_t i = 0; i < chunk.size(); ++i) {
    const char c = chunk[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(cur);
      cur.clear();
      if (c == '\r' && i + 1 < chunk.size() && chunk[i + 1] == '\n') ++i;
    } else cur += c;
  }
  if (!cur.empty()) lines.push_back(cur);
  return lines;
}

namespace {

// The whole trimmed text must be a number: "12" passes, "12x" and values beyond int fail. After
// "12x" value has still been changed, so use it only on true.
bool ReadInt(const std::string& text, int& value) {
  const std::string t = TrimText(text);
  if (t.empty()) return false;
  std::size_t used = 0;
  try {
    value = std::stoi(t, &used);
  } catch (...) {
    return false;
  }
  return used == t.size();
}

bool ReadDecimal(const std::string& text, double& value) {
  const std::string t = TrimText(text);
  if (t.empty()) return false;
  std::istringstream in(t);
  // The classic locale keeps '.' the decimal point whatever the global locale is.
  in.imbue(std::locale::classic());
  in >> value;
  return !in.fail() && in.eof();
}

}  // namespace

// Fields are filled as they are read, so progress may be half changed when the result is false.
bool ParseProgressLine(const std::string& line, TMuscleProgress& progress) {
  const std::string s = TrimText(line);
  // Positions below are 1-based as the progress line's columns are counted; npos fails.
  const std::size_t pctSpace = s.find("% ");
  // In "21 MB(2%)" a bracket follows the percent sign, so this search finds the later "% " of the
  // progress figure. With that sign at index 40, indexes 34 to 39 are read; below 6 the
  // subtraction would wrap.
  if (pctSpace == std::string::npos || pctSpace < 6) return false;
  if (!ReadDecimal(s.substr(pctSpace - 6, 6), progress.PercentDone)) return false;
  // Here the first percent sign is wanted: "21 MB(2%)" gives 2 percent and, from the first blank
  // up to "MB", 21.
  const std::size_t open = s.find('('), pct = s.find('%');
  if (open == std::string::npos || pct == std::string::npos || pct <= open) return false;
  if (!ReadInt(s.substr(open + 1, pct - open - 1), progress.MemoryPercent)) return false;
  const std::size_t space = s.find(' '), mb = s.find("MB");
  if (space == std::string::npos || mb == std::string::npos || mb < space + 1) return false;
  if (!ReadInt(s.substr(space + 1, mb - space - 1), progress.MemoryMB)) return false;
  // Iteration and stage are taken from fixed columns, so text of another width before them makes
  // the line fail or be misread.
  if (s.size() < 29 || !ReadInt(s.substr(28, 4), progress.Iteration)) return false;
  progress.Stage = s.size() > 42 ? s.substr(42) : "";
  return true;
}

// ---- TMuscleLink ----

TMuscleLink::TMuscleLink(void* owner, const std::string& configuredExe)
    : TAppLink(owner), Sequences(std::make_unique<TSequenceList>()) {
  FClassTag = "TMuscleLink";
  App_HC = 2027;
  // Looked up before the folder is made, so a missing program leaves nothing behind.
  ExeFile = FindExecutable(kMuscleExecutable, configuredExe);
  if (ExeFile.empty())
    throw EOrvaError("ORVA installation appears to be corrupted; critical MUSCLE files are missing. Please reinstall ORVA.");
  TempDir = MakeToolRunFolder("muscle");
  InputFile = TempDir + kMuscleInputFile;
  OutputFile = TempDir + kMuscleResultFile;
}

// Defined here because destroying the unique_ptr needs the complete TSequenceList, which the
// header only declares.
TMuscleLink::~TMuscleLink() = default;

// A last flag without a value is left out: "-maxiters", "8", "-quiet" gives only "-maxiters=8".
void TMuscleLink::SetOptionArgs(const std::vector<std::string>& args) {
  for (std::size_t i = 0; i + 1 < args.size(); i += 2) Options.push_back(args[i] + "=" + args[i + 1]);
}

void TMuscleLink::PrepareOptions() {
  LogFile = TempDir + kMuscleLogFile;
  Options.push_back("-log=" + LogFile);
  // Coding DNA is passed as protein. A "-seqtype" already among the options keeps its say, since
  // SplitArgumentLines uses the first line's value.
  Options.push_back(std::string("-seqtype=") + (IsDNA && !IscDNA ? "DNA" : "Protein"));
}

bool TMuscleLink::BuildCommandLine(const TStringList*, TStringList& args) {
  args = Options;
  // Profile mode names its two inputs among the options.
  const bool profile = std::any_of(Options.begin(), Options.end(), [](const std::string& o) { return o.rfind("-in1=", 0) == 0; });
  if (!profile) args.push_back("-in=" + InputFile);
  args.push_back("-out=" + OutputFile);
  return true;
}

// Lines are tried from the last backwards and only the newest readable one is reported; a cut-off
// line at the end usually fails to parse and the one before it serves.
void TMuscleLink::ProcessOutput(const std::string& chunk) {
  OutputLines = ChunkLines(TrimText(chunk));
  TMuscleProgress p;
  while (!OutputLines.empty()) {
    const std::string line = OutputLines.back();
    OutputLines.pop_back();
    if (!ParseProgressLine(line, p)) continue;
    if (OnOutput) OnOutput(line);
    if (OnProgress) OnProgress(std::min(100, static_cast<int>(p.PercentDone)));
    if (OnStatus) {
      if (p.MemoryPercent > 80) OnStatus("Warning", "Memory low, only " + std::to_string(100 - p.MemoryPercent) + "% left");
      OnStatus("Memory Used (MB)", std::to_string(p.MemoryMB));
      if (!p.Stage.empty()) OnStatus("Status", p.Stage);
      OnStatus("Iteration:", std::to_string(p.Iteration));
    }
    break;
  }
}

void TMuscleLink::Execute() {
  try {
    std::error_code ec;
    // Without this, CheckResult could take the result of an earlier Execute for this one's.
    fs::remove(OutputFile, ec);
    PrepareOptions();
    ReportOptions("MUSCLE Multiple Sequence Alignment", Options);
    if (OnStatus) OnStatus("Status", "Initializing MUSCLE (may take a while)");
  } catch (const std::exception& e) {
    ShowOnMainThread(std::string("Error in the Application Linker during the Execute command. Error is: ") + e.what());
    return;
  }
  Run();
}

void TMuscleLink::RunEnded() {
  // A handler replaces MuscleDone, so it must call that itself if it wants the check and the
  // editor enabled.
  if (OnDone) OnDone(*this);
  else MuscleDone(*this);
}

// Later tests overrule earlier ones: a log with both "Fatal error" and the out-of-memory text ends
// as 4, not 8. Status 1, no output file, survives only if the log ends with "Finished" and shows
// none of the error texts.
void TMuscleLink::CheckResult() {
  ResultStatus = 0;
  if (!fs::exists(OutputFile)) ResultStatus = 1;
  int waited = 0;
  while (!fs::exists(LogFile)) {
    // With the default 5000 ms the wait gives up after 251 naps of 20 ms, when waited is 5020.
    if (waited > LogWaitMs) {
      ResultStatus = 6;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    waited += 20;
  }
  bool ok = false;
  const std::string text = ReadWholeFile(LogFile, ok);
  TStringList lines = SplitLines(text);
  while (!lines.empty() && TrimText(lines.back()).empty()) lines.pop_back();
  if (!ok || lines.empty()) {
    ResultStatus = 6;
    return;
  }
  const std::string last = lines.back();
  if (last.rfind("Finished", 0) != 0) ResultStatus = 3;
  if (last.rfind("Alignment not completed", 0) == 0) ResultStatus = 2;
  if (text.find("Fatal error") != std::string::npos) ResultStatus = 8;
  if (text.find("*** OUT OF MEMORY ***") != std::string::npos) ResultStatus = 4;
  if (text.find("*** Max MEMORY SPECIFIED EXCEEDED***") != std::string::npos) ResultStatus = 5;
}

void MuscleDone(TMuscleLink& link) {
  // The destructor enables the editor on every way out, also when CheckResult throws.
  struct TEnable {
    TMuscleLink& L;
    ~TEnable() {
      if (IAlignEditorLink* editor = L.AlignEditor) SynchronizeWithMainThread([editor] { editor->EnableAfterRun(); });
    }
  } enable{link};
  if (link.ExitCode != 999) link.CheckResult();
}

// ---- TIQTreeLink ----

TIQTreeLink::TIQTreeLink(void* owner, const std::string& configuredExe) : TAppLink(owner) {
  FClassTag = "TIQTreeLink";
  ExeFile = FindExecutable(kIQTreeExecutable, configuredExe);
  if (ExeFile.empty()) throw EOrvaError("IQ-TREE (" + std::string(kIQTreeExecutable) + ") was not found.");
  TempDir = MakeToolRunFolder("iqtree");
  OutputFile = TempDir + kIQTreeResultFile;
}

// The next argument is a value unless it looks like a flag, a dash followed by a non-digit. So
// "-m", "TEST", "-redo", "-seed", "-3" gives "-m=TEST", "-redo=" and "-seed=-3".
void TIQTreeLink::SetParamArgs(const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const bool hasValue = i + 1 < args.size() && !(args[i + 1].size() > 1 && args[i + 1][0] == '-' && !std::isdigit(static_cast<unsigned char>(args[i + 1][1])));
    Params.push_back(args[i] + "=" + (hasValue ? args[i + 1] : ""));
    if (hasValue) ++i;
  }
}

bool TIQTreeLink::BuildCommandLine(const TStringList*, TStringList& args) {
  args.clear();
  // DataFileName must be set before Execute. Coming first, it also decides the value of any "-s"
  // among Params.
  args.push_back("-s=" + DataFileName);
  args.insert(args.end(), Params.begin(), Params.end());
  return true;
}

void TIQTreeLink::Execute() {
  try {
    std::error_code ec;
    fs::remove(OutputFile, ec);
    // Lists Params alone; the "-s" line is added later, in BuildCommandLine.
    ReportOptions("IQTREE", Params);
    if (OnStatus) OnStatus("Status", "Initializing IQTREE (may take a while)");
  } catch (const std::exception& e) {
    ShowOnMainThread(std::string("Error in the Application Linker during the Execute command. Error is: ") + e.what());
    return;
  }
  Run();
}

}  // namespace orva
