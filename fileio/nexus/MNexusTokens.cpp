/*
 * Turns the generic tokenizer's tokens into NEXUS tokens and does the work common to every block.
 * NextToken gives each token a kind and normalizes keywords. AddTokens hands the tokens of one
 * block over to it, and Parse filters the comments out and checks the BEGIN and END frame. The
 * searches and label helpers then work by index, by default on the filtered list, so they find
 * nothing useful before FilterComments has run.
 */
#include "fileio/nexus/MNexusTokens.h"

#include <cstdio>

#include "core/EOrvaError.h"

namespace orva {

namespace {

struct TKeyword {
  const char* Text;
  TNexusTokenKind Kind;
};

// The texts must be upper case: a keyword matched without regard to case takes its Text from here,
// and the block searches then compare that Text exactly. A new entry must also fit the length
// limits in IsNexusKeyword.
constexpr TKeyword kKeywords[] = {
    {"BEGIN", nkBlockBegin}, {"END", nkBlockEnd}, {"NEXUS", nkFormat}, {"TAXA", nkTaxa},
    {"TITLE", nkTitle}, {"DIMENSIONS", nkDimensions}, {"NTAX", nkNtax},
    {"TAXLABELS", nkTaxLabels}, {"DATA", nkData}, {"CHARACTERS", nkCharacters}, {"LINK", nkLink},
    {"FORMAT", nkFormatCommand}, {"DATATYPE", nkDataType}, {"SYMBOLS", nkSymbols},
    {"MISSING", nkMissing}, {"GAP", nkGap}, {"NCHAR", nkNchar}, {"MATRIX", nkMatrix},
    {"TRANSLATE", nkTranslate}, {"TREE", nkTree}, {"TREES", nkTrees}, {"TAXLABEL", nkTaxLabel}};


// The same characters have classes of their own in the matrix scan's byte table. The two must
// change together, or a matrix read directly would split into other words than its tokens do.
TDelimiterSet NexusDelimiters() {
  TDelimiterSet d;
  for (unsigned char c : std::string("\t\n\r \"',;=[]")) d.set(c);
  return d;
}

}  // namespace

// Only a to z change; other bytes, such as those of UTF-8 letters, stay as they are whatever the
// locale.
std::string NexusUpper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

bool NexusSameText(const std::string& a, const std::string& b) {
  // Compared in place: residue tokens are long, and most comparisons end at the lengths.
  if (a.size() != b.size()) return false;
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

std::string NexusJoinLines(const TStringList& lines) {
  std::string r;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) r += "\r\n";
    r += lines[i];
  }
  return r;
}

std::string NexusTokenKindName(TNexusTokenKind kind) {
  switch (kind) {
    case nkBlockBegin: return "block-begin";
    case nkBlockEnd: return "block-end";
    case nkFormat: return "format";
    case nkString: return "string";
    case nkInteger: return "integer";
    case nkDouble: return "double";
    case nkSemicolon: return "semicolon";
    case nkTaxa: case nkData: case nkCharacters: case nkTrees: return "blockname";
    case nkCommentBegin: return "comment-begin";
    case nkCommentEnd: return "comment-end";
    case nkEquals: return "equals";
    case nkOtherDelimiter: return "whitespace";
    case nkComma: return "comma";
    case nkSingleQuote: return "snglquote";
    case nkDoubleQuote: return "dblquote";
    case nkUnknown: return "unknown";
    default: return "command";
  }
}

bool IsNexusKeyword(std::string_view text) {
  // The shortest and longest keywords have 3 and 10 letters, so long sequence words are turned
  // down here before a string is built for them.
  if (text.size() < 3 || text.size() > 10) return false;  // END ... CHARACTERS
  for (const TKeyword& k : kKeywords) {
    const std::string_view word(k.Text);
    if (word.size() != text.size()) continue;
    if (NexusSameText(std::string(text), k.Text)) return true;
  }
  return false;
}

// The token's text is appended outside the fixed buffer, so a long sequence is not cut off.
std::string TNexusToken::ToString() const {
  char head[128];
  std::snprintf(head, sizeof head, "Row: %-7d Col: %-7d BaseType: %-15s NexusType: %-15s Pattern: ",
                Row, Column, BaseTypeName().c_str(), NexusTokenKindName(Kind).c_str());
  return head + Text;
}

bool TNexusToken::Matches(const std::string& text) const { return NexusSameText(Text, text); }

TNexusTokenizer::TNexusTokenizer(const std::string& fileName)
    : FTokenizer(std::make_unique<TGTokenizer>(fileName, NexusDelimiters())) {}

void TNexusTokenizer::NextToken(TNexusToken& token) {
  FTokenizer->NextToken(token);
  // Copied before the keyword match can replace Text: "matrix" ends with Text "MATRIX" and
  // OriginalText "matrix".
  token.OriginalText = token.Text;
  switch (token.BaseType) {
    case btInteger: token.Kind = nkInteger; break;
    case btReal: token.Kind = nkDouble; break;
    case btUnknown: token.Kind = nkUnknown; break;
    case btDelimiter:
      switch (token.Text[0]) {
        case ';': token.Kind = nkSemicolon; break;
        case '[': token.Kind = nkCommentBegin; break;
        case ']': token.Kind = nkCommentEnd; break;
        case '=': token.Kind = nkEquals; break;
        case ',': token.Kind = nkComma; break;
        case '\'': token.Kind = nkSingleQuote; break;
        case '"': token.Kind = nkDoubleQuote; break;
        default: token.Kind = nkOtherDelimiter; break;
      }
      break;
    default:
      token.Kind = nkString;
      // Only words reach this loop; numbers and delimiters have their kind already. With
      // CaseSensitive set, "matrix" stays a plain string, as only the upper-case spelling matches.
      for (const TKeyword& k : kKeywords) {
        if (CaseSensitive ? token.Text == k.Text : NexusSameText(token.Text, k.Text)) {
          token.Kind = k.Kind;
          if (!CaseSensitive) token.Text = k.Text;
          break;
        }
      }
  }
}

std::string NexusBlockTypeName(TNexusBlockType t) {
  switch (t) {
    case nbTaxa: return "TaxaBlock";
    case nbCharacters: return "CharactersBlock";
    case nbTrees: return "TreesBlock";
    case nbNotes: return "NotesBlock";
    case nbUnaligned: return "UnalignedBlock";
    case nbAssumptions: return "AssumptionsBlock";
    case nbCodons: return "CodonsBlock";
    case nbSets: return "SetsBlock";
    case nbDistances: return "DistancesBlock";
    case nbPrivate: return "PrivateBlock";
    default: return "UnknownBlock";
  }
}

// ---- TNexusBlock ----

const TNexusToken& TNexusBlock::GetToken(int index, bool filtered) const {
  return *List(filtered).at(static_cast<size_t>(index));
}

int TNexusBlock::TokenCount(bool filtered) const { return static_cast<int>(List(filtered).size()); }

bool TNexusBlock::FindToken(const std::string& text, int& index, bool filtered) const {
  index = FindNextTokenText(-1, text, filtered);
  return index >= 0;
}

bool TNexusBlock::ContainsToken(const std::string& text, bool filtered) const {
  int i;
  return FindToken(text, i, filtered);
}

// The search begins after Start, so -1 covers the whole list and passing the last hit finds the
// next one. The comparison is exact and relies on the tokenizer's upper-casing of keywords.
int TNexusBlock::FindNextTokenText(int start, const std::string& text, bool filtered) const {
  const auto& l = List(filtered);
  for (size_t i = static_cast<size_t>(start + 1); i < l.size(); ++i) {
    if (l[i]->Text == text) return static_cast<int>(i);
    // A quoted label is one word: a ';' or a command name inside it is part of the label. A
    // quote left open on its line is not skipped (the label's reader reports it).
    if (filtered && l[i]->Kind == nkSingleQuote) {
      // FindClosingQuote takes indices of the filtered list, which is why the unfiltered search
      // does not skip labels. The loop's own step then moves past the closing quote.
      const int close = FindClosingQuote(static_cast<int>(i));
      if (close >= 0 && l[static_cast<size_t>(close)]->Row == l[i]->Row) i = static_cast<size_t>(close);
    }
  }
  return -1;
}

void TNexusBlock::RaiseError(const TNexusToken& token, const std::string& msg) {
  ErrorRow = token.Row;
  ErrorColumn = token.Column;
  throw EOrvaError(msg + "(row: " + std::to_string(token.Row) + ", column: " +
                   std::to_string(token.Column) + ")");
}

// For 'a''b' the tokens are quote, a, quote, quote, b, quote at 0 to 5. The quotes at 2 and 3
// touch on one row and are passed as a pair, so the result is 5. Quotes with a blank between them
// are not a pair, and the first of them closes the label.
int TNexusBlock::FindClosingQuote(int start) const {
  const auto& l = FFiltered;
  for (size_t j = static_cast<size_t>(start + 1); j < l.size(); ++j) {
    if (l[j]->Kind != nkSingleQuote) continue;
    // '' with nothing between them is a quote inside the label
    if (j + 1 < l.size() && l[j + 1]->Kind == nkSingleQuote && l[j + 1]->Row == l[j]->Row &&
        l[j + 1]->Column == l[j]->Column + 1) {
      ++j;
      continue;
    }
    return static_cast<int>(j);
  }
  return -1;
}

std::string TNexusBlock::JoinQuotedLabel(int start, int end, bool original) {
  const TNexusToken& open = GetToken(start);
  if (open.Row != GetToken(end).Row) RaiseError(open, "quoted lables may not be split over multiple lines");
  std::string label = open.Text;
  int column = open.EndColumn();
  for (int i = start + 1; i <= end; ++i) {
    const TNexusToken& t = GetToken(i);
    // Blanks are no tokens here, so they are rebuilt from the columns: with column at 6 and the
    // next token at column 8, two blanks are added.
    while (column < t.Column) {
      label += ' ';
      ++column;
    }
    const std::string& text = original ? t.OriginalText : t.Text;
    label += text;
    column += static_cast<int>(text.size());
  }
  return label;
}

void TNexusBlock::AddTokens(TNexusTokens& tokens) {
  for (auto& t : tokens) {
    // The plain pointer is noted before the move empties the unique_ptr; the token itself does not
    // move, so it stays valid as long as FTokens owns it.
    FAll.push_back(t.get());
    FTokens.push_back(std::move(t));
  }
  tokens.clear();
}

// Rebuilds the filtered list from all tokens, so it can run again after more were added. For a [b
// [c] d] e the depth goes 1, 2, 1, 0 and only a and e remain. Brackets inside a quoted label are
// kept as part of it, while a quote inside a comment is dropped and opens nothing.
void TNexusBlock::FilterComments() {
  FFiltered.clear();
  int depth = 0;
  bool quoted = false;
  int quoteRow = 0;
  for (const TNexusToken* t : FAll) {
    if (quoted && t->Row != quoteRow) quoted = false;  // quotes do not run over a line end
    if (quoted) {
      FFiltered.push_back(t);
      // A doubled quote closes the label here and the second one opens it again, so the text after
      // it still counts as quoted.
      if (t->Kind == nkSingleQuote) quoted = false;
    } else if (t->Kind == nkCommentBegin) {
      ++depth;  // comments may nest
    } else if (t->Kind == nkCommentEnd) {
      if (depth == 0)
        throw EOrvaError("Nexus format error. Found comment end character \"]\" outside of a comment at row: " +
                         std::to_string(t->Row) + " col: " + std::to_string(t->Column));
      --depth;
    } else if (depth == 0) {
      FFiltered.push_back(t);
      if (t->Kind == nkSingleQuote) {
        quoted = true;
        quoteRow = t->Row;
      }
    }
  }
}

bool TNexusBlock::Parse() {
  if (FAll.size() < 6) {
    Message = "Nexus blocks require at least 8 tokens";
    return false;
  }
  // Must come before the searches and checks below, which all read the filtered list. It throws on
  // a stray "]" instead of leaving a Message.
  FilterComments();
  int i;
  if (FindToken("TITLE", i) && i + 1 < TokenCount()) {
    if (GetToken(i + 1).Kind == nkSingleQuote) {
      const int close = FindClosingQuote(i + 1);
      if (close < 0) RaiseError(GetToken(i + 1), "failed to parse TITLE command");
      Title = JoinQuotedLabel(i + 1, close);
    } else {
      Title = GetToken(i + 1).OriginalText;
    }
  }
  // The three tokens after LINK are joined without blanks, so LINK TAXA = Names gives
  // "TAXA=Names".
  if (FindToken("LINK", i) && i + 3 < TokenCount())
    Link = GetToken(i + 1).OriginalText + GetToken(i + 2).OriginalText + GetToken(i + 3).OriginalText;
  TStringList lines;
  if (FFiltered.empty() || FFiltered.front()->Kind != nkBlockBegin) lines.push_back("missing block BEGIN command");
  if (FFiltered.empty() || FFiltered.back()->Kind != nkSemicolon) lines.push_back("missing end semicolon");
  // The block has to end in END followed by ';', the last two tokens once comments are gone.
  if (FFiltered.size() < 2 || FFiltered[FFiltered.size() - 2]->Kind != nkBlockEnd)
    lines.push_back("missing END commmand");
  Message = Trim(NexusJoinLines(lines));
  return Message.empty();
}

// Needs Parse to have run, for both Message and the filtered list. The counts are tested first
// because GetToken throws on an index past the end.
TStringList TNexusBlock::OpeningChecks(const std::string& blockName) const {
  TStringList lines;
  if (!Message.empty()) lines.push_back(Message);
  if (TokenCount() < 2 || GetToken(1).Text != blockName) lines.push_back("missing " + blockName + " command");
  if (TokenCount() < 3 || GetToken(2).Kind != nkSemicolon) lines.push_back("missing semicolon");
  return lines;
}

TStringList TNexusBlock::BlockDump() const {
  TStringList r{"*** BEGIN-BLOCK - " + NexusBlockTypeName(BlockType)};
  // Lists the unfiltered tokens, so comments show up in the dump too.
  for (const TNexusToken* t : FAll) r.push_back(t->ToString());
  r.push_back("*** END-BLOCK - " + NexusBlockTypeName(BlockType));
  return r;
}

TStringList TNexusBlock::Describe() const {
  char line[512];
  TStringList r{"", "--------- BEGIN NEW BLOCK ----------"};
  // A title too long for the buffer is cut off in this listing only; Title itself keeps its full
  // text.
  std::snprintf(line, sizeof line, "%-40s = %s", "TITLE", Title.c_str());
  r.push_back(line);
  std::snprintf(line, sizeof line, "%-40s = %s", "LINK", Link.c_str());
  r.push_back(line);
  return r;
}

}  // namespace orva
