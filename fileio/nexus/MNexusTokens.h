#pragma once
// The token layer of the NEXUS reader over the generic tokenizer, and the common part of every
// block. The block kinds (MNexusBlocks.h) build on it, the file (MNexusFile.h) on both.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/MStringUtils.h"
#include "fileio/nexus/MGTokenizer.h"

namespace orva {

enum TNexusTokenKind : unsigned char {
  nkBlockBegin, nkBlockEnd, nkFormat, nkString, nkInteger, nkDouble, nkSemicolon, nkTaxa, nkTitle,
  nkDimensions, nkNtax, nkTaxLabels, nkData, nkCharacters, nkLink, nkFormatCommand, nkDataType,
  nkSymbols, nkMissing, nkGap, nkNchar, nkMatrix, nkTranslate, nkTree, nkTrees, nkTaxLabel,
  nkCommentBegin, nkCommentEnd, nkEquals, nkOtherDelimiter, nkComma, nkSingleQuote, nkDoubleQuote,
  nkUnknown
};

// Text helpers of the NEXUS reader: ASCII upper case, comparison ignoring case, lines joined by CR LF.
std::string NexusUpper(std::string s);
bool NexusSameText(const std::string& a, const std::string& b);
std::string NexusJoinLines(const TStringList& lines);

std::string NexusTokenKindName(TNexusTokenKind kind);
// Whether Text is one of the reader's keywords, in any case.
bool IsNexusKeyword(std::string_view text);

class TNexusToken : public TTokenBase {
 public:
  std::string ToString() const override;
  bool Matches(const std::string& text) const;
  int TextLength() const { return static_cast<int>(Text.size()); }

  TNexusTokenKind Kind = nkUnknown;
  // The text as written in the file; Text is upper-cased for keywords when matching ignores case,
  // while labels and sequences keep the letters of the file.
  std::string OriginalText;
};

class TNexusTokenizer {
 public:
  explicit TNexusTokenizer(const std::string& fileName);
  void NextToken(TNexusToken& token);
  bool HasMoreTokens() const { return FTokenizer->HasMore(); }
  TGTokenizer::TPlace Place() const { return FTokenizer->Place(); }
  void ResumeAt(const TGTokenizer::TPlace& place) { FTokenizer->ResumeAt(place); }

  bool CaseSensitive = false;

 private:
  std::unique_ptr<TGTokenizer> FTokenizer;
};

enum TNexusBlockType : unsigned char {
  nbTaxa, nbData, nbCharacters, nbTrees, nbNotes, nbUnaligned, nbAssumptions, nbCodons, nbSets,
  nbDistances, nbPrivate
};

std::string NexusBlockTypeName(TNexusBlockType t);

using TNexusTokens = std::vector<std::unique_ptr<TNexusToken>>;

class TNexusBlock {
 public:
  explicit TNexusBlock(TNexusBlockType type) : BlockType(type) {}
  virtual ~TNexusBlock() = default;
  TNexusBlock(const TNexusBlock&) = delete;
  TNexusBlock& operator=(const TNexusBlock&) = delete;

  // Checks the block and extracts its content; the common check here.
  virtual bool Parse();
  virtual TStringList TokenDump() const { return {}; }
  virtual TStringList BlockDump() const;
  virtual TStringList Describe() const;

  // Services for the block kinds; Filtered selects the list without comments.
  const TNexusToken& GetToken(int index, bool filtered = true) const;
  bool FindToken(const std::string& text, int& index, bool filtered = true) const;
  bool ContainsToken(const std::string& text, bool filtered = true) const;
  int FindNextTokenText(int start, const std::string& text, bool filtered = true) const;
  int TokenCount(bool filtered = true) const;
  // Records the token's position and raises Msg followed by "(row: R, column: C)".
  [[noreturn]] void RaiseError(const TNexusToken& token, const std::string& msg);
  // The text of a quoted label from its opening to its closing quote (indices in the filtered
  // list), quotes kept and the blanks between its words reproduced.
  std::string JoinQuotedLabel(int start, int end, bool original = true);
  // The index of the quote that closes the label opened at Start, or -1; a doubled quote inside
  // the label is part of it.
  int FindClosingQuote(int start) const;
  void AddTokens(TNexusTokens& tokens);
  void SetTitle(const std::string& v) { Title = v; }
  void SetLink(const std::string& v) { Link = v; }

  bool CaseSensitive = false;
  TNexusBlockType BlockType;
  std::string Link;
  std::string Title;
  std::string Message;
  std::int32_t ErrorRow = 0;
  std::int32_t ErrorColumn = 0;

 protected:
  void FilterComments();
  // After the common check: its message and the lines for a block not opened as
  // "BEGIN BlockName ;".
  TStringList OpeningChecks(const std::string& blockName) const;
  const std::vector<const TNexusToken*>& List(bool filtered) const {
    return filtered ? FFiltered : FAll;
  }

  TNexusTokens FTokens;
  std::vector<const TNexusToken*> FAll;
  std::vector<const TNexusToken*> FFiltered;
};

}  // namespace orva
