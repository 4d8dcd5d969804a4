// sequtil merge|clean|by3|by10|revcomp FILE: the text editor's sequence utility on the file's
// whole text, printed as it would replace the selection.
#include <string>

#include "bench/RunVerbs.h"
#include "core/MErrorMessages.h"
#include "core/MTextFile.h"
#include "dispatch/MSequenceUtils.h"

namespace orva::run {

namespace {

int RunSeqUtil(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() != 2) RaiseError("sequtil takes a utility (merge, clean, by3, by10, revcomp) and a file");
  std::string text;
  if (!ReadTextFile(args[1], text)) RaiseError("Unable to read " + args[1]);
  const std::string& utility = args[0];
  if (utility == "merge") out << MergeSeqLines(text);
  else if (utility == "clean") out << RemoveSpacesDigits(text);
  else if (utility == "by3") out << InsertSpacesEvery(text, 3);
  else if (utility == "by10") out << InsertSpacesEvery(text, 10);
  else if (utility == "revcomp") out << ReverseComplementText(text);
  else RaiseError("Unknown sequence utility: " + utility);
  out << '\n';
  return 0;
}

}  // namespace

TVerb SeqUtilVerb() { return {"sequtil", "merge|clean|by3|by10|revcomp FILE", RunSeqUtil}; }

}  // namespace orva::run
