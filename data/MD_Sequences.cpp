/*
 * Holds named sequences in memory, translates and complements them, and joins alignments by
 * appending one list to another. Much of the code works on SeqData, which is the nucleotide or the
 * protein text depending on IsTranslated, so a call to Translate changes what later calls see.
 * TSequenceList appends straight into the strings. TFastSequenceList gathers the pieces in
 * FBlocks, kept parallel to FItems, and its item texts are out of date after AppendList until
 * BuildSequences joins the pieces.
 */
#include "data/MD_Sequences.h"

#include <algorithm>

#include "core/MTextCompare.h"

namespace orva {

int TcagBaseIndex(char c) {
  switch (UpperAscii(c)) {
    case 'T': case 'U': return 0;
    case 'C': return 1;
    case 'A': return 2;
    case 'G': return 3;
    default: return -1;
  }
}

// --- TSequence ---

void TSequence::Assign(const TSequence& source) {
  // The code table and the source's visible text are taken before the whole-object copy, which
  // would overwrite the first. When the source is translated, IsTranslated is copied too, and both
  // text fields end up holding the protein text.
  const std::string code = CodeTable;
  std::string data = source.SeqData();
  *this = source;
  CodeTable = code;
  UntranslatedSeqData = std::move(data);
}

// The result is built in a separate string because s may refer to TranslatedSeqData itself.
// IsTranslated is set last, since it decides which text SeqData returns.
void TSequence::Translate() {
  const std::string& s = SeqData();
  const size_t n = s.size() / 3;
  std::string t(n, '?');
  for (size_t k = 0; k < n; ++k) {
    const char* c = s.data() + 3 * k;
    // Only three gaps make a gap. A codon such as "A-G" falls through to the base test, where '-'
    // has no index, and stays '?'.
    if (c[0] == '-' && c[1] == '-' && c[2] == '-') {
      t[k] = '-';
      continue;
    }
    const int b1 = TcagBaseIndex(c[0]), b2 = TcagBaseIndex(c[1]), b3 = TcagBaseIndex(c[2]);
    if (b1 < 0 || b2 < 0 || b3 < 0) continue;
    // The first base weighs 16, the second 4 and the third 1, giving 0..63. ATG has the indexes 2,
    // 0 and 3, so it takes letter 16*2 + 4*0 + 3 = 35.
    const size_t index = static_cast<size_t>(16 * b1 + 4 * b2 + b3);
    // A code shorter than 64 letters leaves its missing codons unknown.
    t[k] = index < CodeTable.size() ? CodeTable[index] : '?';
  }
  TranslatedSeqData = std::move(t);
  IsTranslated = true;
}

std::string TSequence::GetSubSequence(int from, int to) const {
  const std::string& s = SeqData();
  std::string r;
  // Both ends are clipped to the text: with 5 sites, 0..9 gives all five characters. A range that
  // is reversed or lies past the end gives an empty string.
  for (int i = std::max(from, 1); i <= to && i <= static_cast<int>(s.size()); ++i) r += UpperAscii(s[i - 1]);
  return r;
}

// Ambiguity letters map to the letter for the complementary set: R (A or G) becomes Y (T or C). A
// always gives T, so RNA comes out in DNA letters.
char ComplementBase(char c) {
  switch (UpperAscii(c)) {
    case '-': return '-';
    case 'A': return 'T';
    case 'T': case 'U': return 'A';
    case 'C': return 'G';
    case 'G': return 'C';
    case 'R': return 'Y';
    case 'Y': return 'R';
    case 'K': return 'M';
    case 'M': return 'K';
    case 'B': return 'V';
    case 'V': return 'B';
    case 'D': return 'H';
    case 'H': return 'D';
    case 'S': return 'S';
    case 'W': return 'W';
    case 'N': return 'N';
    default: return '?';
  }
}

std::string TSequence::GetComplement(int from, int to) const {
  std::string r = GetSubSequence(from, to);
  for (char& c : r) c = ComplementBase(c);
  return r;
}

// The complement keeps the reading order, so it is reversed here: "AAC" becomes "TTG" and then
// "GTT".
std::string TSequence::GetReverseComplement() const {
  std::string r = GetComplement(1, NoOfSites());
  std::reverse(r.begin(), r.end());
  return r;
}

// --- TSequenceList ---

TSequence* TSequenceList::Items(int index) const {
  return index >= 0 && index < Count() ? FItems[index].get() : nullptr;
}

// The returned pointer stays valid when the vector grows, because the vector holds pointers and
// the sequence itself does not move.
TSequence* TSequenceList::Add(std::unique_ptr<TSequence> seq) {
  FItems.push_back(std::move(seq));
  return FItems.back().get();
}

TSequence* TSequenceList::Insert(int index, std::unique_ptr<TSequence> seq) {
  return FItems.insert(FItems.begin() + index, std::move(seq))->get();
}

std::unique_ptr<TSequence> TSequenceList::Extract(int index) {
  // Ownership is moved out first, so the erase below removes an empty slot and does not destroy
  // the sequence.
  std::unique_ptr<TSequence> seq = std::move(FItems[static_cast<size_t>(index)]);
  FItems.erase(FItems.begin() + index);
  return seq;
}

// Rotating only the span between the two places keeps the order of the others. In A B C D, moving
// 1 to 3 gives A C D B, and moving 3 to 1 gives A D B C.
void TSequenceList::Move(int from, int to) {
  if (from == to) return;
  auto first = FItems.begin();
  if (from < to)
    std::rotate(first + from, first + from + 1, first + to + 1);
  else
    std::rotate(first + to, first + from, first + from + 1);
}

void TSequenceList::Clear() {
  while (!FItems.empty()) FItems.pop_back();
}

void TSequenceList::AddPaddedSequence(const TSequence& seq, char padChar, int padCount) {
  auto copy = std::make_unique<TSequence>();
  copy->Assign(seq);
  // The padding goes into whichever text the copy shows. The first sequence of a list gets none,
  // as there is nothing yet to line up with.
  if (!FItems.empty() && padCount > 0) copy->SeqData().insert(0, static_cast<size_t>(padCount), padChar);
  FItems.push_back(std::move(copy));
}

void TSequenceList::PadToEqualLength(char padChar) {
  const auto maxSites = static_cast<size_t>(GetMaxNoOfSites());
  for (auto& s : FItems)
    if (s->SeqData().size() < maxSites) s->SeqData().resize(maxSites, padChar);
}

std::int64_t TSequenceList::GetMaxNoOfSites() const {
  std::int64_t m = 0;
  for (const auto& s : FItems) m = std::max<std::int64_t>(m, s->NoOfSites());
  return m;
}

void TSequenceList::Assign(const TSequenceList& source) {
  if (source.Count() == 0) return;
  // This call is virtual, so a TFastSequenceList drops its blocks here together with the items.
  Clear();
  for (const auto& s : source.FItems) {
    auto copy = std::make_unique<TSequence>();
    copy->Assign(*s);
    FItems.push_back(std::move(copy));
  }
  Title = source.Title;
  IsDNA = source.IsDNA;
  IsProteinCoding = source.IsProteinCoding;
}

bool TSequenceList::AppendList(const TSequenceList& other, char padChar, bool sameOrderOnly) {
  if (FItems.empty() || (sameOrderOnly && Count() != other.Count())) return false;
  // The length is taken before anything is appended, because the first item may grow in the loop.
  // With a and b of 100 sites and an Other holding a and c of 50, a grows to 150, c gets 100 pads
  // and its 50 sites, and b is filled up to 150 at the end.
  const int firstLength = FItems.front()->NoOfSites();
  for (int i = 0; i < other.Count(); ++i) {
    const TSequence& r = *other.FItems[i];
    // The same position is tried first, which spares the search by name when both lists have the
    // same order.
    if (i < Count() && FItems[i]->SeqName == r.SeqName) {
      FItems[i]->SeqData() += r.SeqData();
      continue;
    }
    if (sameOrderOnly) return false;
    const int at = IndexOfName(r.SeqName);
    if (at >= 0)
      FItems[at]->SeqData() += r.SeqData();
    else
      AddPaddedSequence(r, padChar, firstLength);
  }
  if (!sameOrderOnly) PadToEqualLength(padChar);
  return true;
}

int TSequenceList::GetMaxUntranslatedLength() const {
  int m = 0;
  for (const auto& s : FItems) m = std::max(m, static_cast<int>(s->UntranslatedSeqData.size()));
  return m;
}

int TSequenceList::GetMinUntranslatedLength() const {
  if (FItems.empty()) return 0;
  int m = static_cast<int>(FItems.front()->UntranslatedSeqData.size());
  for (const auto& s : FItems) m = std::min(m, static_cast<int>(s->UntranslatedSeqData.size()));
  return m;
}

// The comparison is exact, and among duplicate names the lowest index wins.
int TSequenceList::IndexOfName(const std::string& name) const {
  for (int i = 0; i < Count(); ++i)
    if (FItems[i]->SeqName == name) return i;
  return -1;
}

bool TSequenceList::HasGroupNames() const {
  return std::any_of(FItems.begin(), FItems.end(), [](const auto& s) { return !s->GroupName.empty(); });
}

bool TSequenceList::HasTwoNonGapSequences() const {
  int found = 0;
  // An empty text counts as a gap-only one, and the search stops at the second sequence with a
  // residue.
  for (const auto& s : FItems)
    if (s->SeqData().find_first_not_of('-') != std::string::npos && ++found >= 2) return true;
  return false;
}

std::string TSequenceList::GetDataTypeString() const { return IsDNA || IsProteinCoding ? "dna" : "protein"; }

void TSequenceList::RemoveTrailingGaps() {
  for (auto& s : FItems) {
    // "AC--" has its last residue at index 1 and is cut to 2 characters; a text of gaps alone
    // becomes empty.
    const size_t last = s->UntranslatedSeqData.find_last_not_of('-');
    s->UntranslatedSeqData.resize(last == std::string::npos ? 0 : last + 1);
  }
}

void TSequenceList::TranslateAll() {
  // Translating clears IsDNA at the end, so a second call does nothing instead of reading amino
  // acids as codons.
  if (!IsDNA) return;
  for (auto& s : FItems) {
    s->CodeTable = CodeTable;
    s->Translate();
  }
  IsDNA = false;
}

TStringList TSequenceList::GetOwnFormatText(const std::string& description, char gapSymbol, char identicalSymbol,
                                            char missingSymbol) const {
  TStringList lines;
  lines.push_back("#orva");
  lines.push_back("!TITLE " + Title + ";");
  lines.push_back("");
  lines.push_back("!FORMAT DataType=" + GetDataTypeString() + " Indel=" + std::string(1, gapSymbol) +
                  " Identical=" + std::string(1, identicalSymbol) + " Missing=" + std::string(1, missingSymbol) + ";");
  lines.push_back("!DESCRIPTION - " + description + ";");
  for (const auto& s : FItems) {
    lines.push_back("");
    std::string name = s->SeqName;
    // One pair of enclosing quotes is removed; a name that is a single quote character is left
    // alone.
    if (name.size() >= 2 && name.front() == '\'' && name.back() == '\'') name = name.substr(1, name.size() - 2);
    std::replace(name.begin(), name.end(), ' ', '_');
    lines.push_back("#" + name);
    const std::string& data = s->SeqData();
    // Lines hold up to 80 sites with a blank after each full ten, so 25 sites are written as
    // groups of 10, 10 and 5.
    for (size_t at = 0; at < data.size(); at += 80) {
      std::string line;
      const size_t end = std::min(data.size(), at + 80);
      for (size_t i = at; i < end; ++i) {
        line += data[i];
        if ((i - at + 1) % 10 == 0) line += ' ';
      }
      lines.push_back(std::move(line));
    }
  }
  return lines;
}

// --- TFastSequenceList ---

void TFastSequenceList::Clear() {
  TSequenceList::Clear();
  FBlocks.clear();
  CurrentLength = 0;
}

void TFastSequenceList::PadToEqualLength(char padChar) {
  const std::int64_t maxSites = GetMaxNoOfSites();
  for (auto& b : FBlocks)
    if (b.Length < maxSites) b.Append(std::string(static_cast<size_t>(maxSites - b.Length), padChar));
}

// Lengths come from the blocks, since the item texts may be out of date.
std::int64_t TFastSequenceList::GetMaxNoOfSites() const {
  std::int64_t m = 0;
  for (const auto& b : FBlocks) m = std::max(m, b.Length);
  return m;
}

void TFastSequenceList::Assign(const TSequenceList& source) {
  TSequenceList::Assign(source);
  FBlocks.assign(FItems.size(), {});
  for (size_t i = 0; i < FItems.size(); ++i) FBlocks[i].Append(FItems[i]->SeqData());
  CurrentLength = FItems.empty() ? 0 : FItems.front()->NoOfSites();
}

void TFastSequenceList::AppendNew(const TSequence& r, char padChar) {
  // The new item carries the name only. Its text, with CurrentLength pads in front, goes into the
  // block and reaches the item in BuildSequences.
  auto seq = std::make_unique<TSequence>();
  seq->SeqName = r.SeqName;
  FItems.push_back(std::move(seq));
  TBlocks b;
  b.Append(std::string(static_cast<size_t>(CurrentLength), padChar) + r.SeqData());
  FBlocks.push_back(std::move(b));
}

bool TFastSequenceList::AppendList(const TSequenceList& other, char padChar, bool sameOrderOnly) {
  if (FItems.empty() || (sameOrderOnly && Count() != other.Count())) return false;
  // Fixed before the loop, because the blocks grow during it and new items must be padded by the
  // old length.
  CurrentLength = GetMaxNoOfSites();
  for (int i = 0; i < other.Count(); ++i) {
    const TSequence& r = *other.Items(i);
    if (i < Count() && FItems[i]->SeqName == r.SeqName) {
      FBlocks[i].Append(r.SeqData());
      continue;
    }
    if (sameOrderOnly) return false;
    const int at = IndexOfName(r.SeqName);
    if (at >= 0)
      FBlocks[at].Append(r.SeqData());
    else
      AppendNew(r, padChar);
  }
  if (!sameOrderOnly) PadToEqualLength(padChar);
  CurrentLength = GetMaxNoOfSites();
  return true;
}

// After a complete append every item has the same length; after a failed one an item keeps what
// it was given rather than being filled up with undefined characters.
void TFastSequenceList::BuildSequences() {
  const auto length = static_cast<size_t>(GetMaxNoOfSites());
  for (size_t i = 0; i < FItems.size(); ++i) {
    // The blocks hold the complete text, including what Assign put there, so the string is emptied
    // before joining. They are kept, and a second call gives the same result. FBlocks must have an
    // entry for each item.
    std::string& data = FItems[i]->SeqData();
    data.clear();
    data.reserve(length);
    for (const std::string& part : FBlocks[i].Parts) data += part;
  }
}

bool FindInternalStopCodon(const TSequenceList& list, int& seqIndex, int& site) {
  for (int i = 0; i < list.Count(); ++i) {
    const std::string& data = list.Items(i)->SeqData();
    // Adding 2 to s avoids the unsigned wrap that size() - 2 would give on short texts. With 5
    // sites, s runs over 0..2, that is sites 1..3.
    for (size_t s = 0; s + 2 < data.size(); ++s)
      if (data[s] == '*') {
        seqIndex = i + 1;
        site = static_cast<int>(s) + 1;
        return true;
      }
  }
  seqIndex = -1;
  site = -1;
  return false;
}

}  // namespace orva
