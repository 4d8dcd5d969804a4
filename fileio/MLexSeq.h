#pragma once
// Reader of own-format sequence files: the header, the format statement, the sequence pieces of
// one or more blocks, gene and domain commands and label commands. Pieces are kept as read and a
// taxon's whole sequence is assembled on request, with the identical symbol resolved against the
// first sequence of each block.

#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/MDomainInfo.h"
#include "data/MLongintList.h"
#include "fileio/MTokenizer.h"

namespace orva {

class TLexSeq : public TTokenizer {
 public:
  TLexSeq();

  bool ReadHeader();
  bool ReadData();

  // The whole sequence of taxon I (NoOfSites characters).
  std::string GetSequence(int i) const;
  void BuildSiteMarks();
  int DomainCount() const { return FDomains->Count(); }
  int MarkCount() const { return static_cast<int>(FMarkChars.size()); }
  char MarkChar(int k) const { return FMarkChars.at(k); }
  int MarkSite(int k) const { return FMarkSites.Items(k); }

  int NoOfSites() const { return FNoOfSites; }
  const std::string& CodeTable() const { return FCodeTable; }
  int PieceCount() const { return static_cast<int>(FPieceStart.size()); }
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
  void DomainCommand(int site, bool readItems);
  void ReadMarks(int first, int last);
  bool AskToProceed(const std::string& firstSentence);

  int FNoOfSites = 0;
  std::string FCodeTable;
  // Every piece's characters, in file order: one block of memory sized by the source, which can
  // hold no more characters than it has bytes (large pages where the system offers them).
  class TCharStore {
   public:
    TCharStore() = default;
    ~TCharStore();
    TCharStore(const TCharStore&) = delete;
    TCharStore& operator=(const TCharStore&) = delete;
    void Reserve(std::size_t capacity);
    void Append(const char* text, std::size_t n);
    std::size_t size() const { return FSize; }
    const char* data() const { return FData; }
    char operator[](std::size_t i) const { return FData[i]; }

   private:
    char* FData = nullptr;
    std::size_t FSize = 0, FCapacity = 0;
  };
  TCharStore FSeqChars;
  std::vector<std::size_t> FPieceStart;  // where each piece begins in FSeqChars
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
