"""Writes one workbook through the spreadsheet writer as XLSX, XLS, ODS and CSV (orva_run
spreadsheet) and reads every file back with a reader that shares no code with ours: openpyxl,
xlrd, odfpy and Python's csv module; with --libreoffice [PROFILE-FOLDER], LibreOffice converts the ODS and XLS files
to CSV as well. Values, merged title rows and cell colours must come back as written."""

import csv
import math
import os
import subprocess
import sys
import tempfile

TABLE = os.path.join(os.environ["ORVA_SOURCE_DIR"], "tests", "fixtures", "spreadsheet", "sample_table.txt")
TITLE_RGB = "FFFF99"  # the runner's title colour $0099FFFF as RRGGBB
MARK_RGB = "FFCCCC"   # the runner's mark colour $00CCCCFF
MERGE_LAST_COL = 253  # a merged row starting at A covers A..IT

from orva_peer_helpers import ORVA_RUN, call, failures


def fail(msg):
    failures.append(msg)


def parse_number(text):
    try:
        if any(c in text for c in ".eE"):
            return float(text)
        return int(text)
    except ValueError:
        return None


def expected_workbook(table):
    """The sheets of the table file as the writer must lay them out: name, number format, rows
    of (value, colour) pairs, and the indexes of the merged title rows."""
    sheets = []
    with open(table, encoding="utf-8") as f:
        for line in f.read().splitlines():
            if line.startswith("#"):
                continue
            if line.startswith("["):
                name, _, fmt = line[1:line.index("]")].partition("|")
                sheets.append({"name": name, "format": fmt, "rows": [], "titles": [], "heights": {}})
            elif line == "":
                sheets[-1]["rows"].append([])
            elif line.startswith('"'):
                # A text line: its row as tall as the text wraps to in a 150-character column, plus one line.
                sheets[-1]["heights"][len(sheets[-1]["rows"])] = (math.ceil(len(line[1:]) / 150) + 1) * 15.0
                sheets[-1]["rows"].append([(line[1:], None)])
            elif line.startswith("="):
                sheets[-1]["titles"].append(len(sheets[-1]["rows"]))
                sheets[-1]["rows"].append([(line[1:], TITLE_RGB)])
            else:
                row = []
                for field in line.split("\t"):
                    colour = MARK_RGB if field.startswith("*") else None
                    text = field[1:] if colour else field
                    num = parse_number(text)
                    row.append((num if num is not None else text, colour))
                sheets[-1]["rows"].append(row)
    return sheets


def trimmed(rows):
    """Rows without trailing empty cells, and without trailing empty rows."""
    out = []
    for row in rows:
        row = list(row)
        while row and row[-1] in ("", None):
            row.pop()
        out.append(row)
    while out and not out[-1]:
        out.pop()
    return out


def same_value(got, want, decimals=None):
    if isinstance(want, (int, float)):
        if isinstance(got, str):
            try:
                got = float(got)
            except ValueError:
                return False
        if not isinstance(got, (int, float)):
            return False
        tol = 0.5 * 10 ** -decimals + 1e-12 if decimals is not None else 1e-12 * max(1.0, abs(want))
        return math.isclose(got, want, rel_tol=0, abs_tol=tol)
    return got == want


def compare_sheet(reader, name, got_rows, want_rows, decimals=None):
    got, want = trimmed(got_rows), trimmed([[v for v, _ in r] for r in want_rows])
    if len(got) != len(want):
        fail(f"{reader} {name}: {len(got)} rows, expected {len(want)}")
        return
    for i, (g, w) in enumerate(zip(got, want)):
        if len(g) != len(w) or not all(same_value(a, b, decimals) for a, b in zip(g, w)):
            fail(f"{reader} {name} row {i + 1}: {g!r}, expected {w!r}")


def check_names(reader, got, sheets):
    want = [s["name"] for s in sheets]
    if got != want:
        fail(f"{reader}: sheets {got}, expected {want}")


def formatted_numbers(sheet):
    """The cells that must show the sheet's number format: its numbers, when it has one."""
    if not sheet["format"]:
        return
    for r, row in enumerate(sheet["rows"]):
        for c, (value, _) in enumerate(row):
            if isinstance(value, (int, float)):
                yield r, c


def coloured_cells(sheet):
    for r, row in enumerate(sheet["rows"]):
        for c, (_, colour) in enumerate(row):
            yield r, c, colour


def check_xlsx(path, sheets):
    import openpyxl
    wb = openpyxl.load_workbook(path)
    check_names("openpyxl", wb.sheetnames, sheets)
    for ws, s in zip(wb.worksheets, sheets):
        compare_sheet("openpyxl", s["name"], [[c.value for c in r] for r in ws.iter_rows()], s["rows"])
        merged = sorted((m.min_row - 1, m.min_col - 1, m.max_row - 1, m.max_col - 1) for m in ws.merged_cells.ranges)
        if merged != [(t, 0, t, MERGE_LAST_COL) for t in s["titles"]]:
            fail(f"openpyxl {s['name']}: merged ranges {merged}")
        for r in range(len(s["rows"])):
            got = ws.row_dimensions[r + 1].height
            if got != s["heights"].get(r):
                fail(f"openpyxl {s['name']} row {r + 1}: height {got}, expected {s['heights'].get(r)}")
            if r in s["heights"] and not ws.cell(row=r + 1, column=1).alignment.wrap_text:
                fail(f"openpyxl {s['name']} row {r + 1}: the text line does not wrap")
        for r, c in formatted_numbers(s):
            if ws.cell(row=r + 1, column=c + 1).number_format != s["format"]:
                fail(f"openpyxl {s['name']} row {r + 1} column {c + 1}: number format "
                     f"{ws.cell(row=r + 1, column=c + 1).number_format}")
        for r, c, colour in coloured_cells(s):
            fill = ws.cell(row=r + 1, column=c + 1).fill
            got = fill.fgColor.rgb[-6:].upper() if fill.fill_type == "solid" else None
            if got != colour:
                fail(f"openpyxl {s['name']} row {r + 1} column {c + 1}: fill {got}, expected {colour}")


def check_xls(path, sheets):
    import xlrd
    book = xlrd.open_workbook(path, formatting_info=True)
    check_names("xlrd", book.sheet_names(), sheets)
    for sh, s in zip(book.sheets(), sheets):
        compare_sheet("xlrd", s["name"], [sh.row_values(i) for i in range(sh.nrows)], s["rows"])
        merged = sorted((r0, c0, r1 - 1, c1 - 1) for r0, r1, c0, c1 in sh.merged_cells)
        if merged != [(t, 0, t, MERGE_LAST_COL) for t in s["titles"]]:
            fail(f"xlrd {s['name']}: merged ranges {merged}")
        for r, c in formatted_numbers(s):
            shown = book.format_map[book.xf_list[sh.cell_xf_index(r, c)].format_key].format_str
            if shown != s["format"]:
                fail(f"xlrd {s['name']} row {r + 1} column {c + 1}: number format {shown}")
        for r, c, colour in coloured_cells(s):
            xf = book.xf_list[sh.cell_xf_index(r, c)]
            got = None
            if xf.background.fill_pattern == 1:
                rgb = book.colour_map.get(xf.background.pattern_colour_index)
                got = "%02X%02X%02X" % rgb if rgb else "?"
            if got != colour:
                fail(f"xlrd {s['name']} row {r + 1} column {c + 1}: fill {got}, expected {colour}")


def paragraph_text(node):
    """The text of an ODF paragraph, with its space, tab and line-break elements."""
    from odf.namespaces import TEXTNS
    out = []
    for n in node.childNodes:
        if n.nodeType == n.TEXT_NODE:
            out.append(n.data)
        elif n.qname == (TEXTNS, "s"):
            out.append(" " * int(n.attributes.get((TEXTNS, "c"), "1")))
        elif n.qname == (TEXTNS, "tab"):
            out.append("\t")
        elif n.qname == (TEXTNS, "line-break"):
            out.append("\n")
        else:
            out.append(paragraph_text(n))
    return "".join(out)


def check_ods(path, sheets):
    from odf.opendocument import load
    from odf.namespaces import TABLENS, OFFICENS, STYLENS, FONS
    from odf.table import Table
    doc = load(path)
    from odf.namespaces import NUMBERNS
    backgrounds, decimals_of_data_style, data_style = {}, {}, {}
    for st in doc.automaticstyles.childNodes:
        name = st.attributes.get((STYLENS, "name"))
        if st.qname == (NUMBERNS, "number-style"):
            decimals_of_data_style[name] = int(st.childNodes[0].attributes[(NUMBERNS, "decimal-places")])
        if (STYLENS, "data-style-name") in st.attributes:
            data_style[name] = st.attributes[(STYLENS, "data-style-name")]
        for prop in st.childNodes:
            bg = prop.attributes.get((FONS, "background-color"))
            if bg:
                backgrounds[st.attributes.get((STYLENS, "name"))] = bg.lstrip("#").upper()
    tables = doc.spreadsheet.getElementsByType(Table)
    check_names("odfpy", [t.getAttribute("name") for t in tables], sheets)
    for t, s in zip(tables, sheets):
        rows, merged, colours, shown = [], [], {}, {}
        for tr in [n for n in t.childNodes if n.qname == (TABLENS, "table-row")]:
            reps = int(tr.attributes.get((TABLENS, "number-rows-repeated"), "1"))
            cells = []
            for tc in tr.childNodes:
                if tc.qname not in ((TABLENS, "table-cell"), (TABLENS, "covered-table-cell")):
                    continue
                n = int(tc.attributes.get((TABLENS, "number-columns-repeated"), "1"))
                kind = tc.attributes.get((OFFICENS, "value-type"))
                if kind == "float":
                    value = float(tc.attributes[(OFFICENS, "value")])
                elif kind == "string":
                    value = "\n".join(paragraph_text(p) for p in tc.childNodes)
                else:
                    value = ""
                span = tc.attributes.get((TABLENS, "number-columns-spanned"))
                if span:
                    merged.append((len(rows), len(cells), len(rows), len(cells) + int(span) - 1))
                style = tc.attributes.get((TABLENS, "style-name"))
                shown[(len(rows), len(cells))] = decimals_of_data_style.get(data_style.get(style))
                if style in backgrounds:
                    colours[(len(rows), len(cells))] = backgrounds[style]
                cells.extend([value] * n)
            rows.extend([cells] * reps)
        compare_sheet("odfpy", s["name"], rows, s["rows"])
        if sorted(merged) != [(r, 0, r, MERGE_LAST_COL) for r in s["titles"]]:
            fail(f"odfpy {s['name']}: merged ranges {merged}")
        for r, c in formatted_numbers(s):
            if shown.get((r, c)) != decimals_of(s["format"]):
                fail(f"odfpy {s['name']} row {r + 1} column {c + 1}: {shown.get((r, c))} decimals shown")
        for r, c, colour in coloured_cells(s):
            if colours.get((r, c)) != colour:
                fail(f"odfpy {s['name']} row {r + 1} column {c + 1}: fill {colours.get((r, c))}, expected {colour}")


def decimals_of(fmt):
    return len(fmt.split(".")[1]) if "." in fmt else (0 if fmt == "0" else None)


def check_csv(path, sheets):
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    # The sheets follow one another with one empty line between them.
    at = 0
    for i, s in enumerate(sheets):
        n = len(s["rows"])
        compare_sheet("csv", s["name"], rows[at:at + n], s["rows"], decimals_of(s["format"]) if s["format"] else None)
        at += n
        if i + 1 < len(sheets):
            if at >= len(rows) or rows[at]:
                fail(f"csv: no empty line after sheet {s['name']}")
            at += 1
    if at != len(rows):
        fail(f"csv: {len(rows) - at} rows after the last sheet")


def check_libreoffice(tmp, sheets, profile):
    outdir = os.path.join(tmp, "lo")
    # Every sheet to its own file (the last filter token, -1), raw values (not as shown), UTF-8.
    filt = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"
    for src in ("book.ods", "book.xls"):
        subprocess.run(["soffice", f"-env:UserInstallation=file://{profile}", "--headless", "--norestore",
                        "--nolockcheck", "--convert-to", filt, "--outdir", outdir, os.path.join(tmp, src)],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        stem = os.path.splitext(src)[0]
        for s in sheets:
            path = os.path.join(outdir, f"{stem}-{s['name']}.csv")
            if not os.path.exists(path):
                fail(f"LibreOffice {src}: no sheet {s['name']}")
                continue
            with open(path, newline="", encoding="utf-8") as f:
                compare_sheet(f"LibreOffice {src}", s["name"], list(csv.reader(f)), s["rows"])
            os.remove(path)


def write_long_texts(path):
    """A sheet of long texts beyond the basic plane, so the XLS string table runs over many
    continuation records and splits strings between them."""
    with open(path, "w", encoding="utf-8") as f:
        f.write("[Long texts]\n")
        for i in range(300):
            text = ("é" * (i % 7) + "Ω😀x" * (i * 11 % 2500))[:32000] or "t"
            f.write(f"{text}\t{i}\n")


def check_all(tmp, table, sheets):
    outs = [os.path.join(tmp, "book" + e) for e in (".xlsx", ".xls", ".ods", ".csv")]
    call([ORVA_RUN, "spreadsheet", table] + outs)
    check_xlsx(outs[0], sheets)
    streamed = os.path.join(tmp, "streamed.xlsx")
    call([ORVA_RUN, "spreadsheet", table, "--stream", streamed])
    check_xlsx(streamed, sheets)
    check_xls(outs[1], sheets)
    check_ods(outs[2], sheets)
    check_csv(outs[3], sheets)


def main():
    sheets = expected_workbook(TABLE)
    with tempfile.TemporaryDirectory() as tmp:
        if "--libreoffice" in sys.argv:
            outs = [os.path.join(tmp, "book" + e) for e in (".ods", ".xls")]
            call([ORVA_RUN, "spreadsheet", TABLE] + outs)
            # A kept profile spares LibreOffice most of its start-up on later runs.
            profile = os.path.abspath(sys.argv[sys.argv.index("--libreoffice") + 1]) \
                if len(sys.argv) > sys.argv.index("--libreoffice") + 1 else os.path.join(tmp, "profile")
            check_libreoffice(tmp, sheets, profile)
        else:
            check_all(tmp, TABLE, sheets)
            long_table = os.path.join(tmp, "long.txt")
            write_long_texts(long_table)
            check_all(tmp, long_table, expected_workbook(long_table))
    for f in failures:
        print(f)
    print("FAILED" if failures else "OK", len(failures), "differences")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
