#!/usr/bin/python3
"""Motif hits against EMBOSS fuzznuc on ungapped, unambiguous nucleotide sequences.

The real alignment is IQ-TREE's example alignment with every column holding a gap or an
ambiguous base removed; a simulated one adds a random background. For each motif and number of
mismatches, every hit (sequence, start, end, mismatches) of `orva_run motif` must be one of
fuzznuc's hits on the forward strand, and the other way round.
"""
import os
import random
import tempfile

from orva_peer_helpers import ORVA_RUN, call, failures, finish, write_fasta
EXAMPLE = "/usr/share/doc/iqtree/examples/example.phy"


def real_alignment():
    with open(EXAMPLE) as f:
        lines = [line.split() for line in f.read().splitlines()[1:] if line.strip()]
    seqs = [l[1].upper() for l in lines]
    keep = [i for i in range(len(seqs[0])) if all(s[i] in "ACGT" for s in seqs)]
    return [(l[0], "".join(s[i] for i in keep)) for l, s in zip(lines, seqs)]


def simulated():
    rng = random.Random(15)
    return [("sim%d" % i, "".join(rng.choice("ACGT") for _ in range(400))) for i in range(6)]


def orva_hits(fasta, motif, mismatches):
    out = call([ORVA_RUN, "motif", fasta, motif, str(mismatches)])
    hits = set()
    for line in out.splitlines():
        name, start, end, searched = line.split("\t")
        hits.add((name, int(start), int(end), searched.count("?")))
    return hits


def fuzznuc_hits(fasta, motif, mismatches, folder):
    report = os.path.join(folder, "hits.txt")
    call(["fuzznuc", "-sequence", fasta, "-pattern", motif, "-pmismatch", str(mismatches),
          "-complement", "N", "-rformat", "excel", "-outfile", report, "-auto"])
    hits = set()
    with open(report) as f:
        for line in f:
            cols = line.rstrip("\n").split("\t")
            if cols[0] == "SeqName" or len(cols) < 7:
                continue
            hits.add((cols[0], int(cols[1]), int(cols[2]), 0 if cols[6] == "." else int(cols[6])))
    return hits


with tempfile.TemporaryDirectory() as folder:
    for label, records in (("real", real_alignment()), ("simulated", simulated())):
        fasta = write_fasta(os.path.join(folder, label + ".fas"), records)
        for motif, mismatches in (("ACGT", 0), ("TATA", 1), ("AAGCT", 1), ("GATTACA", 2)):
            ours = orva_hits(fasta, motif, mismatches)
            theirs = fuzznuc_hits(fasta, motif, mismatches, folder)
            if not theirs:
                failures.append("%s %s/%d: fuzznuc found nothing, the case proves nothing" % (label, motif, mismatches))
            if ours != theirs:
                failures.append("%s %s/%d: only ours %s; only fuzznuc's %s" % (
                    label, motif, mismatches, sorted(ours - theirs)[:5], sorted(theirs - ours)[:5]))

finish("motif hits agree with fuzznuc")
