/*
 * Carries the settings, taxon records, trees, matrices and results of one analysis from setup to
 * the viewers, and copies, queries and stores parts of them. Taxon records are opaque here: they
 * are read, copied and freed only through the function table handed over with them, and an
 * ownership flag decides whether they are freed. Copying an analysis clones most held objects but
 * shares the request pointer and the matrices. The placement variant reads one query sequence,
 * computes its distances to the references and then puts it in front of the distance matrix, in
 * that order.
 */
#include "analysis/options/MAnalysisInfo.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "analysis/options/IAnalysisRouter.h"
#include "core/EOrvaError.h"
#include "core/MBinaryStream.h"
#include "core/MErrorMessages.h"
#include "core/MRuntimeProgress.h"

namespace orva {

namespace {

// A function-local static exists from its first use, so installation works even during static
// initialisation elsewhere.
TAnalysisSummaryFactory& SummaryFactory() {
  static TAnalysisSummaryFactory factory = nullptr;
  return factory;
}

// Local time as a fraction of a day: 18:30:00 gives 66600 / 86400, about 0.771.
double TimeOfDayNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return (local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec) / 86400.0;
}

}  // namespace

// ---- TGeneDupsInfo ----

void TGeneDupsInfo::Assign(const TGeneDupsInfo& Source) {
  GeneTreeRooted = Source.GeneTreeRooted;
  SpeciesTreeRooted = Source.SpeciesTreeRooted;
  UsedSpeciesTree = Source.UsedSpeciesTree;
  NumConfigs = Source.NumConfigs;
  NumGeneDups = Source.NumGeneDups;
  NumSpeciations = Source.NumSpeciations;
  NumSpecies = Source.NumSpecies;
}

void TGeneDupsInfo::WriteToFile(TBinaryWriter& W) const {
  // The order and widths written here are the record format; ReadFromFile must take the fields in
  // the same sequence.
  W.WriteBool(GeneTreeRooted);
  W.WriteBool(SpeciesTreeRooted);
  W.WriteBool(UsedSpeciesTree);
  W.WriteInt32(NumConfigs);
  W.WriteInt32(NumGeneDups);
  W.WriteInt32(NumSpeciations);
  W.WriteInt32(NumSpecies);
  W.WriteInt32(GeneDupsRootIndex);
}

bool TGeneDupsInfo::ReadFromFile(TBinaryReader& R) {
  try {
    // Reads into a local record, so a short or damaged one leaves this object unchanged.
    TGeneDupsInfo r;
    r.GeneTreeRooted = R.ReadBool("gene tree rooted flag");
    r.SpeciesTreeRooted = R.ReadBool("species tree rooted flag");
    r.UsedSpeciesTree = R.ReadBool("species tree flag");
    r.NumConfigs = R.ReadInt32("number of configurations");
    r.NumGeneDups = R.ReadInt32("number of gene duplications");
    r.NumSpeciations = R.ReadInt32("number of speciations");
    r.NumSpecies = R.ReadInt32("number of species");
    r.GeneDupsRootIndex = R.ReadInt32("gene duplication root index");
    for (std::int32_t v : {r.NumConfigs, r.NumGeneDups, r.NumSpeciations, r.NumSpecies})
      if (v < 0) throw EOrvaError("The record is damaged: a negative count of gene duplication results.");
    // -1 is the lowest root index accepted, whereas the counts above must not be negative.
    if (r.GeneDupsRootIndex < -1) throw EOrvaError("The record is damaged: invalid gene duplication root index.");
    *this = r;
    return true;
  } catch (const EOrvaError& e) {
    // Only EOrvaError is turned into a message and a false result; other exceptions reach the
    // caller.
    ShowErrorMessage(EOrvaError("Oh no! An error has occurred: " + e.Message()));
    return false;
  }
}

// ---- TAnalysisInfo ----

TAnalysisSummaryFactory SetAnalysisSummaryFactory(TAnalysisSummaryFactory Factory) {
  return std::exchange(SummaryFactory(), Factory);
}

// The summary factory runs at the end of construction, so it must be installed before the analysis
// is created to have an effect.
TAnalysisInfo::TAnalysisInfo() : SetupTime(TimeOfDayNow()) {
  if (SummaryFactory()) SummaryFactory()(*this);
}

TAnalysisInfo::~TAnalysisInfo() { FreeOtuInfos(); }

void TAnalysisInfo::FreeOtuInfos() {
  // Borrowed records are only forgotten. Clearing the list in both cases makes a second call
  // harmless.
  if (OwnsOtuInfos && OtuInfoAccess.Ops.Free)
    for (TOtuInfo* info : MyUsedOtuInfos) OtuInfoAccess.Ops.Free(info);
  MyUsedOtuInfos.clear();
}

// Created on first request, so merely calling this gives the analysis a gene duplication record.
TGeneDupsInfo& TAnalysisInfo::GeneDups() {
  if (!GeneDupsInfo) GeneDupsInfo = std::make_unique<TGeneDupsInfo>();
  return *GeneDupsInfo;
}

void TAnalysisInfo::MarkGeneDupsTree(bool Value) {
  // False does not remove a record that already exists.
  if (Value) GeneDups();
}

void TAnalysisInfo::SetMyProcessPack(TProcessPack* Request) {
  MyProcessPack = Request;
  // A null request leaves the mode as it was.
  if (Request) IsNevrixMode = Request->IsNevrixMode;
}

void TAnalysisInfo::SetMyUsedOtuInfos(std::vector<TOtuInfo*> Infos, const TOtuInfoAccess& Access, bool Owns) {
  // The old records must go before the access table is replaced, since they are freed with their
  // own table. Infos must not contain records this object already owns, because they would be
  // freed here and then stored.
  FreeOtuInfos();
  MyUsedOtuInfos = std::move(Infos);
  OtuInfoAccess = Access;
  OwnsOtuInfos = Owns;
}

void TAnalysisInfo::SetMyOriTreeList(std::unique_ptr<TTreeList> List) {
  MyOriTreeList = std::move(List);
  // Species names are passed on only if the taxon records are already set; records set after the
  // list need a separate ApplySpeciesNames call.
  if (!MyUsedOtuInfos.empty() && MyOriTreeList && MyOriTreeList->NoOfOTUs() > 0) ApplySpeciesNames();
}

void TAnalysisInfo::ApplySpeciesNames() {
  // Both accessors are needed, as each call pairs a species with a taxon name.
  if (!MyOriTreeList || !OtuInfoAccess.Name || !OtuInfoAccess.SpeciesName) return;
  for (const TOtuInfo* info : MyUsedOtuInfos)
    MyOriTreeList->SetSpeciesName(OtuInfoAccess.SpeciesName(*info), OtuInfoAccess.Name(*info));
}

void TAnalysisInfo::LoadOtuNamesFromTreeList() {
  // Cleared before the test, so without a tree list the names end up empty rather than stale.
  MyTaxaNames.clear();
  if (!MyOriTreeList) return;
  for (const std::string& name : MyOriTreeList->OTUNames) MyTaxaNames.push_back(Trim(name));
}

bool TAnalysisInfo::AllUsedOtusHaveSpecies() const {
  // An empty list must be refused explicitly, because all_of is true for an empty range.
  if (MyUsedOtuInfos.empty() || !OtuInfoAccess.SpeciesName) return false;
  return std::all_of(MyUsedOtuInfos.begin(), MyUsedOtuInfos.end(),
                     [this](const TOtuInfo* info) { return !Trim(OtuInfoAccess.SpeciesName(*info)).empty(); });
}

bool TAnalysisInfo::OutgroupDefined() const {
  if (!OtuInfoAccess.IsOutgroup) return false;
  return std::any_of(MyUsedOtuInfos.begin(), MyUsedOtuInfos.end(),
                     [this](const TOtuInfo* info) { return OtuInfoAccess.IsOutgroup(*info); });
}

bool TAnalysisInfo::IngroupDefined() const {
  // Without an outgroup test no taxon can be an outgroup, so any taxon at all makes an ingroup.
  if (!OtuInfoAccess.IsOutgroup) return !MyUsedOtuInfos.empty();
  return std::any_of(MyUsedOtuInfos.begin(), MyUsedOtuInfos.end(),
                     [this](const TOtuInfo* info) { return !OtuInfoAccess.IsOutgroup(*info); });
}

std::string TAnalysisInfo::UserTreeFileNameOnly() const {
  // "trees/user.nwk" gives "user.nwk"; a name without a slash is returned whole.
  const auto slash = UserTreeFile.find_last_of('/');
  return slash == std::string::npos ? UserTreeFile : UserTreeFile.substr(slash + 1);
}

int TAnalysisInfo::NumCalibrations() const {
  return MyCalibrations && CalibrationCount ? CalibrationCount(*MyCalibrations.get()) : 0;
}

int TAnalysisInfo::NoOfTaxa() const {
  // The first filled source wins: taxon records, then names, then the tree list.
  if (!MyUsedOtuInfos.empty()) return static_cast<int>(MyUsedOtuInfos.size());
  if (!MyTaxaNames.empty()) return static_cast<int>(MyTaxaNames.size());
  if (MyOriTreeList) return MyOriTreeList->NoOfOTUs();
  return 0;
}

bool TAnalysisInfo::IsPairwiseStyleAnalysis() const {
  // The range test relies on the declared order of the enumerators. One added between these two
  // bounds counts as pairwise unless it is excluded below.
  const TDistTreeDlgOption op = InitialUsrOperation;
  if (op >= dtdoPairwiseDist && op <= dtdoMCLTsTvBias)
    return op != dtdoMLClockTest && op != dtdoMLClockTestLocal && op != dtdoMLModelTest;
  return op == dtdoNJTree || op == dtdoMETree || op == dtdoUPGMATree || op == dtdoOLSInteriorBranchTest ||
         op == dtdoOLSComputeUserTreeBLens || op == dtdoNevrix;
}

std::string TAnalysisInfo::CodonPositions() const {
  if (!IsCoding()) return "";
  std::string text;
  const std::pair<std::int32_t, const char*> parts[] = {
      {dsoUseCodonPos1, "1st"}, {dsoUseCodonPos2, "2nd"}, {dsoUseCodonPos3, "3rd"}, {dsoUseNonCod, "Noncoding"}};
  // The parts are joined in table order: bits for positions 1 and 3 give "1st+3rd", and no bits
  // give an empty text.
  for (const auto& [bit, name] : parts)
    if (SubsetOptions & bit) text += (text.empty() ? "" : "+") + std::string(name);
  return text;
}

// Asks the data active now, not a stored flag, so the answer, and that of CodonPositions, can
// change when other data become active.
bool TAnalysisInfo::IsCoding() const { return ActiveDataState().HasSeqData() && ActiveDataState().IsCodingData(); }

bool TAnalysisInfo::isAminoAcid() const {
  // The distance pack takes precedence over the request. Without either, only gene duplication
  // trees and the RelTime branch-length run have an answer; other operations throw.
  if (MyDistPack) return MyDistPack->ContainsDistType(gdAmino);
  if (MyProcessPack) return MyProcessPack->IsAminoData();
  if (IsGeneDupsTree() || InitialUsrOperation == dtdoRelTimeBLens) return false;
  throw EOrvaError("AnalysisInfo is missing packs");
}

void TAnalysisInfo::Assign(const TAnalysisInfo& Source) {
  // Self-assignment would otherwise free the records that are about to be copied.
  if (&Source == this) return;
  DataFilename = Source.DataFilename;
  LogLikelihoodWithClock = Source.LogLikelihoodWithClock;
  LogLikelihoodWithoutClock = Source.LogLikelihoodWithoutClock;
  MolecularClockTest = Source.MolecularClockTest;
  InvarWithClock = Source.InvarWithClock;
  GammaWithClock = Source.GammaWithClock;
  InvarWithoutClock = Source.InvarWithoutClock;
  GammaWithoutClock = Source.GammaWithoutClock;
  FullModelName = Source.FullModelName;
  CodonPositionsUsed = Source.CodonPositionsUsed;
  ClockType = Source.ClockType;
  ClockLevel = Source.ClockLevel;
  IsClockTree = Source.IsClockTree;
  MergeRates = Source.MergeRates;
  DegreesOfFreedom = Source.DegreesOfFreedom;
  IsTuloxAnalysis = Source.IsTuloxAnalysis;
  IsNevrixMode = Source.IsNevrixMode;

  // Taxon records: new copies that this object owns.
  FreeOtuInfos();
  // Taken over only after the old records are freed with the old table. The copies belong to this
  // object even when the source merely borrowed its records.
  OtuInfoAccess = Source.OtuInfoAccess;
  OwnsOtuInfos = true;
  // An empty source needs no copy function, so this refuses only when there are records to
  // duplicate.
  if (!Source.MyUsedOtuInfos.empty() && !OtuInfoAccess.Ops.Copy)
    throw EOrvaError("The taxa of this analysis cannot be copied.");
  for (const TOtuInfo* info : Source.MyUsedOtuInfos) MyUsedOtuInfos.push_back(OtuInfoAccess.Ops.Copy(*info));

  ComputeMinMax = Source.ComputeMinMax;
  AuxStrings = Source.AuxStrings;
  NevrixTargetSequence = Source.NevrixTargetSequence;
  NevrixTargetName = Source.NevrixTargetName;
  SiteLabelsText = Source.SiteLabelsText;
  MaxRateRatio = Source.MaxRateRatio;
  GroupInfo = Source.GroupInfo.Clone();
  // The copied group bookkeeping refers to this object's records, not the source's.
  GroupTaxa = Source.GroupTaxa;
  // Redirected only when the clone points at the source's own GroupTaxa; a pointer to some other
  // list is kept.
  if (GroupInfo && GroupInfo.get()->OtuInfos() == &Source.GroupTaxa) GroupInfo.get()->SetOtuInfos(&GroupTaxa);
  AnalysisPrefsChosen = Source.AnalysisPrefsChosen;
  SummaryAccess = Source.SummaryAccess;
  CountOptionsUsage = Source.CountOptionsUsage;
  GeneDupsInfo.reset();
  if (Source.GeneDupsInfo) {
    GeneDupsInfo = std::make_unique<TGeneDupsInfo>();
    GeneDupsInfo->Assign(*Source.GeneDupsInfo);
  }
  NoOfSeqs = Source.NoOfSeqs;
  NoOfSites = Source.NoOfSites;
  MySeqStrings = Source.MySeqStrings;
  MySeqStringLists = Source.MySeqStringLists;
  MySeqs = Source.MySeqs;
  MySiteStates = Source.MySiteStates;
  NoOfStates = Source.NoOfStates;
  NoOfInfoSites = Source.NoOfInfoSites;
  ConstContribute = Source.ConstContribute;
  TvWeight = Source.TvWeight;
  TuloxValue = Source.TuloxValue;
  MyIncludedLabels = Source.MyIncludedLabels;
  RecodeScheme = Source.RecodeScheme;
  RecodeSchemeName = Source.RecodeSchemeName;
  NoOfGammaCat = Source.NoOfGammaCat;
  SiteCoverage = Source.SiteCoverage;
  SearchFactor = Source.SearchFactor;
  SearchLevel = Source.SearchLevel;
  MaxNoOfTrees = Source.MaxNoOfTrees;
  NoOfGps = Source.NoOfGps;
  GroupIds = Source.GroupIds;
  AuxInt = Source.AuxInt;
  AuxIntArray = Source.AuxIntArray;
  SubsetOptions = Source.SubsetOptions;
  MyTaxaNames = Source.MyTaxaNames;
  // Reset first, so a source without a pack leaves none here. The tree pack and tree list follow
  // the same pattern.
  MyDistPack.reset();
  if (Source.MyDistPack) {
    MyDistPack = std::make_unique<TDistPack>();
    MyDistPack->Assign(*Source.MyDistPack);
  }
  MyTreePack.reset();
  if (Source.MyTreePack) {
    MyTreePack = std::make_unique<TTreePack>();
    MyTreePack->Assign(*Source.MyTreePack);
  }
  // Only the pointer is copied, so both analyses refer to the same request.
  MyProcessPack = Source.MyProcessPack;
  MyMLAnalyzer = Source.MyMLAnalyzer.Clone();
  MyRelTimeComputer = Source.MyRelTimeComputer.Clone();
  RelTimeNodeTable = Source.RelTimeNodeTable;
  TimetreeNexusText = Source.TimetreeNexusText;
  NumThreads = Source.NumThreads;
  MLInitialTreesMethod = Source.MLInitialTreesMethod;
  SiteIndexes = Source.SiteIndexes;
  BootReps = Source.BootReps;
  NoOfReps = Source.NoOfReps;
  ValidReps = Source.ValidReps;
  UserTreeFile = Source.UserTreeFile;
  UserTreeNewick = Source.UserTreeNewick;
  AuxInt2 = Source.AuxInt2;
  HasUserTreeBLens = Source.HasUserTreeBLens;
  MySessionStrings = Source.MySessionStrings;
  CalibrationFile = Source.CalibrationFile;
  MLBLensFilter = Source.MLBLensFilter;
  InitialUsrOperation = Source.InitialUsrOperation;
  // The distance computer is not carried over; the copy starts without one.
  MyDistComputer.reset();
  // The copy gets its own progress object, and ProgressWindow must follow at once because the
  // assignment destroys the one owned before.
  FOwnedProgress = std::make_unique<TRuntimeProgress>();
  ProgressWindow = FOwnedProgress.get();
  // The matrices are shared with the source, so writing into one in place would show in both
  // analyses.
  MyD = Source.MyD;
  MyV = Source.MyV;
  MyMeanGpD = Source.MyMeanGpD;
  MyOriTree = Source.MyOriTree ? Source.MyOriTree->Clone() : nullptr;
  MyOriTreeList.reset();
  if (Source.MyOriTreeList) {
    MyOriTreeList = std::make_unique<TTreeList>();
    MyOriTreeList->Assign(*Source.MyOriTreeList);
  }
  MyBootPartitionList = Source.MyBootPartitionList.Clone();
  MyCalibrations = Source.MyCalibrations.Clone();
  CalibrationCount = Source.CalibrationCount;
  AuxObject = Source.AuxObject.Clone();
  AnalysisSummary = Source.AnalysisSummary.Clone();
  SetupTime = Source.SetupTime;
  UserTreeEdited = Source.UserTreeEdited;
}

// ---- TNevrixAnalysisInfo ----

void TNevrixAnalysisInfo::LoadTargetSequence(const TStringList& Lines) {
  // Collected in locals and stored only after the checks, so a refused file leaves the earlier
  // target in place.
  std::string name, sequence;
  int records = 0;
  for (const std::string& raw : Lines) {
    const std::string line = TrimRight(raw);
    // A line with '>' anywhere counts as a name line. The lines ">Q1", "ACGT" and "GGA" give the
    // name "Q1" and the sequence "ACGTGGA".
    if (line.find('>') != std::string::npos) {
      if (++records > 1)
        throw EOrvaError("The query file holds more than one sequence; a placement needs exactly one query sequence.");
      name = Trim(line.substr(line.find('>') + 1));
    } else {
      sequence += Trim(line);
    }
  }
  if (records == 0 || sequence.empty())
    throw EOrvaError("The query file holds no sequence in FASTA format (a \">\" name line followed by the sequence).");
  NevrixTargetName = name;
  NevrixTargetSequence = sequence;
}

void TNevrixAnalysisInfo::ComputeTargetDistances(
    const std::function<std::vector<double>(const TSequenceList&, const TDistPack&)>& ComputeTargetPairDistances) {
  // Both the alignments and the distance pack must be set beforehand, as the callback receives
  // them by reference.
  if (!PairWiseAlignments || !MyDistPack) throw EOrvaError("The query's pairwise alignments are missing.");
  PairwiseDistances = ComputeTargetPairDistances(*PairWiseAlignments.get(), *MyDistPack);
}

void TNevrixAnalysisInfo::AddTargetToMatrix() {
  // A missing matrix counts as zero references, so the distance list must then be empty and the
  // result is 1 x 1.
  const int n = MyD ? static_cast<int>(MyD->size()) : 0;
  if (static_cast<int>(PairwiseDistances.size()) != n)
    throw EOrvaError("The query has " + std::to_string(PairwiseDistances.size()) + " distances for " +
                     std::to_string(n) + " reference sequences.");
  // The query takes index 0 and each reference moves up by one. With two references and distances
  // 0.1 and 0.2, cells (0,1) and (0,2) receive those values, and the old cell (0,1) lands in
  // (1,2).
  PDistanceMatrix grown = CreateSquareMatrix(n + 1);
  for (int i = 0; i < n; ++i) {
    grown[0][i + 1] = grown[i + 1][0] = PairwiseDistances[i];
    for (int j = 0; j < n; ++j) grown[i + 1][j + 1] = DistanceAt(*MyD, i, j);
  }
  // Installs a new matrix instead of growing the old one, so an analysis sharing the old matrix
  // keeps its size.
  MyD = std::make_shared<PDistanceMatrix>(std::move(grown));
  NoOfSeqs = n + 1;
  // The name goes to the front to match the query's row 0. Each call adds another row and name, so
  // this runs once per query.
  MyTaxaNames.insert(MyTaxaNames.begin(), NevrixTargetName);
}

TDataPrepRequest TAnalysisInfo::DataPrepRequest() const {
  TDataPrepRequest r;
  r.Options = static_cast<std::uint32_t>(SubsetOptions);
  r.CoveragePercent = GetSiteCoverage();
  r.GroupingText = RecodeScheme;
  // Points into this object, so the request must not outlive it; null means that no labels were
  // chosen.
  r.Labels = MyIncludedLabels.empty() ? nullptr : &MyIncludedLabels;
  r.UsedOtuInfos = MyUsedOtuInfos;
  r.Threads = NumThreads;
  return r;
}

}  // namespace orva
