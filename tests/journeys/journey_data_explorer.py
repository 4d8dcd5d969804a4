"""Journey: the sequence data explorer's Nucleotide Composition and Export Data.

File > Open a FASTA alignment (ape's woodmouse) and analyse it; Statistics > Nucleotide
Composition opens one editor page whose counts agree with EMBOSS compseq's, sequence by sequence,
and writes the same text to the file chosen; Data > Export Data as PHYLIP and as FASTA (the
identical symbol turned off, as a user would for another program): Biopython reads both back with
every sequence as read.
"""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from journey import Journey, check, main  # noqa: E402
from journey_align_steps import read_fasta  # noqa: E402
from journey_nj_bootstrap import open_from_file_menu, write_woodmouse  # noqa: E402

EXPLORER = r".*Sequence Data Explorer \(woodmouse\.fas\)"
EDITOR = r".*Text File Editor.*"
BASES = "TCAG"


def explorer_menu(j, explorer, header, item):
    j.activate(j.wait_window(EXPLORER))
    bar = j.find(role="menu bar", root=explorer)
    for attempt in range(3):
        j.press(j.find(header, "menu item", root=bar))
        try:
            j.press(j.find(item, "menu item", timeout=5))
            return
        except Exception:
            j.key("Escape")
    check(False, "%s > %s opens" % (header, item))


def save_as(j, path):
    j.wait(lambda: any(j.find_all(re.compile(r"File name:?"), None, root=w) for w in j.top_windows()),
           "the save dialog", 30)
    j.shot("save-dialog")
    j.key("ctrl+a")
    j.type(path)
    j.key("Return")
    j.wait(lambda: os.path.exists(path) and os.path.getsize(path) > 0, "the file %s" % os.path.basename(path), 60)


def start_compseq(folder, rows):
    """compseq on each sequence, all started at once; collect_compseq reads them."""
    runs = {}
    for name, seq in rows:
        path = os.path.join(folder, "compseq-%s.fas" % name)
        with open(path, "w") as f:
            f.write(">%s\n%s\n" % (name, seq.upper()))
        runs[name] = subprocess.Popen(["compseq", "-sequence", path, "-word", "1", "-outfile", "stdout", "-auto"],
                                      stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return runs


def collect_compseq(run):
    """compseq's base counts of one sequence as the report's percents and total."""
    out, _ = run.communicate(timeout=120)
    counts = {m.group(1): int(m.group(2)) for m in re.finditer(r"^([ACGT])\t(\d+)", out, re.M)}
    total = sum(counts.get(b, 0) for b in BASES)
    return [100.0 * counts.get(b, 0) / total for b in BASES], total


def export_with_format(j, explorer, letter, path):
    """Data > Export Data..., the format chosen by its first letter, OK, then the file's name."""
    explorer_menu(j, explorer, "Data", "Export Data...")
    dialog = j.window_named(r"Sequence Data Export Options")
    page = dialog.getChildAtIndex(0)
    j.wait(lambda: j.extents(page)[2] > 100, "the export page laid out", 20)
    # the page is HTML, out of accessibility's reach: Title, Description, then Format by keys
    x, y, _, _ = j.extents(page)
    j.click_at(x + 228, y + 40)
    j.key("Tab", "Tab")
    j.type(letter)
    j.shot("export-" + letter)
    j.answer("OK", r"Sequence Data Export Options")
    j.wait_no_window(r"Sequence Data Export Options", 30)
    save_as(j, path)


def biopython_reads(exports):
    """{path: [(id, sequence)]} of (path, format) pairs, read in one Biopython run."""
    script = ("import sys\nfrom Bio import SeqIO\n"
              "for path, kind in zip(sys.argv[1::2], sys.argv[2::2]):\n"
              "    for r in SeqIO.parse(path, kind):\n        print(path + '\\t' + r.id + '\\t' + str(r.seq))\n")
    args = [a for pair in exports for a in pair]
    r = subprocess.run(["/usr/bin/python3", "-c", script] + args, capture_output=True, text=True, timeout=120)
    check(r.returncode == 0, "Biopython reads the exports: %s" % r.stderr.strip()[-500:])
    read = {path: [] for path, _ in exports}
    for line in r.stdout.splitlines():
        path, name, seq = line.split("\t")
        read[path].append((name, seq))
    return read


def run(program, out_dir, source_dir):
    with Journey("data_explorer", program, out_dir) as j:
        fasta = os.path.join(j.dir, "woodmouse.fas")
        write_woodmouse(fasta)
        rows = read_fasta(fasta)
        compseq = start_compseq(j.dir, rows)
        j.start()
        open_from_file_menu(j, fasta)
        j.answer("Analyze", r"How would you.*")
        j.answer("OK", r"Input Data Options")
        j.answer("No", r"Confirmation")  # not protein-coding
        explorer = j.window_named(EXPLORER)
        j.shot("data-open")

        # Statistics > Nucleotide Composition: one page, compseq's counts
        report = os.path.join(j.dir, "composition.txt")
        explorer_menu(j, explorer, "Statistics", "Nucleotide Composition")
        save_as(j, report)
        editor = j.window_named(EDITOR, timeout=60)
        j.shot("composition")
        pages = j.find_all(role="page tab", root=editor)
        check([p.name.lstrip("*") for p in pages] == ["Nucleotide Composition"],
              "one editor page shows the composition: %s" % [p.name for p in pages])
        with open(report) as f:
            text = f.read()
        shown = {}
        for line in text.splitlines():
            f = line.split()
            if len(f) == 6 and f[0] in dict(rows):
                shown[f[0]] = ([float(x) for x in f[1:5]], int(f[5]))
        check(sorted(shown) == sorted(n for n, _ in rows), "the report has a line for every sequence")
        for name, _ in rows:
            percent, total = collect_compseq(compseq[name])
            ours_percent, ours_total = shown[name]
            check(ours_total == total, "%s: %d bases counted, compseq %d" % (name, ours_total, total))
            for b, ours, theirs in zip(BASES, ours_percent, percent):
                check(abs(ours - theirs) <= 0.05 + 1e-9, "%s %s: %.1f%%, compseq %.3f%%" % (name, b, ours, theirs))

        # Data > Export Data as PHYLIP and FASTA, read back in Biopython
        explorer_menu(j, explorer, "Display", "Use Identical Symbol")
        j.shot("identical-symbol-off")
        expected = sorted((n, s.upper()) for n, s in rows)
        exports = []
        for letter, kind, name in (("P", "phylip-relaxed", "woodmouse.phy"), ("F", "fasta", "export.fas")):
            path = os.path.join(j.dir, name)
            export_with_format(j, explorer, letter, path)
            exports.append((path, kind))
        for (path, kind), read in zip(exports, biopython_reads(exports).values()):
            got = sorted((n, s.upper()) for n, s in read)
            check(got == expected, "the %s export read in Biopython differs from the data: %s" % (kind, got[:2]))
        check(j.running(), "the program is still running")


if __name__ == "__main__":
    main(run)
