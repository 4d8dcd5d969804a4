/*
 * Checks how text rows of the form Name=Value become the settings of an analysis run, and how rows
 * that are wrong or have no effect are reported. Most tests walk a table of cases: each case gives
 * its rows and an operation to ReadOptionRows with a fresh TAnalysisInfo, then checks the state
 * filled in, the completed rows and the list of rows that did not apply. Refusals arrive as
 * EOrvaError and are compared by their full message, so the wording is part of what is fixed here.
 * The last test goes one step further and holds the resulting distance pack against the kind of
 * active data.
 */
#include "analysis/options/MOptionRows.h"

#include <gtest/gtest.h>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MOptionList.h"
#include "analysis/options/MProcessPack.h"
#include "core/EOrvaError.h"
#include "tests/analysis/options/FakeAnalysisRouter.h"

namespace orva {
namespace {

TEST(OptionRows, DefaultsFillTheRowsNotGivenAndReachTheRunState) {
  TAnalysisInfo info;
  // Only two rows are given, and both override a default: the gap treatment is otherwise "Pairwise
  // deletion" and the cutoff 95. What the later checks find beyond these two must come from the
  // default table.
  const TOptionRowsRead r = ReadOptionRows(info, orsPairwiseDistance, dtdoPairwiseDist,
                                           {"Gaps/Missing Data Treatment=Partial deletion", "Site Coverage Cutoff (%)=80"});
  EXPECT_TRUE(info.IsPartialDeletion());
  EXPECT_EQ(info.SiteCoverage, 80);
  EXPECT_TRUE(info.MyDistPack->ContainsDistType(gdMCL));  // the default model
  // The mask leaves other flags, such as the one for gap treatment, out of the comparison. The
  // non-coding and third-position flags come from the default "1st,2nd,3rd,Non-Coding", since no
  // codon row was given.
  EXPECT_EQ(info.SubsetOptions & (dsoUseNuc | dsoUseNonCod | dsoUseCodonPos3 | dsoDistanceAnalysis),
            dsoUseNuc | dsoUseNonCod | dsoUseCodonPos3 | dsoDistanceAnalysis);
  // A given row replaces the default of the same name and is not appended. The count therefore
  // stays at the 16 rows of the pairwise set: four leading rows, eleven distance rows and the
  // thread row.
  EXPECT_EQ(r.Rows.size(), DefaultOptionRows(orsPairwiseDistance).size());
  EXPECT_TRUE(r.NotApplicable.empty());
}

// The runner's defaults are the preferences' rows; written here from the preferences' catalogue.
TEST(OptionRows, DefaultTablesAreThePreferencesRows) {
  // These eleven rows are shared by the distance tree and pairwise sets, so the expected tables
  // below are assembled from them. Tables are compared as sequences, which makes the order of the
  // rows count as much as their values.
  const TOptionRowTable distance = {
      {"Substitutions Type", "Nucleotide"},
      {"Genetic Code Table", "Standard"},
      {"Model/Method", "Maximum Composite Likelihood"},
      {"Fixed Transition/Transversion Ratio", "2.00"},
      {"Substitutions to Include", "d: Transitions + Transversions"},
      {"Rates among Sites", "Uniform Rates"},
      {"Gamma Parameter", "1.00"},
      {"Pattern among Lineages", "Same (Homogeneous)"},
      {"Gaps/Missing Data Treatment", "Pairwise deletion"},
      {"Site Coverage Cutoff (%)", "95"},
      {"Select Codon Positions", "1st,2nd,3rd,Non-Coding"},
  };
  // Serves twice: as the whole expected table when a tree is built from a ready distance matrix,
  // and as the frame into which the distance rows are inserted for a tree built from sequences.
  const TOptionRowTable matrixTree = {{"Analysis", "===================="},
                                      {"Statistical Method", "Neighbor-joining"},
                                      {"Test of Phylogeny", "None"},
                                      {"No. of Bootstrap Replications", "100"},
                                      {"Tree to Use", ""},
                                      {"User Tree File", ""},
                                      {"Number of Threads", ""}};
  EXPECT_EQ(DefaultOptionRows(orsMatrixTree), matrixTree);
  TOptionRowTable distanceTree = matrixTree;
  // Inserting before the last element keeps "Number of Threads" at the end: 7 frame rows plus 11
  // distance rows give 18, with the thread row still last. Appending would put it in the middle
  // and the comparison would fail.
  distanceTree.insert(distanceTree.end() - 1, distance.begin(), distance.end());
  EXPECT_EQ(DefaultOptionRows(orsDistanceTree), distanceTree);
  // The pairwise set differs from the tree sets in more than its extra rows: bootstrap
  // replications default to 500 here and 100 there, and the thread count is "1" where the trees
  // leave it empty.
  TOptionRowTable pairwise = {{"Analysis", "===================="},
                              {"Scope", "Pairs of taxa"},
                              {"Variance Estimation Method", "None"},
                              {"No. of Bootstrap Replications", "500"}};
  pairwise.insert(pairwise.end(), distance.begin(), distance.end());
  pairwise.emplace_back("Number of Threads", "1");
  EXPECT_EQ(DefaultOptionRows(orsPairwiseDistance), pairwise);
  // The substitution type is empty here, not "Nucleotide" as in the distance rows, so this table
  // is written out in full instead of being cut from them.
  const TOptionRowTable preparation = {{"Substitutions Type", ""},
                                       {"Gaps/Missing Data Treatment", "Pairwise deletion"},
                                       {"Site Coverage Cutoff (%)", "95"},
                                       {"Select Codon Positions", "1st,2nd,3rd,Non-Coding"}};
  EXPECT_EQ(DefaultOptionRows(orsDataPreparation), preparation);
}

// Without "Model/Method" (and "Substitutions to Include") the rows take the defaults of the lists
// the given substitution type offers, not the nucleotide ones.
TEST(OptionRows, ModelDefaultsFollowTheGivenSubstitutionType) {
  struct TCase {
    TOptionRowSet Set;
    // The operation matters as well as the substitution type. With Syn-Nonsynonymous rows, the
    // pairwise distance defaults to the Jukes-Cantor variant of Nei-Gojobori, while the exact test
    // defaults to the Proportion variant.
    TDistTreeDlgOption Operation;
    std::vector<std::string> Rows;
    // An empty Include means that the row is not checked for this case, not that its value must be
    // empty.
    std::string Model, Include;
    // Kind is the family flag the pack must contain and Method the model it must report. Both
    // Nei-Gojobori variants report gdNeiGojobori, so only the row text in Model tells them apart.
    TDistType Kind, Method;
  } cases[] = {
      {orsPairwiseDistance, dtdoPairwiseDist, {"Substitutions Type=Syn-Nonsynonymous"},
       "Nei-Gojobori method (Jukes-Cantor)", "s: Synonymous only", gdSynNonSyn, gdNeiGojobori},
      {orsPairwiseDistance, dtdoPairwiseDist,
       {"Substitutions Type=Syn-Nonsynonymous", "Model/Method=Li-Wu-Luo method (Kimura 2-para)"},
       "Li-Wu-Luo method (Kimura 2-para)", "s: Synonymous only", gdSynNonSyn, gdLWL},
      {orsPairwiseDistance, dtdoPairwiseDist,
       {"Substitutions Type=Syn-Nonsynonymous", "Substitutions to Include=n: Nonsynonymous only"},
       "Nei-Gojobori method (Jukes-Cantor)", "n: Nonsynonymous only", gdSynNonSyn, gdNeiGojobori},
      {orsPairwiseDistance, dtdoSelectionExactTest, {"Substitutions Type=Syn-Nonsynonymous", "Scope=In Sequence Pairs"},
       "Nei-Gojobori method (Proportion)", "", gdSynNonSyn, gdNeiGojobori},
      {orsDistanceTree, dtdoNJTree, {"Substitutions Type=Syn-Nonsynonymous"}, "Nei-Gojobori method (Jukes-Cantor)",
       "s: Synonymous only", gdSynNonSyn, gdNeiGojobori},
      {orsPairwiseDistance, dtdoPairwiseDist, {"Substitutions Type=Amino acid"}, "Poisson model", "",
       gdAmino, gdPoisson},
      {orsPairwiseDistance, dtdoPairwiseDist, {"Substitutions Type=Nucleotide"}, "Maximum Composite Likelihood",
       "d: Transitions + Transversions", gdOneNuc, gdMCL},
  };
  for (const TCase& c : cases) {
    TAnalysisInfo info;
    // The last argument is true for the whole table, including the cases that are not about
    // codons. ModelsNeedTheirKindOfData passes the same argument as true just when its data is
    // coding.
    const TOptionRowsRead r = ReadOptionRows(info, c.Set, c.Operation, c.Rows, true);
    EXPECT_EQ(OptionValue(r.Rows, "Model/Method"), c.Model) << c.Rows.back();
    if (!c.Include.empty()) {
      EXPECT_EQ(OptionValue(r.Rows, "Substitutions to Include"), c.Include) << c.Rows.back();
    }
    EXPECT_TRUE(info.MyDistPack->ContainsDistType(c.Kind)) << c.Rows.back();
    EXPECT_EQ(info.MyDistPack->DistModel(), c.Method) << c.Rows.back();
  }
}

TEST(OptionRows, UnknownRowsAndValuesAreRefusedByName) {
  struct TCase {
    TOptionRowSet Set;
    // Row is passed on as written, so it can also lack the equals sign: a bare "Model/Method" is
    // refused as an unknown row, even though that name belongs to the pairwise set.
    std::string Row, Message;
  } cases[] = {
      {orsPairwiseDistance, "Statistical Method=UPGMA", "Unknown option row \"Statistical Method\"."},
      {orsPairwiseDistance, "Model/Method", "Unknown option row \"Model/Method\"."},
      {orsMatrixTree, "Model/Method=p-distance", "Unknown option row \"Model/Method\"."},
      {orsDistanceTree, "Statistical Method=Maximum Likelihood", "Unknown value of \"Statistical Method\": \"Maximum Likelihood\"."},
      {orsMatrixTree, "Test of Phylogeny=Jackknife", "Unknown value of \"Test of Phylogeny\": \"Jackknife\"."},
      {orsMatrixTree, "No. of Bootstrap Replications=0", "\"No. of Bootstrap Replications\" must be at least 1."},
      {orsPairwiseDistance, "Gaps/Missing Data Treatment=Some deletion",
       "Unknown value of \"Gaps/Missing Data Treatment\": \"Some deletion\"."},
      {orsPairwiseDistance, "Model/Method=No such model", "Unknown value of \"Model/Method\": \"No such model\"."},
      {orsDataPreparation, "Site Coverage Cutoff (%)=many", "\"Site Coverage Cutoff (%)\" needs a whole number, not \"many\"."},
      {orsDataPreparation, "Select Codon Positions=1st,4th", "Unknown codon position \"4th\" in \"Select Codon Positions\"."},
  };
  for (const TCase& c : cases) {
    TAnalysisInfo info;
    try {
      // For the tree sets the operation is itself derived from the rows. That call sits inside the
      // try, so a bad value counts as refused whether it is raised there or in ReadOptionRows.
      const bool tree = c.Set == orsDistanceTree || c.Set == orsMatrixTree;
      std::vector<std::string> rows = {c.Row};
      // The replications row applies only when a test of phylogeny is chosen;
      // TreeRowsFillTheTreePack shows it listed as not applicable otherwise. Adding the bootstrap
      // test makes the value 0 matter, so that its range is checked.
      if (c.Set == orsMatrixTree && c.Row.starts_with("No. of")) rows.push_back("Test of Phylogeny=Bootstrap method");
      ReadOptionRows(info, c.Set, tree ? DistanceTreeOperation(rows) : dtdoPairwiseDist, rows);
      // Reached only when nothing was thrown. The failure is not fatal, so the remaining cases
      // still run.
      ADD_FAILURE() << c.Row;
    } catch (const EOrvaError& e) {
      EXPECT_EQ(e.Message(), c.Message) << c.Row;
    }
  }
}

// Whether a row applies depends on the defaults too. "Gamma Parameter=0.5" alone is named because
// the rates default to "Uniform Rates", and "Site Coverage Cutoff (%)=50" because the gap
// treatment defaults to "Pairwise deletion". Such rows are reported, not refused, and only rows
// the caller gave are listed.
TEST(OptionRows, RowsTheModelIgnoresAreNamed) {
  struct TCase {
    std::vector<std::string> Rows;
    std::vector<std::string> NotApplicable;
  } cases[] = {
      {{"Model/Method=LogDet (Ruruva-Razar)", "Substitutions to Include=d: Transitions + Transversions",
        "Rates among Sites=Gamma Distributed (G)", "Gamma Parameter=0.5"},
       {"Substitutions to Include", "Rates among Sites", "Gamma Parameter"}},
      {{"Model/Method=Kimura 2-parameter model", "Rates among Sites=Gamma Distributed (G)", "Gamma Parameter=0.5"}, {}},
      {{"Model/Method=Kimura 2-parameter model", "Gamma Parameter=0.5"}, {"Gamma Parameter"}},
      {{"No. of Bootstrap Replications=100", "Site Coverage Cutoff (%)=50"},
       {"No. of Bootstrap Replications", "Site Coverage Cutoff (%)"}},
      {{"Variance Estimation Method=Bootstrap method", "No. of Bootstrap Replications=100"}, {}},
  };
  for (const TCase& c : cases) {
    TAnalysisInfo info;
    EXPECT_EQ(ReadOptionRows(info, orsPairwiseDistance, dtdoPairwiseDist, c.Rows).NotApplicable, c.NotApplicable)
        << c.Rows.front();
  }
}

// The tree rows reach the tree pack: method, test, replications and user tree, with the rows the
// chosen tree ignores named.
TEST(OptionRows, TreeRowsFillTheTreePack) {
  struct TCase {
    TOptionRowSet Set;
    std::vector<std::string> Rows;
    TDistTreeDlgOption Operation;
    TTreeType Method, Test;
    // The default is 100. A given count is stored even when no test uses it: the Minimum Evolution
    // case expects 50 in the pack and also expects the row among those not applicable.
    int Reps;
    std::vector<std::string> NotApplicable;
  } cases[] = {
      {orsMatrixTree, {}, dtdoNJTree, ttNJ, ttNone, 100, {}},
      {orsDistanceTree, {"Statistical Method=UPGMA", "Test of Phylogeny=Bootstrap method",
                         "No. of Bootstrap Replications=250", "Model/Method=p-distance"},
       dtdoUPGMATree, ttUPGMA, ttBootstrap, 250, {}},
      {orsMatrixTree, {"Statistical Method=Minimum Evolution method", "No. of Bootstrap Replications=50",
                       "User Tree File=t.nwk"},
       dtdoMETree, ttME, ttNone, 50, {"No. of Bootstrap Replications", "User Tree File"}},
      {orsMatrixTree, {"Statistical Method=Ordinary Least Squares", "Tree to Use=Use tree from file", "User Tree File=t.nwk"},
       dtdoOLSComputeUserTreeBLens, ttUseOLS, ttNone, 100, {}},
      {orsDistanceTree, {"Test of Phylogeny=Interior-branch test", "Model/Method=LogDet (Ruruva-Razar)", "Gamma Parameter=2"},
       dtdoOLSInteriorBranchTest, ttUseOLS, ttCPTest, 100, {"Gamma Parameter"}},
  };
  for (const TCase& c : cases) {
    TAnalysisInfo info;
    // Works from the given rows alone, so rows left out must fall back to defaults here as well:
    // an empty list yields dtdoNJTree. An interior-branch test changes the operation and the tree
    // type to least squares although the method row is still at Neighbor-joining.
    EXPECT_EQ(DistanceTreeOperation(c.Rows), c.Operation);
    const TOptionRowsRead r = ReadOptionRows(info, c.Set, c.Operation, c.Rows);
    // Fatal on purpose, because the lines below dereference the pack.
    ASSERT_NE(info.MyTreePack, nullptr);
    EXPECT_EQ(info.MyTreePack->TreeTypes[0], c.Method) << c.Operation;
    EXPECT_EQ(info.MyTreePack->TestType(), c.Test) << c.Operation;
    EXPECT_EQ(info.MyTreePack->BootReps, c.Reps) << c.Operation;
    EXPECT_EQ(r.NotApplicable, c.NotApplicable) << c.Operation;
    // Rows for a ready distance matrix carry no substitution model, so that set must leave the
    // distance pack unset; the sequence-based set must create it.
    EXPECT_EQ(info.MyDistPack != nullptr, c.Set == orsDistanceTree);
    // True only for the least squares case that asks for a tree from a file. The interior-branch
    // case also has ttUseOLS, but its test type excludes it.
    if (c.Method == ttUseOLS && c.Test == ttNone) {
      EXPECT_EQ(info.UserTreeFile, "t.nwk");
    }
  }
}

// A likelihood run: its model and rate rows into the distance pack (categories included), all
// sites by default, the tree and clock rows left in the rows for the verb, and the rows that do
// not apply named.
TEST(OptionRows, LikelihoodRowsFillTheModelPack) {
  struct TCase {
    std::vector<std::string> Rows;
    TDistTreeDlgOption Operation;
    TDistType Model;
    bool Gamma, Invar;
    // Five categories are expected when no row is given. A given count is stored even if unused:
    // the LG case expects 3 although its rates are uniform and the row is named as not applicable.
    int Cats;
    // Zero means that none of the three gap flags is set, which is how the use of all sites shows
    // up in SubsetOptions.
    std::int32_t Deletion;
    // The operation decides here too. Without a gamma rates row the category count is named as not
    // applicable for dtdoMLTree, but it is accepted for dtdoMLModelTest.
    std::vector<std::string> NotApplicable;
  } cases[] = {
      {{"Substitutions Type=Nucleotide", "Model/Method=Ruruva-Nei model"}, dtdoMLTree, gdRuruvaNei, false, false, 5, 0, {}},
      {{"Substitutions Type=Nucleotide", "Model/Method=General Time Reversible model",
        "Rates among Sites=Gamma Distributed With Invariant Sites (G+I)", "No of Discrete Gamma Categories=4",
        "Gaps/Missing Data Treatment=Partial deletion", "Site Coverage Cutoff (%)=80"},
       dtdoMLTree, gdREV, true, true, 4, dsoPartialDeletion, {}},
      {{"Substitutions Type=Amino acid", "Model/Method=LG model", "No of Discrete Gamma Categories=3",
        "Gamma Parameter=0.5", "Site Coverage Cutoff (%)=50", "Gaps/Missing Data Treatment=Complete deletion"},
       dtdoMLTree, gdLG, false, false, 3, dsoCompleteDeletion,
       {"No of Discrete Gamma Categories", "Gamma Parameter", "Site Coverage Cutoff (%)"}},
      {{"Substitutions Type=Nucleotide", "Model/Method=Jukes-Cantor model", "No of Discrete Gamma Categories=4"},
       dtdoMLModelTest, gdJukesCantor, false, false, 4, 0, {}},
  };
  for (const TCase& c : cases) {
    TAnalysisInfo info;
    const TOptionRowsRead r = ReadOptionRows(info, orsLikelihood, c.Operation, c.Rows);
    const TDistPack& pack = *info.MyDistPack;
    // The second row of each case is its model, which makes it a usable label; a new case needs at
    // least two rows.
    EXPECT_EQ(pack.DistModel(), c.Model) << c.Rows[1];
    EXPECT_EQ(pack.ContainsDistType(gdGamma), c.Gamma) << c.Rows[1];
    EXPECT_EQ(pack.ContainsDistType(gdInvar), c.Invar) << c.Rows[1];
    EXPECT_EQ(pack.NoOfGammaCategories, c.Cats) << c.Rows[1];
    EXPECT_EQ(info.SubsetOptions & (dsoCompleteDeletion | dsoPartialDeletion | dsoPairwiseDeletion), c.Deletion);
    EXPECT_TRUE(info.SubsetOptions & dsoLikelihoodAnalysis);
    EXPECT_FALSE(info.SubsetOptions & dsoDistanceAnalysis);
    EXPECT_EQ(r.NotApplicable, c.NotApplicable) << c.Rows[1];
    EXPECT_EQ(info.NumThreads, 1);
    EXPECT_EQ(OptionValue(r.Rows, "Initial Tree for ML"), "Make initial tree automatically (Default - NJ/BioNJ)");
    EXPECT_EQ(OptionValue(r.Rows, "Assume Molecular Clock"), "No");
    // The row has no value at all when no user tree is given, which differs from the tree sets,
    // where its default is an empty string.
    EXPECT_FALSE(OptionValue(r.Rows, "User Tree File"));
  }
  // Refusals particular to this set. "Pattern among Lineages" is a valid row for distances but
  // unknown here, and the lower limit on categories has a different wording from the one for
  // bootstrap replications.
  for (const auto& [row, message] : std::vector<std::pair<std::string, std::string>>{
           {"No of Discrete Gamma Categories=0",
            "\"No of Discrete Gamma Categories\" needs a whole number of at least 1, not \"0\"."},
           {"Pattern among Lineages=Same (Homogeneous)", "Unknown option row \"Pattern among Lineages\"."},
           {"Gaps/Missing Data Treatment=Some", "Unknown value of \"Gaps/Missing Data Treatment\": \"Some\"."}}) {
    TAnalysisInfo info;
    try {
      ReadOptionRows(info, orsLikelihood, dtdoMLTree, {"Substitutions Type=Nucleotide", row});
      ADD_FAILURE() << row;
    } catch (const EOrvaError& e) {
      EXPECT_EQ(e.Message(), message);
    }
  }
}

TEST(DistanceDataCheck, ModelsNeedTheirKindOfData) {
  using testing::TFakeData;
  struct TCase {
    // The kind of data is set against the model family. Amino acid models accept protein or coding
    // data but not plain nucleotides, and a distance matrix is refused for lacking sequences
    // before the nucleotide requirement is mentioned.
    TFakeData Data;
    std::vector<std::string> Rows;
    std::string Message;  // empty: accepted
  } cases[] = {
      {TFakeData::Protein, {}, "ORVA needs Nucleotide data to perform this analysis"},
      {TFakeData::Nucleotide, {}, ""},
      {TFakeData::Nucleotide, {"Substitutions Type=Amino acid", "Model/Method=Poisson model"},
       "ORVA needs Coding data to perform this analysis"},
      {TFakeData::Coding, {"Substitutions Type=Amino acid", "Model/Method=Poisson model"}, ""},
      {TFakeData::Protein, {"Substitutions Type=Amino acid", "Model/Method=Poisson model"}, ""},
      {TFakeData::Distance, {}, "ORVA needs Sequence data to perform this analysis"},
  };
  for (const TCase& c : cases) {
    // The fake is not passed to anything below; constructing it is what makes this kind of data
    // the active one, so it must stay alive until the check has run.
    testing::FakeActiveData data(c.Data);
    TAnalysisInfo info;
    // Kept outside the try: the rows themselves must be accepted for every kind of data, and an
    // error raised here would fail the test instead of passing for the data check's message.
    ReadOptionRows(info, orsPairwiseDistance, dtdoPairwiseDist, c.Rows, c.Data == TFakeData::Coding);
    TProcessPack request;
    std::string message;
    try {
      request.CheckDistanceData(*info.MyDistPack);
    } catch (const EOrvaError& e) {
      message = e.Message();
    }
    EXPECT_EQ(message, c.Message) << static_cast<int>(c.Data);
  }
}

}  // namespace
}  // namespace orva
