"""Journey: a calibrated RelTime-ML timetree from the timetree wizard.

Clocks > Compute Timetree > RelTime-ML on PAML's primate mitochondrial alignment with ape's NJ
tree rooted on gibbon (chosen again by a click in the wizard's root selection) and two
calibrations loaded from a file. The result's "Original Tree" tab is the input tree, rooted as in
the file, with its branch lengths fitted by likelihood (the exported Newick against phangorn's
optim.pml on the file's tree); the timetree's exported Newick puts the calibrated nodes within
their bounds. The session saved from the result, the explorer quit and the file opened again from
the main window's File menu: the reopened timetree keeps its calibrations ("Export Calibrations"
offered) and draws its error bars as the result did.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from journey import Journey, check, main  # noqa: E402
from tree_steps import (dark_runs, export_newick, menu, open_from_file_menu, r_check, reltime_ml_with_calibrations,  # noqa: E402
                        save_as, tree_area, write_primates)


def show_tab(j, explorer, name):
    """Clicks the tab Name and waits until the tree area shows another tree (when it was not shown)."""
    tab = j.find(name, "page tab", root=explorer)
    area = tree_area(j, explorer)
    shown = j.grab(os.path.join(j.dir, "tab-before.png"), crop=area)
    j.press(tab)
    j.wait(lambda: j.image_difference(shown, j.grab(os.path.join(j.dir, "tab-after.png"), crop=area)) > 0.001,
           "the %s tab's tree drawn" % name, 10)
    j.shot("tab-" + name)


def tree_picture(j, explorer, name):
    """The shown tree's drawing after a click on its blank top right corner (no node focused),
    once two grabs a moment apart agree."""
    area = tree_area(j, explorer)
    j.click_at(area[0] + area[2] - 25, area[1] + 15)
    first = j.grab(os.path.join(j.dir, name + "-a.png"), crop=area)

    def settled():
        again = j.grab(os.path.join(j.dir, name + ".png"), crop=area)
        return again if j.image_difference(first, again) == 0 else None
    return j.wait(settled, "the %s tree drawn" % name, 10)


def branch_part(path):
    """The width of a tree drawing's branches and error bars: up to the end of its longest
    horizontal line (the taxon names begin after it)."""
    runs = dark_runs(path, 12)
    check(runs, "no branch in %s" % path)
    return max(x1 for _, _, x1 in runs) + 6


def drawing_difference(j, a, b):
    """The share of differing pixels of the branch parts of two tree drawings."""
    from PIL import Image
    ia, ib = Image.open(a), Image.open(b)
    w = min(branch_part(a), ia.width, ib.width)
    h = min(ia.height, ib.height)
    ca, cb = a[:-4] + "-branches.png", b[:-4] + "-branches.png"
    ia.crop((0, 0, w, h)).save(ca)
    ib.crop((0, 0, w, h)).save(cb)
    return j.image_difference(ca, cb)


def reopen_session(j, explorer):
    """Saves the explorer's session, quits the explorer, opens the session again from the main
    window; returns the reopened explorer."""
    session = os.path.join(j.dir, "reltime.qtsx")
    menu(j, explorer, "File", "Save Current Session")
    save_as(j, session)
    j.shot("session-saved")
    menu(j, explorer, "File", "Quit Tree Explorer")
    j.wait(lambda: not [w for w in j.top_windows() if re.fullmatch(r".*Tree Explorer.*", w.name or "")],
           "the explorer closed without a question", 15)
    open_from_file_menu(j, session)
    reopened = j.window_named(r".*Tree Explorer.*", timeout=60)
    j.find("Timetree", "page tab", root=reopened, timeout=30)
    j.shot("session-reopened")
    return reopened


def run(program, out_dir, source_dir):
    with Journey("tree_reltime", program, out_dir) as j:
        fasta, tree, cal = write_primates(j.dir)
        j.start()
        explorer = reltime_ml_with_calibrations(j, fasta, tree, cal)

        # the user's tree on its own tab
        show_tab(j, explorer, "Original Tree")
        original = os.path.join(j.dir, "original.nwk")
        export_newick(j, explorer, original)
        r_check("ml_original.R", tree, fasta, original)

        # the timetree beside it, in the calibrations' time units
        show_tab(j, explorer, "Timetree")
        before = tree_picture(j, explorer, "timetree-result")
        timetree = os.path.join(j.dir, "timetree.nwk")
        # Timetree: "Relative Times" off, "Divergence Times" on
        export_newick(j, explorer, timetree, page_clicks=[(31, 230), (31, 254)])
        r_check("calibrated_ages.R", timetree)

        # the session gives the whole timetree back: calibrations and error bars
        reopened = reopen_session(j, explorer)
        after = tree_picture(j, reopened, "timetree-reopened")
        share = drawing_difference(j, before, after)
        check(share < 0.001, "the reopened timetree's branches and error bars are drawn otherwise: "
                             "%.4f of their pixels differ" % share)
        bar = j.find(role="menu bar", root=reopened)
        j.press(j.find("File", "menu item", root=bar))
        calibrations = j.find("Export Calibrations", "menu item", timeout=10)
        j.shot("reopened-file-menu")
        check(j.enabled(calibrations), "Export Calibrations is not enabled in the reopened session")
        j.key("Escape")
        check(j.running(), "the program is still running")


if __name__ == "__main__":
    main(run)
