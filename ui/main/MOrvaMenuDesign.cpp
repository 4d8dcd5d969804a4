/*
 * Holds the main window's actions and menus as constant tables and hands them out through five
 * accessors that return read-only views. The tables are tied together by design names: a menu
 * entry names a row of the action table, an alias pairs a menu item with an action, and a
 * drop-down names the menu it is filled from. These links are plain strings, so the compiler
 * accepts a misspelt or stale name, and renaming an action means changing each list that uses it.
 * The entry lists use a small markup for separators and nested submenus, and their order is the
 * order of the rows.
 */
#include "ui/main/MOrvaMenuDesign.h"

#include "core/MVersionInfo.h"

namespace orva {
namespace {

// clang-format off
const TActionDef kActions[] = {
    // analyses (plain requests)
    {"FindBestDNAAction", "Find Best DNA/Protein Models (ML)...", "", 3070},
    {"DisparityIndexAction", "Disparity Index Test of Pattern Heterogenity", "", 3027},
    {"SubstitutionMatrixAction", "Estimate Substitution Matrix (ML)...", "", 3071},
    {"TransitionBiasAction", "Estimate Transition/Transversion Bias (ML)...", "", 3072},
    {"MCLMatrixAction", "Compute MCL Substitution Matrix", "", 3060},
    {"MCLBiasAction", "Compute MCL Transition/Transversion Bias", "", 3061},
    {"PatternDisparityAction", "Compute Pattern Disparity Index", "", 3027},
    {"CompositionDistanceAction", "Compute Composition Distances", "", 3027},
    {"PairwiseDistanceAction", "Compute Pairwise Distances...", "", 3021},
    {"OverallMeanDistanceAction", "Compute Overall Mean Distance...", "", 3022},
    {"WithinMeanDistanceAction", "Compute Within Group Mean Distance", "", 3023},
    {"BetweenMeanAction", "Compute Between Group Mean Distance...", "", 3024},
    {"NetMeanAction", "Compute Net Between Group Mean Distances", "", 3025},
    {"MeanDiversityWithinAction", "Compute Mean Diversity Within Subpopulations", "", 3026},
    {"MeanDiversityEntireAction", "Compute Mean Diversity in Entire Population", "", 3026},
    {"MeanDiversityInterPopAction", "Compute Mean Interpopulation Diversity", "", 3026},
    {"CoefficientOfDifferentiationAction", "Compute Coefficient of Differentiation", "", 3026},
    {"ConstructMLTreeAction", "Construct/Test Maximum Likelihood Tree...", "", 3067},
    {"ConstructNJTreeAction", "Construct/Test Neighbor-Joining Tree...", "", 3031},
    {"ConstructMETreeAction", "Construct/Test Minimum-Evolution Tree...", "", 3032},
    {"ConstructUPGMATreeAction", "Construct/Test UPGMA Tree...", "", 3030},
    {"ConstructMPTreeAction", "Construct/Test Maximum Parsimony Tree(s)", "", 3033},
    {"AnalyzeTreeMLAction", "Analyze User Tree by Maximum Likelihood", "", 3074},
    {"AnalyzeTreeLSAction", "Analyze User Tree by Least Squares", "", 3062},
    {"AnalyzeTreeMPAction", "Analyze User Tree by Parsimony", "", 3075},
    {"AncestralSeqsMLAction", "Infer Ancestral Sequences (ML)...", "", 3068},
    {"AncestralSeqsMPAction", "Infer Ancestral Sequences (Parsimony)", "", 3069},
    {"PredictLivingSequenceAction", "&Predict Living Sequence"},
    {"CodonZTestAction", "Codon-based Z-test of Selection", "", 3042},
    {"CodonFisherTestAction", "Codon-based Fisher's Exact Test of Selection", "", 3041},
    {"TajimaNeutralityTestAction", "Tajima's Test of Neutrality", "", 3040},
    {"GammaParameterMLAction", "Estimate Gamma Parameter for Site Rates (ML)...", "", 3073},
    {"PositionByPositionRatesMLAction", "Estimate Position-by-Position Rates (ML)...", "", 3076},
    {"TajimaRateTestAction", "&Tajima's Relative Rate Test", "", 3038},
    {"MolecularClockTestAction", "Test Molecular &Clock (ML)", "", 3059},
    // wizards
    {"ComputeTimetreeMLAction", "RelTime-&ML"},
    {"ComputeTimetreeLSAction", "Reltime-&OLS"},
    {"ReltimeBlensAction", "RelTime-&Branch Lengths"},
    {"CorrTestMLAction", "CorrTest (&ML)"},
    {"CorrTestBlensAction", "CorrTest (&Branch Lengths)"},
    {"EvolutionaryProbsAction", "&EP (Evolutionary Probability)"},
    {"SLACAction", "Codon-by-Codon Selection (Datamonkey)"},
    {"IQTREEModelSelAction", "Model Selection"},
    {"IQTREETreeInfAction", "Tree Inference"},
    {"GeneDupsAction", "&Find Gene Duplications"},
    // composition and codon usage
    {"AminoAcidCompAction", "Compute Amino Acid Composition", "", 3529},
    {"NucleotideCompAction", "Compute Nucleotide Composition", "", 3526},
    {"CodonUsageAction", "Compute Codon Usage Bias", "", 3528},
    // aligner option files
    {"AlignDnaMuscleAction", "MUSCLE DNA Alignment"},
    {"AlignCodonsMuscleAction", "MUSCLE Codon Alignment"},
    {"AlignProteinMuscleAction", "MUSCLE Protein Alignment"},
    {"AlignDnaClustalAction", "Clustal DNA Alignment"},
    {"AlignCodonsClustalAction", "Clustal Codon Alignment"},
    {"AlignProteinClustalAction", "Clustal Protein Alignment"},
    // data and files
    {"OpenFileAction", "Open a File/Session...", "", 3065, "", false, false, "Ctrl+O"},
    {"DataOpenAFileAction", "&Open A File/Session ...", "Ctrl+O", 3065},
    {"OpenAlignmentAction", "&Open Saved Alignment Session...", "", 3045},
    {"OpenTreeSessionAction", "Open Tree Session", "", 3034},
    {"DisplayNewickTreeAction", "Display Newick Trees"},
    {"EditTreeAction", "Edit/Draw Tree (Manually)"},
    {"EditSequencerAction", "Edit/&View Sequencer Files (Trace)...", "", 3049},
    {"BuildAlignmentAction", "Edit/&Build Alignment", "", 3044},
    {"CloseDataAction", "Close Data", "Ctrl+W", 3004},
    {"SaveDataAction", "Save Data Session to File...", "", 3066},
    {"ExportDataAction", "Export Data...", "", 3003},
    {"ExploreDataAction", "Explore Active Data", "F4", 3010},
    {"ConcatenateFilesAction", "&Concatenate Sequence Alignments"},
    {"SelectGeneticCodeAction", "Select Genetic Code Table...", "", 3014},
    {"DataSelectGeneticCodeAction", "Select Genetic &Code Table..."},
    {"SelectGeneDomainAction", "Select Genes and Domains...", "", 3013},
    {"SelectTaxaGroupAction", "Select Taxa and Groups...", "", 3011},
    {"OpenTextEditorAction", "&Edit a Text File", "", 5000},
    {"ConvertToOrvaFormatAction", "&Convert File Format to ORVA", "", 3006},
    {"DataPrinterSetupAction", "&Printer Setup...", "", 3007},
    {"DataExitAction", "&Quit ORVA", "Ctrl+Q", 3008},
    {"ExampleFilesAction", "E&xamples"},
    // links, help and information
    {"DisplayHelpContentsAction", "&Contents", "Ctrl+H"},
    {"AboutWindowAction", "&About"},
    {"FirstTimeUserAction", "&First Time User..."},
    {"TutorialAction", "&Tutorial..."},
    {"ORVAWebsiteAction", "ORVA website"},
    {"TimeKnowledgeBaseSiteAction", kTimeKnowledgeBaseCaption},
    {"NodeTimeAction", "Node Time (pair)"},
    {"TimelineAction", "Timeline"},
    {"TimetreeAction", "Timetree"},
    {"RODERPubAction", kReferencePublicationCaption},
    {"RODERPubStoryAction", kNewsStoryCaption},
    {"ShowBrowserAction", "Show &Web Browser", "", 3048},
    {"QueryDatabankAction", "&Query Databanks", "", 3046},
    {"BLASTAction", "Do &BLAST Search", "", 3047},
    {"ThirdPartyToolsAction", "Find Web Tools..."},
    {"DiagnoseMutationAction", "Diagnose Mutation(s)", "Ctrl+M"},
    {"OnlineManualAction", "ORVA-&GUI Online Manual"},
    {"OrvaCCOnlineManualAction", "ORVA-&CC Online Manual"},
    {"ORVABrowserAction", "Show ORVA web browser", "", 3048},
    // minor
    {"DeveloperAction", "Developer", "Ctrl+Shift+D"},
    {"EstimateSelectionForEachCodonAction", "Estimate Selection for each Codon (HyPhy)", "", 3077},
    {"UpdateToolBarAction", "Update Toolbar"},
    // menu items with their own design names
    {"ShowOrvaBrowserMenuItem", "Show &Web Browser"},
    {"DatamonkeySLACMenuItem", "Codon by Codon Selection (SLAC)"},
    {"JobQueueMenuItem", "Job Results"},
    {"AlignToolMenuItem", "Align", "", 0, "", true, true},
    {"DataToolMenuItem", "Data", "", 0, "", true, true},
    {"ModelsToolMenuItem", "Models", "", 0, "", true, true},
    {"DistanceToolMenuItem", "Distance", "", 0, "", true, true},
    {"DiversityToolMenuItem", "Diversity", "", 0, "", true, true},
    {"PhylogenyToolMenuItem", "Phylogeny", "", 0, "", true, true},
    {"UserTreeToolMenuItem", "User Tree", "", 0, "", true, true},
    {"AncestorsToolMenuItem", "Ancestors", "", 0, "", true, true},
    {"SelectionToolMenuItem", "Selection", "", 0, "", true, true},
    {"RatesToolMenuItem", "Rates", "", 0, "", true, true},
    {"ClocksToolMenuItem", "Clocks", "", 0, "", true, true},
    {"DiagnoseToolMenuItem", "Diagnose", "", 0, "", true, true},
};

// The six aligner actions, MUSCLE before Clustal, with an unnamed separator between the groups.
// The alias table gives each of these six a menu item name that differs from its action name, so
// an aligner added here needs a row there as well.
const char* const kAlignProto[] = {"AlignDnaMuscleAction", "AlignCodonsMuscleAction", "AlignProteinMuscleAction", "-",
                                   "AlignDnaClustalAction", "AlignCodonsClustalAction", "AlignProteinClustalAction"};
// Neither action has a help context or a shortcut in the action table, so both keep the struct's
// defaults of 0 and the empty string.
const char* const kIQTree[] = {"IQTREEModelSelAction", "IQTREETreeInfAction"};
// These three stand apart from TimeKnowledgeBaseSiteAction, which is a row of the links menu and
// not of this one.
const char* const kKnowledgeBase[] = {"NodeTimeAction", "TimelineAction", "TimetreeAction"};
// This entry is a row of its own in the action table, separate from SLACAction, which the
// Selection popup uses. Changing the caption of one leaves the other as it was.
const char* const kDatamonkey[] = {"DatamonkeySLACMenuItem"};
// The Align submenu of the main menu spells out the same eight entries in the same order. The two
// lists share no storage, so a command added here must be added there too if the bar is to keep
// reaching it.
const char* const kAlign[] = {"BuildAlignmentAction", "EditSequencerAction", "-", "OpenAlignmentAction", "-",
                              "ShowBrowserAction", "QueryDatabankAction", "BLASTAction"};
// Repeated entry for entry in the Data submenu of the main menu, so change both together.
// OpenFileAction only displays Ctrl+O through its ShortcutText; the working shortcut belongs to
// DataOpenAFileAction in the File menu. Giving both actions the real shortcut would make the key
// ambiguous in Qt.
const char* const kData[] = {"OpenFileAction", "ConcatenateFilesAction", "-", "ExploreDataAction", "ExportDataAction",
                             "SaveDataAction", "-", "SelectGeneticCodeAction", "SelectGeneDomainAction",
                             "SelectTaxaGroupAction"};
// Five groups parted by unnamed separators. The main menu's Models submenu repeats the first four
// groups and stops after CompositionDistanceAction, so the amino acid, nucleotide and codon usage
// commands are found in this popup but not on the bar.
const char* const kModels[] = {"FindBestDNAAction", "DisparityIndexAction", "-", "SubstitutionMatrixAction",
                               "TransitionBiasAction", "-", "MCLMatrixAction", "MCLBiasAction", "-",
                               "PatternDisparityAction", "CompositionDistanceAction", "-", "AminoAcidCompAction",
                               "NucleotideCompAction", "CodonUsageAction"};
// The same six entries, separator included, make up the Distance submenu of the main menu.
const char* const kDistance[] = {"PairwiseDistanceAction", "OverallMeanDistanceAction", "-", "WithinMeanDistanceAction",
                                 "BetweenMeanAction", "NetMeanAction"};
// The four actions share help context 3026, so that number cannot tell one of them from another;
// the name can. The main menu's Diversity submenu repeats the list unchanged.
const char* const kDiversity[] = {"MeanDiversityWithinAction", "MeanDiversityEntireAction",
                                  "MeanDiversityInterPopAction", "CoefficientOfDifferentiationAction"};
// Matches the Phylogeny submenu of the main menu. OpenTreeSessionAction is also the last row of
// the User Tree popup, so one action serves several menus, and a change to its row in the action
// table concerns each of them.
const char* const kPhylogeny[] = {"ConstructMLTreeAction", "ConstructNJTreeAction", "ConstructMETreeAction", "-",
                                  "ConstructUPGMATreeAction", "ConstructMPTreeAction", "-", "OpenTreeSessionAction"};
// The two separators carry names after the dash, which lets them be told apart from each other and
// from a plain "-". The dash is markup and not part of the name: "-EditTreeMenuItemSpacer" is the
// separator EditTreeMenuItemSpacer. The main menu's User Tree submenu is not a copy of this list:
// it puts parsimony before least squares, uses a plain separator, and leaves out GeneDupsAction
// and OpenTreeSessionAction.
const char* const kUserTree[] = {"AnalyzeTreeMLAction", "AnalyzeTreeLSAction", "AnalyzeTreeMPAction", "GeneDupsAction",
                                 "-EditTreeMenuItemSpacer", "EditTreeAction", "DisplayNewickTreeAction",
                                 "-OpenTreeSessionMenuItemSpacer", "OpenTreeSessionAction"};
// The main menu's Ancestors submenu has just the first two entries. The pair after the separator
// also closes the Selection popup, so both popups refer to the same two actions.
const char* const kAncestors[] = {"AncestralSeqsMLAction", "AncestralSeqsMPAction", "-", "PredictLivingSequenceAction",
                                  "EvolutionaryProbsAction"};
// The main menu's Selection submenu leaves out SLACAction and PredictLivingSequenceAction but
// keeps EvolutionaryProbsAction, so the two lists have to be edited separately.
const char* const kSelection[] = {"SLACAction", "CodonZTestAction", "CodonFisherTestAction", "-",
                                  "TajimaNeutralityTestAction", "-", "PredictLivingSequenceAction",
                                  "EvolutionaryProbsAction"};
// Identical to the Rates submenu of the main menu.
const char* const kRates[] = {"GammaParameterMLAction", "PositionByPositionRatesMLAction"};
// The eleven entries give four top-level rows. The first ">" opens Compute Timetree, which takes
// the next three actions until "<" closes it; the two test actions follow at the top level; the
// second ">" opens Rate Correlation Test around its two actions. A dropped "<" would put the rows
// after it inside the submenu. The main menu has the same commands but different submenu names,
// such as AnalysisTimetreeItem for ComputeTimetreeMenuItem, and lists the clock test before
// Tajima's.
const char* const kClocks[] = {">&Compute Timetree|ComputeTimetreeMenuItem", "ComputeTimetreeMLAction",
                               "ComputeTimetreeLSAction", "ReltimeBlensAction", "<", "TajimaRateTestAction",
                               "MolecularClockTestAction", ">Rate Correlation Test|RateCorrelationMenuItem",
                               "CorrTestMLAction", "CorrTestBlensAction", "<"};
// On the main menu this command is a direct row of Analysis, not a submenu of its own.
const char* const kDiagnose[] = {"DiagnoseMutationAction"};
// This list is the popup named HelpMenu. The bar's submenu with the same four commands is named
// HelpMainItem, so the two stay distinct when looked up by name.
const char* const kHelp[] = {"DisplayHelpContentsAction", "AboutWindowAction", "FirstTimeUserAction", "TutorialAction"};
// ShowOrvaBrowserMenuItem has its own row in the action table, although its caption equals that of
// ShowBrowserAction in the Align popup.
const char* const kLinks[] = {"ORVAWebsiteAction", "TimeKnowledgeBaseSiteAction", "ShowOrvaBrowserMenuItem"};
// One row for each of the twelve tiles, in the order of the first twelve picture button captions.
// In the action table these rows are both checkable and checked, so the design starts with every
// tile ticked.
const char* const kToolbarChoice[] = {"AlignToolMenuItem", "DataToolMenuItem", "ModelsToolMenuItem",
                                      "DistanceToolMenuItem", "DiversityToolMenuItem", "PhylogenyToolMenuItem",
                                      "UserTreeToolMenuItem", "AncestorsToolMenuItem", "SelectionToolMenuItem",
                                      "RatesToolMenuItem", "ClocksToolMenuItem", "DiagnoseToolMenuItem"};
// Both captions come from named constants instead of literals in the action table, so their
// wording is changed where those constants are defined.
const char* const kPublications[] = {"RODERPubAction", "RODERPubStoryAction"};
// A single row, kept as an array because a menu definition takes a span of entries.
const char* const kJobQueue[] = {"JobQueueMenuItem"};
// Read as a flat walk with a stack: ">" goes one level down, "<" comes back up, and the
// indentation is only for the reader. The bar has five top-level entries, and nesting reaches
// three levels, as in Analysis, Clocks, Compute Timetree. The 17 openings are matched by 17
// closings; one "<" too few would nest Help under Analysis. The recent-files submenu opens and
// closes at once, so this table gives it no rows. The letters after "&" differ among the five top
// entries (F, A, D, Y, H), so each keeps its own access key.
const char* const kMainMenu[] = {
    ">&File|FileMenu", "DataOpenAFileAction", ">Open a &Recently Used File|DataRecentlyUsedFilesSessionsItem", "<",
    "-", "OpenTextEditorAction", "ConvertToOrvaFormatAction", "-", "DataPrinterSetupAction", "-", "DataExitAction", "<",
    // the Align and Data tiles' commands, so that the bar alone reaches them too
    ">&Align|AlignMainItem", "BuildAlignmentAction", "EditSequencerAction", "-", "OpenAlignmentAction", "-",
      "ShowBrowserAction", "QueryDatabankAction", "BLASTAction", "<",
    ">&Data|DataMainItem", "OpenFileAction", "ConcatenateFilesAction", "-", "ExploreDataAction", "ExportDataAction",
      "SaveDataAction", "-", "SelectGeneticCodeAction", "SelectGeneDomainAction", "SelectTaxaGroupAction", "<",
    ">Anal&ysis|AnalysisMenu",
      ">&Models|AnalysisModelsItem", "FindBestDNAAction", "DisparityIndexAction", "-", "SubstitutionMatrixAction",
        "TransitionBiasAction", "-", "MCLMatrixAction", "MCLBiasAction", "-", "PatternDisparityAction",
        "CompositionDistanceAction", "<",
      ">&Distance|AnalysisDistanceItem", "PairwiseDistanceAction", "OverallMeanDistanceAction", "-",
        "WithinMeanDistanceAction", "BetweenMeanAction", "NetMeanAction", "<",
      ">Di&versity|AnalysisDiversityItem", "MeanDiversityWithinAction", "MeanDiversityEntireAction",
        "MeanDiversityInterPopAction", "CoefficientOfDifferentiationAction", "<",
      ">&Phylogeny|AnalysisPhylogenyItem", "ConstructMLTreeAction", "ConstructNJTreeAction", "ConstructMETreeAction",
        "-", "ConstructUPGMATreeAction", "ConstructMPTreeAction", "-", "OpenTreeSessionAction", "<",
      ">&User Tree|AnalysisUserTreeItem", "AnalyzeTreeMLAction", "AnalyzeTreeMPAction", "AnalyzeTreeLSAction", "-",
        "EditTreeAction", "DisplayNewickTreeAction", "<",
      ">&Ancestors|AnalysisAncestorsItem", "AncestralSeqsMLAction", "AncestralSeqsMPAction", "<",
      ">&Selection|AnalysisSelectionItem", "CodonZTestAction", "CodonFisherTestAction", "-",
        "TajimaNeutralityTestAction", "-", "EvolutionaryProbsAction", "<",
      ">&Rates|AnalysisRatesItem", "GammaParameterMLAction", "PositionByPositionRatesMLAction", "<",
      ">&Clocks|AnalysisClocksItem",
        ">Compute &Timetree|AnalysisTimetreeItem", "ComputeTimetreeMLAction", "ComputeTimetreeLSAction",
          "ReltimeBlensAction", "<",
        "MolecularClockTestAction", "TajimaRateTestAction",
        ">&Rate Correlation Test|AnalysisCorrTestItem", "CorrTestMLAction", "CorrTestBlensAction", "<",
      "<",
      "DiagnoseMutationAction",
    "<",
    ">&Help|HelpMainItem", "DisplayHelpContentsAction", "AboutWindowAction", "FirstTimeUserAction", "TutorialAction",
    "<",
};
// clang-format on

const TMenuDef kMenus[] = {
    {"AlignProtoPopupMenu", kAlignProto},   {"IQTreePopupMenu", kIQTree},
    {"KnowledgeBasePopupMenu", kKnowledgeBase}, {"DatamonkeyPopupMenu", kDatamonkey},
    {"AlignPopupMenu", kAlign},             {"DataPopupMenu", kData},
    {"ModelsPopupMenu", kModels},           {"DistancePopupMenu", kDistance},
    {"DiversityPopupMenu", kDiversity},     {"PhylogenyPopupMenu", kPhylogeny},
    {"UserTreePopupMenu", kUserTree},       {"AncestorsPopupMenu", kAncestors},
    {"RatesPopupMenu", kRates},             {"SelectionPopupMenu", kSelection},
    {"ClocksPopupMenu", kClocks},           {"DiagnosePopupMenu", kDiagnose},
    {"HelpMenu", kHelp},                    {"LinksPopupMenu", kLinks},
    {"PreferencesPopupMenu", {}},           {"ToolbarPopupMenu", kToolbarChoice},
    {"PublicationsPopupMenu", kPublications}, {"JobQueuePopupMenu", kJobQueue},
    {"MainMenu1", kMainMenu},
};

// Position matters and names may repeat: HelpMenu stands at indexes 16 and 19, so two of the 25
// drop-downs are filled from one menu, and removing the apparent duplicate would shift those after
// it. FileMenu and AnalysisMenu are not in the table of menus; they are the design names of
// submenus opened inside MainMenu1, so a lookup has to cover both places. The remaining names are
// popups, each present in that table.
const char* const kDropDownSources[] = {
    "AlignProtoPopupMenu", "IQTreePopupMenu", "KnowledgeBasePopupMenu", "DatamonkeyPopupMenu", "AlignPopupMenu",
    "DataPopupMenu", "ModelsPopupMenu", "DistancePopupMenu", "DiversityPopupMenu", "PhylogenyPopupMenu",
    "UserTreePopupMenu", "AncestorsPopupMenu", "RatesPopupMenu", "SelectionPopupMenu", "ClocksPopupMenu",
    "DiagnosePopupMenu", "HelpMenu", "LinksPopupMenu", "FileMenu", "HelpMenu", "AnalysisMenu",
    "PreferencesPopupMenu", "ToolbarPopupMenu", "PublicationsPopupMenu", "JobQueuePopupMenu"};

// Menu item first, action second. The names do not follow from one another by a rule that code
// could apply: MuscleNucAlignmentMenuItem belongs to AlignDnaMuscleAction, with the word order
// changed and Nuc in place of Dna. The rows keep the order of the aligner popup without its
// separator.
const TMenuItemAlias kAliases[] = {
    {"MuscleNucAlignmentMenuItem", "AlignDnaMuscleAction"},
    {"MuscleCodonAlignmentMenuItem", "AlignCodonsMuscleAction"},
    {"MuscleProteinAlignmentMenuItem", "AlignProteinMuscleAction"},
    {"ClustalNucAlignmentMenuItem", "AlignDnaClustalAction"},
    {"ClustalCodonAlignmentMenuItem", "AlignCodonsClustalAction"},
    {"ClustalProteinAlignmentMenuItem", "AlignProteinClustalAction"},
};

// Twelve tiles come first, then fifteen other buttons. The texts are plain names without the "&"
// access-key marks used in menu captions. The tile texts equal the captions of the matching
// toolbar-choice rows, User Tree for example, but are stored separately, so rewording a tile takes
// an edit in both tables.
const TPictureButtonCaption kPictureButtonCaptions[] = {
    {"AlignMenuImg", "Align"},         {"DataMenuImg", "Data"},           {"ModelsMenuImg", "Models"},
    {"DistanceMenuImg", "Distance"},   {"DiversityMenuImg", "Diversity"}, {"PhylogenyMenuImg", "Phylogeny"},
    {"UserTreeMenuImg", "User Tree"},  {"AncestorsMenuImg", "Ancestors"}, {"SelectionMenuImg", "Selection"},
    {"RatesMenuImg", "Rates"},         {"ClocksMenuImg", "Clocks"},       {"DiagnoseMenuImg", "Diagnose"},
    {"HelpBtn", "Help"},               {"ExamplesBtn", "Examples"},       {"CitationBtn", "Citation"},
    {"BugReportBtn", "Bug Report"},    {"UpdatesBtn", "Updates"},         {"LinksBtn", "Links"},
    {"ToolbarBtn", "Toolbar"},         {"PreferencesBtn", "Preferences"}, {"AnalyzeBtn", "Analyze"},
    {"PrototypeBtn", "Prototype"},     {"ProtoHelpImage", "Prototype Help"},
    {"KnowledgeBaseBtn", "Time Knowledge"}, {"DatamonkeyBtn", "Codon Selection"}, {"IQTreeBtn", "Tree Tools"},
    {"AddToolsBtn", "Add Web Tools"},
};

}  // namespace

// Like the accessors below, this returns a view of a static array and copies nothing. The span
// takes its length from the array, so a new row needs no count updated, and it stays valid while
// the program runs.
std::span<const TPictureButtonCaption> OrvaPictureButtonCaptions() { return kPictureButtonCaptions; }
// Use the name as the key, since help contexts repeat: 3027 belongs to three rows. Rows are filled
// by position and omitted trailing fields take the struct's defaults, so {"IQTREETreeInfAction",
// "Tree Inference"} has no shortcut and help context 0. OpenFileAction spells out all eight fields
// because its Ctrl+O must land in the last one, ShortcutText, and not in Shortcut.
std::span<const TActionDef> OrvaActionDefs() { return kActions; }
// There are 23 menus, 22 popups and the main menu. PreferencesPopupMenu has an empty entry list,
// so a reader must accept a span of length zero and not look at its first entry unchecked.
std::span<const TMenuDef> OrvaMenuDefs() { return kMenus; }
// Covers only the six aligner items; for another action an empty search result here is normal.
std::span<const TMenuItemAlias> OrvaMenuItemAliases() { return kAliases; }
// Keep the order and the repeated name when reading this; collecting it into a set would lose one
// drop-down.
std::span<const char* const> OrvaDropDownSources() { return kDropDownSources; }

}  // namespace orva
