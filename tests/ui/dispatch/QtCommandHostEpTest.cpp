// The program's command host gives an EP run's outputs the caption generator, and the shipped
// template makes a caption from the run's values.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MDistPack.h"
#include "analysis/options/MTreePack.h"
#include "engines/timetree/threads/MEpThread.h"
#include "engines/timetree/threads/MEpThreadTerminator.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScopedTempProfile.h"
#include "tree/MTreeList.h"
#include "ui/core/MQtHtmlToText.h"
#include "ui/dispatch/TQtCommandHost.h"

namespace orva {
namespace {

// Ends each caption line with a line feed, giving one text to search. A phrase broken across two
// lines would not be found.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

// Makes the smallest analysis info a caption needs: a rooted tree of four named tips and four
// sequences of four sites. The counts reappear in the expected caption, so the strings, the tree
// and the numbers must be changed together.
std::unique_ptr<TAnalysisInfo> EpInfo(bool gamma) {
  auto info = std::make_unique<TAnalysisInfo>();
  auto list = std::make_unique<TTreeList>();
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot be
  // used in a function that returns one.
  EXPECT_TRUE(list->ImportFromNewick("(((Focal:1,B:1):1,C:2):1,Out:3);", nullptr));
  info->MyOriTreeList = std::move(list);
  info->MySeqStrings = {"ACGT", "ACGA", "ACTA", "TCTA"};
  // The names are read back from the tree through info, since list was emptied by the move.
  info->MyTaxaNames = info->MyOriTreeList->OTUNames;
  info->NoOfSeqs = 4;
  info->NoOfSites = 4;
  // Set in both cases; only the gdGamma type added below decides whether the caption mentions the
  // 5 categories.
  info->NoOfGammaCat = 5;
  info->DataFilename = "four.fas";
  info->MyDistPack = std::make_unique<TDistPack>();
  info->MyDistPack->AddType(gdOneNuc);
  if (gamma) info->MyDistPack->AddType(gdGamma);
  info->MyTreePack = std::make_unique<TTreePack>();
  info->MyTreePack->AddTreeType(ttUserTree);
  info->InitialUsrOperation = dtdoEpML;
  return info;
}

TEST(QtCommandHostEp, EpOutputsGetACaptionFromTheShippedTemplate) {
  testing::ScopedTempProfile profile;
  testing::FakeUserDialogs dialogs;
  InstallQtHtmlToText();  // as the program does at start
  TQtCommandHost host;
  struct TCase {
    bool Gamma;
    bool SaysGamma;
  };
  for (const TCase c : {TCase{false, false}, TCase{true, true}}) {
    SCOPED_TRACE(c.Gamma ? "gamma" : "uniform rates");
    TEpThreadTerminator outputs;
    host.SetUpEpOutputs(outputs);
    ASSERT_TRUE(outputs.LegendGenerator);
    // The thread takes over the info and is never started: the caption is made from its settings
    // alone.
    TEpThread thread(EpInfo(c.Gamma));
    const std::string text = Joined(outputs.EpCaption(thread));
    EXPECT_TRUE(dialogs.Shown.empty()) << (dialogs.Shown.empty() ? "" : dialogs.Shown[0].Text);
    EXPECT_NE(text.find("Evolutionary probabilities"), std::string::npos) << text;
    EXPECT_NE(text.find("each of the 4 sites"), std::string::npos) << text;
    EXPECT_NE(text.find("state in Focal, the focal taxon"), std::string::npos) << text;
    EXPECT_NE(text.find("The tree of 4 sequences"), std::string::npos) << text;
    // Comparing the search result with SaysGamma checks both directions: the phrase must be there
    // with gamma and absent with uniform rates.
    EXPECT_EQ(text.find("discrete Gamma distribution of 5 categories") != std::string::npos, c.SaysGamma) << text;
    EXPECT_EQ(text.find('{'), std::string::npos) << "an unfilled tag: " << text;
  }
}

}  // namespace
}  // namespace orva
