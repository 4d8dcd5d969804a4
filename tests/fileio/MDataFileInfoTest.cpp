/*
 * Checks how a data file is recognised before it is read in full: its kind from the extension, and
 * its data type and symbols from the format statement near its top. The statement can be looked
 * for in lines already loaded or in a file on disk, and both ways must give the same result.
 */
#include "fileio/MDataFileInfo.h"

#include <gtest/gtest.h>

#include "fileio/ProcessInputData.h"
#include "tests/core/ScratchFolder.h"

namespace orva {
namespace {

TEST(DataFileInfo, KindFromExtension) {
  // Case is ignored and the extension of the last path part counts, so the dot in "dir.x" does no
  // harm. A ".txt" file and a name without an extension are both unknown.
  const std::pair<const char*, TDataFileKind> cases[] = {
      {"a.FASTA", dfkFasta}, {"a.fa", dfkFasta}, {"a.fas", dfkFasta}, {"dir.x/a.nex", dfkNexus},
      {"a.NEXUS", dfkNexus}, {"a.orv", dfkOwnFormat}, {"a.orva", dfkOwnFormat}, {"a.qdsx", dfkDataSession},
      {"a.qas", dfkAlignmentSession}, {"a.qtsx", dfkTreeSession}, {"a.nwk", dfkNewick},
      {"a.tre", dfkNewick}, {"a.phy", dfkPhylip}, {"a.aln", dfkClustal}, {"a.blast", dfkBlast},
      {"a.bla", dfkBlastList}, {"a.ab1", dfkAbiTrace}, {"a.nbr", dfkNbrf}, {"a.qao", dfkAnalysisOptions},
      {"a.msf", dfkMsf}, {"a.ig", dfkIg}, {"a.pir", dfkPir}, {"a.gcg", dfkGcg},
      {"a.txt", dfkUnknown}, {"noextension", dfkUnknown}, {"a.n", dfkNewick}};
  for (const auto& [name, kind] : cases) EXPECT_EQ(TDataFileInfo(name).FileKind(), kind) << name;
}

TEST(DataFileInfo, NewInfoIsEmpty) {
  TDataFileInfo i("x.meg");
  EXPECT_EQ(i.DataType, snNoToken);
  EXPECT_EQ(i.DataFormat, snNoToken);
  EXPECT_EQ(i.GapSym, 0);
  EXPECT_FALSE(i.OpenExplorers);
  EXPECT_FALSE(i.FromDialog);
  i.FileName = "x.fasta";
  EXPECT_EQ(i.FileKind(), dfkFasta);  // recomputed on every read
}

TEST(SniffFormat, FindsTheFormatStatement) {
  // Symbols count even when Found is false: "indel=~" without a data type still yields '~'. What
  // is not stated keeps its default: "nil" for the type and '-', '?' and '.' for the symbols.
  struct TCase {
    TStringList Lines;
    bool Found;
    std::string DataType;
    char Gap, Missing, Identical;
  } cases[] = {
      {{"#orva", "!Format DataType=DNA indel=~ missing=N identical=:;", "#a ACGT"}, true, "DNA", '~', 'N', ':'},
      {{"#orva", "  !FORMAT datatype=Protein", "   matchchar=* ;", "#a ACGT"}, true, "Protein", '-', '?', '*'},
      {{"#orva", "!Format DataType = DNA;", "#a ACGT"}, false, "nil", '-', '?', '.'},
      {{"#orva", "!Format DataType=DNA;"}, false, "nil", '-', '?', '.'},          // last line: not examined
      {{"#orva", "!Format indel=~;", "#a ACGT"}, false, "nil", '~', '?', '.'},   // no data type
      {{"#orva", "!Format DataType=DNA", "#a ACGT"}, false, "DNA", '-', '?', '.'},  // never closed
      // a statement without a data type, then one further down
      {{"#orva", "!Format indel=~;", "#a ACGT", "#b ACGT", "!format datatype=RNA", "missing=N;", "#c"}, true, "RNA",
       '~', 'N', '.'},
      {{"#orva", "!Format", "DataType=DNA", "indel=~", "missing=X", ";", "#a"}, true, "DNA", '~', 'X', '.'},
  };
  // The file is read line by line only as far as needed: the same outcome as from its lines.
  testing::ScratchFolder dir;
  for (const auto& c : cases) {
    std::string text;
    // Written with CR LF, so reading from the file must also cope with the carriage return that
    // the lines in memory do not have.
    for (const std::string& l : c.Lines) text += l + "\r\n";
    const std::string file = dir.Write("s.orv", text);
    // The first call takes the lines, the second the path of the file just written; both are held
    // to the same expectations.
    for (const TSniffedFormat& s : {SniffFormatStatement(c.Lines), SniffFormatStatement(file)}) {
      EXPECT_EQ(s.Found, c.Found) << c.Lines[1];
      EXPECT_EQ(s.DataType, c.DataType) << c.Lines[1];
      EXPECT_EQ(s.GapSym, c.Gap) << c.Lines[1];
      EXPECT_EQ(s.MissingSym, c.Missing) << c.Lines[1];
      EXPECT_EQ(s.IdenticalSym, c.Identical) << c.Lines[1];
    }
  }
}

TEST(SniffFormat, FileVariant) {
  testing::ScratchFolder dir;
  // The sequence line after the statement is needed, since a statement on the last line is not
  // examined.
  const auto f = dir.Write("a.orv", "#orva\r\n!Format DataType=DNA indel=-;\r\n#a ACGT\r\n");
  const TSniffedFormat s = SniffFormatStatement(f);
  EXPECT_TRUE(s.Found);
  EXPECT_EQ(s.DataType, "DNA");
  // A file that does not exist gives a result with Found false instead of raising an error.
  EXPECT_FALSE(SniffFormatStatement(dir.File("missing.orv")).Found);
}

}  // namespace
}  // namespace orva
