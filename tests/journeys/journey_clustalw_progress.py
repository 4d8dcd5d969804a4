"""Journey: ClustalW from the alignment explorer, its progress window, Cancel, and a run to the end.

Align tile > Edit/Build Alignment > Retrieve sequences from a file (200 unaligned proteins; 50
under the sanitizers); Alignment > Align by ClustalW with the defaults: the progress window's bars
move, Cancel closes it and the rows export as before the run. Aligned again to the end (Ignore to
the question about too divergent sequences, past which clustalw goes on): every
exported row equals clustalw 2.1's at its defaults on the same input.
"""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from journey import Journey, check, main  # noqa: E402
from journey_align_steps import (align_all, compare_rows, export_fasta, open_and_read_back,  # noqa: E402
                                 proteins_for_build, read_fasta, unaligned_proteins, write_fasta)

PROGRESS = r"ClustalW Progress"


def bar_values(j, window):
    return [b.queryValue().currentValue for b in j.find_all(role="progress bar", root=window)]


def run(program, out_dir, source_dir):
    with Journey("clustalw_progress", program, out_dir) as j:
        rows = unaligned_proteins(proteins_for_build(200), 20261218)
        fasta = os.path.join(j.dir, "proteins.fas")
        write_fasta(fasta, rows)
        # clustalw's own alignment, made meanwhile
        theirs_path = os.path.join(j.dir, "clustalw.fas")
        clustalw = subprocess.Popen(["clustalw", "-INFILE=" + fasta, "-OUTFILE=" + theirs_path, "-OUTPUT=FASTA",
                                     "-TYPE=PROTEIN"], cwd=j.dir, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                    text=True)
        try:
            explorer, loaded = open_and_read_back(j, fasta, rows)

            # a run cancelled in its pairwise stage
            align_all(j, explorer, "Align by ClustalW", r"ClustalW Options")
            j.answer("OK", r"ClustalW Options")
            progress = j.window_named(PROGRESS, timeout=60)
            # found while the run starts: on a loaded machine a search of the accessibility tree
            # can take longer than the rest of the pairwise stage
            cancel = j.find("Cancel", "push button", root=progress)
            j.wait(lambda: max(bar_values(j, progress)) > 0, "the pairwise bar to move", 60)
            j.shot("clustalw-progress")
            print("bars when cancelled: %s" % bar_values(j, progress))
            j.press(cancel)
            j.wait_no_window(PROGRESS, 60)
            j.shot("cancelled")
            check(not j.windows(r"Error|Information"), "Cancel shows no error")
            after = export_fasta(j, explorer, os.path.join(j.dir, "after-cancel.fas"))
            check(after == loaded, "the rows after Cancel are the rows as read")

            # a run to the end beside clustalw's own
            align_all(j, explorer, "Align by ClustalW", r"ClustalW Options")
            j.answer("OK", r"ClustalW Options")
            j.window_named(PROGRESS, timeout=60)
            j.shot("second-run")
            # clustalw goes on past sequences it finds too divergent; the program asks, and Ignore goes on
            divergent = {"asked": False}

            def finished():
                for w in j.top_windows():
                    if w.name == "Error" and j.find_all(re.compile(r"Some sequences are too divergent.*"), root=w):
                        j.shot("divergent")
                        divergent["asked"] = True
                        j.press(j.find("Ignore", "push button", root=w))
                        return False
                return not j.windows(PROGRESS)
            j.wait(finished, "the alignment to end", 600, 0.5)
            print("asked about divergent sequences: %s" % divergent["asked"])
            j.shot("aligned")
            ours = export_fasta(j, explorer, os.path.join(j.dir, "ours.fas"))
            _, err = clustalw.communicate(timeout=900)
            check(clustalw.returncode == 0, "clustalw ran: " + err)
            theirs = read_fasta(theirs_path)
            check(len(theirs) == len(rows), "clustalw returned every row")
            compare_rows(ours, theirs, "the aligned rows beside clustalw 2.1's")
            check(j.running(), "the program is still running")
        finally:
            if clustalw.poll() is None:
                clustalw.kill()
                clustalw.wait()


if __name__ == "__main__":
    main(run)
