// The molecular clock test (orva_run clocktest: the fit without and with the clock) beside PAML's
// baseml run twice (clock = 0 and clock = 1, HKY85+G5) on PAML's brown.nuc (Gibbon the outgroup)
// and phangorn's Laurasiatherian (Platypus the outgroup, on a neighbour-joining tree of ape's
// dist.dna). Each runs as a child process; wall time and peak memory are printed with the ratios.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchSpawn.h"

namespace {

// Runs inside the bench folder, hence the relative names. Each data set gets a .fasta for ORVA, a
// .phy for baseml and a .nwk for both. For brown.nuc, a line is taken as a name and the following
// lines are joined, blanks removed, until the header's site count is reached.
const char* const kPrepare = R"(
suppressMessages({library(ape); library(phangorn)})
data(Laurasiatherian)
x <- as.DNAbin(Laurasiatherian)
write.dna(x, "laura.fasta", format = "fasta", colsep = "")
phy <- function(d, f) {
  m <- as.character(as.matrix(d))
  writeLines(c(paste(nrow(m), ncol(m)), paste0(rownames(m), "  ", apply(m, 1, paste, collapse = ""))), f)
}
phy(x, "laura.phy")
tr <- root(nj(dist.dna(x, model = "K80")), "Platypus", resolve.root = TRUE)
tr$edge.length <- NULL
write.tree(tr, "laura.nwk")
l <- trimws(readLines("/usr/lib/paml/data/brown.nuc")); l <- l[nzchar(l)]
hdr <- as.integer(strsplit(l[1], " +")[[1]]); i <- 2; seqs <- character(); nm <- character()
while (length(seqs) < hdr[1]) {
  nm <- c(nm, l[i]); s <- ""; i <- i + 1
  while (nchar(s) < hdr[2]) { s <- paste0(s, gsub(" ", "", l[i])); i <- i + 1 }
  seqs <- c(seqs, s)
}
m <- do.call(rbind, strsplit(tolower(seqs), "")); rownames(m) <- nm
b <- as.DNAbin(m)
write.dna(b, "brown.fasta", format = "fasta", colsep = "")
phy(b, "brown.phy")
writeLines("((((Human,Chimpanzee),Gorilla),Orangutan),Gibbon);", "brown.nwk")
)";

// Each data set and clock setting has its own folder, so the fixed output names of one run cannot
// overwrite another's. On failure the result is returned as constructed, and main takes negative
// Seconds as failed.
orva::TMeasuredRun Baseml(const std::string& folder, const std::string& name, int clock) {
  const std::string dir = folder + "/" + name + "_b" + std::to_string(clock);
  std::filesystem::create_directories(dir);
  std::ifstream tree(folder + "/" + name + ".nwk");
  std::string newick;
  std::getline(tree, newick);
  // A node with k children contributes k - 1 commas, so leaves are commas plus one, whatever the
  // tree's shape: four commas in the brown tree give 5.
  const long taxa = std::count(newick.begin(), newick.end(), ',') + 1;
  // The header gives the number of taxa and of trees. The temporary stream closes at the end of
  // the statement, so the file is complete before baseml starts.
  std::ofstream(dir + "/tree.tre") << taxa << " 1\n" << newick << '\n';
  std::ofstream(dir + "/baseml.ctl") << "seqfile = " << folder << "/" << name << ".phy\ntreefile = tree.tre\n"
                                     << "outfile = out.txt\nnoisy = 0\nverbose = 0\nrunmode = 0\nmodel = 4\n"
                                     << "Mgene = 0\nclock = " << clock << "\nfix_kappa = 0\nkappa = 5\n"
                                     << "fix_alpha = 0\nalpha = 0.5\nMalpha = 0\nncatG = 5\nnhomo = 0\ngetSE = 0\n"
                                     << "RateAncestor = 0\ncleandata = 1\nmethod = 0\n";
  // Peak memory in KB goes to its own file through -o, apart from whatever baseml prints.
  const std::vector<std::string> args = {"/usr/bin/time", "-f", "%M", "-o", dir + "/mem", "baseml", "baseml.ctl"};
  orva::TMeasuredRun r;
  const auto t0 = std::chrono::steady_clock::now();
  if (orva::Spawn(args, dir)) {
    r.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::ifstream(dir + "/mem") >> r.MaxRssKB;
  }
  return r;
}

}  // namespace

int main() {
  const std::string folder =
      (std::filesystem::temp_directory_path() / ("orva_bench_clocktest_" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(folder);
  if (!orva::Spawn({"Rscript", "--vanilla", "-e", kPrepare}, folder)) {
    std::printf("R with ape and phangorn is needed to write the data\n");
    return 1;
  }
  // File stem and outgroup. Only ORVA is given the outgroup by name; baseml gets the rooting from
  // the tree itself.
  const std::vector<std::pair<std::string, std::string>> sets = {{"brown", "Gibbon"}, {"laura", "Platypus"}};
  for (const auto& [name, outgroup] : sets) {
    const orva::TMeasuredRun ours = orva::SpawnMeasured(
        {ORVA_RUN_PATH, "clocktest", folder + "/" + name + ".fasta", folder + "/" + name + ".nwk", "--outgroup", outgroup,
         "Model/Method=Hasegawa-Kishino-Yano model", "Rates among Sites=Gamma Distributed (G)",
         "No of Discrete Gamma Categories=5", "Number of Threads=1"},
        folder + "/m1");
    // The two fits run one after the other, so they do not compete for the processor.
    const orva::TMeasuredRun free = Baseml(folder, name, 0), clock = Baseml(folder, name, 1);
    if (free.Seconds < 0 || clock.Seconds < 0) {
      std::printf("%s: baseml failed\n", name.c_str());
      continue;
    }
    // Times add up, but memory takes the larger run, since the two are never in memory together.
    // Fits of 2 s and 3 s against 2.5 s for ORVA give a ratio of 2.00.
    const double theirs = free.Seconds + clock.Seconds;
    std::printf("%s: ORVA %.2f s, %ld KB; baseml clock=0 + clock=1 %.2f s, %ld KB; time ratio baseml/ORVA %.2f\n",
                name.c_str(), ours.Seconds, ours.MaxRssKB, theirs, std::max(free.MaxRssKB, clock.MaxRssKB),
                theirs / ours.Seconds);
    // Shows a finished set at once even when the output is piped, as the next may take long.
    std::fflush(stdout);
  }
  std::filesystem::remove_all(folder);
  return 0;
}
