// The program's road offscreen: requests through the dispatcher, the router and the Qt command
// host, with the real preferences window, message boxes, input box, outgroup dialog and progress
// window, each modal window answered by a script the way a user would answer it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QInputDialog>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "analysis/options/IAnalysisPrefs.h"
#include "analysis/options/IAnalysisRouter.h"
#include "analysis/options/MActiveDataState.h"
#include "analysis/options/MProcessPack.h"
#include "dispatch/MAnalysisRouter.h"
#include "dispatch/MResultDisplay.h"
#include "dispatch/MRunRegistry.h"
#include "dispatch/MRunningAnalyses.h"
#include "dispatch/ProcessMLTreeCmds.h"
#include "tests/core/FakeUserDialogs.h"
#include "tree/ICalibrationsValidator.h"
#include "tests/core/ScopedTempProfile.h"
#include "tests/data/SeqDataFixture.h"
#include "tests/dispatch/FakeCommandHost.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "ui/core/MQtMainThread.h"
#include "ui/core/MQtUserDialogs.h"
#include "ui/core/MRuntimeProgressDlg.h"
#include "ui/core/TPictureButton.h"
#include "ui/core/TSelectOutgroupTaxaDlg.h"
#include "ui/explorers/TTaxaGpsDlg.h"
#include "ui/dispatch/MAnalysisRoad.h"
#include "ui/dispatch/TQtCommandHost.h"
#include "ui/options/TAnalysisPrefDlg.h"
#include "ui/options/TAnalysisPrefsWindow.h"

namespace orva {
namespace {

using testing::RunEventsUntil;
using testing::SaveScreenshot;

// N taxa of Sites sites grown by random splits: a lineage is copied and both copies change at 2 %
// of the sites, so the taxa have a tree-like history with varied depths.
std::vector<testing::TTaxonSpec> SimulatedTaxa(int N, int Sites, unsigned Seed) {
  std::mt19937 rng(Seed);
  std::vector<std::string> seqs(1);
  for (int s = 0; s < Sites; ++s) seqs[0] += "ACGT"[rng() % 4];
  while (static_cast<int>(seqs.size()) < N) {
    const std::size_t parent = rng() % seqs.size();
    std::string child = seqs[parent];
    for (int k = 0; k < Sites / 50; ++k) child[rng() % Sites] = "ACGT"[rng() % 4];
    for (int k = 0; k < Sites / 50; ++k) seqs[parent][rng() % Sites] = "ACGT"[rng() % 4];
    seqs.push_back(std::move(child));
  }
  std::vector<testing::TTaxonSpec> taxa;
  for (int i = 0; i < N; ++i) taxa.push_back({"t" + std::to_string(1000 + i).substr(1), seqs[static_cast<std::size_t>(i)]});
  return taxa;
}

// The Qt host with an explorer that records what it was shown, so that a stopped run can be seen
// to show nothing and a finished one to reach the display.
class TRecordingQtHost final : public TQtCommandHost {
 public:
  std::unique_ptr<ITreeExplorer> NewTreeExplorer() override { return std::make_unique<testing::FakeTreeExplorer>(); }
  void AdoptTreeExplorer(std::unique_ptr<ITreeExplorer> Explorer) override {
    Shown.emplace_back(static_cast<testing::FakeTreeExplorer*>(Explorer.release()));
  }
  std::vector<std::unique_ptr<testing::FakeTreeExplorer>> Shown;
};

// Answers every modal window the road opens, as a user would, and records what it saw.
class TModalScript {
 public:
  TModalScript() {
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
    FTimer.start(15);
  }

  // The preferences: these choices at every showing, then OK.
  std::vector<std::pair<std::string, std::string>> Choices;
  int PrefsShown = 0;
  std::vector<std::string> RefusedChoices;
  // Message boxes: the text of each; the button pressed (Yes, else OK, unless Answer says).
  std::vector<std::string> Messages;
  std::function<QMessageBox::StandardButton(const std::string&)> Answer;
  // The input box: answers in order, Cancel when none is left; the label and preset text of each.
  std::deque<QString> Inputs;
  std::vector<std::string> InputPrompts;
  // The outgroup dialog: the taxa moved to the outgroup before OK; nullopt: Cancel.
  std::optional<QStringList> Outgroup;
  int OutgroupShown = 0;
  // Called with each modal window before it is answered (screenshots).
  std::function<void(QWidget*)> BeforeAnswer;

 private:
  void Tick() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    if (BeforeAnswer) BeforeAnswer(modal);
    if (auto* prefs = qobject_cast<TAnalysisPrefDlg*>(modal)) {
      ++PrefsShown;
      for (const auto& [name, value] : Choices)
        if (!prefs->Model().SetChoice(name, value) && prefs->Model().GetRowValue(name) != value)
          RefusedChoices.push_back(name + "=" + value);
      prefs->OkClicked();
    } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      const std::string text = box->text().toStdString();
      Messages.push_back(text);
      QMessageBox::StandardButton b = Answer ? Answer(text) : QMessageBox::NoButton;
      if (b == QMessageBox::NoButton) b = box->button(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
      if (QAbstractButton* button = box->button(b)) button->click();
      else box->reject();
    } else if (auto* input = qobject_cast<QInputDialog*>(modal)) {
      InputPrompts.push_back(input->windowTitle().toStdString() + "|" + input->labelText().toStdString() + "|" +
                             input->textValue().toStdString());
      if (Inputs.empty()) {
        input->reject();
        return;
      }
      input->setTextValue(Inputs.front());
      Inputs.pop_front();
      input->accept();
    } else if (auto* dlg = qobject_cast<TTaxaGpsDlg*>(modal)) {
      // The taxa and groups dialog on its outgroup page: closing it is its OK.
      ++OutgroupShown;
      if (Outgroup)
        for (const QString& name : *Outgroup)
          for (QListWidgetItem* item : dlg->AvailableOutgroupTaxaLb->findItems(name, Qt::MatchExactly)) {
            dlg->AvailableOutgroupTaxaLb->setCurrentItem(item);
            dlg->AddTaxaToOutgroupBtn->trigger();
          }
      if (Outgroup) dlg->CloseFormAction->trigger();
      else dlg->close();
    } else if (auto* taxa = qobject_cast<TSelectOutgroupTaxaDlg*>(modal)) {
      ++OutgroupShown;
      if (!Outgroup) {
        QTest::mouseClick(taxa->CancelBtn, Qt::LeftButton);
        return;
      }
      for (const QString& name : *Outgroup)
        for (QListWidgetItem* item : taxa->IngroupListBox->findItems(name, Qt::MatchExactly)) item->setSelected(true);
      taxa->MoveLeftAction->trigger();
      QTest::mouseClick(taxa->SaveBtn, Qt::LeftButton);
    }
  }

  QTimer FTimer;
};

TRuntimeProgressDlg* ProgressWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* dlg = qobject_cast<TRuntimeProgressDlg*>(w); dlg && dlg->isVisible()) return dlg;
  return nullptr;
}

int ProgressWindowsAlive() {
  int n = 0;
  for (QWidget* w : QApplication::topLevelWidgets()) n += qobject_cast<TRuntimeProgressDlg*>(w) ? 1 : 0;
  return n;
}

std::map<std::string, std::string> StatusRows(TRuntimeProgressDlg& dlg) {
  std::map<std::string, std::string> rows;
  QTableWidget* grid = dlg.RunStatusStrGrid;
  for (int r = 0; r < grid->rowCount(); ++r) {
    const QTableWidgetItem* name = grid->item(r, 0);
    const QTableWidgetItem* value = grid->item(r, 1);
    if (name) rows[name->text().toStdString()] = value ? value->text().toStdString() : "";
  }
  return rows;
}

// The program's seams over a fresh profile: main-thread posting, message boxes, progress
// windows, the preferences window and the road with the recording host.
class AnalysisRoadTest : public ::testing::Test {
 protected:
  AnalysisRoadTest() {
    TOptionEnvironment env;
    env.Processors = 4;
    Prefs = std::make_unique<TAnalysisPrefDlg>(env, Profile.Root + "settings.json");
    auto host = std::make_unique<TRecordingQtHost>();
    Host = host.get();
    Road = std::make_unique<TAnalysisRoad>(*Prefs, std::move(host));
    InstallQtProgressWindows();
  }
  ~AnalysisRoadTest() override {
    RunEventsUntil([] { return PendingAnalysisRuns() == 0; });
    Road.reset();
    SetProgressDisplayFactory(nullptr);
    SetD_InputSeqData(nullptr);
  }
  void Activate(int N, int Sites) { SetD_InputSeqData(testing::MakeRefreshedSeqData(SimulatedTaxa(N, Sites, 20261216))); }
  void Perform(std::vector<TProcessType> Types) {
    TProcessPack request;
    for (TProcessType t : Types) request.AddProcessType(t);
    request.PerformAnalysis();
  }
  std::string WriteFile(const std::string& Name, const std::string& Text) {
    const std::string path = Profile.Root + Name;
    std::ofstream(path) << Text;
    return path;
  }

  testing::ScopedTempProfile Profile;
  TQtMainThread MainThread;
  TQtUserDialogs Dialogs;
  TActiveDataState ActiveData;
  std::unique_ptr<TAnalysisPrefDlg> Prefs;
  TRecordingQtHost* Host = nullptr;
  std::unique_ptr<TAnalysisRoad> Road;
  TModalScript Script;
};

TEST_F(AnalysisRoadTest, StoppedBootstrapLeavesNothingAndASecondWaitsForIt) {
  Activate(200, 600);
  Script.Choices = {{"Test of Phylogeny", "Bootstrap method"},
                    {"No. of Bootstrap Replications", "500"},
                    {"Number of Threads", "2"}};
  Perform({ppInfer, ppNJ});
  EXPECT_EQ(Script.PrefsShown, 1);
  EXPECT_TRUE(Script.RefusedChoices.empty()) << Script.RefusedChoices.front();
  ASSERT_EQ(PendingAnalysisRuns(), 1) << (Script.Messages.empty() ? "" : Script.Messages.back());
  EXPECT_TRUE(RunningAnalyses().MultithreadedCalcIsRunning());

  TRuntimeProgressDlg* progress = nullptr;
  ASSERT_TRUE(RunEventsUntil([&] {
    progress = ProgressWindow();
    if (!progress) return false;
    const std::string reps = StatusRows(*progress)["Bootstrap Rep #"];
    return !reps.empty() && reps.rfind("0/", 0) != 0;  // some replicates counted
  })) << "no replicate shown";
  EXPECT_EQ(StatusRows(*progress)["Status"], "Conducting Bootstrap Test");
  EXPECT_NE(StatusRows(*progress)["Bootstrap Rep #"].find("/500"), std::string::npos)
      << StatusRows(*progress)["Bootstrap Rep #"];
  SaveScreenshot(progress, "dispatch_bootstrap_progress");

  // A second bootstrap while the first runs: the preferences, then the refusal; nothing starts.
  Perform({ppInfer, ppNJ});
  ASSERT_FALSE(Script.Messages.empty());
  EXPECT_EQ(Script.Messages.back().rfind("Bootstrap analyses are multi-threaded but another multi-threaded calculation "
                                         "is running. This bootstrap calculation cannot be launched until the other "
                                         "multi-threaded calculation is completed",
                                         0),
            0u)
      << Script.Messages.back();
  EXPECT_EQ(PendingAnalysisRuns(), 1);

  // Stop: the confirmation is answered so that no partial tree is made.
  Script.Answer = [](const std::string& text) {
    return text.find("Use only completed reps") != std::string::npos ? QMessageBox::No : QMessageBox::NoButton;
  };
  const std::size_t before = Script.Messages.size();
  QTest::mouseClick(progress->StopBitBtn, Qt::LeftButton);
  ASSERT_TRUE(RunEventsUntil([] { return PendingAnalysisRuns() == 0; }));
  ASSERT_GT(Script.Messages.size(), before);
  for (std::size_t i = before + 1; i < Script.Messages.size(); ++i) ADD_FAILURE() << "after Stop: " << Script.Messages[i];
  EXPECT_TRUE(Host->Shown.empty()) << "a stopped bootstrap shows no tree";
  EXPECT_TRUE(RunEventsUntil([] { return ProgressWindowsAlive() == 0; })) << "the progress window is freed";
  EXPECT_FALSE(RunningAnalyses().MultithreadedCalcIsRunning());

  // With the first one gone a new bootstrap starts and reaches the display.
  Script.Choices[1].second = "50";
  Script.Messages.clear();
  Perform({ppInfer, ppNJ});
  EXPECT_TRUE(Script.RefusedChoices.empty()) << Script.RefusedChoices.front();
  EXPECT_EQ(PendingAnalysisRuns(), 1) << (Script.Messages.empty() ? "" : Script.Messages.back());
  ASSERT_TRUE(RunEventsUntil([] { return PendingAnalysisRuns() == 0; }, 120000));
  for (const std::string& m : Script.Messages) ADD_FAILURE() << m;
  ASSERT_EQ(Host->Shown.size(), 1u);
  const TAnalysisInfo& info = *Host->Shown[0]->Info;
  EXPECT_EQ(info.MyOriTreeList->StatsName, "Bootstrap value");
  EXPECT_EQ(info.MyOriTreeList->NoOfOTUs(), 200);
  EXPECT_EQ(info.NoOfReps, 50);
  EXPECT_FALSE(RunningAnalyses().MultithreadedCalcIsRunning());
  EXPECT_EQ(ProgressWindowsAlive(), 0);
}

// The machine's available memory, as the test sets it.
std::optional<std::uint64_t> gFakeAvailable;
std::optional<std::uint64_t> FakeMemAvailable() { return gFakeAvailable; }

TEST_F(AnalysisRoadTest, TooLittleMemoryAsksBothQuestionsWithTheirFigures) {
  const TMemAvailableReader previous = SetMemAvailableReader(&FakeMemAvailable);
  Activate(200, 20000);
  Script.Choices = {};  // the defaults: a tree search on the threads the preferences give it
  Script.Answer = [](const std::string&) { return QMessageBox::No; };
  const double gb = 1024.0 * 1024.0 * 1024.0;
  // First a machine with no memory at all, for the run's own figure.
  gFakeAvailable = 1;
  Perform({ppInfer, ppML});
  ASSERT_EQ(Script.Messages.size(), 1u);
  const std::string& first = Script.Messages[0];
  const std::string lead = "The analysis will use ~";
  ASSERT_EQ(first.rfind(lead, 0), 0u) << first;
  const double need = std::stod(first.substr(lead.size()));
  ASSERT_GE(need, 0.5) << first;

  struct TCase {
    double Share;  // the estimate's share of the available memory
    std::string Available, Ending, Shot;
  };
  char figure[32];
  auto available = [&](double share) {
    std::snprintf(figure, sizeof figure, "%.1f", need / share);
    return std::string(figure);
  };
  const TCase cases[] = {
      {1.0, available(1.0), "this may freeze your system. Continue anyway?", "dispatch_memory_freeze"},
      {0.82, available(0.82), "system performance may suffer. Continue anyway?", "dispatch_memory_performance"},
  };
  for (const TCase& c : cases) {
    Script.Messages.clear();
    gFakeAvailable = static_cast<std::uint64_t>(need / c.Share * gb);
    Script.BeforeAnswer = [&](QWidget* w) {
      if (qobject_cast<QMessageBox*>(w)) SaveScreenshot(w, QString::fromStdString(c.Shot));
    };
    Perform({ppInfer, ppML});
    ASSERT_EQ(Script.Messages.size(), 1u) << c.Ending;
    const std::string& text = Script.Messages[0];
    EXPECT_EQ(text.substr(text.find(" GB of system RAM")),
              " GB of system RAM and only ~" + c.Available + " GB are available so " + c.Ending)
        << text;
    EXPECT_EQ(PendingAnalysisRuns(), 0) << "declined: nothing starts";
    EXPECT_EQ(ProgressWindowsAlive(), 0);
    EXPECT_FALSE(RunningAnalyses().MultithreadedCalcIsRunning());
    EXPECT_EQ(RunningAnalyses().NumSingleThreadedMLAnalyses(), 0);
  }
  Script.BeforeAnswer = nullptr;
  gFakeAvailable.reset();
  SetMemAvailableReader(previous);
}

// The host tells the preferences how many single-threaded likelihood runs are going, so a new
// one may not ask for threads of its own meanwhile.
TEST_F(AnalysisRoadTest, PreferencesSeeTheRunningSingleThreadedLikelihoodRuns) {
  const TMemAvailableReader previous = SetMemAvailableReader(&FakeMemAvailable);
  gFakeAvailable = 1;  // the memory question, answered No, ends each request before a thread starts
  Activate(8, 400);
  Script.Answer = [](const std::string&) { return QMessageBox::No; };
  // Threads are the user's to choose in a likelihood bootstrap.
  Script.Choices = {{"Test of Phylogeny", "Bootstrap method"}, {"Number of Threads", "2"}};
  for (const bool running : {false, true, false}) {
    TRunMark other;
    if (running) other = RunningAnalyses().Raise(rrSingleThreadedML);
    Script.RefusedChoices.clear();
    Script.Messages.clear();
    Perform({ppInfer, ppML});
    EXPECT_EQ(Script.RefusedChoices, running ? std::vector<std::string>{"Number of Threads=2"} : std::vector<std::string>{})
        << running;
    EXPECT_EQ(Prefs->Model().GetRowValue("Number of Threads"),
              running ? "Multithreading restricted to single ML analysis" : "2")
        << running;
    ASSERT_EQ(Script.Messages.size(), 1u) << running;
    EXPECT_EQ(Script.Messages[0].rfind("The analysis will use ~", 0), 0u) << Script.Messages[0];
  }
  EXPECT_EQ(RunningAnalyses().NumSingleThreadedMLAnalyses(), 0);
  gFakeAvailable.reset();
  SetMemAvailableReader(previous);
}

TEST_F(AnalysisRoadTest, RateRatioBoxAsksAgainBelowFive) {
  const std::string tree = WriteFile("six.nwk", "((((A:0.1,B:0.12):0.1,C:0.25):0.1,D:0.3):0.1,(E:0.2,F:0.22):0.2);");
  const std::string groups = WriteFile("six.txt", "E=outgroup\nF=outgroup\n");
  struct TCase {
    std::deque<QString> Answers;
    int Asked;
    bool Runs;
  };
  const TCase cases[] = {
      {{"4.99"}, 2, false},          // asked again, then cancelled
      {{"4.99", "100.01", "5"}, 3, true},
      {{"100"}, 1, true},
  };
  for (const TCase& c : cases) {
    Script.Inputs = c.Answers;
    Script.InputPrompts.clear();
    Script.Messages.clear();
    Host->Shown.clear();
    Script.BeforeAnswer = [&](QWidget* w) {
      if (qobject_cast<QInputDialog*>(w) && Script.InputPrompts.size() == 1) SaveScreenshot(w, "dispatch_rate_ratio_again");
    };
    TProcessPack request;
    request.AddProcessType(ppRelTimeBLens);
    request.TreeFile = tree;
    request.GroupsFile = groups;
    request.PerformAnalysis();
    ASSERT_TRUE(RunEventsUntil([] { return PendingAnalysisRuns() == 0; }));
    const std::string label = c.Answers.back().toStdString();
    ASSERT_EQ(Script.InputPrompts.size(), static_cast<std::size_t>(c.Asked)) << label;
    for (const std::string& p : Script.InputPrompts) {
      EXPECT_EQ(p.substr(0, p.rfind('|')), "Maximum Relative Rate Ratio|Please provide a number between 5 and 100") << label;
    }
    EXPECT_EQ(Script.InputPrompts[0].substr(Script.InputPrompts[0].rfind('|') + 1), "20") << label;
    for (const std::string& m : Script.Messages) ADD_FAILURE() << label << ": " << m;
    ASSERT_EQ(Host->Shown.size(), c.Runs ? 1u : 0u) << label;
    if (c.Runs) {
      EXPECT_DOUBLE_EQ(Host->Shown[0]->Info->MaxRateRatio, std::stod(label)) << label;
    }
  }
  Script.BeforeAnswer = nullptr;
}

TEST_F(AnalysisRoadTest, ClockTestWithoutOutgroupAsksForOne) {
  Activate(8, 400);
  std::string newick;
  {
    // The data's own NJ tree as the user tree, so its taxa match.
    Script.Choices = {};
    Perform({ppInfer, ppNJ});
    ASSERT_TRUE(RunEventsUntil([] { return PendingAnalysisRuns() == 0; }));
    ASSERT_EQ(Host->Shown.size(), 1u) << (Script.Messages.empty() ? "" : Script.Messages.back());
    newick = Host->Shown[0]->Info->MyOriTreeList->OutputNewickTree(0, true, false, 0);
    Host->Shown.clear();
  }
  const std::string tree = WriteFile("eight.nwk", newick);
  const std::string question = "Clock test requires that you specify an outgroup. Do you want to continue?";
  const std::string abort = "Molecular clock test requires that an outgroup is defined but it is not. Aborting analysis.";
  struct TCase {
    std::optional<QStringList> Outgroup;
    std::vector<std::string> Messages;
    bool Starts;
  };
  const TCase cases[] = {
      {std::nullopt, {question, abort}, false},   // the dialog cancelled
      {QStringList{}, {question, abort}, false},  // OK with no outgroup taxon
      {QStringList{"t006"}, {question}, true},
  };
  for (const TCase& c : cases) {
    for (int i = 0; i < D_InputSeqData()->OtuInfos->NoOfOtus(); ++i) D_InputSeqData()->OtuInfos->Otu(i)->IsOutgroup = false;
    Script.Choices = {{"User Tree File", tree}};
    Script.Outgroup = c.Outgroup;
    Script.OutgroupShown = 0;
    Script.Messages.clear();
    Host->Shown.clear();
    Script.BeforeAnswer = [&](QWidget* w) {
      if (!c.Starts) return;
      if (auto* box = qobject_cast<QMessageBox*>(w); box && box->text().toStdString() == question)
        SaveScreenshot(w, "dispatch_outgroup_question");
      if (auto* taxa = qobject_cast<TSelectOutgroupTaxaDlg*>(w)) SaveScreenshot(taxa, "dispatch_outgroup_taxa");
      if (auto* taxa = qobject_cast<TTaxaGpsDlg*>(w)) SaveScreenshot(taxa, "dispatch_outgroup_taxa");
    };
    Perform({ppMLClock});
    const std::string label = !c.Outgroup ? "cancelled" : c.Outgroup->isEmpty() ? "none" : "chosen";
    EXPECT_TRUE(Script.RefusedChoices.empty()) << Script.RefusedChoices.front();
    EXPECT_EQ(Script.OutgroupShown, 1) << label;
    EXPECT_EQ(PendingAnalysisRuns(), c.Starts ? 1 : 0) << label;
    ASSERT_TRUE(RunEventsUntil([] { return PendingAnalysisRuns() == 0; }, 120000));
    EXPECT_EQ(Script.Messages, c.Messages) << label;
    EXPECT_EQ(RunningAnalyses().NumSingleThreadedMLAnalyses(), 0) << label;
    EXPECT_FALSE(RunningAnalyses().MultithreadedCalcIsRunning()) << label;
    EXPECT_EQ(ProgressWindowsAlive(), 0) << label;
    if (c.Starts) {
      EXPECT_EQ(D_InputSeqData()->OtuInfos->Otu(6)->Name, "t006");
      EXPECT_TRUE(D_InputSeqData()->OtuInfos->Otu(6)->IsOutgroup);
    }
  }
  Script.BeforeAnswer = nullptr;
}

TEST(AnalysisRoadInstall, TheProgramsRoadIsInstalledForItsLifetime) {
  testing::ScopedTempProfile profile;
  IAnalysisRouter* before = &AnalysisRouter();
  const TCalibrationsValidatorFactory validators = SetCalibrationsValidatorFactory(nullptr);
  {
    const auto road = InstallAnalysisRoad();
    // calibrations loaded in the editor are checked (without it every one was refused)
    EXPECT_NE(NewCalibrationsValidator(), nullptr);
    EXPECT_NE(dynamic_cast<TAnalysisRouter*>(&AnalysisRouter()), nullptr);
    EXPECT_NE(dynamic_cast<TAnalysisPrefsWindow*>(&AnalysisPrefs()), nullptr);
    EXPECT_EQ(&AnalysisPrefs().Model(), &road->Preferences().Model());
    // The host gives the pending events a turn without user input.
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    road->Host().ProcessMessages();
    EXPECT_TRUE(ran);
    // The host's explorers are tree explorer windows, kept until they close.
    std::unique_ptr<ITreeExplorer> explorer = road->Host().NewTreeExplorer();
    auto* window = dynamic_cast<QWidget*>(explorer.get());
    ASSERT_NE(window, nullptr);
    QPointer<QWidget> alive(window);
    window->show();
    road->Host().AdoptTreeExplorer(std::move(explorer));
    testing::FakeUserDialogs answers;
    answers.ButtonAnswers = {2};  // "Discard Results"
    EXPECT_TRUE(window->close());
    testing::RunEventsUntil([&] { return alive.isNull(); }, 5000);
    EXPECT_TRUE(alive.isNull()) << "a closed explorer is freed";
  }
  EXPECT_EQ(&AnalysisRouter(), before);
  EXPECT_NE(dynamic_cast<THeadlessAnalysisPrefs*>(&AnalysisPrefs()), nullptr);
  SetCalibrationsValidatorFactory(validators);
}

TEST(AnalysisRoadInstall, PersonalGenomeTilesAreCarriedByTheProgram) {
  testing::ScopedTempProfile profile;
  const std::string folder = GetTuloxSpeciesImagesFolder();
  ASSERT_FALSE(folder.empty());
  for (const char* name : {"cavPor3", "equCab2", "gorGor1", "hg19", "mm9", "oryCun2", "panTro2", "ponAbe2", "rheMac2", "rn4"}) {
    const QImage tile(QString::fromStdString(folder + "/" + name + ".bmp"));
    ASSERT_FALSE(tile.isNull()) << name;
    EXPECT_EQ(tile.size(), QSize(64, 64)) << name;
    // A coloured square with a light name on it: both the corner colour and white are present.
    const QRgb corner = tile.pixel(0, 0);
    EXPECT_NE(corner, qRgb(255, 255, 255)) << name;
    bool hasText = false;
    for (int y = 0; y < 64 && !hasText; ++y)
      for (int x = 0; x < 64 && !hasText; ++x) hasText = tile.pixel(x, y) == qRgb(255, 255, 255);
    EXPECT_TRUE(hasText) << name;
  }
}

}  // namespace
}  // namespace orva
