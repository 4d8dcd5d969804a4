// Foreign formats converted into the own format: the lines written after the three header lines,
// the name=sequence list, and the failures shown to the user.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "core/EOrvaError.h"
#include "core/MStringUtils.h"
#include "fileio/MFormatConvertToOrva.h"
#include "fileio/MLexSeq.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScratchFolder.h"
#include "tests/fileio/OwnFormatTestUtil.h"

namespace orva {
namespace {

using testing::FakeUserDialogs;

TEST(FormatConvertToOrva, FormatsFromExtensionsAndDisplayTexts) {
  struct TCase {
    const char* File;
    TImportFormatType ByExtension;
    TImportFormatType ByDisplayText;
  };
  const TCase cases[] = {
      {"dir.x/data.fst", gm_FASTA, gm_NONE},  {"data.FA", gm_FASTA, gm_FASTA},  {"data.phy", gm_PHYLIP, gm_PHYLIP},
      {"data.nex", gm_NEXUS, gm_NEXUS},       {"data.aln", gm_ALN, gm_ALN},     {"data.txt", gm_NONE, gm_NONE},
      {"noextension", gm_NONE, gm_NONE},      {"a.gcg", gm_GCG, gm_GCG},        {"a.xml", gm_XML, gm_XML},
      {"a.nbrf", gm_NBRF, gm_NBRF},           {"a.msf", gm_MSF, gm_MSF},        {"a.ig", gm_IG, gm_IG},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(TFormatConvertToOrva::FormatFromExtension(c.File), c.ByExtension) << c.File;
    EXPECT_EQ(TFormatConvertToOrva::FormatFromDisplayText(c.File), c.ByDisplayText) << c.File;
  }
}

struct TConvertCase {
  const char* Label;
  TImportFormatType Format;
  TStringList Input;
  TStringList Written;  // after "#Orva", the title and the empty line
  std::vector<std::pair<std::string, std::string>> Sequences;
};

class ConvertCases : public ::testing::TestWithParam<TConvertCase> {};

TEST_P(ConvertCases, WritesTheOwnFormatAndCollectsTheSequences) {
  const TConvertCase& c = GetParam();
  FakeUserDialogs dialogs;
  dialogs.Answers = {mrYes};  // the PHYLIP question, when asked
  TFormatConvertToOrva conv(c.Input, c.Format);
  conv.FileName = "dir/in.file";
  const TStringList* out = conv.Convert();
  ASSERT_NE(out, nullptr) << (dialogs.Shown.empty() ? "" : dialogs.Shown.back().Text);
  ASSERT_GE(out->size(), 3u);
  EXPECT_EQ((*out)[0], "#Orva");
  EXPECT_EQ((*out)[1], "!Title in.file;");
  const size_t first = (*out)[2].starts_with("!Format") ? 4 : 3;  // the gap declaration of MSF and GCG
  EXPECT_EQ(TStringList(out->begin() + first, out->end()), c.Written);
  EXPECT_EQ(conv.SequencesByName().Entries(), c.Sequences);
}

const TConvertCase kConvertCases[] = {
    {"fasta", gm_FASTA, {">seq 1", "ACGT", "GG", ">a#b=c", "", ">empty"},
     {"#seq_1", "ACGT", "GG", "#a*b_c", "#empty"}, {{"seq_1", "ACGTGG"}}},
    {"pir description is not sequence", gm_PIR, {">P1;HBA_HUMAN", "hemoglobin; alpha", "MKV*"},
     {"#HBA_HUMAN", "MKV"}, {{"HBA_HUMAN", "MKV"}}},
    {"ig terminator", gm_IG, {";comment", ";more", "seqA", "ACGT", "ACGT1", ";c", "B", "GG1"},
     {"#seqA", "ACGT", "ACGT", "#B", "GG"}, {{"seqA", "ACGTACGT"}, {"B", "GG"}}},
    {"gcg", gm_GCG,
     {"!!NA_SEQUENCE 1.0", "", "free text", "", "alpha  Length: 12  Type: N  Check:  828 ..", "", "  1 ACGT.ACGTA ~G"},
     {"#alpha", "ACGT-ACGTA -G"}, {{"alpha", "ACGT-ACGTA-G"}}},
    // Remarks between two of '<' and '>': inside residue lines, on lines of their own, over lines.
    {"gcg remarks", gm_GCG,
     {"x  Length: 20  Type: N  Check: 1 ..", "<", "  9 a remark", "<", "  1 AC<note<GT >n>AC<end>", "<a<",
      "  7 <at the start<GG>>TT <open", "still open<", "  9 CC>at the end>", "!!AA_SEQUENCE", "  1 ACGT"},
     {"#x", "ACGT AC", "GGTT", "CC"}, {{"x", "ACGTACGGTTCC"}}},
    {"xml", gm_XML, {"<seq>", "<name>x1</name>", "<seq-data>AC-GT</seq-data>", "<other>junk</other>"},
     {"#x1", "AC-GT"}, {{"x1", "AC-GT"}}},
    {"clustal counts, conservation line, residue-letter names", gm_ALN,
     {"CLUSTAL W", "", "human ACGT-ACGT 9", "CAT   ACGTTACGT 9", "      **** ****", "", "human ACGT", "CAT   ACGA", "      ***"},
     {"#human", "ACGT-ACGT", "ACGT", "", "#CAT", "ACGTTACGT", "ACGA", ""},
     {{"human", "ACGT-ACGTACGT"}, {"CAT", "ACGTTACGTACGA"}}},
    {"phylip strict", gm_PHYLIP, {"2 8", "alpha00000ACGTACGT", "beta000000ACGTTTTT"},
     {"#alpha00000", "ACGTACGT", "", "#beta000000", "ACGTTTTT", ""},
     {{"alpha00000", "ACGTACGT"}, {"beta000000", "ACGTTTTT"}}},
    {"phylip interleaved, names repeated or not", gm_PHYLIP,
     {" 2 24", "alpha     ACGTACGTAC GT", "beta      TTTTTTTTTT TT", "", "alpha ACGTACGTAC GT", "TTTTTTTTTT TT"},
     {"#alpha", "ACGTACGTAC GT", "ACGTACGTAC GT", "", "#beta", "TTTTTTTTTT TT", "TTTTTTTTTT TT", ""},
     {{"alpha", "ACGTACGTACGTACGTACGTACGT"}, {"beta", "TTTTTTTTTTTTTTTTTTTTTTTT"}}},
    {"msf gaps become the gap symbol", gm_MSF,
     {"x.msf MSF: 6 Type: N", " Name: a  Len: 6", " Name: b  Len: 6", "//", "   1    6", "a  AC.GT~", "b  ACAGTT"},
     {"#a", "AC-GT-", "", "#b", "ACAGTT", ""}, {{"a", "AC-GT-"}, {"b", "ACAGTT"}}},
    {"nexus", gm_NEXUS, {"#NEXUS", "begin data;", "MATRIX [c] A ACGT", "B ACGA;", "end;"},
     {"#A", "ACGT", "", "#B", "ACGA", ""}, {{"A", "ACGT"}, {"B", "ACGA"}}},
    {"nexus interleaved", gm_NEXUS, {"format interleave;", "matrix A AC B GG", "A GT B TT;"},
     {"#A", "ACGT", "", "#B", "GGTT", ""}, {{"A", "ACGT"}, {"B", "GGTT"}}},
    // Names with blanks read back as one name each.
    {"phylip strict names with blanks", gm_PHYLIP, {"2 8", "Squir MonkACGTACGT", "Human     ACGTTTTT"},
     {"#Squir_Monk", "ACGTACGT", "", "#Human", "ACGTTTTT", ""},
     {{"Squir_Monk", "ACGTACGT"}, {"Human", "ACGTTTTT"}}},
    {"phylip strict, a blank after the padded names, interleaved", gm_PHYLIP,
     {" 2 12", "Squir Monk ACGTACGTAC", "Human      ACGTTTTTAC", "", "           GT", "           GA"},
     {"#Squir_Monk", "ACGTACGTAC", "GT", "", "#Human", "ACGTTTTTAC", "GA", ""},
     {{"Squir_Monk", "ACGTACGTACGT"}, {"Human", "ACGTTTTTACGA"}}},
    // Strict interleaved files whose names fill their 10 columns and touch the residues (with
    // the writers' groups of ten or without): the first block's layout is strict.
    {"phylip strict interleaved, names touching the residues", gm_PHYLIP,
     {" 2 16", "Homo_sapieACGTACGT", "Pan_trogloACGTACGA", "", "ACGTAACC", "ACGAAACC"},
     {"#Homo_sapie", "ACGTACGT", "ACGTAACC", "", "#Pan_troglo", "ACGTACGA", "ACGAAACC", ""},
     {{"Homo_sapie", "ACGTACGTACGTAACC"}, {"Pan_troglo", "ACGTACGAACGAAACC"}}},
    {"phylip strict interleaved in groups of ten", gm_PHYLIP,
     {" 2 24", "Homo_sapieACGTACGTAC GT", "Pan_trogloTTTTTTTTTT TT", "", "ACGTACGTAC GT", "TTTTTTTTTT TT"},
     {"#Homo_sapie", "ACGTACGTAC GT", "ACGTACGTAC GT", "", "#Pan_troglo", "TTTTTTTTTT TT", "TTTTTTTTTT TT", ""},
     {{"Homo_sapie", "ACGTACGTACGTACGTACGTACGT"}, {"Pan_troglo", "TTTTTTTTTTTTTTTTTTTTTTTT"}}},
    {"ig names with blanks", gm_IG, {";c", "Squir Monk", "ACGT1", ";c", "B b", "GG1"},
     {"#Squir_Monk", "ACGT", "#B_b", "GG"}, {{"Squir_Monk", "ACGT"}, {"B_b", "GG"}}},
    // Comment lines before the first entry, annotation lines (and a citation that continues an
    // "R;" line) inside one.
    {"pir comments and annotations", gm_PIR,
     {"C; an alignment in the PIR format", "", ">P1;one", "first", "AC-T*", "", ">P1;two", "second",
      "C;Species: Homo sapiens", "R;Evans, M.J.", "Proc. Natl. Acad. Sci. U.S.A. 85, 9625-9629, 1988",
      "A;Title: a title", "F;2-4/Domain: x", "ACGA", "TT*"},
     {"#one", "AC-T", "#two", "ACGA", "TT"}, {{"one", "AC-T"}, {"two", "ACGATT"}}},
    // LF CR line ends: one break each, not a blank line inside the first block.
    {"clustal LF CR", gm_ALN, SplitLines("CLUSTAL W\n\r\n\rhuman ACGT\n\rCAT   ACGA\n\r\n\rhuman TT\n\rCAT   GG\n\r"),
     {"#human", "ACGT", "TT", "", "#CAT", "ACGA", "GG", ""}, {{"human", "ACGTTT"}, {"CAT", "ACGAGG"}}},
};

INSTANTIATE_TEST_SUITE_P(Formats, ConvertCases, ::testing::ValuesIn(kConvertCases));

// The title is the file's name; characters the own format reserves there are replaced, so a
// converted file always reads back, with its data unchanged.
TEST(FormatConvertToOrva, FileNamesWithReservedCharactersReadBack) {
  const std::pair<const char*, const char*> names[] = {
      {"dir/a;b.x", "a_b.x"}, {"c#d.x", "c_d.x"}, {"e!f.x", "e_f.x"}, {"dir/;#!.x", "___.x"}};
  for (const TConvertCase& c : kConvertCases) {
    if (c.Format == gm_FASTA || c.Format == gm_NEXUS) continue;  // read without conversion
    const auto unequal = [&](const auto& e) { return e.second.size() != c.Sequences[0].second.size(); };
    if (std::any_of(c.Sequences.begin(), c.Sequences.end(), unequal)) continue;  // not an alignment
    for (const auto& [name, title] : names) {
      FakeUserDialogs dialogs;
      dialogs.Answers = {mrYes};  // the PHYLIP question, when asked
      TFormatConvertToOrva conv(c.Input, c.Format);
      conv.FileName = name;
      const TStringList* out = conv.Convert();
      ASSERT_NE(out, nullptr) << c.Label;
      EXPECT_EQ((*out)[1], std::string("!Title ") + title + ";") << c.Label;
      TLexSeq r;
      const auto o = testing::ReadWith(
          r,
          [&](TLexSeq& l) {
            testing::UseBuiltInKeywords(l);
            l.LoadFromStrings(*out);
          },
          [&](TLexSeq& l) {
            if (!l.FormatRead() || l.DataType() == snNoToken)
              l.SetDataType(c.Format == gm_PIR ? snProtein : snNucleotide);
          });
      ASSERT_EQ(o.Message, "") << c.Label << " named " << name;
      EXPECT_EQ(r.Title(), title) << c.Label;
      ASSERT_EQ(r.NoOfOtus(), static_cast<int>(c.Sequences.size())) << c.Label;
      for (int i = 0; i < r.NoOfOtus(); ++i) {
        std::string shown = c.Sequences[static_cast<size_t>(i)].first;
        std::replace(shown.begin(), shown.end(), '_', ' ');  // as the reader shows names
        EXPECT_EQ(r.GetOtuName(i), shown) << c.Label;
        EXPECT_EQ(r.GetSequence(i), c.Sequences[static_cast<size_t>(i)].second) << c.Label;
      }
    }
  }
}

TEST(FormatConvertToOrva, MsfAndGcgDeclareTheirGapSymbol) {
  FakeUserDialogs dialogs;
  TFormatConvertToOrva conv({"x", " Name: a", "//", "a A.C"}, gm_MSF);
  ASSERT_NE(conv.Convert(), nullptr);
  EXPECT_EQ(conv.OutputLines[2], "!Format Indel=-;");
}

TEST(FormatConvertToOrva, FailuresAreShownAndNothingIsReturned) {
  struct TCase {
    TImportFormatType Format;
    TStringList Input;
    std::string Shown;
    TModalResult Answer;
  };
  const std::string phylip = "There was a problem converting your file to the ORVA format.\n\rError: ";
  const TCase cases[] = {
      {gm_NONE, {"x"}, "Oh no! conversion failed: " + std::string(kUnknownFormatMessage), mrNone},
      {gm_MSF, {"no slashes"}, "Oh no! conversion failed: The MSF file has no \"//\" line before its alignment.", mrNone},
      {gm_IG, {"A", ";last"}, "Oh no! conversion failed: The IG file ends after a comment line; a sequence name was expected.", mrNone},
      {gm_PHYLIP, {"x 8"}, phylip + "Expected number of sequences, no number found.", mrNone},
      {gm_PHYLIP, {"2"}, phylip + "Expected number of sites, no number found.", mrNone},
      {gm_PHYLIP, {"2 8 I"}, phylip + "The first line should ONLY contain the number of sequences, and the number of sites.  eg. 2 150 would mean 2 sequences, 150 sites.", mrNone},
      {gm_PHYLIP, {"2 8", "alpha00000ACGTACGT", "beta000000ACGTTTT"},
       phylip + "A sequence with an incorrect number of sites was encountered. 8 sites were expected but 7 were found for sequence #2. Please validate your Phylip file.", mrNo},
      {gm_PHYLIP, {"1 8", "alpha     ACGT", "beta_2    ACGT"}, phylip + "Invalid name found at line 3", mrYes},
      // Rows of a later block without names: one that holds no residues, and one that runs past
      // its sequence's sites (with blanks between its groups, and without).
      {gm_PHYLIP, {"2 8", "alpha     ACGT", "beta      ACGT", "", "ACG1", "ACGT"}, phylip + "Invalid name found at line 5", mrYes},
      {gm_PHYLIP, {"2 8", "alpha     ACGT", "beta      ACGT", "", "ACGTA", "ACGT"},
       phylip + "A sequence with an incorrect number of sites was encountered. 8 sites were expected but 9 were found for sequence #1. Please validate your Phylip file.", mrYes},
      {gm_PHYLIP, {"2 8", "alpha     ACGT", "beta      ACGT", "", "AC GT", "AC G TA"},
       phylip + "A sequence with an incorrect number of sites was encountered. 8 sites were expected but 9 were found for sequence #2. Please validate your Phylip file.", mrYes},
      // Header counts that the file cannot hold are refused before anything is sized by them.
      {gm_PHYLIP, {"100000000 8", "a         ACGTACGT"},
       phylip + "The first line gives 100000000 sequences, but only 1 lines follow it.", mrNone},
      {gm_PHYLIP, {"1 100000000", "a         ACGTACGT"},
       phylip + "The first line gives 100000000 sites, but only 18 characters follow it.", mrNone},
      // A repeated name (blanks and '_' meet in the own format) is refused as the FASTA reader does.
      {gm_FASTA, {">a b", "AC", ">c", "GG", "", ">a_b", "TT"},
       "Oh no! conversion failed: Two sequences have the name \"a_b\" (lines 1 and 6).", mrNone},
      {gm_PIR, {">P1;x", "d", "AC*", ">P1;x", "d", "GG*"},
       "Oh no! conversion failed: Two sequences have the name \"x\" (lines 1 and 4).", mrNone},
      {gm_ALN, {"CLUSTAL W", "", "human ACGT", "CAT   ACGA", "", "human TT", "dog   GG", "CAT   GG"},
       "Oh no! conversion failed: The name dog on line 7 is not among the names of the first block.", mrNone},
  };
  for (const TCase& c : cases) {
    FakeUserDialogs dialogs;
    if (c.Answer != mrNone) dialogs.Answers = {c.Answer};
    TFormatConvertToOrva conv(c.Input, c.Format);
    EXPECT_EQ(conv.Convert(), nullptr) << c.Shown;
    ASSERT_FALSE(dialogs.Shown.empty()) << c.Shown;
    EXPECT_EQ(dialogs.Shown.back().Text, c.Shown);
  }
  TFormatConvertToOrva empty(TStringList{}, gm_FASTA);
  EXPECT_EQ(empty.Convert(), nullptr);
}

// The explorer's import keeps every record of a repeated name a sequence of its own, in order.
TEST(FormatConvertToOrva, RepeatedFastaNamesStaySequencesOfTheirOwn) {
  FakeUserDialogs dialogs;
  for (const TImportFormatType format : {gm_FASTA, gm_PIR}) {
    const TStringList input = format == gm_FASTA ? TStringList{">dup", "ACGT", ">b x", "CC", ">dup", "GG", ">b_x", "TT"}
                                                 : TStringList{">P1;dup", "d", "ACGT*", ">P1;b x", "d", "CC*", ">P1;dup", "d",
                                                               "GG*", ">P1;b_x", "d", "TT*"};
    TFormatConvertToOrva conv(input, format);
    conv.KeepRepeatedNames = true;
    ASSERT_NE(conv.Convert(), nullptr);
    const std::vector<std::pair<std::string, std::string>> want = {
        {"dup", "ACGT"}, {"b_x", "CC"}, {"dup", "GG"}, {"b_x", "TT"}};
    EXPECT_EQ(conv.SequencesByName().Entries(), want) << format;
    EXPECT_EQ(conv.SequencesByName().IndexOfName("dup"), 0);
  }
  EXPECT_TRUE(dialogs.Shown.empty());
}

// The one-pass FASTA reader of the explorer's import collects what the converter collects with
// repeated names kept, on texts with every kind of break, blanks, control bytes, empty records and
// text before the first name; and it counts the residues it keeps by their byte.
TEST(FormatConvertToOrva, OnePassFastaReadCollectsWhatTheConverterCollects) {
  const std::string texts[] = {
      ">a\nACGT\nAC\n>b\nGG\n",
      ">a\r\nAC GT\r\n\r\n>b desc=x#1\r\nG\tG\r\n",
      ">a\rACGT\r>b\rTT\r",                  // breaks of old Mac files
      ">a\n\rAC\n\r>b\n\rTT",                 // LF CR, and no break at the end
      "junk before\n>a\nAC\n",                // text before the first name is no record
      ">empty\n>a\nAC\n>blank\n   \n>b\nT\n",  // records without residues go
      "  >  spaced name \t\nA C\x01G\x7fT\n",    // blanks and control bytes; DEL is kept
      ">\vname\nAC>GT\n>dup\nA\n>dup\nC\n",     // a '>' inside residues; repeated names
      "",
      "\n\n\n",
      ">only\n",
      std::string(">a\n") + std::string(5000, 'A') + "\n>b\n" + std::string(3, 'C'),
  };
  const testing::ScratchFolder folder;
  for (const std::string& text : texts) {
    const std::string file = folder.Write("in.fasta", text);
    TFormatConvertToOrva conv(file);
    conv.KeepRepeatedNames = true;
    conv.LoadInput();
    std::vector<std::pair<std::string, std::string>> want;
    if (conv.Convert() != nullptr) want = conv.SequencesByName().Entries();
    const TFastaSequences read = ReadFastaSequences(file);
    EXPECT_EQ(read.Records, want) << ::testing::PrintToString(text);
    std::array<std::size_t, 256> counts{};
    for (const auto& [name, residues] : want)
      for (const char c : residues) ++counts[static_cast<unsigned char>(c)];
    EXPECT_EQ(read.ByteCounts, counts) << ::testing::PrintToString(text);
  }
  EXPECT_THROW(ReadFastaSequences(folder.File("missing.fasta")), EOrvaError);
}

// Rows past the header's count stay unread; the user is told from which line.
TEST(FormatConvertToOrva, PhylipRowsPastTheCountAreNamedInAWarning) {
  FakeUserDialogs dialogs;
  TFormatConvertToOrva conv({"2 4", "a         ACGT", "b         ACGA", "", "c         ACGG"}, gm_PHYLIP);
  ASSERT_NE(conv.Convert(), nullptr);
  EXPECT_EQ(conv.SequencesByName().Count(), 2);
  ASSERT_FALSE(dialogs.Shown.empty());
  EXPECT_EQ(dialogs.Shown.back().Text,
            "The first line gives 2 sequences of 4 sites; the file goes on after them, from line 5, which was not read.");
}

}  // namespace
}  // namespace orva
