/*
 * Holds the main window's command tables as fixed rows, together with the small rules that read
 * them or check data for them. Each table is a function-local static, built on the first call and
 * handed out by const reference, so a row pointer from a lookup stays valid afterwards. Lookups go
 * by action name and give null for an unknown one. The refusal functions share one convention: the
 * first failing check supplies the message, and an empty text means the data pass.
 */
#include "ui/main/MMainActionTables.h"

#include "dispatch/MVS_SeqDataExplorer.h"
#include "ui/main/MAnalysisActions.h"

namespace orva {

// ---- compositions ----

const std::vector<TCompositionRow>& CompositionRows() {
  // The values are matched to the fields of TCompositionRow by position, so a reordered or
  // inserted field must be followed in each row.
  static const std::vector<TCompositionRow> rows = {
      {"NucleotideCompAction", "Compute Nucleotide Composition", ctNucleotide, "_nucleotide-composition",
       skNucleotide, "Nucleotide Composition", "Unable to calculate Nucleotide Composition Error: "},
      {"AminoAcidCompAction", "Compute Amino Acid Composition", ctAminoAcid, "_amino-acid-composition", skAminoAcid,
       "Amino Acid Composition", "Unable to calculate Amino Acid Composition Error: "},
      {"CodonUsageAction", "Compute Codon Usage Bias", ctCodon, "_codon-usage", skCodonUsage, "Codon Usage",
       "Unable to calculate Codon Usage Bias Error: "},
  };
  return rows;
}

const TCompositionRow* FindCompositionRow(const std::string& action) {
  // The row's name is a C string, but comparing it with a std::string compares the text and not
  // the pointers.
  for (const TCompositionRow& row : CompositionRows())
    if (action == row.Action) return &row;
  return nullptr;
}

// The translated state works in opposite directions: coding data shown as amino acids pass the
// amino acid test and fail the codon test, and untranslated coding data do the reverse.
std::string CompositionRefusal(TCompositionTest test, const TCompositionDataState& s) {
  switch (test) {
    case ctNucleotide:
      if (!s.HasNucleotideData) return "You need to have nucleotide sequences for this function";
      if (s.Translated) return "The data is currently translated. Please Go to Data Explorer and Untranslate it first.";
      return "";
    case ctAminoAcid:
      // Asked first, so that distance data get the general message and not the one about
      // translating.
      if (!s.HasSequenceData) return "You need to use sequence data for Amino Acid Composition.";
      // Real amino acid data pass whatever the translated flag says; the flag matters only for
      // coding DNA below.
      if (s.HasAminoAcidData) return "";
      if (s.HasCodingNucData && s.Translated) return "";
      if (s.HasCodingNucData)
        return "You need to translate your sequences first. Do this by opening the data explorer and clicking the "
               "translate button.";
      return "You need amino acid or TRANSLATED coding DNA sequences to compute amino acid composition.";
    case ctCodon:
      if (!s.HasCodingNucData) return "You need to have protein coding DNA sequences for this function.";
      if (s.Translated)
        return "The data explorer currently contains translated amino acid sequences.  Please Untranslate.";
      return "";
  }
  return "";
}

int StatOutputOfExportType(int exportType) {
  // Two neighbouring export types share each output format: 8 and 9 both give soXlsx. Numbers
  // outside the pairs, such as 10, give -1.
  switch (exportType) {
    case 2:
    case 3:
      return soText;
    case 4:
    case 5:
      return soCsv;
    case 6:
    case 7:
      return soXls;
    case 8:
    case 9:
      return soXlsx;
    case 11:
    case 12:
      return soOds;
    default:
      return -1;
  }
}

bool IsShownSpreadsheetType(int exportType) {
  // Takes the first type of each spreadsheet pair. Type 8 is shown after writing, while type 9 has
  // the same format and is not.
  return exportType == 4 || exportType == 6 || exportType == 8 || exportType == 11;
}

// ---- aligner option files ----

const std::vector<TAlignerOptionsRow>& AlignerOptionsRows() {
  // The two codon rows carry true, because coding has to be passed on explicitly there; the DNA
  // and protein rows rely on the window's data type.
  static const std::vector<TAlignerOptionsRow> rows = {
      {"AlignDnaMuscleAction", "MUSCLE DNA Alignment", atMuscle, false},
      {"AlignCodonsMuscleAction", "MUSCLE Codon Alignment", atMuscle, true},
      {"AlignProteinMuscleAction", "MUSCLE Protein Alignment", atMuscle, false},
      {"AlignDnaClustalAction", "Clustal DNA Alignment", atClustal, false},
      {"AlignCodonsClustalAction", "Clustal Codon Alignment", atClustal, true},
      {"AlignProteinClustalAction", "Clustal Protein Alignment", atClustal, false},
  };
  return rows;
}

// ---- the timetree wizard ----

std::string TimeTreeMLBusyMessage() {
  return std::string("A multhithreaded Maxmimum Likelihood analysis is currently running in ORVA.") + "\r\n" +
         "In order to avoid thread collisions, only one multithreaded calculation may be run at a time.To run " +
         "\r\n" + "multiple ML analyses simultaneously, run each analysis using a single thread.";
}

const std::vector<TTimeTreeWizardRow>& TimeTreeWizardRows() {
  // Error prefix shared by the rows that have no wording of their own.
  static const char* const kPlain = "Oh no! An error has occurred: ";
  // Guards run in the order written, so a row's order decides which question or message comes
  // first: the ML row tests prototype mode before confirming the data, the OLS row after. The
  // branch-length rows have neither a data guard nor a data step and hide the close-data button.
  static const std::vector<TTimeTreeWizardRow> rows = {
      {"ComputeTimetreeMLAction", "RelTime-&ML", {tgPrototype, tgMLBusyMessage, tgConfirmData},
       TimeTreeMLBusyMessage(), "", cbShown, ppRelTimeML, {}, false, false, tdInitStep0, kAnalysisErrorPrefix},
      {"ComputeTimetreeLSAction", "Reltime-&OLS", {tgConfirmData, tgPrototype}, "", "", cbShown, ppRelTimeML,
       {{wsAnalysisType, dtdoRelTimeLS}}, true, false, tdInitStep0,
       "Oh no! An error occurred when setting up the Reltime analysis: "},
      {"ReltimeBlensAction", "RelTime-&Branch Lengths", {tgPrototype}, "", "", cbHidden, ppRelTimeBLens,
       {{wsBLensOnly, 1}, {wsAnalysisType, dtdoRelTimeBLens}}, false, false, tdNone, kPlain},
      {"CorrTestMLAction", "CorrTest (&ML)", {tgPrototype, tgMLBusyMessage, tgConfirmData}, kCorrTestBusyMessage, "",
       cbShown, ppCorrTestML, {{wsAnalysisType, dtdoCorrTestML}, {wsWizardMode, 1}}, false, false, tdInitStep0,
       kPlain},
      {"CorrTestBlensAction", "CorrTest (&Branch Lengths)", {tgPrototype}, "", "", cbHidden, ppCorrTestBlens,
       {{wsBLensOnly, 1}, {wsWizardMode, 1}, {wsAnalysisType, dtdoCorrTestBlens}}, false, false, tdNone, kPlain},
      {"EvolutionaryProbsAction", "&EP (Evolutionary Probability)",
       {tgPrototype, tgMLBusyMessage, tgEnsureData, tgSeqOnly}, kCorrTestBusyMessage,
       "The EP calculation uses Maximum Likelihood analysis which requires sequence data.", cbShown, ppEpML,
       {{wsAnalysisType, dtdoEpML}, {wsWizardMode, 2}}, false, false, tdInitStep0, "Oh no! EP calculation failed: "},
      {"SLACAction", "Codon-by-Codon Selection (Datamonkey)", {tgConfirmData, tgCodingOnly}, "",
       "Codon selection analysis requires protein-coding sequence data. Please close the current data set to run "
       "this analysis.",
       cbWithSequenceData, ppEstimateSelectionCodons, {{wsAnalysisType, dtdoMLCodonOmega}, {wsWizardMode, 3}}, false,
       true, tdInitSettingsStep, kPlain},
  };
  return rows;
}

const TTimeTreeWizardRow* FindTimeTreeWizardRow(const std::string& action) {
  // A linear search over a handful of rows; null tells the caller that the action does not open
  // this wizard.
  for (const TTimeTreeWizardRow& row : TimeTreeWizardRows())
    if (action == row.Action) return &row;
  return nullptr;
}

// ---- the IQ-TREE wizard ----

std::string IQTreeDataRefusal(int taxa, int sites, bool nucleotideOrAmino) {
  // The order decides the message: 2 sequences with 0 sites are refused for the number of
  // sequences. Exactly 3 sequences with 1 site pass both counts.
  if (taxa < 3) return "Sequence data must have at least three sequences to run IQTREE analysis.";
  if (sites < 1) return "Sequence data must have at least one site to run IQTREE analysis.";
  if (!nucleotideOrAmino) return "Sequence data must have either nucleotide or protein data to run IQTREE analysis.";
  return "";
}

}  // namespace orva
