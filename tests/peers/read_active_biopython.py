#!/usr/bin/python3
"""Files read into the active data, against Biopython's reading of the same files.

`orva_run read` makes each file the active data through the program's own readers and prints
the sequences; Biopython reads the file itself. Names must equal Biopython's after the cleaning
that taxon names get (the runner writes blanks as "_"), sequences must be identical.

- FASTA: real alignments as they are (phangorn's woodmouse and H3N2 files), IQ-TREE's example
  alignment written as FASTA by Biopython, and the fixtures in tests/fixtures/active; an unaligned
  file (MUSCLE's example) must be refused because its lengths differ, as Biopython sees them; a
  large file made of woodmouse (read on several threads), and the line of a bad residue in it.
- NEXUS: IQ-TREE's example and woodmouse written as NEXUS by Biopython, read by Bio.Nexus.
- Alignment sessions written here from woodmouse, field by field with zlib's CRC-32: read as
  Biopython read the FASTA; with the last byte flipped the CRC question is asked (and, headless,
  answered No); a version without CRC reads the same bytes without asking.
"""
import glob
import os
import struct
import sys
import tempfile
import zlib

from Bio import AlignIO, SeqIO
from Bio.Nexus import Nexus

from orva_peer_helpers import failures, fasta_rows, finish, first_difference, orva

FIXTURES = os.path.join(os.environ["ORVA_SOURCE_DIR"], "tests", "fixtures", "active")
PHANGORN = "/usr/lib/R/site-library/phangorn/extdata/trees"
REAL_FASTA = [os.path.join(PHANGORN, f) for f in ("woodmouse.fasta", "H3N2_NA_20.fasta")]
IQTREE_EXAMPLE = "/usr/share/doc/iqtree/examples/example.phy"
# MUSCLE 3.8 (the aligner the workbench runs) ships the same example as MUSCLE 5.
UNALIGNED = next((p for p in ("/usr/share/doc/muscle3/examples/example.fa", "/usr/share/doc/muscle/examples/example.fa")
            if os.path.exists(p)), "/usr/share/doc/muscle3/examples/example.fa")
STANDARD_CODE = "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG"

checked = 0


def clean_name(name):
    """Taxon-name cleaning: leading junk and characters outside the name alphabet become blanks,
    runs of blanks shrink to one, at most 1024 characters."""
    def alnum(c):
        return c.isascii() and c.isalnum()

    s = [c for c in name.strip("".join(map(chr, range(33))))]
    for i, c in enumerate(s):
        if c in "+-." or alnum(c):
            break
        s[i] = " "
    s = list("".join(s).strip("".join(map(chr, range(33)))))
    for i in range(1, len(s)):
        if not (alnum(s[i]) or s[i] in "()*+-./:\\|"):
            s[i] = " "
    s = "".join(s).strip("".join(map(chr, range(33))))
    out = []
    for i, c in enumerate(s):
        if i > 0 and ord(c) <= 32 and ord(s[i - 1]) <= 32:
            continue
        out.append(c)
    return "".join(out)[:1024].rstrip()


def runner(path):
    return orva("read", path, timeout=60)


def read_rows(path):
    r = runner(path)
    if r.returncode != 0:
        failures.append(f"{path}: orva_run read failed: {r.stderr.strip()}")
        return None
    return fasta_rows(r.stdout)


def compare(label, ours, theirs):
    global checked
    checked += 1
    if ours is None:
        return
    if ours != theirs:
        diff = first_difference(ours, theirs)
        failures.append(f"{label}: record {diff} differs: orva {ours[diff:diff + 1]} peer {theirs[diff:diff + 1]}"
                        f" ({len(ours)} vs {len(theirs)} records)")


def biopython_fasta(path):
    return [(clean_name(r.description).replace(" ", "_"), str(r.seq)) for r in SeqIO.parse(path, "fasta")]


def biopython_nexus(path):
    n = Nexus.Nexus(path)
    return [(clean_name(t).replace(" ", "_"), str(n.matrix[t])) for t in n.taxlabels]


def text(s):
    b = s.encode("latin-1")
    return struct.pack("<i", len(b)) + b


def session_bytes(records, version=112, data_version=113):
    """An alignment session as the alignment editor lays it out (a platform code from version 1001 on)."""
    out = b"#QAS" + struct.pack("<i", version) + (struct.pack("<i", 6) if version >= 1001 else b"")
    out += struct.pack("<i", data_version)
    out += text("woodmouse") + bytes([1, 0]) + text("Standard") + text(STANDARD_CODE)
    out += struct.pack("<iii", 0, 0, len(records))
    for name, seq in records:
        out += text(name) + text("") + text("") + text(seq) + struct.pack("<i", 0) + text("") + struct.pack("<i", 0)
    out += struct.pack("<4i", 1, 2, 3, 4) + text("Courier New") + bytes(6) + text("") + bytes(4) + struct.pack("<i", 9)
    out += bytes(1 if data_version < 113 else 4) + struct.pack("<6i", *range(6))
    if data_version >= 110:
        out += bytes([1]) + struct.pack("<i", 5)
    # The aligner's weight matrices: names with their zero byte.
    out += text("iub\0") + text("gonnet\0") + struct.pack("<8d", *[0.5 * i for i in range(8)]) + struct.pack("<i", 3)
    out += struct.pack("<d", 1.5) + bytes(4) + struct.pack("<i", 7) + bytes(1)
    if version >= 111:
        out += struct.pack("<I", zlib.crc32(out) & 0xFFFFFFFF)
    return out


def main():
    with tempfile.TemporaryDirectory() as tmp:
        # FASTA as it stands, and FASTA written by Biopython.
        iq = os.path.join(tmp, "example.fasta")
        SeqIO.write(AlignIO.read(IQTREE_EXAMPLE, "phylip-relaxed"), iq, "fasta")
        fasta = [f for f in REAL_FASTA if os.path.exists(f)] + [iq] + sorted(glob.glob(os.path.join(FIXTURES, "*.fas")))
        for path in fasta:
            compare(path, read_rows(path), biopython_fasta(path))

        # An unaligned file is refused, naming the different lengths.
        lengths = {len(r.seq) for r in SeqIO.parse(UNALIGNED, "fasta")}
        unaligned = os.path.join(tmp, "unaligned.fas")
        with open(UNALIGNED) as src, open(unaligned, "w") as dst:
            dst.write(src.read())
        r = runner(unaligned)
        if len(lengths) < 2 or r.returncode == 0 or "different lengths" not in r.stderr:
            failures.append(f"unaligned FASTA: exit {r.returncode}, {r.stderr.strip()!r}, lengths {sorted(lengths)}")

        # NEXUS written by Biopython.
        woodmouse = list(SeqIO.parse(REAL_FASTA[0], "fasta"))
        for name, alignment in (("example.nex", AlignIO.read(IQTREE_EXAMPLE, "phylip-relaxed")),
                                ("woodmouse.nex", AlignIO.read(REAL_FASTA[0], "fasta"))):
            path = os.path.join(tmp, name)
            for rec in alignment:
                rec.annotations["molecule_type"] = "DNA"
            AlignIO.write(alignment, path, "nexus")
            compare(path, read_rows(path), biopython_nexus(path))

        # A large file, read on several threads: woodmouse 600 times over, in lines of varying
        # width ending in CR LF; with a bad residue far into it, the fault names its line.
        lines = []
        for copy in range(600):
            for k, r in enumerate(woodmouse):
                lines.append(f">{r.id}_{copy}")
                seq, width = str(r.seq), 50 + (copy + k) % 31
                lines += [seq[p:p + width] for p in range(0, len(seq), width)]
        large = os.path.join(tmp, "large.fas")
        with open(large, "w", newline="") as f:
            f.write("\r\n".join(lines) + "\r\n")
        compare("large FASTA", read_rows(large), biopython_fasta(large))
        bad_line = len(lines) * 4 // 5
        while lines[bad_line].startswith(">"):
            bad_line += 1
        lines[bad_line] = lines[bad_line][:7] + "E" + lines[bad_line][8:]
        with open(large, "w", newline="") as f:
            f.write("\r\n".join(lines) + "\r\n")
        r = runner(large)
        want = f"Invalid base found.  Expecting a nucleotide base, but found 'E'  On line: {bad_line + 1}"
        if r.returncode == 0 or want not in r.stderr:
            failures.append(f"large FASTA with a bad residue: exit {r.returncode}, {r.stderr.strip()!r}, want {want!r}")

        # Alignment sessions.
        records = [(r.id, str(r.seq)) for r in woodmouse]
        want = biopython_fasta(REAL_FASTA[0])
        good = os.path.join(tmp, "woodmouse.qasx")
        with open(good, "wb") as f:
            f.write(session_bytes(records))
        compare("session with zlib CRC", read_rows(good), want)
        platform = os.path.join(tmp, "woodmouse1001.qasx")
        with open(platform, "wb") as f:
            f.write(session_bytes(records, version=1001, data_version=1001))
        compare("session with a platform code", read_rows(platform), want)

        flipped = bytearray(session_bytes(records))
        flipped[-1] ^= 0x01
        bad = os.path.join(tmp, "flipped.qas")
        with open(bad, "wb") as f:
            f.write(flipped)
        r = runner(bad)
        if r.returncode == 0 or "Cyclic Redundancy Check (CRC) has failed" not in r.stderr:
            failures.append(f"flipped session: exit {r.returncode}, {r.stderr.strip()!r}")

        old = bytearray(session_bytes(records, version=110, data_version=109))
        old[-1] ^= 0x01  # a settings byte: no CRC guards it
        before = os.path.join(tmp, "old.qas")
        with open(before, "wb") as f:
            f.write(old)
        compare("session without CRC", read_rows(before), want)

    finish(f"{checked} files read, all equal")
    return 0 if checked else 1


if __name__ == "__main__":
    sys.exit(main())
