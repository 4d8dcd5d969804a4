#pragma once
// The options and state of one analysis run: created by a command processor, filled before the
// analysis thread starts, read by the thread, its completion handler and the result windows.
// Owns its packs, lists, trees, matrices and computers; refers to the request it serves.
// Objects of subsystems not visible from this layer are held through TForeignOwner (their
// subsystem supplies the free and copy routines when it hands them over).

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/options/MDistPack.h"
#include "analysis/options/MForeignOwner.h"
#include "analysis/options/MProcessPack.h"
#include "analysis/options/MTreePack.h"
#include "core/MMatrixHelpers.h"
#include "core/MStringUtils.h"
#include "core/OrvaConsts.h"
#include "data/MDataPrepRequest.h"
#include "tree/MGroupInfo.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"

namespace orva {

class TBinaryReader;
class TBinaryWriter;
class TRuntimeProgress;
// Owned through TForeignOwner; their subsystems define them.
class TOtuInfo;
class TGroupInfo;
class TPartitionList;
class TCalibrations;
class TAnalysisSummary;
class TMLTreeAnalyzer;
class TReltimeComputer;
class TSeqDistBase;
class TSequenceList;
class TAuxObject;

// What the run state needs of a taxon record of the sequence data model.
class TAnalysisInfo;

struct TOtuInfoAccess {
  TForeignOps<TOtuInfo> Ops;
  std::string (*Name)(const TOtuInfo&) = nullptr;
  std::string (*SpeciesName)(const TOtuInfo&) = nullptr;
  bool (*IsOutgroup)(const TOtuInfo&) = nullptr;
};

// What the run state needs of the analysis summary of the result windows: its option lines and
// its start time.
struct TAnalysisSummaryAccess {
  void (*AddLine)(TAnalysisSummary&, const std::string&) = nullptr;
  void (*SetStartTime)(TAnalysisSummary&, std::time_t) = nullptr;
  // What the timetree threads report: a "Name = value" test statistic, the data type (a
  // TSnTokenCode) and the number of taxa.
  void (*AddTestStatistic)(TAnalysisSummary&, const std::string& Name, const std::string& Value) = nullptr;
  void (*SetDataType)(TAnalysisSummary&, int TokenCode) = nullptr;
  void (*SetNumTaxa)(TAnalysisSummary&, int Count) = nullptr;
};

// Gives a new run state its analysis summary (the result viewers install it at start; without
// one a run has no summary).
using TAnalysisSummaryFactory = void (*)(TAnalysisInfo&);
TAnalysisSummaryFactory SetAnalysisSummaryFactory(TAnalysisSummaryFactory Factory);

// The record access for the taxa of the active data (data/MOtuInfo).
TOtuInfoAccess ActiveOtuInfoAccess();

// The rooted timetree of 46 vertebrates (branch lengths in time units) that the personal-genome
// ancestral-state analyses use in place of a user tree.
extern const char* const k46SpeciesTree;

// SubsetOptions bits.
enum : std::int32_t {
  dsoUseNuc = 1, dsoUseAmino = 2, dsoUseCodon = 4, dsoCompleteDeletion = 8, dsoPairwiseDeletion = 16,
  dsoPartialDeletion = 32, dsoUseLabelled = 64, dsoUseUnlabelled = 128, dsoUseNonCod = 256, dsoUseCodonPos1 = 512,
  dsoUseCodonPos2 = 1024, dsoUseCodonPos3 = 2048, dsoParsimony = 4096, dsoTvParsimony = 8192,
  dsoDistanceAnalysis = 16384, dsoLikelihoodAnalysis = 32768, dsoRecodeBases = 262144
};

class TGeneDupsInfo {
 public:
  static constexpr int kRecordSize = 23;
  // Copies every field except GeneDupsRootIndex.
  void Assign(const TGeneDupsInfo& Source);
  void WriteToFile(TBinaryWriter& W) const;
  // Shows "Oh no! An error has occurred: " + the reason and answers false on a bad record,
  // leaving the object unchanged.
  bool ReadFromFile(TBinaryReader& R);

  bool GeneTreeRooted = false;
  bool SpeciesTreeRooted = false;
  bool UsedSpeciesTree = false;
  std::int32_t NumConfigs = 0;
  std::int32_t NumGeneDups = 0;
  std::int32_t NumSpeciations = 0;
  std::int32_t NumSpecies = 0;
  std::int32_t GeneDupsRootIndex = -1;
};

// A user tree file its caller read already: the text as TTreeList::ReadNewickFileText gives it
// and, when the caller imported that text without taxon names, the list it got (else null).
struct TUserTreeRead {
  const std::string* Text = nullptr;
  const TTreeList* Plain = nullptr;
};

class TAnalysisInfo {
 public:
  TAnalysisInfo();
  virtual ~TAnalysisInfo();
  TAnalysisInfo(const TAnalysisInfo&) = delete;
  TAnalysisInfo& operator=(const TAnalysisInfo&) = delete;

  // Deep copy for a follow-up analysis: the copy owns everything it holds (taxon records
  // included), has no distance computer and a progress object of its own.
  virtual void Assign(const TAnalysisInfo& Source);

  // Refers to the request (not owned) and takes over its placement mode.
  void SetMyProcessPack(TProcessPack* Request);
  // Stores the list; when the used taxa and the list both have taxa, each used taxon's species
  // name is passed to the list.
  void SetMyOriTreeList(std::unique_ptr<TTreeList> List);
  void ApplySpeciesNames();
  // The used taxa; Owns says whether the records belong to this object.
  void SetMyUsedOtuInfos(std::vector<TOtuInfo*> Infos, const TOtuInfoAccess& Access, bool Owns);
  void LoadOtuNamesFromTreeList();
  bool AllUsedOtusHaveSpecies() const;
  void SetComputeMinMax(bool Value) { ComputeMinMax = Value; }
  void MarkGeneDupsTree(bool Value);

  // Published properties.
  std::string UserTreeFileNameOnly() const;
  int NumCalibrations() const;
  bool HasCalibrations() const { return NumCalibrations() > 0; }
  bool OutgroupDefined() const;
  bool IngroupDefined() const;
  bool IsGeneDupsTree() const { return GeneDupsInfo != nullptr; }
  void SetIsGeneDupsTree(bool Value) { MarkGeneDupsTree(Value); }
  int NumSpeciations() const { return GeneDupsInfo ? GeneDupsInfo->NumSpeciations : 0; }
  int NumGeneDups() const { return GeneDupsInfo ? GeneDupsInfo->NumGeneDups : 0; }
  int GeneDupsRootIndex() const { return GeneDupsInfo ? GeneDupsInfo->GeneDupsRootIndex : -1; }
  bool UsedSpeciesTree() const { return GeneDupsInfo && GeneDupsInfo->UsedSpeciesTree; }
  bool GeneTreeRooted() const { return GeneDupsInfo && GeneDupsInfo->GeneTreeRooted; }
  bool SpeciesTreeRooted() const { return GeneDupsInfo && GeneDupsInfo->SpeciesTreeRooted; }
  int NumSpecies() const { return GeneDupsInfo ? GeneDupsInfo->NumSpecies : 0; }
  int NumConfigs() const { return GeneDupsInfo ? GeneDupsInfo->NumConfigs : 0; }
  void SetNumSpeciations(int V) { GeneDups().NumSpeciations = V; }
  void SetNumGeneDups(int V) { GeneDups().NumGeneDups = V; }
  void SetGeneDupsRootIndex(int V) { GeneDups().GeneDupsRootIndex = V; }
  void SetUsedSpeciesTree(bool V) { GeneDups().UsedSpeciesTree = V; }
  void SetGeneTreeRooted(bool V) { GeneDups().GeneTreeRooted = V; }
  void SetSpeciesTreeRooted(bool V) { GeneDups().SpeciesTreeRooted = V; }
  void SetNumSpecies(int V) { GeneDups().NumSpecies = V; }
  void SetNumConfigs(int V) { GeneDups().NumConfigs = V; }
  bool GeneDupsFound() const { return GeneDupsInfo && GeneDupsInfo->NumGeneDups > 0; }
  int NoOfTaxa() const;
  bool IsPairwiseStyleAnalysis() const;
  bool IsCompleteDeletion() const { return (SubsetOptions & dsoCompleteDeletion) != 0; }
  bool IsPairwiseDeletion() const { return (SubsetOptions & dsoPairwiseDeletion) != 0; }
  bool IsPartialDeletion() const { return (SubsetOptions & dsoPartialDeletion) != 0; }
  // The cutoff under partial deletion, else -1.
  int GetSiteCoverage() const { return IsPartialDeletion() ? SiteCoverage : -1; }
  int SiteCoverageReverse() const { return 100 - GetSiteCoverage(); }
  std::string CodonPositions() const;
  bool IsCoding() const;
  bool HasDistPack() const { return MyDistPack != nullptr; }
  bool isAminoAcid() const;
  // ---- preparing a run (MAnalysisInfoPrepare.cpp) ----
  // The used taxa of the active data (only those with a group for group analyses), their names,
  // groups and counts; too few groups or taxa show a warning and stop with a silent EOrvaError
  // (dtdoMLCodonOmega raises with its message).
  void PrepareTaxaAndGroups(TDistTreeDlgOption Operation);
  // Shows the analysis preferences (AnalysisPrefs()) and carries the choices into the run; false
  // when the user cancelled or in prototype mode.
  bool GetAnalysisOptions(TDistTreeDlgOption Operation);
  // The user tree of FileName fitted to the used taxa, else the user's choice of an automatic
  // tree, the topology editor or cancelling; true when a tree (or an automatic method) is set.
  // Read, when given, holds FileName's text as the caller read it and the list it imported from
  // it: the file is not read again.
  bool LoadUserTreeFile(TDistTreeDlgOption Operation, const std::string& FileName, bool NoAutomaticTree,
                        TTreeType AutomaticMethod, TStringList* NamesOut, TRuntimeProgress* Progress,
                        const TUserTreeRead& Read = {});
  // Marks the outgroup of a groups file (taxon=group lines) among TaxaNames; true when any.
  bool LoadGroupsFile(const std::string& FileName, const TStringList& TaxaNames);
  bool Use46SpeciesTree();
  // Appends the taxa chosen as Taxon A, Taxon B and Outgroup in the preferences.
  void GetTaxaTriplet(TStringList& List) const;
  std::vector<bool> GetOutgroupFlags() const;
  // The group lines taxon=group of the used taxa that have a group, and their outgroup marks,
  // into GroupInfo.
  void SetupGroupNames();
  // The group lines GroupInfo holds.
  TStringList MyGpNames() const;

  // What the data preparation reads of this run: the subset options, the coverage under partial
  // deletion, the residue grouping, the chosen site labels (null when none were chosen; the
  // request refers to MyIncludedLabels) and the used taxa. The prepared blocks go to MySeqs, the
  // counts to NoOfSites, NoOfSeqs and NoOfInfoSites.
  TDataPrepRequest DataPrepRequest() const;

  std::string DataFilename;
  std::string LogLikelihoodWithClock, LogLikelihoodWithoutClock, MolecularClockTest, InvarWithClock, GammaWithClock,
      InvarWithoutClock, GammaWithoutClock;
  std::string FullModelName;
  std::string CodonPositionsUsed;
  TClockType ClockType = ctUnknown;
  TClockLevel ClockLevel = clUnknown;
  // The likelihood analysis of a user tree turned its fitted tree into a clock tree.
  bool IsClockTree = false;
  bool MergeRates = false;
  std::string DegreesOfFreedom;
  bool IsTuloxAnalysis = false;
  bool IsNevrixMode = false;
  std::vector<TOtuInfo*> MyUsedOtuInfos;
  TOtuInfoAccess OtuInfoAccess;
  bool ComputeMinMax = true;
  TStringList AuxStrings;
  std::string NevrixTargetSequence, NevrixTargetName;
  std::string SiteLabelsText;
  double MaxRateRatio = 20.0;
  TForeignOwner<TGroupInfo> GroupInfo;
  TForeignOwner<TAuxObject> AuxObject;
  TForeignOwner<TAnalysisSummary> AnalysisSummary;
  std::unique_ptr<TGeneDupsInfo> GeneDupsInfo;
  std::int32_t NoOfSeqs = 0;
  std::int32_t NoOfSites = 0;
  TStringList MySeqStrings;
  std::vector<TStringList> MySeqStringLists;
  // One buffer per taxon; each knows its own length, so copies never depend on NoOfSites.
  std::vector<std::string> MySeqs;
  std::vector<std::vector<std::uint8_t>> MySiteStates;
  std::int32_t NoOfStates = 0, NoOfInfoSites = 0, ConstContribute = 0, TvWeight = 0;
  std::int32_t TuloxValue = 1;
  TStringList MyIncludedLabels;
  std::string RecodeScheme, RecodeSchemeName;
  std::int32_t NoOfGammaCat = 0;
  std::int32_t SiteCoverage = 0;
  std::int32_t SearchFactor = 0, SearchLevel = 0, MaxNoOfTrees = 0;
  std::int32_t NoOfGps = 0;
  std::vector<std::int32_t> GroupIds = std::vector<std::int32_t>(1);
  std::int32_t AuxInt = 0;
  std::vector<std::int32_t> AuxIntArray;
  std::int32_t SubsetOptions = 0;
  TStringList MyTaxaNames;
  std::unique_ptr<TDistPack> MyDistPack;
  std::unique_ptr<TTreePack> MyTreePack;
  TProcessPack* MyProcessPack = nullptr;
  TForeignOwner<TMLTreeAnalyzer> MyMLAnalyzer;
  TForeignOwner<TReltimeComputer> MyRelTimeComputer;
  // The node table and the NEXUS text of the timetree a RelTime thread computed.
  TStringList RelTimeNodeTable;
  TStringList TimetreeNexusText;
  std::int32_t NumThreads = 1;
  std::int32_t MLInitialTreesMethod = 0;
  std::vector<std::int32_t> SiteIndexes;
  std::int32_t BootReps = 0, NoOfReps = 0, ValidReps = 0;
  std::string UserTreeFile;
  std::string UserTreeNewick;
  std::int32_t AuxInt2 = 0;
  bool HasUserTreeBLens = false;
  TStringList MySessionStrings;
  std::string CalibrationFile;
  double MLBLensFilter = 0.0;
  TDistTreeDlgOption InitialUsrOperation = dtdoPairwiseDist;
  // Not copied by Assign: the computers hold per-run work state.
  TForeignOwner<TSeqDistBase> MyDistComputer;
  TRuntimeProgress* ProgressWindow = nullptr;  // not owned, unless made by Assign
  // Square matrices; each knows its own size. MyD, the run's distances, is shared with whoever
  // else reads them (the distance data's own lower triangle when NJ or UPGMA read it in place:
  // then row i holds i + 1 values, DistanceAt reads either shape); null: none.
  std::shared_ptr<PDistanceMatrix> MyD;
  PDistanceMatrix MyV, MyMeanGpD;
  std::unique_ptr<TTreeData> MyOriTree;
  std::unique_ptr<TTreeList> MyOriTreeList;
  TForeignOwner<TPartitionList> MyBootPartitionList;
  TForeignOwner<TCalibrations> MyCalibrations;
  // Count of a calibrations object, supplied with it.
  int (*CalibrationCount)(const TCalibrations&) = nullptr;
  bool OwnsOtuInfos = false;
  double SetupTime = 0.0;  // time of day at creation, as a fraction of a day
  bool UserTreeEdited = false;
  // The options chosen in the preferences (the run's option summary).
  TStringList AnalysisPrefsChosen;
  TAnalysisSummaryAccess SummaryAccess;
  // The group records GroupInfo keeps in step (one per used taxon).
  std::vector<TGroupTaxon> GroupTaxa;
  // Counts the chosen options in the usage statistics; null: the program's statistics file.
  std::function<void(const TStringList&)> CountOptionsUsage;

 private:
  TGroupInfo& Groups();
  void RemoveUsedTaxon(const std::string& Name);
  TGeneDupsInfo& GeneDups();
  void FreeOtuInfos();
  std::unique_ptr<TRuntimeProgress> FOwnedProgress;
};

// The run state of placing one query sequence on a tree.
class TNevrixAnalysisInfo : public TAnalysisInfo {
 public:
  // Reads the query from the lines of a FASTA file: the name from the first ">" line, the
  // sequence from all the lines of that record. A file with several records, or none, raises.
  void LoadTargetSequence(const TStringList& Lines);
  // PairwiseDistances := the query's distance to each reference, computed from the pairwise
  // alignments by the likelihood engine's routine.
  void ComputeTargetDistances(
      const std::function<std::vector<double>(const TSequenceList&, const TDistPack&)>& ComputeTargetPairDistances);
  // MyD grows by one row and column holding the query's distances, in first place; the query's
  // name goes first in MyTaxaNames.
  void AddTargetToMatrix();

  TForeignOwner<TSequenceList> PairWiseAlignments;
  std::vector<double> PairwiseDistances;
};

}  // namespace orva
