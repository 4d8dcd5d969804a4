"""Journey: an alignment built from the Align tile, aligned twice, saved and reopened.

Align tile > Edit/Build Alignment > Retrieve sequences from a file: 24 HIV genes of phangorn's
example set, their gaps taken out. Alignment > Align by ClustalW with the DNA defaults: the rows
equal clustalw 2.1's (-ALIGN, its defaults); Alignment > Align by MUSCLE with the DNA defaults:
the rows equal muscle3's with the options the program passes (orva_run toolargs). Data > Save
Session, Data > Quit; File > Open A File/Session in the main window opens the session in a new
explorer whose rows equal those saved.
"""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "peers"))
from journey import Journey, JourneyFailure, check, main  # noqa: E402
from journey_align_steps import align_all, compare_rows, menu, open_from_align_tile, save_as  # noqa: E402
from journey_nj_bootstrap import open_from_file_menu  # noqa: E402

SEQFILE = "/usr/lib/R/site-library/phangorn/extdata/trees/seqfile.txt"
COUNT = 24


def peer_helpers():
    # the peers' readers and writers (they need ORVA_RUN, the runner, which this journey asks too)
    check("ORVA_RUN" in os.environ, "ORVA_RUN names the runner")
    import orva_peer_helpers
    return orva_peer_helpers


def exported_rows(j, explorer, path, helpers):
    menu(j, explorer, "Data", "Export Alignment", "FASTA Format")
    save_as(j, path)
    return helpers.read_fasta_file(path)


def align(j, explorer, command, options, progress):
    """Alignment > Command on every row with the options' defaults; waits for the run to end."""
    align_all(j, explorer, command, options)
    j.shot("options-" + command)
    j.answer("OK", options)
    j.wait_no_window(options, 90)  # an OK pressed before the page has loaded waits for it
    # On the optimised build a small set can be aligned before the progress window is seen; the
    # rows' comparison with the peer's after the run says whether the run happened.
    try:
        j.wait_window(progress, 20)
        j.shot("progress-" + command)
    except JourneyFailure:
        print("%s: no progress window seen within 20 s" % command)
    j.wait_no_window(progress, 180)
    j.shot("aligned-" + command)


def run(program, out_dir, source_dir):
    helpers = peer_helpers()
    runner = os.environ["ORVA_RUN"]
    with Journey("align_session", program, out_dir) as j:
        rows = [(n, s.replace("-", "")) for n, s in helpers.read_paml_seqs(SEQFILE)[:COUNT]]
        fasta = os.path.join(j.dir, "hiv24.fas")
        helpers.write_fasta(fasta, rows)
        j.start()
        explorer = open_from_align_tile(j, fasta)
        loaded = exported_rows(j, explorer, os.path.join(j.dir, "loaded.fas"), helpers)
        compare_rows([(n, s.rstrip("-")) for n, s in loaded], rows, "the rows as read")

        # ClustalW, beside clustalw 2.1 with its defaults
        align(j, explorer, "Align by ClustalW", r"ClustalW Options", r"ClustalW.*(Progress|Alignment)")
        ours = exported_rows(j, explorer, os.path.join(j.dir, "clustalw-ours.fas"), helpers)
        theirs_path = os.path.join(j.dir, "clustalw-theirs.fas")
        r = subprocess.run(["clustalw", "-INFILE=" + fasta, "-ALIGN", "-OUTPUT=FASTA", "-OUTFILE=" + theirs_path,
                            "-QUIET", "-OUTORDER=INPUT"], capture_output=True, text=True, timeout=300)
        check(r.returncode == 0, "clustalw ran: " + r.stderr)
        compare_rows(ours, helpers.read_fasta_file(theirs_path), "ClustalW's rows beside clustalw 2.1's")

        # MUSCLE, beside muscle3 with the options the program gives it for DNA
        align(j, explorer, "Align by MUSCLE", r"MUSCLE Alignment Options", r"MUSCLE Alignment")
        ours = exported_rows(j, explorer, os.path.join(j.dir, "muscle-ours.fas"), helpers)
        flags = subprocess.run([runner, "toolargs", "muscle", "nucleotide"], capture_output=True, text=True,
                               check=True).stdout.split("\n")[:-1]
        theirs_path = os.path.join(j.dir, "muscle-theirs.fas")
        r = subprocess.run(["muscle3", "-in", fasta, "-out", theirs_path, "-quiet", "-seqtype", "DNA"] + flags,
                           capture_output=True, text=True, timeout=300)
        check(r.returncode == 0, "muscle3 ran: " + r.stderr)
        compare_rows(ours, helpers.read_fasta_file(theirs_path), "MUSCLE's rows beside muscle3's")
        check(len({len(s) for _, s in ours}) == 1, "the aligned rows have one length")

        # the session: saved, the explorer closed, reopened from the main window
        session = os.path.join(j.dir, "hiv24.qas")
        menu(j, explorer, "Data", "Save Session")
        save_as(j, session)
        menu(j, explorer, "Data", "Quit")
        j.wait_no_window(r".*Alignment Explorer.*", 30)
        j.shot("explorer-closed")
        j.activate(j.main_window)
        open_from_file_menu(j, session)
        j.answer("Align", r"How would you.*")  # a session opens for aligning or analysing
        reopened = j.window_named(r".*Alignment Explorer \(hiv24\.qas\)", timeout=60)
        j.shot("session-reopened")
        again = exported_rows(j, reopened, os.path.join(j.dir, "reopened.fas"), helpers)
        compare_rows(again, ours, "the reopened session's rows beside those saved")
        check(j.running(), "the program is still running")


if __name__ == "__main__":
    main(run)
