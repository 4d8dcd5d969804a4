/*
 * Pins how ini files are read, rewritten and converted to typed values, largely by comparing the
 * exact file text after an operation. Most tests put a small file in a scratch folder, work on it
 * through an ini object, then look at the raw text or read it through a second object.
 * TOrvaIniFile brings a change to the file at once, while TOrvaMemIniFile holds it until
 * UpdateFile or its destructor. The failure tests check that an error is raised and that nothing
 * on disk is lost or left over.
 */
#include "core/MOrvaIniFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <sstream>

#include "core/EOrvaError.h"
#include "tests/core/ScratchFolder.h"

namespace orva {
namespace {

using testing::ScratchFolder;

struct ReadCase {
  const char* text;
  const char* section;
  const char* ident;
  const char* viaIniFile;     // what TOrvaIniFile reads
  const char* viaMemIniFile;  // what TOrvaMemIniFile reads
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReadCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class IniReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniReadTest, BothClassesReadAsDesigned) {
  const ReadCase& c = GetParam();
  ScratchFolder dir;
  const std::string f = dir.Write("a.ini", c.text);
  // The two results differ only for a value in a matching pair of quotes: this class strips the
  // pair, the other keeps it. Unequal quotes or a single one stay as they are in both.
  EXPECT_EQ(TOrvaIniFile(f).ReadString(c.section, c.ident, "<default>"), c.viaIniFile);
  EXPECT_EQ(TOrvaMemIniFile(f).ReadString(c.section, c.ident, "<default>"), c.viaMemIniFile);
}

// Further rules held here: names match without regard to case, the first of two equal keys wins,
// only the first '=' separates, and blanks around names and values are dropped. Comments, keys
// ahead of the first section and lines without '=' cannot be reached by name.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniReadTest,
    ::testing::Values(
        ReadCase{"[s]\n  key  =  some value  \n", "s", "key", "some value", "some value"},
        ReadCase{"[s]\nk=a=b\n", "s", "k", "a=b", "a=b"},
        ReadCase{"[s]\nq='x y'\n", "s", "q", "x y", "'x y'"},
        ReadCase{"[s]\nq=\"x\"\n", "s", "q", "x", "\"x\""},
        ReadCase{"[s]\nq='x\"\n", "s", "q", "'x\"", "'x\""},
        ReadCase{"[s]\nq='\n", "s", "q", "'", "'"},
        ReadCase{"[Sec]\r\nKey=v\r\n", "sEC", "kEY", "v", "v"},
        ReadCase{"[s]\nk=first\nK=second\n", "s", "k", "first", "first"},
        ReadCase{"[s]\n;k=commented\n", "s", ";k", "<default>", "<default>"},
        ReadCase{"top=lost\n[s]\nk=v\n", "s", "top", "<default>", "<default>"},
        ReadCase{"[ spaced ]\nk=v\n", "spaced", "k", "v", "v"},
        ReadCase{"[s]\nno separator\n", "s", "", "<default>", "<default>"}));

TEST(IniFileTest, CaseSensitiveLookup) {
  ScratchFolder dir;
  TOrvaIniFile ini(dir.Write("a.ini", "[Sec]\nKey=v\n"));
  // Without this call the two lookups below that differ only in case would succeed, as in the
  // table above.
  ini.SetCaseSensitive(true);
  EXPECT_EQ(ini.ReadString("Sec", "Key", "d"), "v");
  EXPECT_EQ(ini.ReadString("sec", "Key", "d"), "d");
  EXPECT_EQ(ini.ReadString("Sec", "key", "d"), "d");
}

TEST(IniFileTest, TypedReads) {
  ScratchFolder dir;
  TOrvaIniFile ini(dir.Write("a.ini",
                             "[b]\none=1\ntrue=true\nzero=0\nempty=\n"
                             "[n]\nint=-12\nbad=12x\nfloat=1.5e3\ncomma=1,5\n"));
  // Only the numeric form counts: the text "true" reads as false even with a default of true. An
  // empty value is treated like a missing key and gives the default.
  struct BoolCase { const char* ident; bool def; bool expected; };
  for (const BoolCase& c : {BoolCase{"one", false, true}, BoolCase{"true", true, false},
                            BoolCase{"zero", true, false}, BoolCase{"empty", true, true},
                            BoolCase{"missing", true, true}})
    EXPECT_EQ(ini.ReadBool("b", c.ident, c.def), c.expected) << c.ident;
  EXPECT_EQ(ini.ReadInteger("n", "int", 0), -12);
  // One stray character makes the whole value unreadable; the leading 12 is not used.
  EXPECT_EQ(ini.ReadInteger("n", "bad", 7), 7);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("n", "float", 0), 1500.0);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("n", "comma", -1), -1.0);

  ini.WriteBool("w", "t", true);
  ini.WriteBool("w", "f", false);
  ini.WriteFloat("w", "x", 0.1);
  ini.WriteInteger("w", "i", -5);
  // A second object reads the file afresh, so these checks cover what reached the disk and not
  // what the first object remembers.
  TOrvaIniFile back(ini.FileName());
  EXPECT_EQ(back.ReadString("w", "t", ""), "1");
  EXPECT_EQ(back.ReadString("w", "f", ""), "0");
  EXPECT_DOUBLE_EQ(back.ReadFloat("w", "x", 0), 0.1);
  EXPECT_EQ(back.ReadInteger("w", "i", 0), -5);
}

TEST(IniFileTest, RewriteKeepsLeadingCommentsAndDropsLeadingKeys) {
  ScratchFolder dir;
  const std::string f = dir.Write("a.ini",
                                  "top=lost\n; first comment\nkept=yes\n;second\n"
                                  "[s]\na=b\n; inner\n\n\n[only comments]\n;x\n;y\n[t]\nc=d\n");
  TOrvaIniFile ini(f);
  // A section holding nothing but comments does not count as existing, yet ReadSections still
  // lists it and the rewrite below keeps it.
  EXPECT_FALSE(ini.SectionExists("only comments"));
  EXPECT_TRUE(ini.SectionExists("s"));
  EXPECT_FALSE(ini.SectionExists("; first comment"));
  std::vector<std::string> names;
  ini.ReadSections(names);
  EXPECT_EQ(names, (std::vector<std::string>{"s", "only comments", "t"}));

  // One write rewrites the whole file. The lines ahead of the first section survive from the first
  // comment on, so "kept=yes" stays and "top=lost" goes. Runs of blank lines shrink to a single
  // one between sections.
  ini.WriteString("t", "e", "f");
  EXPECT_EQ(ScratchFolder::Read(f),
            "; first comment\nkept=yes\n;second\n"
            "[s]\na=b\n; inner\n\n[only comments]\n;x\n;y\n\n[t]\nc=d\ne=f\n");
  EXPECT_EQ(dir.EntryCount(), 1u) << "a temporary file was left behind";
}

TEST(IniFileTest, SectionListings) {
  ScratchFolder dir;
  TOrvaIniFile ini(dir.Write("a.ini", "[s]\na = 'q'\n;c\nloose line\n"));
  // The old entry shows that a listing replaces the contents of the vector instead of adding to
  // them.
  std::vector<std::string> lines{"stale"};
  ini.ReadSection("s", lines);
  // This listing keeps the quotes, removes the blanks around '=' and leaves out the comment. A
  // line without '=' appears as a value with an empty key; ReadSectionValues below strips the
  // quotes and gives that line bare.
  EXPECT_EQ(lines, (std::vector<std::string>{"a='q'", "=loose line"}));
  ini.ReadSectionValues("s", lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"a=q", "loose line"}));
  ini.ReadSection("missing", lines);
  EXPECT_TRUE(lines.empty());
}

TEST(IniFileTest, WritesThroughDeletesAndErases) {
  ScratchFolder dir;
  const std::string f = dir.File("new.ini");
  TOrvaIniFile ini(f);
  // A write with an empty section or an empty key is ignored, so not even the file is created.
  ini.WriteString("", "k", "v");
  ini.WriteString("s", "", "v");
  EXPECT_FALSE(std::filesystem::exists(f));
  ini.WriteString("s", "k", "v");
  // The value is replaced under the existing spelling, so the file keeps "[s]" and "k" and gains
  // no second entry.
  ini.WriteString("S", "K", "w");  // same key, other case
  ini.WriteString("u", "k", "v");
  EXPECT_EQ(ScratchFolder::Read(f), "[s]\nk=w\n\n[u]\nk=v\n");
  // Deleting the last key leaves the section header in place; only EraseSection removes the header
  // too.
  ini.DeleteKey("s", "k");
  ini.EraseSection("u");
  EXPECT_EQ(ScratchFolder::Read(f), "[s]\n");
  EXPECT_FALSE(ini.Dirty());
}

TEST(IniFileTest, MemIniFileWritesOnUpdateOrDestruction) {
  ScratchFolder dir;
  const std::string f = dir.Write("a.ini", "[s]\nk=old\n");
  {
    TOrvaMemIniFile ini(f);
    ini.WriteString("s", "k", "new");
    EXPECT_TRUE(ini.Dirty());
    EXPECT_EQ(ScratchFolder::Read(f), "[s]\nk=old\n");
    ini.UpdateFile();
    EXPECT_FALSE(ini.Dirty());
    EXPECT_EQ(ScratchFolder::Read(f), "[s]\nk=new\n");
    // Left without an UpdateFile, so that only the destructor at the end of this block can bring
    // it to the file.
    ini.WriteString("s", "k2", "x");
  }
  EXPECT_EQ(ScratchFolder::Read(f), "[s]\nk=new\nk2=x\n");
}

TEST(IniFileTest, FailedWriteRaisesAndLeavesNoFile) {
  ScratchFolder dir;
  TOrvaIniFile ini(dir.File("missing-folder/a.ini"));
  try {
    // The missing file is no error for the constructor; the missing folder only matters once the
    // write tries to create the file.
    ini.WriteString("s", "k", "v");
    FAIL() << "no error";
  } catch (const EOrvaError& e) {
    EXPECT_NE(e.Message().find("missing-folder/a.ini"), std::string::npos) << e.Message();
  }
  // Neither the folder nor a temporary file may have been created on the way to the error.
  EXPECT_EQ(dir.EntryCount(), 0u);
}

TEST(IniFileTest, UnreadableFileIsNotReplaced) {
  // Permission bits do not stop root from reading, so the expected error would not come.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  ScratchFolder dir;
  const std::string f = dir.Write("a.ini", "[s]\nk=v\n");
  std::filesystem::permissions(f, std::filesystem::perms::none);
  // The error has to come on opening. An object that took the unreadable file for an empty one
  // would overwrite its contents at the next write.
  EXPECT_THROW(TOrvaIniFile{f}, EOrvaError);
  std::filesystem::permissions(f, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(ScratchFolder::Read(f), "[s]\nk=v\n");
}

TEST(IniFileTest, StreamWhenNoFileName) {
  std::ostringstream out;
  TOrvaIniFile ini(out);
  ini.WriteString("s", "k", "v");
  EXPECT_EQ(out.str(), "[s]\nk=v\n");
  EXPECT_EQ(ini.ReadString("s", "k", ""), "v");
}

TEST(IniFileTest, EscapedLineFeedsJoinLines) {
  ScratchFolder dir;
  // In the file each of these lines ends in a single backslash. With the option on, the backslash
  // and the line break vanish and the next line is attached. The last line has nothing to join, so
  // it keeps its backslash; with the option off, "k" ends at its own line.
  const std::string f = dir.Write("a.ini", "[s]\nk=one\\\ntwo\\\nthree\nj=x\\\n");
  EXPECT_EQ(TOrvaIniFile(f, true).ReadString("s", "k", ""), "onetwothree");
  EXPECT_EQ(TOrvaIniFile(f, true).ReadString("s", "j", ""), "x\\");
  EXPECT_EQ(TOrvaIniFile(f, false).ReadString("s", "k", ""), "one\\");
}

// Prompt texts serve as idents; those that the plain format cannot carry must still round-trip,
// while plain ones are written exactly as before.
TEST(IniFileTest, IdentsRoundTripAndPlainOnesStayPlain) {
  struct IdentCase { const char* ident; bool writtenPlain; };
  const IdentCase cases[] = {
      {"Main Form: Don't ask for confirmation that I want to exit.", true},
      {"100% sure? C:\\path", true},
      {"a = b", false},
      {";looks like a comment", false},
      {"[looks like a section]", false},
      {"\\starts with the escape", false},
      {"\\%41", false},
      {" padded ", false},
      {"two\nlines", false},
  };
  ScratchFolder dir;
  const std::string f = dir.File("a.ini");
  {
    TOrvaIniFile ini(f);
    // Each ident gets its own value, so two idents that collapsed into one key would show up as a
    // wrong value or a wrong count.
    for (size_t i = 0; i < std::size(cases); ++i) ini.WriteString("settings", cases[i].ident, "v" + std::to_string(i));
  }
  const std::string text = ScratchFolder::Read(f);
  TOrvaIniFile back(f);
  auto keys = back.ReadSectionKeys("settings");
  // ASSERT, because the loop below indexes keys by case number.
  ASSERT_EQ(keys.size(), std::size(cases)) << text;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const IdentCase& c = cases[i];
    EXPECT_EQ(keys[i].first, c.ident);
    EXPECT_EQ(back.ReadString("settings", c.ident, ""), "v" + std::to_string(i));
    // The leading line break ties the match to the start of a line; it works for the first key as
    // well, since the section header stands before it.
    EXPECT_EQ(text.find("\n" + std::string(c.ident) + "=") != std::string::npos, c.writtenPlain) << c.ident;
  }
  // A leading backslash alone does not mark an escaped ident: these come back unchanged, whether
  // the digits after '%' are valid hex or not.
  for (const char* foreign : {"\\not%ZZescaped", "\\plain", "\\%41"})
    EXPECT_EQ(UnescapeIniIdent(foreign), foreign);
}

TEST(IniFileTest, BinaryStreams) {
  ScratchFolder dir;
  TOrvaIniFile ini(dir.File("a.ini"));
  // The zero byte in front checks that the data is not treated as a terminated string. Each byte
  // becomes two upper-case hex digits.
  const uint8_t bytes[] = {0x00, 0xAB, 0x7F, 0xFF};
  ini.WriteBinaryStream("s", "b", bytes);
  EXPECT_EQ(ini.ReadString("s", "b", ""), "00AB7FFF");
  std::vector<uint8_t> back;
  EXPECT_EQ(ini.ReadBinaryStream("s", "b", back), 4u);
  EXPECT_EQ(back, std::vector<uint8_t>(std::begin(bytes), std::end(bytes)));
  ini.WriteString("s", "odd", "ABC");
  ini.WriteString("s", "bad", "0G");
  // Three digits do not make whole bytes, and 'G' is no hex digit. Both give a count of 0 and
  // empty the vector, which still held the four bytes from before.
  EXPECT_EQ(ini.ReadBinaryStream("s", "odd", back), 0u);
  EXPECT_EQ(ini.ReadBinaryStream("s", "bad", back), 0u);
  EXPECT_TRUE(back.empty());
}

TEST(IniFileTest, DatesAndTimes) {
  // The whole part counts days from 1899-12-30 and the fraction is the time of day. The fraction
  // runs forward for negative values too: -1.25 is one day earlier, 1899-12-29, plus a quarter of
  // a day, so 06:00.
  struct DateCase { TDateTime value; const char* text; };
  for (const DateCase& c : {DateCase{0.0, "1899-12-30 00:00:00"}, DateCase{36526.75, "2000-01-01 18:00:00"},
                            DateCase{-1.25, "1899-12-29 06:00:00"}, DateCase{45291.5, "2023-12-31 12:00:00"}}) {
    EXPECT_EQ(FormatIniDateTime(c.value), c.text);
    TDateTime back = 99;
    ASSERT_TRUE(ParseIniDateTime(c.text, back)) << c.text;
    // The tolerance is in days; 1e-9 of a day is under a tenth of a millisecond.
    EXPECT_NEAR(back, c.value, 1e-9) << c.text;
  }
  ScratchFolder dir;
  TOrvaIniFile ini(dir.File("a.ini"));
  ini.WriteDate("s", "d", 36526.75);
  ini.WriteTime("s", "t", 36526.75);
  EXPECT_EQ(ini.ReadString("s", "d", ""), "2000-01-01");
  EXPECT_EQ(ini.ReadString("s", "t", ""), "18:00:00");
  EXPECT_NEAR(ini.ReadDate("s", "d", 0), 36526.0, 1e-9);
  EXPECT_NEAR(ini.ReadTime("s", "t", 0), 0.75, 1e-9);
  // The text has the right shape, but the day does not exist, so the default is returned.
  ini.WriteString("s", "bad", "2000-02-30");
  EXPECT_EQ(ini.ReadDate("s", "bad", -7), -7);
  // "t" holds only a time, which is not accepted as a full date and time.
  EXPECT_EQ(ini.ReadDateTime("s", "t", -7), -7);
}

}  // namespace
}  // namespace orva
