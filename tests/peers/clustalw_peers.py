"""The in-process ClustalW aligner (orva_run clustalw) against Debian's clustalw 2.1 on real unaligned
sequences: EMBOSS's globins, tropomyosin, the PF00032 Pfam seed (gaps removed) and ecoli6s,
ClustalW's own nuc.data and nuc2.data, MUSCLE's example.fa; with ORVA_PEERS_FULL=1 also IQ-TREE's
example.phy (gaps removed), ape's woodmouse and a 60 x 1,000 DNA set simulated with indels from the
first 1,000 bases of EMBOSS's pax6_cdna (fixed seed). Four checks per set and option set:

- pairwise: every "Sequences (i:j) Aligned. Score: k" line of clustalw -ALIGN against our
  100 x (1 - D), within 1;
- guide tree: our re-rooted tree against clustalw's .dnd, unrooted (DendroPy): RF 0 and every
  branch within 1e-5 (the sets where the neighbour joining meets equal distances are listed);
- progressive stage: clustalw -USETREE=our tree gives our rows (letter case ignored) and our
  "Group k" lines;
- end to end: identical rows where the guide tree matched; elsewhere at least 95% of clustalw's
  columns (as columns of residue indexes) are columns of ours.

Where this aligner knowingly differs from clustalw 2.1 the check names the stage and quantity:
the protein matrix series is chosen by the truncated mean similarity of the two groups, so a
group whose mean lies in (T, T + 1) for a threshold T of the series (and every step after it) is
excused in the progressive comparison (the negative switch is swept with BLOSUM, since with it the
Gonnet series still follows the mean similarity).

The DNA pairwise stage weights transitions (A/G, C/T, C/U score TransitionWeight x the A/A cell),
while clustalw's pairwise stage writes that weight into the cells A/E, C/L and C/N instead, so it
scores transitions as plain mismatches (and C/N by the weight); a user matrix does not reach its
pairwise stage either. The DNA pairwise scores and guide trees are therefore compared in a run of
each program in which both score transitions as the matrix does (dna_unweighted); the progressive
stage is compared on the option's own run, and the end-to-end DNA rows, whose guide trees differ
by the weighting, are reported as column shares."""
import os
import random
import re
import shutil
import subprocess
import sys

from orva_peer_helpers import FULL, ORVA_RUN, failures, finish, work_folder

try:
    import dendropy
    from dendropy.calculate import treecompare
except ImportError:  # pragma: no cover
    sys.exit("clustalw_peers: DendroPy (python3-dendropy) is needed")

CLUSTALW = shutil.which("clustalw")
if not CLUSTALW:
    sys.exit("clustalw_peers: clustalw is not installed")

EMBOSS = "/usr/share/EMBOSS/test/data"
TMP = work_folder("clustalw_peers_")
notes = []


def read_fasta(path):
    rows = []
    for line in open(path):
        line = line.rstrip("\r\n")
        if line.startswith(">"):
            rows.append([line[1:].split()[0] if line[1:].split() else "", ""])
        elif rows:
            rows[-1][1] += line.strip()
    return rows


def write_set(name, rows):
    """Rows (name, sequence) with gaps removed as FASTA under plain names s1..sn, which both programs
    keep as they are."""
    path = os.path.join(TMP, name + ".fa")
    with open(path, "w") as f:
        for i, (_, s) in enumerate(rows):
            f.write(f">s{i + 1}\n{s.replace('-', '').replace('.', '')}\n")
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


def simulated(seed=20261216):
    """60 DNA sequences of about 1,000 bases evolved along a random tree from the first 1,000 bases of
    pax6_cdna: substitutions and indels of 1..6 bases."""
    root = "".join(s for _, s in read_fasta(os.path.join(EMBOSS, "pax6_cdna.fasta"))[:1])[:1000].upper()
    rng = random.Random(seed)

    def evolve(seq, t):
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
    while len(leaves) < 60:
        i = rng.randrange(len(leaves))
        a = leaves.pop(i)
        leaves += [evolve(a, rng.uniform(0.02, 0.08)), evolve(a, rng.uniform(0.02, 0.08))]
    return [(f"sim{i + 1}", s) for i, s in enumerate(leaves)]


def ours(path, rows, extra=()):
    cmd = [ORVA_RUN, "clustalw", path, *rows, "--distances", "--tree", "--means", *extra]
    r = subprocess.run(cmd, capture_output=True, text=True, timeout=1800)
    if r.returncode != 0:
        failures.append(f"orva_run clustalw {os.path.basename(path)} {' '.join(rows)}: {r.stderr.strip()}")
        return None
    lines = r.stdout.splitlines()
    n = int(lines[0])
    dist = [[float(x) for x in l.split("\t")[1:]] for l in lines[1:n + 1]]
    tree = lines[n + 1]
    steps, means, k = [], {}, n + 2
    while k < len(lines) and not lines[k].startswith(">"):
        if lines[k].startswith("Group"):
            steps.append(lines[k])
        elif lines[k].startswith("Mean"):
            m = re.match(r"Mean (\d+): (\S+)", lines[k])
            means[int(m.group(1))] = float(m.group(2))
        k += 1
    fasta = []
    for l in lines[k:]:
        if l.startswith(">"):
            fasta.append([l[1:], ""])
        else:
            fasta[-1][1] += l
    return dist, tree, steps, means, fasta


def clustal(path, flags, dtype, tag, usetree=None):
    out = os.path.join(TMP, tag.replace("/", "_") + ".cw.fa")
    dnd = os.path.join(TMP, tag.replace("/", "_") + ".cw.dnd")
    cmd = [CLUSTALW, f"-INFILE={path}", f"-TYPE={dtype}", "-OUTPUT=FASTA", "-OUTORDER=INPUT", f"-OUTFILE={out}", *flags]
    cmd += [f"-USETREE={usetree}"] if usetree else ["-ALIGN", f"-NEWTREE={dnd}"]
    r = subprocess.run(cmd, capture_output=True, text=True, timeout=1800, cwd=TMP)
    if r.returncode != 0:
        failures.append(f"clustalw {' '.join(cmd[1:])}: {r.stdout[-500:]} {r.stderr[-500:]}")
        return None
    scores = {(int(a), int(b)): int(s) for a, b, s in re.findall(r"Sequences \((\d+):(\d+)\) Aligned\. Score:\s*(-?\d+)", r.stdout)}
    steps = [re.sub(r"\s+", " ", l.strip()).replace("Sequences: ", "Sequences: ").replace("Score:", "Score: ")
             for l in r.stdout.splitlines() if l.startswith("Group")]
    steps = [re.sub(r"Group (\d+): Delayed", r"Group \1: Delayed", s) for s in steps]
    return scores, (open(dnd).read() if not usetree else None), steps, read_fasta(out)


def dna_unweighted(rows, flags):
    """Option rows and clustalw flags under which both pairwise stages score transitions as the
    matrix itself does. Ours: the weight that writes the matrix's own A/G cell back (IUB -9 x 100 =
    -0.9 x the A/A cell of 1000; 0 for clustalw's matrix). clustalw's pairwise stage puts its
    weight into C/N (and the unused A/E, C/L): the -TRANSWEIGHT that writes the matrix's own C/N
    cell back (1 for IUB, 0 for clustalw's matrix)."""
    own = "DNAWeightMatrix=clustalw" in rows
    ours_rows = [r for r in rows if not r.startswith("TransitionWeightNEdit=")]
    ours_rows.append("TransitionWeightNEdit=" + ("0" if own else "-0.90001"))
    theirs = [f for f in flags if not f.startswith("-TRANSWEIGHT=")] + ["-TRANSWEIGHT=" + ("0" if own else "1")]
    return ours_rows, theirs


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


def has_ties(dist):
    vals = [round(dist[i][j], 9) for i in range(len(dist)) for j in range(i)]
    return len(vals) != len(set(vals))


# Thresholds of the protein matrix series (by name) that the mean similarity is compared with.
SERIES = {"gonnet": (35, 25), "blosum": (80, 60, 40, 30, 20), "pam": (80, 60, 40, 30, 20), "id": ()}


def excused_from(means, matrix, negative):
    """The first set whose mean similarity lies just above a threshold of the series in use (clustalw
    compares the untruncated mean), or None."""
    thresholds = () if (negative and matrix in ("blosum", "pam")) else SERIES.get(matrix, ())
    for k in sorted(means):
        m = means[k]
        if any(t < m < t + 1 for t in thresholds):
            return k
    return None


def pairwise_and_tree(tag, dist, tree, scores, dnd):
    n = len(dist)
    bad = [(i, j, s, 100 * (1 - dist[i - 1][j - 1])) for (i, j), s in scores.items()
           if abs(100 * (1 - dist[i - 1][j - 1]) - s) > 1]
    if len(scores) != n * (n - 1) // 2:
        failures.append(f"{tag}: clustalw printed {len(scores)} pair scores for {n} sequences")
    if bad:
        failures.append(f"{tag}: pairwise scores differ beyond 1 for {len(bad)} pairs, first {bad[:3]}")
    rf, worst = trees_match(tree, dnd)
    ties = has_ties(dist)
    tree_ok = rf == 0 and worst is not None and worst <= 1e-5 + 1e-9  # both print 5 decimals
    if not tree_ok:
        (notes if ties else failures).append(
            f"{tag}: guide tree RF {rf}, largest branch difference {worst}" + (" (equal distances)" if ties else ""))
    return tree_ok, ties


UNWEIGHTED_DONE = set()


def check(tag, path, dtype, rows, flags):
    # clustalw's -ENDGAPS is turned into the switch's off state by its command line
    # (CommandLineParser), so the end-gap runs are compared for the rows' residues only.
    dna = dtype == "DNA"
    endgaps = "EndGapSeperation=ON" in rows
    rows_in = [s for _, s in read_fasta(path)]
    o = ours(path, rows)
    if o is None:
        return
    dist, tree, steps, means, fasta = o
    c = clustal(path, flags, dtype, tag)
    if c is None:
        return
    scores, dnd, csteps, cfasta = c
    if dna:
        # The pairwise stage and the tree with transitions scored as the matrix does, in both;
        # once per set and pairwise settings.
        urows, uflags = dna_unweighted(rows, flags)
        key = (path, tuple(sorted(r for r in urows if r.startswith(("DNAWeightMatrix=", "DNAPWGap")))))
        if key not in UNWEIGHTED_DONE:
            UNWEIGHTED_DONE.add(key)
            ou = ours(path, urows)
            cu = clustal(path, uflags, dtype, tag + ".unweighted")
            if ou is None or cu is None:
                return
            pairwise_and_tree(tag + " (transitions unweighted)", ou[0], ou[1], cu[0], cu[1])
        rf, worst = trees_match(tree, dnd)
        tree_ok, ties = rf == 0 and worst is not None and worst <= 1e-5 + 1e-9, has_ties(dist)
        known = not tree_ok
    else:
        tree_ok, ties = pairwise_and_tree(tag, dist, tree, scores, dnd)
        known = False
    # progressive stage on our re-rooted tree
    dndfile = os.path.join(TMP, tag.replace("/", "_") + ".ours.dnd")
    open(dndfile, "w").write(tree + "\n")
    matrix = next((r.split("=")[1].lower() for r in rows if r.startswith("ProteinWeightMatrix=")), "gonnet")
    matrix = {"identity": "id"}.get(matrix, matrix)
    negative = "UseNegativeMatrix=ON" in rows
    excuse = excused_from(means, matrix, negative) if dtype == "PROTEIN" else None
    u = clustal(path, flags, dtype, tag + ".u", usetree=dndfile)
    if u is None:
        return
    _, _, usteps, ufasta = u
    mine, theirs = norm_steps(steps), norm_steps(usteps)
    if excuse is not None:
        notes.append(f"{tag}: group {excuse} has a mean similarity just above a series threshold "
                     f"({means[excuse]:.4f}); progressive comparison stops before it")
        mine, theirs = mine[:excuse - 1], theirs[:excuse - 1]
    for k, (_, s) in enumerate(fasta):
        if s.replace("-", "").upper() != rows_in[k].upper():
            failures.append(f"{tag}: row {k + 1} does not hold its input residues")
            break
    if endgaps:
        notes.append(f"{tag}: clustalw -ENDGAPS leaves end-gap separation off; rows checked for their residues only")
        return
    if mine != theirs:
        failures.append(f"{tag}: progressive steps differ: ours {mine[:4]}... clustalw {theirs[:4]}...")
    if excuse is None:
        diff = [i for i, (a, b) in enumerate(zip(fasta, ufasta)) if a[1].upper() != b[1].upper()]
        if diff or len(fasta) != len(ufasta):
            failures.append(f"{tag}: rows differ from clustalw -USETREE at sequences {diff[:5]}")
    # end to end
    same = len(fasta) == len(cfasta) and all(a[1].upper() == b[1].upper() for a, b in zip(fasta, cfasta))
    if tree_ok and excuse is None:
        if not same:
            failures.append(f"{tag}: end-to-end rows differ from clustalw -ALIGN")
    else:
        theirs_cols = columns([s.upper() for _, s in cfasta])
        share = len(theirs_cols & columns([s.upper() for _, s in fasta])) / len(theirs_cols)
        why = ("transition weighting in the pairwise stage" if known else "series threshold" if excuse is not None
               else "guide tree")
        notes.append(f"{tag}: end to end {'identical' if same else f'{100 * share:.1f}% of clustalw columns'} ({why})")
        if share < 0.95:
            (notes if known or excuse is not None or ties else failures).append(f"{tag}: only {100 * share:.1f}% of clustalw's columns are ours")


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
]
if FULL:
    # Half a minute and more each under the sanitizer build.
    LARGE.append(("example_phy", phylip("/usr/share/doc/iqtree/examples/example.phy"), "DNA"))
    wm = os.path.join(TMP, "woodmouse_src.fa")
    subprocess.run(["Rscript", "-e", f"library(ape); data(woodmouse); write.dna(woodmouse, '{wm}', format = 'fasta', colsep = '')"],
                   check=True, capture_output=True, timeout=120)
    LARGE.append(("woodmouse", read_fasta(wm), "DNA"))
    LARGE.append(("simulated60", simulated(), "DNA"))

PROTEIN_OPTIONS = [
    ("defaults", [], []),
    ("blosum", ["ProteinWeightMatrix=blosum"], ["-PWMATRIX=BLOSUM", "-MATRIX=BLOSUM"]),
    ("pam", ["ProteinWeightMatrix=pam"], ["-PWMATRIX=PAM", "-MATRIX=PAM"]),
    ("id", ["ProteinWeightMatrix=identity"], ["-PWMATRIX=ID", "-MATRIX=ID"]),
    ("negative", ["UseNegativeMatrix=ON", "ProteinWeightMatrix=blosum"], ["-NEGATIVE", "-PWMATRIX=BLOSUM", "-MATRIX=BLOSUM"]),
    ("nopgap", ["Residue-specificPenalties=OFF"], ["-NOPGAP"]),
    ("nohgap", ["HydrophillicPenalties=OFF"], ["-NOHGAP"]),
    ("endgaps", ["EndGapSeperation=ON"], ["-ENDGAPS"]),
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
    ("negative", ["UseNegativeMatrix=ON"], ["-NEGATIVE"]),
    ("endgaps", ["EndGapSeperation=ON"], ["-ENDGAPS"]),
    ("maxdiv0", ["DelayDivergentCutoff=0"], ["-MAXDIV=0"]),
    ("maxdiv60", ["DelayDivergentCutoff=60"], ["-MAXDIV=60"]),
    ("transweight0", ["TransitionWeightNEdit=0"], ["-TRANSWEIGHT=0"]),
    ("transweight1", ["TransitionWeightNEdit=1"], ["-TRANSWEIGHT=1"]),
    ("penalties", ["DNAPWGapOpeningPenalty=10", "DNAPWGapExtensionPenalty=5", "DNAMAGapOpeningPenalty=12",
                   "DNAMAGapExtensionPenalty=4"], ["-PWGAPOPEN=10", "-PWGAPEXT=5", "-GAPOPEN=12", "-GAPEXT=4"]),
]


def run_set(name, rows, dtype, options):
    path = write_set(name, rows)
    base = ["DataType=DNA"] if dtype == "DNA" else ["DataType=Protein"]
    for opt, ours_rows, flags in options:
        check(f"{name}/{opt}", path, dtype, base + ours_rows, flags)


for name, rows, dtype in SETS:
    run_set(name, rows, dtype, PROTEIN_OPTIONS if dtype == "PROTEIN" else DNA_OPTIONS)
for name, rows, dtype in LARGE:
    run_set(name, rows, dtype, [("defaults", [], [])])

for n in notes:
    print("note:", n)
finish(f"clustalw_peers: all checks passed ({len(notes)} notes)")
