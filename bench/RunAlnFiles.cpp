// orva_run alnexport FILE FORMAT OUT: a file loaded into the alignment grid as the explorer loads
// it, then written by the grid's FASTA, NEXUS or own-format writer. orva_run alnsession save|load:
// the explorer's session file written from a loaded file with chosen settings, or read and printed.

#include <cstdio>
#include <utility>
#include <iostream>
#include <map>

#include "bench/RunDialogAnswers.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"
#include "ui/alignment/MAlignGrid.h"
#include "ui/alignment/MAlignImport.h"
#include "ui/alignment/MAlignSession.h"

namespace orva::run {
namespace {

// Loads an alignment file into a TAlignGrid and writes it out through one of the grid's writers or
// as a session file, and reads a session file back for printing. Both writing paths fill the grid
// through LoadIntoGrid. Saving a session then passes each Name=Value word to SetSessionValue,
// which changes the grid or the ClustalW settings before SaveAlignSessionFile takes both. Loading
// one goes the other way: ReadAlignSessionFile fills a TAlignSessionContent, the grid takes its
// grid part, and PrintSession lists it. Bad arguments and unreadable input are thrown as
// EOrvaError.
const char* const kAlnExportUsage =
    "alnexport FILE fasta|nexus|orv OUT [--fill-ends] [--insert] [--answer=Ignore|Cancel|Yes|No]\n"
    "  FILE as the alignment explorer opens it (own format by its extension, else the foreign formats\n"
    "  by theirs; --insert: by its first bytes, as inserted from a file), written to OUT.\n"
    "  Prints \"# datatype dna|protein\" and \"# sequences N\".";
// The names listed here must stay in step with the comparisons in SetSessionValue, which accept a
// key only when it is spelled exactly so.
const char* const kAlnSessionUsage =
    "alnsession save FILE OUT.qas [Name=Value...] | alnsession load IN.qas [--answer=Yes|No]\n"
    "  save: FILE loaded as by alnexport, the grid switches (Title IsDNA IsProteinCoding CodeTableName\n"
    "  CodeTable Motif HighlightMotif EditEnabled GapEditing FillEnd UseColor ShowBGColor FontName\n"
    "  FontColor FontSize FontStyle LeftCol TopRow SelLeft SelRight SelTop SelBottom ShowConserved\n"
    "  ConservedLevel; Info GI Trace Mark as INDEX:VALUE) and the ClustalW settings by their session\n"
    "  keys set, then the session written.\n"
    "  load: prints the header, every G field, the sequences as FASTA with their S fields, the C section.";

// Takes the whole option, not just its value: "--answer=Yes" is split and "Yes" looked up, with
// case significant. A word that cannot be split gets the end iterator and so fails like an unknown
// answer.
TModalResult AnswerOf(const std::string& a) {
  static const std::map<std::string, TModalResult> answers = {
      {"Ignore", mrIgnore}, {"Cancel", mrCancel}, {"Yes", mrYes}, {"No", mrNo}};
  std::string name, value;
  const auto it = SplitOptionRow(a, name, value) ? answers.find(value) : answers.end();
  if (it == answers.end()) throw EOrvaError("unknown answer '" + a + "'");
  return it->second;
}

// The main grid as the explorer sets it up, filled from File as the explorer opens or inserts it.
void LoadIntoGrid(TAlignGrid& grid, const std::string& file, bool insert) {
  grid.AddStandardNameColumns();
  // InsertFile fills the grid itself, so this route needs no list and returns before the choice of
  // reader.
  if (insert) {
    if (!grid.InsertFile(file)) throw EOrvaError("nothing was inserted from '" + file + "'");
    return;
  }
  std::unique_ptr<TSequenceList> list;
  // The extension alone picks the reader. The own-format reader gives its reason in error, so its
  // failure is reported here with that text.
  if (IsOrvaFileExtension(file)) {
    std::string error;
    list = ReadOrvaSequenceFile(file, error);
    if (!list) throw EOrvaError("cannot load '" + file + "': " + error);
  } else {
    list = ReadForeignSequenceFile(file);
  }
  // A null list can come only from the foreign reader at this point, as the other branch has
  // already thrown; an empty list can come from either.
  if (!list || list->Count() == 0) throw EOrvaError("no sequences read from '" + file + "'");
  // The list gives up its contents here and must not be read afterwards.
  grid.SetSequences(std::move(*list));
}

// Reads the grid rather than the file, so after alnsession save the data type reflects an IsDNA
// setting given on the command line.
void PrintLoaded(const TAlignGrid& grid, std::ostream& out) {
  out << "# datatype " << (grid.IsDNA() ? "dna" : "protein") << "\n# sequences " << grid.NoOfSeqs() << "\n";
}

// The first three arguments are positional and options start at the fourth. The format word is
// examined only after loading, so an unreadable file is reported before a wrong format.
int RunAlnExport(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() < 3) throw EOrvaError(std::string("usage: orva_run ") + kAlnExportUsage);
  bool fill = false, insert = false;
  TModalResult answer = mrCancel;
  for (size_t i = 3; i < args.size(); ++i) {
    if (args[i] == "--fill-ends")
      fill = true;
    else if (args[i] == "--insert")
      insert = true;
    else if (args[i].rfind("--answer=", 0) == 0)
      answer = AnswerOf(args[i]);
    else
      throw EOrvaError("alnexport: unknown option '" + args[i] + "'");
  }
  // Must exist before LoadIntoGrid, so that a question asked while reading gets the chosen answer;
  // without the option that is Cancel.
  TScriptedAnswers dialogs(answer);
  TAlignGrid grid;
  LoadIntoGrid(grid, args[0], insert);
  // Set in both cases, so the written file follows the option and not whatever the grid held after
  // loading.
  grid.SetFillEnd(fill);
  if (args[1] == "fasta")
    grid.SaveToFASTAFile(args[2]);
  else if (args[1] == "nexus")
    grid.SaveToPAUPFile(args[2]);
  else if (args[1] == "orv")
    grid.SaveToOrvaFile(args[2]);
  else
    throw EOrvaError("alnexport: FORMAT is fasta, nexus or orv, not '" + args[1] + "'");
  // Printed only once the writer has returned; an exception from it leaves no summary.
  PrintLoaded(grid, out);
  return 0;
}

// Parses as long and narrows only after a range check: where long has 64 bits, 3000000000 parses
// but exceeds INT32_MAX and is refused. Where it has 32 bits, stol throws and the same message
// results.
int ToInt(const std::string& name, const std::string& value) {
  try {
    size_t used = 0;
    const long v = std::stol(value, &used);
    // The consumed length must cover the whole text, so "7a" fails with 1 of 2 characters used.
    if (used == value.size() && v >= INT32_MIN && v <= INT32_MAX) return static_cast<int>(v);
  } catch (const std::exception&) {
  }
  throw EOrvaError("alnsession: " + name + " needs a whole number, got '" + value + "'");
}

// Follows the same whole-text rule as ToInt, with the notations std::stod knows: "1e-3" is taken,
// "1.5x" is not.
double ToDouble(const std::string& name, const std::string& value) {
  try {
    size_t used = 0;
    const double v = std::stod(value, &used);
    if (used == value.size()) return v;
  } catch (const std::exception&) {
  }
  throw EOrvaError("alnsession: " + name + " needs a number, got '" + value + "'");
}

// Accepts just these six spellings; others, such as "TRUE" or "yes", throw instead of counting as
// false.
bool ToBool(const std::string& name, const std::string& value) {
  if (value == "1" || value == "true" || value == "True") return true;
  if (value == "0" || value == "false" || value == "False") return false;
  throw EOrvaError("alnsession: " + name + " is 0 or 1, got '" + value + "'");
}

// INDEX:VALUE of a sequence field.
TSequence& SequenceOf(TAlignGrid& grid, const std::string& name, const std::string& value, std::string& rest) {
  // Splits at the first colon only, so the remaining text may contain more: "0:a:b" means sequence
  // 0 and the text "a:b".
  const size_t colon = value.find(':');
  if (colon == std::string::npos) throw EOrvaError("alnsession: " + name + " is INDEX:VALUE");
  // A null pointer from the grid means the index, counted from 0, has no sequence.
  TSequence* s = grid.Sequence(ToInt(name, value.substr(0, colon)));
  if (!s) throw EOrvaError("alnsession: " + name + " names no sequence");
  rest = value.substr(colon + 1);
  // Refers to the grid's own sequence, so what the caller assigns changes the grid directly.
  return *s;
}

// Applies one setting per call. Keys are compared letter by letter, odd spellings such as
// HydrophillicPenalties and EndGapSeperation included, so correcting one here would make existing
// command lines fail. An unknown key or bad value throws before the font and selection are written
// back.
void SetSessionValue(TAlignGrid& grid, TClustalWSessionSettings& c, const std::string& name, const std::string& v) {
  // Font and selection are set on the grid only as a whole, so the branches change one field in
  // these copies and the end of the function stores them.
  TAlignGridFont font = grid.FontInfo();
  TGridRect sel = grid.Selection();
  // Receives the text after the colon from SequenceOf, for the keys that address a single
  // sequence.
  std::string rest;
  // The code table's name and its text share one setter, so either key passes the other's current
  // value along to keep it. Further down, KeepPredefinedGaps is stored inverted: 1 makes ResetGaps
  // false.
  if (name == "Title") grid.SetTitle(v);
  else if (name == "IsDNA") grid.SetIsDNA(ToBool(name, v));
  else if (name == "IsProteinCoding") grid.SetIsProteinCoding(ToBool(name, v));
  else if (name == "CodeTableName") grid.SetCodeTable(v, grid.CodeTable());
  else if (name == "CodeTable") grid.SetCodeTable(grid.CodeTableName(), v);
  else if (name == "Motif") grid.SetMotif(v);
  else if (name == "HighlightMotif") grid.SetHighlightMotif(ToBool(name, v));
  else if (name == "EditEnabled") grid.SetEditEnabled(ToBool(name, v));
  else if (name == "GapEditing") grid.SetGapEditing(ToBool(name, v));
  else if (name == "FillEnd") grid.SetFillEnd(ToBool(name, v));
  else if (name == "UseColor") grid.SetUseColor(ToBool(name, v));
  else if (name == "ShowBGColor") grid.SetShowBGColor(ToBool(name, v));
  else if (name == "FontName") font.Name = v;
  else if (name == "FontColor") font.Color = ToInt(name, v);
  else if (name == "FontSize") font.Size = ToInt(name, v);
  else if (name == "FontStyle") font.Style = ToInt(name, v);
  else if (name == "LeftCol") grid.SetLeftCol(ToInt(name, v));
  else if (name == "TopRow") grid.SetTopRow(ToInt(name, v));
  else if (name == "SelLeft") sel.Left = ToInt(name, v);
  else if (name == "SelRight") sel.Right = ToInt(name, v);
  else if (name == "SelTop") sel.Top = ToInt(name, v);
  else if (name == "SelBottom") sel.Bottom = ToInt(name, v);
  else if (name == "ShowConserved") grid.SetShowConserved(ToBool(name, v));
  else if (name == "ConservedLevel") grid.SetConservedLevel(ToInt(name, v));
  else if (name == "Info") SequenceOf(grid, name, v, rest).SeqInfo = rest;
  else if (name == "GI") SequenceOf(grid, name, v, rest).GI = rest;
  else if (name == "Trace") SequenceOf(grid, name, v, rest).TraceFileName = rest;
  else if (name == "Mark") {
    TSequence& s = SequenceOf(grid, name, v, rest);
    // For Mark=0:12, SequenceOf leaves "12" in rest, which must itself be a whole number.
    s.MarkedSite = ToInt(name, rest);
  } else if (name == "DNAWeightMatrix") {
    // The lookup writes the matrix into the settings itself and returns false for an unknown name.
    if (!DNAMatrixFromName(v, c.DNAMatrix)) throw EOrvaError("alnsession: no DNA weight matrix '" + v + "'");
  } else if (name == "ProteinWeightMatrix") {
    if (!ProteinMatrixFromName(v, c.ProteinMatrix)) throw EOrvaError("alnsession: no protein weight matrix '" + v + "'");
  } else if (name == "DNAPWGapOpeningPenalty") c.DNAPWGapOpeningPenalty = ToDouble(name, v);
  else if (name == "DNAPWGapExtensionPenalty") c.DNAPWGapExtensionPenalty = ToDouble(name, v);
  else if (name == "DNAMAGapOpeningPenalty") c.DNAMAGapOpeningPenalty = ToDouble(name, v);
  else if (name == "DNAMAGapExtensionPenalty") c.DNAMAGapExtensionPenalty = ToDouble(name, v);
  else if (name == "ProteinPWGapOpeningPenalty") c.ProteinPWGapOpeningPenalty = ToDouble(name, v);
  else if (name == "ProteinPWGapExtensionPenalty") c.ProteinPWGapExtensionPenalty = ToDouble(name, v);
  else if (name == "ProteinMAGapOpeningPenalty") c.ProteinMAGapOpeningPenalty = ToDouble(name, v);
  else if (name == "ProteinMAGapExtensionPenalty") c.ProteinMAGapExtensionPenalty = ToDouble(name, v);
  else if (name == "DelayDivergentCutoff") c.DelayDivergentCutoff = ToInt(name, v);
  else if (name == "TransitionWeightNEdit") c.TransitionWeight = ToDouble(name, v);
  else if (name == "UseNegativeMatrix") c.UseNegativeMatrix = ToBool(name, v);
  else if (name == "Residue-specificPenalties") c.ResidueSpecificPenalties = ToBool(name, v);
  else if (name == "HydrophillicPenalties") c.HydrophilicPenalties = ToBool(name, v);
  else if (name == "EndGapSeperation") c.EndGapSeparation = ToBool(name, v);
  else if (name == "GapSeperationDistance") c.GapSeparationDistance = ToInt(name, v);
  else if (name == "KeepPredefinedGaps") c.ResetGaps = !ToBool(name, v);
  else throw EOrvaError("alnsession: unknown setting '" + name + "'");
  // Runs for every accepted key, storing unchanged values when the key concerned neither.
  grid.SetFontInfo(font);
  // Each Sel key moves one edge and is stored at once, so when several are given SetSelection also
  // receives the rectangles in between.
  grid.SetSelection(sel);
}

// Seventeen significant digits let a double be read back exactly, at the price of rows like
// 0.10000000000000001 for 0.1. The longest such text is 24 characters, well within the buffer.
std::string Number(double d) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17g", d);
  return buffer;
}

// Writes the content in fixed order, with the first letter telling the section: H header, G grid,
// S fields of the sequence just above, C ClustalW. The rows are plain text for comparison, so a
// changed key or order changes the output of the verb.
void PrintSession(const TAlignSessionContent& s, std::ostream& out) {
  const TAlignGridSessionData& g = s.Grid;
  out << "H Version=" << s.Version << "\nH Platform=" << s.Platform << "\n";
  // The font name is left empty when the file held none, so that a default in the structure is not
  // mistaken for a stored value.
  out << "G Version=" << g.Version << "\nG Title=" << g.Sequences.Title << "\nG IsDNA=" << g.Sequences.IsDNA
      << "\nG IsProteinCoding=" << g.Sequences.IsProteinCoding << "\nG CodeTableName=" << g.CodeTableName
      << "\nG CodeTable=" << g.CodeTable << "\nG Sequences=" << g.Sequences.Count() << "\nG Motif=" << g.Motif
      << "\nG HighlightMotif=" << g.HighlightMotif << "\nG EditEnabled=" << g.EditEnabled
      << "\nG GapEditing=" << g.GapEditing << "\nG FillEnd=" << g.FillEnd << "\nG UseColor=" << g.UseColor
      << "\nG ShowBGColor=" << g.ShowBGColor << "\nG FontName=" << (g.HasFontName ? g.Font.Name : "")
      << "\nG FontColor=" << g.Font.Color << "\nG FontSize=" << g.Font.Size << "\nG FontStyle=" << g.Font.Style
      << "\nG LeftCol=" << g.LeftCol << "\nG TopRow=" << g.TopRow << "\nG SelLeft=" << g.SelLeft
      << "\nG SelRight=" << g.SelRight << "\nG SelTop=" << g.SelTop << "\nG SelBottom=" << g.SelBottom << "\n";
  // These two rows are left out altogether when the session carries no such fields, so a reader
  // cannot count on a fixed number of G rows.
  if (g.HasConserved) out << "G ShowConserved=" << g.ShowConserved << "\nG ConservedLevel=" << g.ConservedLevel << "\n";
  for (int i = 0; i < g.Sequences.Count(); ++i) {
    const TSequence& q = *g.Sequences.Items(i);
    out << ">" << q.SeqName << "\n" << q.UntranslatedSeqData << "\nS Info=" << q.SeqInfo << "\nS GI=" << q.GI
        << "\nS MarkedSite=" << q.MarkedSite << "\nS Trace=" << q.TraceFileName << "\n";
  }
  const TClustalWSessionSettings& c = s.ClustalW;
  // Matrices are printed by name, the form SetSessionValue takes. KeepPredefinedGaps is the
  // negation of ResetGaps, undoing the inversion made when it is set.
  out << "C DNAWeightMatrix=" << DNAMatrixName(c.DNAMatrix) << "\nC ProteinWeightMatrix="
      << ProteinMatrixName(c.ProteinMatrix) << "\nC DNAPWGapOpeningPenalty=" << Number(c.DNAPWGapOpeningPenalty)
      << "\nC DNAPWGapExtensionPenalty=" << Number(c.DNAPWGapExtensionPenalty)
      << "\nC DNAMAGapOpeningPenalty=" << Number(c.DNAMAGapOpeningPenalty)
      << "\nC DNAMAGapExtensionPenalty=" << Number(c.DNAMAGapExtensionPenalty)
      << "\nC ProteinPWGapOpeningPenalty=" << Number(c.ProteinPWGapOpeningPenalty)
      << "\nC ProteinPWGapExtensionPenalty=" << Number(c.ProteinPWGapExtensionPenalty)
      << "\nC ProteinMAGapOpeningPenalty=" << Number(c.ProteinMAGapOpeningPenalty)
      << "\nC ProteinMAGapExtensionPenalty=" << Number(c.ProteinMAGapExtensionPenalty)
      << "\nC DelayDivergentCutoff=" << c.DelayDivergentCutoff
      << "\nC TransitionWeightNEdit=" << Number(c.TransitionWeight) << "\nC UseNegativeMatrix=" << c.UseNegativeMatrix
      << "\nC Residue-specificPenalties=" << c.ResidueSpecificPenalties
      << "\nC HydrophillicPenalties=" << c.HydrophilicPenalties << "\nC EndGapSeperation=" << c.EndGapSeparation
      << "\nC GapSeperationDistance=" << c.GapSeparationDistance << "\nC KeepPredefinedGaps=" << !c.ResetGaps
      << "\n";
}

// The first word picks the direction. An unknown word, or too few arguments for the one given,
// falls through both blocks to the usage error at the end.
int RunAlnSession(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() >= 3 && args[0] == "save") {
    // Saving has no answer option, so questions during loading are answered with Cancel.
    TScriptedAnswers dialogs(mrCancel);
    TAlignGrid grid;
    LoadIntoGrid(grid, args[1], false);
    // Settings not named on the command line keep the values this structure starts with.
    TClustalWSessionSettings clustal;
    // Applied from left to right, so a repeated key ends with its last value. The session is
    // written after the loop, so a bad setting stops the run before the save.
    for (size_t i = 3; i < args.size(); ++i) {
      std::string name, value;
      if (!SplitOptionRow(args[i], name, value)) throw EOrvaError("alnsession: '" + args[i] + "' is no Name=Value");
      SetSessionValue(grid, clustal, name, value);
    }
    SaveAlignSessionFile(args[2], grid, clustal, nullptr);
    PrintLoaded(grid, out);
    return 0;
  }
  if (args.size() >= 2 && args[0] == "load") {
    // Without the option, a question raised while reading the session is answered with No.
    TModalResult answer = mrNo;
    for (size_t i = 2; i < args.size(); ++i) {
      if (args[i].rfind("--answer=", 0) != 0) throw EOrvaError("alnsession: unknown option '" + args[i] + "'");
      answer = AnswerOf(args[i]);
    }
    TScriptedAnswers dialogs(answer);
    TAlignSessionContent content;
    // Only spRead goes on to use the content; the other two outcomes throw, with different
    // messages for a file of another kind and a session that was refused.
    switch (ReadAlignSessionFile(args[1], content)) {
      case TSessionParse::spNotSession: throw EOrvaError("'" + args[1] + "' is no alignment session");
      case TSessionParse::spRefused: throw EOrvaError("'" + args[1] + "' was not restored");
      case TSessionParse::spRead: break;
    }
    // Installed as the explorer installs it, so that the grid takes every field the file holds.
    TAlignGrid grid;
    grid.AddStandardNameColumns();
    grid.LoadSessionData(content.Grid);
    // Prints from the content read, not from the grid, which is not asked for its values.
    PrintSession(content, out);
    return 0;
  }
  throw EOrvaError(std::string("usage: orva_run ") + kAlnSessionUsage);
}

}  // namespace

// Both entries pair a verb with its usage text and handler, which are visible only inside this
// file.
TVerb AlnExportVerb() { return {"alnexport", kAlnExportUsage, RunAlnExport}; }
TVerb AlnSessionVerb() { return {"alnsession", kAlnSessionUsage, RunAlnSession}; }

}  // namespace orva::run
