/*
 * Checks TAnalysisPrefsModel, the row model behind the analysis options, together with the free
 * functions that supply its lists, defaults and ranges. A model test builds an environment with
 * Env, names the operation and data kind through Configure, and calls Activate, which creates the
 * rows. The test then changes rows with SetChoice and reads the result as row text, through typed
 * getters, or from the distance and tree packs after Ok. Inputs such as taxa names, labels, groups
 * and remembered settings go in before Activate, because the rows are built from them. User
 * messages are caught by FakeUserDialogs, and remembered settings are kept in a temporary profile.
 */
#include "analysis/options/MAnalysisPrefsModel.h"

#include <gtest/gtest.h>

#include <set>

#include "core/EOrvaError.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScopedTempProfile.h"

namespace orva {
namespace {

using orva::testing::FakeUserDialogs;
using orva::testing::ScopedTempProfile;

// Shorthand for the data kinds the tests need; the model itself has no such enum and takes
// separate flags, which Configure sets.
enum TKind { kNuc, kCoding, kAmino, kDistance };

// Four processors is the base for the thread counts expected below: the default is one less than
// the processor count, so 4 gives 3 and 8 gives 7, while 1 still gives 1.
TOptionEnvironment Env(int processors = 4, bool prototype = false) {
  TOptionEnvironment env;
  env.Processors = processors;
  env.IsPrototyper = prototype;
  // Replaces the file check with a single known path, so the tree file tests need nothing on disk:
  // good.nwk exists and any other path, such as missing.nwk, does not.
  env.FileExists = [](const std::string& f) { return f == "/trees/good.nwk"; };
  return env;
}

// Only ever sets flags to true. A model configured a second time for another kind, as the
// remembering test does, therefore relies on the model itself to let go of the previous kind.
void Configure(TAnalysisPrefsModel& m, TDistTreeDlgOption op, TKind kind) {
  m.SetDlgOption(op);
  if (kind == kNuc) m.SetIsNucleotide(true);
  // Coding data is nucleotide data too, so both flags are needed. The comma keeps the two calls in
  // one statement under the if; a semicolon would run SetIsCoding for every kind.
  if (kind == kCoding) m.SetIsNucleotide(true), m.SetIsCoding(true);
  if (kind == kAmino) m.SetIsAmino(true);
  if (kind == kDistance) m.SetIsDistanceData(true);
}

// One line per row: indent level, name, value and flags, as a reviewer reads the grid.
std::vector<std::string> Grid(const TAnalysisPrefsModel& m) {
  std::vector<std::string> lines;
  for (const auto& r : m.Rows()) {
    std::string flags;
    // The two flags are independent and keep this order. A row with a fixed value ends in " ro",
    // and one that is greyed out ends in " ro na", as in "2 Gamma Parameter = Not Applicable ro
    // na".
    if (r->GetIsReadOnly()) flags += " ro";
    if (!r->GetIsApplicable()) flags += " na";
    lines.push_back(std::to_string(r->IndentLevel()) + " " + r->Name() + " = " + r->GetDisplayValue() + flags);
  }
  return lines;
}

// The value shown by section heading rows. The options summary prints the same text, so the
// summary test uses this constant as well.
const char* const S = "====================";
// Headings sit at indent 0 and are read-only, so a heading that became editable or moved to
// another level would fail the grid comparison.
std::string Section(const std::string& name) { return "0 " + name + " = " + S + " ro"; }

// One full grid for a given operation, data kind and mode. Expected holds the rows in display
// order, flags included.
struct TGridCase {
  const char* Label;
  TDistTreeDlgOption Op;
  TKind Kind;
  bool Prototype;
  bool Groups;
  std::vector<std::string> Expected;
};

// Written from the builders and rules, not from the code's output.
const TGridCase kGrids[] = {
    {"NJ on distance data", dtdoNJTree, kDistance, false, false,
     {Section("Analysis"), "1 Scope = All Selected Taxa ro", "1 Statistical Method = Neighbor-joining ro",
      Section("System Resource Usage"), "1 Number of Threads = Not Applicable ro na"}},
    {"NJ on coding data", dtdoNJTree, kCoding, false, false,
     {Section("Analysis"), "1 Scope = All Selected Taxa ro", "1 Statistical Method = Neighbor-joining ro",
      Section("Phylogeny Test"), "1 Test of Phylogeny = None", "2 No. of Bootstrap Replications = Not Applicable ro na",
      Section("Substitution Model"), "1 Substitutions Type = Nucleotide",
      "2 Genetic Code Table = Not Applicable ro na", "1 Model/Method = Maximum Composite Likelihood",
      "1 Fixed Transition/Transversion Ratio = Not Applicable ro na",
      "1 Substitutions to Include = d: Transitions + Transversions", Section("Rates and Patterns"),
      "1 Rates among Sites = Uniform Rates", "2 Gamma Parameter = Not Applicable ro na",
      "1 Pattern among Lineages = Same (Homogeneous)", Section("Data Subset to Use"),
      "1 Gaps/Missing Data Treatment = Pairwise deletion", "2 Site Coverage Cutoff (%) = Not Applicable ro na",
      "1 Select Codon Positions = 1st,2nd,3rd,Non-Coding", Section("System Resource Usage"),
      "1 Number of Threads = Not Applicable ro na"}},
    {"pairwise distance on amino acids", dtdoPairwiseDist, kAmino, false, false,
     {Section("Analysis"), "1 Scope = Pairs of taxa ro", Section("Estimate Variance"),
      "1 Variance Estimation Method = None", "2 No. of Bootstrap Replications = Not Applicable ro na",
      Section("Substitution Model"), "1 Substitutions Type = Amino acid ro", "1 Model/Method = Poisson model",
      Section("Rates and Patterns"), "1 Rates among Sites = Uniform Rates",
      "2 Gamma Parameter = Not Applicable ro na",
      // Poisson allows no heterogeneous patterns: the single item makes the row read-only
      "1 Pattern among Lineages = Same (Homogeneous) ro", Section("Data Subset to Use"),
      "1 Gaps/Missing Data Treatment = Pairwise deletion", "2 Site Coverage Cutoff (%) = Not Applicable ro na"}},
    {"ML tree in prototype mode", dtdoMLTree, kNuc, true, false,
     {Section("Analysis"), "1 Statistical Method = Maximum Likelihood ro", Section("Phylogeny Test"),
      "1 Test of Phylogeny = None", "2 No. of Bootstrap Replications = Not Applicable ro na",
      Section("Substitution Model"), "1 Substitutions Type = Nucleotide ro", "1 Model/Method = Ruruva-Nei model",
      Section("Rates and Patterns"), "1 Rates among Sites = Uniform Rates",
      "2 No of Discrete Gamma Categories = Not Applicable ro na", Section("Data Subset to Use"),
      "1 Gaps/Missing Data Treatment = Use all sites", "2 Site Coverage Cutoff (%) = Not Applicable ro na",
      Section("Tree Inference Options"), "1 ML Heuristic Method = Nearest-Neighbor-Interchange (NNI)",
      "1 Initial Tree for ML = Make initial tree automatically (Default - NJ/BioNJ)",
      "1 Branch Swap Filter = None", Section("System Resource Usage"), "1 Number of Threads = 3 ro"}},
    {"Z-test with groups", dtdoSelectionZTest, kCoding, false, true,
     {Section("Analysis"), "1 Scope = In Sequence Pairs", "1 Test Hypothesis (HA: alternative) = Neutrality (HA: dN =/= dS)",
      Section("Estimate Variance"), "1 Variance Estimation Method = Analytical method ro",
      "2 No. of Bootstrap Replications = Not Applicable ro na", Section("Substitution Model"),
      "1 Substitutions Type = Syn-Nonsynonymous ro", "1 Model/Method = Nei-Gojobori method (Proportion)",
      "1 Fixed Transition/Transversion Ratio = Not Applicable ro na", Section("Data Subset to Use"),
      "1 Gaps/Missing Data Treatment = Pairwise deletion", "2 Site Coverage Cutoff (%) = Not Applicable ro na"}},
};

// Compares whole grids, so a missing, additional, reordered or wrongly flagged row fails, not just
// a wrong value.
TEST(AnalysisPrefsModel, RowsByAnalysis) {
  for (const TGridCase& c : kGrids) {
    // Adds the label to failure messages, since the cases share the same assertion line.
    SCOPED_TRACE(c.Label);
    TAnalysisPrefsModel m(Env(4, c.Prototype));
    Configure(m, c.Op, c.Kind);
    // Has to come before Activate, like the operation and the kind. With groups, the Z-test's
    // Scope row is expected to be open for choice, without the " ro" flag.
    m.SetHasGroups(c.Groups);
    m.Activate();
    EXPECT_EQ(Grid(m), c.Expected);
  }
  // Outside prototype mode the ML tree offers the topology editor and a tree-file row.
  TAnalysisPrefsModel m(Env());
  Configure(m, dtdoMLTree, kNuc);
  m.Activate();
  // FindRow returns the base type and the cast is unchecked, so the row must exist and must be a
  // pick list. The six items here become five in prototype mode below.
  EXPECT_EQ(static_cast<const TPickListAnalysisSetting*>(m.FindRow("Initial Tree for ML"))->GetPickListItems().size(),
            6u);
  EXPECT_TRUE(m.HasRow("Initial Tree File"));
  TAnalysisPrefsModel p(Env(4, true));
  Configure(p, dtdoMLTree, kNuc);
  p.Activate();
  EXPECT_EQ(static_cast<const TPickListAnalysisSetting*>(p.FindRow("Initial Tree for ML"))->GetPickListItems().size(),
            5u);
}

TEST(AnalysisPrefsModel, TaxaTripletOfTheRelativeRateTest) {
  const TStringList taxa = {"t0", "t1", "t2", "t3"};
  // Joins the names in the order A, B, outgroup, so one string comparison covers both the choice
  // and the position of the taxa.
  auto triplet = [](const TAnalysisPrefsModel& m) {
    return m.GetRowValue("Taxon A") + "," + m.GetRowValue("Taxon B") + "," + m.GetRowValue("Outgroup");
  };
  {  // nothing remembered: the first three taxa
    TAnalysisPrefsModel m(Env());
    Configure(m, dtdoTajimaClockTest, kNuc);
    m.SetTaxaNames(taxa);
    m.Activate();
    EXPECT_EQ(triplet(m), "t0,t1,t2");
  }
  {  // remembered A = B: both take the first indexes the outgroup leaves free
    TAnalysisPrefsModel m(Env());
    // Only the first pair spells out its type; the element type of the list is deduced from it and
    // the other entries convert to it.
    for (auto [name, value] : {std::pair{"Taxon A", "t3"}, {"Taxon B", "t3"}, {"Outgroup", "t0"}}) {
      TStringAnalysisSetting s(1);
      s.SetNameAndValue(name, value);
      // Fills the memory directly, without a visit and Ok, which allows a state with A equal to B.
      // It has to happen before Activate, which reads the memory.
      m.Remembered().RememberSetting(s);
    }
    Configure(m, dtdoTajimaClockTest, kNuc);
    m.SetTaxaNames(taxa);
    m.Activate();
    // The outgroup keeps t0, index 0. A and B both ask for t3, so neither gets it: the lowest
    // indexes left are 1 and 2, which gives t1 and t2.
    EXPECT_EQ(triplet(m), "t1,t2,t0");
  }
  {  // a choice confirmed with OK comes back
    TAnalysisPrefsModel m(Env());
    Configure(m, dtdoTajimaClockTest, kNuc);
    m.SetTaxaNames(taxa);
    m.Activate();
    ASSERT_TRUE(m.SetChoice("Taxon A", "t3"));
    ASSERT_TRUE(m.Ok());
    // Activating again rebuilds the rows from what Ok stored. A returns as t3, while B and the
    // outgroup keep t1 and t2 from the first visit, so the three stay distinct and need no repair.
    m.Activate();
    EXPECT_EQ(triplet(m), "t3,t1,t2");
  }
}

// A choice and what the rules make of the other rows.
TEST(AnalysisPrefsModel, DependencyRules) {
  {  // branch-and-bound greys out the search level and the initial trees; SPR brings them back
    TAnalysisPrefsModel m(Env());
    Configure(m, dtdoMPTree, kNuc);
    m.Activate();
    // Both numbers are entered while their rows are open, so that the later steps can check that
    // an entry survives being greyed out.
    ASSERT_TRUE(m.SetChoice("MP Search level", "3"));
    ASSERT_TRUE(m.SetChoice("No. of Initial Trees (random addition)", "25"));
    ASSERT_TRUE(m.SetChoice("MP Search Method", "Max-mini Branch-&-bound"));
    EXPECT_EQ(m.GetRowValue("MP Search level"), kNotApplicable);
    EXPECT_EQ(m.GetRowValue("No. of Initial Trees (random addition)"), kNotApplicable);
    EXPECT_EQ(m.GetRowValue("Max No. of Trees to Retain"), "100");
    // The two rows follow separate rules: the heuristic search reopens the search level with its
    // 3, but the number of initial trees stays closed until SPR is chosen.
    ASSERT_TRUE(m.SetChoice("MP Search Method", "Min-Mini Heuristic"));
    EXPECT_EQ(m.GetRowValue("MP Search level"), "3");
    EXPECT_EQ(m.GetRowValue("No. of Initial Trees (random addition)"), kNotApplicable);
    ASSERT_TRUE(m.SetChoice("MP Search Method", "Subtree-Pruning-Regrafting (SPR)"));
    EXPECT_EQ(m.GetRowValue("MP Search level"), "3");
    EXPECT_EQ(m.GetRowValue("No. of Initial Trees (random addition)"), "25");
    // An out-of-range value is refused through the return value. The limit of 5 is the one
    // RangeMax reports in the catalogue test.
    EXPECT_FALSE(m.SetChoice("MP Search level", "6"));  // outside 1..5
  }
  {  // gamma rates open the categories, back at their default
    TAnalysisPrefsModel m(Env());
    Configure(m, dtdoMLTree, kNuc);
    m.Activate();
    // Opening the row for the first time gives its default of 5, and the row must also become
    // editable, not merely show a number.
    ASSERT_TRUE(m.SetChoice("Rates among Sites", "Gamma Distributed (G)"));
    EXPECT_EQ(m.GetRowValue("No of Discrete Gamma Categories"), "5");
    EXPECT_FALSE(m.FindRow("No of Discrete Gamma Categories")->GetIsReadOnly());
    ASSERT_TRUE(m.SetChoice("No of Discrete Gamma Categories", "4"));
    ASSERT_TRUE(m.SetChoice("Rates among Sites", "Uniform Rates"));
    EXPECT_EQ(m.GetRowValue("No of Discrete Gamma Categories"), kNotApplicable);
    // Invariant sites alone involve no gamma distribution, so the categories stay closed; only the
    // two choices with G open them here.
    ASSERT_TRUE(m.SetChoice("Rates among Sites", "Has Invariant Sites (I)"));
    EXPECT_EQ(m.GetRowValue("No of Discrete Gamma Categories"), kNotApplicable);
    ASSERT_TRUE(m.SetChoice("Rates among Sites", "Gamma Distributed With Invariant Sites (G+I)"));
    // The row comes back with 4, the number entered before it was closed, and not with the default
    // 5. Closing a row must not wipe the entry behind it.
    EXPECT_EQ(m.GetRowValue("No of Discrete Gamma Categories"), "4");
  }
  {  // partial deletion opens the coverage cutoff
    TAnalysisPrefsModel m(Env());
    Configure(m, dtdoNJTree, kNuc);
    m.Activate();
    ASSERT_TRUE(m.SetChoice("Gaps/Missing Data Treatment", "Partial deletion"));
    // The cutoff opens at its default of 95, and choosing another treatment closes it again.
    EXPECT_EQ(m.GetRowValue("Site Coverage Cutoff (%)"), "95");
    EXPECT_TRUE(m.FindRow("Site Coverage Cutoff (%)")->GetIsApplicable());
    ASSERT_TRUE(m.SetChoice("Gaps/Missing Data Treatment", "Complete deletion"));
    EXPECT_EQ(m.GetRowValue("Site Coverage Cutoff (%)"), kNotApplicable);
  }
  {  // bootstrap opens the replications and the threads
    TAnalysisPrefsModel m(Env());
    Configure(m, dtdoNJTree, kNuc);
    m.Activate();
    ASSERT_TRUE(m.SetChoice("Test of Phylogeny", "Bootstrap method"));
    EXPECT_EQ(m.GetRowValue("No. of Bootstrap Replications"), "500");
    // Without a test of phylogeny there is nothing to run in parallel for NJ and the row reads as
    // not applicable; with bootstrap it takes the default of 4 - 1 = 3.
    EXPECT_EQ(m.GetRowValue("Number of Threads"), "3");
    // The typed getters must agree with the row text just checked, because callers use these
    // numbers rather than the text.
    EXPECT_EQ(m.GetBootReps(), 500);
    EXPECT_EQ(m.GetNumThreads(), 3);
  }
  {  // syn/nonsynonymous on coding data: the model list, the genetic code and codon positions follow
    TAnalysisPrefsModel m(Env());
    Configure(m, dtdoNJTree, kCoding);
    m.Activate();
    // One choice sets off a chain: the model row switches to another pick list and takes that
    // list's default, the genetic code opens, and codon positions close because this substitution
    // type works on whole codons.
    ASSERT_TRUE(m.SetChoice("Substitutions Type", "Syn-Nonsynonymous"));
    EXPECT_EQ(m.GetRowValue("Model/Method"), "Nei-Gojobori method (Jukes-Cantor)");
    EXPECT_EQ(static_cast<const TPickListAnalysisSetting*>(m.FindRow("Model/Method"))->PickListName(),
              "DistSynNonsynPickList");
    EXPECT_EQ(m.GetRowValue("Genetic Code Table"), "Standard");
    EXPECT_EQ(m.GetRowValue("Select Codon Positions"), kNotApplicable);
    EXPECT_EQ(m.GetRowValue("Substitutions to Include"), "s: Synonymous only");
    // A second link in the chain: the model in turn decides which list stands behind the
    // substitutions to include, so the rules have to follow the model as well as the type.
    ASSERT_TRUE(m.SetChoice("Model/Method", "Li-Wu-Luo method (Kimura 2-para)"));
    EXPECT_EQ(static_cast<const TPickListAnalysisSetting*>(m.FindRow("Substitutions to Include"))->PickListName(),
              "LwlTreePickList");
    // Going back must undo the whole chain. The model returns to a nucleotide one, since a
    // syn-nonsynonymous model is not in the nucleotide list.
    ASSERT_TRUE(m.SetChoice("Substitutions Type", "Nucleotide"));
    EXPECT_EQ(m.GetRowValue("Genetic Code Table"), kNotApplicable);
    EXPECT_EQ(m.GetRowValue("Select Codon Positions"), "1st,2nd,3rd,Non-Coding");
    EXPECT_EQ(m.GetRowValue("Model/Method"), "Maximum Composite Likelihood");
  }
}

TEST(AnalysisPrefsModel, ThreadsLabelsAndCodonTicks) {
  {  // one processor: never more than one thread
    TAnalysisPrefsModel m(Env(1));
    Configure(m, dtdoNJTree, kNuc);
    m.Activate();
    m.SetChoice("Test of Phylogeny", "Bootstrap method");
    // Even with bootstrap chosen the row stays closed, and the getter turns the text into 1, so a
    // caller gets a usable count.
    EXPECT_EQ(m.GetRowValue("Number of Threads"), kNotApplicable);
    EXPECT_EQ(m.GetNumThreads(), 1);
    // The default is one less than the processor count but not below one: 1 - 1 would be 0
    // threads.
    EXPECT_EQ(DefaultValueFor("Number of Threads", "", Env(1)), "1");
  }
  {  // single-thread likelihood runs elsewhere
    TOptionEnvironment env = Env();
    // Set before the model is constructed. One likelihood run elsewhere is enough to replace the
    // thread number with a fixed message.
    env.NumSingleThreadMLRuns = 1;
    TAnalysisPrefsModel m(env);
    Configure(m, dtdoMLTree, kNuc);
    m.Activate();
    EXPECT_EQ(m.GetRowValue("Number of Threads"), "Multithreading restricted to single ML analysis");
    EXPECT_TRUE(m.FindRow("Number of Threads")->GetIsReadOnly());
    // The row now holds a sentence instead of a number, and the getter answers 1 for it.
    EXPECT_EQ(m.GetNumThreads(), 1);
  }
  {  // labelled sites
    // Collects the messages the model raises, so that their number and order can be checked at the
    // end of the block.
    FakeUserDialogs dialogs;
    TAnalysisPrefsModel m(Env());
    Configure(m, dtdoNJTree, kCoding);
    m.SetHasLabels(true);
    // Labels are ticked by index in the order they are added: 'a' is 0 and 'b' is 1.
    m.AddLabel('a');
    m.AddLabel('b');
    m.Activate();
    EXPECT_EQ(m.GetRowValue("Labelled Sites"), "All Sites");
    EXPECT_EQ(m.GetRowValue("Labels to Include"), kNotApplicable);
    EXPECT_FALSE(m.LabelsPanel().Shown);
    ASSERT_TRUE(m.SetChoice("Labelled Sites", "Sites with Selected Labels"));
    EXPECT_EQ(m.GetRowValue("Labels to Include"), "");
    EXPECT_TRUE(m.LabelsPanel().Shown);
    // Both labels start out ticked, so the first removal is allowed. The second would leave no
    // label and is refused, which keeps 'b' included.
    EXPECT_TRUE(m.TickLabel(0, false));
    EXPECT_FALSE(m.TickLabel(1, false));  // the last one stays
    EXPECT_TRUE(m.IsLabelIncluded('b'));
    EXPECT_FALSE(m.IsLabelIncluded('a'));
    // codon positions: the last tick cannot go either
    EXPECT_EQ(m.GetCodonPositions(), 15);
    // The value 15 has four bits set, one for each position. Removing positions 3, 1 and 2 leaves
    // position 0, whose value is 1, and the attempt to remove that one changes nothing.
    EXPECT_TRUE(m.TickCodonPosition(3, false));
    EXPECT_TRUE(m.TickCodonPosition(1, false));
    EXPECT_TRUE(m.TickCodonPosition(2, false));
    EXPECT_FALSE(m.TickCodonPosition(0, false));
    EXPECT_EQ(m.GetCodonPositions(), 1);
    // Two refusals, two messages: the ticks that were accepted must not raise a dialog.
    ASSERT_EQ(dialogs.Shown.size(), 2u);
    EXPECT_EQ(dialogs.Shown[0].Text,
              "Unchecking all Labels will result in an empty dataset. Please select at least one label");
    EXPECT_EQ(dialogs.Shown[1].Text, "Please select at least one type of position.");
  }
}

TEST(AnalysisPrefsModel, RememberedPerPickListAcrossVisitsAndRestarts) {
  // Gives the settings file a temporary home. It is declared before the models, so it is still
  // there when they are destroyed.
  ScopedTempProfile profile;
  FakeUserDialogs dialogs;
  const std::string file = profile.Root + "AnalysisSettings.json";
  TAnalysisPrefsModel m(Env());
  m.LoadRemembered(file);
  // One round through the options. With a model name it chooses, confirms and closes; with nullptr
  // it only activates and looks, storing nothing. Either way it returns the model row, which can
  // still be read after Close.
  auto visit = [&](TKind kind, const char* model) {
    Configure(m, dtdoPairwiseDist, kind);
    m.Activate();
    if (model) {
      EXPECT_TRUE(m.SetChoice("Model/Method", model));
      EXPECT_TRUE(m.Ok());
      m.Close();
    }
    return m.GetRowValue("Model/Method");
  };
  // The row has the same name for both kinds of data but a different pick list behind it. Memory
  // is kept per list, so the amino acid choice must not overwrite the nucleotide one.
  visit(kNuc, "Kimura 2-parameter model");
  visit(kAmino, "Equal input model");
  EXPECT_EQ(visit(kNuc, nullptr), "Kimura 2-parameter model");
  EXPECT_EQ(visit(kAmino, nullptr), "Equal input model");

  // Cancel forgets the visit.
  Configure(m, dtdoPairwiseDist, kNuc);
  m.Activate();
  ASSERT_TRUE(m.SetChoice("Model/Method", "p-distance"));
  ASSERT_TRUE(m.SetChoice("Gaps/Missing Data Treatment", "Complete deletion"));
  // Both changes have to go: the model falls back to the one confirmed earlier, and the gap
  // treatment, which was never confirmed, to its default.
  m.Cancel();
  m.Close();
  EXPECT_EQ(visit(kNuc, nullptr), "Kimura 2-parameter model");
  EXPECT_EQ(m.GetRowValue("Gaps/Missing Data Treatment"), "Pairwise deletion");

  // A restart: a new model reading the file shows the same rows.
  const std::vector<std::string> before = Grid(m);
  // The first model is still alive here, so the settings must have reached the file before its
  // destruction. The grid holds the non-default Kimura model, so a model that read nothing would
  // not match.
  TAnalysisPrefsModel next(Env());
  next.LoadRemembered(file);
  Configure(next, dtdoPairwiseDist, kNuc);
  next.Activate();
  EXPECT_EQ(Grid(next), before);
  EXPECT_TRUE(dialogs.Shown.empty());
}

TEST(AnalysisPrefsModel, RememberedValuesThatCannotApplyFallBackToDefaults) {
  TAnalysisPrefsModel m(Env());
  TPickListValueSetting model(1);
  // The setting is stored under the name of the pick list, not the row name "Model/Method",
  // because that is how remembered models are looked up.
  model.SetNameAndValue("DistNucPickList", "A model from elsewhere");
  m.Remembered().RememberSetting(model);
  TIntegerAnalysisSetting reps(2);
  reps.SetName("No. of Bootstrap Replications");
  // The maximum is raised before the value is set, so 99999999 lies within this setting's own
  // range and it is left to the model to turn it down.
  reps.SetMax(100000000);
  reps.SetValue(99999999);
  m.Remembered().RememberSetting(reps);
  Configure(m, dtdoNJTree, kNuc);
  m.Activate();
  EXPECT_EQ(m.GetRowValue("Model/Method"), "Maximum Composite Likelihood");
  m.SetChoice("Test of Phylogeny", "Bootstrap method");
  // The replications are first seen once bootstrap opens the row, so the remembered number has to
  // be dropped there as well, leaving the default of 500.
  EXPECT_EQ(m.GetRowValue("No. of Bootstrap Replications"), "500");
}

TEST(AnalysisPrefsModel, OkChecksTheTreeFile) {
  FakeUserDialogs dialogs;
  TAnalysisPrefsModel m(Env());
  Configure(m, dtdoMLTree, kNuc);
  m.Activate();
  // Choosing the item is accepted without a path; the missing file is noticed when Ok is pressed.
  ASSERT_TRUE(m.SetChoice("Initial Tree for ML", "Use tree from file"));
  EXPECT_FALSE(m.Ok());
  EXPECT_EQ(dialogs.Shown.back().Text, "You need must specify a tree file in order to continue.");
  // A path is checked as soon as it is entered. The refusal leaves the row without a file, and a
  // later valid path is still accepted.
  EXPECT_FALSE(m.SetChoice("Initial Tree File", "/trees/missing.nwk"));
  EXPECT_EQ(dialogs.Shown.back().Text, "The specified tree file was not found");
  ASSERT_TRUE(m.SetChoice("Initial Tree File", "/trees/good.nwk"));
  EXPECT_TRUE(m.Ok());
  // After a successful Ok the tree pack carries the path, which is where the analysis takes it
  // from.
  EXPECT_EQ(m.TreePack().TreeFile, "/trees/good.nwk");
}

// The rows' option text read by the packs gives the analysis the user chose.
TEST(AnalysisPrefsModel, PacksReadTheCollectedRows) {
  struct TCase {
    const char* Label;
    TDistTreeDlgOption Op;
    TKind Kind;
    // An ordered list rather than a map, since choices build on one another: the Nei-Gojobori
    // model is offered only once the substitution type has changed. A name may also occur twice,
    // as in the ME case, where the later model must win.
    std::vector<std::pair<std::string, std::string>> Choices;
    // Types that must be present; others in the pack do not fail the test. Some come from defaults
    // and not from a choice, such as gdSynOnly, which follows from "s: Synonymous only".
    std::vector<TDistType> Dist;
    std::vector<TTreeType> Tree;
  };
  const TCase cases[] = {
      {"NJ defaults", dtdoNJTree, kNuc, {}, {gdOneNuc, gdMCL}, {ttNJ}},
      {"NJ K2P, gamma, bootstrap", dtdoNJTree, kNuc,
       {{"Model/Method", "Kimura 2-parameter model"}, {"Rates among Sites", "Gamma Distributed (G)"},
        {"Test of Phylogeny", "Bootstrap method"}},
       {gdOneNuc, gdKimura2para, gdGamma}, {ttNJ, ttBootstrap}},
      {"ME transitions only", dtdoMETree, kNuc,
       {{"Model/Method", "Tajima-Nei model"}, {"Model/Method", "Ruruva-Nei model"},
        {"Substitutions to Include", "s: Transitions only"}},
       {gdRuruvaNei, gdNucTsOnly}, {ttME}},
      {"UPGMA heterogeneous patterns", dtdoUPGMATree, kNuc,
       {{"Pattern among Lineages", "Different (Heterogeneous)"}}, {gdMCL, gdHetero}, {ttUPGMA}},
      {"pairwise amino, bootstrap variance", dtdoPairwiseDist, kAmino,
       {{"Model/Method", "Jones-Taylor-Thornton (JTT) model"}, {"Variance Estimation Method", "Bootstrap method"}},
       {gdAmino, gdJones, gdBootstrapVar, gdPairwise}, {}},
      {"coding NJ, Nei-Gojobori synonymous", dtdoNJTree, kCoding,
       {{"Substitutions Type", "Syn-Nonsynonymous"}, {"Model/Method", "Nei-Gojobori method (Proportion)"}},
       {gdSynNonSyn, gdNeiGojobori, gdPropDist, gdSynOnly}, {ttNJ}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    TAnalysisPrefsModel m(Env());
    Configure(m, c.Op, c.Kind);
    m.Activate();
    for (const auto& [name, value] : c.Choices) EXPECT_TRUE(m.SetChoice(name, value)) << name << "=" << value;
    // The packs are read after Ok, which has to succeed first.
    ASSERT_TRUE(m.Ok());
    for (TDistType t : c.Dist) EXPECT_TRUE(m.DistPack().ContainsDistType(t)) << DistTypeName(t);
    for (TTreeType t : c.Tree) EXPECT_TRUE(m.TreePack().ContainsTreeType(t)) << TreeTypeName(t);
  }
}

TEST(AnalysisPrefsModel, ListenerHearsOnceAndRuleErrorsKeepTheRows) {
  // Counts the notifications. It is declared before the model, so it outlives the model that holds
  // a pointer to it.
  struct TListener : IPrefsModelListener {
    int Rows = 0, Counts = 0;
    void RowsChanged() override { ++Rows; }
    void RowCountChanged(int) override { ++Counts; }
  } listener;
  TAnalysisPrefsModel m(Env());
  m.SetListener(&listener);
  Configure(m, dtdoNJTree, kNuc);
  m.Activate();
  // Building the grid creates many rows but must report once of each kind, so that a view does not
  // redraw for every row.
  EXPECT_EQ(listener.Counts, 1);
  EXPECT_EQ(listener.Rows, 1);
  // This choice changes at least two rows, the rates and the gamma parameter, yet the listener
  // hears of it once, after the rules have run.
  m.SetChoice("Rates among Sites", "Gamma Distributed (G)");
  EXPECT_EQ(listener.Rows, 2);
}

TEST(OptionCatalogue, ListsDefaultsAndRanges) {
  // The items come back as one text, each in double quotes and separated by a comma and a space.
  EXPECT_EQ(PickListItemsText("CalcBLensPickList"), "\"No\", \"Yes\"");
  EXPECT_EQ(PickListDefault("DistNucPickList"), "Maximum Composite Likelihood");
  EXPECT_EQ(PickListDefault("TestBootPickList"), "None");
  EXPECT_EQ(PickListItems("TreeToUsePickList", true).size(), 2u);
  EXPECT_EQ(PickListItems("TreeToUsePickList").size(), 3u);
  ScopedTempProfile profile;
  EXPECT_EQ(PickListItems("GeneticCodeTablePickList").size(), 24u);
  // An unknown list name is an error and not an empty list, so a mistyped name shows up at once.
  EXPECT_THROW(PickListItems("NoSuchList"), EOrvaError);
  const TOptionEnvironment env = Env(8);
  EXPECT_EQ(DefaultValueFor("Number of Threads", "", env), "7");
  // The default depends on the row and the list together: the same row name gives another model
  // with another list. A pair that does not belong together has no default, which HasDefaultValue
  // reports.
  EXPECT_EQ(DefaultValueFor("Model/Method", "MLAminoPickList", env), "Jones-Taylor-Thornton (JTT) model");
  EXPECT_FALSE(HasDefaultValue("Model/Method", "TsTvPickList", env));
  EXPECT_EQ(DefaultValueFor("Gaps/Missing Data Treatment", "CompAllPartialDelPickList", env), "Use all sites");
  EXPECT_FALSE(HasRange("Maximum Execution Time"));
  EXPECT_TRUE(HasRange("Gamma Parameter"));
  // With false as the second argument the limit drops to 3; without it, the limit is 5, the one
  // SetChoice applies in DependencyRules.
  EXPECT_EQ(RangeMax("MP Search level", false), 3);
  EXPECT_EQ(RangeMax("MP Search level"), 5);
  EXPECT_EQ(AnalysisTitle(dtdoMLIQTree), "Phylogeny Reconstruction");
  EXPECT_EQ(AnalysisTitle(dtdoAlign), "");
  // These levels are the numbers at the start of each grid line: 0 for a section, 1 for an option
  // and 2 for an option that depends on the one above it.
  EXPECT_EQ(IndentLevelFor("Gamma Parameter"), 2);
  EXPECT_EQ(IndentLevelFor("Analysis"), 0);
  EXPECT_EQ(IndentLevelFor("Model/Method"), 1);
}

}  // namespace
}  // namespace orva

namespace orva {
namespace {

// Gets the defaults as "name=value" lines without a model in the caller's hands. Only membership
// is checked, not order, and an unknown data kind throws.
TEST(AnalysisPrefsModel, DefaultRowsOfAnOperation) {
  const TStringList rows = DefaultOptionRows(dtdoNJTree, "nucleotide", Env());
  EXPECT_NE(std::find(rows.begin(), rows.end(), "Model/Method=Maximum Composite Likelihood"), rows.end());
  EXPECT_NE(std::find(rows.begin(), rows.end(), "Gaps/Missing Data Treatment=Pairwise deletion"), rows.end());
  EXPECT_THROW(DefaultOptionRows(dtdoNJTree, "rna", Env()), EOrvaError);
}

}  // namespace
}  // namespace orva

namespace orva {
namespace {

// The queries the caller reads after OK, each from the rows a user leaves.
TEST(AnalysisPrefsModel, QueriesOfTheChosenOptions) {
  // Covers the ways a thread count can come out: a number in the row, a message in the row, a row
  // that does not apply, and no row. The last three must all give 1.
  struct TThreads {
    TDistTreeDlgOption Op;
    TKind Kind;
    int Processors, SingleMLRuns;
    int Expected;
  } threads[] = {
      {dtdoMLTree, kNuc, 4, 0, 3},      // the row's default
      {dtdoMLTree, kNuc, 4, 1, 1},      // "Multithreading restricted to single ML analysis"
      {dtdoNJTree, kDistance, 4, 0, 1}, // "Not Applicable"
      {dtdoPairwiseDist, kNuc, 4, 0, 1} // no row
  };
  for (const TThreads& c : threads) {
    TOptionEnvironment env = Env(c.Processors);
    env.NumSingleThreadMLRuns = c.SingleMLRuns;
    TAnalysisPrefsModel m(env);
    Configure(m, c.Op, c.Kind);
    m.Activate();
    EXPECT_EQ(m.GetNumThreads(), c.Expected) << DistTreeDlgOptionName(c.Op) << " " << c.SingleMLRuns;
  }

  // Exactly one of the three flags may be true for a treatment, and the coverage is -1 unless
  // sites are partially deleted.
  struct TCoverage {
    const char* Treatment;
    int Expected;
    bool Complete, Partial, Pairwise;
  } coverage[] = {{"Partial deletion", 80, false, true, false},
                  {"Complete deletion", -1, true, false, false},
                  {"Pairwise deletion", -1, false, false, true}};
  for (const TCoverage& c : coverage) {
    TAnalysisPrefsModel m(Env());
    Configure(m, dtdoNJTree, kNuc);
    m.Activate();
    ASSERT_TRUE(m.SetChoice("Gaps/Missing Data Treatment", c.Treatment));
    // Written straight into the row even where it is closed, to show that the getter goes by
    // whether the row applies and does not hand out a leftover 80.
    m.SetRowValue("Site Coverage Cutoff (%)", "80");  // shown as "Not Applicable" except under partial deletion
    EXPECT_EQ(m.GetSiteCoverage(), c.Expected) << c.Treatment;
    EXPECT_EQ(m.IsCompleteDeletion(), c.Complete);
    EXPECT_EQ(m.IsPartialDeletion(), c.Partial);
    EXPECT_EQ(m.IsPairwiseDeletion(), c.Pairwise);
  }

  TAnalysisPrefsModel ml(Env());
  Configure(ml, dtdoMLTree, kNuc);
  ml.Activate();
  // The default and the tree file both give 4, so this number alone does not tell them apart. Ok
  // is not called here, which is why "Use tree from file" passes without a path.
  const std::pair<const char*, int> initial[] = {{"Make initial tree automatically (Default - NJ/BioNJ)", 4},
                                                 {"Make initial tree automatically (Maximum Parsimony)", 3},
                                                 {"Make initial tree automatically (Neighbor Joining)", 0},
                                                 {"Make initial tree automatically (BioNJ)", 1},
                                                 {"Use tree from file", 4}};
  for (auto [item, method] : initial) {
    ASSERT_TRUE(ml.SetChoice("Initial Tree for ML", item));
    EXPECT_EQ(ml.GetMLInitialTreesMethod(), method) << item;
  }
  // "None" gives the largest 32-bit signed integer, a threshold so high that it excludes nothing
  // in practice. The other values are steps of one half, which a double holds exactly, so
  // comparing with EXPECT_EQ is sound.
  const std::pair<const char*, double> filters[] = {{"None", 2147483647.0}, {"Very Strong", 2.5}, {"Strong", 3.0},
                                                    {"Moderate", 3.5},      {"Weak", 4.0},        {"Very Weak", 4.5}};
  for (auto [item, threshold] : filters) {
    ASSERT_TRUE(ml.SetChoice("Branch Swap Filter", item));
    EXPECT_EQ(ml.GetBLensFilter(), threshold) << item;
  }
  // Leaves the row with a filter that matches none of the six above; the getter must throw rather
  // than pick a threshold.
  ml.SetRowValue("Branch Swap Filter", "\"Odd\"", "items");
  try {
    ml.GetBLensFilter();
    // Without this line the test would pass silently if nothing were thrown. The try block is used
    // instead of EXPECT_THROW so that the message can be compared too.
    ADD_FAILURE() << "an unknown filter passed";
  } catch (const EOrvaError& e) {
    EXPECT_STREQ(e.what(), "Invalid Branch length filter selected");
  }
  TAnalysisPrefsModel nj(Env());
  Configure(nj, dtdoNJTree, kNuc);
  nj.Activate();
  // A missing row is not an error: the NJ options have no branch swap filter, and the getter
  // answers -1 instead of throwing.
  EXPECT_EQ(nj.GetBLensFilter(), -1);
  EXPECT_EQ(nj.GetClockLevel(), clUnknown);

  TAnalysisPrefsModel clock(Env());
  Configure(clock, dtdoMLComputeUserTreeBLens, kNuc);
  clock.Activate();
  EXPECT_EQ(clock.GetClockLevel(), clUnknown);  // no clock: "Not Applicable"
  ASSERT_TRUE(clock.SetChoice("Assume Molecular Clock", "Yes"));
  EXPECT_EQ(clock.GetClockLevel(), clUnknown);  // "Global clocks"
  const std::pair<const char*, TClockLevel> levels[] = {
      {"All clocks (do not merge clock rates)", clNoStdErr}, {"Many clocks (merge clock rates on 1 StdError)", clOneStdErr},
      {"Few clocks (merge clock rates on 2 StdErrors)", clTwoStdErr},
      {"Fewer clocks (merge clock rates on 3 StdErrors)", clThreeStdErr}};
  for (auto [text, level] : levels) {
    // Writes the text directly into the row, past the model's own rules, to reach each clock
    // level. Casting to a reference makes a row of another type throw instead of giving a null
    // pointer.
    dynamic_cast<TStringAnalysisSetting&>(*clock.FindRow("Clock Stringency Type")).SetStringValue(text);
    EXPECT_EQ(clock.GetClockLevel(), level) << text;
  }
}

TEST(AnalysisPrefsModel, TaxaTripletMustBeThreeTaxa) {
  TAnalysisPrefsModel m(Env());
  Configure(m, dtdoTajimaClockTest, kNuc);
  m.SetTaxaNames({"t0", "t1", "t2", "t3"});
  m.Activate();
  ASSERT_TRUE(m.SetChoice("Outgroup", "t3"));
  // The result holds indexes into the names given to SetTaxaNames, in the order A, B, outgroup:
  // t0, t1 and t3 become 0, 1 and 3.
  EXPECT_EQ(m.GetTaxaTriplet(), (std::array<int, 3>{0, 1, 3}));
  // SetChoice accepts a taxon that is already in use, so a duplicate can exist between two
  // choices. It is caught when the triplet is asked for.
  ASSERT_TRUE(m.SetChoice("Taxon B", "t0"));
  try {
    m.GetTaxaTriplet();
    ADD_FAILURE() << "equal taxa passed";
  } catch (const EOrvaError& e) {
    EXPECT_STREQ(e.what(),
                 "The three selected taxa (A, B, and Outgroup) are not unique. Please ensure they are unique.");
  }
}

// The summary lists applicable rows only: a section whose options all do not apply stands alone.
TEST(AnalysisPrefsModel, ChosenOptionsSummary) {
  TAnalysisPrefsModel m(Env());
  Configure(m, dtdoNJTree, kDistance);
  m.Activate();
  // Longest applicable indented name: "   Statistical Method" (21), so names are padded to 31.
  auto line = [](const std::string& name, const std::string& value) {
    // Pads to the common width: "Analysis" has 8 characters and gets 23 spaces. The name may not
    // be longer than 31, because the subtraction is unsigned and would wrap around.
    return "  " + name + std::string(31 - name.size(), ' ') + "  = " + value;
  };
  // The first line is the title and is not padded. The thread row does not apply to distance data
  // and is left out, while its section heading remains.
  const TStringList expected = {
      "Analysis ====================",
      line("Analysis", S),
      line("   Scope", "All Selected Taxa"),
      line("   Statistical Method", "Neighbor-joining"),
      line("System Resource Usage", S),
  };
  EXPECT_EQ(m.GetChosenOptions(), expected);
}

TEST(AnalysisPrefsModel, DataSymbolChecks) {
  EXPECT_TRUE(IsValidDataSymbol('?', snNucleotide) && IsValidDataSymbol('-', snDistance) &&
              IsValidDataSymbol('.', snProtein));
  struct TCase {
    // Mind the order: gap comes first here and in the call, whereas the messages report missing,
    // identical and then gap.
    char Gap, Missing, Identical;
    TSnTokenCode Type;
    // Errors add up in one text, each ending in a line break, with the check for different symbols
    // last. Three '?' are valid one by one and fail only that check; three 'A' fail all four. A
    // zero symbol prints as nothing after the colon.
    const char* Message;
  } cases[] = {
      {'-', '?', '.', snNucleotide, ""},
      {'-', 'N', '.', snNucleotide, ""},
      {'-', 'A', '.', snNucleotide, "Invalid Missing data symbol: A\r\n"},
      {'-', 'n', '.', snProtein, ""},  // lower case passes as typed
      {'-', 'X', 'A', snDistance, "Invalid Missing data symbol: X\r\n"},
      {'*', '?', 0, snNucleotide, "Invalid identical symbol: \r\nInvalid alignment gap symbol: *\r\n"},
      {'?', '?', '?', snNucleotide, "Three symbols must be different. Found: Missing(?),Identical(?),Gap(?)\r\n"},
      {'A', 'A', 'A', snNucleotide,
       "Invalid Missing data symbol: A\r\nInvalid identical symbol: A\r\nInvalid alignment gap symbol: A\r\n"
       "Three symbols must be different. Found: Missing(A),Identical(A),Gap(A)\r\n"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(CheckDataSymbols(c.Gap, c.Missing, c.Identical, c.Type), c.Message) << c.Gap << c.Missing << c.Identical;
}

TEST(OptionCatalogue, HelpContexts) {
  const std::pair<TDistTreeDlgOption, int> cases[] = {
      {dtdoMPTree, 2501}, {dtdoRelTimeLS, 2502},  {dtdoUPGMATree, 2503},         {dtdoMETree, 2504},
      {dtdoSelectionExactTest, 2505}, {dtdoSelectionZTest, 2506}, {dtdoDisparityIndexTest, 2507},
      {dtdoMLIQTree, 2585}, {dtdoMLCodonOmega, 2588}, {dtdoTajimaClockTest, 3038},
      {dtdoTajimaNeutralityTest, 3040}, {dtdoGeneDupInference, 6010}, {dtdoSelectionZGpTest, 6010}};
  // Names the operation on failure, since the context number alone would not tell which entry is
  // wrong; two of them share 6010.
  for (auto [op, context] : cases) EXPECT_EQ(HelpContextFor(op), context) << DistTreeDlgOptionName(op);
}

}  // namespace
}  // namespace orva
