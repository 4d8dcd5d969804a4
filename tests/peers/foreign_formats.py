#!/usr/bin/python3
"""Foreign sequence formats: the runner reads each file through its conversion into the own
format, and must find the same names and sequences as Biopython or EMBOSS seqret read from it.

Files are written fresh by Biopython (Clustal, PHYLIP strict/relaxed/interleaved/sequential,
NEXUS, PIR) and EMBOSS seqret (MSF, GCG, IG, NBRF, PIR); the hand-made fixtures in
tests/fixtures/foreign are checked too.
usage: foreign_formats.py ORVA_RUN FIXTURE_DIR"""
import os
import subprocess
import sys
import tempfile

from Bio import AlignIO, SeqIO
from Bio.Align import MultipleSeqAlignment
from Bio.Seq import Seq
from Bio.SeqRecord import SeqRecord

os.environ.setdefault("ORVA_RUN", sys.argv[1])
from orva_peer_helpers import failures, finish, orva, read_back, seqret_read  # noqa: E402

FIXTURES = sys.argv[2]


def gaps(seqs):
    # Both sides write the gap as '-'; EMBOSS and Biopython keep the file's own gap symbol.
    return {k: v.replace(".", "-").replace("~", "-").upper() for k, v in seqs.items()}


def compare(label, ours, theirs):
    if gaps(ours) != gaps(theirs) or list(ours) != list(theirs):
        failures.append(f"{label}:\n  orva:  {ours}\n  peer:  {theirs}")


def biopython(path, fmt, seqio=False):
    records = SeqIO.parse(path, fmt) if seqio else AlignIO.read(path, fmt)
    return {r.id: str(r.seq) for r in records}


# A nucleotide alignment of several blocks, with gaps, a name made of residue letters (CAT) and
# names of different lengths (exactly 10 characters for strict PHYLIP).
rows = [
    ("human", "ATGGTGCTGTCTCCTGCCGACAAGACCAACGTCAAGGCCGCCTGGGGTAAGGTCGGCGCGCACGCTGGCGAGTATGGTGCGGAGGCCCTGGAGAGGATGTTCCTGTCCTTCCCCACCACCAAGACCTAC"),
    ("CAT", "ATGGTGCTGTCTCCTGCCGACAAGACCAACGTCAAGGCCGCCTGGGGTAAGGTCGGCGCGCACGCTGGCGAGTATGGTGCGGAGGCCCTGGAGAGGATGTTCCTGTCCTTCCCCACCACCAAGACGTAC"),
    ("chimpanzee", "ATGGTGCTGTCTCCTGCCGACAAGACCAACGTCAAGGCCGC---GGGGTAAGGTCGGCGCGCACGCTGGCGAGTATGGTGCGGAGGCCCTGGAGAGGATGTTCCTGTCCTTCCCCACCACCAAGACCTA"),
    ("mouse", "ATGGTGCTCTCTGGGGAAGACAAAAGCAACATCAAGGCTGCCTGGGGGAAGATTGGTGGCCATGGTGCTGAATATGGAGCTGAAGCCCTGGAAAGGATGTTTGCTAGCTTCCCCACCACCAAGA--CTA"),
    ("zebrafish1", "ATGAGTCTTTCTGCCAAGGACAAGGCAACAGTCAAAGCGCTGTGGGCCAAGATCGCCCCAAAAGCCGAAGACATTGGCCAAGAAGCTCTCAGCCGCATGCTGGTGGTTTACCCCCAGACCAAGACCTAC"),
]
relaxed_rows = [(n if n != "mouse" else "house_mouse_strain", s) for n, s in rows]


def alignment(rs):
    return MultipleSeqAlignment([SeqRecord(Seq(s), id=n, description="", annotations={"molecule_type": "DNA"}) for n, s in rs])


with tempfile.TemporaryDirectory() as tmp:
    def path(name):
        return os.path.join(tmp, name)

    # Biopython writes and reads.
    for fname, fmt, rs, extra in [
        ("strict.phy", "phylip", rows, ["--interleaved"]),
        ("sequential.phy", "phylip-sequential", rows, []),
        ("relaxed.phy", "phylip-relaxed", relaxed_rows, ["--interleaved"]),
        ("blocks.aln", "clustal", rows, []),
        ("data.nex", "nexus", rows, []),
    ]:
        AlignIO.write(alignment(rs), path(fname), fmt)
        compare(fname, read_back(path(fname), *extra), biopython(path(fname), fmt))
    SeqIO.write(alignment(rows), path("bio.pir"), "pir")
    compare("bio.pir", read_back(path("bio.pir")), biopython(path("bio.pir"), "pir", seqio=True))

    # EMBOSS writes; Biopython reads where it can, seqret reads back the rest.
    SeqIO.write(alignment(rows), path("src.fasta"), "fasta")
    for fname, fmt in [("emboss.msf", "msf"), ("emboss.gcg", "gcg"), ("emboss.ig", "ig"), ("emboss.nbrf", "nbrf"),
                       ("emboss.pir", "pir"), ("emboss.aln", "clustal"), ("emboss.phylip", "phylip")]:
        extra = ["--interleaved"] if fmt == "phylip" else []
        subprocess.run(["seqret", "-sequence", path("src.fasta"), "-osformat", fmt, "-outseq", path(fname), "-auto"],
                       check=True, timeout=30)
        theirs = seqret_read(path(fname), fmt)
        if fmt in ("msf", "ig", "pir", "clustal"):
            compare(fname + " (Biopython)", read_back(path(fname), *extra), biopython(path(fname), fmt, seqio=fmt in ("ig", "pir")))
        compare(fname + " (seqret)", read_back(path(fname), *extra), theirs)

    # The conversion verb prints the own format; a PHYLIP file with a short sequence is refused.
    with open(path("short.phy"), "w") as f:
        f.write("2 8\nalpha00000ACGTACGT\nbeta000000ACGTTTT\n")
    r = orva("convert", path("short.phy"), timeout=30)
    if r.returncode == 0 or "were found for sequence #2" not in r.stderr:
        failures.append(f"short.phy: expected a failure naming sequence #2, got {r.returncode}: {r.stderr}")

# Hand-made fixtures: sequence XML has no other reader; the expected sequences are in a FASTA twin.
for name in sorted(os.listdir(FIXTURES)):
    if name.endswith(".expected.fasta"):
        source = os.path.join(FIXTURES, name[: -len(".expected.fasta")])
        expected = {r.id: str(r.seq) for r in SeqIO.parse(os.path.join(FIXTURES, name), "fasta")}
        compare(os.path.basename(source), read_back(source), expected)

finish("foreign formats: all equal")
