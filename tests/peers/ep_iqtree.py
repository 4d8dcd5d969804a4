#!/usr/bin/python3
"""Evolutionary probabilities (orva_run ep) against IQ-TREE 2 and read back with openpyxl.

The rooted tree (ape's NJ on ML distances, rooted on the outgroup, the focal taxon first) is cut
back along the focal lineage; each pruned tree is fitted by ORVA. Checks:
- each pruned tree's log likelihood within 0.05 of `iqtree2 -te` on that tree and its taxa with
  the same model;
- the pruned trees are the sister-clade series: the focal taxon first, every tree the one before
  without one sister clade, the outgroup kept;
- the workbook (sheets "Evolutionary Probabilities" and "Caption") read back with openpyxl: the
  header, the values unrounded and equal to the text's "%.8f" cells;
- every site sums to 1 over the states (1e-9) where some pruned tree spans time over ungapped
  taxa and the focal taxon has no gap there, and to 0 elsewhere;
- a stop during the third pruned tree ends the run without output and writes no workbook.
CI: 15 taxa of phangorn's Laurasiatherian (Human focal; Platypus, Wallaroo and Possum outgroup),
FASTA, HKY+G4. ORVA_PEERS_FULL=1 adds chloroplast (amino acids, PHYLIP, LG+G4; Arabidopsis focal, the
cyanobacteria outgroup).
"""
import os
import shutil
import subprocess
import sys
import tempfile

from orva_peer_helpers import FULL, IQTREE, RSCRIPT, failures, finish, iqtree_lnl, orva, report, write_fasta

LAURA_OUT = ["Platypus", "Wallaroo", "Possum"]
CHLORO_OUT = ["Trico", "Nostoc", "Syn6301", "Prochl", "Syn8102", "Thermo", "Syn6803", "Gloeo", "Anabae"]

R_PREP = r'''
suppressMessages({library(ape); library(phangorn)})
args <- commandArgs(TRUE)
first_tree <- function(x, focal, outgroup, stem) {
  t <- nj(dist.ml(x))
  # first away from the outgroup, so that its common ancestor is found below the root
  t <- root(t, focal)
  t <- root(t, outgroup, resolve.root = TRUE)
  t$edge.length[t$edge.length < 1e-6] <- 1e-6
  t <- rotateConstr(t, c(focal, setdiff(t$tip.label, focal)))
  write.tree(t, paste0(stem, ".nwk"))
}
data(Laurasiatherian)
taxa <- c("Human", "Baboon", "Cebus", "Loris", "Mouse", "Rabbit", "Cow", "Pig", "Horse", "Dog", "Cat",
          "Elephant", "Platypus", "Wallaroo", "Possum")
laura <- subset(Laurasiatherian, taxa)
write.phyDat(laura, "laura15.fasta", format = "fasta")
first_tree(laura, "Human", c("Platypus", "Wallaroo", "Possum"), "laura15")
if (length(args) > 0) {
  data(chloroplast)
  write.phyDat(chloroplast, "chloroplast.phy", format = "phylip")
  first_tree(chloroplast, "Arabid", strsplit(args[1], ",")[[1]], "chloroplast")
}
'''


def read_alignment(path):
    """Name -> sequence of a FASTA or PHYLIP (sequential or interleaved) file."""
    with open(path) as f:
        lines = [line.rstrip("\n") for line in f]
    seqs = {}
    if lines[0].startswith(">"):
        name = None
        for line in lines:
            if line.startswith(">"):
                name = line[1:].strip()
                seqs[name] = ""
            elif name:
                seqs[name] += line.strip()
        return seqs
    n = int(lines[0].split()[0])
    order = []
    body = [line for line in lines[1:] if line.strip()]
    for i, line in enumerate(body):
        if i < n:
            name, rest = line.split(None, 1)
            order.append(name)
            seqs[name] = rest.replace(" ", "")
        else:
            seqs[order[i % n]] += line.strip().replace(" ", "")
    return seqs


def ep(folder, data, tree, outgroup, rows, extra):
    return orva("ep", data, tree, *sum((["--outgroup", t] for t in outgroup), []), *extra, *rows, cwd=folder,
                timeout=900)


def iqtree(folder, seqs, names, newick, model, tag):
    write_fasta(os.path.join(folder, tag + ".fasta"), [(n, seqs[n]) for n in names])
    with open(os.path.join(folder, tag + ".nwk"), "w") as f:
        f.write(newick + "\n")
    return iqtree_lnl(folder, tag + ".fasta", tag + ".nwk", model, tag)


def check(folder, name, data, tree, outgroup, rows, model, extra=()):
    seqs = read_alignment(os.path.join(folder, data))
    xlsx = os.path.join(folder, name + ".xlsx")
    p = ep(folder, data, tree, outgroup, rows, ["--trees", "--xlsx", xlsx] + list(extra))
    if p.returncode != 0:
        report(False, f"{name}: run", p.stderr.strip()[:300])
        return
    lines = p.stdout.splitlines()
    trees = [line.split("\t") for line in lines if line.startswith("tree\t")]
    text = [line for line in lines if not line.startswith("tree\t")]

    # the sister-clade series
    taxa = [t[3].split(",") for t in trees]
    series_ok = all(t[0] == taxa[0][0] for t in taxa) and all(set(outgroup) <= set(t) for t in taxa)
    series_ok = series_ok and all(set(b) < set(a) for a, b in zip(taxa, taxa[1:])) and len(taxa[0]) == len(seqs)
    report(series_ok and len(trees) >= 3, f"{name}: pruned series",
           f"{len(trees)} trees of {', '.join(str(len(t)) for t in taxa)} taxa, focal {taxa[0][0]}")

    # each pruned tree's fit against IQ-TREE on the same tree and taxa
    worst = 0.0
    for number, logl, names, newick in ((t[1], float(t[2]), t[3].split(","), t[4]) for t in trees):
        theirs = iqtree(folder, seqs, names, newick, model, f"{name}_{number}")
        worst = max(worst, abs(logl - theirs))
        report(abs(logl - theirs) <= 0.05, f"{name}: tree {number} LnL",
               f"orva {logl:.4f}, IQ-TREE {theirs:.4f} ({logl - theirs:+.4f}), {len(names)} taxa")

    # the text: header and one row per site
    states = 20 if "LG" in model else 4
    header = text[0].split("\t")
    sites = len(next(iter(seqs.values())))
    report(header[0] == "site" and len(header) == states + 1 and len(text) == sites + 1 and
           all(h.endswith(" " * 9) for h in header[1:-1]),
           f"{name}: text layout", f"{len(header) - 1} states, {len(text) - 1} rows for {sites} sites")
    text_values = [[float(v) for v in row.split("\t")[1:]] for row in text[1:]]

    # the workbook read back
    import openpyxl
    book = openpyxl.load_workbook(xlsx, read_only=True)
    report(book.sheetnames == ["Evolutionary Probabilities", "Caption"], f"{name}: workbook sheets", str(book.sheetnames))
    rows_back = list(book["Evolutionary Probabilities"].iter_rows(values_only=True))
    letters = [h.strip() for h in header[1:]]
    report(list(rows_back[0]) == ["site"] + letters, f"{name}: workbook header", str(rows_back[0][:6]))
    values = [list(r[1:]) for r in rows_back[1:]]
    numbers_ok = len(values) == sites and all(r[0] == i + 1 for i, r in enumerate(rows_back[1:]))
    equal = numbers_ok and all(abs(a - b) <= 5.1e-9 for va, vb in zip(values, text_values) for a, b in zip(va, vb))
    unrounded = sum(1 for r in values for v in r if abs(v - round(v, 8)) > 1e-12)
    report(equal and unrounded > sites, f"{name}: workbook values",
           f"{sites} rows equal to the text within its rounding, {unrounded} cells with more than 8 decimals")

    # sums: 1 where some pruned tree spans ungapped taxa and the focal taxon has data, else 0
    focal = taxa[0][0]
    bad = 0
    for j in range(sites):
        spanned = any(sum(1 for n in t if seqs[n][j] != "-") >= 2 for t in taxa)
        expect = 1.0 if spanned and seqs[focal][j] != "-" else 0.0
        if abs(sum(values[j]) - expect) > 1e-9:
            bad += 1
    report(bad == 0, f"{name}: sites sum to 1", f"{bad} of {sites} sites off by more than 1e-9")
    return worst


def stop_check(folder, data, tree, outgroup, rows):
    xlsx = os.path.join(folder, "stopped.xlsx")
    p = ep(folder, data, tree, outgroup, rows, ["--stop-during", "3", "--xlsx", xlsx])
    report(p.returncode == 1 and p.stdout == "" and "stopped" in p.stderr and not os.path.exists(xlsx),
           "stop during the third pruned tree", f"exit {p.returncode}, {len(p.stdout)} bytes out, {p.stderr.strip()[:80]}")


def main():
    if not IQTREE or not RSCRIPT:
        print("iqtree2 or Rscript missing")
        return 77
    try:
        import openpyxl  # noqa: F401
    except ImportError:
        print("openpyxl missing")
        return 77
    folder = tempfile.mkdtemp(prefix="orva_ep_")
    p = subprocess.run([RSCRIPT, "--vanilla", "-e", R_PREP] + ([",".join(CHLORO_OUT)] if FULL else []), cwd=folder,
                       capture_output=True, text=True)
    if p.returncode != 0:
        print("R preparation failed: " + p.stderr[-300:])
        return 77
    hky = ["Model/Method=Hasegawa-Kishino-Yano model", "Rates among Sites=Gamma Distributed (G)",
           "No of Discrete Gamma Categories=4", "Number of Threads=2"]
    check(folder, "laura15", "laura15.fasta", "laura15.nwk", LAURA_OUT, hky, "HKY+F+G4")
    stop_check(folder, "laura15.fasta", "laura15.nwk", LAURA_OUT, hky)
    if FULL:
        lg = ["Model/Method=LG model", "Rates among Sites=Gamma Distributed (G)", "No of Discrete Gamma Categories=4",
              "Number of Threads=2"]
        check(folder, "chloroplast", "chloroplast.phy", "chloroplast.nwk", CHLORO_OUT, lg, "LG+G4", ["--interleaved"])
    if not failures:
        shutil.rmtree(folder, ignore_errors=True)
    finish("all ok", "{count} failures")


if __name__ == "__main__":
    sys.exit(main())
