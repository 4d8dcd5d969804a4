#!/usr/bin/python3
"""Species-name cleaning against an oracle written here with Python's `re` on bytes (so that \\d and
\\W are ASCII classes, as in PCRE without UTF mode).

5,000 names: the taxon labels of the example data files (binomials, strains, population codes)
dressed as species labels arrive: strain numbers, culture-collection codes, "sp." and "str.",
punctuation, tabs and double blanks. Every filter alone, then all five in their fixed order
(first tokens, digits, non-word characters, a text, a regular expression), on all rows and on a
row range: `orva_run spclean` gives the oracle's names and counts. Bad values are refused with
the window's messages.
"""
import glob
import os
import random
import re
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(HERE, "..", "..", "resources", "Private", "Examples")
WS = b" \t\r\n"


def tokens(line):
    t = line
    while t and t[0] <= 32:
        t = t[1:]
    while t and t[-1] <= 32:
        t = t[:-1]
    return [w for w in re.split(rb"[ \t\r\n]+", t) if w]


def remove(lines, pattern, rows):
    rx = re.compile(pattern)
    n = 0
    for r in rows:
        kept = []
        for w in tokens(lines[r]):
            if rx.search(w):
                n += 1
            else:
                kept.append(w)
        lines[r] = b" ".join(kept)
    return n


def keep_first(lines, m, rows):
    n = 0
    for r in rows:
        ws = tokens(lines[r])
        if not ws:
            continue
        if m < len(ws):
            n += 1
        lines[r] = b" ".join(ws[:m])
    return n


def oracle(names, f, rows):
    lines = list(names)
    c = [0, 0, 0, 0, 0]
    if "max" in f:
        c[0] = keep_first(lines, f["max"], rows)
    if "numbers" in f:
        c[1] = remove(lines, rb"\d", rows)
    if "nonalnum" in f:
        c[2] = remove(lines, rb"\W", rows)
    if "text" in f:
        c[3] = remove(lines, re.escape(f["text"].encode()), rows)
    if "regex" in f:
        c[4] = remove(lines, f["regex"].encode(), rows)
    return lines, c


def base_labels():
    labels = set()
    for path in glob.glob(os.path.join(EXAMPLES, "*.orv")):
        with open(path, "rb") as fh:
            for m in re.finditer(rb"#([A-Za-z][A-Za-z0-9_.\-]+)", fh.read()):
                labels.add(m.group(1).replace(b"_", b" "))
    with open(os.path.join(EXAMPLES, "taxa_to_species_map.txt"), "rb") as fh:
        for line in fh:
            labels.update(p.strip() for p in line.split(b"=") if p.strip())
    return sorted(labels)


def dressed(rng, labels):
    words = rng.choice(labels).split()
    extras = [b"str.", b"sp.", b"K-12", b"ATCC_25922", b"(clone_%d)" % rng.randint(1, 99), b"%d" % rng.randint(1, 9999),
              b"x%dB" % rng.randint(1, 99), b"var.", b"DSM%d" % rng.randint(100, 9999), b"[partial]", b"xenotype",
              b"subsp.", b"#%d" % rng.randint(1, 50), b"e.g.", b"Sp.", b"str", b"\xc3\xa9t\xc3\xa9"]
    for _ in range(rng.randint(0, 4)):
        words.insert(rng.randint(0, len(words)), rng.choice(extras))
    seps = [b" ", b" ", b"  ", b"\t", b" \t "]
    out = words[0] if words else b""
    for w in words[1:]:
        out += rng.choice(seps) + w
    return rng.choice([b"", b" ", b"\t"]) + out + rng.choice([b"", b" ", b"  "])


def main():
    from orva_peer_helpers import failures, finish, orva
    rng = random.Random(20261217)
    labels = base_labels()
    names = [dressed(rng, labels) for _ in range(5000)]
    runs = [{"max": 2}, {"numbers": True}, {"nonalnum": True}, {"text": "sp."}, {"regex": "^x"},
            {"regex": "[A-Z]{2,}"}, {"text": "str"},
            {"max": 3, "numbers": True, "nonalnum": True, "text": "sp.", "regex": "^x"},
            {"max": 1, "numbers": True, "nonalnum": True, "text": "e", "regex": "a$"}]
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "names.txt")
        with open(path, "wb") as fh:
            fh.write(b"\n".join(names) + b"\n")
        for f in runs:
            for rows in (None, (1201, 3700)):
                args = [path]
                for k, v in f.items():
                    args += ["--" + k] + ([] if v is True else [str(v)])
                if rows:
                    args += ["--rows", "%d-%d" % rows]
                r = orva("spclean", *args)
                what = " ".join(args[1:])
                if r.returncode != 0:
                    failures.append(what + ": " + r.stderr.strip())
                    continue
                out = r.stdout.encode("utf-8").split(b"\n")
                if out and out[-1] == b"":
                    out.pop()
                want, counts = oracle(names, f, range(rows[0] - 1, rows[1]) if rows else range(len(names)))
                got_counts = [int(x) for x in out[-1].split()]
                if out[:-1] != want:
                    bad = next(i for i, (a, b) in enumerate(zip(out[:-1] + [None] * 5000, want)) if a != b)
                    failures.append("%s: row %d is %r, the oracle %r" % (what, bad + 1, out[bad] if bad < len(out) - 1 else None, want[bad]))
                if got_counts != counts:
                    failures.append("%s: counts %s, the oracle %s" % (what, got_counts, counts))
        # Bad values: refused with the window's messages, nothing printed.
        for args, message in ((["--max", "0"], "To use the max tokens option, please provide a positive integer value"),
                              (["--max", "x"], "To use the max tokens option, please provide a positive integer value"),
                              (["--text", " "], "To use the text option, please provide some text"),
                              (["--regex", "(a"], "Oh no! An error occurred: missing closing parenthesis")):
            r = orva("spclean", path, *args)
            if r.returncode == 0 or message not in r.stderr:
                failures.append("%s: %s" % (" ".join(args), r.stderr.strip() or "accepted"))
    finish("species-name cleaning agrees with the oracle on 5,000 names", "FAIL: {list}", "\nFAIL: ")


if __name__ == "__main__":
    main()
