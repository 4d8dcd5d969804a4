// External programs started for real: the argument vector kept whole, and the option sets'
// vectors run by the installed MUSCLE 3.8 and IQ-TREE 2 on real data. A peer program of its own,
// so that the unit tests start no external program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "analysis/options/MApplinkOptions.h"
#include "analysis/options/MExternalTool.h"
#include "core/MPrivateFolder.h"
#include "tests/analysis/options/ApplinkTestHelpers.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScopedTempProfile.h"

namespace orva {
namespace {

using orva::testing::FakeUserDialogs;
using orva::testing::IQTreeArgs;
using orva::testing::ScopedTempProfile;
using orva::testing::TFakeOptionsDialog;
using orva::testing::Tick;

// No shell may stand between RunTool and the program, so the arguments hold characters a shell
// would act on, and they have to come back unchanged.
TEST(ExternalTool, ArgumentsStayWholeAndTheFolderIsPrivate) {
  ScopedTempProfile profile;
  const std::string folder = MakeToolRunFolder("echo");
  // The mask leaves out the set-id and sticky bits; what remains must be exactly 0700, so group
  // and others get no access at all.
  EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  const std::string printf = FindExecutable("printf");
  ASSERT_FALSE(printf.empty());
  // printf repeats its format until the arguments run out, so three arguments give three bracketed
  // lines and a split at the blank or semicolon would give more. The doubled backslash hands
  // printf a literal \n to expand itself. The first vector element is the program's own name
  // (argv[0]), apart from the path that is started.
  const TToolRunResult r = RunTool(printf, {"printf", "[%s]\\n", "a b; rm -rf ~", "$(x)", "-t"}, folder);
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Output, "[a b; rm -rf ~]\n[$(x)]\n[-t]\n");
  const TToolRunResult pwd = RunTool(FindExecutable("pwd"), {"pwd"}, folder);
  // The folder name ends in a separator, which is why the tests append file names to it directly.
  // pwd prints none, so the last character is cut before comparing. The match proves that the
  // program runs with the folder as its working directory, on which the relative file names in the
  // IQ-TREE runs depend.
  EXPECT_EQ(pwd.Output, folder.substr(0, folder.size() - 1) + "\n");
  // An empty result means not found; the tests below use it to decide whether to skip.
  EXPECT_EQ(FindExecutable("no-such-program-here"), "");
  // A program that cannot be started is reported through the exit code, with 127 as shells do for
  // an unknown command, and not by an exception.
  EXPECT_EQ(RunTool("/no/such/program", {"x"}, folder).ExitCode, 127);
}

// The vectors run the installed aligner on real data.
TEST(ApplinkOptions, MuscleRuns) {
  const std::string globins = "/usr/share/EMBOSS/test/data/globins.fasta";
  if (!std::filesystem::exists(globins)) GTEST_SKIP() << "EMBOSS test data missing";
  ScopedTempProfile profile;
  FakeUserDialogs messages;
  TFakeOptionsDialog dialog;
  TApplinkOptionsManager m(dialog);
  std::vector<std::string> options;
  ASSERT_TRUE(m.GetMuscleCommandLineArgs(options, snProtein));
  // Each run needs a folder of its own: copy_file fails if in.fasta is already there, and a log or
  // alignment left by an earlier run could satisfy the checks of a later one. The folder is
  // returned with the result so that the caller can read those files.
  auto run = [&](const std::string& program, const std::vector<std::string>& opts) {
    const std::string folder = MakeToolRunFolder("muscle");
    std::filesystem::copy_file(globins, folder + "in.fasta");
    const auto args = MuscleRunArgs(program, folder + "in.fasta", folder + "out.fasta", folder + "run.log", opts,
                                    snProtein);
    return std::pair{RunTool(program, args, folder), folder};
  };
  // MUSCLE 5 has none of these options and says so.
  if (const std::string muscle5 = FindExecutable("muscle"); !muscle5.empty()) {
    const auto [r, folder] = run(muscle5, options);
    EXPECT_NE(r.ExitCode, 0);
  }
  const std::string muscle3 = FindExecutable("muscle3");
  if (muscle3.empty()) GTEST_SKIP() << "muscle3 (MUSCLE 3.8) is not installed";
  // The unchanged defaults run first, followed by one variant for each call of with(), eight runs
  // in all.
  std::vector<std::vector<std::string>> variants = {options};
  // The options are a flat list of flag, value, flag, value, hence the step of two and the i + 1
  // bound. A value is replaced and never appended, so the flag must already be among the defaults.
  // Each copy starts from options, so a run differs from the defaults in one value only.
  auto with = [&](const std::string& flag, const std::string& value) {
    std::vector<std::string> v = options;
    for (size_t i = 0; i + 1 < v.size(); i += 2)
      if (v[i] == flag) v[i + 1] = value;
    variants.push_back(v);
  };
  with("-gapopen", "-12.00");
  with("-gapextend", "-1.00");
  with("-hydrofactor", "1.50");
  with("-maxiters", "2");
  with("-cluster1", "neighborjoining");
  with("-cluster2", "upgmb");
  with("-diaglength", "12");
  for (const auto& v : variants) {
    const auto [r, folder] = run(muscle3, v);
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    std::ifstream log(folder + "run.log");
    const std::string text((std::istreambuf_iterator<char>(log)), {});
    // A zero exit code is not enough: the log must also report the end of the run and the
    // alignment must have content.
    EXPECT_NE(text.find("Finished"), std::string::npos);
    EXPECT_TRUE(std::filesystem::file_size(folder + "out.fasta") > 0);
  }
  // Nucleotides: the DNA set's defaults on IQ-TREE's example alignment with its gaps taken out.
  const std::string phy = "/usr/share/doc/iqtree/examples/example.phy";
  // A plain return, not a skip, because the protein runs above have already been checked and
  // should count as passed.
  if (!std::filesystem::exists(phy)) return;
  TApplinkOptionsManager dna(dialog);
  std::vector<std::string> dnaOptions;
  ASSERT_TRUE(dna.GetMuscleCommandLineArgs(dnaOptions, snNucleotide));
  const std::string folder = MakeToolRunFolder("muscle");
  {
    // The inner block closes both streams before MUSCLE starts; otherwise it could read a file
    // whose last part is still in the buffer.
    std::ifstream in(phy);
    std::ofstream out(folder + "in.fasta");
    std::string name, seq;
    // The first PHYLIP line holds the counts of taxa and sites and is dropped. After it the loop
    // reads pairs of name and sequence, which needs each sequence to be one unbroken word.
    std::getline(in, name);
    while (in >> name >> seq) {
      std::erase(seq, '-');
      out << '>' << name << '\n' << seq << '\n';
    }
  }
  const auto args = MuscleRunArgs(muscle3, folder + "in.fasta", folder + "out.fasta", folder + "run.log", dnaOptions,
                                  snNucleotide);
  const TToolRunResult r = RunTool(muscle3, args, folder);
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  std::ifstream out(folder + "out.fasta");
  int records = 0;
  for (std::string line; std::getline(out, line);) records += !line.empty() && line[0] == '>';
  // One record for each sequence put in, so none was lost on the way.
  EXPECT_EQ(records, 17);
}

// The vectors run iqtree2 on IQ-TREE's example alignment cut to 8 taxa and 200 sites.
TEST(ApplinkOptions, IQTreeRuns) {
  const std::string phy = "/usr/share/doc/iqtree/examples/example.phy";
  const std::string iqtree = FindExecutable("iqtree2");
  if (!std::filesystem::exists(phy) || iqtree.empty()) GTEST_SKIP() << "iqtree2 or its example missing";
  ScopedTempProfile profile;
  FakeUserDialogs messages;
  // The PHYLIP header states taxa and sites, so it must agree with the 8 and the 200 in the loop
  // below; change them together.
  std::string alignment = "8 200\n";
  {
    std::ifstream in(phy);
    std::string name, seq;
    std::getline(in, name);
    for (int i = 0; i < 8 && (in >> name >> seq); ++i) alignment += name + " " + seq.substr(0, 200) + "\n";
  }
  const std::string iters = "Number of iterations to stop (-n)";
  // Each variant is a list of edits: Tick(name) switches an option on and the pair after it gives
  // its value. Zero iterations and only two bootstrap replicates keep the runs short.
  const std::vector<std::vector<std::pair<std::string, std::string>>> variants = {
      {Tick(iters), {iters, "0"}},
      {Tick(iters), {iters, "0"}, Tick("Specify a DNA model (-m)"), {"Specify a DNA model (-m)", "HKY"},
       Tick("Specify model frequency"), {"Specify model frequency", "+F"}, Tick("Specify rate heterogeneity"),
       {"Specify rate heterogeneity", "+G"}, Tick("Use a NJ Starting Tree"), {"Use a NJ Starting Tree", "Yes"},
       Tick("Specify a seed for the run (-seed)"), {"Specify a seed for the run (-seed)", "5"},
       Tick("SPR radius for the initial search (-sprrad)"), {"SPR radius for the initial search (-sprrad)", "3"},
       Tick("Specify the prefix for output files (-pre)"), {"Specify the prefix for output files (-pre)", "run2"},
       Tick("Turn on more thorough and slower NNI search (-allnni)"),
       {"Turn on more thorough and slower NNI search (-allnni)", "Yes"}},
      {Tick(iters), {iters, "0"}, {"Bootstrap Type", "b"}, Tick("Specify number of bootstrap replicates (<=1000)"),
       {"Specify number of bootstrap replicates (<=1000)", "2"}},
  };
  for (const auto& edits : variants) {
    std::vector<std::string> args = {iqtree, "-s", "aln.phy"};
    const auto more = IQTreeArgs(snNucleotide, false, edits);
    args.insert(args.end(), more.begin(), more.end());
    const std::string folder = MakeToolRunFolder("iqtree");
    // The unnamed stream is destroyed at the end of this statement, so the file is complete before
    // iqtree2 opens it.
    std::ofstream(folder + "aln.phy") << alignment;
    const TToolRunResult r = RunTool(iqtree, args, folder);
    // Only the last 2000 characters are shown on failure: 5000 characters of output start at 3000.
    // Shorter output starts at 0, because the unsigned subtraction would wrap and substr would
    // throw.
    EXPECT_EQ(r.ExitCode, 0) << r.Output.substr(r.Output.size() > 2000 ? r.Output.size() - 2000 : 0);
  }
  // Model selection only.
  std::vector<std::string> args = {iqtree, "-s", "aln.phy"};
  // TESTONLY makes iqtree2 stop once a model is chosen, so this run needs no iteration limit.
  const auto more = IQTreeArgs(snNucleotide, true,
                               {Tick("Test for the best model (-m TEST)"), {"Test for the best model (-m TEST)", "TESTONLY"}});
  args.insert(args.end(), more.begin(), more.end());
  const std::string folder = MakeToolRunFolder("iqtree");
  std::ofstream(folder + "aln.phy") << alignment;
  const TToolRunResult r = RunTool(iqtree, args, folder);
  EXPECT_EQ(r.ExitCode, 0) << r.Output.substr(r.Output.size() > 2000 ? r.Output.size() - 2000 : 0);
}

// Protein: the amino-acid sets' vectors run iqtree2 on EMBOSS's aligned globins.
TEST(ApplinkOptions, IQTreeProteinRuns) {
  const std::string msf = "/usr/share/EMBOSS/test/data/globins.msf";
  const std::string iqtree = FindExecutable("iqtree2");
  if (!std::filesystem::exists(msf) || iqtree.empty()) GTEST_SKIP() << "iqtree2 or EMBOSS's globins missing";
  ScopedTempProfile profile;
  FakeUserDialogs messages;
  const std::string iters = "Number of iterations to stop (-n)", model = "Specify a Protein model (-m)",
                    rate = "Specify rate heterogeneity", reps = "Specify number of bootstrap replicates (<=1000)";
  // ModelSelection tells IQTreeArgs which of the two option sets the edits apply to, so one loop
  // can run both kinds. In the model selection run, -mset narrows the candidates to LG and WAG to
  // save time.
  struct TRun {
    bool ModelSelection;
    std::vector<std::pair<std::string, std::string>> Edits;
  } runs[] = {
      {false, {Tick(iters), {iters, "0"}}},
      {false, {Tick(iters), {iters, "0"}, Tick(model), {model, "LG"}, Tick(rate), {rate, "+G"},
               Tick("Use a NJ Starting Tree"), {"Use a NJ Starting Tree", "Yes"}}},
      // (a model keeps the runs short: without one iqtree2 first selects among all protein models)
      {false, {Tick(iters), {iters, "0"}, Tick(model), {model, "WAG"}, {"Bootstrap Type", "b"}, Tick(reps), {reps, "2"}}},
      {true, {Tick("Test for the best model (-m TEST)"), {"Test for the best model (-m TEST)", "TESTONLY"},
              Tick("Specify names of the base models or program (-mset)"),
              {"Specify names of the base models or program (-mset)", "LG,WAG"}}},
  };
  for (const TRun& run : runs) {
    // One thread is requested explicitly, and the file name is relative to the run folder.
    std::vector<std::string> args = {iqtree, "-s", "globins.msf", "-nt", "1"};
    const auto more = IQTreeArgs(snProtein, run.ModelSelection, run.Edits);
    args.insert(args.end(), more.begin(), more.end());
    const std::string folder = MakeToolRunFolder("iqtree");
    std::filesystem::copy_file(msf, folder + "globins.msf");
    const TToolRunResult r = RunTool(iqtree, args, folder);
    EXPECT_EQ(r.ExitCode, 0) << r.Output.substr(r.Output.size() > 2000 ? r.Output.size() - 2000 : 0);
  }
  // The fake records messages instead of showing them; an empty list means that no edit was
  // refused with a message.
  EXPECT_TRUE(messages.Shown.empty());
}

}  // namespace
}  // namespace orva
