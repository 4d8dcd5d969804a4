"""Journey: a 500-taxon tree scrolled by the mouse wheel from its top to its bottom.

File > Open a Newick file of ape's rtree(500); with the pointer over the tree, wheel notches
(real button 4/5 events) scroll it: one notch a few rows of taxa, the whole tree in under 200
notches; the vertical scroll bar, read through accessibility, says where the view is.
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from journey import Journey, check, main  # noqa: E402
from tree_steps import open_from_file_menu, tree_area  # noqa: E402

NOTCH_LIMIT = 200


def vertical_bar(j, explorer):
    bars = [b for b in j.find_all(role="scroll bar", root=explorer) if j.extents(b)[3] > j.extents(b)[2] > 0]
    check(bars, "the tree has a vertical scroll bar")
    return bars[0].queryValue()


def run(program, out_dir, source_dir):
    with Journey("tree_wheel", program, out_dir) as j:
        tree = os.path.join(j.dir, "rtree500.nwk")
        subprocess.run(["Rscript", "--vanilla", "-e",
                        'suppressPackageStartupMessages(library(ape)); set.seed(500); write.tree(rtree(500), "%s")' % tree],
                       check=True)
        j.start()
        open_from_file_menu(j, tree)
        explorer = j.window_named(r".*Tree Explorer.*", timeout=60)
        j.shot("tree-explorer")
        bar = vertical_bar(j, explorer)
        top, bottom = bar.minimumValue, bar.maximumValue
        check(bar.currentValue == top, "the tree opens at its top (scroll bar at %g of %g..%g)" % (bar.currentValue, top, bottom))
        check(bottom - top > 5000, "500 taxa make a tall picture (scroll range %g)" % (bottom - top))
        x, y, w, h = tree_area(j, explorer)
        j.move_to(x + w // 2, y + h // 2)

        # one notch: a few rows of taxa (a row is some 10 to 40 pixels), not a few pixels
        j._run(["xdotool", "click", "5"])
        j.wait(lambda: bar.currentValue > top, "the first notch to scroll", 10)
        step = bar.currentValue - top
        check(30 <= step <= 150, "one wheel notch scrolled %g pixels" % step)
        j.shot("one-notch")

        notches = 1
        while bar.currentValue < bottom and notches < NOTCH_LIMIT + 10:
            before = bar.currentValue
            j._run(["xdotool", "click", "--repeat", "10", "--delay", "20", "5"])
            notches += 10
            j.wait(lambda: bar.currentValue > before or bar.currentValue >= bottom, "notches %d to scroll" % notches, 10)
        j.shot("bottom")
        check(bar.currentValue >= bottom, "the bottom was not reached in %d notches (at %g of %g)" % (notches, bar.currentValue, bottom))
        check(notches <= NOTCH_LIMIT, "the bottom took %d wheel notches" % notches)
        print("from top to bottom (%g pixels) in %d notches, %g pixels a notch" % (bottom - top, notches, step))

        # and back up to the top the same way
        j._run(["xdotool", "click", "--repeat", str(NOTCH_LIMIT), "--delay", "5", "4"])
        j.wait(lambda: bar.currentValue == top, "the wheel to scroll back to the top", 20)
        j.shot("top-again")
        check(j.running(), "the program is still running")


if __name__ == "__main__":
    main(run)
