"""Steps the alignment journeys share: unaligned proteins to align, the Align tile's way into the
alignment explorer, its Alignment and Data menus, the FASTA export read back, and the external
aligner's own run on the same input."""

import os
import random
import re
import subprocess
import time

from journey import check

GLOBINS = "/usr/share/EMBOSS/test/data/globins.fasta"


def read_fasta(path):
    """(name, sequence) pairs; the name is the header's first word."""
    rows = []
    for line in open(path):
        line = line.rstrip("\r\n")
        if line.startswith(">"):
            rows.append([line[1:].split()[0] if line[1:].split() else "", ""])
        elif rows:
            rows[-1][1] += line.strip()
    return [tuple(r) for r in rows]


def write_fasta(path, rows):
    with open(path, "w") as f:
        for name, seq in rows:
            f.write(">%s\n%s\n" % (name, seq))


def unaligned_proteins(count, seed):
    """Count proteins of about 300 residues evolved along a random tree from two of EMBOSS's
    globins joined end to end (substitutions, indels of 1..4 residues, a tenth left identical)."""
    root = "".join(s for _, s in read_fasta(GLOBINS)[:2]).upper()
    rng = random.Random(seed)
    letters = "ACDEFGHIKLMNPQRSTVWY"

    def evolve(seq, t):
        if rng.random() < 0.1:
            return seq
        seq = list(seq)
        for _ in range(int(len(seq) * t)):
            seq[rng.randrange(len(seq))] = rng.choice(letters)
        for _ in range(int(len(seq) * t / 8)):
            p, k = rng.randrange(len(seq)), rng.randint(1, 4)
            if rng.random() < 0.5:
                del seq[p:p + k]
            else:
                seq[p:p] = [rng.choice(letters) for _ in range(k)]
        return "".join(seq)

    leaves = [root]
    while len(leaves) < count:
        a = leaves.pop(rng.randrange(len(leaves)))
        leaves += [evolve(a, rng.uniform(0.03, 0.12)), evolve(a, rng.uniform(0.03, 0.12))]
    return [("p%d" % (i + 1), s) for i, s in enumerate(leaves)]


def proteins_for_build(count):
    """The issue's count under the optimised build; under the sanitizers (the ci preset) a smaller
    set keeps the journey within CI's time."""
    return count if os.environ.get("ORVA_JOURNEY_SANITIZED") != "1" else max(6, count // 4)


def choose_file(j, path):
    j.find(role="dialog", timeout=30)
    j.shot("file-dialog")
    j.key("ctrl+a")
    j.type(path)
    j.key("Return")


def open_from_align_tile(j, path):
    """Align > Edit/Build Alignment > Retrieve sequences from a file > Path; returns the explorer."""
    j.press(j.find("Align", "push button"))
    j.press(j.find("Edit/Build Alignment", "menu item"))
    dlg = j.window_named("Alignment Editor")
    # the choices are an HTML page, which accessibility does not reach: its third radio button
    # lies where the page draws it
    page = dlg.getChildAtIndex(0)
    j.wait(lambda: j.extents(page)[2] > 100, "the Alignment Editor page laid out", 20)
    time.sleep(1)
    x, y, _, _ = j.extents(page)
    j.click_at(x + 31, y + 85)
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


def export_fasta(j, explorer, path):
    """Data > Export Alignment > FASTA Format to Path; returns its rows."""
    if os.path.exists(path):
        os.remove(path)
    menu(j, explorer, "Data", "Export Alignment", "FASTA Format")

    def save_dialog():
        for w in j.top_windows():
            if j.find_all(re.compile(r"File name:?"), None, root=w):
                return w
        return None
    j.wait(save_dialog, "the save dialog", 30)
    j.shot("export-save-dialog")
    j.key("ctrl+a")
    j.type(path)
    j.key("Return")
    j.wait(lambda: os.path.exists(path) and os.path.getsize(path) > 0, "the exported FASTA file", 60)
    time.sleep(0.5)  # the last write
    return read_fasta(path)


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
