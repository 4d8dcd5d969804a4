// The mutation explorer, its detail view and the welcome form offscreen against the loopback
// service: gene searches, a whole prediction request from a coordinate file, find, exports read
// back by xlrd and csv, copy, the alignment of a gene and of a record, ancestral inference, and
// screenshots of the main views.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "core/IMutationDiagnosis.h"
#include "dispatch/mutation/TuloxThreads.h"
#include "fileio/ProcessInputData.h"
#include "tests/core/FakeMainWindowHost.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/PeerChecks.h"
#include "tests/dispatch/mutation/MdLoopbackServer.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "ui/core/MMultiStageProgressForm.h"
#include "ui/core/MQtMainThread.h"
#include "ui/core/TDrawGrid.h"
#include "ui/core/TPictureButton.h"
#include "ui/explorers/MQtResultWindows.h"
#include "ui/explorers/MSavePrompts.h"
#include "ui/explorers/TV_SeqDataExplorer.h"
#include "ui/tools/TMdWelcomeForm.h"
#include "ui/tools/TMutationDetailViewForm.h"
#include "ui/tools/TMutationExplorerForm.h"
#include "ui/tools/TTuloxMessageDlg.h"
#include "ui/tools/TTuloxSearchDlg.h"

namespace orva {
namespace {

using testing::MdLoopbackServer;
using testing::RunEventsUntil;

// The main window as the mutation tools use it: opening a file reads it as the program does.
class ToolsHost : public testing::FakeMainWindowHost {
 public:
  // The base class handles the call first, then DoOpenDataFile really loads the file, which is
  // what lets the tests inspect the sequence explorer's title and current site afterwards.
  void OpenFileByType(const std::string& fileName, const std::string& extension, int mode) override {
    testing::FakeMainWindowHost::OpenFileByType(fileName, extension, mode);
    DoOpenDataFile(fileName, false, true);
  }
  // Both overrides only record the caption and the site in one shared list, so a test can compare
  // the order of the calls as well as their arguments. No inference runs here.
  void AncestralSeqsMLActionExecute(const std::string& caption, int site) override {
    Inferences.push_back(caption + " " + std::to_string(site));
  }
  void AncestralSeqsMPActionExecute(const std::string& caption, int site) override {
    Inferences.push_back(caption + " " + std::to_string(site));
  }
  std::vector<std::string> Inferences;
};

// Each test gets its own loopback service, dialogs, host and result windows. The explorer is
// different: it is one instance reached through static functions, so the fixture deletes it after
// each test to keep its state from leaking into the next.
class MutationExplorerTest : public ::testing::Test {
 protected:
  MutationExplorerTest() {
    // The alignments must be known to the service before a test asks for them: the gene search
    // opens NM_000546 and the detail view opens NM_000252.
    for (const char* nm : {"NM_000546", "NM_000041", "NM_000252"}) Server.AddAlignment(nm, testing::SmallAlignment(nm));
    // By default the host agrees to close active data when asked. The detail view test turns this
    // off to play a user who keeps the data.
    Host.CloseOnPrompt = true;
  }
  ~MutationExplorerTest() override {
    // The explorer goes first, while the members it works with still exist, since members are
    // destroyed after this body. Existing() is null when a test made no explorer, and deleting
    // null does nothing.
    delete TMutationExplorerForm::Existing();
    // The chooser outlives the test, and the ones set by the export test capture its locals by
    // reference, so it must be cleared before another test could call it.
    SetSaveFileChooser({});
  }
  TMutationExplorerForm& Explorer() {
    // Repeated calls give the same window. The fixed position lets a test place the detail view
    // beside it.
    TMutationExplorerForm& e = TMutationExplorerForm::Instance(nullptr);
    e.move(0, 0);
    return e;
  }
  // Builds n lines of peptide, position and amino acid, with positions counted from 1. The letter
  // is picked by i % 20, so Coordinates(2) gives "NP_000252 1 C" and "NP_000252 2 D", and position
  // 20 wraps round to A.
  std::string Coordinates(int n, const std::string& peptide = "NP_000252") {
    std::string text;
    for (int i = 1; i <= n; ++i) text += peptide + " " + std::to_string(i) + " " + "ACDEFGHIKLMNPQRSTVWY"[i % 20] + "\n";
    return text;
  }
  // Import through the open dialog, answered with File.
  void Import(TMutationExplorerForm& e, const std::string& file) {
    // The answer has to be armed before the trigger, because the modal dialog opens and closes
    // inside it.
    testing::AnswerNextFileDialog(file);
    e.Action("ImportQueryDataFileAction")->trigger();
  }
  bool WaitStatus(TMutationExplorerForm& e, const std::string& status, int ms = 90000) {
    // The match is exact and includes the two spaces the explorer puts before its status text, so
    // callers pass the bare message.
    return RunEventsUntil([&] { return e.StatusText(0) == "  " + status; }, ms);
  }
  void Shot(QWidget* w, const char* name) {
    // Pending layout and paint events are handled first, so that the picture shows the current
    // state.
    QApplication::processEvents();
    testing::SaveScreenshot(w, name);
  }

  // Members are built in this order and destroyed in reverse, so MainThread exists before the
  // server, the host and the windows and goes after them.
  TQtMainThread MainThread;
  MdLoopbackServer Server;
  testing::FakeUserDialogs Dialogs;
  ToolsHost Host;
  TQtResultWindows Windows;
};

TEST_F(MutationExplorerTest, WelcomeFormOpensTheSearchOrTheImport) {
  {
    TMdWelcomeForm form;
    form.show();
    Shot(&form, "mutation_welcome");
    EXPECT_EQ(form.windowTitle().toStdString(), "Select Run Mode");
    form.SpeedButton2->click();
    ASSERT_EQ(Dialogs.Shown.size(), 1u);
    // The help text shows a sample coordinate line, which is matched with its exact spacing.
    EXPECT_NE(Dialogs.Shown[0].Text.find("      NP_000252   76   K"), std::string::npos);
    form.CancelBtn->clicked();
    // Cancel closes the form with Accepted, so the result alone does not show that nothing was
    // chosen. The missing explorer does.
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(TMutationExplorerForm::Existing(), nullptr);
  }
  {
    // File, then the open dialog cancelled: the explorer is made but stays hidden, on Predictions.
    TMdWelcomeForm form;
    form.show();
    // Armed before the click, since the file dialog is modal and the click does not return until
    // it is closed.
    testing::OnNextModal<QFileDialog>([](QFileDialog* d) { d->reject(); });
    form.FileBtn->clicked();
    TMutationExplorerForm* e = TMutationExplorerForm::Existing();
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(e->isVisible());
    EXPECT_FALSE(e->PageControl()->isTabVisible(0));
    EXPECT_EQ(e->PageControl()->currentIndex(), 1);
  }
  {
    TMdWelcomeForm form;
    form.show();
    // The test has not deleted the explorer made above, so this click must bring back the search
    // tab that the import path had hidden.
    form.WizardBtn->clicked();
    TMutationExplorerForm* e = TMutationExplorerForm::Existing();
    EXPECT_TRUE(e->isVisible());
    EXPECT_TRUE(e->PageControl()->isTabVisible(0));
    EXPECT_EQ(e->PageControl()->currentIndex(), 0);
  }
}

TEST_F(MutationExplorerTest, GeneSearchShowsHitsAndDiagnoseVariantOpensTheAlignment) {
  TMutationExplorerForm& e = Explorer();
  e.show();
  struct TCase {
    std::string Text;
    std::string Message;
  };
  // The empty text and a three-letter one get different messages. Both are refused before a
  // request is made, which the empty request list below confirms.
  for (const TCase& c : std::vector<TCase>{{"", "Please enter a valid search term"},
                                           {"abc", "Search term must have at least 4 characters"}}) {
    e.SearchEdit()->setText(QString::fromStdString(c.Text));
    e.SearchBtnClick();
    EXPECT_EQ(Dialogs.Shown.back().Text, c.Message);
  }
  EXPECT_TRUE(Server.Requests().empty());
  e.SearchEdit()->setText("tp53");
  // Return in the search box must start the search just as the button does.
  QTest::keyClick(e.SearchEdit(), Qt::Key_Return);
  ASSERT_TRUE(RunEventsUntil([&] { return e.GeneEntries().size() == 3; }, 20000));
  // Three hits and the header row.
  EXPECT_EQ(e.GeneSearchDrawGrid()->RowCount(), 4);
  EXPECT_EQ(e.StatusText(1), "Displaying 3 result(s)  ");
  // The term was typed as "tp53" but is sent in upper case.
  EXPECT_EQ(Server.Requests().back().Path, "/ORVA-MD/searchForSeq.php?geneorfunc=TP53");
  e.resize(900, 300);
  Shot(&e, "mutation_gene_search");

  // "Diagnose Variant" on the first hit.
  TDrawGrid* g = e.GeneSearchDrawGrid();
  // CellRect takes the column, then the row; row 0 is the header, so row 1 is the first hit. The
  // click goes to the viewport because the cell rectangles are in its coordinates.
  QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(3, 1).center());
  TV_SeqDataExplorer* sde = Windows.SeqDataExplorer();
  ASSERT_NE(sde, nullptr);
  EXPECT_EQ(sde->windowTitle().toStdString(), "Sequence Data Explorer: NP_000537/NM_000546");
  // A gene hit carries no variant position, so the alignment opens at its first site, unlike the
  // detail view, which opens at the record's own site.
  EXPECT_EQ(sde->State().CurrentSite, 1);
  EXPECT_TRUE(e.DetailView()->AlignmentActivated());
  // The downloaded file does not outlive the action.
  EXPECT_FALSE(std::filesystem::exists(e.Exchange()->Folder + "NM_000546.orv"));

  // A hit whose accession would leave the folder is refused before anything is fetched.
  e.SearchEdit()->setText("dotdot");
  e.SearchBtnClick();
  ASSERT_TRUE(RunEventsUntil([&] { return e.GeneEntries().size() == 1; }, 20000));
  // Earlier searches have already filled the request list, so the refusal is shown by an unchanged
  // count rather than by an empty list.
  const size_t before = Server.Requests().size();
  QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(3, 1).center());
  EXPECT_EQ(Dialogs.Shown.back().Text,
            "An error occurred when activating the specified alignment: Alignment download failed. nmid=../x");
  EXPECT_EQ(Server.Requests().size(), before);
}

TEST_F(MutationExplorerTest, GeneSearchFailuresAndTheTimeOut) {
  TMutationExplorerForm& e = Explorer();
  e.show();
  struct TCase {
    std::string Text;
    std::string MessageStart;
  };
  for (const TCase& c : std::vector<TCase>{{"nothing", "No results were found for the given query"},
                                           {"reset", "Oops! An error occurred when querying the server: "},
                                           {"badxml", "Oops! An error occurred when querying the server: "}}) {
    // Messages pile up over the cases, so the count is taken before the search and the wait is for
    // a new one.
    const size_t shown = Dialogs.Shown.size();
    e.SearchEdit()->setText(QString::fromStdString(c.Text));
    e.SearchBtnClick();
    ASSERT_TRUE(RunEventsUntil([&] { return Dialogs.Shown.size() > shown; }, 20000)) << c.Text;
    // Only the start is compared, because the server error messages go on with details of the
    // failure.
    EXPECT_EQ(Dialogs.Shown.back().Text.rfind(c.MessageStart, 0), 0u) << Dialogs.Shown.back().Text;
    // After each failure the explorer must be usable again, so the import action has to be
    // enabled.
    EXPECT_TRUE(e.Action("ImportQueryDataFileAction")->isEnabled());
  }
  // The limit is shortened to 800 ms so that the "slow" search runs into it well inside the ten
  // seconds allowed below.
  e.SetGeneSearchTimeout(800);
  e.SearchEdit()->setText("slow");
  e.SearchBtnClick();
  ASSERT_TRUE(RunEventsUntil([&] { return Dialogs.Shown.back().Text.rfind("Gene search timed", 0) == 0; }, 10000));
  EXPECT_EQ(Dialogs.Shown.back().Text, "Gene search timed Out: the server has not responded");
  EXPECT_FALSE(e.ProgressForm()->isVisible());
  // The window goes while the slow search is still inside its request; the thread keeps its share.
  e.SearchEdit()->setText("slow");
  e.SearchBtnClick();
  // This copy of the shared exchange keeps it alive after the window is deleted, so that the flags
  // can still be read.
  PMutationExchange exchange = e.Exchange();
  delete &e;
  EXPECT_FALSE(exchange->Alive);
  // The search thread may still be using the exchange, so the cancel flag is read under its lock.
  std::lock_guard lock(exchange->GeneSearchLock);
  EXPECT_TRUE(exchange->GeneSearchCancelled);
}

TEST_F(MutationExplorerTest, ARequestFillsTheTableWhileTheWindowStaysResponsive) {
  TMutationExplorerForm& e = Explorer();
  e.resize(1100, 500);
  e.show();
  int ticks = 0;
  QTimer ticker;
  // The ticks can only be counted while the event loop runs, so they show whether the long request
  // blocked the main thread.
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(10);

  // A third invalid line stops the import before anything starts.
  testing::OnNextModal<TTuloxMessageDlg>([&](TTuloxMessageDlg* d) {
    EXPECT_NE(d->Memo1->toPlainText().indexOf("Invalid data at line: 3"), -1);
    d->accept();
  });
  Import(e, Server.Work.Write("bad2.txt", "NP_000252 1 K\nNP_000252 2 K\nNP_000252 3a K\n"));
  // The two valid lines of the file were not sent either: one bad line holds back the whole
  // import.
  EXPECT_TRUE(Server.Requests().empty());

  Import(e, Server.Work.Write("variants.txt", Coordinates(2500)));
  ASSERT_TRUE(WaitStatus(e, "Request completed"));
  EXPECT_GT(ticks, 5);  // the event loop ran all along
  // The 2500 coordinates are answered in three parts, so the table is filled from several replies.
  EXPECT_EQ(e.Cycle().ExpectedReplies(), 3);
  EXPECT_EQ(e.CurrentGauge(), 100);
  EXPECT_EQ(e.OverallGauge(), 100);
  // 2500 records and the header row.
  EXPECT_EQ(e.PredictionsDrawGrid()->RowCount(), 2501);
  ASSERT_NE(e.DetailView(), nullptr);
  EXPECT_TRUE(e.DetailView()->isVisible());
  // Once the request is done, the detail view shows the first record without a click.
  EXPECT_EQ(e.DetailView()->Diagnosis(), e.Cycle().Diagnosis(0));
  EXPECT_EQ(e.PredictionCellDisplay(2, 1), "NP_000252");
  // Placed ten pixels to the right of the explorer so that the two windows do not overlap.
  e.DetailView()->move(e.x() + e.width() + 10, 0);
  Shot(&e, "mutation_predictions");
  Shot(e.DetailView(), "mutation_detail_view");

  // Precision steps, and the detail view follows it.
  const std::string before = e.PredictionCellDisplay(13, 1);
  e.Action("IncreasePrecisionAction")->trigger();
  EXPECT_EQ(e.Precision(), 3);
  // One more decimal makes the text exactly one character longer.
  EXPECT_EQ(e.PredictionCellDisplay(13, 1).size(), before.size() + 1);
  EXPECT_EQ(e.DetailView()->FPrecision, 3);
  // Seven of these steps lead from 3 to the limit of 10. The action is then disabled, and
  // triggering a disabled QAction does nothing, so the other five have no effect.
  for (int i = 0; i < 12; ++i) e.Action("IncreasePrecisionAction")->trigger();
  EXPECT_EQ(e.Precision(), 10);
  EXPECT_FALSE(e.Action("IncreasePrecisionAction")->isEnabled());

  // A second request is appended; Clear Table then resets the precision.
  Import(e, Server.Work.Write("more.txt", Coordinates(5, "NP_000032")));
  // Waits for the rows rather than the status, which may still read "Request completed" from the
  // first import. The 2506 rows are the header, 2500 old records and 5 new ones.
  ASSERT_TRUE(RunEventsUntil([&] { return e.PredictionsDrawGrid()->RowCount() == 2506; }));
  EXPECT_EQ(e.PredictionCellDisplay(2, 2505), "NP_000032");
  e.Action("ClearTableAction")->trigger();
  EXPECT_EQ(e.Precision(), 2);
  EXPECT_EQ(e.PredictionsDrawGrid()->RowCount(), 1);
  EXPECT_EQ(e.StatusText(0), "  Table Cleared");
}

TEST_F(MutationExplorerTest, CancelWhilePostingAndTheCacheErrorList) {
  TMutationExplorerForm& e = Explorer();
  e.show();
  Import(e, Server.Work.Write("slow.txt", Coordinates(1500, "NP_000996")));
  // Cancel must hit a request that is under way, so the test first waits for the retrieval stage.
  ASSERT_TRUE(RunEventsUntil([&] { return e.StatusText(0) == "  Retrieving predictions"; }));
  e.ProgressForm()->CancelButton->click();
  ASSERT_TRUE(WaitStatus(e, "Cancelled - cleaned up thread pool"));
  // A cancelled request leaves no partial results behind.
  EXPECT_TRUE(e.Cycle().Diagnoses().empty());

  // A query file of the sequence explorer is not validated first: its bad lines are listed.
  std::string text = Coordinates(40);
  for (int i = 0; i < 60; ++i) text += "NP_000252 " + std::to_string(i) + "a K\n";
  QString memo;
  testing::OnNextModal<TTuloxMessageDlg>([&](TTuloxMessageDlg* d) {
    d->resize(520, 320);
    memo = d->Memo1->toPlainText();
    Shot(d, "mutation_invalid_lines");
    d->accept();
  });
  MutationDiagnosis().DiagnoseQueryFile(Server.Work.Write("query.txt", text));  // not installed: nothing
  // Constructing the tools object installs the implementation behind MutationDiagnosis(), so the
  // same call now has an effect.
  TMutationTools tools(nullptr);
  MutationDiagnosis().DiagnoseQueryFile(Server.Work.Write("query.txt", text));
  ASSERT_TRUE(RunEventsUntil([&] { return !memo.isEmpty(); }));
  EXPECT_NE(memo.indexOf("(only first 50 shown)"), -1);
  EXPECT_NE(memo.indexOf("Line: 41          Value: NP_000252 0a K"), -1);
}

// A record as the service sends it, with some fields changed.
std::string PredictionLine(const std::map<int, std::string>& changes) {
  // Joins 44 fields, numbered from 0, with commas. A changed field wins; otherwise 6, 10 and 11
  // hold the mRNA, the peptide and the position, and the rest hold "x" and their index. A value
  // such as "x9" in a view thus tells which field it came from.
  std::string line;
  for (int i = 0; i < 44; ++i) {
    const auto it = changes.find(i);
    std::string t = it != changes.end() ? it->second : i == 10 ? "NP_000252" : i == 6 ? "NM_000252" : i == 11 ? "76" : "x" + std::to_string(i);
    line += (i ? "," : "") + t;
  }
  return line;
}

TEST_F(MutationExplorerTest, DetailViewRowsAlignmentAndAncestors) {
  TMutationExplorerForm& e = Explorer();
  e.EnsureDetailView();
  TMutationDetailViewForm& v = *e.DetailView();
  const auto d = DiagnosisFromLine(PredictionLine({{1, "-99999999"}, {39, "5.0"}, {22, "0.00012"}, {4, "rs7412"}}));
  // With no decimals the distance "5.0" is shown as "5", while the P-value keeps its two decimals
  // in scientific form.
  v.FPrecision = 0;
  v.SetDiagnosis(d.get());
  struct TCase {
    int Row;
    std::string Label, Value;
  };
  // A heading row has a label and no value. The rows below show which field each one reads, such
  // as "x9" from field 9 for the mutant nucleotide.
  for (const TCase& c : std::vector<TCase>{{1, "Mutations", ""},
                                           {2, "  rsID", "rs7412"},
                                           {10, " ZarN P-value", "1.20E-004"},
                                           {19, "  Grantham Distance", "5"},
                                           {27, "  Chromosome Position", "NA"},
                                           {30, "  AA Position", "76"},
                                           {32, "  Mutant Nucleotide", "x9"}}) {
    EXPECT_EQ(v.RowLabel(c.Row), c.Label);
    EXPECT_EQ(v.RowValue(c.Row), c.Value) << c.Row;
  }
  EXPECT_EQ(v.DetailsDrawGrid()->RowCount(), 33);

  // The user keeps the active data: nothing is fetched.
  Host.Active = true;
  // With data active and the host declining to close it, the action must stop before its first
  // request.
  Host.CloseOnPrompt = false;
  v.GetAlignmentAction->trigger();
  EXPECT_TRUE(Server.Requests().empty());
  EXPECT_FALSE(v.AlignmentActivated());

  // Explore Alignment: looked up by its mRNA accession, downloaded, opened at the variant's site.
  v.SetDiagnosis(d.get());
  Host.CloseOnPrompt = true;
  v.GetAlignmentAction->trigger();
  const auto requests = Server.Requests();
  // The first request looks the gene up by its accession and the second fetches the alignment
  // file.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Path, "/ORVA-MD/searchForSeq.php?nmid=NM_000252");
  EXPECT_EQ(requests[1].Path, "/ORVA-MD/46SpeciesAlignments/NM_000252.orv");
  TV_SeqDataExplorer* sde = Windows.SeqDataExplorer();
  ASSERT_NE(sde, nullptr);
  EXPECT_EQ(sde->windowTitle().toStdString(), "Sequence Data Explorer: NP_000252/NM_000252");
  // Field 11 of the record, its amino acid position, becomes the current site.
  EXPECT_EQ(sde->State().CurrentSite, 76);
  EXPECT_EQ(v.Downloads(), 1);
  // The second time only shows the explorer.
  v.GetAlignmentAction->trigger();
  EXPECT_EQ(Server.Requests().size(), 2u);
  EXPECT_EQ(v.Downloads(), 1);
  // Another record of the same peptide: the explorer already holds its alignment.
  const auto other = DiagnosisFromLine(PredictionLine({{11, "12"}}));
  v.SetDiagnosis(other.get());
  v.GetAlignmentAction->trigger();
  EXPECT_EQ(v.Downloads(), 1);

  // Ancestral inference hands the variant's site to the main window.
  v.AncMLAction->trigger();
  // Starting one inference disables the other. The host here only records the call, so no analysis
  // ends and the test has to enable the action itself; a trigger on a disabled action would be
  // ignored.
  EXPECT_FALSE(v.AncParsimonyAction->isEnabled());
  v.AncParsimonyAction->setEnabled(true);  // as the analysis does when it ends
  v.AncParsimonyAction->trigger();
  // The site is 12, from the record set last, although the alignment was downloaded for the record
  // at site 76.
  EXPECT_EQ(Host.Inferences, (std::vector<std::string>{"Infer Ancestral Seqs (ML) 12", "Infer Ancestral Seqs (MP) 12"}));
}

TEST_F(MutationExplorerTest, FindExportsAndCopy) {
  TMutationExplorerForm& e = Explorer();
  e.show();
  Import(e, Server.Work.Write("variants.txt", Coordinates(30)));
  ASSERT_TRUE(WaitStatus(e, "Request completed"));
  // "-2" stands only in the Blosum 62 column (17) of records 2, 5, 8, ...
  auto find = [&](const QString& term) {
    // The term is captured by value because the handler runs later, when the dialog opened by the
    // trigger below appears.
    testing::OnNextModal<TTuloxSearchDlg>([term](TTuloxSearchDlg* d) {
      d->Edit1->setText(term);
      d->accept();
    });
    e.Action("FindAction")->trigger();
  };
  find("-2");
  EXPECT_EQ(e.PredictionsDrawGrid()->Row(), 2);
  EXPECT_EQ(e.PredictionsDrawGrid()->Col(), 17);
  // The search goes on after the current hit, so it finds record 5 and not record 2 again.
  e.Action("FindNextAction")->trigger();
  EXPECT_EQ(e.PredictionsDrawGrid()->Row(), 5);
  EXPECT_EQ(e.PredictionsDrawGrid()->Col(), 17);
  find("   ");
  // The spaces are searched as typed, not trimmed to an empty term, and a failed search leaves
  // nothing for Find Next to continue.
  EXPECT_EQ(Dialogs.Shown.back().Text, "The search term \"   \" was not found");
  EXPECT_FALSE(e.Action("FindNextAction")->isEnabled());

  // Excel: "table.xlsx" becomes "table.xls", and the question is about that file.
  const std::string xlsx = Server.Work.File("table.xlsx");
  const std::string xls = Server.Work.File("table.xls");
  // The old file stands under the corrected name, so the overwrite question appears only if the
  // extension is changed before the check.
  Server.Work.Write("table.xls", "old");
  SetSaveFileChooser([&](const QString&, const QString&, const QString&, const QString&) { return QString::fromStdString(xlsx); });
  // Queued before the export, which asks its question while the action is running.
  Dialogs.Answers.push_back(mrYes);
  e.Action("ExportExcelAction")->trigger();
  ASSERT_FALSE(Dialogs.Shown.empty());
  EXPECT_EQ(Dialogs.Shown.back().Text, "The file " + xls + " exists. Shall we overwrite it?");
  EXPECT_FALSE(std::filesystem::exists(xlsx));
  const std::string csv = Server.Work.File("table.csv");
  // As with Excel, the extension is corrected: the chosen "table.txt" is written as "table.csv".
  SetSaveFileChooser([&](const QString&, const QString&, const QString&, const QString&) { return QString::fromStdString(Server.Work.File("table.txt")); });
  e.Action("ExportCsvAction")->trigger();
  ASSERT_TRUE(std::filesystem::exists(csv));
  // Read back by independent readers (in the peer run): numbers stay numbers, "NA" stays text.
  if (testing::PeerChecksOn()) {
    // The script counts columns from 0 while the grid's data columns start at 1, so its column 12
    // is grid column 13. It expects 31 rows, the header and 30 records, and 17 columns. The quoted
    // word in the first record checks that quotes survive the CSV, and column 12 must have the
    // same value in both files.
    const std::string script = Server.Work.Write("check.py", R"(
import csv, sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
sh = book.sheet_by_index(0)
assert sh.name == "ORVA_MD Data", sh.name
assert sh.nrows == 31 and sh.ncols == 17, (sh.nrows, sh.ncols)
assert [c.value for c in sh.row(0)][:3] == ["rsID", "Peptide ID", "mRNA ID"]
for r in range(1, sh.nrows):
    row = sh.row(r)
    for c in (7, 12, 13, 15, 16):
        assert row[c].ctype == xlrd.XL_CELL_NUMBER, (r, c, row[c])
    assert row[14].ctype == xlrd.XL_CELL_NUMBER or row[14].value == "NA", (r, row[14])
    for c in (0, 1, 2, 3, 4, 10):
        assert row[c].ctype == xlrd.XL_CELL_TEXT, (r, c, row[c])
assert sh.row(1)[14].value == "NA" and sh.row(1)[14].ctype == xlrd.XL_CELL_TEXT
rows = list(csv.reader(open(sys.argv[2], newline="")))
assert len(rows) == 31 and all(len(r) == 17 for r in rows), len(rows)
assert rows[1][6] == 'Likely "Deleterious"', rows[1][6]
assert float(rows[1][12]) == sh.row(1)[12].value
print("ok")
)");
    // Error output is merged in, so a failed Python assertion shows up in the test message.
    const std::string cmd = "/usr/bin/python3 " + script + " " + xls + " " + csv + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    // The script prints "ok" only after its last assertion, so any failure changes this text.
    EXPECT_EQ(out, "ok\n");
  }

  // Copy of two rows: tab-separated lines of the table's texts.
  e.PredictionsDrawGrid()->SetSelection(QRect(QPoint(1, 1), QPoint(17, 2)));
  e.Action("CopyAction")->trigger();
  const QStringList lines = QApplication::clipboard()->text().split("\r\n");
  // Exactly two parts also means that there is no line break after the last row.
  ASSERT_EQ(lines.size(), 2);
  // The selection runs over columns 1 to 17, so column 0 of the grid is not copied, and index 1
  // below is grid column 2, the peptide.
  EXPECT_EQ(lines[0].split('\t').size(), 17);
  EXPECT_EQ(lines[1].split('\t')[1].toStdString(), "NP_000252");
}

}  // namespace
}  // namespace orva
