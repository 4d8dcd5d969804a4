#pragma once
// The kinds of NEXUS block: TAXA, CHARACTERS (and DATA, a CHARACTERS block under another name) and
// TREES carry content; the others are accepted and ignored.

#include <string>

#include "core/KeywordConsts.h"
#include "fileio/nexus/MNexusTokens.h"

namespace orva {

class TTreeList;

class TTaxaBlock : public TNexusBlock {
 public:
  TTaxaBlock() : TNexusBlock(nbTaxa) {}
  bool Parse() override;

  std::int32_t NTax = 0;
  TStringList TaxLabels;

 private:
  void ReadDimensions();
  void ReadTaxLabels();
  const TNexusToken* FNTaxToken = nullptr;
  bool FCountRefused = false;  // NTAX below 1, or not the number of labels
};

class TCharactersBlock : public TNexusBlock {
 public:
  TCharactersBlock() : TNexusBlock(nbCharacters) {}
  bool Parse() override;
  TStringList Describe() const override;
  int SequenceCount() const { return static_cast<int>(Sequences.size()); }

  bool FContainsCodingNuc = false;
  TSnTokenCode FDataType = snNoToken;
  char FGapSymbol = '-';
  char FIdenticalSymbol = '.';
  bool FIsInterleaved = false;
  char FMissingSymbol = '?';
  std::int32_t FNumSites = -1;
  bool FHasNewTaxa = false;
  TStringList Labels;
  TStringList Sequences;  // identical symbols already replaced by the first sequence's residues
  std::int32_t NumTaxa = -1;

 protected:
  // The word that opens the block: CHARACTERS, or DATA for the data block.
  virtual const char* BlockWord() const { return "CHARACTERS"; }

 private:
  void ReadDimensions();
  void ReadFormat();
  void ReadMatrix();
  void ResolveMatchChar(const std::vector<const TNexusToken*>& labelTokens);
  int ReadKeywordValue(int index, const std::string& failure);
  std::int32_t ReadInteger(int index, const std::string& failure);
  char ReadSymbol(int index, const std::string& failure, const std::string& refused);
  bool WordIs(const TNexusToken& t, const char* word) const;

  bool FHasMatchChar = false;
};

class TDataBlock : public TCharactersBlock {
 protected:
  const char* BlockWord() const override { return "DATA"; }
};

class TTreeBlock : public TNexusBlock {
 public:
  TTreeBlock() : TNexusBlock(nbTrees) {}
  bool Parse() override;
  TStringList TokenDump() const override;
  TStringList Describe() const override;

  int TreeCount() const;
  // The text of tree Index (from 0) as written after its "=", comments removed, ending with ';'.
  bool GetNewickString(int index, std::string& text);
  // The same with the leaf labels of the TRANSLATE command replaced by their taxa.
  bool GetTranslatedNewickString(int index, std::string& text);
  // Every tree of the block, TRANSLATE applied, read by the Newick reader into List; false when
  // a tree text is missing or the reader refuses it.
  bool ReadTrees(TTreeList& list);

  bool HasTranslation = false;
  TStringList Translation;  // label=taxon

 private:
  bool ReadTranslate();
  int ReadLabel(int index, int end, std::string& label);
};

// NOTES, UNALIGNED, ASSUMPTIONS, CODONS, SETS, DISTANCES and private blocks: nothing to read.
template <TNexusBlockType Type>
class TIgnoredBlock : public TNexusBlock {
 public:
  TIgnoredBlock() : TNexusBlock(Type) {}
  bool Parse() override { return true; }
};
using TNotesBlock = TIgnoredBlock<nbNotes>;
using TUnalignedBlock = TIgnoredBlock<nbUnaligned>;
using TAssumptionsBlock = TIgnoredBlock<nbAssumptions>;
using TCodonsBlock = TIgnoredBlock<nbCodons>;
using TSetsBlock = TIgnoredBlock<nbSets>;
using TDistancesBlock = TIgnoredBlock<nbDistances>;
using TPrivateBlock = TIgnoredBlock<nbPrivate>;

// Replaces the leaf labels of a Newick text that are keys of Translation (label=taxon lines).
std::string TranslateNewickLabels(const std::string& newick, const TStringList& translation);

}  // namespace orva
