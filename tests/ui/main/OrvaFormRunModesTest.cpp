// Run modes, placeholder data and the enabled analysis actions.

#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QFileInfo>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <set>

#include "core/MMenuPreferences.h"
#include "core/MPrivateFolder.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "tests/ui/main/OrvaFormFixture.h"
#include "ui/core/TPictureButton.h"
#include "ui/core/TZk5MainMenu.h"
#include "ui/core/TZk5PopupMenu.h"

namespace orva::testing {
namespace {

// Enabled state over the 40 combinations, 8 per data type (none, nucleotide, protein, distance,
// tree); within a data type P, C and D count up as three bits (P highest).
struct Availability {
  // Five groups of eight digits with a space between them, so group t starts at t * 9. Within a
  // group the offset is 4 for P, plus 2 for C, plus 1 for D. Protein data with C and D set is 2 *
  // 9 + 3 = 21.
  const char* Pattern;
  // Names sharing one pattern; a new action with the same behaviour only needs adding here to be
  // checked in all 40 combinations.
  std::vector<const char*> Actions;
};

// Reading the groups: 11110000 is off whenever P is set, 00110011 follows C, 01010101 follows D,
// and 11110011 is off only for P without C. The codon alignments therefore need the coding flag,
// while the codon tests need it only in prototype mode.
const Availability kAvailability[] = {
    {"11110000 11110000 11110000 11110000 11110000",
     {"CloseDataAction", "DataOpenAFileAction", "AminoAcidCompAction", "NucleotideCompAction", "CodonUsageAction",
      "OpenTreeSessionAction", "EditTreeAction", "DisplayNewickTreeAction", "GeneDupsAction",
      "EstimateSelectionForEachCodonAction", "DiagnoseMutationAction"}},
    {"00000000 11111111 00000000 00000000 00000000",
     {"AlignDnaMuscleAction", "AlignDnaClustalAction", "MuscleNucAlignmentMenuItem", "ClustalNucAlignmentMenuItem"}},
    {"00000000 00000000 11111111 00000000 00000000",
     {"AlignProteinMuscleAction", "AlignProteinClustalAction", "MuscleProteinAlignmentMenuItem",
      "ClustalProteinAlignmentMenuItem"}},
    {"00110011 00110011 00000000 00000000 00000000",
     {"AlignCodonsMuscleAction", "AlignCodonsClustalAction", "MuscleCodonAlignmentMenuItem",
      "ClustalCodonAlignmentMenuItem"}},
    {"11111111 11111111 00000000 00000000 00000000", {"TransitionBiasAction", "MCLMatrixAction", "MCLBiasAction"}},
    {"11110011 11110011 00000000 00000000 00000000", {"CodonZTestAction", "CodonFisherTestAction"}},
    {"11111111 11111111 11111111 00000000 00000000",
     {"FindBestDNAAction", "SubstitutionMatrixAction", "DisparityIndexAction", "CompositionDistanceAction",
      "PatternDisparityAction", "PairwiseDistanceAction", "OverallMeanDistanceAction", "WithinMeanDistanceAction",
      "BetweenMeanAction", "NetMeanAction", "MeanDiversityWithinAction", "MeanDiversityEntireAction",
      "MeanDiversityInterPopAction", "CoefficientOfDifferentiationAction", "ConstructMLTreeAction",
      "ConstructMPTreeAction", "AnalyzeTreeMLAction", "AnalyzeTreeMPAction", "AncestralSeqsMLAction",
      "GammaParameterMLAction", "PositionByPositionRatesMLAction", "MolecularClockTestAction",
      "ComputeTimetreeMLAction", "TajimaRateTestAction", "CorrTestMLAction"}},
    {"11110000 11110000 11110000 00000000 00000000", {"AncestralSeqsMPAction"}},
    {"11111111 11111111 11111111 11111111 00000000",
     {"ConstructNJTreeAction", "ConstructMETreeAction", "ConstructUPGMATreeAction", "AnalyzeTreeLSAction",
      "ComputeTimetreeLSAction"}},
    {"11111111 11111111 11111111 11110000 00000000", {"TajimaNeutralityTestAction"}},
    {"00000000 00000000 00000000 00000000 11111111", {"CorrTestBlensAction"}},
    {"11110000 11110000 11110000 11110000 11111111", {"ReltimeBlensAction"}},
    {"01010101 01010101 01010101 01010101 01010101",
     {"ThirdPartyToolsAction", "IQTREETreeInfAction", "IQTREEModelSelAction"}},
    {"01010101 01010101 01010101 00000000 00000000", {"PredictLivingSequenceAction"}},
};

TEST(OrvaFormRunModes, ActionAvailabilityOverDataTypeAndFlags) {
  OrvaFormFixture f;
  const TSnTokenCode types[] = {snNoToken, snNucleotide, snProtein, snDistance, snTree};
  for (int t = 0; t < 5; ++t)
    for (int bits = 0; bits < 8; ++bits) {
      f.host.Type = types[t];
      IsPrototyper = (bits & 4) != 0;
      f.host.Coding = (bits & 2) != 0;
      IsDeveloper = (bits & 1) != 0;
      // The flags are only inputs; the actions are compared after this call has worked out their
      // state from them.
      f.form->UpdateActionStates();
      // Nine, not eight, steps over the space between groups. Distance data with only P set gives
      // 3 * 9 + 4 = 31, which is '0' for TajimaNeutralityTestAction and so expects it disabled.
      const size_t at = static_cast<size_t>(t * 9 + bits);
      for (const Availability& a : kAvailability)
        for (const char* name : a.Actions) {
          QAction* action = f.form->Action(name);
          // Stops the test at a misspelt or removed action name, instead of calling isEnabled
          // through a null pointer.
          ASSERT_NE(action, nullptr) << name;
          EXPECT_EQ(action->isEnabled(), a.Pattern[at] == '1') << name << " type " << t << " bits " << bits;
        }
    }
}

// This is column 27 of the patterns, with P, C and D all off, but with active data. Comparing
// whole sets reports an extra enabled action as well as a missing one; actions outside the table
// are not looked at.
TEST(OrvaFormRunModes, DistanceDataInAnalyseModeEnablesExactlyTheListedAnalyses) {
  OrvaFormFixture f;
  f.host.Active = true;
  f.host.Type = snDistance;
  f.form->UpdateActionStates();
  std::set<std::string> enabled;
  for (const Availability& a : kAvailability)
    for (const char* name : a.Actions)
      if (f.form->Action(name)->isEnabled()) enabled.insert(name);
  const std::set<std::string> expected = {
      "CloseDataAction", "DataOpenAFileAction", "AminoAcidCompAction", "NucleotideCompAction", "CodonUsageAction",
      "OpenTreeSessionAction", "EditTreeAction", "DisplayNewickTreeAction", "GeneDupsAction",
      "EstimateSelectionForEachCodonAction", "DiagnoseMutationAction", "ConstructNJTreeAction",
      "ConstructMETreeAction", "ConstructUPGMATreeAction", "AnalyzeTreeLSAction", "ComputeTimetreeLSAction",
      "TajimaNeutralityTestAction", "ReltimeBlensAction"};
  EXPECT_EQ(enabled, expected);
}

// One form goes through all the cases, so their order matters: kind 1 sets the coding flag, and
// kinds 2 to 4 expect it still set. Moving kind 0 after kind 1 would change what the later cases
// must expect.
TEST(OrvaFormRunModes, EachPlaceholderLoadsWithItsTypeAndStatus) {
  OrvaFormFixture f;
  IsPrototyper = true;
  struct Case {
    int kind;
    TSnTokenCode type;
    bool coding;
    // Null for a kind that must not open a file; the loop then expects no recorded host call at
    // all.
    const char* file;
    const char* status;
  };
  const Case cases[] = {
      {0, snNucleotide, false, "nuc.orv", "Nucleotide (Non-coding) data specified"},
      {1, snNucleotide, true, "cnuc.orv", "Nucleotide (coding) data specified"},
      {2, snProtein, true, "prot.orv", "Protein (amino acid) data specified"},  // the coding flag stays
      {3, snDistance, true, "dist.orv", "Distance matrix (ORVA format) specified"},
      {4, snTree, true, nullptr, "Newick Tree (with branch lengths) specified"},
  };
  for (const Case& c : cases) {
    // Each case counts only its own calls, so the record has to be emptied before the load.
    f.host.Calls.clear();
    f.form->LoadPrototypeData(c.kind);
    EXPECT_EQ(f.host.Type, c.type) << c.kind;
    EXPECT_EQ(f.host.Coding, c.coding) << c.kind;
    EXPECT_EQ(f.form->StatusPanels[1]->text().toStdString(), c.status);
    if (c.file) {
      ASSERT_EQ(f.host.Calls.size(), 1u) << c.kind;
      EXPECT_NE(f.host.Calls[0].find(std::string("prototyper/") + c.file), std::string::npos) << f.host.Calls[0];
      EXPECT_NE(f.host.Calls[0].find(" .orv 2"), std::string::npos);
      // Cuts the path out of the recorded call by dropping 15 characters in front and the 7 of "
      // .orv 2" at the end; a record of 60 characters leaves a path of 38. A change to the host's
      // record format has to be followed here.
      const std::string path = f.host.Calls[0].substr(15, f.host.Calls[0].size() - 15 - 7);
      EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(path))) << path;
    } else {
      EXPECT_TRUE(f.host.Calls.empty());
    }
  }
}

// One running scenario: each step starts from the state the step before left, and the counts of
// questions and of data closings add up across steps. The mode asked for and the mode in force are
// checked separately, because a cancelled data-type dialog leaves them different.
TEST(OrvaFormRunModes, SwitchingModesAndTheQuestionAfterACancelledDialog) {
  OrvaFormFixture f;
  f.host.Active = true;
  f.host.Type = snNucleotide;
  int answer = -1;
  // Captures answer by reference, so assigning the variable later changes the next reply. The
  // initial -1 is the cancelled dialog; other values are the kinds that LoadPrototypeData takes.
  f.form->AskPrototypeDataType = [&] { return answer; };
  // Cancel at the close question: nothing changes.
  f.dialogs.Answers.push_back(mrCancel);
  f.form->SetRunMode(1);
  EXPECT_EQ(f.form->RequestedRunMode(), 0);
  EXPECT_TRUE(f.host.Active);
  // Yes, then cancel the data-type dialog: data closed, analyse behaviour, prototype requested.
  f.dialogs.Answers.push_back(mrYes);
  f.form->SetRunMode(1);
  EXPECT_EQ(f.closeDataRuns, 1);
  EXPECT_FALSE(IsPrototyper.load());
  EXPECT_EQ(f.form->RequestedRunMode(), 1);
  ASSERT_EQ(f.dialogs.Shown.size(), 2u);
  // New data opened afterwards: a second request for prototype mode asks again before closing it.
  f.host.Active = true;
  f.host.Type = snNucleotide;
  f.dialogs.Answers.push_back(mrCancel);
  // Prototype mode is already the requested mode here, yet the request must not be dropped as a
  // repeat: it asks again, and the Cancel keeps the new data.
  f.form->SetRunMode(1);
  EXPECT_EQ(f.dialogs.Shown.size(), 3u);
  EXPECT_TRUE(f.host.Active);
  EXPECT_EQ(f.closeDataRuns, 1);
  // Into prototype mode with coding nucleotide placeholder data.
  f.dialogs.Answers.push_back(mrYes);
  // Kind 1 is coding nucleotide data, which turns on the coding flag and with it the codon actions
  // checked below.
  answer = 1;
  f.form->SetRunMode(1);
  EXPECT_TRUE(IsPrototyper.load());
  EXPECT_TRUE(f.host.Coding);
  EXPECT_FALSE(f.form->MenuEntry("DataRecentlyUsedFilesSessionsItem")->isVisible());
  for (const char* name : {"AlignCodonsMuscleAction", "AlignCodonsClustalAction", "CodonZTestAction",
                           "CodonFisherTestAction", "AlignDnaMuscleAction"})
    EXPECT_TRUE(f.form->Action(name)->isEnabled()) << name;
  EXPECT_FALSE(f.form->Action("AlignProteinMuscleAction")->isEnabled());
  // Pixmaps are turned into images first because QImage compares by content, and QPixmap offers no
  // such comparison.
  EXPECT_EQ(f.form->AnalyzeBtn->NormalPicture().toImage(), f.form->Images.RunModeImages.Pixmap(0).toImage());
  EXPECT_EQ(f.form->PrototypeBtn->NormalPicture().toImage(), f.form->Images.RunModeImages.Pixmap(5).toImage());
  EXPECT_EQ(f.form->MenuAreaImages[TOrvaForm::maData]->NormalPicture().toImage(),
            f.form->Images.Gray72x90.Pixmap(2).toImage());
  // Back to analyse: the coding flag stays, and the codon alignments follow it.
  f.host.Active = false;
  // Data is marked inactive first and no answer is queued, so this switch has no question to
  // settle. The codon alignments have the same pattern for no data and for nucleotide data, so the
  // check further down holds with either type.
  f.form->SetRunMode(0);
  EXPECT_FALSE(IsPrototyper.load());
  EXPECT_TRUE(f.host.Coding);
  EXPECT_TRUE(f.form->MenuEntry("DataRecentlyUsedFilesSessionsItem")->isVisible());
  EXPECT_TRUE(f.form->Action("AlignCodonsMuscleAction")->isEnabled());
  EXPECT_EQ(f.form->AnalyzeBtn->NormalPicture().toImage(), f.form->Images.RunModeImages.Pixmap(2).toImage());
  // Non-coding placeholder data leaves the codon actions off in prototype mode.
  answer = 0;
  // With P set and C clear the offset is 4, so nucleotide data reads column 9 + 4 = 13, which is
  // '0' for both the codon tests and the codon alignments.
  f.form->SetRunMode(1);
  EXPECT_FALSE(f.host.Coding);
  EXPECT_FALSE(f.form->Action("CodonZTestAction")->isEnabled());
  EXPECT_FALSE(f.form->Action("AlignCodonsMuscleAction")->isEnabled());
}

// Takes two pictures of the same mode: first right after SetRunMode, with the tiles still in
// place, then after ApplyRunModeToControls has hidden the Data tile and the examples button and
// closed the gap.
TEST(OrvaFormRunModes, PrototypeModeScreenshot) {
  OrvaFormFixture f;
  f.Show();
  f.form->AskPrototypeDataType = [] { return 0; };
  f.form->SetRunMode(1);
  QApplication::processEvents();
  SaveScreenshot(f.form.get(), "main_window_prototype_grey_tiles");
  f.form->ApplyRunModeToControls();
  // isHidden reports the widget's own hidden flag, so the check does not depend on whether its
  // parents are on screen.
  EXPECT_TRUE(f.form->MenuAreaImages[TOrvaForm::maData]->isHidden());
  EXPECT_TRUE(f.form->BottomButtons[TOrvaForm::bbExamples]->isHidden());
  EXPECT_FALSE(f.form->Action("GeneDupsAction")->isVisible());
  EXPECT_EQ(f.form->MenuAreaImages[TOrvaForm::maModels]->x(), 77);  // the gap of Data closed
  QApplication::processEvents();
  SaveScreenshot(f.form.get(), "main_window_prototype");
}

TEST(OrvaFormRunModes, APreferencesFileThatCannotBeReadLeavesTheMenuEmpty) {
  OrvaFormFixture f;
  // The form already exists at this point, so the damaged file takes effect only through the
  // explicit LoadPreferenceItems call below.
  const std::string ini = GetPrivateFile(kSettingsIniName, true);
  {
    // Binary mode writes the bytes unchanged, and truncating leaves no valid line of an earlier
    // file that could still be loaded.
    std::ofstream out(ini, std::ios::binary | std::ios::trunc);
    out << "\x01\x02[checked\n=\n[[[\xff\xfe garbage";
  }
  f.form->LoadPreferenceItems();
  EXPECT_TRUE(f.form->Menu("PreferencesPopupMenu")->actions().isEmpty());
  EXPECT_EQ(f.form->DropDown("PreferencesPopupMenu")->ItemCount(), 0);
  f.form->Action("ConstructNJTreeAction")->trigger();  // still usable
  // Removed so that a form built later does not start from the damaged settings.
  std::filesystem::remove(ini);
}

}  // namespace
}  // namespace orva::testing
