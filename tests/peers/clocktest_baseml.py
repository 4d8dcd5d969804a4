"""The molecular clock test through orva_run clocktest against PAML's baseml, fitted twice on the
same rooted tree (clock = 0 and clock = 1; model 4 = HKY85 or 7 = REV, five gamma categories;
baseml has no invariant sites): both log likelihoods within 0.05 of baseml's, df = n - 2, the
p-value of ORVA's statistic as R's pchisq(2D, df, lower.tail = FALSE) gives it (to the 4 printed
digits), and the clock tree ultrametric.
CI: PAML's brown.nuc (the first tree of brown.rooted.trees, Gibbon the outgroup) under HKY+G5 and
GTR+G5, the same rooted on Orangutan and Gibbon as a two-taxon outgroup under HKY+G5, and 20 taxa simulated by phangorn on an ultrametric tree (t20 the outgroup) under HKY+G5. ORVA_PEERS_FULL=1
adds GTR+G5 on that set and a set simulated with branch rates varied (the clock rejected).
Also the launcher's refusal without an outgroup."""
import os
import re
import subprocess
import tempfile

from orva_peer_helpers import failures, finish, orva, read_paml_seqs, run, work_folder, write_fasta, write_phylip

FULL = os.environ.get("ORVA_PEERS_FULL") == "1"
PAML = "/usr/lib/paml/data"
tmp = work_folder("clocktest")


def baseml(rows, tree, model, clock):
    d = tempfile.mkdtemp(dir=tmp)
    write_phylip(os.path.join(d, "seq.phy"), rows, "  ")
    with open(os.path.join(d, "tree.tre"), "w") as f:
        f.write(f"{len(rows)} 1\n{tree}\n")
    ctl = (f"seqfile = seq.phy\ntreefile = tree.tre\noutfile = out.txt\nnoisy = 0\nverbose = 0\nrunmode = 0\n"
           f"model = {model}\nMgene = 0\nclock = {clock}\nfix_kappa = 0\nkappa = 5\nfix_alpha = 0\nalpha = 0.5\n"
           f"Malpha = 0\nncatG = 5\nnparK = 0\nnhomo = 0\ngetSE = 0\nRateAncestor = 0\nSmall_Diff = 1e-7\n"
           f"cleandata = 1\nmethod = 0\n")
    with open(os.path.join(d, "baseml.ctl"), "w") as f:
        f.write(ctl)
    subprocess.run(["baseml", "baseml.ctl"], cwd=d, capture_output=True, text=True, timeout=300, input="\n")
    m = re.search(r"lnL\(ntime:\s*\d+\s+np:\s*\d+\):\s*(-?[\d.]+)", open(os.path.join(d, "out.txt")).read())
    return float(m.group(1))


def pchisq(stat, df):
    r = subprocess.run(["Rscript", "-e", f"cat(format(pchisq({stat!r}, {df}, lower.tail = FALSE), digits = 17))"],
                       capture_output=True, text=True, timeout=60)
    return float(r.stdout)


def leaf_depths(newick):
    """Root-to-leaf path lengths of a rooted Newick tree with lengths on every node."""
    tokens = re.findall(r"\(|\)|,|:[-\d.eE+]+|[^(),:;]+", newick.strip().rstrip(";"))
    # Each node's length follows the node; a leaf's depth is the sum of the lengths of the
    # nodes that enclose it plus its own.
    open_lengths, depths, stack, leaf = [], [], [], None
    for t in tokens:
        if t == "(":
            stack.append([])
        elif t == ")":
            stack[-1].append(None)
            group = stack.pop()
            open_lengths.append(group)
            leaf = ("group", group)
        elif t == ",":
            leaf = None
        elif t.startswith(":"):
            length = float(t[1:])
            if leaf and leaf[0] == "leaf":
                stack[-1].append(("leaf", length))
            elif leaf:
                # A closed group: its leaves' depths grow by the group's length.
                if stack:
                    stack[-1].append(("group", leaf[1], length))
            leaf = None
        else:
            leaf = ("leaf", t)

    def walk(group, base):
        for item in group:
            if item is None:
                continue
            if item[0] == "leaf":
                depths.append(base + item[1])
            else:
                walk(item[1], base + item[2])
    top = open_lengths[-1] if open_lengths else []
    walk(top, 0.0)
    return depths


MODELS = {"HKY": ("Hasegawa-Kishino-Yano model", 4), "GTR": ("General Time Reversible model", 7)}


def case(label, rows, tree, outgroup, model):
    fas = write_fasta(os.path.join(tmp, label + ".fas"), rows)
    tre = os.path.join(tmp, label + ".tre")
    with open(tre, "w") as f:
        f.write(tree + "\n")
    out = run("clocktest", fas, tre, "--outgroup", outgroup, "Model/Method=" + MODELS[model][0],
              "Rates among Sites=Gamma Distributed (G)", "No of Discrete Gamma Categories=5", timeout=600)
    if not out:
        return
    lines = out.splitlines()
    values = dict(l.split("\t", 1) for l in lines[2:])
    free, clock = float(values["LogLikelihoodWithoutClock"]), float(values["LogLikelihoodWithClock"])
    b0, b1 = baseml(rows, tree, MODELS[model][1], 0), baseml(rows, tree, MODELS[model][1], 1)
    what = f"{label} {model}+G5"
    print(f"{what}: without clock ORVA {free:.3f} baseml {b0:.3f}; with clock ORVA {clock:.3f} baseml {b1:.3f}; "
          f"p {values['MolecularClockTest']}")
    for ours, theirs, fit in ((free, b0, "without clock"), (clock, b1, "with clock")):
        if abs(ours - theirs) > 0.05:
            failures.append(f"{what} {fit}: ORVA {ours:.3f}, baseml {theirs:.3f}")
    if values["DegreesOfFreedom"] != str(len(rows) - 2):
        failures.append(f"{what}: df {values['DegreesOfFreedom']}, not {len(rows) - 2}")
    D = max(free - clock, 0.0)
    want = pchisq(2 * D, len(rows) - 2)
    if abs(float(values["MolecularClockTest"]) - want) > 5e-4 * want + 1e-300:
        failures.append(f"{what}: p {values['MolecularClockTest']}, R {want:.4e}")
    if not re.fullmatch(r"\d\.\d{3}E[+-]\d{3}", values["MolecularClockTest"]):
        failures.append(f"{what}: p printed as {values['MolecularClockTest']}")
    depths = leaf_depths(lines[1])
    if len(depths) != len(rows) or max(depths) - min(depths) > 1e-6 * max(depths):
        failures.append(f"{what}: the clock tree is not ultrametric ({min(depths)} .. {max(depths)})")


def simulated(label, varied, seed):
    """20 taxa simulated by phangorn (HKY+G, 1,500 sites) on an ultrametric tree: 19 taxa of a
    coalescent tree and t20 as the outgroup at the root; the branch lengths multiplied by
    log-normal rates when Varied."""
    script = f"""
suppressPackageStartupMessages(library(phangorn)); set.seed({seed})
ing <- rcoal(19, tip.label = paste0("t", 1:19)); ing$edge.length <- ing$edge.length * 0.4
depth <- max(node.depth.edgelength(ing))
tr <- read.tree(text = paste0("(", sub(";$", "", write.tree(ing)), ":0.05,t20:", depth + 0.05, ");"))
if ({'TRUE' if varied else 'FALSE'}) tr$edge.length <- tr$edge.length * exp(rnorm(length(tr$edge.length), 0, 0.6))
rates <- discrete.gamma(0.8, 5)
parts <- lapply(rates, function(r) simSeq(tr, l = 300, Q = c(1, 4, 1, 1, 4, 1), bf = c(0.3, 0.2, 0.2, 0.3),
                                        rate = r))
x <- do.call(cbind, lapply(parts, as.character))
writeLines(paste0(rownames(x), " ", apply(toupper(x), 1, paste, collapse = "")), "{tmp}/{label}.txt")
writeLines(write.tree(tr), "{tmp}/{label}.nwk")
"""
    subprocess.run(["Rscript", "--vanilla", "-e", script], check=True, capture_output=True, timeout=120)
    rows = [tuple(l.split()) for l in open(f"{tmp}/{label}.txt")]
    tree = re.sub(r":[-\d.eE+]+", "", open(f"{tmp}/{label}.nwk").read().strip())
    return rows, tree


brown = read_paml_seqs(os.path.join(PAML, "brown.nuc"))
brown_tree = "((((Human,Chimpanzee),Gorilla),Orangutan),Gibbon);"
case("brown", brown, brown_tree, "Gibbon", "HKY")
case("brown", brown, brown_tree, "Gibbon", "GTR")
# An outgroup of two taxa: the clock heights inside it are fitted too.
case("brown2og", brown, "(((Human,Chimpanzee),Gorilla),(Orangutan,Gibbon));", "Orangutan,Gibbon", "HKY")


sims = [("clock20", False, 11)] + ([("varied20", True, 12)] if FULL else [])
for label, varied, seed in sims:
    rows, tree = simulated(label, varied, seed)
    case(label, rows, tree, "t20", "HKY")
    if FULL:
        case(label, rows, tree, "t20", "GTR")

# The launcher's refusal without an outgroup.
fas = os.path.join(tmp, "brown.fas")
tre = os.path.join(tmp, "brown.tre")
r = orva("clocktest", fas, tre, "Model/Method=Hasegawa-Kishino-Yano model", timeout=60)
if r.returncode == 0 or "requires that an outgroup is defined" not in r.stderr:
    failures.append("clocktest without an outgroup: " + r.stderr.strip())

finish("clocktest_baseml: all checks passed")
