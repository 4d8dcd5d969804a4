#!/usr/bin/python3
"""Branch lengths and model parameters fitted on a fixed tree against IQ-TREE 2 and RAxML 8.

Data: phangorn's Laurasiatherian (47 x 3,179), a 100 x 10,000 alignment simulated with phangorn's
simSeq under GTR+G4 on a random tree, and phangorn's chloroplast (protein, LG+G4 and WAG+G4), each
with its NJ tree (lengths below 1e-6 raised).
- Same model as the peer: GTR+G4 with the shape fixed; IQ-TREE gets ORVA's frequencies and
  category rates as +F{..}+R4{..} (which it keeps fixed) and fits the exchangeabilities and lengths
  (-te). ORVA's final log likelihood must be at least IQ-TREE's - 0.01 and every branch longer than
  1e-3 within 1 % of IQ-TREE's (branches matched by their splits).
- Each program's own model with the shape free (Laurasiatherian): ORVA at least the better of
  IQ-TREE (GTR+F+G4) and RAxML (-f e -m GTRGAMMA) - 0.05.
- The fit is identical on 1, 2 and 4 threads (the whole output, tree included).
- ML distances: JC pair distances equal ape's dist.dna(model = "JC69", pairwise.deletion = TRUE);
  a pair of 9 comparable sites prints n/c; WAG and LG distances on chloroplast equal phangorn's
  dist.ml(exclude = "pairwise") within 2e-6, and at the pairs where the two differ most ORVA lies
  within 2e-7 of the pair's maximum-likelihood distance under phangorn's own matrix (found here by
  Newton steps on the exact derivatives; phangorn's search stops up to 1.4e-6 short of it).
- Refusals: --threads 0 and a tree over other taxa end with a message naming them.
"""
import os
import re
import shutil
import sys
import tempfile

from orva_peer_helpers import (FULL, IQTREE, ORVA_RUN, R_LAURA_NJ, RSCRIPT, call, finish, iqtree_report,
                               log_likelihood, orva, refused, report, rscript, tab_values)

RAXML = shutil.which("raxmlHPC-PTHREADS-AVX") or shutil.which("raxmlHPC-PTHREADS")

GTR_ROWS = ["Model/Method=General Time Reversible model", "Rates among Sites=Gamma Distributed (G)",
            "No of Discrete Gamma Categories=4"]

R_PREP = R_LAURA_NJ + r'''
# JC distances with pairwise deletion on the first 12 taxa of Laurasiatherian, one of them
# reduced to 9 sites.
x <- as.DNAbin(Laurasiatherian)[1:12, ]
write.dna(x, "jc.fasta", format = "fasta", colsep = "", nbcol = -1)
d <- as.matrix(dist.dna(x, model = "JC69", pairwise.deletion = TRUE))
write.table(d, "jc.tsv", col.names = FALSE, row.names = FALSE, sep = "\t")
# Protein: phangorn's chloroplast with its NJ tree, and its WAG and LG distances.
data(chloroplast)
write.phyDat(chloroplast, "chloro.fasta", format = "fasta")
t <- NJ(dist.ml(chloroplast)); t$edge.length[t$edge.length < 1e-6] <- 1e-6
write.tree(t, "chloro.nwk")
for (m in c("WAG", "LG")) {
  write.table(as.matrix(dist.ml(chloroplast, model = m, exclude = "pairwise")), paste0(m, ".tsv"),
              col.names = FALSE, row.names = FALSE, sep = "\t")
  e <- get(paste0(".", m), environment(pml))
  write(format(c(e$Q, e$bf), digits = 17), paste0(m, "_Qbf.txt"), ncolumns = 1)
}
'''

# The simulated 100 x 10,000 set, made only when it runs.
R_SIM = r'''
suppressMessages({library(ape); library(phangorn)})
set.seed(1)
tr <- rtree(100, rooted = FALSE, br = function(n) rexp(n, 10))
r <- phangorn:::discrete.gamma(0.5, 4); s <- NULL
for (k in 1:4) {
  x <- simSeq(tr, l = 2500, Q = c(1, 3, 1, 1, 5, 1), bf = c(0.3, 0.2, 0.25, 0.25), rate = r[k])
  s <- if (is.null(s)) x else cbind(s, x)
}
write.phyDat(s, "sim.fasta", format = "fasta")
t <- NJ(dist.ml(s)); t$edge.length[t$edge.length < 1e-6] <- 1e-6
write.tree(t, "sim.nwk")
'''


def orva_fit(folder, args):
    out = call([ORVA_RUN] + args, folder)
    return tab_values(out), out.splitlines()[-1], out


def parse_newick(text):
    """Branches of a Newick tree as {frozenset(leaves below): length}; root branches summed by split."""
    text = text.strip().rstrip(";")
    pos = 0
    stack = [[]]
    edges = []  # (leaf set, length)

    def read_label():
        nonlocal pos
        start = pos
        while pos < len(text) and text[pos] not in ",():":
            pos += 1
        return text[start:pos].strip().strip("'")

    def read_length():
        nonlocal pos
        if pos < len(text) and text[pos] == ":":
            pos += 1
            start = pos
            while pos < len(text) and text[pos] not in ",()":
                pos += 1
            return float(text[start:pos])
        return 0.0

    while pos < len(text):
        c = text[pos]
        if c == "(":
            stack.append([])
            pos += 1
        elif c == ",":
            pos += 1
        elif c == ")":
            pos += 1
            children = stack.pop()
            read_label()
            leaves = frozenset().union(*[ch[0] for ch in children])
            length = read_length()
            stack[-1].append((leaves, length))
            edges.extend(children)
        else:
            name = read_label()
            length = read_length()
            stack[-1].append((frozenset([name]), length))
    everyone = frozenset().union(*[e[0] for e in edges])
    ref = min(everyone)
    splits = {}
    for leaves, length in edges:
        # The side without the reference taxon names the split; the root's two branches add up.
        key = leaves if ref not in leaves else everyone - leaves
        splits[key] = splits.get(key, 0.0) + length
    return splits


def compare_lengths(label, ours, theirs):
    a, b = parse_newick(ours), parse_newick(theirs)
    if set(a) != set(b):
        report(False, label, "the trees differ in their splits")
        return
    worst, count = 0.0, 0
    for key, want in b.items():
        if want > 1e-3:
            count += 1
            worst = max(worst, abs(a[key] - want) / want)
    report(worst <= 0.01, label, f"{count} branches above 1e-3, largest relative difference {worst:.2e}")


def iqtree(folder, fasta, tree, model, tag):
    lnl = log_likelihood(iqtree_report(folder, fasta, tree, model, tag))
    with open(os.path.join(folder, tag + ".treefile")) as f:
        return lnl, f.read()


def raxml(folder, fasta, tree, tag, model):
    call([RAXML, "-T", "2", "-f", "e", "-e", "0.001", "-m", model, "-s", fasta, "-t", tree, "-n", tag], folder)
    with open(os.path.join(folder, "RAxML_info." + tag)) as f:
        return float(re.search(r"Final GAMMA\s+likelihood: (-?[0-9.]+)", f.read()).group(1))


PROTEIN = {"LG": ("LG model", "PROTGAMMALG"), "WAG": ("WAG model", "PROTGAMMAWAG")}


def rows_of(model):
    if model == "GTR":
        return GTR_ROWS
    return ["Model/Method=" + PROTEIN[model][0]] + GTR_ROWS[1:]


def same_model(folder, name, model="GTR"):
    """Shape fixed at 0.5: ORVA's frequencies and category rates given to IQ-TREE."""
    fasta, tree = name + ".fasta", name + ".nwk"
    fixed, newick, _ = orva_fit(folder, ["lnl", fasta, tree] + rows_of(model) + ["--set", "alpha=0.5", "--fit", "all",
                                                                                 "--threads", "2"])
    rates = [float(v) for v in fixed["Rates"].split("\t")]
    cats = "+R4{" + ",".join(f"0.25,{r!r}" for r in rates) + "}"
    if model == "GTR":
        a, t, c, g = (float(v) for v in fixed["Freq"].split("\t"))
        spec = f"GTR+F{{{a!r},{c!r},{g!r},{t!r}}}" + cats
    else:
        spec = model + cats
    lnl, iq_tree = iqtree(folder, fasta, tree, spec, f"{name}_{model}_fixed")
    got = float(fixed["LnL"])
    report(got >= lnl - 0.01, f"{name} {model}+G4, shape fixed: LnL vs IQ-TREE", f"orva {got:.4f}, IQ-TREE {lnl:.4f}")
    compare_lengths(f"{name} {model}+G4, shape fixed: branch lengths vs IQ-TREE", newick, iq_tree)


def own_models(folder, name, model="GTR"):
    """Returns the runner's whole output (2 threads)."""
    fasta, tree = name + ".fasta", name + ".nwk"
    free, _, out = orva_fit(folder, ["lnl", fasta, tree] + rows_of(model) + ["--fit", "all", "--threads", "2"])
    iq, _ = iqtree(folder, fasta, tree, model + ("+F+G4" if model == "GTR" else "+G4"), f"{name}_{model}_free")
    peers = {"IQ-TREE": iq}
    if RAXML:
        peers["RAxML"] = raxml(folder, fasta, tree, name + model, "GTRGAMMA" if model == "GTR" else PROTEIN[model][1])
    best = max(peers.values())
    got = float(free["LnL"])
    text = ", ".join(f"{k} {v:.4f}" for k, v in peers.items())
    report(got >= best - 0.05, f"{name} each program's own {model}+G4, shape free", f"orva {got:.4f}; {text}")
    return out


def threads_identical(folder, two_threads):
    """The fit of own_models on Laurasiatherian (2 threads) once more on 1 and 4."""
    outs = []
    for n in (1, 4):
        _, _, out = orva_fit(folder, ["lnl", "laura.fasta", "laura.nwk"] + GTR_ROWS + ["--fit", "all", "--threads", str(n)])
        outs.append(out)
    outs.insert(1, two_threads)
    report(outs[0] == outs[1] == outs[2], "Laurasiatherian fit on 1, 2 and 4 threads", "identical output" if
           outs[0] == outs[1] == outs[2] else "outputs differ")


AMINO = "ARNDCQEGHILKMFPSTWYV"


def pair_maximum(folder, model, i, j, start):
    """The maximum-likelihood distance of taxa i and j of chloro.fasta under phangorn's matrix for
    model (sites where both have one of the 20 residues), by Newton steps on the exact first and
    second derivatives of the eigen form, which are accurate to rounding in double precision."""
    import numpy as np
    with open(os.path.join(folder, model + "_Qbf.txt")) as f:
        v = [float(x) for x in f.read().split()]
    ex, bf = v[:190], np.array(v[190:])
    bf /= bf.sum()
    S = np.zeros((20, 20))
    k = 0
    for c in range(20):  # phangorn's Q: the lower triangle column by column
        for r in range(c + 1, 20):
            S[r, c] = S[c, r] = ex[k]
            k += 1
    Q = S * bf[None, :] / (bf @ S @ bf)
    np.fill_diagonal(Q, -Q.sum(axis=1))
    rt = np.sqrt(bf)
    lam, V = np.linalg.eigh(Q * rt[:, None] / rt[None, :])
    U, W = V / rt[:, None], V.T * rt[None, :]
    seqs = read_fasta(os.path.join(folder, "chloro.fasta"))
    N = np.zeros((20, 20))
    for a, b in zip(seqs[i].upper(), seqs[j].upper()):
        if a in AMINO and b in AMINO:
            N[AMINO.index(a), AMINO.index(b)] += 1
    A = (bf[:, None, None] * U[:, None, :] * W.T[None, :, :])[N > 0]  # bf_i P_ij = A e^(lam t)
    y = N[N > 0]
    d = start
    for _ in range(100):
        e = np.exp(lam * d)
        x, x1, x2 = A @ e, A @ (lam * e), A @ (lam * lam * e)
        step = (y * x1 / x).sum() / (y * (x2 / x - (x1 / x) ** 2)).sum()
        d -= step
        if abs(step) < 1e-14:
            break
    return d


def read_fasta(path):
    seqs = []
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line.startswith(">"):
                seqs.append("")
            elif line:
                seqs[-1] += line
    return seqs


def distances(folder):
    with open(os.path.join(folder, "jc.fasta")) as f:
        records = [r.split("\n", 1) for r in f.read().split(">")[1:]]
    # Taxon 12 keeps only 9 sites with a base.
    name, seq = records[-1]
    seq = seq.replace("\n", "")
    records[-1] = [name, seq[:9] + "-" * (len(seq) - 9)]
    with open(os.path.join(folder, "jc9.fasta"), "w") as f:
        for name, seq in records:
            f.write(f">{name.strip()}\n{seq.replace(chr(10), '')}\n")
    with open(os.path.join(folder, "jc.tsv")) as f:
        want = [[float(v) for v in line.split("\t")] for line in f.read().splitlines()]
    out = call([ORVA_RUN, "mldist", "jc9.fasta", "Model/Method=Jukes-Cantor model", "--threads", "3"], folder).splitlines()
    got = [line.split("\t")[1:] for line in out[1:]]
    worst = 0.0
    nc_ok = True
    for i in range(len(got)):
        for j in range(len(got)):
            if i == j:
                continue
            if i == len(got) - 1 or j == len(got) - 1:
                nc_ok = nc_ok and got[i][j] == "n/c"
            else:
                worst = max(worst, abs(float(got[i][j]) - want[i][j]))
    report(worst <= 1e-6, "JC ML distances vs ape dist.dna JC69 (pairwise deletion)", f"largest difference {worst:.2e}")
    report(nc_ok, "a pair of 9 comparable sites prints n/c", "every pair of the reduced taxon" if nc_ok else "missing n/c")
    for model in ("WAG", "LG"):
        with open(os.path.join(folder, model + ".tsv")) as f:
            want = [[float(v) for v in line.split("\t")] for line in f.read().splitlines()]
        out = call([ORVA_RUN, "mldist", "chloro.fasta", "Model/Method=" + PROTEIN[model][0], "--threads", "3"],
                   folder).splitlines()
        got = [[float(v) for v in line.split("\t")[1:]] for line in out[1:]]
        # LG differs by up to 1.4e-6 (at d = 0.34), WAG by 7e-7: phangorn's Newton search stops
        # short of the maximum there (checked below against the exact maximum).
        worst = max(abs(a - b) for ra, rb in zip(got, want) for a, b in zip(ra, rb))
        report(worst <= 2e-6, f"chloroplast {model} ML distances vs phangorn dist.ml", f"largest difference {worst:.2e}")
        pairs = sorted(((abs(got[i][j] - want[i][j]), i, j) for i in range(len(got)) for j in range(i)), reverse=True)[:3]
        ours = max(abs(got[i][j] - pair_maximum(folder, model, i, j, want[i][j])) for _, i, j in pairs)
        theirs = max(abs(want[i][j] - pair_maximum(folder, model, i, j, want[i][j])) for _, i, j in pairs)
        report(ours <= 2e-7, f"chloroplast {model} ML distances at the exact maximum",
               f"at the 3 most different pairs ORVA within {ours:.1e}, phangorn within {theirs:.1e}")


def refusals(folder):
    with open(os.path.join(folder, "other.nwk"), "w") as f:
        f.write("((a:0.1,b:0.2):0.1,c:0.3);\n")
    for args, part in ((["lnl", "laura.fasta", "laura.nwk", "--fit", "blens", "--threads", "0"], "--threads"),
                       (["lnl", "laura.fasta", "other.nwk", "--fit", "blens"], "other.nwk")):
        p = orva(*args, cwd=folder)
        report(refused(p, part), f"runner refuses {part}", p.stderr.strip())


def main():
    if IQTREE is None or RSCRIPT is None:
        sys.exit("iqtree2 and Rscript are needed")
    with tempfile.TemporaryDirectory(prefix="orva_fit_", ignore_cleanup_errors=True) as folder:
        rscript(folder, R_PREP)
        refusals(folder)
        distances(folder)
        same_model(folder, "laura")
        threads_identical(folder, own_models(folder, "laura"))
        for model in ("LG", "WAG"):
            same_model(folder, "chloro", model)
            own_models(folder, "chloro", model)
        # The simulated 100 x 10,000 set is the long one; it runs when ORVA_PEERS_FULL=1.
        if FULL:
            rscript(folder, R_SIM)
            same_model(folder, "sim")
    finish(None, "failed: {list}", ", ")


if __name__ == "__main__":
    main()
