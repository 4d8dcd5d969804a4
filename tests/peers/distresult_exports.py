#!/usr/bin/python3
"""The exports of a distance-result table (orva_run distresult --export) read back by programs that
share no code with the writers:

- the own-format export by the program's own reader (orva_run read): the matrix at the export's
  precision, and no caption in the file;
- the text matrix (lower left and upper right, standard errors on the opposite side and in the same
  cell) and the list of pairs by a parser written here from the layout: bracketed row numbers and
  names, blocks of columns;
- XLSX by openpyxl, ODS by odfpy, XLS by xlrd, CSV by Python's csv module, and the XLSX converted
  to CSV by LibreOffice headless when it is installed; each workbook has its "Caption" sheet.
The expected values are the table as the grid shows it at the same precision, in the shown order.
"""
import csv
import io
import os
import random
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from orva_peer_helpers import check, failures, finish, run, work_folder  # noqa: E402

work = work_folder("orva_distexports")
PRECISION = 4

# 14 taxa in three groups, one pair saturated (not computable under Jukes-Cantor).
random.seed(124)
L = 400
root = [random.choice("ACGT") for _ in range(L)]
rows = []
for i in range(14):
    s = list(root)
    for _ in range(8 + 9 * i):
        s[random.randrange(L)] = random.choice("ACGT")
    rows.append((f"taxon {i + 1:02d}", "ABC"[i % 3], "".join(s)))
rows[13] = (rows[13][0], rows[13][1], "".join(random.choice("ACGT") for _ in range(L)))
data = os.path.join(work, "groups.orv")
with open(data, "w") as f:
    f.write(f"#orva\n!Title exports;\n!Format DataType=DNA NTaxa={len(rows)} NSites={L} Indel=- Missing=?;\n")
    for name, group, seq in rows:
        f.write(f"#{name.replace(' ', '_')}{{{group}}}\n{seq}\n")
OPTS = ["Model/Method=Jukes-Cantor model", "Variance Estimation Method=Analytical method"]


def grid():
    """Names and the shown values (None for n/c) of the table at the precision."""
    out = run("distresult", data, "dtdoPairwiseDist", "--precision", str(PRECISION), *OPTS).splitlines()
    names, values = [], []
    for line in out[4:]:
        f = line.split("\t")
        names.append(re.sub(r"^\d+\. ", "", f[0]))
        values.append([None if x in ("", "n/c") else float(x) for x in f[1:]])
    return names, values


def export(spec, out=None):
    args = ["distresult", data, "dtdoPairwiseDist", "--export", spec, "--precision", str(PRECISION), *OPTS]
    if out:
        args[5:5] = ["--out", out]
    return run(*args, timeout=120)


names, values = grid()
n = len(names)
check(n == 14, f"the grid has {n} rows")
# The export names a taxon with its group as name_{group}.
export_names = [re.sub(r" \{(.*)\}$", r"_{\1}", nm) for nm in names]


def dist(i, j):
    return values[max(i, j)][min(i, j)]


def se(i, j):
    return values[min(i, j)][max(i, j)]


def same(a, b):
    return (a is None and b is None) or (a is not None and b is not None and abs(a - b) < 0.5 * 10 ** -PRECISION + 1e-12)


# ---- the own format, read by the program ----
own = export("own")
path = os.path.join(work, "own.orv")
with open(path, "w") as f:
    f.write(own)
check(f"!Format DataType=Distance DataFormat=LowerLeft NTaxa={n};" in own, "own-format format line")
check("Computations ran in" not in own and "Disclaimer" not in own, "no caption in the own-format file")
back = run("read", path).splitlines()
if back:
    m = int(back[0])
    read = [[None if x == "n/c" else float(x) for x in l.split("\t")[1:]] for l in back[1:m + 1]]
    bad = sum(1 for i in range(n) for j in range(i) if not same(read[i][j], dist(i, j)))
    check(m == n and bad == 0, f"own format read back: {bad} values differ from the grid")
    read_names = [l.split("\t")[0] for l in back[1:m + 1]]
    # The reader takes "_{group}" as the taxon's group.
    check(read_names == [re.sub(r"_\{.*\}$", "", x) for x in export_names],
          f"own-format names {read_names[:3]} vs {export_names[:3]}")


# ---- the text matrix and the pair list, parsed from their layouts ----
def parse_text_matrix(text):
    """Row names by number and the cells of each row: number -> list of (column, value, se)."""
    lines = text.splitlines()
    row_names, cells = {}, {}
    header_cols = []
    for line in lines:
        m = re.match(r"^\[\s*(\d+)\] #(.*)$", line)
        if m:
            row_names[int(m.group(1))] = m.group(2)
            continue
        if re.match(r"^\[\s+[\d\s]+\]$", line):
            header_cols = [int(x) for x in line[1:-1].split()]
            continue
        m = re.match(r"^\[\s*(\d+)\]  (.*)$", line)
        if m and header_cols:
            r = int(m.group(1))
            body = m.group(2)
            # Each cell: a number or "?", optionally with a bracketed standard error.
            tokens = re.findall(r"\[\s*([-\d.?]+)\s*\]|([-\d.?]+)", body)
            cells.setdefault(r, []).extend(tokens)
    return row_names, cells, header_cols


for spec, lower, mode in (("text", True, None), ("text+upper", False, None), ("text+se+opposite", True, "opposite"),
                          ("text+se", True, "same")):
    text = export(spec)
    row_names, cells, cols = parse_text_matrix(text)
    check([row_names.get(k + 1) for k in range(n)] == [x.replace(" ", "_") for x in export_names],
          f"{spec}: row names")
    check(cols == list(range(1, n + 1)), f"{spec}: column numbers {cols[:3]}")
    bad = 0
    for r in range(1, n + 1):
        got = cells.get(r, [])
        want = []
        for c in range(1, n + 1):
            if c == r:
                continue
            value_side = c < r if lower else c > r
            if value_side:
                want.append(("v", dist(r - 1, c - 1)))
                if mode == "same":
                    want.append(("s", se(r - 1, c - 1)))
            elif mode == "opposite":
                want.append(("s", se(r - 1, c - 1)))
        flat = [(("s" if a else "v"), None if (a or b) == "?" else float(a or b)) for a, b in got]
        if len(flat) != len(want) or any(k1 != k2 or not same(x, y) for (k1, x), (k2, y) in zip(flat, want)):
            bad += 1
    check(bad == 0, f"{spec}: {bad} rows differ from the grid")
    check(("Computations ran in" in text), f"{spec}: the caption follows the text")

pairs = export("text+pairs+se").splitlines()
start = next((k for k, l in enumerate(pairs) if l.startswith("Species 1")), None)
check(start is not None, "pair list header")
if start is not None:
    # Two name columns as wide as the longest name (or the header) and a blank, then the numbers.
    w = max(max(len(x) for x in export_names), 9) + 1
    got = [[l[:w].strip(), l[w:2 * w].strip()] + l[2 * w:].split()
           for l in pairs[start + 1:start + 1 + n * (n - 1) // 2]]
    bad = 0
    k = 0
    for i in range(1, n):
        for j in range(i):
            g = got[k]
            k += 1
            v = None if g[2] == "?" else float(g[2])
            s = None if g[3] == "?" else float(g[3])
            if g[0] != export_names[j].replace(" ", "_") and g[0] != export_names[j]:
                bad += 1
            elif not same(v, dist(i, j)) or not same(s, se(i, j)):
                bad += 1
    check(bad == 0, f"pair list: {bad} pairs differ from the grid")


# ---- workbooks ----
def matrix_rows(rows_):
    """The value rows of a MatrixOutput sheet (name first), empty rows dropped."""
    return [r for r in rows_ if r and any(x not in (None, "") for x in r)]


def check_sheet(label, rows_):
    rows_ = matrix_rows(rows_)
    check(len(rows_) == n - 1, f"{label}: {len(rows_)} matrix rows")
    bad = 0
    for k, r in enumerate(rows_):
        i = k + 1
        if str(r[0]).replace(" ", "_") != export_names[i].replace(" ", "_"):
            bad += 1
            continue
        for j in range(i):
            x = r[1 + j]
            v = None if x in ("?", None, "") else float(x)
            if not same(v, dist(i, j)):
                bad += 1
    check(bad == 0, f"{label}: {bad} rows differ from the grid")


xlsx = os.path.join(work, "t.xlsx")
export("xlsx", xlsx)
try:
    import openpyxl
    wb = openpyxl.load_workbook(xlsx)
    check(wb.sheetnames == ["MatrixOutput", "Caption"], f"xlsx sheets {wb.sheetnames}")
    check_sheet("xlsx", [list(r) for r in wb["MatrixOutput"].iter_rows(values_only=True)])
except ImportError:
    failures.append("openpyxl is missing")

xls = os.path.join(work, "t.xls")
export("xls", xls)
import xlrd  # noqa: E402
book = xlrd.open_workbook(xls)
check(book.sheet_names() == ["MatrixOutput", "Caption"], f"xls sheets {book.sheet_names()}")
sh = book.sheet_by_name("MatrixOutput")
check_sheet("xls", [sh.row_values(r) for r in range(sh.nrows)])

ods = os.path.join(work, "t.ods")
export("ods", ods)
from odf.opendocument import load  # noqa: E402
from odf.table import Table, TableCell, TableRow  # noqa: E402
from odf.text import P  # noqa: E402
doc = load(ods)
tables = doc.spreadsheet.getElementsByType(Table)
check([t.getAttribute("name") for t in tables] == ["MatrixOutput", "Caption"], "ods sheets")


def ods_rows(table):
    out = []
    for row in table.getElementsByType(TableRow):
        cells = []
        for cell in row.getElementsByType(TableCell):
            rep = int(cell.getAttribute("numbercolumnsrepeated") or 1)
            v = cell.getAttribute("value")
            if v is None:
                ps = cell.getElementsByType(P)
                v = "".join(str(p) for p in ps) if ps else None
            cells.extend([v] * min(rep, 64))
        out.append(cells)
    return out


check_sheet("ods", ods_rows(tables[0]))

text = export("csv")
csv_rows = list(csv.reader(io.StringIO(text)))
# The workbook's sheets follow each other; the matrix comes first.
first = csv_rows[:next((k for k, r in enumerate(csv_rows) if r and r[0].startswith("Estimates")), len(csv_rows))]
check_sheet("csv", [[x if x != "" else None for x in r] for r in first])

if shutil.which("soffice"):
    profile = os.path.join(work, "profile")
    r = subprocess.run(["soffice", f"-env:UserInstallation=file://{profile}", "--headless", "--norestore",
                        "--convert-to", "csv", "--outdir", work, xlsx], capture_output=True, text=True, timeout=170)
    converted = os.path.join(work, "t.csv")
    check(r.returncode == 0 and os.path.exists(converted), f"LibreOffice conversion: {r.stderr[-300:]}")
    if os.path.exists(converted):
        check_sheet("LibreOffice csv", [[x if x != "" else None for x in row] for row in csv.reader(open(converted))])

finish("distance-result exports read back as the grid shows them")
