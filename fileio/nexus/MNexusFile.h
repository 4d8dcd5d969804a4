#pragma once
// The NEXUS file: the block factory and the file, which checks the "#NEXUS" header, splits the
// token stream into blocks and has every block check itself (tokens and the common part of the
// blocks in MNexusTokens.h).

#include <memory>
#include <string>
#include <vector>

#include "fileio/MMappedTextFile.h"
#include "fileio/nexus/MNexusMatrixScan.h"
#include "fileio/nexus/MNexusTokens.h"

namespace orva {

class TCharactersBlock;
class TTreeBlock;
class TTaxaBlock;

class TNexusBlockFactory {
 public:
  TNexusBlockType BlockTypeFromName(const std::string& upperName) const;
  std::unique_ptr<TNexusBlock> CreateBlock(TNexusBlockType type) const;
};

class TNexusFile {
 public:
  explicit TNexusFile(bool caseSensitive = false) : CaseSensitive(caseSensitive) {}
  ~TNexusFile();
  TNexusFile(const TNexusFile&) = delete;
  TNexusFile& operator=(const TNexusFile&) = delete;

  // Reads and checks the whole file; false with ErrorMessage (and a position) when it is unsound.
  bool Parse();
  // The MATRIX of a DATA or CHARACTERS block is read straight from the mapped file, without its
  // tokens, where that gives what its tokens give (else from the tokens, as without it).
  bool DirectMatrix = true;
  // The matrices the last Parse read that way.
  int DirectMatrixCount() const { return FDirectMatrices; }

  int DataBlockCount() const { return static_cast<int>(FDataBlocks.size()); }
  TCharactersBlock* DataBlocks(int i) const { return FDataBlocks.at(i); }
  TCharactersBlock* CharactersBlock() const { return FDataBlocks.empty() ? nullptr : FDataBlocks[0]; }
  const std::vector<TTreeBlock*>& TreeBlocks() const { return FTreeBlocks; }
  const std::vector<TTaxaBlock*>& TaxaBlocks() const { return FTaxaBlocks; }
  const std::vector<std::unique_ptr<TNexusBlock>>& Blocks() const { return FBlocks; }

  bool CaseSensitive;
  std::string FileName;
  std::int32_t ErrorRow = -1;
  std::int32_t ErrorColumn = -1;
  std::string ErrorMessage;

 private:
  bool ParseTokens(bool direct);
  void Reset();
  void ProcessBlock(TNexusTokens& tokens, std::unique_ptr<TDirectMatrix> direct = nullptr);
  // The matrix after the word MATRIX (the last of Gathered) read from Mapped, the tokenizer moved
  // on to its ';'; null, the tokenizer where it was, when it is to be read from its tokens.
  std::unique_ptr<TDirectMatrix> ReadMatrixDirectly(const TNexusTokens& gathered, TNexusTokenizer& tokenizer);
  bool ValidateBlocks();
  void RecordError(const TNexusToken& token, const std::string& msg);

  int FFirstDataBlock = -1;
  int FFirstTreeBlock = -1;
  std::vector<std::unique_ptr<TNexusBlock>> FBlocks;
  std::vector<TTreeBlock*> FTreeBlocks;
  std::vector<TCharactersBlock*> FDataBlocks;
  std::vector<TTaxaBlock*> FTaxaBlocks;
  TNexusTokens FCommentTokens;
  TNexusBlockFactory FFactory;
  std::unique_ptr<TMappedTextFile> FMapped;  // while Parse runs, from the first matrix on
  bool FMapFailed = false;
  int FDirectMatrices = 0;
};

}  // namespace orva
