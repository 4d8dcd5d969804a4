#!/usr/bin/python3
"""Taxon names outside ASCII, as Biopython reads them and as the runner reads and writes them.

phangorn's woodmouse alignment gets names in accented Latin, Greek, Cyrillic, CJK and a 4-byte
emoji (some starting with such a letter, some with underscores) and is written as FASTA, NEXUS
and relaxed PHYLIP. `orva_run read` must give each name as Biopython reads it, cleaned as taxon
names are (underscores and runs of blanks become one blank, printed as "_"), with every letter
kept. Each file is then written back by `orva_run export` as FASTA, NEXUS and PHYLIP (and the own
format, read back by the runner): Biopython must read the same names from those files, the
runner too.
"""
import os
import subprocess
import sys
import tempfile

from Bio import AlignIO, SeqIO
from Bio.Nexus import Nexus

from orva_peer_helpers import ORVA_RUN, failures, finish

WOODMOUSE = "/usr/lib/R/site-library/phangorn/extdata/trees/woodmouse.fasta"
# At most 10 characters, so that the PHYLIP export keeps them whole.
NAMES = ["M\u00fcller_1", "\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac", "\u718a\u732b_2",
         "\U0001F43C_panda", "\u00c4ngstr\u00f6m", "B\u00f6hm__k\u00e4", "\u03a9mega_5", "Stra\u00dfe_6",
         "\u00d8ster_7", "\u0418\u0432\u0430\u043d\u043e\u0432_8", "\u6771\u4eac_9", "Mus_mus_10",
         "\u00c7elik_11", "Dvo\u0159\u00e1k_12", "\u5e73_13"]

checked = 0


def runner_fasta_names(*args):
    """The names `orva_run read` prints, as UTF-8 text; None when it fails."""
    p = subprocess.run([ORVA_RUN, *args], capture_output=True, timeout=60)
    if p.returncode != 0:
        failures.append(f"orva_run {' '.join(args)}: {p.stderr.decode('utf-8', 'replace').strip()}")
        return None
    return [line[1:].decode("utf-8") for line in p.stdout.split(b"\n") if line.startswith(b">")]


def as_printed(name):
    """A name as the runner prints it: blanks and underscores one "_" each run."""
    return "_".join(name.replace("_", " ").split())


def compare(label, ours, theirs):
    global checked
    checked += 1
    if ours is None:
        return
    if len(ours) != len(theirs):
        failures.append(f"{label}: {len(ours)} names, Biopython {len(theirs)}")
        return
    for a, b in zip(ours, theirs):
        if a != as_printed(b):
            failures.append(f"{label}: runner {a!r}, Biopython {b!r}")
            return


def biopython_names(path, fmt):
    if fmt == "nexus":
        return list(Nexus.Nexus(path).taxlabels)
    if fmt in ("fasta",):
        return [r.id for r in SeqIO.parse(path, "fasta")]
    return [r.id for r in AlignIO.read(path, fmt)]


def main():
    records = list(SeqIO.parse(WOODMOUSE, "fasta"))
    rows = [(NAMES[i], str(r.seq).upper()) for i, r in enumerate(records)]
    sites = len(rows[0][1])
    with tempfile.TemporaryDirectory(prefix="orva-names-") as folder:
        files = {}
        files["fasta"] = os.path.join(folder, "names.fas")
        with open(files["fasta"], "w", encoding="utf-8") as f:
            for name, seq in rows:
                f.write(f">{name}\n{seq}\n")
        files["nexus"] = os.path.join(folder, "names.nex")
        with open(files["nexus"], "w", encoding="utf-8") as f:
            f.write(f"#NEXUS\nbegin data;\ndimensions ntax={len(rows)} nchar={sites};\n"
                    "format datatype=dna missing=? gap=-;\nmatrix\n")
            for name, seq in rows:
                f.write(f"{name}  {seq}\n")
            f.write(";\nend;\n")
        files["phylip-relaxed"] = os.path.join(folder, "names.phy")
        with open(files["phylip-relaxed"], "w", encoding="utf-8") as f:
            f.write(f"{len(rows)} {sites}\n")
            for name, seq in rows:
                f.write(f"{name} {seq}\n")

        exports = [("Fasta", "fasta", ".fas"), ("Nexus (PAUP 4.0)", "nexus", ".nex"),
                   ("Phylip 3.0", "phylip", ".phy"), ("ORVA", None, ".orv")]
        for fmt, path in files.items():
            theirs = biopython_names(path, fmt)
            if [as_printed(n) for n in theirs] != [as_printed(n) for n in NAMES]:
                failures.append(f"{fmt}: Biopython read {theirs!r}")
            ours = runner_fasta_names("read", path)
            compare(f"{fmt} read", ours, theirs)
            for display, peer_fmt, ext in exports:
                out = os.path.join(folder, f"back_{fmt}{ext}")
                p = subprocess.run([ORVA_RUN, "export", path, display, out], capture_output=True, timeout=60)
                if p.returncode != 0:
                    failures.append(f"{fmt} as {display}: {p.stderr.decode('utf-8', 'replace').strip()}")
                    continue
                if peer_fmt is not None:
                    compare(f"{fmt} written as {display}, Biopython", [as_printed(n) for n in NAMES],
                            biopython_names(out, peer_fmt))
                # The PHYLIP export is interleaved; the program asks, the runner is told.
                again = ("read", out, "--interleaved") if peer_fmt == "phylip" else ("read", out)
                compare(f"{fmt} written as {display}, read again", runner_fasta_names(*again), NAMES)
    finish(f"{checked} name lists compared")
    return 0


if __name__ == "__main__":
    sys.exit(main())
