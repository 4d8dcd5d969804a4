#pragma once
// The detail view beside the mutation explorer: every field of one prediction as property/value
// rows. From it the gene's 46-species alignment is fetched and opened in the Sequence Data
// Explorer at the variant's site, and ancestral inference is started on it.

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "dispatch/mutation/TuloxThreads.h"

class QAction;
class QToolBar;
class QToolButton;

namespace orva {

class TDrawGrid;
class TGridColumnResizer;
class TMutationDiagnosis;
class TV_SeqDataExplorer;

class TMutationDetailViewForm : public QMainWindow {
  Q_OBJECT
 public:
  TMutationDetailViewForm(PMutationExchange exchange, QWidget* parent = nullptr);
  ~TMutationDetailViewForm() override;

  void SetDiagnosis(const TMutationDiagnosis* diagnosis);
  void SetControlsEnabled(bool enabled);
  // The alignment of a gene hit; raises EOrvaError when it can't be downloaded.
  void OpenGeneAlignment(const std::string& nmId, const std::string& npId);
  void ActivateAlignment(bool showExplorer);
  std::unique_ptr<TZarnSearchResult> LookupGeneByNmId(const std::string& nmId);
  bool DownloadAlignmentFile(const std::string& url, const std::string& file);
  void GetAlignmentActionExecute();
  void AncMLActionExecute();
  void AncParsimonyActionExecute();

  void InitGrid();
  void FitColumns();
  void FitHeight();

  // The texts of row Row (1..32) of the grid: its label and its value ("" for section rows).
  std::string RowLabel(int row) const;
  std::string RowValue(int row) const;
  static bool IsSectionRow(int row);

  int FPrecision = 2;
  int Site() const { return FSite; }
  bool AlignmentPending() const { return FAlignmentPending; }
  bool AlignmentActivated() const { return FAlignmentActivated; }
  const TMutationDiagnosis* Diagnosis() const { return FDiagnosis; }
  TDrawGrid* DetailsDrawGrid() const { return FGrid; }
  QAction* GetAlignmentAction = nullptr;
  QAction* AncMLAction = nullptr;
  QAction* AncParsimonyAction = nullptr;
  QToolButton* AlignButton = nullptr;
  QToolButton* AncestorsButton = nullptr;
  // How many alignment files were downloaded (tests).
  int Downloads() const { return FDownloads; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void DrawCell(QPainter& p, int col, int row, const QRect& rect);
  TV_SeqDataExplorer* SeqDataExplorer() const;
  void ShowSeqDataExplorer();
  // Runs Work on a worker while this thread waits, repainting but taking no user input.
  void RunAway(const std::function<void()>& work);
  std::string AlignmentFile(const std::string& nmId) const;
  void StartInference(bool ml);

  PMutationExchange FExchange;
  const TMutationDiagnosis* FDiagnosis = nullptr;
  std::string FMrnaAccession, FPeptideId;
  int FSite = -1;
  bool FAlignmentPending = true;
  bool FAlignmentActivated = false;
  bool FGridReady = false;
  int FDownloads = 0;
  std::vector<std::string> FRowLabels;
  // The explorer this view last gave an alignment, and its peptide.
  QPointer<TV_SeqDataExplorer> FActivatedExplorer;
  std::string FActivatedPeptide;
  QToolBar* ToolBar1 = nullptr;
  TDrawGrid* FGrid = nullptr;
  TGridColumnResizer* FResizer = nullptr;
};

}  // namespace orva
