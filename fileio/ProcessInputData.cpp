#include "fileio/ProcessInputData.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <unordered_set>
#include <utility>

#include "core/EOrvaError.h"
#include "core/IMainWindowHost.h"
#include "core/IResultWindows.h"
#include "core/IUserDialogs.h"
#include "core/MCodeTables.h"
#include "core/MErrorMessages.h"
#include "core/MPrivateFolder.h"
#include "core/MRuntimeProgress.h"
#include "core/MSystemInfo.h"
#include "core/MTextCompare.h"
#include "core/MTextFile.h"
#include "core/MVersionInfo.h"
#include "core/OrvaConsts.h"
#include "data/MDataSession.h"
#include "data/MD_InputDistData.h"
#include "data/MD_InputSeqData.h"
#include "data/MD_Sequences.h"
#include "data/MSeqDataBuilder.h"
#include "data/MSequenceFactory.h"
#include "fileio/MAlignedFastaReader.h"
#include "fileio/MAlignmentSessionReader.h"
#include "fileio/MDataFileInfo.h"
#include "fileio/MFormatConvertToOrva.h"
#include "fileio/MLexDist.h"
#include "fileio/MMappedTextFile.h"
#include "fileio/MPhylipRows.h"
#include "fileio/MWorkParts.h"
#include "fileio/MLexSeq.h"
#include "fileio/nexus/MNexusBlocks.h"
#include "fileio/nexus/MNexusFile.h"

#include "core/IHtmlOptionsDialog.h"
#include "core/MEnumNames.h"
#include "core/MSharedHelpers.h"
#include "fileio/loaders/MInputDataOptions.h"
#include "fileio/loaders/MAlignmentConcatenator.h"

namespace orva {

// --- reading files into the active data ---

namespace {

// What the build step takes from one source.
struct TSeqSource {
  std::string FileName, Title, Description;
  TSnTokenCode DataType = snNoToken;
  int NoOfTaxa = 0;
  int NoOfSites = 0;
  char GapSym = '-', MissSym = '?', IdenSym = '.';
  // Adds taxon I with its names and flags.
  std::function<void(int, TSeqDataBuilder&)> Taxon;
  // Null: one record "Data" over all sites.
  std::unique_ptr<TAllDomainInfo> Domains;
  std::unique_ptr<TAllSiteDomainMark> Marks;
  bool AskProteinCoding = false;  // nucleotide data: ask whether they code for protein
  bool StartsCoding = false;      // the record of site 0 codes for protein from codon start 0
  bool HasKnownCode = false;      // the genetic code below is the data's own: nothing is asked
  std::string KnownCodeName, KnownCode;
  std::string CodeNameInFile;     // a code named by the file, taken without asking when known
  bool KeepCodingOnCancel = false;
  bool CreateExplorers = false;
  bool LendProgress = false;      // the data hold the progress window while they are built
  std::shared_ptr<void> Nexus;
};

std::string ReadingCaption(const std::string& what) { return GetShortProgramName() + ": " + what; }

std::string BareFileName(const std::string& fileName) {
  return std::filesystem::path(fileName).filename().string();
}

void SetStatus(TRuntimeProgress* progress, const std::string& status) {
  if (progress == nullptr) return;
  progress->UpdateRunStatusInfo("Status", status);
  progress->ProcessMessages();
}

// A progress window for reading one file, shown unless analysis options are being prototyped.
void PrepareReadingWindow(TRuntimeProgress& progress, const std::string& caption, const std::string& fileName,
                          const std::string& status, bool show) {
  progress.SetCaption(caption);
  progress.AddRunStatusInfo("Data file", fileName);
  progress.AddRunStatusInfo("Status", status);
  progress.HideAnalysisOptions();
  if (show) progress.Show();
  progress.ProcessMessages();
}

// The genetic code of coding data. A code the file names is taken without asking (a name that
// is not known is reported, then the user chooses). False when no code was chosen; Name and
// Table then hold the dialog's default, the standard code.
bool ChooseGeneticCode(const std::string& codeNameInFile, std::string& name, std::string& table) {
  if (!codeNameInFile.empty()) {
    if (FindCodeTable(codeNameInFile, name, table)) return true;
    MessageDlg("Code Table : " + codeNameInFile + " was not found.", mtError, {mbOK});
  }
  std::string chosenName = "Standard", chosenTable = GetStandardCodeTable();
  const bool chosen = ResultWindows().SelectGeneticCode(chosenName, chosenTable) && chosenTable.size() == 64;
  name = chosen ? chosenName : "Standard";
  table = chosen ? chosenTable : GetStandardCodeTable();
  return chosen;
}

void ShowFailure(const std::exception& e) {
  const auto* own = dynamic_cast<const EOrvaError*>(&e);
  ShowErrorMessage(own != nullptr ? *own : EOrvaError(e.what()));
}

// Runs a build that makes its data active part-way (setting Activated). A failure is shown; data
// already active (a window failed) are closed again with their description, and the main window
// repaints.
template <class Build>
bool GuardedBuild(Build&& build, void (*closeActive)()) {
  bool activated = false;
  try {
    build(activated);
    return true;
  } catch (const std::exception& e) {
    ShowFailure(e);
    if (activated) {
      closeActive();
      MainWindowHost().UpdateActiveDataInfo("", "", 0, "");
    }
    MainWindowHost().RepaintAfterFailedBuild();
    return false;
  }
}

void CloseSeqData() { SetD_InputSeqData(nullptr); }
void CloseDistData() { SetD_InputDistData(nullptr); }

void SetCoding(TDomainInfo* record, bool coding) {
  if (record == nullptr) return;
  record->IsCoding = coding;
  record->CodonStart = coding ? 0 : -1;
}

// Builds the data aside and makes them active only when they are complete.
bool BuildSeqData(TSeqSource& src, TRuntimeProgress* progress) {
  return GuardedBuild([&](bool& activated) {
    const bool nucleotide = src.DataType == snNucleotide || src.DataType == snCoding;
    TSeqDataBuilder builder(src.NoOfTaxa, src.NoOfSites, nucleotide, src.FileName);
    TD_InputSeqData& data = builder.Data();
    data.IsAmino = src.DataType == snProtein;
    if (src.LendProgress) data.RuntimeProgress = progress;
    SetStatus(progress, "Setting up Sequence/group names");
    if (progress != nullptr) progress->UpdatePercentProgress(0);
    for (int i = 0; i < src.NoOfTaxa; ++i) {
      src.Taxon(i, builder);
      if (progress != nullptr) {
        progress->UpdatePercentProgress((i + 1) * 100 / src.NoOfTaxa);
        progress->ProcessMessages();
      }
    }

    SetStatus(progress, "Setting up genes/domains information");
    if (src.Marks) builder.SetDomains(std::move(src.Marks), std::move(src.Domains));
    TDomainInfo* first = builder.FirstDomain();
    if (nucleotide && src.StartsCoding) SetCoding(first, true);
    if (nucleotide && src.AskProteinCoding && first != nullptr) {
      if (progress != nullptr) progress->Hide();
      if (AskYesNo("Protein-coding nucleotide sequence data?")) SetCoding(first, true);
    }

    SetStatus(progress, "Organizing sequence information");
    const bool hasCodingRecord = builder.Marks().HasCodingDomain();
    bool coding = nucleotide && hasCodingRecord;
    std::string codeName = src.KnownCodeName, code = src.KnownCode;
    if (coding && !src.HasKnownCode && !ChooseGeneticCode(src.CodeNameInFile, codeName, code) &&
        !src.KeepCodingOnCancel) {
      SetCoding(first, false);
      coding = false;
    }
    data.IsCoding = coding;
    if (hasCodingRecord) {
      data.CodeTableName = codeName;
      if (code.size() == 64) data.SetCodeTable(code);
    }
    data.GapSym = src.GapSym;
    data.MissSym = src.MissSym;
    data.IdenSym = src.IdenSym;
    data.SetNexusFile(src.Nexus);
    std::unique_ptr<TD_InputSeqData> built = builder.Finish();
    built->DomainMarks->IsModified = false;
    built->OtuInfos->IsModified = false;
    built->RuntimeProgress = nullptr;

    SetD_InputSeqData(std::move(built));
    SetD_InputDistData(nullptr);  // one active data set at a time
    activated = true;
    if (src.CreateExplorers) {
      ResultWindows().InitTaxaGroupsDialog();
      ResultWindows().InitGeneDomainDialog();
      ResultWindows().OpenSeqDataExplorer(ReadingCaption("Sequence Data Explorer (" + BareFileName(src.FileName) + ")"));
    }
    MainWindowHost().UpdateActiveDataInfo(src.FileName, src.Title, src.DataType, src.Description);
  }, CloseSeqData);
}

// Reads an own-format source with the vocabulary of the private folder under Progress: the
// header, then AfterHeader (settings for a source without format statement), then the data. A
// reading error hides the window, opens the editor at its place (ShowPlace) and is raised again
// as a plain error.
template <class Lexer, class AfterHeader, class ShowPlace>
void ReadOwnFormatSource(Lexer& lexer, TRuntimeProgress& progress, const std::string& dataStatus,
                         AfterHeader afterHeader, ShowPlace showPlace) {
  TRuntimeReadProgress gauge(progress);
  lexer.SetKeywordsFile(TTokenizer::DefaultKeywordsFile());
  lexer.SetProgressBar(&gauge);
  lexer.SetStopButton(&gauge);
  try {
    lexer.ReadHeader();
    afterHeader();
    SetStatus(&progress, dataStatus);
    lexer.ReadData();
  } catch (const EOrvaError& e) {
    const int line = lexer.GetErrorLine(), column = lexer.GetErrorColumn();
    progress.Hide();
    showPlace(line, column);
    throw EOrvaError(e.Message());
  }
  lexer.SetProgressBar(nullptr);
  lexer.SetStopButton(nullptr);
}

template <class ShowPlace>
bool ReadOwnFormatSeq(TLexSeq& lexer, TRuntimeProgress& progress, bool useSettings, TSnTokenCode dataType,
                      bool createExplorers, char gapSym, char identicalSym, char missingSym, TSnTokenCode dataFormat,
                      ShowPlace showPlace) {
  ReadOwnFormatSource(lexer, progress, "Reading sequence data", [&] {
    if (!useSettings) return;
    if (lexer.FormatRead()) {
      // A format statement that names no data type (converted files declare only their gap
      // symbol) takes the given one, instead of failing on the first residue.
      if (lexer.DataType() == snNoToken && dataType != snNoToken) lexer.SetDataType(dataType);
      return;
    }
    lexer.SetDataType(dataType);
    lexer.SetDataFormat(dataFormat);
    lexer.SetIdenticalSym(identicalSym);
    lexer.SetGapSym(gapSym);
    lexer.SetMissingSym(missingSym);
  }, showPlace);
  SetStatus(&progress, "Storing information");
  const bool built = BuildActiveSeqData(lexer, &progress, createExplorers);
  progress.Hide();
  return built;
}

}  // namespace

bool BuildActiveSeqData(TLexSeq& lexer, TRuntimeProgress* progress, bool createExplorers) {
  TSeqSource src;
  src.FileName = lexer.FileName();
  src.Title = lexer.Title();
  src.Description = lexer.Description();
  src.DataType = lexer.DataType();
  src.NoOfTaxa = lexer.NoOfOtus();
  src.NoOfSites = lexer.NoOfSites();
  src.GapSym = lexer.GapSym();
  src.MissSym = lexer.MissingSym();
  src.IdenSym = lexer.IdenticalSym();
  // One block of pieces becomes the data's residues as it stands; several are assembled.
  std::vector<size_t> starts;
  std::unique_ptr<TResidueBlock> block = lexer.TakeSequences(starts);
  char* const residues = block ? block->data() : nullptr;
  src.Taxon = [&](int i, TSeqDataBuilder& builder) {
    if (i == 0 && block) builder.AdoptResidueBlock(std::move(block));
    TOtuInfo& otu = residues != nullptr ? builder.AddTaxon(lexer.GetOtuName(i), residues + starts[static_cast<size_t>(i)],
                                                           static_cast<size_t>(lexer.NoOfSites()))
                                        : builder.AddTaxon(lexer.GetOtuName(i), lexer.GetSequence(i));
    otu.GroupName = lexer.GetGroupName(i);
    otu.SpeciesName = lexer.GetSpeciesName(i);
    otu.PopulationName = lexer.GetPopName(i);
    otu.IsOutgroup = lexer.GetIsOutgroup(i);
  };
  try {
    lexer.BuildSiteMarks();
  } catch (const EOrvaError& e) {
    ShowErrorMessage(e);
    MainWindowHost().RepaintAfterFailedBuild();
    return false;
  }
  // Data without a format statement may be coding: the user is asked, unless genes or domains say more.
  src.AskProteinCoding = !lexer.FormatRead() && lexer.DomainCount() <= 1;
  src.CodeNameInFile = lexer.CodeTable();
  src.KeepCodingOnCancel = lexer.FormatRead();
  src.Domains = lexer.TakeDomains();
  src.Marks = lexer.TakeSiteMarks();
  src.CreateExplorers = createExplorers;
  src.LendProgress = true;
  return BuildSeqData(src, progress);
}

bool BuildFromNexus(std::shared_ptr<TNexusFile> nexus, TRuntimeProgress* progress, bool createExplorers) {
  TCharactersBlock* block = nexus ? nexus->CharactersBlock() : nullptr;
  if (block == nullptr) {
    ShowErrorMessage(EOrvaError("No CHARACTERS block was found in the NEXUS file"));
    return false;
  }
  TSeqSource src;
  src.FileName = nexus->FileName;
  src.Title = "NEXUS file";
  src.Description = block->Title;
  src.DataType = block->FDataType;
  src.NoOfTaxa = block->SequenceCount();
  src.NoOfSites = block->FNumSites;
  src.GapSym = block->FGapSymbol;
  src.MissSym = block->FMissingSymbol;
  src.IdenSym = block->FIdenticalSymbol;
  // A matrix read straight from the file has its residues in one block, which the data adopt.
  char* const residues = block->Residues ? block->Residues->data() : nullptr;
  src.Taxon = [block, residues](int i, TSeqDataBuilder& builder) {
    std::string name = block->Labels[i];
    CleanTaxonName(name);
    // The data hold the residues; the kept file keeps the rest of the block.
    if (residues == nullptr) {
      builder.AddTaxon(std::move(name), std::move(block->Sequences[i]));
      return;
    }
    if (i == 0) builder.AdoptResidueBlock(std::move(block->Residues));
    const auto sites = static_cast<std::size_t>(block->FNumSites);
    builder.AddTaxon(std::move(name), residues + static_cast<std::size_t>(i) * (sites + 1), sites);
  };
  src.StartsCoding = block->FContainsCodingNuc;
  src.CreateExplorers = createExplorers;
  src.Nexus = std::move(nexus);
  return BuildSeqData(src, progress);
}

bool BuildFromFasta(const TDataFileInfo& info, TAlignedFastaRecords&& records, bool createExplorers,
                    TRuntimeProgress* progress) {
  TSeqSource src;
  src.FileName = info.FileName;
  src.Title = "fasta file";
  src.DataType = info.DataType;
  src.NoOfTaxa = static_cast<int>(std::min(records.Names.size(), records.SequenceCount()));
  src.NoOfSites = records.SiteCount;
  src.GapSym = info.GapSym;
  src.MissSym = info.MissingSym;
  src.IdenSym = info.IdenticalSym;
  char* const block = records.Block ? records.Block->data() : nullptr;
  src.Taxon = [&](int i, TSeqDataBuilder& builder) {
    const auto k = static_cast<size_t>(i);
    if (block == nullptr) {
      builder.AddTaxon(std::move(records.Names[k]), std::move(records.Sequences[k]));
      return;
    }
    // Every record of the block has the first one's length.
    if (i == 0) builder.AdoptResidueBlock(std::move(records.Block));
    builder.AddTaxon(std::move(records.Names[k]), block + records.Starts[k], static_cast<size_t>(records.SiteCount));
  };
  src.AskProteinCoding = true;
  src.CreateExplorers = createExplorers;
  return BuildSeqData(src, progress);
}

bool BuildFromSequenceList(const std::string& fileName, int count, int siteCount, TRuntimeProgress* progress,
                           char identicalSym, char missingSym, char gapSym, const std::string& codeTable,
                           const std::string& codeTableName, const TSequenceList& list, TSnTokenCode dataType) {
  TSeqSource src;
  src.FileName = fileName;
  src.Title = "fasta file";
  src.DataType = dataType;
  src.NoOfTaxa = std::min(count, list.Count());
  src.NoOfSites = siteCount;
  src.GapSym = gapSym;
  src.MissSym = missingSym;
  src.IdenSym = identicalSym;
  src.Taxon = [&list](int i, TSeqDataBuilder& builder) {
    builder.AddTaxon(list.Items(i)->SeqName, list.Items(i)->SeqData());
  };
  src.StartsCoding = list.IsProteinCoding;
  src.HasKnownCode = true;
  src.KnownCodeName = codeTableName;
  src.KnownCode = codeTable;
  src.CreateExplorers = true;
  return BuildSeqData(src, progress);
}

bool ReadSeqFile(const std::string& fileName, bool useSettings, TSnTokenCode dataType, bool createExplorers,
                 char gapSym, char identicalSym, char missingSym, TSnTokenCode dataFormat) {
  TRuntimeProgress progress;
  PrepareReadingWindow(progress, ReadingCaption("Reading Input Data File"), fileName, "Reading header", !IsPrototyper);
  TLexSeq lexer;
  lexer.SetFileName(fileName);
  return ReadOwnFormatSeq(lexer, progress, useSettings, dataType, createExplorers, gapSym, identicalSym, missingSym,
                          dataFormat, [&fileName](int line, int column) {
                            ResultWindows().OpenFileInEditorAt(fileName, line, column);
                          });
}

bool ReadSeqLines(const TStringList& lines, bool useSettings, TSnTokenCode dataType, bool createExplorers,
                  char gapSym, char identicalSym, char missingSym, TSnTokenCode dataFormat,
                  const std::vector<int>& userLines, const std::string& fileName) {
  TRuntimeProgress progress;
  PrepareReadingWindow(progress, ReadingCaption("Reading Input Data File"), fileName, "Reading header", !IsPrototyper);
  TLexSeq lexer;
  lexer.LoadFromStrings(lines);
  lexer.SetUserLines(userLines);
  const bool inUsersFile = !userLines.empty() && !fileName.empty();
  return ReadOwnFormatSeq(lexer, progress, useSettings, dataType, createExplorers, gapSym, identicalSym, missingSym,
                          dataFormat, [&](int line, int) {
                            // The column is the converted text's, so only the line is shown.
                            if (inUsersFile) ResultWindows().OpenFileInEditorAt(fileName, line, 0);
                            else ResultWindows().ShowStringsInEditor(lines, "Sequence Data", true);
                          });
}

namespace {

// The records of a PHYLIP file, built as ReadSeqLines builds their converted text (HeaderLines,
// then each name and its rows) when the own-format reader would take them as they stand: names
// it reads whole, all different; residues that are all sites of the data type, the identical
// symbol not in the first sequence (it is resolved against the first, as the reader does).
// Anything else is left to the reader, which says what is wrong where: nothing (no value) is
// then shown or changed. The data take the records' residues.
std::optional<bool> BuildPlainPhylip(const TStringList& headerLines, TPhylipRecords& records, const TDataFileInfo& info,
                                     bool createExplorers) {
  const TSnTokenCode type = info.DataType;
  const TStringList& names = records.Names;
  const size_t count = records.Lengths.size();
  if (count == 0 || names.size() != count || records.SlotSize < 2 || !records.Block ||
      records.SlotSize - 1 > static_cast<size_t>(std::numeric_limits<int>::max()))
    return std::nullopt;
  if ((type != snNucleotide && type != snProtein) ||
      !TLexSeq::SymbolsAccepted(type, info.GapSym, info.MissingSym, info.IdenticalSym))
    return std::nullopt;
  // The header is the reader's own to read (title, description, no format statement), with the
  // keywords of the private folder; before they were ever written there, with those they would be
  // written from (writing them and their folders costs flushes to the disk, more than the reading).
  TLexSeq header;
  try {
    header.LoadFromStrings(headerLines);
    if (const std::string keywords = ExistingPrivateFile(TTokenizer::kKeywordsFile); !keywords.empty())
      header.SetKeywordsFile(keywords);
    else
      header.UseBuiltInKeywords();
    header.ReadHeader();
  } catch (const EOrvaError&) {
    return std::nullopt;
  }
  if (header.FormatRead()) return std::nullopt;

  std::vector<std::string> cleaned(names.size());
  std::unordered_set<std::string> seen;
  for (size_t i = 0; i < names.size(); ++i) {
    if (!TTokenizer::IsPlainNameToken(names[i])) return std::nullopt;
    cleaned[i] = Trim(names[i]);
    CleanTaxonName(cleaned[i]);
    if (!seen.insert(LowerAscii(cleaned[i])).second) return std::nullopt;
  }

  // Per byte: 1 a site, 2 the identical symbol, 4 anything the reader would stop at.
  std::array<unsigned char, 256> kind{};
  for (int c = 0; c < 256; ++c) {
    const char ch = static_cast<char>(c);
    const bool stops = c <= ' ' || std::strchr("[\"!#;=]{}", c) != nullptr;
    kind[c] = !stops && TLexSeq::IsSite(type, info.GapSym, info.MissingSym, info.IdenticalSym, ch) ? 1 : 4;
  }
  if (kind[static_cast<unsigned char>(info.IdenticalSym)] == 1) kind[static_cast<unsigned char>(info.IdenticalSym)] = 2;
  const size_t sites = records.SlotSize - 1;
  for (size_t i = 0; i < count; ++i)
    if (records.Lengths[i] != sites) return std::nullopt;
  // The kinds each sequence holds, looked at on several threads (each its own run of sequences).
  std::vector<unsigned char> seenKinds(count, 0);
  const size_t parts = std::min<size_t>(static_cast<size_t>(std::clamp(GetNoOfProcessors(), 1, 8)),
                                        std::max<size_t>(1, count * sites / (size_t{4} << 20)));
  auto sequencesOf = [&](size_t part) { return std::pair(count * part / parts, count * (part + 1) / parts); };
  if (records.SeenChars.size() == count) {
    // The reader noted the characters each sequence holds.
    for (size_t i = 0; i < count; ++i)
      for (std::uint64_t bits = records.SeenChars[i]; bits != 0; bits &= bits - 1)
        seenKinds[i] |= kind[static_cast<unsigned char>(PhylipSeenChar(std::countr_zero(bits)))];
  } else {
    RunParts(parts, [&](size_t part) {
      for (auto [i, end] = sequencesOf(part); i < end; ++i) {
        seenKinds[i] = ByteKindsIn(kind, records.Sequence(i), sites);
      }
    });
  }
  for (size_t i = 0; i < count; ++i)
    if ((seenKinds[i] & 4) != 0 || (i == 0 && (seenKinds[i] & 2) != 0)) return std::nullopt;
  const char* first = records.Sequence(0);
  RunParts(parts, [&](size_t part) {
    for (auto [i, end] = sequencesOf(part); i < end; ++i) {
      if ((seenKinds[i] & 2) == 0) continue;
      char* seq = records.Sequence(i);
      for (size_t k = 0; k < sites; ++k)
        if (seq[k] == info.IdenticalSym) seq[k] = first[k];
    }
  });

  TRuntimeProgress progress;
  PrepareReadingWindow(progress, ReadingCaption("Reading Input Data File"), info.FileName, "Reading header",
                       !IsPrototyper);
  SetStatus(&progress, "Reading sequence data");
  SetStatus(&progress, "Storing information");
  TSeqSource src;
  src.FileName = header.FileName();
  src.Title = header.Title();
  src.Description = header.Description();
  src.DataType = type;
  src.NoOfTaxa = static_cast<int>(count);
  src.NoOfSites = static_cast<int>(sites);
  src.GapSym = info.GapSym;
  src.MissSym = info.MissingSym;
  src.IdenSym = info.IdenticalSym;
  char* const residues = records.Block->data();
  const size_t slot = records.SlotSize;
  src.Taxon = [&](int i, TSeqDataBuilder& builder) {
    if (i == 0) builder.AdoptResidueBlock(std::move(records.Block));
    const auto k = static_cast<size_t>(i);
    builder.AddTaxon(std::move(cleaned[k]), residues + k * slot, sites);
  };
  // As for own-format text without a format statement and with one record.
  src.AskProteinCoding = true;
  src.CreateExplorers = createExplorers;
  src.LendProgress = true;
  const bool built = BuildSeqData(src, &progress);
  progress.Hide();
  return built;
}

}  // namespace

bool ReadPhylipFile(const TDataFileInfo& given, bool createExplorers) {
  TFormatConvertToOrva converter(given.FileName);
  if (!converter.MapInput()) converter.LoadInput();
  TPhylipRecords* records = converter.ReadPhylipRecords();
  if (records == nullptr) return false;
  TDataFileInfo info = given;
  if (info.DataType == snNoToken) info.DataType = TSequenceFactory().GuessDataType(converter.LeadingResidues(500));
  if (const std::optional<bool> built =
          BuildPlainPhylip(converter.OutputLines, *records, info, createExplorers))
    return *built;
  const TStringList* lines = converter.ConvertRecords();
  if (lines == nullptr) return false;
  return DataFileReaders().ReadSeqLines(*lines, converter.SourceLines, info, createExplorers);
}

bool BuildActiveDistData(TLexDist& lexer, TRuntimeProgress* progress) {
  return GuardedBuild([&](bool& activated) {
    SetStatus(progress, "Setting up taxa/group names");
    const int n = lexer.NoOfOtus();
    auto data = std::make_unique<TD_InputDistdata>();
    auto otus = std::make_unique<TAllOtuInfo>();
    otus->SetNoOfOtus(n);
    for (int i = 0; i < n; ++i) {
      auto otu = std::make_unique<TOtuInfo>();
      otu->Id = i;
      otu->Name = lexer.GetOtuName(i);
      otu->GroupName = lexer.GetGroupName(i);
      otu->IsUsed = true;
      otus->SetOtu(i, std::move(otu));
    }
    if (progress != nullptr) progress->UpdateRunStatusInfo("Current", "Organizing distance information");
    data->NoOfTaxa = n;
    data->OtuInfos = std::move(otus);
    data->SetLowerTriangle(lexer.TakeLowerTriangle());
    data->Initialize();
    data->OtuInfos->IsModified = false;

    SetD_InputDistData(std::move(data));
    SetD_InputSeqData(nullptr);  // one active data set at a time
    activated = true;
    ResultWindows().InitTaxaGroupsDialog();
    ResultWindows().OpenDistDataExplorer(
        ReadingCaption("Distance Data Explorer (" + BareFileName(lexer.FileName()) + ")"));
    MainWindowHost().UpdateActiveDataInfo(lexer.FileName(), lexer.Title(), lexer.DataType(), lexer.Description());
  }, CloseDistData);
}

bool ReadDistFile(const std::string& fileName, bool useSettings, TSnTokenCode dataType, TSnTokenCode dataFormat) {
  TRuntimeProgress progress;
  PrepareReadingWindow(progress, ReadingCaption("Reading Input Data File"), fileName, "Reading header", !IsPrototyper);
  TLexDist lexer;
  lexer.SetFileName(fileName);
  ReadOwnFormatSource(lexer, progress, "Reading distance matrix", [&] {
    if (lexer.FormatRead() || !useSettings) return;
    lexer.SetDataType(dataType);
    lexer.SetDataFormat(dataFormat);
  }, [&fileName](int line, int column) { ResultWindows().OpenFileInEditorAt(fileName, line, column); });
  SetStatus(&progress, "Data read");
  SetStatus(&progress, "Storing information");
  const bool built = BuildActiveDistData(lexer, &progress);
  progress.Hide();
  return built;
}

bool ReadNexusFile(const TDataFileInfo& info, bool createExplorers) {
  TRuntimeProgress progress;
  try {
    PrepareReadingWindow(progress, ReadingCaption("Reading Input Nexus File"), info.FileName, "Reading sequence data",
                         true);
    auto nexus = std::make_shared<TNexusFile>();
    nexus->FileName = info.FileName;
    bool parsed = false;
    std::string message;
    try {
      parsed = nexus->Parse();
      if (!parsed) message = nexus->ErrorMessage;
      else if (nexus->CharactersBlock() == nullptr) message = "No CHARACTERS block was found in the NEXUS file";
    } catch (const std::exception& e) {
      parsed = false;
      message = std::string("Oh no! An error occurred while parsing the NEXUS file: ") + e.what();
    }
    progress.ProcessMessages();
    if (!message.empty() || !parsed) {
      progress.Hide();
      // The reader counts rows and columns from 1, the editor from 0.
      ResultWindows().OpenFileInEditorAt(info.FileName, std::max(nexus->ErrorRow - 1, 0),
                                         std::max(nexus->ErrorColumn - 1, 0));
      if (!message.empty()) MessageDlg(message, mtError, {mbOK});
      return false;
    }
    const bool built = BuildFromNexus(nexus, &progress, createExplorers);
    progress.Hide();
    return built;
  } catch (const std::exception& e) {
    progress.Hide();
    ResultWindows().OpenFileInEditorAt(info.FileName, 0, 0);
    ShowFailure(e);
    return false;
  }
}

bool ParseFastaFile(const TDataFileInfo& info, TRuntimeProgress* progress, bool createExplorers) {
  TMappedTextFile file;
  if (!file.Open(info.FileName)) throw EOrvaError("The file " + info.FileName + " cannot be opened.");
  TAlignedFastaSettings settings;
  settings.DataType = info.DataType;
  settings.MissingSym = info.MissingSym;
  settings.IdenticalSym = info.IdenticalSym;
  settings.GapSym = info.GapSym;
  settings.FileName = info.FileName;
  settings.InBlock = true;
  settings.Threads = std::min(GetNoOfProcessors(), 8);
  settings.Passed = [&file](size_t from, size_t to) { file.ReleaseRange(from, to); };
  // Threads read their own pieces; a single scan is helped by reading ahead.
  if (!ScansInPieces(file.Text(), settings)) file.ReadAhead();
  TAlignedFastaRecords records;
  // Every residue and each record's '>' is a byte of its own (all records are as long as the
  // first), so the scan has passed at least that many bytes: those pages are handed back as it goes.
  size_t passed = 0;
  ReadAlignedFasta(file.Text(), settings, records, [&] {
    passed += static_cast<size_t>(records.SiteCount) + 1;
    file.ReleaseBefore(passed);
    if (progress != nullptr) progress->ProcessMessages();
  });
  // An analysis would show both under one name.
  RefuseDuplicateFastaNames(file.Text(), settings, records);
  file.Close();
  return BuildFromFasta(info, std::move(records), createExplorers, progress);
}

bool ReadFastaFile(const TDataFileInfo& info, bool createExplorers) {
  TRuntimeProgress progress;
  PrepareReadingWindow(progress, ReadingCaption("Reading Input Data File"), info.FileName, "Reading sequence data",
                       true);
  try {
    const bool built = ParseFastaFile(info, &progress, createExplorers);
    progress.ProcessMessages();
    progress.Hide();
    return built;
  } catch (const EOrvaError& e) {
    progress.Hide();
    // The scanner counts lines from 1, the editor's rows from 0.
    ResultWindows().OpenFileInEditorAt(info.FileName, e.HasLine() ? e.Line() - 1 : 0, 0);
    const EOrvaError plain(e.BareMessage());
    if (e.HasLine()) throw plain.Located(e.FileName(), e.Line());
    throw plain;
  }
}

bool ReadAlignmentSession(const std::string& fileName, TRuntimeProgress* progress) {
  TAlignmentSessionContent content;
  if (!ReadAlignmentSessionContent(fileName, content)) return false;
  const TSequenceList& list = *content.Sequences;
  return BuildFromSequenceList(fileName, list.Count(), list.Items(0)->NoOfSites(), progress, '.', '?', '-',
                               content.CodeTable, content.CodeTableName, list,
                               list.IsDNA ? snNucleotide : snProtein);
}

bool ReadAlignmentSessionForAnalysis(const std::string& fileName) {
  TRuntimeProgress progress;
  try {
    PrepareReadingWindow(progress, ReadingCaption("Reading Input Data File"), fileName, "Reading session data", true);
    const bool read = ReadAlignmentSession(fileName, &progress);
    progress.ProcessMessages();
    progress.Hide();
    return read;
  } catch (const std::exception& e) {
    progress.ShowDialogOnly();
    ResultWindows().OpenFileInEditorAt(fileName, 0, 0);
    ShowFailure(e);
    return false;
  }
}

// --- opening data files ---

namespace {

bool SameExtension(const std::string& ext, std::initializer_list<const char*> list) {
  for (const char* e : list)
    if (SameText(ext, e)) return true;
  return false;
}

// "Is a piece of the pattern text", as the file dialogs' patterns are tested: case matters, and
// so a two-letter extension such as ".fa" matches.
bool OccursIn(const std::string& ext, std::string_view pattern) {
  return !ext.empty() && pattern.find(ext) != std::string_view::npos;
}

void ShowMessageBox(const std::string& text) { MessageDlg(text, mtError, {mbOK}); }

void FillFromFormatStatement(TDataFileInfo& info, const TSniffedFormat& f) {
  info.DataType = DataTypeStrToToken(f.DataType);
  info.MissingSym = f.MissingSym;
  info.IdenticalSym = f.IdenticalSym;
  info.GapSym = f.GapSym;
  info.FromDialog = false;
}

bool IsSequenceType(TSnTokenCode t) { return t == snNucleotide || t == snProtein; }

// The info whose page is open; it lives until the page's answer has been handled.
std::unique_ptr<TDataFileInfo>& PendingInfo() {
  static std::unique_ptr<TDataFileInfo> info;
  return info;
}

// Reads with an info that is ready: the own-format and NEXUS routes.
bool ReadWithInfo(const TDataFileInfo& info, bool createExplorers, bool nexus) {
  try {
    if (nexus) return DataFileReaders().ReadNexusFile(info, createExplorers);
    switch (info.DataType) {
      case snNucleotide:
      case snProtein:
        return DataFileReaders().ReadSeqFile(info, createExplorers);
      case snDistance:
        return DataFileReaders().ReadDistFile(info);
      case snGenotypeFreq:
      case snMicrosatellites:
      case snAlleleFreq:
      case snRestrictionSite:
      case snRFLP:
      case snRAPD:
        RaiseErrorMessage(HC_Option_Not_Available, "Selected option is not yet activated.");
      default:
        throw EOrvaError(kDataTypeNotDeterminedMsg);
    }
  } catch (const EOrvaError& e) {
    ShowErrorMessage(e);
    return false;
  }
}

// PrepareDataFileInfo for a route: null after an abort or a parser error (silent) or another
// error (shown).
std::unique_ptr<TDataFileInfo> PrepareOrReport(const std::string& fileName) {
  try {
    return PrepareDataFileInfo(fileName, true);
  } catch (const EOrvaError& e) {
    if (!IsAbort(e) && !IsParserError(e)) ShowErrorMessage(e);
    return nullptr;
  }
}

}  // namespace

TOpenRoute OpenRouteOf(const std::string& fileName) {
  const std::string ext = std::filesystem::path(fileName).extension().string();
  if (SameExtension(ext, {".qdsx"})) return orDataSession;
  if (SameExtension(ext, {".qts", ".qtsx"})) return orTreeExplorer;
  if (SameExtension(ext, {".qas", ".qasx"})) return orAlignmentSession;
  // Newick files belong in the tree explorer too (its kind is taken ignoring case).
  if (DataFileKindFromName(fileName) == dfkNewick) return orTreeExplorer;
  if (OccursIn(ext, "*.fas;*.fst;*.fta;*.fsa;*.fasta;*.fsta;*.faa")) return orFasta;
  if (OccursIn(ext, "*.nexus;*.nex;*.nexorg")) return orNexus;
  return orOwnFormat;
}

TDataFileReaders DefaultDataFileReaders() {
  TDataFileReaders r;
  r.ReadDataSession = [](const std::string& fileName) { return OpenDataSessionFile(fileName); };
  r.OpenTreeFile = [](const std::string& fileName) { return ResultWindows().OpenTreeFileInExplorer(fileName); };
  r.ReadAlignmentSession = [](const std::string& fileName) { return ReadAlignmentSessionForAnalysis(fileName); };
  r.ReadFastaFile = [](const TDataFileInfo& info, bool createExplorers) { return ReadFastaFile(info, createExplorers); };
  r.ReadNexusFile = [](const TDataFileInfo& info, bool createExplorers) { return ReadNexusFile(info, createExplorers); };
  r.ReadSeqFile = [](const TDataFileInfo& info, bool createExplorers) {
    return ReadSeqFile(info.FileName, true, info.DataType, createExplorers, info.GapSym, info.IdenticalSym,
                       info.MissingSym, info.DataFormat);
  };
  r.ReadDistFile = [](const TDataFileInfo& info) {
    return ReadDistFile(info.FileName, true, info.DataType, info.DataFormat);
  };
  r.ReadSeqLines = [](const TStringList& lines, const std::vector<int>& userLines, const TDataFileInfo& info,
                      bool createExplorers) {
    return ReadSeqLines(lines, true, info.DataType, createExplorers, info.GapSym, info.IdenticalSym,
                        info.MissingSym, info.DataFormat, userLines, info.FileName);
  };
  return r;
}

TDataFileReaders& DataFileReaders() {
  static TDataFileReaders readers = DefaultDataFileReaders();
  return readers;
}

bool DoOpenDataFile(const std::string& fileName, bool /*forAlignment*/, bool createExplorers) {
  bool ok = false;
  try {
    switch (OpenRouteOf(fileName)) {
      case orDataSession:
        ok = DataFileReaders().ReadDataSession(fileName);
        break;
      case orTreeExplorer:
        ok = DataFileReaders().OpenTreeFile(fileName);
        break;
      case orAlignmentSession:
        ok = DataFileReaders().ReadAlignmentSession(fileName);
        break;
      case orFasta:
        // Always shows the page and aborts: the answer reads the file.
        PrepareOrReport(fileName);
        break;
      case orNexus:
      case orOwnFormat:
        // A NEXUS extension in capitals misses the NEXUS route, but its kind still says NEXUS.
        if (auto info = PrepareOrReport(fileName))
          ok = ReadWithInfo(*info, createExplorers, info->FileKind() == dfkNexus);
        break;
    }
  } catch (const EOrvaError& e) {
    ShowErrorMessage(e);
    ok = false;
  } catch (const std::exception& e) {
    ShowErrorMessage(EOrvaError(e.what()));
    ok = false;
  }
  // The process's current folder is never changed; the main window remembers the file's folder.
  if (ok) SetActiveDataFileName(fileName);
  return ok;
}

std::unique_ptr<TDataFileInfo> PrepareDataFileInfo(const std::string& fileName, bool withReply) {
  auto info = std::make_unique<TDataFileInfo>(fileName);
  switch (info->FileKind()) {
    case dfkOwnFormat: {
      const TSniffedFormat f = SniffFormatStatement(fileName);
      if (f.Found) {
        FillFromFormatStatement(*info, f);
        return info;
      }
      ShowInputDataOptionsDialog(std::move(info), withReply);
      RaiseAbort(kPromptAbortMsg);
    }
    case dfkFasta:
      ShowInputDataOptionsDialog(std::move(info), true);
      RaiseAbort(kPromptAbortMsg);
    case dfkNexus:
      return info;
    default:
      throw EOrvaError("Invalid data file format specified");
  }
}

std::unique_ptr<TDataFileInfo> GetDataFileInfoForLines(const TStringList& lines, const std::string& fileName) {
  auto info = std::make_unique<TDataFileInfo>(fileName.empty() ? GetActiveDataFileName() : fileName);
  const TDataFileKind kind = info->FileKind();
  if (kind == dfkOwnFormat) {
    const TSniffedFormat f = SniffFormatStatement(lines);
    if (f.Found) {
      FillFromFormatStatement(*info, f);
      return info;
    }
  }
  if (kind == dfkOwnFormat || kind == dfkFasta) {
    auto copy = std::make_unique<TDataFileInfo>(*info);
    if (!ShowInputDataOptionsDialog(std::move(info), true)) RaiseAbort("User aborted processing of input data");
    return copy;
  }
  if (kind == dfkNexus) return info;
  throw EOrvaError("Invalid data file format specified");
}

bool ReadSeqDataFromLines(const TStringList& lines, bool createExplorers, const std::string& fileName) {
  std::unique_ptr<TDataFileInfo> info;
  try {
    info = GetDataFileInfoForLines(lines, fileName);
  } catch (const EOrvaError& e) {
    if (!IsAbort(e) && !IsParserError(e)) ShowErrorMessage(e);
    return false;
  }
  try {
    if (IsSequenceType(info->DataType)) return DataFileReaders().ReadSeqLines(lines, {}, *info, createExplorers);
    if (info->DataType >= snDistance && info->DataType <= snRAPD)
      RaiseErrorMessage(HC_Option_Not_Available, "Selected option is not yet activated.");
    throw EOrvaError(kDataTypeNotDeterminedMsg);
  } catch (const EOrvaError& e) {
    ShowErrorMessage(e);
    return false;
  }
}

bool ShowInputDataOptionsDialog(std::unique_ptr<TDataFileInfo> info, bool withReply) {
  TDataFileInfo* pending = info.get();
  pending->SetOpenExplorers(withReply);
  PendingInfo() = std::move(info);
  try {
    THtmlOptionsReply reply;
    if (withReply) {
      reply = [pending](const TProcessMessage& message) {
        const std::vector<std::string> values = message.Strings();
        // Taken over here, so that a page shown while the answer is handled cannot free it.
        if (PendingInfo().get() != pending) return;
        const std::unique_ptr<TDataFileInfo> owned = std::move(PendingInfo());
        OnInputDataOptionsReply(*owned, values);
      };
    }
    HtmlOptionsDialog().LoadOptionsDialog(InputDataOptionsPage(), std::move(reply));
    return true;
  } catch (const EOrvaError&) {
    ShowErrorMessage(EOrvaError(kInputDataOptionsSetupFailedMsg));
    return false;
  }
}

const TDataFileInfo* PendingInputDataInfo() { return PendingInfo().get(); }

void OnInputDataOptionsReply(TDataFileInfo& info, const std::vector<std::string>& values) {
  try {
    HtmlOptionsDialog().HideDialog();
    if (!values.empty() && values[0].find("RENDER_PROCESS_ERROR") != std::string::npos) throw EOrvaError(values[0]);
    ApplyInputDataOptions(values, info);
    const TDataFileReaders& readers = DataFileReaders();
    if (IsSequenceType(info.DataType)) {
      if (info.FileKind() == dfkFasta) {
        if (!readers.ReadFastaFile(info, true)) throw EOrvaError("Failed to read fasta alignment file");
      } else if (!readers.ReadSeqFile(info, info.OpenExplorers)) {
        throw EOrvaError("Failed to read alignment file");
      }
    } else if (!readers.ReadDistFile(info)) {
      throw EOrvaError("Failed to parse distance data file");
    }
    info.FromDialog = true;
  } catch (const EOrvaError& e) {
    if (!e.Message().empty()) ShowMessageBox("Oh no! ORVA failed to parse the input file: " + e.Message());
  } catch (const std::exception& e) {
    ShowMessageBox(std::string("Oh no! ORVA failed to parse the input file: ") + e.what());
  }
}

bool AskInputDataOptions(TDataFileInfo& info) {
  TInputDataOptionsChoice choice;
  if (!ResultWindows().AskInputDataOptions(choice)) return false;
  auto first = [](const std::string& s) { return s.empty() ? '\0' : s[0]; };
  info.DataType = InputDataTypeFromListIndex(choice.DataTypeIndex);
  info.MissingSym = first(choice.MissingSym);
  info.IdenticalSym = first(choice.IdenticalSym);
  info.GapSym = first(choice.GapSym);
  info.FromDialog = true;
  return true;
}

std::unique_ptr<TDataFileInfo> GetFolderDataFileInfo(const std::string& folder) {
  const std::vector<std::string> files = ListAlignmentFiles(folder);
  if (files.empty())
    throw EOrvaError("no sequence alignment files found. Valid file extensions are .orv, .fas, .fasta, .fst, or .fsta");
  auto info = std::make_unique<TDataFileInfo>(files.front());
  switch (info->FileKind()) {
    case dfkOwnFormat:
      if (const TSniffedFormat f = SniffFormatStatement(files.front()); f.Found) {
        FillFromFormatStatement(*info, f);
        break;
      }
      [[fallthrough]];
    case dfkFasta:
      if (!AskInputDataOptions(*info)) RaiseAbort("user cancelled operation");
      break;
    case dfkNexus:
      break;
    default:
      throw EOrvaError("Invalid data file format specified");
  }
  return info;
}

std::unique_ptr<TAlignConcatThread> ConcatenateAlignmentsInFolder(
    const std::string& folder, std::function<bool(int, const std::string&)> onProgress, TRuntimeProgress* progress,
    std::function<void(TAlignConcatThread&)> onFinished, bool raiseAbort) {
  try {
    const std::unique_ptr<TDataFileInfo> info = GetFolderDataFileInfo(folder);
    if (!IsSequenceType(info->DataType))
      throw EOrvaError("alignment concatenation utility is only available for sequence alignment data");
    auto thread = std::make_unique<TAlignConcatThread>(folder, *info);
    thread->SetProgressCallback(std::move(onProgress));
    thread->OnTerminate = [progress, onFinished = std::move(onFinished)](TORVAThread& t) {
      if (progress != nullptr) progress->Hide();
      if (onFinished)
        onFinished(static_cast<TAlignConcatThread&>(t));
      else
        ConcatenationFinished(static_cast<TAlignConcatThread&>(t));
    };
    if (progress != nullptr) progress->Show();
    thread->Start();
    return thread;
  } catch (const EOrvaError& e) {
    if (progress != nullptr) progress->Hide();
    if (raiseAbort && IsAbort(e)) throw;
    ShowMessageBox(IsAbort(e) ? e.Message() : "Failed to concatenate alignments: " + e.Message());
    return nullptr;
  }
}

std::string ConcatenationFailureText(const TAlignConcatThread& thread) {
  // The first 200 characters: a cut never splits a UTF-8 sequence.
  const std::string log = thread.GetLogText();
  std::size_t end = 0;
  for (int n = 0; end < log.size() && n < 200; ++n) {
    ++end;
    while (end < log.size() && (static_cast<unsigned char>(log[end]) & 0xC0) == 0x80) ++end;
  }
  return "Concatenation of alignment files failed: " + log.substr(0, end);
}

bool LoadConcatenatedAlignment(TAlignConcatThread& thread) {
  const std::string name = "concatenatedSeqs.orv";
  if (!ReadSeqDataFromLines(thread.GetConcatenatedText(), true, name)) return false;
  SetActiveDataFileName(name);
  return true;
}

void ConcatenationFinished(TAlignConcatThread& thread) {
  if (!thread.IsSuccess()) {
    if (thread.Outcome() == toStopped) return;  // the user's own stop needs no message
    ShowMessageBox(ConcatenationFailureText(thread));
    return;
  }
  LoadConcatenatedAlignment(thread);
}

}  // namespace orva
