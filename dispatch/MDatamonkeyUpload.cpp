/*
 * Sends codon data to a web service and opens the page with the result.
 * ExecuteCodonSelectionCommand collects the options and hands its run state to
 * SubmitCodonSelectionToDatamonkey, which settles which progress window and data to use and then
 * calls Submit. Submit prepares the sequences, writes them to a temporary NEXUS file, posts it
 * from a worker thread and turns the reply into a job address. TUploadRun holds what has to be
 * released, so a return or an exception at any step cleans up the same way. Refusals are shown as
 * warnings and return false; other failures travel as exceptions to the one handler that displays
 * them.
 */
#include "dispatch/MDatamonkeyUpload.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "analysis/options/MAnalysisOptionsFile.h"
#include "core/EOrvaError.h"
#include "core/IBrowserWindows.h"
#include "core/IMainWindowHost.h"
#include "core/IUserDialogs.h"
#include "core/MAtomicFile.h"
#include "core/MErrorMessages.h"
#include "core/MHttpClient.h"
#include "core/MMenuPreferences.h"
#include "core/MNetworkSettings.h"
#include "core/MOrvaIniFile.h"
#include "core/MPrivateFolder.h"
#include "core/MRuntimeProgress.h"
#include "core/MStringUtils.h"
#include "core/OrvaConsts.h"
#include "data/MD_InputSeqData.h"
#include "data/MOtuInfo.h"
#include "dispatch/ICommandHost.h"
#include "dispatch/MAnalysisRun.h"

namespace orva {

namespace {

constexpr const char* kNoSitesMessage = "All Sites were removed, try partial deletion rather than complete.";
constexpr const char* kTooFewSeqsMessage = "At least three sequences are needed for calculating codon-by-codon selection.";
// The reply is a short JSON object; anything near this size is not the service's.
constexpr uint64_t kReplyLimit = 1 << 20;

void ShowUploadError(const std::string& text) { MessageDlg(kErrorPrefix + text, mtError, {mbOK}); }

// Whatever Submit owns, released on every path: the NEXUS file first, then the run state, then
// the progress window it refers to.
struct TUploadRun {
  std::unique_ptr<TAnalysisInfo> Info;
  std::unique_ptr<TRuntimeProgress> OwnedProgress;
  TRuntimeProgress* Progress = nullptr;
  TD_InputSeqData* Data = nullptr;
  std::string NexusFile;
  ~TUploadRun() {
    // Submit clears this pointer itself after a normal preparation. This covers the case where the
    // preparation throws, so the data do not keep a pointer to a window that is freed a few lines
    // below.
    if (Data) Data->RuntimeProgress = nullptr;
    if (!NexusFile.empty()) {
      // The error_code overload reports a failed removal without throwing, which matters because
      // an exception leaving a destructor would end the program.
      std::error_code ec;
      std::filesystem::remove(NexusFile, ec);
    }
    // Progress may be a window that Info refers to and someone else owns, so it is only hidden
    // here, and before Info goes.
    if (Progress && Progress->GetVisible()) Progress->Hide();
    // Reset by hand because members are destroyed in reverse order of declaration, which would
    // free OwnedProgress while Info still points to it.
    Info.reset();
    OwnedProgress.reset();
  }
};

// The code-table name of a genetic code as the codon-selection preferences name it (their own
// list); other names are the tables' own.
std::string CodeTableNameOf(const std::string& name) {
  static const std::pair<const char*, const char*> kNames[] = {
      {"Universal code", "Standard"},
      {"Vertebrate mitochondrial DNA code", "Vertebrate Mitochondrial"},
      {"Invertebrate mitochondrial DNA code", "Invertebrate Mitochondrial"},
      {"Yeast mitochondrial DNA code", "Yeast Mitochondrial"},
      {"Mold, Protozoan and Coelenterate mt; Mycloplasma/Spiroplasma", "Mold Mitochondrial"},
      {"Ciliate, Dasycladacean and Hexamita Nuclear code", "Ciliate Nuclear"},
      {"Echinoderm mitochondrial DNA code", "Echinoderm Mitochondrial"},
      {"Euplotid Nuclear code", "Euplotid Nuclear"},
      {"Alternative Yeast Nuclear code", "Alternative Yeast Nuclear"},
      {"Ascidian mitochondrial DNA code", "Ascidian Mitochondrial"},
      {"Flatworm mitochondrial DNA code", "Flatworm Mitochondrial"},
      {"Blepharisma Nuclear code", "Blepharisma Macronuclear"},
  };
  // The comparison is exact, including case and punctuation, so an entry must be spelled just as
  // the preferences spell it.
  for (const auto& [listed, table] : kNames)
    if (name == listed) return table;
  return name;
}

// The service's number for the run's genetic code: the "Genetic Code" option, else the data's.
int RunGeneticCodeId(const TAnalysisInfo& info, const TD_InputSeqData& data) {
  std::string name = info.MyDistPack ? info.MyDistPack->GeneticCode : std::string();
  std::string table = data.GetCodeTable();
  // Without a usable name from the options, the data's own table stays in force, and name is
  // replaced only so that the error text below can tell the user which code was refused.
  if (!name.empty() && name != "N/A" && name != "Not Applicable") table = CodeTableByName(CodeTableNameOf(name));
  else name = data.CodeTableName;
  const int id = DatamonkeyGeneticCodeId(table);
  if (id < 0) throw EOrvaError("Datamonkey does not offer the genetic code " + (name.empty() ? table : name) + ".");
  return id;
}

// The names of the prepared rows: the taxa the run uses, in its order (a taxon left out before a
// used one must not shift the names onto other sequences).
std::vector<std::string> PreparedRowNames(const TAnalysisInfo& info) {
  // Names and sequences are matched purely by position, so unequal counts would label rows with
  // the wrong taxon. The run stops instead.
  if (info.MyUsedOtuInfos.size() != info.MySeqs.size())
    throw EOrvaError("Failed to prepare data for codon based test of selection.");
  std::vector<std::string> names;
  names.reserve(info.MyUsedOtuInfos.size());
  for (const TOtuInfo* otu : info.MyUsedOtuInfos) {
    if (!otu) throw EOrvaError("Failed to prepare data for codon based test of selection.");
    names.push_back(otu->Name);
  }
  return names;
}

// Runs the request on a worker while the progress window stays responsive; its Stop ends the
// transfer. Stopped tells whether the user stopped it.
bool UploadResponsive(THttpRequest request, TRuntimeProgress& progress, THttpReply& reply, std::string& failure,
                      bool& stopped) {
  std::atomic<bool> stop{false}, done{false};
  // The lambda refers to a local variable. That holds because both ways out of this function join
  // the worker first.
  request.Stopped = [&stop] { return stop.load(); };
  bool ok = false;
  std::thread worker([&] {
    ok = TryHttpRequest(request, reply, failure);
    // Set last, after reply and failure have been filled, so the waiting loop cannot end while the
    // worker is still writing them.
    done = true;
  });
  try {
    while (!done.load()) {
      progress.ProcessMessages();
      if (progress.GetStopExecution()) stop = true;
      // The pause keeps the loop from using a whole processor core, yet a press of Stop is still
      // picked up after about 20 milliseconds.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  } catch (...) {
    stop = true;
    // Destroying a thread that is still joinable terminates the program, and the worker uses this
    // function's locals by reference, so it has to finish before the exception goes on.
    worker.join();
    throw;
  }
  worker.join();
  // A Stop that comes too late to interrupt the transfer does not count: with ok true the service
  // has answered, and the reply is handled as usual.
  stopped = stop.load() && !ok;
  return ok;
}

// Steps 2 to 6; raises EOrvaError for what is shown with the error prefix.
bool Submit(TUploadRun& run) {
  TAnalysisInfo& info = *run.Info;
  TRuntimeProgress& progress = *run.Progress;
  progress.FitStatusNameColumn("Status");
  progress.AddRunStatusInfo("Status", "Preparing data");
  progress.Show();

  TD_InputSeqData& data = *run.Data;
  data.RuntimeProgress = &progress;
  std::vector<int> codons;
  int sites = 0, seqs = 0;
  // Emptied first so that the rows counted against MyUsedOtuInfos later are only those of this
  // preparation.
  info.MySeqs.clear();
  data.PrepareDataForCodonTest(info.DataPrepRequest(), info.MySeqs, codons, sites, seqs);
  data.RuntimeProgress = nullptr;
  info.NoOfSeqs = seqs;
  info.NoOfSites = sites;
  if (info.AnalysisSummary && info.SummaryAccess.SetNumTaxa)
    info.SummaryAccess.SetNumTaxa(*info.AnalysisSummary.get(), seqs);
  // The checks show their own warning and return false instead of throwing, so the caller adds no
  // second dialog. The window is hidden first so that it does not stay up beside the message.
  if (info.NoOfSites < 1) {
    progress.Hide();
    ShowWarningMessage(kNoSitesMessage);
    return false;
  }
  if (info.NoOfSeqs < 3) {
    progress.Hide();
    ShowWarningMessage(kTooFewSeqsMessage);
    return false;
  }
  const std::vector<std::string> names = PreparedRowNames(info);
  // Looked up before anything is written or sent, so a genetic code the service lacks ends the run
  // early.
  const int codeId = RunGeneticCodeId(info, data);

  const std::string folder = GetRunTempDir();
  const std::string suffix = NextAvailableFileSuffix(folder + "HyPhyNexus.nex");
  const std::string file = folder + "HyPhyNexus" + suffix + ".nex";
  std::vector<std::string> lines;
  data.WriteNexusDnaData(lines, info.MySeqs, info.NoOfSites, &names);
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  // Recorded before the write starts, so the TUploadRun destructor removes the file even if
  // writing, committing or uploading throws.
  run.NexusFile = file;
  {
    // The inner block ends the writer's life before the upload opens the file by name.
    TAtomicFile out(file);
    out.Write(text);
    out.Commit();
  }
  if (!std::filesystem::exists(file)) throw EOrvaError("Cache file missing: " + file);

  const std::string uploadUrl = DatamonkeyBaseUrl() + "/slac";
  THttpRequest request;
  request.Url = uploadUrl;
  // The first part names the file without its folder: the user's folder names stay here.
  request.Form = {{"", std::filesystem::path(file).filename().string(), false},
                  {"gencodeid", std::to_string(codeId), false},
                  {"files", file, true}};
  request.MaxBytes = kReplyLimit;
  request.Timeouts.ConnectSeconds = 30;
  request.Timeouts.TotalSeconds = 300;
  request.CaBundleFile = ReadNetworkSettings().CaBundleFile;
  progress.UpdateRunStatusInfo("Status", "Uploading data to Datamonkey");
  THttpReply reply;
  std::string failure;
  bool stopped = false;
  const bool sent = UploadResponsive(std::move(request), progress, reply, failure, stopped);
  // The user asked for this, so it ends without a message; the caller sees only false.
  if (stopped) return false;
  std::string jobPath;
  // A failed transfer with no status, or with a 2xx status whose body did not arrive properly, is
  // reported in the transfer's own words. With a status such as 500 it goes on to
  // DatamonkeyJobPath, which words the failure as "HTTP status 500".
  if (!sent && (reply.Status == 0 || (reply.Status >= 200 && reply.Status <= 299))) throw EOrvaError(failure);
  if (!DatamonkeyJobPath(reply.Status, reply.Body, jobPath, failure)) throw EOrvaError(failure);

  // uploadUrl ends in "/slac" and jobPath starts with "/", so a job named ab-1 gives the base
  // address followed by "/slac/ab-1".
  const std::string resultUrl = uploadUrl + jobPath;
  // Recorded before the browser is opened, so the job can still be found when no browser window is
  // created. That case also counts as success.
  MainWindowHost().SetLastWebJob(resultUrl, jobPath);
  if (IsDeveloper) MainWindowHost().SetJobBadgeImage(2, 1);
  if (IBrowserWindow* browser = BrowserWindows().CreateNewChromiumBrowser(bmWebPageViewer, true)) {
    browser->LoadUrl(resultUrl);
    browser->ShowWindow();
  }
  progress.Hide();
  return true;
}

}  // namespace

std::string DatamonkeyBaseUrl() {
  std::string url = kDefaultDatamonkeyBaseUrl;
  try {
    const TOrvaIniFile ini(GetPrivateFile(kSettingsIniName));
    // The default is passed in as the fallback value. If reading throws, the assignment never
    // happens and url still holds that default.
    url = Trim(ini.ReadString(kModePickerSection, kDatamonkeyBaseUrlIdent, url));
  } catch (...) {
    // An unreadable settings file leaves the default.
  }
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

bool SubmitCodonSelectionToDatamonkey(std::unique_ptr<TAnalysisInfo> Info, std::unique_ptr<TRuntimeProgress> Progress,
                                      TD_InputSeqData* Data) {
  TUploadRun run;
  run.Info = std::move(Info);
  run.OwnedProgress = std::move(Progress);
  try {
    if (!run.Info) throw EOrvaError("No analysis to submit.");
    // A window passed in takes precedence over the one Info already has; only when both are absent
    // is a new one made below.
    run.Progress = run.OwnedProgress ? run.OwnedProgress.get() : run.Info->ProgressWindow;
    if (!run.Progress) {
      run.OwnedProgress = std::make_unique<TRuntimeProgress>();
      run.Progress = run.OwnedProgress.get();
    }
    // Info must point to the window really in use, since it may have arrived with another one or
    // with none.
    run.Info->ProgressWindow = run.Progress;
    run.Data = Data ? Data : D_InputSeqData();
    if (!run.Data) throw EOrvaError("No sequence data are active.");
    return Submit(run);
  } catch (const std::exception& e) {
    // Hidden before the error dialog opens. The destructor would do it only after the user had
    // closed that dialog.
    if (run.Progress && run.Progress->GetVisible()) run.Progress->Hide();
    if (*e.what()) ShowUploadError(e.what());
  }
  return false;
}

void ExecuteCodonSelectionCommand(TDistTreeDlgOption Operation, const std::string& /*Title*/, TProcessPack& Pack,
                                  ICommandHost& Host) {
  try {
    TAnalysisRun run;
    const std::string title = Host.ActiveDataTitle();
    run.InitRun(&Pack, Operation, Host.ActiveDataFileName(), title);
    run.Progress->SetHasCmdLineOutput(true);
    run.Progress->SetDataFileName(title);
    if (run.Info->AnalysisSummary && run.Info->SummaryAccess.SetDataType)
      run.Info->SummaryAccess.SetDataType(*run.Info->AnalysisSummary.get(), snCoding);
    // Returning here sends nothing; the run state is released with the local run object.
    if (!Host.GetAnalysisOptions(*run.Info, Operation)) return;
    // The result is ignored because the callee has already told the user about any failure. After
    // the moves, run no longer owns the analysis or its window.
    SubmitCodonSelectionToDatamonkey(std::move(run.Info), std::move(run.Progress), Host.ActiveSeqData());
  } catch (const EOrvaError& e) {
    ShowErrorMessage(e);
  } catch (const std::exception& e) {
    // Wrapped so that errors from the standard library and from other libraries are displayed in
    // the same way as the program's own.
    ShowErrorMessage(EOrvaError(e.what()));
  }
}

int DatamonkeyGeneticCodeId(const std::string& table) {
  // The service's numbers, each with a code of ours that has the same table.
  static const std::pair<const char*, int> kCodes[] = {
      {"Standard", 0},
      {"Vertebrate Mitochondrial", 1},
      {"Yeast Mitochondrial", 2},
      {"Mold Mitochondrial", 3},
      {"Invertebrate Mitochondrial", 4},
      {"Ciliate Nuclear", 5},
      {"Echinoderm Mitochondrial", 6},
      {"Euplotid Nuclear", 7},
      {"Alternative Yeast Nuclear", 8},
      {"Ascidian Mitochondrial", 9},
      {"Flatworm Mitochondrial", 10},
      {"Blepharisma Macronuclear", 11},
      {"Chlorophycean Mitochondrial", 12},
      {"Trematode Mitochondrial", 13},
      {"Scenedesmus obliquus Mitochondrial", 14},
      {"Thraustochytrium Mitochondrial", 15},
  };
  for (const auto& [name, id] : kCodes) {
    // The try block sits inside the loop so that one unknown name skips only its own entry and the
    // search goes on with the rest.
    try {
      if (CodeTableByName(name) == table) return id;
    } catch (...) {
      // a code missing from the tables matches nothing
    }
  }
  return -1;
}

bool DatamonkeyJobPath(long status, const std::string& reply, std::string& jobPath, std::string& failure) {
  const std::string prefix = "Datamonkey did not accept the upload: ";
  // Without a line break find_first_of gives npos and the whole reply is taken. A reply that
  // starts with a line break yields an empty text, which is reported as an empty reply.
  const std::string firstLine = reply.substr(0, reply.find_first_of("\r\n"));
  if (status < 200 || status > 299) {
    failure = prefix + "HTTP status " + std::to_string(status);
    return false;
  }
  // With the last argument false, malformed JSON gives a discarded value instead of an exception.
  // It is not an object, so path stays empty and the reply is refused below.
  const nlohmann::json doc = nlohmann::json::parse(reply, nullptr, false);
  std::string path;
  if (doc.is_object() && doc.contains("upload_redirect_path") && doc["upload_redirect_path"].is_string())
    path = doc["upload_redirect_path"].get<std::string>();
  const std::string slac = "/slac/";
  // The strict size comparison demands at least one character after the prefix, so a bare "/slac/"
  // without a job name is refused.
  bool ok = path.size() > slac.size() && path.compare(0, slac.size(), slac) == 0;
  // The name becomes part of an address that is opened in a browser, so a further slash, a dot, a
  // question mark or a space in it rejects the reply.
  for (std::size_t i = slac.size(); ok && i < path.size(); ++i) {
    // std::isalnum is undefined for negative values, which a plain char can have for bytes above
    // 127.
    const unsigned char c = static_cast<unsigned char>(path[i]);
    ok = std::isalnum(c) || c == '-' || c == '_';
  }
  if (!ok) {
    failure = prefix + (firstLine.empty() ? "an empty reply" : firstLine);
    return false;
  }
  // Keeps the slash before the name: "/slac/ab-1" is cut at index 5 and gives "/ab-1".
  jobPath = path.substr(slac.size() - 1);
  return true;
}

}  // namespace orva
