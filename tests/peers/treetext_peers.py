"""Tree texts of the tree box (orva_run treeexport) read by DendroPy, on the bootstrap trees of
woodmouse and Laurasiatherian (NJ trees of ape's boot.phylo) and a 1,000-taxon tree:

- the own tree text: DendroPy reads every "#ORVATree<j>=" line with the "[i] #name" lines as the
  taxon map and finds the splits of input tree j; the header lines are as designed, lines end in CR LF;
- every Newick export (current tree and all trees) is read by DendroPy with the input's splits."""
import os
import re
import sys

import dendropy
from dendropy.calculate import treecompare

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from orva_peer_helpers import check, finish, rscript, succeeds, work_folder  # noqa: E402

R_TREES = r'''
suppressPackageStartupMessages({ library(ape); library(phangorn) })
set.seed(74)
data(woodmouse); data(Laurasiatherian)
w <- boot.phylo(nj(dist.dna(woodmouse)), woodmouse, function(x) nj(dist.dna(x)), B = 20, quiet = TRUE,
                trees = TRUE)$trees
write.tree(w, "woodmouse.nwk", digits = 10)
l <- boot.phylo(nj(dist.ml(Laurasiatherian)), as.character(Laurasiatherian),
                function(x) nj(dist.ml(phyDat(x))), B = 10, quiet = TRUE, trees = TRUE)$trees
write.tree(l, "laura.nwk", digits = 10)
write.tree(rtree(1000), "random1000.nwk", digits = 10)
'''


def splits(tree):
    tree.encode_bipartitions()
    return {b.split_bitmask for b in tree.bipartition_encoding if not b.is_trivial()}


def same_splits(a, b):
    return treecompare.symmetric_difference(a, b) == 0


def main():
    folder = work_folder("orva_treetext")
    rscript(folder, R_TREES)
    for name in ("woodmouse", "laura", "random1000"):
        source = os.path.join(folder, name + ".nwk")
        taxa = dendropy.TaxonNamespace()
        inputs = dendropy.TreeList.get(path=source, schema="newick", taxon_namespace=taxa,
                                       preserve_underscores=True)
        # own tree text of all trees, and of the current one
        own = os.path.join(folder, name + ".txt")
        if not succeeds("treeexport", source, "own-all", own, "--keep-root"):
            continue
        with open(own, "rb") as f:
            raw = f.read()
        check(raw.startswith(b"#orva\r\n!Title: ") and b"\r\n!Format: datatype=tree ntaxa=%d;\r\n" % len(taxa) in raw
              and all(line.endswith(b"\r") for line in raw.split(b"\n")[:-1]), f"{name}: own-format header and CR LF")
        lines = raw.decode().split("\r\n")
        names = {}
        for line in lines:
            m = re.fullmatch(r"\[(\d+)\] #(.*)", line)
            if m:
                names[m.group(1)] = m.group(2)
        check(len(names) == len(taxa), f"{name}: {len(names)} taxon lines for {len(taxa)} taxa")
        trees = [(m.group(1), m.group(2)) for m in (re.fullmatch(r"#ORVATree(\d*)=(.*)", x) for x in lines) if m]
        check([int(j) for j, _ in trees] == list(range(1, len(inputs) + 1)), f"{name}: labels #ORVATree1.. in order")
        for j, text in trees:
            named = re.sub(r"\d+", lambda m: names.get(m.group(0), "?" + m.group(0)), text)
            t = dendropy.Tree.get(data=named, schema="newick", taxon_namespace=taxa, preserve_underscores=True)
            check(same_splits(t, inputs[int(j) - 1]), f"{name}: own-format tree {j} splits")
        current = os.path.join(folder, name + "_one.txt")
        if succeeds("treeexport", source, "own", current, "--keep-root", "--index", str(min(2, len(inputs)))):
            with open(current, newline="") as f:
                text = f.read()
            labels = re.findall(r"#ORVA\w*Tree\w*=", text)
            check(labels == ["#ORVATree="], f"{name}: current-tree label {labels}")
        # Newick: all trees and the current tree, read by DendroPy with the input's splits
        shown = min(3, len(inputs))
        for kind, args in (("newick-all", []), ("newick", ["--index", str(shown)])):
            out = os.path.join(folder, f"{name}_{kind}.nwk")
            if not succeeds("treeexport", source, kind, out, *args):
                continue
            back = dendropy.TreeList.get(path=out, schema="newick", taxon_namespace=taxa, preserve_underscores=True)
            want = inputs if kind == "newick-all" else [inputs[shown - 1]]
            check(len(back) == len(want), f"{name} {kind}: {len(back)} trees for {len(want)}")
            for k, (a, b) in enumerate(zip(back, want)):
                check(same_splits(a, b), f"{name} {kind}: tree {k + 1} splits")
        # a consensus shown: its own text and its Newick are read too
        if name != "random1000":
            out = os.path.join(folder, name + "_cons.txt")
            if succeeds("treeexport", source, "own", out, "--index", "0"):
                with open(out, newline="") as f:
                    text = f.read()
                check(text.count("#ORVAConsensusTree=") == 1 and "#ORVATree" not in text, f"{name}: consensus label")
                body = text.split("#ORVAConsensusTree=")[1].strip()
                names_c = dict(re.findall(r"\[(\d+)\] #(\S+)", text))
                named = re.sub(r"\d+", lambda m: names_c[m.group(0)], body)
                dendropy.Tree.get(data=named, schema="newick", taxon_namespace=taxa, preserve_underscores=True)
    finish("treetext exports: DendroPy reads every tree with the input's splits")


main()
