#pragma once
// Reader of own-format sequence files: the header, the format statement, the sequence pieces of
// one or more blocks, gene and domain commands and label commands. The first block's pieces are
// kept as read; from the second block on each taxon's pieces go straight into a slot of its own,
// so that the data end as one sequence per taxon in one block, with the identical symbol
// resolved against the first sequence when they are taken or asked for.

#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/MDomainInfo.h"
#include "data/MLongintList.h"
#include "data/MResidueBlock.h"
#include "fileio/MTokenizer.h"

namespace orva {

class TLexSeq : public TTokenizer {
 public:
  TLexSeq();

  bool ReadHeader();
  bool ReadData();

  // What the reader accepts, for sources that are checked beside it: the gap, missing and
  // identical symbols of the data type (all different, each allowed for the type), and the
  // characters that are sites of it (the symbols among them).
  static bool SymbolsAccepted(TSnTokenCode dataType, char gapSym, char missingSym, char identicalSym);
  static bool IsSite(TSnTokenCode dataType, char gapSym, char missingSym, char identicalSym, char ch);

  // The whole sequence of taxon I (NoOfSites characters).
  std::string GetSequence(int i) const;
  // The sequences as the data can keep them, in one block where each taxon's residues (identical
  // symbols resolved) end with a zero byte; Starts gets where each begins. GetSequence cannot be
  // used afterwards.
  std::unique_ptr<TResidueBlock> TakeSequences(std::vector<std::size_t>& starts);
  void BuildSiteMarks();
  int DomainCount() const { return FDomains->Count(); }
  int MarkCount() const { return static_cast<int>(FMarkChars.size()); }
  char MarkChar(int k) const { return FMarkChars.at(k); }
  int MarkSite(int k) const { return FMarkSites.Items(k); }

  int NoOfSites() const { return FNoOfSites; }
  const std::string& CodeTable() const { return FCodeTable; }
  int PieceCount() const { return FPieceCount; }
  const TAllDomainInfo& Domains() const { return *FDomains; }
  // Built by BuildSiteMarks; null before.
  const TAllSiteDomainMark* SiteMarks() const { return FSiteMarks.get(); }
  // The records and the per-site view pass to the caller together: the view points into the
  // records.
  std::unique_ptr<TAllDomainInfo> TakeDomains() { return std::move(FDomains); }
  std::unique_ptr<TAllSiteDomainMark> TakeSiteMarks() { return std::move(FSiteMarks); }

 protected:
  void OnFormatItem(const std::string& name, const std::string& value) override;
  void OnFormatDone() override;

 private:
  void SetDefaultLayout();
  void CheckSymbols();
  void CheckSpecialChars();
  void BuildBaseTables();
  bool IsValidBase(char ch) const;
  void ReadBlocks();
  void ReadSequence();
  void ReadPiece();
  void ReadPieceCharacters();
  void PutSites(const char* text, std::size_t n);
  void EnterSlots();
  void WidenSlots(std::size_t needed);
  void FinishSlots();
  void DomainCommand(int site, bool readItems);
  void ReadMarks(int first, int last);
  bool AskToProceed(const std::string& firstSentence);

  int FNoOfSites = 0;
  std::string FCodeTable;
  // Every piece's characters, in file order: one block of memory sized by the source, which can
  // hold no more characters than it has bytes.
  // Each piece is followed by a zero byte.
  std::unique_ptr<TResidueBlock> FSeqChars = std::make_unique<TResidueBlock>();
  std::vector<std::size_t> FPieceStart;  // where each piece of the first block begins in FSeqChars
  int FPieceCount = 0;
  // From the second block on: taxon K's sites so far are FSlotFill[K] bytes from K * FSlotStride
  // (0 while the pieces are kept in file order); FSlotTaxon is the taxon being read.
  std::size_t FSlotStride = 0;
  std::vector<std::size_t> FSlotFill;
  std::size_t FSlotTaxon = 0;
  std::unique_ptr<TAllDomainInfo> FDomains;
  std::unique_ptr<TAllSiteDomainMark> FSiteMarks;
  TLongintList FMarkSites;
  std::vector<char> FMarkChars;
  bool FDomainOpen = false;
  int FDomainFrom = -1;
  int FCodonStart = 0;
  std::string FDomainName, FGeneName;
  TSnTokenCode FDomainProperty = snNoncoding;
  bool FPendingCommand = false;
  bool FFirstBlock = true;
  int FSitesRead = 0;
  int FNoOfOtusRead = 0;
  int FOtusPerBlock = 0;
  int FBlockNo = 0;
  int FBlockSites = 0;
  int FOtuInBlock = 0;
  int FBlockStart = 0, FBlockEnd = 0;
  int FFirstPieceLen = 0;
  bool FIsAligned = true;

  std::vector<std::string> FRawNames;  // each taxon's name token as first read
  std::unordered_map<std::string, int> FNameIndex;  // lower-case name -> taxon, first block
  // Per byte: 0 blank, 1 valid character, 2 invalid character, 3 ends the piece, 4 comment or
  // quote; the second table is for the first sequence of a block (no identical symbol there).
  std::array<unsigned char, 256> FCharClass{};
  std::array<unsigned char, 256> FFirstCharClass{};
};

}  // namespace orva
