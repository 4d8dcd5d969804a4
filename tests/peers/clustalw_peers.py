"""The in-process ClustalW aligner (orva_run clustalw) against Debian's clustalw 2.1 on real and
simulated unaligned sequences, DNA and protein, 6 to 200 sequences: EMBOSS's globins,
tropomyosin, the PF00032 Pfam seed (gaps removed) and ecoli6s, ClustalW's own nuc.data and
nuc2.data, MUSCLE's example.fa and two small simulated sets with identical sequences (DNA and
protein); with ORVA_PEERS_FULL=1 also IQ-TREE's example.phy (gaps removed), ape's woodmouse,
phangorn's 19 influenza NA genes and 45 HIV genes, 60 x 1,000 and 100 x 1,500 DNA sets simulated
with indels and identical sequences, and 200 simulated proteins. The options of the dialog's
protein and DNA pages (matrices, negative matrix, penalties, residue-specific and hydrophilic
penalties, gap separation distance, end-gap separation, divergence cutoff, transition weight) are
swept on the small sets; a user guide tree is the progressive check below; the gaps of the
ecoli6s and PF00032 alignments are kept once (keep predefined gaps). Four checks per set and
option set, each a failure on any difference:

- pairwise: every "Sequences (i:j) Aligned. Score: k" line of clustalw -ALIGN is our percent
  identity truncated, as clustalw prints it;
- guide tree: our re-rooted tree against clustalw's .dnd, unrooted (DendroPy): RF 0 and every
  branch within 1e-5 (both print 5 decimals);
- progressive stage: clustalw -USETREE=our tree gives our rows (letter case ignored) and our
  "Group k" lines;
- end to end: our rows are clustalw -ALIGN's rows.

clustalw's command line turns -ENDGAPS into end-gap separation off (its default), so end-gap
separation on is set through its menus, the way its users set it there (the DNA options page
has no end-gap switch, so it is swept on protein only)."""
import os
import random
import re
import shutil
import subprocess
import sys

from orva_peer_helpers import FULL, ORVA_RUN, failures, finish, read_paml_seqs, work_folder
from simulated_sets import read_fasta, simulated_protein

try:
    import dendropy
    from dendropy.calculate import treecompare
except ImportError:  # pragma: no cover
    sys.exit("clustalw_peers: DendroPy (python3-dendropy) is needed")

CLUSTALW = shutil.which("clustalw")
if not CLUSTALW:
    sys.exit("clustalw_peers: clustalw is not installed")

EMBOSS = "/usr/share/EMBOSS/test/data"
PHANGORN = "/usr/lib/R/site-library/phangorn/extdata/trees"
TMP = work_folder("clustalw_peers_")
notes = []


def write_set(name, rows, keep_gaps=False):
    """Rows (name, sequence) with gaps removed (or written as '-') as FASTA under plain names s1..sn,
    which both programs keep as they are."""
    path = os.path.join(TMP, name + ".fa")
    with open(path, "w") as f:
        for i, (_, s) in enumerate(rows):
            s = s.replace(".", "-").replace("?", "")
            f.write(f">s{i + 1}\n{s if keep_gaps else s.replace('-', '')}\n")
    return path


def stockholm(path):
    seqs = {}
    order = []
    for line in open(path):
        if not line.strip() or line.startswith("#") or line.startswith("//"):
            continue
        n, s = line.split()
        if n not in seqs:
            order.append(n)
            seqs[n] = ""
        seqs[n] += s
    return [(n, seqs[n]) for n in order]


def phylip(path):
    lines = [l for l in open(path) if l.strip()]
    n = int(lines[0].split()[0])
    return [(l.split()[0], "".join(l.split()[1:])) for l in lines[1:n + 1]]


def simulated_dna(count, length, seed, source="pax6_cdna.fasta", twins=0.0):
    """Count DNA sequences of about Length bases evolved along a random tree from the first Length
    bases of an EMBOSS sequence: substitutions and indels of 1..6 bases; a share Twins of the
    splits leave one side unchanged, so identical sequences (zero distances) occur."""
    root = "".join(s for _, s in read_fasta(os.path.join(EMBOSS, source))[:1])[:length].upper()
    rng = random.Random(seed)

    def evolve(seq, t):
        if rng.random() < twins:
            return seq
        seq = list(seq)
        for _ in range(int(len(seq) * t)):
            p = rng.randrange(len(seq))
            seq[p] = rng.choice("ACGT")
        for _ in range(int(len(seq) * t / 10)):
            p = rng.randrange(len(seq))
            k = rng.randint(1, 6)
            if rng.random() < 0.5:
                del seq[p:p + k]
            else:
                seq[p:p] = [rng.choice("ACGT") for _ in range(k)]
        return "".join(seq)

    leaves = [root]
    while len(leaves) < count:
        i = rng.randrange(len(leaves))
        a = leaves.pop(i)
        leaves += [evolve(a, rng.uniform(0.02, 0.08)), evolve(a, rng.uniform(0.02, 0.08))]
    return [(f"sim{i + 1}", s) for i, s in enumerate(leaves)]


def ours(path, rows, extra=()):
    cmd = [ORVA_RUN, "clustalw", path, *rows, "--distances", "--tree", "--steps", *extra]
    r = subprocess.run(cmd, capture_output=True, text=True, timeout=3600)
    if r.returncode != 0:
        failures.append(f"orva_run clustalw {os.path.basename(path)} {' '.join(rows)}: {r.stderr.strip()}")
        return None
    lines = r.stdout.splitlines()
    n = int(lines[0])
    dist = [[float(x) for x in l.split("\t")[1:]] for l in lines[1:n + 1]]
    tree = lines[n + 1]
    steps, k = [], n + 2
    while k < len(lines) and not lines[k].startswith(">"):
        if lines[k].startswith("Group"):
            steps.append(lines[k])
        k += 1
    fasta = []
    for l in lines[k:]:
        if l.startswith(">"):
            fasta.append([l[1:], ""])
        else:
            fasta[-1][1] += l
    return dist, tree, steps, fasta


def pair_scores(text):
    return {(int(a), int(b)): int(s) for a, b, s in re.findall(r"Sequences \((\d+):(\d+)\) Aligned\. Score:\s*(-?\d+)", text)}


def group_lines(text):
    return [re.sub(r"\s+", " ", l.strip()).replace("Score:", "Score: ") for l in text.splitlines() if l.startswith("Group")]


def clustal(path, flags, dtype, tag, usetree=None):
    out = os.path.join(TMP, tag.replace("/", "_") + ".cw.fa")
    dnd = os.path.join(TMP, tag.replace("/", "_") + ".cw.dnd")
    cmd = [CLUSTALW, f"-INFILE={path}", f"-TYPE={dtype}", "-OUTPUT=FASTA", "-OUTORDER=INPUT", f"-OUTFILE={out}", *flags]
    cmd += [f"-USETREE={usetree}"] if usetree else ["-ALIGN", f"-NEWTREE={dnd}"]
    r = subprocess.run(cmd, capture_output=True, text=True, timeout=3600, cwd=TMP)
    if r.returncode != 0:
        failures.append(f"clustalw {' '.join(cmd[1:])}: {r.stdout[-500:]} {r.stderr[-500:]}")
        return None
    return pair_scores(r.stdout), (open(dnd).read() if not usetree else None), group_lines(r.stdout), read_fasta(out)


def clustal_menus(path, tag, usetree=None):
    """clustalw driven through its menus with end-gap separation on: FASTA in input order, then the
    complete alignment (or the alignment on the guide tree Usetree)."""
    base = os.path.join(TMP, tag.replace("/", "_") + ".menu")
    # Sequence input; multiple alignments: screen display off; output: FASTA on, CLUSTAL off, input
    # order; multiple alignment parameters, protein gap parameters: end-gap separation on.
    keys = ["1", path, "2", "8", "9", "F", "1", "9", "", "6", "8", "5", "", ""]
    keys += ["3", base + ".fasta", usetree] if usetree else ["1", base + ".fasta", base + ".dnd"]
    keys += ["", "X"]
    # The menus read until X: the transcript goes to a file, and a run that never ends is stopped.
    with open(base + ".log", "w") as log:
        try:
            subprocess.run([CLUSTALW], input="\n".join(keys) + "\n", stdout=log, stderr=subprocess.STDOUT, text=True,
                           timeout=1800, cwd=TMP)
        except subprocess.TimeoutExpired:
            failures.append(f"clustalw menus on {os.path.basename(path)} did not end")
            return None
    text = open(base + ".log").read()
    if "Toggle End Gap Separation         :ON" not in text or not os.path.exists(base + ".fasta"):
        failures.append(f"clustalw menus on {os.path.basename(path)}: end-gap separation not set or no alignment written")
        return None
    return pair_scores(text), (open(base + ".dnd").read() if not usetree else None), group_lines(text), read_fasta(base + ".fasta")


def norm_steps(lines):
    return [re.sub(r"\s+", " ", l).strip() for l in lines]


def columns(rows):
    """The columns of an alignment as tuples of residue indexes (None for a gap)."""
    idx = [0] * len(rows)
    cols = set()
    for c in range(len(rows[0])):
        col = []
        for r, s in enumerate(rows):
            if s[c] == "-":
                col.append(None)
            else:
                col.append(idx[r])
                idx[r] += 1
        if any(x is not None for x in col):
            cols.add(tuple(col))
    return cols


def trees_match(ours_nwk, theirs_nwk):
    tns = dendropy.TaxonNamespace()
    a = dendropy.Tree.get(data=ours_nwk, schema="newick", taxon_namespace=tns, rooting="force-unrooted",
                          preserve_underscores=True)
    b = dendropy.Tree.get(data=theirs_nwk, schema="newick", taxon_namespace=tns, rooting="force-unrooted",
                          preserve_underscores=True)
    a.encode_bipartitions()
    b.encode_bipartitions()
    rf = treecompare.symmetric_difference(a, b)
    if rf != 0:
        return rf, None
    la = {e.bipartition: e.length or 0.0 for e in a.postorder_edge_iter() if e.tail_node is not None}
    lb = {e.bipartition: e.length or 0.0 for e in b.postorder_edge_iter() if e.tail_node is not None}
    # An unrooted tree read from a rooted one has the two root edges joined: compare by bipartition.
    worst = 0.0
    for bp, length in la.items():
        if bp in lb:
            worst = max(worst, abs(length - lb[bp]))
    return 0, worst


def rows_differ(tag, what, mine, theirs):
    """A failure naming the first rows that differ and the share of the peer's columns that are ours."""
    if len(mine) == len(theirs) and all(a[1].upper() == b[1].upper() for a, b in zip(mine, theirs)):
        return False
    diff = [i + 1 for i, (a, b) in enumerate(zip(mine, theirs)) if a[1].upper() != b[1].upper()]
    theirs_cols = columns([s.upper() for _, s in theirs])
    share = len(theirs_cols & columns([s.upper() for _, s in mine])) / len(theirs_cols)
    failures.append(f"{tag}: rows differ from {what} at sequences {diff[:5]} ({len(diff)} of {len(theirs)}; "
                    f"{100 * share:.1f}% of its columns are ours)")
    return True


def check(tag, path, dtype, rows, flags):
    endgaps = "EndGapSeperation=ON" in rows
    rows_in = [s for _, s in read_fasta(path)]
    o = ours(path, rows)
    if o is None:
        return
    dist, tree, steps, fasta = o
    for k, (_, s) in enumerate(fasta):
        if s.replace("-", "").upper() != rows_in[k].replace("-", "").upper():
            failures.append(f"{tag}: row {k + 1} does not hold its input residues")
            return
    c = clustal_menus(path, tag) if endgaps else clustal(path, flags, dtype, tag)
    if c is None:
        return
    scores, dnd, csteps, cfasta = c
    # pairwise: clustalw prints the percent identity truncated; ours is 100 x (1 - D) in single
    # precision, so an integer percent may come back a hair below itself.
    n = len(dist)
    if len(scores) != n * (n - 1) // 2:
        failures.append(f"{tag}: clustalw printed {len(scores)} pair scores for {n} sequences")
    bad = [(i, j, s, round(100 * (1 - dist[i - 1][j - 1]), 4)) for (i, j), s in scores.items()
           if int(100 * (1 - dist[i - 1][j - 1]) + 1e-4) != s]
    if bad:
        failures.append(f"{tag}: pairwise scores differ for {len(bad)} pairs, first {bad[:3]}")
    rf, worst = trees_match(tree, dnd)
    if rf != 0 or worst is None or worst > 1e-5 + 1e-9:
        failures.append(f"{tag}: guide tree RF {rf}, largest branch difference {worst}")
    # progressive stage on our re-rooted tree
    dndfile = os.path.join(TMP, tag.replace("/", "_") + ".ours.dnd")
    open(dndfile, "w").write(tree + "\n")
    u = clustal_menus(path, tag + ".u", usetree=dndfile) if endgaps else clustal(path, flags, dtype, tag + ".u", usetree=dndfile)
    if u is None:
        return
    _, _, usteps, ufasta = u
    mine, theirs = norm_steps(steps), norm_steps(usteps)
    if mine != theirs:
        first = next((k for k, (a, b) in enumerate(zip(mine, theirs)) if a != b), min(len(mine), len(theirs)))
        failures.append(f"{tag}: progressive steps differ from step {first + 1}: ours {mine[first:first + 2]} "
                        f"clustalw {theirs[first:first + 2]}")
    rows_differ(tag, "clustalw on our guide tree", fasta, ufasta)
    # end to end
    if not rows_differ(tag, "clustalw -ALIGN", fasta, cfasta):
        notes.append(f"{tag}: {len(fasta)} rows identical to clustalw's")


SETS = [
    ("globins", read_fasta(os.path.join(EMBOSS, "globins.fasta")), "PROTEIN"),
    ("nuc", read_fasta("/usr/share/doc/clustalw/examples/tests.clustalw/nuc.data"), "DNA"),
    ("ecoli6s", read_fasta(os.path.join(EMBOSS, "ecoli6s.fasta")), "DNA"),
    ("example_fa", read_fasta("/usr/share/doc/muscle3/examples/example.fa"), "PROTEIN"),
]
LARGE = [
    ("tropomyosin", read_fasta(os.path.join(EMBOSS, "tropomyosin.fasta")), "PROTEIN"),
    ("PF00032", stockholm(os.path.join(EMBOSS, "PF00032_seed.sth")), "PROTEIN"),
    ("nuc2", read_fasta("/usr/share/doc/clustalw/examples/tests.clustalw/nuc2.data"), "DNA"),
    ("twins_dna24", simulated_dna(24, 400, 20261217, twins=0.3), "DNA"),
    ("twins_prot16", simulated_protein(16, 20261217, twins=0.3), "PROTEIN"),
]
if FULL:
    # Half a minute and more each under the sanitizer build; the last three minutes each.
    LARGE.append(("example_phy", phylip("/usr/share/doc/iqtree/examples/example.phy"), "DNA"))
    wm = os.path.join(TMP, "woodmouse_src.fa")
    subprocess.run(["Rscript", "-e", f"library(ape); data(woodmouse); write.dna(woodmouse, '{wm}', format = 'fasta', colsep = '')"],
                   check=True, capture_output=True, timeout=120)
    LARGE.append(("woodmouse", read_fasta(wm), "DNA"))
    LARGE.append(("h3n2", read_fasta(os.path.join(PHANGORN, "H3N2_NA_20.fasta")), "DNA"))
    LARGE.append(("hiv45", read_paml_seqs(os.path.join(PHANGORN, "seqfile.txt")), "DNA"))
    LARGE.append(("simulated60", simulated_dna(60, 1000, 20261216), "DNA"))
    LARGE.append(("twins_dna100", simulated_dna(100, 1500, 20261218, twins=0.2), "DNA"))
    LARGE.append(("prot200", simulated_protein(200, 20261218, twins=0.1), "PROTEIN"))

PROTEIN_OPTIONS = [
    ("defaults", [], []),
    ("blosum", ["ProteinWeightMatrix=blosum"], ["-PWMATRIX=BLOSUM", "-MATRIX=BLOSUM"]),
    ("pam", ["ProteinWeightMatrix=pam"], ["-PWMATRIX=PAM", "-MATRIX=PAM"]),
    ("id", ["ProteinWeightMatrix=identity"], ["-PWMATRIX=ID", "-MATRIX=ID"]),
    ("negative", ["UseNegativeMatrix=ON", "ProteinWeightMatrix=blosum"], ["-NEGATIVE", "-PWMATRIX=BLOSUM", "-MATRIX=BLOSUM"]),
    ("negative_gonnet", ["UseNegativeMatrix=ON"], ["-NEGATIVE"]),
    ("nopgap", ["Residue-specificPenalties=OFF"], ["-NOPGAP"]),
    ("nohgap", ["HydrophillicPenalties=OFF"], ["-NOHGAP"]),
    ("endgaps", ["EndGapSeperation=ON"], None),
    ("gapdist0", ["GapSeperationDistance=0"], ["-GAPDIST=0"]),
    ("gapdist8", ["GapSeperationDistance=8"], ["-GAPDIST=8"]),
    ("maxdiv0", ["DelayDivergentCutoff=0"], ["-MAXDIV=0"]),
    ("maxdiv60", ["DelayDivergentCutoff=60"], ["-MAXDIV=60"]),
    ("penalties", ["ProteinPWGapOpeningPenalty=8", "ProteinPWGapExtensionPenalty=0.3",
                   "ProteinMAGapOpeningPenalty=7.5", "ProteinMAGapExtensionPenalty=0.15"],
     ["-PWGAPOPEN=8", "-PWGAPEXT=0.3", "-GAPOPEN=7.5", "-GAPEXT=0.15"]),
]
DNA_OPTIONS = [
    ("defaults", [], []),
    ("clustalw", ["DNAWeightMatrix=clustalw"], ["-PWDNAMATRIX=CLUSTALW", "-DNAMATRIX=CLUSTALW"]),
    ("clustalw_maxdiv60", ["DNAWeightMatrix=clustalw", "DelayDivergentCutoff=60"],
     ["-PWDNAMATRIX=CLUSTALW", "-DNAMATRIX=CLUSTALW", "-MAXDIV=60"]),
    ("negative", ["UseNegativeMatrix=ON"], ["-NEGATIVE"]),
    ("maxdiv0", ["DelayDivergentCutoff=0"], ["-MAXDIV=0"]),
    ("maxdiv60", ["DelayDivergentCutoff=60"], ["-MAXDIV=60"]),
    ("transweight0", ["TransitionWeightNEdit=0"], ["-TRANSWEIGHT=0"]),
    ("transweight1", ["TransitionWeightNEdit=1"], ["-TRANSWEIGHT=1"]),
    ("penalties", ["DNAPWGapOpeningPenalty=10", "DNAPWGapExtensionPenalty=5", "DNAMAGapOpeningPenalty=12",
                   "DNAMAGapExtensionPenalty=4"], ["-PWGAPOPEN=10", "-PWGAPEXT=5", "-GAPOPEN=12", "-GAPEXT=4"]),
]


def run_set(name, rows, dtype, options, keep_gaps=False):
    path = write_set(name + ("_gapped" if keep_gaps else ""), rows, keep_gaps)
    base = ["DataType=DNA"] if dtype == "DNA" else ["DataType=Protein"]
    for opt, ours_rows, flags in options:
        check(f"{name}/{opt}", path, dtype, base + ours_rows, flags)


only = os.environ.get("CLUSTALW_PEERS_ONLY")  # one set by name, for a quick look
for name, rows, dtype in SETS:
    if not only or only == name:
        run_set(name, rows, dtype, PROTEIN_OPTIONS if dtype == "PROTEIN" else DNA_OPTIONS)
for name, rows, dtype in LARGE:
    if not only or only == name:
        run_set(name, rows, dtype, [("defaults", [], [])])
# Pre-aligned input with its gaps kept (clustalw keeps input gaps unless told to reset them).
for name, rows, dtype in [SETS[2], LARGE[1]]:
    if not only or only == name:
        run_set(name, rows, dtype, [("keepgaps", ["KeepPredefinedGaps=1"], [])], keep_gaps=True)

for n in notes:
    print("note:", n)
finish(f"clustalw_peers: all checks passed ({len(notes)} sets and option sets identical end to end)")
