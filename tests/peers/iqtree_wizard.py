#!/usr/bin/python3
"""The IQ-TREE wizard's local run (orva_run iqtree) against IQ-TREE 2 run by hand.

On ape's woodmouse (15 x 965 DNA, FASTA) and phangorn's chloroplast proteins (19 taxa, the first
100 sites, FASTA), for model selection and for tree inference, with the seed set to 7 in the IQ-TREE
settings window (the proteins' runs also narrowed there, as a user would on a small machine: model
selection among LG, WAG and JTT; tree inference under LG+G, stopping after 20 unsuccessful rounds):
- the NEXUS copy the wizard writes, read by Biopython (AlignIO.read(..., "nexus")), has the data's
  names and residues, as DNA and as protein;
- the argument vector of the wizard's run (--dry-run) is the program, "-s" and the copy, and the
  chosen settings (the seed and the narrowing flags among them);
- the wizard's run ends without a message, and its best-fit model, tree (RF 0 by DendroPy) and log
  likelihood (1e-6, as IQ-TREE prints it) equal those of iqtree2 run by hand with the same
  arguments on the same copy (into a folder of its own).
"""
import os
import re
import shutil

import dendropy
from Bio import AlignIO
from dendropy.calculate import treecompare

from orva_peer_helpers import IQTREE, call, counted, finish, report, rscript, work_folder

R_DATA = r'''
suppressMessages({library(ape); library(phangorn)})
data(woodmouse)
write.dna(woodmouse, "woodmouse.fas", format = "fasta", colsep = "", nbcol = -1)
data(chloroplast)
x <- as.character(chloroplast)[, 1:100]
lines <- character(0)
for (i in seq_len(nrow(x))) lines <- c(lines, paste0(">", rownames(x)[i]), toupper(paste(x[i, ], collapse = "")))
writeLines(lines, "chloroplast.fas")
'''
SEED = "Specify a seed for the run (-seed)=7"
# The protein runs' narrowing rows, by mode, and the flags they add to the argument vector.
NARROW = {
    "model": (["Specify names of the base models or program (-mset)=LG,WAG,JTT"], ["-mset", "LG,WAG,JTT"]),
    "tree": (["Specify a Protein model (-m)=LG", "Specify rate heterogeneity=+G",
              "Number of unsuccessful iterations to stop (-nstop)=20"], ["-m", "LG+G", "-nstop", "20"]),
}


def read_fasta(path):
    rows, name = {}, None
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line.startswith(">"):
                name = line[1:].split()[0]
                rows[name] = ""
            elif name:
                rows[name] += line
    return rows


def report_values(path):
    with open(path) as f:
        text = f.read()
    model = re.search(r"Best-fit model according to \w+: (\S+)", text)
    lnl = re.search(r"Log-likelihood of the tree: (-?[0-9.]+)", text)
    return (model.group(1) if model else None), (float(lnl.group(1)) if lnl else None)


def rf(a_path, b_path):
    taxa = dendropy.TaxonNamespace()
    a = dendropy.Tree.get(path=a_path, schema="newick", taxon_namespace=taxa, rooting="force-unrooted")
    b = dendropy.Tree.get(path=b_path, schema="newick", taxon_namespace=taxa, rooting="force-unrooted")
    return treecompare.symmetric_difference(a, b)


def one(root, stem, mode, molecule):
    label = f"{stem} {mode}"
    folder = os.path.join(root, f"{stem}-{mode}")
    os.makedirs(folder)
    data = os.path.join(folder, stem + ".fas")
    shutil.copy(os.path.join(root, stem + ".fas"), data)
    rows, flags = NARROW[mode] if molecule == "protein" else ([], [])
    settings = [a for row in [SEED] + rows for a in ("--setting", row)]
    dry = counted("iqtree", data, mode, "--dry-run", *settings)
    if dry.returncode != 0:
        return
    lines = dry.stdout.splitlines()
    copy, argv = lines[0], lines[1:]
    narrowed = all(argv[argv.index(f) + 1] == v for f, v in zip(flags[::2], flags[1::2]) if f in argv) and \
        all(f in argv for f in flags[::2])
    report(argv[1:3] == ["-s", copy] and "-seed" in argv and argv[argv.index("-seed") + 1] == "7" and narrowed,
           f"{label} argument vector", " ".join(argv))
    # The copy as Biopython reads it.
    aln = AlignIO.read(copy, "nexus")
    want = read_fasta(data)
    got = {r.id: str(r.seq) for r in aln}
    same = got.keys() == want.keys() and all(got[n] == want[n].upper() for n in want)
    kinds = {r.annotations.get("molecule_type") for r in aln}
    report(same and kinds == {molecule}, f"{label} NEXUS copy by Biopython", f"{len(aln)} x {aln.get_alignment_length()}, {kinds}")

    # The wizard's run, then IQ-TREE by hand on the same copy.
    os.remove(copy)
    run = counted("iqtree", data, mode, *settings, timeout=1800)
    if run.returncode != 0:
        return
    out = run.stdout.splitlines()
    report(out[0] == copy and out[1] == "" and copy + ".iqtree" in out[2:], f"{label} wizard run", " | ".join(out[:3]))
    hand = os.path.join(folder, "hand")
    os.makedirs(hand)
    call([IQTREE] + argv[1:] + ["-pre", os.path.join(hand, "hand")], cwd=hand, timeout=1800)
    m1, l1 = report_values(copy + ".iqtree")
    m2, l2 = report_values(os.path.join(hand, "hand.iqtree"))
    d = rf(copy + ".treefile", os.path.join(hand, "hand.treefile"))
    # A run under a model given by the settings selects none.
    report(m1 == m2 and (m1 is not None or "-m" in argv) and d == 0 and l1 is not None and abs(l1 - l2) <= 1e-6,
           f"{label} against iqtree2 by hand", f"model {m1} / {m2}, RF {d}, LnL {l1} / {l2}")


def main():
    if not IQTREE:
        print("iqtree2 is not installed")
        return
    root = work_folder("orva-iqtree-wizard-")
    rscript(root, R_DATA)
    for stem, molecule in (("woodmouse", "DNA"), ("chloroplast", "protein")):
        for mode in ("model", "tree"):
            one(root, stem, mode, molecule)
    finish("the wizard's IQ-TREE runs equal iqtree2's")


main()
