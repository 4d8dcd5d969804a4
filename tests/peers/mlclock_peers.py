"""The analyser's clock tree and timetree export, and its session record, through orva_run:
- 20 taxa x 5,000 sites simulated by phangorn's simSeq (Jukes-Cantor) on an rcoal tree (a strict
  clock): the clock tree of `mlclocktree` (fitted on the true topology, rooted on one side of the
  true root) passes ape's is.ultrametric, and its node heights correlate with the true ages
  (r above 0.99) node by node (matched by their tips);
- the `--nexus` export of the same run read by DendroPy and by Biopython's Phylo: the data's taxa
  and the clock tree's topology;
- `mlanalyze` with "Assume Molecular Clock=Yes" (the analysis thread's clock step): an
  ultrametric clock tree first;
- `mlsession-save` / `mlsession`: the stored and recomputed log likelihoods agree, and a cut
  record is refused naming the byte;
- an outgroup of four taxa (16 taxa x 2,000 sites, Jukes-Cantor, simulated on a clock tree whose
  root parts twelve taxa from four): the clock log likelihood of `mlclocktree` against phangorn's
  optim.pml(optRooted = TRUE) on the same rooted topology, node by node heights against phangorn's,
  and the timetree line (the relative-time computer's tree) with the clock tree's heights.
Needs ORVA_RUN, Rscript with ape and phangorn, DendroPy and Biopython (Debian's python3)."""
import io
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from orva_peer_helpers import failures, finish, orva, run  # noqa: E402

import dendropy  # noqa: E402
from Bio import Phylo  # noqa: E402

RSCRIPT = shutil.which("Rscript")
JC = "Model/Method=Jukes-Cantor model"


def check(ok, what, detail=""):
    print(("ok   " if ok else "FAIL ") + what + (f" ({detail})" if detail else ""))
    if not ok:
        failures.append(f"{what}: {detail}")


def r(script, folder):
    p = subprocess.run([RSCRIPT, "--vanilla", "-e", script], cwd=folder, capture_output=True, text=True, timeout=120)
    if p.returncode != 0:
        sys.exit("R failed: " + p.stderr)
    return p.stdout


def clades(tree_text, schema):
    """The rooted clades (frozen tip sets) of a tree, read by Biopython."""
    t = Phylo.read(io.StringIO(tree_text), schema) if schema == "newick" else Phylo.read(tree_text, schema)
    return {frozenset(x.name for x in c.get_terminals()) for c in t.get_nonterminals()}, \
        {x.name for x in t.get_terminals()}


def outgroup_of_four(folder):
    """The clock fit with an outgroup clade of four taxa, beside phangorn's rooted fit."""
    r("""suppressMessages({library(ape); library(phangorn)})
set.seed(23)
ing <- rcoal(12, tip.label = paste0("i", 1:12)); ing$edge.length <- ing$edge.length * 0.08
og <- rcoal(4, tip.label = paste0("o", 1:4)); og$edge.length <- og$edge.length * 0.08
di <- max(node.depth.edgelength(ing)); do <- max(node.depth.edgelength(og)); top <- max(di, do) + 0.04
tr <- read.tree(text = paste0("(", sub(";$", "", write.tree(ing)), ":", top - di, ",",
                              sub(";$", "", write.tree(og)), ":", top - do, ");"))
write.phyDat(simSeq(tr, l = 2000, type = "DNA"), "og.fasta", format = "fasta")
write.tree(tr, "og.nwk")
""", folder)
    out = run("mlclocktree", "og.fasta", "og.nwk", "--outgroup", "o1,o2,o3,o4", "--fit", "all", JC, timeout=120)
    lines = out.splitlines()
    if len(lines) < 3 or not lines[2].startswith("Timetree\t"):
        check(False, "mlclocktree with an outgroup of four taxa", out[:200])
        return
    ours = float(lines[0].split("\t")[1])
    with open("og_clock.nwk", "w") as f:
        f.write(lines[1] + "\n")
    with open("og_time.nwk", "w") as f:
        # The timetree names its taxa in quotes.
        f.write(lines[2].split("\t", 1)[1].replace("'", "") + "\n")
    res = r("""suppressMessages({library(ape); library(phangorn)})
d <- read.phyDat("og.fasta", format = "fasta"); tr <- read.tree("og.nwk")
fit <- optim.pml(pml(tr, d), optRooted = TRUE, control = pml.control(epsilon = 1e-10, maxit = 100, trace = 0))
cat("lnl", format(fit$logLik, digits = 12), "\n")
ck <- read.tree("og_clock.nwk"); tt <- read.tree("og_time.nwk")
ref <- fit$tree; n <- length(ref$tip.label)
heights <- function(t) { bt <- branching.times(t); bt }
bref <- heights(ref); bck <- heights(ck); btt <- heights(tt)
worst <- 0; wtime <- 0
for (v in (n + 1):(n + ref$Nnode)) {
  tips <- if (v == n + 1) ref$tip.label else extract.clade(ref, v)$tip.label
  m <- if (length(tips) == n) n + 1 else getMRCA(ck, tips)
  k <- if (length(tips) == n) n + 1 else getMRCA(tt, tips)
  worst <- max(worst, abs(bref[as.character(v)] - bck[as.character(m)]))
  wtime <- max(wtime, abs(bck[as.character(m)] - btt[as.character(k)]))
}
og <- getMRCA(ck, paste0("o", 1:4))
cat("worst", worst / max(bref), "\n")
cat("time", wtime / max(bck), "\n")
cat("ogheight", bck[as.character(og)] / max(bck), "\n")
cat("ultrametric", is.ultrametric(ck, tol = 1e-6), "\n")
""", folder)
    vals = {k: v.strip() for k, v in (line.split(None, 1) for line in res.strip().splitlines())}
    theirs = float(vals["lnl"])
    check(abs(ours - theirs) <= 0.05, "outgroup of four: clock LnL as phangorn's optRooted fit",
          f"ORVA {ours:.4f}, phangorn {theirs:.4f}")
    worst = float(vals["worst"])
    check(worst <= 0.01, "outgroup of four: node heights as phangorn's", f"largest difference {worst:.2e} of the root")
    check(float(vals["ogheight"]) > 0.05, "outgroup of four: the outgroup's ancestor stands above its leaves",
          f"{float(vals['ogheight']):.4f} of the root")
    check(vals["ultrametric"] == "TRUE", "outgroup of four: the clock tree is ultrametric")
    check(float(vals["time"]) <= 1e-5, "outgroup of four: the timetree holds the fitted heights",
          f"largest difference {float(vals['time']):.2e} of the root")


def main():
    if RSCRIPT is None:
        sys.exit("Rscript is needed")
    folder = tempfile.mkdtemp(prefix="orva_mlclock_")
    try:
        r("""suppressMessages({library(ape); library(phangorn)})
set.seed(7)
tr <- rcoal(20); tr$edge.length <- tr$edge.length * 0.15
d <- simSeq(tr, l = 5000, type = "DNA")
write.phyDat(d, "sim.fasta", format = "fasta")
write.tree(tr, "true.nwk")
# The smaller side of the root is the outgroup.
kids <- tr$edge[tr$edge[, 1] == length(tr$tip.label) + 1, 2]
sides <- lapply(kids, function(k) if (k <= 20) tr$tip.label[k] else extract.clade(tr, k)$tip.label)
og <- sides[[which.min(lengths(sides))]]
writeLines(paste(og, collapse = ","), "outgroup.txt")
""", folder)
        outgroup = open(os.path.join(folder, "outgroup.txt")).read().strip()
        os.chdir(folder)
        # One run gives the clock tree (line 2) and its NEXUS export.
        out = run("mlclocktree", "sim.fasta", "true.nwk", "--outgroup", outgroup, "--fit", "all", "--nexus", JC,
                  timeout=300)
        lines = out.splitlines()
        if len(lines) < 3:
            finish(False)
        with open("clock.nwk", "w") as f:
            f.write(lines[1] + "\n")
        res = r("""suppressMessages(library(ape))
tr <- read.tree("true.nwk"); ck <- read.tree("clock.nwk")
cat("ultrametric", is.ultrametric(ck, tol = 1e-6), "\\n")
bt <- branching.times(tr); bc <- branching.times(ck)
n <- length(tr$tip.label)
want <- c(); got <- c()
for (v in (n + 1):(n + tr$Nnode)) {
  tips <- if (v == n + 1) tr$tip.label else extract.clade(tr, v)$tip.label
  m <- if (length(tips) == n) n + 1 else getMRCA(ck, tips)
  want <- c(want, bt[as.character(v)]); got <- c(got, bc[as.character(m)])
}
cat("cor", cor(want, got), "\\n")
cat("same", dist.topo(unroot(tr), unroot(ck)) == 0, "\\n")
""", folder)
        vals = dict(line.split(None, 1) for line in res.strip().splitlines())
        check(vals.get("ultrametric", "").strip() == "TRUE", "clock tree is ultrametric (ape is.ultrametric)")
        corr = float(vals.get("cor", "0"))
        check(corr > 0.99, "clock-tree node heights correlate with the true ages", f"r = {corr:.5f}")
        check(vals.get("same", "").strip() == "TRUE", "clock tree keeps the true topology")

        # The NEXUS export of the same run, read by DendroPy and by Biopython.
        nexus = lines
        start = next((i for i, line in enumerate(nexus) if line == "#NEXUS"), None)
        check(start is not None, "--nexus prints a NEXUS text")
        if start is not None:
            with open("clock.nex", "w") as f:
                f.write("\n".join(nexus[start:]) + "\n")
            want_clades, want_taxa = clades(lines[1], "newick")
            d = dendropy.Tree.get(path="clock.nex", schema="nexus", rooting="force-rooted",
                                  extract_comment_metadata=True)
            d_taxa = {t.label for t in d.taxon_namespace}
            d_clades = {frozenset(l.taxon.label for l in nd.leaf_iter()) for nd in d.internal_nodes()}
            check(d_taxa == want_taxa, "DendroPy reads the data's taxa from the NEXUS export", f"{len(d_taxa)} taxa")
            check(d_clades == want_clades, "DendroPy reads the clock tree's topology")
            b_clades, b_taxa = clades("clock.nex", "nexus")
            check(b_taxa == want_taxa, "Biopython reads the data's taxa from the NEXUS export")
            check(b_clades == want_clades, "Biopython reads the clock tree's topology")
            # The root carries no comment: its age is a child's time plus that child's branch.
            ages = [nd.annotations.get_value("reltime") for nd in d.internal_nodes() if nd is not d.seed_node]
            root_ages = [float(nd.annotations.get_value("reltime") or 0) + nd.edge.length
                         for nd in d.seed_node.child_node_iter()]
            check(all(a is not None for a in ages) and max(root_ages) - min(root_ages) <= 1e-9 * max(root_ages) and
                  max(root_ages) >= max(float(a) for a in ages),
                  "every internal node carries its relative time, the root the oldest")

        # The user-tree fit of the analysis thread with "Assume Molecular Clock=Yes": the clock tree
        # comes first, every tip at the same distance from the root.
        og_args = [a for name in outgroup.split(",") for a in ("--outgroup", name)]
        first = run("mlanalyze", "sim.fasta", "true.nwk", *og_args, JC, "Assume Molecular Clock=Yes",
                    timeout=300).splitlines()
        if first:
            t = Phylo.read(io.StringIO(first[0]), "newick")
            depths = [t.distance(t.root, tip) for tip in t.get_terminals()]
            check(max(depths) - min(depths) <= 1e-6 * max(depths) and len(depths) == 20,
                  "mlanalyze's clock run puts an ultrametric clock tree first",
                  f"tip depths {min(depths):.6f} .. {max(depths):.6f}")

        # The session record of the clock analysis: stored and recomputed likelihoods.
        run("mlsession-save", "sim.fasta", "true.nwk", "sim.rec", "--clock", "--outgroup", outgroup, "--fit", "all", JC,
            timeout=300)
        got = dict(line.split("\t", 1) for line in run("mlsession", "sim.rec").splitlines() if "\t" in line)
        stored, recomputed = float(got.get("StoredLogL", "nan")), float(got.get("RecomputedLogL", "0"))
        check(abs(stored - recomputed) <= 1e-9 * abs(stored), "reopened analysis: stored LogL = recomputed LogL",
              f"{stored} vs {recomputed}")
        with open("sim.rec", "rb") as f:
            data = f.read()
        with open("cut.rec", "wb") as f:
            f.write(data[: len(data) // 2])
        p = orva("mlsession", "cut.rec")
        check(p.returncode != 0 and "at byte" in p.stderr, "a cut record is refused naming the byte", p.stderr.strip())
        outgroup_of_four(folder)
    finally:
        os.chdir("/")
        shutil.rmtree(folder, ignore_errors=True)
    finish(True)


if __name__ == "__main__":
    main()
