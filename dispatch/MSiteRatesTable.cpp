// Position-by-position rates: the posterior probability of each rate category at each site, the
// site's relative rate, as a table in the output format the user chooses.
#include <algorithm>
#include <span>

#include "analysis/options/MAnalysisInfo.h"
#include "core/EOrvaError.h"
#include "core/IResultWindows.h"
#include "core/MAtomicFile.h"
#include "core/MEnumNames.h"
#include "core/MNumberFormat.h"
#include "core/MPromptUserForOutput.h"
#include "core/spreadsheet/MExcelWrite.h"
#include "data/MD_InputSeqData.h"
#include "dispatch/MAnalysisRun.h"
#include "dispatch/MAnalysisSummary.h"
#include "dispatch/MLegendGenerator.h"
#include "dispatch/MResultDisplay.h"
#include "dispatch/MResultPages.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "engines/likelihood/MModelInfo.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"

namespace orva {

namespace {

const TMLTreeAnalyzer& SiteAnalyzer(const TAnalysisInfo& Info) {
  if (!Info.MyMLAnalyzer) throw EOrvaError("The run holds no likelihood analysis.");
  return *Info.MyMLAnalyzer.get();
}

int FirstTreeTaxa(const TAnalysisInfo& Info) {
  // The first tree's own count wins, as a tree may hold another number of taxa than the data;
  // analyzer and run figures are fallbacks.
  if (Info.MyOriTreeList && Info.MyOriTreeList->Count() > 0) return Info.MyOriTreeList->Items(0)->NoOfOTUs();
  return Info.MyMLAnalyzer ? Info.MyMLAnalyzer.get()->GetNoOfSeqs() : Info.NoOfSeqs;
}

// The site's number in the full alignment: from the last data preparation when it kept this run's
// sites, else its place in the analysed data.
std::vector<std::int32_t> SiteNumbers(const TAnalysisInfo& Info, int Sites) {
  // Indexes are used only when there is exactly one for each site; otherwise the next source is
  // tried, ending in plain numbers from 1.
  if (static_cast<int>(Info.SiteIndexes.size()) == Sites) return Info.SiteIndexes;
  if (const TD_InputSeqData* d = D_InputSeqData(); d && static_cast<int>(d->IncludedSites.size()) == Sites)
    return d->IncludedSites;
  std::vector<std::int32_t> n(static_cast<std::size_t>(Sites));
  for (int s = 0; s < Sites; ++s) n[static_cast<std::size_t>(s)] = s + 1;
  return n;
}

TNamedValues SiteRatesCaptionValues(const TAnalysisInfo& Info, const TModelInfo& M) {
  const TMLTreeAnalyzer& a = SiteAnalyzer(Info);
  const bool invar = Info.MyDistPack && Info.MyDistPack->ContainsDistType(gdInvar);
  TNamedValues v = {{"Title", "Position-by-Position rates"},
                    {"LogL", FloatToStrFixed(a.GetLogLikelihood(), 12, 3)},
                    {"NoOfSeqs", std::to_string(a.GetNoOfSeqs())},
                    {"NoOfSites", std::to_string(a.GetNoOfSites())},
                    {"TreeUsedString", TreeUsedString(Info)},
                    {"ModelName", M.FullName.empty() ? M.ModelName : M.FullName},
                    {"PropOfInvariant", invar ? FloatToStrFixed(100 * M.Invar, 12, 4) : "N/A"}};
  // Below two rates there is no gamma distribution to report: the parameter reads N/A and
  // NoOfGCats is not set at all.
  v.emplace_back("HasGamma", M.NoOfRates >= 2 ? "True" : "False");
  v.emplace_back("HasInvar", invar ? "True" : "False");
  if (M.NoOfRates < 2) {
    v.emplace_back("GammaPara", "N/A");
  } else {
    v.emplace_back("GammaPara", FloatToStrFixed(M.Gamma, 12, 4));
    v.emplace_back("NoOfGCats", std::to_string(M.NoOfRates));
  }
  return v;
}

}  // namespace

bool SiteRatesXlsAllowed(const TAnalysisInfo& Info) {
  const int sites = Info.MyMLAnalyzer ? Info.MyMLAnalyzer.get()->GetNoOfSites() : Info.NoOfSites;
  return sites <= 32760 && FirstTreeTaxa(Info) <= 250;
}

// Columns are site number, relative rate, the invariant class if present, then the K categories;
// rows 0 to 3 are headers and sites start at row 4. With K = 4 and an invariant class, fixed is 3
// and last is 6. SiteNumbers needs an entry for each of the RelRates, and Probs K + 1 for each.
void WriteSiteRatesSheet(const TSiteRatesData& D, TExcelWrite& W, const std::function<void(int)>& Progress) {
  const int K = static_cast<int>(D.CategoryRates.size());
  const int fixed = D.Invar ? 3 : 2;
  const int sites = static_cast<int>(D.RelRates.size());
  const int last = fixed + K - 1;
  // Header rows.
  W.Add("Most Probable");
  W.WriteRow(0);
  W.MergeCells(TRect{0, 0, 5, 0}, 1, 5);
  W.AddBorders(TRect{0, 0, 5, 0}, 0, 4, 0);
  for (int i = 0; i < fixed; ++i) W.AddBlank();
  W.Add("Gamma Categories");
  W.WriteRow(0);
  if (K > 1) W.MergeCells(TRect{fixed, 1, last, 1}, 1, 5);
  // One blank fewer than the fixed columns puts "#" just left of category 1.
  for (int i = 0; i < fixed - 1; ++i) W.AddBlank();
  W.Add("#");
  for (int k = 1; k <= K; ++k) W.Add(k);
  W.WriteRow(0);
  W.Add("Site No.");
  W.Add("Rel. Rate");
  if (D.Invar) W.Add("Invar");
  for (double r : D.CategoryRates) W.Add(r);
  W.WriteRow(0);
  W.BoldCells(TRect{0, 0, last, 3});
  for (int s = 0; s < sites; ++s) {
    // The stride is K + 1 even without an invariant class. That class sits last in the data, at
    // p[K], but is written before the categories.
    const double* p = D.Probs.data() + static_cast<std::size_t>(s) * (K + 1);
    W.Add(D.SiteNumbers[static_cast<std::size_t>(s)]);
    W.Add(D.RelRates[static_cast<std::size_t>(s)]);
    if (D.Invar) W.Add(p[K]);
    // The most probable class, the first of equal ones; none at a site without data.
    int best = -1;
    // Starting at 0 with a strict comparison leaves a row of zeros unframed and lets the earlier
    // class win a tie, the invariant class ahead of the categories.
    double most = 0;
    if (D.Invar) {
      best = K;
      most = p[K];
    }
    for (int k = 0; k < K; ++k) {
      W.Add(p[k]);
      if (p[k] > most) {
        most = p[k];
        best = k;
      }
    }
    W.WriteRow(0);
    if (most > 0) {
      // Turns the class into its column: with an invariant class, category index 1 goes to column
      // 3 + 1 = 4. best equals K only when that class exists, and its column is 2.
      const int col = best == K ? 2 : fixed + best;
      W.AddBorders(TRect{col, 4 + s, col, 4 + s}, 0, 4, 0);
    }
    // Dividing by sites - 1 makes the last row report 100; a single site would divide by zero and
    // is handled apart.
    if (Progress) Progress(sites <= 1 ? 100 : static_cast<int>(100.0 * s / (sites - 1)));
  }
  // The last row is 3 + sites because counting starts at 0: ten sites fill rows 4 to 13.
  W.AddBorderSides(TRect{0, 0, last, 3 + sites}, 0, bsLeft | bsRight | bsTop | bsBottom, 0);
}

// Works in two passes: the first collects probabilities and raw rates for all sites, the second
// divides by their mean, which is not known earlier. Only then is the sheet written, followed by
// the caption.
void WriteSiteRatesTable(const TAnalysisInfo& Info, TExcelWrite& W, const std::function<void(int)>& Progress) {
  const TMLTreeAnalyzer& a = SiteAnalyzer(Info);
  TModelInfo m;
  a.GetModelInfo(m);
  TSiteRatesData d;
  // Keeps K between 1 and 20. A model with no rates is shown as one category with rate 1.
  const int K = std::max(1, std::min<int>(m.NoOfRates, 20));
  d.Invar = Info.MyDistPack && Info.MyDistPack->ContainsDistType(gdInvar);
  for (int k = 0; k < K; ++k) d.CategoryRates.push_back(m.NoOfRates >= 1 ? m.Rate[static_cast<std::size_t>(k)] : 1.0);
  const int sites = a.GetNoOfSites();
  // Rates of every site first: the mean normalises them.
  const double keep = 1 - (d.Invar ? m.Invar : 0.0);
  d.Probs.assign(static_cast<std::size_t>(sites) * static_cast<std::size_t>(K + 1), 0.0);
  d.RelRates.assign(static_cast<std::size_t>(sites), 0.0);
  double sum = 0;
  for (int s = 0; s < sites; ++s) {
    // A view of this site's K + 1 slots, so the analyzer writes straight into the table. It
    // numbers sites from 1.
    std::span<double> p(d.Probs.data() + static_cast<std::size_t>(s) * (K + 1), static_cast<std::size_t>(K + 1));
    // A site without probabilities is zeroed: its rate becomes 0, it gets no frame, and it still
    // counts in the mean.
    if (!a.GetSiteRateProbs(s + 1, p)) std::fill(p.begin(), p.end(), 0.0);
    double r = 0;
    for (int k = 0; k < K; ++k) r += d.CategoryRates[static_cast<std::size_t>(k)] * p[static_cast<std::size_t>(k)];
    // The posterior mean rate, scaled by the variable share of sites. Rates 0.5 and 1.5 with
    // probabilities 0.2 and 0.6 give 1.0; with an invariant proportion of 0.25 that becomes 1.0 /
    // 0.75 = 1.33.
    d.RelRates[static_cast<std::size_t>(s)] = keep > 0 ? r / keep : 0.0;
    sum += d.RelRates[static_cast<std::size_t>(s)];
  }
  const double mean = sites > 0 ? sum / sites : 0.0;
  // Afterwards the rates average 1: 0.5, 1.5 and 4 have mean 2 and become 0.25, 0.75 and 2. If the
  // mean is 0 they all stay 0.
  for (double& r : d.RelRates) r = mean > 0 ? r / mean : 0.0;
  d.SiteNumbers = SiteNumbers(Info, sites);
  WriteSiteRatesSheet(d, W, Progress);
  // The caption on a sheet of its own.
  auto caption = NewTestCaption("Estimate_position_by_position_rates.htm", SiteRatesCaptionValues(Info, m));
  if (Info.MyDistPack) caption->AssignObjectData(*Info.MyDistPack);
  caption->AssignObjectData(Info);
  const std::vector<std::string> lines = CaptionTextOrNone(*caption);
  if (!lines.empty()) W.AddTextSheet(lines, "Caption");
}

void WriteSiteRatesOutput(const TAnalysisInfo& Info, int ExportType, const std::string& FileName,
                          const std::function<void(int)>& Progress) {
  // The checks throw inside the try as well, so their messages get the same prefix as a failed
  // write.
  try {
    if (ExportType <= 1 || ExportType == 10 || ExportType > 12) throw EOrvaError("no such output type.");
    // Types 6 and 7 are the XLS ones. The test is repeated here for callers that do not come
    // through the prompt.
    if ((ExportType == 6 || ExportType == 7) && !SiteRatesXlsAllowed(Info))
      throw EOrvaError("an XLS file cannot hold this table; choose XLSX, ODS or CSV.");
    TExcelWrite w("Data");
    w.SetOutputEnabled(true);
    WriteSiteRatesTable(Info, w, Progress);
    // Types 2 and 3 take the sheet as CSV lines and return early; the rest are saved through the
    // workbook writer.
    if (ExportType == 2) {
      ResultWindows().ShowStringsInEditor(w.GetCsvLines(), "Most Probable Sequences", true);
      return;
    }
    if (ExportType == 3) {
      std::string text;
      for (const std::string& line : w.GetCsvLines()) text += line + '\n';
      WriteFileAtomically(FileName, text);
      return;
    }
    const int format = ExportTypeToOutputFormat(ExportType);
    if (!w.SaveFile(FileName, format, false)) throw EOrvaError("the file \"" + FileName + "\" could not be written.");
    if (IsDisplayExportType(ExportType)) OpenFileWithAssociatedApp(ChangeExtensionForFormat(FileName, format));
  } catch (const std::exception& e) {
    throw EOrvaError(std::string("Unable to write position by position rates: ") + e.what());
  }
}

// Asks for an output type, writes the table, then completes the run's summary. The run belongs to
// this method and is destroyed when it returns.
void TResultPages::ShowSiteRatesResult(std::unique_ptr<TAnalysisRun> Run) {
  if (!Run) return;
  TAnalysisInfo& info = *Run->Info;
  TRuntimeProgress* progress = Run->Progress.get();
  // Shared by the cancelled, failed and normal exits. The raw progress pointer belongs to Run, so
  // nothing may use it after this has run.
  auto release = [&Run] {
    if (Run->Info && Run->Info->MyMLAnalyzer) Run->Info->MyMLAnalyzer.release();
    Run->FreeProgress();
  };
  try {
    if (info.MyTreePack) info.MyTreePack->SearchLevel = HalvedSearchLevel(info.MyTreePack->SearchLevel);
    if (progress) progress->Hide();
    std::string fileName = info.DataFilename;
    // Applies the same limit as WriteSiteRatesOutput, so the prompt does not offer a type that
    // would then be refused.
    const std::vector<int> removed = SiteRatesXlsAllowed(info) ? std::vector<int>{} : std::vector<int>{6, 7};
    const int type = PromptUserForOutputExcluding(fileName, true, 1, removed);
    // No output type was chosen: nothing is written and the summary stays unfinished.
    if (type <= 1) {
      release();
      return;
    }
    if (progress) {
      progress->Show();
      progress->UpdateRunStatusInfo("Status", "Computing Rates at Each Site...");
      progress->SetPercentDone(0);
    }
    WriteSiteRatesOutput(info, type, fileName, [progress](int p) {
      if (progress) progress->UpdatePercentProgress(p);
    });
    // Reached only after a successful write, and needed before release(), which lets go of the
    // analyzer that SiteAnalyzer reads.
    if (TAnalysisSummary* s = info.AnalysisSummary.get()) {
      TModelInfo m;
      SiteAnalyzer(info).GetModelInfo(m);
      s->AddCaption(m.ToStringList());
      s->FinishSummary(info);
    }
  } catch (...) {
    // Cleans up first, then passes the error on unchanged to the caller.
    release();
    throw;
  }
  release();
}

}  // namespace orva
