// orva_run trace FILE [EDIT...] [--scf OUT] [--fasta OUT]: a sequencer trace read as the trace
// editor opens it, edited through the editor control's operations (recorded, as the keys make
// them), optionally written as SCF and FASTA, then printed.

#include <iostream>

#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "ui/alignment/MTraceEditModel.h"

namespace orva::run {
namespace {

// Replays a list of edits on a sequencer trace from the command line and prints the state that
// results. RunTrace loads the file into one TTraceEditModel, then walks the remaining arguments
// from left to right, so each edit works on what the earlier ones left behind. Option values pass
// through TracePair and TraceNumber, and base indices through SelectBase, which sets the selection
// that the mask and delete calls act on. Bad input raises EOrvaError, which ends the run before
// anything is printed, though files already written by --scf or --fasta remain.
const char* const kTraceUsage =
    "trace FILE [--revcomp] [--mask-left I] [--mask-right I] [--delete I,N] [--insert X,C] [--undo]\n"
    "           [--scf OUT] [--fasta OUT]\n"
    "  Reads an ABI or SCF trace; the edits run in order: --mask-left/--mask-right with base I (0-based)\n"
    "  selected (Mask Upstream/Downstream), --delete N bases from I, --insert C at the caret at pixel X\n"
    "  (HorzScale 1: a sample position), --undo one step. --scf and --fasta write when reached.\n"
    "  Prints SeqName, NoOfBases, NoOfSamples, LeftMask, RightMask, MaxSample, the calls, the peak\n"
    "  positions and the channels A, C, G, T, one line each.";

// The whole text must be consumed: "12x" stops after two of its three characters and falls through
// to the throw, as do the exceptions stoi raises for non-numbers and overflow. Negative numbers
// pass, so range checks belong to the caller.
int TraceNumber(const std::string& text, const std::string& option) {
  try {
    size_t used = 0;
    const int v = std::stoi(text, &used);
    if (used == text.size()) return v;
  } catch (const std::exception&) {
  }
  throw EOrvaError("trace: " + option + " needs a whole number, got '" + text + "'");
}

// Splits at the first comma only: "3,4,5" gives "3" and "4,5", and TraceNumber then refuses the
// second half. Either half may come back empty.
std::pair<std::string, std::string> TracePair(const std::string& text, const std::string& option) {
  const size_t comma = text.find(',');
  if (comma == std::string::npos) throw EOrvaError("trace: " + option + " needs two values A,B, got '" + text + "'");
  return {text.substr(0, comma), text.substr(comma + 1)};
}

// The index is checked against the current base count, so after a deletion or insertion it refers
// to the edited trace, not to the file as loaded.
void SelectBase(TTraceEditModel& m, int index, const std::string& option) {
  if (index < 0 || index >= m.Data()->NoOfBases)
    throw EOrvaError("trace: " + option + " " + std::to_string(index) + " is not a base of the trace (0 to " +
                     std::to_string(m.Data()->NoOfBases - 1) + ")");
  m.SetCursorX(-1);
  m.SetSelLength(1);
  m.SetSelStart(index);
}

int RunTrace(const std::vector<std::string>& args, std::ostream& out) {
  if (args.empty()) throw EOrvaError(std::string("usage: ") + kTraceUsage);
  TTraceEditModel m;
  m.EditEnabled = true;
  // The window's control at its designed size, so that geometry is that of a shown trace.
  m.SetClientSize(600, 180);
  if (!m.LoadFromFile(args[0])) throw EOrvaError("Invalid file format. '" + args[0] + "' file could not be opened.");
  for (size_t k = 1; k < args.size(); ++k) {
    const std::string& a = args[k];
    // Taking a value advances k, so the loop does not read it as an option. The reference a was
    // bound before that and still names the option in error messages.
    auto value = [&]() -> const std::string& {
      if (k + 1 >= args.size()) throw EOrvaError("trace: " + a + " needs a value");
      return args[++k];
    };
    if (a == "--revcomp") {
      m.ReverseComplement();
    } else if (a == "--mask-left") {
      SelectBase(m, TraceNumber(value(), a), a);
      m.MaskLeft();
    } else if (a == "--mask-right") {
      SelectBase(m, TraceNumber(value(), a), a);
      m.MaskRight();
    } else if (a == "--delete") {
      const auto [i, n] = TracePair(value(), a);
      const int first = TraceNumber(i, a), count = TraceNumber(n, a);
      SelectBase(m, first, a);
      // With 10 bases, "8,2" reaches exactly 10 and passes, while "8,3" is refused.
      if (count < 1 || first + count > m.Data()->NoOfBases) throw EOrvaError("trace: --delete runs past the last base");
      m.SetSelLength(count);
      m.DeleteSelection();
    } else if (a == "--insert") {
      const auto [x, c] = TracePair(value(), a);
      if (c.size() != 1) throw EOrvaError("trace: --insert needs one letter, got '" + c + "'");
      // The selection is cleared before the caret is placed, the reverse of what SelectBase does.
      m.SetSelStart(-1);
      m.SetCursorX(TraceNumber(x, a));
      m.InsertBase(c[0]);
    } else if (a == "--undo") {
      m.Undo();
    } else if (a == "--scf") {
      m.SaveToFile(value());
    } else if (a == "--fasta") {
      m.ExportFASTA(value());
    } else {
      throw EOrvaError(std::string("trace: unknown option '") + a + "'\nusage: " + kTraceUsage);
    }
  }
  const TTraceData& d = *m.Data();
  out << "SeqName\t" << d.SeqName << "\n";
  out << "NoOfBases\t" << d.NoOfBases << "\n";
  out << "NoOfSamples\t" << d.NoOfSamples << "\n";
  out << "LeftMask\t" << d.LeftMask << "\n";
  out << "RightMask\t" << d.RightMask << "\n";
  out << "MaxSample\t" << d.MaxSample << "\n";
  out << "Bases\t" << std::string(d.Bases.begin(), d.Bases.end()) << "\n";
  out << "PeakPos\t";
  for (size_t i = 0; i < d.PeakPos.size(); ++i) out << (i ? " " : "") << d.PeakPos[i];
  out << "\n";
  // The labels must keep the order of the channels in Samples, since both are indexed by ch.
  static const char* const kNames[4] = {"A", "C", "G", "T"};
  for (int ch = 0; ch < 4; ++ch) {
    out << kNames[ch] << "\t";
    const auto& s = d.Samples[static_cast<size_t>(ch)];
    for (size_t i = 0; i < s.size(); ++i) out << (i ? " " : "") << s[i];
    out << "\n";
  }
  return 0;
}

}  // namespace

TVerb TraceVerb() { return {"trace", kTraceUsage, RunTrace}; }

}  // namespace orva::run
