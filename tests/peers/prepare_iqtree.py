#!/usr/bin/python3
"""Parsimony-informative sites of the parsimony preparation against IQ-TREE.

IQ-TREE's example alignment (gaps and ambiguous bases included) is prepared for parsimony under
pairwise, partial and complete deletion; the count of informative sites that the preparation
reports equals the count IQ-TREE states in its log for the prepared sites, and under pairwise
deletion also for the original alignment.
"""
import os
import re
import sys
import tempfile

from orva_peer_helpers import IQTREE, failures, finish, iqtree_log, run_or_exit, write_fasta

EXAMPLE = "/usr/share/doc/iqtree/examples/example.phy"
if IQTREE is None:
    sys.exit("iqtree2 is not installed")


def iqtree_informative(folder, fasta):
    m = re.search(r"(\d+) parsimony-informative", iqtree_log(folder, fasta, "JC"))
    if m is None:
        sys.exit("no site counts in the IQ-TREE log of " + fasta)
    return int(m.group(1))


def prepare(fasta, *options):
    lines = run_or_exit("prepare", fasta, "parsimony", *options).splitlines()
    fields = dict(line.split("\t", 1) for line in lines if "\t" in line)
    names = [l[1:] for l in lines if l.startswith(">")]
    seqs = [lines[i + 1] for i, l in enumerate(lines) if l.startswith(">")]
    return int(fields["informative"]), int(fields["sites"]), names, seqs


def main():
    with open(EXAMPLE) as f:
        rows = [line.split() for line in f.read().splitlines()[1:] if line.strip()]
    names = [r[0] for r in rows]
    seqs = [r[1].upper() for r in rows]
    with tempfile.TemporaryDirectory() as folder:
        original = os.path.join(folder, "example.fas")
        write_fasta(original, zip(names, seqs))
        whole = iqtree_informative(folder, original)
        cases = [("pairwise", ["Gaps/Missing Data Treatment=Pairwise deletion"]),
                 ("partial 80", ["Gaps/Missing Data Treatment=Partial deletion", "Site Coverage Cutoff (%)=80"]),
                 ("partial 95", ["Gaps/Missing Data Treatment=Partial deletion", "Site Coverage Cutoff (%)=95"]),
                 ("complete", ["Gaps/Missing Data Treatment=Complete deletion"])]
        for label, options in cases:
            ours, sites, pnames, pseqs = prepare(original, *options)
            prepared = os.path.join(folder, label.replace(" ", "_") + ".fas")
            write_fasta(prepared, zip(pnames, pseqs))
            theirs = iqtree_informative(folder, prepared)
            if ours != theirs:
                failures.append("%s: %d informative sites, IQ-TREE %d" % (label, ours, theirs))
            if label == "pairwise" and (ours != whole or sites != len(seqs[0])):
                failures.append("pairwise: %d of %d sites, %d informative; IQ-TREE %d on the original"
                                % (sites, len(seqs[0]), ours, whole))
    finish("informative sites equal IQ-TREE's under every deletion option", "FAIL: {list}", "\nFAIL: ")


main()
