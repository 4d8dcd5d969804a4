// The ClustalW options pages without their window: the preset script as golden lines, values as
// JSON strings, and the replies read by each page's index map.
#include <gtest/gtest.h>

#include "core/EOrvaError.h"
#include "engines/alignment/MClustalW.h"
#include "ui/alignment/MClustalOptionsPages.h"

namespace orva {
namespace {

// The whole DNA script is compared as one string, so statement order, quoting and line ends all
// count. Penalties and weights are written with two decimals ("15.00", "0.50") while the cutoff is
// a plain integer ("30"). Drop-down values also trigger "change", and each checkbox gets both an
// attribute and a property.
TEST(ClustalOptionsPages, PresetScriptsOfTheDefaults) {
  TClustalW c;
  EXPECT_EQ(ClustalPresetScript(cpDNA, c, ""),
            "$(\"#clustalw_dna_pairwise_gap_opening_penalty\").val(\"15.00\");\n"
            "$(\"#clustalw_dna_pairwise_gap_extension_penalty\").val(\"6.66\");\n"
            "$(\"#clustalw_dna_multiple_gap_opening_penalty\").val(\"15.00\");\n"
            "$(\"#clustalw_dna_multiple_gap_extension_penalty\").val(\"6.66\");\n"
            "$(\"#select_dna_weight_matrix\").val(\"IUB\").trigger(\"change\");\n"
            "$(\"#clustalw_dna_transition_weight\").val(\"0.50\");\n"
            "$(\"#clustalw_dna_use_negative_matrix\").val(\"OFF\").trigger(\"change\");\n"
            "$(\"#clustalw_dna_divergent_cutoff\").val(\"30\");\n"
            "$(\"#clustalw_dna_predefined_gap\").attr(\"ischecked\", \"false\");\n"
            "$(\"#clustalw_dna_predefined_gap\").prop(\"checked\", false);\n"
            "$(\"#clustalw_dna_upload_guide_tree_file\").attr(\"ischecked\", \"false\");\n"
            "$(\"#clustalw_dna_upload_guide_tree_file\").prop(\"checked\", false);\n");
  // The codon script is checked in fragments. The genetic code name comes from the third argument,
  // not from the TClustalW object, and is written as both attribute and property.
  const std::string codons = ClustalPresetScript(cpCodons, c, "Standard");
  EXPECT_NE(codons.find("$(\"#clustalw_codons_protein_weight_matrix\").val(\"Gonnet\").trigger(\"change\");\n"
                        "$(\"#clustalw_codons_residue_specific_pentalties\").val(\"ON\").trigger(\"change\");\n"),
            std::string::npos);
  EXPECT_NE(codons.find("$(\"#clustalw_codons_divergent_cutoff\").val(\"30\");\n"
                        "$(\"#select_genetic_code\").attr(\"result\", \"Standard\");\n"
                        "$(\"#select_genetic_code\").prop(\"result\", \"Standard\");\n"
                        "$(\"#clustalw_codons_predefined_gap\").attr(\"ischecked\", \"false\");\n"),
            std::string::npos);
  // The protein page has no genetic code element, so the name passed here must leave no trace in
  // its script.
  EXPECT_EQ(ClustalPresetScript(cpProtein, c, "Standard").find("select_genetic_code"), std::string::npos);
  // A crafted name stays one JSON string.
  const std::string crafted = ClustalPresetScript(cpCodons, c, "\");alert(1);//");
  // The quote inside the name must come out as \" so that the literal does not end there and the
  // rest of the name stays data instead of becoming a statement.
  EXPECT_NE(crafted.find("$(\"#select_genetic_code\").attr(\"result\", \"\\\");alert(1);//\");\n"), std::string::npos);
  const THtmlOptionsPage page = ClustalOptionsPage(cpDNA, c, "");
  EXPECT_EQ(page.RequestName, "visitdomproc-clustaldnaoptions");
  EXPECT_EQ(page.PageName, "Private\\OptionsDialogs\\orva_web_dialogs\\clustalw_parameters_DNA.html");
  EXPECT_EQ(page.HelpContext, 2020);
  EXPECT_EQ(page.ClientHeight, 460);
  EXPECT_EQ(page.ClientWidth, 400);
  EXPECT_EQ(page.Caption, "ClustalW Options");
}

TEST(ClustalOptionsPages, RepliesByIndexMap) {
  {
    TClustalW c;
    std::string code;
    // The last two flags do different jobs: the first, when "true", clears ResetGaps, and the
    // second is the function's return value. The genetic code is read from index 9 into the string
    // argument.
    EXPECT_TRUE(ApplyClustalReply(cpCodons,
                                  {"11", "0.3", "12", "0.4", "blosum", "OFF", "off", "5", "ON", "Vertebrate Mitochondrial",
                                   "ON", "40", "true", "true"},
                                  c, code));
    EXPECT_EQ(c.ProteinPWGapOpeningPenalty, 11);
    EXPECT_EQ(c.ProteinMAGapExtensionPenalty, 0.4);
    EXPECT_EQ(c.ProteinMatrix, blosum);
    EXPECT_FALSE(c.ResidueSpecificPenalties);
    EXPECT_FALSE(c.HydrophilicPenalties);
    EXPECT_EQ(c.GapSeparationDistance, 5);
    EXPECT_TRUE(c.EndGapSeparation);
    EXPECT_EQ(code, "Vertebrate Mitochondrial");
    EXPECT_TRUE(c.UseNegativeMatrix);
    EXPECT_EQ(c.DelayDivergentCutoff, 40);
    EXPECT_FALSE(c.ResetGaps);
  }
  {
    TClustalW c;
    std::string code = "kept";
    // The protein order differs from the codon one: index 8 is the negative matrix switch and the
    // end gap answer comes last, at index 12. This page carries no genetic code, so the caller's
    // string must stay as it was.
    EXPECT_FALSE(ApplyClustalReply(cpProtein,
                                   {"9", "0.1", "8", "0.2", "pam", "ON", "ON", "3", "OFF", "25", "false", "false", "ON"},
                                   c, code));
    EXPECT_EQ(c.ProteinMatrix, pam);
    EXPECT_EQ(c.GapSeparationDistance, 3);
    EXPECT_FALSE(c.UseNegativeMatrix);
    EXPECT_EQ(c.DelayDivergentCutoff, 25);
    EXPECT_TRUE(c.ResetGaps);
    EXPECT_TRUE(c.EndGapSeparation);
    EXPECT_EQ(code, "kept");
  }
  {
    TClustalW c;
    std::string code;
    // The matrix arrives as its display label and is mapped to the enum value. Here the two
    // closing flags differ, which shows that ResetGaps follows the first one inverted and the
    // result follows the second.
    EXPECT_FALSE(ApplyClustalReply(cpDNA, {"14", "5", "13", "4", "ClustalW (1,6)", "0.7", "ON", "35", "true", "false"}, c, code));
    EXPECT_EQ(c.DNAMatrix, clustalw);
    EXPECT_EQ(c.DNAPWGapOpeningPenalty, 14);
    EXPECT_EQ(c.DNAMAGapExtensionPenalty, 4);
    EXPECT_EQ(c.TransitionWeight, 0.7);
    EXPECT_TRUE(c.UseNegativeMatrix);
    EXPECT_EQ(c.DelayDivergentCutoff, 35);
    EXPECT_FALSE(c.ResetGaps);
  }
  TClustalW c;
  std::string code;
  EXPECT_THROW(ApplyClustalReply(cpDNA, {"RENDER_PROCESS_ERROR: no element"}, c, code), EOrvaError);
  // This reply has the full ten values, so it is the non-numeric first one that gets it refused.
  EXPECT_THROW(ApplyClustalReply(cpDNA, {"x", "5", "13", "4", "IUB", "0.7", "ON", "35", "true", "false"}, c, code), EOrvaError);
  EXPECT_EQ(c.DNAPWGapOpeningPenalty, 15.0);  // a refused reply changes nothing
  // A reply that is too short must throw rather than be applied in part.
  EXPECT_THROW(ApplyClustalReply(cpDNA, {"14", "5"}, c, code), EOrvaError);
}

}  // namespace
}  // namespace orva
