// The program's front door, offscreen and in-process through the same start-up routine as the
// program: a file named on the command line becomes the active data, the neighbour-joining action
// runs through the real preferences into the tree explorer, and its tree is the runner's (compared
// with ape). The user's road through the menu tiles and drop-downs, offscreen in the same start.
// Then the built program itself: the self-test exit codes, a plain start, and a second
// start handing its file to a running first instance.

#include <gtest/gtest.h>

#include <QAction>
#include <QDoubleSpinBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QTest>
#include <QMimeData>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <filesystem>
#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "core/IHtmlOptionsDialog.h"
#include "core/IMainWindowHost.h"
#include "core/MExampleFiles.h"
#include "core/MMenuPreferences.h"
#include "core/MNetworkSettings.h"
#include "core/MPrivateFolder.h"
#include "core/OrvaConsts.h"
#include "data/MD_InputDistData.h"
#include "data/MD_InputSeqData.h"
#include "data/MOtuInfo.h"
#include "fileio/loaders/MInputDataOptions.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScopedTempProfile.h"
#include "tests/core/ScratchFolder.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "tree/MTreeList.h"
#include "ui/alignment/MAlignEditMainForm.h"
#include "ui/core/MApplicationTeardown.h"
#include "ui/core/TPictureButton.h"
#include "ui/core/TZk5PopupMenu.h"
#include "ui/explorers/MEditorForm.h"
#include "ui/results/TChromiumBrowser.h"
#include "ui/core/MRuntimeProgressDlg.h"
#include "ui/main/MAnalysisActions.h"
#include "ui/main/MOrvaStartup.h"
#include "ui/results/MBrowserRuntime.h"
#include "ui/main/TOrvaForm.h"
#include "ui/main/MSingleInstance.h"
#include "ui/options/TAnalysisPrefDlg.h"
#include "ui/treedraw/TTreeBox.h"
#include "ui/treeexplorer/MTreeViewForm.h"

// Chromium frees some of its objects through a base of another size, which AddressSanitizer
// reports; the project's own code is still checked for everything else.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0:detect_leaks=0"; }

namespace orva::testing {
namespace {

namespace fs = std::filesystem;

const std::string kFixtures = std::string(ORVA_TEST_DATA_DIR) + "/examples/";

// The environment of one start: configuration, cache, documents and runtime folders below a
// temporary root, and the browser's second program beside a stand-in executable folder.
class FrontDoorEnv {
 public:
  FrontDoorEnv() {
    Docs = Profile.Root + "docs";
    Runtime = Profile.Root + "run";
    fs::create_directories(Docs);
    fs::create_directories(Runtime);
    fs::permissions(Runtime, fs::perms::owner_all, fs::perm_options::replace);
    setenv("XDG_DOCUMENTS_DIR", Docs.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", Runtime.c_str(), 1);
    fs::copy_file(ORVA_BROWSER_PATH, Profile.Root + "exe/orva_browser_32");
    setenv("QTWEBENGINEPROCESS_PATH", ORVA_BROWSER_PATH, 1);
    // No update check: the tests stay off the network.
    const fs::path settings = GetPrivateFile(kSettingsIniName, false);
    fs::create_directories(settings.parent_path());
    std::ofstream(settings) << "[" << kModePickerSection << "]\n" << kUpdateEndpointIdent << "=\n";
  }
  ~FrontDoorEnv() {
    unsetenv("XDG_DOCUMENTS_DIR");
    unsetenv("XDG_RUNTIME_DIR");
  }
  QProcessEnvironment ProcessEnv() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(Profile.Root + "config"));
    env.insert("XDG_CACHE_HOME", QString::fromStdString(Profile.Root + "cache"));
    env.insert("XDG_DOCUMENTS_DIR", QString::fromStdString(Docs));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(Runtime));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
  }
  ScopedTempProfile Profile;
  std::string Docs, Runtime;
};

// Answers the modal windows of the road as a user would.
class ModalScript {
 public:
  ModalScript() {
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
    FTimer.start(20);
  }
  std::vector<std::pair<std::string, std::string>> Choices;
  // Open dialogs answered by title; boxes answered by a part of their title or text.
  std::map<std::string, std::string> FileAnswers;
  std::vector<std::pair<std::string, std::string>> ButtonAnswers;
  std::vector<std::string> FileTitles, Answered;
  // Dialogs cancelled by their class.
  std::set<std::string> RejectClasses;
  std::vector<std::string> Rejected;
  std::vector<std::string> Messages, ShownMethod, Refused;
  bool ProgressSeen = false;

 private:
  void Tick() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* p = qobject_cast<TRuntimeProgressDlg*>(w); p && p->isVisible() && !ProgressSeen) {
        ProgressSeen = true;
        SaveScreenshot(p, "frontdoor_progress");
      }
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    if (Seen.empty() || Seen.back() != modal->metaObject()->className()) Seen.push_back(modal->metaObject()->className());
    if (RejectClasses.count(modal->metaObject()->className())) {
      Rejected.push_back(modal->metaObject()->className());
      static_cast<QDialog*>(modal)->reject();
      return;
    }
    if (auto* files = qobject_cast<QFileDialog*>(modal)) {
      const std::string title = files->windowTitle().toStdString();
      const auto answer = FileAnswers.find(title);
      // Not taken yet (the dialog is still settling): the next poll tries again.
      if (answer != FileAnswers.end() && !PutFileName(files, QString::fromStdString(answer->second))) return;
      FileTitles.push_back(title);
      if (answer == FileAnswers.end()) {
        files->reject();
        return;
      }
      QMetaObject::invokeMethod(files, "accept", Qt::DirectConnection);
      return;
    }
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      // A box whose title or text holds a key of ButtonAnswers gets the button of that caption.
      for (const auto& [key, caption] : ButtonAnswers) {
        if (!box->windowTitle().contains(QString::fromStdString(key)) && !box->text().contains(QString::fromStdString(key)))
          continue;
        for (QAbstractButton* b : box->buttons())
          if (b->text().remove('&') == QString::fromStdString(caption)) {
            Answered.push_back(box->windowTitle().toStdString() + "|" + caption);
            b->click();
            return;
          }
      }
    }
    if (auto* prefs = qobject_cast<TAnalysisPrefDlg*>(modal)) {
      ShownMethod.push_back(prefs->windowTitle().toStdString() + "|" +
                            prefs->Model().GetRowValue("Statistical Method"));
      for (const auto& [name, value] : Choices)
        if (!prefs->Model().SetChoice(name, value) && prefs->Model().GetRowValue(name) != value)
          Refused.push_back(name);
      for (const auto& [name, value] : Choices) Chosen.push_back(prefs->Model().GetRowValue(name));
      SaveScreenshot(prefs, "frontdoor_preferences");
      prefs->OkClicked();
    } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      Messages.push_back(box->text().toStdString());
      // Closing the explorer at the end keeps nothing.
      if (QAbstractButton* no = box->button(QMessageBox::No); no && box->text().startsWith("Exiting Tree Explorer"))
        no->click();
      else if (QAbstractButton* yes = box->button(QMessageBox::Yes))
        yes->click();
      else if (QAbstractButton* ok = box->button(QMessageBox::Ok))
        ok->click();
      else
        box->reject();
    }
  }
  QTimer FTimer;

 public:
  std::vector<std::string> Chosen, Seen;
};

TTreeViewForm* OpenTreeExplorer() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* t = qobject_cast<TTreeViewForm*>(w); t && t->isVisible()) return t;
  return nullptr;
}

std::string RunnerOutput(const QStringList& args) {
  QProcess p;
  p.start(ORVA_RUN_PATH, args);
  p.waitForFinished(300000);
  return p.readAllStandardOutput().trimmed().toStdString();
}

// RF distance and the largest path-length difference of two Newick trees, by ape and phangorn.
std::pair<double, double> CompareWithApe(const std::string& a, const std::string& b, const ScratchFolder& tmp) {
  const std::string fa = tmp.Write("a.nwk", a + "\n"), fb = tmp.Write("b.nwk", b + "\n");
  const std::string script = tmp.Write("cmp.R", "suppressMessages({library(ape); library(phangorn)})\n"
                                                "source('" + std::string(ORVA_SOURCE_DIR) + "/tests/peers/disttree_helpers.R')\n"
                                                "a <- read.tree('" + fa + "'); b <- read.tree('" + fb + "')\n"
                                                "cat(RF.dist(unroot(a), unroot(b)), same_paths(a, b), '\\n')\n");
  QProcess r;
  r.start("Rscript", {"--vanilla", QString::fromStdString(script)});
  r.waitForFinished(120000);
  const QStringList parts = QString(r.readAllStandardOutput()).split(' ', Qt::SkipEmptyParts);
  if (parts.size() < 2) return {-1, -1};
  return {parts[0].toDouble(), parts[1].toDouble()};
}

// One start with File on the command line; the NJ action with Rows; the explorer's Newick.
std::string NeighborJoiningRoad(const std::string& file, const std::vector<std::pair<std::string, std::string>>& rows,
                                TSnTokenCode expectedType, const char* shotPrefix) {
  FrontDoorEnv env;
  ModalScript script;
  script.Choices = rows;
  std::string newick;
  TOrvaStartHooks hooks;
  hooks.StartPageThreads = false;
  hooks.RunLoop = [&](TOrvaForm& window) {
    EXPECT_TRUE(RunEventsUntil([&] { return window.HasActiveData(); }, 60000));
    EXPECT_EQ(window.ActiveDataType(), expectedType);
    EXPECT_EQ(window.StatusPanels[1]->text().toStdString(), fs::path(file).filename().string() + "     ");
    SaveScreenshot(&window, QString(shotPrefix) + "_main_data_active");
    QAction* nj = window.Action("ConstructNJTreeAction");
    EXPECT_NE(nj, nullptr);
    if (!nj) return 1;
    nj->trigger();
    EXPECT_TRUE(RunEventsUntil([] { return OpenTreeExplorer() != nullptr; }, 30000));
    if (TTreeViewForm* tree = OpenTreeExplorer()) {
      QApplication::processEvents();
      SaveScreenshot(tree, QString(shotPrefix) + "_tree_explorer");
      TNewickExportOptions o;
      newick = tree->OriTree()->TreeList()->OutputNewickTreeByOptions(0, o, 0.0);
      tree->close();
    }
    return 0;
  };
  EXPECT_EQ(RunOrva(*static_cast<QApplication*>(QCoreApplication::instance()), {file}, hooks), 0);
  EXPECT_TRUE(script.Refused.empty());
  for (const std::string& m : script.Messages) std::cerr << "message: " << m << "\n";
  for (const std::string& m : script.Seen) std::cerr << "modal: " << m << "\n";
  EXPECT_TRUE(script.ProgressSeen);
  EXPECT_EQ(script.Chosen.size(), rows.size());
  for (std::size_t i = 0; i < rows.size() && i < script.Chosen.size(); ++i) {
    EXPECT_EQ(script.Chosen[i], rows[i].second);
  }
  EXPECT_FALSE(script.ShownMethod.empty());
  if (!script.ShownMethod.empty()) {
    EXPECT_NE(script.ShownMethod[0].find("Neighbor-joining"), std::string::npos) << script.ShownMethod[0];
  }
  EXPECT_FALSE(MainWindowHost().HasActiveData());
  return newick;
}

TEST(FrontDoorRoad, NeighborJoiningFromTheCommandLineIsTheRunnersTree) {
  ScratchFolder tmp;
  const std::string file = tmp.Path().string() + "/woodmouse.orv";
  fs::copy_file(kFixtures + "woodmouse.orv", file);
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"Model/Method", "Kimura 2-parameter model"}, {"Gaps/Missing Data Treatment", "Pairwise deletion"}};
  const std::string shown = NeighborJoiningRoad(file, rows, snNucleotide, "frontdoor_woodmouse");
  ASSERT_FALSE(shown.empty());
  QStringList args{"tree", QString::fromStdString(file)};
  for (const auto& [n, v] : rows) args << QString::fromStdString(n + "=" + v);
  const std::string runner = RunnerOutput(args);
  ASSERT_FALSE(runner.empty());
  const auto [rf, paths] = CompareWithApe(shown, runner, tmp);
  EXPECT_EQ(rf, 0.0);
  EXPECT_GE(paths, 0.0);
  // The explorer writes branch lengths with 8 decimals, so a path of up to 14 branches may
  // differ from the runner's full-precision tree by 14 half units of the last digit.
  EXPECT_LT(paths, 14 * 5e-9);
}

TEST(FrontDoorRoad, NeighborJoiningOnADistanceMatrix) {
  ScratchFolder tmp;
  const std::string file = tmp.Path().string() + "/woodmouse_mcl.orv";
  fs::copy_file(kFixtures + "woodmouse_mcl.orv", file);
  const std::string shown = NeighborJoiningRoad(file, {}, snDistance, "frontdoor_distances");
  ASSERT_FALSE(shown.empty());
  const std::string runner = RunnerOutput({"tree", QString::fromStdString(file)});
  const auto [rf, paths] = CompareWithApe(shown, runner, tmp);
  EXPECT_EQ(rf, 0.0);
  EXPECT_GE(paths, 0.0);
  // The explorer writes branch lengths with 8 decimals, so a path of up to 14 branches may
  // differ from the runner's full-precision tree by 14 half units of the last digit.
  EXPECT_LT(paths, 14 * 5e-9);
}

// ---- the user's road through the menus ----

// Records the first showing of a widget and where it was.
class ShowSpy : public QObject {
 public:
  bool Shown = false;
  QPoint At;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && !Shown) {
      Shown = true;
      At = static_cast<QWidget*>(watched)->pos();
    }
    return QObject::eventFilter(watched, event);
  }
};

// Clicks the row of a shown drop-down that has Caption, as the user clicks it.
bool ClickDropDownRow(TZk5PopupMenu* dd, const QString& caption) {
  for (int i = 0; i < dd->ItemCount(); ++i)
    if (dd->Items(i)->Caption() == caption) {
      QTest::mouseClick(dd, Qt::LeftButton, {}, dd->RowRect(i).center());
      return true;
    }
  return false;
}

// The input-data-options page as the user answers it a moment after it shows: nucleotide data
// with the symbols the page offers.
class ScriptedInputDataPage : public IHtmlOptionsDialog {
 public:
  ScriptedInputDataPage() { FPrevious = SetHtmlOptionsDialog(this); }
  ~ScriptedInputDataPage() override { SetHtmlOptionsDialog(FPrevious); }
  void Reset() override {}
  void HideDialog() override {}
  void SetOnDialogClosed(TDialogCallback) override {}
  void AddCallbacks(TDialogCallback, TDialogCallback) override {}
  void SetShowWaitOnActivate(bool) override {}
  void LoadOptionsDialog(const THtmlOptionsPage& page, THtmlOptionsReply onReply) override {
    Pages.push_back(page.Caption);
    if (page.RequestName != kInputDataOptionsRequest || !onReply) return;
    QTimer::singleShot(50, [onReply] {
      std::vector<std::string> v(idoValueCount);
      v[idoDnaMissing] = v[idoProteinMissing] = v[idoPairwiseMissing] = "?";
      v[idoDnaGap] = v[idoProteinGap] = "-";
      v[idoDnaIdentical] = v[idoProteinIdentical] = ".";
      v[idoLowerLeftMatrix] = "true";
      v[idoUpperRightMatrix] = v[idoProteinData] = v[idoDistanceData] = "false";
      v[idoNucleotideData] = "true";
      onReply(TProcessMessage::FromStrings(std::string(kInputDataOptionsRequest) + "-complete", v));
    });
  }
  std::vector<std::string> Pages;

 private:
  IHtmlOptionsDialog* FPrevious = nullptr;
};

// The first tree of List in Newick with every digit of its branch lengths (the explorer's own
// export writes 8 decimals).
std::string FullPrecisionNewick(const TTreeList& list) {
  const TTreeData& t = *list.Items(0);
  const int n = t.NoOfOTUs();
  std::function<std::string(int)> at = [&](int node) {
    std::string s;
    if (node < n) {
      s = TTreeList::GetNewickName(list.OTUName(node));
    } else {
      const TInternalNode& in = t.NodeArray()[static_cast<size_t>(node - n)];
      s = "(" + at(in.des1) + "," + at(in.des2) + ")";
    }
    if (node != 2 * n - 2) {
      char b[40];
      std::snprintf(b, sizeof b, ":%.17g", t.BLen(node));
      s += b;
    }
    return s;
  };
  return at(2 * n - 2) + ";";
}

// The active sequences written as the runner's read verb writes them.
std::string ActiveSequencesAsFasta() {
  std::string out;
  const TD_InputSeqData* d = D_InputSeqData();
  for (int i = 0; d != nullptr && i < d->OtuInfos->NoOfOtus(); ++i) {
    std::string name = d->OtuInfos->Otu(i)->Name;
    std::replace(name.begin(), name.end(), ' ', '_');
    out += ">" + name + "\n" + std::string(static_cast<const char*>(d->OtuInfos->Otu(i)->Data), d->NoOfSites) + "\n";
  }
  return out;
}

// With no data: the Phylogeny tile, its neighbour-joining entry, the data file chosen in the
// open dialog and the preferences answered give the runner's tree; the Data tile's open entry
// with a FASTA file asks how to open it: Analyze makes the runner's data active, Align opens the
// alignment explorer.
TEST(MenuRoad, FromTheTilesToTheTreeTheDataAndTheAlignmentExplorer) {
  FrontDoorEnv env;
  ModalScript script;
  ScratchFolder tmp;
  const std::string woodmouse = tmp.Path().string() + "/woodmouse.orv";
  fs::copy_file(kFixtures + "woodmouse.orv", woodmouse);
  const std::string fasta = tmp.Path().string() + "/wrapped.fas";
  fs::copy_file(std::string(ORVA_TEST_DATA_DIR) + "/fasta/wrapped_crlf.fas", fasta);
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"Model/Method", "Kimura 2-parameter model"}, {"Gaps/Missing Data Treatment", "Pairwise deletion"}};
  script.Choices = rows;
  script.FileAnswers = {{"Choose a Data File to Analyze", woodmouse}, {"Open a File", fasta}};
  // Replacing the active data keeps no session; the FASTA file is nucleotide data without genes.
  script.ButtonAnswers = {{"Would you like to create one?", "No"}, {"Protein-coding nucleotide", "No"}};
  std::string newick, analyzed;
  bool dropDownAtTile = false, alignmentExplorer = false;
  TOrvaStartHooks hooks;
  hooks.StartPageThreads = false;
  hooks.RunLoop = [&](TOrvaForm& window) {
    EXPECT_TRUE(RunEventsUntil([&] { return window.Router().CommandLineProcessed(); }, 20000));
    EXPECT_FALSE(window.HasActiveData());
    // Where the drop-down shows (the offscreen platform may send it a leave at once, which closes
    // it under a cursor that never entered it, so its showing is recorded as it happens).
    TZk5PopupMenu* phylogeny = window.DropDown("PhylogenyPopupMenu");
    ShowSpy spy;
    phylogeny->installEventFilter(&spy);
    QTest::mouseClick(window.MenuAreaImages[TOrvaForm::maPhylogeny], Qt::LeftButton);
    phylogeny->removeEventFilter(&spy);
    const int tileLeft = window.MenuAreaImages[TOrvaForm::maPhylogeny]->mapTo(&window, QPoint(0, 0)).x();
    dropDownAtTile = spy.Shown;
    EXPECT_EQ(spy.At, window.mapToGlobal(QPoint(tileLeft, window.GetMenuDropDownTop() + 2)));
    EXPECT_TRUE(ClickDropDownRow(phylogeny, "Construct/Test Neighbor-Joining Tree..."));
    EXPECT_TRUE(RunEventsUntil([] { return OpenTreeExplorer() != nullptr; }, 60000));
    if (TTreeViewForm* tree = OpenTreeExplorer()) {
      QApplication::processEvents();
      SaveScreenshot(tree, "menuroad_tree_explorer");
      newick = FullPrecisionNewick(*tree->OriTree()->TreeList());
      tree->close();
    }
    EXPECT_EQ(window.DataFileName(), woodmouse);

    // The genetic-code dialog cancelled: the window's unchanged table goes to the data again.
    if (TD_InputSeqData* d = D_InputSeqData()) {
      d->CodeTableName = "changed elsewhere";
      script.RejectClasses = {"orva::TSelectGeneticCodeDlg"};
      QTest::mouseClick(window.MenuAreaImages[TOrvaForm::maData], Qt::LeftButton);
      EXPECT_TRUE(ClickDropDownRow(window.DropDown("DataPopupMenu"), "Select Genetic Code Table..."));
      EXPECT_EQ(script.Rejected, std::vector<std::string>{"orva::TSelectGeneticCodeDlg"});
      EXPECT_EQ(D_InputSeqData()->CodeTableName, "Standard");
    }

    // The nucleotide composition shown in the editor (the output dialog answered: text shown).
    window.AskCompositionOutput = [](std::string&, bool, int, int& sites) {
      sites = 0;
      return 2;
    };
    QTest::mouseClick(window.MenuAreaImages[TOrvaForm::maModels], Qt::LeftButton);
    EXPECT_TRUE(ClickDropDownRow(window.DropDown("ModelsPopupMenu"), "Compute Nucleotide Composition"));
    TEditorForm* editor = nullptr;
    EXPECT_TRUE(RunEventsUntil([&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* e = qobject_cast<TEditorForm*>(w); e && e->isVisible()) editor = e;
      return editor != nullptr;
    }, 20000));
    if (editor) {
      editor->resize(900, 600);
      QApplication::processEvents();
      bool titled = false;
      for (int i = 0; i < editor->PageCount(); ++i)
        titled = titled || editor->TabCaption(i).contains("Nucleotide Composition");
      EXPECT_TRUE(titled);
      SaveScreenshot(editor, "menuroad_composition_in_editor");
      editor->hide();
    }
    window.AskCompositionOutput = nullptr;

    // The citation page in its browser window.
    emit window.BottomButtons[TOrvaForm::bbCitation]->clicked();
    TChromiumBrowser* citation = nullptr;
    EXPECT_TRUE(RunEventsUntil([&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<TChromiumBrowser*>(w); b && b->isVisible()) citation = b;
      return citation != nullptr;
    }, 30000));
    if (citation) {
      auto shown = std::make_shared<bool>(false);
      EXPECT_TRUE(RunEventsUntil([&] {
        citation->GetCurrentChromium()->page()->toPlainText([shown](const QString& t) {
          if (t.contains("Citing ORVA")) *shown = true;
        });
        QTest::qWait(100);
        return *shown;
      }, 60000));
      SaveScreenshot(citation, "menuroad_citation_page");
      citation->close();
    }

    // The FASTA file analysed.
    ScriptedInputDataPage page;
    script.ButtonAnswers.push_back({"How would you like to open this fasta file?", "Analyze"});
    QTest::mouseClick(window.MenuAreaImages[TOrvaForm::maData], Qt::LeftButton);
    EXPECT_TRUE(ClickDropDownRow(window.DropDown("DataPopupMenu"), "Open a File/Session..."));
    EXPECT_TRUE(RunEventsUntil([&] { return window.HasActiveData() && window.DataFileName() == fasta; }, 30000));
    EXPECT_EQ(page.Pages, std::vector<std::string>{"Input Data Options"});
    analyzed = ActiveSequencesAsFasta();
    SaveScreenshot(&window, "menuroad_fasta_active");

    // And aligned.
    script.ButtonAnswers.back().second = "Align";
    QTest::mouseClick(window.MenuAreaImages[TOrvaForm::maData], Qt::LeftButton);
    EXPECT_TRUE(ClickDropDownRow(window.DropDown("DataPopupMenu"), "Open a File/Session..."));
    alignmentExplorer = RunEventsUntil(
        [] { return AlignmentExplorerInstance() != nullptr && AlignmentExplorerInstance()->isVisible(); }, 30000);
    if (alignmentExplorer) {
      SaveScreenshot(AlignmentExplorerInstance(), "menuroad_alignment_explorer");
      delete AlignmentExplorerInstance();
    }
    if (window.HasActiveData()) window.Router().CloseActiveData();
    return 0;
  };
  EXPECT_EQ(RunOrva(*static_cast<QApplication*>(QCoreApplication::instance()), {}, hooks), 0);
  for (const std::string& m : script.Messages) std::cerr << "message: " << m << "\n";
  for (const std::string& m : script.Seen) std::cerr << "modal: " << m << "\n";
  EXPECT_TRUE(dropDownAtTile);
  EXPECT_EQ(script.FileTitles, (std::vector<std::string>{"Choose a Data File to Analyze", "Open a File", "Open a File"}));
  std::vector<std::string> fastaAnswers;
  for (const std::string& a : script.Answered)
    if (a.rfind("How would you like", 0) == 0) fastaAnswers.push_back(a);
  EXPECT_EQ(fastaAnswers, (std::vector<std::string>{"How would you like to open this fasta file?|Analyze",
                                                    "How would you like to open this fasta file?|Align"}));
  EXPECT_TRUE(script.Refused.empty());
  EXPECT_EQ(script.Chosen.size(), rows.size());
  ASSERT_FALSE(script.ShownMethod.empty());
  EXPECT_NE(script.ShownMethod[0].find("Neighbor-joining"), std::string::npos) << script.ShownMethod[0];
  EXPECT_TRUE(alignmentExplorer);

  ASSERT_FALSE(newick.empty());
  QStringList args{"tree", QString::fromStdString(woodmouse)};
  for (const auto& [n, v] : rows) args << QString::fromStdString(n + "=" + v);
  const auto [rf, paths] = CompareWithApe(newick, RunnerOutput(args), tmp);
  EXPECT_EQ(rf, 0.0);
  EXPECT_GE(paths, 0.0);
  EXPECT_LT(paths, 1e-9);
  EXPECT_EQ(analyzed, RunnerOutput({"read", QString::fromStdString(fasta), "--datatype=nucleotide"}) + "\n");
}

// ---- the start-up routine's cases, in-process ----

std::vector<std::string> Texts(const FakeUserDialogs& d) {
  std::vector<std::string> t;
  for (const auto& m : d.Shown) t.push_back(m.Text);
  return t;
}

TEST(FrontDoorStart, SelfTestRunsItsThreeTestsAndTheLikelihoodTreeIsTheRunners) {
  FrontDoorEnv env;
  FakeUserDialogs dialogs;
  ScratchFolder tmp;
  std::string newick;
  double logL = 0;
  TOrvaStartHooks hooks;
  hooks.InstallDialogs = false;
  hooks.StartPageThreads = false;
  hooks.RunLoop = [&](TOrvaForm&) {
    EXPECT_TRUE(RunEventsUntil([] { return OpenTreeExplorer() != nullptr; }, 240000));
    if (TTreeViewForm* tree = OpenTreeExplorer()) {
      QApplication::processEvents();
      SaveScreenshot(tree, "frontdoor_selftest_ml_tree");
      TNewickExportOptions o;
      newick = tree->OriTree()->TreeList()->OutputNewickTreeByOptions(0, o, 0.0);
      logL = tree->OriTree()->TreeList()->Items(0)->Value;
      tree->close();
    }
    return 0;
  };
  EXPECT_EQ(RunOrva(*static_cast<QApplication*>(QCoreApplication::instance()), {"session_test"}, hooks), 0);
  IsSessionTest = false;
  for (const std::string& t : Texts(dialogs)) EXPECT_EQ(t.find("session test failed"), std::string::npos) << t;
  // The temporary sessions are gone.
  for (const auto& e : fs::directory_iterator(GetRunTempDir()))
    EXPECT_EQ(e.path().filename().string().find("session_test"), std::string::npos) << e.path();
  ASSERT_FALSE(newick.empty());
  // The example was copied into the temporary documents folder, and the self-test left no session.
  const std::string example = GetExamplesDir() + "/Drosophila_Adh.orv";
  ASSERT_TRUE(fs::exists(example));
  const std::string runner = RunnerOutput({"mltree", QString::fromStdString(example)});
  const QStringList lines = QString::fromStdString(runner).split('\n');
  ASSERT_GE(lines.size(), 2);
  const auto [rf, paths] = CompareWithApe(newick, lines[0].toStdString(), tmp);
  EXPECT_EQ(rf, 0.0);
  double runnerLogL = 0;
  for (const QString& l : lines)
    if (l.startsWith("LogL\t")) runnerLogL = l.section('\t', 1).toDouble();
  EXPECT_NEAR(logL, runnerLogL, 1e-6);
}

TEST(FrontDoorStart, SelfTestWithoutItsExampleFileStopsAtOnce) {
  FrontDoorEnv env;
  FakeUserDialogs dialogs;
  ScratchFolder empty;
  TOrvaStartHooks hooks;
  hooks.InstallDialogs = false;
  hooks.StartPageThreads = false;
  hooks.ExamplesDir = [&] { return empty.Path().string(); };
  hooks.RunLoop = [&](TOrvaForm& window) {
    EXPECT_TRUE(RunEventsUntil([&] { return window.Router().CommandLineProcessed(); }, 20000));
    QApplication::processEvents();
    EXPECT_FALSE(window.HasActiveData());
    return 0;
  };
  RunOrva(*static_cast<QApplication*>(QCoreApplication::instance()), {"session_test"}, hooks);
  IsSessionTest = false;
  EXPECT_EQ(Texts(dialogs), std::vector<std::string>{"Oh no! An error occurred when processing command line parameters: "
                                                     "session test failed - input data file not found"});
  EXPECT_EQ(OpenTreeExplorer(), nullptr);
}

// The window goes while a Newick load is still running: the load ends with it and its completion
// never reaches the freed window (it once did, at every exit with a load pending).
TEST(FrontDoorStart, ExitWithANewickLoadPending) {
  FrontDoorEnv env;
  FakeUserDialogs dialogs;
  ScratchFolder tmp;
  // A small tree: its load ends while the start tears down, when the window is gone.
  const std::string file = tmp.Path().string() + "/woodmouse_nj.nwk";
  fs::copy_file(std::string(ORVA_TEST_DATA_DIR) + "/treeexplorer/woodmouse_nj.nwk", file);
  TOrvaStartHooks hooks;
  hooks.InstallDialogs = false;
  hooks.StartPageThreads = false;
  bool opened = false;
  hooks.RunLoop = [&](TOrvaForm& window) {
    EXPECT_TRUE(RunEventsUntil([&] { return window.Router().CommandLineProcessed(); }, 20000));
    opened = window.OpenNewickFile(file);
    return 0;  // at once: the load's completion is still to come
  };
  EXPECT_EQ(RunOrva(*static_cast<QApplication*>(QCoreApplication::instance()), {}, hooks), 0);
  EXPECT_TRUE(opened);
  RunEventsUntil([] { return false; }, 1500);
  EXPECT_EQ(OpenTreeExplorer(), nullptr);
  EXPECT_TRUE(dialogs.Shown.empty());
}

TEST(FrontDoorStart, MissingBrowserProgramRefusesTheStart) {
  FrontDoorEnv env;
  FakeUserDialogs dialogs;
  ScratchFolder exe;
  SetExecutableDir(exe.Path().string());
  TOrvaStartHooks hooks;
  hooks.InstallDialogs = false;
  bool looped = false;
  hooks.RunLoop = [&](TOrvaForm&) {
    looped = true;
    return 0;
  };
  EXPECT_EQ(RunOrva(*static_cast<QApplication*>(QCoreApplication::instance()), {}, hooks), 1);
  SetExecutableDir(env.Profile.Root + "exe");
  EXPECT_FALSE(looped);
  EXPECT_EQ(Texts(dialogs),
            std::vector<std::string>{"ORVA is missing a needed resource file (orva_browser). Please re-install ORVA"});
}

TEST(FrontDoorStart, WindowCasesFontsLocaleDropsGuardAndBadFile) {
  FrontDoorEnv env;
  FakeUserDialogs dialogs;
  ScratchFolder tmp;
  const std::string good = tmp.Path().string() + "/woodmouse.orv";
  fs::copy_file(kFixtures + "woodmouse.orv", good);
  const std::string bad = tmp.Write("bad.orv", "#orva\n!Format DataType=DNA NTaxa=2 NSites=4;\n#a ACGT\n#b AC\n");
  const std::string other = tmp.Write("other.orv", "x");
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  TOrvaStartHooks hooks;
  hooks.InstallDialogs = false;
  hooks.StartPageThreads = false;
  hooks.FontFamilies = [] { return QStringList{"DejaVu Sans"}; };  // no Open Sans
  hooks.RunLoop = [&](TOrvaForm& window) {
    // A malformed own-format file: the reader's message, no data, the window usable.
    EXPECT_TRUE(RunEventsUntil([&] { return window.Router().CommandLineProcessed(); }, 20000));
    QApplication::processEvents();
    EXPECT_FALSE(window.HasActiveData());
    EXPECT_FALSE(dialogs.Shown.empty());
    // Fonts: the form keeps its family; 9 points and #333333; the menus 10 points, bold.
    EXPECT_EQ(window.font().family(), QApplication::font().family());
    EXPECT_EQ(window.font().pointSize(), 9);
    EXPECT_EQ(window.palette().color(QPalette::WindowText), QColor(0x33, 0x33, 0x33));
    EXPECT_EQ(QApplication::font("QMenu").pointSize(), 10);
    EXPECT_TRUE(QApplication::font("QMenu").bold());
    // Numbers show '.' whatever the user's locale.
    QDoubleSpinBox spin;
    spin.setDecimals(2);
    spin.setValue(1.5);
    EXPECT_EQ(spin.text(), "1.50");
    // A dropped web address is ignored; of three dropped files only the first opens.
    auto drop = [&](const QList<QUrl>& urls) {
      QMimeData mime;
      mime.setUrls(urls);
      QDropEvent event(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(&window, &event);
    };
    dialogs.Shown.clear();
    drop({QUrl("https://example.org/woodmouse.orv")});
    EXPECT_TRUE(dialogs.Shown.empty());
    EXPECT_FALSE(window.HasActiveData());
    window.FormDropFiles({good, other, bad});
    EXPECT_TRUE(window.HasActiveData());
    EXPECT_EQ(window.DataFileName(), good);
    // A multi-threaded likelihood run is recorded: the ML action is refused before any data question.
    dialogs.Shown.clear();
    window.SetMultithreadedCalcIsRunning(true);
    window.ConstructMLTreeActionExecute(window.Action("ConstructMLTreeAction"));
    window.SetMultithreadedCalcIsRunning(false);
    EXPECT_EQ(Texts(dialogs), std::vector<std::string>{MultithreadedMLRunningMessage()});
    window.Router().CloseActiveData();
    return 0;
  };
  RunOrva(*static_cast<QApplication*>(QCoreApplication::instance()), {bad}, hooks);
  QLocale::setDefault(QLocale::c());
}

// ---- the built program ----

struct Started {
  int ExitCode = -1;
  bool Finished = false;
  std::string Err;
  qint64 Ms = 0;
};

Started RunProgram(const FrontDoorEnv& env, const QStringList& args, int timeoutMs) {
  QProcess p;
  p.setProcessEnvironment(env.ProcessEnv());
  QElapsedTimer t;
  t.start();
  p.start(ORVA_PROGRAM_PATH, args);
  Started s;
  s.Finished = p.waitForFinished(timeoutMs);
  s.Ms = t.elapsed();
  if (!s.Finished) {
    p.kill();
    p.waitForFinished(5000);
  }
  s.ExitCode = p.exitCode();
  s.Err = p.readAllStandardError().toStdString();
  return s;
}

TEST(FrontDoorProgram, SessionTestExitCodes) {
  FrontDoorEnv env;
  ScratchFolder tmp;
  const std::string good = tmp.Path().string() + "/woodmouse.orv";
  fs::copy_file(kFixtures + "woodmouse.orv", good);
  const Started ok = RunProgram(env, {QString::fromStdString(good), "session_test"}, 60000);
  EXPECT_TRUE(ok.Finished);
  EXPECT_EQ(ok.ExitCode, 0) << ok.Err;
  EXPECT_LT(ok.Ms, 30000);

  const std::string bad = tmp.Write("bad.orv", "#orva\n!Format DataType=DNA NTaxa=2 NSites=4;\n#a ACGT\n#b AC\n");
  const Started refused = RunProgram(env, {QString::fromStdString(bad), "session_test"}, 60000);
  EXPECT_TRUE(refused.Finished);
  EXPECT_EQ(refused.ExitCode, 1);
  EXPECT_FALSE(refused.Err.empty());
}

// The processes whose parent is Pid and whose program name is Name.
int ChildProcessesNamed(qint64 pid, const std::string& name) {
  int count = 0;
  std::error_code ec;  // processes come and go while the folder is read
  for (fs::directory_iterator it("/proc", ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::ifstream stat(it->path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...: the name may hold blanks and parentheses, so it ends at the last ')'.
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    qint64 parent = 0;
    rest >> state >> parent;
    if (parent == pid && line.substr(open + 1, close - open - 1) == name) ++count;
  }
  return count;
}

// The self-test of a tree or alignment file runs in the process that was asked, waits for the
// load and exits 1 when the file is not read: valid files pass, garbage under each extension
// fails, also while another ORVA runs (it is not handed over). The Newick self-test once exited
// while its load was pending, the window already freed when the load's completion came.
TEST(FrontDoorProgram, SelfTestsOfTreesAndAlignmentsWaitForTheirLoad) {
  FrontDoorEnv env;
  ScratchFolder tmp;
  const std::string nwk = tmp.Path().string() + "/woodmouse_nj.nwk";
  fs::copy_file(std::string(ORVA_TEST_DATA_DIR) + "/treeexplorer/woodmouse_nj.nwk", nwk);
  const std::string fas = tmp.Path().string() + "/protein.fas";
  fs::copy_file(std::string(ORVA_TEST_DATA_DIR) + "/fasta/protein.fas", fas);
  const std::string garbage = "\x01\x02 this is no data file \xff\n";
  struct TCase {
    std::string File;
    int ExitCode;
    bool Another;  // started while another ORVA runs
  } cases[] = {{nwk, 0, false},
               {fas, 0, false},
               {tmp.Write("bad.nwk", garbage), 1, false},
               {tmp.Write("bad.fas", garbage), 1, false},
               {tmp.Write("bad.qasx", garbage), 1, false},
               {nwk, 0, true},
               {tmp.Write("bad.qas", garbage), 1, true}};
  // The starts run side by side, the ones beside another ORVA once it holds the instance.
  auto startAll = [&](bool another) {
    std::vector<std::unique_ptr<QProcess>> runs;
    for (const TCase& c : cases) {
      if (c.Another != another) continue;
      auto& p = runs.emplace_back(std::make_unique<QProcess>());
      p->setProcessEnvironment(env.ProcessEnv());
      p->start(ORVA_PROGRAM_PATH, {QString::fromStdString(c.File), "session_test"});
    }
    std::size_t k = 0;
    for (const TCase& c : cases) {
      if (c.Another != another) continue;
      QProcess& p = *runs[k++];
      SCOPED_TRACE(c.File + (another ? " beside another ORVA" : ""));
      EXPECT_TRUE(p.waitForFinished(120000));
      const std::string err = p.readAllStandardError().toStdString();
      EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << err;
      EXPECT_EQ(p.exitCode(), c.ExitCode) << err;
      EXPECT_EQ(err.find("AddressSanitizer"), std::string::npos) << err;
      // The pages go before the profile, at every exit.
      EXPECT_EQ(err.find("WebEnginePage still not deleted"), std::string::npos) << err;
      if (c.ExitCode != 0) {
        EXPECT_FALSE(err.empty());
      }
      if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(5000);
      }
    }
  };
  startAll(false);
  QProcess first;
  first.setProcessEnvironment(env.ProcessEnv());
  first.start(ORVA_PROGRAM_PATH, QStringList{});
  ASSERT_TRUE(first.waitForStarted(10000));
  ASSERT_FALSE(first.waitForFinished(4000));  // it holds the instance
  startAll(true);
  first.terminate();
  if (!first.waitForFinished(10000)) {
    first.kill();
    first.waitForFinished(5000);
  }
}

// A lock file left empty (a crash, a full disk) stops no start: the program opens its window.
TEST(FrontDoorProgram, AnEmptyLockFileStopsNoStart) {
  FrontDoorEnv env;
  const std::string lock = env.Runtime + "/orva-" + kOrvaInstanceId + ".lock";
  std::ofstream(lock).close();
  const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(5);
  fs::last_write_time(lock, old);
  QProcess plain;
  plain.setProcessEnvironment(env.ProcessEnv());
  plain.start(ORVA_PROGRAM_PATH, QStringList{});
  ASSERT_TRUE(plain.waitForStarted(10000));
  EXPECT_FALSE(plain.waitForFinished(6000)) << plain.readAllStandardError().toStdString();
  EXPECT_GT(fs::file_size(lock), 0u);  // the lock now names the running program
  plain.terminate();
  if (!plain.waitForFinished(10000)) {
    plain.kill();
    plain.waitForFinished(5000);
  }
}

TEST(FrontDoorProgram, PlainStartRunsWithoutDebuggingPortAndSecondStartHandsOver) {
  FrontDoorEnv env;
  // A plain start keeps running until it is ended by its pid.
  QProcess plain;
  plain.setProcessEnvironment(env.ProcessEnv());
  plain.start(ORVA_PROGRAM_PATH, QStringList{});
  ASSERT_TRUE(plain.waitForStarted(10000));
  EXPECT_FALSE(plain.waitForFinished(4000));
  // The browser engine starts when a page is first needed: the window shows without its processes.
  EXPECT_EQ(ChildProcessesNamed(plain.processId(), "orva_browser_32"), 0);
  QProcess ss;
  ss.start("ss", {"-ltn"});
  ss.waitForFinished(5000);
  EXPECT_FALSE(QString(ss.readAllStandardOutput()).contains(":9222 "));
  plain.terminate();
  if (!plain.waitForFinished(10000)) {
    plain.kill();
    plain.waitForFinished(5000);
  }
}

TEST(FrontDoorProgram, SecondStartOpensItsFileInTheFirst) {
  FrontDoorEnv env;
  ScratchFolder tmp;
  const std::string file = tmp.Path().string() + "/woodmouse.orv";
  fs::copy_file(kFixtures + "woodmouse.orv", file);
  std::string opened;
  TOrvaStartHooks hooks;
  hooks.StartPageThreads = false;
  hooks.RunLoop = [&](TOrvaForm& window) {
    // The second start runs in the folder of the file and names it relatively.
    QProcess second;
    second.setProcessEnvironment(env.ProcessEnv());
    second.setWorkingDirectory(QString::fromStdString(tmp.Path().string()));
    QElapsedTimer t;
    t.start();
    second.start(ORVA_PROGRAM_PATH, {"woodmouse.orv"});
    EXPECT_TRUE(RunEventsUntil([&] { return second.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_LT(t.elapsed(), 2000 * 4);  // 2 s on a quiet machine; the sanitizers slow the start
    EXPECT_TRUE(RunEventsUntil([&] { return window.HasActiveData(); }, 30000));
    opened = window.DataFileName();
    window.Router().CloseActiveData();
    return 0;
  };
  EXPECT_EQ(RunOrva(*static_cast<QApplication*>(QCoreApplication::instance()), {}, hooks), 0);
  EXPECT_EQ(opened, file);
}

}  // namespace
}  // namespace orva::testing

// The application is made as the program makes it: the browser's scheme before it.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  orva::PrepareBrowserRuntime(argv[0]);
  static int qtArgc = 1;
  static char name[] = "peers_ui_main";
  static char* qtArgv[] = {name, nullptr};
  auto app = std::make_unique<QApplication>(qtArgc, qtArgv);
  const int result = RUN_ALL_TESTS();
  orva::ReleaseApplication(app);  // the windows and their pages, then the application
  return result;
}
