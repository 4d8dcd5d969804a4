// The mutation diagnosis's readers without the network: reply tokens and their types, the
// prediction record and its table texts, the reply check, the gene-search XML, the request kinds,
// the coordinate-line rule and the caching of coordinate files into blocks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/spreadsheet/MExcelWrite.h"
#include "dispatch/mutation/MutationRequestCycle.h"
#include "dispatch/mutation/TDataCacheThread.h"
#include "dispatch/mutation/ZarN.h"
#include "tests/core/ScratchFolder.h"

namespace orva {
namespace {

using testing::ScratchFolder;

// A prediction line of 44 tokens whose token I is Tokens[I] where given, else "t<I>".
std::string Line(const std::map<int, std::string>& tokens, int count = 44, const std::string& sep = ",") {
  std::string line;
  for (int i = 0; i < count; ++i) {
    if (i) line += sep;
    // A position without an entry gets a text such as t22, which does not read as a number, so a
    // numeric field left unset shows up as missing.
    const auto it = tokens.find(i);
    line += it != tokens.end() ? it->second : "t" + std::to_string(i);
  }
  return line;
}

TEST(ReplyTokensTest, SplitAsTheServiceWritesThem) {
  struct TCase {
    std::string Line;
    std::vector<std::string> Tokens;
  };
  // A comma closes a field even when it is empty, so "1,,2" gives three tokens and "a,b," ends in
  // an empty one, while a run of tabs counts as one break. Blanks beside a comma are dropped, and
  // "a, " yields no empty token at its end. Inside quotes a comma is plain text, a doubled quote
  // stands for one, and a missing closing quote extends the token to the end of the line.
  const std::vector<TCase> cases = {
      {"1,,2", {"1", "", "2"}},
      {"a\t\tb", {"a", "b"}},
      {"a , b", {"a", "b"}},
      {"a ,, b", {"a", "", "b"}},
      {"a,b,", {"a", "b", ""}},
      {"a, ", {"a"}},
      {"  lead,x", {"lead", "x"}},
      {",x", {"", "x"}},
      {"\"Likely \"\"bad\"\", high\",3", {"Likely \"bad\", high", "3"}},
      {"\"unclosed, to the end", {"unclosed, to the end"}},
      {"\"q\"tail", {"q", "tail"}},
      {"", {}},
  };
  for (const TCase& c : cases) EXPECT_EQ(TokenizeReplyLine(c.Line), c.Tokens) << c.Line;
}

TEST(ReplyTokensTest, TypedAsIntegersThenNumbersThenTexts) {
  struct TCase {
    std::string Token;
    int Kind;  // 0 int, 1 double, 2 text
    std::string Text;
  };
  // A token becomes an integer only if it fits 32 bits: 2147483647 does, 2147483648 turns into a
  // double. Forms that some number parsers accept, such as nan, inf and 0x1F, stay text, and so
  // does 1e999, which overflows a double. Typing loses the spelling, so 007 reads back as 7 and
  // 0.50 as 0.5.
  const std::vector<TCase> cases = {
      {"42", 0, "42"},          {"-7", 0, "-7"},        {"+5", 0, "5"},           {"007", 0, "7"},
      {"2147483647", 0, "2147483647"}, {"2147483648", 1, "2147483648"}, {"0.50", 1, "0.5"},
      {"1e-5", 1, "0.00001"},   {".5", 1, "0.5"},       {"5.", 1, "5"},           {"1.5E20", 1, "1.5E20"},
      {"NA", 2, "NA"},          {"nan", 2, "nan"},      {"inf", 2, "inf"},        {"0x1F", 2, "0x1F"},
      {"$FF", 2, "$FF"},        {"1,5", 2, "1,5"},      {"rs7412", 2, "rs7412"},  {"", 2, ""},
      {"1e", 2, "1e"},          {"-", 2, "-"},          {"1e999", 2, "1e999"},
  };
  for (const TCase& c : cases) {
    const TFieldValue v = TypedToken(c.Token);
    // Kind is compared with the variant's index, so the order of the alternatives in TFieldValue,
    // integer, double, text, is part of what is tested.
    EXPECT_EQ(static_cast<int>(v.index()), c.Kind) << c.Token;
    EXPECT_EQ(VariantToText(v), c.Text) << c.Token;
  }
  EXPECT_EQ(VariantToFloat(TFieldValue(std::string("x"))), MissingValue);
  EXPECT_EQ(VariantToInt(TFieldValue(std::string("x"))), static_cast<int32_t>(MissingValue));
  EXPECT_EQ(VariantToInt(TFieldValue(12.9)), 12);
  // 1e12 does not fit 32 bits and gives the missing value instead of a wrapped number, while 12.9
  // above merely loses its fraction.
  EXPECT_EQ(VariantToInt(TFieldValue(1e12)), static_cast<int32_t>(MissingValue));
}

TEST(MutationDiagnosisTest, FieldsComeFromTheirTokensAndNumbersStayNumbers) {
  // Tabs separate the tokens here, and the last one has a comma inside its quotes, which must not
  // split it.
  const std::string line = Line({{0, "chr19"}, {1, "44908822"}, {4, "rs7412"}, {5, "+"}, {6, "NM_000041.4"},
                                 {7, "526"}, {8, "C"}, {9, "T"}, {10, "NP_000032"}, {11, "176"}, {12, "C"},
                                 {13, "R"}, {16, "1.2345"}, {19, "17.5"}, {20, "\"Deleterious\""}, {21, "0.987"},
                                 {22, "1.5e-7"}, {23, "damaging"}, {24, "0.999"}, {26, "Deleterious"},
                                 {27, "-99999999"}, {31, "3.25"}, {39, "180"}, {40, "-3"}, {41, "Deleterious"},
                                 {42, "0.50"}, {43, "\"deleterious, low\""}},
                                44, "\t");
  const auto d = DiagnosisFromLine(line);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->Chromosome(), "chr19");
  EXPECT_EQ(d->ChromosomePosition(), 44908822);
  EXPECT_EQ(d->RsId(), "rs7412");
  EXPECT_EQ(d->MrnaAccession(), "NM_000041.4");
  EXPECT_EQ(d->AAPosition(), 176);
  // Token 42 arrives as 0.50, is typed as a double and comes back as 0.5 even though this field is
  // read as text.
  EXPECT_EQ(d->PolyPhen2Prediction(), "0.5");
  EXPECT_EQ(d->SiftPrediction(), "deleterious, low");
  EXPECT_DOUBLE_EQ(d->GranthamDistance(), 180);
  // With two decimals, 0.987 shows as 0.99 and 0.999 as 1.00, while 1.5e-7 keeps its scientific
  // form with a three-digit exponent. Token 27 holds the missing value and shows as NA. Column 9
  // is a text column, so its 0.5 is not padded to 0.50.
  const std::vector<std::string> want = {"rs7412",       "NP_000032",   "NM_000041.4", "R",    "C",      "Deleterious",
                                         "Deleterious",  "1.50E-007",   "0.5",         "damaging", "deleterious, low",
                                         "Deleterious",  "0.99",        "1.00",        "NA",   "180.00", "-3.00"};
  for (int c = 1; c <= kPredictionColumns; ++c)
    EXPECT_EQ(PredictionCellText(*d, c, 2), want[static_cast<size_t>(c - 1)]) << "column " << c;
  // Precision 0 shows a Grantham distance of 5.0 as 5; a missing position as NA.
  const auto e = DiagnosisFromLine(Line({{39, "5.0"}, {1, "-99999999"}}));
  ASSERT_TRUE(e);
  EXPECT_EQ(PredictionCellText(*e, 16, 0), "5");
  EXPECT_EQ(FormatDiagnosisInt(e->ChromosomePosition()), "NA");
  // 43 tokens make no record, 45 do.
  EXPECT_FALSE(DiagnosisFromLine(Line({}, 43)));
  EXPECT_TRUE(DiagnosisFromLine(Line({}, 45)));
  // The constructor checks the number of fields itself and throws, whereas DiagnosisFromLine
  // answers a short line with a null pointer.
  EXPECT_THROW(TMutationDiagnosis(TFieldArray(43, TFieldValue(1))), std::exception);
}

TEST(MutationDiagnosisTest, MissingValuesAreComparedInSinglePrecision) {
  // Near 100 million, neighbouring floats are 8 apart. -99999999 and -99999997 both round to
  // -100000000 and so compare equal, while -99999990 rounds to -99999992 and stays an ordinary
  // number.
  for (double v : {-99999999.0, -100000000.0, -99999997.0}) EXPECT_TRUE(IsMissingValue(v)) << v;
  for (double v : {-99999990.0, 0.0, 99999999.0}) EXPECT_FALSE(IsMissingValue(v)) << v;
}

TEST(MutationDiagnosisTest, FindInColumnsSearchesTheColumnTextsInTableOrder) {
  const auto d = DiagnosisFromLine(Line({{4, "rs1234"}, {10, "NP_000032"}, {21, "0.5"}, {40, "-99999999"},
                                         {43, "Tolerated"}, {41, "Deleterious"}}));
  ASSERT_TRUE(d);
  struct TCase {
    std::string Term;
    int Start;
    int Column;
  };
  // Columns count from 1, a start of 0 acts like 1, case is ignored, and the search does not wrap
  // round. The missing value is searched as its number, not as NA: token 22 is unset, so column 8
  // matches before column 17, where token 40 holds it. From column 9 the next match is 14, because
  // column 13 holds 0.5. A start of 18 lies past the last column, and an empty term matches
  // nothing.
  const std::vector<TCase> cases = {{"rs12", 1, 1},   {"RS12", 0, 1},    {"rs12", 2, -1}, {"np_0", 1, 2},
                                    {"0.5", 1, 13},   {"-99999999", 1, 8}, {"-99999999", 9, 14}, {"toler", 1, 11}, {"DELE", 1, 6},
                                    {"dele", 7, -1},  {"t", 18, -1},     {"", 1, -1},     {"zzz", 1, -1}};
  for (const TCase& c : cases) EXPECT_EQ(d->FindInColumns(c.Term, c.Start), c.Column) << c.Term << " " << c.Start;
}

TEST(ReplyCheckTest, TheFirstLineDecides) {
  struct TCase {
    std::vector<std::string> Reply;
    bool Valid;
    std::string FirstLine;
  };
  // A usable reply starts with lower-case chr or with NA, with no blank before it. In an error
  // line, the text after the first quote is upper-cased and put behind the prefix, and a closing
  // quote stays in it. Without a quote, "ERROR 3" leaves just the 3.
  const std::vector<TCase> cases = {
      {{"chr1,2"}, true, "chr1,2"},
      {{"NA"}, true, "NA"},
      {{" chr1,2"}, false, " chr1,2"},
      {{"Chr1"}, false, "Chr1"},
      {{}, false, ""},
      {{"ERROR 1 \"Peptide not found\"", "chr1"}, false,
       std::string(kServerErrorPrefix) + "PEPTIDE NOT FOUND\""},
      {{"  error: no \"quote"}, false, std::string(kServerErrorPrefix) + "QUOTE"},
      {{"ERROR 3"}, false, std::string(kServerErrorPrefix) + "3"},
  };
  for (const TCase& c : cases) {
    // IsValidResponse rewrites the first line in place, so it works on a copy of the case's reply.
    std::vector<std::string> reply = c.Reply;
    std::string error;
    EXPECT_EQ(IsValidResponse(reply, error), c.Valid) << (c.Reply.empty() ? "" : c.Reply[0]);
    if (!reply.empty()) {
      EXPECT_EQ(reply[0], c.FirstLine);
    }
    // Even a rejected reply leaves this string empty: the server's message travels in the reply's
    // first line.
    EXPECT_TRUE(error.empty());
  }
}

TEST(GeneSearchXmlTest, HitsInDocumentOrderAndOnlyInsideResults) {
  struct TCase {
    std::string Xml;
    std::vector<std::string> NmIds;
  };
  // Tag names match in either case. A gene_name or nmid outside a result element is ignored, and a
  // result whose nmid is empty still counts as a hit with an empty id.
  const std::vector<TCase> cases = {
      {"<r><result><gene_name>APOE</gene_name><nmid>NM_000041</nmid><npid>NP_000032</npid><product>apo E</product>"
       "</result></r>",
       {"NM_000041"}},
      {"<r><result><nmid>NM_1</nmid></result><result><nmid>NM_2</nmid></result></r>", {"NM_1", "NM_2"}},
      {"<r><error>nothing</error></r>", {}},
      {"<r><gene_name>STRAY</gene_name><nmid>NM_9</nmid><result><NMID>NM_3</NMID><Gene_Name>G</Gene_Name></result></r>",
       {"NM_3"}},
      {"<r><RESULT><nmid></nmid></RESULT></r>", {""}},
  };
  for (const TCase& c : cases) {
    TZarnSearchResult r;
    r.LoadFromXmlText(c.Xml);
    // The count has to match before the loop, which uses each entry's pointer without checking it
    // for null.
    ASSERT_EQ(r.numResults(), static_cast<int>(c.NmIds.size())) << c.Xml;
    for (int i = 0; i < r.numResults(); ++i) EXPECT_EQ(r.GetEntry(i)->NmId, c.NmIds[static_cast<size_t>(i)]);
    EXPECT_EQ(r.GetEntry(-1), nullptr);
    EXPECT_EQ(r.GetEntry(r.numResults()), nullptr);
  }
  TZarnSearchResult r;
  r.LoadFromXmlText("<r><result><gene_name>APOE</gene_name><product>apolipoprotein E</product></result></r>");
  EXPECT_EQ(r.GetEntry(0)->GeneName, "APOE");
  EXPECT_EQ(r.GetEntry(0)->Product, "apolipoprotein E");
  // Unclosed, non-XML and empty input throw, which sets them apart from a well-formed reply with
  // no hits, where the count is simply 0.
  for (const char* bad : {"<r><result>", "not xml", ""}) {
    TZarnSearchResult b;
    EXPECT_THROW(b.LoadFromXmlText(bad), std::exception) << bad;
  }
}

TEST(GeneSearchQueryTest, KindsKeysAndEncodedValues) {
  struct TCase {
    std::string Text;
    TGeneSearchQueryKind Kind;
    std::string Url;
  };
  const std::string base = "http://127.0.0.1:1/ORVA-MD/";
  // The text is trimmed and upper-cased, and its prefix then picks the key. An rs number loses its
  // prefix, so rs7412 is sent as 7412, while NM_ and NP_ ids are sent whole. Other text goes out
  // as a gene or function name, with & encoded as %26 so that it cannot begin a new parameter.
  // Three letters are too short, but the four of TP53 pass.
  const std::vector<TCase> cases = {
      {"rs7412", gqValid, base + "searchForSeq.php?rsid=7412"},
      {" nm_000041 ", gqValid, base + "searchForSeq.php?nmid=NM_000041"},
      {"np_000032", gqValid, base + "searchForSeq.php?npid=NP_000032"},
      {"TP53", gqValid, base + "searchForSeq.php?geneorfunc=TP53"},
      {"tumor protein & p53", gqValid, base + "searchForSeq.php?geneorfunc=TUMOR%20PROTEIN%20%26%20P53"},
      {"abc", gqTooShort, ""},
      {"", gqEmpty, ""},
  };
  for (const TCase& c : cases) {
    const TGeneSearchQuery q = MakeGeneSearchQuery(c.Text);
    EXPECT_EQ(q.Kind, c.Kind) << c.Text;
    if (q.Kind == gqValid) {
      EXPECT_EQ(GeneSearchUrl(base, q), c.Url);
    }
  }
  EXPECT_EQ(AlignmentUrl(base, "NM_000041.4"), base + "46SpeciesAlignments/NM_000041.4.orv");
  for (const char* a : {"NM_000041", "NM_000041.4", "a-b_c.1"}) EXPECT_TRUE(IsSafeAccession(a)) << a;
  // The accession becomes part of the address path, so slashes, backslashes, blanks, percent signs
  // and a leading dot are refused, while dots further in are allowed for version numbers.
  for (const char* a : {"../x", ".hidden", "", "a/b", "a b", "x\\y", "%2e%2e"}) EXPECT_FALSE(IsSafeAccession(a)) << a;
}

TEST(CoordinateLineTest, TheThreeTokenRule) {
  struct TCase {
    std::string Line;
    bool Valid;
  };
  // Runs of blanks, tabs and commas separate the three tokens, but a comma before the first or
  // after the last makes the line invalid. The accession may be in lower case, while the amino
  // acid may not, which is why "np_000252,76,k" fails. Text in front of NP_ is tolerated, text
  // after its digits is not.
  const std::vector<TCase> cases = {
      {"NP_000252   76   K", true}, {"np_000252 76 K", true},   {"np_000252,76,k", false},
      {"NP_000252 76a K", false},   {"NP_000252 76 K,", false}, {"NP_000252,,76,,K", true},
      {"NP_000252\t76\tK", true},   {"xNP_12 1 W", true},       {"NP_12x 1 W", false},
      {"NP_000252 76 KK", false},   {"NP_000252 76 B", false},  {"NP_000252 76", false},
      {"NP_000252 76 K X", false},  {"", false},                {"  NP_1 , 2 , Y  ", true},
      {"NM_000041 76 K", false},    {",NP_1 2 K", false},       {"NP_1 -2 K", false},
  };
  TCoordinateLineRule rule;
  for (const TCase& c : cases) EXPECT_EQ(rule.IsValidCoordinateLine(c.Line), c.Valid) << "\"" << c.Line << "\"";
}

std::string CoordinateLines(int n, int firstPosition = 1) {
  std::string text;
  // The accession is written in lower case on purpose, so that the upper-casing done while caching
  // shows in the block files.
  for (int i = 0; i < n; ++i) text += "np_000252 " + std::to_string(firstPosition + i) + " K\n";
  return text;
}

int LineCount(const std::string& file) {
  std::ifstream in(file);
  int n = 0;
  std::string l;
  while (std::getline(in, l)) ++n;
  return n;
}

TEST(DataCacheTest, BlocksOfAThousandLinesUpperCased) {
  ScratchFolder scratch;
  struct TCase {
    int Lines;
    std::vector<int> Counts;
  };
  const std::vector<TCase> cases = {{0, {0}}, {1, {1}}, {1000, {1000}}, {1001, {1000, 1}}, {2500, {1000, 1000, 500}}};
  for (const TCase& c : cases) {
    const std::string file = scratch.Write("variants.txt", CoordinateLines(c.Lines));
    TDataCacheThread t;
    t.FileName = file;
    t.Folder = scratch.File("cache");
    std::filesystem::create_directories(t.Folder);
    std::vector<int> progress;
    std::vector<std::string> done;
    // Starts as true so that the check below also fails when OnDone is not called at all.
    bool doneErrors = true;
    t.OnProgress = [&](int p) {
      progress.push_back(p);
      return true;
    };
    t.OnDone = [&](const std::vector<std::string>& list, bool errors) {
      done = list;
      doneErrors = errors;
    };
    const TCacheOutcome o = t.CacheData();
    EXPECT_FALSE(o.HasErrors);
    EXPECT_FALSE(doneErrors);
    ASSERT_EQ(done.size(), c.Counts.size()) << c.Lines;
    for (size_t i = 0; i < done.size(); ++i) {
      // Block files take the input's name without its extension, followed by an index that starts
      // at 0.
      EXPECT_EQ(done[i], t.Folder + "/variants_" + std::to_string(i) + ".txt");
      EXPECT_EQ(LineCount(done[i]), c.Counts[i]);
    }
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
    // The 16 characters compared run into the second line, 13 for the first, one line break and
    // "NP", so the block needs at least two lines.
    if (c.Lines > 1) {
      EXPECT_EQ(ScratchFolder::Read(done[0]).substr(0, 16), "NP_000252 1 K\nNP");
    }
    for (const auto& f : done) std::filesystem::remove(f);
  }
}

TEST(DataCacheTest, InvalidLinesAreListedWithTheirNumbersAndNoCacheFileStays) {
  ScratchFolder scratch;
  struct TCase {
    std::vector<int> BadLines;  // 1-based
    int Lines;
    size_t Listed;
  };
  std::vector<int> sixty;
  for (int i = 1; i <= 60; ++i) sixty.push_back(i * 10);
  std::vector<int> spread;  // 30 in the first block, 30 in the second: all 60 come from two blocks
  // The first block yields only 30 bad lines, too few to stop, so the second is read as well and
  // the list grows to 60.
  for (int i = 1; i <= 30; ++i) spread.push_back(i * 3), spread.push_back(1000 + i * 3);
  std::vector<int> third;  // 50 in the first block stop the reading there
  for (int i = 1; i <= 50; ++i) third.push_back(i);
  third.push_back(1500);
  const std::vector<TCase> cases = {{{3, 2000}, 2400, 2}, {sixty, 900, 60}, {spread, 2500, 60}, {third, 2500, 50}};
  for (const TCase& c : cases) {
    std::vector<std::string> lines;
    for (int i = 1; i <= c.Lines; ++i) lines.push_back("NP_000252 " + std::to_string(i) + " K");
    for (int b : c.BadLines) lines[static_cast<size_t>(b - 1)] = "NP_000252 " + std::to_string(b) + "a K";
    std::string text;
    // Lines end in a carriage return and line feed here, and the entry compared below must come
    // without the carriage return.
    for (const auto& l : lines) text += l + "\r\n";
    // The last two cases both have 2500 lines and share this folder, so the emptiness check of the
    // second also relies on the first having left nothing behind.
    const std::string folder = scratch.File("c" + std::to_string(c.Lines));
    std::filesystem::create_directories(folder);
    TDataCacheThread t;
    t.FileName = scratch.Write("v.txt", text);
    t.Folder = folder;
    const TCacheOutcome o = t.CacheData();
    EXPECT_TRUE(o.HasErrors);
    ASSERT_EQ(o.List.size(), c.Listed);
    EXPECT_EQ(o.List[0], std::to_string(c.BadLines[0]) + "=NP_000252 " + std::to_string(c.BadLines[0]) + "a K");
    EXPECT_TRUE(std::filesystem::is_empty(folder));
  }
  // The line number is padded to twelve characters, 3 with eleven blanks and 2000 with eight, to
  // keep the values aligned.
  const std::vector<std::string> report = InvalidLinesReport({"3=NP_000252 76a K", "2000=x"});
  EXPECT_EQ(report, (std::vector<std::string>{"Validation of the input file failed.",
                                              "The following lines are not formatted correctly:",
                                              "Line: 3           Value: NP_000252 76a K",
                                              "Line: 2000        Value: x"}));
  std::vector<std::string> many;
  for (int i = 1; i <= 60; ++i) many.push_back(std::to_string(i) + "=bad");
  const std::vector<std::string> longReport = InvalidLinesReport(many);
  // Two heading lines plus the first 50 of the 60 entries make 52.
  EXPECT_EQ(longReport.size(), 52u);
  EXPECT_EQ(longReport[1], "The following lines are not formatted correctly (only first 50 shown)");
  // A list whose first entry is "Error" holds the message of a failure, not numbered lines, and
  // gets its own heading.
  EXPECT_EQ(InvalidLinesReport({"Error", "disk full"}),
            (std::vector<std::string>{"An error occurred when validating the input file:", "disk full"}));
}

TEST(DataCacheTest, CancelHandsOverTheFilesWrittenAndAMissingFileIsAnError) {
  ScratchFolder scratch;
  TDataCacheThread t;
  t.FileName = scratch.Write("big.txt", CoordinateLines(3500));
  t.Folder = scratch.Path().string();
  int calls = 0;
  // The first call returns true and the second false, which cancels. By then two of the four
  // blocks of these 3500 lines have been written.
  t.OnProgress = [&](int) { return ++calls < 2; };
  std::vector<std::string> cancelled;
  bool doneCalled = false;
  t.OnCancel = [&](const std::vector<std::string>& files) { cancelled = files; };
  t.OnDone = [&](const std::vector<std::string>&, bool) { doneCalled = true; };
  const TCacheOutcome o = t.CacheData();
  EXPECT_TRUE(o.Cancelled);
  EXPECT_FALSE(doneCalled);
  ASSERT_EQ(cancelled.size(), 2u);
  // The files are still on disk after a cancel, so removing them is up to whoever receives the
  // list.
  for (const auto& f : cancelled) EXPECT_TRUE(std::filesystem::exists(f));

  TDataCacheThread missing;
  missing.FileName = scratch.File("nowhere.txt");
  missing.Folder = scratch.Path().string();
  // A file that cannot be opened does not throw here: the outcome carries "Error" and then a
  // message naming the file.
  const TCacheOutcome m = missing.CacheData();
  EXPECT_TRUE(m.HasErrors);
  ASSERT_EQ(m.List.size(), 2u);
  EXPECT_EQ(m.List[0], "Error");
  EXPECT_NE(m.List[1].find("nowhere.txt"), std::string::npos);
}

TEST(ValidateInputFileTest, TheFirstInvalidLineIsReportedWithItsNumber) {
  ScratchFolder scratch;
  std::vector<std::string> report;
  std::string error;
  EXPECT_TRUE(ValidateInputFile(scratch.Write("ok.txt", CoordinateLines(20)), report, error));
  EXPECT_FALSE(ValidateInputFile(scratch.Write("bad.txt", "NP_1 2 K\nNP_1 3 K\nNP_1 4a K\nNP_1 x\n"), report, error));
  EXPECT_EQ(report, (std::vector<std::string>{"Oh no! A failure occurred when validating the mutation data input file:",
                                              "Invalid data at line: 3", " ", "NP_1 4a K"}));
  EXPECT_FALSE(ValidateInputFile(scratch.File("none.txt"), report, error));
  // A missing file is described in error and not in report. Searching backwards from position 0
  // tests only the start of the message, leaving its ending open.
  EXPECT_EQ(error.rfind("Oh no! An error occurred when processing the input data file: ", 0), 0u);
}

TEST(ExcelExportTest, CellsAreNumbersWhereTheyReadAsNumbers) {
  std::vector<std::unique_ptr<TMutationDiagnosis>> records;
  records.push_back(DiagnosisFromLine(Line({{4, "12345"}, {13, "R"}, {22, "2e-6"}, {21, "0.5"}, {27, "NA"},
                                            {39, "5"}, {40, "-3"}, {43, "0.25"}})));
  const auto w = BuildExcelExport(records, 2);
  const auto lines = w->GetTabDelimitedLines();
  // One heading line and one line for the single record.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(0, 16), "rsID\tPeptide ID\t");
  const std::vector<std::string> cells = [&] {
    std::vector<std::string> c;
    std::string cur;
    for (char ch : lines[1]) {
      if (ch == '\t') c.push_back(cur), cur.clear();
      else cur += ch;
    }
    // The last cell has no tab after it, so it is added once the loop has ended; without this only
    // 16 cells would be counted.
    c.push_back(cur);
    return c;
  }();
  ASSERT_EQ(cells.size(), 17u);
  EXPECT_EQ(cells[0], "12345");
  // Index 14 is column 15, which token 27 fills, and its NA must stay text among the numeric
  // columns.
  EXPECT_EQ(cells[14], "NA");
  // Abandoned by the caller: no workbook.
  EXPECT_EQ(BuildExcelExport(records, 2, [](int) { return false; }), nullptr);
}

}  // namespace
}  // namespace orva
