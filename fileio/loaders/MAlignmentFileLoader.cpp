/*
 * Loads one alignment file into FSeqData, then copies names and residues into FSequenceList, from
 * which callers get their own list. The own-format loader first settles data type and symbols
 * (format statement, then preset settings, then the options page) and lets the lexer read header
 * and data. The FASTA loader has its settings from the start and goes straight through its parser.
 * RaiseErrors decides whether a fault is thrown on or shown with the editor at its place,
 * ReportToMainWindow whether the main window learns of the data.
 */
#include "fileio/loaders/MAlignmentFileLoader.h"

#include "core/IHtmlOptionsDialog.h"
#include "core/IMainWindowHost.h"
#include "core/IResultWindows.h"
#include "core/MEnumNames.h"
#include "core/MErrorMessages.h"
#include "core/MRuntimeProgress.h"
#include "core/MStringUtils.h"
#include "core/MVersionInfo.h"
#include "data/MSeqDataBuilder.h"
#include "fileio/MLexSeq.h"
#include "fileio/loaders/MFastaParser.h"
#include "fileio/loaders/MInputDataOptions.h"

namespace orva {

// --- TAlignmentFileLoader ---

TAlignmentFileLoader::TAlignmentFileLoader(std::string fileName, bool showProgress)
    : FShowProgress(showProgress), FFileName(std::move(fileName)), FSeqData(std::make_unique<TD_InputSeqData>()) {}

TAlignmentFileLoader::~TAlignmentFileLoader() = default;

// The caller owns the result; before a successful load it is an empty list, not null.
std::unique_ptr<TSequenceList> TAlignmentFileLoader::GetSequenceList() const {
  auto copy = std::make_unique<TSequenceList>();
  if (FSequenceList) copy->Assign(*FSequenceList);
  return copy;
}

void TAlignmentFileLoader::TakeSequencesFromSeqData(const std::string& title) {
  // Built here rather than by the data object, which would ask the main window for the title.
  auto list = std::make_unique<TSequenceList>();
  list->Title = title;
  list->IsDNA = FSeqData->IsNuc;
  list->IsProteinCoding = FSeqData->IsCoding;
  for (int i = 0; i < FSeqData->OtuInfos->NoOfOtus(); ++i) {
    const TOtuInfo* o = FSeqData->OtuInfos->Otu(i);
    auto s = std::make_unique<TSequence>();
    s->SeqName = o->Name;
    s->GroupName = o->GroupName;
    s->SpeciesName = o->SpeciesName;
    s->PopulationName = o->PopulationName;
    // Data is untyped and read as characters here, so this has to run while the residues are still
    // stored as text. An entry without data gives a sequence with its names only.
    if (o->Data != nullptr) s->SetSeqData(static_cast<const char*>(o->Data));
    list->Add(std::move(s));
  }
  FSequenceList = std::move(list);
}

void TAlignmentFileLoader::SetStatus(const std::string& status) const {
  if (FProgress) FProgress->UpdateRunStatusInfo("Status", status);
}

// --- TOrvaAlignmentFileLoader ---

TOrvaAlignmentFileLoader::TOrvaAlignmentFileLoader(std::string fileName, bool showProgress)
    : TAlignmentFileLoader(std::move(fileName), showProgress),
      FSelf(std::make_shared<TOrvaAlignmentFileLoader*>(this)) {}

// The options page may answer after the loader is gone; its callback then finds null or an expired
// handle and does nothing.
TOrvaAlignmentFileLoader::~TOrvaAlignmentFileLoader() { *FSelf = nullptr; }

bool TOrvaAlignmentFileLoader::GetSymbols(char& gapSym, char& identicalSym, char& missingSym) const {
  gapSym = FSeqData->GapSym;
  identicalSym = FSeqData->IdenSym;
  missingSym = FSeqData->MissSym;
  return true;
}

// False has two meanings: a failure, or the options page was asked for and OnInputDataOptionsReply
// will load the file once the answer comes.
bool TOrvaAlignmentFileLoader::LoadFile() {
  FDataInfo = std::make_unique<TDataFileInfo>(FFileName);
  bool decided = false;
  try {
    decided = DecideDataType();
  } catch (const EOrvaError& e) {
    // Aborts and parser errors end here without a message, even with RaiseErrors set, so the
    // caller sees just false for them.
    if (IsAbort(e) || IsParserError(e)) return false;
    if (RaiseErrors) throw;
    ShowErrorMessage(e);
    return false;
  }
  return decided && LoadAndReport();
}

bool TOrvaAlignmentFileLoader::DecideDataType() {
  switch (FDataInfo->FileKind()) {
    case dfkOwnFormat: {
      const TSniffedFormat f = SniffFormatStatement(FFileName);
      if (f.Found) {
        FDataInfo->DataType = DataTypeStrToToken(f.DataType);
        FDataInfo->MissingSym = f.MissingSym;
        FDataInfo->GapSym = f.GapSym;
        FDataInfo->IdenticalSym = f.IdenticalSym;
        FDataInfo->FromDialog = false;
        return true;
      }
      // Reached only without a format statement. A caller that sets DefaultSettings, as the
      // concatenator does, keeps the load of an own-format file free of the page.
      if (DefaultSettings != nullptr) {
        FDataInfo->DataType = DefaultSettings->DataType;
        FDataInfo->MissingSym = DefaultSettings->MissingSym;
        FDataInfo->GapSym = DefaultSettings->GapSym;
        FDataInfo->IdenticalSym = DefaultSettings->IdenticalSym;
        FDataInfo->FromDialog = DefaultSettings->FromDialog;
        return true;
      }
      ShowInputDataOptionsPage();
      return false;
    }
    case dfkFasta:
    case dfkNexus:
      ShowInputDataOptionsPage();
      return false;
    default:
      throw EOrvaError("Invalid data file format specified");
  }
}

void TOrvaAlignmentFileLoader::ShowInputDataOptionsPage() {
  try {
    IHtmlOptionsDialog& dialog = HtmlOptionsDialog();
    dialog.Reset();
    std::weak_ptr<TOrvaAlignmentFileLoader*> self = FSelf;
    dialog.LoadOptionsDialog(InputDataOptionsPage(), [self](const TProcessMessage& message) {
      const std::vector<std::string> values = message.Strings();
      const auto alive = self.lock();
      if (alive && *alive != nullptr) (*alive)->OnInputDataOptionsReply(values);
    });
  } catch (const EOrvaError&) {
    ShowErrorMessage(EOrvaError(kInputDataOptionsSetupFailedMsg));
  }
}

void TOrvaAlignmentFileLoader::OnInputDataOptionsReply(const std::vector<std::string>& values) {
  HtmlOptionsDialog().HideDialog();
  if (!values.empty() && values[0].find("RENDER_PROCESS_ERROR") != std::string::npos)
    ShowErrorMessage(EOrvaError("Oh no! ORVA has encountered an error: " + values[0]));
  try {
    ApplyInputDataOptions(values, *FDataInfo);
    if (FDataInfo->DataType != snNucleotide && FDataInfo->DataType != snProtein)
      throw EOrvaError(kDataTypeNotDeterminedMsg);
  } catch (const EOrvaError& e) {
    if (RaiseErrors) throw;
    ShowErrorMessage(e);
    return;
  }
  FDataInfo->FromDialog = true;
  // The handler is told only on this delayed path; a direct LoadFile reports through its result.
  // It is called last, so nothing in this method uses the loader after it.
  if (LoadAndReport() && OnLoadComplete) OnLoadComplete(*this);
}

bool TOrvaAlignmentFileLoader::LoadAndReport() {
  try {
    Load();
    return true;
  } catch (const EOrvaError& e) {
    int row = 0, column = 0;
    // The position has to be fetched before the lexer is freed below; without a lexer it stays at
    // 0, 0.
    if (FLexer) {
      row = FLexer->GetErrorLine();
      column = FLexer->GetErrorColumn();
    }
    // The lexer was given a raw pointer to FReadProgress, so it goes first; Load keeps the same
    // order.
    FLexer.reset();
    FReadProgress.reset();
    if (FProgress) FProgress->Hide();
    if (RaiseErrors) throw;
    ResultWindows().OpenFileInEditorAt(FFileName, row, column);
    ShowErrorMessage(e);
    return false;
  }
}

void TOrvaAlignmentFileLoader::Load() {
  if (FShowProgress) {
    FProgress = std::make_unique<TRuntimeProgress>();
    FProgress->SetCaption(GetShortProgramName() + ": Reading Input Data File");
    FProgress->AddRunStatusInfo("Data file", FFileName);
    FProgress->AddRunStatusInfo("Status", "Reading header");
    FProgress->HideAnalysisOptions();
    FProgress->Show();
  }
  FLexer = std::make_unique<TLexSeq>();
  FLexer->SetKeywordsFile(TTokenizer::DefaultKeywordsFile());
  FLexer->SetFileName(FFileName);
  if (FProgress) {
    FReadProgress = std::make_unique<TRuntimeReadProgress>(*FProgress);
    FLexer->SetProgressBar(FReadProgress.get());
    FLexer->SetStopButton(FReadProgress.get());
  }
  // FormatRead can be asked only after the header was read. Values of the file's own format
  // statement win; FDataInfo fills in without one, and must do so before ReadData uses them.
  FLexer->ReadHeader();
  if (!FLexer->FormatRead()) {
    FLexer->SetDataType(FDataInfo->DataType);
    FLexer->SetMissingSym(FDataInfo->MissingSym);
    FLexer->SetGapSym(FDataInfo->GapSym);
    FLexer->SetIdenticalSym(FDataInfo->IdenticalSym);
  }
  SetStatus("Reading sequence data");
  FLexer->ReadData();
  SetStatus("Storing information");
  SetupInputSeqData();
  TakeSequencesFromSeqData(FLexer->Title());
  FLexer.reset();
  FReadProgress.reset();
  if (FProgress) FProgress->Hide();
}

void TOrvaAlignmentFileLoader::SetupOtuInfos() {
  const int n = FLexer->NoOfOtus();
  TSeqDataBuilder builder(n, FLexer->NoOfSites(), FLexer->DataType() == snNucleotide, FFileName);
  for (int i = 0; i < n; ++i) {
    TOtuInfo& otu = builder.AddTaxon(FLexer->GetOtuName(i), FLexer->GetSequence(i));
    otu.GroupName = FLexer->GetGroupName(i);
    otu.SpeciesName = FLexer->GetSpeciesName(i);
    otu.PopulationName = FLexer->GetPopName(i);
    otu.IsOutgroup = FLexer->GetIsOutgroup(i);
    // Whole-number percent: 3 taxa give 33, 66 and 100. With no taxa the loop is skipped, so the
    // division never sees n as 0.
    if (FProgress) FProgress->Progress((i + 1) * 100 / n);
  }
  SetStatus("Organizing sequence information");
  // The marks must be built before TakeSiteMarks below hands them to the builder; when there are
  // none, no domains are set.
  FLexer->BuildSiteMarks();
  TD_InputSeqData& d = builder.Data();
  d.IsAmino = FLexer->DataType() == snProtein;
  d.GapSym = FLexer->GapSym();
  d.MissSym = FLexer->MissingSym();
  d.IdenSym = FLexer->IdenticalSym();
  if (FLexer->SiteMarks() != nullptr) builder.SetDomains(FLexer->TakeSiteMarks(), FLexer->TakeDomains());
  // Not initialised: the loaded data only lend their sequences, possibly on a worker thread.
  FSeqData = builder.Finish(false, true);
  FOtuInfos = FSeqData->OtuInfos.get();
}

void TOrvaAlignmentFileLoader::SetupInputSeqData() {
  try {
    SetStatus("Setting up Sequence/group names");
    if (FProgress) FProgress->Progress(0);
    SetupOtuInfos();
    // The main window is told only after the data were built, so a failed build does not replace
    // its description. The error is thrown on in either case, and LoadAndReport does the cleaning
    // up.
    if (ReportToMainWindow)
      MainWindowHost().UpdateActiveDataInfo(FFileName, FLexer->Title(), FLexer->DataType(), FLexer->Description());
  } catch (const EOrvaError&) {
    if (ReportToMainWindow && !RaiseErrors) MainWindowHost().RepaintAfterFailedBuild();
    throw;
  }
}

// --- TFastaAlignmentLoader ---

TFastaAlignmentLoader::TFastaAlignmentLoader(std::string fileName, bool showProgress, const TDataFileInfo& info)
    : TAlignmentFileLoader(std::move(fileName), showProgress), FInfo(info) {
  FParser = std::make_unique<TFastaParser>(FFileName, FInfo);
  FDataInfo = std::make_unique<TDataFileInfo>(info);
  // Info may describe another file, as when one set of settings serves a whole folder; the copy
  // has to name the file being loaded.
  FDataInfo->FileName = FFileName;
}

TFastaAlignmentLoader::~TFastaAlignmentLoader() = default;

// Taken from the settings rather than the file, so files loaded with the same Info report the same
// symbols.
bool TFastaAlignmentLoader::GetSymbols(char& gapSym, char& identicalSym, char& missingSym) const {
  gapSym = FInfo.GapSym;
  identicalSym = FInfo.IdenticalSym;
  missingSym = FInfo.MissingSym;
  return true;
}

bool TFastaAlignmentLoader::LoadFile() {
  try {
    if (!FParser->Parse()) throw EOrvaError("failed to parse fasta file: " + FFileName);
    SetupInputSeqData();
    TakeSequencesFromSeqData("");
    return true;
  } catch (const EOrvaError& e) {
    if (RaiseErrors) throw;
    // The parser's faults carry their 0-based row.
    ResultWindows().OpenFileInEditorAt(FFileName, e.HasLine() ? e.Line() : 0, 1);
    ShowErrorMessage(e);
    return false;
  }
}

void TFastaAlignmentLoader::SetupOtuInfos() {
  const int n = FParser->SequenceCount();
  // The site count is that of the first sequence; the test keeps an empty parse from asking for
  // sequence 0.
  TSeqDataBuilder builder(n, n > 0 ? FParser->Sequences(0).NoOfSites() : 0, FInfo.DataType == snNucleotide,
                          FFileName);
  for (int i = 0; i < n; ++i) builder.AddTaxon(FParser->Sequences(i).SeqName, FParser->Sequences(i).SeqData());
  TD_InputSeqData& d = builder.Data();
  d.IsAmino = FInfo.DataType == snProtein;
  d.GapSym = FInfo.GapSym;
  d.MissSym = FInfo.MissingSym;
  d.IdenSym = FInfo.IdenticalSym;
  FSeqData = builder.Finish(false);
  FOtuInfos = FSeqData->OtuInfos.get();
}

void TFastaAlignmentLoader::SetupInputSeqData() {
  SetupOtuInfos();
  // Title and description are passed empty because the FASTA format has no place for either.
  if (ReportToMainWindow) MainWindowHost().UpdateActiveDataInfo(FFileName, "", FInfo.DataType, "");
}

}  // namespace orva
