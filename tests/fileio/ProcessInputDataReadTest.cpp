// Reading own-format, NEXUS, FASTA and alignment-session files into the active data, with the
// questions, windows and main-window notifications scripted through the fakes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <sstream>

#include "core/EOrvaError.h"
#include "core/MCodeTables.h"
#include "data/MD_InputDistData.h"
#include "data/MD_InputSeqData.h"
#include "fileio/MAlignmentSessionReader.h"
#include "fileio/MDataFileInfo.h"
#include "fileio/MFormatConvertToOrva.h"
#include "fileio/ProcessInputData.h"
#include "tests/core/FakeMainWindowHost.h"
#include "tests/core/FakeResultWindows.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScopedTempProfile.h"
#include "tests/core/ScratchFolder.h"
#include "tests/fileio/SessionFixture.h"

namespace orva {
namespace {

using testing::SessionBytes;
using testing::TSessionSpec;

// Asked compares the whole text. If the program's wording changes, this constant must follow, or
// the checks that the question was not asked would pass without testing anything.
const char* const kProteinCodingQuestion = "Protein-coding nucleotide sequence data?";

std::string Fixture(const std::string& path) { return std::string(ORVA_TEST_DATA_DIR) + "/" + path; }

// Runs the program's real readers against fakes for questions, windows and the main window. A test
// queues its answers first, reads, and then compares the active data with the recorded calls. An
// answer that is not queued counts as a refusal in the genetic code dialog.
class ReadIntoActiveData : public ::testing::Test {
 protected:
  // The active data is shared between tests and must be dropped. The destructor body runs before
  // the members are destroyed, so the fakes are still there while this happens.
  ~ReadIntoActiveData() override {
    SetD_InputSeqData(nullptr);
    SetD_InputDistData(nullptr);
  }

  // The texts of the messages and questions shown so far.
  std::vector<std::string> Shown() const {
    std::vector<std::string> texts;
    for (const TMessageRequest& r : Dialogs.Shown) texts.push_back(r.Text);
    return texts;
  }
  bool Asked(const std::string& text) const {
    for (const std::string& s : Shown())
      if (s == text) return true;
    return false;
  }
  // Recorded calls carry their arguments after the name, as in "OpenSeqDataExplorer OX: ...", so
  // the start of the text is compared.
  bool WindowCalled(const std::string& prefix) const {
    for (const std::string& c : Windows.Calls)
      if (c.rfind(prefix, 0) == 0) return true;
    return false;
  }
  // Needs active sequence data. Tests assert that the reading succeeded before they call this or
  // Sequences.
  static std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int i = 0; i < D_InputSeqData()->NoOfTaxa; ++i) names.push_back(D_InputSeqData()->OtuInfos->Otu(i)->Name);
    return names;
  }
  // Data is read as text ending in a zero byte. Identical symbols are already replaced in it by
  // the residue of the first sequence, while gaps and missing symbols stay as written.
  static std::vector<std::string> Sequences() {
    std::vector<std::string> seqs;
    for (int i = 0; i < D_InputSeqData()->NoOfTaxa; ++i)
      seqs.emplace_back(static_cast<const char*>(D_InputSeqData()->OtuInfos->Otu(i)->Data));
    return seqs;
  }
  // The domain record that covers the first site; it carries its own coding flag and codon start,
  // which must agree with those of the whole data set.
  static const TDomainInfo* FirstRecord() { return D_InputSeqData()->DomainMarks->SiteDomain(0); }

  // Passes the settings an options page would give. A file without a !Format statement, such as
  // plain.orv below, depends on them for its type and its symbols.
  bool ReadOwn(const std::string& file, TSnTokenCode dataType = snNucleotide) {
    return ReadSeqFile(file, true, dataType, true, '-', '.', '?', snNoToken);
  }
  // FASTA and PHYLIP files do not state their type or symbols, so these have to be filled in
  // before the reader is called.
  TDataFileInfo FastaInfo(const std::string& file, TSnTokenCode type = snNucleotide) {
    TDataFileInfo info(file);
    info.DataType = type;
    info.MissingSym = '?';
    info.IdenticalSym = '.';
    info.GapSym = '-';
    return info;
  }

  testing::ScopedTempProfile Profile;
  testing::ScratchFolder Scratch;
  testing::FakeUserDialogs Dialogs;
  testing::FakeResultWindows Windows;
  testing::FakeMainWindowHost Host;
};

// --- own format ---

TEST_F(ReadIntoActiveData, OwnFormatWithFormatStatementKeepsCodingWhenTheCodeIsNotChosen) {
  const std::string file = Fixture("ownformat/nuc_interleaved.orv");
  ASSERT_TRUE(ReadOwn(file));
  const TD_InputSeqData* d = D_InputSeqData();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Homo sapiens", "Pan troglodytes", "Mus musculus"}));
  // The '.' symbols of the second block are resolved against Homo sapiens, while the gap in the
  // second row and the '?' in the third are kept.
  EXPECT_EQ(Sequences(), (std::vector<std::string>{"ACGTAGGCCA", "AC-TAGGTCA", "?CGTTGACCG"}));
  EXPECT_EQ(d->OtuInfos->Otu(0)->GroupName, "Primates");
  EXPECT_EQ(d->OtuInfos->Otu(0)->PopulationName, "Europe");
  EXPECT_EQ(d->NoOfSites, 10);
  EXPECT_TRUE(d->IsNuc);
  EXPECT_EQ(d->FileName, file);
  EXPECT_EQ(d->GapSym, '-');
  EXPECT_EQ(d->IdenSym, '.');
  EXPECT_EQ(d->MissSym, '?');
  // A statement was read: nothing is asked about coding, and a refused code keeps the coding gene.
  EXPECT_FALSE(Asked(kProteinCodingQuestion));
  // No genetic code answer is queued, so the dialog is refused. The gene stays coding and the
  // Standard table is used, unlike in a file without a statement.
  EXPECT_TRUE(WindowCalled("SelectGeneticCode"));
  EXPECT_TRUE(d->IsCoding);
  EXPECT_EQ(d->CodeTableName, "Standard");
  EXPECT_EQ(d->GetCodeTable(), GetStandardCodeTable());
  // Filling in names, groups and domains while reading must not count as an edit by the user.
  EXPECT_FALSE(d->OtuInfos->IsModified);
  EXPECT_FALSE(d->DomainMarks->IsModified);

  // The explorer comes last among the window calls, after the group and gene dialogs have been set
  // up from the new data.
  EXPECT_EQ(Windows.Calls.back(), "OpenSeqDataExplorer OX: Sequence Data Explorer (nuc_interleaved.orv)");
  EXPECT_TRUE(WindowCalled("InitTaxaGroupsDialog"));
  EXPECT_TRUE(WindowCalled("InitGeneDomainDialog"));
  EXPECT_EQ(Host.Calls.back(), "UpdateActiveDataInfo " + file + " 2");
  EXPECT_EQ(Host.Title, "Interleaved nucleotides");
  EXPECT_EQ(Host.Description, "Two blocks, the identical symbol in the second");
}

TEST_F(ReadIntoActiveData, OwnFormatWithoutStatementAsksWhetherTheDataCode) {
  struct TCase {
    TModalResult Answer;
    bool CodeChosen;
    bool Coding;
    int CodonStart;
  };
  const std::string vertebrate = GetCodeTable(1);
  // Three outcomes: yes with a code gives coding data from codon start 0; yes with the code
  // refused withdraws the coding and sets the codon start to -1; no leaves the codon start at 0
  // without showing the code dialog.
  for (const TCase& c : {TCase{mrYes, true, true, 0}, TCase{mrYes, false, false, -1}, TCase{mrNo, false, false, 0}}) {
    SCOPED_TRACE(std::to_string(c.Answer) + (c.CodeChosen ? " chosen" : ""));
    Dialogs.Shown.clear();
    Windows.Calls.clear();
    Dialogs.Answers = {c.Answer};
    if (c.CodeChosen) Windows.GeneticCodeAnswers.push_back(std::make_pair(std::string("Vertebrate"), vertebrate));
    const std::string file = Scratch.Write("plain.orv", "#orva\n!Title plain;\n#a ATGAAATGA\n#b ATG...TGG\n");
    ASSERT_TRUE(ReadOwn(file));
    const TD_InputSeqData* d = D_InputSeqData();
    // The three '.' in "ATG...TGG" stand for sites 4 to 6 of the first sequence, AAA, which gives
    // ATGAAATGG.
    EXPECT_EQ(Sequences(), (std::vector<std::string>{"ATGAAATGA", "ATGAAATGG"}));
    EXPECT_TRUE(Asked(kProteinCodingQuestion));
    EXPECT_EQ(WindowCalled("SelectGeneticCode"), c.Answer == mrYes);
    EXPECT_EQ(d->IsCoding, c.Coding);
    EXPECT_EQ(FirstRecord()->IsCoding, c.Coding);
    EXPECT_EQ(FirstRecord()->CodonStart, c.CodonStart);
    if (c.Coding) {
      EXPECT_EQ(d->CodeTableName, "Vertebrate");
      EXPECT_EQ(d->GetCodeTable(), vertebrate);
    }
  }
}

TEST_F(ReadIntoActiveData, CodeTableNamedByTheFile) {
  const std::string text =
      "#orva\n!Title coding;\n!Format DataType=DNA Indel=- CodeTable=%s;\n!Gene=g1 Property=Coding;\n"
      "#a ATGAAATGAGCA\n#b ATGAAGTGAGCT\n";
  // Works on a copy, so the "%s" is still in the template for the second code name.
  auto write = [&](const std::string& code) {
    std::string t = text;
    t.replace(t.find("%s"), 2, code);
    return Scratch.Write("coding.orv", t);
  };
  // A known name (blanks written as "_", any case) is taken without asking.
  ASSERT_TRUE(ReadOwn(write("vertebrate_MITOCHONDRIAL")));
  EXPECT_FALSE(WindowCalled("SelectGeneticCode"));
  EXPECT_TRUE(Shown().empty());
  EXPECT_TRUE(D_InputSeqData()->IsCoding);
  EXPECT_EQ(D_InputSeqData()->CodeTableName, "Vertebrate Mitochondrial");
  EXPECT_EQ(D_InputSeqData()->GetCodeTable(), GetCodeTable(1));

  // An unknown name is reported, then the dialog is shown.
  ASSERT_TRUE(ReadOwn(write("Martian")));
  // An unknown table name does not stop the reading: ReadOwn still returns true, although no
  // answer is queued for the dialog that follows.
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Code Table : Martian was not found."}));
  EXPECT_TRUE(WindowCalled("SelectGeneticCode"));
}

// A failed reading must not disturb what is active: the new data may replace the old after the
// whole file has been read without error.
TEST_F(ReadIntoActiveData, ReadingErrorLeavesTheEarlierDataAndShowsItsLine) {
  ASSERT_TRUE(ReadOwn(Fixture("ownformat/nuc_interleaved.orv")));
  const TD_InputSeqData* earlier = D_InputSeqData();
  // Kept to show that the failed reading sends the main window no notification at all.
  const std::vector<std::string> hostCalls = Host.Calls;
  Windows.Calls.clear();

  std::string text = "#orva\n!Title long;\n!Format DataType=DNA;\n";
  for (int line = 4; line < 40; ++line) text += "#t" + std::to_string(line) + " ACGT\n";
  text += "#bad ACJT\n";  // line 40
  const std::string file = Scratch.Write("long.orv", text);
  try {
    ReadOwn(file);
    FAIL() << "no error";
  } catch (const EOrvaError& e) {
    // The message counts lines from 0, as the editor does.
    EXPECT_NE(e.Message().find("Invalid base found: J (in line 39)"), std::string::npos) << e.Message();
  }
  ASSERT_EQ(Windows.Calls.size(), 1u);
  // The blank after 39 closes the number, so 390 would not match. The column that follows is left
  // open.
  EXPECT_EQ(Windows.Calls[0].rfind("OpenFileInEditorAt " + file + " 39 ", 0), 0u) << Windows.Calls[0];
  // Comparing pointers shows that the very same object is still active, not one rebuilt from the
  // old file.
  EXPECT_EQ(D_InputSeqData(), earlier);
  EXPECT_EQ(Host.Calls, hostCalls);

  // Without earlier data nothing is active afterwards; lines held in memory go to an editor page.
  SetD_InputSeqData(nullptr);
  std::istringstream in(text);
  TStringList lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  EXPECT_THROW(ReadSeqLines(lines, true, snNucleotide, true, '-', '.', '?', snNoToken), EOrvaError);
  EXPECT_EQ(D_InputSeqData(), nullptr);
  // There is no file to open for lines held in memory, so the whole text goes to a new page, with
  // the same number of lines that was read.
  ASSERT_EQ(Windows.EditorPages.size(), 1u);
  EXPECT_EQ(Windows.EditorPages[0].first, "Sequence Data");
  EXPECT_EQ(Windows.EditorPages[0].second.size(), lines.size());
}

// A converted file read as the opener reads it (conversion, then the reader of own-format lines
// with the converter's line map): the error and the editor name the user's line, counted from 0
// as for own-format files, and nothing becomes active.
TEST_F(ReadIntoActiveData, ConvertedFileErrorsNameTheUsersLine) {
  // Line is the place of the J counted from 0 in the user's file. In bad.aln the second Chimp row
  // comes after the title, a blank line, two rows, another blank line and the second Human row,
  // which makes it 6.
  const struct {
    const char* Name;
    std::string Text;
    int Line;
  } cases[] = {
      {"bad.phy", "3 8\nHuman     ACGTACGA\nSquir MonkACGTACGT\nChimp     ACGTAJGG\n", 3},
      {"bad.aln", "CLUSTAL W\n\nHuman ACGT\nChimp ACGT\n\nHuman ACGA\nChimp AJGG\n", 6},
      {"bad.msf", "x.msf MSF: 8 Type: N Check: 0 ..\n\n Name: Human Len: 8\n Name: Chimp Len: 8\n"
                  " Name: Gorilla Len: 8\n\n//\n\nHuman ACGTACGA\nChimp ACGTAJGG\nGorilla ACGTACGG\n", 9},
  };
  for (const auto& c : cases) {
    const std::string file = Scratch.Write(c.Name, c.Text);
    // LoadInput must come before Convert. SourceLines then gives the user's line for each
    // converted line; without it an error would name a line of the converted text, which the user
    // has not seen.
    TFormatConvertToOrva conv(file);
    conv.LoadInput();
    const TStringList* lines = conv.Convert();
    ASSERT_NE(lines, nullptr) << c.Name;
    Windows.Calls.clear();
    try {
      DataFileReaders().ReadSeqLines(*lines, conv.SourceLines, FastaInfo(file), false);
      FAIL() << c.Name << ": no error";
    } catch (const EOrvaError& e) {
      EXPECT_EQ(e.Message(), "Invalid base found: J (in line " + std::to_string(c.Line) + ")") << c.Name;
    }
    EXPECT_EQ(Windows.Calls, (std::vector<std::string>{"OpenFileInEditorAt " + file + " " + std::to_string(c.Line) +
                                                       " 0"}))
        << c.Name;
    EXPECT_EQ(D_InputSeqData(), nullptr);
  }
}

// A PHYLIP file read straight from the converter's records ends exactly as the road through the
// converted own-format text: the same data, messages, questions, editor places and main-window
// calls. Files the text's reader would find fault with, or read otherwise (groups in a name, a
// repeated name, comments), go that road.
TEST_F(ReadIntoActiveData, PhylipRecordsEndAsTheConvertedText) {
  // Interleaved is the answer given to the layout question. No row says whether its file can be
  // read, because the expected result is whatever the road through the text gives.
  struct TCase {
    const char* Label;
    std::string Text;
    bool Interleaved;
    TSnTokenCode Type;
    bool TextRead;  // the converted text goes to its reader (the records could not be taken)
  };
  const std::string strict = "3 12\nHuman     ACGTACGTACGT\nChimp     ACGTAC.TACGA\nGorilla   ACGTACGTAC-?\n";
  // Rewrites the strict file with another line break and leaves the other characters alone, so the
  // line break rows differ from the first strict row in nothing but their breaks and, in one row,
  // the byte-order mark.
  auto breaks = [&](const std::string& lineBreak) {
    std::string t;
    for (char c : strict) t += c == '\n' ? lineBreak : std::string(1, c);
    return t;
  };
  // The CR LF after the first row falls across the 1 MB pieces in which the file's lines are
  // found: 10 bytes of header, 10 of name and 1048555 residues put its CR at byte 1048575.
  const std::string acrossPieces = [] {
    std::string residues;
    for (int k = 0; k < 1048555; ++k) residues += "ACGT"[k % 4];
    return "2 1048555\r\nHuman     " + residues + "\r\nChimp     " + residues + "\r\n";
  }();
  const TCase cases[] = {
      {"CR LF across the pieces read", acrossPieces, false, snNucleotide, false},
      {"strict, identical symbol", strict, false, snNucleotide, false},
      {"CR LF", breaks("\r\n"), false, snNucleotide, false},
      {"CR", breaks("\r"), false, snNucleotide, false},
      {"LF CR, byte-order mark", "\xEF\xBB\xBF" + breaks("\n\r"), false, snNucleotide, false},
      {"relaxed names", "3 8\nHomo_sapiens ACGTACGA\nPan_troglodytes  ACGTACGG\n'Gor gor' ACGAACGA\n", false,
       snNucleotide, false},
      {"interleaved", "3 16\nHuman     ACGTACGT\nChimp     ACGTACGA\nGorilla   ACGTACGG\n\nACGT TTTT\nACGTTTTA\nACGTTTTG\n",
       true, snNucleotide, false},
      {"interleaved, names repeated", "2 10\nHuman     ACGTA\nChimp     ACGTT\n\nHuman     CGTAC\nChimp     CG.AC\n",
       true, snNucleotide, false},
      {"sequential over lines", "2 12\nHuman     ACGTAC\nGTACGT\nChimp     ACGTAC\nGTA CGA\n", false, snNucleotide, false},
      {"protein", "2 6\nAlpha     MKVLA*\nBeta      MRV-A?\n", false, snProtein, false},
      {"bad residue late in an interleaved block",
       "3 16\nHuman     ACGTACGT\nChimp     ACGTACGA\nGorilla   ACGTACGG\n\nACGTTTTT\nACGTJTTA\nACGTTTTG\n", true,
       snNucleotide, true},
      {"identical symbol in the first", "2 8\nHuman     ACG.ACGT\nChimp     ACGTACGA\n", false, snNucleotide, true},
      {"comment among residues", "2 8\nHuman     ACGTACGT\nChimp     AC[x]GTA\n", false, snNucleotide, true},
      {"group in a name", "2 8\nHu{apes}  ACGTACGT\nChimp     ACGTACGA\n", false, snNucleotide, true},
      {"repeated name", "2 8\nHuman     ACGTACGT\nHUMAN     ACGTACGA\n", false, snNucleotide, true},
      {"short row", "2 10\nHuman     ACGTACGTAC\nChimp     ACGTACG\n", false, snNucleotide, false},
      {"too few taxa", "4 8\nHuman     ACGTACGT\nChimp     ACGTACGA\n", false, snNucleotide, false},
      {"wrong counts", "3\nHuman     ACGTACGT\n", false, snNucleotide, false},
      {"more taxa than the header", "2 8\nHuman     ACGTACGT\nChimp     ACGTACGA\nGorilla   ACGTACGG\n", false,
       snNucleotide, false},
      // the warning of the rows not read is shown once when the records go through the text
      {"more taxa than the header, read through the text",
       "2 8\nHuman     ACG.ACGT\nChimp     ACGTACGA\n\nGorilla   ACGTACGG\n", false, snNucleotide, true},
      {"interleaved, names with blanks repeated, CR LF",
       "2 12\r\nSquir MonkACGTAC\r\nHuman     ACGTTT\r\n\r\nSquir MonkGTACGT\r\nHuman     GTACGA\r\n", true, snNucleotide,
       false},
      {"interleaved, answered no", "3 16\nHuman     ACGTACGT\nChimp     ACGTACGA\nGorilla   ACGTACGG\n\nACGTTTTT\nACGTTTTA\nACGTTTTG\n",
       false, snNucleotide, false},
      {"a lone CR in a row", "2 8\nHuman     ACGT\rACGT\nChimp     ACGTACGA\n", false, snNucleotide, false},
      {"lower case, tabs", "2 8\nHuman     acgt\tacgt\nChimp     ACGTACGA\n", false, snNucleotide, false},
  };

  // Everything a reading leaves behind, as text.
  auto outcome = [&](const std::function<bool()>& read) {
    // Both roads must start with no active data and empty logs, or the second would be compared
    // with what the first left behind.
    SetD_InputSeqData(nullptr);
    Dialogs.Shown.clear();
    Windows.Calls.clear();
    Host.Calls.clear();
    std::vector<std::string> o;
    try {
      o.push_back(read() ? "read" : "not read");
    } catch (const EOrvaError& e) {
      o.push_back("raised " + e.Message());
    }
    // Messages, window calls and main-window calls are listed by kind, so the order within a kind
    // is compared, but not the order between kinds.
    for (const std::string& s : Shown()) o.push_back("shown " + s);
    for (const std::string& c : Windows.Calls) o.push_back("window " + c);
    for (const std::string& c : Host.Calls) o.push_back("host " + c);
    if (const TD_InputSeqData* d = D_InputSeqData()) {
      o.push_back("title " + Host.Title + " / " + Host.Description + " / " + d->FileName);
      o.push_back("sites " + std::to_string(d->NoOfSites) + (d->IsNuc ? " nuc" : " amino") +
                  (d->IsCoding ? " coding" : "") + " " + d->GapSym + d->MissSym + d->IdenSym);
      for (int i = 0; i < d->NoOfTaxa; ++i) {
        const TOtuInfo* otu = d->OtuInfos->Otu(i);
        o.push_back(otu->Name + "{" + otu->GroupName + "|" + otu->SpeciesName + "|" + otu->PopulationName + "} " +
                    static_cast<const char*>(otu->Data));
      }
      // The domain records are listed with their ranges because two roads could agree on the
      // residues and still divide the sites differently.
      for (int k = 0; k < d->AllDomainInfo->Count(); ++k) {
        const TDomainInfo* r = d->AllDomainInfo->Items(k);
        o.push_back("record " + r->Name + " " + std::to_string(r->FromSite) + ".." + std::to_string(r->ToSite) +
                    (r->IsCoding ? " coding" : ""));
      }
    }
    return o;
  };

  // The real reader is kept so that the counting wrapper can pass its calls on, and so that the
  // converted-text road can call it without being counted.
  const auto original = DataFileReaders().ReadSeqLines;
  int textReadings = 0;
  DataFileReaders().ReadSeqLines = [&](const TStringList& lines, const std::vector<int>& userLines,
                                       const TDataFileInfo& info, bool createExplorers) {
    ++textReadings;
    return original(lines, userLines, info, createExplorers);
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    const std::string file = Scratch.Write("case.phy", c.Text);
    const TDataFileInfo info = FastaInfo(file, c.Type);
    // The first answer is for the layout question, the second says that the data is not
    // protein-coding. Reading uses the answers up, so the same list is queued again for the second
    // road.
    const std::deque<TModalResult> answers = {c.Interleaved ? mrYes : mrNo, mrNo};
    Dialogs.Answers = answers;
    const std::vector<std::string> viaText = outcome([&] {
      TFormatConvertToOrva conv(file);
      conv.LoadInput();
      const TStringList* lines = conv.Convert();
      // Convert gives null when the file cannot be converted, and this road then ends as "not
      // read".
      return lines != nullptr && original(*lines, conv.SourceLines, info, false);
    });
    Dialogs.Answers = answers;
    textReadings = 0;
    const std::vector<std::string> direct = outcome([&] { return ReadPhylipFile(info, false); });
    // The only judgement on the result is that both roads agree, so a row whose file is refused
    // passes when it is refused in the same words and with the same calls.
    EXPECT_EQ(direct, viaText);
    // Shows which road was really taken. Without this check a reader that sent every file through
    // the text would pass the comparison above.
    EXPECT_EQ(textReadings == 1, c.TextRead);
  }
  // The wrapper refers to local variables of this test and must not stay in the shared table after
  // it ends; the fixture does not restore the table.
  DataFileReaders().ReadSeqLines = original;
}

// A PHYLIP file larger than the batches in which its rows are copied and the parts in which its
// lines are found: rows over several lines (CR LF), in groups of ten or whole, every residue
// where the file puts it.
TEST_F(ReadIntoActiveData, LargePhylipRowsKeepEveryResidue) {
  // (A file of CR breaks holds no LF to find: it is looked through for one once, not once a line.)
  for (const std::string lineBreak : {"\r\n", "\r"}) {
    const int taxa = 24, sites = 400000;
    std::vector<std::string> expected;
    std::string text = std::to_string(taxa) + " " + std::to_string(sites) + lineBreak;
    std::string residues;
    // Taxon t starts 13 residues further into this text than the one before. Since 13 * 7 = 91
    // leaves 1 when divided by 9, neighbouring taxa differ at every site, and a residue taken from
    // the wrong row shows up. The 13 * taxa extra residues keep the last start, 299, within the
    // text.
    for (int k = 0; k < sites + 13 * taxa; ++k) residues += "ACGT-?NRY"[(k * 7 + k / 97) % 9];
    for (int t = 0; t < taxa; ++t) {
      std::string seq = residues.substr(static_cast<size_t>(13 * t), static_cast<size_t>(sites));
      char name[16];
      // The letter and the number padded to nine places fill exactly the ten columns of a strict
      // PHYLIP name; the padding is gone when the names are compared below.
      std::snprintf(name, sizeof name, "t%-9d", t + 1);
      text += name;
      // The name's row holds 50 residues; the others 60, grouped by ten (or not, every third taxon).
      for (size_t p = 0; p < seq.size();) {
        const size_t n = std::min<size_t>(p == 0 ? 50 : 60, seq.size() - p);
        for (size_t q = 0; q < n; q += 10) {
          // Taxa 0, 3, 6 and so on are written without blanks, so grouped and whole rows stand
          // next to each other in one file.
          if (q > 0 && t % 3 != 0) text += ' ';
          text.append(seq, p + q, std::min<size_t>(10, n - q));
        }
        text += lineBreak;
        p += n;
      }
      expected.push_back(std::move(seq));
    }
    // Guards the purpose of the test: 24 rows of 400000 residues are over 9.6 million bytes. A
    // smaller file would pass without crossing the batches.
    ASSERT_GT(text.size(), size_t{8} << 20);
    const std::string file = Scratch.Write(lineBreak == "\r" ? "large_cr.phy" : "large.phy", text);
    Dialogs.Answers = {mrNo, mrNo};  // not interleaved, not coding
    ASSERT_TRUE(ReadPhylipFile(FastaInfo(file), false));
    EXPECT_EQ(Names().front(), "t1");
    EXPECT_EQ(Names().back(), "t24");
    const std::vector<std::string> read = Sequences();
    ASSERT_EQ(read.size(), expected.size());
    // A plain comparison is used so that a failure names the taxon instead of printing 400000
    // residues.
    for (size_t t = 0; t < read.size(); ++t) EXPECT_TRUE(read[t] == expected[t]) << "taxon " << t + 1;
  }
}

// --- NEXUS ---

TEST_F(ReadIntoActiveData, NexusCharactersBlock) {
  const std::string file = Fixture("nexus/interleaved.nex");
  // The information holds nothing but the file name: the block itself states the type and symbols,
  // which is why no question is shown.
  ASSERT_TRUE(ReadNexusFile(TDataFileInfo(file), true));
  const TD_InputSeqData* d = D_InputSeqData();
  EXPECT_EQ(Names(), (std::vector<std::string>{"Human", "Chimp", "Gorilla", "Orang"}));
  EXPECT_EQ(Sequences()[2], "ACGAACG-ACGGTTA?CCAA");
  EXPECT_EQ(d->NoOfSites, 20);
  EXPECT_TRUE(d->IsNuc);
  EXPECT_FALSE(d->IsCoding);
  // The parsed NEXUS file stays attached to the data after reading.
  EXPECT_NE(d->NexusFile, nullptr);
  EXPECT_TRUE(Shown().empty());
  EXPECT_EQ(Host.Title, "NEXUS file");
  EXPECT_EQ(Host.DataType, snNucleotide);
}

// The NEXUS reader reports failures by itself: it shows one message, opens the editor and returns
// false. The own-format and FASTA readers throw instead and leave the message to their caller.
TEST_F(ReadIntoActiveData, NexusErrorsOpenTheEditorAndLeaveNoData) {
  const std::string broken = Scratch.Write("broken.nex",
                                           "#NEXUS\nBegin data;\n  Dimensions ntax=2 nchar=4;\n  Format datatype=dna;\n"
                                           "  Matrix\n  a ACGT\n  b ACG\n  ;\nEnd;\n");
  const std::string treesOnly = Scratch.Write("trees.nex", "#NEXUS\nBegin trees;\n  Tree t = (a,(b,c));\nEnd;\n");
  for (const std::string& file : {broken, treesOnly}) {
    SCOPED_TRACE(file);
    Dialogs.Shown.clear();
    Windows.Calls.clear();
    EXPECT_FALSE(ReadNexusFile(TDataFileInfo(file), true));
    EXPECT_EQ(D_InputSeqData(), nullptr);
    ASSERT_EQ(Windows.Calls.size(), 1u);
    EXPECT_EQ(Windows.Calls[0].rfind("OpenFileInEditorAt " + file, 0), 0u);
    ASSERT_EQ(Dialogs.Shown.size(), 1u);
    EXPECT_FALSE(Dialogs.Shown[0].Text.empty());
  }
  // Reads the message of the last loop pass, so treesOnly has to stay last in the list above.
  EXPECT_EQ(Dialogs.Shown[0].Text, "No CHARACTERS block was found in the NEXUS file");
}

// --- FASTA ---

TEST_F(ReadIntoActiveData, FastaFile) {
  // The second record is resolved against the first: "...AAGTG." takes ATG from sites 1 to 3 and A
  // from site 9, giving ATGAAGTGA.
  const std::string file = Scratch.Write("aligned.fas", ">one seq\nATGAAA\nTGA\n>two\n...AAGTG.\n");
  Dialogs.Answers = {mrNo};
  ASSERT_TRUE(ReadFastaFile(FastaInfo(file), true));
  EXPECT_EQ(Names(), (std::vector<std::string>{"one seq", "two"}));
  EXPECT_EQ(Sequences(), (std::vector<std::string>{"ATGAAATGA", "ATGAAGTGA"}));
  EXPECT_TRUE(Asked(kProteinCodingQuestion));
  EXPECT_FALSE(D_InputSeqData()->IsCoding);
  EXPECT_EQ(Host.Title, "fasta file");
  EXPECT_EQ(Host.Description, "");

  const std::string protein = Scratch.Write("protein.fas", ">p\nMKV\n>q\nMK-\n");
  Dialogs.Shown.clear();
  ASSERT_TRUE(ReadFastaFile(FastaInfo(protein, snProtein), true));
  EXPECT_TRUE(D_InputSeqData()->IsAmino);
  // Protein data cannot be protein-coding nucleotides, so no answer is queued and no question may
  // appear.
  EXPECT_TRUE(Shown().empty());
}

TEST_F(ReadIntoActiveData, FastaErrorOpensTheEditorAtItsLine) {
  const std::string file = Scratch.Write("unequal.fas", ">a\nACGT\n>b\nACGTA\n");
  try {
    ReadFastaFile(FastaInfo(file), true);
    FAIL() << "no error";
  } catch (const EOrvaError& e) {
    EXPECT_NE(e.Message().find("Sequences are different lengths, check that they have been aligned BEFORE analysis. "
                               "On line: 4"),
              std::string::npos)
        << e.Message();
  }
  EXPECT_EQ(Windows.Calls, (std::vector<std::string>{"OpenFileInEditorAt " + file + " 3 0"}));
  EXPECT_EQ(D_InputSeqData(), nullptr);
}

// Two records of one name (after the names are cleaned) are refused naming the name and both
// name lines, as the other readers refuse them; the data stay as they were.
TEST_F(ReadIntoActiveData, FastaNamesGivenTwiceAreRefused) {
  // The second b ends in CR LF while the first ends in LF, so the two match after the names are
  // cleaned. The first record takes two lines and the second three, which puts the name lines at 3
  // and 8, counted from 1.
  const std::string file = Scratch.Write("twice.fas", ">a\nACGT\n>b\nAC\nGT\n>c\nACGA\n>b\r\nACGC\n");
  try {
    ReadFastaFile(FastaInfo(file), true);
    FAIL() << "no error";
  } catch (const EOrvaError& e) {
    EXPECT_NE(e.Message().find("Two sequences have the name \"b\" (lines 3 and 8)."), std::string::npos) << e.Message();
    // The error carries the line of the repeated name, not that of its first use.
    EXPECT_EQ(e.Line(), 8);
  }
  EXPECT_EQ(D_InputSeqData(), nullptr);
}

// A file of some tens of megabytes: its pages are handed back as the scan passes them, and what
// comes after (identical symbols resolved against the first sequence, CR LF breaks, an error's
// line far down the file) is read as from a small one.
TEST_F(ReadIntoActiveData, LargeFastaFileReadWhileItsPagesAreHandedBack) {
  constexpr int kTaxa = 150, kSites = 100000;
  std::string first(kSites, 'A');
  for (int k = 0; k < kSites; ++k) first[static_cast<size_t>(k)] = "ACGT"[(k * 7 + k / 13) % 4];
  std::string text;
  std::vector<std::string> expected;
  for (int t = 0; t < kTaxa; ++t) {
    // shown is what the file says and resolved is what reading must give. They differ where shown
    // has a '.', which stands for the residue of the first sequence.
    std::string shown = first, resolved = first;
    if (t > 0)
      for (int k = t; k < kSites; k += 97) {
        // The step of 97 is odd, so k changes between odd and even and the changed sites take
        // turns between '.' and a letter or gap of their own. Starting at t shifts these sites
        // from taxon to taxon.
        shown[static_cast<size_t>(k)] = k % 2 ? '.' : "ACGT-"[(k + t) % 5];
        if (shown[static_cast<size_t>(k)] != '.') resolved[static_cast<size_t>(k)] = shown[static_cast<size_t>(k)];
      }
    text += ">taxon " + std::to_string(t + 1) + "\r\n";
    for (size_t p = 0; p < shown.size(); p += 70) text += shown.substr(p, 70) + "\r\n";
    expected.push_back(resolved);
  }
  const std::string file = Scratch.Write("large.fas", text);
  Dialogs.Answers = {mrNo};
  ASSERT_TRUE(ReadFastaFile(FastaInfo(file), true));
  ASSERT_EQ(D_InputSeqData()->NoOfTaxa, kTaxa);
  EXPECT_EQ(Names().back(), "taxon " + std::to_string(kTaxa));
  EXPECT_TRUE(Sequences() == expected);

  // The last record one residue short: the line named is the file's last.
  text.erase(text.size() - 3, 1);
  const std::string cut = Scratch.Write("cut.fas", text);
  // The text ends in a line break, so the end of the file lies on the line after the last one
  // counted, which is why the message names lines + 1.
  const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  try {
    ReadFastaFile(FastaInfo(cut), true);
    FAIL() << "no error";
  } catch (const EOrvaError& e) {
    EXPECT_NE(e.Message().find("found the end of the file.  Sequences are different lengths. On line: " +
                               std::to_string(lines + 1)),
              std::string::npos)
        << e.Message();
  }
}

// --- distance files ---

TEST_F(ReadIntoActiveData, DistanceFileReplacesSequenceData) {
  // Sequence data is made active first so that its removal by the distance file can be seen.
  ASSERT_TRUE(ReadOwn(Fixture("ownformat/nuc_interleaved.orv")));
  Windows.Calls.clear();
  // Without a format statement the layout comes from the settings: upper-right here.
  const std::string file = Scratch.Write("upper.orv", "#orva\n!Title upper;\n#a\n#b{g1}\n#c\n0.1 0.2\n0.3\n");
  ASSERT_TRUE(ReadDistFile(file, true, snDistance, snUpperMatrix));
  EXPECT_EQ(D_InputSeqData(), nullptr);
  const TD_InputDistdata* d = D_InputDistData();
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->NoOfTaxa, 3);
  EXPECT_EQ(d->OtuInfos->Otu(1)->GroupName, "g1");
  // In upper-right layout the first row holds a-b and a-c (0.1 and 0.2) and the second b-c (0.3).
  // Reading must mirror them below the diagonal and keep 0 on it.
  const double want[3][3] = {{0, 0.1, 0.2}, {0.1, 0, 0.3}, {0.2, 0.3, 0}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_DOUBLE_EQ(d->GetDistance(i, j), want[i][j]) << i << "," << j;
  EXPECT_FALSE(d->OtuInfos->IsModified);
  EXPECT_EQ(Windows.Calls, (std::vector<std::string>{"InitTaxaGroupsDialog",
                                                     "OpenDistDataExplorer OX: Distance Data Explorer (upper.orv)"}));
  EXPECT_EQ(Host.Calls.back(), "UpdateActiveDataInfo " + file + " 4");
  EXPECT_EQ(Host.Title, "upper");

  // A damaged matrix leaves the matrix that was active and shows its line.
  Windows.Calls.clear();
  const std::string bad = Fixture("ownformat/dist_end_in_row.orv");
  EXPECT_THROW(ReadDistFile(bad, true, snDistance, snLowerMatrix), EOrvaError);
  // The same object must still be active: a new matrix takes its place after it has been read to
  // the end.
  EXPECT_EQ(D_InputDistData(), d);
  ASSERT_EQ(Windows.Calls.size(), 1u);
  EXPECT_EQ(Windows.Calls[0].rfind("OpenFileInEditorAt " + bad + " ", 0), 0u);
}

// --- alignment sessions ---

TEST(SessionContentCrc, IsTheStandardCrc32) {
  // 0xCBF43926 is the well-known check value of CRC-32 for the digits 1 to 9. The "tail" after
  // them shows that the sum stops at the given length and does not run to the end of the stream.
  std::istringstream in("123456789tail");
  std::uint64_t read = 0;
  EXPECT_EQ(SessionContentCrc(in, 9, read), 0xCBF43926u);
  EXPECT_EQ(read, 9u);
}

// Adds sessions built in memory from a description, so that a test can change one property, or
// damage single bytes, and leave the rest valid.
class ReadAlignmentSessions : public ReadIntoActiveData {
 protected:
  std::string Write(const TSessionSpec& spec, const std::string& name = "align.qasx") {
    return Scratch.Write(name, SessionBytes(spec));
  }
  static TSessionSpec Spec() {
    // Both sequences have nine sites, as a session with unequal lengths is refused. The gap at the
    // end of beta checks that gaps come through unchanged.
    TSessionSpec s;
    s.Sequences = {{"alpha", "ATGAAATGA"}, {"beta", "ATGAAGTG-"}};
    return s;
  }
};

TEST_F(ReadAlignmentSessions, SequencesTypeAndCodeOfTheSession) {
  ASSERT_TRUE(ReadAlignmentSessionForAnalysis(Write(Spec())));
  EXPECT_EQ(Names(), (std::vector<std::string>{"alpha", "beta"}));
  EXPECT_EQ(Sequences(), (std::vector<std::string>{"ATGAAATGA", "ATGAAGTG-"}));
  // The type and the coding flag come from the session itself, so neither the options nor the
  // coding question is needed.
  EXPECT_TRUE(D_InputSeqData()->IsNuc);
  EXPECT_FALSE(D_InputSeqData()->IsCoding);
  EXPECT_EQ(D_InputSeqData()->IdenSym, '.');
  EXPECT_EQ(Host.Title, "fasta file");
  EXPECT_TRUE(Shown().empty());
  EXPECT_TRUE(WindowCalled("OpenSeqDataExplorer"));

  // Coding nucleotides take the session's code without asking.
  TSessionSpec coding = Spec();
  coding.ProteinCoding = true;
  coding.CodeName = "Vertebrate Mitochondrial";
  coding.Code = GetCodeTable(1);
  Windows.Calls.clear();
  ASSERT_TRUE(ReadAlignmentSessionForAnalysis(Write(coding)));
  EXPECT_TRUE(D_InputSeqData()->IsCoding);
  EXPECT_EQ(FirstRecord()->CodonStart, 0);
  // The name and the table itself are both stored in the session, and both must arrive. Without
  // them the code dialog would have to be shown.
  EXPECT_EQ(D_InputSeqData()->CodeTableName, "Vertebrate Mitochondrial");
  EXPECT_EQ(D_InputSeqData()->GetCodeTable(), GetCodeTable(1));
  EXPECT_FALSE(WindowCalled("SelectGeneticCode"));
  EXPECT_TRUE(Shown().empty());

  TSessionSpec protein = Spec();
  protein.Nucleotide = false;
  protein.ProteinCoding = true;  // means nothing for proteins
  // The sequences are replaced as well, since the type decides how their letters are read.
  protein.Sequences = {{"p", "MKV"}, {"q", "MR-"}};
  ASSERT_TRUE(ReadAlignmentSessionForAnalysis(Write(protein)));
  EXPECT_TRUE(D_InputSeqData()->IsAmino);
  EXPECT_FALSE(D_InputSeqData()->IsCoding);
  EXPECT_EQ(Host.DataType, snProtein);
}

TEST_F(ReadAlignmentSessions, FailedCrcAsksWhetherToGoOn) {
  const char* const question =
      "Cyclic Redundancy Check (CRC) has failed for this alignment session file.\r\nThis means the file is likely "
      "corrupt!\r\n\r\nWould you like to try to restore the file anyway?";
  for (const TModalResult answer : {mrNo, mrYes}) {
    SCOPED_TRACE(answer);
    SetD_InputSeqData(nullptr);
    Dialogs.Shown.clear();
    std::string bytes = SessionBytes(Spec());
    // Flips one bit in the last byte, which belongs to the stored sum. The content is still sound,
    // so the reading succeeds once the user chooses to go on.
    bytes.back() ^= 0x01;
    const std::string file = Scratch.Write("flipped.qas", bytes);
    Dialogs.Answers = {answer};
    EXPECT_EQ(ReadAlignmentSessionForAnalysis(file), answer == mrYes);
    EXPECT_EQ(Shown(), (std::vector<std::string>{question}));
    EXPECT_EQ(Dialogs.Shown[0].Type, mtError);
    EXPECT_EQ(D_InputSeqData() != nullptr, answer == mrYes);
  }

  // Before version 111 there is no CRC to check.
  TSessionSpec old = Spec();
  // The last byte of this version belongs to the content instead of a sum. The change goes
  // unnoticed and the file is read without a question.
  old.Version = 110;
  old.DataVersion = 109;
  std::string bytes = SessionBytes(old);
  bytes.back() ^= 0x01;
  Dialogs.Shown.clear();
  EXPECT_TRUE(ReadAlignmentSessionForAnalysis(Scratch.Write("old.qas", bytes)));
  EXPECT_TRUE(Shown().empty());
}

TEST_F(ReadAlignmentSessions, RefusedSessions) {
  struct TCase {
    // Two places to do harm: Spec changes the description before the bytes are made, and Bytes
    // changes the finished bytes.
    const char* What;
    std::function<void(TSessionSpec&)> Spec;
    std::function<void(std::string&)> Bytes;
    std::string Message;  // how the shown message begins; empty: refused without a message
  };
  const auto same = [](std::string&) {};
  // The negative length is made by overwriting the four bytes in front of the text "beta", which
  // hold its length, with ff, which read as a signed number is -1. Rows with an empty message are
  // refused silently.
  const TCase cases[] = {
      {"unequal lengths", [](TSessionSpec& s) { s.Sequences.push_back({"gamma", "ATG"}); }, same,
       "Aligned sequences must be of equal lengths. (sequence 2 length is different)"},
      {"other platform", [](TSessionSpec& s) { s.Version = 1001, s.Platform = 3; }, same,
       "Wrong platform for opening this session file. ORVA session files can only be opened on the same platform "
       "used to create them"},
      {"no sequences", [](TSessionSpec& s) { s.Sequences.clear(); }, same, ""},
      {"not a session", [](TSessionSpec&) {}, [](std::string& b) { b[1] = 'X'; }, ""},
      {"cut short", [](TSessionSpec&) {}, [](std::string& b) { b.resize(b.size() - 30); },
       "The record is damaged or incomplete"},
      {"matrix name without its zero byte", [](TSessionSpec& s) { s.ProteinMatrix = "gonnet"; }, same,
       "The record is damaged: the protein weight matrix is no name ending in a zero byte."},
      {"text of a negative length", [](TSessionSpec& s) { s.Sequences[1].first = "beta"; },
       [](std::string& b) { b.replace(b.find("beta") - 4, 4, std::string("\xff\xff\xff\xff", 4)); },
       "The record is damaged: a sequence name has the length -1."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    Dialogs.Shown.clear();
    TSessionSpec spec = Spec();
    spec.Version = 110;  // no CRC: each fault reaches the reader
    // Runs after the version is set, so that the platform row can raise it to 1001, the version
    // from which a platform code is stored.
    c.Spec(spec);
    std::string bytes = SessionBytes(spec);
    c.Bytes(bytes);
    EXPECT_FALSE(ReadAlignmentSessionForAnalysis(Scratch.Write("refused.qas", bytes)));
    EXPECT_EQ(D_InputSeqData(), nullptr);
    if (c.Message.empty()) {
      EXPECT_TRUE(Shown().empty());
    } else {
      ASSERT_EQ(Dialogs.Shown.size(), 1u);
      EXPECT_EQ(Dialogs.Shown[0].Text.rfind(c.Message, 0), 0u) << Dialogs.Shown[0].Text;
    }
  }
  // A platform of this program is accepted.
  TSessionSpec linux64 = Spec();
  linux64.Version = 1001;
  linux64.Platform = 6;
  EXPECT_TRUE(ReadAlignmentSessionForAnalysis(Write(linux64)));
}

// Versions before 1001 carry no platform code; the editor's settings differ by data version.
TEST_F(ReadAlignmentSessions, EveryVersionsLayout) {
  struct TCase {
    std::int32_t Version, DataVersion;
  };
  for (const TCase c : {TCase{112, 113}, TCase{112, 109}, TCase{1000, 112}, TCase{1001, 1001}, TCase{110, 109}}) {
    SCOPED_TRACE(std::to_string(c.Version) + "/" + std::to_string(c.DataVersion));
    SetD_InputSeqData(nullptr);
    Dialogs.Shown.clear();
    TSessionSpec spec = Spec();
    spec.Version = c.Version;
    spec.DataVersion = c.DataVersion;
    spec.Platform = 6;
    // The length of 4 takes in the zero byte after "iub". A matrix name without it is refused, as
    // the gonnet row above shows.
    spec.DNAMatrix = std::string("iub", 4);
    ASSERT_TRUE(ReadAlignmentSessionForAnalysis(Write(spec)));
    EXPECT_EQ(Sequences(), (std::vector<std::string>{"ATGAAATGA", "ATGAAGTG-"}));
    EXPECT_TRUE(Shown().empty());
    // One byte short anywhere in the aligner's settings is refused, not read past.
    std::string bytes = SessionBytes(spec);
    // From version 111 on the last four bytes are the sum. The byte to remove is the one before
    // them, the last of the content.
    const size_t end = bytes.size() - (c.Version >= 111 ? 4 : 0);
    bytes.erase(end - 1, 1);
    if (c.Version >= 111) {
      // The sum is made anew over the shortened content. Otherwise the failed check would raise
      // its question first, and the missing byte would not be what the reader stumbles over.
      std::uint32_t crc = 0xFFFFFFFFu;
      UpdateCrc32(bytes.data(), bytes.size() - 4, crc);
      crc = ~crc;
      // The sum is stored with its lowest byte first.
      for (int i = 0; i < 4; ++i) bytes[bytes.size() - 4 + static_cast<size_t>(i)] = static_cast<char>((crc >> (8 * i)) & 0xFF);
    }
    SetD_InputSeqData(nullptr);
    EXPECT_FALSE(ReadAlignmentSessionForAnalysis(Scratch.Write("short.qas", bytes)));
    ASSERT_EQ(Dialogs.Shown.size(), 1u);
    EXPECT_EQ(Dialogs.Shown[0].Text.rfind("The record is damaged or incomplete", 0), 0u) << Dialogs.Shown[0].Text;
  }
}

TEST_F(ReadAlignmentSessions, BuildRefusesSequencesShorterThanTheSites) {
  TSequenceList list;
  for (const char* s : {"ACGT", "AC"}) {
    auto seq = std::make_unique<TSequence>();
    seq->SeqName = s;
    seq->SetSeqData(s);
    list.Add(std::move(seq));
  }
  // The call claims 4 sites while the second sequence has 2. The message calls it sequence 1, as
  // sequences are counted from 0.
  EXPECT_FALSE(BuildFromSequenceList("x.qas", 2, 4, nullptr, '.', '?', '-', "", "", list, snNucleotide));
  EXPECT_EQ(D_InputSeqData(), nullptr);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Aligned sequences must be of equal lengths. (sequence 1 length is "
                                               "different)"}));
  // A failed build still tells the main window to repaint, although no data became active.
  EXPECT_EQ(Host.Calls.back(), "RepaintAfterFailedBuild");
}

}  // namespace
}  // namespace orva
