"""The MUSCLE run of the alignment explorer (orva_run muscle: the explorer's reading into its grid and
its own MUSCLE runner: the option set, the link on its thread, the block written back) against muscle3 run directly with the same options:

- protein: EMBOSS's globins, MUSCLE's example.fa; DNA: EMBOSS's tropomyosin (cDNA), ClustalW's nuc.data
  and IQ-TREE's example.phy with its gaps removed: the same rows;
- letters MUSCLE cannot read: protein with J, O, U, B, Z, X and * goes to MUSCLE as X, DNA with
  R, Y, U and N as MUSCLE reads them (N and J as N); the rows equal muscle3's on the replaced input with every letter back;
- codons: hyphy-common's molclock.seq (9 coding sequences) aligned with --codons equals EMBOSS
  tranalign of muscle3's alignment of the Biopython translations; every row without its gaps is its
  input and every gap run is whole codons."""
import os
import re
import shutil
import subprocess
import sys

from orva_peer_helpers import ORVA_RUN, failures, finish, read_fasta_file as read_fasta, work_folder

MUSCLE = shutil.which("muscle3")
TRANALIGN = shutil.which("tranalign")
if not MUSCLE:
    sys.exit("muscle_peers: muscle3 is not installed")
try:
    from Bio.Seq import Seq
except ImportError:  # pragma: no cover
    sys.exit("muscle_peers: Biopython (python3-biopython) is needed")

TMP = work_folder("muscle_peers_")
EMBOSS = "/usr/share/EMBOSS/test/data"


def fasta_text_rows(text):
    rows, tail = [], []
    for line in text.splitlines():
        if line.startswith(">"):
            rows.append([line[1:], ""])
        elif rows and "\t" not in line:
            rows[-1][1] += line.strip()
        else:
            tail.append(line)
    return rows, tail


def write(name, rows):
    path = os.path.join(TMP, name + ".fa")
    with open(path, "w") as f:
        for i, (_, s) in enumerate(rows):
            f.write(f">s{i + 1}\n{s}\n")
    return path


def option_args(datatype):
    r = subprocess.run([ORVA_RUN, "toolargs", "muscle", datatype], capture_output=True, text=True, check=True)
    return r.stdout.split("\n")[:-1]


def muscle3(path, datatype, seqtype):
    out = path + ".muscle3.fa"
    subprocess.run([MUSCLE, "-in", path, "-out", out, "-quiet", *option_args(datatype), "-seqtype", seqtype],
                   check=True, capture_output=True)
    return {n: s for n, s in read_fasta(out)}


def ours(path, datatype, *extra):
    r = subprocess.run([ORVA_RUN, "muscle", path, datatype, *extra], capture_output=True, text=True, timeout=600)
    rows, tail = fasta_text_rows(r.stdout)
    if r.returncode != 0 or tail:
        failures.append(f"orva_run muscle {os.path.basename(path)} {datatype}: {r.stdout[-400:]} {r.stderr.strip()}")
        return None
    return rows


def compare(label, path, datatype, seqtype, originals, replaced=None):
    """Our rows against muscle3's on Replaced (the input MUSCLE gets), with Originals' letters back."""
    rows = ours(path, datatype)
    if rows is None:
        return
    theirs = muscle3(replaced or path, datatype, seqtype)
    if [n for n, _ in rows] != [f"s{i + 1}" for i in range(len(originals))]:
        failures.append(f"{label}: rows not in input order")
        return
    for (name, row), orig in zip(rows, originals):
        if row.replace("-", "") != orig:
            failures.append(f"{label} {name}: residues not given back in place")
        their = theirs.get(name, "")
        gaps_ours = [c == "-" for c in row]
        gaps_theirs = [c == "-" for c in their]
        if gaps_ours != gaps_theirs:
            failures.append(f"{label} {name}: gaps differ from muscle3's")


def degap(rows):
    return [(n, s.replace("-", "").replace(".", "")) for n, s in rows]


def phylip(path):
    lines = [l for l in open(path) if l.strip()]
    n = int(lines[0].split()[0])
    return [(l.split()[0], "".join(l.split()[1:])) for l in lines[1:n + 1]]


SETS = [
    ("globins", degap(read_fasta(os.path.join(EMBOSS, "globins.fasta"))), "protein", "Protein"),
    # tropomyosin.fasta holds cDNA: aligned as the nucleotides they are
    ("tropomyosin", degap(read_fasta(os.path.join(EMBOSS, "tropomyosin.fasta"))), "nucleotide", "DNA"),
    ("example_fa", degap(read_fasta("/usr/share/doc/muscle3/examples/example.fa")), "protein", "Protein"),
    ("nuc_data", degap(read_fasta("/usr/share/doc/clustalw/examples/tests.clustalw/nuc.data")), "nucleotide", "DNA"),
    ("example_phy", degap(phylip("/usr/share/doc/iqtree/examples/example.phy")), "nucleotide", "DNA"),
]
for label, rows, datatype, seqtype in SETS:
    rows = [(n, s.upper()) for n, s in rows]
    compare(label, write(label, rows), datatype, seqtype, [s for _, s in rows])

# Letters MUSCLE cannot read.
globins = [(n, s.upper()) for n, s in SETS[0][1]]
odd = [(n, s[:10] + "JOUBZX*" + s[17:]) if i in (1, 3) else (n, s) for i, (n, s) in enumerate(globins)]
sent = [(n, re.sub(r"[^ACDEFGHIKLMNPQRSTVWY]", "X", s)) for n, s in odd]
compare("protein odd letters", write("odd_protein", odd), "protein", "Protein", [s for _, s in odd], write("odd_protein_sent", sent))
nuc = [(n, s.upper()) for n, s in SETS[3][1]]
oddn = [(n, s[:5] + "RYUNJ" + s[10:]) if i % 2 == 0 else (n, s) for i, (n, s) in enumerate(nuc)]
sentn = [(n, re.sub(r"[^ABCDGHKMRSTUVWY]", "N", s)) for n, s in oddn]
compare("DNA odd letters", write("odd_dna", oddn), "nucleotide", "DNA", [s for _, s in oddn], write("odd_dna_sent", sentn))

# Codons: molclock.seq against tranalign of muscle3's protein alignment.
text = open("/usr/share/doc/hyphy-common/examples/SimpleConstraints/data/molclock.seq").read()
codon_rows = []
for part in text.split("#")[1:]:
    lines = part.strip().splitlines()
    codon_rows.append((lines[0].strip(), "".join(l.strip() for l in lines[1:]).replace("-", "").upper()))
if TRANALIGN:
    path = write("molclock", codon_rows)
    rows = ours(path, "coding", "--codons")
    prot = [(n, str(Seq(s[: len(s) // 3 * 3]).translate())) for n, s in codon_rows]
    ppath = write("molclock_protein", prot)
    paln = ppath + ".aln.fa"
    subprocess.run([MUSCLE, "-in", ppath, "-out", paln, "-quiet", *option_args("coding"), "-seqtype", "Protein"],
                   check=True, capture_output=True)
    # tranalign pairs the files' records by position: muscle3's rows back in input order
    aligned = {n: s for n, s in read_fasta(paln)}
    ordered = write("molclock_protein_ordered", [(n, aligned[f"s{i + 1}"]) for i, (n, _) in enumerate(prot)])
    tout = os.path.join(TMP, "molclock_tranalign.fa")
    subprocess.run([TRANALIGN, "-asequence", path, "-bsequence", ordered, "-outseq", tout, "-auto"], check=True,
                   capture_output=True)
    theirs = {n.lower(): s.upper() for n, s in read_fasta(tout)}
    if rows is not None:
        for (name, row), (_, orig) in zip(rows, codon_rows):
            if row.replace("-", "") != orig:
                failures.append(f"codons {name}: bases not given back")
            for m in re.finditer(r"-+", row):
                if m.start() % 3 or len(m.group()) % 3:
                    failures.append(f"codons {name}: a gap run at {m.start()} is not whole codons")
                    break
            if theirs.get(name.lower()) != row:
                failures.append(f"codons {name}: differs from tranalign")
else:
    print("muscle_peers: tranalign (emboss) not installed; codon check skipped")

finish("muscle_peers")
