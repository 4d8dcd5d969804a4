#!/usr/bin/python3
"""Sequence statistics against EMBOSS: amino-acid counts and percentages per taxon equal pepstats,
base counts per taxon and codon position equal compseq, nucleotide pair counts (each pair of taxa,
site by site) equal compseq's two-letter words, and codon counts with RSCU equal cusp (counts
exact, RSCU within 0.005). The runner `orva_run seqstats` reads the same FASTA alignments.
Needs ORVA_RUN in the environment."""
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from orva_peer_helpers import failures, finish, run, same_on_copies, write_copies, write_fasta  # noqa: E402

# Beta-globin coding fragments (one gene from site 1, 32 codons) with gaps and an ambiguous base.
DNA = [
    ("human", "ATGGTGCATCTGACTCCTGAGGAGAAGTCTGCCGTTACTGCCCTGTGGGGCAAGGTGAACGTGGATGAAGTTGGTGGTGAGGCCCTGGGCAGG"),
    ("chimp", "ATGGTGCATCTGACTCCTGAGGAGAAGTCTGCCGTTACTGCCCTGTGGGGCAAGGTGAACGTGGATGAAGTTGGTGGTGAGGCCCTGGGCAGG"),
    ("mouse", "ATGGTGCACCTGACTGATGCTGAGAAGTCTGCTGTCTCTTGCCTGTGGGCAAAGGTGAACCCCGATGAAGTTGGTGGTGAGGCCCTGGGCAGG"),
    ("chicken", "ATGGTGCACTGGACTGCTGAGGAGAAGCAGCTCATCACCGGCCTCTGGGGCAAGGTCAATGTGGCCGAATGTGGGGCCGAAGCCCTGGCCAGG"),
    ("frog", "ATGGTTCATTTAACT---GAAGAAAAGGCTGCCGTCAATGGCCTGTGGGGAAAGGTTAACGTTGATGCTGTNGGAGGTGAAGCCCTGGGCAGA"),
]
PROTEIN = [
    ("HBA_HUMAN", "MVLSPADKTNVKAAWGKVGAHAGEYGAEALERMFLSFPTTKTYFPHF-DLSHGSAQVKGHGKKVADALTNAVAHVDDMPNALSALSDLHAHKL"),
    ("HBB_HUMAN", "MVHLTPEEKSAVTALWGKV--NVDEVGGEALGRLLVVYPWTQRFFESFGDLSTPDAVMGNPKVKAHGKKVLGAFSDGLAHLDNLKGTFATLSE"),
    ("MYG_PHYCA", "MVLSEGEWQLVLHVWAKVEADVAGHGQDILIRLFKSHPETLEKFDRVKHLKTEAEMKASEDLKKHGVTVLTALGAILKKKGHHEAELKPLAQS"),
    ("LGB2_LUPLU", "GALTESQAALVKSSWEEFNANIPKHTHRFFILVLEIAPAAKDLFSFLKGTSEVPQNNPELQAHAGKVFKLVYEAAIQLQVTGVVVTDATLKNX"),
]
AMINO = "ACDEFGHIKLMNPQRSTVWY"
TCAG = "TCAG"



def emboss(tool, fasta, *args):
    r = subprocess.run([tool, "-sequence", fasta, *args, "-outfile", "stdout", "-auto"], capture_output=True,
                       text=True, timeout=60)
    assert r.returncode == 0, r.stderr
    return r.stdout


def counts_by_section(text):
    """orva_run seqstats --counts: {section: {taxon: [counts]}} and the RSCU lines."""
    sections, rscu, cur = {}, {}, None
    for line in text.splitlines():
        f = line.split("\t")
        if f[0] == "section":
            cur = f[1]
            sections[cur] = {}
        elif f[0] == "rscu":
            rscu[cur] = [float(x) for x in f[1:]]
        else:
            sections[cur][f[0]] = [float(x) for x in f[1:]]
    return sections, rscu


def only(sections):
    """The counts of data with one gene/domain record (the record the program gives a file without
    genes, or the one protein-coding gene of --coding)."""
    assert len(sections) == 1, list(sections)
    return next(iter(sections.values()))


def compseq_counts(tmp, name, seqs, word):
    path = write_fasta(os.path.join(tmp, name + ".fas"), [(f"s{i}", s) for i, s in enumerate(seqs)])
    out = emboss("compseq", path, "-word", str(word))
    return {m.group(1): int(m.group(2)) for m in re.finditer(r"^([ACGT]+)\t(\d+)", out, re.M)}


def expect(label, ours, theirs):
    if ours != theirs:
        failures.append(f"{label}: orva {ours} emboss {theirs}")


with tempfile.TemporaryDirectory() as tmp:
    dna = write_fasta(os.path.join(tmp, "dna.fas"), DNA)
    protein = write_fasta(os.path.join(tmp, "protein.fas"), PROTEIN)

    # Amino-acid composition per taxon against pepstats (residue counts and mole percent).
    sections, _ = counts_by_section(run("seqstats", protein, "aa", "--counts"))
    report = run("seqstats", protein, "aa")
    for name, seq in PROTEIN:
        clean = "".join(c for c in seq if c in AMINO)
        out = emboss("pepstats", write_fasta(os.path.join(tmp, name + ".fas"), [(name, clean)]))
        theirs = {m.group(1): (int(m.group(2)), float(m.group(3)))
                  for m in re.finditer(r"^([A-Z]) = \w+\s+(\d+)\s+([\d.]+)", out, re.M)}
        ours = only(sections)[name]
        expect(f"aa counts {name}", [int(ours[ord(a) - 65]) for a in AMINO], [theirs[a][0] for a in AMINO])
        # The program reads "_" in a FASTA name as a blank, and the report shows the name so.
        shown = name.replace("_", " ")
        row = next(l for l in report.splitlines() if l.startswith(shown + " "))
        pct = [float(x) for x in row[len(shown):].split()[0:20]]
        for a, p in zip(AMINO, pct):
            if abs(p - theirs[a][1]) > 0.006:
                failures.append(f"aa percent {name} {a}: orva {p} pepstats {theirs[a][1]}")

    # Base counts per taxon and codon position (one coding gene from site 1) against compseq.
    sections, _ = counts_by_section(run("seqstats", dna, "nuc", "--coding", "--counts"))
    for name, seq in DNA:
        ours = only(sections)[name]
        for k in range(3):
            theirs = compseq_counts(tmp, f"{name}{k}", [seq[k::3]], 1)
            expect(f"bases {name} position {k + 1}", [int(ours[4 * k + b]) for b in range(4)],
                   [theirs.get(b, 0) for b in TCAG])

    # Pair counts: every pair of taxa (later, earlier) site by site, as two-letter sequences.
    sections, _ = counts_by_section(run("seqstats", dna, "pairs", "--counts"))
    total = [0] * 16
    for counts in only(sections).values():
        total = [t + int(c) for t, c in zip(total, counts)]
    pairs = [DNA[i][1][s] + DNA[j][1][s] for i in range(len(DNA)) for j in range(i) for s in range(len(DNA[0][1]))]
    theirs = compseq_counts(tmp, "pairs", [p.replace("-", "N") for p in pairs], 2)
    expect("pair counts", total, [theirs.get(a + b, 0) for a in TCAG for b in TCAG])

    # Codon counts over all taxa and RSCU against cusp (fraction among synonymous codons times
    # their number); codons with a gap or an ambiguous base are not counted.
    sections, rscu = counts_by_section(run("seqstats", dna, "codons", "--coding", "--counts"))
    codons = [(n, "".join(s[k:k + 3] for k in range(0, len(s) - 2, 3) if all(c in "ACGT" for c in s[k:k + 3])))
              for n, s in DNA]
    out = emboss("cusp", write_fasta(os.path.join(tmp, "codons.fas"), codons))
    table = {m.group(1): (m.group(2), float(m.group(3)), int(m.group(4)))
             for m in re.finditer(r"^([ACGT]{3})\s+(\S)\s+([\d.]+)\s+[\d.]+\s+(\d+)", out, re.M)}
    degeneracy = {aa: sum(1 for v in table.values() if v[0] == aa) for aa, _, _ in table.values()}
    summed = [0] * 64
    for counts in only(sections).values():
        summed = [t + int(c) for t, c in zip(summed, counts)]
    index = {a + b + c: 16 * i + 4 * j + k for i, a in enumerate(TCAG) for j, b in enumerate(TCAG)
             for k, c in enumerate(TCAG)}
    for codon, (aa, fraction, number) in sorted(table.items()):
        c = index[codon]
        expect(f"codon {codon} count", summed[c], number)
        if abs(only(rscu)[c] - fraction * degeneracy[aa]) > 0.005:
            failures.append(f"codon {codon} RSCU: orva {only(rscu)[c]} cusp {fraction} x {degeneracy[aa]}")

    # The same statistics from the NEXUS and own-format copies as from FASTA.
    for kind, rows, datatype in (("nuc", DNA, "DNA"), ("aa", PROTEIN, "Protein")):
        files = write_copies(os.path.join(tmp, "copies_" + kind), rows, datatype)
        same_on_copies("seqstats", files, kind, "--counts")
        same_on_copies("seqstats", files, kind)

finish("statistics equal EMBOSS pepstats, compseq and cusp")
