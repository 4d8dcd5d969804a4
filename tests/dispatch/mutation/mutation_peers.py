#!/usr/bin/python3
"""The mutation diagnosis's reply reader, coordinate caching and request kinds against oracles
written here from the rules of the service's formats (not from the program's code):

- the reply tokenizer and typing on 2,000 generated prediction lines (quoted texts with doubled
  quotes, commas inside quotes, tabs, runs of blanks with one comma, empty tokens, missing values,
  numbers in text fields), through `orva_run mdreply`, and the search over a record's columns
  (`mdreply --find`);
- the coordinate-line rule and the cutting into blocks of 1000 lines on random files with valid
  and invalid lines (invalid-line lists, cache-file names and contents), through `orva_run mdcache`;
- the request kind of search terms, through `orva_run mdquery`.
"""
import os
import random
import re
import struct
import subprocess
import sys
import tempfile

RUN = os.environ.get("ORVA_RUN", "")
FAILURES = []


def run(*args):
    p = subprocess.run([RUN, *args], capture_output=True)
    return p.returncode, p.stdout.decode("utf-8", "surrogateescape"), p.stderr.decode("utf-8", "replace")


def check(what, got, want):
    if got != want:
        FAILURES.append(what)
        print("MISMATCH", what, "\n  got: ", repr(got)[:400], "\n  want:", repr(want)[:400])


# ---------- reply lines ----------

def tokenize(line):
    """Tokens: runs of chars > 32 without comma, or quoted texts ("" = one quote); separators are
    one comma or a run of chars <= 32 holding at most one comma; ',,' gives an empty token, a comma
    at the very end a final empty token. Leading blanks are skipped."""
    toks = []
    n = len(line)
    i = 0
    blank = lambda k: ord(line[k]) <= 32
    while i < n and blank(i):
        i += 1
    while i < n:
        if line[i] == '"':
            i += 1
            t = []
            while i < n:
                if line[i] == '"':
                    if i + 1 < n and line[i + 1] == '"':
                        t.append('"')
                        i += 2
                        continue
                    i += 1
                    break
                t.append(line[i])
                i += 1
            toks.append("".join(t))
        else:
            j = i
            while i < n and not blank(i) and line[i] != ",":
                i += 1
            toks.append(line[j:i])
        while i < n and blank(i):
            i += 1
        if i < n and line[i] == ",":
            if i + 1 == n:
                toks.append("")
            i += 1
            while i < n and blank(i):
                i += 1
    return toks


INT_RE = re.compile(r"^[+-]?[0-9]+$")
FLOAT_RE = re.compile(r"^[+-]?([0-9]+(\.[0-9]*)?|\.[0-9]+)([eE][+-]?[0-9]+)?$")


def typed(tok):
    if INT_RE.match(tok) and -2**31 <= int(tok) < 2**31:
        return int(tok)
    if FLOAT_RE.match(tok):
        v = float(tok)
        if v not in (float("inf"), float("-inf")):
            return v
    return tok


def general(v):
    """Up to 15 significant digits without trailing zeros; fixed for 1e-5 <= |v| < 1e15, else
    scientific with a minimal exponent ("1.5E20", "1E-6")."""
    if v == 0:
        return "0"
    mant, exp = ("%.14e" % v).split("e")
    exp = int(exp)
    sign = "-" if mant.startswith("-") else ""
    digits = mant.lstrip("-").replace(".", "").rstrip("0") or "0"
    if -5 <= exp < 15:
        if exp >= 0:
            whole = digits[: exp + 1].ljust(exp + 1, "0")
            frac = digits[exp + 1:]
        else:
            whole = "0"
            frac = "0" * (-exp - 1) + digits
        return sign + whole + ("." + frac if frac else "")
    m = digits[0] + ("." + digits[1:] if len(digits) > 1 else "")
    return "%s%sE%d" % (sign, m, exp)


def text_of(v):
    if isinstance(v, int):
        return str(v)
    if isinstance(v, float):
        return general(v)
    return v


def as_float(v):
    return float(v) if isinstance(v, (int, float)) else -99999999.0


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def missing(x):
    return abs(f32(x) - f32(-99999999.0)) < 1e-6


def fixed(x, p=2):
    if missing(x):
        return "NA"
    s = "%.*f" % (p, x)
    # the program's number format writes no minus before a zero ("-0.00" is "0.00")
    return s[1:] if s.startswith("-") and not s.strip("-0.") else s


def pvalue(x):
    if missing(x):
        return "NA"
    m, e = ("%.2E" % x).split("E")
    sign = e[0]
    return "%sE%s%03d" % (m, sign, abs(int(e)))


# token index of table columns 1..17; kind t text, f number (fixed), p P-value
COLUMNS = [(4, "t"), (10, "t"), (6, "t"), (13, "t"), (12, "t"), (41, "t"), (20, "t"), (22, "p"), (42, "t"),
           (23, "t"), (43, "t"), (26, "t"), (21, "f"), (24, "f"), (27, "f"), (39, "f"), (40, "f")]


def record_row(fields):
    out = []
    for idx, kind in COLUMNS:
        v = fields[idx]
        if kind == "t":
            out.append(text_of(v))
        elif kind == "p":
            out.append(pvalue(as_float(v)))
        else:
            out.append(fixed(as_float(v)))
    return out


def search_texts(fields):
    texts = []
    for idx, kind in COLUMNS:
        v = fields[idx]
        texts.append(text_of(v) if kind == "t" else general(as_float(v)))
    return texts


def find_chain(fields, term):
    t = term.upper()
    texts = [s.upper() for s in search_texts(fields)]
    chain, start = [], 1
    while True:
        hit = -1
        for c in range(max(start, 1), 18):
            if t and t in texts[c - 1]:
                hit = c
                break
        chain.append(str(hit))
        if hit < 0:
            return " ".join(chain)
        start = hit + 1


def rand_number(rng):
    k = rng.random()
    if k < 0.1:
        return "-99999999"
    if k < 0.2:
        return str(rng.randint(-20, 215))
    if k < 0.3:
        return "%.3e" % rng.uniform(1e-9, 1)
    if k < 0.35:
        return "NA"
    return "%.*f" % (rng.randint(0, 6), rng.uniform(-5, 300))


def rand_text(rng):
    k = rng.random()
    if k < 0.15:
        return '"Probably ""damaging"", high"'
    if k < 0.25:
        return "0.50"
    if k < 0.3:
        return '""'
    if k < 0.35:
        return "007"
    return rng.choice(["benign", "Deleterious", "Neutral", "possibly_damaging", "TOLERATED", "NA", "Likely"])


def gen_line(rng):
    toks = []
    count = 44 if rng.random() < 0.9 else rng.choice([43, 45, 50, 10])
    for i in range(count):
        if i == 4:
            toks.append(rng.choice(["rs%d" % rng.randint(1, 10**9), str(rng.randint(1, 10**6)), "."]))
        elif i in (10,):
            toks.append("NP_%06d" % rng.randint(1, 999999))
        elif i in (6,):
            toks.append("NM_%06d.%d" % (rng.randint(1, 999999), rng.randint(1, 5)))
        elif i in (16, 19, 21, 22, 24, 27, 31, 39, 40):
            toks.append(rand_number(rng))
        else:
            toks.append(rand_text(rng))
    line = toks[0]
    for t in toks[1:]:
        line += rng.choice([",", "\t", " , ", "\t,\t", ",", "  "]) + t
    if rng.random() < 0.05:
        line = "   " + line
    return "chr" + line if not line.startswith("chr") else line


def check_replies(tmp):
    rng = random.Random(20261217)
    lines = [gen_line(rng) for _ in range(2000)]
    lines[0] = "chr1" + lines[0][3:]
    # Lines with ",," and a trailing comma.
    lines[5] = lines[5].replace(",", ",,", 1)
    lines[6] = lines[6] + ","
    path = os.path.join(tmp, "reply.txt")
    with open(path, "w", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")
    want = []
    for l in lines:
        fields = [typed(t) for t in tokenize(l)]
        if len(fields) >= 44:
            want.append("\t".join(record_row(fields)))
    rc, out, err = run("mdreply", path)
    check("mdreply exit", rc, 0)
    got = out.splitlines()
    check("mdreply record count", len(got), len(want))
    for i, (g, w) in enumerate(zip(got, want)):
        if g != w:
            check("mdreply record %d" % i, g, w)
            break
    for term in ["rs12", "NP_0", "0.5", "dam", "NA", "-99999999", "E-0", "x"]:
        want_find = []
        for l in lines:
            fields = [typed(t) for t in tokenize(l)]
            if len(fields) >= 44:
                want_find.append(find_chain(fields, term))
        rc, out, err = run("mdreply", path, "--find", term)
        check("find %s" % term, out.splitlines(), want_find)
    print("replies: %d lines, %d records" % (len(lines), len(want)))

    # Invalid replies: the first line decides.
    cases = [
        ('ERROR 1 "Peptide not found"\nchr1,2', 'Oops! The ORVA-MD server returned an error message instead of results: PEPTIDE NOT FOUND"'),
        (" chr1,2,3", " chr1,2,3"),
        ("", "Oops! The ORVA-MD server did not return a valid response."),
        ("Warning: x\nchr1", "Warning: x"),
    ]
    for text, want_line in cases:
        p = os.path.join(tmp, "bad.txt")
        with open(p, "w") as f:
            f.write(text)
        rc, out, err = run("mdreply", p)
        check("invalid reply %r" % text[:20], out.rstrip("\n"), want_line)


# ---------- coordinate files ----------

WS = " \t\r\n"


def trim(s):
    i, j = 0, len(s)
    while i < j and s[i] <= 32:
        i += 1
    while j > i and s[j - 1] <= 32:
        j -= 1
    return s[i:j]


def coord_tokens(line):
    t = trim(line)
    if not t:
        return []
    body, last = t[:-1], t[-1:]
    parts = re.split(rb"[,\t\r\n ]+", body) if body else [b""]
    parts[-1] += last
    return [trim(p) for p in parts]


def valid(line):
    toks = coord_tokens(line)
    if len(toks) != 3:
        return False
    if not re.search(rb"NP_[0-9]+$", toks[0], re.I):
        return False
    if not re.match(rb"^[0-9]+$", toks[1]) or toks[1].endswith(b"\n"):
        return False
    return bool(re.search(rb"[ACDEFGHIKLMNPQRSTVWY]", toks[2])) and len(trim(toks[2])) == 1


def expected_cache(data, stem):
    lines = data.split(b"\n")
    if data.endswith(b"\n"):
        lines = lines[:-1]
    if data == b"":
        lines = []
    lines = [l[:-1] if l.endswith(b"\r") else l for l in lines]
    files, invalid = [], []
    pos, chunk = 0, 0
    while True:
        block = lines[pos:pos + 1000]
        pos += len(block)
        content = []
        for k, l in enumerate(block):
            if valid(l):
                content.append(l.upper())
            else:
                invalid.append(b"%d=%s" % (pos - len(block) + k + 1, l))
        files.append(("%s_%d.txt" % (stem, chunk), content))
        chunk += 1
        if pos >= len(lines) or len(invalid) >= 50:
            break
    return files, invalid


def rand_coord(rng, bad):
    aa = "ACDEFGHIKLMNPQRSTVWY"
    sep = lambda: rng.choice([" ", "\t", ",", " , ", ",,", "   ", "\t,"])
    pep = rng.choice(["NP_%06d" % rng.randint(1, 999999), "np_%d" % rng.randint(1, 99999), "xNP_12"])
    res = rng.choice(aa)
    line = pep + sep() + str(rng.randint(1, 3000)) + sep() + res
    if bad:
        line = rng.choice([
            pep + sep() + "76a" + sep() + res,
            pep + sep() + "12" + sep() + res.lower() if rng.random() < 0.5 else pep + sep() + "12" + sep() + "KK",
            pep + sep() + "12" + sep() + res + ",",
            pep + sep() + "12" + sep() + res + sep() + "X",
            "NM_000041 12 " + res,
            "",
            pep + " 12",
        ])
    elif rng.random() < 0.1:
        line = "  " + line + " \r"
    return line


def check_cache(tmp):
    rng = random.Random(7)
    cases = []
    for n, bad_rate in [(2500, 0), (1000, 0), (1001, 0), (0, 0), (3100, 0.0005), (1500, 0.06), (4200, 0.002)]:
        lines = [rand_coord(rng, rng.random() < bad_rate) for _ in range(n)]
        cases.append(lines)
    # lines 3 and 2000 invalid
    lines = [rand_coord(rng, False) for _ in range(2400)]
    lines[2] = "NP_000252 76a K"
    lines[1999] = "NP_000252,76,k"
    cases.append(lines)
    for ci, lines in enumerate(cases):
        folder = tempfile.mkdtemp(dir=tmp)
        path = os.path.join(tmp, "variants%d.txt" % ci)
        data = ("\n".join(lines) + ("\n" if lines else "")).encode()
        with open(path, "wb") as f:
            f.write(data)
        files, invalid = expected_cache(data, "variants%d" % ci)
        rc, out, err = run("mdcache", path, folder)
        if invalid:
            check("mdcache %d invalid list" % ci, out.encode().splitlines(), invalid)
            check("mdcache %d no files left" % ci, sorted(os.listdir(folder)), [])
        else:
            check("mdcache %d names" % ci, out.splitlines(), ["%s\t%d" % (n, len(c)) for n, c in files])
            for name, content in files:
                with open(os.path.join(folder, name), "rb") as f:
                    check("mdcache %d %s content" % (ci, name), f.read().splitlines(), content)
    print("coordinate files: %d cases" % len(cases))


def check_queries():
    table = [("rs7412", "rsid=\t7412"), ("RS7412", "rsid=\t7412"), ("nm_000041", "nmid=\tNM_000041"),
             ("np_000032", "npid=\tNP_000032"), ("TP53", "geneorfunc=\tTP53"), ("  apolipoprotein e ", "geneorfunc=\tAPOLIPOPROTEIN E"),
             ("abc", "Search term must have at least 4 characters"), ("   ", "Please enter a valid search term"),
             ("xrs12", "rsid=\tS12"), ("rsx", "Search term must have at least 4 characters")]
    for term, want in table:
        rc, out, err = run("mdquery", term)
        check("mdquery %r" % term, out.rstrip("\n"), want)


def main():
    with tempfile.TemporaryDirectory() as tmp:
        check_queries()
        check_replies(tmp)
        check_cache(tmp)
    if FAILURES:
        print("%d mismatches" % len(FAILURES))
        return 1
    print("all agree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
