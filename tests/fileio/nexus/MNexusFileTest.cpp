/*
 * Checks the NEXUS reader by writing small texts to a scratch file, parsing them and comparing
 * blocks, labels, sequences, trees and messages with fixed expectations. Most tests go through
 * ReadNexus, which returns the parsed file together with its result and the message of an
 * exception. DataFile builds the text of a DATA block with a fixed row layout, so the row numbers
 * in expected messages follow from it. Failures reach the tests in two ways, as a false result
 * with ErrorMessage set or as a thrown EOrvaError, and the tests tell them apart. The last test
 * drives the tokenizer directly.
 */
#include "fileio/nexus/MNexusFile.h"

#include <gtest/gtest.h>

#include "core/EOrvaError.h"
#include "fileio/nexus/MNexusBlocks.h"
#include "tests/core/ScratchFolder.h"
#include "tree/MTreeList.h"

namespace orva {
namespace {

// The outcome of one parse, kept together so that a test can still look at the blocks after
// ReadNexus has returned. Dir is declared before File, so the folder object is destroyed after the
// file object that read from it.
struct TRead {
  testing::ScratchFolder Dir;
  TNexusFile File;
  // Stays false when Parse throws, so a thrown error also counts as a failed read. Thrown tells
  // the two cases apart.
  bool Ok = false;
  std::string Thrown;  // message of an exception that passed out of Parse
};

// Writes the text to t.nex in a scratch folder of its own and parses it. An EOrvaError becomes
// text in Thrown, so a table-driven test can go on to its next case, while an exception of another
// type still passes through to the test framework. The blocks belong to the returned object, so it
// must outlive references taken from them.
std::unique_ptr<TRead> ReadNexus(const std::string& text) {
  auto r = std::make_unique<TRead>();
  r->File.FileName = r->Dir.Write("t.nex", text);
  try {
    r->Ok = r->File.Parse();
  } catch (const EOrvaError& e) {
    r->Thrown = e.Message();
  }
  return r;
}

// Puts #NEXUS on row 1, BEGIN DATA on row 2, DIMENSIONS on row 3, the format on row 4, MATRIX on
// row 5 and the first matrix line on row 6. Expected messages depend on this layout: an error in
// the second matrix line is reported at row 7. An empty format still takes up row 4. The function
// adds the semicolon that ends MATRIX, so the matrix text need not hold one.
std::string DataFile(const std::string& format, const std::string& matrix, const std::string& dims = "NTAX=2 NCHAR=8") {
  return "#NEXUS\nBEGIN DATA;\nDIMENSIONS " + dims + ";\n" + format + "\nMATRIX\n" + matrix + "\n;\nEND;\n";
}

// Runs one FORMAT command per case over the same valid matrix, so a failure can come only from the
// format. Settings that a command leaves out must show their defaults: snNoToken as the type, ?
// for missing, - for gap, . for match, and not interleaved.
TEST(NexusBlocks, FormatCommand) {
  struct TCase {
    std::string Format;
    bool Ok;
    TSnTokenCode Type;
    char Missing, Gap, Match;
    bool Interleaved;
    std::string Message;  // start of the block's message
  } cases[] = {
      {"FORMAT DATATYPE=dna MISSING=? GAP=- ;", true, snNucleotide, '?', '-', '.', false, ""},
      {"format datatype=Protein missing=X gap=~;", true, snProtein, 'X', '~', '.', false, ""},
      {"FORMAT DATATYPE=standard;", true, snNoToken, '?', '-', '.', false, ""},
      {"FORMAT MATCHCHAR=. INTERLEAVE;", true, snNoToken, '?', '-', '.', true, ""},
      {"FORMAT INTERLEAVE=NO;", true, snNoToken, '?', '-', '.', false, ""},
      {"FORMAT INTERLEAVE=yes;", true, snNoToken, '?', '-', '.', true, ""},
      {"FORMAT GAP=;", false, snNoToken, '?', '-', '.', false, "unsupported GAP symbol - found \";\"(row: 4"},
      {"FORMAT MISSING=*;", false, snNoToken, '?', '-', '.', false, "unsupported MISSING symbol - found \"*\"(row: 4"},
      {"FORMAT DATATYPE=codons;", false, snNoToken, '?', '-', '.', false,
       "unsupported DATATYPE (must be one of (DNA, RNA, NUCLEOTIDE, PROTEIN, STANDARD) but found \"codons\"(row: 4"},
      {"FORMAT GAP -;", false, snNoToken, '?', '-', '.', false, "expected an \"=\" character but found \"-\"(row: 4"},
      {"FORMAT TRANSPOSE;", false, snNoToken, '?', '-', '.', false, "the TRANSPOSE command is not supported(row: 4, column: 8)"},
  };
  for (const auto& c : cases) {
    auto r = ReadNexus(DataFile(c.Format, "A ACGTACGT\nB ACGTACGT"));
    ASSERT_EQ(r->Thrown, "") << c.Format;
    EXPECT_EQ(r->Ok, c.Ok) << c.Format << ": " << r->File.ErrorMessage;
    // The block must be there even when its FORMAT command failed, because the message is read
    // from the block itself. This is an ASSERT since the next line dereferences the pointer.
    ASSERT_EQ(r->File.DataBlockCount(), 1);
    const TCharactersBlock& b = *r->File.CharactersBlock();
    // Compares only as many characters as the case gives, so most messages can stop after the row
    // and leave the column open. The TRANSPOSE case gives the column too: FORMAT and a space fill
    // columns 1 to 7, so the keyword starts at 8.
    EXPECT_EQ(b.Message.substr(0, c.Message.size()), c.Message) << c.Format;
    // The settings of a rejected FORMAT command are not part of the expectation, so the values in
    // those rows of the table are just fillers.
    if (!c.Ok) continue;
    EXPECT_EQ(b.FDataType, c.Type) << c.Format;
    EXPECT_EQ(b.FMissingSymbol, c.Missing) << c.Format;
    EXPECT_EQ(b.FGapSymbol, c.Gap) << c.Format;
    EXPECT_EQ(b.FIdenticalSymbol, c.Match) << c.Format;
    EXPECT_EQ(b.FIsInterleaved, c.Interleaved) << c.Format;
  }
}

// Covers how matrix text becomes one sequence per label: spaces inside sequences vanish, wrapped
// rows are joined, and interleaved rows are appended to the taxon with the same label. With
// MATCHCHAR, a dot takes the first taxon's character in that column, so ..T...-. under ACGTACGT
// reads as ACTTAC-T. A dot in the first row has nothing to refer to and is an error.
TEST(NexusBlocks, Matrix) {
  struct TCase {
    std::string Format, Matrix, Dims;
    TStringList Labels, Sequences;
    // An empty string marks a case that must read. Otherwise Labels and Sequences are left empty
    // and are not compared.
    std::string Error;  // part of the file's message when reading fails
  } cases[] = {
      {"", "A ACGT ACGT\nC ACGTACGT;", "NCHAR=8", {"A", "C"}, {"ACGTACGT", "ACGTACGT"}, ""},
      // rows that wrap, and a label alone on its line
      {"", "A\nACGTACGT\nB ACG\n  TAC\n  GT", "NTAX=2 NCHAR=8", {"A", "B"}, {"ACGTACGT", "ACGTACGT"}, ""},
      {"FORMAT INTERLEAVE;", "A ACGT\nB AAAA\n\nA TTTT\nB GGGG", "NCHAR=8", {"A", "B"}, {"ACGTTTTT", "AAAAGGGG"}, ""},
      {"FORMAT INTERLEAVE;", "'Homo sapiens' ACGT\nB AAAA\n'Homo sapiens' TTTT\nB GGGG", "NCHAR=8",
       {"'Homo sapiens'", "B"}, {"ACGTTTTT", "AAAAGGGG"}, ""},
      // labels keep their letters, also those that spell keywords
      {"", "Tree ACGTACGT\ndata ACGTACGT\n'Gap x' ACGTACGT", "NCHAR=8", {"Tree", "data", "'Gap x'"},
       {"ACGTACGT", "ACGTACGT", "ACGTACGT"}, ""},
      {"", "'O''Brien' ACGTACGT\nB ACGTACGT", "NCHAR=8", {"'O''Brien'", "B"}, {"ACGTACGT", "ACGTACGT"}, ""},
      // a ';' inside quotes is part of the label, not the end of the MATRIX command
      {"", "'semi;colon' ACGTACGT\nB ACGTACGT", "NCHAR=8", {"'semi;colon'", "B"}, {"ACGTACGT", "ACGTACGT"}, ""},
      {"FORMAT MATCHCHAR=.;", "A ACGTACGT\nB ..T...-.\nC ........", "NCHAR=8", {"A", "B", "C"},
       {"ACGTACGT", "ACTTAC-T", "ACGTACGT"}, ""},
      {"", "A ACGTACGT\nB ACGTACGTA\nC ACGTACGT", "NCHAR=8", {}, {},
       "the sequence of taxon B has 9 characters, but NCHAR is 8(row: 7, column: 1)"},
      {"FORMAT INTERLEAVE;", "A ACGT\nB AAAA\nA TTTT", "NCHAR=8", {}, {},
       "the sequence of taxon B has 4 characters, but NCHAR is 8(row: 7, column: 1)"},
      {"", "A ACGTACGT\nB ACGTACGT\nC ACGTACGT", "NTAX=2 NCHAR=8", {}, {}, "taxon C is one more than NTAX=2 taxa(row: 8"},
      {"", "A ACGTACGT", "NTAX=2 NCHAR=8", {}, {}, "the matrix holds 1 taxa, but NTAX is 2"},
      {"FORMAT MATCHCHAR=.;", "A ACGT.CGT\nB ACGTACGT", "NCHAR=8", {}, {}, "holds the MATCHCHAR symbol"},
      {"", "'A ACGTACGT", "NCHAR=8", {}, {}, "malformed quoted label(row: 6, column: 1)"},
      {"", "A ACGTACGT", "NCHAR=0", {}, {}, "failed to parse the required NCHAR command."},
      {"", "A ACGTACGT", "NCHAR=x", {}, {}, "Expected an intEger value but found \"x\"(row: 3, column: 18)"},
  };
  for (const auto& c : cases) {
    auto r = ReadNexus(DataFile(c.Format, c.Matrix, c.Dims));
    // Errors in a matrix must come back through the result and ErrorMessage, not as an exception.
    ASSERT_EQ(r->Thrown, "") << c.Matrix;
    if (!c.Error.empty()) {
      EXPECT_FALSE(r->Ok) << c.Matrix;
      // Searches for a part of the message, so a case can leave out the text around it, such as
      // the exact column.
      EXPECT_NE(r->File.ErrorMessage.find(c.Error), std::string::npos) << c.Matrix << " -> " << r->File.ErrorMessage;
      continue;
    }
    ASSERT_TRUE(r->Ok) << c.Matrix << ": " << r->File.ErrorMessage;
    const TCharactersBlock& b = *r->File.CharactersBlock();
    // Quoted labels keep their quotes, and a doubled quote inside them stays doubled, as in
    // 'O''Brien'.
    EXPECT_EQ(b.Labels, c.Labels) << c.Matrix;
    TStringList sequences;
    for (int i = 0; i < b.SequenceCount(); ++i) sequences.emplace_back(b.Sequence(i));
    EXPECT_EQ(sequences, c.Sequences) << c.Matrix;
    // Most of the readable cases give no NTAX, so the count has to come from the rows of the
    // matrix.
    EXPECT_EQ(b.NumTaxa, static_cast<int>(c.Labels.size()));
  }
}

// Taxon B has 6 of 8 characters. The error must point at the start of its label, row 7 and column
// 1, and not at the place where the matrix ends and the shortage becomes certain.
TEST(NexusBlocks, ErrorPositionNamesTheTaxonRow) {
  auto r = ReadNexus(DataFile("", "A ACGTACGT\nB ACGTAC", "NCHAR=8"));
  EXPECT_FALSE(r->Ok);
  EXPECT_EQ(r->File.ErrorRow, 7);
  EXPECT_EQ(r->File.ErrorColumn, 1);
}

TEST(NexusBlocks, TreesAndTranslate) {
  auto r = ReadNexus("#NEXUS\nBEGIN TREES;\n TRANSLATE 1 Apes, 2 'New World', 3 c;\n"
                     " TREE t1 = [&R] ((1:0.5,2),3);\n tree * t2 = (1,(2,3));\nEND;\n");
  ASSERT_TRUE(r->Ok) << r->File.ErrorMessage;
  ASSERT_EQ(r->File.TreeBlocks().size(), 1u);
  TTreeBlock& t = *r->File.TreeBlocks()[0];
  EXPECT_TRUE(t.HasTranslation);
  // Each pair is stored as key=label, and a quoted label keeps its quotes here.
  EXPECT_EQ(t.Translation, (TStringList{"1=Apes", "2='New World'", "3=c"}));
  EXPECT_EQ(t.TreeCount(), 2);
  std::string tree;
  ASSERT_TRUE(t.GetNewickString(0, tree));
  // The tree comes back without its name and without the [&R] in front of it, with branch lengths
  // and the closing semicolon kept. GetNewickString leaves the numeric keys as they stand;
  // replacing them is the work of GetTranslatedNewickString.
  EXPECT_EQ(tree, "((1:0.5,2),3);");
  ASSERT_TRUE(t.GetTranslatedNewickString(1, tree));
  EXPECT_EQ(tree, "(Apes,('New World',c));");
  // Tree indices start at 0, so with two trees index 2 is the first one past the end. It gives
  // false, not an exception.
  EXPECT_FALSE(t.GetNewickString(2, tree));
  // The block has no TITLE command, so it gets a title made from its kind and number.
  EXPECT_EQ(t.Title, "Trees Block - 1");
  TTreeList list;
  ASSERT_TRUE(t.ReadTrees(list));
  ASSERT_EQ(list.NoOfTrees(), 2);
  // Both trees use the same three taxa, so the list must hold 3 names and not 6. They are the
  // translated names, as the lookup of Apes shows.
  EXPECT_EQ(list.NoOfOTUs(), 3);
  EXPECT_GE(list.IndexOfOtuName("Apes"), 0);

  // Quoted labels holding ';', in TRANSLATE and in the tree itself.
  auto q = ReadNexus("#NEXUS\nBEGIN TREES;\n TRANSLATE 1 'a;b', 2 c, 3 d;\n TREE t1 = (1,2,(3,'e;f'));\nEND;\n");
  ASSERT_TRUE(q->Ok) << q->File.ErrorMessage;
  TTreeBlock& qt = *q->File.TreeBlocks()[0];
  EXPECT_EQ(qt.Translation, (TStringList{"1='a;b'", "2=c", "3=d"}));
  ASSERT_TRUE(qt.GetTranslatedNewickString(0, tree));
  // The label 'e;f' is no key of the TRANSLATE command, so it passes through unchanged while 1, 2
  // and 3 are replaced.
  EXPECT_EQ(tree, "('a;b',c,(d,'e;f'));");
  TTreeList quoted;
  ASSERT_TRUE(qt.ReadTrees(quoted));
  // The quotes are gone in the tree list, unlike in Translation and in the Newick text, so names
  // are looked up without them.
  EXPECT_GE(quoted.IndexOfOtuName("a;b"), 0);
  EXPECT_GE(quoted.IndexOfOtuName("e;f"), 0);

  struct TCase {
    std::string Translate, Error;
  } bad[] = {
      {"TRANSLATE 1 Apes 2 Monkeys;",
       "Expected a comma but found \"2\" when parsing the TRANSLATE statement- row: 3 column: 18"},
      {"TRANSLATE 1 Apes, 2;", "Expected label/taxon pairs in the TRANSLATE command but an odd number of tokens were found"},
  };
  // In the first case a comma is due after the pair 1 Apes, but the token 2 stands at column 18.
  // In the second, the three tokens 1, Apes and 2 cannot form pairs. The whole message is
  // compared, so its wording and punctuation count.
  for (const auto& c : bad) {
    auto b = ReadNexus("#NEXUS\nBEGIN TREES;\n" + c.Translate + "\nTREE t = (1,2);\nEND;\n");
    EXPECT_FALSE(b->Ok);
    EXPECT_EQ(b->File.ErrorMessage, c.Error);
  }
}

// Only leaf labels are keys. The 1 after a colon is a branch length and the 1 after a closing
// parenthesis names an inner node, so both stay, although 1=a is in the list. A quoted leaf
// matches a key that is written with the same quotes, and the comment [x] stays in place.
TEST(NexusBlocks, TranslateNewickLabelsLeavesInnerLabelsAndLengths) {
  EXPECT_EQ(TranslateNewickLabels("((1:1,2:0.2)1:0.3,'3'[x]);", {"1=a", "2=b", "'3'=c"}), "((a:1,b:0.2)1:0.3,c[x]);");
}

// Covers the frame of the file: the #NEXUS header, comments, and the BEGIN and END of blocks. The
// header is matched without regard to case but must come first, so even a comment before it is
// refused.
TEST(NexusFile, HeaderCommentsAndBlocks) {
  struct TCase {
    std::string Text;
    bool Ok;
    std::string Error;  // ErrorMessage, or the message of the exception that passed out
    int Blocks;
  } cases[] = {
      {"#nexus\nbegin data; dimensions ntax=1 nchar=4; matrix a ACGT; end;", true, "", 1},
      {"[c] #NEXUS\nBEGIN DATA; DIMENSIONS NCHAR=4; MATRIX a ACGT; END;", false,
       "Nexus files must begin with the #NEXUS command", 0},
      // comments nest, and END inside a comment is ignored
      {"#NEXUS\n[ BEGIN x; [inner END;] END; ]\nBegin Data; [ end; ] Dimensions nchar=4; Matrix a ACGT; End;", true, "", 1},
      {"#NEXUS\nBEGIN DATA; DIMENSIONS NCHAR=4; MATRIX a ACGT; END", false,
       "missing semicolon after block END command. Line 2", 0},
      {"#NEXUS\nBEGIN DATA; DIMENSIONS NCHAR=4; MATRIX a ACGT ] ; END;", false, "", 1},
      {"#NEXUS\nBEGIN DATA; DIMENSIONS NCHAR=4; MATRIX a ACGT;\n", false,
       "missing END command for the block that begins at line 2", 0},
      // a comment that never closes: the blocks it hides are not "no blocks"
      {"#NEXUS\n[ no end\nBEGIN TREES; TREE t = (a,b); END;\n", false,
       "missing \"]\" for the comment that begins at line 2", 0},
      {"#NEXUS\nBEGIN TREES; TREE t = (a,b); END;\n[ [inner] no end\n", false,
       "missing \"]\" for the comment that begins at line 3", 1},
      {"#NEXUS\nfoo END;", false, "Error parsing Nexus file. Thought we found a block but were wrong", 0},
      {"#NEXUS\nBEGIN DATA; DIMENSIONS NCHAR=4; MATRIX a ACGT; END;\nBEGIN NOTES; TEXT x; END;\n"
       "BEGIN PAUP; set x; END;", true, "", 3},
  };
  for (const auto& c : cases) {
    auto r = ReadNexus(c.Text);
    EXPECT_EQ(r->Ok, c.Ok) << c.Text << ": " << r->File.ErrorMessage << r->Thrown;
    // Skips the comparison for cases without a text. One of them does fail, the stray ] in
    // cases[4], and its exception is checked after the loop.
    if (!c.Error.empty()) {
      // Takes whichever channel carried the failure, so this table does not fix whether an error
      // is returned or thrown.
      EXPECT_EQ(r->Thrown.empty() ? r->File.ErrorMessage : r->Thrown, c.Error) << c.Text;
    }
    EXPECT_EQ(static_cast<int>(r->File.Blocks().size()), c.Blocks) << c.Text;
  }
  // Picks the stray ] case by its position, so a case inserted before it in the table would shift
  // this index.
  auto stray = ReadNexus(cases[4].Text);
  EXPECT_NE(stray->Thrown.find("An error occurred while validating the Nexus file: Nexus format error. Found "
                               "comment end character \"]\" outside of a comment at row: 2"),
            std::string::npos)
      << stray->Thrown;
}

TEST(NexusFile, SeveralBlocks) {
  auto r = ReadNexus(
      "#NEXUS\nBEGIN CHARACTERS; TITLE 'My  data'; DIMENSIONS NCHAR=4; MATRIX a ACGT; END;\n"
      "BEGIN DATA; DIMENSIONS NCHAR=4; MATRIX b TTTT; END;\n"
      "BEGIN TREES; TREE t = (a,b); END;\nBEGIN TREES; TREE t = (a,b); END;\n");
  ASSERT_TRUE(r->Ok) << r->File.ErrorMessage;
  // CHARACTERS and DATA blocks count as the same kind, and CharactersBlock() gives the first of
  // them in file order.
  EXPECT_EQ(r->File.DataBlockCount(), 2);
  EXPECT_EQ(r->File.CharactersBlock()->Labels, TStringList{"a"});
  // The two spaces inside the quoted title must survive, so the title cannot be rebuilt from
  // tokens joined by single spaces.
  EXPECT_EQ(r->File.CharactersBlock()->Title, "'My  data'");
  EXPECT_EQ(r->File.DataBlocks(1)->Title, "Data Block - 2");
  // Numbers in default titles run per kind: this is the fourth block of the file but the second
  // TREES block.
  EXPECT_EQ(r->File.TreeBlocks()[1]->Title, "Trees Block - 2");
  EXPECT_EQ(NexusBlockTypeName(r->File.DataBlocks(1)->BlockType), "CharactersBlock");

  // two failing blocks: the later one's message first, the earlier one's position
  auto bad = ReadNexus(
      "#NEXUS\nBEGIN DATA; DIMENSIONS NCHAR=4; FORMAT TRANSPOSE; MATRIX a ACGT; END;\n"
      "BEGIN DATA; DIMENSIONS NCHAR=4; FORMAT\n GAP=*; MATRIX a ACGT; END;\n");
  EXPECT_FALSE(bad->Ok);
  // The messages are joined by a carriage return and line feed. In the first block, BEGIN DATA;
  // and the DIMENSIONS command with their spaces fill 32 columns and FORMAT with its space 7 more,
  // so TRANSPOSE stands at column 40. In the second, the line break puts GAP=* on row 4 with the
  // symbol at column 6.
  EXPECT_EQ(bad->File.ErrorMessage,
            "unsupported GAP symbol - found \"*\"(row: 4, column: 6)\r\n"
            "the TRANSPOSE command is not supported(row: 2, column: 40)");
  EXPECT_EQ(bad->File.ErrorRow, 2);
  EXPECT_EQ(bad->File.ErrorColumn, 40);
}

TEST(NexusFile, TaxaBlock) {
  auto r = ReadNexus("#NEXUS\nBEGIN TAXA; DIMENSIONS NTAX=4; TAXLABELS A 'B c' 'semi;colon' Dd; END;\n");
  ASSERT_TRUE(r->Ok) << r->File.ErrorMessage;
  // The quoted labels hold a space and a semicolon, and neither may end the label or the TAXLABELS
  // command.
  EXPECT_EQ(r->File.TaxaBlocks()[0]->TaxLabels, (TStringList{"A", "'B c'", "'semi;colon'", "Dd"}));
  // a count that the labels contradict fails the file, naming the command and its row
  auto n = ReadNexus("#NEXUS\nBEGIN TAXA; DIMENSIONS NTAX=2; TAXLABELS A B C; END;\n");
  EXPECT_FALSE(n->Ok);
  EXPECT_EQ(n->File.TaxaBlocks()[0]->Message,
            "NTAX=2 in the DIMENSIONS command of the TAXA block, but the TAXLABELS command lists 3 taxa"
            "(row: 2, column: 29)");
}

// Counts and keys that the rest of the file contradicts are refused, naming the command and its
// row; TRANSPOSE=NO (the default, written out by common writers) is accepted.
TEST(NexusFile, CountsKeysAndTranspose) {
  // The % stands for the count and occurs once. With the #NEXUS line put in front, the DIMENSIONS
  // command is on row 3 and the number at column 17, which the expected messages name.
  const std::string taxa4 = "BEGIN TAXA;\nDIMENSIONS NTAX=%;\nTAXLABELS a b c d;\nEND;\n";
  auto withNtax = [&](const std::string& ntax) {
    // Works on a copy, so the template keeps its % for the next call.
    std::string t = taxa4;
    t.replace(t.find('%'), 1, ntax);
    return "#NEXUS\n" + t;
  };
  const struct {
    const char* Label;
    std::string Text;
    std::string Message;  // empty: the file reads
  } cases[] = {
      {"TRANSPOSE=NO", DataFile("FORMAT DATATYPE=DNA TRANSPOSE=NO;", "A ACGTACGT\nB ACGTACGA"), ""},
      {"TRANSPOSE", DataFile("FORMAT TRANSPOSE;", "A ACGTACGT\nB ACGTACGA"),
       "the TRANSPOSE command is not supported(row: 4, column: 8)"},
      {"TRANSPOSE=YES", DataFile("FORMAT TRANSPOSE=YES;", "A ACGTACGT\nB ACGTACGA"),
       "the TRANSPOSE command is not supported(row: 4, column: 8)"},
      {"NTAX above the labels", withNtax("5"),
       "NTAX=5 in the DIMENSIONS command of the TAXA block, but the TAXLABELS command lists 4 taxa(row: 3, column: 17)"},
      {"NTAX below the labels", withNtax("3"),
       "NTAX=3 in the DIMENSIONS command of the TAXA block, but the TAXLABELS command lists 4 taxa(row: 3, column: 17)"},
      {"NTAX of 0 in a TAXA block", withNtax("0"),
       "NTAX=0 in the DIMENSIONS command of the TAXA block must be at least 1(row: 3, column: 17)"},
      {"NTAX of -1 in a DATA block", DataFile("", "A ACGTACGT\nB ACGTACGA", "NTAX=-1 NCHAR=8"),
       "NTAX=-1 in the DIMENSIONS command must be at least 1(row: 3, column: 12)"},
      {"TRANSLATE key twice",
       "#NEXUS\nBEGIN TREES;\n TRANSLATE 1 a, 2 b,\n 1 c, 3 d;\nTREE t = ((1,2),3);\nEND;\n",
       "the TRANSLATE command gives the key 1 twice(row: 4, column: 2)"},
  };
  for (const auto& c : cases) {
    auto r = ReadNexus(c.Text);
    // Contradictions of this sort must be reported through ErrorMessage, not thrown.
    EXPECT_TRUE(r->Thrown.empty()) << c.Label << ": " << r->Thrown;
    if (c.Message.empty()) {
      EXPECT_TRUE(r->Ok) << c.Label << ": " << r->File.ErrorMessage;
      continue;
    }
    EXPECT_FALSE(r->Ok) << c.Label;
    // The column depends on the check: a count that conflicts with TAXLABELS points at the number,
    // column 17, while NTAX=-1 in a DATA block points at the word NTAX, column 12. For the
    // repeated TRANSLATE key the position is that of the second 1, on row 4.
    EXPECT_NE(r->File.ErrorMessage.find(c.Message), std::string::npos) << c.Label << ": " << r->File.ErrorMessage;
  }
}

// Keywords come out in upper case, so Begin becomes BEGIN, while the plain word x keeps its case.
// At this level a quoted label is not one token: the two quotes are tokens of their own around the
// text, and blanks between tokens are not returned.
TEST(NexusTokens, KindsAndCase) {
  testing::ScratchFolder dir;
  TNexusTokenizer t(dir.Write("k.nex", "Begin taxa 12 1.5 'x' = ;"));
  const std::pair<std::string, TNexusTokenKind> want[] = {
      {"BEGIN", nkBlockBegin}, {"TAXA", nkTaxa}, {"12", nkInteger}, {"1.5", nkDouble}, {"'", nkSingleQuote},
      {"x", nkString}, {"'", nkSingleQuote}, {"=", nkEquals}, {";", nkSemicolon}};
  for (const auto& [text, kind] : want) {
    TNexusToken tok;
    t.NextToken(tok);
    EXPECT_EQ(tok.Text, text);
    EXPECT_EQ(tok.Kind, kind) << text;
  }
  TNexusToken k;
  k.Row = 1;
  k.Column = 1;
  k.Text = "BEGIN";
  k.BaseType = btString;
  k.Kind = nkBlockBegin;
  // The string is compared whole, so the padding between the fields counts as much as the words.
  EXPECT_EQ(k.ToString(), "Row: 1       Col: 1       BaseType: String          NexusType: block-begin     Pattern: BEGIN");
}

}  // namespace
}  // namespace orva
