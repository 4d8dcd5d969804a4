#!/usr/bin/python3
"""The example files the program carries, read by the runner and by independent readers.

- hsp20.fas and hsp20.orv: the runner's reading of both equals Biopython's reading of the FASTA.
- ABI01.abi: `orva_run trace` gives the calls, peak positions and the four channels that
  Biopython's ABIF reader finds (channels by the file's FWO_ order).
- The woodmouse files (Pg041_Chap_03_Exp_01_Data.orv and the tests' woodmouse.orv) hold ape's
  woodmouse as the program reads it.
- NewickTree.nwk and mtCDNA.nwk: the runner's Newick of each is the tree ape reads from the file
  (Robinson-Foulds 0, cophenetic distances within 1e-6).
- Distance_Data.orv and Hum_Dist.orv: the runner's matrices equal ape's Kimura 2-parameter
  distances (pairwise deletion) of the woodmouse data and of Human_Dloop.orv as the runner reads
  it, within the files' rounding.
- Drosophila_Adh.orv: the likelihood tree search of the runner ends within seconds.
"""
import os
import time

from Bio import SeqIO

from orva_peer_helpers import check, compare_named, fasta_rows, finish, read_back, rscript, run, tab_values, work_folder

SOURCE = os.environ["ORVA_SOURCE_DIR"]
EXAMPLES = os.path.join(SOURCE, "resources", "Private", "Examples")
BOOK = os.path.join(EXAMPLES, "Zelquor2000")
FIXTURES = os.path.join(SOURCE, "tests", "fixtures", "examples")
WOODMOUSE = "/usr/lib/R/site-library/phangorn/extdata/trees/woodmouse.fasta"


def fasta_file(path):
    return {rec.id: str(rec.seq) for rec in SeqIO.parse(path, "fasta")}


def same_alignment():
    hsp = fasta_file(os.path.join(EXAMPLES, "hsp20.fas"))
    check(len(hsp) == 12 and len({len(s) for s in hsp.values()}) == 1, "hsp20.fas: 12 aligned proteins")
    compare_named("hsp20.fas", read_back(os.path.join(EXAMPLES, "hsp20.fas"), "--datatype=protein"), hsp, ordered=True)
    compare_named("hsp20.orv", read_back(os.path.join(EXAMPLES, "hsp20.orv")), hsp, ordered=True)
    wood = {k: v.upper() for k, v in fasta_file(WOODMOUSE).items()}
    for f in (os.path.join(BOOK, "Pg041_Chap_03_Exp_01_Data.orv"), os.path.join(FIXTURES, "woodmouse.orv")):
        compare_named(os.path.basename(f), read_back(f), wood, ordered=True)


def trace():
    path = os.path.join(EXAMPLES, "ABI01.abi")
    rec = SeqIO.read(path, "abi")
    raw = rec.annotations["abif_raw"]
    ours = tab_values(run("trace", path))
    check(ours.get("SeqName") == rec.id == "ABI01", "ABI01.abi: sample name %r, Biopython %r" % (ours.get("SeqName"), rec.id))
    check(ours.get("Bases") == str(rec.seq), "ABI01.abi: calls differ from Biopython's")
    check(ours.get("PeakPos", "").split() == [str(p) for p in raw["PLOC2"]], "ABI01.abi: peak positions differ")
    order = raw["FWO_1"].decode()
    for k, base in enumerate(order):
        check(ours.get(base, "").split() == [str(v) for v in raw["DATA%d" % (9 + k)]],
              "ABI01.abi: channel %s differs from DATA%d" % (base, 9 + k))


R_PEERS = r'''
suppressPackageStartupMessages({ library(ape); library(phangorn) })
args <- commandArgs(TRUE)
fails <- 0
check <- function(ok, what) if (!isTRUE(ok)) { cat("FAIL:", what, "\n"); fails <<- fails + 1 }
# Trees: the file as ape reads it against the runner's Newick of it.
for (i in seq(1, length(args) - 4, by = 2)) {
  theirs <- read.tree(args[i]); ours <- read.tree(args[i + 1])
  check(RF.dist(theirs, ours, rooted = FALSE) == 0, paste("RF of", basename(args[i])))
  a <- cophenetic(theirs); b <- cophenetic(ours)[rownames(a), colnames(a)]
  check(max(abs(a - b)) < 1e-6, paste("path lengths of", basename(args[i]), max(abs(a - b))))
}
# Matrices: the runner's reading against ape's K80 of the sequences.
matrix_of <- function(f) {
  l <- readLines(f); n <- as.integer(l[1])
  m <- t(sapply(strsplit(l[2:(n + 1)], "\t"), function(r) as.numeric(r[-1])))
  dimnames(m) <- list(sapply(strsplit(l[2:(n + 1)], "\t"), `[`, 1), NULL); colnames(m) <- rownames(m); m
}
k <- length(args)
for (pair in list(c(args[k - 3], args[k - 2]), c(args[k - 1], args[k]))) {
  ours <- matrix_of(pair[1])
  ape <- as.matrix(dist.dna(read.dna(pair[2], format = "fasta"), model = "K80", pairwise.deletion = TRUE))
  ape <- ape[rownames(ours), colnames(ours)]
  check(max(abs(ours - ape)) <= 5.1e-7, paste("K80 of", basename(pair[1]), max(abs(ours - ape))))
}
cat("R checks failed:", fails, "\n")
'''


def ape_checks(folder):
    args = []
    for tree in ("NewickTree.nwk", "mtCDNA.nwk"):
        path = os.path.join(EXAMPLES, tree)
        ours = os.path.join(folder, "orva_" + tree)
        with open(ours, "w") as f:
            f.write(run("newick", path))
        args += [path, ours]
    for matrix, fasta in (("Distance_Data.orv", WOODMOUSE), ("Hum_Dist.orv", None)):
        ours = os.path.join(folder, matrix + ".tsv")
        with open(ours, "w") as f:
            f.write(run("read", os.path.join(EXAMPLES, matrix)))
        if fasta is None:
            fasta = os.path.join(folder, "dloop.fasta")
            with open(fasta, "w") as f:
                f.write(run("read", os.path.join(EXAMPLES, "Human_Dloop.orv")))
        args += [ours, fasta]
    out = rscript(folder, R_PEERS, *args, timeout=300)
    print(out, end="")
    check("R checks failed: 0" in out, "ape's readings of the trees and matrices")


def ml_in_seconds():
    start = time.monotonic()
    out = run("mltree", os.path.join(EXAMPLES, "Drosophila_Adh.orv"), timeout=120)
    took = time.monotonic() - start
    print("mltree Drosophila_Adh.orv: %.1f s" % took)
    check("LogL" in tab_values(out) and took < 30, "mltree of Drosophila_Adh.orv took %.1f s" % took)
    names = [n for n, _ in fasta_rows(run("read", os.path.join(EXAMPLES, "Drosophila_Adh.orv")))]
    check(len(names) == 11, "Drosophila_Adh.orv: 11 taxa")


def main():
    folder = work_folder("orva-examples-")
    same_alignment()
    trace()
    ape_checks(folder)
    ml_in_seconds()
    finish("example files agree with Biopython and ape", "FAIL {count}:\n{list}")


if __name__ == "__main__":
    main()
