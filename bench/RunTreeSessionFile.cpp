// orva_run treesession FILE: a tree session read the way the tree explorer reads it; one line per
// field: number, name, byte offset and value, TAB-separated (each tree box as its taxon count and
// Newick text).
// orva_run treetable FILE: the node table of the first tree of a Newick file.
#include <fstream>

#include "bench/RunTreeBox.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MBinaryStream.h"
#include "dispatch/MTreeSessionFile.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"
#include "tree/MTreeTable.h"
#include "ui/treedraw/TTreeBox.h"

namespace orva::run {

namespace {

// Dumps a tree session field by field, and prints the node table of a Newick file's first tree.
// For a session, ReadTreeSession drives the reading and calls back into this class, which holds
// three tree boxes, for each box record; box numbers index the array unchecked, so they must be 0
// to 2. The fields are collected in a list owned by the verb and printed only after the reading
// ends or fails.
class TRunnerSessionBoxes : public ITreeSessionBoxes {
 public:
  void WriteBox(std::int32_t box, TBinaryWriter& w) override { Boxes[box].WriteToFile(w); }
  int ReadBox(std::int32_t box, TBinaryReader& r, std::int32_t version) override {
    // A refused box is raised as an exception, so it ends the reading and reaches the handler that
    // prints the fields.
    if (!Boxes[box].ReadFromFile(r, version)) throw EOrvaError("corrupt session file");
    return Boxes[box].NoOfOTUs();
  }
  std::string DescribeBox(std::int32_t box) override { return Boxes[box].GetNewickTree(); }
  TTreeBox Boxes[3];
};

int RunTreeSessionFile(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() != 1) throw EOrvaError("usage: orva_run treesession FILE");
  std::ifstream in(args[0], std::ios::binary);
  if (!in) throw EOrvaError("The session file " + args[0] + " cannot be opened.");
  EnsureTreeBoxApplication();
  TRunnerSessionBoxes boxes;
  TTreeSessionContents contents;
  std::vector<TTreeSessionField> fields;
  TBinaryReader reader(in);
  TTreeSessionRead result = TTreeSessionRead::Read;
  try {
    // The list is passed by pointer and lives outside the try block, so what was recorded survives
    // an exception.
    result = ReadTreeSession(reader, contents, boxes, &fields);
  } catch (const std::exception& e) {
    // The fields recorded before the failure are printed first, which shows how far the reading
    // got; the error is then raised again with the file name.
    for (const TTreeSessionField& f : fields) out << f.Number << '\t' << f.Name << '\t' << f.Offset << '\t' << f.Value << '\n';
    throw EOrvaError(args[0] + ": " + e.what());
  }
  // These two outcomes come back as results, not exceptions, and no fields are printed for them.
  if (result == TTreeSessionRead::NotASession) throw EOrvaError(args[0] + " is not a tree session (no \"#QTS\").");
  if (result == TTreeSessionRead::OldVersion) throw EOrvaError(OldTreeSessionMessage(contents.Version));
  for (const TTreeSessionField& f : fields) out << f.Number << '\t' << f.Name << '\t' << f.Offset << '\t' << f.Value << '\n';
  return 0;
}

int RunTreeTable(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() != 1) throw EOrvaError("usage: orva_run treetable FILE");
  TTreeList list;
  // An import that succeeds without giving a tree is refused too, as Items(0) below needs one; the
  // fallback text covers an empty import error.
  if (!list.ImportFromNewickFile(args[0], nullptr) || list.NoOfTrees() < 1) {
    const std::string why = list.ImportError().empty() ? "no tree could be read" : list.ImportError();
    throw EOrvaError(args[0] + ": " + why);
  }
  for (const std::string& line : BuildTreeTable(*list.Items(0), list.OTUNames)) out << line << '\n';
  return 0;
}

}  // namespace

TVerb TreeSessionFileVerb() { return {"treesession", "FILE", RunTreeSessionFile}; }
TVerb TreeTableVerb() { return {"treetable", "FILE", RunTreeTable}; }

}  // namespace orva::run
