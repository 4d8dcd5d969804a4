// Tree sessions of the tree box: records written by hand from the layout, round trips that must
// redraw pixel for pixel, damaged records; tree texts in and out; the Newick loading thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTimer>

#include <chrono>
#include <cstring>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "core/EOrvaError.h"
#include "core/IMainThread.h"
#include "core/MBinaryStream.h"
#include "tree/MLoadTreeThread.h"
#include "tree/MPartitionList.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"
#include "ui/core/MQtMainThread.h"
#include "ui/treedraw/TTreeBox.h"

namespace orva {
namespace {

namespace fs = std::filesystem;

// The record as an in-memory string. The round-trip, layout and damage tests all start from these
// bytes, so they need no file on disk.
std::string Bytes(TTreeBox& box) {
  std::ostringstream out;
  TBinaryWriter w(out);
  box.WriteToFile(w);
  return out.str();
}

// Reads Record into Box; the message of a failure, empty on success.
std::string Load(TTreeBox& box, const std::string& record, int sessionVersion = 1001) {
  // The session version is passed beside the record because the record does not carry it; a
  // hand-written record must be read with the version it was built for. Only EOrvaError becomes a
  // message. Another exception type escapes and fails the calling test, and a false return is
  // reported by the expectation even though the result is then the empty string.
  std::istringstream in(record);
  TBinaryReader r(in);
  try {
    EXPECT_TRUE(box.ReadFromFile(r, sessionVersion));
    return {};
  } catch (const EOrvaError& e) {
    return e.what();
  }
}

// The state a failed load must leave behind: no taxa, no loaded tree and no list. The three are
// checked together so that a partly filled box does not pass.
bool Empty(const TTreeBox& box) { return box.NoOfOTUs() == 0 && !box.TreeLoaded() && !box.TreeList(); }

// Uses EXPECT because ASSERT needs a void function. After a parse failure the list is still
// returned, with the offending text in the report.
std::unique_ptr<TTreeList> ReadList(const std::string& newick) {
  auto list = std::make_unique<TTreeList>();
  EXPECT_TRUE(list->ImportFromNewick(newick, nullptr)) << newick;
  return list;
}

// A little-endian record built field by field, as the layout tables give it.
struct TRecordText {
  std::string s;
  int StyleBytes = 4;
  // Lowest byte first, whatever the host's byte order. The cast to unsigned makes the shifts work
  // on the two's complement pattern, so -11 comes out as F5 FF FF FF.
  TRecordText& I(std::int32_t v) {
    for (int k = 0; k < 4; ++k) s += static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * k)) & 0xFF);
    return *this;
  }
  // Copies the bit pattern through memcpy, which avoids reading a double through an integer
  // pointer, then emits it lowest byte first like I.
  TRecordText& D(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, 8);
    for (int k = 0; k < 8; ++k) s += static_cast<char>((b >> (8 * k)) & 0xFF);
    return *this;
  }
  TRecordText& B(int v) {
    s += static_cast<char>(v);
    return *this;
  }
  // A four-byte length, then the characters without a terminator: "Clade" takes 4 + 5 = 9 bytes
  // and an empty string takes 4.
  TRecordText& S(const std::string& t) {
    I(static_cast<std::int32_t>(t.size()));
    s += t;
    return *this;
  }
  // Pen and Font both write their style through here, so StyleBytes has to be set before the first
  // of them. With four-byte styles a "Tahoma" font takes 4 + 6 + 4 + 4 + 4 = 22 bytes, with
  // one-byte styles 19.
  TRecordText& Style(int v) { return StyleBytes == 4 ? I(v) : B(v); }
  TRecordText& Pen(int colour, int width, int style) { return I(colour).I(width).Style(style); }
  TRecordText& Font(const std::string& name, int colour, int size, int style) { return S(name).I(colour).I(size).Style(style); }
};

// What the hand-written records vary.
struct TGolden {
  // The defaults describe a valid record, and each test case changes only the fields it is about.
  // Cases use designated initialisers, which must follow the declaration order, so a moved field
  // can break them.
  int SessionVersion = 1001;
  int RecordVersion = 16;
  bool OldAttrib = false;  // the entry's record without the -11 mark
  int AttribTree = 1;
  int AttribNode = 7;
  int TreeIndex = 1;
  int Child = 0;           // first child of the first internal node
  int SecondRootless = 0;  // node made a second node without ancestor
  int FontNameLength = 5;
  int CoverageCount = 3;
  bool ShowRoot = false;
};

// One rooted tree ((A,B),(C,D)) with lengths and supports, one subtree attribute entry.
std::string Golden(const TGolden& g) {
  TRecordText r;
  // The style width changes at session version 703: 702 writes one byte, 703 writes four. A reader
  // that picks the wrong width loses its place at the first pen.
  r.StyleBytes = g.SessionVersion < 703 ? 1 : 4;
  const int sv = g.SessionVersion;
  r.I(1).I(4);
  // tree list
  r.I(0).I(0).S("Title=golden").I(0).I(0).I(0).I(0).S("").S("").S("").S("Bootstrap");
  r.I(1 | 4 | 8).D(100).I(1).I(4).S("A").S("B").S("C").S("D");
  r.D(1).D(0).D(0);
  // Child pairs of the internal nodes 5, 6 and 7, counted from 0: (0,1), (2,3) and (4,5) mean
  // nodes 1,2 then 3,4 then 5,6. With SecondRootless set the last number becomes 1, so node 2 is
  // named twice and node 6 has no ancestor.
  r.I(g.Child).I(1).I(2).I(3).I(4).I(g.SecondRootless ? 1 : 5);
  // One value for each of nodes 1 to 6; the root, node 7, has none. The fifth length and support
  // therefore belong to node 5 (0.05 and 90) and the sixth to node 6 (0.06 and 80).
  for (double b : {0.1, 0.2, 0.3, 0.4, 0.05, 0.06}) r.D(b);
  for (double s : {0.0, 0.0, 0.0, 0.0, 90.0, 80.0}) r.D(s);
  // One coverage value per internal node, so N-1 = 3 for four taxa. The first differs from the
  // rest so that the test can see it arrive at node 5. Version 605 falls outside this block and
  // 700 inside it.
  if (sv > 605) {
    r.I(g.CoverageCount);
    for (int k = 0; k < g.CoverageCount; ++k) r.D(k == 0 ? 0.5 : 0.25);
    r.I(0);
  }
  if (sv >= 701) r.I(0);
  if (sv > 603) r.I(0);
  r.I(0);  // no consensus
  r.I(g.TreeIndex).B(0).B(1).B(0).B(1);
  r.I(0).I(0).I(0).I(3).I(50).I(50).D(0);
  for (int v : {400, 300, 24, 2, 300, 0, 20, 0}) r.I(v);
  r.B(1).I(12).I(4).D(0).D(0).D(0).D(0).B(2);
  for (double v : {0.1, 0.1, 0.0, 0.0, 0.0, 0.0}) r.D(v);
  r.S("0.1").S("").S("").S("");
  r.B(0).B(0);
  for (int v : {0, 0, 0, 1, 0, 1, 0, 1, 1, 1, 1, 0}) r.B(v);
  r.I(50).I(2);
  for (int k = 0; k < 5; ++k) r.I(0);
  r.I(g.RecordVersion);
  // The count is one higher than the number of entries that follow: slot 0 of AttribList is
  // counted but not written. One entry thus gives 2, and the entry is found at index 1 after
  // loading.
  if (g.RecordVersion > 0) r.I(2);
  r.B(g.ShowRoot ? 1 : 0).B(0);
  // The two pens differ in every field, so a swapped order shows: BranchPen must come back as the
  // second, with colour 0x222222 and style 1, psDash.
  r.Pen(0x111111, 3, 2).Pen(0x222222, 2, 1);
  r.Font("Arial", 0x80000008, 11, 1);
  r.I(0xFFFFFF).Style(0);
  // the subtree entry
  r.I(g.AttribTree);
  // Two forms of the same entry. The older one starts straight with the node number, here 7; the
  // newer one puts -11 first, which cannot be a node number, and then the node.
  if (g.OldAttrib)
    r.I(g.AttribNode);
  else
    r.I(-11).I(g.AttribNode);
  r.S("").S("Clade");
  r.I(0).I(0).I(0).I(0);
  r.B(1).B(1).B(1).B(1).B(0).B(0);
  r.Pen(0x0000FF, 2, 0).Pen(0, 1, 0);
  // The length of this name is variable so that a case can make it 4096 bytes. The bytes really
  // are present, so such a record is refused for the length of the name and not because the data
  // runs out.
  r.S(std::string(static_cast<std::size_t>(g.FontNameLength), 'x')).I(0).I(11).Style(0);
  r.Font("Arial", 0, 11, 0);
  r.I(0).Style(0);
  r.B(2).I(0x00A000).I(0);
  r.B(1).B(1).B(0).B(0);
  const int v = g.RecordVersion;
  // From here on, each block exists only from the record version in its condition, so an older
  // record is shorter and the fields after a left-out block move up. Version 2 skips all of them
  // except the single byte for version 2.
  if (v >= 6) {
    r.I(-1).I(-1).I(-1).I(-1);
    r.I(0);
  }
  if (v >= 8) r.B(1).B(1);
  r.Pen(0, 1, 0);
  r.Font("Tahoma", 0, 8, 0).Font("Tahoma", 0, 8, 2).Font("Tahoma", 0, 10, 1);
  if (v >= 2) r.B(0);
  if (v >= 13) {
    // The 1 and 6 are the count and the single number of the calibrated nodes. The next byte says
    // that a time factor follows, and 2.5 is that factor; with the byte at 0 the eight bytes of
    // the factor would be absent.
    r.B(0).D(0).I(1).I(6).B(1).D(2.5);
    r.B(0).B(0).B(0).I(80).I(16).I(2);
    r.Font("Tahoma", 0, 8, 0).Font("Tahoma", 0, 8, 0).B(1);
  }
  if (v >= 15) r.B(0).B(0).B(0).B(0).B(0);
  return r.s;
}

TEST(TTreeBoxSession, HandWrittenRecords) {
  struct TCase {
    const char* Name;
    TGolden G;
  };
  const TCase cases[] = {
      {"now", {}},
      {"session 702: one-byte styles", {.SessionVersion = 702}},
      {"session 703: four-byte styles", {.SessionVersion = 703}},
      {"tree record of 605: no coverage, events, outgroup flags", {.SessionVersion = 605}},
      {"tree record of 700: coverage and events", {.SessionVersion = 700}},
      {"old attribute record starting with 7", {.OldAttrib = true}},
      {"record version 2: ShowRoot skipped", {.RecordVersion = 2, .ShowRoot = false}},
      {"record version 16 reads ShowRoot", {.ShowRoot = false}},
  };
  // The expectations hold for each case unless a version guards them. Fields near the end, such as
  // the calibrated nodes, also prove that the earlier ones were read with the right widths, since
  // one byte too many or too few would shift them.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTreeBox box;
    ASSERT_EQ(Load(box, Golden(c.G), c.G.SessionVersion), "");
    EXPECT_EQ(box.NoOfTrees(), 1);
    EXPECT_EQ(box.NoOfOTUs(), 4);
    EXPECT_EQ(box.TreeIndex(), 1);
    EXPECT_FALSE(box.isConsensus());
    EXPECT_EQ(box.SourceName(), "QTS");
    EXPECT_TRUE(box.IsRooted());
    EXPECT_EQ(box.Node(1)->Name, "A");
    // Stored child number 2 becomes node 3: the record counts from 0 and the box from 1.
    EXPECT_EQ(box.Node(6)->Des1->Index, 3);
    EXPECT_NEAR(box.Node(6)->BranchLength, 0.06, 1e-15);
    EXPECT_EQ(box.Node(5)->StatsPercent, 90);
    EXPECT_EQ(box.BranchPen.Style, psDash);
    EXPECT_EQ(box.BranchPen.Color, 0x222222u);
    EXPECT_EQ(box.OTU_Font().Style, fsBold);
    EXPECT_EQ(box.ScaleFont.Style, fsItalic);
    EXPECT_EQ(box.TreeAttribCount(1), 1);
    ASSERT_EQ(box.AttribList.size(), 2u);
    EXPECT_EQ(box.AttribList[1]->NodeIndex, 7);
    EXPECT_EQ(box.AttribList[1]->Caption, "Clade");
    // The record holds False in every case. At version 2 the byte is read past and ShowRoot stays
    // True; at version 16 the stored False is taken.
    EXPECT_EQ(box.ShowRoot, c.G.RecordVersion <= 2);
    const double coverage = box.Node(5)->DataCoverage;
    if (c.G.SessionVersion > 605)
      EXPECT_DOUBLE_EQ(coverage, 0.5);
    else
      EXPECT_DOUBLE_EQ(coverage, 0);
    if (c.G.RecordVersion >= 13) {
      EXPECT_EQ(box.CalibratedNodes(), std::vector<int>{6});
      EXPECT_DOUBLE_EQ(box.TimeFactor(), 2.5);
    }
  }
}

// The faults the reader must refuse with "corrupt session file", each leaving the box empty.
TEST(TTreeBoxSession, OutOfBoundsValuesAreRefused) {
  struct TCase {
    const char* Name;
    TGolden G;
  };
  const TCase cases[] = {
      {"font name of 4096 bytes", {.FontNameLength = 4096}},
      {"child number past 2N-2", {.Child = 7}},
      {"negative child number", {.Child = -1}},
      {"attribute tree index past NoOfTrees", {.AttribTree = 2}},
      {"attribute node index past the nodes", {.AttribNode = 8}},
      {"TreeIndex past NoOfTrees", {.TreeIndex = 2}},
      {"TreeIndex 0 without consensus", {.TreeIndex = 0}},
      {"two nodes without ancestor", {.SecondRootless = 1}},
      {"coverage count beyond N-1", {.CoverageCount = 4}},
  };
  // Each case breaks one field of an otherwise valid record, and the exact message is compared, so
  // an unrelated failure with another text does not count as a refusal.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string record = Golden(c.G);
    TTreeBox box;
    EXPECT_EQ(Load(box, record), "corrupt session file");
    EXPECT_TRUE(Empty(box));
  }
  // a count beyond the bytes left: the attribute count
  {
    std::string record = Golden({});
    // Record version 16 followed by the count 2. The length 8 is needed because the literal
    // contains zero bytes. The margins further on hold the same pair 16, 2, so this relies on find
    // returning the first match.
    const std::string marker = std::string("\x10\x00\x00\x00\x02\x00\x00\x00", 8);
    const auto at = record.find(marker);
    ASSERT_NE(at, std::string::npos);
    // Offset 6 is the third byte of the count, worth 0x10000 per unit, so 0x40 there adds
    // 0x400000.
    record[at + 6] = 0x40;  // 2 becomes 0x400002
    TTreeBox box;
    EXPECT_EQ(Load(box, record), "corrupt session file");
    EXPECT_TRUE(Empty(box));
  }
}

std::unique_ptr<TTreeBox> ListBox(const std::string& newick, bool autoRoot = true) {
  auto box = std::make_unique<TTreeBox>();
  EXPECT_TRUE(box->SetTreeList(ReadList(newick), autoRoot));
  return box;
}

// Twelve taxa A to L in order, giving leaves 1 to 12 and internal nodes 13 to 23. The supports run
// from 30 to 99, with values on both sides of the cut-offs used below.
const char* const kTwelve =
    "(((A:0.1,B:0.2)95:0.05,(C:0.3,D:0.1)70:0.2)88:0.1,((E:0.2,F:0.25)60:0.1,(G:0.15,H:0.3)99:0.05)40:0.12,"
    "((I:0.2,J:0.1)77:0.1,(K:0.3,L:0.2)51:0.08)30:0.1);";

// Three trees over 12 taxa, for the consensus and the per-tree attributes.
std::string ThreeTrees() {
  // The second tree exchanges B and C; the third exchanges F with G and J with K. Pairs such as
  // (A,B) therefore occur in two of three trees, about 67%, while (A,B,C,D) occurs in all three,
  // so the consensus has both full and partial agreement.
  return std::string(kTwelve) + "\n" +
         "(((A:0.1,C:0.2)45:0.05,(B:0.3,D:0.1)70:0.2)88:0.1,((E:0.2,F:0.25)60:0.1,(G:0.15,H:0.3)99:0.05)40:0.12,"
         "((I:0.2,J:0.1)77:0.1,(K:0.3,L:0.2)51:0.08)30:0.1);\n" +
         "(((A:0.1,B:0.2)95:0.05,(C:0.3,D:0.1)70:0.2)88:0.1,((E:0.2,G:0.25)60:0.1,(F:0.15,H:0.3)99:0.05)40:0.12,"
         "((I:0.2,K:0.1)77:0.1,(J:0.3,L:0.2)51:0.08)30:0.1);";
}

// A fixed size makes two boxes comparable pixel for pixel. The resize comes first so that the
// refresh lays the tree out for that size.
QImage Grab(TTreeBox& box) {
  box.resize(700, 420);
  box.RefreshTree();
  return box.grab().toImage();
}

void SaveShot(const QImage& image, const std::string& name) {
  const std::string folder = std::string(ORVA_BINARY_DIR) + "/screenshots";
  fs::create_directories(folder);
  image.save(QString::fromStdString(folder + "/" + name));
}

// Saved, read back: the same nodes, settings and entries, and the same picture.
void ExpectSameAfterRoundTrip(TTreeBox& box, const std::string& shot,
                              const std::function<void(TTreeBox&)>& bind = {}) {
  // The record is taken before Grab resizes the box, so it holds the settings as the test left
  // them.
  const std::string record = Bytes(box);
  const QImage before = Grab(box);
  TTreeBox copy;
  // Callbacks cannot be stored in a record, so a box that draws through one needs it installed
  // again. That happens before loading, so it is in place whenever the copy first draws.
  if (bind) bind(copy);
  ASSERT_EQ(Load(copy, record), "");
  // Compared inside EXPECT_TRUE so that a mismatch prints the name of the shot and not two
  // complete node dumps.
  EXPECT_TRUE(copy.DumpNodes() == box.DumpNodes()) << shot << ": the nodes differ";
  // The source becomes the session; the widths follow the reopening rule, not the window.
  auto settings = [](const TTreeBox& b) {
    std::vector<std::string> lines;
    for (const std::string& line : b.GetDebugStrings())
      if (line.rfind("SourceName=", 0) != 0 && line.rfind("BLenWidth=", 0) != 0 && line.rfind("TopologyWidth=", 0) != 0)
        lines.push_back(line);
    return lines;
  };
  const auto was = settings(box), now = settings(copy);
  // The sizes must agree before the loop, which indexes both vectors by the length of the first. A
  // failing ASSERT here leaves only this helper; the calling test goes on.
  ASSERT_EQ(was.size(), now.size());
  for (std::size_t k = 0; k < was.size(); ++k) EXPECT_EQ(now[k], was[k]) << shot;
  const QImage after = Grab(copy);
  EXPECT_EQ(after.size(), before.size());
  EXPECT_TRUE(after == before) << shot << ": the reopened box draws differently";
  // The first picture is kept only when the two differ, for comparison by eye; the reopened one is
  // saved in either case.
  if (after != before) SaveShot(before, "before_" + shot);
  SaveShot(after, shot);
}

TEST(TTreeBoxSession, RoundTripListTreeWithAttributesGroupsAndImage) {
  auto box = ListBox(kTwelve);
  TNodeAttrib a;
  // Attributes are read, changed and written back, so the fields left alone keep the box's current
  // values. Node 13 is the first internal node, the parent of A and B.
  box->GetSubtreeAttrib(a, 13);
  a.Caption = "Clade AB";
  a.SetLineColor(0x0000C0);
  a.SetLineWidth(3);
  box->SetSubtreeAttrib(a, 13);
  QImage image(24, 16, QImage::Format_RGB32);
  image.fill(QColor(30, 140, 200));
  const std::string png = (fs::temp_directory_path() / "g5_attrib.png").string();
  ASSERT_TRUE(image.save(QString::fromStdString(png)));
  TNodeAttrib b;
  // The parent of leaf C is looked up through the tree, so the test does not depend on the number
  // given to that node.
  const int cd = box->Node(3)->Anc->Index;
  box->GetSubtreeAttrib(b, cd);
  b.Caption = "Clade CD";
  ASSERT_TRUE(b.LoadImageFromFile(png));
  box->SetSubtreeAttrib(b, cd);
  // Two groups of two and three taxa; the other seven stay ungrouped. Only Group1 gets its own
  // colour and marker, so both a changed and an unchanged group pass through the record.
  box->SetGroupInfo({"E=Group1", "F=Group1", "I=Group2", "J=Group2", "K=Group2"});
  TNodeAttrib g;
  box->GetGroupAttrib(g, "Group1");
  g.SetLineColor(0x00A000);
  g.Marker.Shape = 2;
  g.Marker.Color = 0x00A000;
  box->SetGroupAttrib(g, "Group1");
  box->SetShowOTUMarker(true);
  ExpectSameAfterRoundTrip(*box, "reopened_list_tree_attributes_groups_image.png");
}

TEST(TTreeBoxSession, RoundTripCondensedConsensus) {
  auto box = ListBox(ThreeTrees());
  ASSERT_TRUE(box->isConsensus());
  // Index 0 selects the consensus, and only a list that has one may use it; the refusal test shows
  // the same index rejected for a single tree.
  box->SetTreeIndex(0);
  box->SetConsensusValue(60);
  box->SetIsCondensed(true);
  ExpectSameAfterRoundTrip(*box, "reopened_consensus_condensed.png");
}

TEST(TTreeBoxSession, RoundTripTimetreeWithCalibrationsAndErrorBars) {
  // All leaves lie at the same depth, 4 from the root: A is 1 + 2 + 1, C is 2 + 1 + 1, E is 1.5 +
  // 1.5 + 1 and G is 3 + 1. Automatic rooting is off to keep the root as written.
  auto box = ListBox("(((A:1,B:1):2,(C:2,D:2):1):1,((E:1.5,F:1.5):1.5,G:3):1);", false);
  auto bind = [](TTreeBox& b) {
    // The callback holds a reference to its own box and reads heights from it, so it must not be
    // handed to another box or outlive this one. A height of 3 gives a bar from 2.4 to 3.6.
    b.FHeightErrBarFunc = [&b](int index, double& low, double& high) {
      const double h = b.Node(index)->Height;
      low = 0.8 * h;
      high = 1.2 * h;
    };
  };
  bind(*box);
  box->SetIsTimeTree(true);
  box->SetisTimes(true);
  box->ShowHeightErrBar = true;
  box->ShowDivergenceTimes = true;
  const int abcd = box->CommonAncestorOfNames("A", "D");
  box->SetCalibratedNodes({abcd, box->CommonAncestorOfNames("E", "G")});
  box->SetTimeFactor(10);
  ExpectSameAfterRoundTrip(*box, "reopened_timetree_calibrations_errbars.png", bind);
}

TEST(TTreeBoxSession, WrittenFieldsAndGrouping) {
  // A time factor of 0 stores field 45 False and no factor: 8 bytes fewer than with one.
  auto plain = ListBox(kTwelve);
  auto timed = ListBox(kTwelve);
  timed->SetTimeFactor(3);
  ASSERT_GT(timed->TimeFactor(), 0);
  // From the end: the five event flags, the error-bar flag, two fonts of "Tahoma" (22 bytes
  // each), decimals, margins, the times position and two flags: 65 bytes after field 46.
  const std::string p = Bytes(*plain), t = Bytes(*timed);
  EXPECT_EQ(p[p.size() - 66], 0);
  // The timed record has the 8 factor bytes in front of the common 65, so the factor starts 73
  // bytes from the end and its flag sits one before, at 74. Without a factor the flag is at 65 + 1
  // = 66.
  EXPECT_EQ(t[t.size() - 74], 1);
  double factor = 0;
  std::memcpy(&factor, t.data() + t.size() - 73, 8);
  // Compared with the getter and not with 3, so the test checks what is stored without assuming
  // how SetTimeFactor treats its argument.
  EXPECT_DOUBLE_EQ(factor, timed->TimeFactor());
  // Three entries on tree 2 and one on tree 1: count 5, tree 1's entries first.
  auto box = ListBox(ThreeTrees());
  // Tree 2 gets its entries before tree 1, so the expected order, tree 1 first, can only come from
  // grouping by tree and not from the order of creation.
  box->SetTreeIndex(2);
  TNodeAttrib a;
  for (int node : {1, 2, 3}) {
    box->GetSubtreeAttrib(a, node);
    a.Caption = "t2";
    box->SetSubtreeAttrib(a, node);
  }
  box->SetTreeIndex(1);
  box->GetSubtreeAttrib(a, 4);
  a.Caption = "t1";
  box->SetSubtreeAttrib(a, 4);
  TTreeBox copy;
  ASSERT_EQ(Load(copy, Bytes(*box)), "");
  std::vector<std::string> entries;
  // Keeps the nine characters "Attrib[n]" and the two-letter caption, which is enough to see the
  // order. This works while tree numbers have one digit.
  for (const std::string& line : copy.GetDebugStrings())
    if (line.rfind("Attrib[", 0) == 0) entries.push_back(line.substr(0, 9) + line.substr(line.find("Caption: ") + 9, 2));
  EXPECT_EQ(entries, (std::vector<std::string>{"Attrib[1]t1", "Attrib[2]t2", "Attrib[2]t2", "Attrib[2]t2"}));
  // and they come back with their tree
  copy.SetTreeIndex(2);
  EXPECT_EQ(copy.TreeAttribCount(2), 3);
}

// Every truncation and 1,000 seeded byte changes: an error and an empty box, or a consistent box.
TEST(TTreeBoxSession, DamagedRecordsNeverCrash) {
  auto attributed = ListBox(ThreeTrees());
  TNodeAttrib a;
  attributed->GetSubtreeAttrib(a, 14);
  a.Caption = "x";
  attributed->SetSubtreeAttrib(a, 14);
  attributed->SetGroupInfo({"A=g", "B=g"});
  auto consensus = ListBox(ThreeTrees());
  consensus->SetTreeIndex(0);
  const std::vector<std::string> records = {Golden({}), Golden({.SessionVersion = 702}), Bytes(*attributed),
                                            Bytes(*consensus)};
  // Walks from the root through both children with an explicit stack and counts the visits. A node
  // left out or reached twice changes the count against GetNoOfNodes.
  auto consistent = [](TTreeBox& box) {
    ASSERT_TRUE(box.TreeLoaded());
    ASSERT_NE(box.Root(), nullptr);
    int reached = 0;
    std::vector<const TNode*> work{box.Root()};
    while (!work.empty()) {
      const TNode* v = work.back();
      work.pop_back();
      ++reached;
      if (!v->IsOTU) {
        work.push_back(v->Des1);
        work.push_back(v->Des2);
      }
    }
    EXPECT_EQ(reached, box.GetNoOfNodes());
  };
  for (const std::string& record : records) {
    // The lengths run from 0 to one byte short of the whole, so even a missing last byte must be
    // noticed and no prefix may pass as a complete record.
    for (std::size_t len = 0; len < record.size(); ++len) {
      TTreeBox box;
      const std::string m = Load(box, record.substr(0, len));
      ASSERT_NE(m, "") << "a record cut at " << len << " of " << record.size() << " bytes was taken";
      ASSERT_TRUE(Empty(box));
    }
  }
  // The generator's sequence is fixed by the C++ standard, so this seed gives the same damage on
  // each run and a failure can be repeated. Adding a draw anywhere in the loop changes all later
  // records.
  std::mt19937 rng(20261216);
  for (int k = 0; k < 1000; ++k) {
    std::string record = records[static_cast<std::size_t>(k) % records.size()];
    const int changes = 1 + static_cast<int>(rng() % 4);
    // The new value is drawn before the position, since the right side of an assignment is
    // evaluated first. A byte may be replaced by itself or hit a harmless field such as a colour,
    // which is why a successful load is also accepted.
    for (int c = 0; c < changes; ++c) record[rng() % record.size()] = static_cast<char>(rng() & 0xFF);
    TTreeBox box;
    if (Load(box, record).empty())
      consistent(box);
    else
      EXPECT_TRUE(Empty(box));
  }
}

// ---- tree texts ----

std::string ReadFile(const std::string& name) {
  // Binary mode keeps the \r\n line ends that the tests compare. A file that cannot be opened
  // gives an empty string.
  std::ifstream in(name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A folder with a random suffix, so that tests running side by side do not share files, removed
// with its contents at the end of the scope. Declared first in a test, it outlives the objects
// that use its files.
struct TTempFolder {
  fs::path Path;
  TTempFolder() {
    Path = fs::temp_directory_path() / ("orva_g5_" + std::to_string(std::random_device{}()));
    fs::create_directories(Path);
  }
  ~TTempFolder() { fs::remove_all(Path); }
  std::string File(const std::string& name) const { return (Path / name).string(); }
};

TEST(TTreeBoxTexts, OwnTreeText) {
  TTempFolder dir;
  // rooted ((1,2),3)
  {
    auto box = ListBox("((A,B),C);", false);
    box->SetIsRooted(true);
    box->ExportCurrentTreeToFile(dir.File("r.txt"));
    const std::string text = ReadFile(dir.File("r.txt"));
    EXPECT_EQ(text, "#orva\r\n!Title: ;\r\n!Format: datatype=tree ntaxa=3;\r\n\r\n[1] #A\r\n[2] #B\r\n[3] #C\r\n\r\n"
                    "#ORVATree=((1,2),3);\r\n");
  }
  // unrooted with root children (1,2) and (3,4); blanks in names become underscores
  {
    auto box = ListBox("(('A a',B),(C,D));", false);
    // An unrooted tree has no two-way split at the top, so the bracket of the first root child is
    // dropped: ((1,2),(3,4)) is written as (1,2,(3,4)).
    box->SetIsRooted(false);
    box->ExportCurrentTreeToFile(dir.File("u.txt"));
    const std::string text = ReadFile(dir.File("u.txt"));
    EXPECT_NE(text.find("[1] #A_a\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("#ORVATree=(1,2,(3,4));\r\n"), std::string::npos) << text;
  }
  // a consensus shown beside 10 trees: the label once; all trees: labels 1..10
  {
    std::string ten;
    // Five trees of each shape: (D,E) is in all ten, (A,B) and (A,C) in five each.
    for (int k = 0; k < 10; ++k) ten += k % 2 ? "((A,B),(C,(D,E)));\n" : "((A,C),(B,(D,E)));\n";
    auto box = ListBox(ten, false);
    ASSERT_TRUE(box->isConsensus());
    box->SetTreeIndex(0);
    box->ExportCurrentTreeToFile(dir.File("c.txt"));
    const std::string text = ReadFile(dir.File("c.txt"));
    // Equal first and last positions mean at most one occurrence, as both are npos when there is
    // none; the next check rules that out.
    EXPECT_EQ(text.find("#ORVAConsensusTree="), text.rfind("#ORVAConsensusTree="));
    EXPECT_NE(text.find("#ORVAConsensusTree="), std::string::npos);
    EXPECT_EQ(text.find("#ORVATree"), std::string::npos);
    box->ExportAllTreesToFile(dir.File("a.txt"));
    const std::string all = ReadFile(dir.File("a.txt"));
    // The "=" belongs to the search text, otherwise label 1 would also be found inside label 10.
    for (int j = 1; j <= 10; ++j) EXPECT_NE(all.find("#ORVATree" + std::to_string(j) + "="), std::string::npos) << j;
    EXPECT_EQ(all.find("#ORVATree11="), std::string::npos);
    EXPECT_EQ(all.find("#ORVAConsensusTree="), std::string::npos);
  }
}

TEST(TTreeBoxTexts, NewickCutoffs) {
  auto list = ReadList(kTwelve);
  // Set before the copy is made and before the list moves into the box, so that both carry the
  // same scale. The copy is needed because the original belongs to the box afterwards.
  list->MaxStats = 200;
  TTreeList reference;
  reference.Assign(*list);
  TTreeBox box;
  ASSERT_TRUE(box.SetTreeList(std::move(list), false));
  TNewickExportOptions options;
  options.BootstrapValues = true;
  box.SetCondenseValue(70);
  box.SetIsCondensed(true);
  // 70 / 100 x 200 = 140: the writer's own output for that cut-off, not the uncondensed one
  EXPECT_EQ(box.GetNewickTree(options), reference.OutputNewickTreeByOptions(0, options, 140));
  // Shows that the cut-off matters for this tree. Its highest support is 99, so none reaches 140;
  // were the two outputs equal, the check before would prove nothing.
  EXPECT_NE(box.GetNewickTree(options), reference.OutputNewickTreeByOptions(0, options, 0));
  box.SetIsCondensed(false);
  EXPECT_EQ(box.GetNewickTree(options), reference.OutputNewickTreeByOptions(0, options, 0));
  // integer supports without a scale (MaxStats 0): the cut-off is the condense value itself
  {
    auto raw = ReadList(kTwelve);
    ASSERT_DOUBLE_EQ(raw->MaxStats, 0);
    TTreeList same;
    same.Assign(*raw);
    TTreeBox plain;
    ASSERT_TRUE(plain.SetTreeList(std::move(raw), false));
    plain.SetCondenseValue(70);
    plain.SetIsCondensed(true);
    // At 70 the supports 60, 40, 51 and 30 fall below the cut-off while 77, 88, 95 and 99 are
    // above it, so the output must differ from the one at 0.
    EXPECT_EQ(plain.GetNewickTree(options), same.OutputNewickTreeByOptions(0, options, 70));
    EXPECT_NE(plain.GetNewickTree(options), same.OutputNewickTreeByOptions(0, options, 0));
  }
  // a writer that fails is an error naming the file
  try {
    box.ExportCurrentTreeToNewickFile("/nonexistent-folder/x.nwk");
    ADD_FAILURE() << "no error";
  } catch (const EOrvaError& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent-folder/x.nwk"), std::string::npos);
  }
  EXPECT_THROW(box.ExportAllTreesToNewickFile("/nonexistent-folder/y.nwk"), EOrvaError);
}

TEST(TTreeBoxTexts, NewickImports) {
  TTempFolder dir;
  {
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the import opens it.
    std::ofstream(dir.File("rooted.nwk")) << "((A:1,B:1):1,(C:1,D:2):1);\n";
  }
  TTreeBox box;
  ASSERT_TRUE(box.ImportFromNewickStandard(dir.File("rooted.nwk"), true));
  // Keeping the position of the root does not mark the tree as rooted; the two are checked
  // separately.
  EXPECT_FALSE(box.TreeList()->isRooted);
  EXPECT_EQ(box.SourceName(), "File: " + dir.File("rooted.nwk"));
  // the file's root kept: its sides {A,B} and {C,D}
  const TNode* root = box.Root();
  // With four taxa only the middle branch splits two and two. A root moved to a leaf's branch
  // would give sides of 1 and 3, a minimum of 1.
  EXPECT_EQ(std::min(root->Des1->Size, root->Des2->Size), 2);
  TTreeBox other;
  // A missing file is reported by the return value and not by an exception, and the source name is
  // set all the same.
  EXPECT_FALSE(other.ImportFromNewickStandard(dir.File("missing.nwk"), false));
  EXPECT_EQ(other.SourceName(), "File: " + dir.File("missing.nwk"));
  // The names given set the taxon order, so D becomes node 1 although A comes first in the text.
  ASSERT_TRUE(other.ImportFromNewickString("((A,B),(C,D));", {"D", "C", "B", "A"}));
  EXPECT_EQ(other.SourceName(), "Tree: ((A,B),(C,D));");
  EXPECT_EQ(other.Node(1)->Name, "D");
}

class TOldTreeFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The old value is copied at once because setenv may invalidate the pointer. FHad keeps "not
    // set" apart from "set but empty", so that TearDown restores exactly what was there.
    const char* old = std::getenv("XDG_CACHE_HOME");
    FOld = old ? old : "";
    FHad = old != nullptr;
    setenv("XDG_CACHE_HOME", FDir.Path.c_str(), 1);
  }
  void TearDown() override {
    if (FHad)
      setenv("XDG_CACHE_HOME", FOld.c_str(), 1);
    else
      unsetenv("XDG_CACHE_HOME");
  }
  // Opening truncates, so each call replaces the previous tree file. The path follows
  // XDG_CACHE_HOME, which SetUp points at the temporary folder; the real cache stays untouched.
  void Write(const std::string& text) {
    const fs::path p = TTreeBox::OldTreeFileName();
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  TTempFolder FDir;
  std::string FOld;
  bool FHad = false;
};

TEST_F(TOldTreeFile, Reads) {
  TTreeBox box;
  EXPECT_FALSE(box.ImportFromORVA());  // no file
  EXPECT_EQ(TTreeBox::OldTreeFileName(), FDir.Path.string() + "/RODER/ORVA/TEMPXXYY.KRV/TEMPTREE.KRV");
  Write("UNB\r\n4\r\n1 Alpha one\r\n2 Beta\r\n3 Gamma\r\n4 Delta\r\n5 1 2 87 87\r\n6 3 4 60 60\r\n7 5 6 100 100 rest\r\n");
  // After the three-letter header and the taxon count come the numbered names, then lines of node,
  // two children and their two values. Names may hold blanks, and text after the last value is
  // ignored.
  ASSERT_TRUE(box.ImportFromORVA());
  EXPECT_EQ(box.SourceName(), "ORVA");
  EXPECT_TRUE(box.IsRooted());
  EXPECT_TRUE(box.isStats());
  EXPECT_FALSE(box.isBranchLength());
  EXPECT_DOUBLE_EQ(box.MaxStats(), 100);
  EXPECT_EQ(box.StatsName(), "%BP Value");
  EXPECT_EQ(box.Node(1)->Name, "Alpha one");
  // The values on a node's line belong to its children: "5 1 2 87 87" gives 87 to nodes 1 and 2,
  // and the line of root 7 gives 100 to node 5.
  EXPECT_EQ(box.Node(1)->StatsPercent, 87);
  EXPECT_EQ(box.Node(5)->StatsPercent, 100);
  // with lengths and standard-error values
  Write("NBE\n3\n1 a\n2 b\n3 c\n4 1 2 0.1 0.2 90 91\n5 4 3 0.3 0.4 0 0\n");
  ASSERT_TRUE(box.ImportFromORVA());
  EXPECT_EQ(box.StatsName(), "%CP Value");
  EXPECT_TRUE(box.isBranchLength());
}

TEST_F(TOldTreeFile, FaultsAreRefused) {
  const char* const faults[] = {
      "UN\n3\n1 a\n2 b\n3 c\n4 1 2\n5 4 3\n",         // header of two characters
      "UNN\n1\n1 a\n",                                // one taxon
      "UNN\n5\n1 a\n2 b\n3 c\n4 1 2\n5 4 3\n",         // more taxa than lines
      "UNN\n3\n1 a\n2 b\n3 c\n4 1 2\n5 4 5\n",         // child 5 past 2N-2 = 4
      "UNN\n3\n1 a\n2 b\n3 c\n4 1 2\n5 1 3\n",         // taxon 1 named twice
      "UNN\n3\n1 a\n2 b\n3 c\n4 1 x\n5 4 3\n",         // not a number
      "UNN\n4\n1 a\n2 b\n3 c\n4 d\n5 6 1\n6 5 2\n7 3 4\n",  // a cycle
  };
  for (const char* text : faults) {
    SCOPED_TRACE(text);
    // Starts from a loaded box, so the final check proves that a failed import clears the old tree
    // and does not merely leave an empty box empty.
    auto box = ListBox("((A,B),C);");
    Write(text);
    try {
      box->ImportFromORVA();
      ADD_FAILURE() << "taken";
    } catch (const EOrvaError& e) {
      EXPECT_NE(std::string(e.what()).find(TTreeBox::OldTreeFileName()), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("On line: "), std::string::npos) << e.what();
    }
    EXPECT_TRUE(Empty(*box));
  }
}

// ---- the loading thread ----

void RunUntil(const std::function<bool()>& done, int timeoutMs) {
  // Runs the event loop in slices of up to 5 ms until the condition holds. A timeout is not
  // reported, so the caller has to check its condition afterwards.
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(TLoadNewickTreeThread, Failures) {
  TTempFolder dir;
  {
    std::ofstream(dir.File("bad.nwk")) << "((A,B),(C;\n";
    // Opening and closing the stream is enough to create a file of zero bytes.
    std::ofstream(dir.File("empty.nwk"));
  }
  struct TCase {
    std::string File;
    std::string Message;
  };
  const TCase cases[] = {
      {dir.File("missing.nwk"), "The specified newick file does not exist: " + dir.File("missing.nwk")},
      {dir.File("bad.nwk"), "Failed to load the newick file"},
      {dir.File("empty.nwk"), "Error when loading the newick tree: The newick tree file you specified was empty."},
  };
  for (const TCase& c : cases) {
    TLoadNewickTreeThread thread;
    thread.SetTreeList(std::make_unique<TTreeList>());
    thread.FileName = c.File;
    thread.Start();
    // The results are read only after the thread has ended, so they are complete and need no lock.
    thread.WaitFor();
    EXPECT_FALSE(thread.IsSuccess) << c.File;
    ASSERT_EQ(thread.Messages.size(), 1u) << c.File;
    // Only the start is compared, which leaves room for details after the fixed text.
    EXPECT_EQ(thread.Messages[0].substr(0, c.Message.size()), c.Message);
  }
}

TEST(TLoadNewickTreeThread, LargeFileWhileTheWindowStaysResponsive) {
  TTempFolder dir;
  const int n = 100000;
  {
    // a caterpillar of 100,000 taxa written without recursion
    std::ofstream out(dir.File("big.nwk"));
    // One opening bracket per pass of the loop, which closes one each time: 99,999 of both. For n
    // = 3 the text is ((t1:0.1,t2:0.1):0.01,t3:0.1):0.01.
    std::string text(static_cast<std::size_t>(n - 1), '(');
    text += "t1:0.1";
    for (int i = 2; i <= n; ++i) text += ",t" + std::to_string(i) + ":0.1):0.01";
    out << text << ";\n";
  }
  TQtMainThread mainThread;
  auto thread = std::make_unique<TLoadNewickTreeThread>();
  thread->SetTreeList(std::make_unique<TTreeList>());
  thread->FileName = dir.File("big.nwk");
  std::unique_ptr<TTreeList> received;
  bool success = false, done = false;
  // The cast is valid because this handler is attached to a loading thread only. The list is taken
  // out here since the thread object is destroyed before the checks, and done is set last, once
  // both results are stored.
  thread->OnTerminate = [&](TORVAThread& t) {
    auto& load = static_cast<TLoadNewickTreeThread&>(t);
    success = load.IsSuccess;
    received = load.TakeTreeList();
    done = true;
  };
  QTimer timer;
  QElapsedTimer clock;
  qint64 last = 0, worst = 0;
  // Ticks arrive through the main thread's event loop, so a blocked loop shows as a long gap: a
  // stall of 400 ms makes the next difference about 400 instead of the usual 10.
  QObject::connect(&timer, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    worst = std::max(worst, now - last);
    last = now;
  });
  clock.start();
  timer.start(10);
  thread->Start();
  RunUntil([&] { return done; }, 120000);
  timer.stop();
  // The thread is joined and destroyed before the first ASSERT, which may leave the test while the
  // handler still refers to its local variables.
  thread->WaitFor();
  thread.reset();
  ASSERT_TRUE(done);
  EXPECT_TRUE(success);
  ASSERT_TRUE(received);
  EXPECT_EQ(received->NoOfTrees(), 1);
  EXPECT_EQ(received->NoOfOTUs(), n);
  // OTUName counts from 0, unlike Node, so n - 1 is the last taxon, t100000. Finding it there
  // shows the file was read to its end in order.
  EXPECT_EQ(received->OTUName(n - 1), "t" + std::to_string(n));
  // Reading on the main thread would stall it for seconds; the bound leaves room for the scheduler
  // of a machine busy with other tests (about 10-60 ms seen at loads of 18-24).
  EXPECT_LE(worst, 250) << "the main thread waited " << worst << " ms";
}

}  // namespace
}  // namespace orva
