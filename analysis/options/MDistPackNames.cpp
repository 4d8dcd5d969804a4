/*
 * Turns the flags of a TDistPack into the texts shown for it. The public functions test flags in a
 * fixed order, so the first one that matches decides the kind of text; the pack's derived
 * DistCorrection, DistModel or DistComponent is then looked up in constant tables. Correction
 * names and citations report a value without a row, while component, codon model and plain names
 * simply come out empty. The longer texts build on the shorter ones: DistFullDescription extends
 * DistName, which extends DistNameWithoutDistComponent. DistPackProperties publishes the functions
 * under text keys.
 */
#include "analysis/options/MDistPackNames.h"

#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"
#include "core/OrvaConsts.h"

namespace orva {

namespace {

// One table row. Text points to a string literal, so a row owns nothing and can be copied freely.
struct TEntry {
  TDistType Type;
  const char* Text;
};

// Reports a value the tables miss; the lookup then gives an empty text.
std::string Missing(const char* where, TDistType t) {
  // Built before the mode check because both ways of reporting use it. For gdKimura2para asked as
  // a model it reads: TDistPack.GetMethodCitation.DistModelName; The value "gdKimura2para" :
  // TDistType was not found (missing case?)
  const std::string text = std::string(where) + "; The value \"" + DistTypeName(t) +
                           "\" : TDistType was not found (missing case?)";
  // The throw leaves here, so developer mode never reaches the dialog.
  if (IsDeveloper) throw EOrvaError(text);
  MessageDlg("ORVA has encountered an error in retrieving a citation for your caption.\r\n"
             "Please report this to the authors by the bug report form on our webpage.\r\n"
             "Technical Info: " + text,
             mtInformation, {mbOK});
  // The empty text lets the caller carry on: a codon name then drops its brackets, and a citation
  // with nothing else in it ends as "None".
  return "";
}

// Scans the rows in order and stops at the first match, so a second row for the same type would
// never be read. text is written only on a hit; callers rely on this to try a second table with
// the same string, or to keep it empty after a miss.
bool Lookup(std::initializer_list<TEntry> table, TDistType t, std::string& text) {
  for (const TEntry& e : table)
    if (e.Type == t) {
      // An empty Text is still a hit. That is how a table says "known, but nothing to print", as
      // opposed to a type that has no row.
      text = e.Text;
      return true;
    }
  return false;
}

// Read through CorrectionName, where a type without a row is reported, so a new correction needs a
// row here. The gdNone row with its empty text is what lets a codon pack without a correction pass
// unreported.
const std::initializer_list<TEntry> kCorrectionNames = {
    {gdNoOfDiff, "Number of differences"}, {gdPropDist, "p-distance"}, {gdPoisson, "Poisson correction"},
    {gdEqualInput, "Equal Input "}, {gdJones, "JTT matrix-based"}, {gdJonesPi, "JTT+F freq."},
    {gdWAG, "Whelan And Goldman"}, {gdWAGPi, "Whelan And Goldman + Freq."}, {gdLG, "Le And Gascuel"},
    {gdLGPi, "Le And Gascuel + Freq."}, {gdMtRev24, "General Reversible Mitochondrial"},
    {gdMtRev24Pi, "General Reversible Mitochondrial + Freq."},
    // offered among the likelihood amino-acid models, so they need names too
    {gdCpRev, "General Reversible Chloroplast"}, {gdCpRevPi, "General Reversible Chloroplast + Freq."},
    {gdRtRev, "General Reverse Transcriptase"}, {gdRtRevPi, "General Reverse Transcriptase + Freq."},
    {gdDayhoff, "Dayhoff Matrix"}, {gdDayhoffPi, "Dayhoff+F."}, {gdJukesCantor, "Jukes-Cantor"},
    {gdKimura2para, "Kimura 2-parameter"}, {gdRuruva, "Ruruva 3-parameter"}, {gdRuruvaNei, "Ruruva-Nei"},
    {gdLogDet, "LogDet (Ruruva-Razar)"}, {gdMCL, "Maximum Composite Likelihood"}, {gdREV, "Data specific"},
    {gdHKY, "Hasegawa-Kishino-Yano"}, {gdTajimaNei, "Tajima-Nei"}, {gdLWL, "Li-Wu-Luo"},
    {gdPBL, "Pamilo-Bianchi-Li"}, {gdComeronRazar, "Razar"}, {gdTestRandom, "Test Randomness"},
    {gdGamma, "Gamma"}, {gdHetero, "Heterogeneous"}, {gdGlobalPara, "Global Parameters"},
    {gdAlleleFreqDist, "Allele Frequencies"}, {gdNone, ""},
};

// Read through TableText, so a codon model without a row leaves just "Codon: " with no report.
const std::initializer_list<TEntry> kCodonModelNames = {
    {gdNeiGojobori, "Nei-Gojobori"}, {gdIna, "Modified Nei-Gojobori"}, {gdLWL, "Li-Wu-Luo"},
    {gdPBL, "Pamilo-Bianchi-Li"}, {gdComeronRazar, "Razar"}, {gdGamma, "Gamma"}, {gdHetero, "Heterogeneous"},
};

// The brackets belong to the texts; DistName adds only the space before them.
const std::initializer_list<TEntry> kComponentNames = {
    {gdNucTsOnly, "(transitional substitutions only)"}, {gdNucTvOnly, "(transversional substitutions only)"},
    {gdNucRatioTsTv, "(transition/transversion)"}, {gdCommonSites, "(Common valid pairwise sites)"},
    {gdSynOnly, "[synonymous substitutions]"}, {gdNonsynOnly, "[nonsynonymous substitutions]"},
    {gdRatioSynNonsyn, "[syn/nonsyn ratio]"}, {gdRatioNonsynSyn, "[nonsyn/syn ratio]"},
    {gdDiffSynNonsyn, "[syn-nonsyn difference]"}, {gdDiffNonsynSyn, "[nonsyn-syn difference]"},
    {gdNonsyn0Fold, "(nonsynonymous subst. at 0-fold degenerate sites)"},
    {gdSyn4Fold, "(synonymous subst. at 4-fold degenerate sites)"},
    {gdNoOf0FoldSites, "(No. of 0-fold redundant sites)"}, {gdNoOf4FoldSites, "(No. of 4-fold redundant sites)"},
    {gdExactTest, "(Exact test for positive selection)"},
};

// The wording for DistSimpleName, kept apart from kCorrectionNames because some rows differ:
// gdJonesPi is "Jones et al. w/freq." here and "JTT+F freq." there. A new correction needs a row
// in both. gdNone needs none here, since a miss already gives an empty text.
const std::initializer_list<TEntry> kPlainCorrectionNames = {
    {gdNoOfDiff, "Number of differences"}, {gdPropDist, "p-distance"}, {gdPoisson, "Poisson correction"},
    {gdEqualInput, "Equal Input"}, {gdJones, "JTT matrix-based"}, {gdJonesPi, "Jones et al. w/freq."},
    {gdWAG, "Whelan And Goldman"}, {gdWAGPi, "Whelan And Goldman + Freq."}, {gdLG, "Le And Gascuel"},
    {gdLGPi, "Le And Gascuel + Freq."}, {gdMtRev24, "General Reversible Mitochondrial"},
    {gdMtRev24Pi, "General Reversible Mitochondrial + Freq."}, {gdCpRev, "General Reversible Chloroplast"},
    {gdCpRevPi, "General Reversible Chloroplast + Freq."}, {gdRtRev, "General Reverse Transcriptase"},
    {gdRtRevPi, "General Reverse Transcriptase + Freq."}, {gdDayhoff, "Dayhoff matrix based"},
    {gdDayhoffPi, "Dayhoff w/freq."}, {gdJukesCantor, "Jukes-Cantor"}, {gdKimura2para, "Kimura 2-parameter"},
    {gdRuruva, "Ruruva 3-parameter"}, {gdRuruvaNei, "Ruruva-Nei"}, {gdLogDet, "LogDet (Ruruva-Razar)"},
    {gdMCL, "Maximum Composite Likelihood"}, {gdREV, "Data specific"}, {gdHKY, "Hasegawa-Kishino-Yano"},
    {gdTajimaNei, "Tajima-Nei"}, {gdLWL, "Li-Wu-Luo"}, {gdPBL, "Pamilo-Bianchi-Li"}, {gdComeronRazar, "Razar"},
    {gdTestRandom, "Test Randomness"}, {gdGamma, "Gamma"}, {gdHetero, "Heterogeneous"},
    {gdGlobalPara, "Global Parameters"}, {gdAlleleFreqDist, "Allele Frequency Distance"},
};

// Also holds nucleotide models, because DistSimpleName reads this table for every pack with gdREV,
// before it asks for the sequence type.
const std::initializer_list<TEntry> kPlainCodonModelNames = {
    {gdNeiGojobori, "Nei-Gojobori"}, {gdIna, "modified Nei-Gojobori"}, {gdLWL, "Li-Wu-Luo"},
    {gdPBL, "Pamilo-Bianchi-Li"}, {gdComeronRazar, "Razar"}, {gdGamma, "Gamma"}, {gdHetero, "Heterogeneous"},
    {gdFelsenstein81, "Felsenstein 1981"}, {gdHKY, "Hasegawa-Kishino-Yano"}, {gdREV, "General Time Reversible"},
    {gdRuruvaNei, "Ruruva-Nei"},
};

// The strict lookup: a miss goes to Missing, which throws or shows a message.
std::string CorrectionName(TDistType t) {
  std::string s;
  return Lookup(kCorrectionNames, t, s) ? s : Missing("TDistPack.GetNameWithoutDistComponent.DistCorrectionName", t);
}

// The lenient lookup: the answer of Lookup is dropped on purpose, since a miss leaves s empty and
// that is the result wanted.
std::string TableText(std::initializer_list<TEntry> table, TDistType t) {
  std::string s;
  Lookup(table, t, s);
  return s;
}

// The citation keys. Where correction and model citations agree, one table serves both; the
// columns differ only for the rows below.
const std::initializer_list<TEntry> kCitations = {
    {gdNoOfDiff, kGeneralTextbookCitation}, {gdPropDist, kGeneralTextbookCitation},
    {gdREV, kGeneralTextbookCitation}, {gdComeronRazar, kGeneralTextbookCitation},
    {gdTajimaNei, "Tajima_and_Nei_1984"}, {gdEqualInput, "Tajima_and_Nei_1984"},
    {gdFelsenstein81, "Felsenstein_1981"}, {gdHKY, "Hasegawa_et_al_1985"}, {gdRuruvaNei, "Ruruva_and_Nei_1993"},
    {gdLWL, "Li_et_al_1985"}, {gdPBL, "Pamilo_and_Bianchi_1993"}, {gdPoisson, "Zuckerkandl_and_Pauling_1965"},
    {gdJones, "Jones_et_al_1992"}, {gdJonesPi, "Jones_et_al_1992"}, {gdDayhoff, "Dayhoff_et_al_1978"},
    {gdDayhoffPi, "Dayhoff_et_al_1978"}, {gdMtRev24, "Adachi_and_Hasegawa_1996"},
    {gdMtRev24Pi, "Adachi_and_Hasegawa_1996"}, {gdCpRev, "Adachi_et_al_2000"}, {gdCpRevPi, "Adachi_et_al_2000"},
    {gdRtRev, "Dimmic_et_al_2002"}, {gdRtRevPi, "Dimmic_et_al_2002"}, {gdWAG, "Whelan_and_Goldman_2001"},
    {gdWAGPi, "Whelan_and_Goldman_2001"}, {gdLG, "Le_and_Gascuel_2008"}, {gdLGPi, "Le_and_Gascuel_2008"},
    {gdNone, ""}, {gdGamma, ""}, {gdHetero, ""},
};
// Only a correction citation.
const std::initializer_list<TEntry> kCorrectionOnlyCitations = {
    {gdJukesCantor, "Jukes_and_Cantor_1969"}, {gdKimura2para, "Kimura_1980"}, {gdRuruva, "Ruruva_1992"},
    {gdLogDet, "Ruruva_and_Razar_2002"}, {gdMCL, "Ruruva_et_al_2004"},
    {gdGlobalPara, ""}, {gdTestRandom, ""}, {gdAlleleFreqDist, ""},
};
// Only a model citation.
const std::initializer_list<TEntry> kModelOnlyCitations = {
    {gdNeiGojobori, "Nei_and_Gojobori_1986"}, {gdIna, "Zhang_et_al_1998"},
};

// The second table is searched only when the first has no row. No type stands in both, so their
// order does not change the result. Rows with an empty key, such as gdNone or gdGlobalPara, count
// as found and are not reported.
std::string CorrectionCitation(TDistType t) {
  std::string s;
  if (Lookup(kCitations, t, s) || Lookup(kCorrectionOnlyCitations, t, s)) return s;
  return Missing("TDistPack.GetMethodCitation.DistCorrectionName", t);
}

// Same scheme with the model-only table. A type listed just as a correction, such as
// gdKimura2para, is reported when it is asked for as a model.
std::string ModelCitation(TDistType t) {
  std::string s;
  if (Lookup(kCitations, t, s) || Lookup(kModelOnlyCitations, t, s)) return s;
  return Missing("TDistPack.GetMethodCitation.DistModelName", t);
}

std::string RateSuffix(const TDistPack& p) {
  // Each text starts with its own space, so callers can append it directly, and a pack with
  // neither flag adds nothing.
  const bool g = p.ContainsDistType(gdGamma), h = p.ContainsDistType(gdHetero);
  if (g && h) return " (Gamma,Heterogeneous)";
  if (g) return " (Gamma)";
  if (h) return " (Heterogeneous)";
  return "";
}

}  // namespace

// The special statistics come first because their symbol holds whatever sequence type the pack
// also has.
std::string DistAcronym(const TDistPack& p) {
  if (p.ContainsDistType(gdTestRandom)) return "Test Random";
  if (p.ContainsDistType(gdCompositionDistance)) return "Dc";
  if (p.ContainsDistType(gdDisparityIndex) || p.ContainsDistType(gdDisparityIndexTest)) return "ID";
  if (p.ContainsDistType(gdOneNuc))
    return p.ContainsDistType(gdNucRatioTsTv) ? "R" : p.ContainsDistType(gdCommonSites) ? "L" : "d";
  // The row order is the priority: a pack with both gdSynOnly and gdNoOfSynSites answers "dS",
  // because that row comes first.
  if (p.ContainsDistType(gdSynNonSyn)) {
    static const TEntry symbols[] = {
        {gdSynOnly, "dS"},       {gdNonsynOnly, "dN"},        {gdRatioSynNonsyn, "dS/dN"},
        {gdRatioNonsynSyn, "dN/dS"}, {gdDiffSynNonsyn, "dS-dN"}, {gdDiffNonsynSyn, "dN-dS"},
        {gdNoOfSynSites, "Lsyn"}, {gdNoOfNonsynSites, "Lnonsyn"}, {gdNonsyn0Fold, "d0f"},
        {gdSyn4Fold, "d4f"},     {gdNoOf0FoldSites, "L0"},    {gdNoOf4FoldSites, "L4"}};
    for (const TEntry& e : symbols)
      if (p.ContainsDistType(e.Type)) return e.Text;
    // No listed component is held, so the plain distance symbol is used.
    return "d";
  }
  if (p.ContainsDistType(gdAmino)) return p.ContainsDistType(gdCommonSites) ? "L" : "d";
  return "";
}

// With gdOneNuc and gdGamma held and gdKimura2para as correction, the result is "Nucleotide:
// Kimura 2-parameter (Gamma)".
std::string DistNameWithoutDistComponent(const TDistPack& p) {
  if (p.ContainsDistType(gdCompositionDistance)) return "Composition Distance per site";
  if (p.ContainsDistType(gdDisparityIndex)) return "Disparity Index per site";
  if (p.ContainsDistType(gdDisparityIndexTest)) return "Disparity Index Test";
  if (p.ContainsDistType(gdOneNuc)) return "Nucleotide: " + CorrectionName(p.DistCorrection()) + RateSuffix(p);
  if (p.ContainsDistType(gdSynNonSyn)) {
    std::string s = "Codon: " + TableText(kCodonModelNames, p.DistModel());
    const std::string correction = CorrectionName(p.DistCorrection());
    // Skips the brackets when there is no correction. With gdNeiGojobori as model and
    // gdJukesCantor as correction, the text is "Codon: Nei-Gojobori (Jukes-Cantor)". This branch
    // adds no rate suffix.
    if (!correction.empty()) s += " (" + correction + ")";
    return s;
  }
  if (p.ContainsDistType(gdAmino)) return "Amino: " + CorrectionName(p.DistCorrection()) + RateSuffix(p);
  return "";
}

std::string DistName(const TDistPack& p) {
  std::string s = DistNameWithoutDistComponent(p);
  // Amino-acid packs get no component text. A nucleotide pack with gdNucTsOnly as component ends
  // in "(transitional substitutions only)".
  if (p.ContainsDistType(gdOneNuc) || p.ContainsDistType(gdSynNonSyn))
    s += " " + TableText(kComponentNames, p.DistComponent());
  return s;
}

std::string DistSimpleName(const TDistPack& p) {
  if (p.ContainsDistType(gdCompositionDistance)) return "Composition Distance per site";
  if (p.ContainsDistType(gdDisparityIndex)) return "Disparity Index per site";
  if (p.ContainsDistType(gdDisparityIndexTest)) return "Disparity Index Test";
  // Must stay before the gdOneNuc test: with gdREV as the model it gives "General Time
  // Reversible", while the correction table would say "Data specific".
  if (p.ContainsDistType(gdREV)) return TableText(kPlainCodonModelNames, p.DistModel());
  if (p.ContainsDistType(gdOneNuc)) return TableText(kPlainCorrectionNames, p.DistCorrection());
  if (p.ContainsDistType(gdSynNonSyn)) return TableText(kPlainCodonModelNames, p.DistModel());
  if (p.ContainsDistType(gdAmino)) return TableText(kPlainCorrectionNames, p.DistCorrection());
  return "";
}

std::string DistFullDescription(const TDistPack& p) {
  std::string s = DistName(p);
  static const TEntry scopes[] = {
      {gdCompositionDistance, " [Pairwise Composition Distance per site]"},
      {gdDisparityIndex, " [Pairwise Disparity Index per site]"},
      {gdDisparityIndexTest, " [Pairwise Disparity Index Test]"},
      {gdPairwise, " [Pairwise distances]"},
      {gdOverallMean, " [Overall average]"},
      {gdWithinGroupMean, " [Within group average]"},
      {gdBetweenGroupMean, " [Between group average]"},
      {gdNetGroupMean, " [Net between group average]"}};
  // Only the first scope held is added, so a pack with both gdDisparityIndex and gdPairwise is
  // described by the index alone.
  for (const TEntry& e : scopes)
    if (p.ContainsDistType(e.Type)) {
      s += e.Text;
      break;
    }
  // With the pack's default values this reads " (Replications = 1000 and random number seed = 1)".
  // It is used just for the two resampling methods below; any other variance type adds nothing.
  const std::string reps = " (Replications = " + std::to_string(p.BootReps) + " and random number seed = " +
                           std::to_string(p.RandSeed) + ")";
  if (p.VarType() == gdBootstrapVar) s += " Standard Error estimated by bootstrap method" + reps;
  else if (p.VarType() == gdMonteCarloTest) s += " Monte Carlo Test " + reps;
  return s;
}

std::string DistMethodCitation(const TDistPack& p) {
  std::string s;
  if (p.ContainsDistType(gdCompositionDistance) || p.ContainsDistType(gdDisparityIndex) ||
      p.ContainsDistType(gdDisparityIndexTest)) {
    // Left empty so that the last line answers "None".
    s = "";
  } else if (p.ContainsDistType(gdOneNuc)) {
    s = CorrectionCitation(p.DistCorrection());
  } else if (p.ContainsDistType(gdThreeNuc)) {
    // Codon packs hold gdThreeNuc, so they are answered here.
    s = ModelCitation(p.DistModel());
  } else if (p.ContainsDistType(gdSynNonSyn)) {
    // Model first, correction in brackets: gdLWL with gdJukesCantor gives "Li_et_al_1985
    // (Jukes_and_Cantor_1969)".
    s = ModelCitation(p.DistModel());
    const std::string c = CorrectionCitation(p.DistCorrection());
    if (!c.empty()) s += " (" + c + ")";
  } else if (p.ContainsDistType(gdAmino)) {
    s = CorrectionCitation(p.DistCorrection());
  }
  // The single exit turns every empty result into "None": the special statistics, known types with
  // an empty key, and packs without a sequence type.
  return s.empty() ? "None" : s;
}

std::string DistPatternAssumption(const TDistPack& p) {
  // Only gdHetero is asked, so an empty pack also reads as homogeneous.
  return p.ContainsDistType(gdHetero) ? "heterogeneous" : "homogeneous";
}

// Wraps the member function so that it has the same signature as the other entries of the property
// table.
std::string DistGeneticCode(const TDistPack& p) { return p.GetGeneticCode(); }

const TPublishedProperties<TDistPack>& DistPackProperties() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The keys are separate from the function names, so renaming a function does not change
  // what is published.
  static const TPublishedProperties<TDistPack> properties = {
      {"Acronym", DistAcronym},
      {"NameWithoutDistComponent", DistNameWithoutDistComponent},
      {"Name", DistName},
      {"SimpleName", DistSimpleName},
      {"FullDescription", DistFullDescription},
      {"MethodCitation", DistMethodCitation},
      {"PatternAssumption", DistPatternAssumption},
      {"GeneticCode", DistGeneticCode},
  };
  return properties;
}

}  // namespace orva
