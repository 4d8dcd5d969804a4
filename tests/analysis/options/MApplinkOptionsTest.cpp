#include "analysis/options/MApplinkOptions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "analysis/options/MOptionSetFile.h"
#include "core/EOrvaError.h"
#include "core/MPrivateFolder.h"
#include "core/MVersionInfo.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScopedTempProfile.h"
#include "tests/analysis/options/ApplinkTestHelpers.h"

namespace orva {
namespace {

using orva::testing::FakeUserDialogs;
using orva::testing::IQTreeArgs;
using orva::testing::ScopedTempProfile;
using orva::testing::TFakeOptionsDialog;
using orva::testing::Tick;

TEST(ApplinkOptions, DefaultSetsLoadWithTheirRows) {
  ScopedTempProfile profile;
  struct TCase {
    const char* Name;
    size_t Count;
    int Row;
    const char* RowName;
    const char* Value;
  };
  const TCase cases[] = {
      {"muscle_dna", 10, 1, "Gap Open", "-400.00"},
      {"muscle_codons", 12, 8, "Genetic Code", "Standard"},
      {"muscle_amino", 11, 3, "Hydrophobicity Multiplier", "1.20"},
      {"clustal_dna", 12, 8, "TransitionWeightNEdit", "0.50"},
      {"clustal_codons", 16, 12, "Genetic Code", "Standard"},
      {"clustal_amino", 15, 7, "ProteinWeightMatrix", "BLOSUM"},
      {"iqtree_DNA_model_selection", 24, 5, "Maximum Hours to Run (up to 168 hours)", "0.50"},
      {"iqtree_amino_model_selection", 26, 6, "Specify your sequence type (-st)", "Amino Acid"},
      {"iqtree_DNA_tree_inference", 44, 35, "Bootstrap Type", "bb"},
      {"iqtree_amino_tree_inference", 45, 7, "Specify translation table", "NT2AA1"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TOptionSet set = LoadOptionSetFile(GetPrivateFile(std::string("Private\\json\\") + c.Name + ".json"));
    ASSERT_EQ(set.Settings.size(), c.Count);
    EXPECT_EQ(set.Settings[c.Row]->Name(), c.RowName);
    EXPECT_EQ(set.Settings[c.Row]->GetDisplayValue(), c.Value);
    if (std::string(c.Name).rfind("iqtree", 0) == 0) {
      // The two input rows name the remote service's input files and are not edited.
      for (int i : {1, 2}) {
        EXPECT_EQ(set.Settings[i]->GetSettingType(), stString);
        EXPECT_TRUE(set.Settings[i]->GetIsReadOnly());
      }
      EXPECT_EQ(set.Settings[1]->GetLongCmdFlag(), "input.infile_");
      EXPECT_EQ(set.Settings[2]->GetLongCmdFlag(), "input.starting_tree_");
      // Every option row is optional and ticked, or neither.
      for (const auto& s : set.Settings) EXPECT_EQ(s->GetIsOptional(), s->GetIsChecked()) << s->Name();
      continue;
    }
    int sections = 0;
    for (const auto& s : set.Settings) sections += s->GetDisplayValue() == "====================";
    EXPECT_EQ(sections, 3);
  }
  const TOptionSet ti = LoadOptionSetFile(GetPrivateFile("Private\\json\\iqtree_amino_tree_inference.json"));
  EXPECT_EQ(static_cast<const TPickListAnalysisSetting&>(*ti.Settings[7]).ItemIndex(), 0);
  EXPECT_EQ(ti.Labels, (std::vector<std::pair<std::string, std::string>>{{"Name", "Tree Inference"},
                                                                          {"Model Selection Setting", "Amino Acid"}}));
  const TOptionSet dna = LoadOptionSetFile(GetPrivateFile("Private\\json\\muscle_dna.json"));
  EXPECT_EQ(dna.Labels.front().second, "DNA");
  EXPECT_EQ(dna.Settings[9]->GetShortCmdFlag(), "-diaglength");
  EXPECT_EQ(static_cast<const TPickListAnalysisSetting&>(*dna.Settings[7]).GetPickListItems(),
            (TStringList{"UPGMA", "UPGMB", "Neighbor Joining"}));
}

TEST(ApplinkOptions, FileChoice) {
  ScopedTempProfile profile;
  FakeUserDialogs messages;
  TFakeOptionsDialog dialog;
  {
    TApplinkOptionsManager m(dialog);
    m.DataType = snCodingDna;
    try {
      m.LoadClustalOptions();
      ADD_FAILURE() << "no error";
    } catch (const EOrvaError& e) {
      EXPECT_EQ(e.Message(), "Missing configuration file needed for Clustal: ");
    }
    EXPECT_TRUE(m.LoadMuscleOptions());
    EXPECT_TRUE(StrEndsWith(m.DefaultSettingsFile, "/Private/json/muscle_codons.json"));
  }
  // IQ-TREE with both purposes: loading takes model selection, restoring tree inference.
  EXPECT_EQ(OptionSetNamesFor(atIQTree, snNucleotide, true, true, false).Default,
            "Private\\json\\iqtree_DNA_model_selection.json");
  EXPECT_EQ(OptionSetNamesFor(atIQTree, snNucleotide, true, true, true).Default,
            "Private\\json\\iqtree_DNA_tree_inference.json");
  EXPECT_EQ(OptionSetNamesFor(atClustal, snCodingDna, false, false, true).Default,
            "Private\\json\\clustal_codons.json");

  // A saved set wins; restoring defaults shows the default again and the dialog stays open.
  nlohmann::json saved = nlohmann::json::parse(std::ifstream(GetPrivateFile("Private\\json\\muscle_dna.json")));
  saved["FSettings-1"]["FValue"] = -12.5;
  std::ofstream(GetPrivateFile("Private\\json\\muscle_dna_saved.json", false)) << saved.dump();
  TApplinkOptionsManager m(dialog);
  m.DataType = snNucleotide;
  dialog.Answers = {mrRetry, mrOk};
  EXPECT_EQ(m.ShowOptions(atMuscle), mrOk);
  EXPECT_EQ(dialog.Shown, (std::vector<std::string>{"-12.50", "-400.00"}));
  EXPECT_EQ(dialog.Caption, "MUSCLE Alignment Options");
  EXPECT_EQ(dialog.HelpContext, 2028);
  m.DataType = snProtein;
  EXPECT_EQ(m.ProposedOptionsFileName(atMuscle), "muscle_align_protein.qao");
  EXPECT_TRUE(messages.Shown.empty());
}

TEST(ApplinkOptions, MuscleArgumentsAndTamperedSets) {
  ScopedTempProfile profile;
  FakeUserDialogs messages;
  TFakeOptionsDialog dialog;
  TApplinkOptionsManager m(dialog);
  std::vector<std::string> args;
  ASSERT_TRUE(m.GetMuscleCommandLineArgs(args, snCoding));
  EXPECT_EQ(args, (std::vector<std::string>{"-gapopen", "-2.90", "-gapextend", "0.00", "-hydrofactor", "1.20", "-maxmb",
                                            "2048", "-maxiters", "16", "-cluster1", "upgma", "-cluster2", "upgma",
                                            "-diaglength", "24"}));
  // A saved set may change values, never flags or names, nor add rows.
  nlohmann::json saved = nlohmann::json::parse(std::ifstream(GetPrivateFile("Private\\json\\muscle_amino.json")));
  saved["FSettings-2"]["FLongCmdFlag"] = "-out";                      // Gap Extend with another flag
  saved["FSettings-5"]["FValue"] = 3;                                 // Max Memory in MB: below its minimum
  saved["FSettings-6"]["FValue"] = 4;                                 // Max Iterations
  saved["FSettings-11"] = saved["FSettings-6"];                       // an extra row
  saved["FSettings-11"]["FName"] = "Injected";
  saved["FSettings-11"]["FLongCmdFlag"] = "-quiet";
  saved["Count"] = 12;
  std::ofstream(GetPrivateFile("Private\\json\\muscle_amino_saved.json", false)) << saved.dump();
  args.clear();
  dialog.Edits = {{"Cluster Method (Other Iterations)", "Neighbor Joining"}};
  ASSERT_TRUE(m.GetMuscleCommandLineArgs(args, snProtein));
  EXPECT_EQ(args, (std::vector<std::string>{"-gapopen", "-2.90", "-gapextend", "0.00", "-hydrofactor", "1.20", "-maxmb",
                                            "2048", "-maxiters", "4", "-cluster1", "upgma", "-cluster2",
                                            "neighborjoining", "-diaglength", "24"}));
  // Hostile texts are refused by the rows and never reach the vector.
  TAppOptionsModel& o = m.Options();
  for (const char* hostile : {"a b; rm -rf ~", "-t", "$(x)"}) {
    EXPECT_FALSE(o.SetValue("Max Iterations", hostile));
    EXPECT_FALSE(o.SetValue("Cluster Method (Iterations 1,2)", hostile));
  }
  EXPECT_FALSE(o.SetValue("Gap Open", "1"));  // above its maximum of 0
  EXPECT_TRUE(messages.Shown.empty());
}

std::string Pad(const std::string& s, size_t width) { return s + std::string(width > s.size() ? width - s.size() : 0, ' '); }

TEST(ApplinkOptions, OptionsFiles) {
  ScopedTempProfile profile;
  FakeUserDialogs messages;
  TFakeOptionsDialog dialog;
  TApplinkOptionsManager m(dialog);
  const std::string file = profile.Root + "muscle.qao";
  dialog.SaveAs = file;
  ASSERT_TRUE(m.SaveOptionsFile(atMuscle, snProtein));
  EXPECT_EQ(dialog.Proposed, "muscle_align_protein.qao");
  // Written by hand: keys and values padded to the longest row name (33 characters).
  auto l = [](const std::string& k, const std::string& v) { return Pad(k, 33) + " = " + Pad(v, 33) + "\r\n"; };
  const std::string golden =
      "; Please do not edit this file! If this file is modified, results are unpredictable.\r\n"
      "; Instead of modifying this file, simply create a new ORVA Analysis Options file by using ORVA.\r\n"
      "[ ORVAinfo ]\r\n" + l("ver", GetBuildString() + " Linux") + "[ DataSettings ]\r\n" +
      l("datatype", "snProtein") + l("missingBaseSymbol", "?") + l("identicalBaseSymbol", ".") +
      l("gapSymbol", "-") + "[ ProcessTypes ]\r\n" + l("ppAlign", "true") + l("ppMuscle", "true") +
      "[ AnalysisSettings ]\r\n" + l("Gap Penalties", "====================") + l("Gap Open", "-2.90") +
      l("Gap Extend", "0.00") + l("Hydrophobicity Multiplier", "1.20") + l("Memory/Iterations", "====================") +
      l("Max Memory in MB", "2048") + l("Max Iterations", "16") + l("Advanced Options", "====================") +
      l("Cluster Method (Iterations 1,2)", "UPGMA") + l("Cluster Method (Other Iterations)", "UPGMA") +
      l("Min Diag Length (Lambda)", "24");
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, golden);

  // ClustalW codons: the genetic code's table closes the file.
  const std::string clustal = profile.Root + "clustal.qao";
  dialog.SaveAs = clustal;
  ASSERT_TRUE(m.SaveOptionsFile(atClustal, snCoding));
  EXPECT_EQ(dialog.Proposed, "clustal_align_coding.qao");
  std::ifstream cin(clustal, std::ios::binary);
  const std::string ctext((std::istreambuf_iterator<char>(cin)), {});
  auto c = [](const std::string& k, const std::string& v) { return Pad(k, 28) + " = " + Pad(v, 28) + "\r\n"; };
  EXPECT_NE(ctext.find(c("datatype", "snNucleotide") + c("containsCodingNuc", "True")), std::string::npos);
  EXPECT_NE(ctext.find(c("ppAlign", "true") + c("ppClustalW", "true")), std::string::npos);
  EXPECT_NE(ctext.find(c("ProteinPWGapOpeningPenalty", "10.00")), std::string::npos);
  EXPECT_TRUE(StrEndsWith(ctext, c("KeepPredefinedGaps", "True") +
                                     c("GeneticCodeTable",
                                       "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG")));

  // Cancel on the overwrite question leaves the file as it was.
  messages.Answers = {mrCancel};
  dialog.SaveAs = file;
  EXPECT_FALSE(m.SaveOptionsFile(atMuscle, snNucleotide));
  ASSERT_EQ(messages.Shown.size(), 1u);
  EXPECT_EQ(messages.Shown[0].Caption, "The specified file already exists.");
  std::ifstream again(file, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), golden);
  // A cancelled save dialog writes nothing.
  dialog.SaveAs = "";
  EXPECT_FALSE(m.SaveOptionsFile(atMuscle, snNucleotide));
}

}  // namespace
}  // namespace orva

namespace orva {
namespace {

using orva::testing::FakeUserDialogs;
using orva::testing::IQTreeArgs;
using orva::testing::ScopedTempProfile;
using orva::testing::TFakeOptionsDialog;
using orva::testing::Tick;

TEST(ApplinkOptions, IQTreeShortArguments) {
  ScopedTempProfile profile;
  FakeUserDialogs messages;
  using V = std::vector<std::string>;
  EXPECT_EQ(IQTreeArgs(snNucleotide, false, {}), (V{"-st", "DNA", "-pers", "0.50", "-nm", "1000"}));
  EXPECT_EQ(IQTreeArgs(snProtein, true, {}), (V{"-st", "AA", "-cmin", "2", "-cmax", "10"}));
  const std::string model = "Specify a DNA model (-m)", freq = "Specify model frequency",
                    rate = "Specify rate heterogeneity", asc = "Correct for Ascertainment bias (+ASC)",
                    nj = "Use a NJ Starting Tree", radius = "SPR radius for the initial search (-sprrad)",
                    reps = "Specify number of bootstrap replicates (<=1000)", pre = "Specify the prefix for output files (-pre)";
  EXPECT_EQ(IQTreeArgs(snNucleotide, false,
                       {Tick(model), {model, "HKY"}, Tick(freq), {freq, "+F"}, Tick(rate), {rate, "+G"}, Tick(asc),
                        {asc, "Yes"}, Tick(nj), {nj, "Yes"}, Tick(radius), {radius, "3"}}),
            (V{"-st", "DNA", "-t", "BIONJ", "--radius", "3", "-pers", "0.50", "-nm", "1000", "-m", "HKY+F+G+ASC"}));
  // "No" sends nothing; bootstrap type and replicates go together.
  EXPECT_EQ(IQTreeArgs(snNucleotide, false, {Tick(nj), {nj, "No"}, {"Bootstrap Type", "bc"}, Tick(reps), {reps, "7"}}),
            (V{"-st", "DNA", "-pers", "0.50", "-bc", "7", "-nm", "1000"}));
  // The partition rows need a partition file, which a local run is not given: nothing is sent
  // (iqtree2 aborts on "--sampling" without partitions).
  const std::string bspec = "Resampling strategies for partitioned analysis (-bspec)";
  EXPECT_EQ(IQTreeArgs(snNucleotide, false,
                       {Tick("Partition Type"), {"Partition Type", "-spp"}, Tick(bspec), {bspec, "GENESITE"}}),
            (V{"-st", "DNA", "-pers", "0.50", "-nm", "1000"}));
  // Hostile texts stay one element.
  const auto hostile = IQTreeArgs(snNucleotide, false,
                                  {Tick("Specify an outgroup (-o)"), {"Specify an outgroup (-o)", "a b; rm -rf ~"}});
  EXPECT_EQ(hostile[2], "-o");
  EXPECT_EQ(hostile[3], "a b; rm -rf ~");
  // What iqtree2 would refuse, or what would write outside the run folder, is refused at OK.
  struct TRefused {
    std::vector<std::pair<std::string, std::string>> Edits;
    const char* Message;
  };
  const TRefused refused[] = {
      {{Tick(pre), {pre, "../x"}}, "\"Specify the Prefix for Output Files\": must be a file name without a folder"},
      {{Tick(pre), {pre, "/tmp/x"}}, "\"Specify the Prefix for Output Files\": must be a file name without a folder"},
      {{Tick(reps), {reps, "500"}}, "\"Number of Bootstrap Replicates\": ultrafast bootstrap needs at least 1000 replicates"},
      {{Tick(rate), {rate, "+G"}}, "\"Specify rate heterogeneity\": a model (-m) must be chosen for it"},
  };
  for (const TRefused& r : refused) {
    try {
      IQTreeArgs(snNucleotide, false, r.Edits);
      ADD_FAILURE() << r.Message;
    } catch (const EOrvaError& e) {
      EXPECT_EQ(e.Message(), r.Message);
    }
  }
  EXPECT_TRUE(messages.Shown.empty());
}

TEST(ApplinkOptions, TwoModelSourcesAreRefused) {
  ScopedTempProfile profile;
  FakeUserDialogs messages;
  // A set with two "-m" rows (as a hand-made default set could have).
  nlohmann::json set = nlohmann::json::parse(std::ifstream(GetPrivateFile("Private\\json\\iqtree_DNA_tree_inference.json")));
  nlohmann::json second = set["FSettings-15"];
  second["FName"] = "Another model";
  second["FDisplayName"] = "Another model";
  set["FSettings-44"] = second;
  set["Count"] = 45;
  const std::string file = profile.Root + "two.json";
  std::ofstream(file) << set.dump();
  TAppOptionsModel o;
  ASSERT_TRUE(o.LoadSettingsFromJson(file));
  for (const char* row : {"Specify a DNA model (-m)", "Another model"}) {
    ASSERT_TRUE(o.SetValue(row, "-"));
    ASSERT_TRUE(o.SetValue(row, "GTR"));
  }
  try {
    o.GetIQTreeShortArgs();
    ADD_FAILURE() << "no error";
  } catch (const EOrvaError& e) {
    EXPECT_EQ(e.Message(), "\"Another model\": a second source of the model (-m) besides \"Specify a DNA Model\"");
  }
}

}  // namespace
}  // namespace orva

namespace orva {
namespace {

using orva::testing::FakeUserDialogs;
using orva::testing::IQTreeArgs;
using orva::testing::ScopedTempProfile;
using orva::testing::TFakeOptionsDialog;
using orva::testing::Tick;

std::vector<std::string> IQTreeRemoteArgs(TSnTokenCode type, bool modelSelection,
                                          const std::vector<std::pair<std::string, std::string>>& edits) {
  return IQTreeArgs(type, modelSelection, edits, true);
}

TEST(ApplinkOptions, IQTreeRemoteArguments) {
  ScopedTempProfile profile;
  FakeUserDialogs messages;
  using V = std::vector<std::string>;
  const V dnaTree = {"vparam.runtime_=0.50",       "vparam.sequence_type_=DNA", "vparam.perturb_strength_=0.50",
                     "vparam.bootstrap_type_=bb",  "vparam.write_boottrees_=0", "vparam.write_boottrees1_=0",
                     "vparam.max_iters_=1000"};
  EXPECT_EQ(IQTreeRemoteArgs(snNucleotide, false, {}), dnaTree);
  // Two-entry No/Yes rows send their entry's value; one-entry rows send only for "Yes"; values
  // stay one element; the translation code is not sent for protein data.
  const std::string nj = "Use a NJ Starting Tree", outgroup = "Specify an outgroup (-o)",
                    mtree = "Turn on full tree search for each model considered, to obtain more accurate result. (-mtree)";
  V expected = dnaTree;
  expected.insert(expected.begin() + 2, {"vparam.use_nj_=1", "vparam.specify_outgroup_=a b; rm -rf ~"});
  EXPECT_EQ(IQTreeRemoteArgs(snNucleotide, false, {Tick(nj), {nj, "Yes"}, Tick(outgroup), {outgroup, "a b; rm -rf ~"}}),
            expected);
  EXPECT_EQ(IQTreeRemoteArgs(snProtein, true, {Tick(nj), {nj, "No"}, Tick(mtree), {mtree, "Yes"}}),
            (V{"vparam.runtime_=0.50", "vparam.sequence_type_=AA", "vparam.specify_mincat_=2",
               "vparam.specify_maxcat_=10", "vparam.specify_fulltreesearch_=Yes"}));
  EXPECT_EQ(IQTreeRemoteArgs(snProtein, true, {Tick(nj), {nj, "Yes"}})[2], "vparam.use_nj_=-t BIONJ");
  EXPECT_TRUE(messages.Shown.empty());

  // Refused as in the local form: the message, and the arguments untouched.
  TFakeOptionsDialog dialog;
  dialog.Edits = {Tick("Specify the prefix for output files (-pre)"), {"Specify the prefix for output files (-pre)", "../x"}};
  TApplinkOptionsManager m(dialog);
  m.TreeInference = true;
  V args = {"keep"};
  EXPECT_FALSE(m.GetIQTreeCommandLineArgs(args, snNucleotide));
  EXPECT_EQ(args, V{"keep"});
  ASSERT_EQ(messages.Shown.size(), 1u);
  EXPECT_EQ(messages.Shown[0].Text,
            "Oh no! An error has occurred: \"Specify the Prefix for Output Files\": must be a file name without a folder");

  // A tampered saved set (a renamed parameter, an extra row) sends nothing new.
  nlohmann::json saved =
      nlohmann::json::parse(std::ifstream(GetPrivateFile("Private\\json\\iqtree_DNA_tree_inference.json")));
  for (auto& [key, row] : saved.items())
    if (row.is_object() && row["FName"] == "Maximum Hours to Run (up to 168 hours)") row["FLongCmdFlag"] = "vparam.evil_";
  nlohmann::json extra = saved["FSettings-5"];
  extra["FName"] = "Injected";
  extra["FLongCmdFlag"] = "vparam.injected_";
  saved["FSettings-44"] = extra;
  saved["Count"] = 45;
  const std::string savedName =
      OptionSetNamesFor(atIQTree, snNucleotide, false, true, false).Saved;
  ASSERT_FALSE(savedName.empty());
  std::ofstream(GetPrivateFile(savedName, false)) << saved.dump();
  EXPECT_EQ(IQTreeRemoteArgs(snNucleotide, false, {}), dnaTree);
}

}  // namespace
}  // namespace orva
