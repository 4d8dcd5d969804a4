#!/usr/bin/python3
"""Gene duplications and speciations against an oracle written here.

Seeded random gene trees (8 to 40 genes) and species trees (3 to 10 species) in all four modes of
`orva_run genedups`. The oracle knows nothing of the program: species sets per clade, the
species-overlap rule, least-common-ancestor mapping by species sets (the smallest species clade
holding every species of a gene clade), and a brute force over every edge of the unrooted gene
tree. The output trees are read with DendroPy. Rooted modes: the duplication and speciation
clades are equal. Unrooted modes: the smallest count is equal and the printed rootings, as root
splits, are exactly the oracle's minimal ones, each once.
"""
import concurrent.futures
import os
import random
import sys
import tempfile

import dendropy


def random_tree(labels, rng):
    nodes = list(labels)
    while len(nodes) > 1:
        a = nodes.pop(rng.randrange(len(nodes)))
        b = nodes.pop(rng.randrange(len(nodes)))
        nodes.append((a, b))
    return nodes[0]


def newick(t):
    return t if isinstance(t, str) else "(" + newick(t[0]) + "," + newick(t[1]) + ")"


def leaves(t):
    return frozenset([t]) if isinstance(t, str) else leaves(t[0]) | leaves(t[1])


def species_clades(t):
    out = []
    def walk(x):
        s = leaves(x)
        out.append(s)
        if not isinstance(x, str):
            walk(x[0]); walk(x[1])
    walk(t)
    return out


def label_rooted(t, species_of, sp_clades):
    """(duplication clades, speciation clades) of the rooted tree t (nested tuples of genes)."""
    dups, specs = set(), set()
    def walk(x):
        if isinstance(x, str):
            sp = frozenset([species_of[x]])
        else:
            a, b = walk(x[0]), walk(x[1])
            sp = a[0] | b[0]
        image = None
        if sp_clades is not None:
            image = min((c for c in sp_clades if sp <= c), key=len)
        if not isinstance(x, str):
            clade = leaves(x)
            if sp_clades is None:
                if a[0] & b[0]:
                    dups.add(clade)
            elif image == a[1] or image == b[1]:
                dups.add(clade)
            else:
                specs.add(clade)
        return sp, image
    walk(t)
    return dups, specs


def all_rootings(t):
    """Every rooting of the unrooted tree t: (root split, rooted tree)."""
    adj = {}
    counter = [0]
    def build(x):
        if isinstance(x, str):
            adj.setdefault(x, [])
            return x
        counter[0] += 1
        me = "#%d" % counter[0]
        adj.setdefault(me, [])
        for c in x:
            k = build(c)
            adj[me].append(k); adj[k].append(me)
        return me
    root = build(t)
    # the root of a rooted tuple is a degree-2 node: join its neighbours into one edge
    a, b = adj[root]
    adj[a].remove(root); adj[b].remove(root); adj[a].append(b); adj[b].append(a); del adj[root]
    def away(u, v):
        kids = [w for w in adj[u] if w != v]
        return u if not kids else (away(kids[0], u), away(kids[1], u))
    seen = set()
    for u in adj:
        for v in adj[u]:
            if (v, u) in seen:
                continue
            seen.add((u, v))
            x, y = away(u, v), away(v, u)
            yield frozenset([leaves(x), leaves(y)]), (x, y)


def check_minimal_rootings(what, trees, count, gene_tree, species_of, clades, fails):
    """The printed rootings of an unrooted gene tree against the oracle's minimal ones."""
    scored = []
    for split, t in all_rootings(gene_tree):
        dups, specs = label_rooted(t, species_of, clades)
        scored.append((len(dups), split, dups, specs))
    best = min(s[0] for s in scored)
    want = {s[1]: (s[2], s[3]) for s in scored if s[0] == best}
    got = [t[0] for t in trees]
    if count != best:
        fails.append(what + ": %d duplications, the oracle %d" % (count, best))
    if len(got) != len(set(got)) or set(got) != set(want):
        fails.append(what + ": %d rootings printed, the oracle has %d minimal" % (len(got), len(want)))
    for split, dups, specs in trees:
        if split in want and (dups, specs) != want[split]:
            fails.append(what + ": labels of a rooting differ")


def parse_output(lines, genes):
    trees = []
    ns = dendropy.TaxonNamespace(genes)
    for line in lines[:-1]:
        tree = dendropy.Tree.get(data=line, schema="newick", rooting="force-rooted", taxon_namespace=ns,
                                 preserve_underscores=True, extract_comment_metadata=False)
        dups, specs = set(), set()
        for nd in tree.internal_nodes():
            clade = frozenset(l.taxon.label for l in nd.leaf_iter())
            tags = "".join(nd.comments)
            if "GeneDuplication" in tags:
                dups.add(clade)
            if "Speciation" in tags:
                specs.add(clade)
        kids = tree.seed_node.child_nodes()
        split = frozenset(frozenset(l.taxon.label for l in k.leaf_iter()) for k in kids)
        trees.append((split, dups, specs))
    return trees, int(lines[-1])


def one_case(seed, folder):
    rng = random.Random(seed)
    n_species = rng.randint(3, 10)
    n_genes = rng.randint(8, 40)
    species = ["Sp%d" % i for i in range(n_species)]
    genes = ["g%d" % i for i in range(n_genes)]
    species_of = {g: rng.choice(species).lower() for g in genes}
    sp_tree = random_tree([s.lower() for s in species], rng)
    gene_tree = random_tree(genes, rng)
    base = os.path.join(folder, "c%d" % seed)
    with open(base + ".gene", "w") as f:
        f.write(newick(gene_tree) + ";\n")
    with open(base + ".sp", "w") as f:
        f.write(newick(sp_tree).replace("sp", "SP") + ";\n")  # species compared without regard to case
    with open(base + ".map", "w") as f:
        for g in genes:
            f.write("%s=%s\n" % (g, species_of[g]))
    from orva_peer_helpers import orva  # not at the top: the --time mode runs without the runner
    fails = []
    for use_species in (False, True):
        clades = species_clades(sp_tree) if use_species else None
        for rooted in (True, False):
            args = [base + ".gene", base + ".map"] + ([base + ".sp"] if use_species else []) + (
                ["rooted"] if rooted else [])
            r = orva("genedups", *args)
            what = "seed %d, %s, %s" % (seed, "reconciled" if use_species else "overlap", "rooted" if rooted else "unrooted")
            if r.returncode != 0:
                fails.append(what + ": " + r.stderr.strip())
                continue
            trees, count = parse_output(r.stdout.strip().split("\n"), genes)
            if rooted:
                dups, specs = label_rooted(gene_tree, species_of, clades)
                if len(trees) != 1 or trees[0][1] != dups or trees[0][2] != specs or count != len(dups):
                    fails.append(what + ": labels differ")
                continue
            check_minimal_rootings(what, trees, count, gene_tree, species_of, clades, fails)
    return fails


def parse_newick(text):
    """Nested tuples of a binary Newick tree without lengths."""
    pos = 0
    def node():
        nonlocal pos
        if text[pos] == "(":
            pos += 1
            a = node()
            pos += 1  # ','
            b = node()
            pos += 1  # ')'
            return (a, b)
        end = pos
        while text[end] not in ",);":
            end += 1
        name, pos = text[pos:end], end
        return name
    return node()


def time_oracle(gene_file, map_file, species_file, out_file):
    """For the benchmark: seconds of the brute-force rooting search, overlap and reconciled."""
    import time
    sys.setrecursionlimit(100000)
    gene_tree = parse_newick(open(gene_file).read().strip())
    sp_tree = parse_newick(open(species_file).read().strip().lower())
    species_of = dict(line.rstrip("\n").split("=", 1) for line in open(map_file) if line.strip())
    species_of = {g: s.lower() for g, s in species_of.items()}
    times = []
    for clades in (None, species_clades(sp_tree)):
        start = time.perf_counter()
        counts = [len(label_rooted(t, species_of, clades)[0]) for _, t in all_rootings(gene_tree)]
        min(counts)
        times.append(time.perf_counter() - start)
    with open(out_file, "w") as f:
        f.write("%.6f %.6f\n" % tuple(times))


def main():
    if len(sys.argv) == 6 and sys.argv[1] == "--time":
        time_oracle(*sys.argv[2:])
        return
    from orva_peer_helpers import failures, finish
    with tempfile.TemporaryDirectory() as folder:
        with concurrent.futures.ThreadPoolExecutor(2) as pool:
            for f in pool.map(lambda s: one_case(s, folder), range(1, 31)):
                failures.extend(f)
    finish("gene duplications agree with the oracle on 30 tree pairs in four modes", "FAIL: {list}", "\nFAIL: ")


if __name__ == "__main__":
    main()
