#!/usr/bin/python3
"""Exports of the Sequence Data Explorer through its reply reader (`orva_run exportanswer` with the
twelve values of the export page), read back by Biopython (FASTA, both NEXUS dialects, PHYLIP) and
by openpyxl, xlrd and odfpy (the three workbooks). The sequences must equal the source with the
requested columns removed: codon positions (Python slices over the coding alignment), gap and
missing-data columns, and highlighted or un-highlighted columns, the variable sites computed here.
Also the translation under "Vertebrate Mitochondrial" and back to "Standard" against Biopython.
"""
import os
import random
import tempfile

import openpyxl
import xlrd
from Bio import AlignIO, SeqIO
from Bio.Seq import Seq
from odf import opendocument, table, text as odftext

from orva_peer_helpers import failures, finish, run, succeeds, write_fasta


def coding_alignment():
    rng = random.Random(31)
    codons = [c for c in (a + b + d for a in "ACGT" for b in "ACGT" for d in "ACGT") if c not in ("TAA", "TAG", "TGA")]
    ref = [rng.choice(codons) for _ in range(40)]
    rows = []
    for i in range(6):
        s = list("".join(c if rng.random() > 0.25 else rng.choice(codons) for c in ref))
        if i == 1:
            s[10:13] = "---"
        if i == 3:
            s[50] = "?"
        rows.append(("t%d" % i, "".join(s)))
    return rows


ROWS = coding_alignment()
N = len(ROWS[0][1])


def keep(cols):
    return [(n, "".join(s[i] for i in cols)) for n, s in ROWS]


ALL = list(range(N))
# Variable over the residues of a column, gaps and missing data left out.
VARIABLE = [i for i in ALL if len({s[i] for _, s in ROWS if s[i] in "ACGT"}) > 1]
GAP_COLS = {i for i in ALL if any(s[i] == "-" for _, s in ROWS)}
MISSING_COLS = {i for i in ALL if any(s[i] == "?" for _, s in ROWS)}


def values(fmt, positions=(True, True, True, True), gaps="", sites="All Sites", interleaved="false", per_line="60"):
    flags = ["true" if p else "false" for p in positions]
    return ["title", "description", fmt, per_line, interleaved, "None", *flags, gaps, sites]


def read_back(path, fmt):
    if fmt == "Fasta":
        with open(path) as f:
            heads = [line for line in f.read().splitlines() if line.startswith(">")]
        if len(heads) != len(ROWS):
            failures.append("FASTA %s: %d records for %d taxa (interleaved)" % (path, len(heads), len(ROWS)))
        return [(r.id, str(r.seq)) for r in SeqIO.parse(path, "fasta")]
    if fmt.startswith("Nexus"):
        return [(r.id, str(r.seq)) for r in AlignIO.read(path, "nexus")]
    if fmt == "Phylip 3.0":
        return [(r.id, str(r.seq)) for r in AlignIO.read(path, "phylip")]
    if fmt.endswith("(.xlsx 2007+)"):
        rows = openpyxl.load_workbook(path)["Sequence Data"].iter_rows(values_only=True)
    elif fmt.endswith("(.xls all versions)"):
        sheet = xlrd.open_workbook(path).sheet_by_name("Sequence Data")
        rows = (sheet.row_values(i) for i in range(sheet.nrows))
    else:
        doc = opendocument.load(path)
        sheet = next(t for t in doc.spreadsheet.getElementsByType(table.Table) if t.getAttribute("name") == "Sequence Data")
        rows = []
        for tr in sheet.getElementsByType(table.TableRow):
            cells = []
            for tc in tr.getElementsByType(table.TableCell):
                repeat = int(tc.getAttribute("numbercolumnsrepeated") or 1)
                value = "".join(str(p) for p in tc.getElementsByType(odftext.P))
                cells.extend([value] * min(repeat, 1000))
            rows.append(cells)
    names = {n for n, _ in ROWS}
    return [(r[0], "".join(str(c or "") for c in r[1:])) for r in rows if r and r[0] in names]


def compare(label, want, got):
    norm = lambda rows: [(n, s.upper()) for n, s in rows]
    if norm(want) != norm(got):
        failures.append("%s:\n  expected %s\n  got      %s" % (label, norm(want)[:2], norm(got)[:2]))


with tempfile.TemporaryDirectory() as tmp:
    src = write_fasta(os.path.join(tmp, "coding.fas"), ROWS)
    cases = [
        ("all sites", values("Fasta"), [], ALL),
        ("interleaving asked, FASTA stays flat", values("Fasta", interleaved="true", per_line="20"), [], ALL),
        ("no first positions", values("Fasta", (False, True, True, True)), [], [i for i in ALL if i % 3 != 0]),
        ("no second positions", values("Phylip 3.0", (True, False, True, True)), [], [i for i in ALL if i % 3 != 1]),
        ("no third positions", values("Nexus (PAUP 4.0)", (True, True, False, True)), [], [i for i in ALL if i % 3 != 2]),
        ("no non-coding positions", values("Nexus (PAUP 3.0/MacClade)", (True, True, True, False)), [], ALL),
        ("no gap columns", values("Fasta", gaps="Exclude Sites With Alignment Gaps Only"), [],
         [i for i in ALL if i not in GAP_COLS]),
        ("no missing columns", values("Fasta", gaps="Exclude Sites With Missing/Ambiguous Data Only"), [],
         [i for i in ALL if i not in MISSING_COLS]),
        ("no gap or missing columns", values("Phylip 3.0", gaps="Exclude Sites With Missing/Ambiguous Data And Gaps"), [],
         [i for i in ALL if i not in GAP_COLS | MISSING_COLS]),
        ("only highlighted", values("Fasta", sites="Only Highlighted Sites"), ["--highlight", "variable"], VARIABLE),
        ("only un-highlighted", values("Fasta", sites="Only Un-highlighted Sites"), ["--highlight", "variable"],
         [i for i in ALL if i not in VARIABLE]),
        ("only unhighlighted, old spelling", values("Nexus (PAUP 4.0)", sites="only unhighlighted sites"),
         ["--highlight", "variable"], [i for i in ALL if i not in VARIABLE]),
        ("xlsx", values("Excel Workbook (.xlsx 2007+)"), [], ALL),
        ("xls", values("Excel Workbook (.xls all versions)"), [], ALL),
        ("ods", values("Open/Libre Office Workbook (.ods)", (True, True, False, True)), [], [i for i in ALL if i % 3 != 2]),
    ]
    ext = {"Fasta": ".fas", "Phylip 3.0": ".phy", "Excel Workbook (.xlsx 2007+)": ".xlsx",
           "Excel Workbook (.xls all versions)": ".xls", "Open/Libre Office Workbook (.ods)": ".ods"}
    for i, (label, vals, extra, cols) in enumerate(cases):
        out = os.path.join(tmp, "out%d%s" % (i, ext.get(vals[2], ".nex")))
        if not succeeds("exportanswer", src, out, *vals, "--coding", *extra):
            continue
        compare("%s (%s)" % (label, vals[2]), keep(cols), read_back(out, vals[2]))

    # Translation: table 2 by name, then back to the standard code.
    for code, table_id, recode in (("Vertebrate Mitochondrial", 2, []), ("Vertebrate Mitochondrial", 1, ["--recode", "Standard"])):
        out = run("explorer", src, "--coding", "--code", code, "--translated", "--rows", *recode)
        got = [tuple(line.split("\t")) for line in out.splitlines() if line.startswith("t")]
        want = [(n, str(Seq(s.replace("-", "N").replace("?", "N")).translate(table=table_id))) for n, s in ROWS]
        # Codons with a gap or a missing base: '-' or '?' in the program, 'X' in Biopython.
        got = [(n, s.replace("?", "X").replace("-", "X")) for n, s in got]
        compare("translation table %d" % table_id, want, got)

finish("explorer exports and translations read back as expected")
