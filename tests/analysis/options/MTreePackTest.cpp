/*
 * Checks the pack of tree-analysis options: how an operation and a list of "name=value" rows
 * become an ordered set of flags plus numbers, how those turn into display texts, and how the pack
 * is stored as a binary record. The flags sit in a fixed number of slots, of which only the first
 * Count are in use, and their order and repeats are part of what the tests expect. The record
 * tests all start from one pack with fixed values and compare, shorten or damage its bytes. The
 * initial-tree method stands apart from the flags: it has a checked setter and survives a reset.
 */
#include "analysis/options/MTreePack.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/MBinaryStream.h"
#include "core/EOrvaError.h"
#include "tests/analysis/options/RecordTestHelpers.h"

namespace orva {
namespace {

// Leaves out the slots past Count, which hold no flag. Count must lie between 0 and the number of
// slots, or the range would run outside the array.
std::vector<TTreeType> HeldTreeTypes(const TTreePack& p) { return {p.TreeTypes.begin(), p.TreeTypes.begin() + p.Count}; }

// Flags is the full expected content in slot order, duplicates included, so a flag added twice or
// in another order fails the case.
struct TTreeReadCase {
  const char* Label;
  TDistTreeDlgOption Op;
  TStringList Options;
  std::vector<TTreeType> Flags;
};

// The operation adds its flags first and the option rows follow. In the interior-branch case the
// operation gives ttUseOLS and ttCPTest, and the row adds ttCPTest again: repeats are kept. With
// two initial-tree rows, each adds ttUseInitialTree but only the last adds its method, ttBioNJ.
// Values must match exactly, so "yes" does not count as "Yes", and a row that does not concern the
// operation is ignored.
const TTreeReadCase kTreeReadCases[] = {
    {"distance operation ignores tree options", dtdoPairwiseDist,
     {"Test of Phylogeny=Bootstrap method", "Assume Molecular Clock=Yes"}, {}},
    {"composition distance has no tree", dtdoCompositionDistance, {"Test of Phylogeny=Bootstrap method"}, {}},
    {"NJ with bootstrap", dtdoNJTree, {"Test of Phylogeny=Bootstrap method", "No. of Bootstrap Replications=500"},
     {ttNJ, ttInferTree, ttBootstrap}},
    {"test of phylogeny is case-sensitive", dtdoNJTree, {"Test of Phylogeny=bootstrap method"}, {ttNJ, ttInferTree}},
    {"interior-branch test", dtdoOLSInteriorBranchTest, {"Test of Phylogeny=Interior-branch test"},
     {ttUseOLS, ttCPTest, ttCPTest}},
    {"EP adds its kinds in order", dtdoEpML, {"ML Heuristic Method=Nearest-Neighbor-Interchange (NNI)"},
     {ttML, ttAncState, ttPredictLivingSeq, ttUserTree, ttNNI, ttDtSearch}},
    {"personal-genome ancestors use the user tree", dtdoMLInferAncSeqTulox, {}, {ttML, ttAncState, ttUserTree}},
    {"ML living sequences", dtdoMLPredictLivingSeq, {}, {ttML, ttAncState, ttPredictLivingSeq}},
    {"MCL pattern with nucleotide parsimony data", dtdoMCLComputePattern, {"Substitutions Type=Nucleotide"},
     {ttMCL, ttPattern, ttNucParsim}},
    {"substitution type only for MP and MCL", dtdoNJTree, {"Substitutions Type=Nucleotide"}, {ttNJ, ttInferTree}},
    {"MP amino acid", dtdoMPTree, {"Substitutions Type=Amino acid", "MP Search Method=Min-Mini Heuristic"},
     {ttMP, ttInferTree, ttMPMinMini, ttAminoParsim}},
    {"user tree from file", dtdoMLComputeUserTreeBLens,
     {"Tree to Use=Use tree from file", "Keep user tree branch lengths=Yes"},
     {ttML, ttBLens, ttUseInitialTree, ttKeepUserTreeBLens, ttUserTree}},
    {"the last initial-tree row decides", dtdoMETree,
     {"Initial Tree for ME=Obtain initial tree by Neighbor-Joining", "Initial Tree for ML=Make initial tree automatically (BioNJ)"},
     {ttME, ttInferTree, ttUseInitialTree, ttUseInitialTree, ttBioNJ}},
    {"ME initial tree", dtdoMETree, {"Initial Tree for ME=Obtain initial tree by ME", "ME Heuristic Method=Close-Neighbor-Interchange (CNI)"},
     {ttME, ttInferTree, ttUseInitialTree, ttME, ttCNI, ttDtSearch}},
    {"SPR fast", dtdoMLTree, {"ML Heuristic Method=Subtree-Pruning-Regrafting - Fast (SPR level 3)"},
     {ttML, ttInferTree, ttSPRFast, ttDtSearch}},
    {"SPR extensive", dtdoMLTree, {"ML Heuristic Method=Subtree-Pruning-Regrafting - Extensive (SPR level 5)"},
     {ttML, ttInferTree, ttSPRExtensive, ttDtSearch}},
    {"TBR", dtdoMPTree, {"MP Search Method=Tree-Bisection-Reconnection (TBR)"}, {ttMP, ttInferTree, ttTBR, ttDtSearch}},
    {"branch and bound", dtdoMPTree, {"MP Search Method=Max-mini Branch-&-bound"}, {ttMP, ttInferTree, ttBranchBound}},
    {"clock and double optimisation", dtdoMLClockTest,
     {"Assume Molecular Clock=Yes", "Double Optimize Branch Lengths=Yes (More accurate)"},
     {ttML, ttClockTest, ttClock, ttOptimizePreBLens}},
    {"values compared exactly", dtdoMLClockTest, {"Assume Molecular Clock=yes", "Double Optimize Branch Lengths=Yes"},
     {ttML, ttClockTest}},
    {"placement fits branch lengths by least squares", dtdoNevrix, {}, {ttUseOLS, ttBLens}},
};

TEST(TTreePack, ReadOptionsCases) {
  for (const TTreeReadCase& c : kTreeReadCases) {
    // A new pack for each case keeps flags from one row out of the next.
    TTreePack p;
    p.ReadOptions(c.Op, c.Options);
    EXPECT_EQ(HeldTreeTypes(p), c.Flags) << c.Label;
  }
}

TEST(TTreePack, ReadOptionsNumbers) {
  TTreePack p;
  p.ReadOptions(dtdoMPTree, {"MP Search Method=Close-Neighbor-Interchange (CNI) on Random Trees", "MP Search level=2",
                             "No. of Initial Trees (random addition)=10", "Max No. of Trees to Retain=100",
                             "No. of Bootstrap Replications=abc", "User Tree File=a.nwk", "Initial Tree File=b.nwk"});
  // One search text yields two flags here, ttDtSearch and ttRandomAddition, after the two that
  // come from the operation.
  EXPECT_EQ(HeldTreeTypes(p), (std::vector<TTreeType>{ttMP, ttInferTree, ttDtSearch, ttRandomAddition}));
  EXPECT_EQ(p.SearchLevel, 2);
  EXPECT_EQ(p.RandomAddReps, 10);
  EXPECT_EQ(p.MaxTrees, 100);
  // A number that cannot be parsed becomes -1, not 0 and not an error.
  EXPECT_EQ(p.BootReps, -1);
  // The seed is not fixed by the options, so only its range, 0 to 999, can be checked.
  EXPECT_TRUE(p.RandSeed >= 0 && p.RandSeed < 1000);
  // Both tree-file rows feed the same field; here the initial tree's name ends up in it.
  EXPECT_EQ(p.TreeFile, "b.nwk");
  EXPECT_EQ(p.MPInitialTreesMethod(), "");  // read from slot 2, which holds the search here

  TTreePack minMini;
  // With Min-Mini the "MP Search level" row goes to SearchFactor, and SearchLevel keeps -1. The
  // same row filled SearchLevel for the search above.
  minMini.ReadOptions(dtdoMPTree, {"MP Search Method=Min-Mini Heuristic", "MP Search level=3"});
  EXPECT_DOUBLE_EQ(minMini.SearchFactor, 3.0);
  EXPECT_EQ(minMini.SearchLevel, -1);
  EXPECT_EQ(minMini.MaxTrees, -1);  // the retain row is missing

  TTreePack me;
  me.ReadOptions(dtdoMETree, {"ME Search Level=x"});
  EXPECT_DOUBLE_EQ(me.SearchFactor, -1.0);
  // For ME the number of trees is 1 without any row, whereas MP without its retain row gives -1.
  EXPECT_EQ(me.MaxTrees, 1);
  EXPECT_EQ(me.RandSeed, -1);
}

// The text in brackets selects the code: Neighbor Joining 0, BioNJ 1, Maximum Parsimony 3, the
// default pair 4. The BioNJ row with spaces around it shows that the value is trimmed before it is
// compared.
TEST(TTreePack, ReadOptionsSetsTheInitialTreeMethodOfLikelihoodSearches) {
  struct TCase {
    TDistTreeDlgOption Op;
    std::string Value;
    int Expected;
  } cases[] = {
      {dtdoMLTree, "Make initial tree automatically (Neighbor Joining)", 0},
      {dtdoMLTree, " Make initial tree automatically (BioNJ) ", 1},
      {dtdoMLTree, "Make initial tree automatically (Maximum Parsimony)", 3},
      {dtdoMLTree, "Make initial tree automatically (Default - NJ/BioNJ)", 4},
      {dtdoMLClockTest, "Make initial tree automatically (BioNJ)", 3},  // only tree inference asks
  };
  for (const TCase& c : cases) {
    TTreePack p;
    // Starting from 3 instead of a new pack's value makes an untouched method visible: the clock
    // test names BioNJ, which would give 1, yet 3 must remain.
    p.SetMLInitialTreesMethod(3);
    p.ReadOptions(c.Op, {"Initial Tree for ML=" + c.Value});
    EXPECT_EQ(p.GetMLInitialTreesMethod(), c.Expected) << c.Value;
  }
}

TEST(TTreePack, AssignCopiesEveryField) {
  TTreePack a;
  a.ReadOptions(dtdoMLTree, {"Initial Tree for ML=Make initial tree automatically (BioNJ)", "No. of Bootstrap Replications=50"});
  a.TvWeight = 3;
  a.TreeFile = "t.nwk";
  a.GlobalClock = true;
  a.GlobalClockLevel = 2;
  // Set last, because a read-only pack refuses further flags and the options above have to be read
  // first.
  a.IsReadOnly = true;
  TTreePack b;
  b.Assign(a);
  // Comparing the records covers the stored fields in one go. TreeFile is not part of the record,
  // so it needs its own check below.
  EXPECT_EQ(testing::RecordBytes([&](TBinaryWriter& w) { a.WriteToFile(w); }),
            testing::RecordBytes([&](TBinaryWriter& w) { b.WriteToFile(w); }));
  EXPECT_EQ(b.GetMLInitialTreesMethod(), 1);
  EXPECT_EQ(b.TreeFile, "t.nwk");
  EXPECT_TRUE(b.GlobalClock);
  EXPECT_EQ(b.GlobalClockLevel, 2);
  EXPECT_FALSE(b.AddTreeType(ttClock));  // read-only carried over
}

TEST(TTreePack, SlotsAndSetter) {
  TTreePack p;
  // The same flag may fill all 11 slots, since each call takes a new one without looking for
  // duplicates. The twelfth is refused with false and Count stays at 11.
  for (int i = 0; i < TTreePack::kMaxTypes; ++i) EXPECT_TRUE(p.AddTreeType(ttNJ));
  EXPECT_FALSE(p.AddTreeType(ttME));
  EXPECT_EQ(p.Count, 11);
  p.ReplaceTreeType(ttNJ, ttUserTree);
  // Shows that every copy was replaced: had only the first slot changed, ten would still hold
  // ttNJ.
  EXPECT_FALSE(p.ContainsTreeType(ttNJ));
  p.SetMLInitialTreesMethod(4);
  try {
    // 2 lies between accepted codes but is not one itself. The setter must throw before storing
    // anything, so the method is still 4 afterwards.
    p.SetMLInitialTreesMethod(2);
    FAIL();
  } catch (const EOrvaError& e) {
    EXPECT_EQ(e.Message(), "Invalid value given for TTreePack.FMLInitialTreesMethod.");
  }
  EXPECT_EQ(p.GetMLInitialTreesMethod(), 4);
  // Clears the flags only as far as this method is concerned: Count drops to 0 while the
  // initial-tree method stays 4.
  p.Reset();
  EXPECT_EQ(p.Count, 0);
  EXPECT_EQ(p.GetMLInitialTreesMethod(), 4);
}

TEST(TTreePack, Texts) {
  // Covers which flag wins when several apply. With ttTBR and ttSPR the heuristic is TBR; with
  // ttSPR and ttNNI it is NNI, although ttSPR was added first. ttDtSearch without TBR reads as
  // "CNI" in the MP search name, even in a likelihood pack. When no test flag is set the test name
  // is empty, which leaves the leading space in " (100 replications)".
  struct TCase {
    std::vector<TTreeType> Flags;
    int BootReps;
    std::string Acronym, Full, Heuristic, Test, MPSearch;
  } cases[] = {
      {{}, -1, "None", "None", "", " (-1 replications)", ""},
      {{ttNJ, ttInferTree, ttBootstrap}, 500, "NJ", "Neighbor-Joining", "", "Felsenstein's Bootstrap (500 replications)", ""},
      {{ttME, ttDtSearch, ttRzhetskyNei}, 1, "ME", "Minimum Evolution (CNI)", "", "CP Test (1 replications)", "CNI"},
      {{ttMP, ttBranchBound}, 100, "MP", "Maximum Parsimony (Branch-&-Bound)", "", " (100 replications)", "Branch-&-Bound"},
      {{ttMP, ttInferTree, ttLeadingTaxon, ttTBR, ttSPR}, 0, "MP", "Maximum Parsimony (Leading Taxon algorithm)",
       "Tree-Bisection-Reconnection (TBR)", " (0 replications)", "TBR"},
      {{ttML, ttDtSearch, ttSPR, ttNNI}, 0, "ML", "Maximum Likelihood", "Nearest-Neighbor-Interchange (NNI)", " (0 replications)", "CNI"},
      {{ttUseOLS, ttCPTest}, 0, "None", "Least Squares", "", "CP Test (0 replications)", ""},
      {{ttFourCluster}, 2, "4-C", "Four-cluster analysis", "", "4-cluster analysis (2 replications)", ""},
  };
  for (const TCase& c : cases) {
    TTreePack p;
    for (TTreeType t : c.Flags) p.AddTreeType(t);
    // The ME case gets its test flag here and not in the table, which is why its expected text
    // starts with "CP Test".
    if (c.Acronym == "ME") p.AddTreeType(ttCPTest);
    p.BootReps = c.BootReps;
    EXPECT_EQ(p.NameAcronym(), c.Acronym);
    EXPECT_EQ(p.FullName(), c.Full);
    EXPECT_EQ(p.HeuristicMethod(), c.Heuristic);
    EXPECT_EQ(p.TestAttributes(), c.Test);
    EXPECT_EQ(p.MPSearchName(), c.MPSearch);
  }
}

TEST(TTreePack, InitialTreeCaption) {
  TTreePack p;
  EXPECT_EQ(p.GetInitialTreeCaption(false),
            "Initial tree(s) for the heuristic search were obtained by applying the Neighbor-Joining method to a matrix "
            "of pairwise distances estimated using the Maximum Composite Likelihood (MCL) approach.");
  p.SetMLInitialTreesMethod(4);
  // Compared in full, so the space after the last full stop is part of the expected text.
  EXPECT_EQ(p.GetInitialTreeCaption(true),
            "Initial tree(s) for the heuristic search were obtained automatically by applying Neighbor-Join and BioNJ "
            "algorithms to a matrix of pairwise distances estimated using a JTT model, and then selecting the topology "
            "with superior log likelihood value. ");
  // The method is still 4, but a user tree takes precedence over it in the caption.
  p.AddTreeType(ttUserTree);
  EXPECT_EQ(p.GetInitialTreeCaption(true), "A user-specified tree was used as an initial tree in the heuristic search.");
}

// Sets each field by hand instead of through ReadOptions, which may draw a random seed and so
// change the bytes from run to run. TreeFile is filled to show that it does not reach the record.
TTreePack GoldenTreePack() {
  TTreePack p;
  for (TTreeType t : {ttMP, ttInferTree, ttDtSearch, ttRandomAddition}) p.AddTreeType(t);
  p.BootReps = 100;
  p.RandSeed = 7;
  p.RandomAddReps = 10;
  p.MaxTrees = 25;
  p.SearchLevel = 2;
  p.SetMLInitialTreesMethod(3);
  p.TreeFile = "user.nwk";
  return p;
}

TEST(TTreePack, RecordGoldenBytesAndVersions) {
  const std::string bytes = testing::RecordBytes([](TBinaryWriter& w) { GoldenTreePack().WriteToFile(w); });
  // The numbers are little-endian. Version 2 fills bytes 0 to 3, eleven one-byte slots follow from
  // byte 4, and BootReps 100 appears as 64000000 from byte 15. The count 4 is at byte 48 and the
  // initial-tree method 3 at byte 52, which ends the 56-byte record. A change to this text means
  // that stored records no longer match.
  EXPECT_EQ(testing::ToHex(bytes),
            "020000000508130d0000000000000064000000070000000a0000000019000000000000000000f0bf02000000ffffffff04000000"
            "03000000");
  TTreePack back;
  // A name unlike the golden pack's shows that reading leaves this field alone.
  back.TreeFile = "mine.nwk";
  std::istringstream in(bytes, std::ios::binary);
  TBinaryReader r(in);
  ASSERT_TRUE(back.ReadFromFile(r));
  // Nothing may be left over, since a reader that stopped early would misread whatever follows the
  // record.
  EXPECT_EQ(r.Remaining(), 0u);
  EXPECT_EQ(testing::RecordBytes([&](TBinaryWriter& w) { back.WriteToFile(w); }), bytes);
  EXPECT_EQ(back.TreeFile, "mine.nwk");

  // Version 1 has no initial-tree method: the reader's own value stays.
  std::string v1 = bytes.substr(0, bytes.size() - 4);
  // Byte 0 is the low byte of the version. The method is the last field, so cutting four bytes and
  // writing 1 here gives a complete older record.
  v1[0] = 1;
  TTreePack old;
  // Differs from the 3 in the golden pack, so a kept value cannot be mistaken for one that was
  // read.
  old.SetMLInitialTreesMethod(4);
  std::istringstream in1(v1, std::ios::binary);
  TBinaryReader r1(in1);
  ASSERT_TRUE(old.ReadFromFile(r1));
  EXPECT_EQ(old.GetMLInitialTreesMethod(), 4);
  EXPECT_EQ(old.SearchLevel, 2);
}

TEST(TTreePack, BadRecordsFailCleanly) {
  const std::string bytes = testing::RecordBytes([](TBinaryWriter& w) { GoldenTreePack().WriteToFile(w); });
  // The helper tries each shorter prefix, which must be refused, and then random byte changes,
  // which may go either way. An accepted pack must be usable, so the code below adds a flag and
  // passes the method back through its checked setter, which throws for a value outside the
  // accepted codes.
  testing::ExpectTruncationsRefusedAndMutationsSafe(bytes, [](TBinaryReader& r) {
    TTreePack p;
    const bool ok = p.ReadFromFile(r);
    if (ok) {
      EXPECT_TRUE(p.Count >= 0 && p.Count <= TTreePack::kMaxTypes);
      // Lifts a possible read-only state, so that AddTreeType really goes on to the slots and
      // Count.
      p.IsReadOnly = false;
      p.AddTreeType(ttClock);
      p.SetMLInitialTreesMethod(p.GetMLInitialTreesMethod());
    } else {
      // A refused record must not leave flags from the part already read.
      EXPECT_EQ(p.Count, 0);
    }
    return ok;
  });
  // Each case changes one byte and expects its own reason. Byte 5 is the second slot; byte 48 is
  // the low byte of the count, where 12 is one more than the 11 slots; byte 52 holds the method,
  // and 2 is the code the setter also refuses; byte 0 turns the version into 0.
  testing::ExpectDamageRefused(bytes,
                               {
                                   {5, 51, "invalid tree option 51"},
                                   {48, 12, "invalid tree option count 12"},
                                   {52, 2, "invalid initial-tree method 2"},
                                   {0, 0, "invalid tree options version 0"},
                               },
                               [](TBinaryReader& r, std::string& why) { return TTreePack().ReadFromFile(r, &why); });
}

}  // namespace
}  // namespace orva
