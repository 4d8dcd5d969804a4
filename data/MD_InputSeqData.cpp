/*
 * Keeps the active sequence data and derives from them the codons, the translation, the per-site
 * attributes and the motif hits. StaleAttrs holds one bit per derived result: Initialize marks
 * what is out of date, and RefreshSiteAttributes or Translate later recompute it and clear the
 * bit. IdentifyCodons comes before translation and degeneracy, because it builds the three
 * parallel codon lists and allocates the rows that TranslateAll fills. Switching the view swaps
 * NoOfSites between nucleotides and codons, so a site index, a row's text and the per-view counts
 * have to be read in the current view. Display rows reach taxa through DispTaxaList, while the
 * attribute passes walk the taxon slots directly.
 */
#include "data/MD_InputSeqData.h"

#include <algorithm>
#include <array>
#include <vector>
#include <cstdint>
#include <cstring>

#include "core/EOrvaError.h"
#include "core/IMainWindowHost.h"
#include "core/MCodeTables.h"
#include "core/MEnumNames.h"
#include "core/MErrorMessages.h"
#include "core/MHugePages.h"
#include "core/MParallelMatrix.h"
#include "core/MResidueCodes.h"
#include "core/MRuntimeProgress.h"
#include "core/MStringUtils.h"
#include "core/MSystemInfo.h"
#include "core/MTextCompare.h"
#include "core/MVersionInfo.h"
#include "core/spreadsheet/IWaitWindow.h"
#include "data/IExplorerDisplayState.h"
#include "data/MD_Sequences.h"
#include "data/MMotifSearch.h"

namespace orva {

namespace {

// Sole owner of the active data; D_InputSeqData hands out a borrowed pointer that ends with the
// next SetD_InputSeqData.
std::unique_ptr<TD_InputSeqData> gActiveSeqData;


// A wait window for one group of site attributes, hidden again when the group is done.
class TAttrWait {
 public:
  // With show false no window is created, so FWindow stays null and both the destructor and users
  // of Window() have to test for that.
  TAttrWait(const std::string& text, bool show) {
    if (!show) return;
    FWindow = CreateWaitWindow();
    FWindow->SetCaption(GetShortProgramName() + ": Updating site attributes");
    FWindow->SetMessageText(text);
    FWindow->Show();
  }
  // Running in the destructor, the hiding also happens on an early return or an exception in the
  // middle of a pass.
  ~TAttrWait() {
    if (FWindow) FWindow->Hide();
  }
  IWaitWindow* Window() const { return FWindow.get(); }

 private:
  std::unique_ptr<IWaitWindow> FWindow;
};

// One taxon's codons (at the positions S1, S2, S3) translated through the byte classes Base and
// the amino acids of class triples Amino; Out gets Codons letters and a terminating zero.
// Runs of codons whose sites follow one another (most data) are read straight along the row.
void TranslateRow(const unsigned char* __restrict data, const int* __restrict s1, const int* __restrict s2,
                  const int* __restrict s3, const int* __restrict runEnd, int codons,
                  const std::uint8_t* __restrict base, const char* __restrict amino, char* __restrict out) {
  // The loop header does not advance j; each branch does, the first by a whole run and the second
  // by one codon.
  for (int j = 0; j < codons;) {
    const int end = runEnd[j];
    if (end > j) {
      const unsigned char* p = data + s1[j];
      // The three classes are digits of a base-6 number, so the index runs from 0 to 215. ATG has
      // the classes 2, 0 and 3, which gives 2 * 36 + 0 * 6 + 3 = 75.
      for (; j < end; ++j, p += 3) out[j] = amino[base[p[0]] * 36 + base[p[1]] * 6 + base[p[2]]];
    } else {
      out[j] = amino[base[data[s1[j]]] * 36 + base[data[s2[j]]] * 6 + base[data[s3[j]]]];
      ++j;
    }
  }
  out[codons] = '\0';
}

// Sites are visited in blocks so that each taxon's row is read contiguously.
constexpr int kSiteBlock = 512;

// Counting classes of the variability passes.
enum : std::uint8_t { kNucA, kNucC, kNucG, kNucT, kNucGap, kNucOther, kNucClasses };

// Constant, variable, informative and singleton from residue counts.
struct TVariability {
  // All four stay false when the site cannot be judged. Constant and Variable exclude each other,
  // and Informative and Singleton occur only together with Variable.
  bool Constant = false, Variable = false, Informative = false, Singleton = false;
};

// Reads only the first Residues entries, so gap and unknown counts stored behind them do not
// influence the result. A column with three A and one G has total 4, kinds 2 and repeated 1:
// variable and singleton. Two A and two G make it variable and informative.
template <class Counts>
TVariability ClassifyColumn(const Counts& counts, int residues) {
  TVariability v;
  int total = 0, kinds = 0, repeated = 0;
  for (int r = 0; r < residues; ++r) {
    total += counts[r];
    kinds += counts[r] > 0;
    repeated += counts[r] > 1;
  }
  // A single residue has nothing to be compared with, so the site is neither constant nor
  // variable.
  if (total < 2) return v;
  if (kinds < 2) {
    v.Constant = true;
    return v;
  }
  v.Variable = true;
  // Informative needs two different residues that each occur at least twice. One A against one G
  // stays merely variable, since a total of 2 cannot tell which of them is the odd one.
  if (repeated >= 2)
    v.Informative = true;
  else if (total >= 3)
    v.Singleton = true;
  return v;
}

}  // namespace

TD_InputSeqData* D_InputSeqData() { return gActiveSeqData.get(); }
// Passing null leaves no active data. Pointers obtained earlier from D_InputSeqData must not be
// used after this call.
void SetD_InputSeqData(std::unique_ptr<TD_InputSeqData> data) {
  // The old data go only after the new ones are reachable, so nothing sees freed taxa.
  std::swap(gActiveSeqData, data);
}

TD_InputSeqData::TD_InputSeqData() = default;
// The translated rows lie in memory that FTranslated owns and that goes with this object, so the
// taxa's pointers to it are cut first.
TD_InputSeqData::~TD_InputSeqData() {
  if (OtuInfos)
    for (int i = 0; i < OtuInfos->NoOfOtus(); ++i)
      if (TOtuInfo* o = OtuInfos->Otu(i)) o->TranslatedData = nullptr;
}

// Takes over the block so that it lives as long as these data; a null is ignored and no taxon's
// Data is set here.
void TD_InputSeqData::AdoptResidueBlock(std::unique_ptr<TResidueBlock> block) {
  if (block) FResidueBlocks.push_back(std::move(block));
}

// The taxon's Data points into the string kept in FSequences, so that string must stay in place
// and unchanged as long as the taxon uses it.
void TD_InputSeqData::SetTaxonSequence(TOtuInfo& otu, std::string residues) {
  FSequences.push_back(std::move(residues));
  otu.Data = FSequences.back().data();
}

// --- life cycle ---

void TD_InputSeqData::Initialize() {
  // All later steps go through OtuInfos, so missing taxa end the setup before any state is
  // changed.
  if (OtuInfos == nullptr) RaiseErrorMessage(HC_Unexpected_Error, "The sequence data have no taxa.");
  // A negative count means that it was not set; the taxa list then decides.
  if (NoOfTaxa < 0) NoOfTaxa = OtuInfos->NoOfOtus();
  if (NoOfSites < 0) NoOfSites = 0;
  // NoOfNucSites keeps the nucleotide length for good, because NoOfSites becomes the number of
  // codons while the translation is shown.
  if (IsNuc) {
    NoOfNucSites = NoOfSites;
    IsAmino = false;
  }
  // One attribute set per site, starting empty. Codon attributes later use the first entries of
  // the same array, which is long enough because there are no more codons than nucleotide sites.
  SiteAttrArray.assign(static_cast<size_t>(std::max(NoOfSites, NoOfNucSites)), TSiteAttr{});
  DispTaxaList = std::make_unique<TLongintList>();
  UpdateDispTaxaList();
  // Needs the display list built just above; with no displayed row there is no first sequence.
  FirstSeq = DispTaxaList->Count() > 0 ? GetSequence(0) : nullptr;
  // A plain assignment, so bits left from before are dropped. The position types are computed at
  // once, as IdentifyCodons reads them; the results marked below wait until they are asked for.
  StaleAttrs = StaleCodonPosTypes;
  UpdateCodonPositionTypes();
  StaleAttrs |= StaleUsedSiteCounts;
  if (IsNuc)
    StaleAttrs |= StaleNucVariability | StaleCoverage;
  else
    StaleAttrs |= StaleAminoVariability;
  // The codon lists start empty and are filled by IdentifyCodons when StaleCodonIds is first acted
  // on.
  if (IsCoding) {
    if (!CodonInfo) CodonInfo = std::make_unique<TCodonInfo>();
    // A zero first letter means that no genetic code has been set, and the standard one is used.
    if (CodeTable[0] == '\0') SetCodeTable(GetStandardCodeTable());
    // Covers the case where the code table was already filled but CodonInfo has only just been
    // created.
    CodonInfo->SetCodeTable(GetCodeTable());
    CodonSites1 = std::make_unique<TLongintList>();
    CodonSites2 = std::make_unique<TLongintList>();
    CodonSites3 = std::make_unique<TLongintList>();
    StaleAttrs |= StaleAminoVariability | StaleCodonDegeneracy | StaleCodonIds | StaleTranslation;
  }
}

// --- queries by row ---

TOtuInfo* TD_InputSeqData::RowOtu(int row) const {
  // A display row is turned into a taxon slot first. A negative slot gives null, which the queries
  // below answer with an empty name or with "not used".
  const int slot = DispTaxaList->Items(row);
  return slot < 0 ? nullptr : OtuInfos->Otu(slot);
}

std::string TD_InputSeqData::GetTaxaName(int row) const {
  const TOtuInfo* o = RowOtu(row);
  return o != nullptr ? o->Name : std::string();
}
std::string TD_InputSeqData::GetGroupName(int row) const {
  const TOtuInfo* o = RowOtu(row);
  return o != nullptr ? o->GroupName : std::string();
}
std::string TD_InputSeqData::GetSpeciesName(int row) const {
  const TOtuInfo* o = RowOtu(row);
  return o != nullptr ? o->SpeciesName : std::string();
}
std::string TD_InputSeqData::GetPopulationName(int row) const {
  const TOtuInfo* o = RowOtu(row);
  return o != nullptr ? o->PopulationName : std::string();
}
bool TD_InputSeqData::IsTaxonUsed(int row) const {
  const TOtuInfo* o = RowOtu(row);
  return o != nullptr && o->IsUsed;
}

// Both conditions count: a view switch left on has no effect on data that are not coding. When
// this is true, site indexes throughout the class mean codons.
bool TD_InputSeqData::IsShownTranslated() const { return IsCoding && SeqDisplayState().TranslatedView(); }

// Returns the taxon's own buffer, which holds NoOfSites letters of the current view once it is
// filled. The result is null for a row without a taxon or a taxon without that buffer, so callers
// have to test it.
const char* TD_InputSeqData::GetSequence(int row) const {
  try {
    const TOtuInfo* o = RowOtu(row);
    if (o == nullptr) return nullptr;
    return IsShownTranslated() ? o->TranslatedData : static_cast<const char*>(o->Data);
  } catch (const std::exception& e) {
    // Keeps the reason of the failure and adds where it happened, so callers see one exception
    // type.
    throw EOrvaError(std::string("Error in GetSequence: ") + e.what());
  }
}

// Takes the taxa in slot order, whether or not they are displayed or used, and their original
// residues even while the translation is shown.
std::unique_ptr<TSequenceList> TD_InputSeqData::GetSequenceList() const {
  auto list = std::make_unique<TSequenceList>();
  list->Title = MainWindowHost().DataTitle();
  list->IsDNA = IsNuc;
  list->IsProteinCoding = IsCoding;
  for (int i = 0; i < OtuInfos->NoOfOtus(); ++i) {
    const TOtuInfo* o = OtuInfos->Otu(i);
    if (o == nullptr) continue;
    auto s = std::make_unique<TSequence>();
    s->SeqName = o->Name;
    s->GroupName = o->GroupName;
    // A taxon without residues still gets an entry with its names, so the list has one entry for
    // each existing taxon.
    if (o->Data != nullptr) s->SetSeqData(static_cast<const char*>(o->Data));
    list->Add(std::move(s));
  }
  return list;
}

// --- queries by site ---

TDomainInfo* TD_InputSeqData::GetSiteDomain(int site) const {
  if (DomainMarks == nullptr) return nullptr;
  // In the translated view Site is a codon, and its first position stands for it. IdentifyCodons
  // admits only codons whose three positions belong to one gene.
  return DomainMarks->SiteDomain(IsShownTranslated() ? CodonSites1->Items(site) : site);
}

// '_' stands for no label. A codon shows a label only when its three positions carry the same one:
// labels a, a, a give a, while a, a, b give '_'.
char TD_InputSeqData::GetSiteLabel(int site) const {
  if (DomainMarks == nullptr) return '_';
  if (!IsShownTranslated()) return DomainMarks->GetSiteLabelForDisplay(site);
  const char a = DomainMarks->GetSiteLabelForDisplay(CodonSites1->Items(site));
  const char b = DomainMarks->GetSiteLabelForDisplay(CodonSites2->Items(site));
  const char c = DomainMarks->GetSiteLabelForDisplay(CodonSites3->Items(site));
  return a == b && b == c ? a : '_';
}

// Without domain marks no site is excluded. A codon is used only if all three of its positions
// are, so a single excluded nucleotide removes the whole codon.
bool TD_InputSeqData::IsSiteUsed(int site) const {
  if (DomainMarks == nullptr) return true;
  if (!IsShownTranslated()) return DomainMarks->IsSiteUsed(site);
  return DomainMarks->IsSiteUsed(CodonSites1->Items(site)) && DomainMarks->IsSiteUsed(CodonSites2->Items(site)) &&
         DomainMarks->IsSiteUsed(CodonSites3->Items(site));
}

int TD_InputSeqData::GetNoOfSiteLabelTypes() const { return DomainMarks != nullptr ? DomainMarks->GetNoOfLabels() : 0; }
// Index must be below GetNoOfSiteLabelTypes. That is 0 without domain marks, so no index is valid
// then and DomainMarks is not tested here.
char TD_InputSeqData::GetSiteLabelType(int index) const { return DomainMarks->GetLabel(index); }

// --- code table and translation ---

void TD_InputSeqData::SetCodeTable(const std::string& code) {
  // The length is tested before the copy, which would otherwise run past the table or leave part
  // of an old code in it.
  if (code.size() != CodeTable.size())
    RaiseErrorMessage(HC_Unexpected_Error, "A genetic code has 64 letters; the code given has " +
                                               std::to_string(code.size()) + ".");
  std::copy(code.begin(), code.end(), CodeTable.begin());
  // The code is kept twice and both copies have to agree: TranslateCodon reads CodeTable, while
  // UpdateCodonDegeneracy asks CodonInfo.
  if (!CodonInfo) CodonInfo = std::make_unique<TCodonInfo>();
  CodonInfo->SetCodeTable(code);
}

char TD_InputSeqData::TranslateCodon(const std::string& triplet) const {
  if (triplet.size() < 3) return '?';
  const int b1 = TcagBaseIndex(triplet[0]), b2 = TcagBaseIndex(triplet[1]), b3 = TcagBaseIndex(triplet[2]);
  // The table is ordered T, C, A, G with the first position varying slowest. ATG gives 16 * 2 + 4
  // * 0 + 3 = 35.
  if (b1 >= 0 && b2 >= 0 && b3 >= 0) return CodeTable[static_cast<size_t>(16 * b1 + 4 * b2 + b3)];
  // Reached when at least one position is not a base. One gap is enough for '-', whatever the
  // other positions hold; without a gap the amino acid is unknown, '?'.
  for (int i = 0; i < 3; ++i)
    if (UpperAscii(triplet[i]) == UpperAscii(GapSym)) return '-';
  return '?';
}

// Needs the codon lists and the taxa's translated rows as IdentifyCodons leaves them, because each
// row has room for exactly this number of codons and a terminating zero. Taxa that are not in use
// are translated too, so a later change of the selection needs no new translation.
void TD_InputSeqData::TranslateAll() {
  const int codons = CodonSites1->Count();
  const int taxa = OtuInfos->NoOfOtus();
  TAttrWait wait("Translating...", true);
  // Every byte's class (T/U, C, A, G as 0-3, the gap symbol 4, anything else 5) and every triple
  // of classes' amino acid, so that a codon is four table reads; TranslateCodon decides each entry.
  std::array<std::uint8_t, 256> base{};
  for (int c = 0; c < 256; ++c) {
    const char ch = static_cast<char>(c);
    const int tcag = TcagBaseIndex(ch);
    base[static_cast<size_t>(c)] = static_cast<std::uint8_t>(tcag >= 0 ? tcag : UpperAscii(ch) == UpperAscii(GapSym) ? 4 : 5);
  }
  char byClass[6] = {'T', 'C', 'A', 'G', GapSym, '?'};  // a byte of each class
  // Looks for a real member of class 5, since '?' might itself be the gap symbol. Counting down
  // leaves the lowest such byte in place.
  for (int c = 255; c >= 0; --c)
    if (base[static_cast<size_t>(c)] == 5) byClass[5] = static_cast<char>(c);
  std::array<char, 216> amino{};
  std::string triplet(3, ' ');
  // Takes k apart in the way TranslateRow puts it together: 75 gives the digits 2, 0 and 3, so the
  // triplet is ATG.
  for (int k = 0; k < 216; ++k) {
    triplet[0] = byClass[k / 36];
    triplet[1] = byClass[(k / 6) % 6];
    triplet[2] = byClass[k % 6];
    amino[static_cast<size_t>(k)] = TranslateCodon(triplet);
  }
  const int* s1 = CodonSites1->Values().data();
  const int* s2 = CodonSites2->Values().data();
  const int* s3 = CodonSites3->Values().data();
  const int threads = std::clamp(GetNoOfProcessors(), 1, 16);
  // For each codon that starts a run of consecutive codons (sites s, s+1, s+2, then s+3, ...),
  // the end of its run; a codon whose sites are apart is its own run's end.
  std::vector<int> runEnd(static_cast<size_t>(codons));
  // Goes backwards because a codon takes over the run end of the codon after it. Codons at sites
  // 0-2, 3-5 and 7-9 get the ends 2, 2 and 3: the gap at site 6 splits the run. The next codon
  // must itself start a run, or TranslateRow would read its scattered sites as neighbours.
  for (int j = codons - 1; j >= 0; --j) {
    const bool tight = s2[j] == s1[j] + 1 && s3[j] == s2[j] + 1;
    const bool joins = tight && j + 1 < codons && s1[j + 1] == s3[j] + 1 && runEnd[static_cast<size_t>(j + 1)] > j + 1;
    runEnd[static_cast<size_t>(j)] = !tight ? j : joins ? runEnd[static_cast<size_t>(j + 1)] : j + 1;
  }
  // The tables are only read here and each call writes just its own taxon's row, so the rows need
  // no locking.
  ForEachRowOnThreads(taxa, threads, [&, s1, s2, s3, codons](int t) {
    TOtuInfo* o = OtuInfos->Otu(t);
    if (o == nullptr || o->TranslatedData == nullptr) return;
    if (o->Data == nullptr) {
      // The rows are allocated without being cleared. Zeroing the whole row, and not just its
      // first byte, matters because the variability pass reads all of its codons.
      std::memset(o->TranslatedData, 0, static_cast<size_t>(codons) + 1);
      return;
    }
    TranslateRow(static_cast<const unsigned char*>(o->Data), s1, s2, s3, runEnd.data(), codons, base.data(),
                 amino.data(), o->TranslatedData);
  }, 16);
  if (wait.Window() != nullptr) wait.Window()->SetPercent(100);
  // Cleared only after the rows are filled, so an exception on the way leaves the translation
  // marked as stale.
  StaleAttrs &= static_cast<std::uint8_t>(~StaleTranslation);
}

bool TD_InputSeqData::Translate() {
  // The message is raised before any state changes, so data that are not coding stay in the
  // nucleotide view.
  if (!IsCoding || !CodonSites1)
    RaiseErrorMessage(HC_Unexpected_Error, "There are 0 full codons in the data, so no translation possible.");
  // Rows that are still current are reused, which makes switching between the two views cheap. The
  // codons come first, because they decide which sites are read and how long the rows are.
  if (StaleAttrs & StaleTranslation) {
    if (StaleAttrs & StaleCodonIds) IdentifyCodons();
    if (CodonSites1->Count() == 0)
      RaiseErrorMessage(HC_Unexpected_Error, "There are 0 full codons in the data, so no translation is possible.");
    TranslateAll();
  }
  // Catches an empty codon list also when the translation was not stale and the block above was
  // skipped; the view must not switch to zero sites.
  if (CodonSites1->Count() == 0)
    RaiseErrorMessage(HC_Unexpected_Error, "There are 0 full codons in the data, so no translation possible.");
  // From here on a site is a codon. Untranslate gets the nucleotide length back from NoOfNucSites.
  NoOfSites = CodonSites1->Count();
  SeqDisplayState().SetTranslatedView(true);
  // Has to follow the switch of the view, since GetSequence picks the buffer by it.
  FirstSeq = DispTaxaList->Count() > 0 ? GetSequence(0) : nullptr;
  // The used-site marks and counts describe the sites of one view and are wrong for the other.
  StaleAttrs |= StaleUsedSiteCounts;
  return true;
}

// The translated rows stay allocated and their stale bit is untouched, so the next Translate can
// show them again without work.
void TD_InputSeqData::Untranslate() {
  NoOfSites = NoOfNucSites;
  SeqDisplayState().SetTranslatedView(false);
  FirstSeq = DispTaxaList->Count() > 0 ? GetSequence(0) : nullptr;
  StaleAttrs |= StaleUsedSiteCounts;
}

// --- taxa and groups ---

void TD_InputSeqData::UpdateDispTaxaList() {
  if (!DispTaxaList) DispTaxaList = std::make_unique<TLongintList>();
  ISeqDisplayState& state = SeqDisplayState();
  // Either switch narrows the display to the used taxa; otherwise row i simply shows slot i.
  if (state.ShowOnlySelected() || state.HideHiddenTaxa()) {
    state.SetNoOfDisplayedTaxa(OtuInfos->GetUsedOtuIndices(DispTaxaList.get()));
  } else {
    DispTaxaList->Clear();
    for (int i = 0; i < NoOfTaxa; ++i) DispTaxaList->Add(i);
  }
}

// Looks at all existing taxa, displayed or not.
int TD_InputSeqData::GetNoOfGroups() const {
  std::vector<TOtuInfo*> all;
  for (int i = 0; i < OtuInfos->NoOfOtus(); ++i)
    if (TOtuInfo* o = OtuInfos->Otu(i)) all.push_back(o);
  return CountDistinctGroups(all);
}

// Rows count from 1 here, and -1 means not found. Each pass covers all rows from the start before
// a weaker one begins, so an exact match further away beats a nearer partial one: searching "Homo"
// in "Homo sapiens", "Homo" from row 1 returns 2. The search does not wrap around.
int TD_InputSeqData::FindName(const std::string& query, int startRow, TRuntimeProgress* progress, bool groups,
                              bool forward) const {
  const int rows = DispTaxaList->Count();
  if (rows == 0) return -1;
  const std::string anywhere = groups && forward ? "For query anywhere in Group" : "For query anywhere in Taxa";
  const char* passText[3] = {"For an exact match ...", "For \"begins with\" ...", anywhere.c_str()};
  for (int pass = 0; pass < 3; ++pass) {
    if (progress != nullptr) {
      progress->UpdateRunStatusInfo("Searching", passText[pass]);
      progress->UpdatePercentProgress(0);
    }
    // Pulls a start before the first row, or past the last one when going backwards, to the
    // nearest row. A start beyond the far end leaves the loop without a step.
    const int first = forward ? std::max(startRow, 1) : std::min(startRow, rows);
    for (int row = first; forward ? row <= rows : row >= 1; row += forward ? 1 : -1) {
      const std::string name = groups ? GetGroupName(row - 1) : GetTaxaName(row - 1);
      bool hit = false;
      if (pass == 0)
        hit = SameText(name, query);
      else if (pass == 1)
        hit = StartsWithText(name, query);
      else
        hit = ContainsIgnoreCase(name, query);
      if (progress != nullptr) progress->UpdatePercentProgress((row + 1) * 100 / rows);
      if (hit) return row;
    }
  }
  return -1;
}

// The start row itself is examined, so to find the next hit a caller passes the row after the last
// one, or the row before it in the Prev variants.
int TD_InputSeqData::FindTaxonName(const std::string& q, int start, TRuntimeProgress* p) const {
  return FindName(q, start, p, false, true);
}
int TD_InputSeqData::FindGroupName(const std::string& q, int start, TRuntimeProgress* p) const {
  return FindName(q, start, p, true, true);
}
int TD_InputSeqData::FindTaxonNamePrev(const std::string& q, int start, TRuntimeProgress* p) const {
  return FindName(q, start, p, false, false);
}
int TD_InputSeqData::FindGroupNamePrev(const std::string& q, int start, TRuntimeProgress* p) const {
  return FindName(q, start, p, true, false);
}

// The length only grows here; shorter names after a renaming do not reduce it.
void TD_InputSeqData::UpdateMaxTaxaNameLen() {
  for (int i = 0; i < OtuInfos->NoOfOtus(); ++i)
    if (const TOtuInfo* o = OtuInfos->Otu(i)) MaxTaxaNameLen = std::max(MaxTaxaNameLen, static_cast<int>(o->Name.size()));
}

// --- site attributes ---

std::vector<const char*> TD_InputSeqData::UsedTaxaData() const {
  // Taxa without residues are left out, so the number of rows is also the number of taxa that the
  // coverage and CpG thresholds are measured against.
  std::vector<const char*> rows;
  for (int i = 0; i < OtuInfos->NoOfOtus(); ++i) {
    const TOtuInfo* o = OtuInfos->Otu(i);
    if (o != nullptr && o->IsUsed && o->Data != nullptr) rows.push_back(static_cast<const char*>(o->Data));
  }
  return rows;
}

// Tests only the translated row, so a used taxon without residues is included with its row of
// zeros.
std::vector<const char*> TD_InputSeqData::UsedTaxaTranslated() const {
  std::vector<const char*> rows;
  for (int i = 0; i < OtuInfos->NoOfOtus(); ++i) {
    const TOtuInfo* o = OtuInfos->Otu(i);
    if (o != nullptr && o->IsUsed && o->TranslatedData != nullptr) rows.push_back(o->TranslatedData);
  }
  return rows;
}

int TD_InputSeqData::CountSitesWithAttr(int attr) const {
  // NoOfSites follows the view, so this counts codons while the translation is shown and
  // nucleotide sites otherwise.
  const int n = std::min(NoOfSites, static_cast<int>(SiteAttrArray.size()));
  int count = 0;
  for (int s = 0; s < n; ++s) count += SiteAttrArray[s].Has(attr);
  return count;
}

void TD_InputSeqData::RecountAttr(int attr) {
  // An attribute without a counter is ignored, which lets RefreshSiteAttributes pass on whatever
  // marking attribute is set.
  if (attr >= 0 && attr < kCountedSiteAttrs) NoOfSitesOfAttr[attr] = CountSitesWithAttr(attr);
}

void TD_InputSeqData::UpdateCodonPositionTypes() {
  if (!(StaleAttrs & StaleCodonPosTypes)) return;
  StaleAttrs &= static_cast<std::uint8_t>(~StaleCodonPosTypes);
  TAttrWait wait("Site/Codon position types", true);
  const int n = IsNuc ? NoOfNucSites : NoOfSites;
  for (int s = 0; s < n && s < static_cast<int>(SiteAttrArray.size()); ++s) {
    TSiteAttr& a = SiteAttrArray[s];
    // Old types are removed first, since the new one is merged in below and a site could otherwise
    // keep two positions.
    for (int k = saNoncoding; k <= saThirdPos; ++k) a.Exclude(k);
    // Sites outside any domain, and all sites of data that are not nucleotides, end up non-coding
    // and so never start a codon.
    const TDomainInfo* d = IsNuc && DomainMarks != nullptr && s < DomainMarks->NoOfSites() ? DomainMarks->SiteDomain(s)
                                                                                            : nullptr;
    const TSiteAttr type = d != nullptr ? d->GetCodonPositionAttr(s) : SiteAttrOf(saNoncoding);
    // Merging the bytes with OR keeps the site's other attributes, which a plain assignment would
    // erase.
    for (int b = 0; b < 5; ++b) a.Bytes[b] |= type.Bytes[b];
  }
}

// Counts the residues of the used taxa column by column and derives the nucleotide attributes of
// each site. Gaps and other symbols are flagged on their own and do not count as residues, so a
// column A, A, gap, N is constant, has a gap and has missing data.
void TD_InputSeqData::UpdateNucVariability() {
  if (!(StaleAttrs & StaleNucVariability)) return;
  StaleAttrs &= static_cast<std::uint8_t>(~StaleNucVariability);
  TAttrWait wait("Nucleotide variability", true);
  std::array<std::uint8_t, 256> klass;
  // Whatever is not a base or the gap symbol, ambiguity codes included, stays in this class and
  // counts as missing.
  klass.fill(kNucOther);
  for (int c = 0; c < 256; ++c) {
    const char u = UpperAscii(static_cast<char>(c));
    if (u == 'A') klass[c] = kNucA;
    else if (u == 'C') klass[c] = kNucC;
    else if (u == 'G') klass[c] = kNucG;
    else if (u == 'T' || u == 'U') klass[c] = kNucT;
    else if (u == UpperAscii(GapSym)) klass[c] = kNucGap;
  }
  const std::vector<const char*> rows = UsedTaxaData();
  const int n = std::min(NoOfSites, static_cast<int>(SiteAttrArray.size()));
  std::vector<std::array<std::int32_t, kNucClasses>> counts(kSiteBlock);
  for (int from = 0; from < n; from += kSiteBlock) {
    const int len = std::min(kSiteBlock, n - from);
    std::fill(counts.begin(), counts.begin() + len, std::array<std::int32_t, kNucClasses>{});
    for (const char* row : rows) {
      const auto* p = reinterpret_cast<const unsigned char*>(row) + from;
      // Reads one taxon's row across the block and adds to all its columns, so the counts are
      // complete only after the loop over the rows.
      for (int i = 0; i < len; ++i) ++counts[i][klass[p[i]]];
    }
    for (int i = 0; i < len; ++i) {
      TSiteAttr& a = SiteAttrArray[from + i];
      for (int k = saNucConst; k <= saNucSingleton; ++k) a.Exclude(k);
      if (counts[i][kNucGap] > 0) a.Include(saNucGap);
      if (counts[i][kNucOther] > 0) a.Include(saNucMissing);
      // The 4 limits the test to the four bases; the gap and other classes come after them in the
      // counts.
      const TVariability v = ClassifyColumn(counts[i], 4);
      if (v.Constant) a.Include(saNucConst);
      if (v.Variable) a.Include(saNucVar);
      if (v.Informative) a.Include(saNucParsimInfo);
      if (v.Singleton) a.Include(saNucSingleton);
    }
  }
}

void TD_InputSeqData::UpdateAminoVariability() {
  if (!(StaleAttrs & StaleAminoVariability)) return;
  StaleAttrs &= static_cast<std::uint8_t>(~StaleAminoVariability);
  TAttrWait wait("Amino acid variability", true);
  constexpr int kGap = 20, kOther = 21;
  std::array<std::uint8_t, 256> klass;
  for (int c = 0; c < 256; ++c) {
    const char u = UpperAscii(static_cast<char>(c));
    // Only letters are looked up. Another byte, such as '*', counts as missing unless it is the
    // gap symbol.
    const int index = u >= 'A' && u <= 'Z' ? AminoAcidCharToIndex(u) : AminoAcidIndexOther;
    klass[c] = static_cast<std::uint8_t>(index != AminoAcidIndexOther ? index
                                         : u == UpperAscii(GapSym) ? kGap
                                                                   : kOther);
  }
  const bool coding = IsCoding;
  // Coding data are judged by their translation, so it is brought up to date before any row is
  // read.
  if (coding && CodonSites1 && (StaleAttrs & StaleTranslation)) {
    if (StaleAttrs & StaleCodonIds) IdentifyCodons();
    TranslateAll();
  }
  const std::vector<const char*> rows = coding ? UsedTaxaTranslated() : UsedTaxaData();
  // For coding data the loop runs over codons, yet uses the same array as the nucleotide pass:
  // entry 5 then holds the nucleotide facts of site 5 and the amino acid facts of codon 5.
  const int n = std::min(coding ? (CodonSites1 ? CodonSites1->Count() : 0) : NoOfSites,
                         static_cast<int>(SiteAttrArray.size()));
  std::vector<std::array<std::int32_t, 22>> counts(kSiteBlock);
  for (int from = 0; from < n; from += kSiteBlock) {
    const int len = std::min(kSiteBlock, n - from);
    std::fill(counts.begin(), counts.begin() + len, std::array<std::int32_t, 22>{});
    for (const char* row : rows) {
      const auto* p = reinterpret_cast<const unsigned char*>(row) + from;
      for (int i = 0; i < len; ++i) ++counts[i][klass[p[i]]];
    }
    for (int i = 0; i < len; ++i) {
      TSiteAttr& a = SiteAttrArray[from + i];
      for (int k : {saAminoConst, saAminoVar, saAminoParsimInfo, saAminoSingleton, saAminoGap, saAminoMissing})
        a.Exclude(k);
      if (counts[i][kGap] > 0) a.Include(saAminoGap);
      if (counts[i][kOther] > 0) a.Include(saAminoMissing);
      const TVariability v = ClassifyColumn(counts[i], 20);
      if (v.Constant) a.Include(saAminoConst);
      if (v.Variable) a.Include(saAminoVar);
      if (v.Informative) a.Include(saAminoParsimInfo);
      if (v.Singleton) a.Include(saAminoSingleton);
    }
  }
}

// Collects complete codons from the position types and the domains. A codon may span an intron:
// with first, second, non-coding, non-coding and third position at sites 0 to 4 it becomes 0, 1,
// 4. Incomplete codons are dropped.
void TD_InputSeqData::IdentifyCodons() {
  if (!(StaleAttrs & StaleCodonIds)) return;
  if (!CodonSites1) {
    CodonSites1 = std::make_unique<TLongintList>();
    CodonSites2 = std::make_unique<TLongintList>();
    CodonSites3 = std::make_unique<TLongintList>();
  }
  TAttrWait wait("Identifying codons", NoOfNucSites / 100 > 0);
  CodonSites1->Clear();
  CodonSites2->Clear();
  CodonSites3->Clear();
  const int n = std::min(NoOfNucSites, static_cast<int>(SiteAttrArray.size()));
  auto domainOf = [&](int s) -> const TDomainInfo* {
    return DomainMarks != nullptr && s < DomainMarks->NoOfSites() ? DomainMarks->SiteDomain(s) : nullptr;
  };
  // One gene: the same record, or two records of a gene named alike (the exons around an intron).
  auto sameGene = [&](int a, int b) {
    const TDomainInfo* da = domainOf(a);
    const TDomainInfo* db = domainOf(b);
    // Also true when neither site has a domain.
    if (da == db) return true;
    // Records without a gene name never match each other, so unnamed neighbours are not joined
    // into one codon.
    return da != nullptr && db != nullptr && !da->GeneName.empty() && da->GeneName == db->GeneName;
  };
  // The next site after From that is not non-coding, or -1.
  auto nextCoding = [&](int from) {
    for (int s = from + 1; s < n; ++s)
      if (!SiteAttrArray[s].Has(saNoncoding)) return s;
    return -1;
  };
  for (int p1 = 0; p1 < n; ++p1) {
    if (!SiteAttrArray[p1].Has(saFirstPos)) continue;
    // Only non-coding sites are skipped. If the next coding site is not the expected position or
    // belongs to another gene, the codon is broken and the search goes on at the next first
    // position.
    const int p2 = nextCoding(p1);
    if (p2 < 0 || !SiteAttrArray[p2].Has(saSecondPos) || !sameGene(p1, p2)) continue;
    const int p3 = nextCoding(p2);
    if (p3 < 0 || !SiteAttrArray[p3].Has(saThirdPos) || !sameGene(p2, p3)) continue;
    // Added together, so index j in the three lists always means the same codon.
    CodonSites1->Add(p1);
    CodonSites2->Add(p2);
    CodonSites3->Add(p3);
  }
  // The row length depends on the codon count, so the rows are replaced with it. They hold no
  // translation until TranslateAll has run.
  AllocateTranslatedBlocks(CodonSites1->Count());
  StaleAttrs &= static_cast<std::uint8_t>(~StaleCodonIds);
}

// Gives a codon position a degeneracy only if the used taxa with a valid codon there agree on it.
// In the standard code GGT is fourfold and GAT twofold at the third position, so a site with both
// ends up with no class.
void TD_InputSeqData::UpdateCodonDegeneracy() {
  if (!(StaleAttrs & StaleCodonDegeneracy)) return;
  if (StaleAttrs & StaleCodonIds) IdentifyCodons();
  StaleAttrs &= static_cast<std::uint8_t>(~StaleCodonDegeneracy);
  // The used variants of these attributes are derived from the ones computed here and have to
  // follow them.
  StaleAttrs |= StaleUsedSiteCounts;
  const int n = std::min(NoOfNucSites, static_cast<int>(SiteAttrArray.size()));
  // Clearing covers all nucleotide sites, so a site that is no longer part of a codon loses its
  // old class.
  for (int s = 0; s < n; ++s)
    for (int k : {saUsedZeroFold, saUsedTwoFold, saUsedFourFold, saZeroFold, saTwoFold, saFourFold})
      SiteAttrArray[s].Exclude(k);
  if (!CodonSites1 || !CodonInfo) return;
  const int codons = CodonSites1->Count();
  const std::vector<const char*> rows = UsedTaxaData();
  TAttrWait wait("Codon position degeneracy",
                 static_cast<std::int64_t>(codons) * OtuInfos->NoOfOtus() / 100 > 133);
  const auto& s1 = CodonSites1->Values();
  const auto& s2 = CodonSites2->Values();
  const auto& s3 = CodonSites3->Values();
  // Indexed by the redundancy of a position; 0, 2 and 4 have an attribute, 1 and 3 have none.
  constexpr int kDegAttr[5] = {saZeroFold, -1, saTwoFold, -1, saFourFold};
  constexpr int kCodonBlock = 64;
  // An entry stays true as long as the taxa seen so far do not disagree about that codon position.
  std::vector<std::array<bool, 3>> open(kCodonBlock);
  std::string triplet(3, ' ');
  for (int from = 0; from < codons; from += kCodonBlock) {
    const int len = std::min(kCodonBlock, codons - from);
    std::fill(open.begin(), open.begin() + len, std::array<bool, 3>{true, true, true});
    // Holds the codons of the block that still have an open position; the list shrinks from taxon
    // to taxon and ends the block early when it is empty.
    std::vector<int> live(static_cast<size_t>(len));
    for (int i = 0; i < len; ++i) live[i] = i;
    for (const char* row : rows) {
      if (live.empty()) break;
      size_t kept = 0;
      for (int i : live) {
        const int j = from + i;
        const int site[3] = {s1[j], s2[j], s3[j]};
        triplet[0] = row[site[0]];
        triplet[1] = row[site[1]];
        triplet[2] = row[site[2]];
        const std::uint8_t code = CodonInfo->GetCodonIndex(triplet);
        // A codon with a gap or an unknown base says nothing about degeneracy and leaves the
        // position as it was.
        if (!TCodons::IsInvalidCodon(code)) {
          for (int k = 0; k < 3; ++k) {
            if (!open[i][k]) continue;
            TSiteAttr& a = SiteAttrArray[site[k]];
            a.Include(kDegAttr[CodonInfo->GetRedundancy(code, k)]);
            if (a.Has(saZeroFold) + a.Has(saTwoFold) + a.Has(saFourFold) >= 2) {
              // Closing the position is what makes the disagreement final; with the three marks
              // merely removed, the next taxon would set one of them again.
              open[i][k] = false;
              a.Exclude(saZeroFold);
              a.Exclude(saTwoFold);
              a.Exclude(saFourFold);
            }
          }
        }
        // Compacts the list while it is being read. That works because kept never gets ahead of
        // the entry in hand.
        if (open[i][0] || open[i][1] || open[i][2]) live[kept++] = i;
      }
      live.resize(kept);
    }
  }
}

// Marks either well-covered sites or CpG pairs, whichever the display state has chosen, and
// removes the marks of both kinds first.
void TD_InputSeqData::UpdateCoverageAndCpG() {
  if (!(StaleAttrs & StaleCoverage)) return;
  StaleAttrs &= static_cast<std::uint8_t>(~StaleCoverage);
  TAttrWait wait("Partial Deletion", true);
  const ISeqDisplayState& state = SeqDisplayState();
  const int mark = state.MarkingAttr();
  // A percentage of 0 is taken as 100, the strictest setting.
  const int percent = state.MarkingPercent() == 0 ? 100 : state.MarkingPercent();
  const int n = std::min(NoOfSites, static_cast<int>(SiteAttrArray.size()));
  for (int s = 0; s < n; ++s) {
    SiteAttrArray[s].Exclude(saCoverage);
    SiteAttrArray[s].Exclude(saCpG);
  }
  if (mark != saCoverage && mark != saCpG) return;
  const std::vector<const char*> rows = UsedTaxaData();
  // Thresholds are exact integer comparisons against the taxa in use.
  const std::int64_t used = static_cast<std::int64_t>(rows.size());
  std::vector<std::int32_t> counts(kSiteBlock);
  if (mark == saCoverage) {
    for (int from = 0; from < n; from += kSiteBlock) {
      const int len = std::min(kSiteBlock, n - from);
      std::fill(counts.begin(), counts.begin() + len, 0);
      for (const char* row : rows)
        for (int i = 0; i < len; ++i) {
          const char c = row[from + i];
          // Counts the taxa that lack a proper residue here, not those that have one.
          counts[i] += IsNuc ? !IsNucleotideChar(c) : !IsAminoAcidChar(c);
        }
      for (int i = 0; i < len; ++i)
        if (std::int64_t{counts[i]} * 100 <= used * (100 - percent)) SiteAttrArray[from + i].Include(saCoverage);
    }
    return;
  }
  // CpG: counts of CG, TG and CA at each site and the next; a hit marks both sites.
  std::vector<std::array<std::int32_t, 3>> pairs(kSiteBlock);
  // Declared outside the block loop, so a hit at the last site of a block still marks the first
  // site of the next one.
  bool previousMarked = false;
  for (int from = 0; from < n; from += kSiteBlock) {
    const int len = std::min(kSiteBlock, n - from);
    std::fill(pairs.begin(), pairs.begin() + len, std::array<std::int32_t, 3>{});
    for (const char* row : rows)
      for (int i = 0; i < len; ++i) {
        const int s = from + i;
        // The last site has no neighbour to form a pair with.
        if (s + 1 >= n) break;
        const char c = UpperAscii(row[s]);
        const char d = UpperAscii(row[s + 1]);
        pairs[i][0] += c == 'C' && d == 'G';
        pairs[i][1] += (c == 'T' || c == 'U') && d == 'G';
        pairs[i][2] += c == 'C' && d == 'A';
      }
    for (int i = 0; i < len; ++i) {
      TSiteAttr& a = SiteAttrArray[from + i];
      // The second site of a hit is marked without being tested as the start of another pair, so
      // hits do not overlap.
      if (previousMarked) {
        a.Include(saCpG);
        previousMarked = false;
        continue;
      }
      // The most frequent of the three pairs has to reach the threshold alone; they are not added
      // up. With 10 taxa, four CG and three TG count as 4, so 40 percent is met and 50 is not.
      const std::int64_t top = std::max({pairs[i][0], pairs[i][1], pairs[i][2]});
      // Without the test for used taxa, 0 >= 0 would mark the sites of data with no taxon in use.
      if (used > 0 && top * 100 >= used * percent) {
        a.Include(saCpG);
        previousMarked = true;
      }
    }
  }
}

// Brings the attributes of the current view up to date: first the facts about each site, then the
// marks and counts of used sites that are built on them. A pass that belongs to the other view is
// skipped and keeps its stale bit until that view is shown.
void TD_InputSeqData::RefreshSiteAttributes() {
  const bool translated = IsShownTranslated();
  if ((StaleAttrs & StaleNucVariability) && IsNuc && !translated) {
    UpdateNucVariability();
    for (int k : {saNucConst, saNucVar, saNucParsimInfo, saNucSingleton}) RecountAttr(k);
  }
  if (StaleAttrs & StaleCoverage) {
    UpdateCoverageAndCpG();
    RecountAttr(SeqDisplayState().MarkingAttr());
    RecountAttr(saCpG);
  }
  if ((StaleAttrs & StaleAminoVariability) && (IsAmino || (IsCoding && translated))) {
    UpdateAminoVariability();
    for (int k : {saAminoConst, saAminoVar, saAminoParsimInfo, saAminoSingleton}) RecountAttr(k);
  }
  // Has to run before the next test, because it can itself set StaleUsedSiteCounts.
  if ((StaleAttrs & StaleCodonDegeneracy) && IsCoding && !translated) UpdateCodonDegeneracy();
  if (!(StaleAttrs & StaleUsedSiteCounts)) return;

  auto addIf = [](TSiteAttr& a, int has, int add) {
    if (a.Has(has)) a.Include(add);
  };
  // Used constant, variable, informative, singleton, gap and missing sites from the per-site facts
  // Source (six attributes in that order).
  auto usedSitePass = [&](const std::array<int, 6>& source) {
    constexpr std::array<int, 6> used = {saUsedConst, saUsedVar, saUsedParsimInfo, saUsedSingleton, saUsedGap,
                                         saUsedMissing};
    NoOfSitesUsed = 0;
    const int n = std::min(NoOfSites, static_cast<int>(SiteAttrArray.size()));
    for (int s = 0; s < n; ++s) {
      TSiteAttr& a = SiteAttrArray[s];
      // Marks from an earlier choice of sites go first, so an excluded site is left with none of
      // them.
      for (int k = saUsedGap; k <= saUsedSingleton; ++k) a.Exclude(k);
      if (!IsSiteUsed(s)) continue;
      ++NoOfSitesUsed;
      for (size_t k = 0; k < used.size(); ++k) addIf(a, source[k], used[k]);
    }
    for (int k = saUsedConst; k <= saUsedSingleton; ++k) RecountAttr(k);
  };
  if (IsNuc && !translated)
    usedSitePass({saNucConst, saNucVar, saNucParsimInfo, saNucSingleton, saNucGap, saNucMissing});
  if (IsCoding) {
    // Over the nucleotide sites whatever the view; while shown translated the sets of the first
    // indexes describe codons, so the gap and missing marks are left to the codon pass below.
    NoOfCodingSitesUsed = 0;
    const int n = std::min(NoOfNucSites, static_cast<int>(SiteAttrArray.size()));
    for (int s = 0; s < n; ++s) {
      TSiteAttr& a = SiteAttrArray[s];
      for (int k : {saUsedZeroFold, saUsedTwoFold, saUsedFourFold}) a.Exclude(k);
      // Asks DomainMarks directly, since IsSiteUsed would take s for a codon while the translation
      // is shown.
      if (a.Has(saNoncoding) || (DomainMarks != nullptr && !DomainMarks->IsSiteUsed(s))) continue;
      ++NoOfCodingSitesUsed;
      addIf(a, saZeroFold, saUsedZeroFold);
      addIf(a, saTwoFold, saUsedTwoFold);
      addIf(a, saFourFold, saUsedFourFold);
      if (!translated) {
        addIf(a, saNucGap, saUsedGap);
        addIf(a, saNucMissing, saUsedMissing);
      }
    }
    // RecountAttr stops at NoOfSites, so the nucleotide length is put in for the moment. With 300
    // nucleotides shown as 100 codons, only the first 100 sites would be counted otherwise. The
    // shown length has to be restored before the codon pass.
    const int shown = NoOfSites;
    NoOfSites = NoOfNucSites;
    for (int k : {saUsedZeroFold, saUsedTwoFold, saUsedFourFold}) RecountAttr(k);
    NoOfSites = shown;
  }
  if (IsAmino || (IsCoding && translated))
    usedSitePass({saAminoConst, saAminoVar, saAminoParsimInfo, saAminoSingleton, saAminoGap, saAminoMissing});
  // Cleared last, after both the marks and the counts are complete.
  StaleAttrs &= static_cast<std::uint8_t>(~StaleUsedSiteCounts);
}

// --- site filter ---

bool TD_InputSeqData::IsSiteIncluded(TDataSubsetOptions options, const std::vector<std::string>* labels, int site3,
                                     int site2, int site1) const {
  // The positions are passed in the order third, second, first; Site1 is the one that always has
  // to be given, the others matter only for codon-based subsets.
  auto has = [&](TDataSubsetBit bit) { return (options & DataSubsetBit(bit)) != 0; };
  auto marksUsed = [&](int site) {
    if (site < 0) return false;
    return DomainMarks == nullptr || DomainMarks->IsSiteUsed(site);
  };
  if (site1 < 0) return false;
  if (DomainMarks != nullptr) {
    bool ok;
    // The labelled choice wins if both label options are set; with neither, the labels play no
    // part.
    if (has(dsbLabelledSites))
      ok = DomainMarks->IsSiteUsedWithLabels(site1, labels != nullptr);
    else if (has(dsbUnlabelledSites))
      ok = DomainMarks->IsUnlabelledSiteUsed(site1);
    else
      ok = DomainMarks->IsSiteUsed(site1);
    if (!ok) return false;
  }
  // For other data the codon position options have no meaning, so passing the domain marks is
  // enough.
  if (!(IsNuc && IsCoding)) return true;
  if (has(dsbNucSites)) {
    if (site1 >= static_cast<int>(SiteAttrArray.size())) return false;
    const TSiteAttr& a = SiteAttrArray[static_cast<size_t>(site1)];
    // Each position type has to be allowed by its own option, and non-coding sites by theirs.
    if ((a.Has(saFirstPos) && !has(dsbFirstPos)) || (a.Has(saSecondPos) && !has(dsbSecondPos)) ||
        (a.Has(saThirdPos) && !has(dsbThirdPos)) || (a.Has(saNoncoding) && !has(dsbNoncodingSites)))
      return false;
    return true;
  }
  // A codon counts only as a whole; a position given as -1 makes it fail.
  if (has(dsbCodonBased)) return marksUsed(site1) && marksUsed(site2) && marksUsed(site3);
  return true;
}

int TD_InputSeqData::CountIncludedSites(TDataSubsetOptions options, const std::vector<std::string>* labels) const {
  int count = 0;
  // A codon-based subset counts codons, not nucleotides, so 900 coding sites give at most 300.
  if (IsCoding && (options & DataSubsetBit(dsbCodonBased)) && CodonSites1) {
    for (int j = 0; j < CodonSites1->Count(); ++j)
      count += IsSiteIncluded(options, labels, CodonSites3->Items(j), CodonSites2->Items(j), CodonSites1->Items(j));
    return count;
  }
  const int n = IsNuc ? NoOfNucSites : NoOfSites;
  // Single sites have no codon partners, hence the two -1.
  for (int s = 0; s < n; ++s) count += IsSiteIncluded(options, labels, -1, -1, s);
  return count;
}

int TD_InputSeqData::GetMaxInvalidTaxaPerSite(TDataSubsetOptions options, int noOfTaxa, int coveragePercent) {
  // Gives the number of taxa that may lack a residue at a site that is still kept: none under
  // complete deletion, and all of them when neither deletion option is set.
  if (options & DataSubsetBit(dsbCompleteDeletion)) return 0;
  if (!(options & DataSubsetBit(dsbPartialDeletion))) return noOfTaxa;
  // ceiling(p / 100 * n) in integers, so 93 % of 100 taxa needs exactly 93.
  const std::int64_t p = std::clamp(coveragePercent, 0, 100);
  // Adding 99 rounds the division up: 50 percent of 7 taxa gives (350 + 99) / 100 = 4 needed, so 3
  // may be missing.
  const std::int64_t needed = (p * noOfTaxa + 99) / 100;
  // At least one taxon must have a residue even at 0 percent; with 10 taxa the answer is then 9.
  return noOfTaxa - static_cast<int>(std::max<std::int64_t>(1, needed));
}

// --- translated blocks and motif search ---

void TD_InputSeqData::AllocateTranslatedBlocks(int codons) {
  // The extra byte is for the terminating zero that TranslateRow writes; a negative count is taken
  // as 0.
  const size_t blockSize = static_cast<size_t>(std::max(0, codons)) + 1;
  // Frees the old rows, so the taxa's pointers into them are invalid until the loop below replaces
  // them.
  FTranslated.clear();
  size_t taxa = 0;
  // Counts with the same test as the loop that hands out the rows, so the block has exactly enough
  // room.
  for (int i = 0; i < OtuInfos->NoOfOtus(); ++i) taxa += OtuInfos->Otu(i) != nullptr ? 1 : 0;
  // One block for every taxon, left for the translation to fill, on huge pages where the system
  // gives them: first touches of tens of megabytes are then a few page faults, not thousands.
  const size_t bytes = taxa * blockSize;
  FTranslated.push_back(std::make_unique_for_overwrite<char[]>(bytes));
  char* at = FTranslated.back().get();
  AdviseHugePages(at, bytes);
  for (int i = 0; i < OtuInfos->NoOfOtus(); ++i)
    if (TOtuInfo* o = OtuInfos->Otu(i)) {
      o->TranslatedData = at;
      // Makes the row read as an empty string for now; the bytes after it are still unset.
      o->TranslatedData[0] = '\0';
      at += blockSize;
    }
}

bool TD_InputSeqData::MatchBase(char seqChar, char motifChar) const {
  return MotifBaseMatches(seqChar, motifChar, IsAmino || IsShownTranslated());
}

// Returns whether the motif was found from StartSite on. The text, its length and the test for
// used sites all follow the current view, so a motif is searched in amino acids while the
// translation is shown.
bool TD_InputSeqData::MatchMotifAtSite(const std::string& motif, int row, bool addResult, int maxMismatches,
                                       int startSite) {
  if (!IsTaxonUsed(row)) return false;
  const TMotifQuery query{motif, maxMismatches, IsAmino || IsShownTranslated()};
  auto result = MatchMotif(query, GetSequence(row), NoOfSites, startSite, [this](int site) { return IsSiteUsed(site); });
  if (result == nullptr) return false;
  // Stores the taxon's slot instead of its display row, which is what the export looks names up
  // by.
  result->Sequence = DispTaxaList->Items(row);
  // Without AddResult the hit is thrown away and only the answer counts.
  if (addResult) AddSearchResult(std::move(result));
  return true;
}

// The list keeps ownership, so the pointer is valid only as long as the result stays in it.
TSearchResult* TD_InputSeqData::GetSearchResult(int index) const {
  if (index < 0 || index >= GetNoOfSearchResults())
    throw EOrvaError("Out of Bounds error, accessing invalid index of FSearchResults");
  return SearchResults[static_cast<size_t>(index)].get();
}

std::vector<TSearchResult*> TD_InputSeqData::GetSortedSearchResults() const { return SortSearchResults(SearchResults); }

void TD_InputSeqData::MoveSearchResults(int fromRow, int toRow) {
  // The rows count from 1 and are turned into slots, since the results refer to taxa by slot.
  RemapSearchResultTaxa(SearchResults, DispTaxaList->Items(fromRow - 1), DispTaxaList->Items(toRow - 1));
}

void TD_InputSeqData::ExportSearchResults(std::vector<std::string>& lines, int exportType, TRuntimeProgress* progress,
                                          const std::string& fileName) {
  const std::vector<TSearchResult*> sorted = GetSortedSearchResults();
  auto name = [this](int slot) {
    const TOtuInfo* o = slot >= 0 && slot < OtuInfos->NoOfOtus() ? OtuInfos->Otu(slot) : nullptr;
    return o != nullptr ? o->Name : std::string();
  };
  auto percent = [progress](int p) {
    if (progress != nullptr) progress->UpdatePercentProgress(p);
  };
  const std::vector<TSearchResultRow> rows = SearchResultRows(sorted, name);
  const bool workbook = IsExcelExportType(exportType) || IsExcelXmlExportType(exportType) || IsOdsExportType(exportType);
  // CSV goes through the file writer only when a file name is given, and its lines are filled in
  // afterwards as well. The spreadsheet formats return without touching Lines.
  if (workbook || (IsCsvExportType(exportType) && !fileName.empty())) {
    if (!SaveSearchResultsWorkbook(rows, fileName, ExportTypeToOutputFormat(exportType), percent))
      throw EOrvaError("");  // the writer has told the user why
    if (workbook) return;
  }
  // The text lines take the longest name as a width, so it is updated just before use.
  UpdateMaxTaxaNameLen();
  lines = SearchResultLines(rows, MaxTaxaNameLen);
}

void TD_InputSeqData::WriteNexusDnaData(std::vector<std::string>& lines, const std::vector<std::string>& sequences,
                                        int noOfSites, const std::vector<std::string>* names) const {
  if (names && names->size() != sequences.size())
    throw EOrvaError("The NEXUS text needs one name per sequence (" + std::to_string(names->size()) + " names, " +
                     std::to_string(sequences.size()) + " sequences).");
  // Without Names, sequence r is taken to belong to display row r, so the caller has to pass the
  // sequences in display order.
  auto nameOf = [&](size_t r) { return names ? (*names)[r] : GetTaxaName(static_cast<int>(r)); };
  // Quoted NEXUS names double an apostrophe of their own.
  auto quoted = [](const std::string& name) {
    std::string q = "'";
    for (char c : name) q += c == '\'' ? std::string("''") : std::string(1, c);
    return q + "'";
  };
  lines.push_back("#NEXUS");
  lines.push_back("");
  lines.push_back("BEGIN TAXA;");
  lines.push_back("        DIMENSIONS NTAX=" + std::to_string(sequences.size()) + ";");
  lines.push_back("        TAXLABELS");
  std::string labels(16, ' ');
  for (size_t r = 0; r < sequences.size(); ++r) labels += quoted(nameOf(r)) + " ";
  lines.push_back(labels);
  lines.push_back(";");
  lines.push_back("END;");
  lines.push_back("");
  lines.push_back("BEGIN CHARACTERS;");
  lines.push_back("        DIMENSIONS NCHAR=" + std::to_string(noOfSites) + ";");
  lines.push_back("        FORMAT");
  // IQ-TREE reads the block by its data type: amino acids are no DNA.
  lines.push_back(IsAmino ? "                DATATYPE=PROTEIN" : "                DATATYPE=DNA");
  lines.push_back(std::string("                GAP=") + GapSym);
  lines.push_back(std::string("                MISSING=") + MissSym);
  lines.push_back("        ;");
  lines.push_back("");
  lines.push_back("MATRIX");
  // Longer sequences are cut to the announced NCHAR. Shorter ones are not padded, so the caller
  // must supply at least noOfSites letters in each.
  for (size_t r = 0; r < sequences.size(); ++r)
    lines.push_back("      " + quoted(nameOf(r)) + " " +
                    sequences[r].substr(0, static_cast<size_t>(std::max(0, noOfSites))));
  lines.push_back(";");
  lines.push_back("END;");
}

}  // namespace orva
