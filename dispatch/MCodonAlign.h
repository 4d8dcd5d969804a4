#pragma once
// Aligning coding sequences by their codons: the rows without gaps, their translations (aligned
// by an aligner as protein), and the aligned proteins carried back onto the bases, a gap becoming
// a whole codon. Bases after the last whole codon stay at the row's end, the rows padded with
// gaps to one width.

#include <string>

#include "core/MStringUtils.h"

namespace orva {

TStringList RemoveGapsForCodonAlignment(const TStringList& rows);
// Codon by codon through CodeTable (64 letters, TCAG order); a codon with any other letter is X.
TStringList TranslateForCodonAlignment(const TStringList& bases, const std::string& codeTable);
// The same for rows that keep their gaps (the aligner keeps predefined gaps): the rows are read in
// columns of three from their first site, "---" becomes "-"; Bases receives each row without its
// gaps. A gap inside a codon raises EOrvaError naming the sequence and codon (1-based); bases in
// a last, incomplete column group stay after the last whole codon.
TStringList TranslateGappedCodons(const TStringList& rows, const std::string& codeTable, TStringList& bases);
// The first stop ('*') before the last two residues of a translation: its row and 0-based codon;
// false when there is none.
bool CheckStopCodons(const TStringList& proteins, int& row, int& codon);
// Raises EOrvaError when an aligned protein row does not hold as many residues as its bases have
// whole codons.
TStringList UntranslateAfterAlignment(const TStringList& alignedProteins, const TStringList& bases);

}  // namespace orva
