// The MATRIX read straight from the mapped file against the same file read token by token: the
// blocks, their data, messages and error places must be the same, whichever road a matrix took.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/EOrvaError.h"
#include "fileio/nexus/MNexusBlocks.h"
#include "fileio/nexus/MNexusFile.h"
#include "tests/core/ScratchFolder.h"

namespace orva {
namespace {

// What one reading of a file gave. Text is compared between the two roads; Direct is kept out of
// it because it is meant to differ.
struct TOutcome {
  std::string Text;  // everything the file and its blocks tell, one line each
  int Direct = 0;    // matrices read straight from the file
};

// Reads the file once by the chosen road and writes down all that can be observed. The two
// readings of a pair differ in the direct flag alone, so a difference in Text comes from the road
// taken.
TOutcome ReadWith(const std::string& file, bool direct, bool caseSensitive) {
  TNexusFile nexus(caseSensitive);
  nexus.FileName = file;
  nexus.DirectMatrix = direct;
  TOutcome o;
  std::string& t = o.Text;
  // A raised error becomes a line of the text, and the state of the reader is written down
  // afterwards all the same, so aborted readings are compared as fully as complete ones.
  try {
    t += "parse " + std::to_string(nexus.Parse()) + "\n";
  } catch (const EOrvaError& e) {
    t += "raised " + e.Message() + "\n";
  }
  t += "error " + nexus.ErrorMessage + " @" + std::to_string(nexus.ErrorRow) + ":" + std::to_string(nexus.ErrorColumn) + "\n";
  t += "data blocks " + std::to_string(nexus.DataBlockCount()) + "\n";
  for (const auto& block : nexus.Blocks()) {
    // The place of a block's error goes in with its message, so a right message at a wrong row or
    // column still counts as a difference.
    t += NexusBlockTypeName(block->BlockType) + " message " + block->Message + " @" + std::to_string(block->ErrorRow) +
         ":" + std::to_string(block->ErrorColumn) + "\n";
    for (const std::string& line : block->Describe()) t += line + "\n";
    // Blocks of other kinds hold no sequences and skip this part.
    if (const auto* c = dynamic_cast<const TCharactersBlock*>(block.get())) {
      t += "ntax " + std::to_string(c->NumTaxa) + " count " + std::to_string(c->SequenceCount()) + " missing " +
           c->FMissingSymbol + "\n";
      // Brackets around the label make blanks at its ends visible when two texts are compared.
      for (int i = 0; i < c->SequenceCount(); ++i) t += "[" + c->Labels[i] + "] " + std::string(c->Sequence(i)) + "\n";
    }
    if (const auto* x = dynamic_cast<const TTaxaBlock*>(block.get()))
      for (const std::string& label : x->TaxLabels) t += "taxon " + label + "\n";
  }
  o.Direct = nexus.DirectMatrixCount();
  return o;
}

// Wraps commands and rows into one data block. The semicolon that ends the matrix is added here,
// so a matrix text with its own leaves a second, empty one behind. A caller that passes its own
// ending replaces END; and must supply it again. The leading #NEXUS line is 7 characters long,
// which is what the cases cut off with substr(7) to append a block to other text.
std::string Data(const std::string& commands, const std::string& matrix, const std::string& after = "END;\n") {
  return "#NEXUS\nBEGIN DATA;\n" + commands + "\nMATRIX\n" + matrix + "\n;\n" + after;
}

// Expects plain \n line ends; a text that already had \r\n would come out with \r\r\n.
std::string Crlf(std::string s) {
  std::string r;
  for (char c : s) r += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return r;
}

// Fits kRows exactly, three taxa of eight sites, so a case that changes one thing in either of
// them shows the effect of that change alone.
const std::string kDims = "DIMENSIONS NTAX=3 NCHAR=8;";
const std::string kRows = "a ACGTACGT\nb ACGTACGA\nc ACGTACGG";
// A later block with an error, so that the places after the matrix are compared too.
const std::string kBadTrees = "END;\nBEGIN TREES;\n TRANSLATE 1 a 2 b;\n TREE t = (1,2);\nEND;\n";

// Each text is read by both roads, and the outcome must match whether or not the direct road took
// the matrix. The number beside the text pins which road that was: 2 for two data blocks, 0 where
// the reader must fall back to the tokens. A case can therefore fail by its road although the data
// agree.
TEST(NexusDirectMatrix, SameBlocksDataAndErrorsAsTheTokens) {
  const struct {
    const char* Label;
    std::string Text;
    int Direct;  // matrices expected to be read straight from the file
  } cases[] = {
      {"sequential", Data(kDims + "\nFORMAT DATATYPE=DNA MISSING=N GAP=~;", kRows), 1},
      {"interleaved, a blank line, no NTAX",
       Data("DIMENSIONS NCHAR=8;\nFORMAT INTERLEAVE;", "a ACGT\nb AAAA\n\na TTTT\nb GGGG"), 1},
      {"interleaved, a label alone on its line", Data("DIMENSIONS NCHAR=8;\nFORMAT INTERLEAVE;", "a\nACGT\nb AC GT\na TTTT\nb GGGG"), 1},
      {"wrapped rows, a label alone", Data(kDims, "a\nACGT\n ACGT\nb ACG TAC\n GT c\tACGTACGG"), 1},
      {"quoted names with blanks and a tab",
       Data(kDims, "'Homo  sapiens' ACGTACGT\n'Pan\ttroglodytes'ACGTACGA\n'x, = \"y\"' ACGTACGG"), 1},
      {"quoted names, interleaved",
       Data("DIMENSIONS NTAX=2 NCHAR=8;\nFORMAT INTERLEAVE;", "'Homo sapiens' ACGT\nB AAAA\n'Homo sapiens' TTTT\nB GGGG"), 1},
      {"comments inside the matrix",
       Data(kDims, "[first] a ACGT[in a word]ACGT\nb [over\nlines [nested] ] ACGTACGA\n[x]c ACGTACGG [end]"), 1},
      {"comments inside an interleaved matrix",
       Data("DIMENSIONS NCHAR=8;\nFORMAT INTERLEAVE;", "a ACGT [c] TT [row\nend]\nb AAAA AA\n[c]a [c] TT\nb G[c]G"), 1},
      {"CR LF, then a later error", Crlf(Data(kDims + "\nFORMAT INTERLEAVE=no;", kRows, kBadTrees)), 1},
      {"CR only, then a later error", [] {
         std::string s = Data(kDims, kRows, kBadTrees);
         // Replaces in place, so the length of the text and the offsets in it stay the same and
         // only the kind of line end changes.
         for (char& c : s) if (c == '\n') c = '\r';
         return s;
       }(), 1},
      {"LF CR pairs", [] {
         std::string s = Data("DIMENSIONS NCHAR=8;\nFORMAT INTERLEAVE;", "a ACGT\nb AAAA\na TTTT\nb GGGG", kBadTrees);
         std::string r;
         // Each line end becomes the pair in reverse order, \n before \r. The faulty trees block
         // at the end brings the row count after the matrix into the comparison.
         for (char c : s) r += c == '\n' ? std::string("\n\r") : std::string(1, c);
         return r;
       }(), 1},
      {"byte-order mark and CR LF", "\xEF\xBB\xBF" + Crlf(Data(kDims, kRows, kBadTrees)), 1},
      {"title, link and a taxa block", "#NEXUS\nBEGIN TAXA; DIMENSIONS NTAX=3; TAXLABELS a b c; END;\n" +
                                           Data("TITLE 'My  data';\nLINK TAXA = Apes;\n" + kDims, kRows).substr(7), 1},
      {"two data blocks", Data(kDims, kRows) + Data("DIMENSIONS NTAX=2 NCHAR=4;", "x ACGT\ny TTTT").substr(7), 2},
      {"bad residue late in the matrix", Data(kDims, "a ACGTACGT\nb ACGTACGA\nc ACGTA!GG"), 1},
      {"lower-case keywords", "#nexus\nbegin characters;\ndimensions ntax=2 nchar=4;\nmatrix\nx ACGT\ny TTTT\n;\nend;\n", 1},
      {"mixed-case keywords", "#NEXUS\nBegin Characters;\nDimensions ntax=2 nchar=4;\nMatrix\nx ACGT\ny TTTT\n;\nEnd;\n", 1},
      {"matrix ends on the last row", Data(kDims, "a ACGTACGT\nb ACGTACGA\nc ACGTACGG;"), 1},
      {"empty matrix", Data("DIMENSIONS NCHAR=8;", ""), 1},
      // anything the direct road does not take is read from the tokens, with the same outcome
      {"match character", Data(kDims + "\nFORMAT MATCHCHAR=.;", "a ACGTACGT\nb ..T...-.\nc ........"), 0},
      {"too few characters", Data(kDims, "a ACGTACGT\nb ACGTACG\nc ACGTACGG"), 0},
      {"too many characters", Data(kDims, "a ACGTACGT\nb ACGTACGAA\nc ACGTACGG"), 0},
      {"too few characters, interleaved", Data("DIMENSIONS NCHAR=8;\nFORMAT INTERLEAVE;", "a ACGT\nb AAAA\na TTTT"), 0},
      {"more taxa than NTAX", Data("DIMENSIONS NTAX=2 NCHAR=8;", kRows), 0},
      {"fewer taxa than NTAX", Data("DIMENSIONS NTAX=4 NCHAR=8;", kRows), 0},
      {"missing END;", "#NEXUS\nBEGIN DATA;\n" + kDims + "\nMATRIX\n" + kRows + "\n;\n", 0},
      {"END without its semicolon", "#NEXUS\nBEGIN DATA;\n" + kDims + "\nMATRIX\n" + kRows + "\n;\nEND\n", 0},
      {"matrix without its semicolon", "#NEXUS\nBEGIN DATA;\n" + kDims + "\nMATRIX\n" + kRows + "\nEND;\n", 0},
      {"a label that spells a keyword", Data(kDims, "a ACGTACGT\nTree ACGTACGA\nc ACGTACGG"), 0},
      {"a doubled quote", Data(kDims, "'O''Brien' ACGTACGT\nb ACGTACGA\nc ACGTACGG"), 0},
      {"a semicolon in a quoted name", Data(kDims, "'semi;colon' ACGTACGT\nb ACGTACGA\nc ACGTACGG"), 0},
      {"a quote left open", Data(kDims, "'a ACGTACGT\nb ACGTACGA\nc ACGTACGG"), 0},
      {"a stray comment end", Data(kDims, "a ACGTACGT\nb ACGT]ACGA\nc ACGTACGG"), 0},
      {"a comment left open", Data(kDims, "a ACGTACGT\nb [ACGTACGA\nc ACGTACGG"), 0},
      {"a comma in a sequence", Data(kDims, "a ACGTACGT\nb ACG,TACG\nc ACGTACGG"), 0},
      {"FORMAT after the matrix", Data(kDims, "a ACGTACGT\nb ACGTACGA\nc ACGTACGG", "FORMAT INTERLEAVE;\nEND;\n"), 0},
      {"FORMAT after the matrix, harmless", Data(kDims, kRows, "FORMAT GAP=~;\nEND;\n"), 1},
      {"DIMENSIONS without its semicolon", Data("DIMENSIONS NTAX=3 NCHAR=8", kRows), 0},
      {"NCHAR of 0", Data("DIMENSIONS NTAX=3 NCHAR=0;", kRows), 0},
      {"a bad GAP symbol", Data(kDims + "\nFORMAT GAP=;;", kRows), 0},
      {"TRANSPOSE", Data(kDims + "\nFORMAT TRANSPOSE;", kRows), 0},
      {"a second MATRIX in the block", Data(kDims, kRows, "MATRIX x ACGT;\nEND;\n"), 1},
  };
  testing::ScratchFolder dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    // The same name is used for every case. Each reader is local to ReadWith and gone when it
    // returns, so no reader still holds the file when it is written again.
    const std::string file = dir.Write("t.nex", c.Text);
    const TOutcome tokens = ReadWith(file, false, false);
    const TOutcome direct = ReadWith(file, true, false);
    EXPECT_EQ(direct.Text, tokens.Text);
    // With the direct road switched off none may be taken, or the comparison above would set that
    // road against itself.
    EXPECT_EQ(tokens.Direct, 0);
    EXPECT_EQ(direct.Direct, c.Direct);
  }
}

// The tokenizer carries on after the matrix in the chunks it would have read, so a later error is
// placed alike wherever the matrix ends among the chunks; a case-sensitive reader takes only MATRIX.
TEST(NexusDirectMatrix, PlacesAfterTheMatrixWhereverItEnds) {
  testing::ScratchFolder dir;
  std::string rows;
  // Forty rows of 97 equal residues, cycling through A, C, G and T. With names and line ends they
  // come to 4230 characters (10 rows of 105 and 30 of 106).
  for (int i = 0; i < 40; ++i) rows += "taxon" + std::to_string(i) + " " + std::string(97, "ACGT"[i % 4]) + "\n";
  // Lengthens the comment in front of the block by 37 characters a round, from 0 to 1073, which
  // moves the end of the matrix to 30 different places in the file.
  for (int pad = 0; pad < 1100; pad += 37) {
    SCOPED_TRACE(pad);
    // The trees text opens with END; and so closes the data block, which is given no end of its
    // own here.
    const std::string text = "#NEXUS\n[" + std::string(static_cast<size_t>(pad), 'x') + "]\nBEGIN DATA;\nDIMENSIONS NCHAR=97;\nMATRIX\n" +
                             rows + ";\n" + kBadTrees;
    const std::string file = dir.Write("c.nex", text);
    for (bool caseSensitive : {false, true}) {
      const TOutcome tokens = ReadWith(file, false, caseSensitive);
      const TOutcome direct = ReadWith(file, true, caseSensitive);
      EXPECT_EQ(direct.Text, tokens.Text);
      // The keyword is written in capitals, so the direct road is expected with either setting of
      // case sensitivity.
      EXPECT_EQ(direct.Direct, 1);
      // Proves that the later error was really reported; without it two equal texts might say
      // nothing about the places after the matrix.
      EXPECT_NE(direct.Text.find("TRANSLATE statement- row: "), std::string::npos);
    }
  }
}

// Random matrices built from the pieces the direct road meets (quoted and plain names, comments,
// the three line ends, interleaved rows, wrapped rows) and the faults it must leave to the tokens
// (a residue too many or too few, a keyword, a stray bracket or quote): the same outcome each time.
TEST(NexusDirectMatrix, RandomMatricesReadAlike) {
  // The seed is fixed, so a failing round comes back under the same number when the test is run
  // again.
  std::mt19937 rng(20261216u);
  // Gives a number from 0 to n - 1; n must be at least 1, since a remainder by zero is undefined.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // Thirteen entries, and the pick(13) below has to follow if one is added or removed. Some are
  // harmless in a row, such as a blank or a closed comment; others, such as a lone bracket or
  // quote, break it.
  const char* const pieces[] = {" ", "\t", "[c]", "[a\nb]", "[[n]]", "'", "]", "[", ";", ",", "END", "data", "''"};
  testing::ScratchFolder dir;
  int direct = 0;
  for (int round = 0; round < 120; ++round) {
    SCOPED_TRACE(round);
    const int taxa = 1 + pick(5), sites = 1 + pick(12);
    const bool interleaved = pick(2) == 0, withNtax = pick(3) != 0;
    // Each of the three line ends comes up about one time in three: first \r\n against the rest,
    // then an even choice between \r and \n.
    const std::string eol = pick(3) == 0 ? "\r\n" : pick(2) == 0 ? "\r" : "\n";
    std::vector<std::string> names, seqs;
    for (int t = 0; t < taxa; ++t) {
      // About a third of the names are quoted with a blank inside, some of them with a tab as
      // well. The taxon number in each keeps the names of a round distinct.
      names.push_back(pick(3) == 0 ? "'n " + std::to_string(t) + (pick(2) ? "\tx'" : "'") : "n" + std::to_string(t));
      std::string s;
      for (int k = 0; k < sites; ++k) s += "ACGT-?"[pick(6)];
      seqs.push_back(s);
    }
    std::string matrix;
    const int parts = interleaved ? 1 + pick(3) : 1;
    for (int part = 0; part < parts; ++part) {
      // Cuts the sites into parts without gap or overlap: 7 sites in 3 parts give 0 to 2, 2 to 4
      // and 4 to 7. With fewer sites than parts some pieces are empty, for example 1 site in 3
      // parts, so a row may have no residues.
      const auto from = static_cast<size_t>(sites * part / parts), to = static_cast<size_t>(sites * (part + 1) / parts);
      for (int t = 0; t < taxa; ++t) {
        std::string row = seqs[static_cast<size_t>(t)].substr(from, to - from);
        // breaks inside a row: a blank, or (not interleaved) a line end
        const auto at = [&](int shift) { return static_cast<size_t>(pick(static_cast<int>(row.size()) + shift)); };
        // The position runs from 1 to size - 1, so the break falls inside the row and never at its
        // ends. Interleaved rows get only a blank, because a line end there would begin another
        // row.
        if (row.size() > 2 && pick(3) == 0) row.insert(1 + at(-1), interleaved || pick(2) ? " " : eol);
        // Here the position runs from 0 to size, both ends included, and is valid for an empty row
        // too.
        if (pick(10) == 0) row.insert(at(1), pieces[pick(13)]);
        if (pick(40) == 0) row += "A";
        // An empty row must be skipped, as pop_back on an empty string is undefined. After an
        // inserted piece the character dropped need not be a residue.
        if (pick(40) == 0 && !row.empty()) row.pop_back();
        // One label in four stands alone on its line; the others are followed by a blank or a tab.
        matrix += names[static_cast<size_t>(t)] + (pick(4) == 0 ? eol : std::string(pick(2) ? " " : "\t")) + row + eol;
      }
      // Puts an empty line after about half of the parts, the last one included.
      if (pick(2) == 0) matrix += eol;
    }
    std::string text = "#NEXUS" + eol + "BEGIN DATA;" + eol + "DIMENSIONS" + (withNtax ? " NTAX=" + std::to_string(taxa) : "") +
                       " NCHAR=" + std::to_string(sites) + ";" + eol + (interleaved ? "FORMAT INTERLEAVE;" + eol : "") +
                       "MATRIX" + eol + matrix + ";" + eol + "END;" + eol;
    // The text already has its END;, so the first five characters of the trees text, END; and its
    // line break, are cut off. The rest keeps its \n line ends, so a file may mix two kinds.
    if (pick(3) == 0) text += kBadTrees.substr(5);
    const std::string file = dir.Write("r.nex", text);
    const TOutcome tokens = ReadWith(file, false, false);
    const TOutcome fast = ReadWith(file, true, false);
    // Prints the generated file on a mismatch, as it exists nowhere else in readable form.
    EXPECT_EQ(fast.Text, tokens.Text) << text;
    direct += fast.Direct;
  }
  // Guards the test itself: if nearly all 120 rounds fell back to the tokens, the comparisons
  // would pass without having tried the direct road.
  EXPECT_GT(direct, 40);  // about half of them take the direct road
}

}  // namespace
}  // namespace orva
