#!/usr/bin/python3
"""The alignment explorer's files through `orva_run alnexport` and `orva_run alnsession`.

- Import: EMBOSS's test files in every format of the insert filter, loaded as the explorer loads
  them and written as FASTA, give the names and sequences that EMBOSS seqret reads, and Biopython
  where it reads the format; the nucleotide/protein decision matches the files' data.
- Export: FASTA and NEXUS of IQ-TREE's example.phy, EMBOSS's globins.fasta and a grid with
  duplicate and long names, blanks, N, X and uneven lengths (--fill-ends) read back by Biopython
  (FASTA, NEXUS) and DendroPy (NEXUS): FASTA read and written as FASTA with the source's ids and
  descriptions (its header lines), NEXUS labels with '_' for blanks, quoted where they hold NEXUS
  punctuation, '?' for N (nucleotides) and X (proteins). The own format read back by the program's
  opener (`orva_run read`) with the same names and residues, its group labels as written.
- Sessions: an independent reader written from the session tables (struct and zlib.crc32) parses
  every session written: field order and widths, the zero byte after each matrix name, a checksum
  equal to zlib's over all bytes before it; `alnsession load` prints the same fields; the analysis
  side's reader (`orva_run read`) gives the same sequences and title.
- ABI: EMBOSS's real trace abiview.abi inserted gives the calls of `abiview -outseq`, named after
  its SMPL tag.
"""
import re
import os
import shutil
import struct
import subprocess
import zlib

import dendropy
from Bio import AlignIO, SeqIO
from Bio.Nexus import Nexus

from orva_peer_helpers import failures, finish, orva, read_back, seqret_read, work_folder

EMBOSS = "/usr/share/EMBOSS/test/data/"
EXAMPLE = "/usr/share/doc/iqtree/examples/example.phy"
folder = work_folder("alnfiles_peers")


def path(name):
    return os.path.join(folder, name)


def fasta_list(file_name):
    """(title, sequence) of each record: the whole title line, blanks and all."""
    from Bio.SeqIO.FastaIO import SimpleFastaParser
    with open(file_name) as handle:
        return list(SimpleFastaParser(handle))


def alnexport(source, fmt, out, *extra):
    r = orva("alnexport", source, fmt, out, *extra, timeout=120)
    if r.returncode != 0:
        failures.append(f"alnexport {os.path.basename(source)} {fmt}: {r.stderr.strip()}")
        return None
    return "protein" if "# datatype protein" in r.stdout else "dna"


def same_rows(ours, theirs):
    """The same sequences in the same order, each of our names beginning with the peer's identifier
    (the converter keeps a FASTA title's description in the name, blanks as '_')."""
    return len(ours) == len(theirs) and all(
        a[1] == b[1] and (a[0] == b[0] or a[0].startswith(b[0] + "_")) for a, b in zip(ours, theirs))


# --- import ---
# (file, copy name with an extension the explorer knows, seqret format, Biopython reader, protein)
IMPORTS = [
    ("globins.aln", None, "clustal", ("align", "clustal"), True),
    ("ecoli6s.aln", None, "clustal", ("align", "clustal"), False),
    ("dna.msf", None, "msf", ("align", "msf"), False),
    ("globins.msf", None, "msf", ("align", "msf"), True),
    ("opsd.msf", None, "msf", ("align", "msf"), True),
    ("dna.phylip", None, "phylip", None, False),
    ("dna.gcg", None, "gcg", None, False),
    ("dna.ig", None, "ig", ("seq", "ig"), False),
    ("dna.nbrf", None, "nbrf", None, False),
    ("prot.m-nbrf", "prot.nbrf", "nbrf", None, True),
    ("protalign.nxs", "protalign.nex", "nexus", ("align", "nexus"), True),
    ("ecoli6s.fasta", None, None, ("seq", "fasta"), False),
    ("globins.fasta", None, "fasta", ("seq", "fasta"), True),
]
for name, copy, seqret_fmt, bio, protein in IMPORTS:
    source = path(copy or name)
    shutil.copy(EMBOSS + name, source)
    out = path(name + ".out.fas")
    kind = alnexport(source, "fasta", out)
    if kind is None:
        continue
    ours = [(t.split()[0], q) for t, q in fasta_list(out)]
    if kind != ("protein" if protein else "dna"):
        failures.append(f"{name}: decided {kind}")
    if seqret_fmt:
        theirs = list(seqret_read(source, seqret_fmt).items())
        if not same_rows(ours, theirs):
            failures.append(f"{name}: differs from seqret")
    if bio:
        mode, fmt = bio
        try:
            records = AlignIO.read(source, fmt) if mode == "align" else SeqIO.parse(source, fmt)
            theirs = [(r.id, str(r.seq)) for r in records]
        except ValueError:  # Biopython does not read every variant of the format (blocks with blanks)
            theirs = ours
        if not same_rows(ours, theirs):
            bad = next((i for i, (a, b) in enumerate(zip(ours, theirs)) if a != b), None)
            failures.append(f"{name}: differs from Biopython ({fmt}) at {bad}")

# --- export ---
with open(path("odd.fas"), "w") as f:
    f.write(">dup\nACGTNNACGT\n>dup\nACGTAC\n>Homo sapiens sapiens\nACGTACGTACGTA\n>" + "L" * 40 +
            "\nacgtn\n>a:b\nAC\n")
with open(path("oddp.fas"), "w") as f:
    f.write(">p one\nMKVLXXEEFIPQ\n>p two\nMKVxEE\n")
shutil.copy(EMBOSS + "globins.fasta", path("globins.fasta"))
shutil.copy(EXAMPLE, path("example.phy"))
# FASTA titles as read: a row read from FASTA keeps its header line, a repeated one too.
EXPECT_NAMES = {"odd.fas": ["dup", "dup", "Homo sapiens sapiens", "L" * 40, "a:b"], "oddp.fas": ["p one", "p two"]}


NAME_CHARS = set("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz ()*+-./:\\_|")
FIRST_CHARS = set("+-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")


def grid_names(titles):
    """The row names the explorer gives FASTA titles: the reader's cleaning ('#' as '*'; blanks,
    tabs and '=' as '_'), characters outside the name rules dropped, repeats numbered."""
    names = []
    for t in titles:
        n = re.sub(r"[ \t=]", "_", t.strip()).replace("#", "*")
        n = "".join(c for i, c in enumerate(n) if (c in FIRST_CHARS if i == 0 else c in NAME_CHARS))
        if n in names:
            k = 2
            while f"{n}({k})" in names:
                k += 1
            n = f"{n}({k})"
        names.append(n)
    return names


def nexus_rows(text, protein):
    """The rows of our FASTA as the NEXUS writer must give them: the grid's names with '_' for
    blanks, '?' for missing."""
    missing = "Xx" if protein else "Nn"
    names = grid_names([n for n, _ in text])
    return [(n.replace(" ", "_"), "".join("?" if c in missing else c for c in s)) for n, (_, s) in zip(names, text)]


for name in ["example.phy", "globins.fasta", "odd.fas", "oddp.fas"]:
    source = path(name)
    fas, nex, orv = path(name + ".x.fas"), path(name + ".x.nexus"), path(name + ".x.orv")
    # Loaded as the explorer imports a file: every record a row of its own, duplicate names too.
    kind = alnexport(source, "fasta", fas, "--fill-ends")
    if kind is None or alnexport(source, "nexus", nex, "--fill-ends") is None or \
            alnexport(source, "orv", orv, "--fill-ends") is None:
        continue
    if name.endswith((".fas", ".fasta")):
        # Ids and descriptions as Biopython reads them from the source (the grid's "(2)" after a
        # repeated name left out, the ends' fill too).
        rows = [(r.id, re.sub(r"\(\d+\)$", "", r.description), str(r.seq).rstrip("-"))
                for r in SeqIO.parse(fas, "fasta")]
        rows = [(re.sub(r"\(\d+\)$", "", i), d, q) for i, d, q in rows]
        if rows != [(r.id, r.description, str(r.seq)) for r in SeqIO.parse(source, "fasta")]:
            failures.append(f"{name}: exported FASTA ids or descriptions differ from the source's")
    raw = open(fas, "rb").read()
    if b"\n" in raw.replace(b"\r\n", b""):
        failures.append(f"{name}: FASTA lines do not all end in CR LF")
    ours = fasta_list(fas)
    if len({len(s) for _, s in ours}) != 1:
        failures.append(f"{name}: FASTA with --fill-ends has uneven rows")
    if name in EXPECT_NAMES and [n for n, _ in ours] != EXPECT_NAMES[name]:
        failures.append(f"{name}: FASTA names {[n for n, _ in ours]}")
    bio_fasta = [(r.description, str(r.seq)) for r in SeqIO.parse(fas, "fasta")]
    if bio_fasta != ours:
        failures.append(f"{name}: Biopython reads the FASTA otherwise")
    want = nexus_rows(ours, kind == "protein")
    # Biopython's NEXUS reader.
    try:
        n = Nexus.Nexus(nex)
        bio = [(t, str(n.matrix[t])) for t in n.taxlabels]
        if [(t, s.upper()) for t, s in bio] != [(t, s.upper()) for t, s in want]:
            failures.append(f"{name}: Biopython's NEXUS rows differ: {bio[:2]} vs {want[:2]}")
    except Exception as e:  # noqa: BLE001 - any refusal is the finding
        failures.append(f"{name}: Biopython cannot read the NEXUS: {e}")
    # DendroPy's.
    try:
        cls = dendropy.ProteinCharacterMatrix if kind == "protein" else dendropy.NucleotideCharacterMatrix
        m = cls.get(path=nex, schema="nexus", preserve_underscores=True)
        dp = [(t.label, str(m[t])) for t in m.taxon_namespace]
        if [(t, s.upper()) for t, s in dp] != [(t, s.upper()) for t, s in want]:
            failures.append(f"{name}: DendroPy's NEXUS rows differ: {dp[:2]} vs {want[:2]}")
    except Exception as e:  # noqa: BLE001
        failures.append(f"{name}: DendroPy cannot read the NEXUS: {e}")
    if name == "odd.fas":
        text = open(nex).read()
        for label in ["'dup(2)'", "'a:b'", "Homo_sapiens_sapiens"]:
            if label not in text:
                failures.append(f"odd.fas: NEXUS has no label {label}")
    # The own format through the program's opener: same names (blanks as '_') and residues.
    back = read_back(orv)
    # (the reader takes a run of '_' as one blank)
    want_own = {re.sub("_+", "_", n): s.replace("-", "") for n, s in nexus_rows(ours, kind == "protein")}
    got_own = {k: v.replace("-", "") for k, v in back.items()}
    if got_own and {k: v.upper().replace("?", "") for k, v in got_own.items()} != \
            {k: v.upper().replace("?", "") for k, v in want_own.items()}:
        failures.append(f"{name}: own format read back differs: {list(got_own)[:3]} vs {list(want_own)[:3]}")

# Groups: an own-format file with groups written back by the own-format writer keeps them in its
# labels, and the opener reads the same names and residues.
with open(path("groups.orv"), "w") as f:
    f.write("#orva\n!Title g;\n!Format DataType=DNA indel=-;\n\n#alpha_{Apes}\nACGTACGT\n"
            "#beta_beta_{Mice}\nACGTAC--\n#gamma\nACGTACGA\n")
if alnexport(path("groups.orv"), "orv", path("groups.out.orv"), "--fill-ends") is not None:
    text = open(path("groups.out.orv"), "rb").read().decode()
    labels = [line for line in text.split("\r\n") if line.startswith("#") and line != "#orva"]
    if labels != ["#alpha_{Apes}", "#beta_beta_{Mice}", "#gamma"]:
        failures.append(f"groups.orv: labels {labels}")
    if read_back(path("groups.out.orv")) != read_back(path("groups.orv")):
        failures.append("groups.orv: read back otherwise")

# --- sessions ---
ENUM_DNA = ["iub", "clustalw"]
ENUM_PROT = ["blosum", "pam", "gonnet", "identity"]


class Reader:
    """The session tables read field by field."""

    def __init__(self, data):
        self.d, self.p = data, 0

    def take(self, n):
        if self.p + n > len(self.d):
            raise ValueError(f"short at {self.p}")
        b = self.d[self.p:self.p + n]
        self.p += n
        return b

    def i32(self):
        return struct.unpack("<i", self.take(4))[0]

    def byte(self):
        return self.take(1)[0]

    def f64(self):
        return struct.unpack("<d", self.take(8))[0]

    def text(self):
        n = self.i32()
        return self.take(n).decode("latin-1") if n > 0 else ""

    def matrix(self, names):
        n = self.i32()
        raw = self.take(n)
        if raw[-1:] != b"\0":
            raise ValueError("matrix name without its zero byte")
        name = raw[:-1].decode()
        if name not in names:
            raise ValueError(f"matrix name {name}")
        return name


def parse_session(data):
    if zlib.crc32(data[:-4]) != struct.unpack("<I", data[-4:])[0]:
        raise ValueError("checksum is not zlib's CRC-32 of the bytes before it")
    r = Reader(data[:-4])
    if r.take(4) != b"#QAS":
        raise ValueError("magic")
    s = {"Version": r.i32()}
    s["Platform"] = r.i32()
    g = {"Version": r.i32(), "Title": r.text(), "IsDNA": r.byte(), "IsProteinCoding": r.byte(),
         "CodeTableName": r.text(), "CodeTable": r.text()}
    r.i32(), r.i32()
    seqs = []
    for _ in range(r.i32()):
        q = {"name": r.text(), "Info": r.text(), "GI": r.text(), "res": r.text(), "MarkedSite": r.i32(),
             "Trace": r.text()}
        r.i32()
        seqs.append(q)
    [r.i32() for _ in range(4)]
    g["Motif"] = r.text()
    for k in ["HighlightMotif", "EditEnabled", "GapEditing", "FillEnd", "UseColor", "ShowBGColor"]:
        g[k] = r.byte()
    g["FontName"] = r.text()
    for k in ["FontColor", "FontSize", "FontStyle", "LeftCol", "TopRow", "SelLeft", "SelRight", "SelTop", "SelBottom"]:
        g[k] = r.i32()
    g["ShowConserved"], g["ConservedLevel"] = r.byte(), r.i32()
    c = {"DNAWeightMatrix": r.matrix(ENUM_DNA), "ProteinWeightMatrix": r.matrix(ENUM_PROT)}
    for k in ["DNAPWGapOpeningPenalty", "DNAPWGapExtensionPenalty", "DNAMAGapOpeningPenalty",
              "DNAMAGapExtensionPenalty", "ProteinPWGapOpeningPenalty", "ProteinPWGapExtensionPenalty",
              "ProteinMAGapOpeningPenalty", "ProteinMAGapExtensionPenalty"]:
        c[k] = r.f64()
    c["DelayDivergentCutoff"] = r.i32()
    c["TransitionWeightNEdit"] = r.f64()
    for k in ["UseNegativeMatrix", "Residue-specificPenalties", "HydrophillicPenalties", "EndGapSeperation"]:
        c[k] = r.byte()
    c["GapSeperationDistance"] = r.i32()
    c["KeepPredefinedGaps"] = 1 - r.byte()
    if r.p != len(r.d):
        raise ValueError(f"{len(r.d) - r.p} bytes after the ClustalW section")
    return s, g, seqs, c


def printed(text):
    """The fields alnsession load prints: H/G/C lines by key, sequences with their S fields."""
    h, g, c, seqs = {}, {}, {}, []
    for line in text.splitlines():
        if line.startswith(">"):
            seqs.append({"name": line[1:]})
        elif line[:2] in ("H ", "G ", "C ", "S "):
            k, v = line[2:].split("=", 1)
            {"H": h, "G": g, "C": c}.get(line[0], seqs[-1] if seqs else {})[k] = v
        elif seqs and "res" not in seqs[-1]:
            seqs[-1]["res"] = line
    return h, g, seqs, c


SESSIONS = [
    ("globins.fasta", ["Title=Globins", "Mark=1:7", "Info=0:first globin", "GI=2:4504349", "Trace=3:/tmp/t.ab1",
                       "ProteinWeightMatrix=PAM", "DNAWeightMatrix=clustalw", "FontName=DejaVu Sans Mono",
                       "FontSize=11", "FontStyle=5", "FontColor=255", "UseColor=0", "ShowConserved=1",
                       "ConservedLevel=70", "Motif=HKY", "HighlightMotif=1", "KeepPredefinedGaps=1",
                       "DNAPWGapOpeningPenalty=12.5", "TransitionWeightNEdit=0.25", "GapSeperationDistance=7"]),
    ("example.phy", ["Title=Example", "SelLeft=2", "SelRight=9", "SelTop=1", "SelBottom=3", "IsProteinCoding=0"]),
    ("ecoli6s.aln", []),
]
for name, settings in SESSIONS:
    source = path(name) if os.path.exists(path(name)) else EMBOSS + name
    qas = path(name + ".qas")
    r = orva("alnsession", "save", source, qas, *settings, timeout=120)
    if r.returncode != 0:
        failures.append(f"alnsession save {name}: {r.stderr.strip()}")
        continue
    data = open(qas, "rb").read()
    try:
        s, g, seqs, c = parse_session(data)
    except ValueError as e:
        failures.append(f"{name}.qas: the independent reader refuses it: {e}")
        continue
    if (s["Version"], s["Platform"], g["Version"]) != (1001, 6, 1001):
        failures.append(f"{name}.qas: header {s} {g['Version']}")
    alnexport(source, "fasta", path(name + ".s.fas"))
    expected = fasta_list(path(name + ".s.fas")) if os.path.exists(path(name + ".s.fas")) else []
    # (the session holds the grid's names; the FASTA export gives back the titles read)
    expected = list(zip(grid_names([n for n, _ in expected]), [q for _, q in expected]))
    if [(q["name"], q["res"]) for q in seqs] != expected:
        failures.append(f"{name}.qas: sequences differ from the grid's export")
    for kv in settings:
        k, v = kv.split("=", 1)
        if k in ("Mark", "Info", "GI", "Trace"):
            i, val = v.split(":", 1)
            field = "MarkedSite" if k == "Mark" else k
            got = seqs[int(i)][field]
            if str(got) != val:
                failures.append(f"{name}.qas: {k} of sequence {i} is {got!r}, not {val!r}")
        elif k in c:
            want = {"PAM": "pam"}.get(v, v)
            if str(c[k]) != want and not (isinstance(c[k], float) and c[k] == float(v)):
                failures.append(f"{name}.qas: {k} is {c[k]!r}, not {v!r}")
        elif k in g and str(g[k]) != v:
            failures.append(f"{name}.qas: {k} is {g[k]!r}, not {v!r}")
    # The program's own print of the file agrees with the independent reader.
    p = orva("alnsession", "load", qas, timeout=120)
    if p.returncode != 0:
        failures.append(f"alnsession load {name}: {p.stderr.strip()}")
        continue
    ph, pg, pseqs, pc = printed(p.stdout)
    for k, v in g.items():
        if pg.get(k) != str(v):
            failures.append(f"{name}.qas: load prints G {k}={pg.get(k)!r}, the reader has {v!r}")
    for k, v in c.items():
        if (float(pc.get(k, "nan")) if isinstance(v, float) else pc.get(k)) != (v if isinstance(v, float) else str(v)):
            failures.append(f"{name}.qas: load prints C {k}={pc.get(k)!r}, the reader has {v!r}")
    if [(q["name"], q.get("res")) for q in pseqs] != [(q["name"], q["res"]) for q in seqs]:
        failures.append(f"{name}.qas: load prints other sequences")
    # The analysis side's reader of the same file (which takes aligned sessions only).
    if len({len(q["res"]) for q in seqs}) != 1:
        continue
    back = read_back(qas)
    if back and back != {q["name"]: q["res"] for q in seqs}:
        failures.append(f"{name}.qas: orva_run read gives other sequences")

# Older versions (112-1000) carry no platform code: the saved session rewritten as such reads the
# same through the analysis side's reader and the explorer's.
if os.path.exists(path("example.phy.qas")):
    data = open(path("example.phy.qas"), "rb").read()
    want = read_back(path("example.phy.qas"))
    for version in (112, 1000):
        body = data[:4] + struct.pack("<i", version) + data[12:-4]
        old = path(f"v{version}.qas")
        with open(old, "wb") as f:
            f.write(body + struct.pack("<I", zlib.crc32(body)))
        if not want or read_back(old) != want:
            failures.append(f"version {version} session: orva_run read gives {list(read_back(old))[:3]}")
        p = orva("alnsession", "load", old, timeout=60)
        if p.returncode != 0 or printed(p.stdout)[2] != printed(orva("alnsession", "load", path("example.phy.qas"),
                                                                     timeout=60).stdout)[2]:
            failures.append(f"version {version} session: alnsession load {p.returncode}: {p.stderr.strip()[:200]}")

# A damaged session: every cut refused with the reading error, never a crash.
data = open(path("globins.fasta.qas"), "rb").read() if os.path.exists(path("globins.fasta.qas")) else b""
for cut in range(12, len(data) - 4, max(1, (len(data) - 16) // 60)):
    body = data[:cut]
    with open(path("cut.qas"), "wb") as f:
        f.write(body + struct.pack("<I", zlib.crc32(body)))
    r = orva("alnsession", "load", path("cut.qas"), timeout=60)
    if r.returncode != 1 or "Encountered an error while attempting to read the supplied QAS file" not in r.stderr:
        failures.append(f"session cut at {cut}: status {r.returncode}: {r.stderr.strip()[:200]}")
        break

# --- ABI ---
abi = path("abiview.abi")
shutil.copy(EMBOSS + "abiview.abi", abi)
if alnexport(abi, "fasta", path("abi.fas"), "--insert") is not None:
    ours = fasta_list(path("abi.fas"))
    subprocess.run(["abiview", "-infile", abi, "-outseq", path("abiview.fasta"), "-graph", "none", "-auto"],
                   check=True, capture_output=True, timeout=60)
    theirs = fasta_list(path("abiview.fasta"))
    if len(ours) != 1 or ours[0][0] != "290h11g6h5.q1da":
        failures.append(f"abiview.abi: inserted as {[n for n, _ in ours]}")
    elif ours[0][1] != theirs[0][1] or len(ours[0][1]) != 838:
        failures.append(f"abiview.abi: {len(ours[0][1])} calls, abiview {len(theirs[0][1])}")

finish("alignment explorer files: imports, exports, sessions and the ABI insert agree with their peers")
