/*
 * Splits a NEXUS file into blocks and has them parsed once the whole file has been gathered.
 * ParseTokens collects tokens from BEGIN to END while it keeps track of comments and quotes;
 * ProcessBlock makes the matching block object, and ValidateBlocks parses them at the end. For
 * DATA and CHARACTERS blocks the matrix may be scanned straight from the mapped file, with the
 * tokenizer then moved past it. If a block later refuses such a matrix, Parse clears the state and
 * reads the file again from tokens alone. FBlocks owns the blocks, while the lists by kind only
 * point to them.
 */
#include "fileio/nexus/MNexusFile.h"

#include "core/EOrvaError.h"
#include "fileio/nexus/MNexusBlocks.h"

namespace orva {

// ---- factory ----

TNexusBlockType TNexusBlockFactory::BlockTypeFromName(const std::string& n) const {
  // The comparison is exact, so callers pass the name in upper case. A name not listed here counts
  // as private, which means its block is accepted and ignored.
  static const std::pair<const char*, TNexusBlockType> kNames[] = {
      {"TAXA", nbTaxa}, {"CHARACTERS", nbCharacters}, {"DATA", nbData}, {"TREES", nbTrees},
      {"NOTES", nbNotes}, {"UNALIGNED", nbUnaligned}, {"ASSUMPTIONS", nbAssumptions},
      {"CODONS", nbCodons}, {"SETS", nbSets}, {"DISTANCES", nbDistances}};
  for (const auto& [name, type] : kNames)
    if (n == name) return type;
  return nbPrivate;
}

std::unique_ptr<TNexusBlock> TNexusBlockFactory::CreateBlock(TNexusBlockType type) const {
  switch (type) {
    case nbTaxa: return std::make_unique<TTaxaBlock>();
    case nbData: return std::make_unique<TDataBlock>();
    case nbCharacters: return std::make_unique<TCharactersBlock>();
    case nbTrees: return std::make_unique<TTreeBlock>();
    case nbNotes: return std::make_unique<TNotesBlock>();
    case nbUnaligned: return std::make_unique<TUnalignedBlock>();
    case nbAssumptions: return std::make_unique<TAssumptionsBlock>();
    case nbCodons: return std::make_unique<TCodonsBlock>();
    case nbSets: return std::make_unique<TSetsBlock>();
    case nbDistances: return std::make_unique<TDistancesBlock>();
    case nbPrivate: return std::make_unique<TPrivateBlock>();
  }
  // Reached only by a value outside the cases above.
  throw EOrvaError("Unknown Nexus command block type");
}

// ---- file ----

TNexusFile::~TNexusFile() = default;

void TNexusFile::RecordError(const TNexusToken& token, const std::string& msg) {
  ErrorRow = token.Row;
  ErrorColumn = token.Column;
  ErrorMessage = msg;
}

void TNexusFile::Reset() {
  // These lists hold plain pointers to blocks owned by FBlocks, so they have to be emptied along
  // with it.
  FTreeBlocks.clear();
  FDataBlocks.clear();
  FTaxaBlocks.clear();
  FBlocks.clear();
  FCommentTokens.clear();
  FFirstDataBlock = FFirstTreeBlock = -1;
  ErrorRow = ErrorColumn = -1;
  ErrorMessage.clear();
  FDirectMatrices = 0;
}

bool TNexusFile::Parse() {
  if (DirectMatrix) {
    try {
      const bool ok = ParseTokens(true);
      FMapped.reset();
      return ok;
    } catch (const TNexusDirectRefused&) {
      // A block reads its commands otherwise than the matrix was read ahead: all from the tokens.
      FMapped.reset();
      // Without this the second pass would add the blocks of the first one again.
      Reset();
    } catch (...) {
      // The mapping is released on this way out as well, so no outcome of the direct pass keeps
      // the file mapped.
      FMapped.reset();
      throw;
    }
  }
  return ParseTokens(false);
}

std::unique_ptr<TDirectMatrix> TNexusFile::ReadMatrixDirectly(const TNexusTokens& gathered, TNexusTokenizer& tokenizer) {
  const TNexusBlockType type = FFactory.BlockTypeFromName(NexusUpper(gathered[1]->Text));
  auto matrix = std::make_unique<TDirectMatrix>();
  // A null result always means "read this matrix from its tokens"; it is not an error of the file.
  if (!TCharactersBlock::PlanDirectMatrix(type, gathered, matrix->Plan) || FMapFailed) return nullptr;
  // The file is mapped once and shared by the later matrices of the same pass. A failed attempt is
  // remembered in FMapFailed, so it is not repeated for each block.
  if (!FMapped) {
    FMapped = std::make_unique<TMappedTextFile>();
    if (!FMapped->Open(FileName)) {
      FMapped.reset();
      FMapFailed = true;
      return nullptr;
    }
    FMapped->ReadAhead();
  }
  // The scan works on a local place. If it fails, the tokenizer has not moved and goes on with the
  // matrix as ordinary tokens.
  TGTokenizer::TPlace place = tokenizer.Place();
  const bool read = ScanDirectMatrix(FMapped->Text(), place, *matrix, FMapped.get());
  FMapped->ReleaseAll();
  if (!read) return nullptr;
  // Continues behind the scanned text. TakeDirectMatrix relies on the semicolon being the next
  // token after MATRIX.
  tokenizer.ResumeAt(place);
  return matrix;
}

bool TNexusFile::ParseTokens(bool direct) {
  TNexusTokens gathered;
  TNexusTokenizer tokenizer(FileName);
  tokenizer.CaseSensitive = CaseSensitive;
  auto first = std::make_unique<TNexusToken>();
  tokenizer.NextToken(*first);
  if (!NexusSameText(first->OriginalText, "#NEXUS")) {
    RecordError(*first, "Nexus files must begin with the #NEXUS command");
    return false;
  }
  int depth = 0;
  int commentRow = 0;  // where the outermost open comment began
  bool quoted = false;
  int quoteRow = 0;
  int beginRow = 0, beginColumn = 0;
  bool blockOpen = false;
  bool failed = false;
  FMapFailed = false;
  std::unique_ptr<TDirectMatrix> matrix;  // of the block being gathered, read straight from the file
  bool matrixMet = false;                 // the block's first MATRIX has been met
  while (tokenizer.HasMoreTokens() && !failed) {
    auto t = std::make_unique<TNexusToken>();
    tokenizer.NextToken(*t);
    // An empty last token is only the end of the file, not content.
    if (t->BaseType != btDelimiter && t->Text.empty() && !tokenizer.HasMoreTokens()) break;
    // Taken before depth changes, so a closing bracket still counts as part of its comment.
    // Comments nest: "[a [b] c]" takes depth through 1, 2, 1 and 0. Brackets inside quotes are not
    // counted.
    const bool inComment = depth > 0;
    if (!quoted) {
      if (t->Kind == nkCommentBegin && depth++ == 0) commentRow = t->Row;
      else if (t->Kind == nkCommentEnd && depth > 0) --depth;
    }
    // a quoted label never runs over a line end (see JoinQuotedLabel)
    if (quoted && t->Row != quoteRow) quoted = false;
    if (!inComment && t->Kind == nkSingleQuote) {
      quoted = !quoted;
      quoteRow = t->Row;
    }
    // Only live tokens can open or end a block, so an END inside a comment or a quoted label is
    // plain text.
    const bool live = !inComment && !quoted && depth == 0 && t->Kind != nkCommentEnd;
    if (live && t->Kind == nkBlockBegin && !blockOpen) {
      blockOpen = true;
      beginRow = t->Row;
      beginColumn = t->Column;
    }
    const bool isEnd = live && t->Kind == nkBlockEnd;
    // The first MATRIX of a DATA or CHARACTERS block (the one the block reads).
    const bool firstMatrix = direct && live && blockOpen && !matrixMet && t->Text == "MATRIX" &&
                             gathered.size() >= 2 && gathered[0]->Kind == nkBlockBegin;
    // Set whether or not the direct scan succeeds, because only the first MATRIX of a block is
    // tried.
    if (firstMatrix) matrixMet = true;
    // Stays valid after the move below, which hands over the pointer and not the token, but only
    // until gathered is cleared.
    const TNexusToken& ref = *t;
    // Comments inside a block stay with the block's tokens; those between blocks go to
    // FCommentTokens, brackets included.
    if (blockOpen || (depth == 0 && !inComment)) gathered.push_back(std::move(t));
    else FCommentTokens.push_back(std::move(t));
    if (firstMatrix) {
      const TNexusBlockType type = FFactory.BlockTypeFromName(NexusUpper(gathered[1]->Text));
      if (type == nbData || type == nbCharacters) matrix = ReadMatrixDirectly(gathered, tokenizer);
    }
    if (!isEnd) continue;
    // END (outside comments and quotes) must be followed by ';'
    if (!tokenizer.HasMoreTokens()) {
      RecordError(ref, "missing semicolon after block END command. Line " + std::to_string(ref.Row));
      failed = true;
      break;
    }
    auto semi = std::make_unique<TNexusToken>();
    tokenizer.NextToken(*semi);
    if (semi->Kind != nkSemicolon) {
      RecordError(*semi, "missing semicolon after block END command. Line " + std::to_string(semi->Row));
      failed = true;
    }
    gathered.push_back(std::move(semi));
    // Runs even when the semicolon was missing, but failed then ends the loop and no block is
    // validated. The move leaves matrix null for the next block.
    ProcessBlock(gathered, std::move(matrix));
    gathered.clear();
    blockOpen = false;
    matrixMet = false;
  }
  // Tested before the open block: a comment left open inside a block also hides its END, and the
  // comment is the cause to report.
  if (!failed && depth > 0) {
    // a comment that never closes hides the rest of the file, which would read as no blocks at all
    ErrorRow = commentRow;
    ErrorColumn = 0;
    ErrorMessage = "missing \"]\" for the comment that begins at line " + std::to_string(commentRow);
    failed = true;
  }
  if (!failed && blockOpen) {
    // a block that never ends would otherwise vanish without a word
    ErrorRow = beginRow;
    ErrorColumn = beginColumn;
    ErrorMessage = "missing END command for the block that begins at line " + std::to_string(beginRow);
    failed = true;
  }
  if (failed) return false;
  return ValidateBlocks();
}

void TNexusFile::ProcessBlock(TNexusTokens& tokens, std::unique_ptr<TDirectMatrix> direct) {
  if (tokens.size() < 4) throw EOrvaError("Error parsing Nexus file. Thought we found a block but were wrong");
  // Tokens outside blocks are gathered too, so a stray word before BEGIN, or an END without one,
  // stands first here and is refused.
  const TNexusToken& b = *tokens[0];
  if (b.Kind != nkBlockBegin)
    throw EOrvaError("Error parsing Nexus file. Expected BEGIN command but got '" + b.Text + "'" +
                     " at line " + std::to_string(b.Row) + " column " + std::to_string(b.Column));
  const TNexusBlockType type = FFactory.BlockTypeFromName(NexusUpper(tokens[1]->Text));
  std::unique_ptr<TNexusBlock> block = FFactory.CreateBlock(type);
  block->AddTokens(tokens);
  if (direct && (type == nbData || type == nbCharacters)) {
    static_cast<TCharactersBlock*>(block.get())->AdoptDirectMatrix(std::move(direct));
    ++FDirectMatrices;
  }
  // The object stays where it is when ownership passes to FBlocks, so this pointer remains good
  // for the lists below.
  TNexusBlock* raw = block.get();
  FBlocks.push_back(std::move(block));
  std::string defaultTitle;
  switch (type) {
    case nbTaxa:
      FTaxaBlocks.push_back(static_cast<TTaxaBlock*>(raw));
      defaultTitle = "Taxa Block - " + std::to_string(FTaxaBlocks.size());
      break;
    case nbData:
    case nbCharacters:
      FDataBlocks.push_back(static_cast<TCharactersBlock*>(raw));
      if (FFirstDataBlock == -1) FFirstDataBlock = 0;
      defaultTitle = (type == nbData ? "Data Block - " : "Characters Block - ") + std::to_string(FDataBlocks.size());
      break;
    case nbTrees:
      FTreeBlocks.push_back(static_cast<TTreeBlock*>(raw));
      if (FFirstTreeBlock == -1) FFirstTreeBlock = 0;
      defaultTitle = "Trees Block - " + std::to_string(FTreeBlocks.size());
      break;
    default:
      break;
  }
  if (!defaultTitle.empty() && raw->Title.empty()) raw->SetTitle(defaultTitle);
}

bool TNexusFile::ValidateBlocks() {
  TStringList messages;
  try {
    // Goes from the last block to the first, so the position left in ErrorRow and ErrorColumn is
    // that of the earliest failing block. The messages are joined in the same backward order.
    for (auto it = FBlocks.rbegin(); it != FBlocks.rend(); ++it) {
      TNexusBlock& b = **it;
      if (!b.Parse()) {
        messages.push_back(b.Message);
        ErrorRow = b.ErrorRow;
        ErrorColumn = b.ErrorColumn;
      }
    }
  } catch (const EOrvaError& e) {
    throw EOrvaError("An error occurred while validating the Nexus file: " + e.Message());
  }
  if (messages.empty()) return true;
  ErrorMessage = NexusJoinLines(messages);
  return false;
}

}  // namespace orva
