/*
 * Exercises the run state: its defaults, its derived answers, its deep copy, the gene duplication
 * record, the Nevrix variant and the engine settings drawn from it. Objects of other subsystems
 * are replaced by FakeObject, passed under the declared pointer types together with functions that
 * free and copy them, so that a shared counter reveals who owns what. Queries that depend on the
 * loaded data run under a FakeActiveData, which has to be alive while they are asked. Many tests
 * are tables of cases, each run on a new object.
 */
#include "analysis/options/MAnalysisInfo.h"

#include <gtest/gtest.h>

#include <sstream>

#include "analysis/options/MDistPack.h"
#include "analysis/options/MEngineSettings.h"
#include "analysis/options/MTreePack.h"
#include "core/EOrvaError.h"
#include "core/MBinaryStream.h"
#include "tests/analysis/options/FakeAnalysisRouter.h"
#include "tests/analysis/options/RecordTestHelpers.h"
#include "tests/core/FakeUserDialogs.h"

namespace orva {
namespace {

// Stand-ins for the objects of other subsystems, handed over as their declared types. Live
// counts the objects alive, so a test sees what was copied and freed.
struct FakeObject {
  // One counter serves the fakes of all types and persists between tests, so a test that counts
  // has to reset it first.
  static inline int Live = 0;
  explicit FakeObject(std::string t) : Text(std::move(t)) { ++Live; }
  // Written out because the implicit copy constructor would not raise Live, while the destructor
  // would still lower it.
  FakeObject(const FakeObject& o) : Text(o.Text), Outgroup(o.Outgroup) { ++Live; }
  ~FakeObject() { --Live; }
  std::string Text;
  bool Outgroup = false;
};

template <class T>
TForeignOps<T> FakeOps() {
  // The first function frees, the second clones. Both cast back to FakeObject, so these may be
  // paired only with pointers that came from a FakeObject.
  return {[](T* p) { delete reinterpret_cast<FakeObject*>(p); },
          [](const T& o) { return reinterpret_cast<T*>(new FakeObject(*reinterpret_cast<const FakeObject*>(&o))); }};
}
template <class T>
T* MakeFake(const std::string& text) {
  // The result is no real T: it may be passed around, freed through FakeOps and read through
  // AsFake, but no member of T may be used on it. The caller owns it until it is handed to a
  // holder.
  return reinterpret_cast<T*>(new FakeObject(text));
}
template <class T>
const FakeObject& AsFake(const T* p) {
  return *reinterpret_cast<const FakeObject*>(p);
}

TOtuInfoAccess FakeOtuAccess() {
  TOtuInfoAccess a;
  a.Ops = FakeOps<TOtuInfo>();
  a.Name = [](const TOtuInfo& o) { return AsFake(&o).Text; };
  // The underscore matters: TaxaAndSpecies expects "sp_A" to come out as "sp A".
  a.SpeciesName = [](const TOtuInfo& o) { return "sp_" + AsFake(&o).Text; };
  a.IsOutgroup = [](const TOtuInfo& o) { return AsFake(&o).Outgroup; };
  return a;
}

TEST(TAnalysisInfo, NewObjectDefaults) {
  TAnalysisInfo info;
  EXPECT_EQ(info.NoOfTaxa(), 0);
  EXPECT_EQ(info.GetSiteCoverage(), -1);
  EXPECT_DOUBLE_EQ(info.MaxRateRatio, 20.0);
  EXPECT_EQ(info.ClockType, ctUnknown);
  EXPECT_EQ(info.ClockLevel, clUnknown);
  EXPECT_FALSE(info.IsGeneDupsTree());
  EXPECT_EQ(info.GeneDupsRootIndex(), -1);
  EXPECT_EQ(info.TuloxValue, 1);
  EXPECT_TRUE(info.ComputeMinMax);
  // A new state already holds one group id, and the record tests count its bytes in their offsets.
  EXPECT_EQ(info.GroupIds.size(), 1u);
  EXPECT_EQ(info.NumCalibrations(), 0);
  EXPECT_TRUE(info.SetupTime >= 0.0 && info.SetupTime < 1.0);
}

// Setting a count creates the results and thereby makes the tree a gene duplication tree. Marking
// the tree alone does not: MarkGeneDupsTree(true) changes IsGeneDupsTree, yet GeneDupsFound stays
// false. The root index reads -1 until one is set.
TEST(TAnalysisInfo, GeneDuplicationResultsOnDemand) {
  TAnalysisInfo info;
  EXPECT_FALSE(info.GeneDupsFound());
  info.SetNumGeneDups(3);
  EXPECT_TRUE(info.IsGeneDupsTree());
  EXPECT_TRUE(info.GeneDupsFound());
  EXPECT_EQ(info.NumGeneDups(), 3);
  EXPECT_EQ(info.GeneDupsRootIndex(), -1);
  TAnalysisInfo other;
  other.SetIsGeneDupsTree(false);
  EXPECT_FALSE(other.IsGeneDupsTree());
  other.MarkGeneDupsTree(true);
  EXPECT_TRUE(other.IsGeneDupsTree());
  EXPECT_FALSE(other.GeneDupsFound());
}

// Codon positions are reported only for coding data, and the coverage counts only with
// dsoPartialDeletion. The first case sets 95 without that option and gets -1; the last sets 0 with
// it and gets 0, so zero is a real coverage and not a sign of absence.
TEST(TAnalysisInfo, SubsetQueries) {
  struct TCase {
    // Inside orva, testing names orva::testing, which hides the GoogleTest namespace of the same
    // name.
    testing::TFakeData Data;
    std::int32_t Subset;
    int Coverage;
    std::string Codons;
    int SiteCoverage;
  } cases[] = {
      {testing::TFakeData::Coding, dsoUseCodonPos2 | dsoUseNonCod, 95, "2nd+Noncoding", -1},
      {testing::TFakeData::Coding, dsoUseCodonPos1 | dsoUseCodonPos2 | dsoUseCodonPos3 | dsoPartialDeletion, 95,
       "1st+2nd+3rd", 95},
      {testing::TFakeData::Nucleotide, dsoUseCodonPos1 | dsoUseCodonPos3, 50, "", -1},
      {testing::TFakeData::Coding, dsoUseCodonPos3 | dsoPartialDeletion, 0, "3rd", 0},
  };
  for (const TCase& c : cases) {
    // Declared before the queries so that they see this case's kind of data; it is replaced on
    // each pass.
    testing::FakeActiveData data(c.Data);
    TAnalysisInfo info;
    info.SubsetOptions = c.Subset;
    info.SiteCoverage = c.Coverage;
    EXPECT_EQ(info.CodonPositions(), c.Codons);
    EXPECT_EQ(info.GetSiteCoverage(), c.SiteCoverage);
    // Holds for the unset coverage too: -1 gives 101, 95 gives 5 and 0 gives 100.
    EXPECT_EQ(info.SiteCoverageReverse(), 100 - c.SiteCoverage);
  }
}

TEST(TAnalysisInfo, OperationQueries) {
  struct TCase {
    TDistTreeDlgOption Op;
    bool PairwiseStyle;
  } cases[] = {
      {dtdoPairwiseDist, true}, {dtdoMCLTsTvBias, true},        {dtdoMLClockTest, false}, {dtdoMLModelTest, false},
      {dtdoNJTree, true},       {dtdoOLSComputeUserTreeBLens, true}, {dtdoNevrix, true},  {dtdoMPTree, false},
      {dtdoMLTree, false},      {dtdoMLIQTree, false},
  };
  for (const TCase& c : cases) {
    TAnalysisInfo info;
    // The answer follows from the operation alone here, as no pack or active data is set.
    info.InitialUsrOperation = c.Op;
    EXPECT_EQ(info.IsPairwiseStyleAnalysis(), c.PairwiseStyle) << DistTreeDlgOptionName(c.Op);
  }
}

// Walks through the sources of the answer in rising precedence. With neither pack nor request the
// question is an error, except for dtdoRelTimeBLens, which answers false although the active data
// is protein. A request brings in the active data, and a distance pack overrides that.
TEST(TAnalysisInfo, AminoAcidAnswer) {
  testing::FakeActiveData protein(testing::TFakeData::Protein);
  TAnalysisInfo info;
  try {
    info.isAminoAcid();
    // Reached only if nothing was thrown; it ends the test as failed.
    FAIL();
  } catch (const EOrvaError& e) {
    EXPECT_EQ(e.Message(), "AnalysisInfo is missing packs");
  }
  info.InitialUsrOperation = dtdoRelTimeBLens;
  EXPECT_FALSE(info.isAminoAcid());
  TProcessPack request;
  info.SetMyProcessPack(&request);
  EXPECT_TRUE(info.isAminoAcid());  // from the active data
  info.MyDistPack = std::make_unique<TDistPack>();
  info.MyDistPack->AddType(gdOneNuc);
  EXPECT_FALSE(info.isAminoAcid());  // the pack decides
}

TEST(TAnalysisInfo, RequestCarriesPlacementMode) {
  TProcessPack request;
  request.IsNevrixMode = true;
  TAnalysisInfo info;
  info.SetMyProcessPack(&request);
  // The mode is taken from the request when it is set, and Assign carries it on to the copy.
  EXPECT_TRUE(info.IsNevrixMode);
  TAnalysisInfo copy;
  copy.Assign(info);
  EXPECT_TRUE(copy.IsNevrixMode);
}

TEST(TAnalysisInfo, TaxaAndSpecies) {
  TAnalysisInfo info;
  FakeObject* a = new FakeObject("A");
  FakeObject* b = new FakeObject("B");
  b->Outgroup = true;
  // The last argument hands over ownership: info frees both fakes through the access functions, so
  // the test does not delete them.
  info.SetMyUsedOtuInfos({reinterpret_cast<TOtuInfo*>(a), reinterpret_cast<TOtuInfo*>(b)}, FakeOtuAccess(), true);
  EXPECT_EQ(info.NoOfTaxa(), 2);
  EXPECT_TRUE(info.OutgroupDefined());
  // A is not in the outgroup, which leaves one ingroup taxon. Were both flagged, this could not
  // hold.
  EXPECT_TRUE(info.IngroupDefined());
  EXPECT_TRUE(info.AllUsedOtusHaveSpecies());

  auto list = std::make_unique<TTreeList>();
  list->OTUNames = {"A", "B"};
  auto tree = std::make_unique<TTreeData>(2, false, false, false);
  list->Add(tree);
  // Comes after the used taxa are set, because the species names given to the list are drawn from
  // them.
  info.SetMyOriTreeList(std::move(list));
  EXPECT_EQ(info.MyOriTreeList->SpeciesName(0), "sp A");  // stored cleaned
  EXPECT_EQ(info.MyOriTreeList->SpeciesName(1), "sp B");
  // The blanks check that names are trimmed on their way into MyTaxaNames.
  info.MyOriTreeList->OTUNames[0] = " A ";
  info.LoadOtuNamesFromTreeList();
  EXPECT_EQ(info.MyTaxaNames, (TStringList{"A", "B"}));
}

TEST(TAnalysisInfo, AssignCopySurvivesFreeingTheSource) {
  // Earlier tests share the counter, so the absolute counts below need a known start.
  FakeObject::Live = 0;
  testing::FakeActiveData data(testing::TFakeData::Nucleotide);
  auto copy = std::make_unique<TAnalysisInfo>();
  {
    TAnalysisInfo source;
    source.DataFilename = "data.fas";
    source.NoOfSeqs = 3;
    source.NoOfSites = 4;
    source.MySeqs = {"ACGT", "ACGA", "TCGA"};
    source.MySiteStates = {{1, 0, 0, 0, 2, 0, 0, 0}, {4, 0, 0, 0, 8, 0, 0, 0}};
    source.MyD = std::make_shared<PDistanceMatrix>(CreateSquareMatrix(3));
    (*source.MyD)[2][1] = 0.25;
    source.MyV = CreateSquareMatrix(3);
    source.MyTaxaNames = {"a", "b", "c"};
    source.AuxStrings = {"x"};
    source.AuxIntArray = {1, 2};
    source.MyDistPack = std::make_unique<TDistPack>();
    source.MyDistPack->AddType(gdKimura2para);
    source.MyTreePack = std::make_unique<TTreePack>();
    source.MyTreePack->AddTreeType(ttNJ);
    source.MyTreePack->SetMLInitialTreesMethod(1);
    source.MyOriTree = std::make_unique<TTreeData>(3, true, false, false);
    source.MyOriTreeList = std::make_unique<TTreeList>();
    auto t = std::make_unique<TTreeData>(3, true, false, false);
    source.MyOriTreeList->Add(t);
    source.MyMLAnalyzer.reset(MakeFake<TMLTreeAnalyzer>("ml"), FakeOps<TMLTreeAnalyzer>());
    source.MyRelTimeComputer.reset(MakeFake<TReltimeComputer>("rt"), FakeOps<TReltimeComputer>());
    source.MyCalibrations.reset(MakeFake<TCalibrations>("cal"), FakeOps<TCalibrations>());
    // The fake cannot be asked for its calibrations, so the count comes from this function. The
    // copy reports 2 after the source is gone, so Assign takes the function along.
    source.CalibrationCount = [](const TCalibrations&) { return 2; };
    source.GroupInfo.reset(MakeFake<TGroupInfo>("groups"), FakeOps<TGroupInfo>());
    source.MyBootPartitionList.reset(MakeFake<TPartitionList>("parts"), FakeOps<TPartitionList>());
    source.MyDistComputer.reset(MakeFake<TSeqDistBase>("dist"), FakeOps<TSeqDistBase>());
    source.SetNumGeneDups(2);
    source.SetGeneDupsRootIndex(5);
    // Borrowed taxa: the copy must make its own.
    FakeObject otu("t1");
    // False means borrowed: source must not free otu, which lives on the stack and is destroyed
    // before source.
    source.SetMyUsedOtuInfos({reinterpret_cast<TOtuInfo*>(&otu)}, FakeOtuAccess(), false);
    const int liveBefore = FakeObject::Live;
    copy->Assign(source);
    // One copy each of the analyser, computer, calibrations, groups, partitions and the taxon.
    EXPECT_EQ(FakeObject::Live, liveBefore + 6);
  }
  EXPECT_EQ(FakeObject::Live, 6);  // the source freed its own, not the borrowed taxon twice
  EXPECT_EQ(copy->DataFilename, "data.fas");
  EXPECT_EQ(copy->MySeqs[2], "TCGA");
  EXPECT_EQ(copy->MySiteStates[1][4], 8);
  EXPECT_DOUBLE_EQ((*copy->MyD)[2][1], 0.25);
  EXPECT_EQ(copy->MyV.size(), 3u);
  EXPECT_TRUE(copy->MyDistPack->ContainsDistType(gdKimura2para));
  EXPECT_EQ(copy->MyTreePack->GetMLInitialTreesMethod(), 1);
  EXPECT_EQ(copy->MyOriTree->NoOfOTUs(), 3);
  EXPECT_EQ(copy->MyOriTreeList->NoOfTrees(), 1);
  EXPECT_EQ(AsFake(copy->MyMLAnalyzer.get()).Text, "ml");
  EXPECT_EQ(AsFake(copy->MyUsedOtuInfos[0]).Text, "t1");
  // Although the source only borrowed its taxon, the copy made its own and therefore has to free
  // it.
  EXPECT_TRUE(copy->OwnsOtuInfos);
  EXPECT_EQ(copy->NumCalibrations(), 2);
  EXPECT_FALSE(copy->MyDistComputer);
  EXPECT_NE(copy->ProgressWindow, nullptr);
  EXPECT_EQ(copy->NumGeneDups(), 2);
  EXPECT_EQ(copy->GeneDupsRootIndex(), -1);  // not copied
  copy.reset();
  // Zero shows that the copy released all six of its objects, each once.
  EXPECT_EQ(FakeObject::Live, 0);
}

TEST(TGeneDupsInfo, RecordGoldenBytesAndBadRecords) {
  TGeneDupsInfo g;
  g.GeneTreeRooted = true;
  // The flag not set here is the 00 between the two 01 bytes. The five counts are all different,
  // so two swapped fields would change the bytes.
  g.UsedSpeciesTree = true;
  g.NumConfigs = 3;
  g.NumGeneDups = 5;
  g.NumSpeciations = 7;
  g.NumSpecies = 2;
  g.GeneDupsRootIndex = 4;
  const std::string bytes = testing::RecordBytes([&](TBinaryWriter& w) { g.WriteToFile(w); });
  // Three flag bytes, then five little-endian 32-bit integers, 23 bytes in all: 3, 5, 7, 2 and 4.
  EXPECT_EQ(testing::ToHex(bytes), "0100010300000005000000070000000200000004000000");
  TGeneDupsInfo back;
  std::istringstream in(bytes, std::ios::binary);
  TBinaryReader r(in);
  ASSERT_TRUE(back.ReadFromFile(r));
  EXPECT_EQ(testing::RecordBytes([&](TBinaryWriter& w) { back.WriteToFile(w); }), bytes);

  // A failed read reports through a user dialog as well as by returning false, so the fake dialogs
  // must be in place before the damaged records are read.
  testing::FakeUserDialogs dialogs;
  testing::ExpectTruncationsRefusedAndMutationsSafe(bytes, [](TBinaryReader& rr) {
    TGeneDupsInfo x;
    return x.ReadFromFile(rr);
  });
  ASSERT_FALSE(dialogs.Shown.empty());
  // Searching backwards from position 0 can match only at the start, so this checks the prefix and
  // leaves the rest of the message open.
  EXPECT_EQ(dialogs.Shown[0].Text.rfind("Oh no! An error has occurred: ", 0), 0u);
}

// Takes FASTA lines with exactly one sequence. The first case joins "ACGT", "TTGA" and "CC",
// dropping the trailing blank and the empty line; the second drops carriage returns. Two headers,
// no header, or a header without residues are errors.
TEST(TNevrixAnalysisInfo, LoadTargetSequence) {
  struct TCase {
    TStringList Lines;
    std::string Name, Sequence, Error;
  } cases[] = {
      {{">query one", "ACGT", "TTGA ", "", "CC"}, "query one", "ACGTTTGACC", ""},
      {{">q\r", "AC\r"}, "q", "AC", ""},
      {{">a", "AC", ">b", "GT"}, "", "", "more than one sequence"},
      {{"ACGT"}, "", "", "holds no sequence"},
      {{">only name"}, "", "", "holds no sequence"},
  };
  for (const TCase& c : cases) {
    TNevrixAnalysisInfo info;
    info.NevrixTargetName = "old";
    if (c.Error.empty()) {
      info.LoadTargetSequence(c.Lines);
      EXPECT_EQ(info.NevrixTargetName, c.Name);
      EXPECT_EQ(info.NevrixTargetSequence, c.Sequence);
    } else {
      try {
        info.LoadTargetSequence(c.Lines);
        ADD_FAILURE() << c.Error;
      } catch (const EOrvaError& e) {
        EXPECT_NE(e.Message().find(c.Error), std::string::npos) << e.Message();
        // A refused input leaves the earlier target in place.
        EXPECT_EQ(info.NevrixTargetName, "old");
      }
    }
  }
}

// The target takes index 0 and the others move up by one, so the old distance 0.3 between r1 and
// r2 lands at [2][1]. PairwiseDistances[i] goes to row 0, column i + 1, and to its mirror cell.
TEST(TNevrixAnalysisInfo, TargetGoesFirstInTheMatrix) {
  TNevrixAnalysisInfo info;
  info.MyD = std::make_shared<PDistanceMatrix>(CreateSquareMatrix(2));
  (*info.MyD)[0][1] = (*info.MyD)[1][0] = 0.3;
  info.NoOfSeqs = 2;
  info.MyTaxaNames = {"r1", "r2"};
  info.NevrixTargetName = "q";
  info.PairwiseDistances = {0.1, 0.2};
  info.AddTargetToMatrix();
  ASSERT_EQ(info.MyD->size(), 3u);
  EXPECT_EQ(info.NoOfSeqs, 3);
  EXPECT_DOUBLE_EQ((*info.MyD)[0][2], 0.2);
  EXPECT_DOUBLE_EQ((*info.MyD)[1][0], 0.1);
  EXPECT_DOUBLE_EQ((*info.MyD)[2][1], 0.3);
  EXPECT_DOUBLE_EQ((*info.MyD)[0][0], 0.0);
  EXPECT_EQ(info.MyTaxaNames, (TStringList{"q", "r1", "r2"}));
  // By now the matrix has three sequences, so a single distance does not fit; the call throws and
  // the matrix keeps its size.
  info.PairwiseDistances = {0.1};
  EXPECT_THROW(info.AddTargetToMatrix(), EOrvaError);
  EXPECT_EQ(info.MyD->size(), 3u);
}

// The engines' settings of a run, by what each engine takes: every one the worker count (at
// least 1) and a set branch-swap filter; a search also the pack's level and the initial-tree
// method; a model test the method and the options' category count; the rest keeps the defaults.
TEST(EngineSettings, EachEngineTakesWhatItsRunSays) {
  // Thread counts 0 and -2 become 1. Filters 0 and -1 count as unset and give 3.5, while
  // 2147483647 passes unchanged. The rearrangement sets the search level: ttSPRFast 3,
  // ttSPRExtensive 5, ttNNI or none 1.
  struct TCase {
    int Threads;
    double Filter;
    TTreeType Swap;  // ttNone: no rearrangement chosen
    int Cats;
    int WantThreads;
    double WantFilter;
    int WantSearchLevel;
  } cases[] = {
      {4, 3.0, ttSPRFast, 4, 4, 3.0, 3},       {0, 0.0, ttSPRExtensive, 0, 1, 3.5, 5},
      {-2, -1.0, ttNone, 3, 1, 3.5, 1},        {1, 2147483647.0, ttNNI, 6, 1, 2147483647.0, 1},
  };
  // An untouched settings object, the yardstick for fields that an engine is not meant to take
  // over.
  const TEngineSettings defaults;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Threads);
    TAnalysisInfo info;
    info.NumThreads = c.Threads;
    info.MLBLensFilter = c.Filter;
    // Set in each case, yet the plain settings below must still show the default method; only
    // search and model test take it.
    info.MLInitialTreesMethod = 1;
    info.MyTreePack = std::make_unique<TTreePack>();
    if (c.Swap != ttNone) info.MyTreePack->AddTreeType(c.Swap);
    info.MyDistPack = std::make_unique<TDistPack>();
    info.MyDistPack->NoOfGammaCategories = c.Cats;
    const TEngineSettings plain = EngineSettingsOf(info), search = SearchSettingsOf(info),
                          test = ModelTestSettingsOf(info);
    for (const TEngineSettings* s : {&plain, &search, &test}) {
      EXPECT_EQ(s->NoOfThreads, c.WantThreads);
      EXPECT_EQ(s->MLBLensFilter, c.WantFilter);
      EXPECT_EQ(s->MaxIter, defaults.MaxIter);
      EXPECT_EQ(s->DeltaL, defaults.DeltaL);
    }
    EXPECT_EQ(plain.SearchLevel, defaults.SearchLevel);
    EXPECT_EQ(plain.InitialTreeMethod, defaults.InitialTreeMethod);
    EXPECT_EQ(plain.NoOfGammaCats, defaults.NoOfGammaCats);
    EXPECT_EQ(search.SearchLevel, c.WantSearchLevel);
    EXPECT_EQ(search.InitialTreeMethod, 1);
    EXPECT_EQ(search.NoOfGammaCats, defaults.NoOfGammaCats);
    EXPECT_EQ(test.SearchLevel, defaults.SearchLevel);
    EXPECT_EQ(test.InitialTreeMethod, 1);
    // A category count of 0 means none chosen, so the default stands.
    EXPECT_EQ(test.NoOfGammaCats, c.Cats > 0 ? c.Cats : defaults.NoOfGammaCats);
  }
  // Without packs: the search level of no rearrangement, the defaults' categories.
  const TAnalysisInfo bare;
  EXPECT_EQ(SearchSettingsOf(bare).SearchLevel, 1);
  EXPECT_EQ(ModelTestSettingsOf(bare).NoOfGammaCats, defaults.NoOfGammaCats);
}

}  // namespace
}  // namespace orva
