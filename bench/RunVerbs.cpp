#include "bench/RunVerbs.h"

#include <algorithm>
#include <iostream>

namespace orva::run {

TVerb SpecialVerb();
TVerb DistResultVerb();  // RunDistResult.cpp
TVerb ReadVerb();  // RunRead.cpp
TVerb NexusTreesVerb();  // RunNexus.cpp
TVerb SpreadsheetVerb();
TVerb GammaVerb();
TVerb ConvertVerb();  // RunConvert.cpp
TVerb NewickVerb();  // RunNewick.cpp
TVerb PatristicVerb();
TVerb ConsensusVerb();  // RunConsensus.cpp
TVerb SplitsVerb();
TVerb PartitionsVerb();
TVerb RemoveTaxaVerb();  // RunTreeAdapters.cpp
TVerb RootOnOutgroupVerb();
TVerb TreeBoxVerb();  // RunTreeBox.cpp
TVerb TreeLayoutVerb();  // RunTreeLayout.cpp
TVerb AlignEditVerb();  // RunAlignEdit.cpp
TVerb TraceVerb();  // RunTrace.cpp
TVerb AlnExportVerb();  // RunAlnFiles.cpp
TVerb AlnSessionVerb();  // RunAlnFiles.cpp
TVerb MuscleVerb();      // RunMuscle.cpp
TVerb TreeSaveVerb();  // RunTreeSession.cpp
TVerb TreeLoadVerb();
TVerb TreeSessionFileVerb();
TVerb TreeTableVerb();
TVerb TreeExportVerb();
TVerb TreeEditVerb();  // RunTreeEdit.cpp
TVerb TreeImageVerb();  // RunTreeImage.cpp
std::vector<TVerb> BrowserVerbs();  // RunBrowser.cpp
// data preparation, distance data
std::vector<TVerb> PrepareVerbs();  // RunPrepare.cpp
// distances
TVerb DistanceVerb();  // RunDistance.cpp
TVerb SelectionVerb();
// distance trees
TVerb TreeVerb();  // RunTree.cpp
// the in-process ClustalW aligner
TVerb ClustalWVerb();  // RunClustalW.cpp
// parsimony
TVerb ParsimonyVerb();  // RunParsimony.cpp
TVerb ParsimStatsVerb();  // RunParsimony.cpp
TVerb AncStatesVerb();    // RunParsimony.cpp
TVerb CaptionVerb();      // RunCaption.cpp
// likelihood starting trees from distances
TVerb DistTreeVerb();  // RunDistTree.cpp
// gene duplications and speciations
TVerb GeneDupsVerb();  // RunGeneDups.cpp
TVerb GdWizardVerb();  // RunGdWizard.cpp
TVerb SpCleanVerb();   // RunGdWizard.cpp
// data sessions, motif search, statistics, export
TVerb ConcatVerb();  // RunConcat.cpp
TVerb FastaLoadVerb();
std::vector<TVerb> DataSessionVerbs();  // RunDataSession.cpp
TVerb SeqStatsVerb();  // RunSeqStats.cpp
TVerb ExportVerb();    // RunExport.cpp
std::vector<TVerb> ExplorerVerbs();  // RunExplorer.cpp
std::vector<TVerb> DistViewerVerbs();  // RunDistViewer.cpp
// typed settings: remembered settings and option-set files
TVerb SettingsVerb();  // RunSettings.cpp
TVerb OptionRowsVerb();  // RunOptionRows.cpp
TVerb QaoVerb();         // RunOptionRows.cpp
TVerb ToolArgsVerb();  // RunToolArgs.cpp
// sequences of web pages and files into the alignment explorer
TVerb WebImportVerb();  // RunWebImport.cpp
// likelihood engine
std::vector<TVerb> LikelihoodVerbs();  // RunLikelihood.cpp
std::vector<TVerb> MLStartVerbs();  // RunMLStart.cpp
std::vector<TVerb> AncestralVerbs();   // RunAncestral.cpp
std::vector<TVerb> AncExportVerbs();  // RunAncExport.cpp
std::vector<TVerb> MLAnalyzeVerbs();  // RunMLAnalyze.cpp
std::vector<TVerb> EpVerbs();  // RunEp.cpp
std::vector<TVerb> MLSessionVerbs();  // RunMLSession.cpp
std::vector<TVerb> ModelTestVerbs();  // RunModelTest.cpp
std::vector<TVerb> SeqPairVerbs();  // RunSeqPairs.cpp
std::vector<TVerb> ClockTestVerbs();  // RunClockTest.cpp
std::vector<TVerb> MLBootVerbs();  // RunMLTree.cpp
std::vector<TVerb> MLTreeVerbs();  // RunMLTree.cpp
// relative times
TVerb ReltimeVerb();  // RunReltime.cpp
TVerb CoverageVerb();  // RunCoverage.cpp
TVerb UserTreeVerb();  // RunUserTree.cpp
std::vector<TVerb> WizardVerbs();  // RunWizard.cpp
TVerb CorrTestVerb();  // RunCorrTest.cpp
TVerb TimetreeVerb();  // RunTimetree.cpp

std::string StoredTaxonName(const std::vector<std::string>& names, const std::string& given) {
  if (std::find(names.begin(), names.end(), given) != names.end()) return given;
  auto blanks = [](std::string s) {
    std::replace(s.begin(), s.end(), '_', ' ');
    return s;
  };
  const std::string want = blanks(given);
  for (const std::string& name : names)
    if (blanks(name) == want) return name;
  return given;
}

void WarnSequencesWithoutData(const std::vector<std::string>& names, const std::vector<char>& noData) {
  std::vector<std::string> empty;
  for (std::size_t i = 0; i < names.size() && i < noData.size(); ++i)
    if (noData[i]) empty.push_back(names[i]);
  if (empty.empty()) return;
  std::string list;
  const std::size_t shown = std::min<std::size_t>(empty.size(), 10);
  for (std::size_t i = 0; i < shown; ++i) list += (i ? ", " : "") + empty[i];
  if (shown < empty.size()) list += " and " + std::to_string(empty.size() - shown) + " more";
  std::cerr << "Warning: " << empty.size() << " of the " << names.size()
            << " sequences hold no data (only gaps and missing data): " << list
            << ". They carry nothing for the tree, yet the search has to place them; leave them out.\n";
}

bool HoldsData(const std::string& seq) { return seq.find_first_not_of("-?NnXx") != std::string::npos; }

void WarnSequencesWithoutData(const std::vector<std::string>& names, const std::vector<std::string>& seqs) {
  std::vector<char> noData;
  for (const std::string& s : seqs) noData.push_back(!HoldsData(s));
  WarnSequencesWithoutData(names, noData);
}

std::vector<TVerb> AllVerbs() {
  std::vector<TVerb> verbs;
  verbs.push_back(SpecialVerb());
  verbs.push_back(ReadVerb());
  verbs.push_back(NexusTreesVerb());
  for (TVerb& v : CodonVerbs()) verbs.push_back(std::move(v));
  verbs.push_back(SpreadsheetVerb());
  verbs.push_back(GammaVerb());
  verbs.push_back(ConvertVerb());
  verbs.push_back(NewickVerb());
  verbs.push_back(PatristicVerb());
  verbs.push_back(ConsensusVerb());
  verbs.push_back(SplitsVerb());
  verbs.push_back(PartitionsVerb());
  for (TVerb& v : SeqDataVerbs()) verbs.push_back(std::move(v));
  verbs.push_back(SeqUtilVerb());
  verbs.push_back(RemoveTaxaVerb());
  verbs.push_back(RootOnOutgroupVerb());
#ifdef ORVA_RUN_TREEBOX
  verbs.push_back(TreeBoxVerb());
  verbs.push_back(TreeLayoutVerb());
  verbs.push_back(TreeSaveVerb());
  verbs.push_back(TreeLoadVerb());
  verbs.push_back(TreeSessionFileVerb());
  verbs.push_back(TreeTableVerb());
  verbs.push_back(TreeExportVerb());
  verbs.push_back(TreeEditVerb());
  verbs.push_back(TreeImageVerb());
#endif
#ifdef ORVA_RUN_ALIGNEDIT
  verbs.push_back(AlignEditVerb());
#endif
#ifdef ORVA_RUN_TRACE
  verbs.push_back(TraceVerb());
#endif
#ifdef ORVA_RUN_ALNFILES
  verbs.push_back(AlnExportVerb());
  verbs.push_back(AlnSessionVerb());
#endif
#ifdef ORVA_RUN_MUSCLE
  verbs.push_back(MuscleVerb());
#endif
  // help by context, page replies
  for (TVerb& v : BrowserVerbs()) verbs.push_back(std::move(v));
  // data preparation, distance data
  for (TVerb& v : PrepareVerbs()) verbs.push_back(std::move(v));
  // distances
  verbs.push_back(DistanceVerb());
  verbs.push_back(SelectionVerb());
#ifndef ORVA_RUN_QT_PATH
  verbs.push_back(DistResultVerb());  // in orva_run_qt: its exports carry the windows' text of the caption
#endif
  // distance trees
  verbs.push_back(TreeVerb());
#ifdef ORVA_RUN_CLUSTALW
  // the in-process ClustalW aligner
  verbs.push_back(ClustalWVerb());
#endif
  // parsimony
  verbs.push_back(ParsimonyVerb());
  verbs.push_back(ParsimStatsVerb());
  verbs.push_back(AncStatesVerb());
#ifndef ORVA_RUN_QT_PATH
  verbs.push_back(CaptionVerb());  // with the windows, in orva_run_qt (its --text needs Qt)
#endif
  verbs.push_back(DistTreeVerb());
  verbs.push_back(GeneDupsVerb());
  verbs.push_back(GdWizardVerb());
  verbs.push_back(SpCleanVerb());
  // data sessions, motif search, statistics, export
  verbs.push_back(ConcatVerb());
  verbs.push_back(FastaLoadVerb());
  for (TVerb& v : DataSessionVerbs()) verbs.push_back(std::move(v));
  verbs.push_back(SeqStatsVerb());
  verbs.push_back(ExportVerb());
  for (TVerb& v : ExplorerVerbs()) verbs.push_back(std::move(v));
  for (TVerb& v : DistViewerVerbs()) verbs.push_back(std::move(v));
  // typed settings
  verbs.push_back(SettingsVerb());
  verbs.push_back(OptionRowsVerb());
  verbs.push_back(QaoVerb());
  verbs.push_back(ToolArgsVerb());
  verbs.push_back(WebImportVerb());
  // likelihood engine
  for (TVerb& v : LikelihoodVerbs()) verbs.push_back(std::move(v));
  for (TVerb& v : MLStartVerbs()) verbs.push_back(std::move(v));
  for (TVerb& v : AncestralVerbs()) verbs.push_back(std::move(v));
  for (TVerb& v : AncExportVerbs()) verbs.push_back(std::move(v));
  for (TVerb& v : MLAnalyzeVerbs()) verbs.push_back(std::move(v));
  for (TVerb& v : MLSessionVerbs()) verbs.push_back(std::move(v));
  for (TVerb& v : ModelTestVerbs()) verbs.push_back(std::move(v));
  for (TVerb& v : EpVerbs()) verbs.push_back(std::move(v));
  for (TVerb& v : SeqPairVerbs()) verbs.push_back(std::move(v));
  for (TVerb& v : ClockTestVerbs()) verbs.push_back(std::move(v));
  for (TVerb& v : MLBootVerbs()) verbs.push_back(std::move(v));
  for (TVerb& v : MLTreeVerbs()) verbs.push_back(std::move(v));
  // relative times
  verbs.push_back(ReltimeVerb());
  verbs.push_back(CoverageVerb());
  verbs.push_back(UserTreeVerb());
  for (TVerb& v : WizardVerbs()) verbs.push_back(std::move(v));
  verbs.push_back(CorrTestVerb());
  verbs.push_back(TimetreeVerb());
  // the mutation diagnosis's requests, replies and coordinate caching
  for (TVerb& v : MutationVerbs()) verbs.push_back(std::move(v));
  // the statistical tests
  for (TVerb& v : TestVerbs()) verbs.push_back(std::move(v));
  for (TVerb& v : ResultPageVerbs()) verbs.push_back(std::move(v));
  return verbs;
}

}  // namespace orva::run
