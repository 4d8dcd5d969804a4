"""Steps the alignment journeys share: unaligned proteins to align, the Align tile's way into the
alignment explorer, its Alignment and Data menus, the FASTA export read back, and the external
aligner's own run on the same input."""

import os
import re
import subprocess
import sys
import time

from journey import check

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "peers"))
from simulated_sets import read_fasta, simulated_protein  # noqa: E402,F401  (read_fasta: for the journeys)
from journey_nj_bootstrap import choose_file  # noqa: E402


def write_fasta(path, rows):
    with open(path, "w") as f:
        for name, seq in rows:
            f.write(">%s\n%s\n" % (name, seq))


def unaligned_proteins(count, seed):
    """Count proteins of about 300 residues evolved along a random tree from two of EMBOSS's
    globins (a tenth left identical), as the ClustalW peer makes them."""
    return [tuple(r) for r in simulated_protein(count, seed, twins=0.1)]


def proteins_for_build(count):
    """Count under the optimised build; under the sanitizers (the ci preset) half, which keeps the
    journey within CI's time and the pairwise stage long enough to be cancelled on many cores (a
    quarter was aligned before the Cancel could land once the guide tree's groups ran side by side)."""
    return count if os.environ.get("ORVA_JOURNEY_SANITIZED") != "1" else max(6, count // 2)


def open_from_align_tile(j, path):
    """Align > Edit/Build Alignment > Retrieve sequences from a file > Path; returns the explorer."""
    j.press(j.find("Align", "push button"))
    j.press(j.find("Edit/Build Alignment", "menu item"))
    dlg = j.window_named("Alignment Editor")
    # the choices are a web page: its radio buttons are found by their labels too
    j.press(j.find("Retrieve sequences from a file", "radio button", root=dlg, timeout=30))
    j.shot("retrieve-from-file")
    j.answer("OK", "Alignment Editor")
    choose_file(j, path)
    explorer = j.window_named(r".*Alignment Explorer \(%s\)" % re.escape(os.path.basename(path)), timeout=60)
    j.shot("explorer-open")
    return explorer


def menu(j, explorer, header, *items):
    """Opens Header on the explorer's menu bar and follows Items (sub-menus, then the command)."""
    j.activate(j.wait_window(r".*Alignment Explorer.*"))
    bar = j.find(role="menu bar", root=explorer)
    for attempt in range(3):
        # a click that lands while the window is still taking the focus back opens nothing
        j.press(j.find(header, "menu item", root=bar))
        try:
            j.find(items[0], "menu item", timeout=5)
            break
        except Exception:
            j.key("Escape")
    for item in items:
        j.press(j.find(item, "menu item"))


def align_all(j, explorer, command, options):
    """Alignment > Command; with nothing selected the explorer offers to select all. Returns the
    options window named Options."""
    menu(j, explorer, "Alignment", command)
    pattern = re.compile(options)

    def next_window():
        for w in j.top_windows():
            if w.name == "Confirmation" or pattern.fullmatch(w.name or ""):
                return w
        return None
    if j.wait(next_window, "the options or the question to select all", 30).name == "Confirmation":
        j.answer("OK", "Confirmation")
    return j.window_named(options)


def save_as(j, path):
    """Types Path into the save dialog that opens next and waits for the file."""
    if os.path.exists(path):
        os.remove(path)

    def save_dialog():
        return next((w for w in j.top_windows() if j.find_all(re.compile(r"File name:?"), None, root=w)), None)
    j.wait(save_dialog, "the save dialog", 30)
    j.shot("save-" + os.path.basename(path))
    j.key("ctrl+a")
    j.type(path)
    j.key("Return")
    j.wait(lambda: os.path.exists(path) and os.path.getsize(path) > 0, "the file %s" % path, 60)
    time.sleep(0.5)  # the last write


def export_fasta(j, explorer, path):
    """Data > Export Alignment > FASTA Format to Path; returns its rows."""
    if os.path.exists(path):
        os.remove(path)  # before the menu, so that an old file is never taken for the export
    menu(j, explorer, "Data", "Export Alignment", "FASTA Format")
    save_as(j, path)
    return read_fasta(path)


def open_and_read_back(j, fasta, rows):
    """Starts the program, opens Fasta from the Align tile and checks that its rows read back as
    Rows; returns the explorer and the rows as exported."""
    j.start()
    explorer = open_from_align_tile(j, fasta)
    loaded = export_fasta(j, explorer, os.path.join(j.dir, "loaded.fas"))
    compare_rows([(n, s.rstrip("-")) for n, s in loaded], rows, "the rows as read")
    return explorer, loaded


def children_named(j, name):
    """Processes named Name that the program started (its children)."""
    out = subprocess.run(["ps", "-o", "pid=,comm=", "--ppid", str(j.proc.pid)], capture_output=True, text=True).stdout
    return [int(l.split()[0]) for l in out.splitlines() if l.split()[1:] == [name]]


def compare_rows(got, expected, what):
    """Row by row, in Expected's order, by name."""
    by_name = dict(got)
    check(sorted(by_name) == sorted(n for n, _ in expected), "%s: the names differ" % what)
    differing = [n for n, s in expected if by_name[n].upper() != s.upper()]
    check(not differing, "%s: %d of %d rows differ, first %s:\n ours   %s\n theirs %s" % (
        what, len(differing), len(expected), differing[0] if differing else "",
        by_name[differing[0]] if differing else "", dict(expected)[differing[0]] if differing else ""))


def set_option(j, window, option, value):
    """Types Value into the setting of the option row Option (its label padded with blanks) of an
    options grid and waits until the cell reads it."""
    def cells():
        return [(j.extents(c), (c.name or "").strip()) for c in j.find_all(role="table cell", root=window)]
    label = next((e for e, text in cells() if text == option), None)
    check(label is not None, "an option row %r" % option)
    setting = min((e for e, text in cells() if abs(e[1] - label[1]) < 3 and e[0] > label[0] and e[2] > 20),
                  key=lambda e: e[0])
    x, y = setting[0] + setting[2] // 2, setting[1] + setting[3] // 2

    # a click opens the cell's editor, which accessibility does not always show: a short wait for it
    j.click_at(x, y)
    try:
        j.wait(lambda: any(j.find_all(role=r, root=window) for r in ("text", "spin button", "combo box")),
               "the editor of %s" % option, 2)
    except Exception:
        pass
    j.key("ctrl+a")
    j.type(value)
    j.key("Return")
    j.wait(lambda: any(text == value and abs(e[1] - label[1]) < 3 for e, text in cells()),
           "the %s setting to read %r" % (option, value), 15)
    j.shot("setting-" + option)
