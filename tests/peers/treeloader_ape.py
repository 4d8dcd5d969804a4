#!/usr/bin/python3
"""The wizards' tree step (orva_run treeloader TREEFILE DATAFILE) against R ape's drop.tip.

A random 200-taxon tree (ape's rtree, lengths rounded to 6 decimals so that the sums the pruning
makes are exact at the 8 decimals the analysis keeps) is loaded against FASTA data that lack five
of its taxa; the loaded tree must equal drop.tip of those five: the same unrooted splits (RF 0 by
DendroPy) and the same length on every split (1e-12). The tree is given once with quoted internal
node labels and once without; the log holds the pruning note exactly in the first case. A tree
over exactly the data's taxa loads unpruned with an empty log.
"""
import os
import random

import dendropy
from dendropy.calculate import treecompare

from orva_peer_helpers import counted, finish, report, rscript, work_folder, write_fasta

NOTE = ("Note - Unused taxa were pruned from the tree. During this process, all internal node labels "
        "in the tree were lost")

R_TREES = r'''
suppressMessages(library(ape))
set.seed(89)
t <- rtree(200)
t$edge.length <- round(t$edge.length, 6) + 1e-6
gone <- c("t3", "t50", "t101", "t150", "t200")
write.tree(t, "plain.nwk")
labelled <- t
labelled$node.label <- sprintf("'node %d'", seq_len(t$Nnode))
write.tree(labelled, "labelled.nwk")
write.tree(drop.tip(t, gone), "ape.nwk")
writeLines(setdiff(t$tip.label, gone), "kept.txt")
writeLines(t$tip.label, "all.txt")
'''


def split_lengths(newick, taxa):
    """Unrooted split -> summed branch length (the two branches at a two-way root are one)."""
    tree = dendropy.Tree.get(data=newick, schema="newick", taxon_namespace=taxa,
                             preserve_underscores=True, rooting="force-unrooted")
    anchor = sorted(t.taxon.label for t in tree.leaf_node_iter())[0]
    out = {}
    for node in tree.postorder_node_iter():
        if node.parent_node is None:
            continue
        below = frozenset(t.taxon.label for t in node.leaf_iter())
        everyone = frozenset(t.taxon.label for t in tree.leaf_node_iter())
        side = below if anchor not in below else everyone - below
        out[side] = out.get(side, 0.0) + (node.edge.length or 0.0)
    return out


def compare(label, ours, theirs):
    taxa = dendropy.TaxonNamespace()
    a = dendropy.Tree.get(data=ours, schema="newick", taxon_namespace=taxa, preserve_underscores=True,
                          rooting="force-unrooted")
    b = dendropy.Tree.get(data=theirs, schema="newick", taxon_namespace=taxa, preserve_underscores=True,
                          rooting="force-unrooted")
    rf = treecompare.symmetric_difference(a, b)
    sa, sb = split_lengths(ours, taxa), split_lengths(theirs, taxa)
    worst = max((abs(sa[s] - sb.get(s, float("inf"))) for s in sa), default=0.0) if sa.keys() == sb.keys() else float("inf")
    report(rf == 0 and worst <= 1e-12, label, f"RF {rf}, largest length difference {worst:.3g}, {len(a.leaf_nodes())} taxa")


def main():
    folder = work_folder("orva-treeloader-")
    rscript(folder, R_TREES)
    with open(os.path.join(folder, "ape.nwk")) as f:
        ape = f.read().strip()
    rng = random.Random(89)
    for name, list_file in (("kept", "kept.txt"), ("all", "all.txt")):
        with open(os.path.join(folder, list_file)) as f:
            names = f.read().split()
        write_fasta(os.path.join(folder, name + ".fas"),
                    [(n, "".join(rng.choice("ACGT") for _ in range(30))) for n in names])
    for tree, note in (("labelled.nwk", True), ("plain.nwk", False)):
        r = counted("treeloader", os.path.join(folder, tree), os.path.join(folder, "kept.fas"))
        if r.returncode != 0:
            continue
        lines = r.stdout.split("\n")
        compare(f"{tree} pruned to 195 taxa", lines[0], ape)
        log = "\n".join(lines[1:])
        report(log == (NOTE + "\n" if note else ""), f"{tree} log", repr(log[:60]))
    r = counted("treeloader", os.path.join(folder, "plain.nwk"), os.path.join(folder, "all.fas"))
    if r.returncode == 0:
        lines = r.stdout.split("\n")
        with open(os.path.join(folder, "plain.nwk")) as f:
            compare("tree over the data's taxa", lines[0], f.read().strip())
        report(lines[1:] == [""], "no pruning, empty log", repr(lines[1:]))
    finish("tree loader equals ape's drop.tip")


main()
