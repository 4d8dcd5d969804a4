// Preparing a run: taxa and group checks, the preferences carried into the run (headless, on the
// preferences model), user-tree flows with a scripted topology editor, groups files.

#include <gtest/gtest.h>

#include <fstream>

#include "analysis/options/IAnalysisPrefs.h"
#include "analysis/options/ITreeInputForm.h"
#include "analysis/options/MActiveDataState.h"
#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MUserTreeMatch.h"
#include "core/EOrvaError.h"
#include "core/MStringUtils.h"
#include "core/MRuntimeProgress.h"
#include "data/MD_InputDistData.h"
#include "data/MD_InputSeqData.h"
#include "data/MOtuInfo.h"
#include "data/MSeqDataBuilder.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScopedTempProfile.h"

namespace orva {
namespace {

using orva::testing::FakeUserDialogs;
using orva::testing::ScopedTempProfile;

struct TTaxon {
  std::string Name;
  std::string Group;
};

// Active sequence data holding taxa over one site (the preparation reads no residues).
void MakeActiveSeqData(const std::vector<TTaxon>& taxa, bool nuc, bool coding) {
  TSeqDataBuilder builder(static_cast<int>(taxa.size()), 1, nuc);
  for (const TTaxon& t : taxa) builder.AddTaxon(t.Name, nuc ? "A" : "M").GroupName = t.Group;
  builder.Data().IsCoding = coding;
  SetD_InputSeqData(builder.Finish());
}

std::vector<TTaxon> Taxa(int n, const std::vector<std::string>& groups = {}) {
  std::vector<TTaxon> t;
  for (int i = 0; i < n; ++i)
    t.push_back({"T" + std::to_string(i + 1), i < static_cast<int>(groups.size()) ? groups[i] : ""});
  return t;
}

class PrepareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOptionEnvironment env;
    env.Processors = 4;
    env.FileExists = [this](const std::string& f) { return std::ifstream(f).good() || f == Existing; };
    Prefs = std::make_unique<THeadlessAnalysisPrefs>(env, Profile.Root + "prefs.ini");
    FPrevious = SetAnalysisPrefs(Prefs.get());
  }
  void TearDown() override {
    SetAnalysisPrefs(FPrevious);
    SetD_InputSeqData(nullptr);
    SetD_InputDistData(nullptr);
    SetTreeInputFormFactory({});
  }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = Profile.Root + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::vector<std::string> WarningTexts() const {
    std::vector<std::string> t;
    for (const auto& m : Dialogs.Shown) t.push_back(m.Text);
    return t;
  }

  ScopedTempProfile Profile;
  FakeUserDialogs Dialogs;
  TActiveDataState Active;
  std::unique_ptr<THeadlessAnalysisPrefs> Prefs;
  std::string Existing;
  IAnalysisPrefs* FPrevious = nullptr;
};

// ---- taxa and groups ----

TEST_F(PrepareTest, GroupAndTaxaChecks) {
  struct Case {
    TDistTreeDlgOption Op;
    int Taxa;
    std::vector<std::string> Groups;
    std::string Message;  // the warning shown, empty when the preparation passes
    bool Raises;          // a message-carrying exception instead of a warning
    int Code;
  };
  const Case cases[] = {
      {dtdoBetweenGroupMean, 4, {"A", "A", "A", "A"}, "At least two groups must be defined.", false, 4512},
      {dtdoBetweenGroupMean, 4, {"A", "a", "B", "B"}, "", false, 0},  // group names in any letter case
      {dtdoNetGroupMean, 3, {"A", "A"}, "At least two groups must be defined.", false, 4512},
      {dtdoWithinGroupMean, 4, {}, "At least one group must be defined.", false, 4512},
      {dtdoWithinGroupMean, 4, {"A"}, "At least 2 taxa are required to be in the groups analyzed", false, 4513},
      {dtdoInterPopDiversity, 4, {"P", "P"}, "At least two groups (subpopulations) must be defined.", false, 4512},
      {dtdoAvgDiversityForEntirePop, 4, {},
       "At least one group must be defined to use this option.  If you wish to calculate mean distance, please use "
       "the \"Overall mean...\" option in the Distances menu.",
       false, 4512},
      {dtdoMPTree, 3, {}, "At least 4 taxa are required", false, 4513},
      {dtdoNJTree, 2, {}, "At least 3 taxa are required", false, 4513},
      {dtdoMLCodonOmega, 2, {}, "At least 3 taxa are required for the codon selection analysis", true, 4513},
      {dtdoMPTree, 4, {}, "", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(DistTreeDlgOptionName(c.Op)) + " with " + std::to_string(c.Taxa) + " taxa");
    Dialogs.Shown.clear();
    MakeActiveSeqData(Taxa(c.Taxa, c.Groups), true, false);
    TAnalysisInfo info;
    TRuntimeProgress progress;
    info.ProgressWindow = &progress;
    if (c.Message.empty()) {
      EXPECT_NO_THROW(info.PrepareTaxaAndGroups(c.Op));
      EXPECT_TRUE(Dialogs.Shown.empty());
      continue;
    }
    try {
      info.PrepareTaxaAndGroups(c.Op);
      ADD_FAILURE() << "no stop";
    } catch (const EOrvaError& e) {
      EXPECT_EQ(e.HelpContext(), c.Code);
      if (c.Raises) {
        EXPECT_EQ(e.Message(), c.Message);
        EXPECT_TRUE(Dialogs.Shown.empty());
      } else {
        EXPECT_EQ(e.Message(), "") << "a shown warning stops silently";
        EXPECT_EQ(WarningTexts(), std::vector<std::string>{c.Message});
      }
    }
  }
}

TEST_F(PrepareTest, GroupAnalysesTakeOnlyGroupedTaxaAndNumberTheirGroups) {
  MakeActiveSeqData({{"a", "North"}, {"b", ""}, {"c", "south"}, {"d", "north"}, {"e", "Outgroup"}}, true, false);
  D_InputSeqData()->OtuInfos->Otu(4)->IsOutgroup = true;
  TAnalysisInfo info;
  TRuntimeProgress progress;
  info.ProgressWindow = &progress;
  info.PrepareTaxaAndGroups(dtdoBetweenGroupMean);
  EXPECT_EQ(info.MyTaxaNames, (TStringList{"a", "c", "d", "e"}));
  EXPECT_EQ(info.NoOfSeqs, 4);
  EXPECT_EQ(info.NoOfGps, 3);
  EXPECT_EQ(info.GroupIds, (std::vector<std::int32_t>{0, 1, 0, 2}));
  EXPECT_EQ(info.GetOutgroupFlags(), (std::vector<bool>{false, false, false, true}));
  EXPECT_EQ(progress.AnalysisOptions(), (std::vector<std::string>{"No. of Taxa:4", "No. of Groups:3"}));

  // Other analyses take every used taxon and keep the one-element group array.
  info.PrepareTaxaAndGroups(dtdoNJTree);
  EXPECT_EQ(info.NoOfSeqs, 5);
  EXPECT_EQ(info.GroupIds.size(), 1u);
  const TStringList gp = info.MyGpNames();
  EXPECT_NE(std::find(gp.begin(), gp.end(), "a=North"), gp.end());
  EXPECT_EQ(std::count_if(gp.begin(), gp.end(), [](const std::string& l) { return l.rfind("b=", 0) == 0; }), 0);
}

// ---- options into the run ----

struct TBitsCase {
  const char* Label;
  TDistTreeDlgOption Op;
  bool Nuc, Coding;
  std::vector<std::pair<std::string, std::string>> Choices;
  bool UntickThird;
  std::int32_t Bits;
  bool Pairwise;  // gdPairwise added to the distance pack
};

TEST_F(PrepareTest, DataSubsetBitsByOperation) {
  constexpr std::int32_t cp = dsoUseNuc | dsoUseCodonPos1 | dsoUseCodonPos2 | dsoUseCodonPos3 | dsoUseNonCod;
  const TBitsCase cases[] = {
      {"NJ, coding, 1st+2nd", dtdoNJTree, true, true, {}, true,
       dsoUseNuc | dsoUseCodonPos1 | dsoUseCodonPos2 | dsoPairwiseDeletion | dsoDistanceAnalysis, true},
      {"NJ, noncoding nucleotides", dtdoNJTree, true, false, {}, false,
       dsoUseNuc | dsoUseNonCod | dsoPairwiseDeletion | dsoDistanceAnalysis, true},
      {"NJ, complete deletion", dtdoNJTree, true, false, {{"Gaps/Missing Data Treatment", "Complete deletion"}},
       false, dsoUseNuc | dsoUseNonCod | dsoCompleteDeletion | dsoDistanceAnalysis, true},
      {"pairwise distances, amino acids", dtdoPairwiseDist, false, false, {}, false,
       dsoUseAmino | dsoPairwiseDeletion | dsoDistanceAnalysis, false},
      {"pairwise distances, coding as amino acids", dtdoPairwiseDist, true, true,
       {{"Substitutions Type", "Amino acid"}}, false,
       dsoUseCodon | dsoUseAmino | dsoPairwiseDeletion | dsoDistanceAnalysis, false},
      {"MP, coding, as amino acids", dtdoMPTree, true, true, {{"Substitutions Type", "Amino acid"}}, false,
       dsoParsimony | dsoUseCodon | dsoUseAmino, false},
      {"MP, coding, nucleotide parsimony", dtdoMPTree, true, true, {{"Substitutions Type", "Nucleotide"}}, false,
       dsoParsimony | cp, false},
      {"MP, noncoding", dtdoMPTree, true, false, {}, false, dsoParsimony | dsoUseNuc, false},
      {"MP, amino acids", dtdoMPTree, false, false, {}, false, dsoParsimony | dsoUseAmino, false},
      {"ML, amino acids", dtdoMLTree, false, false, {}, false, dsoLikelihoodAnalysis | dsoUseAmino, false},
      {"ML, noncoding", dtdoMLTree, true, false, {}, false, dsoLikelihoodAnalysis | dsoUseNuc | dsoUseNonCod, false},
      {"ML codon omega", dtdoMLCodonOmega, true, true, {}, false, dsoLikelihoodAnalysis | cp, true},
  };
  for (const TBitsCase& c : cases) {
    SCOPED_TRACE(c.Label);
    MakeActiveSeqData(Taxa(6), c.Nuc, c.Coding);
    Prefs->Choices = c.Choices;
    Prefs->Edit = [&c](TAnalysisPrefsModel& m) {
      // The model keeps the ticks of the last visit: start from all four.
      for (int p = 0; p < 4; ++p) m.TickCodonPosition(p, true);
      if (c.UntickThird) {
        EXPECT_TRUE(m.TickCodonPosition(2, false));
        EXPECT_TRUE(m.TickCodonPosition(3, false));
      }
    };
    TAnalysisInfo info;
    ASSERT_TRUE(info.GetAnalysisOptions(c.Op));
    const TAnalysisPrefsModel& m = Prefs->Model();
    // The gap bits follow the row the preferences show; the rest is the operation's.
    std::int32_t expected = c.Bits;
    if (!m.HasRow("Gaps/Missing Data Treatment")) expected &= ~(dsoPairwiseDeletion | dsoCompleteDeletion);
    if (m.IsCompleteDeletion()) expected = (expected & ~dsoPairwiseDeletion) | dsoCompleteDeletion;
    EXPECT_EQ(info.SubsetOptions, expected) << "dialog gaps: " << m.GetRowValue("Gaps/Missing Data Treatment");
    ASSERT_TRUE(info.MyDistPack);
    if (c.Pairwise) {
      EXPECT_TRUE(info.MyDistPack->ContainsDistType(gdPairwise));
    }
    EXPECT_EQ(info.NumThreads, OperationIn(c.Op, {dtdoNJTree, dtdoMPTree, dtdoMLTree}) ? m.GetNumThreads() : 1);
    ASSERT_TRUE(info.MyTreePack);
  }
}

TEST_F(PrepareTest, ClockSettings) {
  MakeActiveSeqData(Taxa(6), true, false);
  // Both analyses run on a user tree.
  const std::string tree = Write("clock.nwk", "((T1,T2),(T3,T4),(T5,T6));");
  Prefs->Model().SetUserTreeFile(tree);
  Prefs->Edit = [&tree](TAnalysisPrefsModel& m) {
    int row = -1;
    if (m.FindRowIndex("User Tree File", row) && m.Rows()[static_cast<std::size_t>(row)]->GetIsApplicable()) {
      EXPECT_TRUE(m.AcceptTreeFile(row, tree));
    }
  };
  TAnalysisInfo global;
  global.BootReps = 7;
  ASSERT_TRUE(global.GetAnalysisOptions(dtdoMLClockTest)) << ::testing::PrintToString(WarningTexts());
  EXPECT_EQ(global.ClockType, ctGlobal);
  EXPECT_EQ(global.BootReps, 0);

  TAnalysisInfo local;
  local.MaxRateRatio = 3.0;
  ASSERT_TRUE(local.GetAnalysisOptions(dtdoRelTimeML));
  EXPECT_EQ(local.ClockType, ctLocal);
  EXPECT_EQ(local.ClockLevel, Prefs->Model().GetClockLevel());
  EXPECT_FALSE(local.MergeRates);
  EXPECT_EQ(local.BootReps, Prefs->Model().GetBootReps());
  EXPECT_DOUBLE_EQ(local.MaxRateRatio, 20.0) << "outside developer mode";
  EXPECT_EQ(local.SubsetOptions & dsoLikelihoodAnalysis, dsoLikelihoodAnalysis);
}

struct FakeSummary {
  std::vector<std::string> Lines;
  std::time_t Start = 0;
};

TEST_F(PrepareTest, DefaultsOnNucleotidesFillTheRun) {
  MakeActiveSeqData(Taxa(5), true, false);
  TAnalysisInfo info;
  TRuntimeProgress progress;
  info.ProgressWindow = &progress;
  TStringList counted;
  info.CountOptionsUsage = [&counted](const TStringList& lines) { counted = lines; };
  info.AnalysisSummary.reset(reinterpret_cast<TAnalysisSummary*>(new FakeSummary),
                             {[](TAnalysisSummary* s) { delete reinterpret_cast<FakeSummary*>(s); }, nullptr});
  info.SummaryAccess.AddLine = [](TAnalysisSummary& s, const std::string& l) {
    reinterpret_cast<FakeSummary&>(s).Lines.push_back(l);
  };
  info.SummaryAccess.SetStartTime = [](TAnalysisSummary& s, std::time_t t) { reinterpret_cast<FakeSummary&>(s).Start = t; };
  const std::time_t before = std::time(nullptr);
  ASSERT_TRUE(info.GetAnalysisOptions(dtdoPairwiseDist));

  ASSERT_TRUE(info.MyDistPack);
  EXPECT_TRUE(info.MyDistPack->ContainsDistType(gdMCL));
  EXPECT_TRUE(info.MyDistPack->ContainsDistType(gdPairwise));
  EXPECT_EQ(info.SubsetOptions, dsoUseNuc | dsoUseNonCod | dsoPairwiseDeletion | dsoDistanceAnalysis);
  EXPECT_EQ(info.NumThreads, 1);
  ASSERT_FALSE(info.AnalysisPrefsChosen.empty());
  EXPECT_EQ(info.AnalysisPrefsChosen.front(), "Analysis ====================");
  EXPECT_EQ(counted, info.AnalysisPrefsChosen);
  const auto& summary = *reinterpret_cast<const FakeSummary*>(info.AnalysisSummary.get());
  EXPECT_EQ(summary.Lines, info.AnalysisPrefsChosen);
  EXPECT_GE(summary.Start, before);
  // The taxa line first, then the chosen options.
  ASSERT_EQ(progress.AnalysisOptions().size(), 1 + info.AnalysisPrefsChosen.size());
  EXPECT_EQ(progress.AnalysisOptions().front(), "No. of Taxa:5");
  EXPECT_EQ(Prefs->NoOfTaxa(), 5);
  EXPECT_EQ(Prefs->Showings, 1);
}

TEST_F(PrepareTest, ShowingAnswers) {
  MakeActiveSeqData(Taxa(5), true, false);
  {
    Prefs->Results = {mrRetry, mrRetry, mrOk};
    TAnalysisInfo info;
    EXPECT_TRUE(info.GetAnalysisOptions(dtdoNJTree));
    EXPECT_EQ(Prefs->Showings, 3) << "shown again after restoring the defaults";
  }
  {
    Prefs->Results = {mrCancel};
    TAnalysisInfo info;
    EXPECT_FALSE(info.GetAnalysisOptions(dtdoNJTree));
    EXPECT_FALSE(info.MyDistPack);
  }
  {
    IsSessionTest = true;
    Prefs->Results = {mrCancel};  // nobody answers in the self-test
    TAnalysisInfo info;
    EXPECT_TRUE(info.GetAnalysisOptions(dtdoNJTree));
    IsSessionTest = false;
  }
  {
    // A protein-coding check before anything is shown.
    TAnalysisInfo info;
    const int shown = Prefs->Showings;
    try {
      info.GetAnalysisOptions(dtdoSelectionZTest);
      ADD_FAILURE();
    } catch (const EOrvaError& e) {
      EXPECT_EQ(e.Message(), "Codon-based tests Of selection require coding sequences.");
      EXPECT_EQ(e.HelpContext(), 4505);
    }
    EXPECT_EQ(Prefs->Showings, shown);
  }
}

TEST(PrepareStandalone, PrototypeModeSavesOnlyAndAnswersFalse) {
  ScopedTempProfile profile;
  TOptionEnvironment env;
  env.IsPrototyper = true;
  THeadlessAnalysisPrefs prefs(env, profile.Root + "p.ini");
  prefs.Model().SetIsNucleotide(true);
  IAnalysisPrefs* previous = SetAnalysisPrefs(&prefs);
  TAnalysisInfo info;
  EXPECT_FALSE(info.GetAnalysisOptions(dtdoNJTree));
  EXPECT_EQ(prefs.Showings, 1);
  EXPECT_EQ(info.NoOfSeqs, 0) << "no taxa are prepared without data";
  EXPECT_FALSE(info.MyTreePack);
  SetAnalysisPrefs(previous);
}

// A choice the rows refuse names the row and the value, with the option reader's own reason where
// it has one: a headless caller (the runner) has nobody to look at the dialog.
TEST_F(PrepareTest, RefusedChoiceNamesRowValueAndReason) {
  struct Case {
    bool Amino;
    TDistTreeDlgOption Op;
    std::pair<std::string, std::string> Choice;
    std::vector<std::string> Holds;
  };
  const Case cases[] = {
      {false, dtdoMLTree, {"Branch Swap Filter", "Sometimes"},
       {"\"Sometimes\" for \"Branch Swap Filter\"", "Invalid Branch length filter selected"}},
      {false, dtdoMLTree, {"Model/Method", "WAG model"},
       {"\"WAG model\" for \"Model/Method\"", "a model for amino-acid sequences", "hold nucleotide sequences"}},
      {true, dtdoMLTree, {"Model/Method", "Kimura 2-parameter model"},
       {"a model for nucleotide sequences", "hold amino-acid sequences"}},
      {false, dtdoMLTree, {"No Such Row", "1"}, {"\"1\" for \"No Such Row\" (no such row"}},
  };
  for (const Case& c : cases) {
    MakeActiveSeqData(Taxa(4), !c.Amino, false);
    Prefs->Choices = {c.Choice};
    TAnalysisInfo info;
    try {
      info.GetAnalysisOptions(c.Op);
      ADD_FAILURE() << c.Choice.first << "=" << c.Choice.second << " was taken";
    } catch (const EOrvaError& e) {
      for (const std::string& part : c.Holds) EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
    }
  }
}

TEST_F(PrepareTest, TaxaTripletOfTajimasTest) {
  MakeActiveSeqData(Taxa(5), true, false);
  Prefs->Choices = {{"Taxon A", "T2"}, {"Taxon B", "T5"}, {"Outgroup", "T1"}};
  TAnalysisInfo info;
  ASSERT_TRUE(info.GetAnalysisOptions(dtdoTajimaClockTest));
  TStringList triplet = {"before"};
  info.GetTaxaTriplet(triplet);
  EXPECT_EQ(triplet, (TStringList{"before", "T2", "T5", "T1"}));
}

// ---- user trees ----

class FakeEditor : public ITreeInputForm {
 public:
  struct Script {
    TModalResult Result = mrOk;
    std::string Newick = "((T1,T2),(T3,T4));";
    std::string File = "/edited.nwk";
    TStringList Removed;
    bool Edited = true;
    // What the run state handed over.
    TStringList Names;
    std::string GivenFile;
    int Shown = 0;
  };
  explicit FakeEditor(Script& s) : S(s) {}
  void SetFileName(const std::string& f) override { S.GivenFile = f; }
  TModalResult ShowModal() override {
    ++S.Shown;
    return S.Result;
  }
  std::string Newick() const override { return S.Newick; }
  std::string FileName() const override { return S.File; }
  TStringList RemovedTaxa() const override { return S.Removed; }
  bool TreeEdited() const override { return S.Edited; }
  Script& S;
};

class UserTreeTest : public PrepareTest {
 protected:
  void SetUp() override {
    PrepareTest::SetUp();
    SetTreeInputFormFactory([this](const TStringList& names, TRuntimeProgress*) {
      Editor.Names = names;
      return std::make_unique<FakeEditor>(Editor);
    });
    MakeActiveSeqData({{"Homo sapiens", "A"}, {"Pan", "A"}, {"Gorilla", "B"}, {"Pongo", "B"}, {"Hylobates", ""}},
                      true, false);
  }
  std::unique_ptr<TAnalysisInfo> Info(TDistTreeDlgOption op = dtdoNJTree) {
    auto info = std::make_unique<TAnalysisInfo>();
    info->PrepareTaxaAndGroups(op);
    info->MyTreePack = std::make_unique<TTreePack>();
    info->MyTreePack->TreeTypes[0] = ttUserTree;
    return info;
  }
  bool Load(TAnalysisInfo& info, const std::string& file, bool noAutomatic = false) {
    info.UserTreeFile = file;
    info.MyTreePack->TreeFile = file;
    return info.LoadUserTreeFile(dtdoNJTree, file, noAutomatic, ttNJ, &NamesOut, nullptr);
  }
  FakeEditor::Script Editor;
  TStringList NamesOut;
};

TEST_F(UserTreeTest, EveryNameMatchedNeedsNoQuestion) {
  const std::string file =
      Write("t.nwk", "((('Homo sapiens':0.1,Pan:0.2):0.05,(Extra_one:0.3,Gorilla:0.4):0.06):0.01,(Pongo:0.5,"
                     "(Hylobates:0.6,Extra2:0.7):0.08):0.02);\n");
  auto info = Info();
  ASSERT_TRUE(Load(*info, file));
  EXPECT_TRUE(Dialogs.Questions.empty());
  EXPECT_EQ(Editor.Shown, 0);
  EXPECT_EQ(info->UserTreeFile, file);
  EXPECT_EQ(info->MyTreePack->TreeFile, file);
  EXPECT_EQ(NamesOut, (TStringList{"Homo sapiens", "Pan", "Gorilla", "Pongo", "Hylobates"}));
  // The extra tips are pruned; their branches join the sibling's.
  EXPECT_EQ(info->UserTreeNewick.find("Extra"), std::string::npos) << info->UserTreeNewick;
  const TUserTreeMatch m = MatchUserTree(file, NamesOut);
  EXPECT_EQ(m.Removed, (TStringList{"Extra one", "Extra2"}));
  ASSERT_TRUE(m.Tree);
  EXPECT_EQ(m.Tree->NoOfOTUs(), 5);
  EXPECT_NEAR(m.Tree->SBL(), 0.1 + 0.2 + 0.05 + 0.06 + 0.4 + 0.01 + 0.5 + 0.02 + 0.08 + 0.6, 1e-12);
  EXPECT_EQ(info->NoOfSeqs, 5);
}

// Leaves named outside ASCII match the data's names as they are, and as the data readers clean
// them to ASCII.
TEST_F(UserTreeTest, LeavesOutsideAsciiMatchTheDataNames) {
  const std::string file = Write("u.nwk", "((Caf\xC3\xA9:1,Pan:2):1,(Gorilla:3,\xC3\x91" "and\xC3\xBA:4):1);\n");
  const TStringList kept{"Caf\xC3\xA9", "Pan", "Gorilla", "\xC3\x91" "and\xC3\xBA"};
  TStringList cleaned = kept;
  for (std::string& name : cleaned) name = AsciiOnlyCleanedTaxonName(name);
  for (const TStringList& names : {kept, cleaned}) {
    const TUserTreeMatch m = MatchUserTree(file, names);
    EXPECT_TRUE(m.AllMatched) << names[0];
    EXPECT_TRUE(m.Removed.empty()) << names[0];
    EXPECT_EQ(m.Names, names);
  }
}

TEST_F(UserTreeTest, QuestionsAndAnswers) {
  const std::string mismatch = Write("m.nwk", "((Homo_sapiens,Pan),(Gorilla,(Pongo,Other)));");
  const std::string broken = Write("b.nwk", "((Homo_sapiens,Pan),(Gorilla;");
  struct Case {
    const char* Label;
    std::string File;
    bool NoAutomatic;
    int Answer;
    bool Result;
    std::string Caption;  // empty: no question
    int EditorShown;
  };
  const Case cases[] = {
      {"mismatch, automatic", mismatch, false, 1000, true, "Taxa Name Mismatch", 0},
      {"mismatch, cancel", mismatch, false, 1002, false, "Taxa Name Mismatch", 0},
      {"mismatch, editor", mismatch, false, 1001, true, "Taxa Name Mismatch", 1},
      {"mismatch, no automatic", mismatch, true, 1001, true, "Taxa Name Mismatch", 1},
      {"not Newick, automatic", broken, false, 1000, true, "Non standard newick file", 0},
      {"missing file", Profile.Root + "none.nwk", false, 0, true, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    Dialogs.Questions.clear();
    Dialogs.ButtonAnswers = {c.Answer};
    Editor.Shown = 0;
    auto info = Info();
    EXPECT_EQ(Load(*info, c.File, c.NoAutomatic), c.Result);
    EXPECT_EQ(Editor.Shown, c.EditorShown);
    if (c.Caption.empty()) {
      EXPECT_TRUE(Dialogs.Questions.empty());
    } else {
      ASSERT_EQ(Dialogs.Questions.size(), 1u);
      const TButtonQuestion& q = Dialogs.Questions[0];
      EXPECT_EQ(q.Caption, c.Caption);
      EXPECT_EQ(q.Text, c.Caption == "Taxa Name Mismatch"
                            ? "The contents of this tree file need to be edited.\n\rHow would you like to resolve this?"
                            : "The contents of this tree file don't conform to the Newick Format standard.\r\nHow "
                              "would you like to resolve this?");
      std::vector<std::pair<std::string, int>> buttons;
      if (!c.NoAutomatic) buttons.emplace_back("Automatic Tree", 1000);
      buttons.emplace_back("Use Topology Editor", 1001);
      buttons.emplace_back("Cancel Analysis", 1002);
      EXPECT_EQ(q.Buttons, buttons);
      EXPECT_EQ(q.CancelCode, 1002);
    }
    if (c.Answer == 1000) {
      EXPECT_FALSE(info->MyTreePack->ContainsTreeType(ttUserTree));
      EXPECT_TRUE(info->MyTreePack->ContainsTreeType(ttNJ));
    }
    if (c.Answer == 1000 || c.Answer == 1002) {
      EXPECT_EQ(info->UserTreeFile, "");
      EXPECT_EQ(info->UserTreeNewick, "");
      EXPECT_EQ(info->MyTreePack->TreeFile, "");
    }
    if (c.EditorShown) {
      EXPECT_EQ(Editor.Names, NamesOut);
      EXPECT_EQ(info->UserTreeNewick, Editor.Newick);
      EXPECT_EQ(info->UserTreeFile, Editor.File);
      EXPECT_EQ(info->MyTreePack->TreeFile, Editor.File);
      EXPECT_TRUE(info->UserTreeEdited);
    }
  }
}

TEST_F(UserTreeTest, EditorCancelAndNoEditor) {
  Editor.Result = mrCancel;
  auto info = Info();
  EXPECT_FALSE(Load(*info, ""));
  SetTreeInputFormFactory({});
  Dialogs.Shown.clear();
  EXPECT_FALSE(Load(*info, ""));
  ASSERT_EQ(Dialogs.Shown.size(), 1u);
  EXPECT_EQ(Dialogs.Shown[0].Text, "The topology editor is not available.");
}

TEST_F(UserTreeTest, TaxaRemovedByTheEditorLeaveTheRun) {
  Editor.Removed = {"Pan", "Hylobates"};
  auto info = Info(dtdoBetweenGroupMean);  // groups: the four grouped taxa
  ASSERT_EQ(info->NoOfSeqs, 4);
  ASSERT_TRUE(Load(*info, ""));
  EXPECT_EQ(info->MyTaxaNames, (TStringList{"Homo sapiens", "Gorilla", "Pongo"}));
  ASSERT_EQ(info->MyUsedOtuInfos.size(), 3u);
  EXPECT_EQ(info->MyUsedOtuInfos[1]->Name, "Gorilla");
  EXPECT_EQ(info->NoOfSeqs, 3);
  EXPECT_EQ(info->GroupIds, (std::vector<std::int32_t>{0, 1, 1}));
  EXPECT_EQ(info->GetOutgroupFlags().size(), 3u);
  EXPECT_TRUE(info->UserTreeEdited);
  // The data themselves keep every taxon.
  EXPECT_EQ(D_InputSeqData()->OtuInfos->NoOfUsedOtus(), 5);

  // Too few left: the run stops with the taxa message.
  Editor.Removed = {"Homo sapiens", "Gorilla", "Pan"};
  auto few = Info(dtdoNJTree);
  Dialogs.Shown.clear();
  EXPECT_FALSE(Load(*few, ""));
  EXPECT_EQ(few->NoOfSeqs, 2);
  ASSERT_EQ(Dialogs.Shown.size(), 1u);
  EXPECT_EQ(Dialogs.Shown[0].Text, "At least 3 taxa are required");
}

TEST(BuiltInTree, FortySixSpecies) {
  const std::string t = k46SpeciesTree;
  EXPECT_EQ(t.size(), 922u);
  EXPECT_EQ(t.rfind("Lamprey:608);"), t.size() - 13);
  TAnalysisInfo info;
  EXPECT_TRUE(info.Use46SpeciesTree());
  EXPECT_EQ(info.UserTreeNewick, t);
}

// ---- groups files ----

TEST_F(PrepareTest, GroupsFiles) {
  const TStringList taxa = {"Homo sapiens", "Pan", "Gorilla"};
  const std::string prefix = "An error occurred when loading the groups information: ";
  struct Case {
    const char* Label;
    std::string Text;  // null file when "-"
    std::string Error;
    bool Result;
    std::vector<bool> Flags;
  };
  const Case cases[] = {
      {"missing", "-", "", false, {}},
      {"empty", "\n\n", "no group information found", false, {}},
      {"blank value", "Pan=\n", "Invalid group information - Pan=", false, {}},
      {"blank name", "Pan=ape\n  =outgroup\n", "Invalid group information -   =outgroup", false, {}},
      {"no =", "Pan\n", "Invalid group information - Pan", false, {}},
      {"outgroup any case", "Homo_sapiens=human\r\nGorilla= OutGroup \r\n", "", true, {false, false, true}},
      {"first line decides", "pan=OUTGROUP\nPan=ape\n", "", true, {false, true, false}},
      {"no outgroup", "Pan=ape\nGorilla=ape\n", "", false, {false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    const std::string file = c.Text == "-" ? Profile.Root + "nothing.txt" : Write("g.txt", c.Text);
    TAnalysisInfo info;
    if (c.Text == "-") {
      try {
        info.LoadGroupsFile(file, taxa);
        ADD_FAILURE();
      } catch (const EOrvaError& e) {
        EXPECT_EQ(e.Message(), prefix + "The specified groups file does not exist (" + file + ")");
      }
      continue;
    }
    if (!c.Error.empty()) {
      try {
        info.LoadGroupsFile(file, taxa);
        ADD_FAILURE();
      } catch (const EOrvaError& e) {
        EXPECT_EQ(e.Message(), prefix + c.Error);
      }
      continue;
    }
    EXPECT_EQ(info.LoadGroupsFile(file, taxa), c.Result);
    EXPECT_EQ(info.GetOutgroupFlags(), c.Flags);
  }
}

}  // namespace
}  // namespace orva
