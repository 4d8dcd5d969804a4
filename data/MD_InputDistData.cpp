/*
 * Holds a triangle of pairwise distances, answers display queries on it, averages it over groups
 * and writes it out as text lines or spreadsheets. Each taxon's Data points into the row of its
 * own Id in FLower, so whatever replaces a row must set the pointer again; lookups by taxon go
 * through RowDistance. Taxa and triangle are set first, then Initialize checks them and builds the
 * display list and the largest distance. Negative values count as missing in means and maxima.
 * Exports run through a helper class that gathers lines or sheet rows in order.
 */
#include "data/MD_InputDistData.h"

#include <algorithm>
#include <cmath>

#include "core/EOrvaError.h"
#include "core/MErrorMessages.h"
#include "core/MNumberFormat.h"
#include "core/MStringUtils.h"
#include "core/MVersionInfo.h"
#include "core/spreadsheet/IWaitWindow.h"
#include "core/spreadsheet/MExcelWrite.h"
#include "data/IExplorerDisplayState.h"
#include "data/MDataSession.h"

namespace orva {

namespace {

std::unique_ptr<TD_InputDistdata> gActiveDistData;

// A taxon's row is only sure to reach its own Id, so the pair is read from the row of the higher
// one: Ids 2 and 5 give entry 2 of row 5 in either argument order. Both Ids must be valid and that
// row present, as nothing is checked here.
double RowDistance(const TOtuInfo& a, const TOtuInfo& b) {
  return a.Id >= b.Id ? static_cast<const double*>(a.Data)[b.Id] : static_cast<const double*>(b.Data)[a.Id];
}

}  // namespace

TD_InputDistdata* D_InputDistData() { return gActiveDistData.get(); }

void SetD_InputDistData(std::unique_ptr<TD_InputDistdata> data) {
  // The new taxa are registered before the old data go, so nothing sees freed taxa.
  SetActiveDistanceOtuInfos(data != nullptr ? data->OtuInfos.get() : nullptr);
  // After the swap the parameter holds the old data and frees them when it goes. By then
  // gActiveDistData points to the new data, so the old object's destructor does not clear the
  // registration just made.
  std::swap(gActiveDistData, data);
}

// Starts with an empty triangle rather than null, since the methods below dereference FLower
// unchecked.
TD_InputDistdata::TD_InputDistdata() : FLower(std::make_shared<PDistanceMatrix>()) {}

TD_InputDistdata::~TD_InputDistdata() {
  if (gActiveDistData.get() == this) SetActiveDistanceOtuInfos(nullptr);
}

void TD_InputDistdata::SetLowerTriangle(PDistanceMatrix lower) {
  FLower = std::make_shared<PDistanceMatrix>(std::move(lower));
  PDistanceMatrix& rows = *FLower;
  // Without taxa there is no pointer to set, so OtuInfos has to be in place before this call for
  // Data to be filled.
  if (OtuInfos == nullptr) return;
  for (int i = 0; i < OtuInfos->NoOfOtus(); ++i) {
    TOtuInfo* o = OtuInfos->Otu(i);
    if (o == nullptr) continue;
    const auto id = static_cast<std::size_t>(o->Id);
    // A row that stops short of its own diagonal entry gives null, which Initialize then reports.
    o->Data = o->Id >= 0 && id < rows.size() && rows[id].size() > id ? rows[id].data() : nullptr;
  }
}

// Replaces one taxon's row and leaves the values of the others alone. The new row has to reach the
// taxon's own Id; MaxDistance is not recomputed here.
void TD_InputDistdata::SetTaxonDistances(TOtuInfo& otu, std::vector<double> row) {
  if (otu.Id < 0 || static_cast<std::size_t>(otu.Id) >= row.size())
    RaiseErrorMessage(HC_Unexpected_Error, "The distances of taxon " + otu.Name + " do not reach its own Id.");
  const auto id = static_cast<std::size_t>(otu.Id);
  if (FLower.use_count() > 1) {
    // A run reads the triangle: the data go on in a copy (the other taxa's rows move with it).
    FLower = std::make_shared<PDistanceMatrix>(*FLower);
    for (int i = 0; OtuInfos && i < OtuInfos->NoOfOtus(); ++i)
      if (TOtuInfo* o = OtuInfos->Otu(i); o && o->Id >= 0 && static_cast<std::size_t>(o->Id) < FLower->size() && o->Data)
        o->Data = (*FLower)[static_cast<std::size_t>(o->Id)].data();
  }
  PDistanceMatrix& rows = *FLower;
  // Growing the triangle moves the row vectors but not their buffers, so the other taxa's Data
  // pointers stay good.
  if (rows.size() <= id) rows.resize(id + 1);
  row.resize(id + 1);
  row.shrink_to_fit();
  rows[id] = std::move(row);
  otu.Data = rows[id].data();
}

// --- life cycle and queries ---

void TD_InputDistdata::Initialize() {
  if (OtuInfos == nullptr) RaiseErrorMessage(HC_Unexpected_Error, "The distance data have no taxa.");
  // A negative count means it has not been set; a count set beforehand is kept, and the checks
  // below then cover that many slots.
  if (NoOfTaxa < 0) NoOfTaxa = OtuInfos->NoOfOtus();
  // Every distance is read through a row and a column Id: check them once here.
  for (int i = 0; i < NoOfTaxa; ++i) {
    const TOtuInfo* o = OtuInfos->Otu(i);
    if (o == nullptr || o->Data == nullptr || o->Id < 0 || o->Id >= NoOfTaxa)
      RaiseErrorMessage(HC_Unexpected_Error, "The distance data of taxon " + std::to_string(i + 1) + " are missing.");
  }
  if (gActiveDistData.get() == this) SetActiveDistanceOtuInfos(OtuInfos.get());
  DispTaxaList = std::make_unique<TLongintList>();
  UpdateDispTaxaList();
  ComputeMaxDistance();
}

// i and j are slots in OtuInfos, which need not equal the Ids that RowDistance uses.
double TD_InputDistdata::GetDistance(int i, int j) const { return RowDistance(*OtuInfos->Otu(i), *OtuInfos->Otu(j)); }

// Reads the triangle itself by Id, so unused taxa count too, unlike in GetAvgDistance.
void TD_InputDistdata::ComputeMaxDistance() {
  // Every pair once: the taxa's Ids are 0..NoOfTaxa-1 (Initialize checks them).
  MaxDistance = 0;
  for (int i = 1; i < NoOfTaxa && static_cast<std::size_t>(i) < FLower->size(); ++i) {
    const double* row = (*FLower)[static_cast<std::size_t>(i)].data();
    for (int j = 0; j < i; ++j)
      if (const double d = row[j]; d >= 0) MaxDistance = std::max(MaxDistance, std::fabs(d));
  }
}

// Averages over pairs with both taxa used and a distance of 0 or more: 0.2, 0.4 and one missing
// value give 0.3. With no such pair the result is InvalidDistance, not 0.
double TD_InputDistdata::GetAvgDistance() const {
  double sum = 0;
  int count = 0;
  for (int i = 1; i < NoOfTaxa; ++i) {
    if (!OtuInfos->Otu(i)->IsUsed) continue;
    for (int j = 0; j < i; ++j) {
      if (!OtuInfos->Otu(j)->IsUsed) continue;
      if (const double d = GetDistance(i, j); d >= 0) {
        sum += d;
        ++count;
      }
    }
  }
  return count > 0 ? sum / count : InvalidDistance;
}

// Maps display rows to slots in OtuInfos. Without an explorer state, or when it does not ask for
// used taxa only, the rows are the slots 0 to NoOfTaxa - 1 and no count is passed to the state.
void TD_InputDistdata::UpdateDispTaxaList() {
  if (!DispTaxaList) DispTaxaList = std::make_unique<TLongintList>();
  IDistDisplayState* state = InstalledDistDisplayState();
  if (state != nullptr && state->ShowOnlySelected()) {
    state->SetNoOfDisplayedTaxa(OtuInfos->GetUsedOtuIndices(DispTaxaList.get()));
  } else {
    DispTaxaList->Clear();
    for (int i = 0; i < NoOfTaxa; ++i) DispTaxaList->Add(i);
  }
}

// Goes from display row to slot to taxon. A row outside the list or a negative slot gives null,
// which the callers turn into an empty name, false or a missing distance.
TOtuInfo* TD_InputDistdata::SlotOtu(int row) const {
  if (!DispTaxaList || row < 0 || row >= DispTaxaList->Count()) return nullptr;
  const int slot = DispTaxaList->Items(row);
  return slot >= 0 ? OtuInfos->Otu(slot) : nullptr;
}

std::string TD_InputDistdata::GetDisplayedTaxonName(int row) const {
  const TOtuInfo* o = SlotOtu(row);
  return o != nullptr ? o->Name : std::string();
}

std::string TD_InputDistdata::GetDisplayedGroupName(int row) const {
  const TOtuInfo* o = SlotOtu(row);
  return o != nullptr ? o->GroupName : std::string();
}

bool TD_InputDistdata::IsTaxonUsed(int row) const {
  const TOtuInfo* o = SlotOtu(row);
  return o != nullptr && o->IsUsed;
}

double TD_InputDistdata::GetDisplayedDistance(int row, int col, bool& isMissing) const {
  isMissing = false;
  // The diagonal and the cells above it are not shown rather than missing: isMissing stays false,
  // so a caller can tell an empty cell from a pair without a distance.
  if (col >= row) return InvalidDistance;
  const TOtuInfo* a = SlotOtu(row);
  const TOtuInfo* b = SlotOtu(col);
  if (a == nullptr || b == nullptr) {
    isMissing = true;
    return InvalidDistance;
  }
  const double d = RowDistance(*a, *b);
  isMissing = d <= InvalidDistance;
  return d;
}

// The display list supplies just the number of rows; their order comes from taxa. Row i needs room
// for i values and row 0 is not touched. Missing distances are copied as they are.
void TD_InputDistdata::FillDistanceMatrix(PDistanceMatrix* matrix, const std::vector<TOtuInfo*>& taxa) const {
  const int n = DispTaxaList ? DispTaxaList->Count() : 0;
  if (matrix == nullptr || static_cast<int>(matrix->size()) < n || static_cast<int>(taxa.size()) < n)
    RaiseErrorMessage(HC_Unexpected_Error, "Caller function did not send enough memory.");
  for (int i = 1; i < n; ++i) {
    TDoubleArray& row = (*matrix)[static_cast<size_t>(i)];
    if (static_cast<int>(row.size()) < i)
      RaiseErrorMessage(HC_Unexpected_Error, "Caller function did not send enough memory.");
    for (int j = 0; j < i; ++j) row[static_cast<size_t>(j)] = RowDistance(*taxa[i], *taxa[j]);
  }
}

// --- group means ---

std::unique_ptr<TResultsWindowSetupOptions> TD_InputDistdata::ComputeGroupAverages(char kind) const {
  // Kind T gives means within groups, U means between groups, and V the between means less the
  // average of the two within means. One pass over the pairs of used taxa gathers the sums for
  // whichever is asked.
  std::vector<TOtuInfo*> taxa;
  if (OtuInfos) OtuInfos->GetUsedOtuInfos(taxa, true);
  std::vector<int> group(taxa.size(), -1);
  AssignGroupIndices(taxa, group);
  // Groups are numbered without regard to case, so they are counted the same way.
  int g = 0;
  for (int k : group) g = std::max(g, k + 1);
  if (kind == 'T' && g < 1) RaiseErrorMessage(HC_Missing_Groups, "At least one group must be defined and selected.");
  if ((kind == 'U' || kind == 'V') && g < 2)
    RaiseErrorMessage(HC_Missing_Groups, "At least two groups must be defined and selected.");
  const int n = static_cast<int>(taxa.size());
  if (n < 2) RaiseErrorMessage(HC_Too_Few_Taxa, "At least two taxa need to be selected.");

  const bool within = kind == 'T' || kind == 'V';
  const bool between = kind == 'U' || kind == 'V';
  std::vector<double> withinSum(static_cast<size_t>(g), 0.0);
  std::vector<int> withinCount(static_cast<size_t>(g), 0);
  PDistanceMatrix betweenSum = CreateDistanceMatrix(g, false);
  std::vector<std::vector<int>> betweenCount(static_cast<size_t>(g));
  for (int a = 0; a < g; ++a) betweenCount[static_cast<size_t>(a)].assign(static_cast<size_t>(a + 1), 0);
  for (int i = 1; i < n; ++i)
    for (int j = 0; j < i; ++j) {
      int a = group[static_cast<size_t>(i)], b = group[static_cast<size_t>(j)];
      if (a < 0 || b < 0) continue;
      // The triangles hold their rows by the higher group index, so the pair is put in that order.
      if (a < b) std::swap(a, b);
      const double d = RowDistance(*taxa[static_cast<size_t>(i)], *taxa[static_cast<size_t>(j)]);
      if (d < 0) continue;
      if (a == b && within) {
        withinSum[static_cast<size_t>(a)] += d;
        ++withinCount[static_cast<size_t>(a)];
      } else if (a != b && between) {
        betweenSum[static_cast<size_t>(a)][static_cast<size_t>(b)] += d;
        ++betweenCount[static_cast<size_t>(a)][static_cast<size_t>(b)];
      }
    }

  auto result = std::make_unique<TResultsWindowSetupOptions>();
  result->NoOfGroups = g;
  result->GroupNames.assign(static_cast<size_t>(g), std::string());
  // Running backwards lets the first taxon of a group overwrite the others, so its spelling names
  // the group when they differ in case.
  for (int i = n - 1; i >= 0; --i)
    if (group[static_cast<size_t>(i)] >= 0) result->GroupNames[static_cast<size_t>(group[static_cast<size_t>(i)])] = taxa[static_cast<size_t>(i)]->GroupName;
  auto mean = [](double sum, int count) { return count >= 1 ? sum / count : InvalidDistance; };
  if (kind == 'T') {
    result->WithinGroupMeans.resize(static_cast<size_t>(g));
    for (int a = 0; a < g; ++a)
      result->WithinGroupMeans[static_cast<size_t>(a)] = mean(withinSum[static_cast<size_t>(a)], withinCount[static_cast<size_t>(a)]);
  } else {
    result->BetweenGroupMeans = CreateDistanceMatrix(g, false);
    for (int a = 1; a < g; ++a)
      for (int b = 0; b < a; ++b) {
        const int count = betweenCount[static_cast<size_t>(a)][static_cast<size_t>(b)];
        double value = mean(betweenSum[static_cast<size_t>(a)][static_cast<size_t>(b)], count);
        if (kind == 'V') {
          // Net distances need both within means: a group of one taxon has none, while a group
          // of identical taxa has a valid within mean of 0.
          const int ca = withinCount[static_cast<size_t>(a)], cb = withinCount[static_cast<size_t>(b)];
          // A between mean of 0.5 with within means of 0.1 and 0.2 gives 0.5 - 0.3 * 0.5 = 0.35.
          value = count >= 1 && ca >= 1 && cb >= 1
                      ? value - (withinSum[static_cast<size_t>(a)] / ca + withinSum[static_cast<size_t>(b)] / cb) * 0.5
                      : InvalidDistance;
        }
        result->BetweenGroupMeans[static_cast<size_t>(a)][static_cast<size_t>(b)] = value;
      }
  }
  const char* title = kind == 'T'   ? ": Avg. distance within groups"
                      : kind == 'U' ? ": Avg. distance between groups"
                                    : ": Avg. net distance between groups";
  result->Caption = GetShortProgramName() + title;
  return result;
}

// --- export ---

std::vector<std::string> TD_InputDistdata::ExportData(const TDistExportOptions& options) const {
  std::vector<TOtuInfo*> used;
  if (OtuInfos)
    for (int i = 0; i < NoOfTaxa; ++i)
      if (TOtuInfo* o = OtuInfos->Otu(i); o != nullptr && o->IsUsed) used.push_back(o);
  std::vector<std::string> names;
  for (const TOtuInfo* o : used) names.push_back(o->GroupName.empty() ? o->Name : o->Name + "_{" + o->GroupName + "}");
  const int n = static_cast<int>(used.size());
  PDistanceMatrix matrix = CreateDistanceMatrix(n, false);
  for (int k = 1; k < n; ++k)
    for (int j = 0; j < k; ++j) matrix[static_cast<size_t>(k)][static_cast<size_t>(j)] = RowDistance(*used[k], *used[j]);
  TDistExportOptions matrixOptions = options;
  matrixOptions.IsOneDimensional = false;
  return ExportDistanceMatrix(matrixOptions, &names, &matrix);
}

namespace {

// Outer blanks go first and inner ones become underscores, so spaces do not split a name after its
// # mark: Homo sapiens becomes Homo_sapiens.
std::string MatrixName(const std::string& name) {
  std::string s = Trim(name);
  std::replace(s.begin(), s.end(), ' ', '_');
  return s;
}

int DigitCount(int value) { return static_cast<int>(std::to_string(std::max(value, 0)).size()); }

// Call Header, then Columns or Matrix, then Finish. Text output gathers in Lines and spreadsheet
// output in Xl, where CSV rows wait until Finish moves them to Lines. The options, names and
// matrix are held by reference and must outlive the object.
class TDistExporter {
 public:
  TDistExporter(const TDistExportOptions& o, const std::vector<std::string>& names, const PDistanceMatrix& m)
      : O(o), Names(names), M(m), N(static_cast<int>(names.size())) {
    if (O.IsSpreadsheetFormat()) {
      Xl = std::make_unique<TExcelWrite>("Distance Data");
      Xl->SetOutputEnabled(true);
      // Rows are written in order: an XLSX file takes them as they come.
      if (O.OutputFormat == ofXlsx && !O.FileName.empty()) Xl->StreamXlsxTo(O.FileName);
    }
  }

  std::vector<std::string> Lines;
  std::unique_ptr<TExcelWrite> Xl;

  // Takes the pair in either order and checks both bounds, as N comes from the names and not from
  // the matrix.
  double At(int i, int j) const {
    if (i < j) std::swap(i, j);
    if (i >= static_cast<int>(M.size()) || j >= static_cast<int>(M[static_cast<size_t>(i)].size()))
      RaiseErrorMessage(HC_Unexpected_Error, "The distance matrix is smaller than its list of names.");
    return M[static_cast<size_t>(i)][static_cast<size_t>(j)];
  }

  void Header() {
    if (O.OutputFormat == ofOwnData) {
      Lines.push_back("#orva");
      Lines.push_back("!Title: " + OwnFormatCommandText(O.Title) + ";");
      Lines.push_back(std::string("!Format DataType=Distance") +
                      (O.IsLowerLeft ? " DataFormat=LowerLeft" : " DataFormat=UpperRight") +
                      " NTaxa=" + std::to_string(N) + ";");
    } else if (O.OutputFormat == ofText && !O.Title.empty()) {
      Lines.push_back("Title: " + O.Title);
    }
  }

  void Columns() {
    // The name columns hold their headers too, so the header line never runs together.
    int longest = static_cast<int>(TextWidth("Species 1"));
    for (const auto& s : Names) longest = std::max(longest, static_cast<int>(TextWidth(s)));
    if (Xl) {
      for (const char* h : {"Species 1", "Species 2", "Dist"}) Xl->Add(h);
      Xl->WriteRow(0);
    } else {
      Lines.emplace_back();
      Lines.push_back(PadStrRight("Species 1", longest + 1) + PadStrRight("Species 2", longest + 1) +
                      PadStrRight("Distance", longest));
    }
    // Runs down the lower triangle and names the earlier taxon first, so three taxa give the pairs
    // 1-2, 1-3 and 2-3.
    for (int i = 1; i < N; ++i)
      for (int j = 0; j < i; ++j) {
        const double d = At(i, j);
        if (Xl) {
          Xl->Add(Names[static_cast<size_t>(j)]);
          Xl->Add(Names[static_cast<size_t>(i)]);
          if (d >= 0)
            Xl->AddFloat(d, O.Precision);
          else
            Xl->Add("n/c");
          Xl->WriteRow(0);
        } else {
          Lines.push_back(PadStrRight(Names[static_cast<size_t>(j)], longest + 1) +
                          PadStrRight(Names[static_cast<size_t>(i)], longest + 1) +
                          (d >= 0 || O.AllowNegative ? FormatFixed(d, O.Precision) : std::string("n/c")));
        }
      }
  }

  void Matrix() {
    const int digits = DigitCount(N);
    double largest = 0;
    for (int i = 1; i < N; ++i)
      for (int j = 0; j < i; ++j)
        if (const double d = At(i, j); d >= 0) largest = std::max(largest, d);
    const int decimals = std::max(O.Precision, 0);
    // Integer digits as the value is written, so rounding up (9.99996 to 10.0000) still fits.
    const int intDigits =
        static_cast<int>(FormatFixed(largest, decimals).size()) - (decimals > 0 ? decimals + 1 : 0);
    // Room for a sign if negatives are allowed, the integer digits, the point and the decimals. A
    // largest value of 12.5 with 4 decimals is written 12.5000, which gives 2 + 5 = 7 without the
    // sign.
    const int w = std::max(intDigits, 1) + (O.AllowNegative ? 1 : 0) + (decimals > 0 ? decimals + 1 : 0);
    if (!Xl) {
      Lines.emplace_back();
      for (int k = 0; k < N; ++k)
        Lines.push_back("[" + IntToStrWidth(k + 1, digits) + "] #" + MatrixName(Names[static_cast<size_t>(k)]));
      Lines.emplace_back();
    }
    // A limit of 0 or less puts all columns in one block. With 10 taxa and a limit of 4, the
    // blocks cover columns 0-3, 4-7 and 8-9.
    const int perBlock = O.MaxColumnsPerBlock > 0 ? O.MaxColumnsPerBlock : std::max(N, 1);
    for (int first = 0; first < N; first += perBlock) {
      const int last = std::min(first + perBlock, N) - 1;
      if (Xl) {
        Xl->AddBlank();
        for (int c = first; c <= last; ++c) Xl->Add(c + 1);
        Xl->WriteRow(0);
      } else {
        std::string h = "[" + BlankString(digits + 1) + " ";
        for (int c = first; c <= last; ++c) h += IntToStrWidth(c + 1, w + 1);
        Lines.push_back(h + "]");
      }
      for (int r = 0; r < N; ++r) {
        // Skips rows that have no cell in this block. For columns 4-7 of 10, the lower left writes
        // rows 4 to 9 and the upper right rows 0 to 7; rows 4 and 7 respectively hold blanks only.
        if (O.IsLowerLeft ? r < first : r > last) continue;
        std::string line = "[" + IntToStrWidth(r + 1, digits) + "]  ";
        if (Xl) Xl->Add(MatrixName(Names[static_cast<size_t>(r)]));
        const int end = O.IsLowerLeft ? std::min(last, r) : last;
        for (int c = first; c <= end; ++c) {
          const bool empty = O.IsLowerLeft ? c >= r : c <= r;
          if (empty) {
            // A blank cell takes the full cell width, so the values after it in an upper-right row
            // stay in their columns.
            line += BlankString(w + 1);
            if (Xl) Xl->AddBlank();
            continue;
          }
          const double d = At(r, c);
          if (d < 0 && !O.AllowNegative) {
            line += PadStrRight("?", w) + " ";
            if (Xl) Xl->Add("?");
          } else {
            line += FormatFixed(d, decimals, w) + " ";
            if (Xl) Xl->AddFloat(d, decimals);
          }
        }
        if (Xl)
          Xl->WriteRow(0);
        else
          Lines.push_back(line);
      }
      if (Xl)
        Xl->SkipRow(0);
      else
        Lines.emplace_back();
    }
  }

  void Finish() {
    if (!Xl) return;
    // CSV goes back to the caller as lines, while the other spreadsheet formats are saved under
    // O.FileName.
    if (O.OutputFormat == ofCsv) {
      for (auto& line : Xl->GetCsvLines()) Lines.push_back(std::move(line));
    } else {
      Xl->SaveFile(O.FileName, O.OutputFormat, true);
    }
  }

 private:
  const TDistExportOptions& O;
  const std::vector<std::string>& Names;
  const PDistanceMatrix& M;
  const int N;
};

}  // namespace

// Null arguments are raised to the caller before the wait window opens. Standard exceptions thrown
// while writing are shown to the user instead and do not leave this function, so a normal return
// does not prove a complete export.
std::vector<std::string> ExportDistanceMatrix(const TDistExportOptions& options, const std::vector<std::string>* names,
                                              const PDistanceMatrix* matrix) {
  if (matrix == nullptr) RaiseErrorMessage(HC_Unexpected_Error, "No Distance Data Given, unable to export");
  if (names == nullptr) RaiseErrorMessage(HC_Unexpected_Error, "Names not provided, unable to export");
  std::unique_ptr<IWaitWindow> wait = CreateWaitWindow();
  wait->SetMessageText("Exporting and Formatting to Excel");
  wait->Show();
  TDistExporter exporter(options, *names, *matrix);
  try {
    exporter.Header();
    if (options.IsColumnFormat)
      exporter.Columns();
    else
      exporter.Matrix();
    exporter.Finish();
  } catch (const std::exception& e) {
    // The caller still gets the lines gathered so far.
    wait->Hide();
    ShowErrorMessage(EOrvaError(e.what()));
    return std::move(exporter.Lines);
  }
  wait->Hide();
  return std::move(exporter.Lines);
}

// --- data session ---

void TD_InputDistdata::WriteSessionFile(const std::string& fileName) const { WriteDistDataSessionFile(*this, fileName); }

}  // namespace orva
