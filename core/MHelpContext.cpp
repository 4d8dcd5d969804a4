/*
 * Finds the help page for a numeric help context and builds the address that opens it. A constant
 * table of number ranges drives the lookup: MapHelpContextToPage searches it, and
 * KnownHelpContexts and HelpPageNames list its numbers and pages, so a new row reaches all three
 * without further changes. HelpPageAddress then joins an index file, such as the one HelpIndexFile
 * gives, with the page found. A context without a row leads to the default page, not to an error.
 */
#include "core/MHelpContext.h"

#include <algorithm>
#include <array>

#include "core/MPrivateFolder.h"

namespace orva {
namespace {

// One run of consecutive help contexts that open the same page. The binary search in
// MapHelpContextToPage relies on the order of the rows: with a row out of place, contexts that do
// have a page could get the default one. If ranges overlapped, only the row that starts last at or
// below the context would be looked at, and KnownHelpContexts would list the shared numbers twice.
struct THelpRow {
  int First;
  // Inclusive, and equal to First in a row for a single context; {5000, 5005} covers six numbers.
  int Last;
  // Goes into the address as it stands, so folder separators within the name are already written
  // as %2F here.
  const char* Page;
};

// Sorted by First; ranges do not overlap.
constexpr THelpRow kHelpRows[] = {
    {2000, 2000, "Alignment_Explorer.htm"},
    {2012, 2012, "Part_II_Assembling_Data_For_Analysis%2FBuilding_Sequence_Alignments%2FMenu_Items_In_Alignment_Explorer%2FToolbar_in_Alignment_Explorer.htm"},
    {2013, 2013, "Part_II_Assembling_Data_For_Analysis%2FBuilding_Sequence_Alignments%2FMenu_Items_In_Alignment_Explorer%2FData_Menu.htm"},
    {2014, 2014, "Part_II_Assembling_Data_For_Analysis%2FBuilding_Sequence_Alignments%2FMenu_Items_In_Alignment_Explorer%2FEdit_Menu.htm"},
    {2015, 2015, "Part_II_Assembling_Data_For_Analysis%2FBuilding_Sequence_Alignments%2FMenu_Items_In_Alignment_Explorer%2FSearch_Menu.htm"},
    {2016, 2016, "Part_II_Assembling_Data_For_Analysis%2FBuilding_Sequence_Alignments%2FMenu_Items_In_Alignment_Explorer%2FMenu_in_Alignment_Explorer.htm"},
    {2017, 2017, "Part_II_Assembling_Data_For_Analysis%2FBuilding_Sequence_Alignments%2FMenu_Items_In_Alignment_Explorer%2FWeb_Menu.htm"},
    {2018, 2018, "Part_II_Assembling_Data_For_Analysis%2FBuilding_Sequence_Alignments%2FMenu_Items_In_Alignment_Explorer%2FSequencer_Menu.htm"},
    {2019, 2019, "Part_II_Assembling_Data_For_Analysis%2FBuilding_Sequence_Alignments%2FMenu_Items_In_Alignment_Explorer%2FDisplay_Menu.htm"},
    {2020, 2020, "Part_II_Assembling_Data_For_Analysis%2FBuilding_Sequence_Alignments%2FClustalW%2FClustalW_Options_(DNA).htm"},
    {2021, 2021, "Part_II_Assembling_Data_For_Analysis%2FBuilding_Sequence_Alignments%2FClustalW%2FClustal_Options_(Protein).htm"},
    {2022, 2022, "Part_II_Assembling_Data_For_Analysis%2FAligning_Coding_Sequences_via_Protein_Sequences.htm"},
    {2023, 2023, "Part_II_Assembling_Data_For_Analysis%2FWeb_Browser_and_Data_Miner.htm"},
    {2024, 2024, "Part_II_Assembling_Data_For_Analysis%2FBuilding_Sequence_Alignments%2FBLAST%2FAbout_BLAST.htm"},
    {2025, 2025, "Part_II_Assembling_Data_For_Analysis%2FBuilding_Sequence_Alignments%2FClustalW%2FAbout_ClustalW.htm"},
    {2026, 2026, "Part_II_Assembling_Data_For_Analysis%2FTrace_Data_File_Viewer_Editor.htm"},
    {2027, 2027, "Part_II_Assembling_Data_For_Analysis%2FBuilding_Sequence_Alignments%2FMUSCLE%2FAbout_Muscle.htm"},
    {2028, 2028, "Part_II_Assembling_Data_For_Analysis%2FBuilding_Sequence_Alignments%2FMUSCLE%2FMuscle_Options_(DNA).htm"},
    {2029, 2029, "Part_II_Assembling_Data_For_Analysis%2FBuilding_Sequence_Alignments%2FMUSCLE%2FMUSCLE_Options_(Protein).htm"},
    {2501, 2501, "Analysis_Preferences_Maximum_Parsimony.htm"},
    {2502, 2502, "Analysis_Preferences_Distance_Computation.htm"},
    {2503, 2503, "Analysis_Preferences_NJ_UPGMA.htm"},
    {2504, 2504, "Analysis_Preferences_Minimum_Evolution.htm"},
    {2505, 2505, "Analysis_Preferences_Fisher_s_Exact_Test.htm"},
    {2506, 2506, "Analysis_Preferences_Z-test_of_Selection.htm"},
    {2507, 2507, "Analysis_Preferences_Pattern_Homogeneity_Analysis.htm"},
    {2585, 2585, "Analysis_Preferences_Maximum_Likelihood.htm"},
    {2588, 2588, "Estimate_Selection_for_each_Codon_HyPhy.htm"},
    {3002, 3002, "Open_Data.htm"},
    {3003, 3003, "Export_Data_(Sequence_Data_Explorer).htm"},
    {3004, 3004, "Close_Data.htm"},
    {3006, 3006, "Convert_To_ORVA_Format_Main_File_Menu.htm"},
    {3007, 3007, "Printer_Setup.htm"},
    {3008, 3008, "Exit.htm"},
    {3009, 3009, "Data_Menu.htm"},
    {3010, 3010, "Sequence_Data_Explorer.htm"},
    {3011, 3011, "Setup_Select_Taxa_Groups.htm"},
    {3012, 3012, "Setup_Select_Taxa_Groups_Dialog.htm"},
    {3013, 3013, "Setup_Select_Genes_Domains.htm"},
    {3014, 3014, "Select_Genetic_Code_Table.htm"},
    {3021, 3021, "Compute_Pairwise.htm"},
    {3022, 3022, "Compute_Overall_Mean.htm"},
    {3023, 3023, "Compute_Within_Groups_Mean.htm"},
    {3024, 3024, "Compute_Between_Groups_Means.htm"},
    {3025, 3025, "Compute_Net_Between_Groups_Means.htm"},
    {3026, 3026, "Compute_Sequence_Diversity.htm"},
    {3027, 3027, "Pattern_Tests.htm"},
    {3030, 3030, "UPGMA_Construct_Phylogeny.htm"},
    {3031, 3031, "Neighbor_Joining_Construct_Phylogeny.htm"},
    {3032, 3032, "Minimum_Evolution_Construct_Phylogeny.htm"},
    {3033, 3033, "Maximum_Parsimony_Construct_Phylogeny.htm"},
    {3034, 3034, "Display_Saved_Tree_Session.htm"},
    {3035, 3035, "Display_Newick_Trees_from_File.htm"},
    {3038, 3038, "Tajima_s_Test_Relative_Rate.htm"},
    {3040, 3040, "Tajima_s_Test_of_Neutrality.htm"},
    {3041, 3041, "Codon_Based_Fisher_s_Exact_Test.htm"},
    {3042, 3042, "Codon_Based_Z-Test_large_sample.htm"},
    {3044, 3044, "ClustalW.htm"},
    {3045, 3045, "Open_Saved_Alignment_Session.htm"},
    {3046, 3046, "Query_Databanks.htm"},
    {3047, 3047, "Do_BLAST_Search.htm"},
    {3048, 3048, "Show_Web_Browser.htm"},
    {3049, 3049, "View_Edit_Sequencer_Files.htm"},
    {3055, 3055, "Setup_Select_Genes_Domains_Dialog.htm"},
    {3056, 3056, "Select_Genetic_Code_Table_Dialog.htm"},
    {3058, 3058, "Input_Data_Format_Dialog.htm"},
    {3059, 3059, "Molecular_Clock_Test_ML.htm"},
    {3060, 3060, "Compute_MCL_Substitution_Matrix.htm"},
    {3061, 3061, "Compute_MCL_Transversion_Transition_bias.htm"},
    {3062, 3062, "Analyze_User_Tree_by_Least_Squares.htm"},
    {3063, 3063, "Interior_Branch_Test_of_Phylogeny.htm"},
    {3065, 3065, "Open_A_File.htm"},
    {3066, 3066, "Save_Data_Session_To_File.htm"},
    {3067, 3067, "Maximum_Likelihood_ML.htm"},
    {3068, 3068, "Inferring_Ancestral_Sequences_ML.htm"},
    {3069, 3069, "Inferring_Ancestral_Sequences_MP.htm"},
    {3070, 3070, "Find_Best_DNA_Protein_Models_ML.htm"},
    {3071, 3071, "Estimate_Substitution_Matrix_ML.htm"},
    {3072, 3072, "Estimate_Transition_Transversion_Bias_ML.htm"},
    {3073, 3073, "Estimate_Rate_Variation_among_Sites_ML.htm"},
    {3074, 3074, "Analyze_User_Tree_by_Maximum_Likelihood.htm"},
    {3075, 3075, "Analyze_User_Tree_by_Parsimony.htm"},
    {3076, 3076, "Estimate_Position-by-Position_Rates_ML.htm"},
    {3077, 3077, "Estimate_Selection_for_each_Codon_HyPhy.htm"},
    {3093, 3093, "Time_Trees.htm"},
    {3094, 3094, "Gene_Duplication_Inference.htm"},
    {3095, 3095, "Calibration_Dialog.htm"},
    {3096, 3096, "Mutation_Explorer.htm"},
    {3501, 3501, "Export_Data_(Sequence_Data_Explorer).htm"},
    {3502, 3502, "Translate_Untranslate_(in_Sequence_Data_Explorer).htm"},
    {3503, 3503, "Setup_Select_Genes___Domains_(Sequence_Data_Explorer).htm"},
    {3504, 3504, "Select_Genetic_Code_(in_Sequence_Data_Explorer).htm"},
    {3505, 3505, "Setup_Select_Taxa_Groups_in_Sequence_Data_Explorer.htm"},
    {3506, 3506, "Quit_Data_Viewer.htm"},
    {3507, 3507, "Show_Only_Selected_Sequences.htm"},
    {3508, 3508, "Use_Identical_Symbol.htm"},
    {3509, 3509, "Color_Cells.htm"},
    {3510, 3510, "Sort_Sequences.htm"},
    {3511, 3511, "Sort_Sequences_By_Sequence_Name.htm"},
    {3512, 3512, "Sort_Sequences_by_Group_Name.htm"},
    {3513, 3513, "Sort_Sequences_by_Group_and_Sequence_Names.htm"},
    {3514, 3514, "Sort_Sequences_As_per_Taxa_Group_Organizer.htm"},
    {3515, 3515, "Restore_Input_Order.htm"},
    {3516, 3516, "Show_Sequence_Names.htm"},
    {3517, 3517, "Show_Group_Names.htm"},
    {3518, 3518, "Change_Font.htm"},
    {3519, 3519, "Highlight_Conserved_Sites.htm"},
    {3520, 3520, "Highlight_Variable_Sites.htm"},
    {3521, 3521, "Highlight_Parsimony_Informative_Sites.htm"},
    {3522, 3522, "Highlight_Singleton_Sites.htm"},
    {3523, 3523, "Highlight_0-fold_Degenerate_Sites.htm"},
    {3524, 3524, "Highlight_4-fold_Degenerate_Sites.htm"},
    {3525, 3525, "Highlight_2-fold_Degenerate_Sites.htm"},
    {3526, 3526, "Nucleotide_Composition.htm"},
    {3527, 3527, "Nucleotide_Pair_Frequencies.htm"},
    {3528, 3528, "Codon_Usage.htm"},
    {3529, 3529, "Amino_Acid_Composition.htm"},
    {3530, 3530, "Use_All_Selected_Sites.htm"},
    {3531, 3531, "Use_only_Highlighted_Sites.htm"},
    {3532, 3532, "Data_Menu_(Sequence_Data_Explorer).htm"},
    {3533, 3533, "Display_Menu_in_Sequence_Data_Explorer.htm"},
    {3534, 3534, "Highlight_Menu_in_Sequence_Data_Explorer.htm"},
    {3535, 3535, "Statistics_Menu_in_Sequence_Data_Explorer.htm"},
    {3537, 3537, "Options_dialog_box.htm"},
    {3538, 3538, "Distance_Data_Explorer.htm"},
    {3539, 3539, "File_Menu_in_Distance_Data_Explorer.htm"},
    {3540, 3540, "Display_Menu_in_Sequence_Data_Explorer.htm"},
    {3541, 3541, "Average_Menu_in_Distance_Data_Explorer.htm"},
    {3543, 3543, "Average_Menu_in_Distance_Matrix_Explorer.htm"},
    {3544, 3544, "Display_Menu_in_Distance_Matrix_Explorer.htm"},
    {3545, 3545, "File_Menu_in_Distance_Matrix_Explorer.htm"},
    {5000, 5005, "Part_II_Assembling_Data_For_Analysis%2FText_Editor_And_Utilities%2FText_Editor.htm"},
    {5006, 5006, "Exit_Editor_in_Text_Editor.htm"},
    {5007, 5014, "Part_II_Assembling_Data_For_Analysis%2FText_Editor_And_Utilities%2FText_Editor.htm"},
    {5016, 5016, "Close_File_in_Text_Editor.htm"},
    {5017, 5021, "Part_II_Assembling_Data_For_Analysis%2FText_Editor_And_Utilities%2FText_Editor.htm"},
    {5022, 5022, "Part_II_Assembling_Data_For_Analysis%2FText_Editor_And_Utilities%2FConvert_to_ORVA_Format.htm"},
    {5023, 5023, "Part_II_Assembling_Data_For_Analysis%2FText_Editor_And_Utilities%2FConvert_to_ORVA_Format.htm"},
    {5024, 5024, "Part_II_Assembling_Data_For_Analysis%2FText_Editor_And_Utilities%2FFormat_Selected_Sequence.htm"},
    {5025, 5025, "Part_II_Assembling_Data_For_Analysis%2FText_Editor_And_Utilities%2FReverse_Complement.htm"},
    {5026, 5026, "Part_II_Assembling_Data_For_Analysis%2FText_Editor_And_Utilities%2FText_Editor.htm"},
    {5500, 5500, "TreeExplorer_HC_files%2FTree_Explorer.htm"},
    {5502, 5502, "TreeExplorer_HC_files%2FFile_Menu_in_Tree_Explorer.htm"},
    {5503, 5503, "Image_Menu_in_Tree_Explorer.htm"},
    {5504, 5504, "Subtree_Menu_in_Tree_Explorer.htm"},
    {5505, 5505, "View_Menu_in_Tree_Explorer.htm"},
    {5506, 5506, "Compute_Menu_in_Tree_Explorer.htm"},
    {5507, 5507, "Options_dialog_box_in_Tree_Explorer.htm"},
    {5508, 5508, "Tree_tab_in_Options_dialog_box.htm"},
    {5509, 5509, "Branch_tab_in_Options_dialog_box.htm"},
    {5510, 5510, "Labels_tab_in_Options_dialog_box.htm"},
    {5511, 5511, "Scale_Bar_tab_in_Options_dialog_box.htm"},
    {5512, 5512, "Information_Box.htm"},
    {5513, 5513, "Subtree_Drawing_Options_in_Tree_Explorer.htm"},
    {5515, 5515, "Tree_Topology_Editor.htm"},
    {6000, 6000, "Introduction.htm"},
    {6010, 6010, "Part_I_Getting_Started%2FA_Walk_Through_ORVA%2FORVA_Basics.htm"},
    {6017, 6017, "Analyze_and_Prototype_Modes.htm"},
};

}  // namespace

// Looks for the last row that starts at or before helpContext and then checks that the row reaches
// that far. For 5010 the first row starting later is 5016, the row before it is 5007 to 5014, and
// 5010 lies inside, so the text editor page is returned. For 5015 the search ends at the same row,
// but 5015 is past 5014 and the default page is returned. Any number is accepted, negative ones
// included.
std::string MapHelpContextToPage(int helpContext) {
  const auto* end = std::end(kHelpRows);
  // upper_bound calls the comparison with the searched value first and the row second, hence the
  // parameter order. With the strict < a context equal to First passes its own row, so that
  // stepping back lands on it: 5016 finds the row of 5017, and the one before it is its own.
  const auto* it = std::upper_bound(std::begin(kHelpRows), end, helpContext,
                                    [](int c, const THelpRow& r) { return c < r.First; });
  // For numbers below 2000, such as 0 or -1, the search stops at the first row and there is
  // nothing to step back to. Beyond the last row it gives end, from which stepping back is valid
  // and reaches row 6017.
  if (it != std::begin(kHelpRows)) {
    --it;
    // Catches the gaps between ranges. The error code 4505, for instance, lies between 3545 and
    // 5000, so the row found is 3545 and the default page is used.
    if (helpContext <= it->Last) return it->Page;
  }
  return kDefaultHelpPage;
}

// Expands each range to its single numbers, both ends included. As the rows are sorted and do not
// overlap, the result is ascending and free of duplicates. Numbers that only reach the default
// page are not listed.
std::vector<int> KnownHelpContexts() {
  std::vector<int> r;
  for (const THelpRow& row : kHelpRows)
    for (int c = row.First; c <= row.Last; ++c) r.push_back(c);
  return r;
}

// Collects the page names that MapHelpContextToPage can return, each once and in character order
// rather than table order.
std::vector<std::string> HelpPageNames() {
  std::vector<std::string> r;
  for (const THelpRow& row : kHelpRows) r.emplace_back(row.Page);
  // The default page can be returned without any row naming it, so it is added separately; should
  // a row name it too, the steps below merge the two.
  r.emplace_back(kDefaultHelpPage);
  // unique removes only equal neighbours, so the sort has to come first. Pages repeat in rows that
  // lie apart: the rows for 3003 and 3501 share one page, and the text editor page stands in four
  // rows.
  std::sort(r.begin(), r.end());
  r.erase(std::unique(r.begin(), r.end()), r.end());
  return r;
}

std::string HelpPageAddress(const std::string& indexFile, const std::string& page) {
  std::string path = indexFile;
  // Done before the test for a leading '/', so that a path starting with a backslash counts as
  // absolute too.
  std::replace(path.begin(), path.end(), '\\', '/');
  // An absolute path already starts with '/', which "file://" completes to three slashes.
  std::string url = path.starts_with('/') ? "file://" + path : "file:///" + path;
  // The page is not escaped again, since encoding the % of %2F a second time would change the page
  // name.
  return url + "#t=" + page;
}

std::string HelpIndexFile() { return GetPrivateFile(kHelpIndexName, false); }

}  // namespace orva
