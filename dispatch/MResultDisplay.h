#pragma once
// The tree half of the result display: a finished tree analysis becomes an open tree explorer.
// Each routine completes the result tree list (taxon names, information lines, captions, rooted
// flag), adds what only the main thread computes (parsimony indices, data coverage, model
// information), finishes the summary, hands the run state to a new explorer and frees the
// progress window. From then on the explorer owns the run state; when the host makes no
// explorer, or anything fails, the run is freed here. Main thread only.
//
// Also the opening of tree files (sessions and Newick) in the explorer.

#include <memory>
#include <string>

#include "dispatch/MAnalysisRun.h"

namespace orva {

class ICommandHost;
class ITreeExplorer;
class TPartitionList;
class TTreeList;
struct TParsimRun;

void ShowDistTreeResult(std::unique_ptr<TDistTreeRun> Run, ICommandHost& Host);
void ShowDistBootstrapResult(std::unique_ptr<TDistTreeRun> Run, ICommandHost& Host);
void ShowMPTreeResult(std::unique_ptr<TParsimRun> Run, ICommandHost& Host);
void ShowMPBootstrapResult(std::unique_ptr<TParsimRun> Run, ICommandHost& Host);
// Likelihood results: the analyzer (MyMLAnalyzer) belongs to the thread and is unset before the
// run state is freed or handed on.
void ShowMLTreeResult(std::unique_ptr<TAnalysisRun> Run, ICommandHost& Host);
// True when the result was shown.
bool ShowMLBootstrapResult(std::unique_ptr<TAnalysisRun> Run, ICommandHost& Host);
void ShowRelTimeBLenResult(std::unique_ptr<TAnalysisRun> Run, ICommandHost& Host);
void ShowRelTimeLSResult(std::unique_ptr<TAnalysisRun> Run, ICommandHost& Host);
void ShowRelTimeMLResult(std::unique_ptr<TAnalysisRun> Run, ICommandHost& Host);
void ShowGeneDupsResult(std::unique_ptr<TAnalysisRun> Run, ICommandHost& Host);

// The replicate check of the bootstrap displays: true when the result must not be shown (the
// message has been shown). Corrects NoOfReps or BootReps to the valid count when enough are left.
// The parsimony runs keep their random-addition count in NoOfReps: they expect BootReps only.
bool CheckBootstrapReplicates(TAnalysisInfo& Info, const TPartitionList* Partitions, bool BootRepsOnly = false);
// Half of a search level, rounded half to even.
int HalvedSearchLevel(int Level);
// The folder of the personal-genome species pictures (extracted when missing); empty on failure.
std::string GetTuloxSpeciesImagesFolder();
// The session self-test of an explorer: save, reload, delete. Raises naming the step that failed.
bool TestTreeSessionFile(ITreeExplorer& Explorer);

// What a file given to the tree explorer holds, by its first bytes (the name does not decide).
enum class TTreeFileKind { Missing, Session, Nexus, Newick, Other };
TTreeFileKind TreeFileKindOf(const std::string& FileName);
// The trees of the first TREES block of a NEXUS file; raises saying what is wrong.
std::unique_ptr<TTreeList> ReadNexusTreeFile(const std::string& FileName);

// A tree session (".qts", ".qtsx"), NEXUS or Newick file in a new explorer; with an empty name the
// explorer's open dialog asks. A file named as a session that holds a Newick or NEXUS tree opens as
// that tree; one that holds neither is refused saying so. Null when the user cancelled or the file
// could not be read (the user has been told why), and then no window is left.
ITreeExplorer* OpenTreeFileInExplorer(const std::string& FileName, ICommandHost& Host);
// True when the extension (with its dot, any case) names a tree session.
bool IsTreeSessionFileName(const std::string& FileName);
// A tree list already read from a Newick file, in a new explorer.
void ShowTreeListInExplorer(TTreeList& List, const std::string& FileName, ICommandHost& Host);

}  // namespace orva
