/*
 * Checks the values that distance data derive from one stored triangle of pairwise distances:
 * maximum and mean, displayed rows, group means and exported text. A builder turns a short taxon
 * table and a lower triangle into a ready object, setting the distance rows first and calling
 * Initialize last. A taxon has a slot in the list, an Id that indexes the distances and, once the
 * display is filtered, a displayed row; several tests exist to keep these numbers apart. The
 * display state and the active instance are shared globals, so the tests that set them also clear
 * them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "core/EOrvaError.h"
#include "core/MErrorMessages.h"
#include "data/IExplorerDisplayState.h"
#include "data/MD_InputDistData.h"
#include "tests/core/ExpectError.h"
#include "tests/core/FakeUserDialogs.h"

namespace orva {
namespace {

// Used defaults to true, so {"a", ""} is a selected taxon without a group, while {"off", "",
// false} is present in the data but not selected.
struct TDistTaxon {
  std::string Name, Group;
  bool Used = true;
};

// Distance data as the reader leaves them: Lower holds row i's distances to the taxa before it.
std::unique_ptr<TD_InputDistdata> BuildDistData(const std::vector<TDistTaxon>& taxa, const std::vector<std::vector<double>>& lower) {
  auto d = std::make_unique<TD_InputDistdata>();
  const int n = static_cast<int>(taxa.size());
  d->NoOfTaxa = n;
  d->OtuInfos = std::make_unique<TAllOtuInfo>();
  d->OtuInfos->SetNoOfOtus(n);
  for (int i = 0; i < n; ++i) {
    auto o = std::make_unique<TOtuInfo>();
    o->Id = i;
    o->Name = taxa[i].Name;
    o->GroupName = taxa[i].Group;
    o->IsUsed = taxa[i].Used;
    std::vector<double> row(static_cast<size_t>(n), 0.0);
    // Mirrors the triangle into a full row: for i = 0, j = 2 the value comes from lower[2][0]. So
    // lower[i] must hold at least i entries, and the diagonal keeps the 0.0 from the fill.
    for (int j = 0; j < n; ++j)
      if (j != i) row[j] = i > j ? lower[i][j] : lower[j][i];
    // The distances must be set while o still owns the taxon, because the next statement moves it
    // into the list.
    d->SetTaxonDistances(*o, std::move(row));
    d->OtuInfos->SetOtu(i, std::move(o));
  }
  d->Initialize();
  return d;
}

TEST(InputDistData, MaxAndMeanDistanceWithAndWithoutValidPairs) {
  // The triangle reads a-b 0.3, a-c -1 and b-c 0.5. The mean is (0.3 + 0.5) / 2 = 0.4; after c is
  // deselected only a-b is left, giving 0.3. No Initialize is needed in between, so the mean
  // follows IsUsed at the time of the call.
  auto d = BuildDistData({{"a", ""}, {"b", ""}, {"c", ""}}, {{}, {0.3}, {-1, 0.5}});
  EXPECT_DOUBLE_EQ(d->MaxDistance, 0.5);
  EXPECT_DOUBLE_EQ(d->GetAvgDistance(), 0.4);  // the missing pair is not counted
  d->OtuInfos->Otu(2)->IsUsed = false;
  EXPECT_DOUBLE_EQ(d->GetAvgDistance(), 0.3);

  // Without a single valid pair the maximum falls back to 0, but the mean is InvalidDistance, so
  // that it cannot be confused with a true mean of zero as in the last case below.
  auto none = BuildDistData({{"a", ""}, {"b", ""}}, {{}, {InvalidDistance}});
  EXPECT_DOUBLE_EQ(none->MaxDistance, 0);
  EXPECT_DOUBLE_EQ(none->GetAvgDistance(), InvalidDistance);
  auto one = BuildDistData({{"a", ""}}, {{}});
  EXPECT_DOUBLE_EQ(one->GetAvgDistance(), InvalidDistance);
  auto zeros = BuildDistData({{"a", ""}, {"b", ""}}, {{}, {0.0}});
  EXPECT_DOUBLE_EQ(zeros->GetAvgDistance(), 0.0);  // no division by a zero maximum
}

TEST(InputDistData, DisplayedRowsFollowTheExplorerSelection) {
  auto d = BuildDistData({{"a", "G"}, {"b", "", false}, {"c", ""}}, {{}, {0.1}, {0.2, InvalidDistance}});
  // Taxon b is deselected yet still listed, since no display state is set to restrict the rows.
  EXPECT_EQ(d->DispTaxaList->Values(), (std::vector<std::int32_t>{0, 1, 2}));
  // Starts as true so that the first check proves the call writes false itself. The diagonal
  // further down also returns InvalidDistance, but with missing false: a taxon against itself is
  // not a missing pair.
  bool missing = true;
  EXPECT_DOUBLE_EQ(d->GetDisplayedDistance(2, 0, missing), 0.2);
  EXPECT_FALSE(missing);
  EXPECT_DOUBLE_EQ(d->GetDisplayedDistance(2, 1, missing), InvalidDistance);
  EXPECT_TRUE(missing);
  EXPECT_DOUBLE_EQ(d->GetDisplayedDistance(1, 1, missing), InvalidDistance);
  EXPECT_FALSE(missing);
  EXPECT_EQ(d->GetDisplayedGroupName(0), "G");
  EXPECT_FALSE(d->IsTaxonUsed(7));

  TPlainDistDisplayState state;
  state.OnlySelected = true;
  SetDistDisplayState(&state);
  d->UpdateDispTaxaList();
  // Clears the global pointer before the local state goes out of scope. The filtered list stays as
  // it was built, which the checks below rely on.
  SetDistDisplayState(nullptr);
  EXPECT_EQ(d->DispTaxaList->Values(), (std::vector<std::int32_t>{0, 2}));
  EXPECT_EQ(state.NoOfDisplayedTaxa, 2);
  // Displayed row 1 is now slot 2, taxon c. Row 2 lies past the end of the filtered list and gives
  // an empty name, not an error.
  EXPECT_EQ(d->GetDisplayedTaxonName(1), "c");
  EXPECT_EQ(d->GetDisplayedTaxonName(2), "");

  PDistanceMatrix m = CreateDistanceMatrix(2, false);
  // The matrix follows the order of the passed taxa, not their slots: row 1 is a and column 0 is
  // c, so m[1][0] is the a-c distance 0.2.
  d->FillDistanceMatrix(&m, {d->OtuInfos->Otu(2), d->OtuInfos->Otu(0)});
  EXPECT_DOUBLE_EQ(m[1][0], 0.2);
  EXPECT_TRUE(testing::RaisesMessage([&] { d->FillDistanceMatrix(nullptr, {}); },
                                     "Caller function did not send enough memory."));
}

// The data keep one lower triangle by Id while the slots hold the taxa in another order (as after
// a reordering in the explorer): every reader of a pair (by slot, by displayed row, into an
// analysis matrix, into the session block) finds the same value whichever side it asks from.
TEST(InputDistData, OneLowerTriangleByIdServesEverySlotOrder) {
  const int n = 5;
  // Symmetric, and different for each pair of Ids below 5, so a mixed-up index shows as a wrong
  // number. Ids 4 and 2 give 0.1 * (4 * 7 + 2) + 0.01 = 3.01 in either order.
  const auto value = [](int a, int b) { return a == b ? 0.0 : 0.1 * (std::max(a, b) * 7 + std::min(a, b)) + 0.01; };
  for (const std::vector<int>& ids : std::vector<std::vector<int>>{{0, 1, 2, 3, 4}, {4, 2, 0, 3, 1}, {3, 4, 1, 0, 2}}) {
    SCOPED_TRACE(::testing::PrintToString(ids));
    // Built by hand, because BuildDistData gives each taxon an Id equal to its slot and could not
    // show a mix-up of the two.
    auto d = std::make_unique<TD_InputDistdata>();
    d->NoOfTaxa = n;
    d->OtuInfos = std::make_unique<TAllOtuInfo>();
    d->OtuInfos->SetNoOfOtus(n);
    for (int s = 0; s < n; ++s) {
      auto o = std::make_unique<TOtuInfo>();
      o->Id = ids[static_cast<std::size_t>(s)];
      o->Name = "t" + std::to_string(o->Id);
      o->IsUsed = true;
      d->OtuInfos->SetOtu(s, std::move(o));
    }
    PDistanceMatrix lower = CreateDistanceMatrix(n, false);
    for (int a = 1; a < n; ++a)
      for (int b = 0; b < a; ++b) lower[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] = value(a, b);
    d->SetLowerTriangle(std::move(lower));
    d->Initialize();
    // The largest value belongs to Ids 4 and 3, 0.1 * 31 + 0.01 = 3.11, wherever these taxa sit in
    // the list.
    EXPECT_DOUBLE_EQ(d->MaxDistance, value(4, 3));
    std::vector<TOtuInfo*> taxa;
    for (int s = 0; s < n; ++s) taxa.push_back(d->OtuInfos->Otu(s));
    PDistanceMatrix m = CreateDistanceMatrix(n, false);
    d->FillDistanceMatrix(&m, taxa);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        // The expected value goes from slot to Id first. With the order {4, 2, 0, 3, 1}, slots 0
        // and 1 hold Ids 4 and 2, so the distance is 3.01.
        const double want = i == j ? 0.0 : value(ids[static_cast<std::size_t>(i)], ids[static_cast<std::size_t>(j)]);
        if (i != j) {
          EXPECT_DOUBLE_EQ(d->GetDistance(i, j), want) << i << "," << j;
        }
        bool missing = true;
        if (j < i) {
          EXPECT_DOUBLE_EQ(d->GetDisplayedDistance(i, j, missing), want);
          EXPECT_FALSE(missing);
          EXPECT_DOUBLE_EQ(m[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)], want);
        }
      }
    // The session block holds each taxon's full row by Id.
    std::stringstream file;
    d->OtuInfos->WriteToFile(file, 0);
    TAllOtuInfo back;
    back.ReadFromFile(file, 0, 1001);
    for (int s = 0; s < n; ++s) {
      const TOtuInfo& o = *back.Otu(s);
      // The column j is an Id here, not a slot, and the diagonal is checked too: value(a, a) is
      // 0.0.
      for (int j = 0; j < n; ++j) EXPECT_DOUBLE_EQ(static_cast<const double*>(o.Data)[j], value(o.Id, j)) << s << "," << j;
    }
  }
  // A row too short for its taxon's Id leaves the taxon without distances, which is refused.
  auto d = BuildDistData({{"a", ""}, {"b", ""}}, {{}, {0.1}});
  PDistanceMatrix shortRows(2);
  // Only row 0 gets an entry. Row 1 stays empty although the taxon with Id 1 needs its distance to
  // Id 0.
  shortRows[0].assign(1, 0.0);
  d->SetLowerTriangle(std::move(shortRows));
  EXPECT_THROW(d->Initialize(), EOrvaError);
}

// A run reads the triangle in place; a row set afterwards goes into a copy of the data's own,
// so the run's matrix stays as it was and the data read the new row and the old ones.
TEST(InputDistData, RowsSetWhileARunReadsTheTriangleGoIntoACopy) {
  auto d = BuildDistData({{"a", ""}, {"b", ""}, {"c", ""}}, {{}, {0.1}, {0.2, 0.3}});
  const std::shared_ptr<PDistanceMatrix> run = d->SharedLowerTriangle();
  // A deep copy of the contents. Comparing with run itself later would prove nothing, since a
  // change in place would show on both sides.
  const PDistanceMatrix before = *run;
  ASSERT_EQ(run->size(), 3u);
  EXPECT_EQ((*run)[2][1], 0.3);
  // Replaces the distances of Id 2 to Ids 0 and 1; the last entry is its diagonal. The pair a-b is
  // not part of this row and must be carried over into the copy.
  d->SetTaxonDistances(*d->OtuInfos->Otu(2), {0.7, 0.8, 0.0});
  EXPECT_EQ(*run, before);
  EXPECT_NE(d->SharedLowerTriangle().get(), run.get());
  EXPECT_DOUBLE_EQ(d->GetDistance(2, 1), 0.8);
  EXPECT_DOUBLE_EQ(d->GetDistance(2, 0), 0.7);
  EXPECT_DOUBLE_EQ(d->GetDistance(1, 0), 0.1);
  EXPECT_DOUBLE_EQ(d->GetDistance(0, 1), 0.1);
}

TEST(InputDistData, ActiveInstanceRegistersItsTaxa) {
  // Ownership passes to the global holder, and setting nullptr later must also withdraw the
  // registered taxa, or GetActiveOtuInfos would be left pointing at a destroyed list.
  SetD_InputDistData(BuildDistData({{"a", ""}, {"b", ""}}, {{}, {0.1}}));
  ASSERT_NE(D_InputDistData(), nullptr);
  EXPECT_EQ(GetActiveOtuInfos(), D_InputDistData()->OtuInfos.get());
  SetD_InputDistData(nullptr);
  EXPECT_EQ(D_InputDistData(), nullptr);
  EXPECT_EQ(GetActiveOtuInfos(), nullptr);
}

// Groups A (a1, a2 at 0.2), B (b alone) and C (c1, c2 identical).
std::unique_ptr<TD_InputDistdata> ThreeGroups() {
  // Between groups, A-B is (0.5 + 0.7) / 2 = 0.6, A-C is (0.9 + 1.1 + 0.9 + 1.1) / 4 = 1.0 and B-C
  // is 0.4. The ungrouped x lies at 9 from the rest, so counting it anywhere would visibly shift a
  // mean.
  return BuildDistData({{"a1", "A"}, {"a2", "A"}, {"b", "B"}, {"c1", "C"}, {"c2", "C"}, {"x", ""}},
               {{}, {0.2}, {0.5, 0.7}, {0.9, 1.1, 0.4}, {0.9, 1.1, 0.4, 0.0}, {9, 9, 9, 9, 9}});
}

TEST(InputDistData, GroupMeans) {
  auto d = ThreeGroups();
  auto w = d->ComputeGroupAverages('T');
  EXPECT_EQ(w->NoOfGroups, 3);
  EXPECT_EQ(w->GroupNames, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(w->Caption, "OX: Avg. distance within groups");
  ASSERT_EQ(w->WithinGroupMeans.size(), 3u);
  EXPECT_DOUBLE_EQ(w->WithinGroupMeans[0], 0.2);
  // One taxon forms no pair, so B has no mean, whereas the identical taxa of C have a valid mean
  // of 0.0.
  EXPECT_DOUBLE_EQ(w->WithinGroupMeans[1], InvalidDistance);
  EXPECT_DOUBLE_EQ(w->WithinGroupMeans[2], 0.0);
  EXPECT_TRUE(w->BetweenGroupMeans.empty());

  auto b = d->ComputeGroupAverages('U');
  EXPECT_EQ(b->Caption, "OX: Avg. distance between groups");
  EXPECT_DOUBLE_EQ(b->BetweenGroupMeans[1][0], 0.6);
  EXPECT_DOUBLE_EQ(b->BetweenGroupMeans[2][0], 1.0);
  EXPECT_DOUBLE_EQ(b->BetweenGroupMeans[2][1], 0.4);

  auto v = d->ComputeGroupAverages('V');
  EXPECT_EQ(v->Caption, "OX: Avg. net distance between groups");
  EXPECT_DOUBLE_EQ(v->BetweenGroupMeans[1][0], InvalidDistance);  // B has no within mean
  EXPECT_DOUBLE_EQ(v->BetweenGroupMeans[2][1], InvalidDistance);
  // The net distance subtracts half the sum of the two within means: 1.0 - (0.2 + 0.0) / 2 = 0.9.
  // A group lacking a within mean makes the result invalid.
  EXPECT_DOUBLE_EQ(v->BetweenGroupMeans[2][0], 1.0 - (0.2 + 0.0) * 0.5);  // identical taxa count
}

TEST(InputDistData, GroupMeansRefuseTooFewGroupsOrTaxa) {
  auto one = BuildDistData({{"a", "A"}, {"b", "A"}, {"c", ""}}, {{}, {0.1}, {0.2, 0.3}});
  for (char kind : {'U', 'V'})
    EXPECT_TRUE(testing::RaisesMessage([&] { one->ComputeGroupAverages(kind); },
                                       "At least two groups must be defined and selected."));
  auto none = BuildDistData({{"a", ""}, {"b", ""}}, {{}, {0.1}});
  EXPECT_TRUE(testing::RaisesMessage([&] { none->ComputeGroupAverages('T'); },
                                     "At least one group must be defined and selected."));
  auto single = BuildDistData({{"a", "A"}, {"b", ""}}, {{}, {0.1}});
  EXPECT_TRUE(testing::RaisesMessage([&] { single->ComputeGroupAverages('T'); },
                                     "At least two taxa need to be selected."));
  // Two grouped taxa are enough to run even when they share no group. Neither group has a pair, so
  // both means come back invalid instead of raising an error.
  auto pair = BuildDistData({{"a", "A"}, {"b", "B"}}, {{}, {0.1}});
  auto w = pair->ComputeGroupAverages('T');
  EXPECT_EQ(w->WithinGroupMeans, (std::vector<double>{InvalidDistance, InvalidDistance}));
}

std::vector<std::string> Export(const TD_InputDistdata& d, TDistExportOptions o) { return d.ExportData(o); }

TEST(InputDistData, ExportLayouts) {
  // The pair b-c is missing and the fourth taxon is deselected, so the expected output names three
  // taxa and never shows the 1s of the last row.
  auto d = BuildDistData({{"my taxon", "G"}, {"b", ""}, {"c", ""}, {"off", "", false}}, {{}, {0.1}, {0.5, -1}, {1, 1, 1}});
  struct TCase {
    const char* What;
    TDistExportOptions Options;
    std::vector<std::string> Lines;
  };
  // Left at the defaults: four decimals, and the missing pair printed as the number -1.0000, whose
  // seven characters set the column width.
  TDistExportOptions lowerLeft;
  TDistExportOptions upperRight;
  upperRight.IsLowerLeft = false;
  upperRight.AllowNegative = false;
  upperRight.Precision = 2;
  upperRight.OutputFormat = 5;
  upperRight.Title = "T";
  TDistExportOptions blocks;
  // Three columns split into blocks of two and one. The second block starts at row 3, as the rows
  // above do not reach its column in a lower triangle.
  blocks.MaxColumnsPerBlock = 2;
  blocks.Precision = 0;
  blocks.AllowNegative = false;
  TDistExportOptions columns;
  // One line per pair keeps the space in "my taxon", which the matrix layouts turn into an
  // underscore, and prints n/c for the missing pair.
  columns.IsColumnFormat = true;
  columns.AllowNegative = false;
  columns.Precision = 3;
  columns.Title = "Pairs";
  const std::vector<TCase> cases = {
      {"lower left, width 7 with the sign",
       lowerLeft,
       {"", "[1] #my_taxon_{G}", "[2] #b", "[3] #c", "", "[          1       2       3]", "[1]          ",
        "[2]   0.1000         ", "[3]   0.5000 -1.0000         ", ""}},
      {"upper right, own format, missing as ?",
       upperRight,
       {"#orva", "!Title: T;", "!Format DataType=Distance DataFormat=UpperRight NTaxa=3;", "",
        "[1] #my_taxon_{G}", "[2] #b", "[3] #c", "", "[       1    2    3]", "[1]       0.10 0.50 ",
        "[2]            ?    ", "[3]                 ", ""}},
      {"blocks of two columns, no decimals",
       blocks,
       {"", "[1] #my_taxon_{G}", "[2] #b", "[3] #c", "", "[    1 2]", "[1]    ", "[2]  0   ", "[3]  0 ? ", "",
        "[    3]", "[3]    ", ""}},
      {"one line per pair",
       columns,
       {"Title: Pairs", "", "Species 1    Species 2    Distance    ", "my taxon_{G} b            0.100",
        "my taxon_{G} c            0.500", "b            c            n/c"}},
  };
  for (const TCase& c : cases) EXPECT_EQ(Export(*d, c.Options), c.Lines) << c.What;

  TDistExportOptions csv;
  csv.OutputFormat = 3;
  csv.IsColumnFormat = true;
  const auto lines = Export(*d, csv);
  // A header and the three pairs of selected taxa. The missing pair is n/c here even though
  // AllowNegative was left at its default.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Species 1,Species 2,Dist");
  EXPECT_EQ(lines[3], "b,c,n/c");
}

TEST(InputDistData, ExportWithoutDataIsRefused) {
  TDistExportOptions o;
  std::vector<std::string> names{"a"};
  PDistanceMatrix m = CreateDistanceMatrix(1, false);
  EXPECT_TRUE(testing::RaisesMessage([&] { ExportDistanceMatrix(o, &names, nullptr); },
                                     "No Distance Data Given, unable to export"));
  EXPECT_TRUE(testing::RaisesMessage([&] { ExportDistanceMatrix(o, nullptr, &m); },
                                     "Names not provided, unable to export"));
  // A matrix smaller than its names: the error is shown and the lines so far come back.
  testing::FakeUserDialogs dialogs;
  // Two names against a matrix of one row. Unlike the null arguments above, this failure is
  // reported through a dialog and the call still returns.
  names = {"a", "b"};
  o.OutputFormat = 5;
  const auto lines = ExportDistanceMatrix(o, &names, &m);
  ASSERT_EQ(dialogs.Shown.size(), 1u);
  EXPECT_EQ(dialogs.Shown[0].Text, "The distance matrix is smaller than its list of names.");
  EXPECT_FALSE(lines.empty());
}

}  // namespace
}  // namespace orva
