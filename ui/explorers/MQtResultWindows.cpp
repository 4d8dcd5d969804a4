#include "ui/explorers/MQtResultWindows.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <exception>

#include "core/IUserDialogs.h"
#include "data/MD_InputDistData.h"
#include "data/MD_InputSeqData.h"
#include "ui/core/MQtStrings.h"
#include "ui/explorers/MEditorForm.h"
#include "ui/explorers/TGeneDomainDlg.h"
#include "ui/explorers/TGenesDomainsPropertiesEditor.h"
#include "ui/explorers/TInputDataOptionsDlg.h"
#include "ui/explorers/TSelectGeneticCodeDlg.h"
#include "ui/explorers/TTaxaGpsDlg.h"
#include "ui/explorers/TV_DistDataExplorer.h"
#include "ui/explorers/TV_SeqDataExplorer.h"
#include "ui/results/TDisplayMatrixDlg.h"

namespace orva {

TQtResultWindows::TQtResultWindows() {
  FPrevious = SetResultWindows(this);
  FDistSessions.OnClose = [this] { FDistExplorer.reset(); };
  // A restored session: the dialog, the viewer sized for the shown taxa, then the state applied.
  FDistSessions.OnShowRestored = [this](TVS_DistDataExplorer& state) {
    TD_InputDistdata* data = D_InputDistData();
    if (data == nullptr) return;
    InitTaxaGroupsDialog();
    FDistExplorer = std::make_unique<TV_DistDataExplorer>(*data, state);
    FDistExplorer->show();
    FDistExplorer->ApplyToExplorer();
  };
  FSeqSessions.OnClose = [this] { FSeqExplorer.reset(); };
  // A restored session: the window, then the state's flags applied to it.
  FSeqSessions.OnShowRestored = [this](TVS_SeqDataExplorer& state, const TSeqSessionDisplay& session) {
    TD_InputSeqData* data = D_InputSeqData();
    if (data == nullptr) return;
    const bool translated = state.Translated;
    FSeqExplorer = std::make_unique<TV_SeqDataExplorer>(*data, state);
    FSeqExplorer->Initialize();
    state.Initialize(*data);
    state.Restoring = true;
    FSeqExplorer->UpdateActionStates();
    state.Restoring = false;
    // The stored flags win over the window's defaults; the actions follow them.
    state.FromSession(session);
    state.Translated = translated;
    FSeqExplorer->ApplyToExplorer();
    FSeqExplorer->show();
  };
}

TQtResultWindows::~TQtResultWindows() {
  FDistExplorer.reset();
  FTaxaGpsDlg.reset();
  FDistSessions.OnClose = nullptr;
  FDistSessions.OnShowRestored = nullptr;
  FSeqExplorer.reset();
  // The session entries outlive the window member; they must not reach it any more.
  FSeqSessions.OnClose = nullptr;
  FSeqSessions.OnShowRestored = nullptr;
  FGeneDomainDlg.reset();
  SetResultWindows(FPrevious);
}

void TQtResultWindows::OpenFileInEditorAt(const std::string& fileName, int row, int column) {
  orva::OpenFileInEditorAt(fileName, row, column);
}

void TQtResultWindows::ShowStringsInEditor(const std::vector<std::string>& lines, const std::string& title, bool show) {
  QStringList list;
  list.reserve(static_cast<qsizetype>(lines.size()));
  for (const std::string& l : lines) list << ToQString(l);
  orva::ShowStringsInEditor(list, ToQString(title), show);
}

// The tree and distance explorers come with their own windows; until then nothing opens.
bool TQtResultWindows::OpenTreeFileInExplorer(const std::string&) { return false; }
void TQtResultWindows::OpenSeqDataExplorer(const std::string& caption) {
  TD_InputSeqData* data = D_InputSeqData();
  if (data == nullptr) return;
  // The state first (the old window goes with the old state), then the window, its
  // initialisation, then the state's.
  // One data set at a time: the distance viewer goes with its data.
  FDistSessions.DropState();
  TVS_SeqDataExplorer& state = FSeqSessions.NewState();
  FSeqExplorer = std::make_unique<TV_SeqDataExplorer>(*data, state);
  FSeqExplorer->setWindowTitle(ToQString(caption));
  FSeqExplorer->Initialize();
  state.Initialize(*data);
  FSeqExplorer->UpdateActionStates();
  state.SetStatusText(0, "");
  FSeqExplorer->show();
}
void TQtResultWindows::OpenDistDataExplorer(const std::string& caption) {
  TD_InputDistdata* data = D_InputDistData();
  if (data == nullptr) return;
  // The state first (the old viewer goes with the old state), then the viewer; the state reads
  // the viewer's check marks, then the dialog and the viewer are initialised.
  TVS_DistDataExplorer& state = FDistSessions.NewState();
  FDistExplorer = std::make_unique<TV_DistDataExplorer>(*data, state);
  if (!caption.empty()) FDistExplorer->setWindowTitle(ToQString(caption));
  state.ReadFromExplorer(*data->OtuInfos, FDistExplorer->DispSelTaxaItem->isChecked(),
                         FDistExplorer->DispGpNamesItem->isChecked());
  if (FTaxaGpsDlg == nullptr) InitTaxaGroupsDialog();
  FDistExplorer->Initialize();
  FDistExplorer->show();
}

void TQtResultWindows::InitTaxaGroupsDialog() {
  TAllOtuInfo* taxa = GetActiveOtuInfos();
  if (taxa == nullptr) {
    FTaxaGpsDlg.reset();
    FTaxaGpsTaxa = nullptr;
    return;
  }
  // One dialog per data set: new data get a new one, the same data are filled again.
  if (FTaxaGpsDlg == nullptr || FTaxaGpsTaxa != taxa) {
    FTaxaGpsDlg = std::make_unique<TTaxaGpsDlg>();
    FTaxaGpsTaxa = taxa;
    FTaxaGpsDlg->Initialize();
  } else {
    FTaxaGpsDlg->FillGroupTree(false);
  }
}

void TQtResultWindows::ShowInputDistGroupAverages(char Kind) { orva::ShowInputDistGroupAverages(Kind); }

void TQtResultWindows::InitGeneDomainDialog() {
  TD_InputSeqData* data = D_InputSeqData();
  FGeneDomainDlg.reset();
  if (data == nullptr || !data->AllDomainInfo || !data->DomainMarks) return;
  FPropertiesEditor = std::make_unique<TGenesDomainsPropertiesEditor>();
  FPropertiesEditor->SetNumSites(data->DomainMarks->NoOfSites());
  FPropertiesEditor->SetSiteData(data->OtuInfos.get(), data->DomainMarks.get());
  FGeneDomainDlg = std::make_unique<TGeneDomainDlg>(*data);
  FGeneDomainDlg->SetPropertiesEditor(FPropertiesEditor.get());
  FGeneDomainDlg->InitFromActiveData();
}

TGeneDomainDlg* TQtResultWindows::GeneDomainDlg() const {
  return FGeneDomainDlg && FGeneDomainDlg->IsDialogOf(D_InputSeqData()) ? FGeneDomainDlg.get() : nullptr;
}

bool TQtResultWindows::SelectGeneticCode(std::string& codeTableName, std::string& codeTable) {
  TSelectGeneticCodeDlg dialog(QApplication::activeWindow());
  if (!codeTableName.empty()) {
    try {
      dialog.SetCodeTableName(codeTableName);
    } catch (const std::exception& e) {
      MessageDlg(e.what(), mtError, {mbOK});
    }
  }
  if (dialog.exec() != QDialog::Accepted) return false;
  codeTableName = dialog.GetCodeTableName();
  codeTable = dialog.GetCodeTable();
  return true;
}

bool TQtResultWindows::AskInputDataOptions(TInputDataOptionsChoice& choice) {
  TInputDataOptionsDlg dialog(QApplication::activeWindow());
  dialog.RestrictToSequenceData();
  if (dialog.exec() != QDialog::Accepted) return false;
  choice.DataTypeIndex = dialog.DataTypeLBx->selectedItems().isEmpty() ? -1 : dialog.DataTypeLBx->currentRow();
  choice.MissingSym = ToStdString(dialog.MissingSymEdit->text());
  choice.IdenticalSym = ToStdString(dialog.IdenticalSymEdit->text());
  choice.GapSym = ToStdString(dialog.GapSymEdit->text());
  return true;
}

void TQtResultWindows::ShowDistanceMatrix(std::shared_ptr<TD_DisplayMatrix> Data, std::shared_ptr<TVS_DisplayMatrix> State,
                                          const std::string& Caption, int ExportFormats) {
  TDisplayMatrixDlg::ShowNew(std::move(Data), std::move(State), ToQString(Caption), ExportFormats);
}

void TQtResultWindows::FreeSeqDataWindows() {
  FGeneDomainDlg.reset();
  FPropertiesEditor.reset();
  FTaxaGpsDlg.reset();
  FTaxaGpsTaxa = nullptr;
  FSeqExplorer.reset();
  FSeqSessions.DropState();
}

void TQtResultWindows::FreeDistDataWindows() {
  FDistExplorer.reset();
  FDistSessions.DropState();
}

}  // namespace orva
