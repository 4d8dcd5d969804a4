#!/usr/bin/python3
"""Concatenation of a folder's alignments against Biopython's Nexus.combine.

Each folder's FASTA files (in name order) are also given to Bio.Nexus.Nexus.combine as NEXUS
matrices: the taxa, their order (first file's, then each new taxon as it appears) and the joined
sequences with "?" over the files a taxon is missing from must equal `orva_run concat FOLDER`.
Folders: the {a,b} + {b,c} fixture, and pieces of phangorn's real alignments cut into column
blocks with taxa dropped and reordered per block.
"""
import os
import random
import re
import sys
import tempfile

from Bio import SeqIO
from Bio.Nexus import Nexus

from orva_peer_helpers import fasta_rows, orva, rows_differ, tally, write_fasta

SOURCE = os.environ["ORVA_SOURCE_DIR"]
PHANGORN = "/usr/lib/R/site-library/phangorn/extdata/trees"
ALLOWED = re.compile(r"[^A-Za-z0-9()*+\-./:\\|]")


def clean_name(text):
    text = re.sub(r"^[^A-Za-z0-9+\-.]+", "", text.strip())
    text = text[:1] + ALLOWED.sub(" ", text[1:])
    return re.sub(r"\s+", " ", text).strip()


def nexus_of(records, labels):
    """A NEXUS matrix of the records with safe labels (t0, t1, ...) for their cleaned names."""
    rows = "\n".join("%s %s" % (labels[clean_name(r.description)], str(r.seq)) for r in records)
    text = ("#NEXUS\nbegin data;\ndimensions ntax=%d nchar=%d;\nformat datatype=dna missing=? gap=-;\n"
            "matrix\n%s\n;\nend;\n" % (len(records), len(records[0].seq), rows))
    return Nexus.Nexus(text)


def combined(folder):
    files = sorted(f for f in os.listdir(folder) if f.endswith((".fas", ".fasta", ".fst")))
    pieces = [list(SeqIO.parse(os.path.join(folder, f), "fasta")) for f in files]
    labels, names = {}, {}
    for records in pieces:
        for r in records:
            name = clean_name(r.description)
            if name not in labels:
                labels[name] = "t%d" % len(labels)
                names[labels[name]] = name
    matrix = Nexus.combine([(f, nexus_of(records, labels)) for f, records in zip(files, pieces)])
    return [(names[t], str(matrix.matrix[t]).upper()) for t in matrix.taxlabels]


def concatenated(folder):
    got = orva("concat", folder, "dna")
    if got.returncode != 0:
        raise RuntimeError(got.stderr.strip())
    return [(name.replace("_", " "), seq.upper()) for name, seq in fasta_rows(got.stdout)]


def cut(source, folder, blocks, rng):
    """Column blocks of an alignment, each with some taxa dropped and the rest shuffled."""
    records = list(SeqIO.parse(source, "fasta"))
    n = len(records[0].seq)
    edges = [0] + sorted(rng.sample(range(1, n), blocks - 1)) + [n]
    for b in range(blocks):
        kept = [r for r in records if rng.random() > 0.25] or records[:1]
        rng.shuffle(kept)
        ext = (".fas", ".fasta", ".fst")[b % 3]
        write_fasta(os.path.join(folder, "block%02d%s" % (b, ext)),
                    [(r.description, str(r.seq)[edges[b]:edges[b + 1]]) for r in kept])


def main():
    rng = random.Random(20261215)
    failures = checked = 0
    with tempfile.TemporaryDirectory() as tmp:
        folders = [os.path.join(SOURCE, "tests", "fixtures", "concat", "two_fasta")]
        for name, blocks in (("woodmouse.fasta", 3), ("H3N2_NA_20.fasta", 4)):
            source = os.path.join(PHANGORN, name)
            if os.path.exists(source):
                folder = os.path.join(tmp, name)
                os.mkdir(folder)
                cut(source, folder, blocks, rng)
                folders.append(folder)
        for folder in folders:
            checked += 1
            try:
                mine = concatenated(folder)
            except RuntimeError as e:
                print("FAIL %s: %s" % (folder, e))
                failures += 1
                continue
            if rows_differ(folder, mine, combined(folder), "taxa"):
                failures += 1
    return tally(checked, failures, "folders")


if __name__ == "__main__":
    sys.exit(main())
