/*
 * Reads the data of a sequence file into one block of memory. ReadHeader must run before ReadData:
 * it gathers the format settings through OnFormatItem and notes whether a command is waiting to be
 * read. ReadBlocks then takes token after token, handing sequences to ReadSequence and ReadPiece,
 * and gene, domain and label commands to DomainCommand and ReadMarks. FBlockSites holds the width
 * of the block being read and is added to FSitesRead as the block closes, so FSitesRead is the
 * site where the next block or domain begins. First-block pieces lie one after another; a second
 * block moves them into equal slots, which FinishSlots packs again for GetSequence and
 * TakeSequences.
 */
#include "fileio/MLexSeq.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "core/IMainThread.h"
#include "core/IUserDialogs.h"
#include "core/MErrorMessages.h"
#include "core/MNumberFormat.h"
#include "core/MStringUtils.h"
#include "core/MSystemInfo.h"
#include "core/MTextCompare.h"

namespace orva {

namespace {

// The values matter: ReadPieceCharacters tests eight classes at once by x ^ 1, so ccValid has to
// stay 1. ccBlank also serves there as "nothing has stopped the scan yet".
enum : unsigned char { ccBlank, ccValid, ccInvalid, ccEnd, ccSkip, ccIdenticalInFirst };

// The cast to unsigned char is needed because toupper is undefined for negative values other than
// EOF, which a signed char above 127 would give.
char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// '_' passes here as a label character, but ReadMarks takes it as "this site has no label".
bool IsLabelChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '*' || c == '+' || c == '-' || c == '_';
}

}  // namespace

TLexSeq::TLexSeq() : FDomains(std::make_unique<TAllDomainInfo>()) {
  FIdenticalSym = '.';
  FGapSym = '-';
}

// --- header and format statement ---

bool TLexSeq::ReadHeader() {
  // True when a command was met whose items are still unread; ReadBlocks finishes it before it
  // takes its first token.
  FPendingCommand = ReadHeaderCommands();
  return true;
}

// Also called by DomainCommand for the items of gene and domain commands, so a command in the
// middle of the data may set whatever the format statement may. That is why DomainCommand checks
// the symbols and builds the tables again afterwards.
void TLexSeq::OnFormatItem(const std::string& name, const std::string& value) {
  FInfo.push_back(name + "=" + value);
  const std::string key = LowerAscii(name);
  auto toInt = [&] {
    int v = 0;
    if (!TryStrToInt(value, v)) Error(value + " is not a valid option for " + name + ".");
    return v;
  };
  if (key == "datatype") {
    if (SameText(value, "DNA") || SameText(value, "RNA") || SameText(value, "Nucleotide"))
      FDataType = snNucleotide;
    else if (SameText(value, "Protein"))
      FDataType = snProtein;
    else
      Error("Invalid Property");
  } else if (key == "ntaxa" || key == "nseqs") {
    FNoOfOtus = toInt();
  } else if (key == "nsites") {
    // Zero stands for "not declared". A declared count bounds CodonStart, sizes the slots in
    // EnterSlots and is compared with the sites found at the end of ReadBlocks.
    FNoOfSites = toInt();
  } else if (key == "dataformat") {
    if (SameText(value, "continuous") || SameText(value, "noninterleaved"))
      FDataFormat = snContinuous;
    else if (SameText(value, "blockwise") || SameText(value, "interleaved"))
      FDataFormat = snBlockwise;
    else
      Error("Invalid Property");
  } else if (key == "indel") {
    // Just the first character counts. An empty value gives a zero byte, which SpecialCharsAllowed
    // refuses for nucleotide and protein data.
    FGapSym = value[0];
  } else if (key == "missing") {
    FMissingSym = value[0];
  } else if (key == "identical" || key == "matchchar") {
    FIdenticalSym = value[0];
  } else if (key == "codetable") {
    FCodeTable = value;
  } else if (key == "codonstart") {
    // 1 .. the number of sites; anything else (the most negative integer among them) is no
    // position of the data.
    const int v = toInt();
    // The upper bound applies only if the site count is already known, so it depends on nsites
    // coming earlier.
    if (v < 1 || (FNoOfSites > 0 && v > FNoOfSites))
      Error("CodonStart=" + value + " is outside the sites" +
            (FNoOfSites > 0 ? " (1 to " + std::to_string(FNoOfSites) + ")." : "."));
    // Kept counting from zero: CodonStart=3 is stored as 2.
    FCodonStart = v - 1;
  } else if (key == "domain") {
    FDomainName = value;
  } else if (key == "gene") {
    FGeneName = value;
  } else if (key == "property") {
    // The property lasts for one command, as DomainCommand puts it back to noncoding before it
    // reads the next items. "domainend" closes the open domain without opening another.
    const std::string v = LowerAscii(value);
    if (v == "exon") FDomainProperty = snExon;
    else if (v == "coding") FDomainProperty = snCoding;
    else if (v == "intron") FDomainProperty = snIntron;
    else if (v == "noncoding") FDomainProperty = snNoncoding;
    else if (v == "domainend") FDomainProperty = snDomainEnd;
    else Error("Invalid Property");
  } else {
    Error("Invalid statement in the Format command.");
  }
}

// The symbols are checked once the whole statement is read, so that the order of "datatype" and
// the symbols in it does not decide whether a residue letter may stand for missing data.
void TLexSeq::OnFormatDone() {
  SetDefaultLayout();
  CheckSpecialChars();
}

// Calling this again is harmless: it replaces snNoToken alone, so a layout that was read stays.
void TLexSeq::SetDefaultLayout() {
  if (FDataFormat == snNoToken) FDataFormat = snBlockwise;
}

namespace {

// Letters are compared in upper case, so 'n' may stand for missing nucleotide data as 'N' may,
// while 'A' may not. Data types other than the two listed accept whatever symbols are given.
bool SpecialCharsAllowed(TSnTokenCode dataType, char gapSym, char missingSym, char identicalSym) {
  const char* allowed = nullptr;
  if (dataType == snNucleotide) allowed = "-.?EFIJLNOPQXZ";
  else if (dataType == snProtein) allowed = "-.?JOUX";
  else return true;
  // Zero is tested first because strchr would find it, as the terminator of the list.
  for (char sym : {gapSym, missingSym, identicalSym})
    if (sym == 0 || std::strchr(allowed, Upper(sym)) == nullptr) return false;
  return true;
}

bool SymbolsDiffer(char gapSym, char missingSym, char identicalSym) {
  return gapSym != missingSym && gapSym != identicalSym && missingSym != identicalSym;
}

}  // namespace

void TLexSeq::CheckSpecialChars() {
  if (!SpecialCharsAllowed(FDataType, FGapSym, FMissingSym, FIdenticalSym)) Error("Invalid Property");
}

// Compared when ReadData starts, once the defaults and the header's settings have both had their
// say.
void TLexSeq::CheckSymbols() {
  if (!SymbolsDiffer(FGapSym, FMissingSym, FIdenticalSym)) Error("Gap, missing, and Identical site symbols must be different.");
}

bool TLexSeq::SymbolsAccepted(TSnTokenCode dataType, char gapSym, char missingSym, char identicalSym) {
  return SymbolsDiffer(gapSym, missingSym, identicalSym) && SpecialCharsAllowed(dataType, gapSym, missingSym, identicalSym);
}

// The three symbols are tested first, since '-' or '?' would fail the letter tests below. For
// nucleotides 'n' becomes 'N' and is a site, 'E' is not; for proteins the letters except J, O and
// U pass, and '*' too. With another data type the symbols alone are sites.
bool TLexSeq::IsSite(TSnTokenCode dataType, char gapSym, char missingSym, char identicalSym, char ch) {
  if (ch == missingSym || ch == gapSym || ch == identicalSym) return true;
  const char u = Upper(ch);
  // The range test keeps a zero byte away from strchr, which would match it with the end of the
  // list.
  if (dataType == snNucleotide) return u >= 'A' && u <= 'Z' && std::strchr("ABCDGHKMNRSTUVWY", u) != nullptr;
  if (dataType == snProtein) return ch == '*' || (u >= 'A' && u <= 'Z' && u != 'J' && u != 'O' && u != 'U');
  return false;
}

bool TLexSeq::IsValidBase(char ch) const { return IsSite(FDataType, FGapSym, FMissingSym, FIdenticalSym, ch); }

// The order of the tests decides: blanks and control characters come first, then comment, quote
// and command characters, so these keep their meaning even if a symbol were set to one of them.
// The tables depend on the data type and the symbols and must be rebuilt when those change.
void TLexSeq::BuildBaseTables() {
  for (int c = 0; c < 256; ++c) {
    unsigned char cls;
    if (c <= ' ') cls = ccBlank;
    else if (c == '[' || c == '"') cls = ccSkip;
    else if (std::strchr("!#;=]{}", c) != nullptr) cls = ccEnd;
    else cls = IsValidBase(static_cast<char>(c)) ? ccValid : ccInvalid;
    FCharClass[c] = FFirstCharClass[c] = cls;
  }
  const auto ident = static_cast<unsigned char>(FIdenticalSym);
  // The first sequence has nothing to be identical to, so there the symbol gets a class of its own
  // and ReadPieceCharacters can report it precisely.
  if (FCharClass[ident] == ccValid) FFirstCharClass[ident] = ccIdenticalInFirst;
}

// --- data ---

bool TLexSeq::ReadData() {
  if (Progress() != nullptr) Progress()->SetGaugeVisible(true);
  // Both checks come before ReadBlocks, because the character tables are built from these symbols.
  CheckSymbols();
  CheckSpecialChars();
  SetDefaultLayout();
  ReadBlocks();
  if (Progress() != nullptr) Progress()->SetGaugePosition(100);
  return true;
}

// Returns true only for Yes. An answer left at mrNone counts as a refusal, and the callers then
// raise the first sentence as an error.
bool TLexSeq::AskToProceed(const std::string& firstSentence) {
  TMessageRequest r;
  r.Type = mtConfirmation;
  r.Text = firstSentence + "Ignore the difference and proceed with what ORVA read?";
  r.Buttons = {mbYes, mbNo};
  r.DefaultResult = mrYes;
  // The reader also runs on worker threads (concatenation of alignments): questions go to the
  // main thread.
  TModalResult answer = mrNone;
  // The lambda writes to a local variable by reference, so this relies on the call coming back
  // after the dialog is answered.
  SynchronizeWithMainThread([&] { answer = UserDialogs().ShowMessageDialog(r); });
  return answer == mrYes;
}

// A block closes at a label, at a gene or domain command, at the '#' after its last taxon, or at
// the end of the text. Wherever its width is added to FSitesRead before the end, FBlockSites is
// set to zero, so that no block is counted twice.
void TLexSeq::ReadBlocks() {
  FOneCharWords = false;
  FMaxWordLength = -1;
  FSitesRead = FNoOfOtusRead = FBlockStart = FBlockEnd = FBlockNo = FOtusPerBlock = 0;
  FFirstBlock = true;
  // Every site is a byte of the source, and every piece has a '#' of its own for its zero byte,
  // so the source's size bounds what is kept.
  FSeqChars->Reserve(static_cast<size_t>(std::max<std::int64_t>(FileSize(), 0)));
  // The second argument is the processor count less one, kept within 1 to 4: one processor gives
  // 1, eight give 4.
  FSeqChars->PrepareAsync(FSeqChars->capacity(), std::clamp(GetNoOfProcessors() - 1, 1, 4));
  BuildBaseTables();
  if (FPendingCommand) {
    DomainCommand(FSitesRead, true);
    FPendingCommand = false;
  }
  do {
    NextToken();
    switch (FToken) {
      case '!': {
        NextTokenSkipping();
        const bool isLabel = FToken == tkWord && TokenSymbolIs("label");
        const bool isDomain = FToken == tkWord && (TokenSymbolIs("gene") || TokenSymbolIs("domain"));
        if (!isLabel && !isDomain)
          Error("All command statements in sequence data files must begin with gene, domain or mark keywords.");
        // The last site of the block, inclusive: a block that starts at 60 and is 60 wide ends at
        // 119.
        FBlockEnd = FBlockStart + FBlockSites - 1;
        if (isLabel) {
          // A label statement closes the first block, so its taxon count is fixed here. In later
          // blocks FOtuInBlock stays full and the next '#' resets it.
          if (FFirstBlock) {
            FOtusPerBlock = FOtuInBlock;
            FOtuInBlock = 0;
          }
          FSitesRead += FBlockSites;
          if (FBlockSites <= 0) Error("No sequence data in the current block, so Mark statement is invalid.");
          ReadMarks(FBlockStart, FBlockEnd);
          FBlockSites = 0;
        } else {
          // A command may stand between full blocks but not inside one, or the taxa would disagree
          // about where the domain starts.
          if (!FFirstBlock && FOtuInBlock != FOtusPerBlock) Error("Previous block did not contain enough sequences.");
          if (FOtuInBlock > 0 && (FFirstBlock || FOtuInBlock == FOtusPerBlock)) FSitesRead += FBlockSites;
          // The block's sites must be added before this call, as FSitesRead becomes the first site
          // of the new domain. FOtuInBlock is cleared after it, because DomainCommand takes the
          // size of the first block from it.
          DomainCommand(FSitesRead, true);
          FBlockSites = 0;
          FOtuInBlock = 0;
        }
        break;
      }
      case '"':
        ReadUntil('"');
        break;
      case '[':
        ReadUntil(']');
        break;
      case '#':
        // The '#' goes back because ReadSequence reads the name token from its start.
        PushBack();
        if (!FFirstBlock && FOtuInBlock == FOtusPerBlock) {
          FSitesRead += FBlockSites;
          FBlockSites = 0;
          FOtuInBlock = 0;
        }
        ReadSequence();
        break;
      case tkEnd:
        break;
      default:
        Error("Unexpected symbol : " + TokenString());
    }
  } while (FToken != tkEnd);

  // The last domain has no command after it to close it. The sites of the open block are added
  // first, so that the domain ends at the last site.
  if (FDomainOpen) {
    FSitesRead += FBlockSites;
    FBlockSites = 0;
    DomainCommand(FSitesRead, false);
  }
  if (FBlockSites > 0) FSitesRead += FBlockSites;

  // If the user proceeds, the count found replaces the declared one.
  if (FNoOfSites > 0 && FNoOfSites != FSitesRead) {
    const std::string first = "The specified number of sites in the format statement (" + std::to_string(FNoOfSites) +
                              ") does not match the number of sites found by ORVA (" + std::to_string(FSitesRead) + ").  ";
    if (!AskToProceed(first)) Error(Trim(first));
  }
  FNoOfSites = FSitesRead;

  // Still zero if neither a command nor a repeated name closed the first block: the file is a
  // single block.
  if (FOtusPerBlock == 0) FOtusPerBlock = FOtuInBlock;
  // Zero taxa is no error here: a command may have closed the last block.
  if (FOtuInBlock != 0 && FOtuInBlock != FOtusPerBlock)
    Error("Expecting : " + std::to_string(FOtusPerBlock) + ", but found only : " + std::to_string(FOtuInBlock) +
          " sequences in the last block.");
  if (FNoOfOtus > 0 && FNoOfOtus != FOtusPerBlock) {
    const std::string first = "The specified number of sequences in the format statement (" + std::to_string(FNoOfOtus) +
                              ") does not match the number of sequences found by ORVA (" +
                              std::to_string(FOtusPerBlock) + ").  ";
    if (!AskToProceed(first)) Error(Trim(first));
  }
  if (FNoOfOtusRead == 0) FNoOfOtusRead = FOtusPerBlock;
  FNoOfOtus = FNoOfOtusRead;
  if (FNoOfOtus == 0) Error("No sequences found");
  if (FNoOfSites == 0) Error("All Sequences are of length zero");
  // Has to come last, as it compares every slot with the final site count.
  FinishSlots();
}

// The first block collects names until one comes back; from then on the names must follow in the
// same order. Leaves FOtuInBlock at the taxon's index, which ReadPiece and ReadPieceCharacters
// rely on.
void TLexSeq::ReadSequence() {
  const std::string_view raw = ReadOtuNameToken();
  // A later block that repeats a taxon's name token byte for byte needs no name parsing: the name
  // and group are those of the first block.
  if (!FFirstBlock) {
    // The taxon expected next; after a full block that is the first one again.
    const int k = FOtuInBlock == FOtusPerBlock ? 0 : FOtuInBlock;
    if (k < static_cast<int>(FRawNames.size()) && raw == FRawNames[k]) {
      if (FOtuInBlock == FOtusPerBlock) {
        FOtuInBlock = 0;
        FBlockSites = 0;
      }
      if (FOtuInBlock == 0) FBlockStart = FSitesRead;
      ReadPiece();
      return;
    }
  }
  // An owned copy of the view, kept in FRawNames so that later blocks can take the short way
  // above.
  const std::string rawName(raw);
  SetOtuNameFromToken(rawName);
  if (FFirstBlock) {
    // Names are looked up in lower case, so two names differing only in case are the same taxon.
    auto found = FNameIndex.find(LowerAscii(FOtuName));
    if (found != FNameIndex.end()) {
      // The first repeated name begins the second block; it must be the first taxon's.
      if (!SameText(FOtuName, FOtuNames[0]))
        Error("ORVA has detected two sequences with the same name, but the data does not appear to be in proper "
              "interleaved format.  Check for duplicate names.");
      FFirstBlock = false;
      ++FBlockNo;
      if (FOtusPerBlock == 0) FOtusPerBlock = FOtuInBlock;
      else if (FOtuInBlock != 0 && FOtuInBlock != FOtusPerBlock)
        Error("Different blocks appear to have different number of sequences");
      FOtuInBlock = 0;
      // Adds the first block's width, or nothing if a command closed that block and has already
      // counted it.
      FSitesRead += FBlockSites;
      FBlockSites = 0;
      // Must come after the last piece of the first block and before the first of the second,
      // since it lays out one slot per piece found so far. Control then goes on to the later-block
      // checks below with this same name.
      EnterSlots();
    } else {
      // Once a command has closed the first block, a new name cannot join it: the taxa of the
      // next block would otherwise be read as pieces of the first block's taxa.
      if (FOtusPerBlock > 0)
        Error("Expecting Sequence " + FOtuNames[FOtuInBlock % FOtuNames.size()] + ", but found " + FOtuName + ".");
      // The name, group, species, population, outgroup and raw-name lists grow together and share
      // the taxon's index.
      FNameIndex.emplace(LowerAscii(FOtuName), static_cast<int>(FOtuNames.size()));
      FOtuNames.push_back(FOtuName);
      FGroupNames.push_back(FIsOutgroup ? "outgroup" : FGroupName);
      FSpeciesNames.push_back(FSpeciesName);
      FPopNames.push_back(FPopName);
      FOutgroupFlags.push_back(FIsOutgroup);
      FRawNames.push_back(rawName);
    }
  }
  if (!FFirstBlock) {
    if (FOtuInBlock == FOtusPerBlock) {
      FOtuInBlock = 0;
      FBlockSites = 0;
    }
    if (FOtuInBlock == 0) FBlockStart = FSitesRead;
    const std::string& expected = FOtuNames[FOtuInBlock];
    if (!SameText(FOtuName, expected))
      Error("Expecting Sequence " + expected + ", but found " + FOtuName + ".");
    // A later block may leave the group out, but if it gives one it must be that of the first
    // block.
    if (!FGroupName.empty() && !SameText(FGroupName, FGroupNames[FOtuInBlock]))
      Error("Conflicting Group designations [" + FGroupNames[FOtuInBlock] + "," + FGroupName + " for Sequence " +
            FOtuName + ".");
  }
  ReadPiece();
}

// Stores the characters up to the next command, sequence or end of text, and counts the taxon in
// its block. A stride of zero means the pieces are still kept one after another.
void TLexSeq::ReadPiece() {
  int length = 0;
  if (FSlotStride == 0) {
    const size_t pieceStart = FSeqChars->size();
    ReadPieceCharacters();
    length = static_cast<int>(FSeqChars->size() - pieceStart);
    // One more byte ends the piece. The length was taken before it, and EnterSlots and GetSequence
    // subtract it again.
    FSeqChars->Append("", 1);
    FPieceStart.push_back(pieceStart);
  } else {
    // Set before the scan, because PutSites finds the slot through it.
    FSlotTaxon = static_cast<size_t>(FOtuInBlock);
    if (FSlotTaxon >= FSlotFill.size()) RaiseErrorMessage(HC_Unexpected_Error, "Taxon overrun in TLexSeq.");
    const size_t before = FSlotFill[FSlotTaxon];
    ReadPieceCharacters();
    length = static_cast<int>(FSlotFill[FSlotTaxon] - before);
  }
  ++FPieceCount;
  FBlockSites = std::max(FBlockSites, length);
  // Pieces are compared within their block, not across blocks: after a first piece of 60 sites one
  // of 59 is an error, yet the next block may be 45 wide.
  if (FIsAligned) {
    if (FOtuInBlock == 0) FFirstPieceLen = length;
    else if (length != FFirstPieceLen) Error("Aligned sequences must be equal lengths.");
  }
  // Comes last, since the scan and the length check above both take zero to mean the first taxon.
  ++FOtuInBlock;
}

void TLexSeq::PutSites(const char* text, size_t n) {
  if (FSlotStride == 0) {
    FSeqChars->Append(text, n);
    return;
  }
  size_t& fill = FSlotFill[FSlotTaxon];
  // The extra byte keeps room for the zero that FinishSlots writes. Widening may move the block,
  // so its address is asked for afterwards; the reference to the fill stays good, as WidenSlots
  // leaves FSlotFill's size alone.
  if (fill + n + 1 > FSlotStride) WidenSlots(fill + n + 1);
  std::memcpy(FSeqChars->data() + FSlotTaxon * FSlotStride + fill, text, n);
  fill += n;
}

// The second block begins: the first block's pieces move into one slot per taxon, wide enough for
// the declared sites, or else for all the source can hold (every site is a byte of it and every
// piece has a '#' of its own, so no taxon has more sites than the source's size over the taxa).
void TLexSeq::EnterSlots() {
  const size_t n = FPieceStart.size();
  if (n == 0 || FSlotStride != 0) return;
  FSlotFill.resize(n);
  size_t widest = 0;
  for (size_t k = 0; k < n; ++k) {
    // A piece's length is the distance to the next start, less its zero byte: starts of 0 and 61
    // give 60.
    FSlotFill[k] = (k + 1 < n ? FPieceStart[k + 1] : FSeqChars->size()) - FPieceStart[k] - 1;
    widest = std::max(widest, FSlotFill[k]);
  }
  // With a capacity of 3000 and 3 taxa the stride is 1000; a declared 300 sites brings it down to
  // 301. A declared count smaller than the widest piece is passed over, and the stride is at least
  // that piece and its zero byte.
  size_t stride = FSeqChars->capacity() / n;
  const auto declared = static_cast<size_t>(std::max(FNoOfSites, 0)) + 1;
  if (FNoOfSites > 0 && declared > widest && declared <= stride) stride = declared;
  stride = std::max(stride, widest + 1);
  if (stride * n > FSeqChars->capacity()) FSeqChars->Reserve(stride * n);
  // Fetched after Reserve, which may move the block.
  char* data = FSeqChars->data();
  // Backwards: each slot begins at or after where its piece lies.
  for (size_t k = n; k-- > 0;) std::memmove(data + k * stride, data + FPieceStart[k], FSlotFill[k]);
  FSeqChars->Resize(stride * n);
  FSlotStride = stride;
}

// A taxon has more sites than its slot holds (the declared count was short): every slot widens.
void TLexSeq::WidenSlots(size_t needed) {
  const size_t n = FSlotFill.size();
  // Doubling keeps the number of widenings small. With 3 taxa, a capacity of 3000, a stride of 301
  // and 361 bytes needed, the largest of 361, 1000 and 602 gives 1000.
  const size_t stride = std::max({needed, FSeqChars->capacity() / n, 2 * FSlotStride});
  if (stride * n > FSeqChars->capacity()) FSeqChars->Reserve(stride * n);
  char* data = FSeqChars->data();
  // The last slot goes first: the new places lie further on, so going upwards would overwrite
  // slots not yet moved.
  for (size_t k = n; k-- > 0;) std::memmove(data + k * stride, data + k * FSlotStride, FSlotFill[k]);
  FSeqChars->Resize(stride * n);
  FSlotStride = stride;
}

// The slots close up to one zero-ended sequence per taxon, as a file of one block is kept.
void TLexSeq::FinishSlots() {
  // A file of one block already has this form.
  if (FSlotStride == 0) return;
  const size_t n = FSlotFill.size();
  const auto sites = static_cast<size_t>(FNoOfSites);
  for (size_t k = 0; k < n; ++k)
    if (FSlotFill[k] != sites) RaiseErrorMessage(HC_Unexpected_Error, "Site count mismatch in TLexSeq.");
  char* data = FSeqChars->data();
  FPieceStart.resize(n);
  for (size_t k = 0; k < n; ++k) {
    // Going upwards is right here, because the packed place is at or before the slot: with 120
    // sites and a stride of 1000, taxon 2 moves from 2000 to 242.
    if (k > 0) std::memmove(data + k * (sites + 1), data + k * FSlotStride, sites);
    data[k * (sites + 1) + sites] = 0;
    FPieceStart[k] = k * (sites + 1);
  }
  FSeqChars->Resize(n * (sites + 1));
  // Back to the layout of consecutive pieces, now one per taxon, which FPieceStart describes
  // again.
  FSlotStride = 0;
  FSlotFill.clear();
}

// The characters of one piece, scanned straight from the buffer: every visible character that is
// not a single-character token is one site; comments and quoted texts are skipped. The token that
// ends the piece is left pushed back.
void TLexSeq::ReadPieceCharacters() {
  const auto& cls = FOtuInBlock == 0 ? FFirstCharClass : FCharClass;
  FCurPtr = FSourcePtr;
  for (;;) {
    // The buffer and its end are read anew on each pass, since a refill or a skipped comment may
    // have changed them.
    const char* buf = FBuffer.data();
    const size_t end = FSourceEnd;
    const size_t from = FCurPtr;
    // run marks the first site not yet stored, so that sites go to PutSites in stretches and not
    // one by one.
    size_t p = from, run = from;
    unsigned char stop = ccBlank;
    const auto* ubuf = reinterpret_cast<const unsigned char*>(buf);
    while (p < end) {
      // Eight characters at a time while all are sites (ccValid is 1, so x ^ 1 is 0 only then).
      while (p + 8 <= end && ((cls[ubuf[p]] ^ 1) | (cls[ubuf[p + 1]] ^ 1) | (cls[ubuf[p + 2]] ^ 1) |
                              (cls[ubuf[p + 3]] ^ 1) | (cls[ubuf[p + 4]] ^ 1) | (cls[ubuf[p + 5]] ^ 1) |
                              (cls[ubuf[p + 6]] ^ 1) | (cls[ubuf[p + 7]] ^ 1)) == 0)
        p += 8;
      if (p >= end) break;
      const auto c = static_cast<unsigned char>(buf[p]);
      const unsigned char k = cls[c];
      if (k == ccValid) {
        ++p;
        continue;
      }
      if (k != ccBlank) {
        stop = k;
        break;
      }
      if (p > run) PutSites(buf + run, p - run);
      if (c == '\n') {
        ++FSourceLine;
        FLineStartPtr = p + 1;
      }
      run = ++p;
    }
    // The pending stretch must be stored before PeekChar or ReadUntil can touch the buffer it lies
    // in.
    if (p > run) PutSites(buf + run, p - run);
    FCurPtr = FSourcePtr = p;
    CountProgress(static_cast<std::int64_t>(p - from));
    if (p == end) {
      if (PeekChar() != 0) continue;  // refilled
      FTokenPtr = FCurPtr;
      FToken = tkEnd;
      PushBack();
      return;
    }
    const char ch = buf[p];
    switch (stop) {
      // There is no break here or in the next case: the code counts on Error not returning.
      case ccInvalid:
        Error(std::string("Invalid base found: ") + ch);
      case ccIdenticalInFirst:
        Error("Cannot use identical symbol in the first sequence");
      case ccSkip:
        FSourcePtr = p + 1;
        ReadUntil(ch == '[' ? ']' : '"');
        FCurPtr = FSourcePtr;
        break;
      default:  // a single-character token ends the piece
        FTokenPtr = p;
        FCurPtr = FSourcePtr = p + 1;
        FToken = ch;
        PushBack();
        return;
    }
  }
}

// Closes the open domain just before site, then reads the next command if readItems is set. After
// 300 sites a domain opened at 0 gets the range 0 to 299, and the new one starts at 300.
// ReadBlocks passes false at the end of the text, where there is nothing more to read.
void TLexSeq::DomainCommand(int site, bool readItems) {
  if (FDomainOpen) {
    auto d = std::make_unique<TDomainInfo>();
    d->Name = FDomainName;
    d->FromSite = FDomainFrom;
    d->ToSite = site - 1;
    if (!FGeneName.empty()) d->GeneName = FGeneName;
    if (FDataType == snNucleotide && (FDomainProperty == snExon || FDomainProperty == snCoding)) {
      d->IsCoding = true;
      d->CodonStart = FCodonStart;
    }
    FDomains->Add(std::move(d));
    // Cleared so that the next command cannot inherit the name of this domain.
    FDomainName.clear();
    FGeneName.clear();
    FDomainOpen = false;
  }
  FDomainProperty = snNoncoding;
  // A command after the first sequences closes the first block, which fixes the number of taxa for
  // the blocks to come.
  if (FOtuInBlock > 0 && FOtusPerBlock < 1) FOtusPerBlock = FOtuInBlock;
  if (!readItems) return;

  FTokenSaved = false;
  std::string name, value;
  while (FToken != ';') {
    // The start of a sequence or of another command shows that the semicolon is missing.
    if (FToken == '#' || FToken == '!') Error(" all command statements should end with a semicolon.");
    if (FToken == tkEnd) Error("Unable to find the command terminator ';'");
    if (FToken == '[' || FToken == '"') {
      SkipCommentsAndQuotes();
      continue;
    }
    ReadFormatItem(name, value);
    OnFormatItem(name, value);
    NextToken();
  }
  // The items may have changed the data type or the symbols, so both are brought up to date before
  // the next piece is scanned.
  CheckSpecialChars();
  BuildBaseTables();

  if (FDomainProperty != snDomainEnd) {
    FDomainFrom = site < 1 ? 0 : site;
    // A command that names just a gene, say "abc", opens a domain called "abc data".
    if (FDomainName.empty() && !FGeneName.empty()) FDomainName = FGeneName + " data";
    if (FDomainName.empty()) Error("No Gene/Domain name given.");
    FDomainOpen = true;
  }
}

// Reads one label character per site of the block just closed, from first to last inclusive. Too
// many is an error; with fewer, the remaining sites have no label.
void TLexSeq::ReadMarks(int first, int last) {
  FTokenSaved = false;
  int site = first;
  FOneCharWords = true;
  // With words of one character, labels may be written together: "AB_C" comes as four tokens and
  // labels the first, second and fourth site.
  FMaxWordLength = 1;
  for (;;) {
    NextTokenSkipping();
    if (FToken == ';') break;
    if (FToken == '#' || FToken == '!') Error("All mark statements must end with a semicolon");
    if (FToken == tkEnd) Error("Unable to find the command terminator ';'");
    if (site > last) Error("Mark statements contains too many labels");
    const char ch = TokenString()[0];
    if (!IsLabelChar(ch)) Error("Invalid site mark found.");
    if (ch != '_') {
      // The two lists run in parallel: entry k of one belongs to entry k of the other.
      FMarkSites.Add(site);
      FMarkChars.push_back(ch);
    }
    ++site;
  }
  FTokenSaved = false;
  FOneCharWords = false;
  // Back to words of free length, or the names that follow would be read a letter at a time.
  FMaxWordLength = -1;
}

// --- results ---

std::string TLexSeq::GetSequence(int i) const {
  if (i < 0 || i >= FNoOfOtus) RaiseErrorMessage(HC_Unexpected_Error, "Index overrun in TLexSeq.");
  std::string seq;
  seq.reserve(static_cast<size_t>(std::max(FNoOfSites, 0)));
  if (!FSeqChars) RaiseErrorMessage(HC_Unexpected_Error, "The sequences were taken from TLexSeq.");
  // The end leaves out the piece's zero byte.
  auto pieceEnd = [this](size_t k) { return (k + 1 < FPieceStart.size() ? FPieceStart[k + 1] : FSeqChars->size()) - 1; };
  const size_t blocks = FPieceStart.size() / static_cast<size_t>(FNoOfOtus);
  for (size_t b = 0; b < blocks; ++b) {
    // Pieces lie block by block in taxon order, so f is the first taxon's piece of block b and p
    // that of taxon i.
    const size_t f = b * FNoOfOtus, p = f + i;
    const size_t fStart = FPieceStart[f], fLen = pieceEnd(f) - fStart;
    const size_t pStart = FPieceStart[p], pLen = pieceEnd(p) - pStart;
    const size_t at = seq.size();
    seq.append(FSeqChars->data() + pStart, pLen);
    // Each identical symbol takes the character at the same place in the first taxon's piece. That
    // piece cannot hold the symbol itself, as the scan refuses it there.
    for (size_t k = seq.find(FIdenticalSym, at); k != std::string::npos; k = seq.find(FIdenticalSym, k + 1))
      if (k - at < fLen) seq[k] = (*FSeqChars)[fStart + (k - at)];
  }
  if (static_cast<int>(seq.size()) != FNoOfSites) RaiseErrorMessage(HC_Unexpected_Error, "Site count mismatch in TLexSeq.");
  return seq;
}

// Gives null if the sequences were already taken or do not lie as one run of FNoOfSites characters
// and a zero byte per taxon.
std::unique_ptr<TResidueBlock> TLexSeq::TakeSequences(std::vector<std::size_t>& starts) {
  if (!FSeqChars || FNoOfOtus <= 0 || FPieceStart.size() != static_cast<size_t>(FNoOfOtus)) return nullptr;
  for (int i = 0; i < FNoOfOtus; ++i)
    if (FPieceStart[i] + static_cast<size_t>(FNoOfSites) + 1 !=
        (i + 1 < FNoOfOtus ? FPieceStart[i + 1] : FSeqChars->size()))
      return nullptr;
  // As GetSequence resolves them: against the first sequence.
  char* chars = FSeqChars->data();
  const char* first = chars + FPieceStart[0];
  // Starts at 1, because the first sequence is the one the others refer to. The symbols are
  // replaced in place, with no second copy of the data.
  for (int i = 1; i < FNoOfOtus; ++i) {
    char* seq = chars + FPieceStart[i];
    for (char* p = static_cast<char*>(std::memchr(seq, FIdenticalSym, FNoOfSites)); p != nullptr;
         p = static_cast<char*>(std::memchr(p + 1, FIdenticalSym, static_cast<size_t>(seq + FNoOfSites - p - 1))))
      *p = first[p - seq];
  }
  starts = FPieceStart;
  // Leaves FSeqChars null, which GetSequence tests for.
  return std::move(FSeqChars);
}

// Needs the site count from ReadData, and has to run before TakeDomains gives the records away. A
// second call does nothing while the marks are still held here.
void TLexSeq::BuildSiteMarks() {
  if (FSiteMarks) return;
  FSiteMarks = std::make_unique<TAllSiteDomainMark>();
  FSiteMarks->SetNoOfSites(FNoOfSites);
  // Without any domain command, one domain named "Data" covers all the sites; it joins FDomains
  // and so is handed over with the records.
  if (FDomains->Count() == 0) {
    auto d = std::make_unique<TDomainInfo>();
    d->Name = "Data";
    d->FromSite = 0;
    d->ToSite = FNoOfSites - 1;
    FDomains->Add(std::move(d));
  }
  for (int k = 0; k < FDomains->Count(); ++k) {
    TDomainInfo* d = FDomains->Items(k);
    if (d->IsGene || d->FromSite < 0) continue;
    // The end is cut to the last site, so a domain cannot write beyond the marks.
    for (int s = d->FromSite; s <= std::min(d->ToSite, FNoOfSites - 1); ++s) FSiteMarks->SetSiteDomain(s, d);
  }
  for (int k = 0; k < FMarkSites.Count(); ++k) {
    const int s = FMarkSites.Items(k);
    if (s >= 0 && s < FNoOfSites) FSiteMarks->SetSiteLabel(s, FMarkChars[k]);
  }
}

}  // namespace orva
