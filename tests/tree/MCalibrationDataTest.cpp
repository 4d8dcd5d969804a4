/*
 * Checks calibrations from single text lines up to whole sets resolved on a tree. Parser tests
 * compare exact messages and fields; record tests write to memory, read back and also feed cut or
 * altered bytes; set tests load temporary files and validate through the scripted validator, so
 * they pin the order of the checks and the way answers are merged, not the checks themselves. The
 * last test resolves names and ids on a small tree built from Newick text. Tests share helper
 * builders but no state, so they can run in any order.
 */
#include "tree/MCalibrationData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/EOrvaError.h"
#include "core/MBinaryStream.h"
#include "core/MStringUtils.h"
#include "tests/tree/FakeCalibrationsValidator.h"
#include "tree/MTreeList.h"

namespace orva {
namespace {

using testing::FakeCalibrationsValidator;

// Returns the parser's message, or a marker that equals no expected message, so a line accepted by
// mistake fails the comparison with readable output. The 4 is just the taxa count handed to the
// parser.
std::string ParseError(const std::string& text) {
  try {
    TCalibrationReader::ParseCalibrationText(text, 4);
  } catch (const EOrvaError& e) {
    return e.Message();
  }
  return "(parsed)";
}

TEST(TCalibrationReader, ErrorTable) {
  const std::string two = "\n!NodeName=n minTime=1\n";  // the faulty command is on line 3
  // Messages are compared whole, so spacing and punctuation matter. The rows also fix less obvious
  // rules: a blank around the first '=' spoils the command, the command key has to come first,
  // taxon names are compared without regard to case, and `time` fills both bounds, which is why a
  // `maxTime` after it counts as a duplicate.
  struct Case {
    std::string Text, Message;
  } cases[] = {
      {"MRCA=x TaxonA=a TaxonB=b", "Calibration commands must start with '!'"},
      {"!", "Invalid command, expecting MRCA or NodeName."},
      {"!;", "Invalid command, expecting MRCA or NodeName."},
      {"!MRCA = x TaxonA=a TaxonB=b", "Invalid command, expecting MRCA or NodeName."},
      {"!Foo=x", "Invalid command, expecting MRCA or NodeName."},
      {two + "!MRCA=x TaxonA TaxonB=b", "Invalid calibration entry.  Error on line# 3. Parameter #2"},
      {two + "!MRCA=x =a", "Invalid calibration entry.  Error on line# 3. Parameter #2"},
      {two + "!MRCA=x Colour=a", "Invalid calibration key.  Error on line# 3. Parameter #2"},
      {"!MRCA='x' TaxonA=a TaxonB=A", "TaxonB refers to the same name as Taxon A."},
      {"!MRCA=x TaxonB=a TaxonA=a", "TaxonA refers to the same name as Taxon B."},
      {"!MRCA=x TaxonA=a TaxonA=b", "Duplicate TaxonA specified."},
      {"!MRCA=x TaxonA=a TaxonB=b TaxonB=c", "Duplicate TaxonB specified."},
      {"!MRCA=x TaxonA=", "No name specified for TaxonA"},
      {"!MRCA=x TaxonA=a TaxonB=''", "No name specified for TaxonB"},
      {"!MRCA='m' minTime=5", "No name for TaxonA was specified"},
      {"!MRCA='m' TaxonA=a minTime=5", "No name for TaxonB was specified"},
      {"!MRCA=m TaxonA=a TaxonB=b minTime=1 minTime=2", "Duplicate minTime specified."},
      {"!MRCA=m TaxonA=a TaxonB=b minTime=", "No time specified for the mintime entry."},
      {"\n\n\n!MRCA=m TaxonA=a TaxonB=b minTime=abc", "Minimum time was not a valid number format.   Error on line#4"},
      {"!MRCA=m TaxonA=a TaxonB=b minTime=1,000", "Minimum time was not a valid number format.   Error on line#1"},
      {"!MRCA=m TaxonA=a TaxonB=b minTime=0", "Minimum time is required to be a number larger than 0."},
      {"!MRCA=m TaxonA=a TaxonB=b maxTime=3 minTime=4", "Minimum time is larger than maximum time."},
      {"!MRCA=m TaxonA=a TaxonB=b time=5 maxTime=3", "Duplicate maxTime specified."},
      {"!MRCA=m TaxonA=a TaxonB=b time=1 time=2", "Duplicate time specified."},
      {"!MRCA=m TaxonA=a TaxonB=b time=", "No value specified for the time entry."},
      {"!MRCA=m TaxonA=a TaxonB=b\n!MRCA=m TaxonA=a TaxonB=b time=x",
       "The time value was not a valid number format.   Error on line#2"},
      {"!MRCA=m TaxonA=a TaxonB=b time=-2", "The time value is required to be a number larger than 0."},
      {"!MRCA=m TaxonA=a TaxonB=b maxTime=", "No time specified for the maxTime entry."},
      {"!MRCA=m TaxonA=a TaxonB=b maxTime=z", "Maximum time was not a valid number format.   Error on line#1"},
      {"!MRCA=m TaxonA=a TaxonB=b maxTime=0", "Maximum time is required to be a number larger than 0."},
      {"!MRCA=m TaxonA=a TaxonB=b minTime=4 maxTime=3", "Minimum time is larger than maximum time."},
      {"!MRCA=m TaxonA=a TaxonB=b maxTime=3 maxTime=4", "Duplicate maxTime specified."},
      {"!MRCA=m MRCA=n TaxonA=a TaxonB=b", "Duplicate MRCA name specified."},
      {"!TaxonA=a MRCA=n TaxonB=b", "Invalid command, expecting MRCA or NodeName."},
      {"!MRCA=m TaxonA=a MRCA=n TaxonB=b", "Duplicate MRCA name specified."},
      {"!NodeName=n NodeName=m", "Duplicate NodeName specified."},
      {"!Taxon=x Taxon=y", "Duplicate Taxon specified."},
      {"!Taxon=", "No name specified for Taxon"},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseError(c.Text), c.Message) << c.Text;
}

TEST(TCalibrationReader, AcceptedLines) {
  const TCalibrationList list = TCalibrationReader::ParseCalibrationText(
      "  \n"
      "!MRCA='demoLabel1' TaxonA=chimpanzee TaxonB=bonobo minTime=2.4 maxTime=3.2\n"
      "\t\n"
      "!NodeName='demoLabel2' minTime=8.2 maxTime=9.8;\r\n"
      "!mrca=m taxona='Homo sapiens' TAXONB=b MaxTime=3 TIME=5 calibrationName='my split'\n"
      "!MRCA=m TaxonA='Homo sapiens' TaxonB=b minTime=1 calibrationName='unclosed quote",
      7);
  ASSERT_EQ(list.size(), 4u);
  const TCalibrationTime& a = *list[0];
  EXPECT_EQ(a.MrcaName, "demoLabel1");
  EXPECT_EQ(a.TaxonA, "chimpanzee");
  EXPECT_EQ(a.TaxonB, "bonobo");
  EXPECT_DOUBLE_EQ(a.MinTime, 2.4);
  EXPECT_DOUBLE_EQ(a.MaxTime, 3.2);
  // `Index` counts calibrations from 1 and ignores blank lines: this one stands on the second line
  // of the text and the next one on the fourth.
  EXPECT_EQ(a.Index, 1);
  EXPECT_EQ(a.NoOfTaxa, 7);
  EXPECT_EQ(a.Category, ccDivergenceTime);
  const TCalibrationTime& b = *list[1];
  EXPECT_EQ(b.NodeName, "demoLabel2");
  EXPECT_TRUE(b.TaxonA.empty());
  EXPECT_EQ(b.Index, 2);
  const TCalibrationTime& c = *list[2];
  EXPECT_EQ(c.TaxonA, "Homo sapiens") << "quoted blank kept, then cleaned";
  // The order of keys decides here: `maxTime` followed by `time` is accepted and both bounds
  // become 5, while the error table expects `time` followed by `maxTime` to be refused.
  EXPECT_DOUBLE_EQ(c.MinTime, 5);
  EXPECT_DOUBLE_EQ(c.MaxTime, 5) << "time overwrites an earlier maxTime";
  EXPECT_EQ(c.CalibrationName, "my split");
  EXPECT_EQ(list[3]->Index, 4);
  EXPECT_EQ(list[3]->CalibrationName, "unclosed quote") << "an unclosed quote runs to the end of the line";
}

// Writing a calibration and parsing the line back gives the same calibration.
TEST(TCalibrationTime, WriteThenReadIsExact) {
  // A bound of -1 means there is none and is left out of the line, equal bounds are written as one
  // `Time`, and a quote inside a name is doubled. The lines carry eight decimals, so a new row
  // needs times that survive that rounding, or the exact comparisons below fail.
  struct Case {
    bool Sampling;
    std::string TaxonA, TaxonB, Mrca, Name;
    double Min, Max;
    std::string Line;
  } cases[] = {
      {false, "a", "b", "", "", 2.4, 3.2, "!MRCA='a-b' TaxonA='a' TaxonB='b' MinTime=2.40000000 MaxTime=3.20000000;"},
      {false, "a", "b", "root2", "", 7, 7, "!MRCA='root2' TaxonA='a' TaxonB='b' Time=7.00000000;"},
      {false, "a", "b", "", "", 0.125, -1, "!MRCA='a-b' TaxonA='a' TaxonB='b' MinTime=0.12500000;"},
      {false, "a", "b", "", "", -1, 12345678.5, "!MRCA='a-b' TaxonA='a' TaxonB='b' MaxTime=12345678.50000000;"},
      {false, "Homo sapiens", "b", "O'Brien's node", "Jo's split", 1, 2,
       "!MRCA='O''Brien''s node' TaxonA='Homo sapiens' TaxonB='b' MinTime=1.00000000 MaxTime=2.00000000 "
       "calibrationName='Jo''s split';"},
      {true, "x", "x", "", "", 2010, 2010, "!Taxon='x' Time=2010.00000000"},
      {true, "O'Neil 1", "O'Neil 1", "", "", 1999.25, 1999.25, "!Taxon='O''Neil 1' Time=1999.25000000"},
  };
  for (const Case& c : cases) {
    TCalibrationTime cal(c.Sampling);
    cal.TaxonA = c.TaxonA;
    cal.TaxonB = c.TaxonB;
    // A sampling time names its tip in `NodeName` as well as in both taxon fields, and the parser
    // is expected to fill all three from the single `Taxon` key.
    cal.NodeName = c.Sampling ? c.TaxonA : "";
    cal.MrcaName = c.Mrca;
    cal.CalibrationName = c.Name;
    cal.MinTime = c.Min;
    cal.MaxTime = c.Max;
    const std::string line = cal.GetCalibrationString();
    EXPECT_EQ(line, c.Line);
    const TCalibrationList back = TCalibrationReader::ParseCalibrationText(line, 3);
    ASSERT_EQ(back.size(), 1u) << line;
    const TCalibrationTime& r = *back[0];
    EXPECT_EQ(r.IsSamplingTime, c.Sampling) << line;
    EXPECT_EQ(r.Category, c.Sampling ? ccSamplingTime : ccDivergenceTime);
    // Compared through the getter because the line carries the derived name: with an empty
    // `MrcaName` the writer puts 'a-b', which the parser then stores as if it had been given.
    EXPECT_EQ(r.GetMrcaName(), cal.GetMrcaName()) << line;
    EXPECT_EQ(r.TaxonA, c.TaxonA);
    EXPECT_EQ(r.TaxonB, c.TaxonB);
    EXPECT_EQ(r.CalibrationName, c.Name);
    if (c.Sampling) {
      EXPECT_EQ(r.NodeName, c.TaxonA);
    }
    EXPECT_EQ(r.MinTime, c.Sampling || c.Min == c.Max ? c.Min : c.Min);
    EXPECT_EQ(r.MaxTime, c.Sampling ? c.Min : c.Max);
    EXPECT_EQ(r.GetCalibrationString(), line);
  }
}

TEST(TCalibrationTime, DerivedNamesAndNodeNumbers) {
  TCalibrationTime c(false);
  EXPECT_EQ(c.GetMrcaName(), "-");
  c.TaxonA = "a";
  c.TaxonB = "b";
  EXPECT_EQ(c.GetCalibrationName(), "a-b-split");
  EXPECT_EQ(c.GetNodeLabel(), "a-b");
  c.NodeName = "lbl";
  EXPECT_EQ(c.GetNodeLabel(), "lbl");
  c.TaxonA = std::string(50, 'x');
  c.TaxonB = std::string(45, 'y');
  // In a pair of taxa each long name is cut to 40 characters: the first 18, three dots and the
  // last 19. The 45-character name is cut the same way as the 50-character one.
  const std::string shortA = std::string(18, 'x') + "..." + std::string(19, 'x');
  const std::string shortB = std::string(18, 'y') + "..." + std::string(19, 'y');
  EXPECT_EQ(c.GetMrcaName(), shortA + "-" + shortB);
  EXPECT_EQ(c.GetCalibrationName(), shortA + "-" + shortB + "-split");
  TCalibrationTime s(true);
  s.TaxonA = std::string(85, 'z');
  // A tip has one name to show, so it gets twice the room: 38 + 3 + 39 = 80 characters.
  EXPECT_EQ(s.GetCalibrationName(), std::string(38, 'z') + "..." + std::string(39, 'z') + "-sample_time");

  // Tree-view numbering with 5 taxa: both directions agree.
  for (int id = 1; id <= 9; ++id) {
    // Five taxa give 2 * 5 - 1 = 9 nodes, so ids run from 1 to 9 and indexes from 0 to 8. Clearing
    // `TreeViewNodeId` forces the getter to work the id out again from what the setter stored in
    // the other fields.
    TCalibrationTime d(false);
    d.NoOfTaxa = 5;
    d.SetTreeViewNodeId(id);
    EXPECT_EQ(d.GetTreeViewNodeIndex(), id - 1) << id;
    d.TreeViewNodeId = -1;
    EXPECT_EQ(d.GetTreeViewNodeId(), id) << id;
  }
  TCalibrationTime d(false);
  d.NoOfTaxa = 5;
  EXPECT_EQ(d.GetTreeViewNodeId(), -1);
  // Internal nodes follow the tips in the tree view, so the index is the taxa count plus `NodeID`:
  // 5 + 3 = 8.
  d.NodeID = 3;  // the root of a 5-taxon tree
  EXPECT_EQ(d.GetTreeViewNodeIndex(), 8);
  TCalibrationTime t(true);
  // For a tip the index is the taxon's own zero-based number, so id 3 gives 2. The taxa count is
  // not set here because it plays no part.
  t.SetTreeViewNodeId(3);
  EXPECT_EQ(t.NodeID, 2);
  EXPECT_EQ(t.TaxonAId, 2);
  EXPECT_EQ(t.GetTreeViewNodeIndex(), 2);
}

// Gives the numeric fields different values, so that two fields swapped in the record show up.
// `MrcaName` stays empty to make the writer derive it, and the lengths of the names enter the byte
// count in `BinaryRecord`, so changing them means changing that sum.
TCalibrationTime Filled(bool sampling) {
  TCalibrationTime c(sampling);
  c.IsValid = false;
  c.Index = 3;
  c.MinTime = 1.5;
  c.MaxTime = 2.75;
  c.NodeID = 4;
  c.TaxonAId = 1;
  c.TaxonBId = 2;
  c.IsEditing = true;
  c.NoOfTaxa = 6;
  c.TreeViewNodeId = 9;
  c.NodeName = "n'1";
  c.TaxonA = "a";
  c.TaxonB = sampling ? "a" : "b";
  c.CalibrationName = "";
  return c;
}

TEST(TCalibrationTime, BinaryRecord) {
  // The kind byte is part of the record only from `CALIBRATION_CATEGORY_SESSION_VERSION` on.
  // Without it a sampling time comes back as a divergence time, which is what `kept` expresses
  // further down.
  for (const int version : {CALIBRATION_CATEGORY_SESSION_VERSION, 1001}) {
    for (const bool sampling : {false, true}) {
      const TCalibrationTime c = Filled(sampling);
      std::stringstream ss;
      TBinaryWriter w(ss);
      ASSERT_TRUE(c.WriteToFile(w, version));
      // The fixed fields take 43 bytes. Five names follow, each with a 4-byte length: 7 + 7 + 5 +
      // 5 + 4 = 28, the empty last one costing its length alone. That makes 71 bytes, or 72 with
      // the kind byte.
      const std::size_t expectedSize = 1 + 1 + 4 + 8 + 8 + 4 + 4 + 4 + 1 + 4 + 4 + (4 + 3) + (4 + 3) + (4 + 1) +
                                       (4 + 1) + 4 + (version >= CALIBRATION_CATEGORY_SESSION_VERSION ? 1 : 0);
      EXPECT_EQ(ss.str().size(), expectedSize);
      TBinaryReader r(ss);
      TCalibrationTime back(false);
      ASSERT_TRUE(back.ReadFromFile(r, version));
      EXPECT_EQ(back.IsValid, false);
      EXPECT_EQ(back.Index, 3);
      EXPECT_EQ(back.MinTime, 1.5);
      EXPECT_EQ(back.MaxTime, 2.75);
      EXPECT_EQ(back.NodeID, 4);
      EXPECT_EQ(back.TaxonBId, 2);
      EXPECT_TRUE(back.IsEditing);
      EXPECT_EQ(back.NoOfTaxa, 6);
      EXPECT_EQ(back.TreeViewNodeId, 9);
      EXPECT_EQ(back.MrcaName, c.GetMrcaName()) << "the writer stores the derived MRCA name";
      EXPECT_EQ(back.NodeName, "n'1");
      EXPECT_EQ(back.CalibrationName, "") << "the field itself, not the derived name";
      const bool kept = sampling && version >= CALIBRATION_CATEGORY_SESSION_VERSION;
      EXPECT_EQ(back.IsSamplingTime, kept) << version;
      EXPECT_EQ(back.Category, kept ? ccSamplingTime : ccDivergenceTime);
    }
  }
}

TEST(TCalibrationTime, DamagedRecordsFailAndChangeNothing) {
  std::stringstream full;
  TBinaryWriter w(full);
  Filled(true).WriteToFile(w);
  const std::string bytes = full.str();
  auto read = [](const std::string& data, TCalibrationTime& into) {
    std::stringstream ss(data);
    TBinaryReader r(ss);
    return into.ReadFromFile(r);
  };
  // The cuts leave nothing at all, end inside the first four-byte field, end one byte into the
  // length of the first name (43 fixed bytes come before it), and drop just the final byte. The
  // preset `MinTime` of 9 shows that a failed read has not stored the part it could decode.
  for (std::size_t cut : {std::size_t{0}, std::size_t{5}, std::size_t{44}, bytes.size() - 1}) {
    TCalibrationTime c(false);
    c.MinTime = 9;
    EXPECT_FALSE(read(bytes.substr(0, cut), c)) << cut;
    EXPECT_EQ(c.MinTime, 9) << cut;
  }
  std::string badKind = bytes;
  // The last byte holds the kind, and 7 is not one the reader accepts, so a record of the right
  // length can still be refused.
  badKind.back() = 7;
  TCalibrationTime k(false);
  EXPECT_FALSE(read(badKind, k));

  // Over-long stored names are refused; a length of 0 or below reads no bytes.
  auto withNames = [](std::int32_t firstLength, const std::string& first) {
    std::stringstream ss;
    TBinaryWriter writer(ss);
    TCalibrationTime(false).WriteToFile(writer, 1001);
    // Keeps the 43 fixed bytes of a genuine record and drops its names, so that the test can write
    // its own length for the first name. The four zeros written afterwards are the lengths of the
    // other names.
    std::string head = ss.str().substr(0, 43);
    std::stringstream out;
    TBinaryWriter o(out);
    o.WriteBytes(head.data(), head.size());
    o.WriteInt32(firstLength);
    o.WriteBytes(first.data(), first.size());
    for (int i = 0; i < 4; ++i) o.WriteInt32(0);
    return out.str();
  };
  TCalibrationTime c(false);
  c.TaxonA = "kept";
  {
    // All 4096 bytes are really in the stream, so the refusal comes from the limit on name lengths
    // and not from running out of data.
    std::stringstream ss(withNames(4096, std::string(4096, 'a')));
    TBinaryReader r(ss);
    EXPECT_FALSE(c.ReadFromFile(r, 1001));
    EXPECT_EQ(c.TaxonA, "kept");
  }
  {
    std::stringstream ss(withNames(-5, ""));
    TBinaryReader r(ss);
    EXPECT_TRUE(c.ReadFromFile(r, 1001));
    EXPECT_EQ(c.MrcaName, "");
    // A successful read replaces every name, so the "kept" that survived the refused record is now
    // gone.
    EXPECT_EQ(c.TaxonA, "");
  }
}

class TempFile {
 public:
  explicit TempFile(const std::string& text) {
    // The object's address goes into the file name, so several of these files can exist at once
    // within a test without overwriting one another.
    FPath = std::filesystem::temp_directory_path() /
            ("orva_cal_" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".txt");
    // The temporary stream closes at the end of this statement, so the text is on disk before a
    // test asks for the path. Binary mode keeps line ends as written.
    std::ofstream(FPath, std::ios::binary) << text;
  }
  ~TempFile() { std::filesystem::remove(FPath); }
  std::string Path() const { return FPath.string(); }

 private:
  std::filesystem::path FPath;
};

// Sets receive this object by address. The tests declare it before the set that uses it, so it is
// destroyed after that set; keep that order in new tests.
struct FakeInfo : ICalibrationAnalysisInfo {
  int Taxa = 5;
  const TTreeList* List = nullptr;
  int NoOfTaxa() const override { return Taxa; }
  const TTreeList* MyOriTreeList() const override { return List; }
};

TEST(TCalibrations, LoadingIsAllOrNothing) {
  FakeInfo info;
  TCalibrations set(std::make_unique<FakeCalibrationsValidator>());
  set.SetInfo(&info);
  // A file that cannot be opened is reported by the return value, whereas bad content throws, as
  // the checks below show. A file of blank lines is neither: it loads and adds nothing.
  EXPECT_FALSE(set.LoadFromFile("no/such/calibration/file.txt"));

  TempFile blanks("\n   \n\t\n");
  EXPECT_TRUE(set.LoadFromFile(blanks.Path()));
  EXPECT_EQ(set.GetCount(), 0);

  TempFile good("!MRCA=m TaxonA=a TaxonB=b minTime=1\n!NodeName=n maxTime=4;\n");
  EXPECT_TRUE(set.LoadFromFile(good.Path()));
  EXPECT_TRUE(set.LoadFromFile(good.Path())) << "a second load appends";
  ASSERT_EQ(set.GetCount(), 4);
  EXPECT_EQ(set.GetCalibration(0)->NoOfTaxa, 5);

  // The first line is valid and the second lacks its taxa. The count staying at 4 shows that the
  // good line was not added before the bad one was met.
  TempFile bad("!MRCA=m TaxonA=a TaxonB=b minTime=1\n!MRCA=m minTime=1\n");
  EXPECT_THROW(set.LoadFromFile(bad.Path()), EOrvaError);
  EXPECT_EQ(set.GetCount(), 4);

  TempFile tips("!Taxon=a Time=2001\n");
  try {
    set.LoadFromFile(tips.Path());
    ADD_FAILURE() << "mixed kinds loaded";
  } catch (const EOrvaError& e) {
    EXPECT_EQ(e.Message(), "Invalid calibrations - cannot mix tip dates with divergence times");
  }
  EXPECT_EQ(set.GetCount(), 4) << "the set stays as it was";

  TCalibrations mixed(std::make_unique<FakeCalibrationsValidator>());
  mixed.SetInfo(&info);
  TempFile both("!Taxon=a Time=2001\n!MRCA=m TaxonA=a TaxonB=b minTime=1\n");
  EXPECT_THROW(mixed.LoadFromFile(both.Path()), EOrvaError);
  EXPECT_EQ(mixed.GetCount(), 0);
  // This loads only because the failed mixed file left nothing behind: a leftover divergence time
  // would make the tip dates a forbidden mix.
  EXPECT_TRUE(mixed.LoadFromFile(tips.Path()));
  EXPECT_TRUE(mixed.GetIsSampleTimes());
}

TEST(TCalibrations, SessionRecordsAreAllOrNothing) {
  TCalibrations set(std::make_unique<FakeCalibrationsValidator>());
  // `Add` takes both kinds into one set, unlike `LoadFromFile`, which refuses such a mix.
  for (bool sampling : {false, true}) set.Add(std::make_unique<TCalibrationTime>(Filled(sampling)));
  std::stringstream ss;
  TBinaryWriter w(ss);
  ASSERT_TRUE(set.WriteToFile(w));
  const std::string bytes = ss.str();

  TCalibrations back(std::make_unique<FakeCalibrationsValidator>());
  back.Add(std::make_unique<TCalibrationTime>(false));
  {
    // Losing three bytes damages only the second record. The count of 1 is the calibration added
    // by hand, so the intact first record was dropped too.
    std::stringstream in(bytes.substr(0, bytes.size() - 3));
    TBinaryReader r(in);
    EXPECT_FALSE(back.ReadFromFile(r, 2));
    EXPECT_EQ(back.GetCount(), 1);
  }
  {
    std::stringstream in(bytes);
    TBinaryReader r(in);
    // Version 0 succeeds without adding anything or using up the stream, since the next call still
    // finds both records: 1 + 0 + 2 = 3 calibrations.
    EXPECT_TRUE(back.ReadFromFile(r, 0));
    EXPECT_TRUE(back.ReadFromFile(r, 2));
    ASSERT_EQ(back.GetCount(), 3);
    EXPECT_TRUE(back.GetCalibration(2)->IsSamplingTime);
    EXPECT_EQ(back.GetCalibration(1)->NodeName, "n'1");
  }
}

// `nodeId` counts internal nodes from 0, and a time of -1 stands for a missing bound. The taxon
// names are built from `index`, so each constraint can be recognised in messages and derived
// names.
std::unique_ptr<TCalibrationTime> Constraint(int index, int nodeId, double minT, double maxT, int taxa = 5) {
  auto c = std::make_unique<TCalibrationTime>(false);
  c->Index = index;
  c->NodeID = nodeId;
  c->MinTime = minT;
  c->MaxTime = maxT;
  c->NoOfTaxa = taxa;
  c->TaxonA = "a" + std::to_string(index);
  c->TaxonB = "b" + std::to_string(index);
  return c;
}

TEST(TCalibrations, NumericViews) {
  TCalibrations set(std::make_unique<FakeCalibrationsValidator>());
  set.Add(Constraint(1, 0, 2, -1));   // tree-view index 5
  set.Add(Constraint(2, 3, -1, 9));   // the root: index 8
  set.Add(Constraint(3, 0, 4, 6));    // overwrites the first at index 5
  set.Add(Constraint(4, 1, 1, 1));
  // Deselecting this one leaves its slot, index 6, at zero in both arrays below.
  set.GetCalibration(3)->IsSelected = false;
  TDivTimesArray mins, maxs;
  set.GetMinMaxTimes(mins, maxs, false, 5);
  ASSERT_EQ(mins.size(), 9u);
  ASSERT_EQ(maxs.size(), 9u);
  // There is one slot per node, tips first, and a missing bound shows as 0. Index 5 holds 4 and 6
  // from the third calibration instead of the 2 given by the first.
  EXPECT_EQ(mins, (TDivTimesArray{0, 0, 0, 0, 0, 4, 0, 0, 0}));
  EXPECT_EQ(maxs, (TDivTimesArray{0, 0, 0, 0, 0, 6, 0, 0, 9}));
  set.GetCalibration(0)->AltNodeIndex = 20;  // outside: skipped
  set.GetCalibration(1)->AltNodeIndex = 2;
  // With `true`, entries are placed by `AltNodeIndex`, so the 9 that stood at index 8 now lands at
  // index 2.
  set.GetMinMaxTimes(mins, maxs, true, 5);
  EXPECT_EQ(maxs[2], 9);

  TArrayOfInteger ids;
  set.GetCalibratedNodeIds(ids);
  // These ids count from 1, so node 0 gives 5 + 0 + 1 = 6. The repeated node is listed twice and
  // the deselected calibration is left out.
  EXPECT_EQ(ids, (TArrayOfInteger{6, 9, 6}));
  // Both flags start with the opposite of the expected answer, so a call that left them untouched
  // would fail.
  bool div = false, tips = true;
  set.GetCalibrationKinds(div, tips);
  EXPECT_TRUE(div);
  EXPECT_FALSE(tips);
  std::vector<std::string> lines;
  set.ExportSelectedToStrings(lines);
  EXPECT_EQ(lines.size(), 3u);
  set.ExportToStrings(lines);
  // Four lines, not seven: the export replaces what the vector held from the previous call.
  EXPECT_EQ(lines.size(), 4u);

  TCalibrations dates(std::make_unique<FakeCalibrationsValidator>());
  for (auto [name, year] : {std::pair{"x", 2001.0}, {"Y", 1999.0}, {"z", -1.0}, {"unknown", 2000.0}, {"x", 2005.0}}) {
    auto t = std::make_unique<TCalibrationTime>(true);
    t->NodeName = t->TaxonA = t->TaxonB = name;
    t->MinTime = t->MaxTime = year;
    dates.Add(std::move(t));
  }
  TDivTimesArray times;
  TCalibrationList perTaxon;
  dates.GetSampleTimeCalibrations(times, perTaxon, {"w", "x", "y", "z"});
  // "w" has no date, the -1 of "z" counts as none, "Y" matches "y" despite its case, and the name
  // missing from the taxa list is passed over.
  EXPECT_EQ(times, (TDivTimesArray{0, 2005, 1999, 0}));
  ASSERT_EQ(perTaxon.size(), 4u);
  EXPECT_EQ(perTaxon[0], nullptr);
  EXPECT_EQ(perTaxon[1]->MinTime, 2005) << "the later date of a taxon wins";
  EXPECT_EQ(perTaxon[3], nullptr);
}

// The tree ((a,b),(c,(d,e))) with labels on two internal nodes.
std::unique_ptr<TTreeList> FiveTaxa() {
  auto list = std::make_unique<TTreeList>();
  EXPECT_TRUE(list->ImportFromNewick("((a,b),(c,(d,e)));", nullptr));
  const TTreeData& tree = *list->Items(0);
  // Nodes are found through their tips rather than by fixed numbers, so the labels do not depend
  // on how the Newick import numbers the tree.
  list->SetInternalNodeLabel(tree.FindMrca(list->IndexOfOtuName("a"), list->IndexOfOtuName("b")), "ab");
  list->SetInternalNodeLabel(tree.FindMrca(list->IndexOfOtuName("d"), list->IndexOfOtuName("e")), "de");
  return list;
}

TEST(TCalibrations, ValidationOrderAndMessages) {
  const auto listPtr = FiveTaxa();
  const TTreeList& list = *listPtr;
  FakeInfo info;
  info.List = &list;
  auto fake = std::make_unique<FakeCalibrationsValidator>();
  // Taken before the pointer is moved into the set. Moving a `unique_ptr` does not move the
  // object, so `v` stays valid for as long as the set keeps its validator.
  FakeCalibrationsValidator& v = *fake;
  TCalibrations set(std::move(fake));
  set.SetInfo(&info);
  set.Add(Constraint(1, 0, 2, 3));  // tree-view index 5
  set.Add(Constraint(2, 1, 4, 5));  // tree-view index 6
  set.Add(Constraint(3, 2, 1, 2));  // tree-view index 7

  std::string msg;
  EXPECT_TRUE(set.Validate(msg));
  EXPECT_EQ(msg, "");
  EXPECT_TRUE(set.IsValidated);
  ASSERT_EQ(v.Calls.size(), 4u);
  const char* order[] = {"CheckMinMaxPresent", "CheckDivTimeTaxa", "CheckMinMaxConsistency", "CheckDivTimePlacement"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v.Calls[i].Check, order[i]);
    EXPECT_EQ(v.Calls[i].Calibrations, 3);
  }
  EXPECT_EQ(v.Calls[2].MinTimes, 9u) << "consistency gets the node times";
  EXPECT_EQ(v.Calls[3].MaxTimes, 9u);

  // Every check fails; the taxa check lists one calibration, the placement check another.
  v.Calls.clear();
  v.Answers["CheckMinMaxPresent"] = {false, "presence failed", {}};
  // The ids here are tree-view indexes counted from 0: 6 is node 1 of the second calibration (5 +
  // 1), and 7 in the placement answer is node 2 of the third.
  v.Answers["CheckDivTimeTaxa"] = {false, "taxa failed", {6}};
  v.Answers["CheckMinMaxConsistency"] = {false, "consistency failed", {}};
  v.Answers["CheckDivTimePlacement"] = {false, "placement failed", {7}};
  set.Add(Constraint(4, 3, 1, 2));  // clears IsValidated
  EXPECT_FALSE(set.IsValidated);
  EXPECT_FALSE(set.Validate(msg));
  EXPECT_FALSE(set.IsValidated);
  const std::string heading = "The following divergence time constraints were disregarded because they are invalid:";
  const std::string second = set.GetCalibration(1)->GetTaxaCalibrationString();
  const std::string third = set.GetCalibration(2)->GetTaxaCalibrationString();
  // A failing check that lists ids contributes the heading and the affected calibrations in place
  // of its own message, so "taxa failed" does not appear. The second list repeats the earlier
  // entry because the ids accumulate over the run.
  EXPECT_EQ(msg, "presence failed\r\n" + heading + "\r\n" + second + "\r\nconsistency failed\r\n" + heading + "\r\n" +
                     second + "\r\n" + third);
  EXPECT_FALSE(set.GetCalibration(1)->IsValid);
  EXPECT_FALSE(set.GetCalibration(1)->IsSelected);
  EXPECT_FALSE(set.GetCalibration(2)->IsValid);
  EXPECT_TRUE(set.GetCalibration(0)->IsValid);
  EXPECT_EQ(set.GetNumValidCalibrations(), 2);
  EXPECT_EQ(v.Calls[1].Calibrations, 4);
  EXPECT_EQ(v.Calls[2].Calibrations, 3) << "the disabled calibration is no longer handed over";
  set.RemoveInvalid();
  EXPECT_EQ(set.GetCount(), 2);
}

TEST(TCalibrations, ValidationAbortsWhenNothingIsLeft) {
  const auto listPtr = FiveTaxa();
  const TTreeList& list = *listPtr;
  FakeInfo info;
  info.List = &list;
  auto fake = std::make_unique<FakeCalibrationsValidator>();
  FakeCalibrationsValidator& v = *fake;
  TCalibrations set(std::move(fake));
  set.SetInfo(&info);
  set.SetCalibrationCategory(ccSamplingTime);
  for (int i = 1; i <= 2; ++i) {
    auto t = std::make_unique<TCalibrationTime>(true);
    t->Index = i;
    t->NodeName = t->TaxonA = t->TaxonB = i == 1 ? "a" : "d";
    t->MinTime = t->MaxTime = 2000 + i;
    set.Add(std::move(t));
  }
  v.Answers["CheckSampleTimesComplete"] = {false, "Invalid sample time", {}};
  // Ids 1 and 2 select the calibrations by the number given in `Index`, that is 'a' and 'd', not
  // by a place in the tree as in the divergence test.
  v.Answers["CheckSampleTimePlacement"] = {false, "outgroup", {1, 2}};
  std::string msg;
  EXPECT_FALSE(set.Validate(msg));
  ASSERT_EQ(v.Calls.size(), 4u);
  EXPECT_EQ(v.Calls[1].Check, "CheckSampleTimeTaxa");
  EXPECT_EQ(v.Calls[2].Check, "CheckSampleTimesComplete");
  EXPECT_TRUE(v.Calls[2].WithNames);
  EXPECT_EQ(v.Calls[3].Check, "CheckSampleTimePlacement");
  // Two of the five taxa have dates, so three entries are null, and the time arrays hold one slot
  // per taxon instead of one per node.
  EXPECT_EQ(v.Calls[3].Calibrations, 5) << "one entry per taxon";
  EXPECT_EQ(v.Calls[3].NullCalibrations, 3);
  EXPECT_EQ(v.Calls[3].MinTimes, 5u);
  // The failed completeness check already announces an abort, yet the placement check still runs
  // and adds its own part to the text.
  EXPECT_EQ(msg,
            "Invalid sample time\r\nAborting analysis because sample times are required for all ingroup taxa.\r\n"
            "The following divergence time constraints were disregarded because they are invalid:\r\n"
            "!Taxon='a' Time=2001.00000000\r\n!Taxon='d' Time=2002.00000000\r\n"
            "Aborting analysis because all constraints are invalid. Try running the analysis without using "
            "divergence time constraints");
  EXPECT_EQ(set.GetNumValidCalibrations(), 0);
}

TEST(TCalibrations, ValidationNeverRaises) {
  TCalibrations set(std::make_unique<FakeCalibrationsValidator>());
  std::string msg;
  // No info or tree list was given to the set, so validation cannot start. The problem is returned
  // as text with `false`, and callers need no `try` around it.
  EXPECT_FALSE(set.Validate(msg));
  EXPECT_EQ(msg, "Oh no! An error occurred when validating calibrations: there is no tree to check the "
                 "calibrations against.");
}

TEST(TCalibrations, AssignCopiesEverything) {
  const auto listPtr = FiveTaxa();
  const TTreeList& list = *listPtr;
  TCalibrations a(std::make_unique<FakeCalibrationsValidator>());
  a.SetTreeList(list);
  a.Add(Constraint(1, 0, 2, 3));
  a.UseAltNodeIndex = true;
  a.IsValidated = true;
  TCalibrations b(std::make_unique<FakeCalibrationsValidator>());
  // Gives the target content of its own, to show that `Assign` replaces it rather than adding to
  // it.
  b.Add(Constraint(7, 1, 1, 1));
  b.Assign(a);
  ASSERT_EQ(b.GetCount(), 1);
  EXPECT_EQ(b.GetCalibration(0)->Index, 1);
  // The source left both name fields empty. The copy holds the derived names as stored text, so
  // the fields of the two objects are not identical.
  EXPECT_EQ(b.GetCalibration(0)->MrcaName, "a1-b1");
  EXPECT_EQ(b.GetCalibration(0)->CalibrationName, "a1-b1-split");
  EXPECT_NE(b.GetCalibration(0), a.GetCalibration(0));
  EXPECT_TRUE(b.UseAltNodeIndex);
  EXPECT_TRUE(b.IsValidated);
  ASSERT_NE(b.GetTreeList(), nullptr);
  EXPECT_EQ(b.GetTreeList()->NoOfOTUs(), 5);
}

TEST(CalibrationsOnTrees, ResolveNamesAndLabels) {
  const auto listPtr = FiveTaxa();
  TTreeList& list = *listPtr;
  const TTreeData& tree = *list.Items(0);
  TCalibrations set(std::make_unique<FakeCalibrationsValidator>());
  auto byTaxa = std::make_unique<TCalibrationTime>(false);
  // The capital letter tests that names are matched regardless of case. The label given to the
  // node afterwards, "D-c", keeps the calibration's own spelling.
  byTaxa->TaxonA = "D";
  byTaxa->TaxonB = "c";
  set.Add(std::move(byTaxa));
  auto byLabel = std::make_unique<TCalibrationTime>(false);
  byLabel->NodeName = "ab";
  set.Add(std::move(byLabel));
  auto tip = std::make_unique<TCalibrationTime>(true);
  tip->NodeName = "e";
  set.Add(std::move(tip));
  ResolveCalibrations(list, set);

  const TCalibrationTime& c0 = *set.GetCalibration(0);
  EXPECT_EQ(c0.TaxonAId, list.IndexOfOtuName("d"));
  EXPECT_EQ(c0.NodeID, tree.FindMrca(list.IndexOfOtuName("c"), list.IndexOfOtuName("d")));
  EXPECT_EQ(list.InternalNodeLabel(c0.NodeID), "D-c");
  const TCalibrationTime& c1 = *set.GetCalibration(1);
  EXPECT_EQ(c1.NodeID, tree.FindMrca(list.IndexOfOtuName("a"), list.IndexOfOtuName("b")));
  // A calibration given by label alone gets its taxa filled in from the tree, one from each side
  // of the labelled node.
  EXPECT_EQ(c1.TaxonA, "a");
  EXPECT_EQ(c1.TaxonB, "b");
  EXPECT_EQ(set.GetCalibration(2)->NodeID, list.IndexOfOtuName("e"));

  struct Case {
    bool Tip;
    std::string NodeName, TaxonA, TaxonB, Message;
  } cases[] = {
      {true, "q", "", "", "Error parsing calibration #0: Invalid taxon name 'q' provided for sampling time, not found in tree file"},
      {false, "zz", "", "", "Error parsing calibration #0: Invalid node label 'zz' provided for calibration, not found in tree file"},
      {false, "", "a", "nope", "Error parsing calibration #0: Invalid taxon name 'nope"},
      {false, "", "nope", "a", "Error parsing calibration #0: Invalid taxon name 'nope"},
  };
  for (const Case& c : cases) {
    TCalibrations bad(std::make_unique<FakeCalibrationsValidator>());
    auto cal = std::make_unique<TCalibrationTime>(c.Tip);
    cal->NodeName = c.NodeName;
    cal->TaxonA = c.TaxonA;
    cal->TaxonB = c.TaxonB;
    bad.Add(std::move(cal));
    try {
      ResolveCalibrations(list, bad);
      ADD_FAILURE() << c.Message;
    } catch (const EOrvaError& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
  }

  TCalibrations ids(std::make_unique<FakeCalibrationsValidator>());
  auto byIds = std::make_unique<TCalibrationTime>(false);
  byIds->TaxonAId = list.IndexOfOtuName("d");
  byIds->TaxonBId = list.IndexOfOtuName("e");
  ids.Add(std::move(byIds));
  // Works from taxon ids alone; this calibration has no names at all. The ids must therefore refer
  // to the tips of the tree passed in.
  EXPECT_TRUE(ResolveCalibrationNodeIds(tree, ids));
  EXPECT_EQ(ids.GetCalibration(0)->NodeID, list.IndexOfInternalNodeLabel("de"));
  // The node already carries the label "de", so this shows that a calibration's name overwrites an
  // existing label.
  ids.GetCalibration(0)->NodeName = "new label";
  LabelCalibratedNodes(list, ids);
  EXPECT_EQ(list.InternalNodeLabel(ids.GetCalibration(0)->NodeID), "new label");
}

}  // namespace
}  // namespace orva
