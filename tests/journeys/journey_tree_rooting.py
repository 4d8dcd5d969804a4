"""Journey: a rooted Newick tree written by ape, re-rooted in the tree explorer.

File > Open a Newick file of ape's rtree(40) (a root of two children): the explorer keeps its
root (the exported Newick is the input tree); View > Root on Midpoint gives phangorn's
midpoint(); a click on the top taxon's branch and Subtree > Root give ape's root() on that taxon,
each checked on the Newick the explorer exports.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from journey import Journey, check, main  # noqa: E402
from tree_steps import dark_runs, export_newick, menu, open_from_file_menu, r_check, tree_area  # noqa: E402


def tip_order(newick):
    """The taxa of a Newick text in their written order (top to bottom as drawn)."""
    return re.findall(r"[(,]'?([^(),:;']+)'?", newick)


def run(program, out_dir, source_dir):
    with Journey("tree_rooting", program, out_dir) as j:
        tree = os.path.join(j.dir, "rtree40.nwk")
        r_check("rooted_same.R", "write", tree)
        j.start()
        open_from_file_menu(j, tree)
        explorer = j.window_named(r".*Tree Explorer.*", timeout=60)
        j.shot("tree-explorer")
        kept = os.path.join(j.dir, "kept.nwk")
        export_newick(j, explorer, kept)
        r_check("rooted_same.R", "kept", tree, kept)

        # View > Root on Midpoint
        menu(j, explorer, "View", "Root on Midpoint")
        j.shot("midpoint")
        midpoint = os.path.join(j.dir, "midpoint.nwk")
        order = tip_order(export_newick(j, explorer, midpoint))
        r_check("rooted_same.R", "midpoint", tree, midpoint)

        # a click on the top taxon's branch selects it; Subtree > Root puts the root on it
        area = tree_area(j, explorer)
        picture = j.grab(os.path.join(j.dir, "area.png"), crop=area)
        runs = dark_runs(picture, 12)
        check(runs, "no branch drawn in the tree area")
        y, x0, x1 = runs[0]
        j.click_at(area[0] + (x0 + x1) // 2, area[1] + y)
        j.shot("branch-selected")
        menu(j, explorer, "Subtree", "Root")
        j.shot("rooted-on-branch")
        on_branch = os.path.join(j.dir, "on_branch.nwk")
        export_newick(j, explorer, on_branch)
        r_check("rooted_same.R", "root", tree, on_branch, order[0])
        check(j.running(), "the program is still running")


if __name__ == "__main__":
    main(run)
