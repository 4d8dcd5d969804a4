// orva_run alignedit FILE [CMD...]: the alignment grid driven as the window drives it, then the
// sequences and the grid's state printed.

#include <iostream>
#include <memory>
#include <sstream>

#include "bench/RunDialogAnswers.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/IClipboard.h"
#include "core/IUserDialogs.h"
#include "core/MCodeTables.h"
#include "core/MTextCompare.h"
#include "core/MTextFile.h"
#include "ui/alignment/MAlignGrid.h"
#include "ui/alignment/MAlignImport.h"

namespace orva::run {
namespace {

// Turns command-line words into calls on one TAlignGrid and writes out what the grid ends up
// holding. RunAlignEdit sorts the words into options and commands, fills and configures the grid,
// then gives the commands in order to RunAlignEditCommand, so each acts on the selection, cursor,
// motif and clipboard left by those before it. Bad numbers and unknown names or commands are
// thrown as EOrvaError, which ends the run before the closing report. The copy and find commands
// write to the same stream ahead of that report.
const char* const kAlignEditUsage =
    "alignedit FILE [--answer=Ignore|Cancel] [--trimmed] [--dna|--protein] [CMD...]\n"
    "  FILE is FASTA; sites 1-based, sequences 0-based. CMD: cursor=SITE,SEQ block=S1,R1,R2,S2 seqs=R1-R2\n"
    "  sites=S1-S2 all type=TEXT gap delete delgaps delgaponly upper left right up down copy cut\n"
    "  paste[=TEXT] revcomp reverse complement code=NAME translate untranslate mark alignmarks unmark\n"
    "  motif=TEXT find findnext findprev insertblank deleteseqs sort=1|2 undo[=N] fillend=0|1.\n"
    "  copy prints the clipboard; find, findnext and findprev print \"# found S1 S2\" or \"# found 0\".\n"
    "  Afterwards: the sequences as FASTA, then \"# selection L T R B\", \"# cursor C R\", \"# marks ...\",\n"
    "  \"# undo N\", \"# modified 0|1\".";

// std::stoi stops at the first character it cannot use, so the count it consumed is compared with
// the whole length: "12" gives 12, while "12x" consumes 2 of 3 characters and is refused.
int AlignEditNumber(const std::string& text, const std::string& command) {
  try {
    size_t used = 0;
    const int v = std::stoi(text, &used);
    if (used == text.size()) return v;
  } catch (const std::exception&) {
  }
  // Reached by leftover characters and, through the catch, by empty, non-numeric or out-of-range
  // text, so these cases share one message.
  throw EOrvaError("alignedit: '" + command + "' needs whole numbers, got '" + text + "'");
}

// Splits at the separator and parses each item strictly. With '-' as separator a negative number
// cannot be given, since "-1-5" begins with an empty item, which AlignEditNumber refuses.
std::vector<int> AlignEditNumbers(const std::string& text, char separator, size_t count, const std::string& command) {
  std::vector<int> v;
  std::string item;
  std::istringstream in(text);
  while (std::getline(in, item, separator)) v.push_back(AlignEditNumber(item, command));
  // Callers index the result up to count - 1 without looking at its size, so a wrong count must
  // throw here. Empty text yields no items and ends here too.
  if (v.size() != count)
    throw EOrvaError("alignedit: '" + command + "' needs " + std::to_string(count) + " numbers");
  return v;
}

// A typed key as the window passes it to the grid: a gap, or a residue at the cursor.
void TypeIntoGrid(TAlignGrid& grid, char c) {
  if (grid.IsEmpty()) return;
  // A blank counts as a gap. With gap editing off nothing is inserted, but the selection still
  // collapses.
  if (c == '-' || c == ' ') {
    if (grid.GapEditing()) grid.InsertGap();
    grid.CollapseSelection();
    return;
  }
  // The accepted letters depend on the grid's current data type. A refused character is dropped
  // without an error and the cursor stays where it is.
  if (!grid.EditEnabled() || !(grid.IsDNA() ? grid.IsNucleotideChar(c) : grid.IsAminoAcidChar(c))) return;
  // Grid rows count the fixed heading rows first; taking them off gives the 0-based sequence
  // index.
  const int seq = grid.Row() - TAlignGrid::FixedRows;
  if (!grid.Sequence(seq)) return;
  // InsertBases takes a 1-based site: with 2 fixed columns, column 6 is site 6 - 2 + 1 = 5.
  grid.InsertBases(seq, grid.Col() - grid.FixedCols() + 1, std::string(1, c));
  grid.UpdateColCount();
  // The cursor steps past the new residue but at most one column beyond the sequence's end, where
  // the next key appends. With 2 fixed columns and length 5, the last residue is in column 6 and
  // the limit is 7.
  grid.SetCol(std::min(grid.Col() + 1, grid.SeqLength(seq) + grid.FixedCols()));
  grid.CollapseSelection();
}

// The find methods return only whether there was a hit; its place is read from the selection.
// Columns become 1-based sites: with 2 fixed columns, a selection over columns 4 to 6 prints 3 5.
void PrintFound(TAlignGrid& grid, bool found, std::ostream& out) {
  if (!found) {
    out << "# found 0\n";
    return;
  }
  const TGridRect& r = grid.Selection();
  out << "# found " << r.Left - grid.FixedCols() + 1 << " " << r.Right - grid.FixedCols() + 1 << "\n";
}

// The position in the name list is also the index for GetCodeTable, so both must keep the same
// order. The grid receives the list's spelling of the name, not the typed one.
void SetCodeByName(TAlignGrid& grid, const std::string& name) {
  const std::vector<std::string> names = GetCodeTableNames();
  for (size_t i = 0; i < names.size(); ++i)
    if (SameText(names[i], name)) {
      grid.SetCodeTable(names[i], GetCodeTable(static_cast<int>(i)));
      return;
    }
  throw EOrvaError("alignedit: no genetic code named '" + name + "'");
}

// Runs one command word against the grid. A word without a value is taken whole as the verb, and
// hasValue lets paste and undo work both with and without one.
void RunAlignEditCommand(TAlignGrid& grid, const std::string& command, std::ostream& out) {
  std::string verb, value;
  const bool hasValue = SplitOptionRow(command, verb, value);
  if (!hasValue) verb = command;
  if (verb == "cursor") {
    const std::vector<int> v = AlignEditNumbers(value, ',', 2, command);
    // The site is 1-based and the sequence 0-based, so they reach grid coordinates differently:
    // SiteToCol for the column, the fixed rows added for the row.
    grid.SetCol(grid.SiteToCol(v[0]));
    grid.SetRow(v[1] + TAlignGrid::FixedRows);
    grid.CollapseSelection();
  } else if (verb == "block") {
    const std::vector<int> v = AlignEditNumbers(value, ',', 4, command);
    // The two rows stand between the two sites, in the order of the usage text: block=3,0,2,8
    // covers sites 3 to 8 of sequences 0 to 2.
    grid.SetDataSelection(v[0], v[1], v[2], v[3]);
  } else if (verb == "seqs") {
    const std::vector<int> v = AlignEditNumbers(value, '-', 2, command);
    // SelectSequence selects the first sequence, then the bottom edge is moved to the last one.
    // The rectangle is changed in a copy, because Selection gives a const reference, and goes back
    // through SetSelection.
    grid.SelectSequence(v[0]);
    TGridRect r = grid.Selection();
    r.Bottom = v[1] + TAlignGrid::FixedRows;
    grid.SetSelection(r);
  } else if (verb == "sites") {
    const std::vector<int> v = AlignEditNumbers(value, '-', 2, command);
    // The same two steps sideways: the first site is selected, then the right edge moves to the
    // last.
    grid.SelectSite(grid.SiteToCol(v[0]));
    TGridRect r = grid.Selection();
    r.Right = grid.SiteToCol(v[1]);
    grid.SetSelection(r);
  } else if (verb == "all") {
    grid.SelectAll();
  } else if (verb == "type") {
    // Each character goes in separately, so the cursor advances between them and refused ones are
    // skipped singly.
    for (char c : value) TypeIntoGrid(grid, c);
  } else if (verb == "gap") {
    // Calls InsertGap directly, without the gap-editing test and the collapsed selection of a
    // typed '-'.
    grid.InsertGap();
  } else if (verb == "delete") {
    grid.DeleteSelection();
  } else if (verb == "delgaps") {
    grid.DeleteGapsInSelection();
  } else if (verb == "delgaponly") {
    grid.DeleteGapOnlySites();
  } else if (verb == "upper") {
    grid.ToUpperCase();
  } else if (verb == "left") {
    grid.MoveBlockLeft();
  } else if (verb == "right") {
    grid.MoveBlockRight();
  } else if (verb == "up") {
    grid.MoveSeqUp();
  } else if (verb == "down") {
    grid.MoveSeqDown();
  } else if (verb == "copy") {
    grid.CopyToClipboard();
    for (const std::string& line : SplitLines(Clipboard().GetText())) out << line << "\n";
  } else if (verb == "cut") {
    grid.CutToClipboard();
  } else if (verb == "paste") {
    // A given text replaces the clipboard first; a plain paste takes what an earlier copy or cut
    // left there.
    if (hasValue) Clipboard().SetText(value);
    grid.PasteFromClipboard();
  } else if (verb == "revcomp") {
    grid.ReverseComplementSequences();
  } else if (verb == "reverse") {
    grid.ReverseBlock();
  } else if (verb == "complement") {
    grid.ComplementBlock();
  } else if (verb == "code") {
    SetCodeByName(grid, value);
  } else if (verb == "translate") {
    grid.Translate();
  } else if (verb == "untranslate") {
    grid.Untranslate();
  } else if (verb == "mark") {
    grid.ToggleMarkSite();
  } else if (verb == "alignmarks") {
    grid.AlignMarkedSites();
  } else if (verb == "unmark") {
    grid.UnmarkAllSites();
  } else if (verb == "motif") {
    grid.SetMotif(value);
  } else if (verb == "find") {
    PrintFound(grid, grid.FindMotif(), out);
  } else if (verb == "findnext") {
    PrintFound(grid, grid.FindNextMotif(), out);
  } else if (verb == "findprev") {
    PrintFound(grid, grid.FindPreviousMotif(), out);
  } else if (verb == "insertblank") {
    grid.InsertBlankSequence();
  } else if (verb == "deleteseqs") {
    grid.DeleteSelectedSequences();
  } else if (verb == "sort") {
    grid.SortByName(AlignEditNumber(value, command));
  } else if (verb == "undo") {
    // A count of zero or less undoes nothing.
    const int times = hasValue ? AlignEditNumber(value, command) : 1;
    for (int i = 0; i < times; ++i) grid.Undo();
  } else if (verb == "fillend") {
    grid.SetFillEnd(AlignEditNumber(value, command) != 0);
  } else {
    throw EOrvaError("alignedit: unknown command '" + command + "'");
  }
}

// The first argument is the file; options and commands may be mixed after it. All words are sorted
// before the file is opened, so an option holds for the whole run even when written last, and of
// two conflicting ones the later wins.
int RunAlignEdit(const std::vector<std::string>& args, std::ostream& out) {
  if (args.empty()) throw EOrvaError(std::string("usage: orva_run ") + kAlignEditUsage);
  TModalResult answer = mrCancel;
  bool trimmed = false;
  int dataType = 0;  // 0 from the data, 1 nucleotide, 2 protein
  std::vector<std::string> commands;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--answer=Ignore")
      answer = mrIgnore;
    else if (a == "--answer=Cancel")
      answer = mrCancel;
    else if (a == "--trimmed")
      trimmed = true;
    else if (a == "--dna")
      dataType = 1;
    else if (a == "--protein")
      dataType = 2;
    else if (a.rfind("--", 0) == 0)
      throw EOrvaError("alignedit: unknown option '" + a + "'");
    else
      commands.push_back(a);
  }
  // Created before the file is read and alive until the function returns, so the chosen answer
  // covers both loading and editing.
  TScriptedAnswers dialogs(answer);
  // The file read as the explorer opens it (its reader decides the data type; --dna and --protein
  // set it as the user does), into the main grid as the alignment window sets it up.
  CheckRegularFile(args[0]);
  std::unique_ptr<TSequenceList> list = ReadForeignSequenceFile(args[0]);
  if (!list || list->Count() == 0) throw EOrvaError("alignedit: no sequences read from '" + args[0] + "'");
  TAlignGrid grid;
  grid.AddStandardNameColumns();
  // TypeIntoGrid tests both gap editing and edit permission, so they must be on before the first
  // command or typed keys would do nothing.
  grid.SetGapEditing(true);
  grid.SetEditEnabled(true);
  grid.SetFillEnd(true);
  grid.SetHighlightMotif(true);
  grid.SetShowBGColor(true);
  grid.SetUseColor(true);
  // Set on the list before the grid takes it, so the sequences and the SetIsDNA call below agree
  // on the data type.
  if (dataType != 0) list->IsDNA = dataType == 1;
  grid.SetSequences(*list);
  grid.SetIsDNA(list->IsDNA);
  // SetIsDNA is the last reader of the list, so it is released only here.
  list.reset();

  for (const std::string& c : commands) RunAlignEditCommand(grid, c, out);

  // The trimmed form prints the list GetSequences builds; the other reads the grid's rows
  // directly.
  if (trimmed) {
    TSequenceList result;
    grid.GetSequences(result);
    for (int i = 0; i < result.Count(); ++i)
      out << ">" << result.Items(i)->SeqName << "\n" << result.Items(i)->UntranslatedSeqData << "\n";
  } else {
    for (int i = 0; i < grid.NoOfSeqs(); ++i)
      out << ">" << grid.Sequence(i)->SeqName << "\n" << grid.Sequence(i)->UntranslatedSeqData << "\n";
  }
  const TGridRect& r = grid.Selection();
  // These are raw grid coordinates that still count the fixed columns and rows, unlike the sites
  // printed by PrintFound.
  out << "# selection " << r.Left << " " << r.Top << " " << r.Right << " " << r.Bottom << "\n";
  out << "# cursor " << grid.Col() << " " << grid.Row() << "\n";
  out << "# marks";
  for (int i = 0; i < grid.NoOfSeqs(); ++i) out << " " << grid.Sequence(i)->MarkedSite;
  out << "\n# undo " << grid.UndoList().Count() << "\n";
  out << "# modified " << (grid.Modified() ? 1 : 0) << "\n";
  return 0;
}

}  // namespace

// The handler has internal linkage, so this entry is how code outside the file reaches it.
TVerb AlignEditVerb() { return {"alignedit", kAlignEditUsage, RunAlignEdit}; }

}  // namespace orva::run
