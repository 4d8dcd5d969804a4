#pragma once
// The kinds of NEXUS block: TAXA, CHARACTERS (and DATA, a CHARACTERS block under another name) and
// TREES carry content; the others are accepted and ignored.

#include <memory>
#include <string>

#include "core/KeywordConsts.h"
#include "fileio/nexus/MNexusMatrixScan.h"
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
  int SequenceCount() const { return static_cast<int>(FDirect ? Labels.size() : Sequences.size()); }
  // The sequence of taxon I, from Sequences or from Residues.
  std::string_view Sequence(int i) const;

  // The commands before MATRIX, from the tokens gathered up to and including the word MATRIX,
  // read as Parse reads them: true with the plan for reading the matrix straight from the file;
  // false when they are unsound, or would read otherwise with the matrix's tokens behind them.
  static bool PlanDirectMatrix(TNexusBlockType type, const TNexusTokens& gathered, TDirectMatrixPlan& plan);
  // A matrix read straight from the file, which Parse takes in place of the matrix's tokens (the
  // block then holds none). Parse raises TNexusDirectRefused when the block's commands as a
  // whole read otherwise than the plan.
  void AdoptDirectMatrix(std::unique_ptr<TDirectMatrix> matrix) { FDirect = std::move(matrix); }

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
  // Instead of Sequences for a matrix read straight from the file: the residues of taxon i from
  // i * (FNumSites + 1), each sequence followed by a zero byte.
  std::unique_ptr<TResidueBlock> Residues;
  std::int32_t NumTaxa = -1;

 protected:
  // The word that opens the block: CHARACTERS, or DATA for the data block.
  virtual const char* BlockWord() const { return "CHARACTERS"; }

 private:
  void ReadDimensions();
  void ReadFormat();
  void ReadMatrix();
  // ReadMatrix for a matrix read straight from the file, and for the probe of the commands before it.
  void TakeDirectMatrix(int matrix, int semicolon);
  void CheckLeadingCommands(int matrix, int semicolon);
  void ResolveMatchChar(const std::vector<const TNexusToken*>& labelTokens);
  int ReadKeywordValue(int index, const std::string& failure);
  std::int32_t ReadInteger(int index, const std::string& failure);
  char ReadSymbol(int index, const std::string& failure, const std::string& refused);
  bool WordIs(const TNexusToken& t, const char* word) const;

  bool FHasMatchChar = false;
  bool FProbing = false;  // the block holds the tokens before MATRIX only (PlanDirectMatrix)
  std::unique_ptr<TDirectMatrix> FDirect;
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
