#!/usr/bin/python3
"""The likelihood analyser's starting tree (orva_run mlstart) against IQ-TREE 2 and ape.

After the start (automatic NJ/BioNJ topology, the better of parsimony and least-squares lengths,
then lengths and model fitted on it) IQ-TREE fits the printed topology under the same model (-te):
- each program with its own discrete gamma (+G5, +I+G5): ORVA's log likelihood at least IQ-TREE's
  - 0.05 (the designed rate table differs from exact category means by up to 1.5 % at small
  shapes; on woodmouse GTR ORVA lies 0.3 above, beyond IQ-TREE's bounds on the exchangeabilities);
- +G5 with ORVA's frequencies and category rates given to IQ-TREE (+F{..}+R5{..}): ORVA's log
  likelihood at least IQ-TREE's - 0.01 (IQ-TREE's -te fit of the lengths may stop a little short,
  so ORVA being higher is reported, not refused);
- the parameter count equals IQ-TREE's; AICc and BIC equal the formulas applied to the log
  likelihood and that count with ORVA's sample size (characters with data).
The NJ start on ape's woodmouse (p-distances: under 1,000 sites) has the topology of ape's
nj(dist.dna(x, "raw", pairwise.deletion = TRUE)).
Refusals: an unknown model, a user tree naming a taxon the data lack, fewer than three sequences
with data: exit status 1 and a message naming them.

CI: IQ-TREE's example.phy (JC+G5, HKY+I+G5, GTR+G5, GTR+I+G5), PAML's stewart.aa (WAG+G5, LG+F+G5), woodmouse's NJ start.
ORVA_PEERS_FULL=1 adds the other example.phy cases, woodmouse and phangorn's Laurasiatherian (nucleotide models) and
chloroplast (protein models).
"""
import glob
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

from likelihood_fit import parse_newick
from orva_peer_helpers import (FULL, IQTREE, ORVA_RUN, RSCRIPT, call, finish, iqtree_report, log_likelihood, orva,
                               refused, report, tab_values)

run = call  # the model-test peer imports the runner of external programs from here

NUC = {"JC": "Jukes-Cantor model", "HKY": "Hasegawa-Kishino-Yano model", "GTR": "General Time Reversible model"}
AMINO = {"WAG": "WAG model", "LG+F": "LG with Freqs. (+F) model"}
RATES = {"+G5": "Gamma Distributed (G)", "+I+G5": "Gamma Distributed with Invariant Sites (G+I)"}

R_PREP = r'''
suppressMessages({library(ape); library(phangorn)})
data(woodmouse)
write.dna(woodmouse, "woodmouse.fasta", format = "fasta", colsep = "", nbcol = -1)
write.tree(nj(dist.dna(woodmouse, "raw", pairwise.deletion = TRUE)), "woodmouse_nj.nwk")
data(Laurasiatherian)
write.phyDat(Laurasiatherian, "laura.fasta", format = "fasta")
data(chloroplast)
write.phyDat(chloroplast, "chloro.fasta", format = "fasta")
'''


def mlstart(folder, fasta, rows, extra=()):
    out = call([ORVA_RUN, "mlstart", fasta] + list(extra) + rows + ["Number of Threads=2"], folder)
    lines = out.splitlines()
    values = tab_values(out)
    report_lines = {m.group(1).strip(): m.group(2).strip() for m in
                    (re.match(r"(.{40})= (.*)", line) for line in lines) if m}
    return lines[0], values, report_lines


def iqtree(folder, fasta, tree_file, model, tag):
    text = iqtree_report(folder, fasta, tree_file, model, tag)
    lnl = log_likelihood(text)
    k = int(re.search(r"Number of free parameters \(#branches \+ #model parameters\): (\d+)", text).group(1))
    return lnl, k


def splits(newick):
    """The non-trivial splits of a Newick tree, each as the side without the smallest taxon name."""
    sides = parse_newick(newick)
    n = sum(1 for side in sides if len(side) == 1) + 1
    return {side for side in sides if 1 < len(side) < n - 1}


def criteria_match(ours, k, n_sites):
    """AICc and BIC of the report against the formulas on ORVA's log likelihood, k and N."""
    lnl = float(ours["LogL"])
    aicc = 2 * k - 2 * lnl + 2 * k * (k + 1) / (n_sites - k - 1)
    bic = k * math.log(n_sites) - 2 * lnl
    return aicc, bic


def fit_case(folder, fasta, name, ours_model, iq_model, rates, amino):
    label = f"{name} {iq_model}{rates}"
    rows = ["Model/Method=" + ours_model, "Rates among Sites=" + RATES[rates], "No of Discrete Gamma Categories=5"]
    newick, values, rep = mlstart(folder, fasta, rows)
    tree_file = os.path.join(folder, f"{name}_{iq_model}{rates}.nwk".replace("+", "p"))
    with open(tree_file, "w") as f:
        f.write(newick + "\n")
    ours = float(values["LogL"])
    n_sites = int(values["SampleSize"])
    k_ours = int(values["Params"])
    freq_part = "" if amino or iq_model == "JC" else "+F"
    own_lnl, own_k = iqtree(folder, fasta, tree_file, iq_model + freq_part + rates, label.replace("+", "p").replace(" ", "_"))
    # ORVA may lie above: IQ-TREE keeps exchangeabilities within fixed bounds, ORVA does not.
    report(ours >= own_lnl - 0.05, f"{label}: LnL, each its own gamma",
           f"orva {ours:.4f}, IQ-TREE {own_lnl:.4f} (difference {ours - own_lnl:+.4f})")
    report(k_ours == own_k, f"{label}: parameters", f"orva {k_ours}, IQ-TREE {own_k}")
    aicc, bic = criteria_match(values, own_k, n_sites)
    got_aicc, got_bic = float(rep["AICc"]), float(rep["BIC"])
    report(abs(got_aicc - aicc) <= 0.005 and abs(got_bic - bic) <= 0.005, f"{label}: AICc and BIC",
           f"orva {got_aicc:.3f} / {got_bic:.3f}, formulas with IQ-TREE's k and N = {n_sites}: {aicc:.3f} / {bic:.3f}; "
           f"with IQ-TREE's LnL: {2 * own_k - 2 * own_lnl + 2 * own_k * (own_k + 1) / (n_sites - own_k - 1):.3f} / "
           f"{own_k * math.log(n_sites) - 2 * own_lnl:.3f}")
    if rates == "+G5":
        r = [float(v) for v in values["Rates"].split("\t")]
        cats = "+R5{" + ",".join(f"0.2,{x!r}" for x in r) + "}"
        if amino:
            freqs = [float(v) for v in values["Freq"].split("\t")]
            spec = iq_model.split("+")[0] + ("+F{" + ",".join(repr(x) for x in freqs) + "}" if "+F" in iq_model else "") + cats
        else:
            a, t, c, g = (float(v) for v in values["Freq"].split("\t"))
            spec = iq_model + f"+F{{{a!r},{c!r},{g!r},{t!r}}}" + cats
        fixed, _ = iqtree(folder, fasta, tree_file, spec, label.replace("+", "p").replace(" ", "_") + "_fixed")
        report(ours >= fixed - 0.01, f"{label}: LnL, IQ-TREE given ORVA's frequencies and rates",
               f"orva {ours:.4f}, IQ-TREE {fixed:.4f} (difference {ours - fixed:+.4f})")


def refusal(folder, label, args, words):
    p = orva("mlstart", *args, cwd=folder, timeout=120)
    ok = refused(p, *words)
    report(ok, f"refusal: {label}", f"exit {p.returncode}, {p.stderr.strip()[:160]}")


def stewart_fasta(folder):
    """PAML's stewart.aa (interleaved PHYLIP, '.' for the first sequence's residue) as FASTA."""
    with open("/usr/lib/paml/data/stewart.aa") as f:
        lines = [line.rstrip() for line in f if line.strip()]
    count = int(lines[0].split()[0])
    names, seqs = [], []
    for line in lines[1:1 + count]:
        name, rest = line[:10].strip(), line[10:].replace(" ", "")
        names.append(name)
        seqs.append(rest)
    first = seqs[0]
    with open(os.path.join(folder, "stewart.fasta"), "w") as f:
        for name, s in zip(names, seqs):
            f.write(f">{name}\n" + "".join(first[i] if ch == "." else ch for i, ch in enumerate(s)) + "\n")
    return "stewart.fasta"


def main():
    if not IQTREE:
        print("iqtree2 missing")
        return 77
    folder = tempfile.mkdtemp(prefix="orva_mlstart_")
    example = (glob.glob("/usr/share/doc/iqtree*/examples/example.phy") or [None])[0]
    have_r = RSCRIPT and subprocess.run([RSCRIPT, "--vanilla", "-e", R_PREP], cwd=folder,
                                        capture_output=True).returncode == 0
    nuc_sets = []
    if example:
        shutil.copy(example, folder)
        nuc_sets.append(("example", "example.phy"))
    if FULL and have_r:
        nuc_sets += [("woodmouse", "woodmouse.fasta"), ("Laurasiatherian", "laura.fasta")]
    # CI: one case of each model and of each rate kind; the full run all six on every set.
    ci_cases = {("JC", "+G5"), ("HKY", "+I+G5"), ("GTR", "+G5"), ("GTR", "+I+G5")}
    for name, fasta in nuc_sets:
        for iq_model, ours_model in NUC.items():
            for rates in RATES:
                if FULL or (iq_model, rates) in ci_cases:
                    fit_case(folder, fasta, name, ours_model, iq_model, rates, False)
    amino_sets = []
    if os.path.exists("/usr/lib/paml/data/stewart.aa"):
        amino_sets.append(("stewart", stewart_fasta(folder)))
    if FULL and have_r:
        amino_sets.append(("chloroplast", "chloro.fasta"))
    for name, fasta in amino_sets:
        for iq_model, ours_model in AMINO.items():
            fit_case(folder, fasta, name, ours_model, iq_model, "+G5", True)

    if have_r:
        newick, _, _ = mlstart(folder, "woodmouse.fasta",
                               ["Initial Tree for ML=Make initial tree automatically (Neighbor Joining)",
                                "Model/Method=Jukes-Cantor model"], ["--stage", "topology"])
        with open(os.path.join(folder, "woodmouse_nj.nwk")) as f:
            theirs = f.read()
        a, b = splits(newick), splits(theirs)
        report(a == b, "woodmouse NJ start vs ape nj(dist.dna(raw, pairwise deletion))",
               f"{len(a & b)} of {len(b)} splits shared")

    if example:
        refusal(folder, "unknown model", ["example.phy", "Model/Method=Nonesuch model"], ["Model/Method", "Nonesuch"])
        with open(os.path.join(folder, "other.nwk"), "w") as f:
            f.write("((LngfishAu,Stranger),(LngfishSA,LngfishAf));\n")
        refusal(folder, "user tree over other taxa",
                ["example.phy", "Tree to Use=Use tree from file", "User Tree File=other.nwk"], ["Stranger"])
        with open(os.path.join(folder, "two.fasta"), "w") as f:
            f.write(">a\nACGTACGTAC\n>b\nACGTACGTTC\n>c\n----------\n>d\n??????????\n")
        refusal(folder, "two sequences with data", ["two.fasta"], ["sequence"])

    shutil.rmtree(folder, ignore_errors=True)
    finish("0 failure(s)", "{count} failure(s)")


if __name__ == "__main__":
    sys.exit(main())
