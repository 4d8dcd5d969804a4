"""Journey: the start with a data file named on the command line, as `scripts/run.sh FILE` starts it.

As root (CI machines, containers) the browser engine's sandbox cannot run: the program says so
in one line on standard error, once, and starts with the sandbox off; the main window opens with
the file open beside it. As an ordinary user nothing is said. The developer switch given too
is taken as the switch, not as a file: the IQ-TREE rows of the Tree Tools drop-down are on.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from journey import Journey, check, main  # noqa: E402

NOTICE = "the sandbox is off for this run"


def run(program, out_dir, source_dir):
    fasta = os.path.join(source_dir, "tests", "fixtures", "fasta", "identical.fas")
    with Journey("root_start", program, out_dir) as j:
        # the program decides for itself: no sandbox setting from outside
        j.env.pop("QTWEBENGINE_DISABLE_SANDBOX", None)
        j.start("--developer", fasta)
        # the file named on the command line opens beside the main window
        j.window_named(r".*\(identical\.fas\)", 60)
        j.shot("file-opened")
        check(not j.windows(r"Error|Warning|Information"), "the switch is no file to open")
        j.activate(j.main_window)
        j.press(j.find("Tree Tools", "push button"))
        for row in ("Model Selection", "Tree Inference"):
            item = j.find(row, "menu item")
            check(j.enabled(item), "developer mode turns the Tree Tools row %r on" % row)
        j.shot("developer-tree-tools")
        j.key("Escape")
        with open(j.log_path) as f:
            log = f.read()
        said = log.count(NOTICE)
        if os.geteuid() == 0:
            check(said == 1, "as root the sandbox line appears %d times in:\n%s" % (said, log[-2000:]))
        else:
            check(said == 0, "as an ordinary user the program spoke of the sandbox")
        check("Running as root without --no-sandbox is not supported" not in log,
              "the browser engine refused to start")
        check(j.running(), "the program is still running")


if __name__ == "__main__":
    main(run)
