// orva_run treesave FILE OUT [the commands of treebox] [session commands] [Name=Value...]: the
//   tree-box record of the box written to OUT.
// orva_run treeload RECORD [SESSIONVERSION]: one tree-box record read (session version 1001 by
//   default); prints what treebox prints, then the box's settings and attribute entries.
// orva_run treeexport FILE KIND OUT [commands]: KIND newick, newick-all, own or own-all written
//   to OUT by the box's exporters.
// Session commands: --attrib=NODE[,CAPTION] --image=NODE,FILE --groups=TAXON=GROUP,...
//   --calibrate=NODE,... --timetree --latest-time=X --timefactor=X --genedup=NODE,...
//   --speciation=NODE,... --condensed
#include <charconv>
#include <fstream>
#include <sstream>

#include "bench/RunTreeBox.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MAtomicFile.h"
#include "core/MBinaryStream.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"
#include "ui/treedraw/TTreeBox.h"

namespace orva::run {

namespace {

// Writes a prepared tree box as a binary record, reads such a record back for printing, and
// exports the box's trees, with one verb for each. The saving and exporting verbs cut their own
// positional arguments out of the list and pass the rest to PrepareTreeBox, with SessionCommand as
// the handler for the extra commands, so the box is fully changed before anything is written. The
// loading verb takes no commands: its box is filled from the record alone. Bad arguments are
// raised as EOrvaError, and EnsureTreeBoxApplication runs before a box is constructed.
constexpr const char* kSessionCommands =
    "[--attrib=NODE[,CAPTION]] [--image=NODE,FILE] [--groups=TAXON=GROUP,...] [--calibrate=NODE,...] [--timetree] "
    "[--latest-time=X] [--timefactor=X] [--genedup=NODE,...] [--speciation=NODE,...] [--condensed]";

// The whole text must be one number. from_chars stops at the first character it cannot use, so its
// end pointer is compared with the end of the text: "12" gives 12, while "12a", " 12", "+12" and a
// value outside the range of T raise an error naming the option.
template <typename T>
T SessionNumber(const std::string& text, const std::string& option) {
  T v{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size())
    throw EOrvaError(option + " needs a number, not \"" + text + "\".");
  return v;
}

// Turns a null Node() into an error that quotes the option, so callers can use the returned index
// without testing the node again.
int SessionNode(const TTreeBox& box, const std::string& text, const std::string& option) {
  const int index = SessionNumber<int>(text, option);
  if (!box.Node(index)) throw EOrvaError(option + ": the tree has no node " + text + ".");
  return index;
}

// Each mark is set twice, on the box's node and in the tree data of the list, so that both agree.
void MarkEvents(TTreeBox& box, const std::string& value, const std::string& option, bool geneDup) {
  if (box.TreeIndex() == 0) throw EOrvaError(option + " marks nodes of a list tree, not of the consensus.");
  // TreeIndex counts list trees from 1, as 0 is the consensus, while Items counts from 0: tree 3
  // is Items(2).
  TTreeData& tree = *box.TreeList()->Items(box.TreeIndex() - 1);
  for (const std::string& item : SplitAtCommas(value)) {
    const int node = SessionNode(box, item, option);
    // Only internal nodes can be events. Items are handled one by one, so those before a refused
    // one stay marked.
    if (box.Node(node)->IsOTU) throw EOrvaError(option + ": node " + item + " is a taxon.");
    (geneDup ? box.Node(node)->IsGeneDuplication : box.Node(node)->IsSpeciation) = true;
    // The box numbers nodes from 1 and the tree data from 0: node 12 of the box is 11 here.
    if (geneDup)
      tree.SetIsGeneDupEvent(node - 1, true);
    else
      tree.SetIsSpeciationEvent(node - 1, true);
  }
  // Set for speciations as well as duplications; the flag below tells the two kinds apart.
  box.IsGeneDups = true;
  (geneDup ? box.HasGeneDups : box.HasSpeciations) = true;
}

// Applies one argument to the box. False means that it is none of the session commands and the box
// is unchanged, which leaves the argument to the caller.
bool SessionCommand(const std::vector<std::string>& args, std::size_t& i, TTreeBox& box) {
  const std::string& a = args[i];
  std::string key, value;
  // An argument without '=' becomes its own key, with an empty value.
  if (!SplitOptionRow(a, key, value)) key = a;
  if (key == "--attrib" || key == "--image") {
    const auto items = SplitAtCommas(value);
    TNodeAttrib attrib;
    // The attributes are fetched, changed and stored back below, so fields not set here keep what
    // the box returned.
    box.GetSubtreeAttrib(attrib, SessionNode(box, items[0], key));
    if (key == "--image") {
      if (items.size() != 2 || !attrib.LoadImageFromFile(items[1]))
        throw EOrvaError("--image needs NODE,FILE of an image that can be read.");
    } else {
      // "--attrib=12" is captioned "Clade 12" and "--attrib=12,Birds" is captioned "Birds"; items
      // after a second comma are ignored.
      attrib.Caption = items.size() > 1 ? items[1] : "Clade " + items[0];
      attrib.ShowCaption = true;
      attrib.SetLineColor(0x0000C0);
      attrib.SetLineWidth(2);
      attrib.Marker.Shape = 2;
      attrib.Marker.Color = 0x00A000;
    }
    box.SetSubtreeAttrib(attrib, SessionNode(box, items[0], key));
  } else if (key == "--groups") {
    box.SetGroupInfo(SplitAtCommas(value));
  } else if (key == "--calibrate") {
    std::vector<int> nodes;
    // Every node is checked before the box is given the list, so one bad number leaves the
    // calibrations as they were.
    for (const std::string& item : SplitAtCommas(value)) nodes.push_back(SessionNode(box, item, key));
    box.SetCalibratedNodes(nodes);
  } else if (a == "--timetree") {
    // The whole argument is compared here, not the key, so "--timetree=1" is not accepted as this
    // command.
    box.SetIsTimeTree(true);
    box.SetisTimes(true);
  } else if (key == "--latest-time") {
    box.SetLatestTime(SessionNumber<double>(value, key));
  } else if (key == "--timefactor") {
    box.SetTimeFactor(SessionNumber<double>(value, key));
  } else if (key == "--genedup" || key == "--speciation") {
    MarkEvents(box, value, key, key == "--genedup");
  } else if (a == "--condensed") {
    box.SetIsCondensed(true);
  } else {
    return false;
  }
  (void)i;
  // A command takes up a single argument, value included, so i is never advanced.
  return true;
}

int RunTreeSave(const std::vector<std::string>& args, std::ostream&) {
  if (args.size() < 2) throw EOrvaError(std::string("usage: orva_run treesave FILE OUT [commands] ") + kSessionCommands);
  EnsureTreeBoxApplication();
  TTreeBox box;
  std::vector<std::string> rest = args;
  // OUT is removed so that PrepareTreeBox sees FILE followed directly by the commands.
  rest.erase(rest.begin() + 1);
  PrepareTreeBox(rest, "treesave", box, SessionCommand);
  // The record is built in memory first, so an exception while it is being written leaves OUT
  // untouched.
  std::ostringstream bytes;
  TBinaryWriter writer(bytes);
  box.WriteToFile(writer);
  WriteFileAtomically(args[1], bytes.str());
  return 0;
}

int RunTreeLoad(const std::vector<std::string>& args, std::ostream& out) {
  if (args.empty() || args.size() > 2) throw EOrvaError("usage: orva_run treeload RECORD [SESSIONVERSION]");
  // The record is read by the layout of this session version, so a record of another version needs
  // its number given.
  const int version = args.size() > 1 ? SessionNumber<int>(args[1], "SESSIONVERSION") : 1001;
  std::ifstream in(args[0], std::ios::binary);
  if (!in) throw EOrvaError("The record " + args[0] + " cannot be opened.");
  EnsureTreeBoxApplication();
  TTreeBox box;
  TBinaryReader reader(in);
  box.ReadFromFile(reader, version);
  PrintTreeBox(box, out);
  for (const std::string& line : box.GetDebugStrings()) out << line << '\n';
  return 0;
}

int RunTreeExport(const std::vector<std::string>& args, std::ostream&) {
  if (args.size() < 3) throw EOrvaError("usage: orva_run treeexport FILE newick|newick-all|own|own-all OUT [commands]");
  const std::string kind = args[1];
  // Checked before the tree is prepared, so a mistyped kind fails at once; it also lets the last
  // branch below stand for own-all alone.
  if (kind != "newick" && kind != "newick-all" && kind != "own" && kind != "own-all")
    throw EOrvaError("treeexport: unknown kind \"" + kind + "\" (newick, newick-all, own or own-all).");
  EnsureTreeBoxApplication();
  TTreeBox box;
  std::vector<std::string> rest = args;
  // The range is half-open and drops KIND and OUT: "FILE newick OUT --condensed" becomes "FILE
  // --condensed". OUT is still taken from the untouched args.
  rest.erase(rest.begin() + 1, rest.begin() + 3);
  PrepareTreeBox(rest, "treeexport", box, SessionCommand);
  const std::string& target = args[2];
  if (kind == "newick")
    box.ExportCurrentTreeToNewickFile(target);
  else if (kind == "newick-all")
    box.ExportAllTreesToNewickFile(target);
  else if (kind == "own")
    box.ExportCurrentTreeToFile(target);
  else
    box.ExportAllTreesToFile(target);
  return 0;
}

}  // namespace

TVerb TreeSaveVerb() { return {"treesave", std::string("FILE OUT [commands of treebox] ") + kSessionCommands, RunTreeSave}; }
TVerb TreeLoadVerb() { return {"treeload", "RECORD [SESSIONVERSION]", RunTreeLoad}; }
TVerb TreeExportVerb() {
  return {"treeexport", "FILE newick|newick-all|own|own-all OUT [commands of treebox]", RunTreeExport};
}

}  // namespace orva::run
