/*
 * Carries the ClustalW settings to an HTML options page and back. ClustalOptionsPage picks the
 * page and attaches the jQuery script that fills its fields from the current settings;
 * ApplyClustalReply takes the page's answers, a list of strings known only by position, and writes
 * them into the settings. The codon and protein pages share the protein settings, while the DNA
 * page has its own. The order of the answers differs between the pages, so a change to a page's
 * fields has to be matched by the indexes here.
 */
#include "ui/alignment/MClustalOptionsPages.h"

#include <cctype>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "engines/alignment/MClustalW.h"

namespace orva {

namespace {

std::string JsonText(const std::string& value) { return nlohmann::json(value).dump(-1, ' ', true); }

// Always two decimals, so 0.1 appears as 0.10 and further digits are rounded away before the page
// sees them.
std::string Fixed2(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

std::string OnOff(bool v) { return v ? "ON" : "OFF"; }

std::string ProteinMatrixCaption(TProteinMatrix m) {
  switch (m) {
    case blosum: return "BLOSUM";
    case pam: return "PAM";
    case gonnet: return "Gonnet";
    default: return "Identity";
  }
}

std::string ClustalLower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Collects the statements in call order. The page prefix is put before an id unless prefixed is
// false: "clustalw_dna_" and "divergent_cutoff" address #clustalw_dna_divergent_cutoff. Ids go in
// unescaped and must be plain names; text values pass through JsonText.
class TScript {
 public:
  explicit TScript(std::string prefix) : FPrefix(std::move(prefix)) {}
  void F(const std::string& id, double v, bool prefixed = true) { Val(Id(id, prefixed), Fixed2(v)); }
  void I(const std::string& id, int v) { Val(Id(id, true), std::to_string(v)); }
  void C(const std::string& id, const std::string& v, bool prefixed = true) {
    // jQuery's val() fires no change event, so it is triggered here for whatever on the page
    // listens to the field.
    FText += "$(\"#" + Id(id, prefixed) + "\").val(" + JsonText(v) + ").trigger(\"change\");\n";
  }
  void K(const std::string& id, bool v) {
    const std::string b = v ? "true" : "false";
    FText += "$(\"#" + Id(id, true) + "\").attr(\"ischecked\", \"" + b + "\");\n";
    FText += "$(\"#" + Id(id, true) + "\").prop(\"checked\", " + b + ");\n";
  }
  // Uses the id without the prefix and sets "result" both as attribute and as property; the value
  // of the field is left alone.
  void G(const std::string& id, const std::string& v) {
    FText += "$(\"#" + id + "\").attr(\"result\", " + JsonText(v) + ");\n";
    FText += "$(\"#" + id + "\").prop(\"result\", " + JsonText(v) + ");\n";
  }
  std::string Text() const { return FText; }

 private:
  std::string Id(const std::string& id, bool prefixed) const { return prefixed ? FPrefix + id : id; }
  void Val(const std::string& id, const std::string& v) { FText += "$(\"#" + id + "\").val(" + JsonText(v) + ");\n"; }
  std::string FPrefix, FText;
};

const std::string& Value(const std::vector<std::string>& values, std::size_t i) {
  // The index in the message counts from 0, as the positions in ApplyClustalReply do.
  if (i >= values.size()) throw EOrvaError("The options page answered without value " + std::to_string(i) + ".");
  return values[i];
}

double Number(const std::vector<std::string>& values, std::size_t i) {
  double v = 0;
  // values[i] needs no check of its own here, since Value has already thrown if the index was out
  // of range.
  if (!TryStrToFloat(Value(values, i), v)) throw EOrvaError("'" + values[i] + "' is not a valid floating point value");
  return v;
}

int Integer(const std::vector<std::string>& values, std::size_t i) {
  int v = 0;
  if (!TryStrToInt(Value(values, i), v)) throw EOrvaError("'" + values[i] + "' is not a valid integer value");
  return v;
}

// Any answer other than "on" in some letter case counts as off; only a missing one raises.
bool Switch(const std::vector<std::string>& values, std::size_t i) { return ClustalLower(Value(values, i)) == "on"; }
bool Checked(const std::vector<std::string>& values, std::size_t i) { return ClustalLower(Value(values, i)) == "true"; }

// The reverse of ProteinMatrixCaption, with case ignored. An unknown name gives identity without
// an error.
TProteinMatrix ProteinMatrixOf(const std::string& name) {
  const std::string n = ClustalLower(name);
  if (n == "blosum") return blosum;
  if (n == "pam") return pam;
  if (n == "gonnet") return gonnet;
  return identity;
}

}  // namespace

// The codons flag counts only together with nucleotides; without them the result is the protein
// page.
TClustalPage ClustalPageFor(bool nucleotides, bool codons) {
  return nucleotides ? (codons ? cpCodons : cpDNA) : cpProtein;
}

std::string ClustalPresetScript(TClustalPage page, const TCustomClustalW& c, const std::string& geneticCode) {
  if (page == cpDNA) {
    TScript s("clustalw_dna_");
    s.F("pairwise_gap_opening_penalty", c.DNAPWGapOpeningPenalty);
    s.F("pairwise_gap_extension_penalty", c.DNAPWGapExtensionPenalty);
    s.F("multiple_gap_opening_penalty", c.DNAMAGapOpeningPenalty);
    s.F("multiple_gap_extension_penalty", c.DNAMAGapExtensionPenalty);
    s.C("select_dna_weight_matrix", c.DNAMatrix == iub ? "IUB" : "ClustalW (1,6)", false);
    s.F("transition_weight", c.TransitionWeight);
    s.C("use_negative_matrix", OnOff(c.UseNegativeMatrix));
    s.I("divergent_cutoff", c.DelayDivergentCutoff);
    // The box has the opposite sense of ResetGaps: ticked means the gaps are kept.
    // ApplyClustalReply turns it back with !keepGaps.
    s.K("predefined_gap", !c.ResetGaps);
    // Both an empty name and "0" stand for no guide tree.
    s.K("upload_guide_tree_file", !c.OpenGuideTreeFile.empty() && c.OpenGuideTreeFile != "0");
    return s.Text();
  }
  TScript s(page == cpCodons ? "clustalw_codons_" : "clustalw_protein_");
  s.F("pairwise_gap_opening_penalty", c.ProteinPWGapOpeningPenalty);
  s.F("pairwise_gap_extension_penalty", c.ProteinPWGapExtensionPenalty);
  s.F("multiple_gap_opening_penalty", c.ProteinMAGapOpeningPenalty);
  s.F("multiple_gap_extension_penalty", c.ProteinMAGapExtensionPenalty);
  s.C("protein_weight_matrix", ProteinMatrixCaption(c.ProteinMatrix));
  s.C("residue_specific_pentalties", OnOff(c.ResidueSpecificPenalties));
  s.C("hydrophilic_penalties", OnOff(c.HydrophilicPenalties));
  s.I("gap_separation", c.GapSeparationDistance);
  s.C("use_negative_matrix", OnOff(c.UseNegativeMatrix));
  s.I("divergent_cutoff", c.DelayDivergentCutoff);
  if (page == cpCodons) s.G("select_genetic_code", geneticCode);
  const bool guideTree = !c.OpenGuideTreeFile.empty() && c.OpenGuideTreeFile != "0";
  s.K("predefined_gap", !c.ResetGaps);
  s.C("end_gap_separation", OnOff(c.EndGapSeparation));
  s.K("upload_guide_tree_file", guideTree);
  return s.Text();
}

THtmlOptionsPage ClustalOptionsPage(TClustalPage page, const TCustomClustalW& clustal, const std::string& geneticCode) {
  THtmlOptionsPage p;
  const std::string folder = "Private\\OptionsDialogs\\orva_web_dialogs\\";
  switch (page) {
    case cpCodons:
      p.RequestName = "visitdomproc-clustalcodingoptions";
      p.PageName = folder + "clustalw_parameters_codons.html";
      p.HelpContext = 2021;
      p.ClientHeight = 555;
      break;
    case cpDNA:
      p.RequestName = "visitdomproc-clustaldnaoptions";
      p.PageName = folder + "clustalw_parameters_DNA.html";
      p.HelpContext = 2020;
      p.ClientHeight = 460;
      break;
    case cpProtein:
      p.RequestName = "visitdomproc-clustalproteinoptions";
      p.PageName = folder + "clustalw_parameters_protein.html";
      p.HelpContext = 2021;
      p.ClientHeight = 555;
      break;
  }
  p.ClientWidth = 400;
  p.Caption = "ClustalW Options";
  p.Script = ClustalPresetScript(page, clustal, geneticCode);
  return p;
}

// Returns whether the guide tree box was ticked. A codon reply needs 14 values, a protein reply 13
// and a DNA reply 10; a shorter one raises with the settings and geneticCode unchanged.
bool ApplyClustalReply(TClustalPage page, const std::vector<std::string>& v, TCustomClustalW& c, std::string& geneticCode) {
  // Checked first, so that the page's own error text is raised and not a complaint that it is no
  // number.
  if (!v.empty() && v[0].find("RENDER_PROCESS_ERROR") != std::string::npos) throw EOrvaError(v[0]);
  // Everything is read before anything is set: a bad value leaves the settings as they were.
  bool guideTree = false;
  if (page == cpCodons || page == cpProtein) {
    const bool codons = page == cpCodons;
    const double pwOpen = Number(v, 0), pwExt = Number(v, 1), maOpen = Number(v, 2), maExt = Number(v, 3);
    const TProteinMatrix matrix = ProteinMatrixOf(Value(v, 4));
    const bool residue = Switch(v, 5), hydro = Switch(v, 6);
    const int separation = Integer(v, 7);
    // From position 8 the two layouts part. Codons: end gaps 8, genetic code 9, negative matrix
    // 10, cutoff 11, kept gaps 12, guide tree 13. Protein: negative matrix 8, cutoff 9, kept gaps
    // 10, guide tree 11, end gaps 12.
    const bool endGap = Switch(v, codons ? 8 : 12);
    const bool negative = Switch(v, codons ? 10 : 8);
    const int cutoff = Integer(v, codons ? 11 : 9);
    const bool keepGaps = Checked(v, codons ? 12 : 10);
    guideTree = Checked(v, codons ? 13 : 11);
    // Cannot raise any more: position 13 was read just above, so position 9 exists. A read that
    // can fail belongs above this line, as the assignments start here.
    if (codons) geneticCode = Value(v, 9);
    c.ProteinPWGapOpeningPenalty = pwOpen;
    c.ProteinPWGapExtensionPenalty = pwExt;
    c.ProteinMAGapOpeningPenalty = maOpen;
    c.ProteinMAGapExtensionPenalty = maExt;
    c.ProteinMatrix = matrix;
    c.ResidueSpecificPenalties = residue;
    c.HydrophilicPenalties = hydro;
    c.GapSeparationDistance = separation;
    c.EndGapSeparation = endGap;
    c.UseNegativeMatrix = negative;
    c.DelayDivergentCutoff = cutoff;
    c.ResetGaps = !keepGaps;
  } else {
    // Only "IUB" in any letter case selects iub; every other answer, such as the caption "ClustalW
    // (1,6)", gives clustalw.
    const TDNAMatrix matrix = ClustalLower(Value(v, 4)) == "iub" ? iub : clustalw;
    const double pwOpen = Number(v, 0), pwExt = Number(v, 1), maOpen = Number(v, 2), maExt = Number(v, 3);
    const double transition = Number(v, 5);
    const bool negative = Switch(v, 6);
    const int cutoff = Integer(v, 7);
    const bool keepGaps = Checked(v, 8);
    guideTree = Checked(v, 9);
    c.DNAMatrix = matrix;
    c.DNAPWGapOpeningPenalty = pwOpen;
    c.DNAPWGapExtensionPenalty = pwExt;
    c.DNAMAGapOpeningPenalty = maOpen;
    c.DNAMAGapExtensionPenalty = maExt;
    c.TransitionWeight = transition;
    c.UseNegativeMatrix = negative;
    c.DelayDivergentCutoff = cutoff;
    c.ResetGaps = !keepGaps;
  }
  // "1" is a mark and not a file name: it passes the test in ClustalPresetScript, so the box is
  // ticked again when the page is next filled from these settings.
  c.OpenGuideTreeFile = guideTree ? "1" : "";
  return guideTree;
}

}  // namespace orva
