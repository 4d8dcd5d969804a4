// Verbs for the genetic codes, codon tables and residue codes, compared against independent
// programs by the peer tests.
#include <string>

#include "bench/RunVerbs.h"
#include "core/MCodeTables.h"
#include "core/MErrorMessages.h"
#include "core/MNumberFormat.h"
#include "core/MResidueCodes.h"
#include "data/MCodons.h"

namespace orva::run {

namespace {

std::string Number(double x) { return FloatToStrGeneral(x, 12); }

// codetables: one line per code of the tables file: index, TAB, name, TAB, table.
int RunCodeTables(const std::vector<std::string>& args, std::ostream& out) {
  if (!args.empty()) RaiseError("codetables takes no arguments");
  const int n = GetCodeTableCount();
  for (int i = 0; i < n; ++i) out << i << '\t' << GetCodeTableName(i) << '\t' << GetCodeTable(i) << '\n';
  return 0;
}

// codetable NAME: the code as the genetic-code dialog's lookup finds it: its name as listed, TAB,
// its 64 letters; an unknown name fails with the dialog's message.
int RunCodeTable(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() != 1) RaiseError("codetable takes one code name");
  std::string name, table;
  if (!FindCodeTable(args[0], name, table)) RaiseError("Code Table : " + args[0] + " was not found.");
  out << name << '\t' << table << '\n';
  return 0;
}

void PrintCodons(const TCodonInfo& info, std::ostream& out) {
  for (int c = 0; c < 64; ++c) {
    const uint8_t codon = static_cast<uint8_t>(c);
    out << "codon\t" << info.GetCodonString(codon) << '\t' << info.GetAminoAcid(codon) << '\t';
    for (int pos = 0; pos < 3; ++pos) out << (pos ? " " : "") << info.GetRedundancy(codon, pos);
    out << '\t';
    for (int pos = 0; pos < 3; ++pos) out << (pos ? " " : "") << info.GetExtendedRedundancy(codon, pos);
    out << '\t' << Number(info.GetSynSites(codon)) << '\n';
  }
  for (int a = 0; a < 64; ++a)
    for (int b = a + 1; b < 64; ++b) {
      const uint8_t x = static_cast<uint8_t>(a), y = static_cast<uint8_t>(b);
      out << "pair\t" << info.GetCodonString(x) << '\t' << info.GetCodonString(y) << '\t'
          << Number(info.GetSynDifferences(x, y)) << '\t' << Number(info.GetNonsynDifferences(x, y))
          << '\t' << Number(info.GetSynTransitions(x, y)) << '\t'
          << Number(info.GetNonsynTransitions(x, y)) << '\t' << Number(info.GetSynTransversions(x, y))
          << '\t' << Number(info.GetNonsynTransversions(x, y)) << '\t' << info.GetNoOfPathSteps(x, y)
          << '\n';
    }
}

// codons KAPPA TABLE...: per code table the line "table", TAB, the table; then per codon
// "codon", its letters, amino acid, plain and extended degeneracy of the three positions and
// synonymous sites at KAPPA; then per pair of different codons "pair", the two codons, synonymous
// and nonsynonymous differences, their four transition/transversion parts and the pathway steps.
int RunCodons(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() < 2) RaiseError("usage: codons KAPPA TABLE...");
  double kappa = 0;
  if (!TryStrToFloat(args[0], kappa) || kappa < 0) RaiseError("Invalid kappa: " + args[0]);
  for (size_t t = 1; t < args.size(); ++t) {
    TCodonInfo info;
    info.SetCodeTable(args[t]);
    info.Kappa = kappa;
    info.GenerateSynSiteTable();
    info.GeneratePathTable();
    out << "table\t" << args[t] << '\n';
    PrintCodons(info, out);
  }
  return 0;
}

// residues: per printable ASCII character: the character, its nucleotide bit set and letters, its
// amino-acid bit set (hexadecimal) and letters.
int RunResidues(const std::vector<std::string>& args, std::ostream& out) {
  if (!args.empty()) RaiseError("residues takes no arguments");
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (int c = 33; c < 127; ++c) {
    const char ch = static_cast<char>(c);
    const uint8_t nuc = NucleotideCharToBits(ch);
    const uint32_t amino = AminoAcidCharToBits(ch);
    std::string hex;
    for (int shift = 28; shift >= 0; shift -= 4) hex += kHex[(amino >> shift) & 0xF];
    out << ch << '\t' << static_cast<int>(nuc) << '\t' << NucleotideBitsToLetters(nuc) << '\t' << hex
        << '\t' << AminoAcidBitsToLetters(amino) << '\n';
  }
  return 0;
}

}  // namespace

std::vector<TVerb> CodonVerbs() {
  return {{"codetables", "", RunCodeTables},
          {"codetable", "NAME", RunCodeTable},
          {"codons", "KAPPA TABLE...", RunCodons},
          {"residues", "", RunResidues}};
}

}  // namespace orva::run
