"""Tajima-Nei distances against EMBOSS distmat (-nucmethod 4) through orva_run distance.

distmat prints its distances as percentages with two decimals, so ours, scaled by 100, must lie
within half a unit of its last digit (5e-5 as a distance). Alignments without gaps: a random
ancestor mutated at rising rates with unequal base composition, so that the pairs span small to
large distances.
"""
import os
import random
import tempfile

from orva_peer_helpers import ORVA_RUN, call, failures, finish, write_fasta


def simulated(rng, n, length):
    anc = rng.choices("ACGT", weights=[0.35, 0.15, 0.2, 0.3], k=length)
    seqs = []
    for i in range(n):
        s = list(anc)
        for k in range(length):
            if rng.random() < 0.05 + 0.05 * i:
                s[k] = rng.choice("ACGT")
        seqs.append("".join(s))
    return seqs


def distmat(fasta, folder):
    out = os.path.join(folder, "out.distmat")
    call(["distmat", "-sequence", fasta, "-nucmethod", "4", "-outfile", out, "-auto"])
    rows = {}
    with open(out) as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) > 2 and parts[-1].strip() and parts[-1].split()[-1].isdigit():
                i = int(parts[-1].split()[-1]) - 1
                values = [float(p) for p in parts[1:-1] if p.strip()]
                rows[i] = values  # the upper triangle from column i on
    return rows


def orva(fasta):
    out = call([ORVA_RUN, "distance", fasta, "Model/Method=Tajima-Nei model"]).splitlines()
    n = int(out[0])
    return [[float(v) for v in line.split("\t")[1:]] for line in out[1:n + 1]]


def main():
    rng = random.Random(5)
    with tempfile.TemporaryDirectory() as folder:
        for trial in range(3):
            seqs = simulated(rng, 7, 400 + 300 * trial)
            fasta = write_fasta(os.path.join(folder, "in.fas"), [(f"s{i + 1}", s) for i, s in enumerate(seqs)])
            theirs = distmat(fasta, folder)
            mine = orva(fasta)
            for i, row in theirs.items():
                for k, value in enumerate(row):
                    j = i + k
                    if abs(mine[i][j] * 100 - value) > 0.005 + 1e-9:
                        failures.append(f"trial {trial} pair ({i + 1},{j + 1}): {mine[i][j] * 100} against {value}")
    finish("Tajima-Nei distances agree with distmat", "FAIL: {list}", "\nFAIL: ")


if __name__ == "__main__":
    main()
