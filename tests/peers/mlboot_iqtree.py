"""The likelihood bootstrap through orva_run mlboot. CI: IQ-TREE's example.phy (17 x 1,998) under
HKY+G4 with 5 replicates: the same supports and reference tree on 1 and 2 workers, supports whole
multiples of 100/5 within 0..100, the reference LnL that of mltree's search of the same data and no
lower than mlstart's fit of its starting tree, and a
refusal of 0 replicates. ORVA_PEERS_FULL=1 adds the comparison with `iqtree2 -b 100` (same model)
on example.phy and ape's woodmouse (low divergence): every split of ORVA's reference tree has a
support within 15 points of its frequency among IQ-TREE's 100 bootstrap trees, and Pearson's r of
the two over the splits is at least 0.95."""
import os
import re
import shutil
import subprocess
import tempfile

from orva_peer_helpers import failures, finish, orva, run, work_folder

FULL = os.environ.get("ORVA_PEERS_FULL") == "1"
tmp = work_folder("mlboot")
EXAMPLE = next(p for p in ("/usr/share/doc/iqtree/examples/example.phy", "/usr/share/doc/iqtree2/examples/example.phy")
               if os.path.exists(p))
MODEL = ["Model/Method=Hasegawa-Kishino-Yano model", "Rates among Sites=Gamma Distributed (G)",
         "No of Discrete Gamma Categories=4"]


def splits(newick, taxa):
    """Each internal split of a Newick tree as a frozenset of the taxa on the side without taxa[0],
    with its label (support) when there is one."""
    tokens = re.findall(r"\(|\)|,|:[-\d.eE+]+|;|[^(),:;]+", newick)
    stack, out, last = [[]], {}, None
    i = 0
    while i < len(tokens):
        t = tokens[i]
        if t == "(":
            stack.append([])
        elif t == ")":
            group = stack.pop()
            label = None
            if i + 1 < len(tokens) and tokens[i + 1] not in "(),;" and not tokens[i + 1].startswith(":"):
                label = tokens[i + 1]
                i += 1
            members = frozenset(x for g in group for x in g)
            stack[-1].append(members)
            last = (members, label)
            if 1 < len(members) < len(taxa) - 1:
                side = members if taxa[0] not in members else frozenset(taxa) - members
                if 1 < len(side) < len(taxa) - 1:
                    out[side] = float(label) if label not in (None, "") else None
        elif t not in (",", ";") and not t.startswith(":"):
            stack[-1].append(frozenset([t.strip()]))
        i += 1
    return out


def boot(path, reps, threads, seed="3"):
    out = run("mlboot", path, "--seed", seed, f"No. of Bootstrap Replications={reps}", f"Number of Threads={threads}",
              *MODEL, timeout=900)
    return out.splitlines() if out else []


taxa = [l.split()[0] for l in open(EXAMPLE).read().splitlines()[1:] if l.strip()]
one, three = boot(EXAMPLE, 5, 1), boot(EXAMPLE, 5, 2)
if one and three:
    if one != three:
        failures.append("example: mlboot on 1 and 2 workers differ")
    supports = splits(one[0], taxa)
    if len(supports) != len(taxa) - 3:
        failures.append(f"example: {len(supports)} supported splits, not {len(taxa) - 3}")
    for s, v in supports.items():
        if v is None or v < 0 or v > 100 or abs(v / 20 - round(v / 20)) > 1e-9:
            failures.append(f"example: support {v} of split {sorted(s)} is no multiple of 100/5")
    def logl(text):
        return float(dict(l.split("\t", 1) for l in text if l.startswith("LogL")).get("LogL", "nan"))

    mine = logl(one[1:])
    searched = logl(run("mltree", EXAMPLE, *MODEL).splitlines())
    start = logl(run("mlstart", EXAMPLE, *MODEL).splitlines())
    if not abs(searched - mine) <= 1e-5:
        failures.append(f"example: reference LnL {mine} differs from mltree's search {searched}")
    if not mine >= start - 1e-6:
        failures.append(f"example: reference LnL {mine} below mlstart's fit of the starting tree {start}")
r = orva("mlboot", EXAMPLE, "No. of Bootstrap Replications=0", *MODEL, timeout=60)
if r.returncode == 0 or "at least 1" not in r.stderr:
    failures.append("0 replicates not refused: " + r.stderr.strip())


def against_iqtree(label, path, names):
    ours = boot(path, 100, os.cpu_count() or 2, "5")
    if not ours:
        return
    d = tempfile.mkdtemp(dir=tmp)
    shutil.copy(path, d)
    aln = os.path.join(d, os.path.basename(path))
    subprocess.run(["iqtree2", "-s", aln, "-m", "HKY+G4", "-b", "100", "-seed", "1", "-nt", "2", "-quiet"],
                   capture_output=True, text=True, timeout=3600)
    counts = {}
    trees = open(aln + ".boottrees").read().split(";")
    trees = [t.strip() + ";" for t in trees if t.strip()]
    for t in trees:
        for s in splits(t, names):
            counts[s] = counts.get(s, 0) + 1
    worst = 0
    pairs = []
    for s, v in splits(ours[0], names).items():
        theirs = 100.0 * counts.get(s, 0) / len(trees)
        pairs.append((v, theirs))
        worst = max(worst, abs(v - theirs))
        if abs(v - theirs) > 15:
            failures.append(f"{label}: split {sorted(s)} ORVA {v:.0f}, IQ-TREE {theirs:.0f}")
    r = pearson(pairs)
    if not r >= 0.95:
        failures.append(f"{label}: Pearson r of the supports with IQ-TREE's {r:.3f}, below 0.95")
    print(f"{label}: largest support gap against iqtree2 -b 100: {worst:.0f} points, Pearson r {r:.3f}")


def pearson(pairs):
    """Pearson's r of the (x, y) pairs; 1 when either side does not vary and both are equal."""
    n = len(pairs)
    mx, my = sum(x for x, _ in pairs) / n, sum(y for _, y in pairs) / n
    sxy = sum((x - mx) * (y - my) for x, y in pairs)
    sxx, syy = sum((x - mx) ** 2 for x, _ in pairs), sum((y - my) ** 2 for _, y in pairs)
    if sxx == 0 or syy == 0:
        return 1.0 if all(abs(x - y) < 1e-9 for x, y in pairs) else 0.0
    return sxy / (sxx * syy) ** 0.5


if FULL:
    against_iqtree("example", EXAMPLE, taxa)
    wm = os.path.join(tmp, "woodmouse.fas")
    subprocess.run(["Rscript", "-e", f"library(ape); data(woodmouse); write.dna(woodmouse, '{wm}', format = 'fasta', "
                    "colsep = '')"], check=True, capture_output=True, timeout=120)
    names = [l[1:].strip() for l in open(wm) if l.startswith(">")]
    against_iqtree("woodmouse", wm, names)

finish("mlboot_iqtree: all checks passed")
