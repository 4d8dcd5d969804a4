#!/usr/bin/python3
"""Distance-result tables through orva_run distresult (the distance command processor as the
Distances menu runs it, its table as the Distance Explorer shows it) against R's ape:

- pairwise p-distance, K2P and TN93 equal ape's dist.dna (1e-10) on woodmouse and on a simulated
  200-taxon alignment in four groups (an own-format file with the groups); ape takes TN93's base
  composition from the whole input where each pair's own is used here, so TN93 is compared with
  dist.dna of each pair alone (on woodmouse and on 150 pairs of the simulation);
- p-distances of phangorn's chloroplast proteins equal ape's dist.aa(scaled = TRUE);
- the overall mean and the within-, between- and net between-group means, from the processor's
  own tables and from the Average menu (--average), equal the means R takes of ape's matrix;
- standard errors are the square roots of the variances orva_run distance prints;
- Z-tests on PAML's abglobin (as orva_run selection z reads it): each probability is R's
  2 * pt(-|t|, 120) (neutrality) or pt(-t, 120) for t > 0 and 1 otherwise (positive selection),
  t = d / sqrt(v) (1e-10), each statistic t; Fisher's probabilities are selection exact's.
"""
import math
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from orva_peer_helpers import check, close, failures, finish, read_paml, rscript, run, work_folder  # noqa: E402

work = work_folder("orva_distresult")

R_DATA = r'''
suppressMessages({library(ape); library(phangorn)})
data(woodmouse)
write.dna(woodmouse, "woodmouse.fas", format = "fasta", colsep = "")
set.seed(86)
n <- 200; L <- 1500
groups <- rep(c("north", "south", "east", "west"), each = n / 4)
anc <- sample(c("a", "c", "g", "t"), L, replace = TRUE, prob = c(0.3, 0.2, 0.2, 0.3))
gp <- lapply(1:4, function(g) { s <- anc; hit <- runif(L) < 0.06 * g; s[hit] <- sample(c("a", "c", "g", "t"), sum(hit), TRUE); s })
sim <- t(sapply(seq_len(n), function(i) {
  s <- gp[[match(groups[i], unique(groups))]]
  hit <- runif(L) < 0.02 + 0.04 * runif(1)
  ts <- c(a = "g", g = "a", c = "t", t = "c")
  s[hit] <- ifelse(runif(sum(hit)) < 0.6, ts[s[hit]], sample(c("a", "c", "g", "t"), sum(hit), TRUE))
  s
}))
rownames(sim) <- sprintf("s%03d", seq_len(n))
lines <- c("#orva", "!Title sim;", sprintf("!Format DataType=DNA NTaxa=%d NSites=%d Indel=- Missing=?;", n, L))
for (i in seq_len(n)) lines <- c(lines, sprintf("#%s{%s}", rownames(sim)[i], groups[i]), paste(sim[i, ], collapse = ""))
writeLines(lines, "sim.orv")
writeLines(paste(rownames(sim), groups, sep = "\t"), "sim_groups.tsv")
simbin <- as.DNAbin(sim)
out <- function(m, f) write.table(format(m, digits = 17), f, sep = "\t", quote = FALSE, col.names = FALSE)
for (set in list(list("woodmouse", woodmouse), list("sim", simbin))) {
  x <- set[[2]]
  out(as.matrix(dist.dna(x, "raw")), paste0(set[[1]], "_raw.tsv"))
  out(as.matrix(dist.dna(x, "K80")), paste0(set[[1]], "_K80.tsv"))
}
# TN93 of each pair alone on the sites both hold (the pair's own composition), all woodmouse pairs
# and 150 simulated ones.
pairs <- function(x, k) {
  nn <- nrow(x); all <- which(lower.tri(matrix(0, nn, nn)), arr.ind = TRUE)
  if (!is.na(k)) all <- all[sort(sample(nrow(all), k)), , drop = FALSE]
  t(apply(all, 1, function(p) {
    y <- x[c(p[1], p[2]), ]
    keep <- apply(as.character(y), 2, function(col) all(col %in% c("a", "c", "g", "t")))
    c(p[1], p[2], dist.dna(y[, keep], "TN93")[1])
  }))
}
write.table(pairs(woodmouse, NA), "woodmouse_TN93.tsv", sep = "\t", quote = FALSE, col.names = FALSE, row.names = FALSE)
write.table(pairs(simbin, 150), "sim_TN93.tsv", sep = "\t", quote = FALSE, col.names = FALSE, row.names = FALSE)
data(chloroplast)
write.phyDat(chloroplast, "chloroplast.fas", format = "fasta")
out(as.matrix(dist.aa(as.AAbin(chloroplast), pairwise.deletion = TRUE, scaled = TRUE)), "chloroplast_p.tsv")
'''

R_PT = r'''
t <- scan("t.txt", quiet = TRUE)
writeLines(format(c(2 * pt(-abs(t), 120), ifelse(t > 0, pt(-t, 120), 1)), digits = 17), "pt.txt")
'''


def read_tsv(path):
    """Name -> row of floats of a square matrix written by R (names first)."""
    rows = {}
    for line in open(path):
        f = line.rstrip("\n").split("\t")
        rows[f[0].strip()] = [float(x) for x in f[1:]]
    return rows


def table(file, kind, *rows, extra=()):
    """The table distresult prints: (labels, values, column headers); values by row as floats (None
    for "n/c" or an empty cell)."""
    out = run("distresult", file, kind, "--precision", "10", *extra, *rows, timeout=300)
    lines = out.splitlines()
    if len(lines) < 5:
        failures.append(f"distresult {kind} on {os.path.basename(file)} printed no table")
        return [], [], []
    header = lines[3].split("\t")[1:]
    labels, values = [], []
    for line in lines[4:]:
        f = line.split("\t")
        labels.append(re.sub(r"^\d+\. ", "", f[0]))
        values.append([float(x) if x not in ("", "n/c") else None for x in f[1:]])
    return labels, values, header


def lower_close(label, names, values, want, tol=1e-10):
    """Every value below the diagonal equals want[name_i][index of name_j]."""
    order = list(want)
    bad = 0
    for i, ni in enumerate(names):
        base = ni.split(" {")[0]
        for j in range(i):
            w = want[base][order.index(names[j].split(" {")[0])]
            if values[i][j] is None or abs(values[i][j] - w) > tol * max(1, abs(w)):
                bad += 1
    check(bad == 0 and names, f"{label}: {bad} values differ from ape")


rscript(work, R_DATA)
files = {k: os.path.join(work, k + ext) for k, ext in (("woodmouse", ".fas"), ("sim", ".orv"), ("chloroplast", ".fas"))}
MODELS = {"raw": "p-distance", "K80": "Kimura 2-parameter model"}
pd = "Gaps/Missing Data Treatment=Complete deletion"

for stem in ("woodmouse", "sim"):
    for model, row in MODELS.items():
        names, values, _ = table(files[stem], "dtdoPairwiseDist", "Model/Method=" + row, pd)
        lower_close(f"{stem} {model}", names, values, read_tsv(os.path.join(work, f"{stem}_{model}.tsv")))
    # TN93 against each pair alone: its own composition over the sites both hold (pairwise deletion
    # here, ape's complete deletion of the two).
    names, values, _ = table(files[stem], "dtdoPairwiseDist", "Model/Method=Ruruva-Nei model",
                             "Gaps/Missing Data Treatment=Pairwise deletion")
    order = list(read_tsv(os.path.join(work, f"{stem}_raw.tsv")))
    shown = [n.split(" {")[0] for n in names]
    bad = 0
    count = 0
    for line in open(os.path.join(work, f"{stem}_TN93.tsv")):
        i, j, w = line.split("\t")
        a, b = shown.index(order[int(float(i)) - 1]), shown.index(order[int(float(j)) - 1])
        count += 1
        got = values[max(a, b)][min(a, b)]
        if got is None or abs(got - float(w)) > 1e-10 * max(1.0, abs(float(w))):
            bad += 1
    check(count > 0 and bad == 0, f"{stem} TN93 pairs: {bad} of {count} differ from ape")

# chloroplast proteins: p-distance with pairwise deletion
names, values, _ = table(files["chloroplast"], "dtdoPairwiseDist", "Substitutions Type=Amino acid",
                         "Model/Method=p-distance", "Gaps/Missing Data Treatment=Pairwise deletion")
lower_close("chloroplast p-distance", names, values, read_tsv(os.path.join(work, "chloroplast_p.tsv")))

# Means of ape's K2P matrix over the four groups of the simulation.
ape = read_tsv(os.path.join(work, "sim_K80.tsv"))
order = list(ape)
group_of = dict(line.rstrip("\n").split("\t") for line in open(os.path.join(work, "sim_groups.tsv")))
gnames = list(dict.fromkeys(group_of[n] for n in order))
sums = {}
for i, a in enumerate(order):
    for j in range(i):
        key = tuple(sorted((gnames.index(group_of[a]), gnames.index(group_of[order[j]]))))
        s = sums.setdefault(key, [0.0, 0])
        s[0] += ape[a][j]
        s[1] += 1
mean = {k: s / c for k, (s, c) in sums.items()}
within = [mean[(g, g)] for g in range(4)]
overall = sum(s for s, _ in sums.values()) / sum(c for _, c in sums.values())
k2p = "Model/Method=Kimura 2-parameter model"


def average(kind):
    out = run("distresult", files["sim"], "dtdoPairwiseDist", "--average", kind, k2p, pd, timeout=300)
    return {f[0]: [float(x) if x != "n/c" else None for x in f[1:]] for f in (l.split("\t") for l in out.splitlines())}


got = average("overall")
check(close(got.get("Overall", [0])[0], overall, 1e-12), f"Average menu overall mean {got} vs {overall}")
got = average("within")
check(all(close(got[g][0], within[k], 1e-12) for k, g in enumerate(gnames)), f"Average menu within means {got}")
for kind, net in (("between", False), ("net", True)):
    got = average(kind)
    for a in range(1, 4):
        for b in range(a):
            w = mean[(b, a)] - ((within[a] + within[b]) / 2 if net else 0)
            check(close(got[gnames[a]][b], w, 1e-12), f"Average menu {kind} {gnames[a]}-{gnames[b]}: {got[gnames[a]][b]} vs {w}")

# The processor's own tables (the groups in the order the data name them), at 10 decimals.
_, values, _ = table(files["sim"], "dtdoOverallMean", k2p, pd)
check(values and close(values[0][0], overall, 1e-10), f"overall mean table {values} vs {overall}")
labels, values, _ = table(files["sim"], "dtdoWithinGroupMean", k2p, pd)
check([l for l in labels] == gnames and all(close(values[k][0], within[k], 1e-10) for k in range(4)),
      f"within-group table {labels} {values}")
for kind, net in (("dtdoBetweenGroupMean", False), ("dtdoNetGroupMean", True)):
    labels, values, _ = table(files["sim"], kind, k2p, pd)
    ok = labels == gnames
    for a in range(1, 4):
        for b in range(a):
            w = mean[(b, a)] - ((within[a] + within[b]) / 2 if net else 0)
            ok = ok and values[a][b] is not None and close(values[a][b], w, 1e-10)
    check(ok, f"{kind} table {labels} {values}")

# Standard errors: the roots of the variances orva_run distance prints.
var_row = "Variance Estimation Method=Analytical method"
dist = run("distance", files["woodmouse"], k2p, pd, var_row).splitlines()
n = int(dist[0])
var = [[float(x) if x != "n/c" else None for x in l.split("\t")[1:]] for l in dist[n + 2:2 * n + 2]]
names, values, _ = table(files["woodmouse"], "dtdoPairwiseDist", k2p, pd, var_row)
bad = sum(1 for i in range(n) for j in range(i + 1, n)
          if values[i][j] is None or abs(values[i][j] - math.sqrt(var[i][j])) > 1e-10)
check(n == len(names) and bad == 0, f"woodmouse K2P standard errors: {bad} differ from the roots of the variances")

# Z-tests and Fisher's test on PAML's abglobin (stop-codon columns left out, as codondist_peers.py does).
PAML = "/usr/lib/paml/data"
if os.path.exists(os.path.join(PAML, "abglobin.nuc")):
    names_, seqs = read_paml(os.path.join(PAML, "abglobin.nuc"))
    length = len(seqs[0])
    stops = {"TAA", "TAG", "TGA"}
    keep = [c for c in range(length // 3) if not any(s[3 * c:3 * c + 3] in stops for s in seqs)]
    coding = os.path.join(work, "abglobin.fas")
    with open(coding, "w") as f:
        for nm, s in zip(names_, seqs):
            f.write(f">{nm}\n{''.join(s[3 * c:3 * c + 3] for c in keep)}\n")
    ng = "Model/Method=Nei-Gojobori method (Jukes-Cantor)"
    z = run("selection", coding, "z", ng, var_row, "--digits", "17").splitlines()
    m = int(z[0])
    d = [[float(x) if x != "n/c" else None for x in l.split("\t")[1:]] for l in z[1:m + 1]]
    v = [[float(x) if x != "n/c" else None for x in l.split("\t")[1:]] for l in z[m + 2:2 * m + 2]]
    pairs = [(i, j) for i in range(m) for j in range(i) if d[i][j] is not None and v[i][j]]
    ts = [d[i][j] / math.sqrt(v[i][j]) for i, j in pairs]
    with open(os.path.join(work, "t.txt"), "w") as f:
        f.write("\n".join(repr(t) for t in ts) + "\n")
    rscript(work, R_PT)
    pt = [float(x) for x in open(os.path.join(work, "pt.txt")).read().split()]
    for hypo, offset in (("Neutrality (HA: dN =/= dS)", 0), ("Positive selection (HA: dN  > dS)", len(ts))):
        _, values, _ = table(coding, "dtdoSelectionZTest", "Scope=In Sequence Pairs", ng, var_row,
                             "Test Hypothesis (HA: alternative)=" + hypo, "Substitutions Type=Syn-Nonsynonymous",
                             extra=("--coding",))
        bad = 0
        for k, (i, j) in enumerate(pairs):
            p, stat = values[i][j], values[j][i]
            if p is None or stat is None or abs(p - pt[offset + k]) > 1e-10 or abs(stat - ts[k]) > 1e-10 * max(1, abs(ts[k])):
                bad += 1
        check(values and bad == 0 and pairs, f"Z-test {hypo}: {bad} of {len(pairs)} pairs differ from R's pt")
    # Fisher's test is offered with the methods that count proportions.
    ng = "Model/Method=Nei-Gojobori method (Proportion)"
    exact = run("selection", coding, "exact", ng, "--digits", "17").splitlines()
    fisher = [[float(x) if x != "n/c" else None for x in l.split("\t")[1:]] for l in exact[1:m + 1]]
    _, values, _ = table(coding, "dtdoSelectionExactTest", "Scope=In Sequence Pairs", ng,
                         "Substitutions Type=Syn-Nonsynonymous", extra=("--coding",))
    bad = sum(1 for i in range(m) for j in range(i) if values[i][j] is None or abs(values[i][j] - fisher[i][j]) > 1e-10)
    check(values and bad == 0, f"Fisher's exact test: {bad} pairs differ from selection exact")

finish("distance-result tables agree with ape and R")
