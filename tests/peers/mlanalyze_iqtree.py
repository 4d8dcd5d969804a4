#!/usr/bin/python3
"""The fit of a model on a user tree through the analysis thread (orva_run mlanalyze) against IQ-TREE 2.

ape's NJ tree of each alignment is fitted by ORVA (branch lengths and model) and by IQ-TREE (-te):
- +G5 with ORVA's frequencies and category rates given to IQ-TREE (+F{..}+R5{..}): ORVA's log
  likelihood at least IQ-TREE's - 0.01 (IQ-TREE's -te fit of the lengths may stop a little short,
  so ORVA being higher is reported, not refused);
- each with its own gamma: ORVA at least IQ-TREE - 0.05;
- the same tree with support values gives the same log likelihood (supports fix no branch);
- a tree naming a taxon the data lack is refused with a message naming it.
CI: IQ-TREE's example.phy under GTR+G5 and HKY+I+G5. ORVA_PEERS_FULL=1 adds phangorn's Laurasiatherian.
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile

from orva_peer_helpers import (FULL, IQTREE, ORVA_RUN, RSCRIPT, call, failures, finish, iqtree_lnl, orva, refused,
                               report, tab_values)

MODELS = {"GTR": "General Time Reversible model", "HKY": "Hasegawa-Kishino-Yano model"}
RATES = {"+G5": "Gamma Distributed (G)", "+I+G5": "Gamma Distributed with Invariant Sites (G+I)"}
CASES = [("GTR", "+G5"), ("HKY", "+I+G5")]

R_PREP = r'''
suppressMessages({library(ape); library(phangorn)})
args <- commandArgs(TRUE)
nj_of <- function(x, stem) {
  t <- nj(dist.dna(x, "K80", pairwise.deletion = TRUE))
  write.tree(t, paste0(stem, "_nj.nwk"))
  set.seed(1); t$node.label <- sample(50:100, t$Nnode, TRUE)
  write.tree(t, paste0(stem, "_nj_sup.nwk"))
}
nj_of(read.dna("example.phy"), "example")
if (length(args) > 0) {
  data(Laurasiatherian)
  write.phyDat(Laurasiatherian, "laura.fasta", format = "fasta")
  nj_of(as.DNAbin(Laurasiatherian), "laura")
}
'''


def mlanalyze(folder, data, tree, rows):
    return tab_values(call([ORVA_RUN, "mlanalyze", data, tree] + rows + ["Number of Threads=2"], folder))


def fit(folder, name, data, model, rates):
    label = f"{name} {model}{rates}"
    tag = label.replace("+", "p").replace(" ", "_")
    rows = ["Model/Method=" + MODELS[model], "Rates among Sites=" + RATES[rates], "No of Discrete Gamma Categories=5"]
    values = mlanalyze(folder, data, f"{name}_nj.nwk", rows)
    ours = float(values["LogL"])
    supported = float(mlanalyze(folder, data, f"{name}_nj_sup.nwk", rows)["LogL"])
    report(abs(supported - ours) <= 1e-6, f"{label}: support values fix nothing",
           f"plain {ours:.6f}, with supports {supported:.6f}")
    own = iqtree_lnl(folder, data, f"{name}_nj.nwk", model + "+F" + rates, tag)
    report(ours >= own - 0.05, f"{label}: LnL, each its own gamma",
           f"orva {ours:.4f}, IQ-TREE {own:.4f} (difference {ours - own:+.4f})")
    if rates == "+G5":
        r = [float(v) for v in values["Rates"].split("\t")]
        a, t, c, g = (float(v) for v in values["Freq"].split("\t"))
        spec = model + f"+F{{{a!r},{c!r},{g!r},{t!r}}}" + "+R5{" + ",".join(f"0.2,{x!r}" for x in r) + "}"
        fixed = iqtree_lnl(folder, data, f"{name}_nj.nwk", spec, tag + "_fixed")
        report(ours >= fixed - 0.01, f"{label}: LnL, IQ-TREE given ORVA's frequencies and rates",
               f"orva {ours:.4f}, IQ-TREE {fixed:.4f} (difference {ours - fixed:+.4f})")


def main():
    example = (glob.glob("/usr/share/doc/iqtree*/examples/example.phy") or [None])[0]
    if not IQTREE or not RSCRIPT or not example:
        print("iqtree2, Rscript or example.phy missing")
        return 77
    folder = tempfile.mkdtemp(prefix="orva_mlanalyze_")
    shutil.copy(example, folder)
    p = subprocess.run([RSCRIPT, "--vanilla", "-e", R_PREP] + (["full"] if FULL else []), cwd=folder,
                       capture_output=True, text=True)
    if p.returncode != 0:
        print("R preparation failed: " + p.stderr[-300:])
        return 77
    sets = [("example", "example.phy")] + ([("laura", "laura.fasta")] if FULL else [])
    for name, data in sets:
        for model, rates in CASES:
            fit(folder, name, data, model, rates)
    with open(os.path.join(folder, "example_nj.nwk")) as f:
        bad = f.read().replace("Lizard", "Nonesuch")
    with open(os.path.join(folder, "bad.nwk"), "w") as f:
        f.write(bad)
    p = orva("mlanalyze", "example.phy", "bad.nwk", "Model/Method=" + MODELS["HKY"], cwd=folder, timeout=120)
    report(refused(p, "Nonesuch"), "refusal: a taxon the data lack",
           f"exit {p.returncode}, {p.stderr.strip()[:160]}")
    if not failures:
        shutil.rmtree(folder, ignore_errors=True)
    finish("all ok", "{count} failures")


if __name__ == "__main__":
    sys.exit(main())
