#pragma once
// The IQ-TREE run of the wizard: the NEXUS copy of the active data that IQ-TREE reads, the
// settings list the link is given, the local run on a link thread with the progress window, and
// the messages of its end. The wizard (dispatch/MAnalysisWizard.h) drives these.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/MStringUtils.h"

namespace orva {

class TD_InputSeqData;
class TIQTreeLink;
class TIQTreeLinkThread;

inline constexpr const char* kIQTreeMissing =
    "ORVA installation appears to be corrupted; critical IQTREE files are missing. Please reinstall ORVA.";
inline constexpr const char* kIQTreeInvalidDataType = "Invalid data type.";
inline constexpr const char* kIQTreeAbnormalEnd = "Oh no! The iqtree procedure exited abnormally: ";
inline constexpr const char* kIQTreeLaunchFailed = "Oh no! Failed to launch IQTree analysis: ";
inline constexpr const char* kIQTreeResultFailed = "Oh no! An error occurred when doing IQTREE sequence alignment: ";
inline constexpr const char* kIQTreeRemoteTool = "IQTREE_XSEDE";

// The name of the NEXUS copy of DataFile, or empty when DataFile is NEXUS already (its name holds
// ".nex"). The copy is named after the data file, with the number NextAvailableFileSuffix gives
// for the data file's own name; a NEXUS file of that name that exists already is never
// replaced: the next free number is taken instead.
std::string IQTreeNexusCopyName(const std::string& dataFile);
// Writes every taxon of Data in data order as a NEXUS file (DATATYPE=PROTEIN for amino acids,
// residues in upper case), replacing FileName as a whole.
void WriteIQTreeNexusCopy(const TD_InputSeqData& data, const std::string& fileName);

// The option arguments of the settings dialog (flag, value, flag, ...) as settings lines:
// "flag=value", a switch as its flag alone.
TStringList IQTreeSettingLines(const std::vector<std::string>& args);
// Removes, from the last entry to the first, each "name=value" entry whose name or value is blank.
void CleanIQTreeSettings(TStringList& settings);

// The message of a link's exit status; empty for success and for statuses without one.
std::string IQTreeExitStatusMessage(int status);

class TAnalysisInfo;
class TProcessPack;
class TRuntimeProgress;

// What one local run holds: its own progress window, analysis info and request (independent of
// the wizard's), the link, and the end of IQ-TREE's output (for the message of a failure).
struct TIQTreeLocalRun {
  TIQTreeLocalRun();
  ~TIQTreeLocalRun();
  std::unique_ptr<TRuntimeProgress> Progress;
  std::unique_ptr<TProcessPack> Pack;
  std::unique_ptr<TAnalysisInfo> Info;
  std::unique_ptr<TIQTreeLink> Link;
  std::string OutputTail;
};

// Starts Run's link (data file, data type and settings set) on a link thread whose five events
// reach the progress window, which is shown as a busy bar. The run then lives until its end has
// been handled on the main thread (IQTreeRunFinished), whatever became of the wizard and its
// window. Raises when the thread cannot start; nothing of the run is left then.
void StartIQTreeLocalRun(std::unique_ptr<TIQTreeLocalRun> run);

// Replaces how StartIQTreeLocalRun starts a run (the runner's dry run, tests); an empty starter
// restores the link thread. Returns the previous one.
using TIQTreeRunStarter = std::function<void(std::unique_ptr<TIQTreeLocalRun>)>;
TIQTreeRunStarter SetIQTreeRunStarter(TIQTreeRunStarter starter);

// The argument vector the link runs: the program, then each argument.
std::vector<std::string> IQTreeArgumentVector(TIQTreeLink& link);

// The end of a local run, on the main thread: a failed thread shows its messages; a program that
// failed (not stopped by the user) "Oh no! The iqtree procedure exited abnormally: ", the reason
// and IQ-TREE's own error lines; else the message of the exit status. Then the progress window
// is hidden and the link's exchange files are deleted; the data file stays.
void IQTreeRunFinished(TIQTreeLinkThread& sender, const std::string& outputTail);

// The result callback of a local run, after its end has been handled: frees what the run made
// and held (the link and its run folder, the run's analysis info and progress window). A run
// folder that cannot be removed is reported as "Oh no! An error occurred when doing IQTREE
// sequence alignment: " and the reason; the rest is freed all the same.
void IQTreeLinkResultCallback(std::unique_ptr<TIQTreeLocalRun> result);

}  // namespace orva
