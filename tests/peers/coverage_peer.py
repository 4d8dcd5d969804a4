"""Data coverage of nodes against a computation of its own: IQ-TREE's example.phy (and a copy
with blocks of gaps and missing data cut into some taxa) read by Biopython, an NJ tree of it by
ape's nj, the taxa below each child of a node from DendroPy; a node's coverage is the share of
sites at which some taxon below each child has a residue (not '-' or '?'). Every internal node
the two trees share is compared (1e-12)."""
import os
import random
import subprocess
import sys

import dendropy
from Bio import AlignIO

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from orva_peer_helpers import failures, finish, run, work_folder, write_fasta  # noqa: E402

EXAMPLE = "/usr/share/doc/iqtree/examples/example.phy"
work = work_folder("orva_coverage")
random.seed(121)

aln = AlignIO.read(EXAMPLE, "phylip-relaxed")
plain = [(r.id, str(r.seq)) for r in aln]
gapped = []
for i, (name, seq) in enumerate(plain):
    s = list(seq)
    if i % 3 == 0:  # a third of the taxa lose blocks of sites
        for _ in range(4):
            start = random.randrange(len(s))
            for k in range(start, min(len(s), start + random.randint(50, 400))):
                s[k] = random.choice("-?")
    gapped.append((name, "".join(s)))

for label, rows in (("plain", plain), ("gapped", gapped)):
    fasta = write_fasta(os.path.join(work, label + ".fas"), rows)
    tree_file = os.path.join(work, label + ".nwk")
    script = ("suppressPackageStartupMessages(library(ape)); a <- read.FASTA('%s');"
              "write.tree(nj(dist.dna(a, model = 'raw', pairwise.deletion = TRUE)), '%s')" % (fasta, tree_file))
    subprocess.run(["Rscript", "--vanilla", "-e", script], check=True, timeout=120)
    out = run("coverage", fasta, tree_file)
    if not out:
        continue
    mine = {}
    for line in out.splitlines():
        key, value = line.split("\t")
        mine[frozenset(key.split(","))] = float(value)

    seqs = dict(rows)
    sites = len(rows[0][1])
    has = {n: [c not in "-?" for c in s] for n, s in seqs.items()}
    tree = dendropy.Tree.get(path=tree_file, schema="newick", preserve_underscores=True)
    compared = 0
    for node in tree.postorder_internal_node_iter():
        children = node.child_nodes()
        if len(children) != 2:
            continue  # the trifurcation ape leaves at the root
        sides = [[leaf.taxon.label for leaf in c.leaf_iter()] for c in children]
        key = frozenset(sides[0] + sides[1])
        if key not in mine:
            continue
        both = sum(1 for j in range(sites)
                   if any(has[t][j] for t in sides[0]) and any(has[t][j] for t in sides[1]))
        expected = both / sites
        if abs(mine[key] - expected) > 1e-12:
            failures.append("%s: node %s coverage %g, expected %g" % (label, sorted(key)[:3], mine[key], expected))
        compared += 1
    if compared < len(rows) - 3:
        failures.append("%s: only %d nodes compared" % (label, compared))
    if label == "gapped" and all(v == 1 for v in mine.values()):
        failures.append("gapped: every node fully covered")

finish("data coverage equals the Biopython and DendroPy computation on example.phy")
