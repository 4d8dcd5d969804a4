/*
 * Collects the facts of one analysis run and turns them into the lines of a plain-text report.
 * Settings, values, statistics, captions and messages are added while the run goes on;
 * FinishSummary then stamps the end time and takes the counts from the run state, and
 * BuildSummaryLines lays everything out. Optional lists stay null until their first entry, and a
 * null list leaves its part out of the report. The run state reaches the summary through the
 * function tables built at the end, which also free and copy it.
 */
#include "dispatch/MAnalysisSummary.h"

#include <ctime>

#include "core/MNumberFormat.h"
#include "core/MStringUtils.h"
#include "core/MSystemInfo.h"
#include "core/MVersionInfo.h"
#include "core/OrvaConsts.h"

namespace orva {

namespace {

constexpr int kNameWidth = 40;

// Lines up the equals signs of the report: "Data Type" has 9 characters, so 31 blanks follow
// before "= ".
std::string NameValue(const std::string& name, const std::string& value) {
  return PadStrRight(name, kNameWidth) + "= " + value;
}

std::string RuleLine() { return "; " + std::string(76, '*'); }

// Fixed text whatever the locale.
std::string TimeText(TAnalysisSummary::TClock::time_point t) {
  // Goes through time_t and localtime_r, so the report shows local time in whole seconds.
  const std::time_t tt = TAnalysisSummary::TClock::to_time_t(t);
  std::tm local{};
  localtime_r(&tt, &local);
  char buf[80];  // room for any int in each field, so the compiler sees no truncation
  // Six ints of at most 11 characters, 5 separators and the closing null make 72, which fits in
  // 80.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return buf;
}

std::string SafeNumber(double value) { return FormatDoubleSafe(3, 8, false, value); }

// Gives the copy a list of its own, so later additions to one summary don't show in the other;
// null stays null.
void CopyList(std::unique_ptr<std::vector<std::string>>& to, const std::unique_ptr<std::vector<std::string>>& from) {
  to = from ? std::make_unique<std::vector<std::string>>(*from) : nullptr;
}

// The unique_ptr lists rule out the default copy, so each field is copied by hand. A field added
// to the class must be added here too, or copies silently keep its default. The caller owns the
// result.
TAnalysisSummary* CopySummary(const TAnalysisSummary& s) {
  auto* c = new TAnalysisSummary;
  c->StartTime = s.StartTime;
  c->EndTime = s.EndTime;
  c->NumTaxa = s.NumTaxa;
  c->NumSites = s.NumSites;
  c->DataFileName = s.DataFileName;
  c->DataType = s.DataType;
  CopyList(c->ModelInfoWithoutClock, s.ModelInfoWithoutClock);
  CopyList(c->ModelInfoWithClock, s.ModelInfoWithClock);
  c->SumOfBranchLengths = s.SumOfBranchLengths;
  CopyList(c->CalculatedValues, s.CalculatedValues);
  CopyList(c->TestStatistics, s.TestStatistics);
  CopyList(c->CaptionLines, s.CaptionLines);
  CopyList(c->Messages, s.Messages);
  c->MLMemoryRequired = s.MLMemoryRequired;
  c->AnalysisSettings = s.AnalysisSettings;
  c->PeakMemoryMB = s.PeakMemoryMB;
  return c;
}

}  // namespace

// Blank pieces are dropped before the count, so a leading dash does no harm: "-m - MFP" gives
// "m=MFP". A value with a dash of its own makes a third piece, so "a-b-c" adds nothing.
void TAnalysisSummary::AddAnalysisSetting(const std::string& Setting) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t dash = Setting.find('-', start);
    const std::string piece = Trim(Setting.substr(start, dash == std::string::npos ? std::string::npos : dash - start));
    if (!piece.empty()) pieces.push_back(piece);
    if (dash == std::string::npos) break;
    start = dash + 1;
  }
  if (pieces.size() == 2) AnalysisSettings.push_back(pieces[0] + "=" + pieces[1]);
}

void TAnalysisSummary::AddCalculatedValue(const std::string& Name, const std::string& Value) {
  if (!CalculatedValues) CalculatedValues = std::make_unique<std::vector<std::string>>();
  CalculatedValues->push_back(NameValue(Name, Value));
}

void TAnalysisSummary::AddTestStatistic(const std::string& Name, const std::string& Value) {
  if (!TestStatistics) TestStatistics = std::make_unique<std::vector<std::string>>();
  TestStatistics->push_back(NameValue(Name, Value));
}

// Later calls append below the same header, so several captions share one header block.
void TAnalysisSummary::AddCaption(const std::vector<std::string>& Lines) {
  if (!CaptionLines)
    CaptionLines = std::make_unique<std::vector<std::string>>(std::vector<std::string>{
        "; Note: The caption below pertains to the results generated for this analysis.", ";", "; Caption:", ";"});
  for (const std::string& line : Lines) CaptionLines->push_back("; " + line);
}

void TAnalysisSummary::AddMessage(const std::string& Message) {
  if (!Messages) Messages = std::make_unique<std::vector<std::string>>();
  Messages->push_back(Message);
}

// Must run before BuildSummaryLines: until then EndTime is the clock's epoch and the execution
// time would come out negative.
void TAnalysisSummary::FinishSummary(const TAnalysisInfo& Info) {
  EndTime = TClock::now();
  // A taxa count set earlier wins over the run's own, while the site count is always taken from
  // the run.
  if (NumTaxa < 1) NumTaxa = Info.NoOfSeqs;
  NumSites = Info.NoOfSites;
  // Without a first tree that has branch lengths the sum keeps its earlier value, -1 by default,
  // and the report leaves the line out.
  if (Info.MyOriTreeList && Info.MyOriTreeList->Count() > 0 && Info.MyOriTreeList->Items(0)->isBLen())
    SumOfBranchLengths = Info.MyOriTreeList->Items(0)->SBL();
}

std::string TAnalysisSummary::GetDataTypeName() const {
  switch (DataType) {
    case snNucleotide: return "nucleotide (non-coding)";
    case snProtein: return "amino acid";
    case snDistance: return "distance matrix";
    case snTree: return "Newick tree";
    case snCoding: return "nucleotide (coding)";
    default: return "unknown";
  }
}

std::vector<std::string> TAnalysisSummary::HeaderLines() const {
  std::vector<std::string> h{";   " + std::string(kEditionName) + " (" + kProgramFullName + ")", ";",
                             ";   Suggested Citation for " + std::string(kEditionName) + ":", ";"};
  for (const char* line : kCitationLines) h.push_back(";   " + std::string(line));
  return h;
}

// The order of the blocks is part of the text: with messages present, a banner near the top sends
// the reader to the list that closes the report.
std::vector<std::string> TAnalysisSummary::BuildSummaryLines() const {
  std::vector<std::string> lines = HeaderLines();
  const auto add = [&lines](std::string line) { lines.push_back(std::move(line)); };
  const auto tabbed = [&](const std::string& name, const std::string& value) { add("\t" + NameValue(name, value)); };
  if (Messages) {
    add("");
    add(RuleLine());
    add(";        Please see the important message(s) at the bottom of this file ");
    add(RuleLine());
  }
  add("");
  add("[General Info]");
  add("");
  tabbed("Data Type", GetDataTypeName());
  tabbed("No. of Taxa", FormatInt(NumTaxa, 8));
  if (NumSites > 0) tabbed("No. of Sites", FormatInt(NumSites, 8));
  tabbed("Data File", DataFileName);
  if (!AnalysisSettings.empty()) {
    add("");
    add("[Analysis Settings]");
    add("");
    for (const std::string& s : AnalysisSettings) {
      // Splits at the first '=' only, so a value may hold further ones: "a=b=c" prints name "a"
      // and value "b=c".
      const std::size_t eq = s.find('=');
      tabbed(s.substr(0, eq), eq == std::string::npos ? "" : s.substr(eq + 1));
    }
  }
  add("");
  add("[Analysis Statistics]");
  add("");
  tabbed("Start Time", TimeText(StartTime));
  tabbed("End Time", TimeText(EndTime));
  // Uses the full clock resolution, so a run that starts and ends within the same printed second
  // can still show a fraction.
  const double seconds = std::chrono::duration<double>(EndTime - StartTime).count();
  tabbed("Execution Time", SafeNumber(seconds) + " (seconds)");
  tabbed("Peak Memory Used(Working Set)", SafeNumber(PeakMemoryMB ? PeakMemoryMB() : GetPeakWorkingSetMB()) + " (MB)");
  // For developers only, and only when an estimate was set, as the default is -1. The bytes are
  // divided twice by 1024: 3145728 gives 3.
  if (IsDeveloper && MLMemoryRequired > 0)
    tabbed("Memory Required for ML", SafeNumber(static_cast<double>(MLMemoryRequired) / 1024 / 1024) + " (MB)");
  if (SumOfBranchLengths > 0) tabbed("Sum of branch lengths", SafeNumber(SumOfBranchLengths));
  // The two headings appear only when there are results with the clock to tell apart. Without them
  // the model lines further down stand alone, with no heading.
  if (ModelInfoWithClock) {
    add("Model Information (*** With Clock ***)");
    for (const std::string& l : *ModelInfoWithClock) add("\t" + l);
    add("Model Information (*** Without Clock ***)");
  }
  if (ModelInfoWithoutClock)
    for (const std::string& l : *ModelInfoWithoutClock) add("\t" + l);
  for (const auto* list : {CalculatedValues.get(), TestStatistics.get()})
    if (list)
      for (const std::string& l : *list) add("\t" + l);
  if (CaptionLines) {
    add("");
    lines.insert(lines.end(), CaptionLines->begin(), CaptionLines->end());
  }
  if (Messages) {
    add("");
    add(RuleLine());
    add(";                 Please note the following important messages:");
    add(RuleLine());
    for (const std::string& m : *Messages) add(";\t" + m);
  }
  return lines;
}

// Lambdas without captures let the run state fill its summary through plain functions. The start
// time arrives as a time_t and so has whole seconds, and the data type as an int that must be a
// TSnTokenCode value.
TAnalysisSummaryAccess AnalysisSummaryAccess() {
  TAnalysisSummaryAccess a;
  a.AddLine = [](TAnalysisSummary& s, const std::string& line) { s.AddAnalysisSetting(line); };
  a.SetStartTime = [](TAnalysisSummary& s, std::time_t t) { s.StartTime = TAnalysisSummary::TClock::from_time_t(t); };
  a.AddTestStatistic = [](TAnalysisSummary& s, const std::string& n, const std::string& v) { s.AddTestStatistic(n, v); };
  a.SetDataType = [](TAnalysisSummary& s, int code) { s.DataType = static_cast<TSnTokenCode>(code); };
  a.SetNumTaxa = [](TAnalysisSummary& s, int count) { s.NumTaxa = count; };
  return a;
}

TForeignOps<TAnalysisSummary> AnalysisSummaryOps() {
  return {[](TAnalysisSummary* s) { delete s; }, &CopySummary};
}

// The delete and copy functions go in together with the pointer, so whoever holds the run state
// can free or copy the summary through them.
void AttachAnalysisSummary(TAnalysisInfo& Info) {
  Info.AnalysisSummary.reset(new TAnalysisSummary, AnalysisSummaryOps());
  Info.SummaryAccess = AnalysisSummaryAccess();
}

void InstallAnalysisSummaryFactory() { SetAnalysisSummaryFactory(&AttachAnalysisSummary); }

}  // namespace orva
