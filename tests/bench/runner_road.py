#!/usr/bin/env python3
"""The runner reaches the engines the way the program does.

The comparisons with independent programs check what they run: when the runner starts a thread of
its own, reads a file with a reader of its own or parses option rows its own way, they check the
runner and not the program. This check reads the sources of bench/ and fails on
- any file of bench/ that includes a file of tests/;
- a runner file (Run*, orva_run*) that starts or waits for a thread itself (the program's thread
  classes are started by the dispatch or engine routine that the program calls);
- a runner file that defines a reader, a guess or a parser the program already has (the rules
  below name each with the unit to call instead).

Usage: runner_road.py [SOURCE_DIR]   (default: the folder two levels up)
"""
import os
import re
import sys

# (what, pattern, files it applies to, the program's unit to use instead)
RUNNER = re.compile(r"^(Run\w*|orva_run\w*)\.(cpp|h)$")
ANY = re.compile(r".")
RULES = [
    ("includes a test file", re.compile(r'#\s*include\s*"tests/'), ANY,
     "move what it needs out of tests/ or into the runner"),
    ("starts a thread", re.compile(r"\bstd::(thread|jthread)\b(?!::hardware_concurrency)|\bstd::async\b|\bpthread_create\b"),
     RUNNER, "the dispatch or engine routine that starts it for the program"),
    ("starts or waits for a thread object", re.compile(r"\.\s*(Start|WaitFor)\s*\(\s*\)"), RUNNER,
     "the dispatch or engine routine that starts it for the program"),
    ("declares a thread object of its own", re.compile(r"\bT\w*(?<!Main)Thread\s+\w+\s*[;({]"), RUNNER,
     "the dispatch or engine routine that runs it for the program"),
    ("reads FASTA itself (a '>' line test)", re.compile(r"(\[0\]|front\(\))\s*[!=]=\s*'>'"), RUNNER,
     "the program's sequence readers (fileio/, the alignment explorer's import)"),
    ("reads a species map itself", re.compile(r"taxon<TAB>species|\bReadSpeciesMap\b"), RUNNER,
     "TSpeciesMapModel::ImportFile (dispatch/MSpeciesMapModel.h)"),
    ("splits an option row itself", re.compile(r"\.substr\(\s*\w+\.find\('='\)"), RUNNER,
     "SplitOptionRow (bench/RunVerbs.h)"),
    ("names a file in the shared temporary folder predictably",
     re.compile(r'temp_directory_path\s*\(\s*\)\s*/\s*\(?\s*"(?![^"]*XXXXXX)[^"]*"|"/tmp/|getpid\s*\(\s*\)'), RUNNER,
     "the run's private folder (GetRunTempDir, core/MPrivateFolder.h)"),
]


def strip_comments(text):
    """The code of a C++ file with its comments blanked (line numbers kept)."""
    out = re.sub(r"/\*.*?\*/", lambda m: re.sub(r"[^\n]", " ", m.group(0)), text, flags=re.S)
    return re.sub(r"//[^\n]*", "", out)


def check(source_dir):
    bench = os.path.join(source_dir, "bench")
    faults = []
    for name in sorted(os.listdir(bench)):
        if not name.endswith((".cpp", ".h")):
            continue
        with open(os.path.join(bench, name), encoding="utf-8", errors="replace") as f:
            code = strip_comments(f.read())
        for what, pattern, files, instead in RULES:
            if not files.search(name):
                continue
            for m in pattern.finditer(code):
                line = code.count("\n", 0, m.start()) + 1
                faults.append("bench/%s:%d: %s (use %s)" % (name, line, what, instead))
    return faults


def main():
    source_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    faults = check(os.path.abspath(source_dir))
    for f in faults:
        print(f)
    print("%d passed, %d failed" % (0 if faults else 1, 1 if faults else 0))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
