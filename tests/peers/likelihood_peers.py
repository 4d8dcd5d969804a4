#!/usr/bin/python3
"""Log likelihoods of fixed trees with fixed parameters against IQ-TREE 2 and phangorn's pml.

Data: phangorn's Laurasiatherian (47 x 3,179) with its NJ tree, and IQ-TREE's example alignment
(gaps and ambiguity codes) with its NJ tree. For each: JC, TN93, TN93+I through IQ-TREE with
-blfix and every parameter fixed; TN93+G4 and TN93+G4+I through phangorn's pml and IQ-TREE's
+G4{alpha}, with ORVA given the peers' category rates (--set rates=) so that the comparison is
exact. Tolerance 1e-8 relative beyond IQ-TREE's 4-decimal rounding. Also the distinct patterns
against phangorn's phyDat of the same files.
"""
import os
import re
import sys
import tempfile

from orva_peer_helpers import (IQTREE, ORVA_RUN, RSCRIPT, call, failures, finish, iqtree_lnl, iqtree_log,
                               iqtree_report, log_likelihood, orva as orva_process, refused, rscript, tab_values,
                               write_fasta)

EXAMPLE = "/usr/share/doc/iqtree/examples/example.phy"
# IQ-TREE reports the log likelihood with 4 decimals: half a unit of the last one is its rounding.
IQ_ROUNDING = 5e-5


def orva(args, cwd):
    return tab_values(call([ORVA_RUN] + args, cwd, 300))


def check(label, got, want, tol=1e-8, absolute=0.0):
    rel = max(0.0, abs(got - want) - absolute) / max(1.0, abs(want))
    status = "ok" if rel <= tol else "FAIL"
    print(f"{status} {label}: orva {got:.10f} peer {want:.10f} rel {rel:.2e}")
    if rel > tol:
        failures.append(label)


R_PREP = r'''
suppressMessages({library(ape); library(phangorn)})
args <- commandArgs(TRUE); folder <- args[1]
data(Laurasiatherian)
write.phyDat(Laurasiatherian, file.path(folder, "laura.fasta"), format = "fasta")
for (nm in c("laura", "example")) {
  x <- read.phyDat(file.path(folder, paste0(nm, ".fasta")), format = "fasta")
  t <- NJ(dist.ml(x)); t$edge.length[t$edge.length < 1e-6] <- 1e-6
  write.tree(t, file.path(folder, paste0(nm, ".nwk")))
  cat(nm, "patterns", attr(x, "nr"), "\n")
}
'''

R_PML = r'''
suppressMessages({library(phangorn)})
args <- commandArgs(TRUE)
x <- read.phyDat(args[1], format = "fasta"); t <- read.tree(args[2])
bf <- as.numeric(strsplit(args[3], ",")[[1]]); kR <- as.numeric(args[4]); kY <- as.numeric(args[5])
inv <- as.numeric(args[6]); alpha <- as.numeric(args[7])
Q <- c(1, kR, 1, 1, kY, 1)   # A-C A-G A-T C-G C-T G-T
cat(sprintf("rates %s\n", paste(sprintf("%.17g", phangorn:::discrete.gamma(alpha, 4)), collapse = ",")))
f <- pml(t, x, bf = bf, Q = Q, inv = inv, k = 4, shape = alpha)
cat(sprintf("lnl %.12f\n", f$logLik))
'''


R_DIST = r'''
suppressMessages({library(ape); library(phangorn)})
args <- commandArgs(TRUE)
x <- read.dna(args[1], format = "fasta")
raw <- as.matrix(dist.dna(x, model = "raw", pairwise.deletion = TRUE))
bf <- as.numeric(strsplit(args[2], ",")[[1]]); kR <- as.numeric(args[3]); kY <- as.numeric(args[4])
eig <- edQt(Q = c(1, kR, 1, 1, kY, 1), bf = bf)     # states A C G T
s <- toupper(as.character(x)); n <- nrow(s)
ml <- matrix(0, n, n)
for (i in 2:n) for (j in 1:(i - 1)) {
  ok <- s[i, ] %in% c("A", "C", "G", "T") & s[j, ] %in% c("A", "C", "G", "T")
  N <- table(factor(s[i, ok], levels = c("A", "C", "G", "T")), factor(s[j, ok], levels = c("A", "C", "G", "T")))
  nTs1 <- N[1, 3] + N[3, 1]; nTs2 <- N[2, 4] + N[4, 2]; nSame <- sum(diag(N)); nTv <- sum(N) - nTs1 - nTs2 - nSame
  f <- function(d) {
    P <- t(phangorn:::getP(d, eig)[[1]])   # getP gives P[to, from]
    w <- c(bf[1] * P[1, 3] + bf[3] * P[3, 1], bf[2] * P[2, 4] + bf[4] * P[4, 2], sum(diag(bf * P)))
    w <- c(w, 1 - sum(w))
    sum(c(nTs1, nTs2, nSame, nTv)[w > 0] * log(w[w > 0]))
  }
  ml[i, j] <- ml[j, i] <- optimize(f, c(1e-8, 3), maximum = TRUE, tol = 1e-12)$maximum
}
write.table(raw, "raw.tsv", col.names = FALSE, row.names = FALSE, sep = "\t")
write.table(ml, "ml.tsv", col.names = FALSE, row.names = FALSE, sep = "\t")
'''


def at_least(label, got, peer, slack, peer_name="IQ-TREE"):
    status = "ok" if got >= peer - slack else "FAIL"
    print(f"{status} {label}: orva {got:.6f}, {peer_name} {peer:.4f} (may be at most {slack} lower)")
    if status == "FAIL":
        failures.append(label)


def read_matrix(path):
    with open(path) as f:
        return [[float(v) for v in line.split("\t")] for line in f.read().splitlines()]


def orva_matrix(args, folder):
    out = call([ORVA_RUN] + args, folder, 300).splitlines()
    return [[float(v) if v != "n/c" else -1.0 for v in line.split("\t")[1:]] for line in out[1:]]


def compare_matrices(label, got, want, tol):
    worst = max(abs(a - b) for ra, rb in zip(got, want) for a, b in zip(ra, rb))
    status = "ok" if worst <= tol else "FAIL"
    print(f"{status} {label}: largest difference {worst:.2e} (tolerance {tol:.0e})")
    if worst > tol:
        failures.append(label)


def iqtree_fit(folder, fasta, tree, model, tag):
    text = iqtree_report(folder, fasta, tree, model, tag, "-blfix")
    lnl = log_likelihood(text)
    ag = float(re.search(r"A-G: ([0-9.]+)", text).group(1))
    ct = float(re.search(r"C-T: ([0-9.]+)", text).group(1))
    return lnl, ag, ct


def iqtree_fixed(folder, fasta, tree, model, tag):
    """IQ-TREE's log likelihood of Model with the lengths of Tree fixed (-blfix)."""
    return iqtree_lnl(folder, fasta, tree, model, tag, "-blfix")


def write_example(folder):
    with open(EXAMPLE) as f:
        rows = [line.split() for line in f.read().splitlines()[1:] if line.strip()]
    write_fasta(os.path.join(folder, "example.fasta"), rows)


NUC_CLASSES = {c: i for i, c in enumerate("ATCGRYMKWSBVDH")}
NUC_CLASSES["U"] = 1


def check_node_groups(name, folder, fasta, tree):
    """Groups at every node side = distinct class-mapped column restrictions to that side's taxa."""
    with open(os.path.join(folder, fasta)) as f:
        seqs = ["".join(r.split("\n")[1:]).upper() for r in f.read().split(">")[1:]]
    n = len(seqs)
    cols = list(zip(*[[NUC_CLASSES.get(ch, 14) for ch in s] for s in seqs]))
    out = call([ORVA_RUN, "mlsites", fasta, tree], folder, 300)
    nodes = {}
    for line in out.splitlines():
        if line.startswith("Node\t"):
            _, i, d1, d2, g1, g2, g0 = line.split("\t")
            nodes[int(i)] = (int(d1), int(d2), int(g1), int(g2), int(g0))
    parent = {}
    for i, (d1, d2, *_rest) in nodes.items():
        parent[d1] = parent[d2] = i
    below = {}

    def taxa(x):
        if x < n:
            return {x}
        if x not in below:
            below[x] = taxa(nodes[x][0]) | taxa(nodes[x][1])
        return below[x]

    def groups(subset):
        keep = sorted(subset)
        return len({tuple(col[t] for t in keep) for col in cols})

    bad = 0
    everyone = set(range(n))
    for i, (d1, d2, g1, g2, g0) in nodes.items():
        above = everyone if i not in parent else everyone - taxa(i)
        want = (groups(taxa(d1)), groups(taxa(d2)), groups(above))
        if want != (g1, g2, g0):
            bad += 1
    status = "ok" if bad == 0 else "FAIL"
    print(f"{status} {name} groups at all {len(nodes)} internal nodes equal the counted column restrictions ({bad} differ)")
    if bad:
        failures.append(name + " node groups")


def check_constant_sites(folder):
    """Constant sites of the gap- and ambiguity-free columns of IQ-TREE's example: IQ-TREE's count."""
    with open(EXAMPLE) as f:
        rows = [line.split() for line in f.read().splitlines()[1:] if line.strip()]
    keep = [i for i in range(len(rows[0][1])) if all(r[1][i].upper() in "ACGT" for r in rows)]
    write_fasta(os.path.join(folder, "clean.fasta"), [(name, "".join(seq[i] for i in keep)) for name, seq in rows])
    want = int(re.search(r"(\d+) constant sites", iqtree_log(folder, "clean.fasta", "JC", 300)).group(1))
    got = int(orva(["mlsites", "clean.fasta"], folder)["NoOfInvarSites"])
    check("constant sites of example's clean columns vs IQ-TREE", got, want, 0)


R_LONG = r'''
suppressMessages({library(phangorn)})
set.seed(3)
t <- rtree(1000, rooted = FALSE, br = function(n) rexp(n, 2))
x <- simSeq(t, l = 200, Q = c(1, 3, 1, 1, 5, 1), bf = c(0.3, 0.2, 0.25, 0.25))
write.phyDat(x, "long.fasta", format = "fasta"); write.tree(t, "long.nwk")
f <- pml(t, x, bf = c(0.3, 0.2, 0.25, 0.25), Q = c(1, 3, 1, 1, 5, 1))
cat(sprintf("lnl %.12f\n", f$logLik))
'''


def check_long_branches(folder):
    """A 1,000-taxon tree with long branches: the scaled likelihood equals phangorn's, no -11399 site."""
    want = float(re.search(r"lnl (\S+)", rscript(folder, R_LONG)).group(1))
    got = orva(["lnl", "long.fasta", "long.nwk", "Model/Method=Ruruva-Nei model", "--set", "freq=0.3,0.25,0.2,0.25",
                "--set", "kappaR=3", "--set", "kappaY=5"], folder)
    check("1,000 taxa with long branches vs phangorn", float(got["LnL"]), want, 1e-8)
    check("1,000 taxa with long branches: sites of likelihood 0", float(got["ZeroSites"]), 0.0, 0)


def check_runner_errors(folder):
    for args, part in ((["lnl", "laura.fasta", "laura.nwk", "Model/Method=Ruruva-Nei model", "Colour=blue"], "Colour"),
                       (["lnl", "laura.fasta", "laura.nwk", "--set", "alpha=abc"], "abc")):
        p = orva_process(*args, cwd=folder)
        ok = refused(p, part)
        print(f"{'ok' if ok else 'FAIL'} runner refuses {part!r}: {p.stderr.strip()}")
        if not ok:
            failures.append("runner error " + part)


def main():
    if IQTREE is None or RSCRIPT is None:
        sys.exit("iqtree2 and Rscript are needed")
    with tempfile.TemporaryDirectory(prefix="orva_lik_", ignore_cleanup_errors=True) as folder:
        write_example(folder)
        prep = rscript(folder, R_PREP, folder)
        patterns = {l.split()[0]: int(l.split()[2]) for l in prep.splitlines() if "patterns" in l}
        for name in ("laura", "example"):
            fasta, tree = name + ".fasta", name + ".nwk"
            sites = orva(["mlsites", fasta, tree], folder)
            check(f"{name} distinct patterns", float(sites["Patterns"]), float(patterns[name]), 0)
            base = ["lnl", fasta, tree, "Model/Method=Ruruva-Nei model"]
            # JC as TN93 with equal frequencies and unit ratios.
            jc = orva(base + ["--set", "freq=0.25,0.25,0.25,0.25", "--set", "kappaR=1", "--set", "kappaY=1"], folder)
            check(f"{name} JC", float(jc["LnL"]), iqtree_fixed(folder, fasta, tree, "JC", name + "_jc"), 1e-8, IQ_ROUNDING)
            for inv, rows in ((0.0, []), (0.2, ["Rates among Sites=Has Invariant Sites (I)"])):
                sets = ["--set", "kappaR=2.5", "--set", "kappaY=4"] + (["--set", f"pinv={inv}"] if inv else [])
                o = orva(base + rows + sets, folder)
                fa, ft, fc, fg = (float(v) for v in o["Freq"].split("\t"))
                model = f"TN{{2.5,4}}+F{{{fa!r},{fc!r},{fg!r},{ft!r}}}" + (f"+I{{{inv}}}" if inv else "")
                check(f"{name} TN93{'+I' if inv else ''} vs IQ-TREE", float(o["LnL"]),
                      iqtree_fixed(folder, fasta, tree, model, f"{name}_tn{inv}"), 1e-8, IQ_ROUNDING)
                # phangorn with its gamma rates given to ORVA, +G4 and +G4+I.
                pml = rscript(folder, R_PML, fasta, tree, f"{fa!r},{fc!r},{fg!r},{ft!r}", "2.5", "4", inv, "0.5")
                rates = re.search(r"rates (\S+)", pml).group(1)
                want = float(re.search(r"lnl (\S+)", pml).group(1))
                grow = ["Rates among Sites=" + ("Gamma Distributed With Invariant Sites (G+I)" if inv else "Gamma Distributed (G)"),
                        "No of Discrete Gamma Categories=4"]
                g = orva(base + grow + sets + ["--set", "rates=" + rates], folder)
                check(f"{name} TN93+G4{'+I' if inv else ''} vs phangorn", float(g["LnL"]), want, 1e-8)
                if not inv:
                    check(f"{name} TN93+G4 vs IQ-TREE", float(g["LnL"]),
                          iqtree_fixed(folder, fasta, tree, model + "+G4{0.5}", f"{name}_tng"), 1e-8, IQ_ROUNDING)
            # The HKY family at kappa 4 with the peers' gamma rates: IQ-TREE's HKY, K2P and JC with
            # +G4{0.5}; T92 as HKY with its own frequencies.
            g_rows = ["Rates among Sites=Gamma Distributed (G)", "No of Discrete Gamma Categories=4"]
            for row, iq in (("Hasegawa-Kishino-Yano model", "HKY{4}"), ("Ruruva 3-parameter model", "HKY{4}"),
                            ("Kimura 2-parameter model", "K2P{4}"), ("Jukes-Cantor model", "JC")):
                sets = ["--set", "rates=" + rates] + (["--set", "kappa=4"] if row != "Jukes-Cantor model" else [])
                h = orva(["lnl", fasta, tree, "Model/Method=" + row] + g_rows + sets, folder)
                a, t_, c_, g_ = (float(v) for v in h["Freq"].split("\t"))
                spec = iq + (f"+F{{{a!r},{c_!r},{g_!r},{t_!r}}}" if iq.startswith("HKY") else "") + "+G4{0.5}"
                check(f"{name} {row} +G4 vs IQ-TREE", float(h["LnL"]),
                      iqtree_fixed(folder, fasta, tree, spec, f"{name}_{row[:6].replace(' ', '_')}"), 1e-8, IQ_ROUNDING)
            # Fitted ratios on fixed lengths: with alpha fixed (the peers' rates) and free.
            freq = f"{fa!r},{fc!r},{fg!r},{ft!r}"
            gamma_rows = ["Rates among Sites=Gamma Distributed (G)", "No of Discrete Gamma Categories=4"]
            fixed = orva(base + gamma_rows + ["--fit", "model", "--set", "rates=" + rates], folder)
            lnl, ag, ct = iqtree_fit(folder, fasta, tree, f"TN+F{{{freq}}}+G4{{0.5}}", name + "_fit")
            for label, got, want in (("kappaR", float(fixed["KappaR"]), ag), ("kappaY", float(fixed["KappaY"]), ct)):
                check(f"{name} fitted {label} (alpha fixed) vs IQ-TREE", got, want, 0.01 * want / max(1.0, want))
            at_least(f"{name} fitted LnL (alpha fixed)", float(fixed["LnL"]), lnl, 0.01)
            free = orva(base + gamma_rows + ["--fit", "model"], folder)
            lnl, _, _ = iqtree_fit(folder, fasta, tree, f"TN+F{{{freq}}}+G4", name + "_fitg")
            at_least(f"{name} fitted LnL (alpha free)", float(free["LnL"]), lnl, 0.05)
        check_node_groups("laura", folder, "laura.fasta", "laura.nwk")
        check_node_groups("example", folder, "example.fasta", "example.nwk")
        check_constant_sites(folder)
        check_long_branches(folder)
        check_runner_errors(folder)
        # Pair distances on the first taxa of Laurasiatherian: proportions against ape, ML TN93
        # distances against R's optimize of the same pair likelihood built with phangorn's getP.
        with open(os.path.join(folder, "laura.fasta")) as f:
            records = f.read().split(">")[1:13]
        with open(os.path.join(folder, "pairs.fasta"), "w") as f:
            f.write("".join(">" + r for r in records))
        sets = ["--set", "freq=0.3,0.25,0.2,0.25", "--set", "kappaR=3", "--set", "kappaY=5"]
        rscript(folder, R_DIST, "pairs.fasta", "0.3,0.2,0.25,0.25", 3, 5)
        compare_matrices("p-distances vs ape dist.dna raw", orva_matrix(["mldist", "pairs.fasta", "Model/Method=p-distance"], folder),
                         read_matrix(os.path.join(folder, "raw.tsv")), 1e-15)
        compare_matrices("TN93 ML pair distances vs R optimize with getP",
                         orva_matrix(["mldist", "pairs.fasta", "Model/Method=Ruruva-Nei model"] + sets, folder),
                         read_matrix(os.path.join(folder, "ml.tsv")), 1e-6)
    finish(None, "failed: {list}", ", ")


if __name__ == "__main__":
    main()
