"""Journey: a calibrated RelTime-ML timetree from the timetree wizard.

Clocks > Compute Timetree > RelTime-ML on PAML's primate mitochondrial alignment with ape's NJ
tree rooted on gibbon (chosen again by a click in the wizard's root selection) and two
calibrations loaded from a file. The result's "Original Tree" tab is the input tree, rooted as in
the file, with its branch lengths fitted by likelihood (the exported Newick against phangorn's
optim.pml on the file's tree); the timetree's exported Newick puts the calibrated nodes within
their bounds.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from journey import Journey, check, main  # noqa: E402
from tree_steps import export_newick, r_check, reltime_ml_with_calibrations, tree_area, write_primates  # noqa: E402


def show_tab(j, explorer, name):
    """Clicks the tab Name and waits until the tree area shows another tree (when it was not shown)."""
    tab = j.find(name, "page tab", root=explorer)
    area = tree_area(j, explorer)
    shown = j.grab(os.path.join(j.dir, "tab-before.png"), crop=area)
    j.press(tab)
    j.wait(lambda: j.image_difference(shown, j.grab(os.path.join(j.dir, "tab-after.png"), crop=area)) > 0.001,
           "the %s tab's tree drawn" % name, 10)
    j.shot("tab-" + name)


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
        timetree = os.path.join(j.dir, "timetree.nwk")
        # Timetree: "Relative Times" off, "Divergence Times" on
        export_newick(j, explorer, timetree, page_clicks=[(31, 230), (31, 254)])
        r_check("calibrated_ages.R", timetree)
        check(j.running(), "the program is still running")


if __name__ == "__main__":
    main(run)
