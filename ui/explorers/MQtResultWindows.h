#pragma once
// The windows that code below ui/ opens through core/IResultWindows: the text editor, the genetic
// code and input-data dialogs. Installed at start; the other explorers add their entries here.

#include <memory>

#include "core/IResultWindows.h"
#include "dispatch/MVS_DistDataExplorerSession.h"
#include "dispatch/MVS_SeqDataExplorerSession.h"

namespace orva {

class TAllOtuInfo;
class TGeneDomainDlg;
class TGenesDomainsPropertiesEditor;
class TTaxaGpsDlg;
class TV_DistDataExplorer;
class TV_SeqDataExplorer;

class TQtResultWindows : public IResultWindows {
 public:
  // Installs itself; the destructor restores what was installed before.
  TQtResultWindows();
  ~TQtResultWindows() override;
  TQtResultWindows(const TQtResultWindows&) = delete;
  TQtResultWindows& operator=(const TQtResultWindows&) = delete;

  void OpenFileInEditorAt(const std::string& fileName, int row, int column) override;
  void ShowStringsInEditor(const std::vector<std::string>& lines, const std::string& title, bool show) override;
  bool OpenTreeFileInExplorer(const std::string& fileName) override;
  void OpenSeqDataExplorer(const std::string& caption) override;
  void OpenDistDataExplorer(const std::string& caption) override;
  void InitTaxaGroupsDialog() override;
  void InitGeneDomainDialog() override;
  bool SelectGeneticCode(std::string& codeTableName, std::string& codeTable) override;
  bool AskInputDataOptions(TInputDataOptionsChoice& choice) override;
  void ShowDistanceMatrix(std::shared_ptr<TD_DisplayMatrix> Data, std::shared_ptr<TVS_DisplayMatrix> State,
                          const std::string& Caption, int ExportFormats) override;
  void ShowInputDistGroupAverages(char Kind) override;

  // The genes/domains dialog of the active sequence data; null before any was read and once
  // other data (or none) are active.
  TGeneDomainDlg* GeneDomainDlg() const;
  // The sequence data explorer of the active data; null before any was opened.
  TV_SeqDataExplorer* SeqDataExplorer() const { return FSeqExplorer.get(); }
  // The distance data viewer of the active data; null before any was opened.
  TV_DistDataExplorer* DistDataExplorer() const { return FDistExplorer.get(); }
  // The taxa and groups dialog of the active data; null before any data were read.
  TTaxaGpsDlg* TaxaGpsDlg() const { return FTaxaGpsDlg.get(); }
  // When the active data close: the genes/domains and taxa/groups dialogs, the sequence explorer
  // and its view state; the distance explorer and its view state.
  void FreeSeqDataWindows();
  void FreeDistDataWindows();

 private:
  IResultWindows* FPrevious = nullptr;
  // Made anew for each data set read; the properties editor until an explorer hands its own.
  std::unique_ptr<TGenesDomainsPropertiesEditor> FPropertiesEditor;
  std::unique_ptr<TGeneDomainDlg> FGeneDomainDlg;
  // The distance viewer's state lives in its session entries, installed before the sequence
  // explorer's (which hand the distance entries on to them).
  TDistExplorerSessions FDistSessions;
  std::unique_ptr<TV_DistDataExplorer> FDistExplorer;
  std::unique_ptr<TTaxaGpsDlg> FTaxaGpsDlg;
  const TAllOtuInfo* FTaxaGpsTaxa = nullptr;  // the collection the dialog was made for
  // The sequence explorer's state lives in the session entries; the window shows it.
  TSeqExplorerSessions FSeqSessions;
  std::unique_ptr<TV_SeqDataExplorer> FSeqExplorer;
};

}  // namespace orva
