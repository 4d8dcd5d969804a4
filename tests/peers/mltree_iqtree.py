#!/usr/bin/python3
"""The maximum-likelihood tree search (orva_run mltree, GTR+G4) against IQ-TREE 2's own search
(`iqtree2 -s ALN -m GTR+F+G4 -seed 1`). Both final trees are rescored by `iqtree2 -te TREE -m
GTR+F+G4`, so the two log likelihoods come from one program:
- SPR level 5: ORVA's rescored LnL at least IQ-TREE's - 0.5; NNI and SPR level 3 are reported
  (ORVA_PEERS_FULL);
- ORVA_PEERS_FULL: the same tree and LnL (1e-9 relative) on 1, 2, 4 and 8 threads (the unit tests
  check 1, 2 and 4 threads on small data);
- refusals: a user tree naming a taxon the data lack, a filter text outside the table.
CI: IQ-TREE's example.phy (17 x 1,998). ORVA_PEERS_FULL=1 adds phangorn's Laurasiatherian and
200 x 2,000 sites simulated by phangorn's simSeq under GTR+G4 on a random tree (fixed seed), where
the RF distance of ORVA's SPR level 5 tree to the true tree (phangorn's RF.dist) is at most
IQ-TREE's + 2.
"""
import os

from orva_peer_helpers import (FULL, IQTREE, call, finish, iqtree_lnl, orva, refused, report, rscript,
                               tab_values, work_folder)

EXAMPLE = next(p for p in ("/usr/share/doc/iqtree/examples/example.phy", "/usr/share/doc/iqtree2/examples/example.phy")
               if os.path.exists(p))
MODEL = ["Model/Method=General Time Reversible model", "Rates among Sites=Gamma Distributed (G)",
         "No of Discrete Gamma Categories=4"]
METHODS = {"NNI": "Nearest-Neighbor-Interchange (NNI)", "SPR3": "Subtree-Pruning-Regrafting - Fast (SPR level 3)",
           "SPR5": "Subtree-Pruning-Regrafting - Extensive (SPR level 5)"}

R_PREP = r'''
suppressMessages({library(ape); library(phangorn)})
data(Laurasiatherian)
write.phyDat(Laurasiatherian, "laura.fasta", format = "fasta")
set.seed(3)
tr <- rtree(200, rooted = FALSE, br = function(n) rexp(n, 20))
write.tree(tr, "sim_true.nwk")
r <- phangorn:::discrete.gamma(0.7, 4); s <- NULL
for (k in 1:4) {
  x <- simSeq(tr, l = 500, Q = c(1, 4, 1, 1, 4, 1), bf = c(0.3, 0.2, 0.2, 0.3), rate = r[k])
  s <- if (is.null(s)) x else cbind(s, x)
}
write.phyDat(s, "sim.fasta", format = "fasta")
'''


def mltree(folder, aln, method, threads):
    p = orva("mltree", aln, *MODEL, "ML Heuristic Method=" + METHODS[method], f"Number of Threads={threads}", cwd=folder,
             timeout=3600)
    if p.returncode != 0:
        report(False, f"mltree {os.path.basename(aln)} {method}", p.stderr.strip())
        return None, None
    return p.stdout.splitlines()[0], float(tab_values(p.stdout)["LogL"])


def rescore(folder, aln, newick, tag):
    path = os.path.join(folder, tag + ".nwk")
    with open(path, "w") as f:
        f.write(newick.strip() + "\n")
    return iqtree_lnl(folder, aln, path, "GTR+F+G4", tag + "_te")


def iqtree_search(folder, aln, tag):
    call([IQTREE, "-s", aln, "-m", "GTR+F+G4", "-seed", "1", "-nt", "1", "-redo", "-quiet", "-pre", tag], folder, 3600)
    with open(os.path.join(folder, tag + ".treefile")) as f:
        return f.read().strip()


def rf(folder, a, b):
    script = ('suppressMessages(library(phangorn)); a <- commandArgs(TRUE)\n'
              'cat(RF.dist(unroot(read.tree(text = a[1])), unroot(read.tree(text = a[2]))))\n')
    return int(float(rscript(folder, script, a, b).strip()))


def compare(folder, aln, name, threads_list, true_tree=None):
    iq_tree = iqtree_search(folder, aln, name + "_iq")
    iq = rescore(folder, aln, iq_tree, name + "_iqre")
    for method in ("NNI", "SPR3", "SPR5") if FULL else ("SPR5",):
        tree, own = mltree(folder, aln, method, threads_list[-1])
        if tree is None:
            continue
        ours = rescore(folder, aln, tree, f"{name}_{method}")
        text = f"orva {ours:.4f} (own {own:.4f}), IQ-TREE {iq:.4f}, difference {ours - iq:+.4f}"
        if true_tree:
            d_ours, d_iq = rf(folder, tree, true_tree), rf(folder, iq_tree, true_tree)
            text += f"; RF to the true tree orva {d_ours}, IQ-TREE {d_iq}"
        if method == "SPR5":
            report(ours >= iq - 0.5, f"{name} SPR level 5 rescored LnL", text)
            if true_tree:
                report(d_ours <= d_iq + 2, f"{name} SPR level 5 RF distance", f"orva {d_ours}, IQ-TREE {d_iq}")
            for t in threads_list[:-1]:
                other, other_lnl = mltree(folder, aln, method, t)
                report(other == tree and abs(other_lnl - own) <= 1e-9 * abs(own), f"{name} SPR level 5 on {t} thread(s)",
                       f"LnL {other_lnl} against {own} on {threads_list[-1]}; same tree: {other == tree}")
        else:
            print(f"   {name} {method}: {text}")


def refusals(folder):
    bad = os.path.join(folder, "bad.nwk")
    taxa = [l.split()[0] for l in open(EXAMPLE).read().splitlines()[1:] if l.strip()]
    with open(bad, "w") as f:
        f.write("(" + ",".join(taxa[:-1] + ["Stranger"]) + ");\n")
    for label, extra, wanted in (
            ("user tree naming a taxon the data lack", ["Tree to Use=Use tree from file", "User Tree File=" + bad],
             "Stranger"),
            ("filter text outside the table", ["Branch Swap Filter=Sometimes"], "Invalid Branch length filter selected")):
        p = orva("mltree", EXAMPLE, *MODEL, *extra, cwd=folder, timeout=300)
        report(refused(p, wanted), "refusal: " + label, p.stderr.strip())


folder = work_folder("mltree")
refusals(folder)
compare(folder, EXAMPLE, "example", [1, 2, 4, 8] if FULL else [2])
if FULL:
    rscript(folder, R_PREP)
    compare(folder, os.path.join(folder, "laura.fasta"), "laura", [1, 2, 4, 8])
    with open(os.path.join(folder, "sim_true.nwk")) as f:
        true_tree = f.read().strip()
    compare(folder, os.path.join(folder, "sim.fasta"), "sim", [4, 8], true_tree)
finish("Success")
