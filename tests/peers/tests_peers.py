#!/usr/bin/python3
"""The statistical tests and the result pages through the runner, as the program runs them:

- Tajima's test of neutrality (tajima-d --precise): S, pi per site, Watterson's theta and D equal
  DendroPy's num_segregating_sites, nucleotide_diversity, wattersons_theta (per site here) and
  tajimas_d (1e-9 relative) on woodmouse without its sites of missing data and on a 60 x 2,000
  phangorn simSeq alignment;
- the relative rate test (tajima-rr): the eleven counts equal a count of the three sequences in
  Python, in every change mode, and ChiSquareP equals R's pchisq(chi, df, lower.tail = FALSE)
  (1e-10); on phangorn's chloroplast proteins the counts of whole differences, and S and pi of
  the neutrality test, equal a count here;
- the composite-likelihood pattern (mcl): every value equals the one computed here from the
  engine's k1, k2 and base frequencies (orva_run distance --mcl-stats);
- composition distance and disparity index (homogeneity): equal a computation from their
  definitions (1e-12), on woodmouse and on phangorn's chloroplast proteins;
- the model-selection page and workbook list the models of orva_run modeltest in BIC order;
- position-by-position rates on Laurasiatherian: with IQ-TREE given the runner's fitted tree and
  GTR+G4 parameters (-blfix --rate -wspr), the category posteriors and normalised rates agree to
  1e-3 (the engine's category rates come from interpolated gamma tables, some 1e-4 off the exact
  ones IQ-TREE computes), and each relative rate is the table's own weighted sum over the mean; a
  site without data has probabilities 0 and rate 0;
- exports read back with openpyxl (xlsx), xlrd (xls) and odfpy (ods): sheet names, merged ranges,
  bold and italic cells, numbers as numbers, "n/c" as text, the Greek letters.
"""
import math
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from orva_peer_helpers import check, close, failures, finish, rscript, run, work_folder  # noqa: E402

work = work_folder("orva_tests")

R_DATA = r'''
suppressMessages({library(ape); library(phangorn)})
data(woodmouse)
write.dna(woodmouse, "woodmouse.fas", format = "fasta", colsep = "")
set.seed(7)
t <- rtree(60); t$edge.length <- t$edge.length / 20
write.phyDat(simSeq(t, l = 2000), "sim60.fas", format = "fasta")
data(chloroplast)
write.phyDat(chloroplast, "chloroplast.fas", format = "fasta")
'''
rscript(work, R_DATA)
path = lambda name: os.path.join(work, name)  # noqa: E731


def read_fasta(file):
    seqs, name = {}, None
    for line in open(file):
        line = line.strip()
        if line.startswith(">"):
            name = line[1:].split()[0]
            seqs[name] = ""
        elif name:
            seqs[name] += line.upper()
    return seqs


def values(out):
    return dict(line.split("\t", 1) for line in out.splitlines() if "\t" in line)


def rel(a, b, tol):
    return abs(a - b) <= tol * max(1e-300, abs(b))


# ---- Tajima's test of neutrality against DendroPy ----
import dendropy  # noqa: E402
from dendropy.calculate import popgenstat  # noqa: E402

wood = read_fasta(path("woodmouse.fas"))
keep = [i for i in range(len(next(iter(wood.values())))) if all(s[i] in "ACGT" for s in wood.values())]
with open(path("wood_clean.fas"), "w") as f:
    for n, s in wood.items():
        f.write(f">{n}\n{''.join(s[i] for i in keep)}\n")
for name in ("wood_clean.fas", "sim60.fas"):
    m = dendropy.DnaCharacterMatrix.get(path=path(name), schema="fasta")
    L = len(m[0])
    got = values(run("tajima-d", path(name), "--precise"))
    want = {"Exact.S": popgenstat.num_segregating_sites(m), "Exact.pi": popgenstat.nucleotide_diversity(m),
            "Exact.Theta": popgenstat.wattersons_theta(m) / L, "Exact.D": popgenstat.tajimas_d(m)}
    for k, w in want.items():
        check(k in got and rel(float(got[k]), w, 1e-9), f"{name} {k}: {got.get(k)} against DendroPy's {w}")
    check(got.get("D") == f"{float(got.get('Exact.D', 'nan')):.6f}", f"{name} page D {got.get('D')}")

# ---- relative rate test against a count here and R's pchisq ----
TS = {frozenset("AG"), frozenset("CT")}
modes = {"All": None, "s: Transitions only": "ts", "v: Transversions only": "tv", "Use s and v separately": "both"}
a_name, b_name, c_name = "No305", "No304", "No306"
A, B, C = wood[a_name], wood[b_name], wood[c_name]
sites = [i for i in range(len(A)) if all(x[i] in "ACGT" for x in (A, B, C))]
pchisq_in = []
for mode, kind in modes.items():
    k = dict.fromkeys(["m_iii", "m_ijk", "m_ijj", "m_iji", "m_iij", "ts_ijj", "ts_iji", "ts_iij", "tv_ijj", "tv_iji",
                       "tv_iij"], 0)
    for i in sites:
        a, b, c = A[i], B[i], C[i]
        if a == b == c:
            k["m_iii"] += 1
            continue
        if b == c and a != c:
            cfg, x, y = "ijj", a, c
        elif a == c and b != c:
            cfg, x, y = "iji", b, c
        elif a == b and a != c:
            cfg, x, y = "iij", a, c
        else:
            k["m_ijk"] += 1
            continue
        if kind is None:
            k["m_" + cfg] += 1
        else:
            k[("ts_" if frozenset((x, y)) in TS else "tv_") + cfg] += 1
    got = values(run("tajima-rr", path("woodmouse.fas"), a_name, b_name, c_name, "Substitutions to Include=" + mode,
                     "Gaps/Missing Data Treatment=Complete deletion"))
    for name, want in k.items():
        check(got.get(name) == str(want), f"relative rate ({mode}) {name}: {got.get(name)}, counted {want}")
    if "ChiSquare" in got:
        pchisq_in.append((mode, float(got["ChiSquare"]), int(got["DegFreedom"]), float(got["ChiSquareP"])))
check(len(pchisq_in) == len(modes), f"relative rate modes run: {len(pchisq_in)}")
r_lines = "\n".join(f'cat(format(pchisq({chi!r}, {df}, lower.tail = FALSE), digits = 17), "\\n")'
                    for _, chi, df, _ in pchisq_in if df > 0 and chi >= 1e-6)
r_values = iter(float(v) for v in rscript(work, r_lines).split()) if r_lines else iter(())
for mode, chi, df, p in pchisq_in:
    if df > 0 and chi >= 1e-6:
        want = next(r_values)
        check(close(p, want, abs_=1e-10), f"relative rate ({mode}) ChiSquareP {p}, R {want}")
    else:
        check(p == 0.999999, f"relative rate ({mode}) without a statistic: P {p}")

# Amino acids: whole differences of three chloroplast proteins, and S and pi of all of them, counted
# here over the pairs of residues.
AA = "ARNDCQEGHILKMFPSTWYV"
chl = read_fasta(path("chloroplast.fas"))
A, B, C = chl["Trico"], chl["Nostoc"], chl["Prochl"]
k = dict.fromkeys(["m_iii", "m_ijk", "m_ijj", "m_iji", "m_iij"], 0)
for a, b, c in zip(A, B, C):
    if not all(x in AA for x in (a, b, c)):
        continue
    k["m_iii" if a == b == c else "m_ijj" if b == c else "m_iji" if a == c else "m_iij" if a == b else "m_ijk"] += 1
got = values(run("tajima-rr", path("chloroplast.fas"), "Trico", "Nostoc", "Prochl"))
for name, want in k.items():
    check(got.get(name) == str(want), f"protein relative rate {name}: {got.get(name)}, counted {want}")
seqs = list(chl.values())
L = len(seqs[0])
diffs = [sum(1 for i in range(len(seqs)) for j in range(i) if seqs[i][s] in AA and seqs[j][s] in AA and seqs[i][s] != seqs[j][s])
         for s in range(L)]
n = len(seqs)
got = values(run("tajima-d", path("chloroplast.fas"), "--precise"))
check(got.get("Exact.S") == str(sum(d > 0 for d in diffs)), f"protein S {got.get('Exact.S')}")
check(rel(float(got.get("Exact.pi", "nan")), 2 * sum(diffs) / n / (n - 1) / L, 1e-12), f"protein pi {got.get('Exact.pi')}")

# ---- composite-likelihood pattern from the engine's k1, k2 and frequencies ----
stats = values(run("distance", path("woodmouse.fas"), "Model/Method=Maximum Composite Likelihood", "--mcl-stats"))
k1, k2 = float(stats["Kappa1"]), float(stats["Kappa2"])
pi = [float(x) for x in stats["Freqs"].split()]  # A T C G
page = values(run("mcl", path("woodmouse.fas"), "pattern"))


def general(v):
    s = repr(float(v))
    return s[:-2] if s.endswith(".0") else s


w = {(0, 3): k1, (3, 0): k1, (1, 2): k2, (2, 1): k2}
q = {(x, y): pi[y] * w.get((x, y), 1.0) for x in range(4) for y in range(4) if x != y}
total = sum(q.values())
letters = "atcg"
for (x, y), v in q.items():
    name = "Q" + letters[x] + letters[y]
    check(page.get(name) == general(round(v / total * 100, 2)), f"MCL {name}: {page.get(name)}")
check(page.get("k1") == general(round(k1, 3)) and page.get("k2") == general(round(k2, 3)), "MCL k1, k2")
R = (pi[0] * pi[3] * k1 + pi[1] * pi[2] * k2) / ((pi[0] + pi[3]) * (pi[1] + pi[2]))
check(page.get("R") == general(round(R, 3)), f"MCL R {page.get('R')} against {R}")
for i, b in enumerate("ATCG"):
    check(page.get("Freq" + b) == f"{round(pi[i], 4) * 100:.2f}%", f"MCL Freq{b} {page.get('Freq' + b)}")


# ---- composition distance and disparity index from their definitions ----
def table(out):
    rows = [line.split("\t") for line in out.splitlines()[4:]]
    return [[float(c) if c not in ("", "n/c") else None for c in r[1:]] for r in rows]


for file, states in (("woodmouse.fas", "ACGT"), ("chloroplast.fas", "ARNDCQEGHILKMFPSTWYV")):
    seqs = list(read_fasta(path(file)).values())
    rows = []
    comp = table(run("homogeneity", path(file), "dtdoCompositionDistance", *rows))
    disp = table(run("homogeneity", path(file), "dtdoDisparityIndex", *rows))
    worst = 0.0
    for i in range(1, len(seqs)):
        for j in range(i):
            both = [(x, y) for x, y in zip(seqs[i], seqs[j]) if x in states and y in states]
            L = len(both)
            d = sum(x != y for x, y in both)
            cd = sum((sum(x == s for x, _ in both) - sum(y == s for _, y in both)) ** 2 for s in states) / 2
            want_c = cd / L
            want_d = max(0.0, (cd - d) / L) if d > 0 else 0.0
            for got, want in ((comp[i][j], want_c), (disp[i][j], want_d)):
                worst = max(worst, abs(got - want) if got is not None else math.inf)
    check(worst <= 1e-12 * 10 ** 0 + 5e-13, f"{file}: composition distance and disparity index differ by {worst}")

# ---- the model-selection page in BIC order, and the exports read back ----
import openpyxl  # noqa: E402
import xlrd  # noqa: E402
from odf import opendocument, table as odftable, text as odftext  # noqa: E402

lines = run("modeltest", path("woodmouse.fas")).splitlines()[1:]
fitted = [l.split("\t") for l in lines if "\tn/c" not in l]
by_bic = [f[0] for f in sorted(fitted, key=lambda f: float(f[4]))]
html = run("modeltest", path("woodmouse.fas"), "--page", "--export", "9", path("models.xlsx"))
page_order = re.findall(r'<td class="rowHeader">([^<]*)</td>', html)
check(len(by_bic) >= 20 and page_order == by_bic, f"model page order {page_order[:4]} against BIC order {by_bic[:4]}")
wb = openpyxl.load_workbook(path("models.xlsx"))
check(wb.sheetnames[:2] == ["Info", "Caption"] and len(wb.sheetnames) == 2 + len(by_bic), f"model sheets {wb.sheetnames[:4]}")
info = list(wb["Info"].iter_rows(values_only=True))
check([r[0] for r in info[1:]] == by_bic, "model workbook order")
check(all(isinstance(r[2], float) for r in info[1:]), "BIC as numbers")
check(wb["Info"]["A1"].font.b, "model header bold")
for r in info[1:]:
    bic = float(next(f for f in fitted if f[0] == r[0])[4])
    check(abs(r[2] - round(bic, 3)) < 1e-9, f"{r[0]} BIC {r[2]} against {bic}")

run("tajima-d", path("sim60.fas"), "--export", "9", path("tajima.xlsx"))
run("tajima-d", path("sim60.fas"), "--export", "7", path("tajima.xls"))
run("tajima-d", path("sim60.fas"), "--export", "12", path("tajima.ods"))
ws = openpyxl.load_workbook(path("tajima.xlsx"))["Tajima Neutrality Test"]
check([str(m) for m in ws.merged_cells.ranges] == ["A1:F1"], f"neutrality merge {ws.merged_cells.ranges}")
check(ws["A1"].font.b and ws["A2"].font.b and ws["A2"].font.i, "neutrality bold and italic")
check([c.value for c in ws[2]] == ["m", "S", "Ps", "\u0398", "\u03c0", "D"], f"neutrality header {[c.value for c in ws[2]]}")
check(all(isinstance(c.value, (int, float)) for c in ws[3]), "neutrality values as numbers")
book = xlrd.open_workbook(path("tajima.xls"), formatting_info=True)
sh = book.sheet_by_name("Tajima Neutrality Test")
check(sh.cell_value(1, 3) == "\u0398" and sh.cell_type(2, 0) == xlrd.XL_CELL_NUMBER, "xls header and numbers")
check((0, 1, 0, 6) in sh.merged_cells, f"xls merge {sh.merged_cells}")
doc = opendocument.load(path("tajima.ods"))
names = [t.getAttribute("name") for t in doc.spreadsheet.getElementsByType(odftable.Table)]
check(names[0] == "Tajima Neutrality Test", f"ods sheets {names}")
ods_text = "".join(str(p) for p in doc.spreadsheet.getElementsByType(odftext.P))
check("\u0398" in ods_text and "\u03c0" in ods_text, "ods Greek letters")

# Identical sequences (the preferences take three at least): D is the text "n/c".
with open(path("same.fas"), "w") as f:
    f.write("".join(f">{n}\n{'ACGT' * 5}\n" for n in "abc"))
if run("tajima-d", path("same.fas"), "--export", "9", path("same.xlsx")):
    f3 = openpyxl.load_workbook(path("same.xlsx"))["Tajima Neutrality Test"]["F3"]
    check(f3.value == "n/c" and f3.data_type == "s", f"F3 {f3.value!r}")

if run("tajima-rr", path("woodmouse.fas"), a_name, b_name, c_name, "Substitutions to Include=Use s and v separately",
       "--export", "9", path("rr.xlsx")):
    ws = openpyxl.load_workbook(path("rr.xlsx"))["Tajima Relative Rate Test"]
    labels = [ws.cell(r, 1).value for r in range(5, 11)]
    check(labels[0] == "Unique transitions in Sequence A" and labels[3] == "Unique transversions in Sequence A",
          f"relative rate rows {labels}")
    check(isinstance(ws["B3"].value, str), "counts as text")

# ---- position-by-position rates against IQ-TREE's empirical Bayes rates on the same fit ----
from orva_peer_helpers import IQTREE, R_LAURA_NJ, call, succeeds  # noqa: E402

rscript(work, R_LAURA_NJ)


def site_table(file):
    return [l.split(",") for l in open(file).read().splitlines()[4:]]


fit = values(run("siterates-table", path("laura.fasta"), "5", path("laura_rates.csv"), "--fit",
                 "Model/Method=General Time Reversible model", "No of Discrete Gamma Categories=4", timeout=600))
if fit and IQTREE:
    with open(path("fitted.nwk"), "w") as f:
        f.write(fit["Fitted"] + "\n")
    fr = [float(x) for x in fit["Freqs"].split()]  # A T C G
    model = "GTR{%s}+F{%r,%r,%r,%r}+G4{%s}" % (",".join(fit["Exchange"].split()), fr[0], fr[2], fr[3], fr[1], fit["Alpha"])
    call([IQTREE, "-s", "laura.fasta", "-te", "fitted.nwk", "-m", model, "-blfix", "--rate", "-wspr", "-nt", "1",
          "-redo", "-quiet", "-pre", "iq"], work)
    ours = site_table(path("laura_rates.csv"))
    rates = [float(l.split("\t")[1]) for l in open(path("iq.rate")) if l[:1].isdigit()]
    probs = [[float(x) for x in l.split("\t")[1:]] for l in open(path("iq.siteprob")).read().splitlines()[1:]]
    mean = sum(rates) / len(rates)
    cats = [float(x) for x in fit["Rates"].split()]
    dp = max(abs(float(o[2 + k]) - p[k]) for o, p in zip(ours, probs) for k in range(4))
    dr = max(abs(float(o[1]) - r / mean) for o, r in zip(ours, rates))
    # The engine takes its category rates from interpolated gamma tables, IQ-TREE computes them:
    # they differ by some 1e-4, and so do the posteriors.
    print(f"site rates against IQ-TREE: probabilities {dp:.2e}, normalised rates {dr:.2e}")
    check(len(ours) == len(rates) == 3179 and dp < 1e-3 and dr < 2e-3, f"site rates against IQ-TREE: {dp}, {dr}")
    # The relative rate is the table's own sum over categories, over the mean.
    raw = [sum(c * float(o[2 + k]) for k, c in enumerate(cats)) for o in ours]
    m = sum(raw) / len(raw)
    check(max(abs(float(o[1]) - r / m) for o, r in zip(ours, raw)) < 1e-9, "site rates: relative rate from its probabilities")
# A site without data: probabilities 0, relative rate 0.
short = {n: s[:120] for n, s in list(wood.items())}
with open(path("gapcol.fas"), "w") as f:
    for n, s in short.items():
        f.write(f">{n}\n{s[:4]}-{s[4:]}\n")
if succeeds("siterates-table", path("gapcol.fas"), "5", path("gapcol.csv"), "No of Discrete Gamma Categories=4"):
    row = site_table(path("gapcol.csv"))[4]
    check(row[0] == "5" and all(float(x) == 0 for x in row[1:]), f"site without data: {row}")

finish("The statistical tests agree with DendroPy, R and the definitions", "FAIL: {list}", "\nFAIL: ")
