#!/usr/bin/python3
"""The alignment grid's commands through `orva_run alignedit` against independent programs.

- revcomp, reverse and complement on EMBOSS's ambignuc.fasta and IQ-TREE's example alignment equal
  Biopython's reverse_complement, the reversed upper-case text and complement (IUPAC letters only:
  other characters give '?' by design).
- translate on hyphy's molclock.seq (9 coding sequences) with codon gaps inserted at random codon
  boundaries, under each of the 24 shipped codes, equals EMBOSS transeq -table N on the ungapped
  sequences codon for codon ("---" giving '-'); untranslate after protein gaps were added gives the
  DNA with "---" at those codons, its residues unchanged.
- find/findnext with IUPAC motifs through each row of ecoli6s.fasta (gapped) and molclock.seq give
  the starts fuzznuc reports without mismatch on the ungapped rows, mapped back to columns, with
  the inner gaps selected; likewise fuzzpro with X motifs on globins.fasta.
"""
import os
import random

from Bio.Seq import Seq

from orva_peer_helpers import ORVA_RUN, call, failures, finish, run, work_folder, write_fasta

EMBOSS = "/usr/share/EMBOSS/test/data/"
EXAMPLE = "/usr/share/doc/iqtree/examples/example.phy"
MOLCLOCK = "/usr/share/doc/hyphy-common/examples/SimpleConstraints/data/molclock.seq"
IUPAC = set("ACGTRYKMBVDHSWN-")

# The shipped codes in their order and the NCBI table numbers transeq takes.
CODES = [("Standard", 1), ("Vertebrate Mitochondrial", 2), ("Invertebrate Mitochondrial", 5),
         ("Yeast Mitochondrial", 3), ("Mold Mitochondrial", 4), ("Protozoan Mitochondrial", 4),
         ("Coelenterate Mitochondrial", 4), ("Mycoplasma", 4), ("Spiroplasma", 4), ("Ciliate Nuclear", 6),
         ("Dasycladacean Nuclear", 6), ("Hexamita Nuclear", 6), ("Echinoderm Mitochondrial", 9),
         ("Euplotid Nuclear", 10), ("Bacterial Plastid", 11), ("Plant Plastid", 11),
         ("Alternative Yeast Nuclear", 12), ("Ascidian Mitochondrial", 13), ("Flatworm Mitochondrial", 14),
         ("Blepharisma Macronuclear", 15), ("Chlorophycean Mitochondrial", 16), ("Trematode Mitochondrial", 21),
         ("Scenedesmus obliquus Mitochondrial", 22), ("Thraustochytrium Mitochondrial", 23)]

folder = work_folder("alignedit_peers")


def read_fasta(path):
    rows, name, seq = [], None, []
    with open(path) as f:
        for line in f.read().splitlines():
            if line.startswith(">"):
                if name is not None:
                    rows.append((name, "".join(seq)))
                name, seq = line[1:].split()[0], []
            elif name is not None:
                seq.append(line.strip())
    if name is not None:
        rows.append((name, "".join(seq)))
    return rows


def read_phylip(path):
    with open(path) as f:
        lines = [l.split() for l in f.read().splitlines()[1:] if l.strip()]
    return [(l[0], l[1]) for l in lines]


def read_molclock():
    """The own '#name' format with CR line ends."""
    rows = []
    with open(MOLCLOCK, newline="") as f:
        for line in f.read().replace("\r\n", "\n").replace("\r", "\n").split("\n"):
            if line.startswith("#"):
                rows.append([line[1:].strip(), ""])
            elif rows:
                rows[-1][1] += line.strip()
    return [(n, s.upper()) for n, s in rows]


def grid_output(text):
    """Sequences (in order) and the '# ' lines of the runner's alignedit output."""
    rows, info, found = [], {}, []
    for line in text.splitlines():
        if line.startswith("# found"):
            found.append(tuple(int(x) for x in line.split()[2:]))
        elif line.startswith("# "):
            key, _, value = line[2:].partition(" ")
            info[key] = value
        elif line.startswith(">"):
            rows.append([line[1:], ""])
        elif rows:
            rows[-1][1] += line
    return [tuple(r) for r in rows], info, found


def alignedit(fasta, *commands):
    return grid_output(run("alignedit", fasta, *commands, timeout=300))


def comparable(a, b):
    return all(x in IUPAC for x in a.upper()) and all(x in IUPAC for x in b.upper())


# --- reverse, complement, reverse complement ---
def check_reverse_complement(label, rows):
    fasta = write_fasta(os.path.join(folder, label + ".fas"), rows)
    last = len(rows) - 1
    sel = f"seqs=0-{last}"
    # Biopython refuses T and U together; U, complemented like T here, is left out below
    def dna(s):
        return Seq(s.replace("U", "T").replace("u", "t"))
    for command, peer in (("revcomp", lambda s: str(dna(s).reverse_complement())),
                          ("reverse", lambda s: s[::-1].upper()),
                          ("complement", lambda s: str(dna(s).complement()).upper())):
        got, info, _ = alignedit(fasta, "--dna", sel, command)
        if len(got) != len(rows):
            failures.append(f"{label} {command}: {len(got)} sequences for {len(rows)}")
            continue
        for (name, s), (_, ours) in zip(rows, got):
            want = peer(s)
            if len(ours) != len(want):
                failures.append(f"{label} {command} {name}: length {len(ours)} for {len(want)}")
                continue
            # only where the input letter is an IUPAC code (others give '?' by design)
            src = s[::-1] if command != "complement" else s
            bad = [i for i, (o, w, c) in enumerate(zip(ours, want, src))
                   if c.upper() in IUPAC and c.upper() != "U" and o != w.upper()]
            if bad:
                i = bad[0]
                failures.append(f"{label} {command} {name}: site {i + 1} {ours[i]} for {want[i]}")
        if info.get("undo") == "0":
            failures.append(f"{label} {command}: no undo record")


check_reverse_complement("ambignuc", read_fasta(EMBOSS + "ambignuc.fasta"))
check_reverse_complement("example", read_phylip(EXAMPLE))

# --- translation and back ---
molclock = read_molclock()
if len(molclock) != 9:
    failures.append(f"molclock.seq: {len(molclock)} sequences, expected 9")
rng = random.Random(69)


def with_codon_gaps(s):
    codons = [s[i:i + 3] for i in range(0, len(s) - len(s) % 3, 3)]
    for _ in range(12):
        codons.insert(rng.randrange(len(codons) + 1), "---")
    return "".join(codons)


ungapped = [(n, s.replace("-", "")) for n, s in molclock]
gapped = [(n, with_codon_gaps(s)) for n, s in ungapped]
plain_fasta = write_fasta(os.path.join(folder, "molclock_ungapped.fas"), ungapped)
gapped_fasta = write_fasta(os.path.join(folder, "molclock_gapped.fas"), gapped)

# every code in one run: translate, copy the protein records, back to DNA
commands = ["--dna"]
for code, _ in CODES:
    commands += [f"code={code}", "translate", f"seqs=0-{len(gapped) - 1}", "copy", "untranslate"]
copied = run("alignedit", gapped_fasta, *commands, timeout=300).splitlines()
records = [copied[i:i + 5] for i in range(0, 5 * len(gapped) * len(CODES), 5)]
for c, (code, table) in enumerate(CODES):
    out = os.path.join(folder, "transeq.fas")
    call(["transeq", "-sequence", plain_fasta, "-table", str(table), "-outseq", out, "-auto"])
    theirs = {n.rsplit("_", 1)[0]: p for n, p in read_fasta(out)}
    for r, (name, dna) in enumerate(gapped):
        record = records[c * len(gapped) + r] if c * len(gapped) + r < len(records) else ["", "", "", "", ""]
        protein = record[4]
        if record[0] != "#" + name:
            failures.append(f"translate {code}: record {record[0]!r} for {name}")
            continue
        codons = [dna[i:i + 3] for i in range(0, len(dna) - len(dna) % 3, 3)]
        want, k = [], 0
        for cod in codons:
            if cod == "---":
                want.append("-")
            else:
                want.append(theirs[name][k] if k < len(theirs[name]) else "?")
                k += 1
        bad = [i for i, (o, w, cod) in enumerate(zip(protein, want, codons))
               if all(x in "ACGT" for x in cod) and o != w] + ([-1] if len(protein) != len(want) else [])
        if bad:
            i = bad[0]
            failures.append(f"translate {code} (table {table}) {name}: codon {i + 1} "
                            f"{protein[i:i + 1]} for {want[i] if i >= 0 else len(want)}")

# protein gaps added by hand become codon gaps
commands = ["--dna", "translate"]
added = []
for row in range(len(gapped)):
    for _ in range(3):
        site = rng.randrange(1, 700)
        commands += [f"cursor={site},{row}", "gap"]
        added.append((row, site))
commands.append("untranslate")
got, _, _ = alignedit(gapped_fasta, *commands)
for row, ((name, dna), (_, back)) in enumerate(zip(gapped, got)):
    codons = [dna[i:i + 3] for i in range(0, len(dna), 3)]
    protein = ["-" if c == "---" else "X" for c in codons]
    for r, site in added:
        if r == row:
            protein.insert(site - 1, "-")
    real = iter(c for c in codons if c != "---")
    want = "".join("---" if p == "-" else next(real) for p in protein)
    if back != want:
        failures.append(f"untranslate {name}: differs at {next(i for i, (a, b) in enumerate(zip(back, want)) if a != b) if len(back) == len(want) else 'length'}")
    if back.replace("-", "") != dna.replace("-", ""):
        failures.append(f"untranslate {name}: residues changed")


# --- motif search ---
def fuzz_hits(program, fasta, motif):
    report = os.path.join(folder, "hits.txt")
    extra = ["-complement", "N"] if program == "fuzznuc" else []
    call([program, "-sequence", fasta, "-pattern", motif, "-pmismatch", "0", *extra,
          "-rformat", "excel", "-outfile", report, "-auto"])
    hits = {}
    with open(report) as f:
        for line in f:
            cols = line.rstrip("\n").split("\t")
            if cols[0] == "SeqName" or len(cols) < 3:
                continue
            hits.setdefault(cols[0], set()).add((int(cols[1]), int(cols[2])))
    return hits


def residue_columns(s):
    return [i + 1 for i, c in enumerate(s) if c != "-"]


def check_motifs(label, rows, motifs, program, kind):
    rows = [(f"r{i}", s) for i, (_, s) in enumerate(rows)]  # names the reports keep as they are
    fasta = write_fasta(os.path.join(folder, label + ".fas"), rows)
    plain = write_fasta(os.path.join(folder, label + "_plain.fas"),
                        [(n, s.replace("-", "")) for n, s in rows])
    total = 0
    for motif in motifs:
        theirs = fuzz_hits(program, plain, motif)
        wanted, commands = [], [kind, f"motif={motif}"]
        for row, (name, s) in enumerate(rows):
            cols = residue_columns(s)
            want = sorted((cols[a - 1], cols[b - 1]) for a, b in theirs.get(name, ()))
            wanted.append(want)
            # all rows in one run: find, then one findnext more than the hits (which finds none)
            commands += [f"cursor=1,{row}", "find", *["findnext"] * len(want)]
            total += len(want)
        _, _, found = alignedit(fasta, *commands)
        at = 0
        for row, want in enumerate(wanted):
            ours = [f for f in found[at:at + len(want) + 1] if f != (0,)]
            at += len(want) + 1
            if ours != want:
                failures.append(f"{label} {motif} row {row}: ours {ours[:4]}... ({len(ours)}), "
                                f"{program}'s {want[:4]}... ({len(want)})")
    if total == 0:
        failures.append(f"{label}: {program} found nothing, the case proves nothing")


ecoli = [(n, s.replace(".", "-").upper().replace("U", "T")) for n, s in read_fasta(EMBOSS + "ecoli6s.fasta")]
check_motifs("ecoli6s", ecoli, ["ANT", "RYR", "TGNNNCA", "GATC"], "fuzznuc", "--dna")
check_motifs("molclock", gapped, ["ANT", "RYR", "TGNNNCA", "GATC"], "fuzznuc", "--dna")
check_motifs("globins", read_fasta(EMBOSS + "globins.fasta"), ["LXXL", "HXXXH", "GXXG"], "fuzzpro", "--protein")

finish("alignment grid commands agree with Biopython, transeq, fuzznuc and fuzzpro")
