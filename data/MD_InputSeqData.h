#pragma once
// The active sequence data: the aligned nucleotide or protein sequences that the user opened,
// with their taxa, sites, genes and domains, site labels, genetic code, selection state, per-site
// attributes and motif-search results. At most one instance is active (D_InputSeqData).
//
// Site attributes are computed lazily in groups: a change marks groups stale in StaleAttrs and
// RefreshSiteAttributes recomputes what is stale. IsSiteIncluded is the site filter of analyses.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/OrvaConsts.h"
#include "data/MCodons.h"
#include "data/MDataPrepRequest.h"
#include "data/MDomainInfo.h"
#include "data/MLongintList.h"
#include "data/MOtuInfo.h"
#include "data/MResidueBlock.h"
#include "data/MSiteAttr.h"

namespace orva {

class TExcelWrite;
class TRuntimeProgress;
class TSeqExportOptions;
class TSequenceList;

// Groups of site attributes that must be recomputed.
enum TStaleAttr : std::uint8_t {
  StaleCodonPosTypes = 1,
  StaleNucVariability = 2,
  StaleAminoVariability = 4,
  StaleUsedSiteCounts = 8,
  StaleCodonDegeneracy = 16,
  StaleCodonIds = 32,
  StaleTranslation = 64,
  StaleCoverage = 128,
};

// Bit numbers of an analysis's data-subset options that the site filter reads (the run state
// holds the same bits as masks, so these have names of their own).
enum TDataSubsetBit : int {
  dsbNucSites = 0,
  dsbAminoSites = 1,
  dsbCodonBased = 2,
  dsbCompleteDeletion = 3,
  dsbPartialDeletion = 5,
  dsbLabelledSites = 6,
  dsbUnlabelledSites = 7,
  dsbNoncodingSites = 8,
  dsbFirstPos = 9,
  dsbSecondPos = 10,
  dsbThirdPos = 11,
  dsbStateBitCodes = 12,
  dsbStateIndexCodes = 14,
  dsbResidueGrouping = 18,
};
using TDataSubsetOptions = std::uint32_t;
constexpr TDataSubsetOptions DataSubsetBit(TDataSubsetBit bit) { return TDataSubsetOptions{1} << bit; }

inline constexpr int kCountedSiteAttrs = 36;

class TD_InputSeqData {
 public:
  TD_InputSeqData();
  ~TD_InputSeqData();
  TD_InputSeqData(const TD_InputSeqData&) = delete;
  TD_InputSeqData& operator=(const TD_InputSeqData&) = delete;

  std::string FileName;
  // Progress of an export: percent done and a status text; true asks the export to stop.
  std::function<bool(int, const std::string&)> OnProgress;
  std::vector<std::int32_t> IncludedSites;  // 1-based sites kept by the last data preparation
  TRuntimeProgress* RuntimeProgress = nullptr;  // lent during data preparation
  bool IsNuc = false;
  bool IsAmino = false;
  char GapSym = '-';
  char MissSym = '?';
  char IdenSym = '.';
  bool IsCoding = false;
  std::array<char, 64> CodeTable{};
  std::string CodeTableName;
  int NoOfTaxa = -1;
  std::unique_ptr<TAllOtuInfo> OtuInfos;
  int NoOfSites = -1;  // as shown: nucleotide sites, or codons while shown translated
  int NoOfNucSites = 0;
  std::unique_ptr<TAllSiteDomainMark> DomainMarks;
  // 0-based sites of the three positions of each complete codon, in codon order.
  std::unique_ptr<TLongintList> CodonSites1, CodonSites2, CodonSites3;
  const char* FirstSeq = nullptr;
  std::unique_ptr<TCodonInfo> CodonInfo;
  std::vector<TSiteAttr> SiteAttrArray;
  std::array<std::int32_t, kCountedSiteAttrs> NoOfSitesOfAttr{};
  int NoOfSitesUsed = 0;
  int NoOfCodingSitesUsed = 0;
  int MaxTaxaNameLen = 0;
  std::uint8_t StaleAttrs = 0;
  std::unique_ptr<TLongintList> DispTaxaList;
  TDomainInfo* CurDomain = nullptr;
  std::unique_ptr<TAllDomainInfo> AllDomainInfo;
  std::shared_ptr<void> NexusFile;  // the parsed file the data came from, kept with the data
  std::vector<std::unique_ptr<TSearchResult>> SearchResults;

  // Stores a copy of the residues (zero-terminated, owned by this object) as the taxon's Data.
  void SetTaxonSequence(TOtuInfo& otu, std::string residues);
  // The residues of taxa in Block (each zero-terminated there) are kept with the data; Residues
  // then point into a block adopted before.
  void AdoptResidueBlock(std::unique_ptr<TResidueBlock> block);
  void SetTaxonResidues(TOtuInfo& otu, char* residues) { otu.Data = residues; }

  // Called by the readers once taxa, sequences and gene/domain marks are in place.
  void Initialize();
  void SetAllDomainInfo(std::unique_ptr<TAllDomainInfo> value) { AllDomainInfo = std::move(value); }
  void SetNexusFile(std::shared_ptr<void> value) {
    if (value != NexusFile) NexusFile = std::move(value);
  }

  // By display row (row r shows taxon DispTaxaList[r]).
  std::string GetTaxaName(int row) const;
  std::string GetGroupName(int row) const;
  std::string GetSpeciesName(int row) const;
  std::string GetPopulationName(int row) const;
  bool IsTaxonUsed(int row) const;
  // Translated residues while coding data are shown translated, else the residues.
  const char* GetSequence(int row) const;
  std::unique_ptr<TSequenceList> GetSequenceList() const;

  // By site (a codon while shown translated).
  TDomainInfo* GetSiteDomain(int site) const;
  char GetSiteLabel(int site) const;
  bool IsSiteUsed(int site) const;
  bool HasSiteAttr(int site, int attr) const { return SiteAttrArray[static_cast<size_t>(site)].Has(attr); }
  int GetNoOfSiteLabelTypes() const;
  char GetSiteLabelType(int index) const;

  std::string GetCodeTable() const { return std::string(CodeTable.data(), CodeTable.size()); }
  // 64 letters; anything else is refused with an error.
  void SetCodeTable(const std::string& code);
  char TranslateCodon(const std::string& triplet) const;
  bool Translate();
  void Untranslate();
  bool IsShownTranslated() const;

  void UpdateDispTaxaList();
  int GetNoOfGroups() const;
  // 1-based display row of the first match, or -1.
  int FindTaxonName(const std::string& query, int startRow, TRuntimeProgress* progress) const;
  int FindGroupName(const std::string& query, int startRow, TRuntimeProgress* progress) const;
  int FindTaxonNamePrev(const std::string& query, int startRow, TRuntimeProgress* progress) const;
  int FindGroupNamePrev(const std::string& query, int startRow, TRuntimeProgress* progress) const;
  void UpdateMaxTaxaNameLen();

  // Site attributes.
  void RefreshSiteAttributes();
  void UpdateCodonPositionTypes();
  void UpdateNucVariability();
  void UpdateAminoVariability();
  void UpdateCodonDegeneracy();
  void UpdateCoverageAndCpG();
  void IdentifyCodons();
  int CountSitesWithAttr(int attr) const;

  // The site filter: Site1 is the site or a codon's first position, Site2 and Site3 the codon's
  // other positions (-1 when unused). Labels, when given, turns label checking on.
  bool IsSiteIncluded(TDataSubsetOptions options, const std::vector<std::string>* labels, int site3, int site2,
                      int site1) const;
  int CountIncludedSites(TDataSubsetOptions options, const std::vector<std::string>* labels) const;
  // Largest number of taxa with a gap, missing or ambiguous datum at a site an analysis keeps.
  static int GetMaxInvalidTaxaPerSite(TDataSubsetOptions options, int noOfTaxa, int coveragePercent);

  // Data preparation for analyses (see data/MPrepareData.h): RuntimeProgress is lent for the
  // call and cleared by it.
  void PrepareDataForDistAnalysis(const TDataPrepRequest& request, TPreparedBlocks& seqList, int& noOfSites,
                                  int& noOfSeqs);
  void PrepareDataForMLAnalysis(const TDataPrepRequest& request, std::vector<std::string>& strings, int& noOfSites,
                                int& noOfSeqs);
  void PrepareDataForParsimAnalysis(const TDataPrepRequest& request, TParsimBlocks& outList, int& noOfSites,
                                    int& noOfSeqs, int& noOfInfoSites, int& uninformativeSteps);
  void PrepareDataForCodonTest(const TDataPrepRequest& request, TPreparedBlocks& seqList,
                               std::vector<int>& codonNumbers, int& noOfSites, int& noOfSeqs);
  static bool CheckDataForML(const std::vector<std::string>& strings, std::string& msg);

  // Data session and motif search.
  // Saves the data with the sequence explorer's state as a data session (".qdsx"), written whole
  // to a temporary file that replaces FileName; shows its own errors and returns false on them.
  bool WriteSessionFile(const std::string& fileName) const;
  // Gives every taxon a fresh translated block of Codons + 1 bytes.
  void AllocateTranslatedBlocks(int codons);
  // True when Motif matches the sequence of display Row at StartSite with at most MaxMismatches
  // mismatches; with AddResult the match is appended to SearchResults.
  bool MatchMotifAtSite(const std::string& motif, int row, bool addResult, int maxMismatches, int startSite);
  bool MatchBase(char seqChar, char motifChar) const;
  int GetNoOfSearchResults() const { return static_cast<int>(SearchResults.size()); }
  // Raises "Out of Bounds error, accessing invalid index of FSearchResults" outside the list.
  TSearchResult* GetSearchResult(int index) const;
  void AddSearchResult(std::unique_ptr<TSearchResult> result) { SearchResults.push_back(std::move(result)); }
  // All results by taxon, then start site (the results stay owned here).
  std::vector<TSearchResult*> GetSortedSearchResults() const;
  // Called after the explorer moved the taxon of row FromRow to row ToRow (1-based rows).
  void MoveSearchResults(int fromRow, int toRow);
  // Text (export type 2, 3) and CSV (4, 5) go into Lines, CSV also to FileName; workbooks (6-9,
  // 11, 12) are saved to FileName.
  void ExportSearchResults(std::vector<std::string>& lines, int exportType, TRuntimeProgress* progress,
                           const std::string& fileName);

  // Statistics reports and export.
  // Lines receives the text report; when the explorer's statistics format is a spreadsheet format
  // the report is also saved to FileName as a workbook (or CSV). Nothing is shown: the window layer
  // shows the wait window and the editor page (ui/core/MSeqStatisticsReport.h).
  void ComputeAminoAcidComposition(std::vector<std::string>& lines, const std::string& fileName);
  void ComputeNucleotideComposition(std::vector<std::string>& lines, const std::string& fileName);
  void ComputeNucPairFrequencies(std::vector<std::string>& lines, const std::string& fileName, bool directional);
  void ComputeCodonUsage(std::vector<std::string>& lines, const std::string& fileName);
  // Writes the used taxa and the exported sites (see data/MSeqDataWriter.h); false when stopped
  // through OnProgress. Lines is only emptied. Workbook, when given, is filled and stays the caller's.
  bool ExportData(const TSeqExportOptions& options, const std::string& fileName, std::vector<std::string>& lines,
                  TExcelWrite* workbook);
  // Appends the NEXUS text of the codon-data upload and of IQ-TREE's input: taxa named after
  // display rows 0, 1, ... (quoted, an inner quote doubled) and the first NoOfSites characters of
  // each sequence; the data type is PROTEIN for amino-acid data, else DNA. Names, when given,
  // name the rows instead (one per sequence): the taxa a run actually uses.
  void WriteNexusDnaData(std::vector<std::string>& lines, const std::vector<std::string>& sequences,
                         int noOfSites, const std::vector<std::string>* names = nullptr) const;

 private:
  TOtuInfo* RowOtu(int row) const;
  std::vector<const char*> UsedTaxaData() const;
  std::vector<const char*> UsedTaxaTranslated() const;
  void RecountAttr(int attr);
  int FindName(const std::string& query, int startRow, TRuntimeProgress* progress, bool groups, bool forward) const;
  void TranslateAll();
  void ComputeStatistics(int kind, bool directional, std::vector<std::string>& lines, const std::string& fileName);

  std::deque<std::string> FSequences;                 // residues handed in by SetTaxonSequence
  std::vector<std::unique_ptr<TResidueBlock>> FResidueBlocks;
  std::vector<std::unique_ptr<char[]>> FTranslated;  // the translated blocks of the taxa
};

// The active sequence data, or null.
TD_InputSeqData* D_InputSeqData();
// Replaces the active sequence data (null closes them).
void SetD_InputSeqData(std::unique_ptr<TD_InputSeqData> data);

}  // namespace orva
