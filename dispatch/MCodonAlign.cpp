/*
 * Carries coding sequences to protein and back, so that an alignment made on the proteins becomes
 * one of whole codons. The rows first lose their gaps and are translated, either freely or with
 * their codon gaps kept in place; CheckStopCodons can then look for early stops. After the
 * proteins are aligned, UntranslateAfterAlignment needs the same gapless bases the translation was
 * made from, in the same row order, because it matches them by index and by count of codons.
 */
#include "dispatch/MCodonAlign.h"

#include "core/EOrvaError.h"
#include "data/MD_Sequences.h"

namespace orva {

namespace {
bool IsGapChar(char c) { return c == '-' || c == '.' || c == ' '; }
}  // namespace

TStringList RemoveGapsForCodonAlignment(const TStringList& rows) {
  TStringList out;
  out.reserve(rows.size());
  for (const std::string& r : rows) {
    std::string s;
    s.reserve(r.size());
    for (char c : r)
      if (!IsGapChar(c)) s += c;
    out.push_back(std::move(s));
  }
  return out;
}

TStringList TranslateForCodonAlignment(const TStringList& bases, const std::string& codeTable) {
  if (codeTable.size() != 64) throw EOrvaError("The genetic code table must hold 64 letters.");
  TStringList out;
  out.reserve(bases.size());
  for (const std::string& b : bases) {
    // Only whole codons get a letter: 7 bases give 2 letters, and the last base gives none.
    std::string p(b.size() / 3, 'X');
    for (std::size_t k = 0; k < p.size(); ++k) {
      const int b1 = TcagBaseIndex(b[3 * k]), b2 = TcagBaseIndex(b[3 * k + 1]), b3 = TcagBaseIndex(b[3 * k + 2]);
      // The first base weighs most. With T, C, A, G as 0 to 3, ATG reads entry 16 * 2 + 4 * 0 + 3
      // = 35.
      if (b1 >= 0 && b2 >= 0 && b3 >= 0) p[k] = codeTable[static_cast<std::size_t>(16 * b1 + 4 * b2 + b3)];
    }
    out.push_back(std::move(p));
  }
  return out;
}

TStringList TranslateGappedCodons(const TStringList& rows, const std::string& codeTable, TStringList& bases) {
  bases = RemoveGapsForCodonAlignment(rows);
  TStringList out;
  out.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string& r = rows[i];
    std::string shape;  // one letter per codon: '-' for a gap codon, 'c' for a codon of bases
    // An incomplete group of columns at the end is not checked for gaps and adds no place to the
    // shape.
    for (std::size_t k = 0; k + 3 <= r.size(); k += 3) {
      const int gaps = IsGapChar(r[k]) + IsGapChar(r[k + 1]) + IsGapChar(r[k + 2]);
      if (gaps != 0 && gaps != 3)
        throw EOrvaError("Predefined gaps can be kept only when they are whole codons: sequence #" +
                         std::to_string(i + 1) + " has a gap inside codon " + std::to_string(k / 3 + 1) + ".");
      shape += gaps == 3 ? '-' : 'c';
    }
    // The bases' whole codons, translated, take the codon places in order.
    const std::string protein = TranslateForCodonAlignment({bases[i]}, codeTable)[0];
    std::string p;
    p.reserve(shape.size());
    std::size_t next = 0;
    // Each 'c' stands for three bases and the incomplete end adds at most two, so the protein has
    // exactly one letter for each 'c'.
    for (char c : shape) p += c == '-' ? '-' : (next < protein.size() ? protein[next++] : 'X');
    out.push_back(std::move(p));
  }
  return out;
}

bool CheckStopCodons(const TStringList& proteins, int& row, int& codon) {
  for (std::size_t i = 0; i < proteins.size(); ++i) {
    const std::string& p = proteins[i];
    // Written as k + 2 < size because the size is unsigned: size - 2 would wrap around for rows
    // shorter than two.
    for (std::size_t k = 0; k + 2 < p.size(); ++k)
      if (p[k] == '*') {
        row = static_cast<int>(i);
        codon = static_cast<int>(k);
        return true;
      }
  }
  return false;
}

TStringList UntranslateAfterAlignment(const TStringList& alignedProteins, const TStringList& bases) {
  if (alignedProteins.size() != bases.size()) throw EOrvaError("The aligned translations do not match the sequences.");
  TStringList out;
  std::size_t width = 0;
  for (std::size_t i = 0; i < bases.size(); ++i) {
    const std::string& b = bases[i];
    std::string row;
    row.reserve(alignedProteins[i].size() * 3 + 2);
    std::size_t used = 0;
    for (char c : alignedProteins[i]) {
      if (IsGapChar(c)) {
        row += "---";
        continue;
      }
      if (used + 3 > b.size())
        throw EOrvaError("The aligned translation of sequence " + std::to_string(i + 1) + " is longer than its codons.");
      row.append(b, used, 3);
      used += 3;
    }
    // Rounds down to whole codons: with 8 bases, 6 must be used by now and 2 are left for the
    // tail.
    if (used != b.size() / 3 * 3)
      throw EOrvaError("The aligned translation of sequence " + std::to_string(i + 1) + " is shorter than its codons.");
    row.append(b, used, std::string::npos);  // the bases after the last whole codon
    width = std::max(width, row.size());
    out.push_back(std::move(row));
  }
  // Rows can differ in length by their tails, so the padding waits until the widest row is known.
  for (std::string& r : out) r.resize(width, '-');
  return out;
}

}  // namespace orva
