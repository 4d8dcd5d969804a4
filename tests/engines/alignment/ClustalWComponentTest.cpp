// The component: residue replacement and put-back, the run's outcomes (too few sequences, cancel,
// a second Align while one runs), the options of an analysis request, the converters, the user
// guide tree, and rows that do not depend on the number of pairwise workers.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "analysis/options/ITreeInputForm.h"
#include "core/EOrvaError.h"
#include "core/OrvaConsts.h"
#include "data/MD_Sequences.h"
#include "engines/alignment/MAlnWorkSet.h"
#include "engines/alignment/MClustalW.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/engines/alignment/ClustalTestData.h"

namespace orva {
namespace {

// Strips every '-', so comparing the result with an ungapped input proves that residues kept their
// identity and order wherever the aligner put its gaps. An input with gaps of its own would not
// compare equal this way.
std::string Ungapped(std::string s) {
  std::erase(s, '-');
  return s;
}

TEST(ClustalW, ReplacedResiduesArePutBackInOrder) {
  TClustalW c;
  c.IsDNA = true;
  // Keeps the '-' typed into the second row, which lets the test look for "ACG-T" as one unbroken
  // piece at the end.
  c.ResetGaps = false;
  c.SetSequences({"ACGTN", "ACG-T"});
  c.SetSeqNames({"a", "b"});
  bool done = false;
  c.OnAlignmentDone = [&](TClustalWThread&) { done = true; };
  // Read during the run, on the worker: without a main thread the completion handler runs on the
  // worker too, so the caller may look only after WaitForDone.
  std::string replaced;
  // Each step overwrites the copy, so the value checked later is from the last step reported. It
  // has to be taken here because the list is empty again once the run has put the residues back.
  c.OnProfileStep = [&](int, int, int, double) { replaced = c.ReplacedResidues; };
  c.Align();
  c.WaitForDone();
  // a kept gap is a gap to the aligner, not a residue with a stand-in (clustalw 2.1 aligns it so)
  EXPECT_EQ(replaced, "N");
  ASSERT_TRUE(done);
  ASSERT_TRUE(c.AlignmentSucceeded);
  EXPECT_EQ(Ungapped(c.Sequences[0]), "ACGTN");
  EXPECT_EQ(c.Sequences[1].size(), c.Sequences[0].size());
  // Searches instead of comparing whole rows, because the aligner may still add gaps around the
  // kept piece.
  EXPECT_NE(c.Sequences[1].find("ACG-T"), std::string::npos) << c.Sequences[1];

  // The protein half, with IsDNA left at its default. Reading the first row from left to right
  // meets B, Z, X and *, and the list must hold them in that order; the second row adds none.
  TClustalW p;
  p.SetSequences({"MKBVLZAX*GIV", "MKDVLEAGIV"});
  p.OnProfileStep = [&](int, int, int, double) { replaced = p.ReplacedResidues; };
  p.Align();
  p.WaitForDone();
  EXPECT_EQ(replaced, "BZX*");
  ASSERT_TRUE(p.AlignmentSucceeded);
  EXPECT_EQ(Ungapped(p.Sequences[0]), "MKBVLZAX*GIV");
  EXPECT_TRUE(p.ReplacedResidues.empty());
}

// A run that cannot start its work still goes through Align and WaitForDone without an exception.
// The outcome is read from the thread object, which stays available after the wait, and the input
// row must come back unchanged.
TEST(ClustalW, FewerThanTwoSequencesEndAborted) {
  TClustalW c;
  c.SetSequences({"MKVLA"});
  c.Align();
  c.WaitForDone();
  EXPECT_FALSE(c.AlignmentSucceeded);
  ASSERT_NE(c.Thread(), nullptr);
  EXPECT_TRUE(c.Thread()->Aborted());
  EXPECT_EQ(c.Sequences, TStringList{"MKVLA"});
}

// Fourteen rows give 14 * 13 / 2 = 91 pairs to share out among 1, 2, 4 or 8 workers. The order in
// which pairs finish may differ between runs, but the aligned rows may not.
TEST(ClustalW, RowsDoNotDependOnTheNumberOfWorkers) {
  const TStringList seqs = testing::RelatedSequences(14, 200, false, 21, 0.3);
  TStringList first;
  for (int w : {1, 2, 4, 8}) {
    TClustalW c;
    c.NumThreads = w;
    c.SetSequences(seqs);
    c.SetSeqNames(testing::NumberedNames(14));
    c.Align();
    c.WaitForDone();
    ASSERT_TRUE(c.AlignmentSucceeded);
    for (std::size_t i = 0; i < seqs.size(); ++i) EXPECT_EQ(Ungapped(c.Sequences[i]), seqs[i]);
    // The single-worker run supplies the reference, so its own comparison is trivial and the later
    // worker counts do the real checking.
    if (first.empty()) first = c.Sequences;
    EXPECT_EQ(c.Sequences, first) << w << " workers";
  }
}

// Forty rows of about 600 residues make 780 pairs on two workers, enough work that a cancel sent
// right after Align arrives long before the end.
TEST(ClustalW, CancelInThePairwiseStageLeavesTheSequences) {
  const TStringList seqs = testing::RelatedSequences(40, 600, true, 5, 0.3);
  TClustalW c;
  c.IsDNA = true;
  c.NumThreads = 2;
  c.SetSequences(seqs);
  bool fired = false;
  c.OnAlignmentDone = [&](TClustalWThread&) { fired = true; };
  c.Align();
  const auto start = std::chrono::steady_clock::now();
  c.Thread()->Terminate();
  c.WaitForDone();
  // Bounds the time from the cancel to the end of the wait, so workers have to notice the request
  // during the stage and not after finishing it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
  // The completion handler also runs for a cancelled run. A handler therefore has to look at
  // AlignmentSucceeded before using the rows.
  EXPECT_TRUE(fired);
  EXPECT_FALSE(c.AlignmentSucceeded);
  EXPECT_EQ(c.Sequences, seqs);
}

// The second Align reports through the user dialogs and returns, leaving the first run untouched.
// The fake dialogs are created first so that they are in place when the message is shown.
TEST(ClustalW, AlignWhileRunningIsRefused) {
  testing::FakeUserDialogs dialogs;
  const TStringList seqs = testing::RelatedSequences(20, 300, true, 9, 0.2);
  TClustalW c;
  c.IsDNA = true;
  c.NumThreads = 1;
  c.SetSequences(seqs);
  int fired = 0;
  c.OnAlignmentDone = [&](TClustalWThread&) { ++fired; };
  c.Align();
  // The rest of the test needs the first run to be still busy here; 190 pairs on one worker
  // provide that time.
  ASSERT_TRUE(c.Running());
  c.Align();
  ASSERT_EQ(dialogs.Shown.size(), 1u);
  EXPECT_EQ(dialogs.Shown[0].Text, "Oh no! An error occurred: An alignment is already running.");
  c.WaitForDone();
  // One completion for two calls shows that the refused request was neither queued nor run later.
  EXPECT_EQ(fired, 1);
  EXPECT_TRUE(c.AlignmentSucceeded);
  for (std::size_t i = 0; i < seqs.size(); ++i) EXPECT_EQ(Ungapped(c.Sequences[i]), seqs[i]);
}

TEST(ClustalW, DestroyingARunningComponentStopsItsWorker) {
  const TStringList seqs = testing::RelatedSequences(30, 500, true, 4, 0.3);
  auto c = std::make_unique<TClustalW>();
  c->IsDNA = true;
  c->SetSequences(seqs);
  c->Align();
  c.reset();  // joins the worker; nothing it uses is gone while it runs
  SUCCEED();
}

// Names are matched without regard to case: "Gonnet" and "blosum" are both found, and "on" counts
// as true although BoolToOnOff writes "ON". An unknown word such as "yes" gives false, not an
// error.
TEST(ClustalW, Converters) {
  EXPECT_EQ(StrToProteinMatrix("Gonnet"), gonnet);
  EXPECT_EQ(StrToProteinMatrix("blosum"), blosum);
  EXPECT_EQ(StrToProteinMatrix(""), identity);
  EXPECT_EQ(StrToDNAMatrix("ClustalW (1,6)"), clustalw);
  EXPECT_EQ(StrToDNAMatrix("iub"), iub);
  EXPECT_EQ(DNAMatrixToStr(clustalw), "ClustalW (1,6)");
  EXPECT_EQ(ProteinMatrixToStr(gonnet), "Gonnet");
  EXPECT_EQ(BoolToOnOff(true), "ON");
  EXPECT_TRUE(OnOffToBool("on"));
  EXPECT_FALSE(OnOffToBool("yes"));
}

TEST(ClustalW, OptionsOfAnAnalysisRequest) {
  TClustalW c;
  // Keys must be spelled exactly as here, odd spellings included. KeepPredefinedGaps has the
  // opposite sense of ResetGaps, so 0 turns ResetGaps on. The value "on" in lower case leaves the
  // penalties off, unlike in OnOffToBool; only the later request with "ON" turns them on.
  ApplyClustalOptions(c, {"DataType=Protein", "HydrophillicPenalties=on", "KeepPredefinedGaps=0",
                          "ProteinWeightMatrix=PAM", "GapSeperationDistance=6", "ProteinMAGapOpeningPenalty=7.5"},
                      nullptr);
  EXPECT_FALSE(c.HydrophilicPenalties);
  EXPECT_TRUE(c.ResetGaps);
  EXPECT_EQ(c.ProteinMatrix, pam);
  EXPECT_EQ(c.GapSeparationDistance, 6);
  EXPECT_DOUBLE_EQ(c.ProteinMAGapOpeningPenalty, 7.5);
  EXPECT_FALSE(c.IsDNA);
  // Uses the same component again, so settings this request does not read keep their values from
  // the call before.
  ApplyClustalOptions(c, {"DataType=DNA", "HydrophillicPenalties=ON", "KeepPredefinedGaps=1", "DNAWeightMatrix=ClustalW"},
                      nullptr);
  EXPECT_TRUE(c.IsDNA);
  EXPECT_FALSE(c.ResetGaps);
  EXPECT_EQ(c.DNAMatrix, clustalw);
  EXPECT_FALSE(c.HydrophilicPenalties);  // a protein key, not read for nucleotides
  ApplyClustalOptions(c, {"DataType=Protein", "HydrophillicPenalties=ON"}, nullptr);
  EXPECT_TRUE(c.HydrophilicPenalties);
  // A value that is not a number raises an error whose message names both the key and the text, so
  // the user can find the bad entry.
  try {
    ApplyClustalOptions(c, {"DataType=DNA", "DNAPWGapOpeningPenalty=abc"}, nullptr);
    FAIL();
  } catch (const EOrvaError& e) {
    EXPECT_NE(e.Message().find("DNAPWGapOpeningPenalty"), std::string::npos);
    EXPECT_NE(e.Message().find("abc"), std::string::npos);
  }
}

// The tree input window as the guide-tree hook uses it: answers OK or Cancel with a fixed tree.
class TFakeTreeEditor final : public ITreeInputForm {
 public:
  // The list of opened files belongs to the test and is only pointed to, so it must outlive the
  // editor. It also outlasts the editor's own lifetime, which lets the test count openings after
  // the run.
  TFakeTreeEditor(TModalResult answer, std::string newick, std::vector<std::string>* opened)
      : FAnswer(answer), FNewick(std::move(newick)), FOpened(opened) {}
  void SetFileName(const std::string& fileName) override { FOpened->push_back(fileName); }
  TModalResult ShowModal() override { return FAnswer; }
  std::string Newick() const override { return FNewick; }
  std::string FileName() const override { return FOpened->empty() ? "" : FOpened->back(); }
  TStringList RemovedTaxa() const override { return {}; }
  bool TreeEdited() const override { return true; }

 private:
  TModalResult FAnswer;
  std::string FNewick;
  std::vector<std::string>* FOpened;
};

TEST(ClustalW, UserGuideTreeFiles) {
  testing::FakeUserDialogs dialogs;
  // A global flag, set back to false at the end so that later tests do not inherit it.
  IsDeveloper = true;
  const std::string dir = ::testing::TempDir();
  struct Case {
    std::string file, text;
    std::vector<TModalResult> answers;  // to the name question
    TModalResult editor;                // the tree input window's answer
    const char* message;                // the one message shown, or null
    bool treeUsed;
  } cases[] = {
      {"clustal_not_newick.txt", "(a,(b,c);\n", {}, mrOk, "do not conform to the Newick Format standard", false},
      // Spelling and an extra leaf: matched and pruned without a question.
      {"clustal_spelling.nwk", "((A:0.1,b:0.1):0.1,(c:0.2,extra:0.3):0.1);\n", {}, mrOk, nullptr, true},
      {"clustal_other_no.nwk", "((x:0.1,y:0.1):0.1,z:0.2);\n", {mrNo}, mrOk, "Would you like to match", false},
      {"clustal_other_yes.nwk", "((x:0.1,y:0.1):0.1,z:0.2);\n", {mrYes}, mrOk, "Would you like to match", true},
      {"clustal_other_cancel.nwk", "((x:0.1,y:0.1):0.1,z:0.2);\n", {mrYes}, mrCancel, "Would you like to match", false},
  };
  std::vector<std::string> opened;
  for (const Case& k : cases) {
    const std::string file = dir + k.file;
    // The temporary stream is closed at the end of this statement, so the text is completely on
    // disk before Align reads it.
    std::ofstream(file) << k.text;
    dialogs.Shown.clear();
    dialogs.Answers.assign(k.answers.begin(), k.answers.end());
    opened.clear();
    // The factory is global as well. The previous one is restored only after WaitForDone, because
    // the run may call this lambda, which refers to the loop's locals, at any time until then.
    const TTreeInputFormFactory old = SetTreeInputFormFactory(
        [&](const TStringList& names, TRuntimeProgress*) -> std::unique_ptr<ITreeInputForm> {
          EXPECT_EQ(names, (TStringList{"a", "b", "c"}));
          return std::make_unique<TFakeTreeEditor>(k.editor, "((a:0.1,c:0.1):0.05,b:0.2);", &opened);
        });
    TClustalW c;
    c.SetSequences({"MKVLAAGIVG", "MKVLAGGIVG", "MKVLAAGIWG"});
    c.SetSeqNames({"a", "b", "c"});
    c.GuideTreeFile = file;
    c.Align();
    c.WaitForDone();
    SetTreeInputFormFactory(old);
    // A rejected file, a "no" or a cancelled window does not fail the run; it goes on with a tree
    // of its own making.
    EXPECT_TRUE(c.AlignmentSucceeded) << k.file;
    ASSERT_EQ(dialogs.Shown.size(), k.message ? 1u : 0u) << k.file;
    if (k.message) {
      EXPECT_NE(dialogs.Shown[0].Text.find(k.message), std::string::npos) << k.file;
    }
    // The editor opens only after a "yes" to the name question: once for the yes and cancel cases,
    // not at all for the other three.
    EXPECT_EQ(opened.size(), k.answers == std::vector<TModalResult>{mrYes} ? 1u : 0u) << k.file;
    // A user tree replaces the pairwise stage.
    EXPECT_EQ(c.Thread()->PairwiseDistances().empty(), k.treeUsed) << k.file;
    std::remove(file.c_str());
  }
  IsDeveloper = false;
}

TEST(ClustalW, AlignWorkSetTakesTheRequestsOptions) {
  const TStringList texts = testing::RelatedSequences(6, 90, true, 21, 0.2);
  // Adds the first count texts under the names seq0, seq1 and so on, so a count of 1 gives the set
  // that is too small to align.
  auto fill = [&](TAlignmentWorkSet& set, std::size_t count) {
    set.Sequences->IsDNA = true;
    for (std::size_t i = 0; i < count; ++i) {
      auto seq = std::make_unique<TSequence>();
      seq->SeqName = "seq" + std::to_string(i);
      seq->SetSeqData(texts[i]);
      set.Sequences->Add(std::move(seq));
    }
  };
  const TStringList request = {"DataType=DNA", "DNAWeightMatrix=ClustalW", "DNAPWGapOpeningPenalty=10",
                               "DNAMAGapExtensionPenalty=3.5", "TransitionWeightNEdit=0", "DelayDivergentCutoff=40"};
  struct Case {
    std::size_t count;
    TStringList settings;
    const char* error;  // raised to the caller, nothing started
  } cases[] = {
      {1, request, "At least two sequences need to be provided for alignment."},
      {6, {"DataType=DNA", "DNAMAGapOpeningPenalty=abc"}, "DNAMAGapOpeningPenalty"},
      {6, request, nullptr},
  };
  for (const Case& k : cases) {
    TAlignmentWorkSet set;
    fill(set, k.count);
    // Bad requests fail in the calling thread before a worker exists, hence the null Thread(). The
    // set is new in each pass, so no earlier run can hide a started one.
    if (k.error) {
      try {
        set.ClustalAlignWorkSet(k.settings);
        ADD_FAILURE() << k.error;
      } catch (const EOrvaError& e) {
        EXPECT_NE(e.Message().find(k.error), std::string::npos) << e.Message();
      }
      EXPECT_FALSE(set.Clustal.Running());
      EXPECT_EQ(set.Clustal.Thread(), nullptr);
      continue;
    }
    set.ClustalAlignWorkSet(k.settings);
    set.Clustal.WaitForDone();
    ASSERT_TRUE(set.Clustal.AlignmentSucceeded);
    // The same run with the options set by hand.
    TClustalW byHand;
    // Repeats the request's six keys as plain fields; TransitionWeightNEdit, for example, becomes
    // TransitionWeight.
    byHand.IsDNA = true;
    byHand.DNAMatrix = clustalw;
    byHand.DNAPWGapOpeningPenalty = 10;
    byHand.DNAMAGapExtensionPenalty = 3.5;
    byHand.TransitionWeight = 0;
    byHand.DelayDivergentCutoff = 40;
    byHand.SetSequences(texts);
    // Runs to the end before returning its success flag, so no wait is needed.
    ASSERT_TRUE(byHand.AlignOnThisThread());
    EXPECT_EQ(set.Clustal.Sequences, byHand.Sequences);
    EXPECT_EQ(set.Clustal.SeqNames, (TStringList{"seq0", "seq1", "seq2", "seq3", "seq4", "seq5"}));
    // Options differ from the defaults, so the rows show they were applied.
    TClustalW defaults;
    defaults.IsDNA = true;
    defaults.SetSequences(texts);
    ASSERT_TRUE(defaults.AlignOnThisThread());
    EXPECT_NE(defaults.Sequences, byHand.Sequences);
  }
}

TEST(ClustalW, PairsAreAlignedBeforeTheyAreCopied) {
  TAlignmentWorkSet set;
  set.Sequences->IsDNA = false;
  for (const std::string& s : {std::string("MKVLAAGIVGLLW"), std::string("MKVLGIVGLLW")}) {
    auto seq = std::make_unique<TSequence>();
    seq->SeqName = "ref" + std::to_string(set.Sequences->Count());
    seq->SetSeqData(s);
    set.Sequences->Add(std::move(seq));
  }
  // Each reference yields two neighbouring entries, the target at the even index and its partner
  // after it, so two references make four.
  const auto pairs = set.ClustalPairwiseAlignPairs("target", "MKVLAGIVGLW", {"DataType=Protein"});
  ASSERT_EQ(pairs->Count(), 4);
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(pairs->Items(2 * k)->SeqName, "target");
    EXPECT_EQ(pairs->Items(2 * k)->SeqData().size(), pairs->Items(2 * k + 1)->SeqData().size());
    // The second reference has 11 residues, as many as the target, so equal lengths alone would
    // also hold for unaligned copies. The gap in the target shows that the copy was taken after
    // aligning.
    EXPECT_NE(pairs->Items(2 * k)->SeqData().find('-'), std::string::npos);
  }
}

}  // namespace
}  // namespace orva
