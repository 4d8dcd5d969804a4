#!/usr/bin/python3
"""Ancestral states and site rates of a fixed likelihood tree against phangorn, IQ-TREE 2 and a
brute-force enumeration in R.

- Marginal ancestral states at every internal node of the NJ tree of phangorn's Laurasiatherian
  (nodes matched by their three incident splits) equal phangorn's ancestral.pml(type =
  "marginal") under JC, HKY and GTR, each with and without +I (1e-6), the same parameters given
  to both programs.
- Under GTR+G4 with ORVA's category rates given to IQ-TREE as +R4{...} and the lengths fixed
  (-blfix): the states equal IQ-TREE's -asr (1e-4, its printed precision), and the posterior mean
  rate of every site equals IQ-TREE's -wsr rate (1e-4); the category posteriors sum to 1.
- States expected at the leaves (--expected) equal a brute-force enumeration of all internal
  states on 5-taxon trees under HKY+I (1e-10); one "*" for a definite leaf character, a gap
  leaves the leaf without data.
"""
import os
import re
import shutil
import sys
import tempfile

# FULL: CI compares GTR+I with phangorn and one brute-force tree; ORVA_PEERS_FULL=1 all six
# models and three trees.
from orva_peer_helpers import (FULL, IQTREE, ORVA_RUN, R_LAURA_NJ, RSCRIPT, call, finish, orva, refused, report,
                               rscript, write_fasta)

BASEML = shutil.which("baseml")

# Frequencies in phangorn's order (a, c, g, t) and ORVA's (A, T, C, G).
BF = (0.3, 0.2, 0.25, 0.25)
ORVA_FREQ = "0.3,0.25,0.2,0.25"
# GTR exchangeabilities in phangorn's and IQ-TREE's order (AC, AG, AT, CG, CT, GT) and ORVA's
# (AG, TC, AT, AC, TG, CG).
GTR_Q = (1.5, 4.0, 0.8, 1.2, 5.0, 1.0)
ORVA_GTR = "4,5,0.8,1.5,1,1.2"

R_PREP = R_LAURA_NJ + r'''
t <- read.tree("laura.nwk")
# Per internal node: its number, then the taxa of each incident edge's far side (children, and
# the node's own clade when it has a parent), joined by "|".
n <- length(t$tip.label)
desc <- function(x) paste(sort(t$tip.label[unlist(Descendants(t, x, "tips"))]), collapse = ",")
lines <- c()
for (j in (n + 1):(n + t$Nnode)) {
  sides <- sapply(t$edge[t$edge[, 1] == j, 2], desc)
  if (j != n + 1) sides <- c(sides, desc(j))
  lines <- c(lines, paste(j, paste(sides, collapse = "|"), sep = "\t"))
}
writeLines(lines, "nodes.tsv")
idx <- attr(Laurasiatherian, "index")
bf <- c(%(bf)s)
models <- list(JC = list(Q = rep(1, 6), bf = rep(0.25, 4)), HKY = list(Q = c(1, 4, 1, 1, 4, 1), bf = bf),
               GTR = list(Q = c(%(q)s), bf = bf))
for (run in list(%(runs)s)) {
  m <- run[[1]]; inv <- run[[2]]
  fit <- pml(t, Laurasiatherian, Q = models[[m]]$Q, bf = models[[m]]$bf, inv = inv)
  anc <- ancestral.pml(fit, type = "marginal")
  # Sites whose invariant class phangorn gives more than one state are left out with +I (ORVA
  # names one constant state, as its likelihood does).
  multi <- rowSums(as.matrix(fit$INV) > 0) > 1
  out <- file(sprintf("post_%%s_%%g.tsv", m, inv), "w")
  cat(sprintf("lnl\t%%.10f\n", fit$logLik), file = out)
  for (j in (n + 1):(n + t$Nnode)) {
    p <- anc[[j]][idx, , drop = FALSE]
    keep <- if (inv > 0) !multi[idx] else rep(TRUE, length(idx))
    s <- which(keep)
    cat(sprintf("%%d\t%%d\t%%.12f\t%%.12f\t%%.12f\t%%.12f\n", j, s, p[s, 1], p[s, 2], p[s, 3], p[s, 4]),
        sep = "", file = out)
  }
  close(out)
}
'''

# Brute force: P(leaf = k | the other leaves) on 5-taxon trees under HKY+I by summing over all
# states of the three internal nodes.
R_BRUTE = r'''
suppressMessages({library(ape)})
set.seed(%(seed)d)
kappa <- 3; pinv <- 0.25; bf <- c(0.35, 0.15, 0.2, 0.3)  # A T C G
# HKY rate matrix in the order A T C G, scaled to one substitution per unit time.
Q <- matrix(0, 4, 4); ts <- rbind(c(1, 4), c(2, 3))
for (i in 1:4) for (j in 1:4) if (i != j) {
  Q[i, j] <- bf[j] * (if ((i == 1 && j == 4) || (i == 4 && j == 1) || (i == 2 && j == 3) || (i == 3 && j == 2)) kappa else 1)
}
diag(Q) <- -rowSums(Q); Q <- Q / -sum(diag(Q) * bf)
e <- eigen(Q); V <- e$vectors; Vi <- solve(V)
P <- function(t) Re(V %%*%% diag(exp(e$values * t / (1 - pinv))) %%*%% Vi)
tr <- rtree(5, rooted = FALSE, br = function(n) runif(n, 0.02, 0.6))
tr$tip.label <- paste0("t", 1:5)  # tip node i is sequence i
write.tree(tr, "brute.nwk")
L <- 120
chars <- c("A", "T", "C", "G")
seqs <- matrix(sample(chars, 5 * L, replace = TRUE, prob = bf), 5, L)
# A block of constant columns (the invariant class matters there) and a few gaps.
seqs[, 1:30] <- rep(sample(chars, 30, replace = TRUE), each = 5)
seqs[cbind(sample(1:5, 12, replace = TRUE), sample(1:L, 12))] <- "-"
writeLines(paste0(">t", 1:5, "\n", apply(seqs, 1, paste, collapse = "")), "brute.fasta")
internal <- 6:8
edges <- tr$edge; el <- tr$edge.length
Ps <- lapply(el, P)
vec <- function(c) if (c == "-") rep(1, 4) else as.numeric(chars == c)
out <- c()
for (leaf in 1:5) for (s in 1:L) {
  p <- numeric(4)
  for (k in 1:4) {
    tot <- 0
    for (a in 1:4) for (b in 1:4) for (c in 1:4) {
      st <- c(rep(NA, 5), a, b, c); st[leaf] <- k
      # Rooted at node 6 (phylo's first internal node).
      w <- bf[a]
      for (r in seq_len(nrow(edges))) {
        ch <- edges[r, 2]; pa <- edges[r, 1]
        if (ch <= 5 && ch != leaf) w <- w * sum(Ps[[r]][st[pa - 0], ] * vec(seqs[ch, s]))
        else w <- w * Ps[[r]][st[pa], st[ch]]
      }
      tot <- tot + w
    }
    rest <- seqs[-leaf, s]
    defs <- rest[rest != "-"]
    inv <- if (length(defs) > 0 && all(defs == chars[k])) pinv * bf[k] else 0
    p[k] <- (1 - pinv) * tot + inv
  }
  p <- p / sum(p)
  out <- c(out, sprintf("%%d\t%%d\t%%s\t%%.15f\t%%.15f\t%%.15f\t%%.15f", leaf - 1, s, seqs[leaf, s], p[1], p[2], p[3], p[4]))
}
writeLines(out, "brute.tsv")
'''


def parse_ancestral(text):
    """LnL, clades (node -> taxa) and the records (node, site) -> (has, [(name, prob)])."""
    lnl, clades, recs = None, {}, {}
    for line in text.splitlines():
        f = line.split("\t")
        if f[0] == "LnL":
            lnl = float(f[1])
        elif f[0] == "Clade":
            clades[int(f[1])] = frozenset(f[2:])
        else:
            recs[(int(f[0]), int(f[1]))] = (f[2] == "1", [(f[k], float(f[k + 1])) for k in range(3, len(f), 2)])
    return lnl, clades, recs


def split_key(side, everyone, first):
    side = frozenset(side)
    return side if first not in side else frozenset(everyone - side)


def orva_node_keys(clades):
    """Each internal node but the root by its three incident splits (the root's zero-length
    branch makes its second child stand for it)."""
    everyone = max(clades.values(), key=len)
    first = min(everyone)
    n = len(everyone)
    children = {}
    for node, taxa in clades.items():
        if len(taxa) == n:
            continue
        # The parent is the smallest clade holding this one.
        parent = min((k for k, v in clades.items() if taxa < v), key=lambda k: len(clades[k]))
        children.setdefault(parent, []).append(node)
    root = next(k for k, v in clades.items() if len(v) == n)
    keys = {}
    for node, kids in children.items():
        if node == root:
            continue
        sides = [clades[k] for k in kids] + [clades[node]]
        keys[frozenset(split_key(s, everyone, first) for s in sides)] = node
    return keys, everyone, first


def check_phangorn(folder):
    runs = [(m, inv) for m in ("JC", "HKY", "GTR") for inv in (0, 0.2)] if FULL else [("GTR", 0.2)]
    rscript(folder, R_PREP % {"bf": ",".join(map(str, BF)), "q": ",".join(map(str, GTR_Q)),
                              "runs": ", ".join(f'list("{m}", {inv})' for m, inv in runs)})
    pnodes = {}
    for line in open(os.path.join(folder, "nodes.tsv")):
        j, sides = line.rstrip("\n").split("\t")
        pnodes[int(j)] = [s.split(",") for s in sides.split("|")]
    models = {"JC": ("Jukes-Cantor model", []),
              "HKY": ("Hasegawa-Kishino-Yano model", ["--set", "kappa=4", "--set", "freq=" + ORVA_FREQ]),
              "GTR": ("General Time Reversible model", ["--set", "freq=" + ORVA_FREQ, "--set", "gtr=" + ORVA_GTR])}
    for name, inv in runs:
        row, sets = models[name]
        args = [ORVA_RUN, "ancestral", "laura.fasta", "laura.nwk", "--digits", "9", "Model/Method=" + row] + sets
        if inv:
            args += ["Rates among Sites=Has Invariant Sites (I)", "--set", f"pinv={inv}"]
        lnl, clades, recs = parse_ancestral(call(args, folder))
        keys, everyone, first = orva_node_keys(clades)
        tag = f"{name}{'+I' if inv else ''}"
        worst, compared, unmatched, nodata = 0.0, 0, 0, 0
        with open(os.path.join(folder, f"post_{name}_{inv:g}.tsv")) as f:
            want_lnl = float(f.readline().split("\t")[1])
            node_of = {}
            for j, sides in pnodes.items():
                k = frozenset(split_key(s, everyone, first) for s in sides)
                node_of[j] = keys.get(k)
            for line in f:
                j, s, a, c, g, t = line.split("\t")
                node = node_of[int(j)]
                if node is None:
                    unmatched += 1
                    continue
                has, states = recs[(node, int(s))]
                if not has:
                    nodata += 1
                    continue
                got = {nm: p for nm, p in states}
                for nm, want in zip("ACGT", (float(a), float(c), float(g), float(t))):
                    worst = max(worst, abs(got[nm] - want))
                compared += 1
        report(abs(lnl - want_lnl) < 1e-6 * abs(want_lnl) or abs(lnl - want_lnl) < 1e-4, f"{tag} LnL vs phangorn",
               f"{lnl} vs {want_lnl}")
        report(unmatched == 0 and compared > 40000 and worst < 1e-6, f"{tag} ancestral states vs phangorn",
               f"{compared} node-sites, largest difference {worst:.2e}, {nodata} without data, {unmatched} unmatched")


def parse_newick_labels(text):
    """(label -> taxa below) of an unrooted Newick with internal labels, and all taxa."""
    stack, clades, pos, current = [[]], {}, 0, None
    text = text.strip().rstrip(";")
    while pos < len(text):
        ch = text[pos]
        if ch == "(":
            stack.append([])
            pos += 1
        elif ch in ",)":
            if ch == ")":
                kids = stack.pop()
                taxa = frozenset().union(*kids)
                pos += 1
                m = re.match(r"[^,():;]*", text[pos:])
                label = m.group(0)
                pos += len(label)
                if label:
                    clades[label] = (taxa, kids)
                stack[-1].append(taxa)
            else:
                pos += 1
        elif ch == ":":
            m = re.match(r":[^,();]*", text[pos:])
            pos += len(m.group(0))
        else:
            m = re.match(r"[^,():;]+", text[pos:])
            stack[-1].append(frozenset([m.group(0)]))
            pos += len(m.group(0))
    return clades, frozenset().union(*stack[0])


def check_iqtree(folder):
    base = ["laura.fasta", "laura.nwk", "Model/Method=General Time Reversible model",
            "Rates among Sites=Gamma Distributed (G)", "No of Discrete Gamma Categories=4",
            "--set", "freq=" + ORVA_FREQ, "--set", "gtr=" + ORVA_GTR, "--set", "alpha=0.5"]
    lnl_out = call([ORVA_RUN, "lnl"] + base, folder)
    rates = re.search(r"^Rates\t(.*)$", lnl_out, re.M).group(1).split("\t")
    lnl = float(re.search(r"^LnL\t(\S+)", lnl_out, re.M).group(1))
    a, t, c, g = ORVA_FREQ.split(",")
    model = ("GTR{" + ",".join(map(str, GTR_Q)) + "}+F{" + ",".join((a, c, g, t)) + "}+R4{" +
             ",".join(f"0.25,{r}" for r in rates) + "}")
    call([IQTREE, "-s", "laura.fasta", "-te", "laura.nwk", "-m", model, "-blfix", "-asr", "-wsr", "-nt", "1",
         "-redo", "-quiet", "-pre", "iq"], folder)
    iq_text = open(os.path.join(folder, "iq.iqtree")).read()
    iq_lnl = float(re.search(r"Log-likelihood of the tree:\s*(\S+)", iq_text).group(1))
    report(abs(lnl - iq_lnl) < 0.01, "GTR+G4 LnL vs IQ-TREE (same fixed model)", f"{lnl} vs {iq_lnl}")
    _, clades, recs = parse_ancestral(call([ORVA_RUN, "ancestral"] + base, folder))
    keys, everyone, first = orva_node_keys(clades)
    labels, _ = parse_newick_labels(open(os.path.join(folder, "iq.treefile")).read())
    node_of = {}
    # Each labelled node's incident splits: its children and its own clade (the root has none).
    for label, (taxa, kids) in labels.items():
        sides = list(kids) + ([taxa] if taxa != everyone else [])
        node_of[label] = keys.get(frozenset(split_key(s, everyone, first) for s in sides))
    worst, compared, unmatched = 0.0, 0, 0
    for line in open(os.path.join(folder, "iq.state")):
        if line.startswith("#") or line.startswith("Node\t"):
            continue
        f = line.split("\t")
        node = node_of.get(f[0])
        if node is None:
            unmatched += 1
            continue
        has, states = recs[(node, int(f[1]))]
        if not has:
            continue
        got = {nm: p for nm, p in states}
        for nm, want in zip("ACGT", map(float, f[3:7])):
            worst = max(worst, abs(got[nm] - want))
        compared += 1
    report(unmatched == 0 and compared > 40000 and worst < 1e-4, "GTR+G4 ancestral states vs IQ-TREE -asr",
           f"{compared} node-sites, largest difference {worst:.2e}, {unmatched} unmatched")
    rate_lines = call([ORVA_RUN, "siterates"] + base, folder).splitlines()[1:]
    iq_rates = {}
    for line in open(os.path.join(folder, "iq.rate")):
        if line.startswith("#") or line.startswith("Site"):
            continue
        f = line.split()
        iq_rates[int(f[0])] = float(f[1])
    worst, sums = 0.0, 0.0
    for line in rate_lines:
        f = line.split("\t")
        site, has = int(f[0]), f[1] == "1"
        probs = list(map(float, f[2:-1]))
        if has:
            sums = max(sums, abs(sum(probs[:-1]) - 1))
            worst = max(worst, abs(float(f[-1]) - iq_rates[site]))
    report(worst < 1e-4 and len(rate_lines) == 3179, "GTR+G4 posterior mean site rates vs IQ-TREE -wsr",
           f"{len(rate_lines)} sites, largest difference {worst:.2e}")
    report(sums < 1e-7, "GTR+G4 category posteriors sum to 1", f"largest deviation {sums:.1e}")


def check_brute(folder):
    worst, compared, gaps, stars = 0.0, 0, 0, True
    for seed in (1, 2, 3) if FULL else (1,):
        rscript(folder, R_BRUTE % {"seed": seed})
        out = call([ORVA_RUN, "ancestral", "brute.fasta", "brute.nwk", "--expected", "--digits", "15",
                   "Model/Method=Hasegawa-Kishino-Yano model", "Rates among Sites=Has Invariant Sites (I)",
                   "--set", "kappa=3", "--set", "pinv=0.25", "--set", "freq=0.35,0.15,0.2,0.3"], folder)
        _, clades, recs = parse_ancestral(out)
        leaf_of = {next(iter(v)): k for k, v in clades.items() if len(v) == 1}
        for line in open(os.path.join(folder, "brute.tsv")):
            leaf, s, ch, *p = line.split("\t")
            node = leaf_of[f"t{int(leaf) + 1}"]
            has, states = recs[(node, int(s))]
            marked = [nm for nm, _ in states if nm.endswith("*")]
            if ch == "-":
                gaps += 1
                stars = stars and not has and all(pr == 0 for _, pr in states)
                continue
            stars = stars and has and marked == [ch + "*"]
            for (nm, got), want in zip(states, map(float, p)):
                worst = max(worst, abs(got - want))
            compared += 1
    report(worst < 1e-10 and compared > 500, "expected leaf states vs brute force (HKY+I, 5 taxa)",
           f"{compared} leaf-sites, largest difference {worst:.1e}")
    report(stars and gaps > 0, "expected leaf states: one * per definite leaf state, a gap has no data",
           f"{gaps} gap leaf-sites")


R_ROOT = r'''
suppressMessages({library(ape)})
set.seed(11)
orva <- Sys.getenv("ORVA_RUN")
tips <- paste0("t", 1:12)
writeLines(paste0(">", tips, "\n", replicate(12, paste(sample(c("A", "C", "G", "T"), 40, TRUE), collapse = ""))), "r.fasta")
bad <- 0; total <- 0
# Outgroups of 1, 2 and 3 taxa, each the names of a clade of a random rooted tree, then unrooted.
for (og in list("t5", c("t2", "t9"), c("t3", "t7", "t11"))) {
  trees <- lapply(1:%(per)d, function(k) {
    repeat {
      tr <- rtree(12, br = function(n) runif(n, 0.01, 0.3))
      cl <- if (length(og) == 1) list(sample(12, 1)) else Filter(function(x) length(x) == length(og), prop.part(tr))
      if (length(cl) > 0) break
    }
    inside <- cl[[sample(length(cl), 1)]]
    tr$tip.label[inside] <- og
    tr$tip.label[-inside] <- sample(setdiff(tips, og))
    unroot(tr)
  })
  write.tree(do.call(c, trees), "r.nwk")
  out <- system2(orva, c("mlroot", "r.fasta", "r.nwk", "--outgroup", paste(og, collapse = ",")), stdout = TRUE)
  for (k in seq_along(trees)) {
    total <- total + 1
    got <- read.tree(text = out[k])
    want <- root(trees[[k]], og, resolve.root = TRUE)
    if (!all.equal.phylo(got, want, use.edge.length = FALSE)) {
      bad <- bad + 1
      cat("differs:", paste(og, collapse = ","), out[k], write.tree(want), "\n")
    }
  }
}
cat("rooted", total - bad, "of", total, "\n")
'''


def newick_lengths(text):
    """(clade -> branch length) of a rooted Newick without internal labels."""
    stack, out, pos = [[]], {}, 0
    text = text.strip().rstrip(";")
    last = None
    while pos < len(text):
        ch = text[pos]
        if ch == "(":
            stack.append([])
            pos += 1
        elif ch == ")":
            kids = stack.pop()
            last = frozenset().union(*kids)
            stack[-1].append(last)
            pos += 1
        elif ch == ",":
            pos += 1
        elif ch == ":":
            m = re.match(r":([^,();]*)", text[pos:])
            out[last] = float(m.group(1))
            pos += len(m.group(0))
        else:
            m = re.match(r"[^,():;]+", text[pos:])
            last = frozenset([m.group(0).strip()])
            stack[-1].append(last)
            pos += len(m.group(0))
    return out


def brown_fasta(folder):
    text = open("/usr/lib/paml/data/brown.nuc").read().split("//")[0].split("\n")[1:]
    seqs, order = {}, []
    for line in text:
        line = line.strip()
        if not line:
            continue
        if set(line) - set("ACGTU-?N.acgtRYKMSWBDHV "):
            order.append(line)
            seqs[line] = ""
        else:
            seqs[order[-1]] += line.replace(" ", "")
    write_fasta(os.path.join(folder, "brown.fasta"), [(name, seqs[name]) for name in order])


def check_rooting(folder):
    per = 17
    out = rscript(folder, R_ROOT % {"per": per})
    report(f"rooted {3 * per} of {3 * per}" in out, f"outgroup rooting vs ape root(resolve.root = TRUE), {3 * per} random trees",
           out.strip().splitlines()[-1])
    r = orva("mlroot", "r.fasta", "r.nwk", "--outgroup", "t1,Nobody", cwd=folder)
    report(refused(r, '"Nobody" is not in the data'), "an outgroup name not in the data is refused", r.stderr.strip())


def check_clock(folder):
    if not BASEML:
        print("skip clock tree: no baseml")
        return
    brown_fasta(folder)
    with open(os.path.join(folder, "brown.nwk"), "w") as f:
        f.write("(((Human:0.05,Chimpanzee:0.05):0.05,Gorilla:0.05):0.05,Orangutan:0.05,Gibbon:0.05);\n")
    with open(os.path.join(folder, "rooted.trees"), "w") as f:
        f.write("5 1\n((((Human,Chimpanzee),Gorilla),Orangutan),Gibbon);\n")
    with open(os.path.join(folder, "baseml.ctl"), "w") as f:
        f.write("seqfile = /usr/lib/paml/data/brown.nuc\ntreefile = rooted.trees\noutfile = mlb\nnoisy = 0\n"
                "verbose = 0\nrunmode = 0\nmodel = 4\nMgene = 0\nclock = 1\nfix_kappa = 0\nkappa = 5\n"
                "fix_alpha = 1\nalpha = 0\nMalpha = 0\nncatG = 5\ngetSE = 0\nRateAncestor = 0\n"
                "Small_Diff = 1e-7\ncleandata = 0\nmethod = 0\n")
    call([BASEML, "baseml.ctl"], folder)
    mlb = open(os.path.join(folder, "mlb")).read()
    want_lnl = float(re.search(r"lnL\(ntime:.*?\):\s*(\S+)", mlb).group(1))
    want_tree = newick_lengths(re.findall(r"^\(.*:.*;$", mlb, re.M)[0].replace(" ", ""))
    hky = ["Model/Method=Hasegawa-Kishino-Yano model"]
    out = call([ORVA_RUN, "mlclocktree", "brown.fasta", "brown.nwk", "--outgroup", "Gibbon", "--fit", "all"] + hky,
              folder).splitlines()
    lnl = float(out[0].split("\t")[1])
    got_tree = newick_lengths(out[1])
    report(abs(lnl - want_lnl) < 0.05, "clock tree LnL vs baseml clock = 1 (brown.nuc, HKY)", f"{lnl} vs {want_lnl}")

    def ages(tree):
        # The age of each clade: the length down to any of its leaves.
        leaf = {next(iter(c)): l for c, l in tree.items() if len(c) == 1}
        res = {}
        for clade in tree:
            if len(clade) > 1:
                x, age = min(clade), 0.0
                for c in sorted((c for c in tree if x in c and c < clade), key=len):
                    age += tree[c]
                res[clade] = age
        return res
    got_ages, want_ages = ages(got_tree), ages(want_tree)
    worst = max(abs(got_ages[c] / want_ages[c] - 1) for c in want_ages)
    report(worst < 0.02 and len(want_ages) == 3, "clock tree node ages vs baseml (within 2 %)", f"largest {worst:.2%}")
    # Without the refit the lengths are the relative times the reltime verb gives for that tree.
    fitted = call([ORVA_RUN, "lnl", "brown.fasta", "brown.nwk", "--fit", "all"] + hky, folder).splitlines()[-1]
    with open(os.path.join(folder, "fitted.nwk"), "w") as f:
        f.write(fitted + "\n")
    rel = call([ORVA_RUN, "mlclocktree", "brown.fasta", "fitted.nwk", "--outgroup", "Gibbon", "--relative"] + hky,
              folder).splitlines()
    reltime = call([ORVA_RUN, "reltime", "fitted.nwk", "--outgroup", "Gibbon"], folder).splitlines()
    a, b = newick_lengths(rel[1]), newick_lengths(reltime[0])
    gap = max(abs(a[c] - b[c]) for c in b if c in a) if set(a) == set(b) else 1
    report(gap < 1e-8, "relative clock tree (no refit) equals the reltime verb's lengths",
           f"largest difference {gap:.1e}")


def main():
    if IQTREE is None or RSCRIPT is None:
        sys.exit("iqtree2 and Rscript are needed")
    with tempfile.TemporaryDirectory(prefix="orva_anc_", ignore_cleanup_errors=True) as folder:
        check_phangorn(folder)
        check_iqtree(folder)
        check_brute(folder)
        check_rooting(folder)
        check_clock(folder)
    finish("Success", "FAILED: {list}", ", ")


if __name__ == "__main__":
    main()
