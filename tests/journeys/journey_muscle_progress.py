"""Journey: MUSCLE from the alignment explorer, its progress, Stop, and a run to the end.

Align tile > Edit/Build Alignment > Retrieve sequences from a file (200 unaligned proteins);
Alignment > Align by MUSCLE with the defaults: the progress window shows muscle's stage, iteration
and percent; Stop ends muscle3 and the rows export as before the run. Aligned again with
two iterations to the end: Data > Open > Retrieve Sequences From File asks about the unsaved
alignment and Cancel keeps it; the exported rows equal muscle3's own on the same input with the
same options.
"""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from journey import Journey, check, main  # noqa: E402
from journey_align_steps import (align_all, children_named, compare_rows, export_fasta, menu,  # noqa: E402
                                 open_and_read_back, read_fasta, set_option,
                                 unaligned_proteins, write_fasta)

# the dialog's defaults for proteins, as muscle3's flags; the journey's second run sets two iterations
MUSCLE_FLAGS = ["-gapopen", "-2.90", "-gapextend", "0.00", "-hydrofactor", "1.20", "-maxmb", "2048",
                "-cluster1", "upgma", "-cluster2", "upgma", "-diaglength", "24"]


def status_value(j, window, name):
    """The value cell right of the status line Name in the progress window."""
    cells = [(j.extents(c), c.name) for c in j.find_all(role="table cell", root=window)]
    label = next((e for e, text in cells if text == name), None)
    if label is None:
        return None
    right = [(e[0], text) for e, text in cells if abs(e[1] - label[1]) < 3 and e[0] > label[0]]
    return min(right)[1] if right else None


def run(program, out_dir, source_dir):
    with Journey("muscle_progress", program, out_dir) as j:
        rows = unaligned_proteins(200, 20261218)
        fasta = os.path.join(j.dir, "proteins.fas")
        write_fasta(fasta, rows)
        # muscle3's own alignment with the second run's options, made meanwhile
        theirs_path = os.path.join(j.dir, "muscle3.fas")
        muscle = subprocess.Popen(["muscle3", "-in", fasta, "-out", theirs_path, "-seqtype", "Protein", "-maxiters", "2",
                                   "-quiet"] + MUSCLE_FLAGS, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        try:
            run_in_program(j, fasta, rows, muscle, theirs_path)
        finally:
            if muscle.poll() is None:
                muscle.kill()
                muscle.wait()


def run_in_program(j, fasta, rows, muscle, theirs_path):
    explorer, loaded = open_and_read_back(j, fasta, rows)

    # a run with the defaults, stopped midway
    align_all(j, explorer, "Align by MUSCLE", r"MUSCLE Alignment Options")
    j.answer("OK", r"MUSCLE Alignment Options")
    progress = j.window_named(r"MUSCLE Alignment", timeout=60)
    stage = j.wait(lambda: status_value(j, progress, "Status"), "muscle's stage in the progress window", 60)
    j.wait(lambda: (status_value(j, progress, "Iteration:") or "").isdigit(), "muscle's iteration", 30)
    bar = j.find(role="progress bar", root=progress)
    j.wait(lambda: bar.queryValue().currentValue > 0, "the percent of muscle's stage", 60)
    j.shot("muscle-progress")
    print("muscle's stage when stopped: %s, %s%%" % (stage, bar.queryValue().currentValue))
    check(children_named(j, "muscle3"), "muscle3 runs while the progress window shows")
    j.press(j.find("Stop", "push button", root=progress))
    j.wait_no_window(r"MUSCLE Alignment$", 30)
    j.wait(lambda: not children_named(j, "muscle3"), "muscle3 to end after Stop", 30)
    j.shot("stopped")
    check(not j.windows(r"Error|Information"), "Stop shows no error")
    before = export_fasta(j, explorer, os.path.join(j.dir, "after-stop.fas"))
    check(before == loaded, "the rows after Stop are the rows as read")

    # a run to the end with two iterations, beside muscle3's own
    options = align_all(j, explorer, "Align by MUSCLE", r"MUSCLE Alignment Options")
    set_option(j, options, "Max Iterations", "2")
    j.answer("OK", r"MUSCLE Alignment Options")
    j.window_named(r"MUSCLE Alignment", timeout=60)
    j.shot("second-run")
    j.wait_no_window(r"MUSCLE Alignment$", 240)
    j.wait(lambda: not children_named(j, "muscle3"), "muscle3 to end", 30)
    j.shot("aligned")
    # the aligned rows are unsaved: retrieving other sequences asks first, and Cancel keeps them
    menu(j, explorer, "Data", "Open", "Retrieve Sequences From File")
    question = j.window_named(r"Confirmation")
    check(j.find_all(re.compile(r"Save the current alignment session to file\?"), root=question),
          "the question names the unsaved alignment")
    j.shot("retrieve-asks")
    j.answer("Cancel", r"Confirmation")
    j.wait_no_window(r"^Confirmation$", 15)
    check(not j.windows(r"Open a File"), "Cancel opens no file dialog")
    ours = export_fasta(j, explorer, os.path.join(j.dir, "ours.fas"))
    _, err = muscle.communicate(timeout=600)
    check(muscle.returncode == 0, "muscle3 ran: " + err)
    theirs = read_fasta(theirs_path)
    check(len(theirs) == len(rows), "muscle3 returned every row")
    compare_rows(ours, theirs, "the aligned rows beside muscle3's")
    check(len({len(s) for _, s in ours}) == 1, "the aligned rows have one length")
    check(j.running(), "the program is still running")


if __name__ == "__main__":
    main(run)
