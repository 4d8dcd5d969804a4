"""Steps the tree journeys share: opening a file, the explorer's menus, the Newick export, the
tree area on the screen."""

import os
import re
import subprocess

from journey import check


def choose_file(j, path):
    """Types Path into the file dialog that has the focus (its file-name field) and accepts it."""
    j.find(role="dialog", timeout=30)
    j.shot("file-dialog")
    j.key("ctrl+a")
    j.type(path)
    j.key("Return")


def open_from_file_menu(j, path):
    bar = j.find(role="menu bar")
    j.press(j.find("File", "menu item", root=bar))
    j.press(j.find("Open A File/Session ...", "menu item"))
    choose_file(j, path)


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
    def dialog():
        return next((w for w in j.top_windows() if j.find_all(re.compile(r"File name:?"), None, root=w)), None)
    j.wait(dialog, "the save dialog", 30)
    j.shot("save-dialog")
    j.key("ctrl+a")
    j.type(path)
    j.key("Return")
    j.wait(lambda: os.path.exists(path) and os.path.getsize(path) > 0, "the file %s" % os.path.basename(path), 30)


def export_newick(j, explorer, path):
    """File > Export Current Tree (Newick), OK, the text editor's Save, the file Path; returns its text."""
    if os.path.exists(path):
        os.remove(path)
    menu(j, explorer, "File", "Export Current Tree (Newick)")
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
