// The File menu's exports of the explorer: Newick text of the current or of all trees, the
// timetree as a table or NEXUS text, the analysis summary, the bootstrap partitions, the tree as
// a node table, and taxon-to-group lists out and in.
#include <QAction>
#include <QFileDialog>
#include <filesystem>
#include <fstream>

#include "analysis/options/MAnalysisInfo.h"
#include "core/EOrvaError.h"
#include "core/IHtmlOptionsDialog.h"
#include "core/IResultWindows.h"
#include "core/IUserDialogs.h"
#include "core/MPrivateFolder.h"
#include "core/MPromptUserForOutput.h"
#include "core/MSharedHelpers.h"
#include "core/MStringUtils.h"
#include "core/MTextCompare.h"
#include "core/spreadsheet/MExcelWrite.h"
#include "core/MAtomicFile.h"
#include "dispatch/MAnalysisSummary.h"
#include "dispatch/MLegendGenerator.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "engines/timetree/MReltimeComputer.h"
#include "engines/timetree/MReltimeExport.h"
#include "tree/MCalibrationData.h"
#include "tree/MPartitionList.h"
#include "tree/MTreeList.h"
#include "tree/MTreeTable.h"
#include "ui/core/MPleaseWait.h"
#include "ui/core/MQtStrings.h"
#include "ui/treedraw/TNewickExportOptionsForm.h"
#include "ui/treedraw/TNodeAttrib.h"
#include "ui/treeexplorer/MTreeViewForm.h"
#include "ui/treeexplorer/TTreeActionList.h"

namespace orva {

namespace {

constexpr const char* kNewickPage = "Private\\OptionsDialogs\\orva_web_dialogs\\newick_export.html";
constexpr const char* kNewickRequest = "visitdomproc-newick-export-options";
constexpr const char* kNewickTitle = "Newick Export.nwk";

// The base name with its extension replaced by Suffix.
std::string Renamed(const std::string& fileName, const std::string& suffix) {
  // The folder and the last extension go before the suffix is added: data/run.one.nwk with
  // -timetree becomes run.one-timetree.
  std::filesystem::path p = std::filesystem::path(fileName).filename();
  return p.replace_extension().string() + suffix;
}

// Accepts true, false, 1 and 0 in either letter case with blanks around them. Empty text counts as
// false; other words, such as yes, throw.
bool BoolText(const std::string& text) {
  const std::string t = LowerAscii(Trim(text));
  if (t == "true" || t == "1") return true;
  if (t == "false" || t == "0" || t.empty()) return false;
  throw EOrvaError("\"" + text + "\" is not a Boolean value");
}

}  // namespace

// Builds the script lines that disable the page's fields for options the tree cannot offer.
// Available options add nothing, so with all seven on the script is empty. The ids have to match
// the elements of the page.
std::string NewickExportScript(const TNewickExportOptions& available) {
  const std::pair<bool, const char*> fields[] = {
      {available.BranchLengths, "newick_branch_lengths"},   {available.BootstrapValues, "newick_bootstrap_values"},
      {available.NodeLabels, "newick_node_labels"},         {available.GeneDuplications, "newick_gene_duplications"},
      {available.Speciations, "newick_speciations"},       {available.RelativeTimes, "newick_relative_times"},
      {available.DivergenceTimes, "newick_divergence_times"}};
  std::string script;
  for (const auto& [on, id] : fields) {
    if (on) continue;
    if (std::string(id) == "newick_bootstrap_values")
      script += "$(\"#" + std::string(id) + "\").attr(\"disabled\", true);\r\n";
    else
      script += "$(\"#" + std::string(id) + "\").attr(\"disabled\", \"disabled\");\r\n";
  }
  return script;
}

void TTreeViewForm::ShowEditorLines(const std::vector<std::string>& lines, const std::string& title) {
  ResultWindows().ShowStringsInEditor(lines, title, true);
}

void TTreeViewForm::ConnectExportActions() {
  TTreeActionList& a = *FActionList;
  const std::pair<QAction*, void (TTreeViewForm::*)()> handlers[] = {
      {a.ActionExportCurrentTree, &TTreeViewForm::ActionExportCurrentTreeExecute},
      {a.ActionExportAllTrees, &TTreeViewForm::ActionExportAllTreesExecute},
      {a.ActionExportCurrentTreeClock, &TTreeViewForm::ActionExportCurrentTreeClockExecute},
      {a.ActionExportTimetreeNexus, &TTreeViewForm::ActionExportTimetreeNexusExecute},
      {a.ActionExportAnalysisSummary, &TTreeViewForm::ActionExportAnalysisSummaryExecute},
      {a.ActionExportCurrentTreeCalibrations, &TTreeViewForm::ActionExportCurrentTreeCalibrationsExecute},
      {a.ActionExportPartitionList, &TTreeViewForm::ActionExportPartitionListExecute},
      {a.ActionExportTreeTabular, &TTreeViewForm::ActionExportTreeTabularExecute},
      {a.ActionExportGpNames, &TTreeViewForm::ActionExportGpNamesExecute},
      {a.ActionImportGpNames, &TTreeViewForm::ActionImportGpNamesExecute}};
  // The handler pointer is copied into the lambda, since the table is a local that ends with this
  // method while the connections live on.
  for (const auto& [action, handler] : handlers)
    connect(action, &QAction::triggered, this, [this, h = handler] { (this->*h)(); });
}

// Tells which Newick options the current tree can fill. The same record serves both exports: the
// page's script disables what is off, and the all-trees dialog starts from it.
TNewickExportOptions TTreeViewForm::NewickExportAvailability() const {
  const TTreeViewBox& b = *FCurrentTree;
  const bool timetree = FCurrentTree == FTimeTree;
  TNewickExportOptions o;
  // Branch lengths are offered for neither the timetree nor FBootTree, even when isBranchLength
  // holds.
  o.BranchLengths = b.isBranchLength() && !timetree && FCurrentTree != FBootTree;
  o.BootstrapValues = b.isStats();
  o.NodeLabels = b.HasInternalNodeLabels();
  o.GeneDuplications = b.HasGeneDups;
  o.Speciations = b.HasSpeciations;
  o.RelativeTimes = timetree;
  // Calibrations may sit in the current box, in the timetree box or in the analysis; one of them
  // is enough. The last two are looked at only when there is an analysis.
  bool calibrated = !b.CalibratedNodes().empty();
  if (FAnalysisInfo)
    calibrated = calibrated || !FTimeTree->CalibratedNodes().empty() || FAnalysisInfo->HasCalibrations();
  o.DivergenceTimes = timetree && calibrated;
  return o;
}

// Only opens the page; the export itself happens in ReadNewickExportOptions once the reply
// arrives. The form stays disabled until then.
void TTreeViewForm::ActionExportCurrentTreeExecute() {
  try {
    BeginOptionsDialog();
    // Comes after BeginOptionsDialog, which sets its own opacity, so this stronger fade is the one
    // that stays.
    setWindowOpacity(150.0 / 255.0);
    THtmlOptionsPage page;
    page.PageName = kNewickPage;
    page.Script = NewickExportScript(NewickExportAvailability());
    page.HelpContext = 5500;
    page.ClientWidth = 510;
    page.ClientHeight = 380;
    page.Caption = "Newick Export Options";
    page.RequestName = kNewickRequest;
    HtmlOptionsDialog().LoadOptionsDialog(page, [this](const TProcessMessage& reply) { ReadNewickExportOptions(reply); });
  } catch (const std::exception& e) {
    // When loading the page throws, no reply is there to end the dialog, so the window is enabled
    // again here.
    EndOptionsDialog();
    MessageDlg(std::string("Oh no! An error has occurred: ") + e.what(), mtError, {mbOK});
  }
}

// The window is enabled first, so a bad reply or a failing export still leaves it usable. The
// seven values are read in the order of the fields in NewickExportScript.
void TTreeViewForm::ReadNewickExportOptions(const TProcessMessage& reply) {
  EndOptionsDialog();
  try {
    const std::vector<std::string> values = reply.Strings();
    // Tested before the count, so a reply holding just an error text is reported with that text,
    // not as a short answer.
    if (!values.empty() && values[0].find("RENDER_PROCESS_ERROR") != std::string::npos) throw EOrvaError(values[0]);
    if (values.size() < 7) throw EOrvaError("the export options page answered " + std::to_string(values.size()) + " of 7 values");
    TNewickExportOptions o;
    o.BranchLengths = BoolText(values[0]);
    o.BootstrapValues = BoolText(values[1]);
    o.NodeLabels = BoolText(values[2]);
    o.GeneDuplications = BoolText(values[3]);
    o.Speciations = BoolText(values[4]);
    o.RelativeTimes = BoolText(values[5]);
    o.DivergenceTimes = BoolText(values[6]);
    std::string text;
    if (FCurrentTree != FTimeTree) {
      text = FCurrentTree->GetNewickTree(o);
    } else {
      // The analysis's taxon names, as the computers know their taxa; the box's without one.
      const std::vector<std::string> names =
          FAnalysisInfo && !FAnalysisInfo->MyTaxaNames.empty() ? std::vector<std::string>(FAnalysisInfo->MyTaxaNames.begin(), FAnalysisInfo->MyTaxaNames.end())
                                                               : FCurrentTree->GetOTUNames();
      // The timetree's text comes from the first source that has it: a filled FReltimeComputer,
      // then FMLAnalyzer, then the box. The first two are given only the divergence time choice;
      // the other options count just when the box writes the text.
      if (FReltimeComputer && !FReltimeComputer->IsEmpty())
        text = FReltimeComputer->GetNewickString(names, o.DivergenceTimes);
      else if (FMLAnalyzer)
        text = FMLAnalyzer.get()->GetTimetreeNewick(o.DivergenceTimes);
      else
        text = FCurrentTree->GetNewickTree(o);
    }
    ShowEditorLines({text}, kNewickTitle);
  } catch (const std::exception& e) {
    MessageDlg(std::string("Oh no! An error occurred when exporting to a newick file: ") + e.what(), mtError, {mbOK});
  }
}

// The record goes in as what the tree can offer and comes back as what the user chose. Unlike the
// export of the current tree, this one waits for the answer and finishes within the call.
void TTreeViewForm::ActionExportAllTreesExecute() {
  TNewickExportOptions o = NewickExportAvailability();
  bool confirmed = false;
  if (OnAskAllTreesOptions) {
    confirmed = OnAskAllTreesOptions(o);
  } else {
    TNewickExportOptionsForm form(this);
    form.SetOptions(o);
    confirmed = form.exec() == mrYes;
    if (confirmed) form.GetOptions(o);
  }
  if (!confirmed) return;
  try {
    ShowEditorLines(FCurrentTree->GetAllNewickTrees(o), kNewickTitle);
  } catch (const std::exception& e) {
    MessageDlg(std::string("Oh no! An error occurred when exporting to a newick file: ") + e.what(), mtError, {mbOK});
  }
}

void TTreeViewForm::ActionExportCurrentTreeClockExecute() {
  // 1.
  std::string base = FAnalysisInfo ? std::filesystem::path(FAnalysisInfo->UserTreeFile).filename().string() : "";
  // The base name is that of the user's tree file, else of the session file, else timetree. A tree
  // file crabs.nwk makes crabs-timetree the proposed name.
  if (Trim(base).empty()) base = std::filesystem::path(FSessionFileName).filename().string();
  if (Trim(base).empty()) base = "timetree";
  std::string chosen = Renamed(base, "-timetree");
  // 2.
  const int type = PromptUserForOutput(chosen, true, 8);
  // Types up to 1 and an empty name end the export without a message.
  if (type <= 1 || Trim(chosen).empty()) return;
  try {
    if (!FAnalysisInfo) throw EOrvaError("there is no timetree analysis to export");
    // 3.
    TPleaseWait wait(this);
    wait.SetCaption("Generating Clock Tree Export");
    wait.SetMessageText("Generating Clock Tree Export");
    wait.Show();
    // Types 2 and 3 give the node table as text, 2 in the editor and 3 in the chosen file, and
    // need no computer; the other types go on to the workbook.
    if (type == 2 || type == 3) {
      // 5. The text goes under the name chosen in the output dialog.
      const std::vector<std::string>& lines = FAnalysisInfo->RelTimeNodeTable;
      if (type == 2) {
        ShowEditorLines(lines, Renamed(base, "_timetree.txt"));
      } else {
        std::string text;
        for (const std::string& l : lines) text += l + "\n";
        WriteFileAtomically(chosen, text);
      }
      return;
    }
    // 4.
    // The node table was built by the analysis's own computer when the window did not compute
    // the timetree itself.
    auto ready = [](const TReltimeComputer* c) { return c && c->ExportBuilder() && c->ExportBuilder()->IsInitialized(); };
    // The form's own computer is preferred; the analysis's one stands in when that is missing or
    // its export builder is not initialized. With neither ready the export ends in the message
    // below.
    const TReltimeComputer* computer = FReltimeComputer.get();
    if (!ready(computer) && FAnalysisInfo->MyRelTimeComputer) computer = FAnalysisInfo->MyRelTimeComputer.get();
    if (!ready(computer)) throw EOrvaError("Spreadsheet export has not yet been initialized");
    std::vector<std::string> caption;
    if (FLegendGenerator) FLegendGenerator->GetCaptionText(caption);
    TReltimeExportBuilder& builder = *computer->ExportBuilder();
    builder.SetCaption(caption);
    std::unique_ptr<TExcelWrite> book = builder.GetSpreadsheet();
    // Types 4 and 5 give CSV, 6 and 7 XLS, 8 and 9 XLSX, and those above ODS.
    const int format = type <= 5 ? ofCsv : type <= 7 ? ofXls : type <= 9 ? ofXlsx : ofOds;
    if (!book->SaveFile(chosen, format, false)) throw EOrvaError("the file \"" + chosen + "\" could not be written");
    // Of the types that share a format, one also opens the written file: 6 saves XLS and opens it,
    // 7 only saves it.
    if (type == 4 || type == 6 || type == 8 || type == 11) OpenFileWithAssociatedApp(chosen);
  } catch (const std::exception& e) {
    MessageDlg(std::string("Oh no! An error has occurred when exporting the timetree results: ") + e.what(), mtError, {mbOK});
  }
}

void TTreeViewForm::ActionExportTimetreeNexusExecute() {
  try {
    if (!FAnalysisInfo || FAnalysisInfo->TimetreeNexusText.empty()) throw EOrvaError("no NEXUS text");
    // The title is taken from the active data file, else from the session file: crabs.dat gives
    // crabs_timetree.nexus.
    std::string data = std::filesystem::path(GetActiveDataFileName()).filename().string();
    if (data.empty()) data = std::filesystem::path(FSessionFileName).filename().string();
    ShowEditorLines(FAnalysisInfo->TimetreeNexusText, Renamed(data, "_timetree.nexus"));
  } catch (const std::exception&) {
    MessageDlg("Oh no! An error occured when trying to export the clock tree.", mtError, {mbOK});
  }
}

void TTreeViewForm::ActionExportCurrentTreeCalibrationsExecute() {
  // The calibrations of the analysis, else those entered in the window, one line each as a
  // calibration file has them.
  try {
    // An analysis that counts no calibrations is passed over in favour of FCalibrations, even if
    // it holds a list.
    const TCalibrations* cals = FAnalysisInfo && FAnalysisInfo->MyCalibrations && FAnalysisInfo->NumCalibrations() > 0
                                    ? FAnalysisInfo->MyCalibrations.get()
                                    : FCalibrations.get();
    if (!cals || cals->GetCount() == 0) throw EOrvaError("there are no calibrations");
    std::vector<std::string> lines;
    cals->ExportToStrings(lines);
    ShowEditorLines(lines, "Calibrations Export");
  } catch (const std::exception& e) {
    MessageDlg(std::string("Oh no! An error occurred when saving calibration data to a file: ") + e.what(), mtError, {mbOK});
  }
}

void TTreeViewForm::ActionExportAnalysisSummaryExecute() {
  try {
    if (!FAnalysisInfo || !FAnalysisInfo->AnalysisSummary) return;
    const std::vector<std::string> lines = FAnalysisInfo->AnalysisSummary.get()->BuildSummaryLines();
    if (!lines.empty()) ShowEditorLines(lines, "AnalysisSummary");
  } catch (const std::exception& e) {
    MessageDlg(std::string("Oh no! An error has occurred: ") + e.what(), mtError, {mbOK});
  }
}

void TTreeViewForm::ActionExportPartitionListExecute() {
  try {
    TPartitionList* parts = FCurrentTree->GetPartitionList();
    if (!parts) throw EOrvaError("the tree has no partition list");
    const int value = FCurrentTree->ConsensusValue();
    // The cut-off goes from percent to a fraction: 50 gives 0.5. Values below 1 give 0.0.
    const double cutoff = value < 1 ? 0.0 : value / 100.0;
    // The analysis keeps two replicate counts; the larger is used, and 0 without an analysis.
    const int reps = FAnalysisInfo ? std::max(FAnalysisInfo->NoOfReps, FAnalysisInfo->BootReps) : 0;
    parts->BuildBootstrapPartitionsText(reps, cutoff);
    ShowEditorLines(parts->PartitionsText(), "Partions List");
  } catch (const std::exception& e) {
    MessageDlg(std::string("Oh no! An error occured when exporting the partition list: ") + e.what(), mtError, {mbOK});
  }
}

void TTreeViewForm::ActionExportTreeTabularExecute() {
  TTreeViewBox& b = *FCurrentTree;
  if (!b.TreeLoaded()) return;
  try {
    TTreeTableAccess a;
    a.NoOfOtus = b.NoOfOTUs();
    // The root's index is read by focusing on it, so the export moves the box's focus.
    // BuildTreeTable is also handed a callback that focuses on branches.
    b.FocusOnRoot();
    a.Root = b.FocusedIndex();
    a.Children = [&b](int node, int& d1, int& d2) {
      if (!b.GetChildIndexes(node, d1, d2)) d1 = d2 = 0;
    };
    a.Name = [&b](int node) { return b.GetNodeName(node); };
    a.BranchLength = [&b](int node) {
      const TNode* n = b.Node(node);
      return n ? n->BranchLength : 0.0;
    };
    const std::vector<std::string> lines = BuildTreeTable(a, [&b](int node) { b.FocusOnBranch(node); });
    ShowEditorLines(lines, "Export Table");
  } catch (const std::exception& e) {
    MessageDlg(std::string("Oh no! An error has occurred: ") + e.what(), mtError, {mbOK});
  }
}

void TTreeViewForm::ActionExportGpNamesExecute() {
  const TTreeViewBox& b = *FCurrentTree;
  std::vector<std::string> lines;
  // Writes spaces as underscores in the whole line, so Homo sapiens=Great apes becomes
  // Homo_sapiens=Great_apes. With unique set, a line already present is skipped; the comparison is
  // made after the replacement.
  auto add = [&lines](std::string line, bool unique) {
    for (char& ch : line)
      if (ch == ' ') ch = '_';
    if (unique && std::find(lines.begin(), lines.end(), line) != lines.end()) return;
    lines.push_back(std::move(line));
  };
  if (b.UseSubtreeAttrib())
    for (int i = 1; i <= b.NoOfOTUs(); ++i) {
      const std::string caption = b.GetSubtreeCaption(i);
      if (!caption.empty()) add(b.GetNodeName(i) + "=" + caption, false);
    }
  // Group names follow the subtree captions, so a taxon whose caption and group are both Apes gets
  // one line; with different names it gets two.
  if (b.UseGroupAttrib())
    for (int i = 1; i <= b.NoOfOTUs(); ++i) {
      const TNode* n = b.Node(i);
      // A group index outside the list, negative ones included, is skipped, so Items is called
      // only with a valid index.
      if (!n || n->GroupIndex < 0 || n->GroupIndex >= b.GroupAttrib.Count()) continue;
      const std::string& group = b.GroupAttrib.Items(n->GroupIndex)->Name;
      if (!group.empty()) add(b.GetNodeName(i) + "=" + group, true);
    }
  if (lines.empty()) {
    MessageDlg("No groups have been defined. Nothing to export", mtInformation, {mbOK});
    return;
  }
  ShowEditorLines(lines, "group_names.txt");
}

void TTreeViewForm::ActionImportGpNamesExecute() {
  std::string file;
  if (OnAskGroupNamesFile) {
    file = OnAskGroupNamesFile();
  } else {
    file = ToStdString(QFileDialog::getOpenFileName(this, "Select a Group Names File",
                                                    ToQString(GetInitialDir(FLastSessionFolder)),
                                                    ToQString(QtFileFilter("Text File (*.txt)|*.txt"))));
  }
  if (file.empty()) return;
  try {
    // Opened as binary, so the carriage return of a CR LF line end is left on the line and removed
    // below; files with either line end read the same on each platform.
    std::ifstream in(file, std::ios::binary);
    if (!in) throw EOrvaError("the file \"" + file + "\" cannot be read");
    std::vector<std::string> pairs;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      // Blank lines are counted too, so the number in the message matches the line in an editor.
      ++number;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (Trim(line).empty()) continue;
      // Splits at the first equals sign: a=b=c gives taxon a and group b=c, before cleaning. A
      // line without one leaves both parts empty and is refused.
      const std::size_t eq = line.find('=');
      std::string name = eq == std::string::npos ? "" : line.substr(0, eq);
      std::string group = eq == std::string::npos ? "" : line.substr(eq + 1);
      CleanTaxonName(name);
      CleanTaxonName(group);
      // One bad line refuses the whole file: the pairs reach the tree only after the last line was
      // read, so an error here leaves its groups as they were.
      if (name.empty() || group.empty())
        throw EOrvaError("line " + std::to_string(number) + " of \"" + file + "\" is not of the form taxon=group: \"" + line + "\"");
      pairs.push_back(name + "=" + group);
    }
    FCurrentTree->SetGroupInfo(pairs);
    FCurrentTree->RefreshTree();
    // Remembered only once the groups were set and the tree refreshed, so a failed import keeps
    // the earlier name.
    FGroupFileName = file;
  } catch (const std::exception& e) {
    MessageDlg(std::string("Oh no! An error has occurred: ") + e.what(), mtError, {mbOK});
  }
}

}  // namespace orva
