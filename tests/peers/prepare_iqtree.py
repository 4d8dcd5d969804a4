#!/usr/bin/python3
"""Parsimony-informative sites of the parsimony preparation against IQ-TREE.

IQ-TREE's example alignment (gaps and ambiguous bases included) is prepared for parsimony under
pairwise, partial and complete deletion; the count of informative sites that the preparation
reports equals the count IQ-TREE states in its log for the prepared sites, and under pairwise
deletion also for the original alignment.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

ORVA_RUN = os.environ["ORVA_RUN"]
EXAMPLE = "/usr/share/doc/iqtree/examples/example.phy"
IQTREE = shutil.which("iqtree2")
if IQTREE is None:
    sys.exit("iqtree2 is not installed")


def write_fasta(path, names, seqs):
    with open(path, "w") as f:
        for n, s in zip(names, seqs):
            f.write(">%s\n%s\n" % (n, s))


def iqtree_informative(folder, fasta):
    subprocess.run([IQTREE, "-s", fasta, "-m", "JC", "-n", "0", "-redo", "-quiet"], cwd=folder, check=True,
                   capture_output=True, timeout=60)
    with open(fasta + ".log") as f:
        m = re.search(r"(\d+) parsimony-informative", f.read())
    if m is None:
        sys.exit("no site counts in the IQ-TREE log of " + fasta)
    return int(m.group(1))


def prepare(fasta, *options):
    r = subprocess.run([ORVA_RUN, "prepare", fasta, "parsimony", *options], capture_output=True, text=True,
                       timeout=60)
    if r.returncode != 0:
        sys.exit("orva_run prepare failed: " + r.stderr)
    lines = r.stdout.splitlines()
    fields = dict(line.split("\t", 1) for line in lines if "\t" in line)
    names = [l[1:] for l in lines if l.startswith(">")]
    seqs = [lines[i + 1] for i, l in enumerate(lines) if l.startswith(">")]
    return int(fields["informative"]), int(fields["sites"]), names, seqs


def main():
    with open(EXAMPLE) as f:
        rows = [line.split() for line in f.read().splitlines()[1:] if line.strip()]
    names = [r[0] for r in rows]
    seqs = [r[1].upper() for r in rows]
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        original = os.path.join(folder, "example.fas")
        write_fasta(original, names, seqs)
        whole = iqtree_informative(folder, original)
        cases = [("pairwise", ["Gaps/Missing Data Treatment=Pairwise deletion"]),
                 ("partial 80", ["Gaps/Missing Data Treatment=Partial deletion", "Site Coverage Cutoff (%)=80"]),
                 ("partial 95", ["Gaps/Missing Data Treatment=Partial deletion", "Site Coverage Cutoff (%)=95"]),
                 ("complete", ["Gaps/Missing Data Treatment=Complete deletion"])]
        for label, options in cases:
            ours, sites, pnames, pseqs = prepare(original, *options)
            prepared = os.path.join(folder, label.replace(" ", "_") + ".fas")
            write_fasta(prepared, pnames, pseqs)
            theirs = iqtree_informative(folder, prepared)
            if ours != theirs:
                failures.append("%s: %d informative sites, IQ-TREE %d" % (label, ours, theirs))
            if label == "pairwise" and (ours != whole or sites != len(seqs[0])):
                failures.append("pairwise: %d of %d sites, %d informative; IQ-TREE %d on the original"
                                % (sites, len(seqs[0]), ours, whole))
    for f in failures:
        print("FAIL:", f)
    if failures:
        sys.exit(1)
    print("informative sites equal IQ-TREE's under every deletion option")


main()
