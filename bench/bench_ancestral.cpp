// Ancestral states of every node and site of a fixed-model tree, and the clock-constrained fit,
// beside the independent programs that compute the same, each as a child process (wall time and
// peak memory by /usr/bin/time), with the ratios:
//   (b) phangorn's Laurasiatherian (47 x 3,179) under GTR+G4 and (c) phangorn's chloroplast
//       (protein) under LG+G4, on their NJ trees: orva_run ancestral beside IQ-TREE 2 -asr (same
//       fixed model, -blfix) and phangorn's ancestral.pml;
//   the clock fit of PAML's brown.nuc (Gibbon as outgroup) and of (b) (Platypus as outgroup)
//   under HKY: orva_run mlclocktree (the free fit, then the clock) beside baseml clock = 1.
// Needs Rscript with phangorn, iqtree2 and baseml on PATH; a missing peer is reported and skipped.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchSpawn.h"

namespace {
using orva::Spawn;
using orva::SpawnMeasured;
using orva::TMeasuredRun;
namespace fs = std::filesystem;

const char* const kPrep = R"(
suppressMessages({library(ape); library(phangorn)})
data(Laurasiatherian); data(chloroplast)
write.phyDat(Laurasiatherian, "laura.fasta", format = "fasta")
t <- NJ(dist.ml(Laurasiatherian)); t$edge.length[t$edge.length < 1e-6] <- 1e-6
write.tree(t, "laura.nwk")
r <- root(t, "Platypus", resolve.root = TRUE); r$edge.length <- NULL
writeLines(c("47 1", write.tree(r)), "laura.rooted")
x <- as.character(as.DNAbin(Laurasiatherian))
writeLines(c(paste(nrow(x), ncol(x)), paste0(rownames(x), "  ", toupper(apply(x, 1, paste, collapse = "")))), "laura.phy")
write.phyDat(chloroplast, "chloro.fasta", format = "fasta")
t <- NJ(dist.ml(chloroplast)); t$edge.length[t$edge.length < 1e-6] <- 1e-6
write.tree(t, "chloro.nwk")
)";

const char* const kPhangorn = R"(
suppressMessages({library(phangorn)})
a <- commandArgs(TRUE)
d <- read.phyDat(a[1], format = "fasta", type = a[3])
t <- read.tree(a[2])
f <- if (a[3] == "DNA") pml(t, d, Q = c(1.5, 4, 0.8, 1.2, 5, 1), bf = c(0.3, 0.2, 0.25, 0.25), k = 4, shape = 0.5) else
  pml(t, d, model = "LG", k = 4, shape = 0.5)
anc <- ancestral.pml(f, type = "marginal")
saveRDS(anc, "phangorn_anc.rds")
)";

void Write(const fs::path& p, const std::string& text) {
  std::ofstream f(p);
  f << text;
}

bool Have(const char* program) {
  return Spawn({"/bin/sh", "-c", std::string("command -v ") + program});
}

struct TRow {
  std::string Name;
  TMeasuredRun Run;
};

void Print(const std::string& title, const std::vector<TRow>& rows) {
  std::printf("%s\n", title.c_str());
  const TMeasuredRun& ours = rows[0].Run;
  for (const TRow& r : rows) {
    if (r.Run.Seconds < 0) {
      std::printf("  %-28s failed or missing\n", r.Name.c_str());
      continue;
    }
    std::printf("  %-28s %8.3f s %9.1f MB", r.Name.c_str(), r.Run.Seconds, r.Run.MaxRssKB / 1024.0);
    if (&r != &rows[0] && ours.Seconds > 0)
      std::printf("   time ratio (peer / ORVA) %.2f, memory ratio %.2f", r.Run.Seconds / ours.Seconds,
                  ours.MaxRssKB > 0 ? static_cast<double>(r.Run.MaxRssKB) / ours.MaxRssKB : 0.0);
    std::printf("\n");
  }
}

}  // namespace

int main() {
  const fs::path dir = fs::temp_directory_path() / ("orva_bench_anc_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string orva = ORVA_RUN_PATH;
  const std::string mem = (dir / "mem.txt").string();
  Write(dir / "prep.R", kPrep);
  Write(dir / "phangorn.R", kPhangorn);
  if (!Spawn({"Rscript", "--vanilla", "prep.R"}, dir.string())) {
    std::fprintf(stderr, "the data preparation in R failed (R with ape and phangorn is needed)\n");
    return 1;
  }
  // Child processes run in the folder: a shell-free "cd" through env -C.
  auto in = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"env", "-C", dir.string()});
    return SpawnMeasured(args, mem);
  };
  const bool iq = Have("iqtree2"), baseml = Have("baseml");
  // ORVA's GTR+G4 category rates at alpha 0.5, given to IQ-TREE as +R4 so both fix the same model.
  const std::string rates = "+R4{0.25,0.0334148007213317,0.25,0.251958641755322,0.25,0.820383970439993,0.25,2.89424258710004}";
  const std::vector<std::string> gtr = {"Model/Method=General Time Reversible model", "Rates among Sites=Gamma Distributed (G)",
                                        "No of Discrete Gamma Categories=4", "--set", "freq=0.3,0.25,0.2,0.25",
                                        "--set", "gtr=4,5,0.8,1.5,1,1.2", "--set", "alpha=0.5"};
  {
    std::vector<std::string> o = {orva, "ancestral", "laura.fasta", "laura.nwk"};
    o.insert(o.end(), gtr.begin(), gtr.end());
    std::vector<TRow> rows{{"ORVA ancestral", in(o)}};
    if (iq)
      rows.push_back({"IQ-TREE -asr -blfix", in({"iqtree2", "-s", "laura.fasta", "-te", "laura.nwk", "-m",
                                                  "GTR{1.5,4,0.8,1.2,5,1}+F{0.3,0.2,0.25,0.25}" + rates, "-blfix",
                                                  "-asr", "-nt", "1", "-redo", "-quiet", "-pre", "iq_laura"})});
    rows.push_back({"phangorn ancestral.pml", in({"Rscript", "--vanilla", "phangorn.R", "laura.fasta", "laura.nwk", "DNA"})});
    Print("(b) Laurasiatherian 47 x 3,179, GTR+G4 fixed: all nodes and sites", rows);
  }
  {
    std::vector<TRow> rows{{"ORVA ancestral", in({orva, "ancestral", "chloro.fasta", "chloro.nwk", "Model/Method=LG model",
                                                   "Rates among Sites=Gamma Distributed (G)",
                                                   "No of Discrete Gamma Categories=4", "--set", "alpha=0.5"})}};
    if (iq)
      rows.push_back({"IQ-TREE -asr -blfix", in({"iqtree2", "-s", "chloro.fasta", "-te", "chloro.nwk", "-m", "LG+G4{0.5}",
                                                  "-blfix", "-asr", "-nt", "1", "-redo", "-quiet", "-pre", "iq_chloro"})});
    rows.push_back({"phangorn ancestral.pml", in({"Rscript", "--vanilla", "phangorn.R", "chloro.fasta", "chloro.nwk", "AA"})});
    Print("(c) chloroplast (protein), LG+G4 fixed: all nodes and sites", rows);
  }
  if (baseml) {
    // brown.nuc as FASTA for ORVA; baseml reads PAML's own file.
    std::ifstream nuc("/usr/lib/paml/data/brown.nuc");
    std::string line, fasta, text;
    std::getline(nuc, line);
    while (std::getline(nuc, line) && line.rfind("//", 0) != 0) {
      std::string t;
      for (char c : line)
        if (c != ' ' && c != '\r') t += c;
      if (t.empty()) continue;
      if (t.find_first_not_of("ACGTU-?N.acgt") != std::string::npos) fasta += (fasta.empty() ? ">" : "\n>") + t + "\n";
      else fasta += t;
    }
    Write(dir / "brown.fasta", fasta + "\n");
    Write(dir / "brown.nwk", "(((Human:0.05,Chimpanzee:0.05):0.05,Gorilla:0.05):0.05,Orangutan:0.05,Gibbon:0.05);\n");
    Write(dir / "brown.rooted", "5 1\n((((Human,Chimpanzee),Gorilla),Orangutan),Gibbon);\n");
    auto ctl = [&](const std::string& name, const std::string& seq, const std::string& tree) {
      Write(dir / name, "seqfile = " + seq + "\ntreefile = " + tree + "\noutfile = " + name +
                            ".out\nnoisy = 0\nverbose = 0\nrunmode = 0\nmodel = 4\nMgene = 0\nclock = 1\n"
                            "fix_kappa = 0\nkappa = 5\nfix_alpha = 1\nalpha = 0\nMalpha = 0\nncatG = 5\ngetSE = 0\n"
                            "RateAncestor = 0\nSmall_Diff = 1e-7\ncleandata = 0\nmethod = 0\n");
    };
    ctl("brown.ctl", "/usr/lib/paml/data/brown.nuc", "brown.rooted");
    ctl("laura.ctl", "laura.phy", "laura.rooted");
    const std::string hky = "Model/Method=Hasegawa-Kishino-Yano model";
    Print("clock fit, brown.nuc (5 x 895), HKY",
          {{"ORVA mlclocktree", in({orva, "mlclocktree", "brown.fasta", "brown.nwk", "--outgroup", "Gibbon", "--fit", "all", hky})},
           {"baseml clock = 1", in({"baseml", "brown.ctl"})}});
    Print("clock fit, Laurasiatherian (47 x 3,179), HKY",
          {{"ORVA mlclocktree", in({orva, "mlclocktree", "laura.fasta", "laura.nwk", "--outgroup", "Platypus", "--fit", "all", hky})},
           {"baseml clock = 1", in({"baseml", "laura.ctl"})}});
  } else {
    std::printf("clock fits skipped: no baseml\n");
  }
  fs::remove_all(dir);
  return 0;
}
