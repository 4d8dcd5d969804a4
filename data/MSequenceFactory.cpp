/*
 * Tells FASTA text from GenBank flat files and builds one TSequence from a record, or from a
 * header with its residues. The GenBank parser walks the lines with one index that each branch
 * must advance; quoted feature values go through QualifierValue, which may read on into wrapped
 * lines without moving that index. The FASTA path cuts the header at '|' and picks the name and
 * database id from the pieces. No state is kept between calls, but IsFastaText edits the list it
 * is given.
 */
#include "data/MSequenceFactory.h"

#include <array>
#include <cctype>

namespace orva {

namespace {

bool BeginsWith(std::string_view line, std::string_view word) { return StartsWithText(line, word); }

// Pieces of the trimmed header between '|', without the blank ones.
TStringList HeaderPieces(const std::string& header) {
  // Blank pieces are dropped, so a trailing '|' adds nothing: ">gi|5|" gives ">gi" and "5", and
  // GetFastaName then returns "5".
  TStringList pieces;
  for (const std::string& p : SplitStrOnChar(Trim(header), '|', false))
    if (!Trim(p).empty()) pieces.push_back(Trim(p));
  return pieces;
}

// The value of the qualifier at At of line Index: after the name, its '=' and the opening quote,
// up to the closing quote, with "" inside it read as one quote. Flat files wrap long values: a
// value whose quote closes on a later line (before the next qualifier) takes those lines too,
// joined with a blank; one whose quote never closes ends with its own line.
std::string QualifierValue(const TStringList& lines, size_t index, size_t at, std::string_view qualifier) {
  const std::string& line = lines[index];
  size_t p = at + qualifier.size();
  // Names listed without '=', such as "/locus_tag", have it skipped here; a value without an
  // opening quote is the rest of the line as it stands.
  if (!qualifier.ends_with('=') && p < line.size() && line[p] == '=') ++p;
  if (p >= line.size() || line[p] != '"') return line.substr(std::min(p, line.size()));
  std::string value;
  // Only the first line starts behind the opening quote; later ones are trimmed and read from
  // their start. The text "a ""b"" c" yields a "b" c, because doubled quotes are consumed in pairs
  // and a single one ends the value.
  for (size_t i = index, from = p + 1; i < lines.size(); ++i, from = 0) {
    const std::string piece = i == index ? line.substr(from) : Trim(lines[i]);
    if (i > index) {
      // A line that opens another qualifier or the sequence part shows that the quote was never
      // closed, so the text joined so far is given up for the fallback below.
      if (piece.empty() || piece[0] == '/' || piece.starts_with("ORIGIN") || piece.starts_with("//")) break;
      value += ' ';
    }
    for (size_t c = 0; c < piece.size(); ++c) {
      if (piece[c] != '"') {
        value += piece[c];
      } else if (c + 1 < piece.size() && piece[c + 1] == '"') {
        value += '"';
        ++c;
      } else {
        return value;
      }
    }
  }
  // No closing quote: the value is what its own line holds.
  std::string own;
  for (size_t c = p + 1; c < line.size(); ++c) {
    own += line[c];
    if (line[c] == '"' && c + 1 < line.size() && line[c + 1] == '"') ++c;
  }
  return own;
}

struct TQualifier {
  std::string_view Name;
  std::string TSequence::*Field;
};

}  // namespace

// An empty list passes, and so do headers alone; a blank or digit inside a residue line fails the
// whole text.
bool TSequenceFactory::IsFastaText(TStringList& lines) const {
  // One pass that keeps the other lines in order (erasing each link line would move the rest).
  std::erase_if(lines, [](const std::string& line) { return ContainsIgnoreCase(TrimmedView(line), "External link"); });
  for (const std::string& raw : lines) {
    const std::string_view t = TrimmedView(raw);
    if (t.empty() || t[0] == '>') continue;
    for (char c : t) {
      // ASCII letters but J and O, in either case, '*' and '-'.
      const char u = static_cast<char>(c & ~0x20);
      const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      const bool ok = c == '*' || c == '-' || (letter && u != 'J' && u != 'O');
      if (!ok) return false;
    }
  }
  return true;
}

bool TSequenceFactory::IsGenBankText(const TStringList& lines) const {
  if (lines.size() < 3) return false;
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find("ORIGIN") != std::string::npos)
      for (size_t j = i + 1; j < lines.size(); ++j)
        if (lines[j].find("//") != std::string::npos) return true;
  return false;
}

std::unique_ptr<TSequence> TSequenceFactory::CreateFromGenBank(const TStringList& lines) const {
  auto seq = std::make_unique<TSequence>();
  static constexpr std::array<std::string_view, 11> kAfterDefinition = {
      "ACCESSION", "VERSION", "KEYWORDS", "SOURCE", "ORGANISM", "AUTHORS", "TITLE", "JOURNAL", "PUBMED", "REMARK", "REFERENCE"};
  // Several qualifiers share a field and the last one met wins: /strain="A" followed by
  // /isolate="B" leaves B in Strain. The null Field of the last row ends the scan before its empty
  // name is searched for, which would match every line.
  static const std::array<TQualifier, 13> kSource = {{
      {"/organism=", &TSequence::Organism},
      {"/sub_species=", &TSequence::Subspecies}, {"/cultivar=", &TSequence::Subspecies},
      {"/variety=", &TSequence::Subspecies}, {"/serovar=", &TSequence::Subspecies},
      {"/strain=", &TSequence::Strain}, {"/ecotype=", &TSequence::Strain}, {"/pop_variant=", &TSequence::Strain},
      {"/specimen_voucher=", &TSequence::Strain}, {"/isolate=", &TSequence::Strain},
      {"/host=", &TSequence::Host},
      {"/serotype=", &TSequence::Serotype},
      {"", nullptr},
  }};
  size_t i = 0;
  const size_t n = lines.size();
  while (i < n) {
    const std::string& line = lines[i];
    if (line.compare(0, 10, "DEFINITION") == 0) {
      seq->SeqName = Trim(line.substr(10));
      for (++i; i < n; ++i) {
        bool stop = false;
        for (std::string_view w : kAfterDefinition) stop = stop || BeginsWith(lines[i], w);
        if (stop) break;
        seq->SeqName = Trim(seq->SeqName + " " + lines[i]);
      }
    } else if (line.compare(0, 7, "VERSION") == 0 && line.find("GI:") != std::string::npos) {
      size_t p = line.find("GI:") + 3;
      std::string gi;
      while (p < line.size() && std::isdigit(static_cast<unsigned char>(line[p]))) gi += line[p++];
      seq->GI = gi;
      ++i;
    } else if (line.compare(0, 8, "FEATURES") == 0) {
      seq->Organism.clear();
      seq->Strain.clear();
      seq->Host.clear();
      seq->Serotype.clear();
      seq->Gene.clear();
      seq->Allele.clear();
      ++i;
      while (i < n && !BeginsWith(lines[i], "ORIGIN")) {
        const std::string& f = lines[i];
        if (f.find("source") != std::string::npos && !BeginsWith(f, "gene") && !BeginsWith(f, "CDS") && !BeginsWith(f, "mRNA")) {
          for (++i; i < n && !BeginsWith(lines[i], "gene") && !BeginsWith(lines[i], "CDS") && !BeginsWith(lines[i], "ORIGIN"); ++i)
            for (const TQualifier& q : kSource) {
              if (!q.Field) break;
              const size_t at = lines[i].find(q.Name);
              if (at != std::string::npos) {
                (*seq).*q.Field = QualifierValue(lines, i, at, q.Name);
                break;
              }
            }
        } else if (BeginsWith(f, "gene") || BeginsWith(f, "mRNA") || BeginsWith(f, "CDS")) {
          // Each feature entered here starts afresh, so a name from a gene block that stopped at a
          // CDS is replaced by what the CDS block yields.
          seq->Gene.clear();
          seq->Allele.clear();
          for (++i; i < n; ++i) {
            const std::string& g = lines[i];
            if (BeginsWith(g, "ORIGIN")) break;
            // A CDS or misc_feature ends the block only once a name is known; until then the scan
            // reads on, so a gene without a name can take it from the CDS below.
            if ((BeginsWith(g, "CDS") || BeginsWith(g, "misc_feature")) && !seq->Gene.empty()) break;
            size_t at;
            // /gene= replaces any name, while /locus_tag and /product fill only an empty one:
            // /locus_tag="b1" and /gene="thrL" give thrL in either order.
            if ((at = g.find("/gene=")) != std::string::npos) seq->Gene = QualifierValue(lines, i, at, "/gene=");
            else if ((at = g.find("/locus_tag")) != std::string::npos) {
              if (seq->Gene.empty()) seq->Gene = QualifierValue(lines, i, at, "/locus_tag");
            } else if ((at = g.find("/product")) != std::string::npos) {
              if (seq->Gene.empty()) seq->Gene = QualifierValue(lines, i, at, "/product");
            } else if ((at = g.find("/allele=")) != std::string::npos) seq->Allele = QualifierValue(lines, i, at, "/allele=");
            else if ((at = g.find("/haplotype=")) != std::string::npos) seq->Allele = QualifierValue(lines, i, at, "/haplotype=");
          }
        } else {
          ++i;
        }
      }
    } else if (line.compare(0, 6, "ORIGIN") == 0) {
      // Position numbers and blanks drop out, so "1 acgt ttga" adds ACGTTTGA. Reading stops at the
      // "//" line or at the end of the list.
      for (++i; i < n && lines[i].compare(0, 2, "//") != 0; ++i)
        for (char c : lines[i])
          if (c != ' ' && !std::isdigit(static_cast<unsigned char>(c)))
            seq->SeqData() += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    } else if (line.compare(0, 9, "ACCESSION") == 0) {
      // The keyword has nine letters, so on a bare ACCESSION line substr(10) would throw; the
      // length test gives an empty text instead.
      seq->Accession = line.size() > 10 ? Trim(line.substr(10)) : std::string();
      ++i;
    } else {
      ++i;
    }
  }
  return seq;
}

std::unique_ptr<TSequence> TSequenceFactory::CreateFromFasta(const std::string& header, const std::string& seqText) const {
  auto seq = std::make_unique<TSequence>();
  seq->SeqData() = Trim(seqText);
  seq->SeqName = GetFastaName(header);
  if (seq->SeqName.empty() || seq->SeqName == "undefined") seq->SeqName = header.empty() ? std::string() : header.substr(1);
  if (StartsWithText(header, ">gi")) {
    seq->DbId = GetFastaField(header, ">gi");
    seq->DbName = "gi";
  } else {
    seq->DbName = "undefined";
    static constexpr std::array<std::string_view, 13> kTags = {"gb", "emb", "pir", "sp", "ref", "dbj", "prf",
                                                               "tpg", "tpe", "tpd", "tr", "gpp", "nat"};
    // The first listed tag that starts the header decides. The '>' is part of the key because
    // GetFastaField compares whole pieces and the first piece still carries it.
    for (std::string_view tag : kTags) {
      const std::string key = ">" + std::string(tag);
      if (StartsWithText(header, key)) {
        seq->DbId = GetFastaField(header, key);
        seq->DbName = std::string(tag);
        break;
      }
    }
  }
  if (seq->DbName == "undefined") seq->DbId = "undefined";
  return seq;
}

// ">a|b|c" gives c and ">seq1" gives seq1. With a single piece the first character is dropped
// unseen, so the header must come with its '>'.
std::string TSequenceFactory::GetFastaName(const std::string& header) const {
  const TStringList pieces = HeaderPieces(header);
  if (pieces.size() > 1) return pieces.back();
  const std::string t = Trim(header);
  return t.empty() ? t : t.substr(1);
}

std::string TSequenceFactory::GetFastaField(const std::string& header, const std::string& key) const {
  if (header.find('|') == std::string::npos) return "undefined";
  const TStringList pieces = HeaderPieces(header);
  // Testing i + 1 against the size keeps an empty list from wrapping around, and a key in last
  // place counts as absent since no value follows it.
  for (size_t i = 0; i + 1 < pieces.size(); ++i)
    if (pieces[i] == key) return pieces[i + 1];
  return "undefined";
}

TSnTokenCode TSequenceFactory::GuessDataType(std::string_view text) const {
  const std::string t = Trim(text);
  const size_t n = std::min<size_t>(t.size(), 500);
  if (n == 0) return snProtein;
  size_t nuc = 0;
  for (size_t i = 0; i < n; ++i)
    if (std::string_view("ACGTUacgtu").find(t[i]) != std::string_view::npos) ++nuc;
  // Gaps, N and other letters count against the share: ACGTNNACGT has 8 of 10 and is taken as
  // protein, while 9 of 10 is enough for nucleotide.
  return static_cast<double>(nuc) / static_cast<double>(n) >= 0.9 ? snNucleotide : snProtein;
}

}  // namespace orva
