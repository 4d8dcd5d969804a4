#pragma once
// The main window's rules without its widgets: the description of the one active data set, the
// routing of opened, dropped and command-line files by their extension, the questions asked
// before data is replaced or closed, the command line, the close query and the clean-up of
// temporary result workbooks. Messages and questions go through core/IUserDialogs, other windows
// through core/IResultWindows and the small side interface below, so that the rules run and are
// tested without a display. The window forwards its events here.

#include <functional>
#include <string>
#include <vector>

#include "core/IFileDialogs.h"
#include "core/KeywordConsts.h"

namespace orva {

// An open-file dialog: what the window sets before it runs the dialog.
using TOpenFileRequest = TFileDialogRequest;

// A data explorer as the close and session questions see it.
struct TExplorerState {
  bool Exists = false;
  bool SubsetChanged = false;
  bool ViewChanged = false;
};

// What the rules need of the window and of the windows around it.
class IMainFormSide {
 public:
  virtual ~IMainFormSide() = default;
  // The data loader: the file becomes the active data (true) or its reader said why not.
  virtual bool OpenDataFile(const std::string& fileName) = 0;
  virtual bool OpenInAlignmentExplorer(const std::string& fileName) = 0;
  // A Newick file shown in a tree explorer once it is read in the background; the self-test
  // waits for the load. False when it was not opened (or, waited for, not read and shown).
  virtual bool OpenNewickFile(const std::string& fileName) = 0;
  virtual void OpenTraceFile(const std::string& fileName) = 0;
  virtual void OpenInTextEditor(const std::string& fileName) = 0;
  virtual bool OpenTreeFileInExplorer(const std::string& fileName) = 0;
  virtual void BringToFront() {}
  virtual void SetLastStatusPanel(const std::string& text) = 0;
  virtual void AddToRecentFiles(const std::string& fileName) = 0;
  // Runs the open dialog; true with Chosen set when the user confirmed.
  virtual bool RunOpenDialog(const TOpenFileRequest& request, std::string& chosen) = 0;
  virtual TExplorerState SeqExplorer() const = 0;
  virtual TExplorerState DistExplorer() const = 0;
  // Frees the genes/domains and taxa/groups dialogs, the sequence explorer and its view state.
  virtual void FreeSeqDataWindows() = 0;
  // Frees the distance explorer and its view state.
  virtual void FreeDistDataWindows() = 0;
  // The explorer's own save-session command (it asks for the file name).
  virtual void SaveSessionThroughExplorer(bool sequence) = 0;
  virtual void SetExploreDataImage(int /*index*/) {}
  virtual void LoadPrototypeData(int /*kind*/) {}
  // Repaints the actions' enabled states after the data changed.
  virtual void ActiveDataChanged() {}
};

// Where the rules read the environment; tests point it at temporary folders.
struct TMainFormPlaces {
  // Where the data open dialog starts when it remembers no file.
  std::function<std::string()> DataDialogDefaultDir;
  std::function<std::string()> TempDir;       // where shown result workbooks are written
};

class TMainFormRouter {
 public:
  explicit TMainFormRouter(IMainFormSide& side);

  // ---- the active data's description ----
  void SetDataFileName(const std::string& value);
  void ShowFileNameInStatusBar(const std::string& fileName);
  void SetDataTitle(const std::string& value);
  const std::string& GetDataFileName() const { return FDataFileName; }
  const std::string& GetDataTitle() const { return FDataTitle; }
  const std::string& GetDataDescription() const { return FDataDescription; }
  std::string GetDataFileNameOnly() const;
  std::string GetCodeTable();
  std::string GetCodeTableName();
  void SetCodeTable(const std::string& value) { FCodeTable = value; }
  void SetCodeTableName(const std::string& value) { FCodeTableName = value; }
  TSnTokenCode DataType() const { return FDataType; }
  void SetDataType(TSnTokenCode type) { FDataType = type; }
  bool ProtoCodingFlag() const { return FProtoCoding; }
  void SetProtoCodingFlag(bool coding) { FProtoCoding = coding; }
  void UpdateActiveDataInfo(const std::string& fileName, const std::string& title, TSnTokenCode dataType,
                            const std::string& description);

  // ---- queries ----
  bool HasActiveData() const { return FDataType != snNoToken; }
  bool HasSequenceData() const;
  bool HasDistanceData() const;
  bool HasNucleotideData() const;
  bool HasProteinData() const;
  bool HasCodingNucData() const;
  bool HasSubsetChanges() const;
  bool HasViewChanges() const;
  std::string GetDataTypeString() const;
  void FillUsedOtuNames(std::vector<std::string>* list) const;

  // ---- closing and replacing the active data ----
  void CloseActiveData();
  void PromptCloseActiveData();
  void CloseDataActionExecute();
  bool PromptSaveSession();
  void SaveDataSession(bool throughExplorer);

  // ---- opening files ----
  // Mode 0 analyse, 1 align, 2 ask (FASTA files). Ext is the extension with its dot.
  bool OpenFileByType(const std::string& fileName, const std::string& ext, int mode);
  void AskForDataFile(const std::string& defaultExt);
  bool EnsureDataForAnalysis();
  bool ConfirmActiveDataUse();
  bool EnsureCodingData();
  // The file of a command line or of a second start; true when it was opened (it became the
  // active data, or its window opened).
  bool OpenCommandLineFile(const std::string& fileName);
  void HandleOtherInstance(const std::vector<std::string>& parameters);
  // The remembered last file of the data open dialog.
  const std::string& LastOpenedDataFile() const { return FLastOpenDialogFile; }

  // ---- command line ----
  // What the command line asks of the program afterwards.
  struct TCommandLineOutcome {
    bool Exit = false;  // end the program at once
    int ExitCode = 0;
  };
  // Parameters without the program's name. SelfTest runs the session self-test.
  TCommandLineOutcome ProcessCommandLine(const std::vector<std::string>& parameters,
                                         const std::function<void()>& selfTest);
  bool CommandLineProcessed() const { return FCommandLineProcessed; }

  // ---- closing the program ----
  // The steps of the close query that belong to the window.
  struct TCloseSteps {
    std::function<void()> HideDropDowns;
    // Asks every text editor and every window with unsaved results to close; false when one stays
    // open (the user kept its work).
    std::function<bool()> CloseEditors;
    std::function<void()> MarkTreeExplorersClosing;
  };
  bool FormCloseQuery(const TCloseSteps& steps);
  // Deletes the shown result workbooks numbered from 0 up to the first missing one (.xls, then
  // .xlsx) in Folder.
  static void DeleteTempResultWorkbooks(const std::string& folder);

  TMainFormPlaces Places;

 private:
  void Fail(const std::exception& e) const;

  IMainFormSide& FSide;
  TSnTokenCode FDataType = snNoToken;
  std::string FDataFileName, FDataTitle, FDataDescription, FCodeTableName, FCodeTable;
  std::string FLastOpenDialogFile;
  bool FProtoCoding = false;
  bool FCommandLineProcessed = false;
};

// Whether Ext occurs in List: case-sensitively, or ignoring case; an empty Ext occurs nowhere.
bool ExtInList(const std::string& ext, const std::string& list, bool ignoreCase);

}  // namespace orva
