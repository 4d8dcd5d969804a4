/*
 * Turns the tokens of a NEXUS block into taxon labels, aligned sequences or tree texts. The
 * content blocks share one path: Parse refuses a block with too few tokens, runs the base Parse,
 * notes missing commands, then reads the commands in order and collects what went wrong in
 * Message. In a CHARACTERS block the dimensions and format must be known before the matrix,
 * because they decide how its tokens are cut into labels and sequences. That matrix comes either
 * from tokens or from a TDirectMatrix adopted beforehand, whose plan must still match the
 * commands. Tree texts are cut out on request, and their leaf labels are translated afterwards.
 */
#include "fileio/nexus/MNexusBlocks.h"

#include <set>
#include <charconv>
#include <cstdio>
#include <map>

#include "core/EOrvaError.h"
#include "tree/MTreeList.h"

namespace orva {

namespace {

// ReadSymbol refuses these for MISSING, GAP and MATCHCHAR. The ';' must stay in the set, because
// ReadSymbol also uses it to stand for an empty value.
const std::string kRefusedSymbols = "()[]{}/\\,;:=*<>^'\"";

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// Succeeds only when the number fills the whole string: "12" passes, while "12a", "+12", an empty
// string and a value beyond 32 bits fail. After a failure V may still have changed ("12a" leaves
// 12 in it), so callers must not use it.
bool ToInt32(const std::string& s, std::int32_t& v) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// The result is cut at 1023 characters, so a long sequence or tree appears shortened in Describe.
std::string Line(const char* fmt, const std::string& a, const std::string& b) {
  char buf[1024];
  std::snprintf(buf, sizeof buf, fmt, a.c_str(), b.c_str());
  return buf;
}

std::string BoolText(bool b) { return b ? "True" : "False"; }

}  // namespace

// ---- TAXA ----

bool TTaxaBlock::Parse() {
  if (TokenCount(false) < 5) {
    Message = "Taxa block requires at least 5 tokens";
    return false;
  }
  TNexusBlock::Parse();
  if (FFiltered.empty()) throw EOrvaError("the TAXA block holds no commands");
  TStringList lines = OpeningChecks("TAXA");
  if (!ContainsToken("TAXLABELS")) lines.push_back("missing TAXLABELS command");
  if (!ContainsToken("DIMENSIONS")) lines.push_back("missing DIMENSIONS command");
  if (!ContainsToken("NTAX")) lines.push_back("missing NTAX command");
  bool countsAgree = true;
  // Parse can run more than once, so the token pointer and the refusal flag of an earlier run are
  // cleared first.
  FNTaxToken = nullptr;
  FCountRefused = false;
  // One try covers both steps: when the dimensions fail, the labels are not read, since there is
  // no valid count to hold them against.
  try {
    ReadDimensions();
    ReadTaxLabels();
  } catch (const EOrvaError& e) {
    lines.push_back(e.Message());
    // Only a refused count makes the block fail. A missing TAXLABELS command leaves its text in
    // Message but Parse still returns true, whereas NTAX=3 with two labels returns false.
    countsAgree = !FCountRefused;
  }
  Message = Trim(NexusJoinLines(lines));
  // The labels of a TAXA block are informative only, but a count that the labels contradict
  // (or no count at all) leaves the reader not knowing which taxa the file means.
  return countsAgree;
}

void TTaxaBlock::ReadDimensions() {
  int d;
  if (!FindToken("DIMENSIONS", d)) throw EOrvaError("missing required DIMENSIONS command");
  const int semi = FindNextTokenText(d, ";");
  if (semi < 0) RaiseError(GetToken(d), "invalid DIMENSIONS command, did not find a terminating semicolon");
  for (int i = d + 1; i < semi; ++i) {
    // The scan goes on after a match, so when NTAX is given twice before the semicolon the last
    // value holds.
    if (GetToken(i).Text != "NTAX") continue;
    if (i + 2 >= TokenCount()) throw EOrvaError("failed to parse the NTAX command");
    if (GetToken(i + 1).Kind != nkEquals)
      RaiseError(GetToken(i + 1), "expected an \"=\" character but found " + Quoted(GetToken(i + 1).Text));
    const TNexusToken& v = GetToken(i + 2);
    if (!ToInt32(v.Text, NTax)) RaiseError(v, "Expected an integer value but found " + Quoted(v.Text));
    // Kept so that a later complaint about the count, here or in ReadTaxLabels, can point at the
    // number itself.
    FNTaxToken = &v;
  }
  // NTax starts at 0, so a command without NTAX ends here too. The token tells the cases apart:
  // NTAX=0 was written and is refused at its place, while an absent NTAX has no place to report.
  if (NTax < 1) {
    if (FNTaxToken != nullptr) {
      FCountRefused = true;
      RaiseError(*FNTaxToken, "NTAX=" + FNTaxToken->Text + " in the DIMENSIONS command of the TAXA block must be at least 1");
    }
    throw EOrvaError("failed to parse the required NTAX command");
  }
}

void TTaxaBlock::ReadTaxLabels() {
  int t;
  if (!FindToken("TAXLABELS", t)) throw EOrvaError("missing required TAXLABELS command");
  const int semi = FindNextTokenText(t, ";");
  if (semi < 0) RaiseError(GetToken(t), "invalid TAXLABELS command, did not find a terminating semicolon");
  TaxLabels.clear();
  for (int i = t + 1; i < semi; ++i) {
    // A quoted label spans several tokens, from the opening quote to its closing one. Moving i to
    // the closing quote lets the loop's own step continue behind it.
    if (GetToken(i).Kind == nkSingleQuote) {
      const int close = FindClosingQuote(i);
      if (close < 0) RaiseError(GetToken(i), "malformed quoted label");
      TaxLabels.push_back(JoinQuotedLabel(i, close));
      i = close;
    } else {
      TaxLabels.push_back(GetToken(i).OriginalText);
    }
  }
  // Needs a successful ReadDimensions before it, which sets both NTax and the token used for the
  // error position. With NTAX=4 and three labels the block is refused at the 4.
  if (static_cast<int>(TaxLabels.size()) != NTax) {
    FCountRefused = true;
    RaiseError(*FNTaxToken, "NTAX=" + std::to_string(NTax) + " in the DIMENSIONS command of the TAXA block, but the TAXLABELS command lists " +
                                std::to_string(TaxLabels.size()) + " taxa");
  }
}

// ---- CHARACTERS and DATA ----

bool TCharactersBlock::WordIs(const TNexusToken& t, const char* word) const {
  // Used for the keywords of FORMAT: with CaseSensitive set, a keyword must be spelled exactly as
  // given here, otherwise case is ignored.
  return CaseSensitive ? t.Text == word : NexusSameText(t.Text, word);
}

bool TCharactersBlock::Parse() {
  if (TokenCount(false) < 8) {
    Message = "Characters block requires at least 8 tokens";
    return false;
  }
  TNexusBlock::Parse();
  TStringList lines = OpeningChecks(BlockWord());
  if (!ContainsToken("MATRIX")) lines.push_back("missing MATRIX command");
  if (!ContainsToken("DIMENSIONS")) lines.push_back("missing DIMENSIONS command");
  if (!ContainsToken("NCHAR")) lines.push_back("missing NCHAR command");
  try {
    // The order matters: ReadMatrix cuts sequences by FNumSites and chooses its layout by
    // FIsInterleaved. The first error ends the reading, so a bad DIMENSIONS command leaves the
    // matrix untouched.
    ReadDimensions();
    if (ContainsToken("FORMAT")) ReadFormat();
    ReadMatrix();
  } catch (const EOrvaError& e) {
    lines.push_back(e.Message());
  }
  Message = Trim(NexusJoinLines(lines));
  // Stricter than the TAXA block: one collected line of any kind is enough to fail.
  return Message.empty();
}

// Checks the form "KEY = value" and returns the index of the value: for a keyword at 5, token 6
// must be "=" and the result is 7. Failure is the message used when the tokens run out first.
int TCharactersBlock::ReadKeywordValue(int index, const std::string& failure) {
  if (index + 2 >= TokenCount()) throw EOrvaError(failure);
  const TNexusToken& eq = GetToken(index + 1);
  if (eq.Kind != nkEquals) RaiseError(eq, "expected an \"=\" character but found " + Quoted(eq.Text));
  return index + 2;
}

std::int32_t TCharactersBlock::ReadInteger(int index, const std::string& failure) {
  const TNexusToken& v = GetToken(ReadKeywordValue(index, failure));
  std::int32_t n = 0;
  if (!ToInt32(v.Text, n)) RaiseError(v, "Expected an intEger value but found " + Quoted(v.Text));
  return n;
}

char TCharactersBlock::ReadSymbol(int index, const std::string& failure, const std::string& refused) {
  const TNexusToken& v = GetToken(ReadKeywordValue(index, failure));
  // Only the first character counts. An empty value becomes ';', which the next check refuses, so
  // no empty symbol gets through.
  const char c = v.OriginalText.empty() ? ';' : v.OriginalText[0];
  if (kRefusedSymbols.find(c) != std::string::npos) RaiseError(v, refused + Quoted(v.Text));
  return c;
}

void TCharactersBlock::ReadDimensions() {
  int d;
  if (!FindToken("DIMENSIONS", d)) throw EOrvaError("missing required DIMENSIONS command");
  const int semi = FindNextTokenText(d, ";");
  if (semi < 0) RaiseError(GetToken(d), "invalid DIMENSIONS command, did not find a terminating semicolon");
  for (int i = d + 1; i < semi; ++i) {
    const TNexusToken& t = GetToken(i);
    if (t.Text == "NEWTAXA") {
      FHasNewTaxa = true;
    } else if (t.Text == "NCHAR") {
      const std::string failure = "failed to parse the NCHARS command - row: " + std::to_string(t.Row) +
                                  " column: " + std::to_string(t.Column);
      FNumSites = ReadInteger(i, failure);
    } else if (t.Text == "NTAX") {
      // NTAX is optional here. Without it NumTaxa stays at -1, and ReadMatrix accepts as many taxa
      // as it finds.
      NumTaxa = ReadInteger(i, "failed to parse the NTAXA command");
      if (NumTaxa < 1)
        RaiseError(t, "NTAX=" + std::to_string(NumTaxa) + " in the DIMENSIONS command must be at least 1");
    }
  }
  // FNumSites starts at -1, so this catches an absent NCHAR as well as a value of zero or less.
  if (FNumSites < 1) throw EOrvaError("failed to parse the required NCHAR command.");
}

void TCharactersBlock::ReadFormat() {
  int f;
  // The result goes unchecked because Parse calls this only when the block contains FORMAT.
  FindToken("FORMAT", f);
  const int semi = FindNextTokenText(f, ";");
  if (semi < 0) throw EOrvaError("failed to parse the FORMAT command - terminating semicolon not found");
  for (int i = f + 1; i < semi; ++i) {
    const TNexusToken& t = GetToken(i);
    if (WordIs(t, "DATATYPE")) {
      const TNexusToken& v = GetToken(ReadKeywordValue(i, "failed to parse the DATATYPE command"));
      // The value is compared in upper case whatever CaseSensitive says. STANDARD is accepted but
      // leaves the type at snNoToken.
      const std::string u = NexusUpper(v.Text);
      if (u == "DNA" || u == "RNA" || u == "NUCLEOTIDE") FDataType = snNucleotide;
      else if (u == "PROTEIN") FDataType = snProtein;
      else if (u == "STANDARD") FDataType = snNoToken;
      else
        RaiseError(v, "unsupported DATATYPE (must be one of (DNA, RNA, NUCLEOTIDE, PROTEIN, STANDARD) but found " +
                          Quoted(v.Text));
    } else if (WordIs(t, "MISSING")) {
      FMissingSymbol = ReadSymbol(i, "failed to parse the MISSING command", "unsupported MISSING symbol - found ");
    } else if (WordIs(t, "GAP")) {
      FGapSymbol = ReadSymbol(i, "failed to parse the GAP command", "unsupported GAP symbol - found ");
    } else if (WordIs(t, "MATCHCHAR")) {
      FIdenticalSymbol =
          ReadSymbol(i, "failed to parse the MATCHCHAR command", "unsupported MATCHCHAR symbol - found ");
      FHasMatchChar = true;
    } else if (WordIs(t, "INTERLEAVE")) {
      // INTERLEAVE alone, or with a value that says yes or no
      FIsInterleaved = true;
      // The value must lie before the semicolon. INTERLEAVE and INTERLEAVE=YES both give true,
      // INTERLEAVE=NO gives false, and so does any of the other three words below.
      if (i + 2 < semi && GetToken(i + 1).Kind == nkEquals) {
        const std::string v = NexusUpper(GetToken(i + 2).Text);
        FIsInterleaved = !(v == "NO" || v == "FALSE" || v == "N" || v == "F");
      }
    } else if (WordIs(t, "TRANSPOSE")) {
      // TRANSPOSE=NO is the default written out; only a transposed matrix is refused.
      const bool no = i + 2 < semi && GetToken(i + 1).Kind == nkEquals &&
                      (NexusUpper(GetToken(i + 2).Text) == "NO" || NexusUpper(GetToken(i + 2).Text) == "FALSE");
      if (!no) RaiseError(t, "the TRANSPOSE command is not supported");
      // Steps over the "=" and the value, which are already dealt with.
      i += 2;
    }
  }
}

void TCharactersBlock::ReadMatrix() {
  int m;
  if (!FindToken("MATRIX", m)) throw EOrvaError("missing required MATRIX command");
  const int semi = FindNextTokenText(m, ";");
  if (semi < 0) throw EOrvaError("failed to parse the MATRIX command, missing semicolon not found");
  // The probe and the direct read leave before the token loop, since in both cases no matrix
  // tokens lie between MATRIX and its semicolon.
  if (FProbing) return CheckLeadingCommands(m, semi);
  if (FDirect) return TakeDirectMatrix(m, semi);
  try {
    TStringList labels;
    TStringList sequences;
    std::vector<const TNexusToken*> labelTokens;
    std::map<std::string, size_t> index;  // interleaved: label -> position
    int i = m + 1;
    while (i < semi) {
      const TNexusToken& labelToken = GetToken(i);
      std::string label;
      if (labelToken.Kind == nkSingleQuote) {
        const int close = FindClosingQuote(i);
        // The closing quote must also come before the semicolon, or the label would swallow the
        // end of the matrix.
        if (close < 0 || close >= semi) RaiseError(labelToken, "malformed quoted label");
        label = JoinQuotedLabel(i, close);
        i = close + 1;
      } else {
        label = labelToken.OriginalText;
        ++i;
      }
      std::string seq;
      if (FIsInterleaved) {
        // one row of the label's sequence; a label alone on its line takes the next token
        if (i < semi && GetToken(i).Row != labelToken.Row) {
          seq = GetToken(i++).OriginalText;
        } else {
          while (i < semi && GetToken(i).Row == labelToken.Row) seq += GetToken(i++).OriginalText;
        }
        // A label seen before adds to its sequence: with NCHAR=8, the rows "A ACGT" and later "A
        // TTGA" give ACGTTTGA. The continue skips the NTAX check and the pushes below, which are
        // for new taxa.
        auto found = index.find(label);
        if (found != index.end()) {
          sequences[found->second] += seq;
          continue;
        }
        index.emplace(label, labels.size());
      } else {
        // a sequence may wrap over several lines: read until NCHAR characters are gathered
        while (i < semi && static_cast<std::int32_t>(seq.size()) < FNumSites) seq += GetToken(i++).OriginalText;
        if (static_cast<std::int32_t>(seq.size()) != FNumSites)
          RaiseError(labelToken, "the sequence of taxon " + label + " has " + std::to_string(seq.size()) +
                                     " characters, but NCHAR is " + std::to_string(FNumSites));
      }
      // Tested before the taxon is stored, so the error names the first one too many: with NTAX=2,
      // the third label.
      if (NumTaxa >= 1 && static_cast<std::int32_t>(labels.size()) == NumTaxa)
        RaiseError(labelToken, "taxon " + label + " is one more than NTAX=" + std::to_string(NumTaxa) + " taxa");
      labels.push_back(label);
      sequences.push_back(std::move(seq));
      labelTokens.push_back(&labelToken);
    }
    if (labels.size() != sequences.size())
      throw EOrvaError("malformed MATRIX command, the number of labels does not match the number of sequences");
    // Interleaved lengths can be judged only now, because any later row could still have added to
    // a sequence.
    if (FIsInterleaved)
      for (size_t k = 0; k < labels.size(); ++k)
        if (static_cast<std::int32_t>(sequences[k].size()) != FNumSites)
          RaiseError(*labelTokens[k], "the sequence of taxon " + labels[k] + " has " +
                                          std::to_string(sequences[k].size()) + " characters, but NCHAR is " +
                                          std::to_string(FNumSites));
    // Too many taxa were refused inside the loop, so this catches too few. The last taxon read
    // shows where the matrix stopped.
    if (NumTaxa >= 1 && static_cast<std::int32_t>(labels.size()) != NumTaxa)
      RaiseError(GetToken(semi), "the matrix holds " + std::to_string(labels.size()) + " taxa, but NTAX is " +
                                     std::to_string(NumTaxa) + "; the last taxon read is " +
                                     (labels.empty() ? std::string("none") : labels.back()));
    // The members are filled only after the counts and lengths have passed, so an error above
    // leaves them as they were. ResolveMatchChar works on the members and so has to follow.
    Labels = std::move(labels);
    Sequences = std::move(sequences);
    NumTaxa = static_cast<std::int32_t>(Labels.size());
    ResolveMatchChar(labelTokens);
  } catch (const EOrvaError& e) {
    throw EOrvaError("error when parsing the MATRIX command: " + e.Message());
  }
}

// Finds out how the commands before MATRIX read by running the normal Parse on a throwaway block,
// so that the plan cannot follow other rules than the real reading. A false result means the
// matrix has to be read from tokens.
bool TCharactersBlock::PlanDirectMatrix(TNexusBlockType type, const TNexusTokens& gathered, TDirectMatrixPlan& plan) {
  if (gathered.empty()) return false;
  std::unique_ptr<TCharactersBlock> probe =
      type == nbData ? std::make_unique<TDataBlock>() : std::make_unique<TCharactersBlock>();
  TNexusTokens copies;
  // The probe gets copies, because the gathered tokens still belong to the block being collected.
  for (const auto& t : gathered) copies.push_back(std::make_unique<TNexusToken>(*t));
  // The block closed right after MATRIX: "; END ;".
  for (const char* text : {";", "END", ";"}) {
    // Starting from a copy of the last token gives the added ones the position of MATRIX.
    auto t = std::make_unique<TNexusToken>(*gathered.back());
    t->Text = t->OriginalText = text;
    t->Kind = text[0] == ';' ? nkSemicolon : nkBlockEnd;
    t->BaseType = text[0] == ';' ? btDelimiter : btString;
    copies.push_back(std::move(t));
  }
  probe->AddTokens(copies);
  // Must be set before Parse: it sends ReadMatrix to CheckLeadingCommands instead of to an empty
  // matrix.
  probe->FProbing = true;
  try {
    // A refusal in CheckLeadingCommands arrives here as false, since Parse turns errors of its
    // reading steps into Message. The catch below is for errors raised before those steps.
    if (!probe->Parse()) return false;
  } catch (const EOrvaError&) {
    return false;
  }
  plan = {probe->FNumSites, probe->NumTaxa, probe->FIsInterleaved};
  return true;
}

void TCharactersBlock::CheckLeadingCommands(int m, int semi) {
  // Every search of Parse must end where it would end with the matrix's tokens between MATRIX
  // and its ';': the commands' ';' and every quoted label lie before MATRIX, LINK takes no word
  // after it, and MATCHCHAR (resolved over the sequences) is left to the tokens.
  const auto refuse = [] { throw EOrvaError("the commands before MATRIX are read from their tokens"); };
  // The probe ends in "MATRIX ; END ;", so MATRIX must be the fourth token from the end: with 12
  // tokens, m is 8 and semi is 9. Any other result means that the search stopped at a different
  // MATRIX.
  if (m != TokenCount() - 4 || semi != m + 1 || FHasMatchChar) refuse();
  for (int i = 0; i < m; ++i) {
    if (GetToken(i).Kind != nkSingleQuote) continue;
    const int close = FindClosingQuote(i);
    // A quote left open before MATRIX could find its partner among the matrix's tokens, and the
    // block would then read differently.
    if (close < 0 || close >= m || GetToken(close).Row != GetToken(i).Row) refuse();
    i = close;
  }
  int i;
  // A command whose first semicolon is the one added after MATRIX has none of its own; with the
  // real matrix in between, it would take in the sequences.
  for (const char* command : {"DIMENSIONS", "FORMAT"})
    if (FindToken(command, i) && FindNextTokenText(i, ";") >= m) refuse();
  // LINK and the two tokens after it must fit before MATRIX: with m at 8, LINK at 5 passes and
  // LINK at 6 is refused.
  if (FindToken("LINK", i) && i + 3 > m) refuse();
}

void TCharactersBlock::TakeDirectMatrix(int m, int semi) {
  // Has to come before the plan check: the first run moved the labels out and set NumTaxa to their
  // number, so a plan without NTAX (-1) would no longer match.
  if (FDirect->Taken) return;  // read again: the labels and sequences are already in place
  const TDirectMatrixPlan now{FNumSites, NumTaxa, FIsInterleaved};
  // The plan was made from the commands before MATRIX, but now the whole block is known. A FORMAT
  // command that stands only after the matrix and says INTERLEAVE, for instance, changes the
  // layout, and the direct reading no longer holds.
  if (semi != m + 1 || FHasMatchChar || !(now == FDirect->Plan)) throw TNexusDirectRefused();
  Labels = std::move(FDirect->Labels);
  Sequences.clear();
  Residues = std::move(FDirect->Residues);
  NumTaxa = static_cast<std::int32_t>(Labels.size());
  FDirect->Taken = true;
}

std::string_view TCharactersBlock::Sequence(int i) const {
  const auto k = static_cast<std::size_t>(i);
  // The step is one more than NCHAR for the zero byte: with 4 sites, taxon 2 starts at byte 10.
  // This branch needs an index from 0 to below SequenceCount; the other one returns an empty view
  // past the end. The view points into the block's storage and must not outlive it.
  if (Residues) return {Residues->data() + k * static_cast<std::size_t>(FNumSites + 1), static_cast<std::size_t>(FNumSites)};
  return k < Sequences.size() ? std::string_view(Sequences[k]) : std::string_view();
}

void TCharactersBlock::ResolveMatchChar(const std::vector<const TNexusToken*>& labelTokens) {
  if (!FHasMatchChar || Sequences.empty()) return;
  const std::string& first = Sequences[0];
  // The first sequence is the source of the replacements, so it must hold real residues only. That
  // also means one pass is enough.
  if (first.find(FIdenticalSymbol) != std::string::npos)
    RaiseError(*labelTokens[0], "the first sequence, " + Labels[0] + ", holds the MATCHCHAR symbol");
  for (size_t k = 1; k < Sequences.size(); ++k)
    for (size_t p = 0; p < Sequences[k].size(); ++p)
      if (Sequences[k][p] == FIdenticalSymbol) {
        if (p >= first.size())
          RaiseError(*labelTokens[k], "the MATCHCHAR symbol at site " + std::to_string(p + 1) + " of taxon " +
                                          Labels[k] + " has no site of the first sequence to stand for");
        // With ACGT as the first sequence, "..A." becomes ACAT.
        Sequences[k][p] = first[p];
      }
}

TStringList TCharactersBlock::Describe() const {
  TStringList r = TNexusBlock::Describe();
  const char* f = "%-40s = %s";
  r.push_back(Line(f, "FContainsCodingNuc", BoolText(FContainsCodingNuc)));
  r.push_back(Line(f, "FDataType", TokenCodeToKeyword(FDataType)));
  r.push_back(Line(f, "FGapSymbol", std::string(1, FGapSymbol)));
  r.push_back(Line(f, "FIdenticalSymbol", std::string(1, FIdenticalSymbol)));
  r.push_back(Line(f, "FIsInterleaved", BoolText(FIsInterleaved)));
  r.push_back(Line(f, "FMissingSymbol", std::string(1, FMissingSymbol)));
  r.push_back(Line(f, "FNumSites", std::to_string(FNumSites)));
  r.push_back(Line(f, "FHasNewTaxa", BoolText(FHasNewTaxa)));
  for (size_t k = 0; k < Labels.size(); ++k)
    r.push_back(Line("%-40s %s", Labels[k], std::string(Sequence(static_cast<int>(k)))));
  return r;
}

// ---- TREES ----

bool TTreeBlock::Parse() {
  if (TokenCount(false) < 8) {
    Message = "Tree block requires at least 8 tokens";
    return false;
  }
  TNexusBlock::Parse();
  TStringList lines = OpeningChecks("TREES");
  if (!ContainsToken("TREE")) lines.push_back("missing TREE command");
  try {
    // TRANSLATE is optional. HasTranslation is set only after the command has been read to its
    // end; an error leaves the flag unchanged and fails the block.
    if (ContainsToken("TRANSLATE")) HasTranslation = ReadTranslate();
  } catch (const EOrvaError& e) {
    lines.push_back(e.Message());
  }
  Message = Trim(NexusJoinLines(lines));
  return Message.empty();
}

// Reads one label, plain or quoted, and returns the index just behind it, so the caller can go on
// from there. End is the command's semicolon, which a quoted label may not reach.
int TTreeBlock::ReadLabel(int index, int end, std::string& label) {
  const TNexusToken& t = GetToken(index);
  if (t.Kind != nkSingleQuote) {
    label = t.OriginalText;
    return index + 1;
  }
  const int close = FindClosingQuote(index);
  if (close < 0 || close >= end) RaiseError(t, "malformed label in TRANSLATE command");
  try {
    label = JoinQuotedLabel(index, close);
  } catch (const EOrvaError&) {
    throw EOrvaError("Oh no! Failed to parse quoted label in TRANSLATE command");
  }
  return close + 1;
}

bool TTreeBlock::ReadTranslate() {
  // GetNewickString parses again on each call; without this the pairs would pile up.
  Translation.clear();
  int t;
  FindToken("TRANSLATE", t);
  const int semi = FindNextTokenText(t, ";");
  if (semi < 0) throw EOrvaError("Expected a semicolon to terminate the TRANSLATE command but it was not found");
  int i = t + 1;
  std::set<std::string> keys;
  while (i < semi) {
    std::string label, taxon;
    const TNexusToken& keyToken = GetToken(i);
    i = ReadLabel(i, semi, label);
    // A key given twice would translate one of its taxa and leave the other taxon unnamed.
    if (!keys.insert(label).second)
      RaiseError(keyToken, "the TRANSLATE command gives the key " + label + " twice");
    // A key must have its taxon: "1 Homo, 2;" fails at the 2.
    if (i >= semi)
      throw EOrvaError("Expected label/taxon pairs in the TRANSLATE command but an odd number of tokens were found");
    i = ReadLabel(i, semi, taxon);
    // The last pair needs no comma. A comma directly before the semicolon is accepted too, as the
    // loop then simply ends.
    if (i < semi) {
      const TNexusToken& c = GetToken(i);
      if (c.Kind != nkComma)
        throw EOrvaError("Expected a comma but found " + Quoted(c.Text) + " when parsing the TRANSLATE statement- row: " +
                         std::to_string(c.Row) + " column: " + std::to_string(c.Column));
      ++i;
    }
    Translation.push_back(label + "=" + taxon);
  }
  return true;
}

int TTreeBlock::TreeCount() const {
  int n = 0;
  for (const TNexusToken* t : FFiltered)
    if (t->Kind == nkTree) ++n;
  return n;
}

bool TTreeBlock::GetNewickString(int index, std::string& text) {
  text.clear();
  // Parses the block anew on every call, so one error anywhere in it, such as a bad TRANSLATE,
  // withholds all its trees.
  if (!Parse()) return false;
  int seen = -1;
  int i = 0;
  const int n = TokenCount();
  // Stops one token behind the wanted tree keyword: for index 1, just after the second. Too few
  // trees leave seen below index.
  for (; i < n && seen < index; ++i)
    if (GetToken(i).Kind == nkTree) ++seen;
  if (seen < index) return false;
  while (i < n && GetToken(i).Kind != nkEquals) ++i;
  for (++i; i < n; ++i) {
    const TNexusToken& t = GetToken(i);
    if (t.Kind == nkSingleQuote) {
      const int close = FindClosingQuote(i);
      if (close < 0) RaiseError(t, "malformed quoted label in Newick string of NEXUS file");
      text += JoinQuotedLabel(i, close);
      i = close;
      continue;
    }
    text += t.OriginalText;
    // The semicolon has already been appended, so the text keeps it.
    if (t.Kind == nkSemicolon) break;
  }
  text = Trim(text);
  return !text.empty();
}

bool TTreeBlock::GetTranslatedNewickString(int index, std::string& text) {
  if (!GetNewickString(index, text)) return false;
  if (HasTranslation) text = TranslateNewickLabels(text, Translation);
  return true;
}

bool TTreeBlock::ReadTrees(TTreeList& list) {
  std::string text;
  for (int i = 0; i < TreeCount(); ++i) {
    std::string tree;
    // One unreadable tree gives up the whole block. The import comes after the loop, so the list
    // is not touched in that case.
    if (!GetTranslatedNewickString(i, tree)) return false;
    text += tree + "\n";
  }
  return !text.empty() && list.ImportFromNewick(text, nullptr);
}

TStringList TTreeBlock::TokenDump() const {
  TStringList r;
  for (const TNexusToken* t : FAll) r.push_back(t->ToString());
  return r;
}

TStringList TTreeBlock::Describe() const {
  TStringList r = TNexusBlock::Describe();
  const char* f = "%-40s = %s";
  r.push_back(Line(f, "HAS_TRANSLATION", BoolText(HasTranslation)));
  r.push_back(Line(f, "NUM_TREES", std::to_string(TreeCount())));
  for (size_t k = 0; k < Translation.size(); ++k) r.push_back(Line(f, std::to_string(k), Translation[k]));
  // GetNewickString parses and so is not const. Describe therefore refreshes the block's parsed
  // state while it lists the trees.
  auto* self = const_cast<TTreeBlock*>(this);
  for (int k = 0; k < TreeCount(); ++k) {
    std::string tree;
    bool ok = false;
    try {
      ok = self->GetNewickString(k, tree);
    } catch (const EOrvaError&) {
    }
    r.push_back(Line(f, "NEWICK-" + std::to_string(k), ok ? tree : std::string("FAILED TO RETRIEVE NEWICK STRING")));
  }
  return r;
}

// Walks the text once and replaces a label only in leaf position. With 1=A and 2=B, "(1:0.1,2)1;"
// becomes "(A:0.1,B)1;": the last 1 follows ')' and names an inner node, and 0.1 follows ':' and
// is a length.
std::string TranslateNewickLabels(const std::string& newick, const TStringList& translation) {
  std::map<std::string, std::string> map;
  for (const std::string& line : translation) {
    const auto eq = line.find('=');
    // Splits at the first '='. If a key occurs twice, emplace keeps the first taxon.
    if (eq != std::string::npos) map.emplace(line.substr(0, eq), line.substr(eq + 1));
  }
  std::string out;
  bool leafPlace = true;  // just after '(' or ',' or at the start: a label here names a leaf
  size_t i = 0;
  while (i < newick.size()) {
    const char c = newick[i];
    if (c == '(' || c == ',') {
      out += c;
      leafPlace = true;
      ++i;
    } else if (c == ')' || c == ':' || c == ';') {
      out += c;
      leafPlace = false;
      ++i;
    } else if (c == '[') {
      // A comment is copied unchanged and leaves leafPlace alone, so a label behind it can still
      // be a leaf. Without a closing bracket the rest of the text is copied.
      const size_t e = newick.find(']', i);
      const size_t stop = e == std::string::npos ? newick.size() : e + 1;
      out.append(newick, i, stop - i);
      i = stop;
    } else {
      size_t e = i;
      if (c == '\'') {
        for (e = i + 1; e < newick.size(); ++e)
          if (newick[e] == '\'') {
            if (e + 1 < newick.size() && newick[e + 1] == '\'') ++e;
            else break;
          }
        // Takes in the closing quote. The limit matters for an unclosed label, where e already
        // stands at the end of the text.
        e = std::min(e + 1, newick.size());
      } else {
        while (e < newick.size() && std::string_view("(),:;[").find(newick[e]) == std::string_view::npos) ++e;
      }
      const std::string label = newick.substr(i, e - i);
      auto found = leafPlace ? map.find(label) : map.end();
      out += found != map.end() ? found->second : label;
      leafPlace = false;
      i = e;
    }
  }
  return out;
}

}  // namespace orva
