"""Journey: a maximum-likelihood tree with bootstrap from the menu bar, then quitting unsaved.

File > Open ape's woodmouse sequences, Analysis > Phylogeny > Construct/Test Maximum Likelihood
Tree (Escape on "Use the active file?" first: the data stays), 300 bootstrap replicates: the
progress window counts them and its bar follows, the tree explorer shows the tree and the bootstrap consensus tree,
inside the screen; Ctrl+Q asks the explorer's "Save Session?" question: Cancel keeps the
program, Discard Results lets it end.
"""

import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from journey import Journey, check, main  # noqa: E402
from journey_nj_bootstrap import set_setting, start_with_woodmouse  # noqa: E402


def ml_from_menu_bar(j):
    j.activate(j.main_window)
    bar = j.find(role="menu bar", root=j.window_named(j.main_title.pattern))
    j.press(j.find("Analysis", "menu item", root=bar))
    j.press(j.find("Phylogeny", "menu item"))
    j.press(j.find("Construct/Test Maximum Likelihood Tree...", "menu item"))


REPLICATES = 300  # some seconds: the progress window shows


def progress_follows_replicates(j):
    """The progress window's stage counts the replicates, and its bar goes with the count."""
    window = j.window_named(r".*: Progress", timeout=60)
    stage = re.compile(r"Bootstrap replicates: (\d+) of %d done" % REPLICATES)
    seen = []

    def sample():
        labels = j.find_all(stage, "label", root=window)
        bars = [b.queryValue().currentValue for b in j.find_all(role="progress bar", root=window)]
        if labels:
            done = int(stage.fullmatch(labels[0].name).group(1))
            if done > 0:
                seen.append((done, bars))
        return len(seen) >= 2
    j.wait(sample, "the progress window to count the replicates", 60, 0.5)
    j.shot("progress")
    for done, bars in seen:
        share = 100.0 * done / REPLICATES
        check(any(abs(v - share) <= 10 for v in bars),
              "a bar of the progress window near %.0f%% at %d of %d replicates: %s" % (share, done, REPLICATES, bars))
    print("progress: %s" % seen)


def inside_screen(j, wid, what):
    x, y, w, h = j.geometry(wid)
    check(x >= 0 and y >= 0 and x + w <= j.SCREEN[0] and y + h <= j.SCREEN[1],
          "%s (%d x %d at %d,%d) lies inside the %d x %d screen" % (what, w, h, x, y, j.SCREEN[0], j.SCREEN[1]))


def run(program, out_dir, source_dir):
    with Journey("ml_bootstrap_quit", program, out_dir) as j:
        start_with_woodmouse(j)

        inside_screen(j, j.wait_window(r".*Sequence Data Explorer.*"), "the data explorer")

        # Escape on "Use the active file?" is Cancel: the data stays and no file is asked for
        ml_from_menu_bar(j)
        j.window_named(r"Use the active file.*")
        j.key("Escape")
        j.wait_no_window(r"Use the active file.*")
        time.sleep(1)  # what a No would do next: close the data and ask for a file
        check(not j.windows(r"Open a File|.*Analysis Preferences.*"), "Escape asks for no file and runs nothing")
        j.window_named(r".*Sequence Data Explorer \(woodmouse\.fas\)")
        j.shot("escape-kept-the-data")

        ml_from_menu_bar(j)
        j.answer("Yes", r"Use the active file.*")
        prefs = j.window_named(r".*Analysis Preferences.*")
        j.shot("preferences")
        set_setting(j, prefs, "Test of Phylogeny", ["Down"], "Bootstrap method")
        set_setting(j, prefs, "No. of Bootstrap Replications", ["ctrl+a", "type:%d" % REPLICATES], str(REPLICATES))
        j.answer("OK", r".*Analysis Preferences.*")
        progress_follows_replicates(j)
        explorer = j.window_named(r".*Tree Explorer.*", timeout=240)
        j.shot("tree-explorer")
        inside_screen(j, j.wait_window(r".*Tree Explorer.*"), "the tree explorer")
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
