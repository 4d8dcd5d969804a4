/*
 * Checks the own-format and the FASTA alignment loader, from LoadFile to the sequence list, the
 * symbols and the calls that reach the main window. An own-format file with a format statement
 * loads at once; without one LoadFile returns false and the load is finished when the options page
 * is answered, unless default settings were given. A read error is either raised to the caller or
 * shown as a message with the file opened in the editor, depending on RaiseErrors. The fixture's
 * fakes record these calls and let a test submit the page's answers itself.
 */
#include "fileio/loaders/MAlignmentFileLoader.h"

#include <gtest/gtest.h>

#include "core/EOrvaError.h"
#include "tests/core/ExpectError.h"
#include "tests/core/FakeHtmlOptionsDialog.h"
#include "tests/core/FakeMainWindowHost.h"
#include "tests/core/FakeResultWindows.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScratchFolder.h"
#include "tests/fileio/OwnFormatTestUtil.h"

namespace orva {
namespace {

using namespace orva::testing;

std::vector<std::pair<std::string, std::string>> Contents(const TSequenceList& list) {
  std::vector<std::pair<std::string, std::string>> r;
  for (int i = 0; i < list.Count(); ++i) r.emplace_back(list.Items(i)->SeqName, list.Items(i)->SeqData());
  return r;
}

// The page's twelve answers for nucleotide data with the given missing, gap and identical symbols.
std::vector<std::string> NucleotideAnswer(const std::string& missing, const std::string& gap, const std::string& identical) {
  // The answers are told apart by position only. The order here is missing, gap, identical, unlike
  // GetSymbols, which gives gap, identical, missing.
  return {missing, gap, identical, "?", "-", ".", "?", "true", "false", "true", "false", "false"};
}

// Has a title but no format statement, so the symbols must come from elsewhere. With . as the
// identical symbol, AC.TA- takes its third base from ACGTAC and becomes ACGTA-.
const char* kNoFormat =
    "#ORVA\n!Title No statement;\n#one ACGTAC\n#two AC.TA-\n#three ACG?AA\n";

// The fakes are members, so they are in place before a test creates its loader and are still there
// when that loader is destroyed.
class AlignmentFileLoader : public ::testing::Test {
 protected:
  FakeMainWindowHost Host;
  FakeResultWindows Windows;
  FakeUserDialogs Dialogs;
  FakeHtmlOptionsDialog Page;
  ScratchFolder Dir;
};

TEST_F(AlignmentFileLoader, OwnFormatWithFormatStatementLoadsAtOnce) {
  TOrvaAlignmentFileLoader loader(OwnFormatFixture("nuc_interleaved.orv"), false);
  EXPECT_EQ(loader.GetSequenceList()->Count(), 0);  // nothing loaded yet
  ASSERT_TRUE(loader.LoadFile());
  const auto list = loader.GetSequenceList();
  EXPECT_EQ(Contents(*list), (std::vector<std::pair<std::string, std::string>>{
                                 {"Homo sapiens", "ACGTAGGCCA"}, {"Pan troglodytes", "AC-TAGGTCA"},
                                 {"Mus musculus", "?CGTTGACCG"}}));
  EXPECT_TRUE(list->IsDNA);
  EXPECT_TRUE(list->IsProteinCoding);
  EXPECT_EQ(list->Title, "Interleaved nucleotides");
  char gap = 0, identical = 0, missing = 0;
  // The arguments are filled in the order gap, identical, missing, and the string compared next
  // follows that order.
  ASSERT_TRUE(loader.GetSymbols(gap, identical, missing));
  EXPECT_EQ(std::string({gap, identical, missing}), "-.?");
  EXPECT_TRUE(Page.Pages.empty());
  // Comparing the whole list also proves that the main window got this one call and no other.
  EXPECT_EQ(Host.Calls, std::vector<std::string>{"UpdateActiveDataInfo " + OwnFormatFixture("nuc_interleaved.orv") + " 2"});
}

TEST_F(AlignmentFileLoader, OwnFormatWithoutStatementLoadsWhenThePageIsAnswered) {
  const std::string file = Dir.Write("plain.orv", kNoFormat);
  TOrvaAlignmentFileLoader loader(file, false);
  int completed = 0;
  // Must be set before the page is answered, since it is called from within Submit; the counter
  // shows that it runs exactly once.
  loader.OnLoadComplete = [&](TOrvaAlignmentFileLoader& l) {
    ++completed;
    EXPECT_EQ(&l, &loader);
  };
  // False does not mean failure here: the page is open and the load waits for its answer.
  EXPECT_FALSE(loader.LoadFile());
  // An ASSERT, because the next line takes the first page by index.
  ASSERT_EQ(Page.Pages.size(), 1u);
  const THtmlOptionsPage& page = Page.Pages[0];
  EXPECT_EQ(page.PageName, "Private\\OptionsDialogs\\orva_web_dialogs\\input_data_options.html");
  EXPECT_EQ(page.RequestName, "visitdomproc-input-data-options");
  EXPECT_EQ(page.HelpContext, 3058);
  EXPECT_EQ(page.ClientWidth, 385);
  EXPECT_EQ(page.ClientHeight, 220);
  EXPECT_EQ(page.Caption, "Input Data Options");
  EXPECT_EQ(page.Script, "");
  EXPECT_EQ(Page.Calls.front(), "Reset");

  ASSERT_TRUE(Page.Submit(NucleotideAnswer("?", "-", ".")));
  EXPECT_EQ(completed, 1);
  EXPECT_TRUE(loader.DataInfo()->FromDialog);
  // The dot of the second row is already resolved to G, while the gap and the missing symbol stay
  // as they were written.
  EXPECT_EQ(Contents(*loader.GetSequenceList()), (std::vector<std::pair<std::string, std::string>>{
                                                     {"one", "ACGTAC"}, {"two", "ACGTA-"}, {"three", "ACG?AA"}}));
  EXPECT_TRUE(Dialogs.Shown.empty());
}

// The first answer differs from NucleotideAnswer in its tenth and twelfth entries, which are
// swapped. The second is a single error text in place of twelve entries and gives two messages,
// the error itself and then the refusal. In both cases OnLoadComplete stays silent.
TEST_F(AlignmentFileLoader, PageAnswersThatGiveNoSequenceDataAreRefused) {
  const std::string file = Dir.Write("plain.orv", kNoFormat);
  struct TCase {
    std::vector<std::string> Answer;
    std::vector<std::string> Messages;
  } cases[] = {
      {{"?", "-", ".", "?", "-", ".", "?", "true", "false", "false", "false", "true"},
       {"ORVA failed to parse the input data file because it did not determine the data type correctly"}},
      {{"RENDER_PROCESS_ERROR: page gone"},
       {"Oh no! ORVA has encountered an error: RENDER_PROCESS_ERROR: page gone",
        "ORVA failed to parse the input data file because it did not determine the data type correctly"}},
  };
  for (const TCase& c : cases) {
    // The fake belongs to the fixture and gathers messages over all cases, so each case starts
    // from an empty list.
    Dialogs.Shown.clear();
    TOrvaAlignmentFileLoader loader(file, false);
    bool completed = false;
    loader.OnLoadComplete = [&](TOrvaAlignmentFileLoader&) { completed = true; };
    EXPECT_FALSE(loader.LoadFile());
    ASSERT_TRUE(Page.Submit(c.Answer));
    EXPECT_FALSE(completed);
    std::vector<std::string> shown;
    for (const auto& r : Dialogs.Shown) shown.push_back(r.Text);
    EXPECT_EQ(shown, c.Messages);
  }
}

TEST_F(AlignmentFileLoader, AnswerAfterTheLoaderIsGoneIsIgnored) {
  const std::string file = Dir.Write("plain.orv", kNoFormat);
  {
    // The inner scope destroys the loader while its page is still unanswered.
    TOrvaAlignmentFileLoader loader(file, false);
    EXPECT_FALSE(loader.LoadFile());
  }
  // The page still accepts the answer, but it must not touch the destroyed loader, and no message
  // may appear.
  EXPECT_TRUE(Page.Submit(NucleotideAnswer("?", "-", ".")));
  EXPECT_TRUE(Dialogs.Shown.empty());
}

TEST_F(AlignmentFileLoader, DefaultSettingsReplaceThePageAndNothingReachesTheWindows) {
  const std::string file = Dir.Write("plain.orv", kNoFormat);
  TDataFileInfo settings("folder.orv");
  settings.DataType = snNucleotide;
  settings.GapSym = '-';
  settings.IdenticalSym = '.';
  settings.MissingSym = '?';
  TOrvaAlignmentFileLoader loader(file, false);
  // Passed by address, so the settings must live until LoadFile has returned; they are declared
  // before the loader for that.
  loader.DefaultSettings = &settings;
  // Without this a successful load reports to the main window, as the first test of the fixture
  // shows.
  loader.ReportToMainWindow = false;
  ASSERT_TRUE(loader.LoadFile());
  EXPECT_EQ(loader.GetSequenceList()->Items(1)->SeqData(), "ACGTA-");
  EXPECT_TRUE(Page.Calls.empty());
  EXPECT_TRUE(Host.Calls.empty());
}

TEST_F(AlignmentFileLoader, OwnFormatReadErrorOpensTheEditorOrPassesOn) {
  // The X stands in the fourth line, which is row 3 because rows count from 0; message and editor
  // call both carry that 3.
  const std::string file = Dir.Write("bad.orv", "#ORVA\n!Format DataType=DNA;\n#one ACGT\n#two ACXT\n");
  {
    TOrvaAlignmentFileLoader loader(file, false);
    EXPECT_FALSE(loader.LoadFile());
    ASSERT_EQ(Windows.Calls.size(), 1u);
    // Finding the text at position 0 means that the call starts with it; what follows the row is
    // left open.
    EXPECT_EQ(Windows.Calls[0].rfind("OpenFileInEditorAt " + file + " 3 ", 0), 0u) << Windows.Calls[0];
    ASSERT_EQ(Dialogs.Shown.size(), 1u);
    EXPECT_EQ(Dialogs.Shown[0].Text, "Invalid base found: X (in line 3)");
  }
  TOrvaAlignmentFileLoader raising(file, false);
  raising.RaiseErrors = true;
  EXPECT_THROW(raising.LoadFile(), EOrvaError);
  // Both counts still stand at one from the first loader, so the raising loader opened no editor
  // and showed no message.
  EXPECT_EQ(Windows.Calls.size(), 1u);
  EXPECT_EQ(Dialogs.Shown.size(), 1u);
}

TEST_F(AlignmentFileLoader, FastaLoaderPassesOnOrShowsTheParserError) {
  // The first sequence sets the length to 4, so the fifth residue of b is met where a new > is
  // expected, and the message names that A.
  const std::string file = Dir.Write("uneven.fas", ">a\nACGT\n>b\nACGTA\n");
  TDataFileInfo info(file);
  info.DataType = snNucleotide;
  info.GapSym = '-';
  info.IdenticalSym = '.';
  info.MissingSym = '?';
  const std::string message =
      "Fasta parse error.  Expected '>', but found A.  Sequences are different lengths, check that they have been "
      "aligned BEFORE analysis. On line: 3";
  TFastaAlignmentLoader raising(file, false, info);
  raising.RaiseErrors = true;
  EXPECT_TRUE(RaisesMessage([&] { raising.LoadFile(); }, message));
  EXPECT_TRUE(Windows.Calls.empty());

  // Same file and info, but RaiseErrors is left at its default, so the same text now arrives as a
  // message.
  TFastaAlignmentLoader showing(file, false, info);
  EXPECT_FALSE(showing.LoadFile());
  // The editor's rows count from 0, as the message does: row 3 is the line of "ACGTA".
  EXPECT_EQ(Windows.Calls, std::vector<std::string>{"OpenFileInEditorAt " + file + " 3 1"});
  ASSERT_EQ(Dialogs.Shown.size(), 1u);
  EXPECT_EQ(Dialogs.Shown[0].Text, message);
}

TEST_F(AlignmentFileLoader, FastaLoaderGivesTheSequencesAndTheInfosSymbols) {
  const std::string file = Dir.Write("p.fasta", ">x\nMK-V\n>y\nMK.?\n");
  TDataFileInfo info(file);
  info.DataType = snProtein;
  info.GapSym = '-';
  info.IdenticalSym = '.';
  info.MissingSym = '?';
  TFastaAlignmentLoader loader(file, false, info);
  ASSERT_TRUE(loader.LoadFile());
  const auto list = loader.GetSequenceList();
  // The identical symbol copies whatever the first row holds, a gap included: the third place of
  // MK.? becomes -, while the ? is kept as missing data.
  EXPECT_EQ(Contents(*list), (std::vector<std::pair<std::string, std::string>>{{"x", "MK-V"}, {"y", "MK-?"}}));
  EXPECT_FALSE(list->IsDNA);
  EXPECT_EQ(loader.SeqData().NoOfSites, 4);
  EXPECT_TRUE(loader.SeqData().IsAmino);
  EXPECT_EQ(Host.Calls, std::vector<std::string>{"UpdateActiveDataInfo " + file + " 3"});
}

}  // namespace
}  // namespace orva
