"""Journey: a neighbor-joining tree with bootstrap, from opening the file to the exported pictures.

File > Open a FASTA alignment (ape's woodmouse cytochrome b sequences), answer the questions, NJ
with 100 bootstrap replicates and the K80 model from the Phylogeny tile's drop-down; the tree
explorer's tree equals ape's nj(dist.dna(x, "K80")); the Newick, PDF and SVG exports read back
(ape, pdfinfo and pdftoppm, xmllint and rsvg-convert).
"""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from journey import Journey, check, main  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def write_woodmouse(path):
    subprocess.run(["Rscript", "--vanilla", "-e",
                    'suppressPackageStartupMessages(library(ape)); data(woodmouse); '
                    'write.dna(woodmouse, "%s", format = "fasta", colsep = "", nbcol = -1)' % path], check=True)


def choose_file(j, path):
    """Types Path into the file dialog that has the focus (its file-name field) and accepts it."""
    j.find(role="dialog", timeout=30)
    j.shot("file-dialog")
    j.key("ctrl+a")
    j.type(path)
    j.key("Return")


def open_from_file_menu(j, path):
    bar = j.find(role="menu bar")
    j.press(j.find("File", "menu item", root=bar))
    j.press(j.find("Open A File/Session ...", "menu item"))
    choose_file(j, path)


def start_with_woodmouse(j):
    """Starts the program and opens ape's woodmouse through File > Open for analysis (not
    protein-coding); returns the file's path once the data explorer shows it."""
    fasta = os.path.join(j.dir, "woodmouse.fas")
    write_woodmouse(fasta)
    j.start()
    open_from_file_menu(j, fasta)
    j.answer("Analyze", r"How would you.*")
    j.answer("OK", r"Input Data Options")
    j.answer("No", r"Confirmation")  # not protein-coding
    j.window_named(r".*Sequence Data Explorer \(woodmouse\.fas\)")
    return fasta


def cell_text(j, root, pattern):
    return [c.name for c in j.find_all(re.compile(pattern), "table cell", root=root)]


def set_setting(j, prefs, option, keys, expect):
    """Clicks the Setting cell of an option row of the preferences grid, sends Keys to its editor
    (a spin box, a list or a file name, named after the option) and waits until the cell reads
    Expect."""
    j.track_focus()
    editors = ("text", "spin button", "combo box")

    def editor_open():
        # a list is known on Linux by its current item, the others by their option
        f = j.focused()
        return f is not None and f.getRoleName() in editors and (f.name == option or f.getRoleName() == "combo box")
    label = j.find(re.compile(r"\s*" + re.escape(option)), "table cell", root=prefs)
    x, y, w, h = j.extents(label)
    j.click_at(x + w + 60, y + h // 2)
    j.wait(editor_open, "the editor of %s to take the focus" % option, 10)
    for k in keys:
        if k.startswith("type:"):
            j.type(k[5:])
        else:
            j.key(k)
    j.key("Return")
    j.wait(lambda: cell_text(j, prefs, re.escape(expect)), "the %s setting to read %r" % (option, expect), 15)
    j.shot("setting-" + option)


def run(program, out_dir, source_dir):
    with Journey("nj_bootstrap", program, out_dir) as j:
        fasta = start_with_woodmouse(j)
        j.shot("data-open")

        j.press(j.find("Phylogeny", "push button"))
        j.press(j.find("Construct/Test Neighbor-Joining Tree...", "menu item"))
        j.answer("Yes", r"Use the active file.*")
        prefs = j.window_named(r".*Analysis Preferences.*")
        j.shot("preferences")
        set_setting(j, prefs, "Test of Phylogeny", ["Down"], "Bootstrap method")
        set_setting(j, prefs, "No. of Bootstrap Replications", ["ctrl+a", "type:100"], "100")
        set_setting(j, prefs, "Model/Method", ["type:Kimura"], "Kimura 2-parameter model")
        check(cell_text(j, prefs, r"Pairwise deletion"), "gaps and missing data are deleted pairwise")
        j.answer("OK", r".*Analysis Preferences.*")

        explorer = j.window_named(r".*Tree Explorer.*", timeout=180)
        j.shot("tree-explorer")

        # File > Export Current Tree (Newick)
        newick = os.path.join(j.dir, "nj.nwk")
        bar = j.find(role="menu bar", root=explorer)
        j.press(j.find("File", "menu item", root=bar))
        j.press(j.find("Export Current Tree (Newick)", "menu item"))
        j.answer("OK", r"Newick Export Options")
        # the Newick text opens in the text editor, whose Save writes it
        editor = j.window_named(r".*Text File Editor.*")
        j.shot("newick-in-editor")
        j.press(j.find("Save", "push button", root=editor))
        export_dialog(j, newick)
        j.wait(lambda: os.path.exists(newick) and os.path.getsize(newick) > 0, "the Newick file", 30)
        r = subprocess.run(["Rscript", "--vanilla", os.path.join(HERE, "same_tree.R"), newick, fasta, "TRUE"],
                           capture_output=True, text=True)
        print(r.stdout.strip())
        check(r.returncode == 0, "the exported tree differs from ape's nj(dist.dna(x, 'K80')):\n" + r.stdout + r.stderr)

        # Image > Save as PDF file / Save as SVG file
        for kind, caption in (("pdf", "Save as PDF file"), ("svg", "Save as SVG file")):
            path = os.path.join(j.dir, "nj." + kind)
            j.activate(j.wait_window(r".*Tree Explorer.*"))
            j.press(j.find("Image", "menu item", root=bar))
            j.press(j.find(caption, "menu item"))
            options = j.window_named(r"Image Export Options")
            j.press(j.find(role="text", root=options))
            j.key("ctrl+a")
            j.type(path)
            j.shot("image-export-" + kind)
            # the button is known by what its picture reads
            j.answer("Export", r"Image Export Options")
            j.wait(lambda: os.path.exists(path) and os.path.getsize(path) > 0, "the %s file" % kind, 60)
        pdf = os.path.join(j.dir, "nj.pdf")
        info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True)
        check(info.returncode == 0 and "Pages:" in info.stdout, "pdfinfo reads the PDF: " + info.stderr)
        png = os.path.join(j.dir, "nj-pdf")
        check(subprocess.run(["pdftoppm", "-png", "-r", "50", "-singlefile", pdf, png]).returncode == 0,
              "pdftoppm renders the PDF")
        svg = os.path.join(j.dir, "nj.svg")
        check(subprocess.run(["xmllint", "--noout", svg]).returncode == 0, "xmllint reads the SVG")
        check(subprocess.run(["rsvg-convert", "-o", os.path.join(j.dir, "nj-svg.png"), svg]).returncode == 0,
              "rsvg-convert renders the SVG")
        with open(svg) as f:
            text = f.read()
        for name in ("No305", "No1208S"):
            check(name in text, "the SVG names the taxon %s" % name)
        check(j.running(), "the program is still running")


def export_dialog(j, path, options=r".*Options"):
    """Answers an options window on the way (OK), then types Path into the save dialog."""
    def file_dialog():
        for w in j.top_windows():
            if j.main_title.fullmatch(w.name or ""):
                continue
            if j.find_all(re.compile(r"File name:?"), None, root=w):
                return ("save", w)
            if re.fullmatch(options, w.name or "") and j.find_all("OK", "push button", root=w):
                return ("options", w)
        return None
    kind, w = j.wait(file_dialog, "the save dialog", 30)
    if kind == "options":
        j.shot("options-" + (w.name or ""))
        j.press(j.find("OK", "push button", root=w))
        kind, w = j.wait(lambda: (file_dialog() or (None, None))[0] == "save" and file_dialog(), "the save dialog", 30)
    j.shot("save-dialog")
    j.key("ctrl+a")
    j.type(path)
    j.key("Return")


if __name__ == "__main__":
    main(run)
