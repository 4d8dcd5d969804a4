#!/usr/bin/python3
"""Translation and reverse complement of sequences against Biopython.

Gap-free sequences of complete codons (simulated ones and reading frames of a real alignment,
IQ-TREE's example data) are translated by several genetic codes of the shipped tables file; the
translations must equal Biopython's Seq.translate with the same NCBI table, and the reverse
complements its Seq.reverse_complement.

The sequence data explorer's translation of an alignment (the real one with its gaps, and a
simulated 60 x 3,000 with gaps and ambiguity codes) opened as coding data with each code: every
codon of A, C, G and T must be Biopython's amino acid, a codon with a gap "-", any other "?".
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


def alignments():
    real = {}
    with open(EXAMPLE) as f:
        for line in f.read().splitlines()[1:]:
            name, data = line.split()
            real[name] = data.upper()[: len(data) // 3 * 3]
    rng = random.Random(8)
    ref = [rng.choice("ACGT") for _ in range(3000)]
    simulated = {}
    for i in range(60):
        row = list(ref)
        for _ in range(300):
            row[rng.randrange(3000)] = rng.choice("ACGTACGTACGT-NRY")
        simulated["sim%d" % i] = "".join(row)
    return {"real": real, "simulated": simulated}


def expected_translation(row, ncbi):
    out = []
    for k in range(0, len(row) - 2, 3):
        codon = row[k:k + 3]
        if all(c in "ACGT" for c in codon):
            out.append(str(Seq(codon).translate(table=ncbi)))
        else:
            out.append("-" if "-" in codon else "?")
    return "".join(out)


def check_explorer(folder, index):
    for label, rows in alignments().items():
        check_explorer_rows(folder, index, label, rows)


def check_explorer_rows(folder, index, label, rows):
    fasta = os.path.join(folder, label + ".fas")
    write_fasta(fasta, rows.items())
    for name, ncbi in CODES.items():
        if name not in index:
            continue
        seen = 0
        for line in run_or_exit("explorertranslate", fasta, "--coding", "--code=" + index[name],
                                "--datatype=nucleotide").splitlines():
            seq_name, protein = line.split("\t")
            seen += 1
            if seq_name not in rows:
                failures.append("explorer, %s, %s: unknown row %s" % (label, name, seq_name))
            elif protein != expected_translation(rows[seq_name], ncbi):
                want = expected_translation(rows[seq_name], ncbi)
                at = next((i for i, (a, b) in enumerate(zip(protein, want)) if a != b), min(len(protein), len(want)))
                failures.append("explorer, %s, %s, %s: translation differs at codon %d (%s, Biopython %s)"
                                % (label, name, seq_name, at + 1, protein[at:at + 5], want[at:at + 5]))
        if seen != len(rows):
            failures.append("explorer, %s, %s: %d rows of %d" % (label, name, seen, len(rows)))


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
        check_explorer(folder, index)
    finish(None, "FAIL {list}", "\nFAIL ")


if __name__ == "__main__":
    sys.exit(main())
