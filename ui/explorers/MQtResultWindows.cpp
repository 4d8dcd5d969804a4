#include "ui/explorers/MQtResultWindows.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <exception>

#include "core/IUserDialogs.h"
#include "data/MD_InputSeqData.h"
#include "ui/core/MQtStrings.h"
#include "ui/explorers/MEditorForm.h"
#include "ui/explorers/TGeneDomainDlg.h"
#include "ui/explorers/TGenesDomainsPropertiesEditor.h"
#include "ui/explorers/TInputDataOptionsDlg.h"
#include "ui/explorers/TSelectGeneticCodeDlg.h"
#include "ui/explorers/TV_SeqDataExplorer.h"
#include "ui/results/TDisplayMatrixDlg.h"

namespace orva {

TQtResultWindows::TQtResultWindows() {
  FPrevious = SetResultWindows(this);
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
  TVS_SeqDataExplorer& state = FSeqSessions.NewState();
  FSeqExplorer = std::make_unique<TV_SeqDataExplorer>(*data, state);
  FSeqExplorer->setWindowTitle(ToQString(caption));
  FSeqExplorer->Initialize();
  state.Initialize(*data);
  FSeqExplorer->UpdateActionStates();
  state.SetStatusText(0, "");
  FSeqExplorer->show();
}
void TQtResultWindows::OpenDistDataExplorer(const std::string&) {}
void TQtResultWindows::InitTaxaGroupsDialog() {}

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

}  // namespace orva
