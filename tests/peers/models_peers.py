#!/usr/bin/python3
"""The substitution models against independent programs, through orva_run.

- Transition matrices of HKY, TN93 and GTR with random parameters, t from 1e-6 to 5, against
  phangorn's getP(edQt(Q, bf)) (1e-10 absolute).
- Fixed parameters and lengths against IQ-TREE 2 (-te -blfix, +F{ORVA's frequencies}, +G4 with
  phangorn's category rates given to ORVA): GTR on Laurasiatherian, IQ-TREE's example and (a),
  100 taxa x 10,000 sites simulated by phangorn, and TN93 (+I) and the HKY family on (a); the protein models on
  phangorn's chloroplast and PAML's stewart.aa.
- Fitted parameters on fixed lengths: kappa (HKY) and the GTR exchangeabilities with alpha fixed
  against IQ-TREE's fit (1 %, LnL at least IQ-TREE's - 0.01); with alpha free against PAML baseml
  (fix_blength = 2, models 4, 6, 7, ncatG = 4) on brown.nuc and mtprim9.nuc with NJ trees.
- Distinct amino-acid patterns of chloroplast and stewart.aa equal phangorn's; a protein model
  on nucleotide data is refused naming both.
"""
import os
import random
import re
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from likelihood_peers import R_PREP, at_least, check, iqtree_fixed, orva, write_example  # noqa: E402
from orva_peer_helpers import (IQTREE, ORVA_RUN, RSCRIPT, call, failures, finish, iqtree_report,  # noqa: E402
                               log_likelihood, orva as orva_process, rscript)

BASEML = shutil.which("baseml")
PAML = "/usr/lib/paml/data"
IQ_ROUNDING = 5e-5
G4 = ["Rates among Sites=Gamma Distributed (G)", "No of Discrete Gamma Categories=4"]

R_DATA = r'''
suppressMessages({library(ape); library(phangorn)})
args <- commandArgs(TRUE); f <- args[1]
set.seed(7)
tr <- rtree(100, rooted = FALSE, br = function(n) rexp(n, 10))
r <- discrete.gamma(0.5, 4); s <- NULL
for (k in 1:4) { x <- simSeq(tr, l = 2500, Q = c(1, 3, 1, 1, 5, 1), bf = c(0.3, 0.2, 0.25, 0.25), rate = r[k])
  s <- if (is.null(s)) x else cbind(s, x) }
write.phyDat(s, file.path(f, "sim.fasta"), format = "fasta"); write.tree(tr, file.path(f, "sim.nwk"))
data(chloroplast)
write.phyDat(chloroplast, file.path(f, "chloro.fasta"), format = "fasta")
for (nm in c("chloro", "stewart")) {
  x <- read.phyDat(file.path(f, paste0(nm, ".fasta")), format = "fasta", type = "AA")
  t <- NJ(dist.ml(x)); t$edge.length[t$edge.length < 1e-6] <- 1e-6
  write.tree(t, file.path(f, paste0(nm, ".nwk")))
  cat("patterns", nm, attr(x, "nr"), "\n")
}
for (nm in c("brown", "mtprim9")) {
  x <- read.phyDat(file.path(f, paste0(nm, ".fasta")), format = "fasta")
  t <- NJ(dist.ml(x)); t$edge.length[t$edge.length < 1e-6] <- 1e-6
  write.tree(t, file.path(f, paste0(nm, ".nwk")))
}
cat("rates", sprintf("%.17g", r), "\n")
'''

# phangorn's Q order is AC AG AT CG CT GT over states A C G T; ORVA's matrices are over A T C G.
R_GETP = r'''
suppressMessages(library(phangorn))
args <- commandArgs(TRUE)
bf <- as.numeric(strsplit(args[1], ",")[[1]]); q <- as.numeric(strsplit(args[2], ",")[[1]])
times <- as.numeric(strsplit(args[3], ",")[[1]])
P <- phangorn:::getP(times, edQt(Q = q, bf = bf))
o <- c(1, 4, 2, 3)
# getP holds the parent state in the column
for (k in seq_along(times)) write.table(format(t(P[[k]])[o, o], digits = 17), args[3 + k], quote = FALSE,
                                        row.names = FALSE, col.names = FALSE, sep = "\t")
'''


def paml_to_fasta(src, dst):
    """PAML's sequential files: a header, then each name (its own line, or before two blanks and
    the letters) followed by its letters; position counts are skipped, '.' is the first
    sequence's letter, blanks in names become '_'."""
    with open(src) as f:
        lines = [line.rstrip() for line in f]
    n, sites = (int(v) for v in lines[0].split()[:2])
    pos, out = 1, []
    for _ in range(n):
        while not lines[pos].strip():
            pos += 1
        parts = re.split(r"\s{2,}", lines[pos].strip(), maxsplit=1)
        name, seq = parts[0].replace(" ", "_"), re.sub(r"[\s0-9]", "", parts[1]) if len(parts) > 1 else ""
        pos += 1
        while len(seq) < sites:
            seq += re.sub(r"[\s0-9]", "", lines[pos])
            pos += 1
        if out:
            first = out[0].split("\n")[1]
            seq = "".join(first[i] if ch == "." else ch for i, ch in enumerate(seq))
        out.append(f">{name}\n{seq}\n")
    with open(dst, "w") as f:
        f.write("".join(out))
    # The same data again in PAML's own layout, names as in the FASTA (and so in the trees).
    with open(os.path.splitext(dst)[0] + ".paml", "w") as f:
        f.write(f"{n} {sites}\n" + "".join(f"{r.split(chr(10))[0][1:]}  {r.split(chr(10))[1]}\n" for r in out))


def freq_of(o):
    return [float(v) for v in o["Freq"].split("\t")]


def check_getp(folder):
    rng = random.Random(3)
    times = [1e-6, 0.01, 0.1, 1.0, 5.0]
    for case in range(9):
        pi = [rng.uniform(0.05, 1) for _ in range(4)]
        pi = [p / sum(pi) for p in pi]  # A T C G
        kind = ("HKY", "TN93", "GTR")[case % 3]
        if kind == "HKY":
            k = rng.uniform(0.5, 10)
            row = ["Model/Method=Hasegawa-Kishino-Yano model", "--set", f"kappa={k!r}"]
            gtr = [k, k, 1, 1, 1, 1]
        elif kind == "TN93":
            kr, ky = rng.uniform(0.5, 10), rng.uniform(0.5, 10)
            row = ["Model/Method=Ruruva-Nei model", "--set", f"kappaR={kr!r}", "--set", f"kappaY={ky!r}"]
            gtr = [kr, ky, 1, 1, 1, 1]
        else:
            gtr = [rng.uniform(0.05, 5) for _ in range(6)]
            row = ["Model/Method=General Time Reversible model", "--set", "gtr=" + ",".join(repr(v) for v in gtr)]
        ag, tc, at, ac, tg, cg = gtr
        q = [ac, ag, at, cg, tc, tg]
        bf = [pi[0], pi[2], pi[3], pi[1]]
        got = call([ORVA_RUN, "pmatrix", "--t", ",".join(repr(t) for t in times), "--set",
                   "freq=" + ",".join(repr(p) for p in pi)] + row, folder, 300).splitlines()
        files = [os.path.join(folder, f"p{k}.tsv") for k in range(len(times))]
        rscript(folder, R_GETP, ",".join(repr(v) for v in bf), ",".join(repr(v) for v in q),
                ",".join(repr(t) for t in times), *files)
        worst = 0.0
        for k, path in enumerate(files):
            mine = [[float(v) for v in line.split("\t")] for line in got[5 * k + 1:5 * k + 5]]
            with open(path) as f:
                want = [[float(v) for v in line.split("\t")] for line in f.read().splitlines()]
            worst = max(worst, max(abs(a - b) for ra, rb in zip(mine, want) for a, b in zip(ra, rb)))
        status = "ok" if worst <= 1e-10 else "FAIL"
        print(f"{status} {kind} transition matrices vs phangorn getP (case {case}): largest difference {worst:.1e}")
        if worst > 1e-10:
            failures.append(f"getP {kind} {case}")


def fixed_nucleotide(folder, name, rates):
    fasta, tree = name + ".fasta", name + ".nwk"
    gtr = [4.0, 5.0, 0.5, 1.2, 0.7, 0.9]  # A-G T-C A-T A-C T-G C-G
    o = orva(["lnl", fasta, tree, "Model/Method=General Time Reversible model"] + G4 +
             ["--set", "rates=" + rates, "--set", "gtr=" + ",".join(map(repr, gtr))], folder)
    a, t, c, g = freq_of(o)
    ag, tc, at, ac, tg, cg = gtr
    spec = f"GTR{{{ac},{ag},{at},{cg},{tc},{tg}}}+F{{{a!r},{c!r},{g!r},{t!r}}}+G4{{0.5}}"
    check(f"{name} GTR+G4 vs IQ-TREE", float(o["LnL"]), iqtree_fixed(folder, fasta, tree, spec, name + "_gtr"), 1e-8, IQ_ROUNDING)
    if name != "sim":
        return  # TN93 and the HKY family on the other two are in likelihood_peers.py
    for inv, rows in ((0.0, G4), (0.2, ["Rates among Sites=Gamma Distributed With Invariant Sites (G+I)",
                                        "No of Discrete Gamma Categories=4"])):
        sets = ["--set", "rates=" + rates, "--set", "kappaR=2.5", "--set", "kappaY=4"] + (["--set", f"pinv={inv}"] if inv else [])
        o = orva(["lnl", fasta, tree, "Model/Method=Ruruva-Nei model"] + rows + sets, folder)
        a, t, c, g = freq_of(o)
        spec = f"TN{{2.5,4}}+F{{{a!r},{c!r},{g!r},{t!r}}}" + (f"+I{{{inv}}}" if inv else "") + "+G4{0.5}"
        check(f"{name} TN93+G4{'+I' if inv else ''} vs IQ-TREE", float(o["LnL"]),
              iqtree_fixed(folder, fasta, tree, spec, f"{name}_tn{inv}"), 1e-8, IQ_ROUNDING)
    for row, iq in (("Hasegawa-Kishino-Yano model", "HKY{4}"), ("Ruruva 3-parameter model", "HKY{4}"),
                    ("Kimura 2-parameter model", "K2P{4}"), ("Jukes-Cantor model", "JC")):
        sets = ["--set", "rates=" + rates] + (["--set", "kappa=4"] if row != "Jukes-Cantor model" else [])
        h = orva(["lnl", fasta, tree, "Model/Method=" + row] + G4 + sets, folder)
        a, t, c, g = freq_of(h)
        spec = iq + (f"+F{{{a!r},{c!r},{g!r},{t!r}}}" if iq.startswith("HKY") else "") + "+G4{0.5}"
        check(f"{name} {row} +G4 vs IQ-TREE", float(h["LnL"]),
              iqtree_fixed(folder, fasta, tree, spec, f"{name}_{row[:6].replace(' ', '_')}"), 1e-8, IQ_ROUNDING)


PROTEINS = (("Poisson model", "Poisson", 1e-8), ("WAG model", "WAG", 1e-8), ("LG model", "LG", 1e-8),
            ("Dayhoff model", "Dayhoff", 1e-8), ("Jones-Taylor-Thornton (JTT) model", "JTT", 1e-8),
            ("General Reversible Mitochondrial (mtREV)", "mtREV", 1e-4),
            ("General Reverse Transcriptase model (rtREV)", "rtREV", 1e-4),
            ("General Reversible Chloroplast (cpREV)", "cpREV", 1e-3))


def fixed_protein(folder, name, rates):
    fasta, tree = name + ".fasta", name + ".nwk"
    for row, iq, tol in PROTEINS:
        o = orva(["lnl", fasta, tree, "Model/Method=" + row] + G4 + ["--set", "rates=" + rates], folder)
        spec = f"{iq}+F{{{','.join(repr(v) for v in freq_of(o))}}}+G4{{0.5}}"
        check(f"{name} {iq}+G4 vs IQ-TREE", float(o["LnL"]), iqtree_fixed(folder, fasta, tree, spec, f"{name}_{iq}"), tol,
              IQ_ROUNDING)
    # "+F": the data's frequencies, on both sides.
    o = orva(["lnl", fasta, tree, "Model/Method=WAG with Freqs. (+F) model"] + G4 + ["--set", "rates=" + rates], folder)
    spec = f"WAG+F{{{','.join(repr(v) for v in freq_of(o))}}}+G4{{0.5}}"
    check(f"{name} WAG+G4+F vs IQ-TREE", float(o["LnL"]), iqtree_fixed(folder, fasta, tree, spec, f"{name}_WAGF"), 1e-8,
          IQ_ROUNDING)


def fitted_iqtree(folder, rates):
    fasta, tree = "laura.fasta", "laura.nwk"
    # HKY's kappa with alpha fixed.
    o = orva(["lnl", fasta, tree, "Model/Method=Hasegawa-Kishino-Yano model", "--fit", "model"] + G4 +
             ["--set", "rates=" + rates], folder)
    a, t, c, g = freq_of(o)
    text = iqtree_report(folder, fasta, tree, f"HKY+F{{{a!r},{c!r},{g!r},{t!r}}}+G4{{0.5}}", "fit_hky", "-blfix")
    # IQ-TREE reports the rate parameters A-G and A-C; kappa is their ratio.
    kappa = float(re.search(r"A-G: ([0-9.]+)", text).group(1)) / float(re.search(r"A-C: ([0-9.]+)", text).group(1))
    lnl = log_likelihood(text)
    check("laura fitted HKY kappa (alpha fixed) vs IQ-TREE", float(o["Kappa"]), kappa, 0.01 * kappa / max(1.0, kappa))
    at_least("laura fitted HKY LnL (alpha fixed) vs IQ-TREE", float(o["LnL"]), lnl, 0.01, "peer")
    # GTR with alpha fixed: the exchangeabilities over G-T as IQ-TREE prints them.
    o = orva(["lnl", fasta, tree, "Model/Method=General Time Reversible model", "--fit", "model"] + G4 +
             ["--set", "rates=" + rates], folder)
    a, t, c, g = freq_of(o)
    text = iqtree_report(folder, fasta, tree, f"GTR+F{{{a!r},{c!r},{g!r},{t!r}}}+G4{{0.5}}", "fit_gtr", "-blfix")
    ag, tc, at, ac, tg, cg = (float(v) for v in o["GTR"].split("\t"))
    ours = {"A-C": ac, "A-G": ag, "A-T": at, "C-G": cg, "C-T": tc}
    for pair, mine in ours.items():
        peer = float(re.search(pair + r": ([0-9.]+)", text).group(1))
        check(f"laura fitted GTR {pair} (alpha fixed) vs IQ-TREE", mine / tg, peer, 0.01 * peer / max(1.0, peer))
    lnl = log_likelihood(text)
    at_least("laura fitted GTR LnL (alpha fixed) vs IQ-TREE", float(o["LnL"]), lnl, 0.01, "peer")


BASEML_CTL = """seqfile = {seq}
treefile = {tree}
outfile = {out}
noisy = 0
verbose = 0
runmode = 0
model = {model}
Mgene = 0
clock = 0
fix_kappa = 0
kappa = 2
fix_alpha = 0
alpha = 0.5
Malpha = 0
ncatG = 4
nhomo = 0
getSE = 0
RateAncestor = 0
Small_Diff = 1e-7
cleandata = 0
fix_blength = 2
method = 0
"""


def fitted_baseml(folder):
    rows = {4: "Hasegawa-Kishino-Yano model", 6: "Ruruva-Nei model", 7: "General Time Reversible model"}
    for name in ("brown", "mtprim9"):
        with open(os.path.join(folder, name + ".nwk")) as f:
            newick = f.read().strip()
        with open(os.path.join(folder, name + ".ptree"), "w") as f:
            f.write(f"{newick.count(',') + 1} 1\n{newick}\n")
        for model, row in rows.items():
            ctl = os.path.join(folder, f"{name}{model}.ctl")
            out = f"{name}{model}.out"
            with open(ctl, "w") as f:
                f.write(BASEML_CTL.format(seq=name + ".paml", tree=name + ".ptree", out=out, model=model))
            call([BASEML, ctl], folder, 300)
            with open(os.path.join(folder, out)) as f:
                peer = float(re.search(r"lnL\(ntime:\s*\d+\s+np:\s*\d+\):\s+(-?[0-9.]+)", f.read()).group(1))
            o = orva(["lnl", name + ".fasta", name + ".nwk", "Model/Method=" + row, "--fit", "model"] + G4, folder)
            at_least(f"{name} {row} +G4 fitted (alpha free) vs baseml model {model}", float(o["LnL"]), peer, 0.05,
                     "peer")


def check_refusal(folder):
    p = orva_process("lnl", "laura.fasta", "laura.nwk", "Model/Method=WAG model", cwd=folder)
    text = p.stdout + p.stderr
    ok = p.returncode != 0 and "WAG model" in text and "nucleotide" in text and "laura.fasta" in text
    print(f"{'ok' if ok else 'FAIL'} a protein model on nucleotide data is refused: {text.strip()[:160]}")
    if not ok:
        failures.append("protein model on nucleotide data")


def main():
    if IQTREE is None or RSCRIPT is None or BASEML is None:
        sys.exit("iqtree2, Rscript and baseml are needed")
    with tempfile.TemporaryDirectory(prefix="orva_models_", ignore_cleanup_errors=True) as folder:
        write_example(folder)
        rscript(folder, R_PREP, folder)
        for name in ("brown", "mtprim9"):
            paml_to_fasta(os.path.join(PAML, name + ".nuc"), os.path.join(folder, name + ".fasta"))
        paml_to_fasta(os.path.join(PAML, "stewart.aa"), os.path.join(folder, "stewart.fasta"))
        out = rscript(folder, R_DATA, folder)
        rates = ",".join(re.search(r"rates (.*)", out).group(1).split())
        # Protein data reach the likelihood tree as amino acids: distinct patterns as phangorn's.
        for name, count in re.findall(r"patterns (\S+) (\d+)", out):
            check(f"{name} distinct amino-acid patterns vs phangorn", float(orva(["mlsites", name + ".fasta"], folder)["Patterns"]),
                  float(count), 0)
        check_getp(folder)
        for name in ("laura", "example", "sim"):
            fixed_nucleotide(folder, name, rates)
        for name in ("chloro", "stewart"):
            fixed_protein(folder, name, rates)
        fitted_iqtree(folder, rates)
        fitted_baseml(folder)
        check_refusal(folder)
    finish(None, "failed: {list}", ", ")


if __name__ == "__main__":
    main()
