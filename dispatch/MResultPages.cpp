/*
 * Turns a finished analysis run into a result page for the browser window. A display routine calls
 * a builder, which reads the likelihood analyser and the run's info into named template values,
 * generates the HTML and caption from them, and then, except for the rate correlation page, fills
 * an export with the same caption. The page is shown, and failures on the way appear as an error
 * dialog. Cleanup follows in either case: the analyser is released from likelihood runs and the
 * progress window freed. Builders hold references into the analyser, so they must finish before
 * that release.
 */
#include "dispatch/MResultPages.h"

#include <algorithm>
#include <cmath>

#include "analysis/options/MAnalysisInfo.h"
#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"
#include "core/MNumberFormat.h"
#include "data/MSeqExportOptions.h"
#include "core/spreadsheet/MExcelWrite.h"
#include "dispatch/MAnalysisRun.h"
#include "dispatch/MAnalysisSummary.h"
#include "dispatch/MClockTestExport.h"
#include "dispatch/MLegendGenerator.h"
#include "dispatch/MModelTestMatrixExport.h"
#include "dispatch/MPatternTestMatrixExport.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "engines/likelihood/MModelInfo.h"
#include "engines/timetree/MCorrTest.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"

namespace orva {

namespace {

// The order of the letters is the index order of Freq and Matrix in a model: state i of the string
// labels row i, column i and frequency i. Reordering a string would mislabel the values without
// any error.
constexpr const char* kAminoStates = "ARNDCQEGHILKMFPSTWYV";
constexpr const char* kNucStates = "ATCG";

std::string Fixed(double v, int d) { return FloatToStrFixed(v, 12, d); }

// Gives every reader of likelihood results one place that fails with a readable message instead of
// dereferencing a null pointer. The display routines catch the exception and show its text.
const TMLTreeAnalyzer& Analyzer(const TAnalysisInfo& Info) {
  if (!Info.MyMLAnalyzer) throw EOrvaError("The run holds no likelihood analysis.");
  return *Info.MyMLAnalyzer.get();
}

TModelInfo ModelOf(const TAnalysisInfo& Info) {
  TModelInfo m;
  Analyzer(Info).GetModelInfo(m);
  return m;
}

// A run without a distance pack counts as having none of the types, so callers need no null check.
bool Has(const TAnalysisInfo& Info, TDistType T) { return Info.MyDistPack && Info.MyDistPack->ContainsDistType(T); }

std::string Percent(double Fraction, int Decimals) { return Fixed(100 * Fraction, Decimals); }

// "GammaPara", "NoOfGCats", "CatRates" and "PropOfInvariant" of a fitted model.
void AddRateValues(TNamedValues& V, const TAnalysisInfo& Info, const TModelInfo& M, bool GammaByRates) {
  // With GammaByRates the number of rate categories decides, and two or more mean gamma; otherwise
  // the distance pack's gdGamma decides. Without gamma, GammaPara becomes N/A and neither
  // NoOfGCats nor CatRates is added. The callers add PropOfInvariant themselves, because they
  // format it with different precision.
  const bool gamma = GammaByRates ? M.NoOfRates >= 2 : Has(Info, gdGamma);
  V.emplace_back("HasGamma", gamma ? "True" : "False");
  V.emplace_back("HasInvar", Has(Info, gdInvar) ? "True" : "False");
  if (gamma) {
    V.emplace_back("GammaPara", FormatDoubleSafe(4, 12, false, M.Gamma));
    V.emplace_back("NoOfGCats", std::to_string(M.NoOfRates));
    std::string rates;
    // At most 20 rates are listed, while NoOfGCats above still gives the full number of
    // categories.
    for (int k = 0; k < M.NoOfRates && k < 20; ++k)
      rates += (k ? ", " : "") + Fixed(M.Rate[static_cast<std::size_t>(k)], 2);
    V.emplace_back("CatRates", rates);
  } else {
    V.emplace_back("GammaPara", "N/A");
  }
}

// Caption and HTML of Values in Template, with the run's objects assigned.
void Generate(TResultPage& Page, const TAnalysisInfo& Info, const TCorrelationTest* Test = nullptr) {
  // Values must be complete before this call, since the caption generator is created from them.
  // The packs are optional and assigned only when present. The function given for Test answers
  // just Score and returns nothing for other names; it holds a plain pointer, which suffices
  // because the generator ends with this call.
  auto g = NewTestCaption(Page.Template, Page.Values);
  if (Info.MyDistPack) g->AssignObjectData(*Info.MyDistPack);
  if (Info.MyTreePack) g->AssignObjectData(*Info.MyTreePack);
  g->AssignObjectData(Info);
  if (Test)
    g->AssignObjectData("TCorrelationTest", [Test](const std::string& p) -> std::optional<TPublishedValue> {
      if (p == "Score") return PublishedFloat(Test->Score);
      return std::nullopt;
    });
  g->GenerateLegend(Page.Html);
  Page.CaptionLines = CaptionTextOrNone(*g);
}

// Anything other than "DNA" is treated as amino acids, so the result has either 4 or 20 letters.
std::string States(const TModelInfo& M) { return M.DataType == "DNA" ? kNucStates : kAminoStates; }

// The substitution-rate table of the pattern page: a header row of the states, then one row per
// state; DNA transitions bold, transversions italic.
std::string PatternMatrixTable(const TModelInfo& M) {
  const std::string states = States(M);
  const int n = static_cast<int>(states.size());
  // The number of states stands for the data type here: 4 means nucleotides, and only then are
  // cells styled.
  const bool dna = n == 4;
  std::string t = "<table>\n<tr><th>&nbsp;</th>";
  for (char c : states) t += std::string("<th>") + c + "</th>";
  t += "</tr>\n";
  for (int i = 0; i < n; ++i) {
    t += i == n - 1 ? "<tr class=\"lastRow\">" : "<tr>";
    t += std::string("<td class=\"rowHeader\">") + states[static_cast<std::size_t>(i)] + "</td>";
    for (int j = 0; j < n; ++j) {
      std::string cell = i == j ? "-" : Percent(M.Matrix[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)], 2);
      // In the order A, T, C, G the indices are 0 to 3, and the two transition pairs are the ones
      // that add up to 3: A with G is 0 + 3, T with C is 1 + 2. A transversion such as A with T
      // gives 0 + 1 = 1 and is set in italics.
      if (dna && i != j) cell = i + j == 3 ? "<b>" + cell + "</b>" : "<i>" + cell + "</i>";
      t += "<td align=\"center\" nowrap>" + cell + "</td>";
    }
    t += "</tr>\n";
  }
  return t + "</table>";
}

bool ModelHas(const TModelInfo& M, const char* Part) { return M.ModelName.find(Part) != std::string::npos; }

}  // namespace

// Returns 1 when A has the larger BIC, -1 when it has the smaller, and 0 for equal values or when
// either is not finite. Because a non-finite BIC compares equal to everything, this alone is not a
// consistent order for sorting; ModelsByBIC separates those models first.
int CompareModelsByBIC(const TModelInfo& A, const TModelInfo& B) {
  if (!std::isfinite(A.BIC) || !std::isfinite(B.BIC)) return 0;
  if (A.BIC > B.BIC) return 1;
  if (A.BIC < B.BIC) return -1;
  return 0;
}

std::vector<const TModelInfo*> ModelsByBIC(const TAnalysisInfo& Info) {
  // The returned pointers refer to the items of this list, so they may be used only as long as the
  // analyser keeps it.
  const TModelInfoList& list = Analyzer(Info).ModelInfoList();
  std::vector<const TModelInfo*> models;
  // A model the test could not fit has no name and no criteria.
  for (int i = 0; i < list.Count(); ++i)
    if (!list.GetItems(i)->ModelName.empty()) models.push_back(list.GetItems(i));
  // Models with a finite BIC come first, smallest BIC leading, and the others go to the end; the
  // stable sort keeps the list order among equals. For example, BIC values of NaN, 1200 and 1100
  // come out as 1100, 1200, NaN.
  std::stable_sort(models.begin(), models.end(), [](const TModelInfo* a, const TModelInfo* b) {
    if (std::isfinite(a->BIC) != std::isfinite(b->BIC)) return std::isfinite(a->BIC);
    return CompareModelsByBIC(*a, *b) < 0;
  });
  return models;
}

std::string TreeUsedString(const TAnalysisInfo& Info) {
  return Info.MyTreePack && Info.MyTreePack->ContainsTreeType(ttUserTree)
             ? "For estimating ML values, a user-specified topology was used."
             : "For estimating ML values, a tree topology was automatically computed.";
}

// ---- rate correlation ----

TResultPage BuildCorrTestPage(const TAnalysisInfo& Info, const TCorrelationTest& Test, bool IsML) {
  TResultPage p;
  p.Template = "corrtest.htm";
  std::string statement;
  Test.GetResultStatement(statement);
  p.Values = {{"IsML", IsML ? "true" : "false"},
              {"CorrtestCaptionString", statement},
              {"CorrtestScore", FormatDoubleSafe(4, 8, true, Test.Score)}};
  // Only the likelihood form reads the analyser. With IsML false the page is built from the test
  // and the run's info alone, so it also works for a run that has no analyser.
  if (IsML) {
    const TModelInfo m = ModelOf(Info);
    p.Values.emplace_back("LogLikelihoodCE", FormatFixed(Analyzer(Info).GetLogLikelihood(), 2));
    AddRateValues(p.Values, Info, m, false);
    p.Values.emplace_back("PropOfInvariant", Has(Info, gdInvar) ? FormatFixed(100 * m.Invar, 0) : "N/A");
  }
  Generate(p, Info, &Test);
  return p;
}

// ---- molecular clock ----

TResultPage BuildClockTestPage(const TAnalysisInfo& Info) {
  TResultPage p;
  // The explorer's caption of a clock tree is "molecular_clock.htm", and private names are
  // compared without regard to case: the test page has a name of its own.
  p.Template = "Molecular_clock_test.htm";
  const TMLTreeAnalyzer& a = Analyzer(Info);
  const TModelInfoList& models = a.ModelInfoList();
  p.Values = {{"LogLWithClock", Info.LogLikelihoodWithClock},   {"LogLWithoutClock", Info.LogLikelihoodWithoutClock},
              {"MolClockTest", Info.MolecularClockTest},         {"InvarWClock", Info.InvarWithClock},
              {"InvarWoClock", Info.InvarWithoutClock},          {"GammaWClock", Info.GammaWithClock},
              {"GammaWoClock", Info.GammaWithoutClock},          {"FullModelName", Info.FullModelName},
              {"DegreesOfFreedom", Info.DegreesOfFreedom}};
  // The model list is read by position: item 0 is the model without the clock and item 1 the one
  // with it. A missing item gives a parameter count of 0 rather than an access past the end.
  p.Values.emplace_back("NoOfParamsWClock",
                        std::to_string(models.Count() > 1 ? ClockModelParams(Info, models.GetItems(1)->NoOfParams) : 0));
  p.Values.emplace_back("NoOfParamsWoClock", std::to_string(models.Count() > 0 ? models.GetItems(0)->NoOfParams : 0));
  p.Values.emplace_back("NoOfSeqs", std::to_string(a.GetNoOfSeqs()));
  const double chi = StrToFloatWithDefault(Info.LogLikelihoodWithoutClock, 0) - StrToFloatWithDefault(Info.LogLikelihoodWithClock, 0);
  p.Values.emplace_back("ChiStatistic", Fixed(chi, 3));
  Generate(p, Info);
  // The export comes after Generate because it takes the caption lines that Generate puts into the
  // page.
  auto e = std::make_unique<TClockTestExport>();
  e->WriteClockTestTable(Info, models, p.CaptionLines);
  p.Export = std::move(e);
  return p;
}

// ---- substitution pattern, Ts/Tv bias, gamma, site-rate summary ----

TResultPage BuildSubstitutionPatternPage(const TAnalysisInfo& Info) {
  TResultPage p;
  p.Template = "ML_Substitution_Pattern.htm";
  const TMLTreeAnalyzer& a = Analyzer(Info);
  const TModelInfo m = ModelOf(Info);
  p.Values = {{"LogL", Fixed(a.GetLogLikelihood(), 3)},
              {"NoOfSeqs", std::to_string(a.GetNoOfSeqs())},
              {"NoOfSites", std::to_string(a.GetNoOfSites())},
              {"TreeUsedString", TreeUsedString(Info)}};
  const std::string states = States(m);
  for (std::size_t i = 0; i < states.size(); ++i)
    p.Values.emplace_back(std::string("Freq") + states[i], Percent(m.Freq[i], 2) + "%");
  p.Values.emplace_back("MatrixTable", PatternMatrixTable(m));
  // The ratio and its flag exist only for nucleotide data. Rassumed tests the unrounded value for
  // exactly 0.5, so a ratio of 0.501 is printed as 0.50 but gives False.
  if (m.DataType == "DNA") {
    p.Values.emplace_back("SVR", Fixed(m.TsTv, 2));
    p.Values.emplace_back("Rassumed", m.TsTv == 0.5 ? "True" : "False");
  }
  const TTreePack* tp = Info.MyTreePack.get();
  // One template serves four analyses, and the tree types tell them apart. When several are
  // present, the pattern wins over the Ts/Tv bias and that over the site rates; with none of them
  // the page is about the gamma parameter. SubstitutionType and Title must test in this same
  // order, or the heading would not match the content.
  const bool pattern = tp && tp->ContainsTreeType(ttPattern), tstv = tp && tp->ContainsTreeType(ttTsTvBias),
             rates = tp && tp->ContainsTreeType(ttSiteRates);
  p.Values.emplace_back("SubstitutionType", pattern ? "Matrix" : tstv ? "TsTvBias" : rates ? "SiteRates" : "Gamma");
  p.Values.emplace_back("Title", pattern  ? "Substitution Matrix"
                                 : tstv   ? "Transition/Transversion Bias"
                                 : rates  ? "Evolutionary Rates at Sites"
                                          : "Gamma Parameter for Site Rates");
  p.Values.emplace_back("DataType", m.DataType);
  p.Values.emplace_back("ModelName", m.FullName.empty() ? m.ModelName : m.FullName);
  p.Values.emplace_back("PropOfInvariant", Has(Info, gdInvar) ? Percent(m.Invar, 2) : "N/A");
  AddRateValues(p.Values, Info, m, false);
  Generate(p, Info);
  auto e = std::make_unique<TPatternTestMatrixExport>();
  // All 20 rows are handed over even for DNA, where the page's own table reads only the first 4;
  // the type name passed along tells the export which case it has.
  for (int i = 0; i < 20; ++i) e->SetRow(m.Matrix[static_cast<std::size_t>(i)], m.DataType == "DNA" ? "DNA" : "Protein", i);
  e->SetCaptionLines(p.CaptionLines);
  p.Export = std::move(e);
  return p;
}

// ---- model selection ----

TResultPage BuildModelTestPage(const TAnalysisInfo& Info) {
  TResultPage p;
  p.Template = "Model_Test_Template.htm";
  const TMLTreeAnalyzer& a = Analyzer(Info);
  const std::vector<const TModelInfo*> models = ModelsByBIC(Info);
  const int n = a.GetNoOfSeqs();
  // An unrooted, fully resolved tree of n sequences has 2n - 3 branches, each with a length to
  // estimate: 10 sequences give 17.
  p.Values = {{"NoOfSeqs", std::to_string(n)},
              {"NoOfBLenPara", std::to_string(2 * n - 3)},
              {"NoOfSites", std::to_string(a.GetNoOfSites())},
              {"NoOfGammaCat", std::to_string(a.NoOfGammaCats)},
              {"TreeUsedString", TreeUsedString(Info)}};
  // The data type is taken from the distance pack or, failing that, from the best model, and then
  // fixes the columns for every row. An empty model list without gdAmino falls back to
  // nucleotides. The header has 7 + 1 + 4 + 12 = 24 columns for nucleotides and 7 + 20 + 380 = 407
  // for amino acids, which have no R column.
  const bool amino = Has(Info, gdAmino) || (!models.empty() && models.front()->DataType == "Protein");
  const std::string states = amino ? kAminoStates : kNucStates;
  const std::size_t k = states.size();

  // The page's table, the workbook's "Info" sheet and the export's lines hold the same values.
  std::vector<std::string> header = {"Model", "#Param", "BIC", "AICc", "lnL", "Invariant", "Gamma"};
  std::string html = "<table class=\"preventwrap\">\n<tr><th>Model</th><th>Parameters</th><th>BIC</th><th>AICc</th>"
                     "<th><i>lnL</i></th><th>(+<i>I</i>)</th><th>(+<i>G</i>)</th>";
  if (!amino) {
    header.push_back("R");
    html += "<th><i>R</i></th>";
  }
  for (char x : states) {
    header.push_back(std::string("Freq ") + x);
    html += std::string("<th><i>f</i>(") + x + ")</th>";
  }
  // Row state outside, column state inside, diagonal left out: the loops that fill the matrix
  // cells of each model below must run in the same order to stay under these headings.
  for (char x : states)
    for (char y : states)
      if (x != y) {
        header.push_back(std::string(1, x) + "=>" + y);
        html += std::string("<th><i>r</i>(") + x + "=&gt;" + y + ")</th>";
      }
  html += "</tr>\n";
  auto writer = std::make_unique<TExcelWrite>("Info");
  writer->SetOutputEnabled(true);
  TExcelWrite& w = *writer;
  // Cells are added one at a time and WriteRow then writes them as a row of the sheet with the
  // given index; 0 is the "Info" sheet.
  for (const std::string& h : header) w.Add(h);
  w.WriteRow(0);
  w.BoldCells(TRect{0, 0, static_cast<int>(header.size()) - 1, 0});
  w.AlignCells(TRect{0, 0, static_cast<int>(header.size()) - 1, 0}, 1, 5, 0);
  std::string headerLine;
  for (const std::string& h : header) headerLine += (headerLine.empty() ? "" : ",") + h;
  std::vector<std::string> lines = {headerLine};
  for (std::size_t r = 0; r < models.size(); ++r) {
    const TModelInfo& m = *models[r];
    // The cells must follow the header column by column, including the R column that is present
    // only for nucleotides. Values that do not apply, such as Gamma for a model without "+G" in
    // its name, are the text n/a, so no column shifts.
    std::vector<std::string> cells = {m.ModelName, std::to_string(m.NoOfParams), Fixed(m.BIC, 3),
                                      m.AICcDefined ? Fixed(m.AICc, 3) : "n/a", Fixed(m.LnL, 3),
                                      ModelHas(m, "+I") ? Fixed(m.Invar, 2) : "n/a",
                                      ModelHas(m, "+G") ? Fixed(m.Gamma, 2) : "n/a"};
    if (!amino) cells.push_back(Fixed(m.TsTv, 2));
    for (std::size_t i = 0; i < k; ++i) cells.push_back(Fixed(m.Freq[i], 3));
    for (std::size_t i = 0; i < k; ++i)
      for (std::size_t j = 0; j < k; ++j)
        if (i != j) cells.push_back(Fixed(m.Matrix[i][j], 3));
    html += r + 1 == models.size() ? "<tr class=\"lastRow\">" : "<tr>";
    std::string line;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      html += (c == 0 ? "<td class=\"rowHeader\">" : "<td>") + EscapeXmlChars(cells[c]) + "</td>";
      line += (c ? "," : "") + cells[c];
      // Numbers go into the workbook as numbers, parsed back from the formatted text, so this
      // sheet holds the same rounded values as the page. Text such as n/a stays text, and column 0
      // is never parsed because it is the model's name.
      double v = 0;
      if (c > 0 && TryStrToFloat(cells[c], v)) w.Add(v);
      else w.Add(cells[c]);
    }
    html += "</tr>\n";
    w.WriteRow(0);
    lines.push_back(line);
  }
  html += "</table>";
  p.Values.emplace_back("MatrixTable", html);
  Generate(p, Info);
  // The caption sheet is given one blank line when there is no caption, so it never receives an
  // empty list.
  w.AddTextSheet(p.CaptionLines.empty() ? std::vector<std::string>{""} : p.CaptionLines, "Caption");
  // One sheet per model: its rate matrix.
  for (const TModelInfo* m : models) {
    // The returned index must be used for the rows and borders of this model. Unlike the "Info"
    // sheet, these sheets take the matrix values unrounded.
    const int sheet = w.AddWorksheet(m->ModelName);
    w.Add("From\\To");
    for (char x : states) w.Add(x);
    w.WriteRow(sheet);
    for (std::size_t i = 0; i < k; ++i) {
      w.Add(states[i]);
      for (std::size_t j = 0; j < k; ++j) {
        if (i == j) w.Add("-");
        else w.Add(m->Matrix[i][j]);
      }
      w.WriteRow(sheet);
    }
    // The range runs from 0 to k in both directions because the labels add one row and one column
    // to the k by k matrix: for nucleotides that is 5 by 5 cells.
    w.AddBorders(TRect{0, 0, static_cast<int>(k), static_cast<int>(k)}, 0, 4, sheet);
  }
  auto e = std::make_unique<TModelTestMatrixExport>();
  // The export takes over the workbook here, so every sheet has to be written before this step.
  e->SetWorkbook(std::move(writer));
  e->SetModelLines(std::move(lines));
  e->SetCaptionLines(p.CaptionLines);
  p.Export = std::move(e);
  return p;
}

// ---- the display ----

namespace {

// A run without info or without a summary is passed over silently.
void Finish(TAnalysisRun& Run) {
  if (Run.Info && Run.Info->AnalysisSummary) Run.Info->AnalysisSummary.get()->FinishSummary(*Run.Info);
}

// The page is taken by value because its export is moved out to the window; the caller's page is
// used up by the call.
void ShowPage(TBrowserMode Mode, TResultPage Page) {
  ShowTestPage(Mode, Page.Template, Page.Html, Page.Values, std::move(Page.Export));
}

void ShowError(const std::exception& e) {
  MessageDlg(std::string("Oh no! An error has occurred: ") + e.what(), mtError, {mbOK});
}

// The analyser belongs to the thread: it is let go before the run state is freed.
void ReleaseAnalyzer(TAnalysisRun& Run) {
  // The pointer gives up the analyser without deleting it, so destroying the run afterwards leaves
  // it alone. A run that has no analyser is accepted.
  if (Run.Info && Run.Info->MyMLAnalyzer) Run.Info->MyMLAnalyzer.release();
}

// A likelihood page in a results window, the summary finished; the analyser goes back to its
// thread and the progress window is freed whatever happened.
void ShowRunPage(std::unique_ptr<TAnalysisRun> Run, TResultPage (*Build)(const TAnalysisInfo&)) {
  // A null run is ignored, but a run that is given must have its Info. If Build throws, no page
  // appears and the summary stays unfinished; the release and the freeing of the progress window
  // stand after the catch so that they still happen.
  if (!Run) return;
  try {
    ShowPage(bmResults, Build(*Run->Info));
    Finish(*Run);
  } catch (const std::exception& e) {
    ShowError(e);
  }
  ReleaseAnalyzer(*Run);
  Run->FreeProgress();
}

}  // namespace

void TResultPages::ShowCorrTestMLResult(std::unique_ptr<TAnalysisRun> Run, std::unique_ptr<TCorrelationTest> Test) {
  try {
    // The page needs both the run and the test. When only the test is missing nothing is shown,
    // yet the run is still cleaned up below.
    if (Run && Test) ShowPage(bmCitation, BuildCorrTestPage(*Run->Info, *Test, true));
  } catch (const std::exception& e) {
    ShowError(e);
  }
  if (Run) {
    Run->FreeProgress();
    ReleaseAnalyzer(*Run);
  }
}

// Same course as the likelihood form, but the page is built without the analyser and none is
// released here.
void TResultPages::ShowCorrTestBLenResult(std::unique_ptr<TAnalysisRun> Run, std::unique_ptr<TCorrelationTest> Test) {
  try {
    if (Run && Test) ShowPage(bmCitation, BuildCorrTestPage(*Run->Info, *Test, false));
  } catch (const std::exception& e) {
    ShowError(e);
  }
  if (Run) Run->FreeProgress();
}

void TResultPages::ShowMLClockTestResult(std::unique_ptr<TAnalysisRun> Run) {
  if (!Run) return;
  try {
    TResultPage page = BuildClockTestPage(*Run->Info);
    // This refers to the analyser's own list, so all use of it has to come before ReleaseAnalyzer.
    const TModelInfoList& models = Analyzer(*Run->Info).ModelInfoList();
    ShowPage(bmResults, std::move(page));
    Finish(*Run);
    // The models are stored in the summary as text, which no longer depends on the analyser once
    // it is released. Position 0 is the model without the clock and 1 the one with it; with a
    // single model in the list only the first is stored.
    if (TAnalysisSummary* s = Run->Info->AnalysisSummary.get()) {
      if (models.Count() > 0)
        s->ModelInfoWithoutClock = std::make_unique<std::vector<std::string>>(models.GetItems(0)->ToStringList());
      if (models.Count() > 1)
        s->ModelInfoWithClock = std::make_unique<std::vector<std::string>>(models.GetItems(1)->ToStringList());
    }
  } catch (const std::exception& e) {
    ShowError(e);
  }
  ReleaseAnalyzer(*Run);
  Run->FreeProgress();
}

void TResultPages::ShowSubstitutionPatternResult(std::unique_ptr<TAnalysisRun> Run) {
  ShowRunPage(std::move(Run), BuildSubstitutionPatternPage);
}

void TResultPages::ShowModelTestResult(std::unique_ptr<TAnalysisRun> Run) { ShowRunPage(std::move(Run), BuildModelTestPage); }

}  // namespace orva
