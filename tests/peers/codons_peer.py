#!/usr/bin/python3
"""Genetic codes, codon tables and residue codes against Biopython.

- every code of the shipped tables file equals Biopython's NCBI table letter for letter (TCAG order);
- per codon: the degeneracy classes equal Biopython's codon folds, and the synonymous sites equal
  its NG86 site count where no single change leads to a stop codon (a transition weighing kappa
  here is a transversion weighing 1/kappa there: only the ratio counts once every position has
  one transition and two transversions);
- per pair of codons: synonymous and nonsynonymous differences equal its NG86 pathway average
  where no pathway passes a stop codon;
- a code looked up by name (as listed, lower-cased, "_" for blanks, blanks around) is that table;
- the IUPAC nucleotide bit sets equal Biopython's ambiguity values.
"""
import itertools
import os
import subprocess
import sys
import tempfile
import warnings

warnings.simplefilter("ignore")
from Bio.Data import CodonTable, IUPACData  # noqa: E402
from Bio.codonalign import codonseq  # noqa: E402

from orva_peer_helpers import ORVA_RUN, check, failures, run_or_exit  # noqa: E402

BASES = "TCAG"
CODONS = [a + b + c for a in BASES for b in BASES for c in BASES]

# Name in the tables file -> NCBI table id.
SHIPPED = [
    ("Standard", 1), ("Vertebrate Mitochondrial", 2), ("Invertebrate Mitochondrial", 5),
    ("Yeast Mitochondrial", 3), ("Mold Mitochondrial", 4), ("Protozoan Mitochondrial", 4),
    ("Coelenterate Mitochondrial", 4), ("Mycoplasma", 4), ("Spiroplasma", 4),
    ("Ciliate Nuclear", 6), ("Dasycladacean Nuclear", 6), ("Hexamita Nuclear", 6),
    ("Echinoderm Mitochondrial", 9), ("Euplotid Nuclear", 10), ("Bacterial Plastid", 11),
    ("Plant Plastid", 11), ("Alternative Yeast Nuclear", 12), ("Ascidian Mitochondrial", 13),
    ("Flatworm Mitochondrial", 14), ("Blepharisma Macronuclear", 15),
    ("Chlorophycean Mitochondrial", 16), ("Trematode Mitochondrial", 21),
    ("Scenedesmus obliquus Mitochondrial", 22), ("Thraustochytrium Mitochondrial", 23),
]


def letters(table):
    return "".join("*" if c in table.stop_codons else table.forward_table[c] for c in CODONS)


def neighbours(codon):
    for pos in range(3):
        for base in BASES:
            if base != codon[pos]:
                yield codon[:pos] + base + codon[pos + 1:]


def pathway_intermediates(a, b):
    diff = [i for i in range(3) if a[i] != b[i]]
    for order in itertools.permutations(diff):
        cur = a
        for pos in order[:-1]:
            cur = cur[:pos] + b[pos] + cur[pos + 1:]
            yield cur


def compare_code_tables():
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_CACHE_HOME=os.path.join(home, "cache"))
        rows = [line.split("\t") for line in run_or_exit("codetables", env=env).splitlines()]
    check(len(rows) == len(SHIPPED), f"{len(rows)} code tables, expected {len(SHIPPED)}")
    for (index, name, table), (want_name, ncbi) in zip(rows, SHIPPED):
        check(name == want_name, f"code {index}: name {name!r}, expected {want_name!r}")
        want = letters(CodonTable.unambiguous_dna_by_id[ncbi])
        check(table == want, f"code {index} ({name}): {table} differs from NCBI table {ncbi} {want}")


def compare_code_lookup():
    """`orva_run codetable` finds each shipped code under its name as listed, lower-cased, with "_"
    for every blank and with blanks around it, and gives Biopython's NCBI table."""
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_CACHE_HOME=os.path.join(home, "cache"))
        for name, ncbi in SHIPPED:
            want = name + "\t" + letters(CodonTable.unambiguous_dna_by_id[ncbi]) + "\n"
            for asked in (name, name.lower(), name.replace(" ", "_"), "  " + name + " "):
                got = run_or_exit("codetable", asked, env=env)
                check(got == want, f"codetable {asked!r}: {got!r}, expected {want!r}")
        r = subprocess.run([ORVA_RUN, "codetable", "xyz"], capture_output=True, text=True, env=env)
        check(r.returncode == 1 and "Code Table : xyz was not found." in r.stderr,
              f"codetable xyz: exit {r.returncode}, {r.stderr!r}")


def codon_output(kappa, codes):
    """{table: (codon rows by codon, pair rows by codon pair)} from one orva_run call."""
    result, rows, pairs = {}, None, None
    for line in run_or_exit("codons", kappa, *codes).splitlines():
        f = line.split("\t")
        if f[0] == "table":
            rows, pairs = {}, {}
            result[f[1]] = (rows, pairs)
        elif f[0] == "codon":
            rows[f[1].replace("U", "T")] = f[2:]
        else:
            pairs[(f[1].replace("U", "T"), f[2].replace("U", "T"))] = [float(x) for x in f[3:]]
    return result


def compare_codons(ncbi, output, kappa, counts):
    table = CodonTable.unambiguous_dna_by_id[ncbi]
    code = letters(table)
    folds = codonseq._get_codon_fold(table)
    codon_rows, pairs = output.get(code, ({}, {}))
    check(len(codon_rows) == 64 and len(pairs) == 64 * 63 // 2, f"table {ncbi}: incomplete output")
    for codon, (aa, plain, _extended, sites) in codon_rows.items():
        check(aa == code[CODONS.index(codon)], f"table {ncbi} {codon}: amino acid {aa}")
        if codon in table.stop_codons:
            continue
        if kappa == "1":
            check(plain.replace(" ", "") == folds[codon],
                  f"table {ncbi} {codon}: degeneracy {plain} vs fold {folds[codon]}")
            counts["folds"] += 1
        if any(n in table.stop_codons for n in neighbours(codon)):
            continue
        want, _ = codonseq._count_site_NG86([codon], table, k=1.0 / float(kappa))
        check(abs(float(sites) - want) < 1e-9,
              f"table {ncbi} {codon} kappa {kappa}: synonymous sites {sites} vs {want}")
        counts["sites"] += 1
    if kappa != "1":
        return
    for (a, b), (syn, nonsyn, syn_ts, nonsyn_ts, syn_tv, nonsyn_tv, _steps) in pairs.items():
        check(abs(syn - syn_ts - syn_tv) < 1e-9 and abs(nonsyn - nonsyn_ts - nonsyn_tv) < 1e-9,
              f"table {ncbi} {a}-{b}: parts do not add up")
        if a in table.stop_codons or b in table.stop_codons:
            continue
        if any(m in table.stop_codons for m in pathway_intermediates(a, b)):
            continue
        want_syn, want_nonsyn = codonseq._count_diff_NG86(a, b, table)
        check(abs(syn - want_syn) < 1e-9 and abs(nonsyn - want_nonsyn) < 1e-9,
              f"table {ncbi} {a}-{b}: differences {syn} {nonsyn} vs {want_syn} {want_nonsyn}")
        counts["pairs"] += 1


def compare_residues():
    rows = {line[0]: line.split("\t")[1:] for line in run_or_exit("residues").splitlines()}
    any_nucleotide = set("ACGT")
    for ch in map(chr, range(33, 127)):
        bits, nuc, _amino_hex, amino = rows[ch]
        up = ch.upper()
        got = any_nucleotide if bits == "255" else set(nuc)  # 255 is "any base"
        if up in IUPACData.ambiguous_dna_values:
            want = set(IUPACData.ambiguous_dna_values[up])
        elif up == "U":
            want = {"T"}
        else:
            want = any_nucleotide
        check(got == want, f"nucleotide {ch!r}: {sorted(got)} vs {sorted(want)}")
        if up in IUPACData.protein_letters + "BZX":
            got = set(IUPACData.protein_letters) if amino == "?" else set(amino)
            check(got == set(IUPACData.extended_protein_values[up]),
                  f"amino acid {ch!r}: {sorted(got)} vs {IUPACData.extended_protein_values[up]}")


def main():
    compare_code_tables()
    compare_code_lookup()
    counts = {"folds": 0, "sites": 0, "pairs": 0}
    ids = sorted({n for _, n in SHIPPED})
    codes = [letters(CodonTable.unambiguous_dna_by_id[n]) for n in ids]
    for kappa in ("1", "2"):
        output = codon_output(kappa, codes)
        for ncbi in ids:
            compare_codons(ncbi, output, kappa, counts)
    compare_residues()
    # Guard against a comparison that skipped everything.
    check(counts["folds"] > 900 and counts["sites"] > 300 and counts["pairs"] > 20000,
          f"too few comparisons: {counts}")
    for f in failures[:40]:
        print(f)
    print(f"{len(failures)} differences; compared {counts}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
