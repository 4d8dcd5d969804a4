"""Steps the tree journeys share: opening a file, the explorer's menus, the Newick export, the
tree area on the screen."""

import os
import re
import subprocess

from journey import check
# the main window's File > Open, as the first journey does it
from journey_nj_bootstrap import open_from_file_menu  # noqa: F401


def menu(j, window, header, item):
    """Header > Item in the menu bar of Window (an accessible frame)."""
    bar = j.find(role="menu bar", root=window)
    j.press(j.find(header, "menu item", root=bar))
    row = j.find(item, "menu item")
    j.wait(lambda: j.enabled(row), "%s > %s enabled" % (header, item), 10)
    j.shot("menu-" + header)
    j.press(row)


def save_as(j, path):
    """Types Path into the save dialog that has just opened and waits for the file."""
    type_file_name(j, path)
    j.wait(lambda: os.path.exists(path) and os.path.getsize(path) > 0, "the file %s" % os.path.basename(path), 30)


def export_newick(j, explorer, path, page_clicks=()):
    """File > Export Current Tree (Newick), OK, the text editor's Save, the file Path; returns its
    text. Page_clicks are points (x, y) of the options page (its web content has no accessible
    controls) clicked before OK."""
    if os.path.exists(path):
        os.remove(path)
    menu(j, explorer, "File", "Export Current Tree (Newick)")
    if page_clicks:
        options = j.window_named(r"Newick Export Options")
        page = j.wait(lambda: next((f for f in j.find_all(role="filler", root=options)
                                    if j.find_all(role="document web", root=f)), None), "the options page", 10)
        x, y, w, h = j.extents(page)
        shot = os.path.join(j.dir, "options-page.png")
        j.wait(lambda: dark_runs(j.grab(shot, crop=(x, y, w, h)), 5), "the options page drawn", 15)
        for dx, dy in page_clicks:
            j.click_at(x + dx, y + dy)
        j.shot("newick-options")
    j.answer("OK", r"Newick Export Options")
    editor = j.window_named(r".*Text File Editor.*")
    j.shot("newick-in-editor")
    j.press(j.find("Save", "push button", root=editor))
    save_as(j, path)
    with open(path) as f:
        return f.read()


def r_check(script, *args):
    """Runs an R script of this folder; fails the journey with its output when it exits non-zero."""
    here = os.path.dirname(os.path.abspath(__file__))
    r = subprocess.run(["Rscript", "--vanilla", os.path.join(here, script)] + list(args),
                       capture_output=True, text=True)
    print(r.stdout.strip())
    check(r.returncode == 0, "%s %s:\n%s%s" % (script, " ".join(args), r.stdout, r.stderr))
    return r.stdout


def tree_area(j, explorer):
    """(x, y, w, h) on the screen of the shown tree's drawing: the area between its scroll bars."""
    def bars():
        found = [j.extents(b) for b in j.find_all(role="scroll bar", root=explorer)]
        upright = [b for b in found if b[3] > b[2] > 0]
        lying = [b for b in found if b[2] > b[3] > 0]
        return (upright[0], lying[0]) if upright and lying else None
    v, h = j.wait(bars, "the tree's scroll bars", 15)
    return (h[0], v[1], v[0] - h[0], h[1] - v[1])


def dark_runs(path, min_length):
    """Horizontal runs of dark pixels at least Min_length long in an image, as (y, x0, x1), top first."""
    from PIL import Image
    img = Image.open(path).convert("L")
    w, h = img.size
    px = img.load()
    runs = []
    for y in range(h):
        x = 0
        while x < w:
            if px[x, y] < 96:
                x0 = x
                while x < w and px[x, y] < 96:
                    x += 1
                if x - x0 >= min_length:
                    runs.append((y, x0, x - 1))
            x += 1
    return runs


def write_primates(folder):
    """PAML's primate mitochondrial alignment as FASTA, ape's K80 NJ tree of it rooted on gibbon,
    and two calibrations (human-bonobo 6-8, human-sumatran 12-16); returns the three paths."""
    fasta, tree, cal = (os.path.join(folder, "primates." + e) for e in ("fas", "nwk", "cal"))
    subprocess.run(["Rscript", "--vanilla", "-e",
                    'suppressPackageStartupMessages(library(ape)); '
                    'aln <- read.dna("/usr/lib/paml/data/mtCDNApri123.txt", format = "sequential"); '
                    'write.dna(aln, "%s", format = "fasta", colsep = "", nbcol = -1); '
                    'tr <- root(nj(dist.dna(aln, model = "K80")), "gibbon", resolve.root = TRUE); '
                    'tr$edge.length <- pmax(tr$edge.length, 1e-6); write.tree(tr, "%s", digits = 12)' % (fasta, tree)],
                   check=True)
    with open(cal, "w") as f:
        f.write("!MRCA='hc' TaxonA='human' TaxonB='bonobo' MinTime=6 MaxTime=8;\n"
                "!MRCA='ape' TaxonA='human' TaxonB='sumatran' MinTime=12 MaxTime=16;\n")
    return fasta, tree, cal


def type_file_name(j, path):
    """Types Path into the file dialog that has just opened (its name field has the focus)."""
    def dialog():
        return next((w for w in j.top_windows() if j.find_all(re.compile(r"File name:?"), None, root=w)), None)
    j.wait(dialog, "the file dialog", 30)
    j.shot("file-dialog")
    j.key("ctrl+a")
    j.type(path)
    j.key("Return")


def answer_options(j, title):
    """Presses OK in the options page Title until it closes: an OK pressed before the page has
    loaded is not taken, and a user presses again."""
    for attempt in range(6):
        j.answer("OK", title)
        try:
            j.wait(lambda: not [w for w in j.top_windows() if re.fullmatch(title, w.name or "")], "%s closed" % title, 5)
            return
        except Exception:
            j.shot("options-still-open")
    check(False, "the OK of %s closed nothing" % title)


def reltime_ml_with_calibrations(j, fasta, tree, cal):
    """Clocks > Compute Timetree > RelTime-ML through the timetree wizard: the alignment, the tree,
    the root chosen on the bottom taxon's branch in a tree explorer, the calibrations from a file,
    the default settings; returns the result's explorer."""
    j.press(j.find("Clocks", "push button"))
    j.hover(j.find("Compute Timetree", "menu item"))
    j.press(j.find("RelTime-ML", "menu item"))
    wizard = j.window_named("Timetree Wizard")
    j.shot("wizard")
    browse = lambda: [b for b in j.find_all("Browse...", "push button", root=wizard)]
    j.press(browse()[0])
    type_file_name(j, fasta)
    answer_options(j, r"Input Data Options")
    j.answer("No", r"Confirmation")  # not protein-coding
    j.wait(lambda: j.enabled(browse()[-1]), "the tree step", 30)
    j.shot("data-loaded")
    j.press(browse()[-1])
    type_file_name(j, tree)
    select = j.find("Select Branch...", "push button", root=wizard)
    j.wait(lambda: j.enabled(select), "the outgroup step", 30)
    j.press(select)
    rooting = j.window_named(r".*Tree Explorer.*")
    area = tree_area(j, rooting)
    j.shot("root-selection")
    runs = dark_runs(j.grab(os.path.join(j.dir, "rooting.png"), crop=area), 12)
    check(runs, "no branch drawn in the root selection")
    y, x0, x1 = runs[-1]  # the bottom taxon's branch: gibbon's
    j.click_at(area[0] + (x0 + x1) // 2, area[1] + y)
    j.shot("root-chosen")
    j.press(j.find("Finished", "push button", root=rooting))
    j.answer("Yes", r"Confirmation")
    constraints = j.find("Add Constraints...", "push button", root=wizard)
    j.wait(lambda: j.enabled(constraints), "the calibration step", 30)
    j.press(constraints)
    editor = j.window_named(r"Calibration Editor.*")
    j.press(j.find("Load Calibration Data", "push button", root=editor))
    type_file_name(j, cal)
    j.wait(lambda: len(j.find_all(role="list item", root=editor)) + len(j.find_all(role="table cell", root=editor)) >= 2,
           "the two calibrations listed", 15)
    j.shot("calibrations")
    j.press(j.find("OK", "push button", root=editor))
    options = j.find("Set Options...", "push button", root=wizard)
    j.wait(lambda: j.enabled(options), "the settings step", 30)
    j.press(options)
    j.window_named(r".*Analysis Preferences.*")
    j.shot("preferences")
    j.answer("OK", r".*Analysis Preferences.*")
    execute = j.find("Execute", "push button", root=wizard)
    j.wait(lambda: j.enabled(execute), "Execute enabled", 30)
    j.press(execute)
    explorer = j.window_named(r".*Tree Explorer.*", timeout=180)
    j.find("Timetree", "page tab", root=explorer, timeout=120)
    j.shot("result")
    return explorer
