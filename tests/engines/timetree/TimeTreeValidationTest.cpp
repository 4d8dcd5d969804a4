/*
 * Checks the rules that calibrations must meet before a timetree is computed: divergence time
 * constraints on internal nodes, sample years on tips, and the choice of outgroup. Most tests
 * build a TCalibrations set around a TTimeTreeValidator, give it the tree through TInfo, add
 * calibrations and call Validate, then look at the result and the message. Others call the
 * validator's checks directly, after InitFromTreeData and with times placed by node id. All of
 * them use the tree from Tree(), which has six tips and five internal nodes.
 */
#include "engines/timetree/MTimeTreeValidation.h"

#include <gtest/gtest.h>

#include "core/EOrvaError.h"

#include "tree/MCalibrationData.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"

namespace orva {
namespace {

// The least a calibration set needs to know about an analysis. List is not owned and must be set
// before either method is called, since NoOfTaxa follows it without a check.
struct TInfo : ICalibrationAnalysisInfo {
  const TTreeList* List = nullptr;
  int NoOfTaxa() const override { return List->NoOfOTUs(); }
  const TTreeList* MyOriTreeList() const override { return List; }
};

// ((a,b),(c,d)) as the ingroup, (o1,o2) the outgroup.
std::unique_ptr<TTreeList> Tree() {
  auto list = std::make_unique<TTreeList>();
  EXPECT_TRUE(list->ImportFromNewick("(((a:1,b:1):1,(c:1,d:1):1):1,(o1:1,o2:1):1);", nullptr));
  list->SetOutgroupMembers({"o1", "o2"});
  return list;
}

// A constraint on the most recent common ancestor of A and B. A bound of 0 means that this side is
// open.
struct TConstraint {
  std::string A, B;
  double Min, Max;
};

// What one validation gave. Validator points to the object held by the set, so it is valid only as
// long as the caller's set is.
struct TResult {
  bool Passed;
  std::string Msg;
  TTimeTreeValidator* Validator;
  int Valid;
};

// Fills the caller's set and validates it. The cast to TTimeTreeValidator relies on each caller
// having built the set with that type.
TResult ValidateConstraints(const TTreeList& list, const std::vector<TConstraint>& constraints, TCalibrations& set) {
  TInfo info;
  info.List = &list;
  set.SetInfo(&info);
  for (std::size_t i = 0; i < constraints.size(); ++i) {
    const TConstraint& c = constraints[i];
    auto t = std::make_unique<TCalibrationTime>(false);
    t->Index = static_cast<int>(i);
    t->TaxonA = c.A;
    t->TaxonB = c.B;
    t->TaxonAId = list.IndexOfOtuName(c.A);
    t->TaxonBId = list.IndexOfOtuName(c.B);
    // The two taxa are turned into an internal node here, so naming them in the other order
    // reaches the same node. That is how some cases put two constraints on one node.
    t->NodeID = list.Items(0)->FindMrca(t->TaxonAId, t->TaxonBId);
    t->NoOfTaxa = list.NoOfOTUs();
    t->MinTime = c.Min;
    t->MaxTime = c.Max;
    set.Add(std::move(t));
  }
  std::string msg;
  // Runs before the count is read, because validation is what marks calibrations as disregarded.
  const bool passed = set.Validate(msg);
  return {passed, msg, static_cast<TTimeTreeValidator*>(set.Validator()), set.GetNumValidCalibrations()};
}

TEST(TTimeTreeValidator, DivergenceTimeConstraints) {
  const auto list = Tree();
  struct TCase {
    std::vector<TConstraint> Constraints;
    bool Passed;
    std::string Msg;  // a part of the message
    int Valid;
  };
  const std::string minMax =
      "Calibration(s) are invalid. At least one max time calibration is less than the min time calibration of a "
      "descendent node";
  // The last number is how many calibrations remain valid. A misplaced one is dropped, leaving 1
  // of 2, whereas conflicting times fail the set but keep both. A minimum of 12 below an
  // ancestor's maximum of 10 cannot be met. A range of 5 to 20 there can, because its maximum may
  // be lowered to 10.
  const TCase cases[] = {
      {{{"a", "b", 1, 2}}, true, "", 1},
      // placement findings: the set lists the calibrations it disregards
      {{{"a", "o1", 10, 20}, {"a", "b", 1, 2}}, false, "disregarded because they are invalid:\r\n TaxonA='a' TaxonB='o1'", 1},
      {{{"o1", "o2", 10, 20}, {"a", "b", 1, 2}}, false, "invalid:\r\n TaxonA='o1' TaxonB='o2'", 1},
      {{{"a", "b", 12, 0}, {"a", "c", 0, 10}}, false, minMax, 2},
      {{{"a", "b", 5, 20}, {"a", "c", 0, 10}}, true, "", 2},
      {{{"a", "b", 1, 0}, {"c", "d", 0, 4}}, true, "", 2},  // a min-only and a max-only one
      {{{"a", "b", 1, 0}}, false, "at least one minimum time and one maximum time are required", 1},
      {{{"a", "a", 1, 3}, {"c", "d", 1, 4}}, false, "invalid:\r\n TaxonA='a' TaxonB='a'", 1},  // one taxon twice
      // two constraints on one node: refused naming both when their ranges do not meet, in
      // either order; ranges that meet are taken together
      {{{"a", "b", 1, 2}, {"b", "a", 5, 6}}, false, "exclude each other:\r\nTaxonA='a' TaxonB='b'", 2},
      {{{"a", "b", 5, 6}, {"b", "a", 1, 2}}, false, "exclude each other:\r\nTaxonA='a' TaxonB='b'", 2},
      {{{"a", "b", 1, 2}, {"b", "a", 5, 0}}, false, "\r\nTaxonA='b' TaxonB='a'", 2},
      {{{"a", "b", 1, 4}, {"b", "a", 2, 6}}, true, "", 2},
  };
  for (const TCase& c : cases) {
    TCalibrations set(std::make_unique<TTimeTreeValidator>());
    const TResult r = ValidateConstraints(*list, c.Constraints, set);
    EXPECT_EQ(r.Passed, c.Passed) << r.Msg;
    EXPECT_NE(r.Msg.find(c.Msg), std::string::npos) << r.Msg;
    // An empty string is found in any text, so a case that expects no message needs this second
    // check.
    if (c.Msg.empty()) {
      EXPECT_EQ(r.Msg, "");
    }
    EXPECT_EQ(r.Valid, c.Valid) << r.Msg;
  }
  // Constraints that meet on one node give the same times in either order: the later minimum and
  // the earlier maximum.
  for (const bool swapped : {false, true}) {
    TCalibrations set(std::make_unique<TTimeTreeValidator>());
    const std::vector<TConstraint> two = {{"a", "b", 1, 4}, {"b", "a", 2, 6}};
    ASSERT_TRUE(ValidateConstraints(*list, swapped ? std::vector<TConstraint>{two[1], two[0]} : two, set).Passed);
    TDivTimesArray mn, mx;
    set.GetMinMaxTimes(mn, mx, false, list->NoOfOTUs());
    // The time arrays cover tips and internal nodes together, so the index comes from the
    // calibration and not from its NodeID.
    const auto at = static_cast<std::size_t>(set.GetCalibration(0)->GetTreeViewNodeIndex());
    EXPECT_EQ(mn[at], 2);
    EXPECT_EQ(mx[at], 4);
  }
  // The checks themselves: a descendant's maximum above its ancestor's becomes the ancestor's;
  // the root and the outgroup cluster take no constraint.
  TTimeTreeValidator v;
  v.InitFromTreeData(*list->Items(0), {});
  // FindMrca counts internal nodes from zero, while the time arrays hold the tips first. The
  // number of taxa is therefore added.
  const auto node = [&](const char* a, const char* b) {
    return static_cast<std::size_t>(list->NoOfOTUs() +
                                    list->Items(0)->FindMrca(list->IndexOfOtuName(a), list->IndexOfOtuName(b)));
  };
  // Eleven entries: six tips and five internal nodes, with 0 for no bound.
  v.MinTimes.assign(11, 0.0);
  v.MaxTimes.assign(11, 0.0);
  v.MinTimes[node("a", "b")] = 5;
  v.MaxTimes[node("a", "b")] = 20;
  v.MaxTimes[node("a", "c")] = 10;
  std::string msg;
  // Bounds are passed along the tree in place. The maximum 10 of (a,b,c,d) lowers the 20 of (a,b),
  // and the minimum 5 of (a,b) is raised to its ancestor.
  EXPECT_TRUE(v.ValidateMinMaxTimes(msg));
  EXPECT_EQ(v.MaxTimes[node("a", "b")], 10);
  EXPECT_EQ(v.MinTimes[node("a", "c")], 5);
  v.MinTimes[node("a", "o1")] = 30;
  EXPECT_FALSE(v.ValidateOutgroupConstraint(msg));
  EXPECT_EQ(msg, "A calibration refers to the root node and this is not allowed");
  // The root's bound is cleared first, otherwise the next call would have two faults to report and
  // not just the one in the outgroup.
  v.MinTimes[node("a", "o1")] = 0;
  v.MaxTimes[node("o1", "o2")] = 30;
  EXPECT_FALSE(v.ValidateOutgroupConstraint(msg));
  EXPECT_EQ(msg, "At least one calibration refers to a node in the outgroup cluster and this is not allowed");
  EXPECT_TRUE(v.ResultKinds.count(1));
}

// Outgroups a timetree cannot be rooted on: every taxon, or taxa that are not all the taxa on one
// side of a branch (the side may hold the root).
TEST(TTimeTreeValidator, TimetreeOutgroups) {
  const auto list = Tree();
  const std::vector<std::string>& names = list->OTUNames;
  // Returns the error text for an outgroup, or "accepted" when the check returns without throwing.
  const auto message = [&](const std::vector<std::string>& outgroup) {
    // Each case works on its own copy. The flags of o1 and o2 set by Tree() are cleared before the
    // new ones are placed.
    const std::unique_ptr<TTreeData> tree = list->Items(0)->Clone();
    for (int i = 0; i < tree->NoOfOTUs(); ++i) tree->SetIsOutgroupMember(i, false);
    for (const std::string& name : outgroup) tree->SetIsOutgroupMember(list->IndexOfOtuName(name), true);
    try {
      CheckTimetreeOutgroup(*tree, names);
    } catch (const EOrvaError& e) {
      return e.Message();
    }
    // A std::string and not a literal, because both returns of the lambda must have the same type.
    return std::string("accepted");
  };
  EXPECT_EQ(message({"o1", "o2"}), "accepted");
  EXPECT_EQ(message({"a", "b", "c", "d"}), "accepted");  // the other side of the root's branch
  EXPECT_EQ(message({"c", "d"}), "accepted");
  EXPECT_EQ(message({"o1"}), "accepted");
  EXPECT_EQ(message({}), "accepted");
  EXPECT_EQ(message({"a", "b", "c", "d", "o1", "o2"}),
            "The outgroup (a, b, c, d, o1, o2) holds every taxon of the tree; the ingroup needs at least two.");
  EXPECT_EQ(message({"a", "o1"}),
            "The outgroup (a, o1) is not a clade of the tree: its taxa must be all the taxa on one side of a branch.");
  // Neither these two taxa nor the other four fill one side of a branch.
  EXPECT_NE(message({"a", "c"}), "accepted");
}

TEST(TTimeTreeValidator, SampleTimes) {
  const auto list = Tree();
  // The upper limit comes from LastSampleYear, so the cases next to it do not depend on a fixed
  // year.
  const int year = LastSampleYear();
  struct TCase {
    std::vector<std::pair<std::string, double>> Dates;
    bool Passed;
    std::string Msg;
  };
  // Both ends, 1900 and the last year, are allowed, and one year beyond either is not. Each
  // ingroup tip needs a date, so leaving out d fails, and so does giving one to the outgroup tip
  // o1.
  const TCase cases[] = {
      {{{"a", 2000}, {"b", 2001}, {"c", 1990}, {"d", 2010}}, true, ""},
      {{{"a", 1900}, {"b", 2001}, {"c", 1990}, {"d", static_cast<double>(year)}}, true, ""},
      {{{"a", 1899}, {"b", 2001}, {"c", 1990}, {"d", 2010}}, false, "invalid:\r\n!Taxon='a' Time=1899.00000000"},
      {{{"a", 2000}, {"b", 2001}, {"c", 1990}, {"d", year + 1.0}}, false, "invalid:\r\n!Taxon='d' Time="},
      {{{"a", 2000}, {"b", 2001}, {"c", 1990}}, false, "Invalid sample time"},
      {{{"a", 2000}, {"b", 2001}, {"c", 1990}, {"d", 2010}, {"o1", 2000}}, false, "invalid:\r\n!Taxon='o1'"},
  };
  for (const TCase& c : cases) {
    // Declared before the set so that it outlives it, as the set is given a pointer to it.
    TInfo info;
    info.List = list.get();
    TCalibrations set(std::make_unique<TTimeTreeValidator>());
    set.SetInfo(&info);
    set.SetCalibrationCategory(ccSamplingTime);
    for (std::size_t i = 0; i < c.Dates.size(); ++i) {
      auto t = std::make_unique<TCalibrationTime>(true);
      t->Index = static_cast<int>(i);
      t->NodeName = t->TaxonA = t->TaxonB = c.Dates[i].first;
      t->NodeID = list->IndexOfOtuName(c.Dates[i].first);
      // A sample time is a single date, so both bounds hold it. NodeID is the tip's own index
      // here, not that of an ancestor.
      t->MinTime = t->MaxTime = c.Dates[i].second;
      set.Add(std::move(t));
    }
    std::string msg;
    EXPECT_EQ(set.Validate(msg), c.Passed) << msg;
    EXPECT_NE(msg.find(c.Msg), std::string::npos) << msg;
    if (c.Msg.empty()) {
      EXPECT_EQ(msg, "");
    }
  }
}

TEST(TTimeTreeValidator, SampleYearRangeAndErrors) {
  const auto list = Tree();
  TTimeTreeValidator checks;
  checks.InitFromTreeData(*list->Items(0), {});
  // One value for each tip in id order. The years of a and d are out of range and give one line
  // each. The zeros of the outgroup tips give none.
  checks.MinTimes = {1899, 2000, 2000, static_cast<double>(LastSampleYear()) + 1, 0, 0};
  std::string range;
  EXPECT_FALSE(checks.ValidateSampleTimeValues(range));
  const std::string line = "Sample times must be values between 1900 and " + std::to_string(LastSampleYear()) +
                           " but at least one calibration violates this";
  EXPECT_EQ(range, line + "\r\n" + line);

  // InitFromTreeData is not called here. The error has to come back as false with a message
  // instead of leaving as an exception.
  TTimeTreeValidator v;
  v.MinTimes = {2000, 2000};
  std::string msg;
  EXPECT_FALSE(v.ValidateSampleTimeValues(msg));
  EXPECT_EQ(msg, "An exception was encountered when validating constraints: the validator has no tree");
}

TEST(TTimeTreeValidator, InstalledAsTheFactory) {
  InstallTimeTreeValidator();
  const auto v = NewCalibrationsValidator();
  // The cast also gives null when no validator was made, so one check covers both cases.
  EXPECT_NE(dynamic_cast<TTimeTreeValidator*>(v.get()), nullptr);
  // The factory is shared by the whole program, so it is cleared to keep later tests independent
  // of this one.
  SetCalibrationsValidatorFactory(nullptr);
}

}  // namespace
}  // namespace orva
