#!/usr/bin/python3
"""Translation and reverse complement of sequences against Biopython.

Gap-free sequences of complete codons (simulated ones and reading frames of a real alignment,
IQ-TREE's example data) are translated by several genetic codes of the shipped tables file; the
translations must equal Biopython's Seq.translate with the same NCBI table, and the reverse
complements its Seq.reverse_complement.
"""
import os
import random
import sys
import tempfile
import warnings

warnings.simplefilter("ignore")
from Bio.Seq import Seq  # noqa: E402

from orva_peer_helpers import failures, finish, run_or_exit, write_fasta  # noqa: E402

EXAMPLE = "/usr/share/doc/iqtree/examples/example.phy"
# Name in the tables file -> NCBI table id.
CODES = {"Standard": 1, "Vertebrate Mitochondrial": 2, "Yeast Mitochondrial": 3,
         "Invertebrate Mitochondrial": 5, "Ciliate Nuclear": 6, "Bacterial Plastid": 11,
         "Alternative Yeast Nuclear": 12}


def sequences():
    rng = random.Random(3)
    seqs = {"sim%d" % i: "".join(rng.choice("ACGT") for _ in range(3 * rng.randint(1, 200))) for i in range(6)}
    seqs["allcodons"] = "".join(a + b + c for a in "TCAG" for b in "TCAG" for c in "TCAG")
    with open(EXAMPLE) as f:
        for line in f.read().splitlines()[1:6]:
            name, data = line.split()
            plain = "".join(c for c in data.upper() if c in "ACGT")
            seqs["real_" + name] = plain[: len(plain) // 3 * 3]
    return seqs


def main():
    index = {}
    for line in run_or_exit("codetables").splitlines():
        i, name, _ = line.split("\t")
        index.setdefault(name, i)
    seqs = sequences()
    with tempfile.TemporaryDirectory() as folder:
        fasta = os.path.join(folder, "seqs.fas")
        write_fasta(fasta, seqs.items())
        for name, ncbi in CODES.items():
            if name not in index:
                failures.append("no code named " + name)
                continue
            for line in run_or_exit("translate", fasta, index[name]).splitlines():
                seq_name, protein, reverse = line.split("\t")
                s = Seq(seqs[seq_name])
                if protein != str(s.translate(table=ncbi)):
                    failures.append("%s, %s: translation differs" % (name, seq_name))
                if reverse != str(s.reverse_complement()):
                    failures.append("%s: reverse complement differs" % seq_name)
    finish(None, "FAIL {list}", "\nFAIL ")


if __name__ == "__main__":
    sys.exit(main())
