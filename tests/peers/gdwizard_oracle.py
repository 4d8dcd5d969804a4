#!/usr/bin/python3
"""The gene-duplication wizard's steps run without windows against the oracle of genedups_oracle.py.

30 seeded random pairs of gene trees (8 to 40 genes, named "gene_k" so that the reader shows them
with a blank) and species trees (3 to 10 species, written in upper case). The mapping files are
written as the user keeps them: "taxon=species" with keys in another letter case, "_" for the
blank or a leading punctuation mark, species names with surrounding blanks and in mixed case, and
a line for a gene that is not in the tree. `orva_run gdwizard` runs in four modes: with or without
the species tree, and rooted with --root-gene on a chosen leaf's branch or unrooted. Rooted modes:
the duplication and speciation clades equal the oracle's on the same rooting (a third of the
seeds also on the file's own root). Unrooted modes: the smallest count and the printed rootings
equal the oracle's minimal ones. NumGeneDups and NumSpeciations are the first result's counts.
"""
import concurrent.futures
import os
import random
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from genedups_oracle import (  # noqa: E402
    all_rootings, check_minimal_rootings, label_rooted, newick, parse_output, random_tree, species_clades)


def unrooted_newick(t):
    """The rooted tuple t written with three children at the root (same unrooted tree)."""
    a, b = t
    if isinstance(b, str):
        a, b = b, a
    if isinstance(b, str):
        return "(" + a + "," + b + ");"
    return "(" + newick(a) + "," + newick(b[0]) + "," + newick(b[1]) + ");"


def leaf_order(text):
    """Leaf labels in order of appearance."""
    out, cur = [], ""
    for ch in text:
        if ch in "(),;":
            if cur.strip():
                out.append(cur.strip())
            cur = ""
        else:
            cur += ch
    return out


def messy_key(gene, rng):
    shown = gene.replace("_", " ")
    return rng.choice([shown.upper(), gene.capitalize(), "#" + shown, "*" + gene, "'" + shown.title(), shown])


def messy_species(sp, rng):
    return rng.choice([" ", "  ", "\t", ""]) + rng.choice([sp, sp.upper(), sp.capitalize()]) + rng.choice([" ", "  ", ""])


def one_case(seed, folder):
    from orva_peer_helpers import orva
    rng = random.Random(1000 + seed)
    n_species = rng.randint(3, 10)
    n_genes = rng.randint(8, 40)
    species = ["sp%d" % i for i in range(n_species)]
    genes = ["gene_%d" % i for i in range(n_genes)]
    species_of = {g: rng.choice(species) for g in genes}
    sp_tree = random_tree(species, rng)
    gene_tree = random_tree(genes, rng)
    base = os.path.join(folder, "w%d" % seed)
    with open(base + ".rooted", "w") as f:
        f.write(newick(gene_tree) + ";\n")
    text = unrooted_newick(gene_tree)
    with open(base + ".gene", "w") as f:
        f.write(text + "\n")
    with open(base + ".sp", "w") as f:
        f.write(newick(sp_tree).upper() + ";\n")
    with open(base + ".map", "w") as f:
        lines = ["%s=%s" % (messy_key(g, rng), messy_species(species_of[g], rng)) for g in genes]
        lines.insert(rng.randrange(len(lines) + 1), "not_in_tree=sp0")
        f.write("\n".join(lines) + "\n")
    order = leaf_order(text)
    leaf = rng.randrange(len(order))
    rooting = {split: t for split, t in all_rootings(gene_tree)}
    chosen = rooting[frozenset([frozenset([order[leaf]]), frozenset(genes) - {order[leaf]}])]
    fails = []
    for use_species in (False, True):
        clades = species_clades(sp_tree) if use_species else None
        runs = [("leaf root", base + ".gene", ["--root-gene", str(leaf + 1)], chosen), ("unrooted", base + ".gene", [], None)]
        if seed % 3 == 0:
            runs.append(("file root", base + ".rooted", [], gene_tree))
        for mode, gene_file, extra, rooted_tree in runs:
            args = [gene_file, base + ".map"] + ([base + ".sp"] if use_species else []) + extra
            what = "seed %d, %s, %s" % (seed, "reconciled" if use_species else "overlap", mode)
            r = orva("gdwizard", *args)
            if r.returncode != 0:
                fails.append(what + ": " + r.stderr.strip())
                continue
            lines = r.stdout.strip().split("\n")
            trees, count = parse_output(lines[:-2], genes)
            num_dups, num_specs = int(lines[-2]), int(lines[-1])
            if not trees or num_dups != len(trees[0][1]) or num_specs != len(trees[0][2]) or num_dups != count:
                fails.append(what + ": NumGeneDups %d / NumSpeciations %d are not the first result's" % (num_dups, num_specs))
            if rooted_tree is not None:
                dups, specs = label_rooted(rooted_tree, species_of, clades)
                if len(trees) != 1 or trees[0][1] != dups or trees[0][2] != specs:
                    fails.append(what + ": labels differ")
                continue
            check_minimal_rootings(what, trees, count, gene_tree, species_of, clades, fails)
    # A species the species tree lacks is refused before the run, and named.
    with open(base + ".sp2", "w") as f:
        f.write(newick(random_tree(species[1:], rng)).upper() + ";\n" if n_species > 3 else "(SP1,SP2);\n")
    r = orva("gdwizard", base + ".gene", base + ".map", base + ".sp2")
    if r.returncode == 0 or "a species from the gene tree is not found in the species tree: sp0" not in r.stderr.lower():
        if any(species_of[g] == "sp0" for g in genes):
            fails.append("seed %d: a missing species is not refused: %s" % (seed, r.stderr.strip()))
    return fails


def main():
    from orva_peer_helpers import failures, finish
    with tempfile.TemporaryDirectory() as folder:
        with concurrent.futures.ThreadPoolExecutor(2) as pool:
            for f in pool.map(lambda s: one_case(s, folder), range(1, 31)):
                failures.extend(f)
    finish("the wizard's steps agree with the oracle on 30 tree pairs in four modes", "FAIL: {list}", "\nFAIL: ")


if __name__ == "__main__":
    main()
