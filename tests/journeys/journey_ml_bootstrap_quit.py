"""Journey: a maximum-likelihood tree with bootstrap from the menu bar, then quitting unsaved.

File > Open ape's woodmouse sequences, Analysis > Phylogeny > Construct/Test Maximum Likelihood
Tree with a few bootstrap replicates; the tree explorer shows the tree; Ctrl+Q asks the
explorer's "Save Session?" question: Cancel keeps the program, No lets it end.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from journey import Journey, check, main  # noqa: E402
from journey_nj_bootstrap import open_from_file_menu, set_setting, write_woodmouse  # noqa: E402


def run(program, out_dir, source_dir):
    with Journey("ml_bootstrap_quit", program, out_dir) as j:
        fasta = os.path.join(j.dir, "woodmouse.fas")
        write_woodmouse(fasta)
        j.start()

        open_from_file_menu(j, fasta)
        j.answer("Analyze", r"How would you.*")
        j.answer("OK", r"Input Data Options")
        j.answer("No", r"Confirmation")
        j.window_named(r".*Sequence Data Explorer \(woodmouse\.fas\)")

        j.activate(j.main_window)
        bar = j.find(role="menu bar", root=j.window_named(j.main_title.pattern))
        j.press(j.find("Analysis", "menu item", root=bar))
        j.press(j.find("Phylogeny", "menu item"))
        j.press(j.find("Construct/Test Maximum Likelihood Tree...", "menu item"))
        j.answer("Yes", r"Use the active file.*")
        prefs = j.window_named(r".*Analysis Preferences.*")
        j.shot("preferences")
        set_setting(j, prefs, "Test of Phylogeny", ["Down"], "Bootstrap method")
        set_setting(j, prefs, "No. of Bootstrap Replications", ["ctrl+a", "type:50"], "50")
        j.answer("OK", r".*Analysis Preferences.*")
        explorer = j.window_named(r".*Tree Explorer.*", timeout=240)
        j.shot("tree-explorer")
        for tab in ("Original Tree", "Bootstrap consensus tree"):
            check(j.find_all(tab, "page tab", root=explorer), "the explorer shows the %s" % tab)

        # Ctrl+Q: the explorer's unsaved results stop the quit until the user lets them go
        for answer in ("Cancel", "Discard Results"):
            j.activate(j.main_window)
            j.key("ctrl+q")
            j.answer("Yes", r"Quit ORVA")
            j.window_named(r"Save Session\?")
            j.shot("save-session-question")
            j.answer(answer, r"Save Session\?")
            j.shot("answered-" + answer)
            if answer == "Cancel":
                j.wait_no_window(r"Save Session\?")
                check(j.running(), "Cancel on the explorer's question keeps the program running")
                j.wait_window(r".*Tree Explorer.*")
        j.wait(lambda: not j.running(), "the program to end after Discard Results", 60)
        check(j.proc.returncode == 0, "the program ends with status 0, not %s" % j.proc.returncode)


if __name__ == "__main__":
    main(run)
