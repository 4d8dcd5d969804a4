#!/usr/bin/python3
"""Constant, variable, parsimony-informative and singleton site counts against IQ-TREE.

Three gap-free alignments: a real one (IQ-TREE's own example alignment with every column that
holds a gap or an ambiguous base removed), a simulated nucleotide one and a simulated protein one.
IQ-TREE states the counts in its log: "N parsimony-informative, N singleton sites, N constant
sites"; for gap-free data with three or more taxa every variable site is one of the first two.
"""
import os
import random
import re
import sys
import tempfile

from orva_peer_helpers import IQTREE, failures, finish, iqtree_log, run_or_exit, write_fasta

EXAMPLE = "/usr/share/doc/iqtree/examples/example.phy"
if IQTREE is None:
    sys.exit("iqtree2 is not installed")


def real_alignment():
    with open(EXAMPLE) as f:
        lines = [line.split() for line in f.read().splitlines()[1:] if line.strip()]
    names = [l[0] for l in lines]
    seqs = [l[1].upper() for l in lines]
    keep = [i for i in range(len(seqs[0])) if all(s[i] in "ACGT" for s in seqs)]
    return names, ["".join(s[i] for i in keep) for s in seqs]


def simulated(alphabet, taxa, sites, rate, seed):
    rng = random.Random(seed)
    ref = [rng.choice(alphabet) for _ in range(sites)]
    seqs = []
    for _ in range(taxa):
        seqs.append("".join(c if rng.random() > rate else rng.choice(alphabet) for c in ref))
    return ["s%d" % i for i in range(taxa)], seqs


def iqtree_counts(folder, fasta, model):
    m = re.search(r"(\d+) parsimony-informative, (\d+) singleton sites, (\d+) constant sites",
                  iqtree_log(folder, fasta, model))
    if m is None:
        sys.exit("no site counts in the IQ-TREE log of " + fasta)
    pi, single, const = map(int, m.groups())
    return {"parsimony-informative": pi, "singleton": single, "constant": const, "variable": pi + single}


def orva_counts(fasta, protein):
    out = run_or_exit("sitecounts", fasta, *(["protein"] if protein else []))
    return {k: int(v) for k, v in (line.split("\t") for line in out.splitlines())}


def main():
    cases = [
        ("real", real_alignment(), False),
        ("nucleotides", simulated("ACGT", 12, 600, 0.15, 7), False),
        ("proteins", simulated("ACDEFGHIKLMNPQRSTVWY", 8, 300, 0.2, 11), True),
    ]
    with tempfile.TemporaryDirectory() as folder:
        for label, (names, seqs), protein in cases:
            fasta = os.path.join(folder, label + ".fas")
            write_fasta(fasta, zip(names, seqs))
            theirs = iqtree_counts(folder, fasta, "Poisson" if protein else "JC")
            ours = orva_counts(fasta, protein)
            if ours["sites"] != len(seqs[0]):
                failures.append("%s: %d sites, expected %d" % (label, ours["sites"], len(seqs[0])))
            for key, value in theirs.items():
                if ours[key] != value:
                    failures.append("%s %s: orva %d, IQ-TREE %d" % (label, key, ours[key], value))
            if theirs["constant"] == 0 or theirs["parsimony-informative"] == 0 or theirs["singleton"] == 0:
                failures.append("%s: the alignment does not exercise every kind of site" % label)
    finish(None, "FAIL {list}", "\nFAIL ")


if __name__ == "__main__":
    sys.exit(main())
