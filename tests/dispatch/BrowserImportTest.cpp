// Web queries and the import of page and file text into the alignment explorer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/MResources.h"
#include "core/MStringUtils.h"
#include "dispatch/IAlignExplorerImport.h"
#include "dispatch/MBrowserImportController.h"
#include "dispatch/MWebLinks.h"
#include "tests/core/FakeHtmlOptionsDialog.h"
#include "tests/core/FakeUserDialogs.h"

namespace orva {
namespace {

using testing::FakeHtmlOptionsDialog;
using testing::FakeUserDialogs;

// Takes the place of the global alignment explorer for as long as it lives. The constructor keeps
// the explorer it replaced and the destructor puts that one back, so several fakes may exist at
// once as long as they are destroyed in reverse order of creation, which nested scopes and local
// variables guarantee.
class FakeExplorer : public IAlignExplorerImport {
 public:
  FakeExplorer() { FPrevious = SetAlignExplorerImport(this); }
  ~FakeExplorer() override { SetAlignExplorerImport(FPrevious); }
  void EnsureExplorer() override { ++Ensured; }
  bool IsAligning() const override { return Aligning; }
  bool ShowsTranslatedPage() const override { return Translated; }
  void ShowDnaPage() override { Translated = false; }
  // Emptiness is judged by Names alone, so a test that pushes one name has a filled grid without
  // having to supply residues.
  bool GridIsEmpty() const override { return Names.empty(); }
  bool GridIsDNA() const override { return IsDNA; }
  void SetGridIsDNA(bool isDNA) override { IsDNA = isDNA; }
  // The sequence is owned here and destroyed on return. Its name and residues are copied out
  // first, which keeps Names and Residues in step for every appended sequence.
  void AppendSequence(std::unique_ptr<TSequence> seq) override {
    Names.push_back(seq->SeqName);
    Residues.push_back(seq->SeqData());
  }
  void ShowAndRefresh() override { ++Shown; }

  int Ensured = 0, Shown = 0;
  bool Aligning = false, Translated = false, IsDNA = true;
  std::vector<std::string> Names, Residues;

 private:
  IAlignExplorerImport* FPrevious = nullptr;
};

TStringList Lines(const std::string& text) { return SplitLines(text); }

// The two records differ on purpose. The first has a GI, a gene and a host, while the second has
// only organism and strain, so name parts can come out empty. The first also carries a backslash,
// a quote and markup inside its qualifiers, to show that file text cannot break out of the script
// built from it. The last terminator has no line end after it.
const char* kTwoRecords =
    "LOCUS       AB000001                  24 bp    DNA     linear   VRT 01-JAN-2000\n"
    "DEFINITION  Homo sapiens Adh gene, partial cds.\n"
    "ACCESSION   AB000001\n"
    "VERSION     AB000001.1  GI:1001\n"
    "FEATURES             Location/Qualifiers\n"
    "     source          1..24\n"
    "                     /organism=\"Homo sapiens\"\n"
    "                     /strain=\"K\\\"1</script>\"\n"
    "                     /host=\"<b>cow\"\n"
    "     gene            1..24\n"
    "                     /gene=\"Adh</script>\"\n"
    "ORIGIN      \n"
    "        1 acgtacgtac gtacgtacgt acgt\n"
    "//\n"
    "LOCUS       AB000002                  12 bp    DNA     linear   VRT 01-JAN-2000\n"
    "DEFINITION  Homo adh gene.\n"
    "ACCESSION   AB000002\n"
    "FEATURES             Location/Qualifiers\n"
    "     source          1..12\n"
    "                     /organism=\"Homo\"\n"
    "                     /strain=\"Z9\"\n"
    "ORIGIN      \n"
    "        1 ttttggggcc cc\n"
    "//";

TEST(WebLinks, FileValuesAndDefaults) {
  const TWebLinks d = DefaultWebLinks();
  struct TCase {
    const char* Text;
    std::string BlastN, BlastP, Query;
  } cases[] = {
      {"", d.BlastN, d.BlastP, d.Query},
      {"BLASTn=http://n\nBLASTp=http://p\n", "http://n", "http://p", d.Query},
      {"QUERY=\nBLASTn=  \nblastp=http://lower\n", d.BlastN, d.BlastP, d.Query},
      {"QUERY=http://q/a?x=1=2\r\nQUERY=http://second\r\n", d.BlastN, d.BlastP, "http://q/a?x=1=2"},
  };
  for (const TCase& c : cases) {
    const TWebLinks l = ParseWebLinks(c.Text);
    EXPECT_EQ(l.BlastN, c.BlastN) << c.Text;
    EXPECT_EQ(l.BlastP, c.BlastP) << c.Text;
    EXPECT_EQ(l.Query, c.Query) << c.Text;
  }
  // The shipped link file holds the defaults, in the order Search, BLASTn, BLASTp, QUERY.
  const TEmbeddedResource* shipped = FindEmbeddedResource(kWebLinksFile);
  // Fatal, because the next line reads through the pointer.
  ASSERT_NE(shipped, nullptr);
  EXPECT_EQ(std::string(shipped->Data), DefaultWebLinksText());
  EXPECT_TRUE(DefaultWebLinksText().starts_with("Search=https://"));
  EXPECT_TRUE(d.BlastN.starts_with("https://") && d.Query.ends_with("/entrez/query.fcgi"));
}

TEST(WebLinks, QueryAddresses) {
  TWebLinks l{"http://h/Blast.cgi?CMD=Web&PAGE=Nucleotides", "http://h/Blast.cgi?CMD=Web&PAGE=Proteins", "http://h/q"};
  // The flag picks the nucleotide or the protein databank. For a single record it changes two
  // values together: db, and dopt, which goes from GenBank to GenPept.
  EXPECT_EQ(DatabankQueryAddress(l, true), "http://h/q?db=nucleotide");
  EXPECT_EQ(DatabankQueryAddress(l, false), "http://h/q?db=protein");
  EXPECT_EQ(GenBankRecordAddress(l, "42", true), "http://h/q?cmd=Retrieve&db=nucleotide&list_uids=42&dopt=GenBank");
  EXPECT_EQ(GenBankRecordAddress(l, "42", false), "http://h/q?cmd=Retrieve&db=protein&list_uids=42&dopt=GenPept");
  // A GI from a file stays one value of the query.
  EXPECT_EQ(GenBankRecordAddress(l, "1&db=x", true), "http://h/q?cmd=Retrieve&db=nucleotide&list_uids=1%26db%3Dx&dopt=GenBank");
  // Missing data, '#' and '&' stay in the one query value.
  EXPECT_EQ(BlastQueryAddress(l, "AC?G#T&N", true), "http://h/Blast.cgi?CMD=Web&PAGE=Nucleotides&QUERY=AC%3FG%23T%26N");
  // The BLAST addresses already contain a question mark, so the sequence is joined on with an
  // ampersand. The stop sign is escaped too, as %2A.
  EXPECT_EQ(BlastQueryAddress(l, "MKV*", false), "http://h/Blast.cgi?CMD=Web&PAGE=Proteins&QUERY=MKV%2A");
}

// FASTA is tried first on every text and GenBank only once FASTA has failed, which is why
// TriedGenBank is false in the two FASTA rows and true in all the others. DataType is 2 for the
// DNA rows and 3 for the protein row.
TEST(BrowserImport, RecognisesTextAndItsDataType) {
  struct TCase {
    std::string Text;
    bool Accepted;
    int DataType;
    bool TriedGenBank;
  } cases[] = {
      {">a\nACGTACGTAN\n External link to somewhere \n>b\nACGTTT", true, 2, false},
      {">p1\nMKVLAAGIVGLLL\n>p2\nMKVLAAG", true, 3, false},
      {kTwoRecords, true, 2, true},
      {"", false, 0, true},
      {"Loading", false, 0, true},
      {std::string("\x01\x02\xff\xfe binary", 11), false, 0, true},
      {"LOCUS x\nDEFINITION y\n//", false, 0, true},
  };
  for (const TCase& c : cases) {
    // A new controller for each row, so the Tried flags of one text cannot show up in the result
    // of the next.
    TBrowserImportController ctl;
    TStringList lines = Lines(c.Text);
    EXPECT_EQ(ctl.CheckSequences(lines), c.Accepted) << c.Text;
    EXPECT_TRUE(ctl.TriedFasta);
    EXPECT_EQ(ctl.TriedGenBank, c.TriedGenBank) << c.Text;
    // The data type is compared for accepted texts only; the 0 in the rejected rows is a filler.
    if (c.Accepted) {
      EXPECT_EQ(ctl.DataType, c.DataType) << c.Text;
    }
  }
  TBrowserImportController ctl;
  TStringList withLink = Lines(">a\nACGT\nExternal link\n");
  ASSERT_TRUE(ctl.CheckSequences(withLink));
  // CheckSequences edits the list it is given: the "External link" line is taken out, so the
  // import that follows never sees it as residues.
  EXPECT_EQ(withLink, Lines(">a\nACGT"));
}

// An empty grid takes over the type of the imported data without asking. A filled grid keeps its
// own type, even when the user answers OK to mixing, and Cancel or a running alignment leaves it
// as it was.
TEST(BrowserImport, FastaIntoTheExplorerByDataType) {
  struct TCase {
    const char* Name;
    bool GridEmpty, GridDNA, Aligning, Translated;
    std::string Text;
    std::vector<TModalResult> Answers;
    std::vector<std::string> Messages;
    // The size of the grid afterwards, not the number of new sequences. Grids that start filled
    // hold "old", so 1 there means nothing was added, and 3 in the last row is "old" plus two
    // records.
    size_t Appended;
    bool DnaAfter;
  } cases[] = {
      {"protein into an empty explorer", true, true, false, false, ">p\nMKVLLW", {}, {}, 1, false},
      {"DNA into an empty explorer", true, false, false, false, ">d\nACGT", {}, {}, 1, true},
      {"protein into DNA, OK", false, true, false, false, ">p\nMKVLLW", {mrOk}, {kProteinIntoDna}, 2, true},
      {"protein into DNA, Cancel", false, true, false, false, ">p\nMKVLLW", {mrCancel}, {kProteinIntoDna}, 1, true},
      {"DNA into protein, Cancel", false, false, false, false, ">d\nACGT", {mrCancel}, {kDnaIntoProtein}, 1, false},
      {"still aligning", false, true, true, false, ">d\nACGT", {}, {kImportWhileAligning}, 1, true},
      {"translated page", false, true, false, true, ">d\nAC\nGT\n>e\nTTTT", {}, {}, 3, true},
  };
  for (const TCase& c : cases) {
    FakeExplorer explorer;
    FakeUserDialogs dialogs;
    FakeHtmlOptionsDialog page;
    explorer.IsDNA = c.GridDNA;
    explorer.Aligning = c.Aligning;
    explorer.Translated = c.Translated;
    if (!c.GridEmpty) explorer.Names.push_back("old");
    // The answers are loaded before the import starts, because the question about mixed data is
    // asked and answered inside that call.
    dialogs.Answers.assign(c.Answers.begin(), c.Answers.end());
    auto ctl = std::make_shared<TBrowserImportController>();
    TStringList lines = Lines(c.Text);
    ASSERT_TRUE(ctl->CheckSequences(lines)) << c.Name << ": " << c.Text;
    ctl->ImportToAlignmentExplorer(lines);
    std::vector<std::string> shown;
    for (const TMessageRequest& r : dialogs.Shown) shown.push_back(r.Text);
    EXPECT_EQ(shown, c.Messages) << c.Name;
    EXPECT_EQ(explorer.Names.size(), c.Appended) << c.Name;
    EXPECT_EQ(explorer.IsDNA, c.DnaAfter) << c.Name;
    // Only the last row starts on the translated page. There the import has to switch back to the
    // DNA page, which clears the flag in the fake.
    EXPECT_FALSE(explorer.Translated) << c.Name;
    EXPECT_FALSE(page.ShowWaitOnActivate) << c.Name;  // cleared on every way out
  }
  FakeExplorer explorer;
  FakeUserDialogs dialogs;
  auto ctl = std::make_shared<TBrowserImportController>();
  // Blank lines before and between records are skipped, and the lines of one record are joined
  // with their case kept: "AC" and "gt" become "ACgt".
  TStringList lines = Lines("\n>first seq\nAC\ngt\n\n>second\nnn-*\n");
  ASSERT_TRUE(ctl->CheckSequences(lines));
  ctl->ImportToAlignmentExplorer(lines);
  EXPECT_EQ(explorer.Names, (std::vector<std::string>{"first seq", "second"}));
  EXPECT_EQ(explorer.Residues, (std::vector<std::string>{"ACgt", "nn-*"}));
  // One refresh for the whole import, not one per sequence.
  EXPECT_EQ(explorer.Shown, 1);
}

// The name page of GenBank records, answered as the page would.
struct TGenBankImport {
  // The fakes are declared before the controller, so they are in place when the constructor body
  // runs the import and are still there when the controller is released.
  FakeExplorer Explorer;
  FakeUserDialogs Dialogs;
  FakeHtmlOptionsDialog Page;
  std::shared_ptr<TBrowserImportController> Ctl = std::make_shared<TBrowserImportController>();
  explicit TGenBankImport(const std::string& text) {
    TStringList lines = SplitLines(text);
    // Not a fatal check, since GoogleTest's ASSERT macros cannot be used in a constructor. The
    // import stops at the name page, and the test goes on by calling Page.Submit.
    EXPECT_TRUE(Ctl->CheckSequences(lines));
    Ctl->ImportToAlignmentExplorer(lines);
  }
};

// A reply holds four name parts, the use-initial flag, an info value and the label. The label
// names the first record only; later records are named from the parts, joined by single spaces
// even where a part is empty. Species and strain with two empties thus give "H.Homo Z9" and two
// trailing spaces. Four empties fall back to the DEFINITION line, and a word that is no field,
// such as "Sp", is used literally.
TEST(BrowserImport, GenBankNamesFromTheNamePage) {
  struct TCase {
    std::vector<std::string> Reply;
    std::vector<std::string> Names;
  } cases[] = {
      {{"species", "strain", "empty", "empty", "true", "info", "Label one"}, {"Label one", "H.Homo Z9  "}},
      {{"species", "gene", "uids", "host", "false", "info", "L"}, {"L", "Homo   "}},
      {{"empty", "empty", "empty", "empty", "true", "info", "Mine"}, {"Mine", "Homo adh gene."}},
      {{"strain", "Sp", "empty", "empty", "true", "info", "x"}, {"x", "Z9 Sp  "}},
  };
  for (const TCase& c : cases) {
    TGenBankImport run(kTwoRecords);
    ASSERT_EQ(run.Page.Pages.size(), 1u);
    const THtmlOptionsPage& page = run.Page.Pages[0];
    EXPECT_EQ(page.PageName, kSeqNamePage);
    EXPECT_EQ(page.Caption, "Input Sequence Label");
    EXPECT_EQ(page.ClientWidth, 380);
    EXPECT_EQ(page.ClientHeight, 500);
    EXPECT_EQ(page.HelpContext, 2014);
    EXPECT_EQ(page.RequestName, "visitdomproc-seqname-options");
    EXPECT_TRUE(run.Explorer.Names.empty());  // nothing appended before the page answers
    ASSERT_TRUE(run.Page.Submit(c.Reply));
    EXPECT_EQ(run.Explorer.Names, c.Names) << c.Reply[0] << " " << c.Reply[1];
    // The position numbers and blanks of the ORIGIN block are dropped and the bases are raised to
    // upper case.
    EXPECT_EQ(run.Explorer.Residues, (std::vector<std::string>{"ACGTACGTACGTACGTACGTACGT", "TTTTGGGGCCCC"}));
    EXPECT_EQ(run.Explorer.Shown, 1);
    EXPECT_EQ(run.Ctl->UseInitial, c.Reply[4]);
  }
  EXPECT_EQ(TBrowserImportController::AbbreviateSpecies("Homo sapiens"), "H. sapiens");
  // The initial and a point replace everything before the first space. With no space the whole
  // word follows the point, which is where "H.Homo" in the first row above comes from. Blank text
  // is returned unchanged.
  EXPECT_EQ(TBrowserImportController::AbbreviateSpecies("Homo"), "H.Homo");
  EXPECT_EQ(TBrowserImportController::AbbreviateSpecies("  "), "  ");
}

TEST(BrowserImport, NamePagePresetFromTheFirstRecordAsScriptStrings) {
  TGenBankImport run(kTwoRecords);
  ASSERT_EQ(run.Page.Pages.size(), 1u);
  const std::string& script = run.Page.Pages[0].Script;
  // The first record's fields, each a script string: quotes, backslashes and markup stay text.
  EXPECT_NE(script.find("{id:\"species\",text:\"Homo sapiens\"}"), std::string::npos) << script;
  // The qualifier ends at the first double quote, because a backslash does not escape it in the
  // record. The value is therefore K and one backslash, which the script string has to double.
  EXPECT_NE(script.find(R"({id:"strain",text:"K\\"})"), std::string::npos) << script;
  EXPECT_EQ(script.find("</script>"), std::string::npos) << script;
  EXPECT_NE(script.find("\\u003c/script>"), std::string::npos);
  EXPECT_NE(script.find("{id:\"host\",text:\"\\u003cb>cow\"}"), std::string::npos);
  // The uid is the number after "GI:" in the VERSION line.
  EXPECT_NE(script.find("{id:\"uids\",text:\"1001\"}"), std::string::npos);
  EXPECT_NE(script.find("$(\"#seqname_seq_label\").val(\"Homo sapiens Adh gene, partial cds.\");"), std::string::npos);
  EXPECT_NE(script.find("$(\"#seqname_use_initial\").attr(\"ischecked\", true);"), std::string::npos);
  for (const char* id : {"seqname_first", "seqname_second", "seqname_third", "seqname_fourth"})
    EXPECT_NE(script.find(std::string("$(\"#") + id + "\").select2({minimumResultsForSearch: Infinity, width: 340"),
              std::string::npos);
}

TEST(BrowserImport, GenBankEdgeCasesAndFailures) {
  // A record without ORIGIN is skipped.
  const std::string noOrigin =
      "LOCUS       X1  4 bp DNA\nDEFINITION  skipped one.\nFEATURES  x\n//\n" + std::string(kTwoRecords);
  TGenBankImport run(noOrigin);
  // Three records go in and two names come out. The label goes to the first record that has a
  // sequence, AB000001, and is not used up by the skipped one.
  ASSERT_TRUE(run.Page.Submit({"empty", "empty", "empty", "empty", "false", "i", "first"}));
  EXPECT_EQ(run.Explorer.Names, (std::vector<std::string>{"first", "Homo adh gene."}));

  // The renderer failed: the message, nothing appended.
  TGenBankImport failed(kTwoRecords);
  // The error text arrives in the first slot of an ordinary seven-value reply, so it has to be
  // recognised before that slot is read as a name part.
  ASSERT_TRUE(failed.Page.Submit({"RENDER_PROCESS_ERROR: gone", "", "", "", "", "", ""}));
  EXPECT_TRUE(failed.Explorer.Names.empty());
  ASSERT_EQ(failed.Dialogs.Shown.size(), 1u);
  EXPECT_EQ(failed.Dialogs.Shown[0].Text, "Oh no! An error has occurred: RENDER_PROCESS_ERROR: gone");
}

TEST(BrowserImport, PageAndFileTextWithoutSequences) {
  FakeExplorer explorer;
  FakeUserDialogs dialogs;
  // Text made only of blanks counts as no sequences. The page and the file entry points differ in
  // the message they show.
  ImportSequencesFromPageText("  \n\n  ");
  ImportSequencesFromText(Lines("just words here\nand more"));
  ASSERT_EQ(dialogs.Shown.size(), 2u);
  EXPECT_EQ(dialogs.Shown[0].Text, kNoSequencesOnPage);
  EXPECT_EQ(dialogs.Shown[1].Text, kNoSequencesInFile);
  EXPECT_TRUE(explorer.Names.empty());
  // A file of GenBank records waits for its name page, then names its records.
  FakeHtmlOptionsDialog page;
  ImportSequencesFromText(Lines(kTwoRecords));
  // With the initial switched off the species stays "Homo"; the three empty parts add only their
  // separating spaces.
  ASSERT_TRUE(page.Submit({"species", "empty", "empty", "empty", "false", "i", "lab"}));
  EXPECT_EQ(explorer.Names, (std::vector<std::string>{"lab", "Homo   "}));
}

}  // namespace
}  // namespace orva
