#!/usr/bin/python3
"""Aligned FASTA read by the alignment-file loader against Biopython's FASTA reader.

`orva_run fastaload FILE TYPE` must give the records Bio.SeqIO reads from the same file: the same
sequences (case kept; the identical symbol "." replaced by the first sequence's residue, which
Biopython leaves alone) and the whole header line as the name, cleaned as a taxon name (characters
outside the name alphabet become blanks, runs of blanks become one). The runner writes blanks in
names as "_". Files whose sequences differ in length must be refused by both sides' lengths.
Fixtures, and held-out real files: phangorn's alignments, IQ-TREE's example alignment written as
FASTA by Biopython, and MUSCLE's unaligned example (refused).
"""
import os
import re
import subprocess
import sys
import tempfile

from Bio import AlignIO, SeqIO

from orva_peer_helpers import ORVA_RUN, fasta_rows, rows_differ, tally

SOURCE = os.environ["ORVA_SOURCE_DIR"]
FIXTURES = os.path.join(SOURCE, "tests", "fixtures", "fasta")
PHANGORN = "/usr/lib/R/site-library/phangorn/extdata/trees"
IQTREE_PHY = "/usr/share/doc/iqtree/examples/example.phy"
# MUSCLE 3.8 (the aligner the workbench runs) ships the same example as MUSCLE 5.
MUSCLE_FA = next((p for p in ("/usr/share/doc/muscle3/examples/example.fa", "/usr/share/doc/muscle/examples/example.fa")
            if os.path.exists(p)), "/usr/share/doc/muscle3/examples/example.fa")

ALLOWED = re.compile(r"[^A-Za-z0-9()*+\-./:\\|]")


def clean_name(text):
    text = text.strip()
    text = re.sub(r"^[^A-Za-z0-9+\-.]+", "", text)
    text = text[:1] + ALLOWED.sub(" ", text[1:])
    return re.sub(r"\s+", " ", text).strip()[:1024]


def expected(path):
    records = list(SeqIO.parse(path, "fasta"))
    first = str(records[0].seq) if records else ""
    out = []
    for i, r in enumerate(records):
        s = str(r.seq)
        if i > 0:
            s = "".join(f if c == "." else c for c, f in zip(s, first))
        out.append((clean_name(r.description), s))
    return out


def start(path, datatype):
    return subprocess.Popen([ORVA_RUN, "fastaload", path, datatype], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)


def finish(proc):
    out, err = proc.communicate()
    return subprocess.CompletedProcess(proc.args, proc.returncode, out, err)


def main():
    with tempfile.TemporaryDirectory() as tmp:
        cases = [(os.path.join(FIXTURES, "wrapped_crlf.fas"), "dna"),
                 (os.path.join(FIXTURES, "identical.fas"), "dna"),
                 (os.path.join(FIXTURES, "protein.fas"), "protein")]
        for name in ("woodmouse.fasta", "H3N2_NA_20.fasta"):
            if os.path.exists(os.path.join(PHANGORN, name)):
                cases.append((os.path.join(PHANGORN, name), "dna"))
        if os.path.exists(IQTREE_PHY):
            converted = os.path.join(tmp, "example.fasta")
            AlignIO.write(AlignIO.read(IQTREE_PHY, "phylip-relaxed"), converted, "fasta")
            cases.append((converted, "dna"))
        failures = 0
        # The runs go on side by side; the runner's start-up is most of their time.
        procs = [start(path, datatype) for path, datatype in cases]
        unaligned = start(MUSCLE_FA, "protein") if os.path.exists(MUSCLE_FA) else None
        for (path, datatype), proc in zip(cases, procs):
            got = finish(proc)
            if got.returncode != 0:
                print("FAIL %s: %s" % (path, got.stderr.strip()))
                failures += 1
                continue
            mine = [(name.replace("_", " "), seq) for name, seq in fasta_rows(got.stdout)]
            if rows_differ(path, mine, expected(path), "records"):
                failures += 1
        # Unaligned sequences: Biopython sees different lengths, the loader must refuse the file.
        if unaligned is not None:
            lengths = {len(r.seq) for r in SeqIO.parse(MUSCLE_FA, "fasta")}
            got = finish(unaligned)
            if len(lengths) < 2 or got.returncode == 0 or "different lengths" not in got.stderr:
                print("FAIL unaligned %s accepted or refused for the wrong reason: %s" % (MUSCLE_FA, got.stderr.strip()))
                failures += 1
            cases.append((MUSCLE_FA, "protein"))
    return tally(len(cases), failures)


if __name__ == "__main__":
    sys.exit(main())
