// The NEXUS file the codon-selection upload sends, read by independent programs: DendroPy reads
// the prepared taxa and codons from it, and HyPhy's SLAC analysis (the one the service runs) runs
// on it with the neighbour-joining tree of orva_run and ends normally. Data: HyPhy's own
// molclock.seq (9 coding sequences of 2,433 aligned bases).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bench/BenchSpawn.h"
#include "core/MStringUtils.h"
#include "tests/dispatch/DatamonkeyFixture.h"

namespace orva {
namespace {

using testing::DatamonkeySubmit;

constexpr const char* kMolclock = "/usr/share/doc/hyphy-common/examples/SimpleConstraints/data/molclock.seq";
constexpr const char* kHyPhy = "/usr/lib/hyphy/bin/hyphy";  // the binary: Debian's wrapper joins its arguments

std::vector<std::string> Split(const std::string& text, char at) {
  std::vector<std::string> parts;
  std::istringstream in(text);
  for (std::string part; std::getline(in, part, at);) parts.push_back(part);
  return parts;
}

std::vector<std::pair<std::string, std::string>> ReadMolclock() {
  std::ifstream in(kMolclock);
  std::stringstream text;
  text << in.rdbuf();
  std::string all = text.str();  // the file's lines end with a bare CR
  for (char& c : all)
    if (c == '\r') c = '\n';
  std::vector<std::pair<std::string, std::string>> rows;
  for (const std::string& part : Split(all, '#')) {
    std::istringstream lines(part);
    std::string name, line, seq;
    if (!std::getline(lines, name) || Trim(name).empty()) continue;
    while (std::getline(lines, line)) seq += Trim(line);
    for (char& c : seq) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    rows.emplace_back(Trim(name), seq);
  }
  return rows;
}

std::string ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(DatamonkeySubmit, SentNexusReadsInDendroPyAndRunsInHyPhySlac) {
  const char* orvaRun = std::getenv("ORVA_RUN");
  ASSERT_TRUE(orvaRun) << "ORVA_RUN names the runner";
  const std::string runner = std::filesystem::absolute(orvaRun).string();
  ASSERT_TRUE(std::filesystem::exists(kMolclock) && std::filesystem::exists(kHyPhy))
      << "hyphy-common and hyphy-pt are installed by scripts/install-deps.sh";
  const auto rows = ReadMolclock();
  ASSERT_EQ(rows.size(), 9u);
  std::vector<testing::TTaxonSpec> taxa;
  for (const auto& [name, seq] : rows) taxa.push_back({name, seq, ""});
  UseData(taxa);

  // What the upload prepares, prepared once more here: codons with gaps go under complete deletion.
  auto info = Info();
  TPreparedBlocks expected;
  std::vector<int> codons;
  int sites = 0, seqs = 0;
  Data->PrepareDataForCodonTest(info->DataPrepRequest(), expected, codons, sites, seqs);
  ASSERT_EQ(seqs, 9);
  ASSERT_GT(sites, 2000);
  Accept();
  ASSERT_TRUE(Submit(std::move(info)));
  const std::string work = Work.Path().string() + "/";
  const std::string nexus = work + "molclock.nex";
  std::ofstream(nexus) << Server.Requests().back()["form"][2]["value"].get<std::string>();

  // DendroPy: one "name<TAB>sequence" line per taxon.
  const std::string script = work + "read.py";
  std::ofstream(script) << "import sys, dendropy\n"
                           "m = dendropy.DnaCharacterMatrix.get(path=sys.argv[1], schema='nexus')\n"
                           "for t in m.taxon_namespace:\n"
                           "    print(t.label + '\\t' + str(m[t]))\n";
  ASSERT_TRUE(Spawn({"/usr/bin/python3", script, nexus}, work, work + "dendropy.txt"));
  std::vector<std::string> read = Split(Trim(ReadAll(work + "dendropy.txt")), '\n');
  ASSERT_EQ(read.size(), 9u);
  for (size_t i = 0; i < 9; ++i)
    EXPECT_EQ(read[i], rows[i].first + "\t" + expected[i].substr(0, sites)) << "taxon " << i;

  // The NJ tree of the prepared codons, then SLAC on the sent file.
  std::ofstream fasta(work + "prepared.fas");
  for (size_t i = 0; i < 9; ++i) fasta << '>' << rows[i].first << '\n' << expected[i].substr(0, sites) << '\n';
  fasta.close();
  ASSERT_TRUE(Spawn({runner, "tree", work + "prepared.fas"}, work, work + "tree.nwk"));
  ASSERT_NE(ReadAll(work + "tree.nwk").find("TAAJ153"), std::string::npos);
  ASSERT_TRUE(Spawn({kHyPhy, "slac", "--alignment", nexus, "--tree", work + "tree.nwk", "--code", "Universal"}, work,
                    work + "slac.txt"))
      << ReadAll(work + "slac.txt");
  const nlohmann::json result = nlohmann::json::parse(ReadAll(nexus + ".SLAC.json"));
  EXPECT_EQ(result["input"]["number of sequences"], 9);
  EXPECT_EQ(result["input"]["number of sites"], sites / 3);
}

}  // namespace
}  // namespace orva

