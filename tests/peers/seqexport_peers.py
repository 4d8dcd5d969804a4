#!/usr/bin/python3
"""Sequence exports: NEXUS (both dialects), PHYLIP and FASTA files written by `orva_run export`
are read back by Biopython and by EMBOSS seqret, which must find the names and sequences of the
source alignment; an XLSX export opened with openpyxl shows the sheet "Sequence Data" with one
row per taxon (name, then one residue per cell) and the sheet "Info".
Needs ORVA_RUN in the environment."""
import io
import os
import subprocess
import tempfile

from Bio import AlignIO, SeqIO
import openpyxl

from orva_peer_helpers import failures, finish, succeeds, write_fasta

DNA = [
    ("human", "ATGGTGCTGTCTCCTGCCGACAAGACCAACGTCAAGGCCGCCTGGGGTAAGGTCGGCGCGCACGCTGGCGAGTATGGTGCGGAGGCCCTGGAGAGG"),
    ("chimpanzee", "ATGGTGCTGTCTCCTGCCGACAAGACCAACGTCAAGGCCGC---GGGTAAGGTCGGCGCGCACGCTGGCGAGTATGGTGCGGAGGCCCTGGAGAGG"),
    ("mouse", "ATGGTGCTCTCTGGGGAAGACAAAAGCAACATCAAGGCTGCCTGGGGGAAGATTGGTGGCCATGGTGCTGAATATGGAGCTGAAGCCCTGGAAAGG"),
    ("Rattus_rat", "ATGGTGCTCTCTGCAGATGACAAAACCAACATCAAGAACTGCTGGGGGAAGATTGGTGGCCATGGTGGTGAATATGGCGAGGAGGCCCTACAGAG?"),
]
PROTEIN = [
    ("P1", "MVLSPADKTNVKAAWGKVGAHAGEYGAEALERMFLSFPTTKTYFPHF-DLSHGSAQVKGHGKKVADALTNAVAH"),
    ("P2", "MVLSGEDKSNIKAAWGKIGGHGAEYGAEALERMFASFPTTKTYFPHFDVSHGSAQVKGHGKKVADALASAAGHL"),
    ("P3", "MVHLTPEEKSAVTALWGKV--NVDEVGGEALGRLLVVYPWTQRFFESFGDLSTPDAVMGNPKVKAHGKKVLGAF"),
]


def seqret(path, fmt):
    r = subprocess.run(["seqret", "-sequence", f"{fmt}::{path}", "-osformat", "fasta", "-outseq", "stdout", "-auto"],
                       capture_output=True, text=True, timeout=30)
    if r.returncode != 0:
        failures.append(f"seqret {fmt} {path}: {r.stderr.strip()}")
        return []
    return [(rec.id, str(rec.seq)) for rec in SeqIO.parse(io.StringIO(r.stdout), "fasta")]


def compare(label, expected, got):
    norm = lambda rows: [(n, s.upper()) for n, s in rows]
    if norm(expected) != norm(got):
        failures.append(f"{label}:\n  expected {expected}\n  got      {got}")


with tempfile.TemporaryDirectory() as tmp:
    for kind, rows in (("dna", DNA), ("protein", PROTEIN)):
        src = os.path.join(tmp, f"{kind}.fas")
        write_fasta(src, rows)
        # EMBOSS writes an unknown residue as N or X where the file has '?'.
        emboss = [(n, s.replace("?", "N" if kind == "dna" else "X")) for n, s in rows]
        cases = [
            ("Nexus (PAUP 4.0)", "nexus", "nexus", ["interleaved=1", "sitesperline=30"]),
            ("Nexus (PAUP 4.0)", "nexus", "nexus", ["interleaved=0"]),
            ("Nexus (PAUP 3.0/MacClade)", "nexus", "nexus", ["interleaved=1", "numbers=each", "numbers=end"]),
            ("Phylip 3.0", "phylip", "phylip", ["interleaved=1", "sitesperline=25"]),
            ("Phylip 3.0", "phylip-sequential", "phylip", ["interleaved=0", "sitesperline=40"]),
            ("Fasta", "fasta", "fasta", ["sitesperline=33"]),
        ]
        for i, (fmt, bio, emb, opts) in enumerate(cases):
            out = os.path.join(tmp, f"{kind}{i}.out")
            if not succeeds("export", src, fmt, out, *opts):
                continue
            label = f"{kind} {fmt} {' '.join(opts)}"
            if bio == "fasta":
                got = [(r.id, str(r.seq)) for r in SeqIO.parse(out, "fasta")]
            else:
                got = [(r.id, str(r.seq)) for r in AlignIO.read(out, bio)]
            compare(label + " (Biopython)", rows, got)
            compare(label + " (seqret)", emboss, seqret(out, emb))

        book = os.path.join(tmp, f"{kind}.xlsx")
        if succeeds("export", src, "Excel Workbook (.xlsx 2007+)", book, "interleaved=0"):
            wb = openpyxl.load_workbook(book)
            if wb.sheetnames != ["Sequence Data", "Info"]:
                failures.append(f"{kind} xlsx: sheets {wb.sheetnames}")
            else:
                # The sheet heads the sites of each gene/domain with a "Domain: " row (a FASTA file
                # has the one record "Data").
                got = [(r[0], "".join(c or "" for c in r[1:])) for r in wb["Sequence Data"].iter_rows(values_only=True)
                       if r[0] is not None and r[0] != "Domain: "]
                compare(f"{kind} xlsx", rows, got)
                info = {r[0]: r[1] for r in wb["Info"].iter_rows(values_only=True)}
                if info.get("Number Sites") != len(rows[0][1]) or info.get("DataType") != (
                        "Nucleotide" if kind == "dna" else "Protein"):
                    failures.append(f"{kind} xlsx Info sheet: {info}")

finish("exports read back identically")
