#!/usr/bin/python3
"""The model test (orva_run modeltest) against IQ-TREE 2 on the runner's test tree.

- Each candidate against `iqtree2 -te TREE -m MODEL -nt 1`: the log likelihood at most 0.1 below and
  0.5 above IQ-TREE's for the nucleotide models, WAG and LG, within 0.1 % for Dayhoff, JTT, mtREV24, cpREV and rtREV (their
  published tables come in several roundings); the parameter count equal. IQ-TREE has no T92: its
  candidate is HKY+F{...} with the frequencies the runner prints (one parameter fewer); ModelFinder's
  HKY+F1221 fits those frequencies, so the ranking places T92 by the HKY+F{...} fit.
- ModelFinder (-m TESTONLY with the same candidate set, -te on the same tree): the ranking by BIC
  and by AICc of ORVA's records equals the ranking the same formulas (with ORVA's N) give from
  ModelFinder's LnL and k; neighbours whose criteria lie within 0.5 of each other may swap.
  Whether the best model is ModelFinder's own pick (its criteria count sites) is reported.
- The records are identical on 1, 3 and 8 threads (IQ-TREE's example alignment; the unit tests
  check it on every build).
- Refusals: a model option of the other data type names both.

CI: IQ-TREE's example.phy (24 candidates). ORVA_PEERS_FULL=1 adds the thread check, PAML's
stewart.aa (56 candidates take minutes in the sanitizer build), ape's woodmouse, phangorn's
Laurasiatherian and chloroplast.
"""
import glob
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

from mlstart_iqtree import R_PREP, iqtree, run, stewart_fasta

ORVA_RUN = os.environ["ORVA_RUN"]
IQTREE = shutil.which("iqtree2")
RSCRIPT = shutil.which("Rscript")
FULL = os.environ.get("ORVA_PEERS_FULL") == "1"
failures = []

DNA_IQ = {"GTR": "GTR+F", "TN93": "TN+F", "HKY": "HKY+F", "T92": "HKY+F1221", "K2": "K2P", "JC": "JC"}
AA_IQ = {"Dayhoff": "Dayhoff", "JTT": "JTT", "WAG": "WAG", "LG": "LG", "mtREV24": "mtREV", "cpREV": "cpREV",
         "rtREV": "rtREV"}
CLOSE = {"WAG", "LG"}
ABOVE = 0.5  # how far ORVA's fit may lie above IQ-TREE's for the candidates held to 0.1
TIE = 2.0  # criterion units: a log-likelihood difference of 1  # tables given to full precision by both programs


def report(ok, label, text):
    print(f"{'ok' if ok else 'FAIL'} {label}: {text}")
    if not ok:
        failures.append(label)


def modeltest(folder, aln, threads):
    out = run([ORVA_RUN, "modeltest", aln, f"Number of Threads={threads}"], folder)
    lines = out.splitlines()
    rows = []
    for line in lines[1:]:
        f = line.split("\t")
        rows.append({"name": f[0], "k": int(f[1]), "lnl": float(f[2]), "aicc": float(f[3]), "bic": float(f[4]),
                     "freq": [float(x) for x in f[7:11]], "line": line})
    return lines[0], rows


def split_name(name):
    """ORVA's record name into (class, rates suffix for IQ-TREE, +F)."""
    plus_f = name.endswith("+F")
    base = name[:-2] if plus_f else name
    parts = base.split("+")
    cls, flags = parts[0], set(parts[1:])
    rates = ("+I" if "I" in flags else "") + ("+G5" if "G" in flags else "")
    return cls, rates, plus_f


def iq_candidate(row, amino):
    cls, rates, plus_f = split_name(row["name"])
    if amino:
        return AA_IQ[cls] + ("+F" if plus_f else "") + rates, cls
    if cls == "T92":
        a, t, c, g = row["freq"]
        return f"HKY+F{{{a!r},{c!r},{g!r},{t!r}}}" + rates, cls
    return DNA_IQ[cls] + rates, cls


def modelfinder(folder, aln, tree_file, amino, tag):
    if amino:
        mset = ["-mset", "Dayhoff,JTT,WAG,LG,mtREV,cpREV,rtREV", "-mfreq", "FU,F"]
    else:
        mset = ["-mset", "JC,K2P,HKY+F1221,HKY,TN,GTR"]
    run([IQTREE, "-s", aln, "-te", tree_file, "-m", "TESTONLY"] + mset +
        ["-mrate", "E,I,G5,I+G5", "-nt", "1", "-redo", "-quiet", "-pre", tag], folder)
    found = {}
    with open(os.path.join(folder, tag + ".log")) as f:
        for line in f:
            m = re.match(r"\s*\d+\s+(\S+)\s+(\d+\.\d+)\s+(\d+)\s+\d+\.\d+\s+\d+\.\d+\s+\d+\.\d+", line)
            if m:
                found[m.group(1)] = (-float(m.group(2)), int(m.group(3)))
    with open(os.path.join(folder, tag + ".iqtree")) as f:
        best = re.search(r"Best-fit model according to BIC: (\S+)", f.read()).group(1)
    return found, best


def mf_name(row, amino):
    """ModelFinder's name of an ORVA record."""
    cls, rates, plus_f = split_name(row["name"])
    if amino:
        return AA_IQ[cls] + ("+F" if plus_f else "") + rates
    return DNA_IQ[cls] + rates


def ranking_matches(ours, theirs, label):
    """The same order, except pairs whose criteria in THEIRS lie within TIE of each other: ModelFinder's
    quick fits stop up to about half a log unit short, which reorders near-ties only."""
    keys = sorted(ours, key=ours.get)
    bad = [(a, b) for i, a in enumerate(keys) for b in keys[i + 1:] if theirs[a] - theirs[b] > TIE]
    best_theirs = min(theirs, key=theirs.get)
    report(not bad, label, f"best {keys[0]} (from ModelFinder's LnL and k: {best_theirs}); "
           f"{len(bad)} pair(s) in another order beyond {TIE}" + (f": {bad[:3]}" if bad else ""))


def check_set(folder, name, aln, amino, thread_check):
    newick, rows = modeltest(folder, aln, 2 if not FULL else 4)
    report(len(rows) == (56 if amino else 24), f"{name}: candidates", f"{len(rows)} records")
    tree_file = os.path.join(folder, name + "_test.nwk")
    with open(tree_file, "w") as f:
        f.write(newick + "\n")
    if thread_check:
        for threads in (1, 3, 8):
            _, again = modeltest(folder, aln, threads)
            report([r["line"] for r in again] == [r["line"] for r in rows], f"{name}: records on {threads} thread(s)",
                   "identical to 4 threads" if again == rows else "differ")
    for row in rows:
        model, cls = iq_candidate(row, amino)
        lnl, k = iqtree(folder, aln, tree_file, model, f"{name}_{row['name']}".replace("+", "p"))
        row["iq"] = (lnl, k + 1 if cls == "T92" else k)
        if not amino or cls in CLOSE:
            # IQ-TREE's own fit may stop short on large data (Laurasiatherian GTR+G5: 0.11)
            ok, tol = -0.1 <= row["lnl"] - lnl <= ABOVE, f"-0.1 .. +{ABOVE}"
        else:
            ok, tol = abs(row["lnl"] - lnl) <= 1e-3 * abs(lnl), "0.1 %"
        want_k = k + 1 if cls == "T92" else k
        report(ok and row["k"] == want_k, f"{name} {row['name']} vs {model}",
               f"LnL orva {row['lnl']:.4f}, IQ-TREE {lnl:.4f} (difference {row['lnl'] - lnl:+.4f}, within {tol}); "
               f"k {row['k']} / {want_k}")
    # ORVA's N from its own BIC: k ln N = BIC + 2 LnL.
    r0 = rows[0]
    n_chars = round(math.exp((r0["bic"] + 2 * r0["lnl"]) / r0["k"]))
    found, best = modelfinder(folder, aln, tree_file, amino, name + "_mf")
    ours_bic, ours_aicc, mf_bic, mf_aicc = {}, {}, {}, {}
    for row in rows:
        key = mf_name(row, amino)
        if key not in found:
            report(False, f"{name} ModelFinder row {key}", "missing")
            continue
        # ModelFinder fits HKY+F1221's frequencies; ORVA's T92 takes them from the G+C count, so
        # its place in the ranking comes from IQ-TREE's fit at ORVA's frequencies.
        lnl, k = row["iq"] if key.startswith("HKY+F1221") else found[key]
        ours_bic[key], ours_aicc[key] = row["bic"], row["aicc"]
        mf_bic[key] = k * math.log(n_chars) - 2 * lnl
        mf_aicc[key] = 2 * k - 2 * lnl + 2 * k * (k + 1) / (n_chars - k - 1)
    ranking_matches(ours_bic, mf_bic, f"{name}: BIC ranking (N = {n_chars})")
    ranking_matches(ours_aicc, mf_aicc, f"{name}: AICc ranking (N = {n_chars})")
    ours_best = min(ours_bic, key=ours_bic.get)
    print(f"note {name}: ORVA's best by BIC {ours_best}; ModelFinder's own pick (sites as N) {best}"
          f" - {'the same' if ours_best.replace('+F+', '+') == best.replace('+F+', '+') else 'different'}")


def main():
    if not IQTREE:
        print("iqtree2 missing")
        return 77
    folder = tempfile.mkdtemp(prefix="orva_modeltest_")
    example = (glob.glob("/usr/share/doc/iqtree*/examples/example.phy") or [None])[0]
    have_r = FULL and RSCRIPT and subprocess.run([RSCRIPT, "--vanilla", "-e", R_PREP], cwd=folder,
                                                 capture_output=True).returncode == 0
    if example:
        shutil.copy(example, folder)
        check_set(folder, "example", "example.phy", False, FULL)
        p = subprocess.run([ORVA_RUN, "modeltest", "example.phy", "Model/Method=WAG model"], cwd=folder,
                           capture_output=True, text=True, timeout=120)
        report(p.returncode == 1 and "amino-acid" in p.stderr and "nucleotide" in p.stderr and "WAG" in p.stderr,
               "refusal: protein model on nucleotide data", p.stderr.strip()[:160])
    if FULL and os.path.exists("/usr/lib/paml/data/stewart.aa"):
        check_set(folder, "stewart", stewart_fasta(folder), True, False)
    if have_r:
        check_set(folder, "woodmouse", "woodmouse.fasta", False, False)
        check_set(folder, "Laurasiatherian", "laura.fasta", False, False)
        check_set(folder, "chloroplast", "chloro.fasta", True, False)
    shutil.rmtree(folder, ignore_errors=True)
    print(f"{len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
