#pragma once
// What code below ui/ needs of the main window: the description of the active data and the
// refreshes after it changes. The main window installs itself at start-up; without it (tests, the
// runner) a plain in-memory record stands in. Tests may install tests/core/FakeMainWindowHost.h.

#include <string>

#include "core/KeywordConsts.h"

namespace orva {

class IMainWindowHost {
 public:
  virtual ~IMainWindowHost() = default;
  // Full name of the active data file.
  virtual std::string DataFileName() const = 0;
  // Stores the name; the main window also shows the bare file name in its status bar.
  virtual void SetDataFileName(const std::string& fileName) = 0;
  virtual std::string DataTitle() const = 0;
  virtual std::string DataDescription() const = 0;
  // Records newly activated data; DataType is the data-file token code (2 nucleotide sequences,
  // 3 protein sequences, 4 distances). Empty texts reset the window after a failed build or read.
  virtual void UpdateActiveDataInfo(const std::string& fileName, const std::string& title, int dataType,
                                    const std::string& description) = 0;
  // Repaints the main window so that it shows that no data are active.
  virtual void RepaintAfterFailedBuild() {}
  // Re-applies the run-mode flags (developer, prototyper) to actions, menus and buttons.
  virtual void ApplyRunModeToControls() {}

  // The active data as the main window's frame needs it.
  virtual bool HasActiveData() const { return false; }
  // Offers to close the active data (with the session question); true when none is active after.
  virtual bool PromptCloseActiveData() { return !HasActiveData(); }
  // Shows the bare name of FileName in the main window's status bar.
  virtual void ShowFileNameInStatusBar(const std::string& /*fileName*/) {}
  // Opens a data file by its lower-case extension (with its dot); mode 2 asks what to do with
  // FASTA files. In prototype mode earlier data is closed without asking.
  virtual void OpenFileByType(const std::string& /*fileName*/, const std::string& /*extension*/, int /*mode*/) {}
  // Opens a data or session file as the loader does, without touching the active data first.
  virtual void OpenDataFile(const std::string& /*fileName*/) {}
  // The window's data type (snNoToken without data; snTree only in prototype mode).
  virtual TSnTokenCode ActiveDataType() const { return snNoToken; }
  virtual void SetActiveDataType(TSnTokenCode /*type*/) {}
  // Whether prototype data is to be treated as protein-coding.
  virtual bool ProtoCodingFlag() const { return false; }
  virtual void SetProtoCodingFlag(bool /*coding*/) {}
  // The genetic code the active data now use (its name and 64-letter table), as the explorer chose it.
  virtual void SetCodeTable(const std::string& /*name*/, const std::string& /*table*/) {}
  // Copies the example files to the user's documents; false when some could not be copied.
  virtual bool CopyExampleFiles() { return true; }
  // The ancestral-sequence actions (likelihood, parsimony) started from another window: Caption is
  // the sender's caption ("Infer Ancestral Seqs (ML)" or "(MP)" from the mutation detail view, which
  // adds the personal-genome ancestral process and Site, the amino-acid site, to the request).
  virtual void AncestralSeqsMLActionExecute(const std::string& /*senderCaption*/, int /*site*/) {}
  virtual void AncestralSeqsMPActionExecute(const std::string& /*senderCaption*/, int /*site*/) {}
  // A file opened or saved in another window joins the main window's recently used files.
  virtual void AddToRecentlyUsedFiles(const std::string& /*fileName*/) {}

  // What the wizards ask of the main window.
  // Makes sure data are active for an analysis (offering to reuse the active data or to open a
  // file); false when none are, or the user declined.
  virtual bool EnsureDataForAnalysis() { return HasActiveData(); }
  virtual bool HasSequenceData() const { return false; }
  virtual bool HasNucleotideData() const { return false; }
  virtual bool HasProteinData() const { return false; }
  virtual bool HasDistanceData() const { return false; }
  // Nucleotide data marked protein-coding.
  virtual bool HasCodingNucData() const { return false; }
  // The "Close Data" action (with its session question).
  virtual void CloseDataActionExecute() {}
  // Shows picture Image of the job badges' image list on job badge Badge (1-4) of the side panel.
  virtual void SetJobBadgeImage(int /*badge*/, int /*image*/) {}
  // The main window frees its timetree wizard (the wizard's window closed).
  virtual void FreeTimeTreeWizard() {}

  // What the timetree and IQ-TREE wizards' windows ask of the main window.
  // Hides the side panel's close-data button (the wizard ends without sequence data active).
  virtual void HideCloseDataButton() {}

  // What the codon-selection upload (dispatch/MDatamonkeyUpload) records: the address and job
  // path of the last web job. The job-queue menu item then reads "Job: " + Path and opens Url.
  virtual void SetLastWebJob(const std::string& /*url*/, const std::string& /*path*/) {}
  // ---- used by the taxa-to-species dialog (gene-duplication wizard) ----
  // The main window's help context (its help contents page); 0 for the help index.
  virtual int MainHelpContext() const { return 0; }
};

// The installed host (never null).
IMainWindowHost& MainWindowHost();
// Installs a host (not owned); nullptr restores the in-memory stand-in. Returns the previous one.
IMainWindowHost* SetMainWindowHost(IMainWindowHost* host);

}  // namespace orva
