#!/usr/bin/python3
"""The alignments of the likelihood search's peer and benchmark, none of them used by another test,
written as FASTA files with plain names (letters, digits, "_"; at most 24 and a number) into a folder:
- primates: the 14 x 232 primate mitochondrial DNA that phangorn ships (interleaved PHYLIP);
- globins8: the first 8 globins of EMBOSS's HMM test set, aligned by ClustalW (protein);
and with Full:
- h3n2: phangorn's 19 influenza NA genes (1,407 sites, DNA);
- hiv45: phangorn's 45 x 756 sequential alignment (DNA);
- globins40: the first 40 globins, aligned by ClustalW (protein);
- integrase11: HyPhy's 11 HIV-1 integrase genes (864 sites, DNA, NEXUS);
- p51aa8: HyPhy's 8 HIV-1 p51 proteins (440 sites, NEXUS);
- yeast8: phangorn's 8 yeasts x 127,026 sites of concatenated genes (DNA, one branch near 1.5);
- sim8long: 8 taxa x 20,000 sites simulated under GTR+G4 with one branch of 1.5 (phangorn's simSeq);
- sim90: 90 taxa x 1,500 sites under GTR+G4 on a random tree;
- simaa20: 20 taxa x 600 sites under LG+G4;
- sim67gaps: 67 taxa x 1,200 sites under GTR+G4 with a quarter of the cells missing, in blocks
  (each taxon loses one or two stretches, as partial sequences do).
Run as a program (FOLDER [full]) it prints one line per set: name, TAB, path, TAB, dna or protein.
"""
import os
import random
import re
import shutil
import subprocess
import sys

from orva_peer_helpers import read_paml_seqs

PHANGORN = "/usr/lib/R/site-library/phangorn/extdata/trees"
GLOBINS = "/usr/share/EMBOSS/test/data/hmm/globins630.fa"
HYPHY = "/usr/share/hyphy/data"

R_SIMULATE = r'''
suppressMessages({library(ape); library(phangorn)})
data(yeast)
write.phyDat(yeast, "yeast8.fasta", format = "fasta")
gamma_sim <- function(tr, l, ...) {
  r <- phangorn:::discrete.gamma(0.8, 4); s <- NULL
  for (k in 1:4) { x <- simSeq(tr, l = l / 4, rate = r[k], ...); s <- if (is.null(s)) x else cbind(s, x) }
  s
}
set.seed(11)
tr <- rtree(8, rooted = FALSE, br = function(n) rexp(n, 8))
tr$edge.length[which.max(tr$edge.length)] <- 1.5
write.phyDat(gamma_sim(tr, 20000, Q = c(1, 3, 0.7, 1.2, 4, 1), bf = c(0.3, 0.2, 0.25, 0.25)), "sim8long.fasta", format = "fasta")
set.seed(12)
tr <- rtree(90, rooted = FALSE, br = function(n) rexp(n, 15))
write.phyDat(gamma_sim(tr, 1500, Q = c(1, 4, 1, 1, 4, 1), bf = c(0.3, 0.2, 0.2, 0.3)), "sim90.fasta", format = "fasta")
set.seed(13)
tr <- rtree(20, rooted = FALSE, br = function(n) rexp(n, 6))
write.phyDat(gamma_sim(tr, 600, type = "AA", model = "LG"), "simaa20.fasta", format = "fasta")
set.seed(14)
tr <- rtree(67, rooted = FALSE, br = function(n) rexp(n, 10))
write.phyDat(gamma_sim(tr, 1200, Q = c(1, 3, 1, 1, 3, 1), bf = c(0.25, 0.25, 0.25, 0.25)), "sim67.fasta", format = "fasta")
'''


def plain(name, seen):
    """Name with every other character made "_", cut to 24 characters, made unique by a number."""
    base = re.sub(r"_+", "_", re.sub(r"[^A-Za-z0-9_]", "_", name.strip()))[:24].strip("_") or "taxon"
    out, k = base, 1
    while out in seen:
        k += 1
        out = f"{base}_{k}"
    seen.add(out)
    return out


def write(path, rows):
    seen = set()
    with open(path, "w") as f:
        for name, seq in rows:
            f.write(f">{plain(name, seen)}\n{seq}\n")
    return path


def read_fasta(path):
    rows, name, seq = [], None, []
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line.startswith(">"):
                if name is not None:
                    rows.append((name, "".join(seq)))
                name, seq = line[1:].split()[0] if line[1:].split() else "taxon", []
            elif line:
                seq.append(line)
    if name is not None:
        rows.append((name, "".join(seq)))
    return rows


def interleaved_phylip(path):
    """Strict interleaved PHYLIP: names in the first ten columns of the first block."""
    with open(path) as f:
        lines = [l.rstrip("\r\n") for l in f]
    n = int(lines[0].split()[0])
    names, seqs, row = [], [], 0
    for line in lines[1:]:
        if not line.strip():
            row = 0
            continue
        if len(names) < n:
            names.append(line[:10])
            seqs.append(line[10:].replace(" ", ""))
        else:
            seqs[row] += line.replace(" ", "")
            row += 1
    return list(zip(names, seqs))


def nexus_matrix(path):
    """The rows of the one MATRIX of a NEXUS file written a taxon per line ('name' residues)."""
    rows, inside = [], False
    with open(path) as f:
        for line in f:
            words = line.strip().rstrip(";").split()
            if not inside:
                inside = bool(words) and words[0].upper() == "MATRIX"
                continue
            if words:
                rows.append((words[0].strip("'"), "".join(words[1:])))
            if line.strip().endswith(";"):
                break
    return rows


def globins(folder, count):
    """The first Count globins of the HMM test set aligned by ClustalW, in input order."""
    raw = os.path.join(folder, f"globins{count}_raw.fa")
    write(raw, [(n, s.upper()) for n, s in read_fasta(GLOBINS)[:count]])
    out = os.path.join(folder, f"globins{count}_clustal.fa")
    subprocess.run(["clustalw", f"-INFILE={raw}", f"-OUTFILE={out}", "-OUTPUT=FASTA", "-OUTORDER=INPUT", "-TYPE=PROTEIN"],
                   cwd=folder, capture_output=True, text=True, check=True, timeout=600)
    return write(os.path.join(folder, f"globins{count}.fasta"), read_fasta(out))


def prepare(folder, full):
    """[(name, path, protein)] of the sets written into Folder."""
    sets = [("primates", write(os.path.join(folder, "primates.fasta"), interleaved_phylip(f"{PHANGORN}/primates.dna")), False),
            ("globins8", globins(folder, 8), True)]
    if full:
        sets += [("h3n2", write(os.path.join(folder, "h3n2.fasta"), read_fasta(f"{PHANGORN}/H3N2_NA_20.fasta")), False),
                 ("hiv45", write(os.path.join(folder, "hiv45.fasta"), read_paml_seqs(f"{PHANGORN}/seqfile.txt")), False),
                 ("globins40", globins(folder, 40), True),
                 ("integrase11", write(os.path.join(folder, "integrase11.fasta"), nexus_matrix(f"{HYPHY}/integrase_BDA.nex")), False),
                 ("p51aa8", write(os.path.join(folder, "p51aa8.fasta"), nexus_matrix(f"{HYPHY}/p51.aa")), True)]
        with open(os.path.join(folder, "simulate.R"), "w") as f:
            f.write(R_SIMULATE)
        subprocess.run([shutil.which("Rscript"), "--vanilla", "simulate.R"], cwd=folder, check=True, capture_output=True,
                       timeout=900)
        for name, protein in (("yeast8", False), ("sim8long", False), ("sim90", False), ("simaa20", True)):
            path = os.path.join(folder, name + ".fasta")
            sets.append((name, write(path, read_fasta(path)), protein))
        sets.append(("sim67gaps", write(os.path.join(folder, "sim67gaps.fasta"),
                                        with_gaps(read_fasta(os.path.join(folder, "sim67.fasta")), 0.25)), False))
    return sets


def with_gaps(rows, share):
    """Rows with about Share of every sequence made "-", in one or two stretches (a fixed seed)."""
    rng = random.Random(67)
    out = []
    for name, seq in rows:
        cells = list(seq)
        lost = int(len(cells) * share * rng.uniform(0.4, 1.6))
        parts = [lost] if rng.random() < 0.5 else [lost // 2, lost - lost // 2]
        for length in parts:
            start = rng.randrange(0, len(cells) - length + 1)
            cells[start:start + length] = "-" * length
        out.append((name, "".join(cells)))
    return out


if __name__ == "__main__":
    for name, path, protein in prepare(sys.argv[1], len(sys.argv) > 2 and sys.argv[2] == "full"):
        print(f"{name}\t{path}\t{'protein' if protein else 'dna'}")
