#!/usr/bin/python3
"""Makes the example data files that the program carries (resources/Private/Examples/) and the
woodmouse fixtures of the front-door tests (tests/fixtures/examples/).

    /usr/bin/python3 scripts/make_example_files.py [--orva-run build/ci/bench/orva_run]

The data come from R packages of Debian (ape's woodmouse; phangorn's Laurasiatherian,
chloroplast and yeast) and from simulations with fixed seeds, so a run on any machine writes the
same bytes. The files are committed; run this only to remake them. With --orva-run the woodmouse
Maximum Composite Likelihood matrix fixture is remade too (the program computes it).
"""
import argparse
import math
import os
import random
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "peers"))
import trace_abif_writer as abif  # noqa: E402

OUT = os.path.join(ROOT, "resources", "Private", "Examples")
BOOK = os.path.join(OUT, "Zelquor2000")
FIXTURES = os.path.join(ROOT, "tests", "fixtures", "examples")

# --- the packaged data, exported once by R ----------------------------------------------------

R_EXPORT = r"""
suppressPackageStartupMessages({ library(ape); library(phangorn) })
out <- commandArgs(TRUE)[1]
fasta <- function(x, f) write.dna(x, file.path(out, f), format = "fasta", colsep = "", nbcol = -1)
data(woodmouse); fasta(woodmouse, "woodmouse.fasta")
k80 <- dist.dna(woodmouse, model = "K80", pairwise.deletion = TRUE)
write.table(as.matrix(k80), file.path(out, "woodmouse_k80.tsv"), sep = "\t", quote = FALSE, col.names = NA)
write.tree(nj(k80), file.path(out, "woodmouse_nj.nwk"), digits = 8)
data(Laurasiatherian); fasta(as.DNAbin(Laurasiatherian), "laurasiatherian.fasta")
data(chloroplast)
aa <- as.character(chloroplast)
writeLines(paste0(">", rownames(aa), "\n", apply(aa, 1, paste, collapse = "")), file.path(out, "chloroplast.fasta"))
data(yeast); fasta(as.DNAbin(yeast)[, 1:6000], "yeast.fasta")
mt <- c("Platypus", "Wallaroo", "Possum", "Armadillo", "Elephant", "Hedghog", "Mole", "Horse", "Donkey", "Pig",
        "Cow", "Sheep", "FinWhale", "Rabbit", "Mouse", "Baboon", "Human", "Loris", "Cebus", "Cat", "Dog")
mtd <- as.DNAbin(subset(Laurasiatherian, mt))
t <- root(nj(dist.dna(mtd, model = "K80", pairwise.deletion = TRUE)), "Platypus", resolve.root = TRUE)
t$edge.length[t$edge.length < 0] <- 0
prim <- getMRCA(t, c("Baboon", "Human", "Loris", "Cebus"))
t$node.label <- rep("", t$Nnode)
t$node.label[prim - Ntip(t)] <- "Primates"
write.tree(t, file.path(out, "mtcdna.nwk"), digits = 6)
"""


def read_fasta(path):
    seqs, name = {}, None
    for line in open(path):
        line = line.strip()
        if line.startswith(">"):
            name = line[1:].split()[0]
            seqs[name] = []
        elif line:
            seqs[name].append(line)
    return {k: "".join(v).upper() for k, v in seqs.items()}


# --- simulation (seeded; only rng.random() is used so every Python gives the same draws) --------

BASES = "TCAG"
CODE = "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG"
AMINO = "ARNDCQEGHILKMFPSTWYV"


def draw(rng, weights):
    u = rng.random() * sum(weights)
    for i, w in enumerate(weights):
        u -= w
        if u < 0:
            return i
    return len(weights) - 1


def exp_draw(rng, rate):
    return -math.log(1.0 - rng.random()) / rate


class Node:
    def __init__(self, name=None, length=0.0, children=None):
        self.name, self.length, self.children = name, length, children or []


def yule_tree(rng, names, depth, clock=True):
    """A random binary tree of the given tips; ultrametric of height depth when clock is set."""
    nodes = [Node(n) for n in names]
    heights = {id(n): 0.0 for n in nodes}
    height = 0.0
    while len(nodes) > 1:
        height += exp_draw(rng, len(nodes))
        a = nodes.pop(int(rng.random() * len(nodes)))
        b = nodes.pop(int(rng.random() * len(nodes)))
        parent = Node(None, 0.0, [a, b])
        heights[id(parent)] = height
        nodes.append(parent)
    root = nodes[0]
    root.order = list(names)
    scale = depth / height

    def set_lengths(node):
        for c in node.children:
            c.length = (heights[id(node)] - heights[id(c)]) * scale
            if not clock:
                c.length *= 0.4 + 1.2 * rng.random()
            set_lengths(c)
    set_lengths(root)
    return root


def newick(node, digits=6):
    if not node.children:
        text = node.name
    else:
        text = "(" + ",".join(newick(c, digits) for c in node.children) + ")" + (node.name or "")
    return text


def newick_tree(root, lengths=True, digits=6):
    def walk(node):
        if node.children:
            text = "(" + ",".join(walk(c) for c in node.children) + ")" + (node.name or "")
        else:
            text = node.name
        if lengths and node is not root:
            text += ":" + ("%.*f" % (digits, node.length))
        return text
    return walk(root) + ";"


def tips(node):
    return [node.name] if not node.children else [t for c in node.children for t in tips(c)]


def tip_order(root):
    """Tips in the order their names were given to the tree (Node.order), else tree order."""
    order = getattr(root, "order", None)
    return (lambda n: order.index(n)) if order else (lambda n: 0)


def gamma_rates(rng, n, shape):
    """Per-site rates from four equally likely categories (means of a gamma of the given shape,
    taken from a table for the few shapes used)."""
    table = {0.3: [0.0021, 0.0918, 0.6022, 3.3039], 0.5: [0.0334, 0.2519, 0.8203, 2.8944],
             1.0: [0.1369, 0.4767, 1.0000, 2.3863], 2.0: [0.3205, 0.6836, 1.0000, 1.9959]}
    cats = table[shape]
    return [cats[int(rng.random() * 4)] for _ in range(n)]


def evolve_nuc(rng, root, sites, kappa=4.0, freqs=(0.25, 0.25, 0.25, 0.25), shape=0.5):
    """HKY sequences at the tips, by exact simulation along each branch (TCAG order)."""
    rates = gamma_rates(rng, sites, shape)
    # exit rates: transitions T<->C, A<->G at kappa
    def q(i, j):
        return freqs[j] * (kappa if (i ^ j) == 1 else 1.0)
    norm = sum(freqs[i] * q(i, j) for i in range(4) for j in range(4) if i != j)
    seqs = {}

    def walk(node, seq):
        if not node.children:
            seqs[node.name] = "".join(BASES[b] for b in seq)
            return
        for c in node.children:
            s = list(seq)
            for k in range(sites):
                t = 0.0
                while True:
                    out = [q(s[k], j) / norm * rates[k] if j != s[k] else 0.0 for j in range(4)]
                    t += exp_draw(rng, sum(out)) if sum(out) > 0 else c.length + 1
                    if t > c.length:
                        break
                    s[k] = draw(rng, out)
            walk(c, s)
    walk(root, [draw(rng, freqs) for _ in range(sites)])
    return {n: seqs[n] for n in sorted(tips(root), key=tip_order(root))}


def sense_codon(rng):
    while True:
        c = int(rng.random() * 64)
        if CODE[c] != "*":
            return c


def evolve_codons(rng, root, codons, kappa=3.0, omega=0.2):
    """Protein-coding sequences: nucleotide changes at kappa for transitions, a change to a stop
    codon refused, one that changes the amino acid kept with probability omega."""
    seqs = {}

    def walk(node, seq):
        if not node.children:
            seqs[node.name] = "".join(BASES[c >> 4] + BASES[(c >> 2) & 3] + BASES[c & 3] for c in seq)
            return
        for ch in node.children:
            s = list(seq)
            for k in range(codons):
                t = 0.0
                while True:
                    # each of the 3 positions changes at rate 1 before refusals
                    t += exp_draw(rng, 3.0)
                    if t > ch.length:
                        break
                    pos = int(rng.random() * 3)
                    shift = 4 - 2 * pos
                    b = (s[k] >> shift) & 3
                    nb = draw(rng, [(kappa if (b ^ j) == 1 else 1.0) if j != b else 0.0 for j in range(4)])
                    nc = (s[k] & ~(3 << shift)) | (nb << shift)
                    if CODE[nc] == "*":
                        continue
                    if CODE[nc] != CODE[s[k]] and rng.random() >= omega:
                        continue
                    s[k] = nc
            walk(ch, s)
    walk(root, [sense_codon(rng) for _ in range(codons)])
    return {n: seqs[n] for n in sorted(tips(root), key=tip_order(root))}


def evolve_protein(rng, root, sites, shape=1.0):
    """Amino acids under equal exchange rates with uneven frequencies and gamma rates."""
    freqs = [0.08, 0.05, 0.04, 0.05, 0.02, 0.04, 0.07, 0.07, 0.02, 0.06,
             0.10, 0.06, 0.02, 0.04, 0.05, 0.07, 0.05, 0.01, 0.03, 0.07]
    rates = gamma_rates(rng, sites, shape)
    seqs = {}

    def walk(node, seq):
        if not node.children:
            seqs[node.name] = "".join(AMINO[a] for a in seq)
            return
        for c in node.children:
            s = list(seq)
            for k in range(sites):
                t = 0.0
                while True:
                    t += exp_draw(rng, rates[k])
                    if t > c.length:
                        break
                    s[k] = draw(rng, freqs)
            walk(c, s)
    walk(root, [draw(rng, freqs) for _ in range(sites)])
    return {n: seqs[n] for n in sorted(tips(root), key=tip_order(root))}


def add_gaps(rng, seqs, events, max_len, unit=1, protect_first=True):
    """Deletions: runs of gaps (multiples of unit long, starting on a unit boundary) in random
    sequences; the first sequence is left whole when protect_first is set."""
    names = list(seqs)
    out = {n: list(s) for n, s in seqs.items()}
    sites = len(next(iter(seqs.values())))
    for _ in range(events):
        name = names[1 + int(rng.random() * (len(names) - 1))] if protect_first else names[int(rng.random() * len(names))]
        length = unit * (1 + int(rng.random() * max_len))
        start = unit * int(rng.random() * ((sites - length) // unit))
        for k in range(start, start + length):
            out[name][k] = "-"
    return {n: "".join(s) for n, s in out.items()}


# --- distances --------------------------------------------------------------------------------

def k2p(a, b):
    """Kimura 2-parameter distance with pairwise deletion; None when not computable."""
    purines = set("AG")
    n = p = q = 0
    for x, y in zip(a, b):
        if x not in "ACGT" or y not in "ACGT":
            continue
        n += 1
        if x != y:
            if (x in purines) == (y in purines):
                p += 1
            else:
                q += 1
    if n == 0:
        return None
    P, Q = p / n, q / n
    w1, w2 = 1 - 2 * P - Q, 1 - 2 * Q
    if w1 <= 0 or w2 <= 0:
        return None
    return -0.5 * math.log(w1) - 0.25 * math.log(w2)


def p_distance_aa(a, b):
    n = d = 0
    for x, y in zip(a, b):
        if x in "-?X" or y in "-?X":
            continue
        n += 1
        d += x != y
    return d / n if n else None


def matrix(seqs, dist):
    names = list(seqs)
    return names, [[dist(seqs[i], seqs[j]) if i != j else 0.0 for j in names] for i in names]


# --- writers ----------------------------------------------------------------------------------

def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", newline="\n") as f:
        f.write(text)


def word(name):
    return name.replace(" ", "_")


def orv_header(title, description, fmt):
    for text in [title] + list(description or []):
        bad = set(text) & set("'\";[]#!{}")
        assert not bad, "%r holds characters the header reads as syntax: %s" % (text, "".join(sorted(bad)))
    lines = ["#orva", "!Title %s;" % title]
    if description:
        lines.append("!Description")
        lines += ["    " + d for d in description]
        lines.append(";")
    lines.append(fmt)
    lines.append("")
    return lines


def orv_sequences(title, description, seqs, datatype="nucleotide", groups=None, interleave=0,
                  identical=False, domains=None, codetable=None, width=60):
    """Own-format sequence file. Domains: (first site, last site + 1, statement) in site order;
    interleave > 0 writes blocks of that many sites, else each sequence whole in lines of width."""
    groups = groups or {}
    names = list(seqs)
    fmt = "!Format DataType=%s NSeqs=%d NSites=%d" % (
        "Protein" if datatype == "protein" else "DNA", len(names), len(seqs[names[0]]))
    fmt += "\n  Indel=- Missing=?%s%s%s;" % (
        " Identical=." if identical else "",
        " DataFormat=Interleaved" if interleave else " DataFormat=Continuous",
        (" CodeTable=" + codetable) if codetable else "")
    lines = orv_header(title, description, fmt)
    shown = dict(seqs)
    if identical:
        first = seqs[names[0]]
        for n in names[1:]:
            shown[n] = "".join("." if c == f and c not in "-?" else c for c, f in zip(seqs[n], first))
    labels = {n: "#" + word(n) + ("{" + groups[n] + "}" if n in groups else "") for n in names}
    pad = max(len(v) for v in labels.values()) + 2
    sites = len(seqs[names[0]])
    stretches = [(0, sites, None)] if not domains else domains
    for first, last, statement in stretches:
        if statement:
            lines.append(statement)
        if interleave:
            for start in range(first, last, interleave):
                end = min(last, start + interleave)
                for n in names:
                    lines.append(labels[n].ljust(pad) + shown[n][start:end])
                lines.append("")
        else:
            for n in names:
                lines.append(labels[n])
                s = shown[n][first:last]
                lines += [s[k:k + width] for k in range(0, len(s), width)]
            lines.append("")
    return "\n".join(lines) + "\n"


def orv_distances(title, description, names, m, layout="lowerleft", groups=None, decimals=6):
    groups = groups or {}
    lines = orv_header(title, description,
                       "!Format DataType=Distance DataFormat=%s NTaxa=%d;" %
                       ("LowerLeft" if layout == "lowerleft" else "UpperRight", len(names)))
    for n in names:
        lines.append("#" + word(n) + ("{" + groups[n] + "}" if n in groups else ""))
    lines.append("")
    k = len(names)
    for i in range(k):
        row = range(i) if layout == "lowerleft" else range(i + 1, k)
        if layout == "lowerleft" and i == 0:
            continue
        if layout != "lowerleft" and i == k - 1:
            continue
        lines.append(" ".join("?" if m[i][j] is None else "%.*f" % (decimals, m[i][j]) for j in row))
    return "\n".join(lines) + "\n"


def fasta(seqs, width=60):
    out = []
    for n, s in seqs.items():
        out.append(">" + n)
        out += [s[k:k + width] for k in range(0, len(s), width)]
    return "\n".join(out) + "\n"


def own_tree_text(title, root, names):
    """The program's own tree text: taxa numbered from 1, the tree as nested numbers."""
    number = {n: i + 1 for i, n in enumerate(names)}

    def walk(node):
        if not node.children:
            return str(number[node.name])
        return "(" + ",".join(walk(c) for c in node.children) + ")"
    lines = ["#orva", "!Title: %s;" % title, "!Format: datatype=tree ntaxa=%d;" % len(names), ""]
    lines += ["[%d] #%s" % (i + 1, word(n)) for i, n in enumerate(names)]
    lines += ["", "#ORVATree=" + walk(root) + ";"]
    return "\n".join(lines) + "\n"


def abi_trace(rng, name, calls, spacing=12):
    """An ABIF trace whose peaks (Gaussian, with noise and a weaker neighbour signal) give the calls."""
    samples = spacing * (len(calls) + 2)
    channels = {b: [0.0] * samples for b in "ACGT"}
    peaks = []
    for i, base in enumerate(calls):
        centre = spacing * (i + 1) + int(rng.random() * 3) - 1
        peaks.append(centre)
        height = 600 + 900 * rng.random()
        for b in "ACGT":
            h = height if b == base else height * 0.08 * rng.random()
            for x in range(max(0, centre - 3 * spacing), min(samples, centre + 3 * spacing)):
                channels[b][x] += h * math.exp(-((x - centre) / (0.28 * spacing)) ** 2)
    data = {b: [min(32000, int(v + 15 * rng.random())) for v in channels[b]] for b in "ACGT"}
    order = "GATC"
    entries = [abif.pstring("SMPL", 1, name), abif.chars("FWO_", 1, order),
               abif.chars("PBAS", 1, calls), abif.chars("PBAS", 2, calls),
               abif.shorts("PLOC", 1, peaks), abif.shorts("PLOC", 2, peaks),
               abif.chars("PCON", 2, "".join(chr(20 + int(40 * rng.random())) for _ in calls))]
    entries += [abif.shorts("DATA", 9 + k, data[b]) for k, b in enumerate(order)]
    return abif.abif_bytes(entries)


def subset(seqs, names, first=0, last=None):
    return {n: seqs[n][first:last] for n in names}


# --- the general example files ------------------------------------------------------------------

DROSOPHILA = ["D_melanogaster", "D_simulans", "D_sechellia", "D_mauritiana", "D_yakuba", "D_erecta",
              "D_ananassae", "D_pseudoobscura", "D_persimilis", "D_willistoni", "D_virilis"]
MT_TAXA = ["Platypus", "Wallaroo", "Possum", "Armadillo", "Elephant", "Hedghog", "Mole", "Horse", "Donkey", "Pig",
           "Cow", "Sheep", "FinWhale", "Rabbit", "Mouse", "Baboon", "Human", "Loris", "Cebus", "Cat", "Dog"]
SIMULATED = "Simulated with a fixed seed by scripts/make_example_files.py, not real sequences."


def names(prefix, n):
    return ["%s%02d" % (prefix, i + 1) for i in range(n)]


def dloop(rng):
    """Human mitochondrial D-loop haplotypes of three populations (simulated)."""
    pops = [("Africa", "Afr", 10, 0.030), ("Europe", "Eur", 7, 0.012), ("Asia", "Asi", 7, 0.014)]
    subtrees, groups = [], {}
    for group, prefix, n, depth in pops:
        t = yule_tree(rng, names(prefix, n), depth)
        t.length = 0.045 - depth
        subtrees.append(t)
        groups.update({x: group for x in tips(t)})
    eurasia = Node(None, 0.015, [subtrees[1], subtrees[2]])
    subtrees[0].length = 0.045 - 0.030 + 0.015
    eurasia.length = 0.045 - 0.045 + 0.015
    root = Node(None, 0.0, [subtrees[0], eurasia])
    root.order = sorted(groups)
    seqs = evolve_nuc(rng, root, 420, kappa=20.0, freqs=(0.30, 0.30, 0.28, 0.12), shape=0.3)
    return seqs, groups


def gene_family(rng):
    """A species tree of six vertebrates and a gene tree with one duplication before the split of
    mammals and birds, with one copy lost in the chicken."""
    species = ["human", "chimpanzee", "mouse", "rat", "chicken", "zebrafish"]

    def sp_tree(suffix, keep):
        def leaf(s):
            return Node(s + suffix, 0.05 + 0.1 * rng.random())

        def inner(*kids):
            kids = [k for k in kids if k is not None]
            if len(kids) == 1:
                return kids[0]
            return Node(None, 0.03 + 0.08 * rng.random(), kids)
        pick = lambda s: leaf(s) if s in keep else None  # noqa: E731
        return inner(inner(inner(pick("human"), pick("chimpanzee")), inner(pick("mouse"), pick("rat"))),
                     pick("chicken"))
    species_root = Node(None, 0.0, [sp_tree("", species), Node("zebrafish", 0.4)])
    copy_a = sp_tree("A", species)
    copy_b = sp_tree("B", [s for s in species if s != "chicken"])
    gene_root = Node(None, 0.0, [Node(None, 0.1, [copy_a, copy_b]), Node("zebrafishA", 0.45)])
    mapping = ["%s=%s" % (t, t[:-1]) for t in tips(gene_root)]
    species_nwk = newick_tree(species_root, lengths=False)
    return newick_tree(gene_root, digits=4) + "\n", species_nwk + "\n", "\n".join(mapping) + "\n"


def make_general(work, wood, laura, chloro, yeast):
    files = {}
    rng = random.Random(101)
    first = next(iter(wood.values()))
    files["ABI01.abi"] = abi_trace(rng, "ABI01", first[120:420].replace("N", "N"))
    files["Chloroplast_AA.orv"] = orv_sequences(
        "Chloroplast proteins",
        ["Amino-acid alignment of 15 chloroplast genes of 19 species of the chloroplast data of phangorn."],
        chloro, datatype="protein", interleave=60)
    files["Contigs.orv"] = orv_sequences(
        "Yeast contigs", ["The first 6,000 sites of the yeast alignment of phangorn: 106 genes of eight species."],
        yeast)
    rng = random.Random(102)
    crabs = ["Cancer", "Carcinus", "Callinectes", "Portunus", "Uca", "Ocypode", "Grapsus", "Pachygrapsus",
             "Pagurus", "Birgus", "Coenobita", "Lithodes", "Paralithodes", "Galathea"]
    tree = yule_tree(rng, crabs, 0.35, clock=False)
    rrna = add_gaps(rng, evolve_nuc(rng, tree, 640, kappa=3.0, freqs=(0.27, 0.22, 0.30, 0.21), shape=0.3),
                    14, 6)
    crab_groups = {n: ("Brachyura" if i < 8 else "Anomura") for i, n in enumerate(crabs)}
    files["Crab_rRNA.orv"] = orv_sequences("Ribosomal RNA of crabs", [SIMULATED], rrna, groups=crab_groups,
                                           identical=True, interleave=80)
    rng = random.Random(103)
    hap, hap_groups = dloop(rng)
    files["Human_Dloop.orv"] = orv_sequences("Human mitochondrial D-loop", [SIMULATED], hap, groups=hap_groups,
                                             identical=True, interleave=70)
    wnames, wm = read_tsv_matrix(os.path.join(work, "woodmouse_k80.tsv"))
    files["Distance_Data.orv"] = orv_distances(
        "Woodmouse distances",
        ["Kimura 2-parameter distances with pairwise deletion by dist.dna of ape between the 15",
         "cytochrome b sequences of the woodmouse data of ape."], wnames, wm)
    rng = random.Random(104)
    tree = yule_tree(rng, DROSOPHILA, 0.30, clock=False)
    adh = add_gaps(rng, evolve_codons(rng, tree, 256, kappa=2.5, omega=0.12), 3, 2, unit=3)
    files["Drosophila_Adh.orv"] = orv_sequences(
        "Drosophila alcohol dehydrogenase", [SIMULATED, "Protein-coding, standard genetic code."], adh,
        codetable="Standard", interleave=60,
        domains=[(0, 768, "!Domain=Adh Gene=Adh Property=Coding CodonStart=1;")])
    rng = random.Random(105)
    hla_tree = Node(None, 0.0, [Node(None, 0.04, [Node("HLA-A", 0.06), Node("HLA-B", 0.07)]), Node("HLA-C", 0.09)])
    hla = evolve_codons(rng, hla_tree, 182, kappa=3.0, omega=0.8)
    files["HLA-3Seq.orv"] = orv_sequences(
        "Three HLA class I sequences", [SIMULATED, "Exons 2 and 3, protein-coding, standard genetic code."], hla,
        codetable="Standard",
        domains=[(0, 270, "!Domain=Exon_2 Gene=HLA Property=Coding CodonStart=1;"),
                 (270, 546, "!Domain=Exon_3 Gene=HLA Property=Coding CodonStart=1;")])
    rng = random.Random(106)
    hsp_names = ["Homo_sapiens", "Mus_musculus", "Gallus_gallus", "Xenopus_laevis", "Danio_rerio",
                 "Drosophila_melanogaster", "Caenorhabditis_elegans", "Arabidopsis_thaliana",
                 "Oryza_sativa", "Saccharomyces_cerevisiae", "Escherichia_coli", "Bacillus_subtilis"]
    hsp = add_gaps(rng, evolve_protein(rng, yule_tree(rng, hsp_names, 0.9, clock=False), 160), 10, 5)
    files["hsp20.fas"] = fasta(hsp)
    files["hsp20.orv"] = orv_sequences("Small heat-shock proteins (hsp20)", [SIMULATED], hsp, datatype="protein")
    hn, hm = matrix(hap, k2p)
    files["Hum_Dist.orv"] = orv_distances(
        "Human D-loop distances",
        ["Kimura 2-parameter distances with pairwise deletion between the haplotypes of Human_Dloop.orv."],
        hn, hm, layout="upperright", groups=hap_groups)
    files["mtCDNA.orv"] = orv_sequences(
        "Mammalian mitochondrial DNA",
        ["21 mammals of the Laurasiatherian alignment of phangorn: the tree in mtCDNA.nwk and the",
         "calibrations in mtCDNACalibration.txt belong to these data."],
        subset(laura, MT_TAXA), interleave=60)
    # The program reads a node's name only when it is quoted.
    files["mtCDNA.nwk"] = open(os.path.join(work, "mtcdna.nwk")).read().replace(")Primates:", ")'Primates':")
    files["mtCDNACalibration.txt"] = (
        "!MRCA='Catarrhini' TaxonA=Human TaxonB=Baboon minTime=25 maxTime=33\n"
        "!NodeName='Primates' minTime=60 maxTime=80;\n")
    files["NewickTree.nwk"] = open(os.path.join(work, "woodmouse_nj.nwk")).read()
    rng = random.Random(107)
    gene, species, mapping = gene_family(rng)
    files["gene_tree.nwk"] = gene
    files["species_tree.nwk"] = species
    files["taxa_to_species_map.txt"] = mapping
    return files


def read_tsv_matrix(path):
    rows = [line.rstrip("\n").split("\t") for line in open(path)]
    names = rows[0][1:]
    return names, [[float(v) for v in r[1:]] for r in rows[1:]]


# --- the textbook exercises ------------------------------------------------------------------------

MAMMALS = ["Human", "Chimpanzee", "Gorilla", "Orangutan", "Gibbon", "Macaque", "Marmoset", "Mouse", "Rat",
           "Rabbit", "Cow", "Pig", "Dog", "Cat", "Horse", "Opossum"]


def sim_nuc(seed, n, sites, depth=0.3, clock=False, shape=0.5, gaps=0):
    rng = random.Random(seed)
    tree = yule_tree(rng, MAMMALS[:n] if n <= len(MAMMALS) else names("Seq", n), depth, clock)
    seqs = evolve_nuc(rng, tree, sites, kappa=4.0, shape=shape)
    if gaps:
        seqs = add_gaps(rng, seqs, gaps, 5)
    return seqs, tree


def sim_codons(seed, n, codons, depth=0.3, omega=0.2, clock=False, gaps=0):
    rng = random.Random(seed)
    tree = yule_tree(rng, MAMMALS[:n], depth, clock)
    seqs = evolve_codons(rng, tree, codons, omega=omega)
    if gaps:
        seqs = add_gaps(rng, seqs, gaps, 3, unit=3)
    return seqs, tree


def sim_protein(seed, n, sites, depth=0.6):
    rng = random.Random(seed)
    tree = yule_tree(rng, MAMMALS[:n], depth, clock=False)
    return add_gaps(rng, evolve_protein(rng, tree, sites), n // 2, 4)


def coding(title, seqs, *notes, domains=None, **kw):
    sites = len(next(iter(seqs.values())))
    return orv_sequences(title, [SIMULATED, "Protein-coding, standard genetic code."] + list(notes), seqs,
                         codetable="Standard",
                         domains=domains or [(0, sites, "!Gene=%s Property=Coding CodonStart=1;" % title.split()[0])],
                         **kw)


def sim(title, seqs, **kw):
    return orv_sequences(title, [SIMULATED], seqs, **kw)


def make_textbook(wood, laura, chloro, yeast):
    f = {}
    f["Pg024_Chap_02_Exp_01_Data.orv"] = coding("Globin coding sequences", sim_codons(24, 6, 100)[0])
    f["Pg027_Chap_02_Exp_02_Data.orv"] = orv_sequences(
        "Chloroplast proteins, eight species", ["The first 300 sites of the chloroplast data of phangorn."],
        subset(chloro, list(chloro)[:8], 0, 300), datatype="protein")
    f["Pg041_Chap_03_Exp_01_Data.orv"] = orv_sequences(
        "Woodmouse cytochrome b", ["The woodmouse data of ape: 15 sequences of 965 sites."], wood, interleave=60)
    two = sim_codons(59, 10, 270)[0]
    f["Pg059_Chap_04_Exp_01_Data.orv"] = coding(
        "Two genes", two, interleave=60,
        domains=[(0, 450, "!Domain=geneA Gene=geneA Property=Coding CodonStart=1;"),
                 (450, 810, "!Domain=geneB Gene=geneB Property=Coding CodonStart=1;")])
    f["Pg066_Chap_04_Exp_02_Data.orv"] = coding("Lysozyme coding sequences", sim_codons(66, 8, 200)[0],
                                                identical=True, interleave=60)
    f["Pg067_Chap_04_Exp_03_Data.orv"] = coding("MHC coding sequences", sim_codons(67, 5, 300, omega=1.5)[0],
                                                "Simulated with more amino-acid changes than silent ones.")
    f["Pg068_Chap_04_Fig_02_Data.orv"] = sim("Cytochrome c proteins", sim_protein(68, 6, 120), datatype="protein")
    f["Pg079_Chap_05_Fig_05_Data.orv"] = orv_sequences(
        "Twelve mammals", ["The first 1,000 sites of 12 taxa of the Laurasiatherian data of phangorn."],
        subset(laura, MT_TAXA[:12], 0, 1000), interleave=60)
    dn, dm = matrix(subset(laura, MT_TAXA[:12]), k2p)
    f["Pg090_Chap_06_Exp_01_Data.orv"] = orv_distances(
        "Distances of twelve mammals",
        ["Kimura 2-parameter distances of the 12 taxa of Pg079_Chap_05_Fig_05_Data.orv, all 3,179 sites."], dn, dm)
    f["Pg092_Chap_06_Fig_02_Data.orv"] = sim("Eight sequences, clock-like", sim_nuc(92, 8, 500, clock=True)[0])
    cn, cm = matrix(subset(chloro, list(chloro)[:10]), p_distance_aa)
    f["Pg102_Chap_06_Exp_02_Data.orv"] = orv_distances(
        "Protein p-distances", ["Proportions of differing amino acids of 10 taxa of the chloroplast data of phangorn."],
        cn, cm, layout="upperright")
    f["Pg109_Chap_06_Exp_03_Data.orv"] = orv_sequences(
        "Yeast genes", ["Sites 1 to 2,000 of the yeast alignment of phangorn."], subset(yeast, list(yeast), 0, 2000),
        interleave=50)
    small, small_tree = sim_nuc(117, 6, 24, depth=0.5, shape=1.0)
    f["Pg117_Chap_07_Fig_01_Data.orv"] = sim("Six short sequences", small)
    f["Pg117_Chap_07_Fig_01_Tree.orv"] = own_tree_text("Tree of six short sequences", small_tree, list(small))
    f["Pg121_Chap_07_Exp_01_Data.orv"] = sim("Sixteen sequences with gaps", sim_nuc(121, 16, 900, gaps=12)[0],
                                             interleave=60)
    f["Pg134_Chap_07_Exp_02_Data.orv"] = orv_sequences(
        "Chloroplast proteins", ["The first 800 sites of the chloroplast data of phangorn."],
        subset(chloro, list(chloro), 0, 800), datatype="protein", interleave=60)
    f["Pg136_Chap_07_Exp_03_Data.orv"] = orv_sequences(
        "Mammals, sites 1001 to 2200", ["Sites 1,001 to 2,200 of 21 taxa of the Laurasiatherian data of phangorn."],
        subset(laura, MT_TAXA, 1000, 2200), interleave=60)
    f["Pg138_Chap_07_Exp_04_Data.orv"] = coding("Opsin coding sequences", sim_codons(138, 12, 200)[0])
    f["Pg151_Chap_08_Exp_01_Data.orv"] = sim("Ten sequences", sim_nuc(151, 10, 1200)[0], interleave=60)
    f["Pg156_Chap_08_Exp_02_Data.orv"] = orv_sequences(
        "Sixteen mammals", ["16 taxa of the Laurasiatherian data of phangorn, all 3,179 sites."],
        subset(laura, MT_TAXA[:16]), interleave=60)
    f["Pg158_Chap_08_Exp_03_Data.orv"] = sim("Ten proteins", sim_protein(158, 10, 300), datatype="protein")
    f["Pg174_Chap_09_Exp_01_Data.orv"] = sim("Fourteen sequences", sim_nuc(174, 14, 800, shape=0.3)[0],
                                             interleave=60)
    f["Pg183_Chap_09_Fig_04_Data.orv"] = coding("Rhodopsin coding sequences", sim_codons(183, 9, 240)[0])
    f["Pg189_Chap_10_Fig_01_Data.orv"] = sim("Five short sequences", sim_nuc(189, 5, 40, shape=1.0)[0])
    f["Pg195_Chap_10_Exp_01_Data.orv"] = coding("Lysozyme coding sequences", sim_codons(195, 8, 180)[0])
    f["Pg200_Chap_10_Exp_02_Data.orv"] = orv_sequences(
        "Chloroplast proteins, twelve species", ["Sites 1,001 to 1,600 of the chloroplast data of phangorn."],
        subset(chloro, list(chloro)[:12], 1000, 1600), datatype="protein")
    f["Pg204_Chap_10_Exp_03_Data.orv"] = sim("Ten sequences", sim_nuc(204, 10, 600)[0])
    clock1, tree1 = sim_nuc(212, 10, 1000, depth=0.25, clock=True)
    f["Pg212_Chap_11_Exp_01_Data.orv"] = sim("Ten sequences under a clock", clock1, interleave=60)
    f["Pg212_Chap_11_Exp_01_Tree.nwk"] = newick_tree(tree1) + "\n"
    f["Pg212_Chap_11_Exp_01_Data.GZF"] = not_read("Pg212_Chap_11_Exp_01_Data", "Pg212_Chap_11_Exp_01_Data.orv")
    clock2, tree2 = sim_codons(219, 12, 300, depth=0.3, clock=True)
    f["Pg219_Chap_11_Exp_02_Data.orv"] = coding("Coding sequences under a clock", clock2, interleave=60)
    f["Pg219_Chap_11_Exp_02_Data.nwk"] = newick_tree(tree2) + "\n"
    f["Pg219_Chap_11_Exp_02_Data.GZF"] = not_read("Pg219_Chap_11_Exp_02_Data", "Pg219_Chap_11_Exp_02_Data.orv")
    rng = random.Random(226)
    three = Node(None, 0.0, [Node(None, 0.02, [Node("Human", 0.06), Node("Mouse", 0.14)]), Node("Opossum", 0.2)])
    f["Pg226_Chap_11_Exp_03_Data.orv"] = sim("Three sequences with unequal rates",
                                             evolve_nuc(rng, three, 1500, shape=1.0))
    f["Pg253_Chap_12_Exp_01_Data.orv"] = coding("Antigen coding sequences", sim_codons(253, 8, 300, omega=2.0)[0],
                                                "Simulated with more amino-acid changes than silent ones.")
    mixed = sim_codons(258, 10, 160, omega=0.1)[0]
    rng = random.Random(2580)
    fast = evolve_codons(rng, yule_tree(rng, list(mixed), 0.3, clock=False), 140, omega=3.0)
    both = {n: mixed[n] + fast[n] for n in mixed}
    f["Pg258_Chap_12_Exp_02_Data.orv"] = coding(
        "Two domains", both, "The second domain was simulated with more amino-acid changes than silent ones.",
        domains=[(0, 480, "!Domain=conserved Gene=receptor Property=Coding CodonStart=1;"),
                 (480, 900, "!Domain=variable Gene=receptor Property=Coding CodonStart=1;")])
    f["Pg273_Chap_13_Exp_01_Data.dat"] = population_text(
        "Pg273_Chap_13_Exp_01_Data.dat", "allele frequencies of four loci in five populations", 273)
    f["Pg282_Chap_13_Exp_02_Ppa.dat"] = population_text(
        "Pg282_Chap_13_Exp_02_Ppa.dat", "allele frequencies of a sample of bonobos", 2821)
    f["Pg282_Chap_13_Exp_02_Ptr.dat"] = population_text(
        "Pg282_Chap_13_Exp_02_Ptr.dat", "allele frequencies of a sample of chimpanzees", 2822)
    f["README.txt"] = README
    return f


def not_read(stem, partner):
    return ("%s.GZF\n\nThis file stands for the exercise's data in a compressed format of another program, "
            "which ORVA does not read.\nThe same data are in %s in ORVA's own format; open that file "
            "instead.\n" % (stem, partner))


def population_text(name, what, seed):
    rng = random.Random(seed)
    lines = [name, "", "A plain-text table of %s (simulated). No analysis of ORVA reads this" % what,
             "file; it is kept as the data of the exercise. Columns: locus, allele, frequency.", ""]
    for locus in range(1, 5):
        weights = [rng.random() + 0.05 for _ in range(3)]
        total = sum(weights)
        for allele, w in enumerate(weights):
            lines.append("L%d\t%d\t%.3f" % (locus, allele + 1, w / total))
    return "\n".join(lines) + "\n"


README = """Zelquor2000: data files of the textbook exercises

The files are named after the page, chapter and exercise (Exp) or figure (Fig) they belong to,
for example Pg024_Chap_02_Exp_01_Data.orv for exercise 1 of chapter 2 on page 24.

  *.orv   data in ORVA's own format (sequences or distances); Pg117_Chap_07_Fig_01_Tree.orv
          holds a tree in ORVA's own tree text
  *.nwk   trees in Newick format that belong to the .orv file of the same exercise
  *.GZF   stand-ins for files of another program; each says which .orv file holds its data
  *.dat   plain-text tables of the population-genetics exercises, which no analysis reads

Most sequences were simulated with fixed seeds; the others come from the R packages ape
(woodmouse) and phangorn (Laurasiatherian, chloroplast, yeast). Each file's description says which.
"""


def make_fixtures(wood, orva_run):
    write(os.path.join(FIXTURES, "woodmouse.orv"), orv_sequences(
        "woodmouse", ["The woodmouse data of ape: 15 cytochrome b sequences of 965 sites."], wood, interleave=60))
    if not orva_run:
        return
    out = subprocess.run([orva_run, "distance", os.path.join(FIXTURES, "woodmouse.orv"),
                          "Model/Method=Maximum Composite Likelihood"],
                         check=True, capture_output=True, text=True).stdout.splitlines()
    n = int(out[0])
    rows = [line.split("\t") for line in out[1:n + 1]]
    names_ = [r[0] for r in rows]
    m = [[None if v == "n/c" else float(v) for v in r[1:]] for r in rows]
    write(os.path.join(FIXTURES, "woodmouse_mcl.orv"), orv_distances(
        "woodmouse MCL distances",
        ["Maximum Composite Likelihood distances of woodmouse.orv as the program computes them",
         "with its default rows."], names_, m, decimals=10))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--orva-run", help="the runner, to remake the MCL fixture")
    args = ap.parse_args()
    work = tempfile.mkdtemp(prefix="orva-examples-")
    subprocess.run(["Rscript", "--vanilla", "-e", R_EXPORT, work], check=True, stderr=subprocess.DEVNULL)
    wood = read_fasta(os.path.join(work, "woodmouse.fasta"))
    laura = read_fasta(os.path.join(work, "laurasiatherian.fasta"))
    chloro = read_fasta(os.path.join(work, "chloroplast.fasta"))
    yeast = read_fasta(os.path.join(work, "yeast.fasta"))
    general = make_general(work, wood, laura, chloro, yeast)
    book = make_textbook(wood, laura, chloro, yeast)
    for name, data in general.items():
        (write if isinstance(data, str) else write_bytes)(os.path.join(OUT, name), data)
    for name, data in book.items():
        write(os.path.join(BOOK, name), data)
    make_fixtures(wood, args.orva_run)
    print("wrote %d general and %d textbook files" % (len(general), len(book)))


def write_bytes(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
