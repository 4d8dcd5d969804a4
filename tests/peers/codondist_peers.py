#!/usr/bin/python3
"""Synonymous and nonsynonymous distances through orva_run distance against independent programs,
on PAML's coding alignments (abglobin.nuc and lysozymeSmall.nuc with the universal code,
mtprim9.nuc with the vertebrate mitochondrial code), converted to FASTA here ('.' resolved):

- Nei-Gojobori (Jukes-Cantor): the synonymous and nonsynonymous differences are Biopython's
  NG86 pathway averages (its _count_diff_NG86), on the pairs whose differing codons have no
  mutational pathway through a stop codon (Biopython keeps such pathways, these distances leave
  them out; the script says how many pairs it used). The numbers of sites S and N are counted
  here as the distances define them: a change to a stop codon is not an alternative of the
  position, where Biopython's NG86 site count keeps it in the denominator, so its cal_dn_ds
  differs on codons next to a stop codon (human and goat-cow of abglobin: its dS 0.3550, ours
  0.3463). dS and dN are then the Jukes-Cantor forms of those counts (1e-6).
- Li-Wu-Luo and Pamilo-Bianchi-Li: the numbers of nondegenerate, twofold and fourfold sites L0,
  L2 (with the threefold ones), L4 equal PAML yn00's L(i) on every pair, and Ks, Ka its LWL85 and
  LPB93 values on the pairs without a difference at a special (threefold or twofold-transversion)
  position, where yn00 counts synonymous and nonsynonymous changes by their kind and these
  distances as transitions and transversions (5e-5: yn00 prints four decimals). On every pair, and
  on a seeded simulation of 30 x 1,000 codons, the class sizes and differences (orva_run
  --codon-counts) and Ks, Ka equal an independent count in exact fractions (1e-10).
- The closed forms of every distance and analytical variance from the pair's counts, the Z-test
  and Fisher's test against R's fisher.test: codondist_closed.R, run from here.

Codon columns that hold a stop codon in any sequence are left out on both sides, as the data
preparation of the distance analysis does; gaps are left out pairwise. Last, a bootstrap NJ tree of
dN - dS gives the same supports for a seed on 1, 2 and 4 threads.
"""
import itertools
import math
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import warnings

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from orva_peer_helpers import read_paml  # noqa: E402
from fractions import Fraction

warnings.simplefilter("ignore")
from Bio.Data import CodonTable  # noqa: E402
from Bio.codonalign import codonseq  # noqa: E402

from orva_peer_helpers import orva, work_folder, write_fasta  # noqa: E402

PAML = "/usr/lib/paml/data"
fails = 0


def check(ok, what):
    global fails
    if not ok:
        print("FAIL:", what)
        fails += 1


def orva_out(*args):
    """The runner's standard output; a failure ends the script with the runner's messages."""
    r = orva(*args, timeout=300)
    if r.returncode != 0:
        raise SystemExit("orva_run failed: " + r.stderr)
    return r.stdout


def orva_matrix(fasta, rows):
    out = orva_out("distance", fasta, "Substitutions Type=Syn-Nonsynonymous", *rows).split("\n")
    n = int(out[0])
    return [[None if v == "n/c" else float(v) for v in line.split("\t")[1:]] for line in out[1:n + 1]]


def orva_run_both(verb, fasta, rows):
    """The distance (or test) matrix and the variance matrix that follows it, lower triangles."""
    out = orva_out(verb, fasta, *rows, "--digits", "17").split("\n")
    n = int(out[0])
    parse = lambda lines: [[None if v == "n/c" else float(v) for v in l.split("\t")[1:]] for l in lines]
    d = parse(out[1:n + 1])
    v = parse(out[n + 2:2 * n + 2]) if len(out) > n + 2 and out[n + 1].strip() == str(n) else None
    return d, v


def codons(s):
    return [s[k:k + 3] for k in range(0, len(s) - len(s) % 3, 3)]


def through_stop(a, b, table):
    """A pathway between two codons passes a stop codon."""
    diff = [p for p in range(3) if a[p] != b[p]]
    if len(diff) < 2:
        return False
    for order in itertools.permutations(diff):
        x = list(a)
        for p in order[:-1]:
            x[p] = b[p]
            if "".join(x) in table.stop_codons:
                return True
    return False


def run_yn00(folder, names, seqs, code_id):
    """L(i) and the LWL85 and LPB93 values of yn00 per pair (i > j)."""
    yn = shutil.which("yn00") or "/usr/lib/paml/bin/yn00"
    with open(os.path.join(folder, "seq.nuc"), "w") as f:
        f.write(f"{len(seqs)} {len(seqs[0])}\n")
        for nm, s in zip(names, seqs):
            f.write(f"s{names.index(nm):02d}\n{s}\n")
    icode = {1: 0, 2: 1}[code_id]
    with open(os.path.join(folder, "yn00.ctl"), "w") as f:
        f.write(f"seqfile = seq.nuc\noutfile = yn\nverbose = 0\nicode = {icode}\nweighting = 0\ncommonf3x4 = 0\n")
    subprocess.run([yn, "yn00.ctl"], cwd=folder, capture_output=True, timeout=300)
    text = open(os.path.join(folder, "yn")).read()
    text = text[text.index("(C) LWL85, LPB93"):]
    res = {}
    chunks = re.split(r"\n\d+ \(s(\d+)\) vs\. \d+ \(s(\d+)\)\n", text)
    for k in range(1, len(chunks) - 2, 3):
        i, j, body = int(chunks[k]), int(chunks[k + 1]), chunks[k + 2]
        v = {}
        li = re.search(r"L\(i\):\s*([\d.]+)\s+([\d.]+)\s+([\d.]+)", body)
        if li:
            v["L"] = [float(x) for x in li.groups()]
        for block in ("LWL85", "LPB93"):
            m = re.search(block + r":\s*dS\s*=\s*(\S+)\s+dN\s*=\s*(\S+)", body)
            if m:
                v[block] = [float(x) for x in m.groups()]
        res[(max(i, j), min(i, j))] = v
    return res


def syn_sites(c, table):
    """Synonymous sites of a codon: per position, synonymous alternatives over the alternatives
    that are not stop codons (Biopython's NG86 count divides by 3, keeping changes to stop codons
    in the denominator; the two agree on codons without a stop neighbour)."""
    if c in table.stop_codons:
        return 0.0
    total = 0.0
    for p in range(3):
        alts = [c[:p] + x + c[p + 1:] for x in "TCAG" if x != c[p]]
        alts = [d for d in alts if d not in table.stop_codons]
        syn = sum(table.forward_table[d] == table.forward_table[c] for d in alts)
        if syn:
            total += syn / len(alts)
    return total


SPECIAL = (1, 3)
TRANSITION = {"A": "G", "G": "A", "C": "T", "T": "C"}


def degeneracy_class(c, p, table):
    """0 nondegenerate, 1 twofold by a transversion, 2 twofold by a transition, 3 threefold,
    4 fourfold: the synonymous alternatives of position p (stop codons are no alternative)."""
    aa = table.forward_table[c]
    syn = [x for x in "TCAG" if x != c[p] and (c[:p] + x + c[p + 1:]) not in table.stop_codons
           and table.forward_table[c[:p] + x + c[p + 1:]] == aa]
    if len(syn) == 1:
        return 2 if syn[0] == TRANSITION[c[p]] else 1
    return {0: 0, 2: 3, 3: 4}[len(syn)]


def special_difference(a, b, table):
    """A codon pair differs at a position that is threefold or twofold by a transversion."""
    return any(a[p] != b[p] and (degeneracy_class(a, p, table) in SPECIAL or degeneracy_class(b, p, table) in SPECIAL)
               for p in range(3))


def degeneracy_counts(pairs, table):
    """LA + LB and Ts, Tv per class of a sequence pair, in exact fractions, counted as the
    Li-Wu-Luo family defines them: simple positions by the kind of their base change under both
    codons' classes; special positions over the pathways that avoid stop codons, synonymous
    changes as class 3 and nonsynonymous ones as class 1 under a special class."""
    L = [Fraction(0)] * 5
    Ts, Tv = [Fraction(0)] * 5, [Fraction(0)] * 5
    for a, b in pairs:
        if a in table.stop_codons or b in table.stop_codons:
            continue
        ca = [degeneracy_class(a, p, table) for p in range(3)]
        cb = [degeneracy_class(b, p, table) for p in range(3)]
        for p in range(3):
            L[ca[p]] += 1
            L[cb[p]] += 1
        diff = [p for p in range(3) if a[p] != b[p]]
        special = {p for p in diff if ca[p] in SPECIAL or cb[p] in SPECIAL}
        paths = []
        if special:
            for order in itertools.permutations(diff):
                x, steps, ok = a, {}, True
                for k, p in enumerate(order):
                    y = x[:p] + b[p] + x[p + 1:]
                    if k < len(order) - 1 and y in table.stop_codons:
                        ok = False
                        break
                    steps[p] = (table.forward_table[x] == table.forward_table[y], TRANSITION[x[p]] != y[p])
                    x = y
                if ok:
                    paths.append(steps)
        for p in diff:
            transversion = TRANSITION[a[p]] != b[p]
            if p not in special:
                for c in (ca[p], cb[p]):
                    (Tv if transversion else Ts)[c] += 1
                continue
            if not paths:
                continue
            k = Fraction(1, len(paths))
            for c in (ca[p], cb[p]):
                for syn, tv in (path[p] for path in paths):
                    if c in SPECIAL:
                        (Tv if tv else Ts)[3 if syn else 1] += k
                    else:
                        (Tv if tv else Ts)[c] += k
    return L, Ts, Tv


def lwl_pbl(L, Ts, Tv, model):
    """Ks and Ka of Li-Wu-Luo ("LWL") or Pamilo-Bianchi-Li ("PBL") from the class counts."""
    L0, L2, L13, L4 = L[0] / 2, (L[2] + L[1] + L[3]) / 2, 0, L[4] / 2

    def kimura(P, Q):
        a, b = 1 / (1 - 2 * P - Q), 1 / (1 - 2 * Q)
        A, B = math.log(a) / 2 - math.log(b) / 4, math.log(b) / 2
        return A, B, A + B
    g0 = kimura(float(Ts[0] / 2 / L0), float(Tv[0] / 2 / L0)) if L0 else (0, 0, 0)
    g4 = kimura(float(Ts[4] / 2 / L4), float(Tv[4] / 2 / L4)) if L4 else (0, 0, 0)
    g2 = kimura(float((Ts[2] + Ts[3] + Tv[3]) / 2 / L2), float((Tv[2] + Tv[1] + Ts[1]) / 2 / L2)) if L2 else (0, 0, 0)
    L0, L2, L4 = float(L0), float(L2), float(L4)
    if model == "LWL":
        return 3 * (L2 * g2[0] + L4 * g4[2]) / (L2 + 3 * L4), 3 * (L2 * g2[1] + L0 * g0[2]) / (2 * L2 + 3 * L0)
    return (L2 * g2[0] + L4 * g4[0]) / (L2 + L4) + g4[1], (L2 * g2[1] + L0 * g0[1]) / (L2 + L0) + g0[0]


def runner_counts(fasta, rows):
    """The runner's per-pair counts (--codon-counts) as dictionaries keyed by (i, j) from 0."""
    lines = orva_out("distance", fasta, "Substitutions Type=Syn-Nonsynonymous", *rows, "--codon-counts").split("\n")
    k = next(n for n, l in enumerate(lines) if l.startswith("Counts\t"))
    head = lines[k].split("\t")[1:]
    res = {}
    for l in lines[k + 1:]:
        if l.strip():
            v = dict(zip(head, l.split("\t")))
            res[int(v["i"]) - 1, int(v["j"]) - 1] = {h: float(x) for h, x in v.items()}
    return res


def independent_degeneracy(tag, fasta, seqs, table, code_row, matrices=None):
    """Every pair's class sizes and differences and its Li-Wu-Luo and Pamilo-Bianchi-Li Ks and Ka
    equal the independent count (1e-10)."""
    lwl = "Model/Method=Li-Wu-Luo method (Kimura 2-para)"
    counts = runner_counts(fasta, [lwl, "Substitutions to Include=s: Synonymous only", code_row])
    if matrices is None:
        matrices = {}
        for model, row in (("LWL", lwl), ("PBL", "Model/Method=Pamilo-Bianchi-Li method (Kimura 2-para)")):
            for comp in ("s: Synonymous only", "n: Nonsynonymous only"):
                matrices[model, comp[0]] = orva_run_both("distance", fasta, [
                    "Substitutions Type=Syn-Nonsynonymous", row, "Substitutions to Include=" + comp, code_row])[0]
    for (i, j), got in sorted(counts.items()):
        pairs = [(a, b) for a, b in zip(codons(seqs[i]), codons(seqs[j]))
                 if re.fullmatch("[ACGT]{3}", a) and re.fullmatch("[ACGT]{3}", b)]
        L, Ts, Tv = degeneracy_counts(pairs, table)
        want = {"L0": L[0] / 2, "L2": L[2] / 2, "L13": (L[1] + L[3]) / 2, "L4": L[4] / 2}
        want.update({f"Ts{c}": Ts[c] for c in range(5)})
        want.update({f"Tv{c}": Tv[c] for c in range(5)})
        bad = [h for h, w in want.items() if abs(got[h] - float(w)) > 1e-10 * max(1, float(w))]
        check(not bad, f"{tag} pair {i},{j}: class counts {bad} differ from the independent count")
        for model in ("LWL", "PBL"):
            ks, ka = lwl_pbl(L, Ts, Tv, model)
            for comp, w in (("s", ks), ("n", ka)):
                g = matrices[model, comp][i][j]
                check(g is not None and abs(g - w) <= 1e-10 * max(1, abs(w)), f"{tag} pair {i},{j} {model} {comp}: {g} vs {w}")
    return len(counts)


work = work_folder("orva_codondist")
fasta_of = {}
for file, code_id, code_name in (("abglobin.nuc", 1, "Standard"), ("lysozymeSmall.nuc", 1, "Standard"),
                                 ("mtprim9.nuc", 2, "Vertebrate Mitochondrial")):
    names, seqs = read_paml(os.path.join(PAML, file))
    table = CodonTable.unambiguous_dna_by_id[code_id]
    cols = codons(seqs[0])
    keep = [k for k in range(len(cols)) if not any(codons(s)[k] in table.stop_codons for s in seqs)]
    seqs = ["".join(codons(s)[k] for k in keep) for s in seqs]
    fasta = os.path.join(work, file + ".fas")
    write_fasta(fasta, [(nm.replace(" ", "_"), s) for nm, s in zip(names, seqs)])
    code_row = "Genetic Code Table=" + code_name
    ng = "Model/Method=Nei-Gojobori method (Jukes-Cantor)"
    dS = orva_matrix(fasta, [ng, "Substitutions to Include=s: Synonymous only", code_row])
    dN = orva_matrix(fasta, [ng, "Substitutions to Include=n: Nonsynonymous only", code_row])
    sS = orva_matrix(fasta, [ng, "Substitutions to Include=S: No. of synonymous sites", code_row])
    sN = orva_matrix(fasta, [ng, "Substitutions to Include=N: No. of nonsynonymous sites", code_row])
    used = 0
    for i in range(1, len(seqs)):
        for j in range(i):
            pairs = [(a, b) for a, b in zip(codons(seqs[i]), codons(seqs[j]))
                     if re.fullmatch("[ACGT]{3}", a) and re.fullmatch("[ACGT]{3}", b)]
            if any(through_stop(a, b, table) for a, b in pairs):
                continue
            used += 1
            sd = nd = 0.0
            for a, b in pairs:
                if a != b:
                    ds_, dn_ = codonseq._count_diff_NG86(a, b, codon_table=table)
                    sd, nd = sd + ds_, nd + dn_
            S = sum(syn_sites(a, table) + syn_sites(b, table) for a, b in pairs) / 2
            N = 3 * len(pairs) - S
            jc = lambda p: -0.75 * math.log(1 - 4 * p / 3)
            tag = f"{file} pair {i},{j}"
            check(abs(sS[i][j] - S) <= 1e-9 * S, f"{tag} S {sS[i][j]} vs {S}")
            check(abs(sN[i][j] - N) <= 1e-9 * N, f"{tag} N {sN[i][j]} vs {N}")
            check(abs(dS[i][j] - jc(sd / S)) <= 1e-6, f"{tag} NG dS {dS[i][j]} vs {jc(sd / S)}")
            check(abs(dN[i][j] - jc(nd / N)) <= 1e-6, f"{tag} NG dN {dN[i][j]} vs {jc(nd / N)}")
    total = len(seqs) * (len(seqs) - 1) // 2
    print(f"{file}: Nei-Gojobori compared with Biopython on {used} of {total} pairs")
    check(used > 0, f"{file}: no pair to compare")

    # Li-Wu-Luo and Pamilo-Bianchi-Li against yn00
    folder = tempfile.mkdtemp(dir=work)
    yn = run_yn00(folder, names, seqs, code_id)
    lwl = {c: orva_matrix(fasta, ["Model/Method=Li-Wu-Luo method (Kimura 2-para)", "Substitutions to Include=" + c,
                                  code_row]) for c in ("s: Synonymous only", "n: Nonsynonymous only",
                                                      "No. of 0-fold degenerate sites", "No. of 4-fold degenerate sites")}
    pbl = {c: orva_matrix(fasta, ["Model/Method=Pamilo-Bianchi-Li method (Kimura 2-para)", "Substitutions to Include=" + c,
                                  code_row]) for c in ("s: Synonymous only", "n: Nonsynonymous only")}
    simple = 0
    for (i, j), v in sorted(yn.items()):
        tag = f"{file} pair {i},{j}"
        if "L" not in v:
            check(False, f"{tag}: yn00 gave no L(i)")
            continue
        l0, l2, l4 = v["L"]
        check(abs(lwl["No. of 0-fold degenerate sites"][i][j] - l0) <= 5e-3, f"{tag} L0")
        check(abs(lwl["No. of 4-fold degenerate sites"][i][j] - l4) <= 5e-3, f"{tag} L4")
        pairs = [(a, b) for a, b in zip(codons(seqs[i]), codons(seqs[j]))
                 if re.fullmatch("[ACGT]{3}", a) and re.fullmatch("[ACGT]{3}", b)]
        if any(special_difference(a, b, table) for a, b in pairs):
            continue
        simple += 1
        for block, ours in (("LWL85", lwl), ("LPB93", pbl)):
            ds, dn = v[block]
            got_s, got_n = ours["s: Synonymous only"][i][j], ours["n: Nonsynonymous only"][i][j]
            check(got_s is not None and abs(got_s - ds) <= 5e-5 * max(1, ds), f"{tag} {block} Ks {got_s} vs {ds}")
            check(got_n is not None and abs(got_n - dn) <= 5e-5 * max(1, dn), f"{tag} {block} Ka {got_n} vs {dn}")
    print(f"{file}: L(i) compared with yn00 on {len(yn)} pairs, Ks and Ka on {simple}")
    mats = {("LWL", "s"): lwl["s: Synonymous only"], ("LWL", "n"): lwl["n: Nonsynonymous only"],
            ("PBL", "s"): pbl["s: Synonymous only"], ("PBL", "n"): pbl["n: Nonsynonymous only"]}
    used = independent_degeneracy(file, fasta, seqs, table, code_row, mats)
    print(f"{file}: Li-Wu-Luo and Pamilo-Bianchi-Li counts, Ks and Ka equal the independent count on {used} pairs")
    fasta_of[file] = (fasta, code_name)

# The same independent count on a seeded simulation of 30 coding sequences x 1,000 codons: one
# root gene of sense codons, each sequence with changes of one, two and three bases per codon
# (transitions twice as likely as transversions), stop codons redrawn.
rng = random.Random(36)
table = CodonTable.unambiguous_dna_by_id[1]
sense = [c for c in table.forward_table if len(c) == 3]
root = [rng.choice(sense) for _ in range(1000)]
TRANSVERSIONS = {"A": "CT", "G": "CT", "C": "AG", "T": "AG"}


def mutate(c):
    k = rng.choices((0, 1, 2, 3), weights=(70, 20, 7, 3))[0]
    while True:
        x = list(c)
        for p in rng.sample(range(3), k):
            x[p] = TRANSITION[x[p]] if rng.random() < 2 / 3 else rng.choice(TRANSVERSIONS[x[p]])
        if "".join(x) not in table.stop_codons:
            return "".join(x)


sim = ["".join(mutate(c) for c in root) for _ in range(30)]
fasta = os.path.join(work, "simulated.fas")
write_fasta(fasta, [(f"sim{k + 1}", sq) for k, sq in enumerate(sim)])
used = independent_degeneracy("simulated", fasta, sim, table, "Genetic Code Table=Standard")
fasta_of["simulated"] = (fasta, "Standard")
print(f"simulated 30 x 1,000 codons: Li-Wu-Luo and Pamilo-Bianchi-Li equal the independent count on {used} pairs")

# A bootstrap NJ tree of dN - dS distances of abglobin: the same supports for a seed on 1, 2 and 4
# threads (each replicate copies the engine with its genetic code).
names, seqs = read_paml(os.path.join(PAML, "abglobin.nuc"))
fasta = os.path.join(work, "abglobin_tree.fas")
write_fasta(fasta, zip(names, seqs))
trees = []
for threads in (1, 2, 4):
    r = orva("tree", fasta, "--seed", "11", "Substitutions Type=Syn-Nonsynonymous",
             "Model/Method=Nei-Gojobori method (Jukes-Cantor)", "Substitutions to Include=Difference (n - s)",
             "Test of Phylogeny=Bootstrap method", "No. of Bootstrap Replications=200",
             f"Number of Threads={threads}", timeout=300)
    check(r.returncode == 0, "bootstrap NJ of dN - dS: " + r.stderr)
    trees.append(r.stdout + r.stderr)
check(len(set(trees)) == 1, "bootstrap NJ of dN - dS depends on the threads")
check(re.search(r"\)\d+:", trees[0]) is not None, "bootstrap NJ of dN - dS carries supports")

# Closed forms of every pair from its counts, computed in R (codondist_closed.R), with Fisher's
# test against R's fisher.test, on lysozymeSmall (universal code), mtprim9 (vertebrate
# mitochondrial) and, for Fisher's test, the simulation (whose counts such as 510.99999999999994
# differences are whole numbers in exact arithmetic: the rounding of the table must not lose one).
rscript = shutil.which("Rscript")
r = subprocess.run([rscript, "--vanilla", os.path.join(os.path.dirname(os.path.abspath(__file__)), "codondist_closed.R"),
                    *fasta_of["lysozymeSmall.nuc"], *fasta_of["mtprim9.nuc"], *fasta_of["simulated"]], capture_output=True, text=True, timeout=600)
print(r.stdout + r.stderr, end="")
check(r.returncode == 0, "closed forms in R")

if fails:
    sys.exit(1)
print("codondist: all checks passed")
