// Tree sessions and exports of the explorer offscreen: results of the real command processors
// saved, reopened in a new window and saved again byte for byte; damaged sessions refused field by
// field; the overwrite question; the File menu's exports; consensus, condensed and compressed trees
// driven through the cut-off page's reply. Screenshots of each reopened window go to the build's
// screenshots folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QSpinBox>
#include <QTabBar>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "analysis/options/MActiveDataState.h"
#include "analysis/options/MAnalysisInfo.h"
#include "core/EOrvaError.h"
#include "core/MBinaryStream.h"
#include "core/MPrivateFolder.h"
#include "core/OrvaConsts.h"
#include "core/MPromptUserForOutput.h"
#include "dispatch/MNexusWriter.h"
#include "dispatch/MTreeSessionFile.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "tree/MCalibrationData.h"
#include "tree/MPartitionList.h"
#include "tests/core/FakeHtmlOptionsDialog.h"
#include "tests/core/FakeMainWindowHost.h"
#include "tests/core/FakeResultWindows.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScopedTempProfile.h"
#include "tests/data/SeqDataFixture.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "tests/ui/treeexplorer/TreeViewTestHost.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"
#include "ui/core/MQtHtmlToText.h"
#include "ui/treeexplorer/MTreeViewForm.h"
#include "ui/treeexplorer/TTreeActionList.h"

namespace orva {
namespace {

namespace fs = std::filesystem;

using testing::kWoodmouse;
using testing::RandomNewick;
using testing::ReadFasta;
using testing::TWindowHost;

// A scratch folder for one test. The process number in its name keeps test programs that run side
// by side apart. The fixture holds one object as a member, so the folder is made anew for each of
// its tests, and names such as five.nwk can be used again with other contents.
class TSessionFiles {
 public:
  TSessionFiles() : FDir(fs::temp_directory_path() / ("orva_treesession_" + std::to_string(::getpid()))) {
    fs::create_directories(FDir);
  }
  // The overload with an error code is used because a destructor must not throw: an exception
  // leaving it would end the whole test program. A folder that cannot be removed is therefore
  // passed over in silence.
  ~TSessionFiles() {
    std::error_code ec;
    fs::remove_all(FDir, ec);
  }
  std::string Path(const std::string& name) const { return (FDir / name).string(); }
  // Writes TEXT unchanged, in binary mode so that no line ends are translated, and replaces a file
  // of the same name. The stream is a temporary that closes at the end of its statement, so the
  // file is complete on disk before the path is returned and a window reads it.
  std::string Write(const std::string& name, const std::string& text) const {
    std::ofstream(FDir / name, std::ios::binary) << text;
    return Path(name);
  }

 private:
  fs::path FDir;
};

// Binary mode again, since the result is compared byte for byte and cut or patched at field
// offsets. A file that cannot be opened gives an empty string, not an error.
std::string Bytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The container's fields of a file, read with plain tree boxes.
class TPlainBoxes : public ITreeSessionBoxes {
 public:
  void WriteBox(std::int32_t box, TBinaryWriter& w) override { Boxes[box].WriteToFile(w); }
  // BOX is the index into Boxes without a check, so it must be 0, 1 or 2. A refusal by the tree
  // box comes back as false and is turned into an exception here, so that a damaged box ends the
  // read; the number of taxa is returned for a box that was read.
  int ReadBox(std::int32_t box, TBinaryReader& r, std::int32_t version) override {
    if (!Boxes[box].ReadFromFile(r, version)) throw EOrvaError("corrupt session file");
    return Boxes[box].NoOfOTUs();
  }
  TTreeBox Boxes[3];
};

// Reads a whole session only to learn where its fields lie. The offsets count from the start of
// BYTES, so callers can cut or patch the same string with them. BYTES must be a sound session: a
// result other than Read is recorded as a failure, and an exception of the reader goes on to the
// caller.
std::vector<TTreeSessionField> FieldsOf(const std::string& bytes) {
  std::istringstream in(bytes);
  TBinaryReader r(in);
  TPlainBoxes boxes;
  TTreeSessionContents c;
  std::vector<TTreeSessionField> fields;
  EXPECT_EQ(ReadTreeSession(r, c, boxes, &fields), TTreeSessionRead::Read);
  return fields;
}

// GoogleTest builds a new fixture object for each test, so the fakes start without shown messages,
// editor pages or options pages. The tests count on this when they expect exactly one message or
// page, and call Dialogs.Shown.clear() where an expected message must not be counted again.
class TreeSessionFormTest : public ::testing::Test {
 protected:
  // The woodmouse alignment is put in as the active data before the test body, since the analyses
  // started through Run work on it. TearDown sets the pointer back to null while the fixture's
  // members still exist.
  void SetUp() override { SetD_InputSeqData(testing::MakeRefreshedSeqData(ReadFasta(kWoodmouse))); }
  void TearDown() override { SetD_InputSeqData(nullptr); }
  // Runs an analysis with the given options and returns its result window, which may be null, so
  // callers assert on it before use. Each dialog shown on the way counts as a failure and gives
  // its text, which tells why a window is absent.
  TTreeViewForm* Run(std::vector<TProcessType> types, std::vector<std::pair<std::string, std::string>> choices) {
    TTreeViewForm* w = Host.RunAnalysis(types, std::move(choices));
    for (const auto& m : Dialogs.Shown) ADD_FAILURE() << m.Text;
    return w;
  }
  // What a reopened window must show as the saved one did.
  // What a reopened window must show as the saved one did, one fact a line.
  static std::string ViewOf(TTreeViewForm& w) {
    // The action states are brought up to date first, because the midpoint and balanced lines at
    // the end read check marks that could otherwise be those of an earlier state.
    w.UpdateActionsNow();
    std::ostringstream v;
    v << "tabs:";
    for (const std::string& t : w.TabCaptions()) v << " [" << t << "]";
    v << "\nactive tab: " << w.ActiveTabName();
    // The numbers are 1 for the bootstrap box, 2 for the timetree box and 0 for anything else,
    // which stands for the original tree.
    v << "\ncurrent box: " << (w.CurrentTree() == w.BootTree() ? 1 : w.CurrentTree() == w.TimeTree() ? 2 : 0);
    v << "\ntree numbers: " << w.OriTreeIndex() << " " << w.BootTreeIndex() << " shown " << w.CurrentTree()->TreeIndex();
    v << "\noutgroup:";
    for (int i = 1; i <= w.OriTree()->NoOfOTUs(); ++i)
      if (w.OriTree()->IsOutgroup(i)) v << " " << i;
    v << "\nmarkers:";
    // Taxa are numbered from 1, so the loop runs from 1 up to and including the count. Only the
    // shape goes into the text: a marker that came back with another colour would not show here
    // but in the comparison of the saved bytes.
    for (int i = 1; i <= w.OriTree()->NoOfOTUs(); ++i) {
      TNodeMarker m;
      w.OriTree()->GetNodeMarker(i, m);
      v << " " << int(m.Shape);
    }
    // isVisibleTo asks whether the panel would be visible if the window were shown. Plain
    // isVisible would answer false for a window that is not on screen, and the saved and the
    // reopened window could then differ for no reason of the session's.
    v << "\ncaption panel: " << w.CaptionPanel()->isVisibleTo(&w);
    v << "\nanalysis: " << (w.AnalysisInfo() != nullptr) << " analyser: " << (w.MLAnalyzer() != nullptr);
    v << "\nmidpoint: " << w.ActionNamed("ActionRootOnMidpoint")->isChecked()
      << " balanced: " << w.ActionNamed("ActionBalancedTree")->isChecked();
    return v.str();
  }
  // The field of the container in which A and B first differ.
  static std::string FirstDifference(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    if (i == a.size() && i == b.size()) return "none";
    std::string where = "byte " + std::to_string(i) + " of " + std::to_string(a.size()) + "/" + std::to_string(b.size());
    // The loop keeps the last field that starts at or before the difference, which relies on the
    // fields coming in the order of their offsets. With fields at 4, 8 and 12 and a difference at
    // 10, the field at 8 is named, at byte 2. The fields are those of A, so A has to be a readable
    // session even when B is not.
    for (const auto& f : FieldsOf(a))
      if (f.Offset <= i) where = "field " + std::to_string(f.Number) + " (" + f.Name + ") at byte " + std::to_string(i - f.Offset);
    return where;
  }
  // Saves W, reopens the file in a new window, saves that again; both files must be equal.
  // ReadyMarks: the bootstrap box's record also keeps which of its trees were drawn; the reopened
  // window draws the consensus' tree as well, so the first save of the reopened window may differ
  // there alone, and a second reopening must then give the same bytes again.
  void RoundTrip(TTreeViewForm& w, const std::string& name, bool readyMarks = false) {
    // NAME becomes part of the file names and of the screenshot's name, so round trips within one
    // test need different names. The ASSERT macros leave this function alone and not the test that
    // called it; the caller goes on after a failure here.
    const std::string first = Files.Path(name + ".qtsx"), second = Files.Path(name + "-again.qtsx");
    ASSERT_TRUE(w.SaveTreeSession(first)) << name;
    EXPECT_TRUE(w.SessionSaved);
    // With ORVA_KEEP_SESSIONS set to an existing folder, the files outlive the scratch folder and
    // can be looked at later. Copies of an earlier run are replaced, and a copy that fails throws,
    // which fails the test.
    if (const char* keep = std::getenv("ORVA_KEEP_SESSIONS")) fs::copy_file(first, std::string(keep) + "/" + name + ".qtsx", fs::copy_options::overwrite_existing);
    TTreeViewForm reopened;
    // The result is kept instead of asserted at once, so that the messages of a failed read are
    // reported before the assertion ends the function.
    const bool read = reopened.RetrieveTreeSession(first);
    for (const auto& m : Dialogs.Shown) ADD_FAILURE() << name << ": " << m.Text;
    ASSERT_TRUE(read) << name;
    EXPECT_TRUE(reopened.OpenedFromSession);
    EXPECT_TRUE(reopened.isVisible());
    EXPECT_EQ(ViewOf(reopened), ViewOf(w)) << name;
    EXPECT_EQ(reopened.OriTree()->GetNewickTree(), w.OriTree()->GetNewickTree()) << name;
    if (w.MLAnalyzer()) {
      // Compared within 1e-9 instead of for equality, since the log likelihood is a floating-point
      // result that may differ in its last digits.
      EXPECT_NEAR(reopened.MLAnalyzer()->GetLogLikelihood(), w.MLAnalyzer()->GetLogLikelihood(), 1e-9);
    }
    ASSERT_TRUE(reopened.SaveTreeSession(second));
    if (const char* keep = std::getenv("ORVA_KEEP_SESSIONS")) fs::copy_file(second, std::string(keep) + "/" + name + "-again.qtsx", fs::copy_options::overwrite_existing);
    // With ready marks the second and third files are compared, both written by reopened windows,
    // where the marks have settled. The first file is still held to the same length as the second,
    // so a field added or lost in the first reopening is noticed although changed bytes are not.
    if (readyMarks) {
      const std::string third = Files.Path(name + "-third.qtsx");
      TTreeViewForm again;
      ASSERT_TRUE(again.RetrieveTreeSession(second)) << name;
      EXPECT_EQ(ViewOf(again), ViewOf(w)) << name;
      ASSERT_TRUE(again.SaveTreeSession(third));
      EXPECT_EQ(FirstDifference(Bytes(second), Bytes(third)), "none") << name;
      EXPECT_EQ(Bytes(first).size(), Bytes(second).size()) << name;
    } else {
      EXPECT_EQ(FirstDifference(Bytes(first), Bytes(second)), "none") << name;
    }
    testing::SaveScreenshot(&reopened, QString::fromStdString("treesession_" + name));
  }
  // RelTime on the branch lengths of six taxa with E and F as outgroup, in Host's window.
  TTreeViewForm* RelTimeWindow(testing::TBLenHost& host) {
    // The Nexus writer is installed before the window exists because the timetree export test uses
    // this window too. The window comes from HOST, so the caller declares the host first and keeps
    // it for as long as it uses the pointer.
    InstallNexusTimetreeWriter();
    const std::string tree = Files.Write("six.nwk", "((((A:0.1,B:0.12):0.1,C:0.25):0.1,D:0.3):0.1,(E:0.2,F:0.22):0.2);");
    const std::string groups = Files.Write("six.txt", "E=outgroup\nF=outgroup\n");
    testing::RunRelTimeOnBranchLengths(host, tree, groups);
    return host.Window();
  }
  // Members are destroyed in the reverse of this order: the scratch folder goes first and the
  // profile last, after the window host and the fakes that were built while it was in place.
  testing::ScopedTempProfile Profile;
  TActiveDataState ActiveData;
  TWindowHost Host;
  testing::FakeUserDialogs Dialogs;
  testing::FakeResultWindows Editor;
  testing::FakeHtmlOptionsDialog Pages;
  TSessionFiles Files;
};

// ---- round trips ----

TEST_F(TreeSessionFormTest, NeighborJoiningBootstrapReopensWithBothTabsTheMatrixAndTheMarkers) {
  TTreeViewForm* w = Run({ppInfer, ppNJ}, {{"Test of Phylogeny", "Bootstrap method"}, {"No. of Bootstrap Replications", "50"}});
  ASSERT_NE(w, nullptr);
  // Outgroup and marker get values other than those of a fresh window. Without them a session that
  // dropped these fields would reopen looking the same.
  w->OriTree()->SetOutgroup(2, true);
  w->OriTree()->SetOutgroup(5, true);
  w->OriTree()->SetNodeMarker(3, TNodeMarker{4, 0x0000FF});
  // The window is saved with the second tab in front, so that the active tab and the current box
  // have something to restore; the next line makes sure that this tab is the bootstrap tree.
  w->TreeTabBar()->setCurrentIndex(1);
  ASSERT_EQ(w->CurrentTree(), w->BootTree());
  RoundTrip(*w, "nj_bootstrap", true);
  const std::vector<TTreeSessionField> fields = FieldsOf(Bytes(Files.Path("nj_bootstrap.qtsx")));
  bool matrix = false;
  for (const auto& f : fields)
    if (f.Number == 7) {
      matrix = true;
      const int n = w->OriTree()->NoOfOTUs();
      // The distance matrix is kept as one triangle without its diagonal, n(n-1)/2 values: 5 taxa
      // would give 5*4/2 = 10 doubles. The flag is needed because a session without field 7 would
      // pass this loop without a single check.
      EXPECT_EQ(f.Value, std::to_string(n * (n - 1) / 2) + " doubles");
    }
  EXPECT_TRUE(matrix);
}

// Each block makes its own window and gives its round trip another name, so the sessions lie side
// by side in the scratch folder and the later reopenings read the right one.
TEST_F(TreeSessionFormTest, ParsimonyLikelihoodRelTimeAndNewickResultsReopenAsSaved) {
  {
    TTreeViewForm* w = Run({ppInfer, ppMP}, {{"MP Search Method", "Max-mini Branch-&-bound"}});
    ASSERT_NE(w, nullptr);
    RoundTrip(*w, "mp");
  }
  {
    TTreeViewForm* w = Run({ppInfer, ppML}, {{"ML Heuristic Method", "Nearest-Neighbor-Interchange (NNI)"}});
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->MLAnalyzer(), nullptr);
    RoundTrip(*w, "ml");
  }
  {
    testing::TBLenHost host;
    TTreeViewForm* w = RelTimeWindow(host);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->ActiveTabName(), "Timetree");
    RoundTrip(*w, "reltime");
    // RoundTrip only compares two windows with each other, so both could be wrong in the same way.
    // This further reopening checks the tab names against fixed values.
    TTreeViewForm reopened;
    ASSERT_TRUE(reopened.RetrieveTreeSession(Files.Path("reltime.qtsx")));
    EXPECT_EQ(reopened.ActiveTabName(), "Timetree");
    EXPECT_EQ(reopened.TabCaptions(), (std::vector<std::string>{"Original Tree", "Timetree"}));
  }
  {
    TTreeViewForm w;
    std::string trees;
    // The seeds run from 40 to 48, which gives nine different trees that are the same in every
    // run. Tree 7 is then chosen so that the remembered number differs from the first tree's.
    for (int i = 0; i < 9; ++i) trees += RandomNewick(10, 40u + static_cast<unsigned>(i)) + "\n";
    ASSERT_TRUE(w.ImportNewickFile(Files.Write("nine.nwk", trees)));
    w.show();
    w.TreeNumSEdit()->setValue(7);
    ASSERT_EQ(w.OriTree()->TreeIndex(), 7);
    RoundTrip(w, "newick");
    // The main window's fake is made after the round trip, so its list of calls holds just what
    // the one reopening below causes: a single entry in the recently used files.
    testing::FakeMainWindowHost mainWindow;
    TTreeViewForm reopened;
    ASSERT_TRUE(reopened.RetrieveTreeSession(Files.Path("newick.qtsx")));
    EXPECT_EQ(mainWindow.Calls, (std::vector<std::string>{"AddToRecentlyUsedFiles " + Files.Path("newick.qtsx")}));
    // Without an analysis record the caption panel stays hidden and the summary export is off.
    EXPECT_FALSE(reopened.CaptionPanel()->isVisibleTo(&reopened));
    EXPECT_EQ(reopened.AnalysisInfo(), nullptr);
    EXPECT_EQ(reopened.OriTree()->TreeIndex(), 7);
    reopened.UpdateActionsNow();
    EXPECT_FALSE(reopened.ActionNamed("ActionExportAnalysisSummary")->isEnabled());
  }
}

// The ancestral view (mode and site) comes back from a session, in a trailing block that a reader
// of the fields before it never reaches: a file cut before the block reads as before.
TEST_F(TreeSessionFormTest, TheAncestralViewSurvivesASession) {
  TTreeViewForm* w = Run({ppInfer, ppMP}, {{"MP Search Method", "Max-mini Branch-&-bound"}});
  ASSERT_NE(w, nullptr);
  // Qt ignores trigger() on a disabled action, so the states are refreshed and the action is
  // asserted to be enabled first; otherwise the test would go on without the ancestral view.
  w->UpdateActionsNow();
  ASSERT_TRUE(w->ActionNamed("ActionAncStateShowAll")->isEnabled());
  w->SetSiteNum(7);
  w->ActionNamed("ActionAncStateShowAll")->trigger();
  // Lets events queued by the action run before the window is examined and saved.
  QApplication::processEvents();
  w->UpdateActionsNow();
  ASSERT_TRUE(w->ActionNamed("ActionAncStateShowAll")->isChecked());
  ASSERT_TRUE(w->CurrentTree()->ShowCharState());
  const std::string file = Files.Path("anc.qtsx");
  ASSERT_TRUE(w->SaveTreeSession(file));
  TTreeViewForm reopened;
  ASSERT_TRUE(reopened.RetrieveTreeSession(file));
  for (const auto& m : Dialogs.Shown) ADD_FAILURE() << m.Text;
  reopened.UpdateActionsNow();
  EXPECT_EQ(reopened.SiteNumSEdit()->value(), 7);
  // The spin box counts sites from 1 and the tree box from 0, so site 7 on screen is index 6 in
  // the box.
  EXPECT_EQ(reopened.CurrentTree()->SiteIndex(), 6);
  EXPECT_TRUE(reopened.ActionNamed("ActionAncStateShowAll")->isChecked());
  EXPECT_FALSE(reopened.ActionNamed("ActionAncStateShowNone")->isChecked());
  EXPECT_TRUE(reopened.CurrentTree()->ShowCharState());

  // The container: the block is the last 16 bytes; without it (an older writer) the rest reads
  // as before and no view is restored; bytes after it are left alone.
  const std::string bytes = Bytes(file);
  // Guards the subtractions below: with fewer than 16 bytes, size() - 16 would wrap around to a
  // huge unsigned number and substr would throw.
  ASSERT_GT(bytes.size(), 16u);
  EXPECT_EQ(bytes.substr(bytes.size() - 16, 4), "ANCV");
  struct TCase {
    std::string Bytes;
    bool HasView;
  };
  // Three forms of the same file: whole, with the last 16 bytes cut off, and with four bytes
  // added. Each must give the result Read, since presence of the block is told by HasAncestralView
  // and not by the result.
  for (const TCase& t : {TCase{bytes, true}, TCase{bytes.substr(0, bytes.size() - 16), false}, TCase{bytes + "more", true}}) {
    std::istringstream in(t.Bytes);
    TBinaryReader r(in);
    TPlainBoxes boxes;
    TTreeSessionContents c;
    ASSERT_EQ(ReadTreeSession(r, c, boxes), TTreeSessionRead::Read) << t.Bytes.size();
    EXPECT_EQ(c.HasAncestralView, t.HasView) << t.Bytes.size();
    if (t.HasView) {
      EXPECT_EQ(c.AncestralMode, 1);
      EXPECT_EQ(c.AncestralSite, 7);
    }
  }
  // A damaged block is named.
  std::string bad = bytes;
  // This is byte 8 of the 16-byte block, past its four-letter tag. Only this byte changes, so the
  // length and the fields before it stay sound and the error has to come from the mode.
  bad[bad.size() - 8] = 9;  // the mode
  std::istringstream in(bad);
  TBinaryReader r(in);
  TPlainBoxes boxes;
  TTreeSessionContents c;
  try {
    // The read is expected to throw. If it returns, the line below records the failure; with the
    // exception, the message must name the view and its field number.
    ReadTreeSession(r, c, boxes);
    ADD_FAILURE() << "a mode of 9 was read";
  } catch (const EOrvaError& e) {
    EXPECT_NE(e.Message().find("ancestral view (field 30)"), std::string::npos) << e.Message();
  }
}

// ---- what is not a session, or not a sound one ----

TEST_F(TreeSessionFormTest, ANewickFileIsNoSessionAndSaysNothing) {
  TTreeViewForm w;
  // A false result alone does not say whether the user was told something. A file that is not a
  // session is refused without a message, also when it is shorter than the four-byte magic as here
  // "#Q", while a missing file is reported with its path.
  EXPECT_FALSE(w.RetrieveTreeSession(Files.Write("plain.nwk", "((a:1,b:1):1,c:2);")));
  EXPECT_FALSE(w.RetrieveTreeSession(Files.Write("tiny.qtsx", "#Q")));
  EXPECT_TRUE(Dialogs.Shown.empty());
  EXPECT_FALSE(w.RetrieveTreeSession(Files.Path("missing.qtsx")));
  ASSERT_EQ(Dialogs.Shown.size(), 1u);
  EXPECT_EQ(Dialogs.Shown[0].Text, "The specified tree session file does not exist: " + Files.Path("missing.qtsx"));
}

TEST_F(TreeSessionFormTest, DamagedSessionsEndWithTheirMessageAndLeaveTheWindowEmptyAndUsable) {
  TTreeViewForm w0;
  ASSERT_TRUE(w0.ImportNewickFile(Files.Write("seven.nwk", "(((a:1,b:1):1,(c:1,d:1):1):1,((e:1,f:1):1,g:2):1);")));
  // The outgroup gives field 8 one index after its count, which a case below overwrites, and the
  // marker gives field 9 a set shape on taxon 2.
  w0.OriTree()->SetOutgroup(5, true);
  w0.OriTree()->SetNodeMarker(2, TNodeMarker{3, 0xFF0000});
  ASSERT_TRUE(w0.SaveTreeSession(Files.Path("good.qtsx")));
  const std::string good = Bytes(Files.Path("good.qtsx"));
  const std::vector<TTreeSessionField> fields = FieldsOf(good);
  ASSERT_GE(fields.size(), 15u);

  // Returns a copy of the good file with four bytes replaced, so each case holds one damage and
  // the length stays the same. memcpy is used because an offset need not be a multiple of four.
  auto patched = [&](std::size_t offset, std::int32_t value) {
    std::string b = good;
    std::memcpy(b.data() + offset, &value, 4);
    return b;
  };
  // Gives the start of the first field with this number. If there is none, the failure is recorded
  // and 0 returned, so the list of cases can still be built.
  auto offsetOf = [&](int number) {
    for (const auto& f : fields)
      if (f.Number == number) return static_cast<std::size_t>(f.Offset);
    ADD_FAILURE() << "no field " << number;
    return std::size_t{0};
  };
  struct TCase {
    std::string Name, Bytes, Message;
  };
  std::vector<TCase> cases;
  // Cut at every field boundary after the magic; a file cut before the trailing ancestral view
  // (field 30) is whole, as older writers made it (TheAncestralViewSurvivesASession).
  for (const auto& f : fields)
    if (f.Offset > 4 && f.Number != 30)
      cases.push_back({"cut at field " + std::to_string(f.Number), good.substr(0, f.Offset), ""});
  // Cut inside the trailing block.
  if (good.size() > 10) cases.push_back({"cut inside field 30", good.substr(0, good.size() - 2), ""});
  // Offset 8 follows the four bytes of the magic and the four of the version.
  cases.push_back({"platform 3", patched(8, 3), "Incompatible session file. The file was generated by a"});
  // A count of 1 << 28, about 268 million, is far more than this small file can hold. The reader
  // must name the outgroup field instead of trusting the count.
  cases.push_back({"outgroup count beyond the file", patched(offsetOf(8), 1 << 28), "the outgroup (field 8)"});
  // Field 8 starts with its count, so the first taxon index lies four bytes further on. Here taxon
  // 5 becomes 99, while the tree has taxa 1 to 7.
  cases.push_back({"outgroup index beyond n", patched(offsetOf(8) + 4, 99), "holds taxon 99 of a tree of 7 taxa"});
  cases.push_back({"current box 3", patched(offsetOf(10), 3), "the current box (field 10) is 3"});
  cases.push_back({"timetree flag 2", patched(offsetOf(11), 2), "the timetree present (field 11) is 2, not 0 or 1"});
  cases.push_back({"ancestral kind 5", patched(offsetOf(17), 5), "the ancestral data kind (field 17) is 5"});
  {
    // Set as a single byte and not through patched(), which would write four bytes and change what
    // follows the shape as well.
    std::string b = good;
    b[offsetOf(9) + 5] = 11;  // taxon 2's marker shape
    cases.push_back({"marker shape 11", b, "the shape 11, outside 0..10"});
  }
  for (const TCase& c : cases) {
    // The list is emptied in each round so that the count of one below belongs to this case.
    Dialogs.Shown.clear();
    TTreeViewForm w;
    // The window first gets a tree of three taxa. That it has 0 taxa after the refusal then shows
    // that the failed read cleared it, and not that it had been empty from the start.
    ASSERT_TRUE(w.ImportNewickFile(Files.Write("before.nwk", "((x:1,y:1):1,z:2);")));
    const std::string file = Files.Write("bad.qtsx", c.Bytes);
    EXPECT_FALSE(w.RetrieveTreeSession(file)) << c.Name;
    ASSERT_EQ(Dialogs.Shown.size(), 1u) << c.Name;
    // rfind with position 0 finds the text at the very beginning or not at all, so this checks how
    // the message begins; the case's own part may stand anywhere after it.
    EXPECT_EQ(Dialogs.Shown[0].Text.rfind("Oh no! An error occurred when reading the session file: ", 0), 0u) << c.Name;
    EXPECT_NE(Dialogs.Shown[0].Text.find(c.Message), std::string::npos) << c.Name << ": " << Dialogs.Shown[0].Text;
    EXPECT_FALSE(w.ResultLoaded) << c.Name;
    EXPECT_EQ(w.OriTree()->NoOfOTUs(), 0) << c.Name;
    EXPECT_TRUE(w.isEnabled()) << c.Name;
    // Reading must leave the damaged file as it was, byte for byte.
    EXPECT_EQ(Bytes(file), c.Bytes) << c.Name;
    // Usable: a Newick file opens afterwards.
    EXPECT_TRUE(w.ImportNewickFile(Files.Path("seven.nwk"))) << c.Name;
  }
  // A wrong magic is no session at all.
  Dialogs.Shown.clear();
  TTreeViewForm w;
  std::string b = good;
  // The first four bytes are now "#XTS" instead of "#QTS". The file therefore counts as no session
  // and is refused in silence, although the rest of it is sound.
  b[1] = 'X';
  EXPECT_FALSE(w.RetrieveTreeSession(Files.Write("magic.qtsx", b)));
  EXPECT_TRUE(Dialogs.Shown.empty());
}

TEST_F(TreeSessionFormTest, AnOldSessionIsRefusedNamingItsEdition) {
  // Builds a header by hand: the magic, then the version as a four-byte integer, then filler. The
  // magic must be right, or the file would be refused without the message this test looks for.
  std::string b(4, ' ');
  std::memcpy(b.data(), "#QTS", 4);
  const std::int32_t version = 600;
  b.append(reinterpret_cast<const char*>(&version), 4);
  b.append(64, '\0');
  TTreeViewForm w;
  // The tree is loaded first to tell this refusal from that of a damaged session: an old version
  // is turned away before the window is cleared, so the four taxa stay.
  ASSERT_TRUE(w.ImportNewickFile(Files.Write("kept.nwk", "((a:1,b:1):1,(c:1,d:1):1);")));
  EXPECT_FALSE(w.RetrieveTreeSession(Files.Write("old.qts", b)));
  // The window keeps what it showed.
  EXPECT_TRUE(w.ResultLoaded);
  EXPECT_EQ(w.OriTree()->NoOfOTUs(), 4);
  ASSERT_EQ(Dialogs.Shown.size(), 1u);
  EXPECT_EQ(Dialogs.Shown[0].Text.rfind("This session file was created with ORVA 5 and cannot be opened by this version of ORVA. "
                                        "Please use ORVA 5 to open this session file.",
                                        0),
            0u)
      << Dialogs.Shown[0].Text;
}

TEST_F(TreeSessionFormTest, SavingOverAnExistingFileAsksOncePerChosenName) {
  TTreeViewForm w;
  ASSERT_TRUE(w.ImportNewickFile(Files.Write("five.nwk", "((a:1,b:1):1,(c:1,(d:1,e:1):1):1);")));
  const std::string taken = Files.Write("taken.qtsx", "old"), other = Files.Write("other.qtsx", "old too");
  std::vector<std::string> asked;
  std::deque<std::string> answers{taken, other, ""};
  // Takes the answers in order and notes which name was proposed. front() on an empty deque is
  // undefined, so there must be an answer for each question the window may ask.
  w.OnAskSessionFileName = [&](const std::string& proposed) {
    asked.push_back(proposed);
    const std::string a = answers.front();
    answers.pop_front();
    return a;
  };
  // No for the first name, Cancel for the second: nothing is written.
  Dialogs.Answers = {mrNo, mrCancel};
  // The first question proposes Untitled.qtsx and gets the first path; No to overwriting asks
  // again, now proposing taken.qtsx, and gets the second path; Cancel ends it. Two names are asked
  // for, and the third answer stays unused.
  w.ActionSaveSessionExecute();
  // Without a data file or an earlier session the name is a placeholder.
  EXPECT_EQ(asked, (std::vector<std::string>{"Untitled.qtsx", "taken.qtsx"}));
  ASSERT_EQ(Dialogs.Shown.size(), 2u);
  EXPECT_EQ(Dialogs.Shown[0].Text, "The file exists. Overwrite?");
  EXPECT_EQ(Bytes(taken), "old");
  EXPECT_EQ(Bytes(other), "old too");
  // Yes writes it and the window remembers the name.
  answers = {other};
  Dialogs.Answers = {mrYes};
  w.ActionSaveSessionExecute();
  EXPECT_EQ(Bytes(other).substr(0, 4), "#QTS");
  EXPECT_EQ(w.SessionFileName(), other);
  EXPECT_TRUE(w.SessionSaved);
}

TEST_F(TreeSessionFormTest, AFailedSaveKeepsTheEarlierSessionAndSaysWhy) {
  TTreeViewForm w;
  ASSERT_TRUE(w.ImportNewickFile(Files.Write("five.nwk", "((a:1,b:1):1,(c:1,(d:1,e:1):1):1);")));
  // The folders in this path do not exist, so the file cannot be created. The save returns false,
  // shows one message and leaves SessionSaved unset.
  EXPECT_FALSE(w.SaveTreeSession(Files.Path("no/such/folder/s.qtsx")));
  ASSERT_EQ(Dialogs.Shown.size(), 1u);
  EXPECT_EQ(Dialogs.Shown[0].Text.rfind("Oh no! An error has occurred: ", 0), 0u);
  EXPECT_FALSE(w.SessionSaved);
  // The closing question then keeps the window open.
  Dialogs.ButtonAnswers = {1};
  // The name given on closing cannot be written either. FormCloseQuery returns false then, so that
  // a result is not lost through a save that failed.
  w.OnAskSessionFileName = [&](const std::string&) { return Files.Path("no/such/folder/s.qtsx"); };
  EXPECT_FALSE(w.FormCloseQuery());
}

// ---- exports ----

TEST_F(TreeSessionFormTest, TheNewickPageDisablesWhatTheTreeLacksAndExportsWhatTheReplyChose) {
  TTreeViewForm w;
  ASSERT_TRUE(w.ImportNewickFile(Files.Write("five.nwk", "((a:0.5,b:1):1,(c:1.5,(d:1,e:2):1):1);")));
  const TNewickExportOptions o = w.NewickExportAvailability();
  // The tree has branch lengths and no supports, which makes one field available and another not.
  // These are assertions because the script checks below mean nothing otherwise.
  ASSERT_TRUE(o.BranchLengths) << w.OriTree()->isBranchLength();
  ASSERT_FALSE(o.BootstrapValues) << w.OriTree()->isStats();
  w.ActionExportCurrentTreeExecute();
  ASSERT_EQ(Pages.Pages.size(), 1u);
  const THtmlOptionsPage& page = Pages.Pages[0];
  EXPECT_EQ(page.PageName, "Private\\OptionsDialogs\\orva_web_dialogs\\newick_export.html");
  EXPECT_EQ(page.RequestName, "visitdomproc-newick-export-options");
  EXPECT_EQ(page.Caption, "Newick Export Options");
  EXPECT_EQ(page.HelpContext, 5500);
  EXPECT_EQ(page.ClientWidth, 510);
  EXPECT_EQ(page.ClientHeight, 380);
  EXPECT_NE(page.Script.find("$(\"#newick_bootstrap_values\").attr(\"disabled\", true);\r\n"), std::string::npos);
  EXPECT_NE(page.Script.find("$(\"#newick_node_labels\").attr(\"disabled\", \"disabled\");\r\n"), std::string::npos);
  // The script names the fields to be disabled. Branch lengths are available, so they must not
  // occur in it.
  EXPECT_EQ(page.Script.find("newick_branch_lengths"), std::string::npos);
  EXPECT_FALSE(w.isEnabled());
  // The reply is seven strings in the page's order, of which the first chooses the branch lengths;
  // so the export holds a:0.5. The window is disabled while the page is open and comes back with
  // the reply.
  ASSERT_TRUE(Pages.Submit({"true", "false", "false", "false", "false", "false", "false"}));
  EXPECT_TRUE(w.isEnabled());
  ASSERT_EQ(Editor.EditorPages.size(), 1u);
  EXPECT_EQ(Editor.EditorPages[0].first, "Newick Export.nwk");
  ASSERT_EQ(Editor.EditorPages[0].second.size(), 1u);
  EXPECT_NE(Editor.EditorPages[0].second[0].find("a:0.5"), std::string::npos) << Editor.EditorPages[0].second[0];
  // A reply that is not Boolean is reported.
  w.ActionExportCurrentTreeExecute();
  // Submit still returns true, since the reply was handed over; that "yes" is neither true nor
  // false comes to light when it is read, and is told in a dialog.
  ASSERT_TRUE(Pages.Submit({"yes", "false", "false", "false", "false", "false", "false"}));
  ASSERT_EQ(Dialogs.Shown.size(), 1u);
  EXPECT_EQ(Dialogs.Shown[0].Text.rfind("Oh no! An error occurred when exporting to a newick file: ", 0), 0u);
}

TEST_F(TreeSessionFormTest, OnTheTimetreeTabWithoutCalibrationsOnlyRelativeTimesCanBeChosen) {
  testing::TBLenHost host;
  TTreeViewForm* w = RelTimeWindow(host);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->CurrentTree(), w->TimeTree());
  const TNewickExportOptions o = w->NewickExportAvailability();
  EXPECT_TRUE(o.RelativeTimes);
  EXPECT_FALSE(o.DivergenceTimes);
  EXPECT_FALSE(o.BranchLengths);
  // The timetree's Newick text comes from the RelTime computer, with the taxa's names.
  w->ActionExportCurrentTreeExecute();
  // The sixth of the seven values chooses the relative times, the one field that is checked above
  // as available on this tab.
  ASSERT_TRUE(Pages.Submit({"false", "false", "false", "false", "false", "true", "false"}));
  for (const auto& m : Dialogs.Shown) ADD_FAILURE() << m.Text;
  ASSERT_EQ(Editor.EditorPages.size(), 1u);
  ASSERT_EQ(Editor.EditorPages[0].second.size(), 1u);
  const std::string text = Editor.EditorPages[0].second[0];
  for (const char* taxon : {"A", "B", "C", "D", "E", "F"}) EXPECT_NE(text.find(taxon), std::string::npos) << text;
  EXPECT_EQ(text.back(), ';') << text;
}

TEST_F(TreeSessionFormTest, TheTreeTableOfThreeTaxaHasTheInnerNodeFirst) {
  TTreeViewForm w;
  ASSERT_TRUE(w.ImportNewickFile(Files.Write("three.nwk", "((a:0.1,b:0.2):0.3,c:0.4);")));
  w.ActionExportTreeTabularExecute();
  ASSERT_EQ(Editor.EditorPages.size(), 1u);
  EXPECT_EQ(Editor.EditorPages[0].first, "Export Table");
  const std::vector<std::string>& lines = Editor.EditorPages[0].second;
  // Three taxa give a heading and two rows. Taxa are 1 to 3, the node joining a and b is 4 and the
  // root is 5. The row of node 4 comes first, because the root's row refers to it as a descendant.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "AncId, Desc1, Desc2, Branch Length 1, Branch Length 2");
  EXPECT_EQ(lines[1].substr(0, 3), "4, ");
  EXPECT_EQ(lines[2].rfind("5,     4, ", 0), 0u) << lines[2];
}

TEST_F(TreeSessionFormTest, GroupNamesGoOutAndComeBackWithTheBadLineNamed) {
  TTreeViewForm w;
  ASSERT_TRUE(w.ImportNewickFile(Files.Write("five.nwk", "((a:1,b:1):1,(c:1,(d:1,e:1):1):1);")));
  w.ActionExportGpNamesExecute();
  ASSERT_EQ(Dialogs.Shown.size(), 1u);
  EXPECT_EQ(Dialogs.Shown[0].Text, "No groups have been defined. Nothing to export");
  Dialogs.Shown.clear();
  const std::string groups = Files.Write("groups.txt", "a=first group\nb=first group\nc=second\n");
  w.OnAskGroupNamesFile = [&] { return groups; };
  w.ActionImportGpNamesExecute();
  EXPECT_TRUE(Dialogs.Shown.empty());
  EXPECT_EQ(w.GroupFileName(), groups);
  w.ActionExportGpNamesExecute();
  ASSERT_EQ(Editor.EditorPages.size(), 1u);
  EXPECT_EQ(Editor.EditorPages[0].first, "group_names.txt");
  // Blanks within a group name come out as underscores: "first group" is exported as
  // "first_group". The order is that of the taxa in the file read.
  EXPECT_EQ(Editor.EditorPages[0].second, (std::vector<std::string>{"a=first_group", "b=first_group", "c=second"}));
  const std::string bad = Files.Write("bad.txt", "a=g\nthis line has no group\n");
  w.OnAskGroupNamesFile = [&] { return bad; };
  w.ActionImportGpNamesExecute();
  ASSERT_EQ(Dialogs.Shown.size(), 1u);
  EXPECT_NE(Dialogs.Shown[0].Text.find("line 2 of"), std::string::npos) << Dialogs.Shown[0].Text;
}

TEST_F(TreeSessionFormTest, ThePartitionListOfAConsensusValueOfZeroUsesCutoffZero) {
  TTreeViewForm* w = Run({ppInfer, ppNJ}, {{"Test of Phylogeny", "Bootstrap method"}, {"No. of Bootstrap Replications", "50"}});
  ASSERT_NE(w, nullptr);
  w->TreeTabBar()->setCurrentIndex(1);
  w->BootTree()->SetConsensusValue(0);
  w->ActionExportPartitionListExecute();
  ASSERT_EQ(Editor.EditorPages.size(), 1u);
  EXPECT_EQ(Editor.EditorPages[0].first, "Partions List");
  // The expected text is built from a copy of the box's own partitions, with the 50 replications
  // asked for above and a cutoff of 0.0. A consensus value of 0 must be used as it is and not be
  // replaced by some default, or the two texts would differ.
  TPartitionList copy(w->BootTree()->NoOfOTUs(), 0);
  w->BootTree()->AssignPartitionList(copy);
  copy.BuildBootstrapPartitionsText(50, 0.0);
  EXPECT_EQ(Editor.EditorPages[0].second, copy.PartitionsText());
}

// ---- consensus, condensed, compressed ----

TEST_F(TreeSessionFormTest, ConsensusReturnsToTheRememberedTreeAndTheLabelCountsAHundred) {
  TTreeViewForm w;
  std::string trees;
  // Seeds 300 to 399 give a hundred repeatable trees, enough for a three-digit count in the label.
  for (int i = 0; i < 100; ++i) trees += RandomNewick(8, 300u + static_cast<unsigned>(i)) + "\n";
  ASSERT_TRUE(w.ImportNewickFile(Files.Write("hundred.nwk", trees)));
  w.show();
  EXPECT_EQ(w.NumTreesLabel()->text().toStdString(), "of 100   ");
  // Tree 7 is the number the window has to remember while the consensus is shown.
  w.TreeNumSEdit()->setValue(7);
  // Through the menu's action: its check mark as the handler reads it.
  w.ActionNamed("ActionConsensus")->trigger();
  EXPECT_TRUE(w.ActionNamed("ActionConsensus")->isChecked());
  ASSERT_EQ(Pages.Pages.size(), 1u);
  // The first value is the condense cutoff and the second the consensus cutoff, so 70 is what
  // ConsensusValue must give. Index 0 stands for the consensus tree, which belongs to no single
  // number, and the tool box for choosing trees is hidden meanwhile.
  ASSERT_TRUE(Pages.Submit({"50", "70"}));
  EXPECT_EQ(w.OriTree()->TreeIndex(), 0);
  EXPECT_EQ(w.OriTree()->ConsensusValue(), 70);
  EXPECT_FALSE(w.MultiTreeToolBx()->isVisibleTo(&w));
  // The second trigger takes the check mark off and goes back to tree 7 at once, with no further
  // reply needed.
  w.ActionNamed("ActionConsensus")->trigger();
  EXPECT_FALSE(w.ActionNamed("ActionConsensus")->isChecked());
  EXPECT_EQ(w.OriTree()->TreeIndex(), 7);
  EXPECT_TRUE(w.MultiTreeToolBx()->isVisibleTo(&w));
  // A reply that is not a number is reported; the first value stays applied.
  w.ActionConsensusExecute();
  // The values are applied one after the other: 40 has been set by the time "many" fails to
  // convert, and it is not taken back.
  ASSERT_TRUE(Pages.Submit({"40", "many"}));
  ASSERT_EQ(Dialogs.Shown.size(), 1u);
  EXPECT_EQ(Dialogs.Shown[0].Text, "Oh no! An error has occurred: \"many\" is not a valid integer value");
  EXPECT_EQ(w.OriTree()->CondenseValue(), 40);
}

TEST_F(TreeSessionFormTest, ConsensusWithoutARememberedNumberReturnsToTreeOne) {
  TTreeViewForm w;
  std::string trees;
  for (int i = 0; i < 5; ++i) trees += RandomNewick(8, 30u + static_cast<unsigned>(i)) + "\n";
  ASSERT_TRUE(w.ImportNewickFile(Files.Write("five.nwk", trees)));
  w.show();
  w.ActionConsensusExecute();
  ASSERT_TRUE(Pages.Submit({"50", "50"}));
  // No tree was chosen in this test and the box is at index 0. Leaving the consensus has to end at
  // a real tree, so the first one is taken.
  w.OriTree()->SetTreeIndex(0);
  w.ActionConsensusExecute();
  EXPECT_EQ(w.OriTree()->TreeIndex(), 1);
}

TEST_F(TreeSessionFormTest, CondensedTreeGoesOnThroughThePageAndOffAtOnce) {
  TTreeViewForm* w = Run({ppInfer, ppNJ}, {{"Test of Phylogeny", "Bootstrap method"}, {"No. of Bootstrap Replications", "50"}});
  ASSERT_NE(w, nullptr);
  w->ActionCondensedExecute();
  ASSERT_EQ(Pages.Pages.size(), 1u);
  ASSERT_TRUE(Pages.Submit({"80", "50"}));
  EXPECT_TRUE(w->OriTree()->GetIsCondensed());
  EXPECT_EQ(w->OriTree()->CondenseValue(), 80);
  testing::SaveScreenshot(w, "treesession_condensed80");
  // Switching off needs no cutoff, so the tree is full again without a reply from a page.
  w->ActionCondensedExecute();
  EXPECT_FALSE(w->OriTree()->GetIsCondensed());
  EXPECT_FALSE(w->ActionNamed("ActionCondensed")->isChecked());
}

TEST_F(TreeSessionFormTest, CompressingTheRootDoesNothingAndTwiceRestoresTheSubtree) {
  TTreeViewForm w;
  ASSERT_TRUE(w.ImportNewickFile(Files.Write("seven.nwk", "(((a:1,b:1):1,(c:1,d:1):1):1,((e:1,f:1):1,g:2):1);")));
  w.show();
  TTreeViewBox& box = *w.OriTree();
  box.FocusOnRoot();
  w.ActionCompressExecute();
  TNodeAttrib attrib;
  // Taxa have the lowest indexes, the inner nodes follow and the root is last. The loop covers the
  // inner nodes below the root; for these 7 taxa they are 8 to 12, with the root at 13.
  for (int i = box.NoOfOTUs() + 1; i < box.GetNoOfNodes(); ++i) {
    box.GetSubtreeAttrib(attrib, i);
    EXPECT_FALSE(attrib.Compressed) << i;
  }
  int des1 = 0, des2 = 0;
  ASSERT_TRUE(box.GetChildIndexes(box.GetNoOfNodes(), des1, des2));
  // An index above the number of taxa is an inner node. The choice avoids a single taxon, which
  // has no subtree to compress; in this tree both children of the root are inner nodes, so des1 is
  // taken.
  const int inner = des1 > box.NoOfOTUs() ? des1 : des2;
  box.FocusOnNode(inner);
  w.ActionCompressExecute();
  box.GetSubtreeAttrib(attrib, inner);
  EXPECT_TRUE(attrib.Compressed);
  // The focus is set again so that the second call meets the same node whatever the first did to
  // the focus.
  box.FocusOnNode(inner);
  w.ActionCompressExecute();
  box.GetSubtreeAttrib(attrib, inner);
  EXPECT_FALSE(attrib.Compressed);
  // Without a focus the tool is armed (through the action, as the tool bar does), then disarmed.
  box.ClearFocus();
  w.ActionNamed("ActionCompress")->trigger();
  EXPECT_TRUE(w.ActionNamed("ActionCompress")->isChecked());
  EXPECT_FALSE(w.ActionNamed("ActionPoint")->isChecked());
  // With the tool armed and still no focus, the same call puts it away and the pointer tool is
  // checked again.
  w.ActionCompressExecute();
  EXPECT_FALSE(w.ActionNamed("ActionCompress")->isChecked());
  EXPECT_TRUE(w.ActionNamed("ActionPoint")->isChecked());
}

}  // namespace
}  // namespace orva

namespace orva {
namespace {

TEST_F(TreeSessionFormTest, TimetreeExportsGiveTheNexusTextAndTheNodeTableWorkbook) {
  testing::TBLenHost host;
  TTreeViewForm* w = RelTimeWindow(host);
  ASSERT_NE(w, nullptr);
  w->ActionExportTimetreeNexusExecute();
  for (const auto& m : Dialogs.Shown) ADD_FAILURE() << m.Text;
  ASSERT_EQ(Editor.EditorPages.size(), 1u);
  EXPECT_NE(Editor.EditorPages[0].first.find("_timetree.nexus"), std::string::npos) << Editor.EditorPages[0].first;
  ASSERT_FALSE(Editor.EditorPages[0].second.empty());
  EXPECT_EQ(Editor.EditorPages[0].second[0].rfind("#NEXUS", 0), 0u);
  InstallQtHtmlToText();
  const std::string book = Files.Path("timetree.xlsx");
  std::string proposed;
  // Stands in for the save prompt. NAME is both input and output: it arrives with the proposed
  // file name, which is kept for the check below, and leaves with the path to write. The function
  // is installed for the whole program and refers to locals of this test, so the previous one must
  // be put back before they go.
  TPromptUserForOutputFunc previous = SetPromptUserForOutput([&](std::string& name, bool hideSites, int type) {
    proposed = name;
    EXPECT_TRUE(hideSites);
    EXPECT_EQ(type, 8);
    name = book;
    return 9;
  });
  w->ActionExportCurrentTreeClockExecute();
  SetPromptUserForOutput(previous);
  for (const auto& m : Dialogs.Shown) ADD_FAILURE() << m.Text;
  EXPECT_NE(proposed.find("-timetree"), std::string::npos) << proposed;
  EXPECT_TRUE(fs::is_regular_file(book));
  // Keeps the workbook and the Nexus text beside the kept sessions when the variable names a
  // folder.
  if (const char* keep = std::getenv("ORVA_KEEP_SESSIONS")) {
    fs::copy_file(book, std::string(keep) + "/timetree.xlsx", fs::copy_options::overwrite_existing);
    std::ofstream nexus(std::string(keep) + "/timetree.nexus");
    for (const std::string& line : Editor.EditorPages[0].second) nexus << line << "\n";
  }
}

}  // namespace
}  // namespace orva

namespace orva {
namespace {

// In the session self-test the reader's errors are raised to the test instead of shown.
TEST_F(TreeSessionFormTest, TheSessionSelfTestRaisesWhatTheWindowWouldShow) {
  TTreeViewForm w;
  ASSERT_TRUE(w.ImportNewickFile(Files.Write("five.nwk", "((a:1,b:1):1,(c:1,(d:1,e:1):1):1);")));
  ASSERT_TRUE(w.SaveTreeSession(Files.Path("whole.qtsx")));
  const std::string whole = Bytes(Files.Path("whole.qtsx"));
  const std::string cut = Files.Write("cut.qtsx", whole.substr(0, whole.size() / 2));
  // The flag is global, so it is set for just the two calls that must throw and then cleared.
  // EXPECT_THROW is used and not ASSERT_THROW because the test must go on to the clearing line
  // even when one of the calls does not throw; a flag left set would change how later tests end.
  IsSessionTest = true;
  EXPECT_THROW(w.RetrieveTreeSession(cut), std::exception);
  EXPECT_THROW(w.SaveTreeSession(Files.Path("no/such/folder/x.qtsx")), std::exception);
  IsSessionTest = false;
  EXPECT_TRUE(Dialogs.Shown.empty());
  // With the flag cleared the same window still opens the whole file, so the two exceptions have
  // not left it unusable.
  EXPECT_TRUE(w.RetrieveTreeSession(Files.Path("whole.qtsx")));
}

}  // namespace
}  // namespace orva

namespace orva {
namespace {

// A session opened over an earlier result keeps nothing of it; a remembered tree number the box
// cannot show becomes the first tree.
TEST_F(TreeSessionFormTest, ASessionOpenedOverAResultReplacesItWhole) {
  TTreeViewForm* w = Run({ppInfer, ppMP}, {{"MP Search Method", "Max-mini Branch-&-bound"}});
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->AnalysisInfo(), nullptr);
  TTreeViewForm plain;
  std::string trees;
  for (int i = 0; i < 3; ++i) trees += RandomNewick(6, 70u + static_cast<unsigned>(i)) + "\n";
  ASSERT_TRUE(plain.ImportNewickFile(Files.Write("three.nwk", trees)));
  ASSERT_TRUE(plain.SaveTreeSession(Files.Path("plain.qtsx")));
  std::string bytes = Bytes(Files.Path("plain.qtsx"));
  for (const auto& f : FieldsOf(bytes))
    if (f.Number == 13) {
      // Field 13 holds the remembered tree number. The file has three trees, so 999 points at
      // none, and the window must fall back to tree 1. Overwriting four bytes keeps the length, so
      // the offsets found before remain right.
      const std::int32_t far = 999;
      std::memcpy(bytes.data() + f.Offset, &far, 4);
    }
  ASSERT_TRUE(w->RetrieveTreeSession(Files.Write("far.qtsx", bytes)));
  // The window came from a parsimony analysis and therefore had an analysis record. The session
  // has none, so these pointers must be null and the caption panel hidden, not left over from the
  // earlier result.
  EXPECT_EQ(w->AnalysisInfo(), nullptr);
  EXPECT_EQ(w->ParsimInfo(), nullptr);
  EXPECT_EQ(w->MLAnalyzer(), nullptr);
  EXPECT_EQ(w->OriTree()->NoOfOTUs(), 6);
  EXPECT_EQ(w->OriTreeIndex(), 1);
  EXPECT_FALSE(w->CaptionPanel()->isVisibleTo(w));
}

}  // namespace
}  // namespace orva

namespace orva {
namespace {

TEST_F(TreeSessionFormTest, CalibrationsGoOutAsTheLinesOfACalibrationFile) {
  TTreeViewForm* shown = Run({ppInfer, ppNJ}, {});
  ASSERT_NE(shown, nullptr);
  TTreeViewForm& w = *shown;
  // Nothing has been added yet, so the first export must end in an error message. The messages are
  // cleared afterwards, because the loop further down counts whatever is shown as a failure.
  w.ActionExportCurrentTreeCalibrationsExecute();
  ASSERT_EQ(Dialogs.Shown.size(), 1u);
  EXPECT_EQ(Dialogs.Shown[0].Text.rfind("Oh no! An error occurred when saving calibration data to a file: ", 0), 0u);
  Dialogs.Shown.clear();
  ASSERT_NE(w.Calibrations(), nullptr);
  auto cal = std::make_unique<TCalibrationTime>();
  // The two taxa must carry names from the woodmouse data, since the calibration is placed at
  // their common ancestor.
  cal->TaxonA = "No305";
  cal->TaxonB = "No304";
  cal->MinTime = 10;
  cal->MaxTime = 20;
  cal->NodeName = "ab";
  // Add takes the object over, so cal is empty from here on and must not be used again.
  w.Calibrations()->Add(std::move(cal));
  w.ActionExportCurrentTreeCalibrationsExecute();
  for (const auto& m : Dialogs.Shown) ADD_FAILURE() << m.Text;
  ASSERT_EQ(Editor.EditorPages.size(), 1u);
  EXPECT_EQ(Editor.EditorPages[0].first, "Calibrations Export");
  ASSERT_EQ(Editor.EditorPages[0].second.size(), 1u);
  EXPECT_EQ(Editor.EditorPages[0].second[0].rfind("!MRCA=", 0), 0u) << Editor.EditorPages[0].second[0];
  EXPECT_NE(Editor.EditorPages[0].second[0].find("No305"), std::string::npos) << Editor.EditorPages[0].second[0];
}

}  // namespace
}  // namespace orva
