"""The table of bench_spreadsheet (1,000,000 numbers, 100 columns, format "0.000") written with
Python's xlsxwriter, for comparison: in its ordinary mode and in constant-memory mode (as ours
writes XLSX files). Run with /usr/bin/python3 (python3-xlsxwriter)."""

import os
import tempfile
import time

import xlsxwriter

COLUMNS = 100

for constant, cells in [(c, n) for c in (False, True) for n in (250000, 500000, 1000000)]:
    path = os.path.join(tempfile.gettempdir(), "orva-bench-xlsxwriter.xlsx")
    start = time.perf_counter()
    wb = xlsxwriter.Workbook(path, {"constant_memory": constant})
    ws = wb.add_worksheet("Numbers")
    fmt = wb.add_format({"num_format": "0.000"})
    for r in range(cells // COLUMNS):
        for c in range(COLUMNS):
            ws.write_number(r, c, r * 0.001 + c * 1.25, fmt)
    wb.close()
    mode = "constant memory" if constant else "ordinary"
    print(f"xlsxwriter ({mode}) {cells} cells: {(time.perf_counter() - start) * 1000:.0f} ms")
    os.remove(path)
