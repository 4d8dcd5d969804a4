// Newick reading and writing of TTreeList.
#include <gtest/gtest.h>

#include <pthread.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/EOrvaError.h"
#include "core/MBinaryStream.h"
#include "core/MStringUtils.h"
#include "core/OrvaConsts.h"
#include "tests/core/FakeUserDialogs.h"
#include "tree/MTreeList.h"
#include "tree/MPatristicDist.h"

namespace orva {
namespace {

// Switches on supports, labels and both event tags, so that whatever the reader kept shows up in
// the text. Branch lengths are not set here; they appear in the expected strings through the
// default of the options. A cutOff of 0 dissolves no group of the text.
std::string WriteBack(TTreeList& list, int tree = 0, double cutOff = 0) {
  TNewickExportOptions o;
  o.BootstrapValues = true;
  o.NodeLabels = true;
  o.GeneDuplications = true;
  o.Speciations = true;
  return list.OutputNewickTreeByOptions(tree, o, cutOff);
}

// Each text is read into a fresh list, written back and compared as a string, so the expected
// forms also pin the number formats: eight decimals for lengths, four for fractional supports and
// none for whole ones.
TEST(Newick, ReadsAndWritesTheCommonForms) {
  struct TCase {
    const char* In;
    // A number after a colon on a group counts as support when the leaf lengths are missing or are
    // all 1 or all 0, as with 95 here, and the leaf lengths are then not written. With leaves at 2
    // and a group at 500, or leaves at 0.1 and groups at 0.2, it stays a length. Lengths that are
    // all zero are left out, but one missing among real lengths is written as 0.00000000. A label
    // on the root, such as 'top', is not written, while its event tag is.
    const char* Out;  // written with lengths, supports, labels and event tags
    // Follows from the branches at the root: two make the tree rooted, three or more make it
    // unrooted, however the groups further in divide.
    bool Rooted;
    // The scale of the supports: -1 when there are none, and for supports written as labels 0 for
    // whole numbers, 1 for fractions and 100 for percentages with decimals. So 95.5 is held as
    // 95.5 / 100 and comes out as 0.9550 with a scale of 100, while 0.87 is kept as it is with a
    // scale of 1.
    double MaxStats;
    const char* StatsName;
  } cases[] = {
      {"((A:0.1,B:0.2):0.3,C:0.4);", "((A:0.10000000,B:0.20000000):0.30000000,C:0.40000000);", true, -1, ""},
      {"(A,B,C);", "(A,B,C);", false, -1, ""},
      // the three support notations
      {"((A,B)95,C);", "((A,B)95,C);", true, 0, "Unknown"},
      {"((A,B)[95],C);", "((A,B)95,C);", true, 0, "Unknown"},
      {"((A,B):95,C);", "((A,B)95,C);", true, 0, "Unknown"},
      {"((A:0.1,B:0.2)0.87:0.3,(C:0.1,D:0.2)1.0:0.3);", "((A:0.10000000,B:0.20000000)0.8700:0.30000000,(C:0.10000000,D:0.20000000)1.0000:0.30000000);", true, 1, "Unknown"},
      {"((A,B)95.5,C);", "((A,B)0.9550,C);", true, 100, "Unknown"},
      // numbers after colons that are supports, and lengths that only look alike
      {"((A:1,B:1):95,C:1);", "((A,B)95.0000,C);", true, 1, ""},
      {"((A:0,B:0):95,C:0);", "((A,B)0.9500,C);", true, 100, ""},
      {"((A:0.1,B:0.1):0.2,(C:0.1,D:0.1):0.2);", "((A:0.10000000,B:0.10000000):0.20000000,(C:0.10000000,D:0.10000000):0.20000000);", true, -1, ""},
      {"((A:2,B:2):500,C:2);", "((A:2.00000000,B:2.00000000):500.00000000,C:2.00000000);", true, -1, ""},
      {"(A:0.1,B:0.2);", "(A:0.10000000,B:0.20000000);", true, -1, ""},
      {"((A:0,B:0):0,C:0);", "((A,B),C);", true, -1, ""},
      // missing lengths are zero; multifurcations stay multifurcations
      {"((A:0.1,B):0.3,C:0.4,D:0.5);", "((A:0.10000000,B:0.00000000):0.30000000,C:0.40000000,D:0.50000000);", false, -1, ""},
      {"((A,B,C,D),E,(F,G));", "((A,B,C,D),E,(F,G));", false, -1, ""},
      {"(((A,B),C,D),E);", "(((A,B),C,D),E);", true, -1, ""},
      // quoting, blanks, line breaks, tabs, comments, redundant parentheses
      {"('Homo sapiens':1,Pan_troglodytes:2,'O''Brien (1)':3);", "(Homo_sapiens:1.00000000,Pan_troglodytes:2.00000000,'O''Brien (1)':3.00000000);", false, -1, ""},
      {"( (A : 0.1 ,\n B:0.2)\r\n:0.3 ,\tC:0.4 ) ;", "((A:0.10000000,B:0.20000000):0.30000000,C:0.40000000);", true, -1, ""},
      {"[&R] ((A[x],B),C[a comment]);", "((A,B),C);", true, -1, ""},
      {"(((A),B),(C));", "((A,B),C);", true, -1, ""},
      {"('a[1]',b,c);", "('a[1]',b,c);", false, -1, ""},
      // a ';' or '(' inside quotes is part of the name, not the end of a tree
      {"('a;b',c,d);", "('a;b',c,d);", false, -1, ""},
      {"(('x;(y',b)'node;one',c,d);", "(('x;(y',b)'node;one',c,d);", false, -1, ""},
      // a support beyond the 64-bit integers is written as the number it is; a group without
      // a support is written without one, not as 0
      {"((a,b)1e20,(c,d));", "((a,b)1E20,(c,d));", true, 0, "Unknown"},
      {"((A,B)90,(C,D),(E,F)0,G);", "((A,B)90,(C,D),(E,F)0,G);", false, 0, "Unknown"},
      {"((A:0.1,B:0.2)0.9:0.3,(C:0.1,D:0.1):0.2,E:0.4);",
       "((A:0.10000000,B:0.20000000)0.9000:0.30000000,(C:0.10000000,D:0.10000000):0.20000000,E:0.40000000);", false, 1,
       "Unknown"},
      // labels and event tags come back
      {"((A,B)'node one',C)'top';", "((A,B)'node one',C);", true, -1, ""},
      {"((A,B)'it''s',C);", "((A,B)'it''s',C);", true, -1, ""},
      {"((A:0.1,B:0.2)[GeneDuplication]:0.3,(C:0.1,D:0.1)[Speciation]:0.2)[Speciation];",
       "((A:0.10000000,B:0.20000000)[GeneDuplication]:0.30000000,(C:0.10000000,D:0.10000000)[Speciation]:0.20000000)[Speciation];", true, -1, ""},
      {"((A,B)[GeneDuplication]90,C);", "((A,B)[GeneDuplication]90,C);", true, 0, "Unknown"},
  };
  for (const TCase& c : cases) {
    TTreeList list;
    // Has to stop the test on failure, since a refused text leaves no tree for Items(0) below.
    ASSERT_TRUE(list.ImportFromNewick(c.In, nullptr)) << c.In;
    EXPECT_EQ(WriteBack(list), c.Out) << c.In;
    EXPECT_EQ(list.isRooted, c.Rooted) << c.In;
    EXPECT_NEAR(list.MaxStats, c.MaxStats, 1e-12) << c.In;
    EXPECT_EQ(list.StatsName, c.StatsName) << c.In;
    EXPECT_EQ(list.Items(0)->Freq, 1.0);
  }
}

// Every byte from 0x80 up belongs to a name (UTF-8 or Latin-1), while the punctuation that ends
// a name, blanks, underscores and leading junk keep their rules.
TEST(Newick, NonAsciiNamesComeBackByteForByte) {
  struct TCase {
    std::string Token;    // as it stands in the file
    std::string Name;     // the taxon name read
    std::string Written;  // as written back
    // Empty means the same as Name. The last row differs because its quoted underscore is part of
    // the name when read from text, but becomes a blank when the session's record is loaded.
    std::string Session = "";  // the name after a session's record, when it differs
  } cases[] = {
      {"Café", "Café", "Café"},
      {"Ängelholm_1", "Ängelholm 1", "Ängelholm_1"},
      {"Σκύλος_ο_μέγας", "Σκύλος ο μέγας", "Σκύλος_ο_μέγας"},
      {"大熊猫", "大熊猫", "大熊猫"},
      {"\xF0\x9F\x90\xBC_panda", "\xF0\x9F\x90\xBC panda", "\xF0\x9F\x90\xBC_panda"},
      {"Caf\xE9_au_lait", "Caf\xE9 au lait", "Caf\xE9_au_lait"},  // Latin-1, not UTF-8
      {"#Ñandú", "Ñandú", "Ñandú"},
      {"'Café (Paris)'", "Café (Paris)", "'Café (Paris)'"},
      // a session cleans its names again, as it always has
      {"'Σκύλος_1'", "Σκύλος_1", "'Σκύλος_1'", "Σκύλος 1"},
  };
  // The name ends at ':', ')' and ',' alike.
  const struct {
    // The % marks where the token goes in the input and where its written form is expected.
    std::string In, Out;
    // Number of the taxon put at the %, counted in reading order: in (B,C,%) it comes third, so 2.
    int Taxon;
  } trees[] = {
      {"((%:0.1,B:0.2):0.3,C:0.4);", "((%:0.10000000,B:0.20000000):0.30000000,C:0.40000000);", 0},
      {"(B,C,%);", "(B,C,%);", 2},
      {"(%,B,C);", "(%,B,C);", 0},
  };
  // Takes the text by value, so the table's templates stay unchanged for the next token.
  auto put = [](std::string text, const std::string& name) { return text.replace(text.find('%'), 1, name); };
  for (const TCase& c : cases) {
    for (const auto& [in, out, taxon] : trees) {
      const std::string text = put(in, c.Token);
      TTreeList list;
      ASSERT_TRUE(list.ImportFromNewick(text, nullptr)) << text;
      EXPECT_EQ(list.OTUName(taxon), c.Name) << text;
      EXPECT_EQ(WriteBack(list), put(out, c.Written)) << text;

      // The names the tree lists of a session keep.
      std::ostringstream record;
      TBinaryWriter w(record);
      list.WriteToFile(w);
      std::istringstream again(record.str());
      TBinaryReader r(again);
      TTreeList back;
      back.ReadFromFile(r, 701);
      EXPECT_EQ(back.OTUName(taxon), c.Session.empty() ? c.Name : c.Session) << text;

      // Named by the caller's list: the name as it is, or as a data file's reader cleaned it.
      const std::vector<std::string> given{"C", c.Name, "B"};
      TTreeList numbered;
      ASSERT_TRUE(numbered.ImportFromNewick(text, &given)) << text;
      EXPECT_EQ(numbered.OTUNames, given) << text;
    }
  }
  // The data name has already lost its accented letter. The tree's Café must still find it, and
  // the list keeps the data's spelling rather than the tree's.
  const std::string dataName = AsciiOnlyCleanedTaxonName("Caf\xC3\xA9");
  const std::vector<std::string> fromData{dataName, "B", "C"};
  TTreeList list;
  ASSERT_TRUE(list.ImportFromNewick("(Café,B,C);", &fromData));
  EXPECT_EQ(list.OTUNames, fromData);
  // Calibration files name taxa cleaned to ASCII too.
  TTreeList own;
  ASSERT_TRUE(own.ImportFromNewick("(B,Café,大熊猫);", nullptr));
  // B is taxon 0 and Café taxon 1. Both the exact name and its ASCII form lead to the same index,
  // while an empty name matches nothing and gives -1.
  EXPECT_EQ(own.IndexOfOtuName("Café"), 1);
  EXPECT_EQ(own.IndexOfOtuName(dataName), 1);
  EXPECT_EQ(own.IndexOfOtuName(""), -1);
}

TEST(Newick, QuotedSemicolonsDoNotSplitTrees) {
  TTreeList list;
  ASSERT_TRUE(list.ImportFromNewick("('a;b',c,(d,e));\n(c,'a;b',(e,d));", nullptr));
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.OTUName(0), "a;b");
  // The second tree is written in its own branch order, even though its taxa carry the numbers
  // given by the first tree.
  EXPECT_EQ(WriteBack(list, 1), "(c,'a;b',(e,d));");
}

TEST(Newick, TrifurcationGetsAMadeUpBranch) {
  TTreeList list;
  ASSERT_TRUE(list.ImportFromNewick("(A,B,C);", nullptr));
  const TTreeData& t = *list.Items(0);
  ASSERT_EQ(t.NoOfOTUs(), 3);
  // Inner nodes are numbered after the taxa, so entry k of NodeArray is node k + 3 here. Entry 0
  // is node 3, the added one joining A and B; entry 1 is the root, joining node 3 with C. Stats
  // takes the node number instead, hence Stats(3) for the added node, which holds -1.
  EXPECT_EQ(t.NodeArray()[0].des1, 0);
  EXPECT_EQ(t.NodeArray()[0].des2, 1);
  EXPECT_EQ(t.NodeArray()[1].des1, 3);
  EXPECT_EQ(t.NodeArray()[1].des2, 2);
  EXPECT_EQ(t.Stats(3), -1);
  EXPECT_EQ(list.OTUNames, (std::vector<std::string>{"A", "B", "C"}));
}

// Nodes with a single child (roots left by other programs' tree binding, singleton inner nodes)
// fold into their child: the lengths on the way add up, the child keeps its own support; a root
// edge has no place and goes.
TEST(Newick, SingleChildNodesFoldIntoTheirChild) {
  struct TCase {
    const char* In;
    // B, 2 long under an edge of 3, comes out at 5, and the group with edges 2 and 3 does too. In
    // ((C,D)80)70 the inner 80 is kept and the 70 goes. The outer 0.5 and 0.25 lie above the root
    // that remains, so they are dropped.
    const char* Out;
    // Judged after the folding: the fourth text starts with a single-child root, but the root left
    // over has three branches and the tree is unrooted.
    bool Rooted;
  } cases[] = {
      {"((A:1,B:2):0.5);", "(A:1.00000000,B:2.00000000);", true},
      {"((A:1,(B:2):3):1,C:1);", "((A:1.00000000,B:5.00000000):1.00000000,C:1.00000000);", true},
      {"(((A:1,B:2):2):3,C:1);", "((A:1.00000000,B:2.00000000):5.00000000,C:1.00000000);", true},
      {"((((A:1,B:2,C:3):0.5)):0.25);", "(A:1.00000000,B:2.00000000,C:3.00000000);", false},
      {"((A,B)90,((C,D)80)70);", "((A,B)90,(C,D)80);", true},
  };
  for (const TCase& c : cases) {
    TTreeList list;
    ASSERT_TRUE(list.ImportFromNewick(c.In, nullptr)) << c.In;
    EXPECT_EQ(WriteBack(list), c.Out) << c.In;
    EXPECT_EQ(list.isRooted, c.Rooted) << c.In;
  }
}

TEST(Newick, RefusesBadText) {
  const char* bad[] = {
      "((A,B),C;",            // unbalanced
      "((A,B),(C));D;",        // a tree of one taxon
      "(A);",                  // too few taxa
      "((A,B),C);((A,D),C);",  // a second tree naming another taxon
      "((A,B),C);((A,B),C,D);",
      "((A,A),C);((A,A),C);",  // the same taxon twice in a later tree
      "((A:x,B),C);",          // a length that is not a number
      "((A:0.1,B),C)[unclosed;",
      "((A,B)],C);",
      "(('A,B),C);",
      "(A,B)(C,D);",
      "((A:nan,B:1),C:1);",
  };
  for (const char* text : bad) {
    TTreeList list;
    // A leftover name shows that a refused text clears the list instead of leaving the earlier
    // contents in place.
    list.OTUNames = {"stale"};
    EXPECT_FALSE(list.ImportFromNewick(text, nullptr)) << text;
    EXPECT_EQ(list.NoOfTrees(), 0) << text;
    EXPECT_TRUE(list.OTUNames.empty()) << text;
  }
  // Trees that are each valid but do not share one taxon set, and a taxon twice in the first
  // tree, are refused with the tree and the taxon named.
  const struct {
    const char* Text;
    // The expected message, with trees counted from 1. An empty string marks a text that must be
    // accepted, and ImportError is then empty as well.
    const char* Why;
  } named[] = {
      {"((a,a),(b,c));", "the taxon a appears twice in tree 1"},
      {"((a,b),(c,d));((a,b),(c,e));", "tree 2 has the taxon e, which the first tree lacks"},
      {"((a,b),(c,d));((a,b),(c,d));((a,b),c);", "tree 3 lacks the taxon d of the first tree"},
      {"((a,b),(c,d));((a,b),(c,(d,d)));", "the taxon d appears twice in tree 2"},
      {"((a,b),(c,d));", ""},
  };
  for (const auto& c : named) {
    TTreeList l;
    EXPECT_EQ(l.ImportFromNewick(c.Text, nullptr), *c.Why == 0) << c.Text;
    EXPECT_EQ(l.ImportError(), c.Why) << c.Text;
  }
  TTreeList list;
  // Empty text is reported by an exception, unlike the bad texts above, which return false. The
  // ADD_FAILURE is reached only when nothing was thrown.
  try {
    list.ImportFromNewick("", nullptr);
    ADD_FAILURE() << "empty text accepted";
  } catch (const EOrvaError& e) {
    EXPECT_EQ(e.Message(),
              "The newick tree file you specified was empty.  Please check that your tree file "
              "is valid.");
  }
}

TEST(Newick, MissingSemicolonAsksFirst) {
  testing::FakeUserDialogs dialogs;
  TTreeList list;
  // The answers are used up in order: the first read is told to go on, the second, of the same
  // text, is declined.
  dialogs.Answers = {mrYes, mrNo};
  EXPECT_TRUE(list.ImportFromNewick("((A,B),C)", nullptr));
  EXPECT_EQ(list.NoOfOTUs(), 3);
  EXPECT_TRUE(list.isRooted);
  EXPECT_FALSE(list.ImportFromNewick("((A,B),C)", nullptr));
  EXPECT_EQ(list.NoOfOTUs(), 3) << "a declined repair leaves the list as it was";
  ASSERT_EQ(dialogs.Shown.size(), 2u);
  EXPECT_EQ(dialogs.Shown[0].Caption, "Semicolon Missing");
  EXPECT_EQ(dialogs.Shown[0].Type, mtWarning);
  EXPECT_EQ(dialogs.Shown[0].Text,
            "While reading in your newick tree file we noticed it did not terminate with a "
            "semicolon as the newick standard requires.\nThis could indicate a corrupted file, "
            "would you like to continue?");
}

TEST(Newick, SeveralTreesShareTheFirstTreesNumbering) {
  TTreeList list;
  // The first tree makes A, B and C the taxa 0, 1 and 2. The second names them as C, A, B and must
  // be mapped onto those numbers.
  ASSERT_TRUE(list.ImportFromNewick("((A:1,B:2):1,C:3);\n((C:1,A:2):1,B:3);", nullptr));
  ASSERT_EQ(list.NoOfTrees(), 2);
  EXPECT_EQ(list.OTUNames, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(WriteBack(list, 1), "((C:1.00000000,A:2.00000000):1.00000000,B:3.00000000);");

  // Given names fix the numbering; a name is also found after cleaning.
  const std::vector<std::string> given = {"C", "B", "A x"};
  TTreeList named;
  ASSERT_TRUE(named.ImportFromNewick("((A_x,B),C);", &given));
  // A_x is the first leaf in the text but the third given name, so the first child of the first
  // inner node is taxon 2.
  EXPECT_EQ(named.Items(0)->NodeArray()[0].des1, 2);
  EXPECT_EQ(named.OTUNames, given);
  const std::vector<std::string> longer = {"A", "B", "C", "D"};
  // D is number 3 among the four given names, but a tree of three taxa has room just for 0 to 2,
  // so the read is refused.
  EXPECT_FALSE(named.ImportFromNewick("((D,B),C);", &longer)) << "a number beyond the tree";
}

TEST(Newick, CutOffDissolvesWeakInternalBranchesOnly) {
  TTreeList list;
  ASSERT_TRUE(list.ImportFromNewick(
      "(((A:0.1,B:0.2)40:0.05,C:0.3)90:0.1,(D:0.4,E:0.5)70:0.2);", nullptr));
  // The group at 40 falls below 50 and its children move up to the group at 90. Its own length of
  // 0.05 is dropped, not added to A and B.
  EXPECT_EQ(WriteBack(list, 0, 50),
            "((A:0.10000000,B:0.20000000,C:0.30000000)90:0.10000000,(D:0.40000000,E:0.50000000)70:0.20000000);");
  EXPECT_EQ(WriteBack(list, 0, 80),
            "((A:0.10000000,B:0.20000000,C:0.30000000)90:0.10000000,D:0.40000000,E:0.50000000);");
  // Without a root the two root branches are one branch, separating A, B, C from D, E, with 90 on
  // one side and 70 on the other. At a cut-off of 80 it is dissolved, and with (A,B) gone as well
  // all five taxa hang from one node.
  list.isRooted = false;
  EXPECT_EQ(WriteBack(list, 0, 80),
            "(A:0.10000000,B:0.20000000,C:0.30000000,D:0.40000000,E:0.50000000);");
  EXPECT_EQ(list.OutputNewickTree(0, false, false, 0), "((A,B),C,(D,E));");
}

// A group without a support counts as 0 for the cut-off, as it always did, and a session's
// record keeps it apart from a written 0.
TEST(Newick, GroupsWithoutSupportCondenseAsZeroAndSurviveASession) {
  TTreeList list;
  ASSERT_TRUE(list.ImportFromNewick("(((A,B)40,C)90,(D,E),(F,G)0,H);", nullptr));
  // A group goes when its support is below the cut-off, so at 0 both (D,E), which has none, and
  // (F,G) at 0 stay. At 30 these two dissolve, and at 50 the group at 40 follows.
  EXPECT_EQ(WriteBack(list, 0, 0), "(((A,B)40,C)90,(D,E),(F,G)0,H);");
  EXPECT_EQ(WriteBack(list, 0, 30), "(((A,B)40,C)90,D,E,F,G,H);");
  EXPECT_EQ(WriteBack(list, 0, 50), "((A,B,C)90,D,E,F,G,H);");
  std::ostringstream record;
  TBinaryWriter w(record);
  list.WriteToFile(w);
  std::istringstream again(record.str());
  TBinaryReader r(again);
  TTreeList back;
  back.ReadFromFile(r, 701);
  EXPECT_EQ(WriteBack(back), "(((A,B)40,C)90,(D,E),(F,G)0,H);");
}

TEST(Newick, WritesUnrootedTreesWithTheRootBranchesJoined) {
  TTreeList list;
  ASSERT_TRUE(list.ImportFromNewick("((A:1,B:2):3,(C:4,D:5):6);", nullptr));
  // Reading sets isRooted from the text, and two root branches make it true, so the flag has to be
  // cleared after each import.
  list.isRooted = false;
  // The two root branches become one of 3 + 6 = 9. The left group is opened up and the right one
  // carries the sum.
  EXPECT_EQ(WriteBack(list), "(A:1.00000000,B:2.00000000,(C:4.00000000,D:5.00000000):9.00000000);");
  ASSERT_TRUE(list.ImportFromNewick("(A:1,(B:2,C:3):4);", nullptr));
  list.isRooted = false;
  // When one side of the root is a single taxon, that taxon takes the sum, 1 + 4 = 5, and the
  // group on the other side is opened up, whichever side comes first.
  EXPECT_EQ(WriteBack(list), "(A:5.00000000,B:2.00000000,C:3.00000000);");
  ASSERT_TRUE(list.ImportFromNewick("((B:2,C:3):4,A:1);", nullptr));
  list.isRooted = false;
  EXPECT_EQ(WriteBack(list), "(B:2.00000000,C:3.00000000,A:5.00000000);");
  ASSERT_TRUE(list.ImportFromNewick("(A:1,B:2);", nullptr));
  list.isRooted = false;
  // With two taxa there is no group to open, so both lengths stay as read.
  EXPECT_EQ(WriteBack(list), "(A:1.00000000,B:2.00000000);");
}

TEST(Newick, GetNewickName) {
  // Blanks turn into underscores in a plain name. A name with an underscore of its own must
  // therefore be quoted, or it would read back with a blank. Outer blanks are trimmed, and a quote
  // inside a name is doubled.
  const std::pair<const char*, const char*> cases[] = {
      {"Homo sapiens", "Homo_sapiens"}, {"  A (B) ", "'A (B)'"}, {"O'Brien", "'O''Brien'"},
      {"a_b", "'a_b'"},                 {"x:y", "'x:y'"},        {"plain", "plain"},
      {"a[1]", "'a[1]'"},               {"a,b", "'a,b'"},
  };
  for (const auto& [name, written] : cases) EXPECT_EQ(TTreeList::GetNewickName(name), written);
}

TEST(Newick, FilesAndSingleTrees) {
  // The process id in the name keeps test runs going on at the same time out of each other's
  // folder.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("orva_newick_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string in = (dir / "in.nwk").string();
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the import opens it.
  std::ofstream(in) << "((A:1,B:2)\n:3,C:4);\n((A:1,C:2):3,B:4);\n";
  TTreeList list;
  EXPECT_FALSE(list.ImportFromNewickFile((dir / "none.nwk").string(), nullptr));
  ASSERT_TRUE(list.ImportFromNewickFile(in, nullptr));
  ASSERT_EQ(list.NoOfTrees(), 2);
  const std::string out = (dir / "out.nwk").string();
  ASSERT_TRUE(list.ExportAllToNewickFile(out, true, false, 0, 0));
  TTreeList back;
  ASSERT_TRUE(back.ImportFromNewickFile(out, nullptr));
  ASSERT_EQ(back.NoOfTrees(), 2);
  EXPECT_TRUE(back.Items(1)->IsSameTree(*list.Items(1)));
  // Writes to the same path again. The first line read below is the single tree, so the earlier
  // two-tree contents have been replaced.
  ASSERT_TRUE(list.ExportToNewickFile(1, out, false, false, 0));
  std::ifstream f(out);
  std::string line;
  std::getline(f, line);
  EXPECT_EQ(line, "((A,C),B);");
  EXPECT_FALSE(list.ExportToNewickFile(0, (dir / "no" / "such.nwk").string(), true, false, 0));

  std::unique_ptr<TTreeData> tree = list.ExtractTree(0);
  TTreeList scratch;
  // The scratch list writes the tree as unrooted: (A,B) is opened up and C gets 3 + 4 = 7. The
  // names passed in stand for taxa 0, 1 and 2.
  EXPECT_EQ(scratch.OutputTreeDataAsNewick(tree, {"x", "y", "z"}), "(x:1.00000000,y:2.00000000,z:7.00000000);");
  ASSERT_TRUE(tree) << "the tree goes back to the caller";
  EXPECT_EQ(scratch.NoOfTrees(), 0);
  std::filesystem::remove_all(dir);
}

TEST(Newick, NevrixExportWritesTheSumsOfLengthsBeside) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("orva_nevrix_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  TTreeList list;
  ASSERT_TRUE(list.ImportFromNewick("((A:1000,B:234.5):0.25,C:1);((A:1,C:2):3,B:4);", nullptr));
  // This switch is global. The result is kept in ok so that the switch is back off before anything
  // is checked or another test runs.
  IsNevrixMode = true;
  // The last argument limits the export to one tree; the 0 passed in the test above wrote both.
  const bool ok = list.ExportAllToNewickFile((dir / "t.nwk").string(), true, false, 0, 1);
  IsNevrixMode = false;
  EXPECT_TRUE(ok);
  std::ifstream trees(dir / "t.nwk"), sums(dir / "t.txt");
  std::string line, first, rest;
  std::getline(trees, first);
  EXPECT_FALSE(std::getline(trees, line)) << "at most MaxTrees trees";
  std::getline(sums, line);
  // The sum for the first tree is 1000 + 234.5 + 0.25 + 1 = 1235.75, written with a thousands
  // comma and twelve decimals to a .txt file beside the trees.
  EXPECT_EQ(line, "1,235.750000000000");
  std::filesystem::remove_all(dir);
}

TEST(Newick, ProgressRisesToOneHundred) {
  TTreeList list;
  std::vector<int> seen;
  ASSERT_TRUE(list.ImportFromNewick("(((A,B),(C,D)),E);((A,(B,C)),(D,E));", nullptr, true,
                                    [&](int p) { seen.push_back(p); }));
  ASSERT_FALSE(seen.empty());
  // Repeated values are allowed, but the second tree must not start again from a lower figure.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.back(), 100);
}

// A caterpillar of N taxa: (((T0,T1),T2),...).
std::string Caterpillar(int n) {
  // Opens one parenthesis for each taxon after the first, and the loop closes one after each of
  // those. The last closing one is the root and gets no length: n = 3 gives ((T0:1,T1:1):1,T2:1);
  std::string s(static_cast<std::size_t>(n - 1), '(');
  s += "T0:1";
  for (int i = 1; i < n; ++i) s += ",T" + std::to_string(i) + ":1)" + (i < n - 1 ? ":1" : "");
  return s + ";";
}

// Carries the text into the thread and the results back out. The test reads the results after
// pthread_join, so no lock is needed.
struct TDeepRun {
  std::string Text;
  std::string Written;
  bool Read = false;
  // Used as a pass mark, not a length: 1 when the checks in DeepRun hold, otherwise 0.
  double Distance = 0;
};

void* DeepRun(void* arg) {
  auto* run = static_cast<TDeepRun*>(arg);
  TTreeList list;
  run->Read = list.ImportFromNewick(run->Text, nullptr);
  if (!run->Read) return nullptr;
  run->Written = list.OutputNewickTree(0, true, false, 0);
  TTreeData& t = *list.Items(0);
  // A binary tree of n taxa has n - 1 inner nodes, with indices 0 to n - 2, and the root is
  // expected at the last of them.
  run->Distance = t.FindMrca(0, 1) >= 0 && t.GetRootIndex() == t.NoOfOTUs() - 2 ? 1.0 : 0.0;
  // Works on a clone so that t stays as the reference: inserting a taxon and then removing the one
  // with the highest number must give back the same tree.
  auto c = t.Clone();
  c->InsertOTU(0);
  c->RemoveOTU(c->NoOfOTUs() - 1);
  if (!c->IsSameTree(t)) run->Distance = 0;
  return nullptr;
}

TEST(Newick, DeepTreesNeedNoDeepStack) {
  // 100,000 taxa on a thread with a 256 KiB stack: every walk must be iterative.
  TDeepRun run;
  run.Text = Caterpillar(100000);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // Has to be set before the thread is created. Spread over 100,000 levels, 256 KiB is under 3
  // bytes a level, so a walk that called itself once per level would overrun the stack.
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, DeepRun, &run), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  ASSERT_TRUE(run.Read);
  EXPECT_EQ(run.Distance, 1.0);
  TTreeList small;
  // Reading the written text and writing it again must give the same string, which compares the
  // whole deep tree without walking it here.
  ASSERT_TRUE(small.ImportFromNewick(run.Written, nullptr));
  EXPECT_EQ(small.NoOfOTUs(), 100000);
  EXPECT_EQ(small.OutputNewickTree(0, true, false, 0), run.Written);
}

TEST(Newick, PatristicDistancesByHand) {
  TTreeList list;
  ASSERT_TRUE(list.ImportFromNewick("((A:1,B:2):3,(C:4,D:5):6,E:7);", nullptr));
  const std::vector<double> d = ComputePatristicDistances(*list.Items(0));
  // Each entry adds the lengths along the path: A to C is 1 + 3 + 6 + 4 = 14, and A to E is 1 + 3
  // + 7 = 11. The root has three branches, so the node added to make the tree binary must
  // contribute nothing.
  const double expected[5][5] = {
      {0, 3, 14, 15, 11}, {3, 0, 15, 16, 12}, {14, 15, 0, 9, 17}, {15, 16, 9, 0, 18}, {11, 12, 17, 18, 0}};
  // The result is a full square matrix stored row by row, so the pair i, j sits at i * 5 + j. Both
  // halves and the zero diagonal are compared.
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) EXPECT_NEAR(d[i * 5 + j], expected[i][j], 1e-12) << i << "," << j;
}

}  // namespace
}  // namespace orva
