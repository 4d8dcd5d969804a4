// The alignment grid's files without a window: the three writers line by line, the session file
// against bytes laid out by hand from its tables (older layouts, damaged files at every cut), and
// the import of traces, text and FASTA.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/EOrvaError.h"
#include "core/MRuntimeProgress.h"
#include "core/MSessionPlatform.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScratchFolder.h"
#include "tests/ui/alignment/AlignGridFixture.h"
#include "ui/alignment/MAlignImport.h"
#include "ui/alignment/MAlignSession.h"

namespace orva {
namespace {

namespace fs = std::filesystem;
using testing::FakeUserDialogs;
using testing::FillGrid;
using testing::Names;
using testing::Texts;
using V = std::vector<std::string>;

// One folder serves the whole program, so tests that use the same file name overwrite each other's
// file.
fs::path Folder() { return testing::ProgramScratchFolder(); }

// Binary mode keeps CR LF and zero bytes as they are. A file that cannot be opened reads as an
// empty string.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces any earlier content; the stream is closed on return, so the file can be read at once.
void WriteAll(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

// Splits at CR LF and drops the line ends. A text that ends in CR LF gives no empty last entry,
// while an empty line inside the text is kept.
V Lines(const std::string& text) {
  V r;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "every line ends in CR LF";
    // The loop has to end here: npos + 2 wraps round to 1, and the search would start again near
    // the beginning.
    if (end == std::string::npos) break;
    r.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return r;
}

// --- writers ---

TEST(AlignWriters, NexusAndOwnFormatBlocksOfSixty) {
  TAlignGrid grid;
  // Exactly two blocks of 60 sites, with the N as the very last one, so both the block limit and
  // the change of N to a question mark are tested at the edge.
  const std::string s120 = std::string(60, 'A') + std::string(59, 'C') + "N";
  FillGrid(grid, {{"Homo sapiens", s120}, {"b", "ACGT"}});
  grid.SetTitle("T");
  grid.SetFillEnd(true);
  grid.Sequence(0)->GroupName = "Primates";
  const fs::path nex = Folder() / "blocks.nexus", orv = Folder() / "blocks.orv";
  grid.SaveToPAUPFile(nex.string());
  grid.SaveToOrvaFile(orv.string());
  // The second sequence has 4 of 120 sites. Its 116 gaps follow as one line of their own, not
  // joined to the bases and not broken into blocks of 60.
  const V expectNexus = {"#NEXUS", "[ Title T]", "begin taxa;", "       dimensions ntax=2;", "       taxlabels",
                         "             Homo_sapiens", "             b", ";", "end;", "begin characters;",
                         "       dimensions nchar=120;",
                         "       format missing=? gap=- matchchar=. datatype=nucleotide;", "       matrix", "",
                         "Homo_sapiens", std::string(60, 'A'), std::string(59, 'C') + "?", "", "", "b", "ACGT",
                         std::string(116, '-'), ";", "end;"};
  EXPECT_EQ(Lines(ReadAll(nex)), expectNexus);
  // The CodeTable entry and the Domain line belong to protein-coding data; the next test switches
  // coding off and expects neither. The group is written in braces behind the name.
  const V expectOwn = {"#orva", "!Title T;", "!Format DataType=DNA indel=- CodeTable=Standard;", "",
                       "!Domain=Data property=Coding CodonStart=1;", "#Homo_sapiens_{Primates}",
                       std::string(60, 'A'), std::string(59, 'C') + "?", "", "", "#b", "ACGT", std::string(116, '-')};
  EXPECT_EQ(Lines(ReadAll(orv)), expectOwn);
}

TEST(AlignWriters, OwnFormatLabelsAndDataTypes) {
  // One row of the table: the info and group given to the sequence, the data type, and the label
  // and format lines they must produce. Info goes into quotes, the group into braces, and a group
  // of blanks is left out.
  struct Case {
    std::string Info, Group;
    bool IsDNA, Coding;
    std::string Label, Format;
  };
  const std::vector<Case> cases = {
      {"", "Primates", true, false, "#Homo_sapiens_{Primates}", "!Format DataType=DNA indel=-;"},
      {"from a zoo", "Primates", true, false, "#Homo_sapiens_\"from_a_zoo\"_{Primates}", "!Format DataType=DNA indel=-;"},
      {"", "  ", false, false, "#Homo_sapiens", "!Format DataType=Protein indel=-;"},
  };
  for (const Case& c : cases) {
    TAlignGrid grid;
    FillGrid(grid, {{"Homo sapiens", "MKX"}}, c.IsDNA);
    grid.SetIsProteinCoding(c.Coding);
    grid.Sequence(0)->SeqInfo = c.Info;
    grid.Sequence(0)->GroupName = c.Group;
    const fs::path p = Folder() / "labels.orv";
    grid.SaveToOrvaFile(p.string());
    const V lines = Lines(ReadAll(p));
    // Guards the indexes below. Without the Domain line the label is at index 4 and its data at 5,
    // after the file mark, title, format and an empty line.
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[2], c.Format);
    EXPECT_EQ(lines[4], c.Label);
    EXPECT_EQ(lines[5], c.IsDNA ? "MKX" : "MK?") << "X is missing only in protein data";
  }
}

TEST(AlignWriters, FastaPaddingAndNexusQuoting) {
  TAlignGrid grid;
  // The second "a" is stored as "a(2)", since names in the grid are kept distinct.
  FillGrid(grid, {{"a", "ACGTN"}, {"a", "ACGTACGT"}, {"x", "AC"}, {"plain_name", "A"}});
  grid.Sequence(2)->SeqName = "it's (x)";  // the name rules keep no quote; a file may
  grid.SetFillEnd(true);
  const fs::path fas = Folder() / "pad.fas", nex = Folder() / "pad.nex";
  grid.SaveToFASTAFile(fas.string());
  // Short rows are filled to the longest, eight sites. The N stays an N here, unlike in the Nexus
  // and own-format files.
  EXPECT_EQ(Lines(ReadAll(fas)),
            (V{">a", "ACGTN---", ">a(2)", "ACGTACGT", ">it's (x)", "AC------", ">plain_name", "A-------"}));
  grid.SetFillEnd(false);
  grid.SaveToFASTAFile(fas.string());
  EXPECT_EQ(Lines(ReadAll(fas))[1], "ACGTN");
  grid.SaveToPAUPFile(nex.string());
  const V lines = Lines(ReadAll(nex));
  // The names begin at index 5, behind the taxlabels line. Parentheses or a quote put the whole
  // name into single quotes, a quote inside is doubled, and a blank becomes an underscore.
  EXPECT_EQ(lines[5], "             a");
  EXPECT_EQ(lines[6], "             'a(2)'");
  EXPECT_EQ(lines[7], "             'it''s_(x)'");
  EXPECT_EQ(lines[8], "             plain_name");
  EXPECT_FALSE(grid.Modified());
}

// Rows read from FASTA give back their header lines, repeated ones too, whatever the name rules
// made of their names; a renamed row is written under its new name.
TEST(AlignWriters, FastaKeepsHeaderLinesOfRowsReadFromFasta) {
  const fs::path in = Folder() / "headers.fas", out = Folder() / "headers.out.fas";
  // The headers contain what a name cannot keep: blanks, equals signs, a repeated line, and a
  // blank at the end, which is the only part not written back.
  WriteAll(in, ">HBB_HUMAN Sw:Hbb_Human => HBB_HUMAN\nVHLTPE\n>gi|1|x  two=2 #3 \nMKV\n>dup a\nAC\n>dup a\nAD\n"
               ">renamed b\nMM\n");
  std::unique_ptr<TSequenceList> list = ReadForeignSequenceFile(in.string());
  ASSERT_EQ(list->Count(), 5);
  TAlignGrid grid;
  grid.AddStandardNameColumns();
  // Moves the sequences out of the list, so the list must not be used afterwards.
  grid.SetSequences(std::move(*list));
  EXPECT_EQ(grid.Sequence(0)->SeqName, "HBB_HUMAN_Sw:Hbb_Human___HBB_HUMAN") << "the name column as before";
  // Renaming gives up the stored header line of this row, so the export writes "mine" and not
  // "renamed b".
  grid.SetSequenceName(4, "mine");
  grid.SaveToFASTAFile(out.string());
  EXPECT_EQ(Lines(ReadAll(out)), (V{">HBB_HUMAN Sw:Hbb_Human => HBB_HUMAN", "VHLTPE", ">gi|1|x  two=2 #3", "MKV",
                                   ">dup a", "AC", ">dup a", "AD", ">mine", "MM"}));
}

TEST(AlignWriters, EmptyGridAndUnwritableTarget) {
  const fs::path p = Folder() / "keep.fas";
  WriteAll(p, "old");
  TAlignGrid empty;
  // Without sequences none of the three writers may open its target, since opening alone would
  // already empty the old file.
  testing::SetUpMainGrid(empty, true);
  empty.SaveToFASTAFile(p.string());
  empty.SaveToPAUPFile(p.string());
  empty.SaveToOrvaFile(p.string());
  EXPECT_EQ(ReadAll(p), "old");

  TAlignGrid grid;
  FillGrid(grid, {{"a", "ACGT"}});
  // An edit is needed first, as a freshly filled grid has nothing unsaved that the failed write
  // could lose.
  grid.InsertBases(0, 1, "A");
  ASSERT_TRUE(grid.Modified());
  EXPECT_THROW(grid.SaveToFASTAFile((Folder() / "no_such_folder" / "x.fas").string()), EOrvaError);
  EXPECT_TRUE(grid.Modified()) << "a failed write leaves the grid unsaved";
}

// --- sessions ---

// Little-endian fields laid out as the session tables give them.
struct TBytes {
  std::string B;
  TBytes& I(std::int32_t v) {
    // Lowest byte first. The cast to unsigned makes the shift well defined for negative values, so
    // -5 becomes FB FF FF FF.
    for (int k = 0; k < 4; ++k) B.push_back(static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * k)) & 0xFF));
    return *this;
  }
  TBytes& Y(int v) {
    B.push_back(static_cast<char>(v));
    return *this;
  }
  // A byte count in front and no zero byte behind: "CGT" becomes 03 00 00 00 and the three
  // letters.
  TBytes& S(const std::string& s) {
    I(static_cast<std::int32_t>(s.size()));
    B += s;
    return *this;
  }
  TBytes& D(double d) {
    char c[8];
    // Copies the double as it lies in memory, which matches the file's byte order on little-endian
    // machines.
    std::memcpy(c, &d, 8);
    B.append(c, 8);
    return *this;
  }
  // Appends without a count, for the file mark and for fields whose count is deliberately written
  // by hand.
  TBytes& Raw(const std::string& s) {
    B += s;
    return *this;
  }
  // Returns a copy with the CRC-32 of all bytes so far behind them: the sum starts with all bits
  // set and is inverted at the end. This object stays without a checksum, so more can still be
  // added to it.
  std::string WithCrc() const {
    std::uint32_t crc = 0xFFFFFFFFu;
    UpdateCrc32(B.data(), B.size(), crc);
    TBytes t{B};
    t.I(static_cast<std::int32_t>(~crc));
    return t.B;
  }
};

// One letter for each of the 64 codons. The offset nAt further down counts on this length.
const std::string kStandard = "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG";

// Section G of the hand-made session: two sequences (marks, info, GI, trace), every switch set
// away from its default, section version W (1001, 112 or 109).
TBytes GridSection(std::int32_t w, int styleBytes = 4) {
  TBytes b;
  b.I(w).S("Two seqs").Y(1).Y(1).S("Standard").S(kStandard).I(0).I(0).I(2);
  // One sequence: name, info, GI, bases, marked site, trace file and a closing number. The second
  // one leaves info, GI and trace empty and has no mark.
  b.S("alpha").S("first one").S("12345").S("ACGTACGTAC").I(4).S("/tmp/a.ab1").I(0);
  b.S("beta").S("").S("").S("ACG-ACG").I(0).S("").I(0);
  b.I(0).I(0).I(0).I(0).S("CGT").Y(1).Y(0).Y(0).Y(1).Y(0).Y(1).S("Courier New").I(0x0000FF).I(12);
  // The font style takes four bytes or a single one, depending on the layout being imitated.
  if (styleBytes == 4) b.I(3); else b.Y(3);
  // The last four numbers are the selection as left, right, top, bottom; they come back as the
  // rectangle {3, 1, 5, 2}.
  b.I(1).I(1).I(3).I(5).I(1).I(2);
  // The switch for conserved sites and its level, 70, exist only from section version 110 on; 109
  // ends before them.
  if (w >= 110) b.Y(1).I(70);
  return b;
}

TBytes ClustalSection() {
  TBytes b;
  // Here the count includes the closing zero byte: eight letters and the zero make 9.
  b.I(9).Raw(std::string("clustalw") + '\0').I(9).Raw(std::string("identity") + '\0');
  // Opening and extension penalties in pairs: DNA pairwise, DNA multiple, protein pairwise,
  // protein multiple.
  for (double d : {14.0, 6.5, 13.0, 6.25, 9.0, 0.15, 8.0, 0.25}) b.D(d);
  b.I(35).D(0.75).Y(1).Y(0).Y(0).Y(1).I(6).Y(0);
  return b;
}

// Puts a whole file together: mark, version, platform, grid section, ClustalW settings, checksum.
// The platform code is written only from version 1001 on, so for older versions the argument has
// no effect.
std::string Session(std::int32_t version, std::int32_t platform, const TBytes& grid) {
  TBytes b;
  b.Raw("#QAS").I(version);
  if (version >= 1001) b.I(platform);
  b.Raw(grid.B).Raw(ClustalSection().B);
  return b.WithCrc();
}

// The settings that ClustalSection writes as bytes, field for field; a change in one needs the
// same change in the other.
TClustalWSessionSettings GoldenClustal() {
  TClustalWSessionSettings c;
  c.DNAMatrix = clustalw;
  c.ProteinMatrix = identity;
  c.DNAPWGapOpeningPenalty = 14.0;
  c.DNAPWGapExtensionPenalty = 6.5;
  c.DNAMAGapOpeningPenalty = 13.0;
  c.DNAMAGapExtensionPenalty = 6.25;
  c.ProteinPWGapOpeningPenalty = 9.0;
  c.ProteinPWGapExtensionPenalty = 0.15;
  c.ProteinMAGapOpeningPenalty = 8.0;
  c.ProteinMAGapExtensionPenalty = 0.25;
  c.DelayDivergentCutoff = 35;
  c.TransitionWeight = 0.75;
  c.UseNegativeMatrix = true;
  c.ResidueSpecificPenalties = false;
  c.HydrophilicPenalties = false;
  c.EndGapSeparation = true;
  c.GapSeparationDistance = 6;
  c.ResetGaps = false;
  return c;
}

// Restores Bytes into a fresh grid; the parse result.
TSessionParse Restore(const std::string& bytes, TAlignGrid& grid, TClustalWSessionSettings& clustal) {
  TAlignSessionContent content;
  const TSessionParse r = ParseAlignSession(bytes, content);
  // The parser fills a separate content object, so after a refusal or an exception the grid and
  // the settings are as they were.
  if (r == TSessionParse::spRead) {
    grid.LoadSessionData(content.Grid);
    clustal = content.ClustalW;
  }
  return r;
}

TEST(AlignSession, GoldenBytesRestoreAndSaveAgain) {
  FakeUserDialogs dialogs;
  const std::string golden = Session(1001, 6, GridSection(1001));
  TAlignGrid grid;
  testing::SetUpMainGrid(grid, true);
  TClustalWSessionSettings clustal;
  ASSERT_EQ(Restore(golden, grid, clustal), TSessionParse::spRead);
  EXPECT_EQ(Names(grid), (V{"alpha", "beta"}));
  EXPECT_EQ(Texts(grid), (V{"ACGTACGTAC", "ACG-ACG"}));
  EXPECT_EQ(grid.Sequence(0)->MarkedSite, 4);
  EXPECT_EQ(grid.Sequence(0)->GI, "12345");
  EXPECT_EQ(grid.Sequence(0)->TraceFileName, "/tmp/a.ab1");
  EXPECT_EQ(grid.Title(), "Two seqs");
  EXPECT_EQ(grid.FontInfo(), (TAlignGridFont{"Courier New", 0xFF, 12, 3}));
  EXPECT_EQ(grid.Selection(), (TGridRect{3, 1, 5, 2}));
  EXPECT_TRUE(grid.ShowConserved());
  EXPECT_EQ(grid.ConservedLevel(), 70);
  EXPECT_EQ(clustal, GoldenClustal());
  EXPECT_FALSE(grid.Modified());
  bool cancelled = false;
  // Ties the writer to the hand-made bytes: version 1001, platform 6, the order of the fields and
  // the checksum must all agree, and nothing may be lost in between.
  EXPECT_EQ(BuildAlignSession(grid, clustal, nullptr, cancelled), golden) << "save, restore, save: the same bytes";
  EXPECT_TRUE(dialogs.Shown.empty());
}

TEST(AlignSession, OlderLayoutsRestore) {
  FakeUserDialogs dialogs;
  struct Case {
    const char* Name;
    std::string Bytes;
    bool Conserved;
  };
  const std::vector<Case> cases = {
      {"file version 500, no platform code", Session(500, 0, GridSection(1001)), true},
      {"grid section 112, one-byte style", Session(1001, 1, GridSection(112, 1)), true},
      {"grid section 109, no conserved fields", Session(1001, 6, GridSection(109, 1)), false},
  };
  for (const Case& c : cases) {
    TAlignGrid grid;
    testing::SetUpMainGrid(grid, true);
    TClustalWSessionSettings clustal;
    ASSERT_EQ(Restore(c.Bytes, grid, clustal), TSessionParse::spRead) << c.Name;
    EXPECT_EQ(Texts(grid), (V{"ACGTACGTAC", "ACG-ACG"})) << c.Name;
    EXPECT_EQ(grid.FontInfo().Style, 3) << c.Name;
    // A section without the fields must leave the switch off; the other two layouts bring it along
    // switched on.
    EXPECT_EQ(grid.ShowConserved(), c.Conserved) << c.Name;
    EXPECT_EQ(clustal, GoldenClustal()) << c.Name;
  }
  EXPECT_TRUE(dialogs.Shown.empty());
}

TEST(AlignSession, VersionPlatformAndChecksumQuestions) {
  {
    FakeUserDialogs dialogs;
    TAlignSessionContent content;
    // A wrong file mark is reported by the result alone. The single message counted below belongs
    // to version 111.
    EXPECT_EQ(ParseAlignSession("#QAX1234", content), TSessionParse::spNotSession);
    EXPECT_EQ(ParseAlignSession(Session(111, 0, GridSection(1001)), content), TSessionParse::spRefused);
    ASSERT_EQ(dialogs.Shown.size(), 1u);
    EXPECT_EQ(dialogs.Shown[0].Text, "Not yet implemented");
  }
  try {
    TAlignSessionContent content;
    // An unsupported platform throws instead of asking, and the message has to name both the
    // platform of the file and that of the program.
    ParseAlignSession(Session(1001, 2, GridSection(1001)), content);
    ADD_FAILURE() << "platform 2 was accepted";
  } catch (const EOrvaError& e) {
    EXPECT_NE(std::string(e.what()).find("Windows 64-bit"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("Linux 64-bit"), std::string::npos);
  }
  std::string altered = Session(1001, 6, GridSection(1001));
  // Only the stored checksum changes, never the data; a XOR with a non-zero value always gives
  // another byte. So after Yes the whole content can be restored.
  altered.back() = static_cast<char>(altered.back() ^ 0x5A);
  // Both answers start from a fresh grid with one row of its own, which shows whether anything was
  // replaced.
  for (TModalResult answer : {mrNo, mrYes}) {
    FakeUserDialogs dialogs;
    dialogs.Answers = {answer};
    TAlignGrid grid;
    FillGrid(grid, {{"kept", "AAA"}});
    TClustalWSessionSettings clustal;
    const TSessionParse r = Restore(altered, grid, clustal);
    ASSERT_EQ(dialogs.Shown.size(), 1u);
    EXPECT_EQ(dialogs.Shown[0].Type, mtError);
    EXPECT_NE(dialogs.Shown[0].Text.find("Cyclic Redundancy Check (CRC) has failed"), std::string::npos);
    if (answer == mrYes) {
      EXPECT_EQ(r, TSessionParse::spRead);
      EXPECT_EQ(Names(grid), (V{"alpha", "beta"}));
    } else {
      EXPECT_EQ(r, TSessionParse::spRefused);
      EXPECT_EQ(Names(grid), (V{"kept"}));
    }
  }
}

TEST(AlignSession, EmptyGridKeepsSequencesButReadsSettings) {
  TAlignGrid empty;
  // A protein grid without sequences, restored below into a DNA grid that has one. Title, data
  // type and sequences of the target must stay, while font, conserved-site settings and ClustalW
  // settings are taken over.
  testing::SetUpMainGrid(empty, false);
  empty.SetTitle("ignored");
  empty.SetFontInfo({"Mono", 5, 9, 1});
  empty.SetShowConserved(true);
  empty.SetConservedLevel(40);
  TClustalWSessionSettings clustal = GoldenClustal();
  bool cancelled = false;
  const std::string bytes = BuildAlignSession(empty, clustal, nullptr, cancelled);
  TAlignGrid grid;
  FillGrid(grid, {{"x", "ACGT"}});
  grid.SetTitle("mine");
  TClustalWSessionSettings restored;
  ASSERT_EQ(Restore(bytes, grid, restored), TSessionParse::spRead);
  EXPECT_EQ(Names(grid), (V{"x"}));
  EXPECT_EQ(grid.Title(), "mine");
  EXPECT_TRUE(grid.IsDNA());
  EXPECT_EQ(grid.FontInfo(), (TAlignGridFont{"Mono", 5, 9, 1}));
  EXPECT_TRUE(grid.ShowConserved());
  EXPECT_EQ(grid.ConservedLevel(), 40);
  EXPECT_EQ(restored, clustal);
}

// Every damaged form is refused with the reading error before anything reaches the grid.
TEST(AlignSession, DamagedFilesAreRefusedWhole) {
  FakeUserDialogs dialogs;
  const std::string good = Session(1001, 6, GridSection(1001));
  // The file without its four checksum bytes, so that each shortened version can get a matching
  // one.
  const std::string body = good.substr(0, good.size() - 4);
  // Expects an exception whose text starts with the reading error and, if a part is given, names
  // the field where the reader stopped. The label tells which case failed.
  auto expectDamaged = [](const std::string& bytes, const std::string& label, const std::string& part = "") {
    TAlignSessionContent content;
    try {
      ParseAlignSession(bytes, content);
      ADD_FAILURE() << label << ": accepted";
    } catch (const EOrvaError& e) {
      const std::string m = e.what();
      EXPECT_EQ(m.rfind(kAlignSessionReadError, 0), 0u) << label << ": " << m;
      if (!part.empty()) {
        EXPECT_NE(m.find(part), std::string::npos) << label << ": " << m;
      }
    }
  };
  // A header cut short.
  expectDamaged(std::string("#QAS\xe9\x03", 6), "version cut", "H2");
  expectDamaged(std::string("#QAS\xe9\x03\0\0\x06\0", 10), "platform cut", "H3");
  // Cut at every byte after the header, the checksum made to fit, so the parse meets the end.
  for (size_t cut = 12; cut < body.size(); ++cut) {
    TBytes b{body.substr(0, cut)};
    expectDamaged(b.WithCrc(), "cut at " + std::to_string(cut));
  }
  // Counts that lie.
  auto patched = [&](std::int32_t version, const TBytes& grid) { return Session(version, 6, grid); };
  TBytes g = GridSection(1001);
  // Adds up to 106: section version 4, title 4 + 8, two flags, code name 4 + 8, code table 4 + 64
  // and two numbers of 4 each. A change to the start of GridSection moves this offset.
  const size_t nAt = 4 + (4 + 8) + 2 + (4 + 8) + (4 + 64) + 8;  // G9 inside the section
  TBytes huge{g.B};
  // Claims 2147483647 sequences; the reader has to refuse the count itself, before it reserves or
  // reads anything for it.
  std::memcpy(huge.B.data() + nAt, "\xff\xff\xff\x7f", 4);
  expectDamaged(patched(1001, huge), "G9 huge", "G9");
  TBytes negative{g.B};
  // The bytes stand for -2, which has to be reported as negative and not taken for a huge unsigned
  // number.
  std::memcpy(negative.B.data() + nAt, "\xfe\xff\xff\xff", 4);
  expectDamaged(patched(1001, negative), "G9 negative", "negative");
  // G19 of 5000 with 5000 bytes behind it.
  TBytes font;
  font.I(1001).S("").Y(0).Y(0).S("").S("").I(0).I(0).I(0).I(0).I(0).I(0).I(0).S("").Y(0).Y(0).Y(0).Y(0).Y(0).Y(0);
  // The 5000 bytes are really there, so it is the length of the font name that is refused and not
  // an early end of the file.
  font.S(std::string(5000, 'F')).I(0).I(8).I(0).I(1).I(1).I(1).I(1).I(1).I(1).Y(0).I(100);
  expectDamaged(patched(1001, font), "G19 5000", "G19");
  TBytes negName;
  negName.I(1001).I(-5);
  expectDamaged(patched(1001, negName), "negative title count", "negative");
  // Matrix names.
  for (const auto& [name, c1] : std::vector<std::pair<std::string, std::string>>{
           {"no enumeration value", std::string("\x04\0\0\0foo\0", 8)},
           {"count 1", std::string("\x01\0\0\0\0", 5)},
           {"no zero byte", std::string("\x03\0\0\0iub", 7)}}) {
    TBytes b;
    // The first 13 bytes of the settings, a count of 4 bytes and 9 bytes of matrix name, are
    // replaced by the bad name; all that follows is intact.
    b.Raw("#QAS").I(1001).I(6).Raw(g.B).Raw(c1).Raw(ClustalSection().B.substr(13));
    expectDamaged(b.WithCrc(), name, "C1");
  }
  // All checksums that were reached fit, so no question about them may have come up.
  EXPECT_TRUE(dialogs.Shown.empty());
}

TEST(AlignSession, FailedOrCancelledSaveKeepsTheOldFile) {
  TAlignGrid grid;
  FillGrid(grid, {{"a", "ACGT"}, {"b", "AC"}});
  grid.InsertBases(0, 1, "A");
  const fs::path p = Folder() / "old.qas";
  WriteAll(p, "previous session");
  const fs::path locked = Folder() / "locked";
  // The folder is made read-only for the first attempt and writable again afterwards, so that it
  // can be cleaned up.
  fs::create_directories(locked);
  ::chmod(locked.c_str(), 0500);
  if (::access(locked.c_str(), W_OK) != 0) {  // root writes anywhere
    EXPECT_THROW(SaveAlignSessionFile((locked / "s.qas").string(), grid, {}, nullptr), EOrvaError);
  }
  EXPECT_TRUE(grid.Modified());
  EXPECT_FALSE(fs::exists(locked / "s.qas"));
  ::chmod(locked.c_str(), 0700);

  TRuntimeProgress progress;
  // The stop is requested before the save begins, so the save is sure to notice it; it must return
  // false with the old file untouched.
  progress.SetStopExecution(true);
  EXPECT_FALSE(SaveAlignSessionFile(p.string(), grid, {}, &progress, 0));
  EXPECT_EQ(ReadAll(p), "previous session");
  EXPECT_TRUE(grid.Modified());
  // The same call without a progress window succeeds, replaces the old file and is the only one to
  // clear the modified flag.
  EXPECT_TRUE(SaveAlignSessionFile(p.string(), grid, {}, nullptr));
  EXPECT_FALSE(grid.Modified());
  TAlignSessionContent content;
  EXPECT_EQ(ReadAlignSessionFile(p.string(), content), TSessionParse::spRead);
  EXPECT_EQ(content.Grid.Sequences.Count(), 2);
}

// --- import ---

TEST(AlignImport, NucleotideOrProteinDecision) {
  // One letter that is no nucleotide weighs as much as 27 nucleotides. N counts as a nucleotide:
  // if it were skipped, the row of Ns would have 27 x 1 against 4 and be taken for protein. Gaps
  // and question marks alone decide nothing and leave it at DNA.
  struct Case {
    std::string Text;
    bool Protein;
  };
  const std::vector<Case> cases = {
      {std::string(27, 'A') + "L", true},          // 27 x 1 >= 27
      {std::string(28, 'A') + "L", false},         // 27 < 28
      {std::string(99, 'G') + "L", false},         // one L in 100
      {"acgtnnnn", false},                         // N is any base, not asparagine
      {"ACGTNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNL", false},
      {"MKVLAAGIVG", true},
      {"----????", false},
  };
  for (const Case& c : cases) {
    TSequenceList list;
    auto s = std::make_unique<TSequence>();
    s->UntranslatedSeqData = c.Text;
    list.Add(std::move(s));
    EXPECT_EQ(LooksLikeProtein(list), c.Protein) << c.Text;
  }
}

TEST(AlignImport, PlainTextFile) {
  const fs::path p = Folder() / "seq1.txt";
  WriteAll(p, "ACG T\r\n  NNA \n");
  TAlignGrid grid;
  testing::SetUpMainGrid(grid, true);
  FakeUserDialogs dialogs;
  // Both lines form one sequence: blanks and line ends of either kind are dropped, and the name
  // comes from the file name without its extension.
  ASSERT_TRUE(grid.InsertFile(p.string()));
  EXPECT_EQ(Names(grid), (V{"seq1"}));
  EXPECT_EQ(Texts(grid), (V{"ACGTNNA"}));
  EXPECT_TRUE(dialogs.Shown.empty());

  // In protein data a 'J' is asked about once per such character; Cancel inserts nothing.
  const fs::path q = Folder() / "prot.seq";
  WriteAll(q, "MKJJV\n");
  TAlignGrid prot;
  FillGrid(prot, {{"p", "MKV"}}, false);
  // The first J is let through and the second cancelled. That cancels the whole file, so the part
  // already accepted is not inserted either.
  dialogs.Answers = {mrIgnore, mrCancel};
  EXPECT_FALSE(prot.InsertFile(q.string()));
  EXPECT_EQ(dialogs.Shown.size(), 2u);
  EXPECT_EQ(dialogs.Shown[0].Text, "Invalid character found. Continue?");
  EXPECT_EQ(prot.NoOfSeqs(), 1);
}

// An ABIF file: the header's directory entry at 6 (count at 18, offset at 26), entries of 28 bytes.
std::string Abif(const std::vector<std::tuple<std::string, int, std::string>>& tags, bool macBinary = false,
                 bool directoryBeyondEnd = false) {
  // This format stores numbers with the highest byte first, the opposite of the session files.
  auto be32 = [](std::string& s, std::uint32_t v) {
    for (int k = 3; k >= 0; --k) s.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
  };
  std::string data;
  std::vector<std::uint32_t> offsets;
  const std::uint32_t dataStart = 128;
  for (const auto& [name, number, bytes] : tags) {
    // An offset is noted for short values too, although it goes unused, so that offsets and tags
    // share one index.
    offsets.push_back(dataStart + static_cast<std::uint32_t>(data.size()));
    if (bytes.size() > 4) data += bytes;
  }
  const auto dirOffset = static_cast<std::uint32_t>(dataStart + data.size());
  std::string f = "ABIF";
  f += std::string("\0\x65", 2);
  f += "tdir";
  be32(f, 1);
  f += std::string("\x04\x03\x00\x1c", 4);
  be32(f, static_cast<std::uint32_t>(tags.size()));
  be32(f, static_cast<std::uint32_t>(tags.size() * 28));
  // For the damaged variant the directory is said to start at 1048576, far behind the end of the
  // small file.
  be32(f, directoryBeyondEnd ? 1u << 20 : dirOffset);
  be32(f, 0);
  // Fills the header with zeros up to byte 128, where the offsets computed above expect the data
  // to begin.
  f.resize(dataStart, '\0');
  f += data;
  for (size_t k = 0; k < tags.size(); ++k) {
    const auto& [name, number, bytes] = tags[k];
    f += name;
    be32(f, static_cast<std::uint32_t>(number));
    f += std::string("\x00\x02\x00\x01", 4);
    // Number of elements and size in bytes are equal because each element is one byte long.
    be32(f, static_cast<std::uint32_t>(bytes.size()));
    be32(f, static_cast<std::uint32_t>(bytes.size()));
    // A value of at most four bytes stands in the entry itself, where a longer one has its offset:
    // a length byte with "xy" is stored as three bytes and a zero.
    if (bytes.size() > 4) {
      be32(f, offsets[k]);
    } else {
      std::string inline4 = bytes;
      inline4.resize(4, '\0');
      f += inline4;
    }
    be32(f, 0);
  }
  // The 128 bytes in front do not change the offsets inside, which still count from the ABIF mark;
  // a reader has to add them.
  return macBinary ? std::string(128, 'M') + f : f;
}

TEST(AlignImport, AbiTraces) {
  // The sample name begins with its length in one byte: 0x0A is 10, the length of "sample0001".
  const std::string smpl = std::string(1, '\x0a') + "sample0001";
  struct Case {
    const char* Label;
    std::string Bytes;
    std::string Name, Text;
  };
  const std::vector<Case> cases = {
      {"plain", Abif({{"SMPL", 1, smpl}, {"PBAS", 1, "ACGTTGCA"}}), "sample0001", "ACGTTGCA"},
      {"MacBinary header", Abif({{"SMPL", 1, smpl}, {"PBAS", 1, "ACGTTGCA"}}, true), "sample0001", "ACGTTGCA"},
      {"PBAS 2 only", Abif({{"PBAS", 2, "ACGTTGCA"}, {"SMPL", 1, smpl}}), "sample0001", ""},
      {"inline two-character name", Abif({{"SMPL", 1, std::string("\x02xy", 3)}, {"PBAS", 1, "ACGTA"}}), "xy",
       "ACGTA"},
  };
  for (const Case& c : cases) {
    const fs::path p = Folder() / "trace.ab1";
    WriteAll(p, c.Bytes);
    TAlignGrid grid;
    testing::SetUpMainGrid(grid, true);
    FakeUserDialogs dialogs;
    ASSERT_TRUE(grid.InsertFile(p.string())) << c.Label;
    ASSERT_EQ(grid.NoOfSeqs(), 1) << c.Label;
    // Compares only the beginning of the name, so the grid may add something behind it.
    EXPECT_EQ(grid.Sequence(0)->SeqName.substr(0, c.Name.size()), c.Name) << c.Label;
    // With only a second PBAS entry the text is empty, yet the row is still inserted with its name
    // and trace file.
    EXPECT_EQ(grid.Sequence(0)->UntranslatedSeqData, c.Text) << c.Label;
    EXPECT_EQ(grid.Sequence(0)->TraceFileName, p.string()) << c.Label;
  }
  // Into protein data: asked first; Cancel inserts nothing.
  {
    const fs::path p = Folder() / "into_protein.ab1";
    WriteAll(p, Abif({{"SMPL", 1, smpl}, {"PBAS", 1, "ACGT"}}));
    TAlignGrid prot;
    FillGrid(prot, {{"p", "MKV"}}, false);
    FakeUserDialogs dialogs;
    dialogs.Answers = {mrCancel};
    EXPECT_FALSE(prot.InsertFile(p.string()));
    ASSERT_EQ(dialogs.Shown.size(), 1u);
    EXPECT_EQ(dialogs.Shown[0].Text, "You are inserting DNA data in protein data.");
    EXPECT_EQ(prot.NoOfSeqs(), 1);
  }
  const fs::path bad = Folder() / "bad.abi";
  WriteAll(bad, Abif({{"SMPL", 1, smpl}, {"PBAS", 1, "ACGTTGCA"}}, false, true));
  TAlignGrid grid;
  testing::SetUpMainGrid(grid, true);
  FakeUserDialogs dialogs;
  // A damaged trace does not throw out of InsertFile: it shows one message, returns false and
  // leaves the grid empty.
  EXPECT_FALSE(grid.InsertFile(bad.string()));
  EXPECT_EQ(grid.NoOfSeqs(), 0);
  ASSERT_EQ(dialogs.Shown.size(), 1u);
  EXPECT_EQ(dialogs.Shown[0].Text.rfind("Oh no! An error occurred: ", 0), 0u);
}

}  // namespace
}  // namespace orva
