#!/usr/bin/python3
"""Newick round trip against independent readers.

Makes a corpus of trees with R's ape (newick_corpus.R) plus a few texts that need quoting,
comments and line breaks, runs `orva_run newick` and `orva_run patristic` on each file, and checks
the output with ape (newick_ape_check.R) and with DendroPy: the same taxa, Robinson-Foulds
distance 0, patristic distances equal within 1e-8 (1e-9 for ORVA's own), supports kept.
"""
import concurrent.futures
import os
import subprocess
import sys
import tempfile

import dendropy
from dendropy.calculate import treecompare

from orva_peer_helpers import ORVA_RUN, RSCRIPT, call, failures, finish

HERE = os.path.dirname(os.path.abspath(__file__))

# Texts that ape's reader does not take (quoted names with quotes, commas, colons or
# parentheses), read here by DendroPy only.
QUOTED = [
    "('O''Brien (1)':0.1,'a,b':0.2,('x:y':0.3,'Homo sapiens':0.4):0.5);",
    "(('under_score':1.5,plain:2.25)'inner label':0.75,[a comment] other:3,'sp. [1]':0.5);",
    "(\n  (A : 0.1 ,\tB:0.2)\r\n  90 : 0.3 ,\n  (C:0.4,D:0.5)75:0.6,\n  E:0.7\n);",
]


def supports(tree):
    """Support label of every bipartition that occurs once (the two root edges share one)."""
    tree.encode_bipartitions()
    seen, labels = {}, {}
    for node in tree.postorder_node_iter():
        if node.is_leaf() or node.parent_node is None:
            continue
        key = node.edge.bipartition.split_bitmask
        seen[key] = seen.get(key, 0) + 1
        if node.label not in (None, ""):
            try:
                labels[key] = float(node.label)
            except ValueError:
                pass
    return {k: v for k, v in labels.items() if seen[k] == 1}


def check(path, failures):
    ns = dendropy.TaxonNamespace()
    first = dendropy.TreeList.get(path=path, schema="newick", taxon_namespace=ns,
                                  rooting="force-unrooted")
    second = dendropy.TreeList.get(path=path + ".out", schema="newick", taxon_namespace=ns,
                                   rooting="force-unrooted")
    if len(first) != len(second):
        failures.append(f"{os.path.basename(path)}: tree count differs")
        return 0
    for i, (a, b) in enumerate(zip(first, second)):
        check_tree(path, i, ns, a, b, failures)
    return len(first)


def check_tree(path, index, ns, a, b, failures):
    name = f"{os.path.basename(path)} tree {index + 1}"
    if len(ns) != len(a.leaf_nodes()):
        failures.append(f"{name}: taxa differ ({len(ns)} names for {len(a.leaf_nodes())} taxa)")
        return
    rf = treecompare.symmetric_difference(a, b)
    if rf != 0:
        failures.append(f"{name}: Robinson-Foulds distance {rf}")
    if any(e.length for e in a.postorder_edge_iter()):
        da, db = a.phylogenetic_distance_matrix(), b.phylogenetic_distance_matrix()
        leaves = a.leaf_nodes()
        worst = max(abs(da.patristic_distance(x.taxon, y.taxon) - db.patristic_distance(x.taxon, y.taxon))
                    for x in leaves for y in leaves)
        if worst > 1e-8:
            failures.append(f"{name}: patristic distances differ by {worst}")
    if index == 0 and os.path.exists(path + ".pat"):
        da = a.phylogenetic_distance_matrix()
        rows = open(path + ".pat").read().splitlines()[1:]
        by_label = {t.label: t for t in ns}
        for row in rows:
            cells = row.split("\t")
            tx = by_label[cells[0]]
            for ty_leaf, value in zip([by_label[r.split("\t")[0]] for r in rows], cells[1:]):
                if abs(float(value) - da.patristic_distance(tx, ty_leaf)) > 1e-9 * max(1.0, abs(float(value))):
                    failures.append(f"{name}: patristic {cells[0]} {ty_leaf.label} is {value}")
                    return
    sa, sb = supports(a), supports(b)
    for key, value in sa.items():
        if key not in sb or abs(sb[key] - value) > 1e-9:
            failures.append(f"{name}: support {value} became {sb.get(key)}")


def main():
    with tempfile.TemporaryDirectory() as tmp:
        call([RSCRIPT, "--vanilla", os.path.join(HERE, "newick_corpus.R"), tmp])
        for i, text in enumerate(QUOTED):
            with open(os.path.join(tmp, f"quoted{i}.tre"), "w") as f:
                f.write(text + "\n")
        files = sorted(f for f in os.listdir(tmp) if f.endswith((".nwk", ".tre")))
        # Patristic distances of a few files' first trees: the small trees, one unrooted, one
        # ultrametric, one with polytomies, and the real trees.
        patristic = {"tree001.nwk", "tree003.nwk", "tree005.nwk", "tree010.nwk", "tree012.nwk",
                     "tree015.nwk", "quoted0.tre", "quoted1.tre"}
        jobs = [(os.path.join(tmp, f), "newick", ".out") for f in files]
        jobs += [(os.path.join(tmp, f), "patristic", ".pat") for f in files if f in patristic]

        def work(job):
            path, verb, ext = job
            with open(path + ext, "w") as out:
                out.write(call([ORVA_RUN, verb, path]))

        with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
            list(pool.map(work, jobs))
        ape = subprocess.run([RSCRIPT, "--vanilla", os.path.join(HERE, "newick_ape_check.R"), tmp])
        if ape.returncode != 0:
            failures.append("ape check failed")
        checked = sum(check(os.path.join(tmp, f), failures) for f in files)
        print(f"{checked} trees checked with DendroPy, {len(failures)} failures")
    finish(None, "FAIL {list}", "\nFAIL ")


if __name__ == "__main__":
    sys.exit(main())
