#!/usr/bin/python3
"""The maximum-likelihood tree search (orva_run mltree: NNI, the preferences' default that users get,
and SPR level 5, the thorough setting) on alignments that no other search test uses (mlsearch_sets.py: DNA under GTR+G4, protein under LG+G4), against IQ-TREE 2's own
search (-seed 1). Every final tree is rescored by `iqtree2 -te` under GTR+F+G4 or LG+G4, so both log
likelihoods come from one program: ORVA's is at least IQ-TREE's - 0.5 for both methods. The tree
and its log likelihood are the same on 1, 2 and 4 threads (SPR level 5; NNI on 1 and 2).

The runner is given the rows of the analysis preferences' defaults ("Branch Swap Filter=None",
the automatic initial tree), which is what users get; on primates the same search without the
filter row gives the same tree and log likelihood (the runner's default is the preferences').
CI: primates (14 x 232 DNA, on 1 and 2 threads) and globins8 (8 globins, protein, on 2).
ORVA_PEERS_FULL=1: every set, each on 1, 2 and 4 threads.
"""
import os
import time

from mlsearch_sets import prepare
from orva_peer_helpers import FULL, IQTREE, call, finish, iqtree_lnl, orva, report, tab_values, work_folder

DIALOG = ["Branch Swap Filter=None", "Initial Tree for ML=Make initial tree automatically (Default - NJ/BioNJ)",
          "ML Heuristic Method=Subtree-Pruning-Regrafting - Extensive (SPR level 5)",
          "Rates among Sites=Gamma Distributed (G)", "No of Discrete Gamma Categories=4"]
NNI = "Nearest-Neighbor-Interchange (NNI)"
MODELS = {False: ("Model/Method=General Time Reversible model", "GTR+F+G4"), True: ("Model/Method=LG model", "LG+G4")}


def mltree(folder, aln, protein, threads, rows=DIALOG):
    started = time.time()
    p = orva("mltree", aln, MODELS[protein][0], *rows, f"Number of Threads={threads}", cwd=folder, timeout=7200)
    if p.returncode != 0:
        report(False, f"mltree {os.path.basename(aln)} on {threads} thread(s)", p.stderr.strip())
        return None, None, 0
    return p.stdout.splitlines()[0], float(tab_values(p.stdout)["LogL"]), time.time() - started


def rescore(folder, aln, newick, model, tag):
    path = os.path.join(folder, tag + ".nwk")
    with open(path, "w") as f:
        f.write(newick.strip() + "\n")
    return iqtree_lnl(folder, aln, path, model, tag + "_te")


folder = work_folder("mlsearch")
for name, aln, protein in prepare(folder, FULL):
    model = MODELS[protein][1]
    call([IQTREE, "-s", aln, "-m", model, "-seed", "1", "-nt", "1", "-redo", "-quiet", "-pre", name + "_iq"], folder, 7200)
    with open(os.path.join(folder, name + "_iq.treefile")) as f:
        iq = rescore(folder, aln, f.read(), model, name + "_iqre")
    # The default the users get: interchanges, from the automatic start.
    nni_rows = [r if not r.startswith("ML Heuristic") else f"ML Heuristic Method={NNI}" for r in DIALOG]
    nni, nni_lnl, nni_seconds = mltree(folder, aln, protein, 2, nni_rows)
    if nni is not None:
        ours = rescore(folder, aln, nni, model, name + "_orva_nni")
        report(ours >= iq - 0.5, f"{name} NNI (the default) rescored LnL",
               f"orva {ours:.4f} (own {nni_lnl:.4f}, {nni_seconds:.1f} s), IQ-TREE {iq:.4f}, difference {ours - iq:+.4f}")
        other, other_lnl, _ = mltree(folder, aln, protein, 1, nni_rows)
        if other is not None:
            report(other == nni and abs(other_lnl - nni_lnl) <= 1e-9 * abs(nni_lnl), f"{name} NNI on 1 thread",
                   f"LnL {other_lnl} against {nni_lnl} on 2; same tree: {other == nni}")
    tree, own, seconds = mltree(folder, aln, protein, 2)
    if tree is None:
        continue
    ours = rescore(folder, aln, tree, model, name + "_orva")
    report(ours >= iq - 0.5, f"{name} SPR level 5 rescored LnL",
           f"orva {ours:.4f} (own {own:.4f}, {seconds:.1f} s), IQ-TREE {iq:.4f}, difference {ours - iq:+.4f}")
    if name == "primates":
        plain, plain_lnl, _ = mltree(folder, aln, protein, 2, [r for r in DIALOG if not r.startswith("Branch Swap")])
        if plain is not None:
            report(plain == tree and plain_lnl == own, f"{name} without the filter row",
                   f"LnL {plain_lnl} against {own}; same tree: {plain == tree}")
    for threads in (1, 4) if FULL else () if protein else (1,):
        other, other_lnl, _ = mltree(folder, aln, protein, threads)
        if other is not None:
            report(other == tree and abs(other_lnl - own) <= 1e-9 * abs(own), f"{name} on {threads} thread(s)",
                   f"LnL {other_lnl} against {own} on 2; same tree: {other == tree}")
finish("Success")
