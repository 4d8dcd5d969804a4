/*
 * Decides which of the main window's actions are enabled for the current data. A static table
 * pairs a condition on the input with the names of the actions it governs, and ComputeActionStates
 * walks that table and returns one name and flag per entry. The result depends on nothing but the
 * input, and no widget is touched here; applying the flags is left to the caller.
 */
#include "ui/main/MActionStates.h"

#include <initializer_list>

namespace orva {
namespace {

struct TRule {
  // A plain function pointer, so a condition may be a named function or a lambda without captures.
  bool (*When)(const TActionStateInput&);
  // An initializer_list does not own its elements. That works here because the rules sit in a
  // table with static lifetime, which keeps the lists alive too; a TRule copied from a temporary
  // would be left dangling.
  std::initializer_list<const char*> Names;
};

bool NotDistTree(const TActionStateInput& s) { return s.DataType != snDistance && s.DataType != snTree; }
bool NotProtDistTree(const TActionStateInput& s) { return NotDistTree(s) && s.DataType != snProtein; }

// Each action name stands in one rule only, so the output has no conflicting entries; an action
// moved to another rule must be removed from its old one. For protein data with Prototype, Coding
// and Developer all false, the protein aligners and the NotDistTree group are enabled, the codon
// aligners are not, and ReltimeBlensAction is enabled because Prototype is false.
const TRule kRules[] = {
    {[](const TActionStateInput& s) { return !s.Prototype; },
     {"CloseDataAction", "DataOpenAFileAction", "AminoAcidCompAction", "NucleotideCompAction", "CodonUsageAction",
      "OpenTreeSessionAction", "EditTreeAction", "DisplayNewickTreeAction", "GeneDupsAction",
      "EstimateSelectionForEachCodonAction", "DiagnoseMutationAction"}},
    {[](const TActionStateInput& s) { return s.DataType == snNucleotide; },
     {"AlignDnaMuscleAction", "AlignDnaClustalAction", "MuscleNucAlignmentMenuItem", "ClustalNucAlignmentMenuItem"}},
    {[](const TActionStateInput& s) { return s.DataType == snProtein; },
     {"AlignProteinMuscleAction", "AlignProteinClustalAction", "MuscleProteinAlignmentMenuItem",
      "ClustalProteinAlignmentMenuItem"}},
    {[](const TActionStateInput& s) { return s.Coding && NotProtDistTree(s); },
     {"AlignCodonsMuscleAction", "AlignCodonsClustalAction", "MuscleCodonAlignmentMenuItem",
      "ClustalCodonAlignmentMenuItem"}},
    {NotProtDistTree, {"TransitionBiasAction", "MCLMatrixAction", "MCLBiasAction"}},
    {[](const TActionStateInput& s) { return (!s.Prototype || s.Coding) && NotProtDistTree(s); },
     {"CodonZTestAction", "CodonFisherTestAction"}},
    {NotDistTree,
     {"FindBestDNAAction", "SubstitutionMatrixAction", "DisparityIndexAction", "CompositionDistanceAction",
      "PatternDisparityAction", "PairwiseDistanceAction", "OverallMeanDistanceAction", "WithinMeanDistanceAction",
      "BetweenMeanAction", "NetMeanAction", "MeanDiversityWithinAction", "MeanDiversityEntireAction",
      "MeanDiversityInterPopAction", "CoefficientOfDifferentiationAction", "ConstructMLTreeAction",
      "ConstructMPTreeAction", "AnalyzeTreeMLAction", "AnalyzeTreeMPAction", "AncestralSeqsMLAction",
      "GammaParameterMLAction", "PositionByPositionRatesMLAction", "MolecularClockTestAction",
      "ComputeTimetreeMLAction", "TajimaRateTestAction", "CorrTestMLAction"}},
    {[](const TActionStateInput& s) { return NotDistTree(s) && !s.Prototype; }, {"AncestralSeqsMPAction"}},
    {[](const TActionStateInput& s) { return s.DataType != snTree; },
     {"ConstructNJTreeAction", "ConstructMETreeAction", "ConstructUPGMATreeAction", "AnalyzeTreeLSAction",
      "ComputeTimetreeLSAction"}},
    {[](const TActionStateInput& s) { return s.DataType != snTree && !(s.Prototype && s.DataType == snDistance); },
     {"TajimaNeutralityTestAction"}},
    {[](const TActionStateInput& s) { return s.DataType == snTree; }, {"CorrTestBlensAction"}},
    {[](const TActionStateInput& s) { return s.DataType == snTree || !s.Prototype; }, {"ReltimeBlensAction"}},
    {[](const TActionStateInput& s) { return s.Developer; },
     {"ThirdPartyToolsAction", "IQTREETreeInfAction", "IQTREEModelSelAction"}},
    {[](const TActionStateInput& s) { return s.Developer && NotDistTree(s); }, {"PredictLivingSequenceAction"}},
};

}  // namespace

// Disabled actions are returned as well, so a caller can switch actions off as well as on. Entries
// follow the order of the table.
std::vector<TActionState> ComputeActionStates(const TActionStateInput& in) {
  std::vector<TActionState> out;
  for (const TRule& rule : kRules) {
    // Evaluated once per rule, so all names of a rule share the same state.
    const bool enabled = rule.When(in);
    for (const char* name : rule.Names) out.push_back({name, enabled});
  }
  return out;
}

}  // namespace orva
