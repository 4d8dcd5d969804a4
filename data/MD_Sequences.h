#pragma once
// Named sequences outside the active data: alignment-editor rows, imported sequences, the input of
// alignment concatenation. A list owns its sequences, can pad, copy and append them (by position
// or by name) and writes itself in the own sequence text format.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/MStringUtils.h"

namespace orva {

class TSequence {
 public:
  std::string CodeTable;  // 64 letters, codons in TCAG order
  std::string UntranslatedSeqData;
  std::string TranslatedSeqData;
  std::string SeqName;
  std::string SeqInfo;
  std::string DbId;
  std::string DbName;
  std::string Accession;
  std::string GroupName;
  std::string SpeciesName;
  std::string PopulationName;
  std::string GI;
  std::string FastaDescription;
  std::string Notes;
  std::string TraceFileName;  // the sequencer trace the sequence came from; empty when none
  std::int32_t MarkedSite = 0;  // 1-based, 0 = none
  bool IsTranslated = false;
  std::string Organism;
  std::string Subspecies;
  std::string Strain;
  std::string Gene;
  std::string Allele;
  std::string Host;
  std::string Serotype;

  // The translated text while IsTranslated, else the untranslated one.
  const std::string& SeqData() const { return IsTranslated ? TranslatedSeqData : UntranslatedSeqData; }
  std::string& SeqData() { return IsTranslated ? TranslatedSeqData : UntranslatedSeqData; }
  void SetSeqData(std::string value) { SeqData() = std::move(value); }
  int NoOfSites() const { return static_cast<int>(SeqData().size()); }

  // One character of UntranslatedSeqData, 1-based; the position must be valid.
  char GetBase(int index) const { return UntranslatedSeqData[static_cast<size_t>(index - 1)]; }
  void SetBase(int index, char residue) { UntranslatedSeqData[static_cast<size_t>(index - 1)] = residue; }

  // UntranslatedSeqData := Source's SeqData; every other field but CodeTable is copied.
  void Assign(const TSequence& source);
  // Codons of SeqData through CodeTable; an incomplete last codon is dropped.
  void Translate();
  // Characters From..To (1-based, inclusive) of SeqData, upper-cased.
  std::string GetSubSequence(int from, int to) const;
  std::string GetComplement(int from, int to) const;
  std::string GetReverseComplement() const;
};

// The base of a codon in the order of the genetic codes: T/U 0, C 1, A 2, G 3 (either case), -1
// for anything else.
int TcagBaseIndex(char c);

// The complement of one nucleotide letter (either case); '?' for a letter that has none.
char ComplementBase(char c);

class TSequenceList {
 public:
  TSequenceList() = default;
  TSequenceList(const TSequenceList&) = delete;
  TSequenceList& operator=(const TSequenceList&) = delete;
  virtual ~TSequenceList() = default;

  bool IsDNA = true;
  bool IsProteinCoding = true;
  std::string Title;
  std::string CodeTable;

  int Count() const { return static_cast<int>(FItems.size()); }
  // Null for an index outside 0..Count-1.
  TSequence* Items(int index) const;
  TSequence* Add(std::unique_ptr<TSequence> seq);
  // Places Seq at Index (0..Count; Count appends).
  TSequence* Insert(int index, std::unique_ptr<TSequence> seq);
  // Takes the sequence at Index out of the list and hands it to the caller.
  std::unique_ptr<TSequence> Extract(int index);
  // Takes the sequence at From out and puts it back at To (both 0..Count-1).
  void Move(int from, int to);

  virtual void Clear();
  // Appends a copy of Seq; in a list that was not empty, PadCount pad characters go in front.
  virtual void AddPaddedSequence(const TSequence& seq, char padChar, int padCount);
  virtual void PadToEqualLength(char padChar);
  virtual std::int64_t GetMaxNoOfSites() const;
  // Copies Source's items, Title, IsDNA and IsProteinCoding; nothing happens when Source is empty.
  virtual void Assign(const TSequenceList& source);
  // Appends Other's sequences to the items of the same name; false (the list may be partly
  // appended) when this list is empty or, with SameOrderOnly, the order of names differs.
  virtual bool AppendList(const TSequenceList& other, char padChar, bool sameOrderOnly);

  int GetMaxUntranslatedLength() const;
  int GetMinUntranslatedLength() const;
  int IndexOfName(const std::string& name) const;
  bool HasGroupNames() const;
  bool HasTwoNonGapSequences() const;
  std::string GetDataTypeString() const;
  void RemoveTrailingGaps();
  void TranslateAll();
  TStringList GetOwnFormatText(const std::string& description, char gapSymbol, char identicalSymbol,
                               char missingSymbol) const;

 protected:
  std::vector<std::unique_ptr<TSequence>> FItems;
};

// Appends by collecting blocks of characters, for concatenating many alignments; the sequences'
// texts are brought up to date by BuildSequences.
class TFastSequenceList : public TSequenceList {
 public:
  void Clear() override;
  void PadToEqualLength(char padChar) override;
  std::int64_t GetMaxNoOfSites() const override;
  void Assign(const TSequenceList& source) override;
  bool AppendList(const TSequenceList& other, char padChar, bool sameOrderOnly) override;
  void BuildSequences();

  std::int64_t CurrentLength = 0;

 private:
  struct TBlocks {
    std::vector<std::string> Parts;
    std::int64_t Length = 0;
    void Append(std::string part) {
      Length += static_cast<std::int64_t>(part.size());
      Parts.push_back(std::move(part));
    }
  };
  void AppendNew(const TSequence& r, char padChar);

  std::vector<TBlocks> FBlocks;  // one per item, same order
};

// The first translated sequence (1-based number) with '*' at a site from 1 to its length - 2.
bool FindInternalStopCodon(const TSequenceList& list, int& seqIndex, int& site);

}  // namespace orva
