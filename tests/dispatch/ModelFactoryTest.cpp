// The analysis model factory: the class, rate categories, invariant sites and "+F" of every
// model choice, the fallback of a model test, the refusal of a distance-only choice, and the
// status event used during the parameter setting and put back afterwards.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MDistPack.h"
#include "analysis/options/MTreePack.h"
#include "core/EOrvaError.h"
#include "dispatch/MModelFactory.h"
#include "engines/likelihood/MGTRModel.h"
#include "engines/likelihood/MHKYModel.h"
#include "engines/likelihood/MProteinModels.h"
#include "engines/likelihood/MTN93Model.h"

namespace orva {
namespace {

// Four rows of 24 sites that differ at a few positions only, so parameters estimated from the data
// have both constant and variable sites to work on.
const std::vector<std::string> kNuc = {"ACGTACGTAACCGGTTACGTTGCA", "ACGTACGAAACCGGTTACGTTGCA", "ACGAACGTAACCGCTTACGTTGCT",
                                       "TCGTACGTAACCGGTAACGTAGCA"};
// The first row holds each of the 20 amino acids once and every other row changes one residue, so
// no residue has a zero count in this data.
const std::vector<std::string> kAmino = {"ARNDCQEGHILKMFPSTWYV", "ARNDCQEGHILKMFPSTWYA", "ARNDCQEGHALKMFPSTWYV",
                                         "ARNECQEGHILKMFPSTWYV"};

// Builds the smallest run the factory needs: the data type first, then the model choices, then
// sequences of the matching alphabet. The category count goes into the pack even when gdGamma is
// not among the types, which the test without gamma relies on. Three threads are set so that a
// model taking over the run's count could be told from the expected 1.
void Prepare(TAnalysisInfo& info, std::initializer_list<TDistType> types, int cats, bool amino) {
  info.MyDistPack = std::make_unique<TDistPack>();
  info.MyDistPack->AddType(amino ? gdAmino : gdOneNuc);
  for (TDistType t : types) info.MyDistPack->AddType(t);
  info.MyDistPack->NoOfGammaCategories = cats;
  info.MySeqStrings = amino ? kAmino : kNuc;
  info.NumThreads = 3;
}

// Class is a reference because std::type_info cannot be copied; the objects that typeid yields
// live until the program ends. PlusF is compared for protein models only.
struct TCase {
  TDistType Model;
  const std::type_info& Class;
  bool PlusF;
};

TEST(ModelFactory, EveryModelChoiceGivesItsClassWithRatesInvariantAndFrequencies) {
  const TCase cases[] = {
      {gdJukesCantor, typeid(TJCModel), false}, {gdKimura2para, typeid(TK2Model), false},
      {gdRuruva, typeid(TT3Model), false},       {gdHKY, typeid(THKYModel), false},
      {gdREV, typeid(TGTRModel), false},         {gdRuruvaNei, typeid(TTN93Model), false},
      {gdPoisson, typeid(TPoissonModel), false}, {gdEqualInput, typeid(TPoissonModel), true},
      {gdJones, typeid(TJTTModel), false},       {gdJonesPi, typeid(TJTTModel), true},
      {gdDayhoff, typeid(TDayhoffModel), false}, {gdDayhoffPi, typeid(TDayhoffModel), true},
      {gdMtRev24, typeid(TmtREV24Model), false}, {gdMtRev24Pi, typeid(TmtREV24Model), true},
      {gdCpRev, typeid(TcpREVModel), false},     {gdCpRevPi, typeid(TcpREVModel), true},
      {gdRtRev, typeid(TrtREVModel), false},     {gdRtRevPi, typeid(TrtREVModel), true},
      {gdWAG, typeid(TWAGModel), false},         {gdWAGPi, typeid(TWAGModel), true},
      {gdLG, typeid(TLGModel), false},           {gdLGPi, typeid(TLGModel), true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(DistTypeName(c.Model));
    // Whether a row is a protein case is derived from its class: anything other than these six
    // nucleotide classes gets amino acid data. A further nucleotide class in the table has to be
    // added here too, or it would be prepared with protein sequences.
    const bool amino = c.Class != typeid(TJCModel) && c.Class != typeid(TK2Model) && c.Class != typeid(TT3Model) &&
                       c.Class != typeid(THKYModel) && c.Class != typeid(TGTRModel) && c.Class != typeid(TTN93Model);
    TAnalysisInfo info;
    Prepare(info, {c.Model, gdGamma, gdInvar}, 5, amino);
    auto m = CreateSubstitutionModel(info, TCheckCancelFunc());
    ASSERT_TRUE(m);
    // typeid on the dereferenced pointer compares the exact dynamic class, so a class derived from
    // the expected one would not pass.
    EXPECT_EQ(typeid(*m), c.Class);
    // The category count has to arrive in two places, the run's info and the model itself; 5
    // differs from the 1 used without gamma.
    EXPECT_EQ(info.NoOfGammaCat, 5);
    EXPECT_EQ(m->NoOfRates, 5);
    EXPECT_TRUE(m->UseInvar);
    EXPECT_EQ(m->NoOfThreads, 1);  // the analyser passes the run's count on
    // Parameters from the sequences: the scan counted the data.
    EXPECT_GT(m->NoOfDataChars, 0);
    if (amino) {
      // The cast to a reference throws std::bad_cast when the model is no protein matrix model,
      // which also fails the test.
      EXPECT_EQ(dynamic_cast<TProteinMatrixModel&>(*m).UseFreq, c.PlusF);
    }
  }
}

TEST(ModelFactory, WithoutGammaOneCategoryWhateverThePackStores) {
  TAnalysisInfo info;
  // The pack stores 8 categories but gdGamma is missing, so both counts below must come out as 1.
  Prepare(info, {gdHKY}, 8, false);
  auto m = CreateSubstitutionModel(info, TCheckCancelFunc());
  EXPECT_EQ(info.NoOfGammaCat, 1);
  EXPECT_EQ(m->NoOfRates, 1);
  EXPECT_FALSE(m->UseInvar);
}

TEST(ModelFactory, DistanceOnlyChoiceFallsBackInModelTestAndIsRefusedOtherwise) {
  for (bool amino : {false, true}) {
    TAnalysisInfo info;
    Prepare(info, {gdPropDist}, 4, amino);
    info.MyTreePack = std::make_unique<TTreePack>();
    // The model test entry in the tree pack is what permits the fallback; the same gdPropDist
    // choice without a tree pack is refused in the loop further down.
    info.MyTreePack->AddTreeType(ttModelTest);
    auto m = CreateSubstitutionModel(info, TCheckCancelFunc());
    if (amino) {
      EXPECT_EQ(typeid(*m), typeid(TJTTModel));
      EXPECT_FALSE(dynamic_cast<TProteinMatrixModel&>(*m).UseFreq);
    } else {
      EXPECT_EQ(typeid(*m), typeid(TTN93Model));
    }
  }
  for (TDistType t : {gdPropDist, gdTajimaNei, gdLogDet, gdNone}) {
    TAnalysisInfo info;
    Prepare(info, {t}, 4, false);
    // A try block instead of EXPECT_THROW lets the message be compared as well. FAIL returns from
    // the whole test, so the types after a failing one are not tried.
    try {
      CreateSubstitutionModel(info, TCheckCancelFunc());
      FAIL() << "no error for " << DistTypeName(t);
    } catch (const EOrvaError& e) {
      EXPECT_EQ(e.Message(), "Programming bug, as no applicable model is transmitted");
    }
  }
}

TEST(ModelFactory, StatusCallbackServesTheParameterSettingThenTheOwnEventReturns) {
  TAnalysisInfo info;
  Prepare(info, {gdREV, gdGamma}, 4, false);
  std::vector<std::string> seen;
  // The lambda writes to a local vector by reference, so it must not be called once this test has
  // ended.
  auto m = CreateSubstitutionModel(info, [&](int, const std::string& s) {
    seen.push_back(s);
    return false;
  });
  EXPECT_FALSE(seen.empty());
  // The model had no event of its own, so an empty one must be back; a lambda left in place would
  // still refer to the local vector.
  EXPECT_FALSE(static_cast<bool>(m->OnProgress));
}

}  // namespace
}  // namespace orva
