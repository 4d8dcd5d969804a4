// The alignment explorer's files and pages offscreen: inserting files, the data-type warnings,
// sessions through the window, the exports' dialogs, the hand-over to the main window, the web
// queries, and the DNA and protein pages with their questions, with screenshots.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QMessageBox>
#include <QTabWidget>
#include <filesystem>

#include "core/EOrvaError.h"
#include "core/IBrowserWindows.h"
#include "core/MMenuPreferences.h"
#include "engines/alignment/MClustalW.h"
#include "tests/core/FakeHelp.h"
#include "tests/core/FakeHtmlOptionsDialog.h"
#include "tests/core/FakeMainWindowHost.h"
#include "tests/core/FakeResultWindows.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScratchFolder.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "ui/alignment/MAlignEditMainForm.h"
#include "ui/alignment/MAlignGrid.h"
#include "ui/alignment/MAlignSession.h"
#include "ui/alignment/MAlignWebImport.h"
#include "ui/alignment/TAlignGridView.h"
#include "ui/core/MQtUserDialogs.h"

namespace orva {
namespace {

using testing::FakeUserDialogs;
using testing::ScratchFolder;
using V = std::vector<std::string>;

// SetUp resets the preference under this text to false, so a check box ticked in one test cannot
// silence the genetic-code question in the next.
constexpr const char* kCodePreferenceText = "Alignment Explorer: Do not prompt to use currently selected genetic code.";

// Browser windows that record what they were asked.
class FakeBrowserWindow : public IBrowserWindow {
 public:
  // The two references lead back to the FakeBrowsers that made the window, so the calls of all its
  // windows land in one list, in the order they were made.
  FakeBrowserWindow(std::vector<std::string>& calls, std::string& html) : FCalls(calls), FHtml(html) {}
  void LoadHtmlString(const std::string& html) override {
    FCalls.push_back("html");
    FHtml = html;
  }
  void LoadUrl(const std::string& url) override { FCalls.push_back("url " + url); }
  // Takes ownership of the export and drops it at once; no test here looks at it.
  void SetMatrixExport(std::unique_ptr<IResultExport>) override {}
  void ShowWindow() override {}
  void OpenDatabankQuery(bool n) override { FCalls.push_back(std::string("query ") + (n ? "nucleotide" : "protein")); }
  // The data type goes into the entry as "n" or "p", so a sequence sent as the wrong type shows up
  // in the comparison: GGGG as DNA gives "blast n GGGG".
  void BlastSequence(const std::string& s, bool n) override {
    FCalls.push_back(std::string("blast ") + (n ? "n " : "p ") + s);
  }
  void QueryGenBankRecord(const std::string& gi, bool) override { FCalls.push_back("record " + gi); }

 private:
  std::vector<std::string>& FCalls;
  std::string& FHtml;
};

// Stands in for the program's browser windows as long as it lives and puts the previous object
// back when it goes. Several of these must therefore end in the reverse order of their creation,
// which local variables do by themselves.
class FakeBrowsers : public IBrowserWindows {
 public:
  // FPrevious is declared last, so Calls, Html and Windows are already constructed when the object
  // registers itself here.
  FakeBrowsers() : FPrevious(SetBrowserWindows(this)) {}
  ~FakeBrowsers() override { SetBrowserWindows(FPrevious); }
  IBrowserWindow* CreateNewChromiumBrowser(TBrowserMode, bool) override {
    // The window stays owned by Windows; the caller gets a plain pointer that is valid until this
    // object is destroyed.
    Windows.push_back(std::make_unique<FakeBrowserWindow>(Calls, Html));
    return Windows.back().get();
  }
  void ShowHelpPage(const std::string&) override {}
  void ShowHelpContext(int) override {}
  std::vector<std::string> Calls;
  std::string Html;
  std::vector<std::unique_ptr<FakeBrowserWindow>> Windows;

 private:
  IBrowserWindows* FPrevious;
};

// Carries out deleteLater requests. processEvents alone leaves them pending outside a running
// event loop, so they are sent by type; the loop repeats because a destructor or an event handler
// can post further ones.
void FlushDeletes() {
  for (int k = 0; k < 3; ++k) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }
}

// Gives each test an open explorer with its dialogs, help and result windows faked. File-name
// questions are noted in Asked and answered from FileAnswer, so a test sets FileAnswer first,
// triggers an action and then reads what was asked.
class AlignFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // This answer is set on the class, not on the window, so it outlasts the explorer; TearDown
    // sets it back to mrNone.
    TAlignmentDataTypeDlg::SetScriptedAnswer(mrYes);
    W = GetAlignmentExplorer(true);
    W->resize(1000, 600);
    W->OnAskFileName = [this](const QString& title, const QString& filter, const QString& name, bool) {
      // Each question is stored before it is answered, so Asked holds the title, filter and
      // proposed name even when the answer is an empty name.
      Asked.push_back({title, filter, name});
      return FileAnswer;
    };
    SetMenuPreference(kCodePreferenceText, false, "");
  }
  void TearDown() override {
    // Asks for the current instance instead of using W, since a test may have closed its window or
    // replaced it, which would leave W pointing at a deleted object.
    if (TAlignEditMainForm* w = AlignmentExplorerInstance()) {
      // With the flag cleared, close() meets no unsaved alignment.
      w->DnaGrid().SetModified(false);
      w->close();
    }
    // The closed window has to be gone before the next SetUp asks for an explorer, or that test
    // could start with this one's data.
    FlushDeletes();
    TAlignmentDataTypeDlg::SetScriptedAnswer(mrNone);
  }
  TAlignGrid& G() { return W->DnaGrid(); }
  void Trigger(const char* name) {
    // The assertion leaves only this helper: a missing action marks the test as failed, but the
    // test body goes on after the call.
    ASSERT_NE(W->Action(name), nullptr) << name;
    W->Action(name)->trigger();
  }
  // Lists names from sequence 0 on. Grid rows are one higher than sequence indexes, since row 0 is
  // the heading.
  std::vector<std::string> Names() {
    std::vector<std::string> r;
    for (int i = 0; i < G().NoOfSeqs(); ++i) r.push_back(G().Sequence(i)->SeqName);
    return r;
  }

  // The fakes are members of the fixture, so they exist before SetUp opens the window and still
  // answer while TearDown closes it.
  FakeUserDialogs Dialogs;
  testing::FakeHelp Help;
  testing::FakeResultWindows Results;
  ScratchFolder Scratch;
  TAlignEditMainForm* W = nullptr;
  // The name given to the next file-name question. While it is empty, the question counts as
  // cancelled.
  QString FileAnswer;
  struct TAsk {
    QString Title, Filter, Name;
  };
  std::vector<TAsk> Asked;
};

TEST_F(AlignFiles, InsertingTwoFilesSelectsTheRowsOfBoth) {
  ASSERT_EQ(OpenFileInAlignmentExplorer(Scratch.Write("base.fas", ">a\nACGTACGT\n>b\nACGTACGA\n")), W);
  const std::string one = Scratch.Write("one.fasta", ">c\nACGTTT\n>d\nACGAAA\n");
  const std::string two = Scratch.Write("two.txt", "GGGTTT\n");
  // The lambda refers to local variables of the test, so it may be called only while the test body
  // runs.
  W->OnAskFileNames = [&](const QString&, const QString& filter) {
    EXPECT_TRUE(filter.startsWith("ABI (*.abi *.ab1);;Staden (*.scf)"));
    EXPECT_TRUE(filter.endsWith("IG (*.ig);;All (*)"));
    return QStringList{QString::fromStdString(one), QString::fromStdString(two)};
  };
  // Row 2 is sequence b, and the new rows go in above it.
  G().SetRow(2);
  Trigger("ActionAddFromFile");
  // Both files are inserted at the same place, so the second one ends up above the first: c and d
  // go in before b, then two before c. The plain text file has no name inside, so its row is
  // called after the file.
  EXPECT_EQ(Names(), (V{"a", "two", "c", "d", "b"}));
  int r1 = 0, r2 = 0;
  G().GetSelectedSeqs(r1, r2);
  EXPECT_TRUE(G().IsSeqSelected());
  // The selection counts sequences from 0: rows 1 to 3 are two, c and d, which covers what both
  // files brought.
  EXPECT_EQ(r1, 1);
  EXPECT_EQ(r2, 3);
  EXPECT_FALSE(W->Busy());
}

TEST_F(AlignFiles, DataTypeWarningsOnInsert) {
  ASSERT_EQ(OpenFileInAlignmentExplorer(Scratch.Write("base.fas", ">a\nACGTACGT\n")), W);
  const std::string protein = Scratch.Write("prot.fas", ">p\nMKVLEEFIPQ\n");
  // Cancel at the warning must make the import report false and leave the grid with its one row.
  Dialogs.Answers = {mrCancel};
  EXPECT_FALSE(W->ImportSequenceFile(protein, false));
  ASSERT_EQ(Dialogs.Shown.size(), 1u);
  EXPECT_EQ(Dialogs.Shown[0].Text, "You may insert protein sequences in DNA data. Continue?");
  EXPECT_EQ(Names(), (V{"a"}));
  // Ignore goes on in spite of the warning, so the protein row now stands in the DNA grid and the
  // count is two from here on.
  Dialogs.Answers = {mrIgnore};
  EXPECT_TRUE(W->ImportSequenceFile(protein, false));
  EXPECT_EQ(G().NoOfSeqs(), 2);
  // Own-format data of the other type.
  const std::string own = Scratch.Write("p.orv", "#orva\n!Format DataType=Protein indel=-;\n#q\nMKVL\n");
  Dialogs.Shown.clear();
  Dialogs.Answers = {mrCancel};
  EXPECT_FALSE(W->LoadOrvaFile(own, false) && G().NoOfSeqs() == 3);
  ASSERT_FALSE(Dialogs.Shown.empty());
  EXPECT_EQ(Dialogs.Shown[0].Text, "Incompatible data type. Grid expects dna data but file has protein data");
  EXPECT_EQ(G().NoOfSeqs(), 2);
  Dialogs.Shown.clear();
  // No file of this name was written; the message is expected all the same, before any content
  // could matter.
  EXPECT_FALSE(W->InsertSessionFile("x.qas"));
  EXPECT_EQ(Dialogs.Shown.at(0).Text, "Not yet implemented");
}

TEST_F(AlignFiles, SessionThroughTheWindow) {
  ASSERT_EQ(OpenFileInAlignmentExplorer(Scratch.Write("base.fas", ">a\nACGTACGT\n>b\nACGTACGA\n")), W);
  // Sets a matrix that is changed to iub before the session is opened again; only a value read
  // from the file can bring clustalw back.
  W->ClustalWSettings().DNAMatrix = clustalw;
  G().SetMarkedSite(1, 3);
  // The base goes into sequence 0, so the mark at site 3 of sequence 1 keeps its place while the
  // grid becomes modified.
  G().InsertBases(0, 1, "C");
  ASSERT_TRUE(G().Modified());
  // The empty file is written only to learn the path of the scratch folder, where the session file
  // is to go.
  const std::string file = (std::filesystem::path(Scratch.Write("x", "")).parent_path() / "s.qas").string();
  ASSERT_TRUE(W->SaveSession(file));
  EXPECT_FALSE(G().Modified());
  // A save into a folder that does not exist: the message, false, the grid still unsaved.
  G().InsertBases(0, 1, "A");
  EXPECT_FALSE(W->SaveSession(file + ".missing/s.qas"));
  ASSERT_FALSE(Dialogs.Shown.empty());
  // rfind with position 0 can match only at the start, so this checks that the message begins with
  // the save error, whatever detail follows.
  EXPECT_EQ(Dialogs.Shown.back().Text.rfind(kAlignSessionSaveError, 0), 0u) << Dialogs.Shown.back().Text;
  EXPECT_TRUE(G().Modified());
  G().SetModified(false);
  W->ClustalWSettings().DNAMatrix = iub;
  ASSERT_NE(OpenFileInAlignmentExplorer(file), nullptr);
  EXPECT_EQ(Names(), (V{"a", "b"}));
  EXPECT_EQ(G().Sequence(1)->MarkedSite, 3);
  EXPECT_EQ(W->ClustalWSettings().DNAMatrix, clustalw);
  // A damaged session leaves the open alignment as it is.
  std::string bytes = testing::ReadWholeFile(file);
  // Takes off the four checksum bytes and the last sixteen bytes of the ClustalW settings in front
  // of them. The checksum question comes first; after Yes the reader still runs out of data.
  bytes.resize(bytes.size() - 20);
  const std::string damaged = Scratch.Write("damaged.qas", bytes);
  Dialogs.Shown.clear();
  Dialogs.Answers = {mrYes};  // restore in spite of the checksum
  EXPECT_FALSE(W->RestoreSession(damaged));
  EXPECT_EQ(Names(), (V{"a", "b"}));
  EXPECT_EQ(Dialogs.Shown.back().Text.rfind(kAlignSessionReadError, 0), 0u);
}

TEST_F(AlignFiles, ExportsProposeNamesAndForceExtensions) {
  ASSERT_EQ(OpenFileInAlignmentExplorer(Scratch.Write("base.fas", ">a b\nACGTN\n>c\nACG\n")), W);
  const std::string folder = std::filesystem::path(Scratch.Write("x", "")).parent_path().string();
  // The answer has no extension, so each export has to add its own: .fas, .nexus and .orv.
  FileAnswer = QString::fromStdString(folder + "/out");
  Trigger("ActionExportFASTA");
  ASSERT_EQ(Asked.size(), 1u);
  EXPECT_EQ(Asked[0].Filter.toStdString(), "FASTA Files (*.fas *.fst *.fta);;All Files (*)");
  // Before the first export the proposal is the name of the loaded file; later ones build on the
  // file last written.
  EXPECT_EQ(Asked[0].Name.toStdString(), "base.fas");
  EXPECT_TRUE(std::filesystem::exists(folder + "/out.fas"));
  // After the FASTA export the caption holds the bare name, after the Nexus export the whole path,
  // both without extension.
  EXPECT_NE(W->windowTitle().toStdString().find("(out)"), std::string::npos);
  Trigger("ActionExportPaup");
  EXPECT_EQ(Asked[1].Filter.toStdString(), "Nexus Files (*.nex *.nexus);;All Files (*)");
  EXPECT_TRUE(std::filesystem::exists(folder + "/out.nexus"));
  EXPECT_NE(W->windowTitle().toStdString().find("(" + folder + "/out)"), std::string::npos);
  Dialogs.InputAnswers = {std::string("My title")};
  Dialogs.Answers = {mrNo};  // not protein-coding
  // Keeps the present setting so that it can be put back after the check with the switch off.
  const bool fill = G().FillEnd();
  G().SetFillEnd(false);
  Trigger("ActionExportORVA");
  EXPECT_FALSE(G().FillEnd()) << "the fill-ends switch is restored";
  G().SetFillEnd(fill);
  ASSERT_EQ(Dialogs.Inputs.size(), 1u);
  EXPECT_EQ(Dialogs.Inputs[0].Caption, "Title");
  EXPECT_EQ(Dialogs.Inputs[0].Prompt, "Input title of the data");
  const std::string own = testing::ReadWholeFile(folder + "/out.orv");
  EXPECT_NE(own.find("!Title My title;\r\n!Format DataType=DNA indel=-;\r\n"), std::string::npos);
  // Sequence c has three bases against five in the longest, so two gaps are added on a line of
  // their own. They appear although the switch is off, because the export fills the ends whatever
  // the user's setting and then restores it.
  EXPECT_NE(own.find("#c\r\nACG\r\n--\r\n"), std::string::npos) << own;
  Trigger("ActionExportORVA");
  EXPECT_EQ(Asked.back().Name.toStdString(), folder + "/out.orv") << "the second export proposes the first's file";
  // An export that cannot be written: the writer's message, the caption kept.
  const QString title = W->windowTitle();
  // The folder does not exist, so the writer fails after a name was chosen; the caption must not
  // take over that name.
  FileAnswer = QString::fromStdString(folder + "/missing/x");
  Dialogs.Shown.clear();
  Trigger("ActionExportFASTA");
  ASSERT_FALSE(Dialogs.Shown.empty());
  EXPECT_NE(Dialogs.Shown.back().Text.find("missing"), std::string::npos);
  EXPECT_EQ(W->windowTitle(), title);
}

TEST_F(AlignFiles, AnalyzeWithOtherDataKept) {
  testing::FakeMainWindowHost host;
  // The main window already has data open, so the hand-over must first ask to close it.
  host.Active = true;
  host.CloseOnPrompt = false;  // No to the main window's question
  ASSERT_EQ(OpenFileInAlignmentExplorer(Scratch.Write("base.fas", ">a\nACGT\n>b\nAC\n")), W);
  G().SetFillEnd(false);
  Dialogs.Answers = {mrYes};
  Trigger("ActionAnalyze");
  EXPECT_EQ(host.Calls, (V{"PromptCloseActiveData"}));
  // After the refusal the explorer has to be usable again: the action enabled, the analyzing state
  // ended and the fill-ends switch off as before. Only the title given for the analysis stays.
  EXPECT_TRUE(W->Action("ActionAnalyze")->isEnabled());
  EXPECT_FALSE(W->Analyzing());
  EXPECT_FALSE(G().FillEnd());
  EXPECT_EQ(G().Title(), "Phylogenetic Analysis");
  EXPECT_EQ(Dialogs.Shown.at(0).Text, "Protein-coding nucleotide sequence data?");
}

TEST_F(AlignFiles, WebQueriesSendTheFirstSelectedSequence) {
  FakeBrowsers browsers;
  ASSERT_EQ(OpenFileInAlignmentExplorer(Scratch.Write("base.fas", ">a\nACGT\n>b\nGGGG\n>c\nTTTT\n")), W);
  G().Sequence(1)->GI = "42";
  // The rectangle is left, top, right, bottom. Rows 2 and 3 are sequences b and c, and only b, the
  // first of them, may be sent.
  G().SetSelection({0, 2, G().ColCount() - 1, 3});
  G().SelectSequences();
  Trigger("ActionBlast");
  Trigger("ActionQuery");
  G().SetIsDNA(false);
  Trigger("ActionQuery");
  // The DNA query finds GI 42 on sequence b and asks for that record. Once the grid is switched to
  // protein, the same action opens the protein databank query instead.
  EXPECT_EQ(browsers.Calls, (V{"blast n GGGG", "record 42", "query protein"}));
}

// The caption names the window's ClustalW settings, every tag filled, with the aligner's citation.
TEST_F(AlignFiles, CaptionExpertDescribesTheClustalSettings) {
  FakeBrowsers browsers;
  ASSERT_EQ(OpenFileInAlignmentExplorer(Scratch.Write("base.fas", ">a\nACGT\n>b\nGGGG\n")), W);
  W->ClustalWSettings().DNAPWGapOpeningPenalty = 12.5;
  Trigger("ActionCaptionExpert");
  ASSERT_EQ(browsers.Calls, (V{"html"}));
  const std::string& html = browsers.Html;
  EXPECT_NE(html.find("Alignment Caption"), std::string::npos);
  EXPECT_NE(html.find("gap opening penalty of 12.5"), std::string::npos) << html;
  EXPECT_NE(html.find("Nucleic Acids Research"), std::string::npos);
  // A tag that was not replaced would remain in the text as a brace followed by T.
  EXPECT_EQ(html.find("{T"), std::string::npos) << html;
  EXPECT_TRUE(Dialogs.Shown.empty());
}

TEST_F(AlignFiles, PagesTranslateAndCarryGapsBack) {
  ASSERT_EQ(OpenFileInAlignmentExplorer(Scratch.Write(
                "coding.fas", ">s1\nATGAAACCCGGGTTTAAACCCGGG\n>s2\nATGAAACCAGGGTTTAAACCAGGG\n>s3\nATGAAGCCCGGATTTAAGCCCGGA\n")),
            W);
  ASSERT_TRUE(G().IsProteinCoding());
  // A block of sites 4..9 of sequences 0..1; No: all is translated, the selection on the codons.
  G().SetDataSelection(4, 0, 1, 9);
  // No goes to the question about the segment and Yes to the one about the genetic code, in the
  // order they are asked.
  Dialogs.Answers = {mrNo, mrYes};
  testing::SaveScreenshot(W, "align_files_dna_page");
  Trigger("ActionTranslate");
  ASSERT_EQ(W->PageControl()->currentIndex(), 1);
  ASSERT_GE(Dialogs.Shown.size(), 2u);
  EXPECT_EQ(Dialogs.Shown[0].Text, "Translate only the selected segment?");
  EXPECT_EQ(Dialogs.Shown[1].Text, "The current Genetic Code is: Standard. Is this correct?");
  // Two questions were shown but only one check box, the one of the genetic-code question.
  ASSERT_EQ(Dialogs.CheckBoxes.size(), 1u);
  EXPECT_EQ(Dialogs.CheckBoxes[0].Caption, "Use the selected genetic code for rest of the Alignment Session.");
  TAlignGrid& p = W->ProteinGrid();
  // All 24 bases are translated as eight codons although only sites 4 to 9 were selected: ATG is
  // M, AAA is K, CCC is P and so on.
  EXPECT_EQ(p.Sequence(0)->UntranslatedSeqData, "MKPGFKPG");
  int s1, r1, r2, s2;
  p.GetDataSelection(s1, r1, r2, s2);
  // Sites count from 1 and three bases make one residue: base 4 opens codon 2 and base 9 closes
  // codon 3, so the selection becomes residues 2 to 3 of the same two sequences.
  EXPECT_EQ((std::vector<int>{s1, r1, r2, s2}), (std::vector<int>{2, 0, 1, 3}));
  QApplication::processEvents();
  testing::SaveScreenshot(W, "align_files_protein_page");
  // A gap inserted at site 3 of the first protein, then a single cell at site 5 selected.
  p.SetCol(p.SiteToCol(3));
  p.SetRow(1);
  p.SetSelection({p.SiteToCol(3), 1, p.SiteToCol(3), 1});
  p.SetGapEditing(true);
  p.InsertGap();
  p.SetDataSelection(5, 0, 0, 5);
  Trigger("ActionTranslate");
  ASSERT_EQ(W->PageControl()->currentIndex(), 0);
  // The gap at residue 3 comes back as three gaps at bases 7 to 9, behind ATG and AAA. The second
  // protein was not edited, so its bases return unchanged.
  EXPECT_EQ(G().Sequence(0)->UntranslatedSeqData, "ATGAAA---CCCGGGTTTAAACCCGGG");
  EXPECT_EQ(G().Sequence(1)->UntranslatedSeqData, "ATGAAACCAGGGTTTAAACCAGGG");
  G().GetDataSelection(s1, r1, r2, s2);
  // Residue 5 begins at base (5 - 1) x 3 + 1 = 13. A single selected cell stays a single cell and
  // does not grow to the whole codon.
  EXPECT_EQ((std::vector<int>{s1, r1, r2, s2}), (std::vector<int>{13, 0, 0, 13}));
  // The protein page is emptied on the way back, so the next translation starts from the DNA page
  // alone.
  EXPECT_TRUE(p.IsEmpty());
  // The data-type switches show and hide the protein page.
  Trigger("ProteinMenuItem");
  EXPECT_FALSE(W->PageControl()->isTabVisible(1));
  Trigger("DNAMenuItem");
  EXPECT_TRUE(W->PageControl()->isTabVisible(1));
  EXPECT_THROW(W->SetGeneticCodeByName("No such code"), EOrvaError);
  EXPECT_TRUE(W->SetGeneticCodeByName("Vertebrate Mitochondrial"));
  EXPECT_EQ(W->ProteinGrid().CodeTableName(), "Vertebrate Mitochondrial");
}

TEST_F(AlignFiles, CheckedGeneticCodeQuestionIsNotAskedAgain) {
  ASSERT_EQ(OpenFileInAlignmentExplorer(Scratch.Write("coding.fas", ">s1\nATGAAACCC\n>s2\nATGAAACCA\n")), W);
  Dialogs.Answers = {mrNo};  // not the right code: the dialog opens before translating
  Dialogs.CheckBoxAnswers = {true};
  // A table of 64 X turns every codon into X, so the "XXX" below for nine bases proves that the
  // chosen code was used and not the standard one.
  Results.GeneticCodeAnswers = {std::make_pair(std::string("Vertebrate Mitochondrial"), std::string(64, 'X'))};
  Trigger("ActionTranslate");
  EXPECT_EQ(Results.Calls, (V{"SelectGeneticCode Standard"}));
  EXPECT_EQ(W->ProteinGrid().Sequence(0)->UntranslatedSeqData, "XXX");
  // The action switches pages: this call goes back to the DNA page, so that the last one
  // translates again. The messages are cleared in between to count only that last translation.
  Trigger("ActionTranslate");
  Dialogs.Shown.clear();
  Trigger("ActionTranslate");
  EXPECT_TRUE(Dialogs.Shown.empty()) << "the check box was ticked";
}

// An own-format file without a format statement: the load waits for the input-data options and
// LoaderDone finishes it, asking whether the nucleotides code for protein.
TEST_F(AlignFiles, OwnFormatLoadFinishedByTheOptionsPage) {
  testing::FakeHtmlOptionsDialog page;
  ASSERT_EQ(OpenFileInAlignmentExplorer(Scratch.Write("base.fas", ">a\nACGTACGT\n")), W);
  const std::string plain = Scratch.Write("plain.orv", "#ORVA\n!Title t;\n#b ACGTTT\n#c ACGAAA\n");
  // False here means that the load is not finished, not that it failed; the rows arrive once the
  // options are submitted.
  EXPECT_FALSE(W->LoadOrvaFile(plain, false));
  EXPECT_EQ(G().NoOfSeqs(), 1) << "nothing yet: the page is up";
  EXPECT_NE(W->windowTitle().toStdString().find("(plain.orv)"), std::string::npos);
  // The answer has to be in place before the submit, since the question is asked while the load is
  // being finished.
  Dialogs.Answers = {mrNo};
  ASSERT_TRUE(page.Submit({"?", "-", ".", "?", "-", ".", "?", "true", "false", "true", "false", "false"}));
  FlushDeletes();
  // The new rows stand above the one that was already there, in the order of the file.
  EXPECT_EQ(Names(), (V{"b", "c", "a"}));
  ASSERT_FALSE(Dialogs.Shown.empty());
  EXPECT_EQ(Dialogs.Shown[0].Text, "Protein-coding nucleotide sequence data?");
}

TEST_F(AlignFiles, ASavedSearchResultPageGoesToTheWebImporter) {
  // Has to come before the file is opened, since it puts the importer in place that the page is
  // handed to.
  InstallAlignExplorerWebImport();
  const std::string page = Scratch.Write("hits.blast", ">hit1 first\nACGTACGTAA\n>hit2\nACGTACGTCC\n");
  EXPECT_EQ(OpenFileInAlignmentExplorer(page), W);
  EXPECT_EQ(G().NoOfSeqs(), 2);
  EXPECT_EQ(G().Sequence(1)->UntranslatedSeqData, "ACGTACGTCC");
}

TEST_F(AlignFiles, ScreenshotsOfTheQuestionAndTheDialogs) {
  ASSERT_EQ(OpenFileInAlignmentExplorer(Scratch.Write("coding.fas", ">s1\nATGAAACCC\n>s2\nATGAAACCA\n")), W);
  {
    // Real dialogs take the place of the fixture's fake for this block only, so that the message
    // box can be photographed.
    TQtUserDialogs real;
    bool seen = false;
    // Must be set up before the trigger: the question blocks the action until this callback clicks
    // Yes.
    testing::OnNextMessageBox([&](QMessageBox* box) {
      seen = box->findChild<QCheckBox*>() != nullptr;
      testing::SaveScreenshot(box, "align_files_code_question");
      box->button(QMessageBox::Yes)->click();
    });
    Trigger("ActionTranslate");
    EXPECT_TRUE(seen) << "the question has its check box";
  }
  // Returns to the DNA page, from which the exports below are made.
  Trigger("ActionTranslate");
  // The export dialogs as the actions build them.
  W->OnAskFileName = [](const QString& title, const QString& filter, const QString& name, bool) {
    QFileDialog dlg(nullptr, title, QString(), filter);
    // A native dialog is drawn by the platform and not by Qt, so only Qt's own can be captured
    // offscreen.
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.selectFile(name);
    dlg.resize(700, 420);
    dlg.show();
    QApplication::processEvents();
    // Spaces and slashes in the title become underscores, as a slash would be taken for a folder
    // in the picture's name.
    testing::SaveScreenshot(&dlg, "align_files_" + QString(title).replace(' ', '_').replace('/', '_'));
    return QString();
  };
  Trigger("ActionExportFASTA");
  Trigger("ActionExportPaup");
  Trigger("ActionExportORVA");
}

}  // namespace
}  // namespace orva

namespace orva {
namespace {

// Web > Show Browser opens a browser window; the session item keeps its key in the shortcut
// column; a maximised explorer stays maximised when a file is loaded into it.
TEST_F(AlignFiles, ShowBrowserSessionItemKeyAndMaximisedLoad) {
  FakeBrowsers browsers;
  Trigger("ActionBrowse");
  EXPECT_EQ(browsers.Windows.size(), 1u);
  // No question or warning belongs to this command; any that came up is reported with its text.
  for (const auto& m : Dialogs.Shown) ADD_FAILURE() << m.Text;
  QAction* session = W->Action("OpenAlignmentSessionItem");
  ASSERT_NE(session, nullptr);
  EXPECT_FALSE(session->text().contains('\t')) << session->text().toStdString();
  EXPECT_EQ(session->property("shortcutText").toString(), "Ctrl+O");
  W->showMaximized();
  QApplication::processEvents();
  // The first round loads into an empty explorer, the second into one that already holds an
  // alignment.
  for (int k = 0; k < 2; ++k) {
    ASSERT_EQ(OpenFileInAlignmentExplorer(Scratch.Write("m.fas", ">a\nACGT\n>b\nGGGG\n")), W);
    EXPECT_TRUE(W->windowState() & Qt::WindowMaximized) << "load " << k;
  }
}

// Names read while the window was not laid out (a grid a few pixels wide) get their full width
// once it is, and a file loaded into a laid-out window shows them whole.
TEST_F(AlignFiles, NamesAreNotCutToTheWidthOfAHiddenWindow) {
  const std::string name = "HBB_HUMAN_Sw:Hbb_Human___HBB_HUMAN";
  // A fresh explorer, never shown, as the main window's commands make it.
  W->close();
  // The old window is deleted here, so W is invalid until the next line sets it again.
  FlushDeletes();
  W = GetAlignmentExplorer(false);
  // The new window lacks the callback from SetUp; this one keeps a file question from opening a
  // dialog.
  W->OnAskFileName = [](const QString&, const QString&, const QString&, bool) { return QString(); };
  TAlignGrid& g = G();
  ASSERT_EQ(OpenFileInAlignmentExplorer(Scratch.Write("n.fas", ">" + name + "\nVHLTPE\n>b\nVHLTAE\n")), W);
  W->resize(1200, 600);
  W->show();
  QApplication::processEvents();
  TAlignGridView* view = W->findChild<TAlignGridView*>();
  ASSERT_NE(view, nullptr);
  view->resize(view->width() + 1, view->height());  // a resize as the window manager sends it
  QApplication::processEvents();
  // Measured in the grid's own font, so the limit holds whatever font the machine provides.
  const int needed = QFontMetrics(view->GridFont()).horizontalAdvance(QString::fromStdString(name));
  EXPECT_GE(g.ColWidth(0), needed) << "the name column cuts the names";
  ASSERT_EQ(OpenFileInAlignmentExplorer(Scratch.Write("n2.fas", ">" + name + "\nVHLTPE\n")), W);
  EXPECT_GE(g.ColWidth(0), needed) << "a second load cuts the names";
}

}  // namespace
}  // namespace orva
