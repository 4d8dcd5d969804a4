/*
 * Checks the binary run record and the texts that captions read from a run state. The record tests
 * share two helpers: Bytes writes a run state into a string at a given version, and Read parses
 * such a string back, returning false with a reason when it refuses. Bytes is also the means of
 * comparison, since two states count as equal here when they write the same record. Fill supplies
 * a populated state, while the caption tests build small packs by hand and read them through the
 * caption functions and the property tables.
 */
#include "analysis/options/MAnalysisInfoRecord.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MAnalysisInfoCaptions.h"
#include "core/MBinaryStream.h"
#include "tests/core/FakeUserDialogs.h"
#include "tree/MCalibrationData.h"
#include "tree/MGroupInfo.h"

namespace orva {
namespace {

using orva::testing::FakeUserDialogs;

// NoOfSeqs, GroupIds and MyTaxaNames agree on five sequences; keep them in step when changing one.
void Fill(TAnalysisInfo& info, bool calibrations) {
  info.MergeRates = true;
  info.ClockType = ctLocal;
  info.ClockLevel = clTwoStdErr;
  info.InitialUsrOperation = dtdoMLTree;
  info.SiteCoverage = 80;
  // The second string ends in a two-byte UTF-8 character, so it is 9 bytes long but 8 characters.
  info.MySessionStrings = {"first", "zweite \xc3\xa4"};
  info.NoOfSeqs = 5;
  info.NoOfSites = 1234;
  info.NoOfStates = 4;
  info.NoOfInfoSites = 99;
  info.ConstContribute = 3;
  info.TvWeight = 2;
  info.SearchFactor = 7;
  info.SearchLevel = 2;
  info.NoOfGps = 2;
  info.GroupIds = {0, 1, 1, 2, 2};
  info.AuxInt = -9;
  info.AuxIntArray = {10, 20};
  info.SubsetOptions = dsoUseNuc | dsoPartialDeletion | dsoRecodeBases;
  info.MyTaxaNames = {"alpha", "beta", "gamma", "delta", "epsilon"};
  info.SiteIndexes = {0, 5, 9};
  info.BootReps = 500;
  info.NoOfReps = 500;
  // Differs from the two 500s above, so replicate counts read in the wrong order show up.
  info.ValidReps = 498;
  auto* groups = new TGroupInfo();
  groups->SetGroupNames({"alpha=one", "beta=outgroup"});
  // The run state takes ownership. The first function frees the object; the second, which would
  // copy it, is null, which suffices because no test here calls Assign on a filled state.
  info.GroupInfo.reset(groups, {[](TGroupInfo* g) { delete g; }, nullptr});
  // The gene duplication results come into being with this setter; a state without them writes a
  // single zero byte in their place.
  info.SetNumGeneDups(3);
  info.SetNumSpecies(4);
  if (calibrations) {
    auto* set = new TCalibrations();
    auto c = std::make_unique<TCalibrationTime>(false);
    c->MinTime = 1.5;
    c->MaxTime = 2.5;
    c->NodeName = "root";
    set->Add(std::move(c));
    info.MyCalibrations.reset(set, {[](TCalibrations* p) { delete p; }, nullptr});
  }
}

std::string Bytes(const TAnalysisInfo& info, int version) {
  std::stringstream s;
  TBinaryWriter w(s);
  WriteAnalysisInfoRecord(info, w, version);
  return s.str();
}

// why may be null when the caller needs only the verdict. After a refusal, info must be as it was
// before the call.
bool Read(TAnalysisInfo& info, const std::string& bytes, int version, std::string* why = nullptr) {
  std::stringstream s(bytes);
  TBinaryReader r(s);
  return ReadAnalysisInfoRecord(info, r, version, why);
}

TEST(AnalysisInfoRecord, RoundTripsEveryVersion) {
  FakeUserDialogs dialogs;
  // The versions straddle the points where the record grew: 602 brings clock, coverage, initial
  // operation and calibrations, 604 the gene duplications, 606 the session strings. 601 therefore
  // lacks all of these.
  for (bool calibrations : {false, true})
    for (int version : {601, 602, 604, 606, 700, 1001}) {
      SCOPED_TRACE(std::to_string(version) + (calibrations ? " with calibrations" : ""));
      TAnalysisInfo source;
      Fill(source, calibrations);
      const std::string bytes = Bytes(source, version);
      TAnalysisInfo back;
      std::string why;
      ASSERT_TRUE(Read(back, bytes, version, &why)) << why;
      // What the version holds came back; what it lacks stayed at its value.
      EXPECT_EQ(Bytes(back, version), bytes);
      // Equal bytes alone would not reveal a field that the writer leaves out, so key values are
      // also compared directly.
      EXPECT_EQ(back.MyTaxaNames, source.MyTaxaNames);
      EXPECT_EQ(back.GroupIds, source.GroupIds);
      EXPECT_EQ(back.SubsetOptions, source.SubsetOptions);
      EXPECT_EQ(back.ValidReps, 498);
      ASSERT_TRUE(back.GroupInfo);
      EXPECT_EQ(back.GroupInfo.get()->GetGroupLines(), (TStringList{"alpha=one", "beta=outgroup"}));
      EXPECT_EQ(back.ClockType, version >= 602 ? ctLocal : ctUnknown);
      // Looks at the field itself, which is 0 in a new object, whereas GetSiteCoverage answers -1
      // there.
      EXPECT_EQ(back.SiteCoverage, version >= 602 ? 80 : 0);
      EXPECT_EQ(back.InitialUsrOperation, version >= 602 ? dtdoMLTree : dtdoPairwiseDist);
      EXPECT_EQ(back.MySessionStrings.size(), version >= 606 ? 2u : 0u);
      EXPECT_EQ(back.NumGeneDups(), version >= 604 ? 3 : 0);
      EXPECT_EQ(back.NumCalibrations(), calibrations && version >= 602 ? 1 : 0);
    }
}

// Pins the layout byte by byte. A round trip cannot do that, because a matching change in writer
// and reader would still pass it while old records became unreadable.
TEST(AnalysisInfoRecord, GoldenBytes) {
  TAnalysisInfo info;
  info.MergeRates = true;
  info.ClockType = ctLocal;
  info.ClockLevel = clTwoStdErr;
  info.InitialUsrOperation = dtdoNJTree;
  info.SiteCoverage = 95;
  info.NoOfSeqs = 1;
  info.NoOfSites = 10;
  info.NoOfStates = 4;
  info.SubsetOptions = 8;
  info.MyTaxaNames = {"ab"};
  // The length is given explicitly because the literal contains zero bytes: built from the pointer
  // alone, the string would end after five characters. Integers are little-endian, so coverage 95
  // is 5f 00 00 00. The 117 bytes are 13 before the marker and 104 from the marker on.
  const std::string expected = std::string(
      "\x01\x01\x02\x17"                  // merge rates, clock type, clock level, operation 23
      "\x5f\0\0\0" "\0\0\0\0"             // site coverage 95, no calibrations
      "\0"                                // no session strings
      "\x02\0\0\0" "\x01\0\0\0" "\x0a\0\0\0" "\0\0\0\0\0\0\0\0"  // marker, sequences, sites, two unused
      "\x04\0\0\0" "\0\0\0\0" "\0\0\0\0" "\0\0\0\0"              // states, informative, constant, tv weight
      "\0\0\0\0" "\0\0\0\0" "\0\0\0\0"                          // search factor, level, groups
      "\x01\0\0\0" "\0\0\0\0"                                   // group ids: one 0
      "\0\0\0\0" "\0\0\0\0"                                     // aux value, no aux values
      "\x08\0\0\0"                                              // subset options
      "\x01\0\0\0" "\x02\0\0\0" "ab"                            // taxa
      "\0\0\0\0" "\0\0\0\0"                                     // no group lines, no site indexes
      "\0\0\0\0" "\0\0\0\0" "\0\0\0\0"                          // replicates
      "\0"                                                      // no gene duplications
      "\x01" "\0\0\0\0",                                        // outgroup flags: none
      117);
  EXPECT_EQ(Bytes(info, 1001), expected);
}

TEST(AnalysisInfoRecord, LayoutMarkerOneHasTwoByteSubsetOptions) {
  TAnalysisInfo info;
  info.SubsetOptions = 0x1234;
  std::string bytes = Bytes(info, 601);
  // 601: the record starts at the marker; subset options follow the auxiliary values.
  bytes[0] = 1;
  // Adds up to 64. The 8 for group ids is a count plus the single id a new object holds; a
  // different default would shift the offset.
  const size_t at = 4 + 4 + 4 + 8 + 16 + 12 + 8 + 4 + 4;  // through the auxiliary values
  // 0x1234 is stored as 34 12 00 00; dropping bytes 66 and 67 leaves the two-byte form that marker
  // 1 announces.
  bytes.erase(at + 2, 2);
  TAnalysisInfo back;
  std::string why;
  ASSERT_TRUE(Read(back, bytes, 601, &why)) << why;
  EXPECT_EQ(back.SubsetOptions, 0x1234);
  bytes[0] = 3;
  EXPECT_FALSE(Read(back, bytes, 601, &why));
  EXPECT_EQ(why, "unknown layout marker 3");
}

TEST(AnalysisInfoRecord, BadRecordsLeaveTheRunStateAsItWas) {
  FakeUserDialogs dialogs;
  TAnalysisInfo source;
  Fill(source, true);
  const std::string valid = Bytes(source, 1001);
  TAnalysisInfo target;
  target.MyTaxaNames = {"kept"};
  target.ClockType = ctGlobal;
  const std::string before = Bytes(target, 1001);
  // Covers each cut, from the empty record to one lacking only its last byte. The same target is
  // reused, so a change left by any refusal would still show in the comparison after the loop.
  for (size_t n = 0; n < valid.size(); ++n) {
    std::string why;
    ASSERT_FALSE(Read(target, valid.substr(0, n), 1001, &why)) << n;
    EXPECT_FALSE(why.empty());
  }
  EXPECT_EQ(Bytes(target, 1001), before);

  // Ordinals out of range and absurd counts.
  struct TCase {
    size_t Offset;
    std::string Bytes;
    const char* Why;
  };
  // Offsets follow the start of the record: byte 1 is the clock type, 2 the clock level, 3 the
  // initial operation. 0x3a is 58.
  const TCase cases[] = {
      {1, "\x03", "the clock type 3 is not a known value"},
      {2, "\x05", "the clock level 5 is not a known value"},
      {3, "\x3a", "the initial operation 58 is not a known value"},
  };
  for (const TCase& c : cases) {
    std::string bad = valid;
    bad.replace(c.Offset, c.Bytes.size(), c.Bytes);
    std::string why;
    EXPECT_FALSE(Read(target, bad, 1001, &why));
    EXPECT_EQ(why, c.Why);
  }
  // The fixed seed gives the same mutations on each run, so a failure can be repeated.
  std::mt19937 rng(33);
  int read = 0;
  for (int m = 0; m < 1000; ++m) {
    std::string bad = valid;
    const int flips = 1 + static_cast<int>(rng() % 3);
    for (int k = 0; k < flips; ++k) {
      // With 0x7f in the top byte of a little-endian count, the count is at least 2,130,706,432.
      const size_t at = rng() % bad.size();
      // large values in length fields are the dangerous ones
      bad[at] = static_cast<char>(k == 0 ? 0x7f : rng() & 0xff);
    }
    TAnalysisInfo fresh;
    fresh.MyTaxaNames = {"kept"};
    const std::string snapshot = Bytes(fresh, 1001);
    std::string why;
    // A changed byte may still form a valid record, for instance inside a name, so success is
    // allowed; only a refusal must leave the state untouched.
    if (Read(fresh, bad, 1001, &why)) ++read;
    else EXPECT_EQ(Bytes(fresh, 1001), snapshot);
  }
  EXPECT_LT(read, 1000);
  // The same bytes are valid at 1001, so here the version number alone causes the refusal.
  EXPECT_FALSE(Read(target, valid, 600));
}

TEST(AnalysisInfoCaptions, Texts) {
  TAnalysisInfo info;
  EXPECT_EQ(AnalysisInfoProperties().Read(info, "DistUnitCaption"), "");  // no pack
  info.MyDistPack = std::make_unique<TDistPack>();
  TDistPack& p = *info.MyDistPack;
  // A pack is a set of types, and each caption picks out those that concern it: gdNucTsOnly
  // decides the unit, gdRuruvaNei the model name.
  for (TDistType t : {gdOneNuc, gdRuruvaNei, gdNucTsOnly, gdPairwise, gdHetero}) p.AddType(t);
  p.GammaParameter = 0.5;
  EXPECT_EQ(DistComputationTypeTitleCaption(&p), "Estimates of Evolutionary Divergence between Sequences");
  EXPECT_EQ(DistComputationTypeShortCaption(&p), "between sequences");
  EXPECT_EQ(DistUnitCaption(&p), "number of transitional substitutions per site");
  EXPECT_EQ(DistGammaParaCaption(&p), "The rate variation among sites was modeled with a gamma distribution");
  EXPECT_NE(DistHeteroPatternCaption(&p), "");
  EXPECT_EQ(DistModelName(&p), "Ruruva-Nei");
  TDistPack codon;
  for (TDistType t : {gdSynNonSyn, gdThreeNuc, gdIna, gdJukesCantor, gdSynOnly, gdWithinGroupMean}) codon.AddType(t);
  // The ratio is printed in its shortest form: 2 gives "2", and 2.5 below gives "2.5".
  codon.InaRValue = 2;
  EXPECT_EQ(DistComputationTypeTitleCaption(&codon),
            "Estimates of Average Codon-based Evolutionary Divergence over Sequence Pairs within Groups");
  EXPECT_EQ(DistUnitCaption(&codon), "number of synonymous substitutions per synonymous site");
  EXPECT_EQ(DistModelName(&codon), "modified Nei-Gojobori (assumed transition/transversion bias = 2)");
  codon.InaRValue = 2.5;
  EXPECT_EQ(DistModelName(&codon), "modified Nei-Gojobori (assumed transition/transversion bias = 2.5)");
  TDistPack pdist;
  // gdPropDist yields no model name. gdCommonSites decides title and unit even with the disparity
  // test in the same pack.
  for (TDistType t : {gdOneNuc, gdPropDist, gdCommonSites, gdDisparityIndexTest}) pdist.AddType(t);
  EXPECT_EQ(DistModelName(&pdist), "");
  EXPECT_EQ(DistUnitCaption(&pdist), "number of comparable sites between sequences");
  EXPECT_EQ(DistComputationTypeTitleCaption(&pdist), "Numbers of Common Sites used");
  EXPECT_EQ(ZavorAzozuviv2001OzarIzodude(&pdist), "Disparity Index Test");
  TDistPack amino;
  for (TDistType t : {gdAmino, gdNoOfDiff}) amino.AddType(t);
  EXPECT_EQ(DistUnitCaption(&amino), "number of amino acid differences per sequence");
  TTreePack tree;
  tree.AddTreeType(ttNJ);
  EXPECT_EQ(TreePackProperties().Read(tree, "TreeMethodCitation"), "Saitou_and_Nei_1987");
  // Adding or removing a published property means changing this count too.
  EXPECT_EQ(AnalysisInfoProperties().Names().size(), 75u);
}

// The published values a caption reads of a new run state and of a changed one.
TEST(AnalysisInfoCaptions, PublishedValues) {
  TAnalysisInfo info;
  const auto& p = AnalysisInfoProperties();
  // Values are read as text: enumerations by name, booleans as True or False. SiteCoverageReverse
  // is 100 minus the coverage, so -1 gives 101.
  struct {
    const char* Name;
    const char* Fresh;
  } fresh[] = {{"NoOfTaxa", "0"},           {"SiteCoverage", "-1"},    {"MaxRateRatio", "20"},
               {"ClockType", "ctUnknown"},  {"ClockLevel", "clUnknown"}, {"IsGeneDupsTree", "False"},
               {"GeneDupsRootIndex", "-1"}, {"SiteCoverageReverse", "101"}, {"InitialUsrOperation", "dtdoPairwiseDist"},
               {"HasDistPack", "False"},    {"MLBLensFilter", "0"},     {"CodonPositions", ""}};
  for (const auto& f : fresh) EXPECT_EQ(p.Read(info, f.Name), f.Fresh) << f.Name;
  info.SetNumGeneDups(3);
  info.MaxRateRatio = 12.5;
  info.ClockType = ctLocal;
  EXPECT_EQ(p.Read(info, "IsGeneDupsTree"), "True");
  EXPECT_EQ(p.Read(info, "GeneDupsFound"), "True");
  EXPECT_EQ(p.Read(info, "MaxRateRatio"), "12.5");
  const auto clock = p.ReadValue(info, "ClockType");
  ASSERT_TRUE(clock && clock->IsEnumeration());
  EXPECT_EQ(clock->Ordinal, 1);
  // The lookup covers the whole enumeration, not just the value held, which is ctLocal.
  EXPECT_EQ(clock->OrdinalOf("ctUnknown"), 2);
  EXPECT_FALSE(p.Has("NoSuchProperty"));
}

}  // namespace
}  // namespace orva
