"""Journey: a large FASTA file in the text editor, as a user meets it.

File > Edit a Text File opens the editor; Ctrl+O opens a FASTA file of 400,000 lines (24 MB)
typed into the file dialog; Ctrl+L goes to line 300,000, which is shown with the caret at its
start; typed text, Return and Backspace edit it there; Ctrl+S saves, and the file is the original
with that one edit, byte for byte; Ctrl+Z undoes the edit, and a second save gives the original
bytes back.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from journey import Journey, check, main  # noqa: E402

LINES = 400000
TARGET = 300000  # from 1


def fasta_lines():
    bases = "ACGTTGCAAGCTTCGAACGTGGCCTTAAGGCTAGCTAGGATCCGATCGTACGATCGACT"
    for i in range(LINES):
        if i % 1000 == 0:
            yield ">seq_%d simulated record %d\n" % (i // 1000, i)
        else:
            k = i % 60
            yield (bases[k:] + bases[:k]) + "\n"


def run(program, out_dir, source_dir):
    with Journey("text_editor", program, out_dir) as j:
        path = os.path.join(j.home, "big.fas")
        original = "".join(fasta_lines()).encode()
        with open(path, "wb") as f:
            f.write(original)
        j.start()
        j.shot("main-window")

        bar = j.find(role="menu bar")
        j.press(j.find("File", "menu item", root=bar))
        j.press(j.find("Edit a Text File", "menu item"))
        editor = j.window_named(r".*Text File Editor.*")
        j.shot("editor-opened")

        j.key("ctrl+o")
        j.window_named(r"Open", timeout=30)
        j.shot("open-dialog")
        j.type(path)
        j.key("Return")
        j.wait(lambda: j.find_all("big.fas", "page tab", root=editor), "the page of big.fas", 60)
        j.wait(lambda: not any(w.name == "Open" for w in j.top_windows()), "the open dialog closed", 30)
        j.shot("file-opened")

        j.key("ctrl+l")
        j.window_named(r"Go To Line", timeout=30)
        j.key("ctrl+a")
        j.type(str(TARGET))
        j.key("Return")
        j.wait(lambda: j.find_all("%d : 1" % TARGET, "label", root=editor), "the caret at line %d" % TARGET, 30)
        j.shot("at-line-%d" % TARGET)

        # typed at the start of the line: a word, a mistyped letter taken back, a line break
        j.type("EDITEDx")
        j.key("BackSpace")
        j.key("Return")
        j.wait(lambda: j.find_all("*big.fas", "page tab", root=editor), "the page marked modified", 30)
        j.shot("edited")
        j.key("ctrl+s")
        j.wait(lambda: j.find_all("big.fas", "page tab", root=editor), "the page saved", 60)
        j.shot("saved")

        lines = original.split(b"\n")
        lines[TARGET - 1] = b"EDITED\n" + lines[TARGET - 1]
        expected = b"\n".join(lines)
        with open(path, "rb") as f:
            saved = f.read()
        check(saved == expected, "the saved file is not the original with the one edit (%d bytes, %d expected)"
              % (len(saved), len(expected)))

        # Undo: the typing, the Backspace and the line break are taken back; saved, the original
        for _ in range(3):
            j.key("ctrl+z")
        j.wait(lambda: j.find_all("*big.fas", "page tab", root=editor), "the page modified after undo", 30)
        j.key("ctrl+s")
        j.wait(lambda: j.find_all("big.fas", "page tab", root=editor), "the page saved again", 60)
        j.shot("undone-and-saved")
        with open(path, "rb") as f:
            check(f.read() == original, "after undo the saved file differs from the original")


if __name__ == "__main__":
    main(run)
