/*
 * Checks the texts derived from a TDistPack: acronym, names, description, citation and pattern
 * assumption. A table compares packs built by hand with literal texts, and a pack with an unknown
 * correction shows the two ways a failed lookup ends, an exception in developer mode and a message
 * with a partial text otherwise. The last test goes the long way round, from the preference pick
 * lists through TAnalysisPrefsModel to a pack, and requires a name and a citation for each model
 * offered. The outcome of a failed lookup hangs on the global IsDeveloper, so tests that depend on
 * it set it through TDeveloperMode.
 */
#include "analysis/options/MDistPackNames.h"

#include <gtest/gtest.h>

#include "analysis/options/MAnalysisPrefsModel.h"
#include "core/OrvaConsts.h"
#include "tests/core/ExpectError.h"
#include "tests/core/FakeUserDialogs.h"

namespace orva {
namespace {

using orva::testing::FakeUserDialogs;
using orva::testing::RaisesMessage;

// Adds the flags through AddType in the order given, so Count stays in step with the slots.
TDistPack Pack(std::initializer_list<TDistType> types) {
  TDistPack p;
  for (TDistType t : types) p.AddType(t);
  return p;
}

// Remembers the global flag and puts it back when the scope ends, also when an ASSERT leaves the
// test early. Without that, one test's mode would leak into the next.
struct TDeveloperMode {
  explicit TDeveloperMode(bool on) : Was(IsDeveloper.load()) { IsDeveloper = on; }
  ~TDeveloperMode() { IsDeveloper = Was; }
  bool Was;
};

TEST(DistPackNames, TextsOfPacks) {
  struct TCase {
    const char* Label;
    TDistPack Pack;
    // Three of the texts build on one another. For Ruruva-Nei with gdNucRatioTsTv and
    // gdOverallMean, NameWithout ends at "(Heterogeneous)", Name adds " (transition/transversion)"
    // and Full adds " [Overall average]". Trailing and double blanks belong to the expected texts:
    // gdAll adds a single blank to the Kimura name, so do not trim them.
    const char *Acronym, *NameWithout, *Name, *Simple, *Full, *Citation, *Pattern;
  };
  // Built apart from the table because the replications and the seed are fields, not flags; both
  // numbers appear in the full description.
  TDistPack boot = Pack({gdOneNuc, gdKimura2para, gdAll, gdPairwise, gdBootstrapVar});
  boot.BootReps = 500;
  boot.RandSeed = 7;
  const TCase cases[] = {
      {"Kimura", Pack({gdOneNuc, gdKimura2para, gdAll}), "d", "Nucleotide: Kimura 2-parameter",
       "Nucleotide: Kimura 2-parameter ", "Kimura 2-parameter", "Nucleotide: Kimura 2-parameter ", "Kimura_1980",
       "homogeneous"},
      {"Ruruva-Nei, gamma and heterogeneous", Pack({gdOneNuc, gdRuruvaNei, gdGamma, gdHetero, gdNucTsOnly}), "d",
       "Nucleotide: Ruruva-Nei (Gamma,Heterogeneous)",
       "Nucleotide: Ruruva-Nei (Gamma,Heterogeneous) (transitional substitutions only)", "Ruruva-Nei",
       "Nucleotide: Ruruva-Nei (Gamma,Heterogeneous) (transitional substitutions only)", "Ruruva_and_Nei_1993",
       "heterogeneous"},
      {"Ruruva-Nei, heterogeneous", Pack({gdOneNuc, gdRuruvaNei, gdHetero, gdNucRatioTsTv, gdOverallMean}), "R",
       "Nucleotide: Ruruva-Nei (Heterogeneous)", "Nucleotide: Ruruva-Nei (Heterogeneous) (transition/transversion)",
       "Ruruva-Nei", "Nucleotide: Ruruva-Nei (Heterogeneous) (transition/transversion) [Overall average]",
       "Ruruva_and_Nei_1993", "heterogeneous"},
      {"amino, gamma and heterogeneous", Pack({gdAmino, gdEqualInput, gdGamma, gdHetero}), "d",
       "Amino: Equal Input  (Gamma,Heterogeneous)", "Amino: Equal Input  (Gamma,Heterogeneous)", "Equal Input",
       "Amino: Equal Input  (Gamma,Heterogeneous)", "Tajima_and_Nei_1984", "heterogeneous"},
      {"amino equal input", Pack({gdAmino, gdEqualInput}), "d", "Amino: Equal Input ", "Amino: Equal Input ",
       "Equal Input", "Amino: Equal Input ", "Tajima_and_Nei_1984", "homogeneous"},
      {"Nei-Gojobori synonymous", Pack({gdSynNonSyn, gdThreeNuc, gdNeiGojobori, gdJukesCantor, gdSynOnly}), "dS",
       "Codon: Nei-Gojobori (Jukes-Cantor)", "Codon: Nei-Gojobori (Jukes-Cantor) [synonymous substitutions]",
       "Nei-Gojobori", "Codon: Nei-Gojobori (Jukes-Cantor) [synonymous substitutions]", "Nei_and_Gojobori_1986",
       "homogeneous"},
      {"codon model without a codon name", Pack({gdSynNonSyn, gdThreeNuc, gdRuruvaNei, gdPropDist, gdNonsynOnly}),
       "dN", "Codon:  (p-distance)", "Codon:  (p-distance) [nonsynonymous substitutions]", "Ruruva-Nei",
       "Codon:  (p-distance) [nonsynonymous substitutions]", "Ruruva_and_Nei_1993", "homogeneous"},
      {"bootstrap", boot, "d", "Nucleotide: Kimura 2-parameter", "Nucleotide: Kimura 2-parameter ",
       "Kimura 2-parameter",
       "Nucleotide: Kimura 2-parameter  [Pairwise distances] Standard Error estimated by bootstrap method "
       "(Replications = 500 and random number seed = 7)",
       "Kimura_1980", "homogeneous"},
      {"empty pack", Pack({}), "", "", "", "", "", "None", "homogeneous"},
      {"LG", Pack({gdAmino, gdLG}), "d", "Amino: Le And Gascuel", "Amino: Le And Gascuel", "Le And Gascuel",
       "Amino: Le And Gascuel", "Le_and_Gascuel_2008", "homogeneous"},
      {"LG+F", Pack({gdAmino, gdLGPi, gdCommonSites}), "L", "Amino: Le And Gascuel + Freq.",
       "Amino: Le And Gascuel + Freq.", "Le And Gascuel + Freq.", "Amino: Le And Gascuel + Freq.",
       "Le_and_Gascuel_2008", "homogeneous"},
      {"cpREV", Pack({gdAmino, gdCpRevPi}), "d", "Amino: General Reversible Chloroplast + Freq.",
       "Amino: General Reversible Chloroplast + Freq.", "General Reversible Chloroplast + Freq.",
       "Amino: General Reversible Chloroplast + Freq.", "Adachi_et_al_2000", "homogeneous"},
      {"disparity index", Pack({gdOneNuc, gdDisparityIndex}), "ID", "Disparity Index per site",
       "Disparity Index per site ", "Disparity Index per site", "Disparity Index per site  [Pairwise Disparity Index per site]",
       "None", "homogeneous"},
  };
  // Must exist before the loop to catch any message; the check after it shows that even the empty
  // pack and the codon model without a codon name avoid the failure path.
  FakeUserDialogs dialogs;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    EXPECT_EQ(DistAcronym(c.Pack), c.Acronym);
    EXPECT_EQ(DistNameWithoutDistComponent(c.Pack), c.NameWithout);
    EXPECT_EQ(DistName(c.Pack), c.Name);
    EXPECT_EQ(DistSimpleName(c.Pack), c.Simple);
    EXPECT_EQ(DistFullDescription(c.Pack), c.Full);
    EXPECT_EQ(DistMethodCitation(c.Pack), c.Citation);
    EXPECT_EQ(DistPatternAssumption(c.Pack), c.Pattern);
    // No case sets a genetic code, so the same answer holds for the whole table.
    EXPECT_EQ(DistGeneticCode(c.Pack), "N/A");
    // the published properties give the same texts by name
    EXPECT_EQ(DistPackProperties().Read(c.Pack, "Name"), c.Name);
  }
  EXPECT_TRUE(dialogs.Shown.empty());
  EXPECT_FALSE(DistPackProperties().Read(Pack({}), "NoSuchProperty").has_value());
}

TEST(DistPackNames, MissingValuesTakeTheFailurePath) {
  // A correction the name tables do not know.
  const TDistPack pack = Pack({gdOneNuc, gdEmbryoWhole});
  // The text names the function that failed and the flag it could not find. It is used twice: as
  // the whole exception text here and as the tail of the user message further down.
  const std::string text = "TDistPack.GetNameWithoutDistComponent.DistCorrectionName; The value \"gdEmbryoWhole\" : "
                           "TDistType was not found (missing case?)";
  {
    TDeveloperMode dev(true);
    // The error names GetNameWithoutDistComponent although DistName was called, since the longer
    // name is built from the shorter one.
    EXPECT_TRUE(RaisesMessage([&] { DistName(pack); }, text));
    EXPECT_TRUE(RaisesMessage(
        [&] { DistMethodCitation(pack); },
        "TDistPack.GetMethodCitation.DistCorrectionName; The value \"gdEmbryoWhole\" : TDistType was not found "
        "(missing case?)"));
  }
  // Set explicitly, so the result does not depend on the mode in force when the test starts.
  TDeveloperMode normal(false);
  FakeUserDialogs dialogs;
  // Outside developer mode the part already built is kept: the prefix stays and the missing name
  // is left out. The citation falls back to "None".
  EXPECT_EQ(DistNameWithoutDistComponent(pack), "Nucleotide: ");
  EXPECT_EQ(DistMethodCitation(pack), "None");
  // One message for each of the two failed calls. This is an ASSERT because the next check reads
  // the first entry.
  ASSERT_EQ(dialogs.Shown.size(), 2u);
  EXPECT_EQ(dialogs.Shown[0].Text,
            "ORVA has encountered an error in retrieving a citation for your caption.\r\n"
            "Please report this to the authors by the bug report form on our webpage.\r\nTechnical Info: " + text);
}

// Every model text the preferences offer names its method and finds its citation.
TEST(DistPackNames, EveryOfferedModelHasNamesAndACitation) {
  FakeUserDialogs dialogs;
  // In developer mode a model missing from the name tables raises an exception, which the check
  // below catches, instead of passing with a partial name.
  TDeveloperMode dev(true);
  struct TList {
    TDistTreeDlgOption Op;
    const char* Kind;
    const char* Type;  // the substitutions type to choose first, if any
    const char* List;
  };
  const TList lists[] = {
      {dtdoPairwiseDist, "nucleotide", nullptr, "DistNucPickList"},
      {dtdoPairwiseDist, "amino", nullptr, "DistAminoPickList"},
      {dtdoPairwiseDist, "coding", "Syn-Nonsynonymous", "DistSynNonsynPickList"},
      {dtdoMLTree, "amino", nullptr, "MLAminoPickList"},
      {dtdoMLTree, "nucleotide", nullptr, "MLNucPickList"},
  };
  for (const TList& l : lists) {
    for (const std::string& model : PickListItems(l.List)) {
      SCOPED_TRACE(std::string(l.List) + ": " + model);
      // A new environment and model for each text, so that no choice carries over from the model
      // tried before.
      TOptionEnvironment env;
      env.Processors = 4;
      TAnalysisPrefsModel m(env);
      m.SetDlgOption(l.Op);
      SetDataKind(m, l.Kind);
      m.Activate();
      // The substitutions type has to be chosen before the model, because the syn-nonsynonymous
      // models are offered under that type.
      if (l.Type) {
        ASSERT_TRUE(m.SetChoice("Substitutions Type", l.Type));
      }
      ASSERT_TRUE(m.SetChoice("Model/Method", model));
      ASSERT_TRUE(m.Ok());
      const TDistPack& p = m.DistPack();
      // gdNone would mean that the offered text was accepted but left no model flag in the pack,
      // and the name checks would then say nothing about it.
      ASSERT_NE(p.DistModel(), gdNone);
      EXPECT_NO_THROW({
        EXPECT_NE(DistName(p), "");
        EXPECT_NE(DistSimpleName(p), "");
        EXPECT_NE(DistMethodCitation(p), "None");
      });
    }
  }
  EXPECT_TRUE(dialogs.Shown.empty());
}

}  // namespace
}  // namespace orva
