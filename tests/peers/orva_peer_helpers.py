"""What the Python peer scripts share (as orva_peer_helpers.R does for the R ones): the runner,
counted failures, FASTA and PHYLIP writing, copies of an alignment in the other formats the program
opens, the peer programs (Rscript, IQ-TREE) run in a folder, and the final report. Needs ORVA_RUN in
the environment; ORVA_PEERS_FULL=1 asks for the long data sets."""
import atexit
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# [name, sequence] of each record of a FASTA file: the first word of the header, the lines joined
from simulated_sets import read_fasta as read_fasta_file  # noqa: E402,F401

ORVA_RUN = os.environ["ORVA_RUN"]
FULL = os.environ.get("ORVA_PEERS_FULL") == "1"
IQTREE = shutil.which("iqtree2")
RSCRIPT = shutil.which("Rscript")
failures = []

# phangorn's Laurasiatherian as laura.fasta and its NJ tree (lengths below 1e-6 raised) as laura.nwk.
R_LAURA_NJ = r'''
suppressMessages({library(ape); library(phangorn)})
data(Laurasiatherian)
write.phyDat(Laurasiatherian, "laura.fasta", format = "fasta")
t <- NJ(dist.ml(Laurasiatherian)); t$edge.length[t$edge.length < 1e-6] <- 1e-6
write.tree(t, "laura.nwk")'''


def work_folder(prefix):
    """A new temporary folder, removed with all it holds when the script ends."""
    folder = tempfile.mkdtemp(prefix=prefix)
    atexit.register(shutil.rmtree, folder, ignore_errors=True)
    return folder


def counted(*args, timeout=60):
    """The runner's completed process; a failure is counted with the runner's messages."""
    r = subprocess.run([ORVA_RUN, *args], capture_output=True, text=True, timeout=timeout)
    if r.returncode != 0:
        failures.append(f"orva_run {' '.join(args)}: {r.stderr.strip()}")
    return r


def run(*args, timeout=60):
    """The runner's standard output; a failure is counted (with the runner's messages) and gives ""."""
    r = counted(*args, timeout=timeout)
    return r.stdout if r.returncode == 0 else ""


def succeeds(*args, timeout=60):
    """The runner ended well; a failure is counted (see counted)."""
    return counted(*args, timeout=timeout).returncode == 0


def run_or_exit(*args, env=None, timeout=60):
    """The runner's standard output; a failure ends the script naming the verb and the runner's messages."""
    r = subprocess.run([ORVA_RUN, *args], capture_output=True, text=True, env=env, timeout=timeout)
    if r.returncode != 0:
        sys.exit(f"orva_run {args[0]} failed: {r.stderr}")
    return r.stdout


def orva(*args, cwd=None, timeout=None):
    """The runner's completed process, whatever its exit status (for refusals and own handling)."""
    return subprocess.run([ORVA_RUN, *args], cwd=cwd, capture_output=True, text=True, timeout=timeout)


def refused(p, *words):
    """The process ended with status 1 and its messages hold every one of Words."""
    return p.returncode == 1 and all(w in p.stderr for w in words)


def fasta_rows(text):
    """(name, sequence) of each record of FASTA Text, as Biopython reads them."""
    import io
    from Bio import SeqIO
    return [(rec.id, str(rec.seq)) for rec in SeqIO.parse(io.StringIO(text), "fasta")]


def read_back(path, *extra, timeout=60):
    """Name -> sequence of the file as the runner reads it (verb "read"); a failure is counted and gives {}."""
    r = orva("read", path, *extra, timeout=timeout)
    if r.returncode != 0:
        failures.append(f"{os.path.basename(path)}: orva_run read failed: {r.stderr.strip()}")
        return {}
    return dict(fasta_rows(r.stdout))


def seqret_read(path, fmt):
    """Name -> sequence of the file as EMBOSS seqret reads it in format Fmt."""
    r = subprocess.run(["seqret", "-sequence", f"{fmt}::{path}", "-osformat", "fasta", "-outseq", "stdout", "-auto"],
                       capture_output=True, text=True, timeout=30)
    assert r.returncode == 0, r.stderr
    return dict(fasta_rows(r.stdout))


def first_difference(got, want):
    """The index of the first row where the lists differ (the shorter length where one is the other's start)."""
    return next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want)))


def rows_differ(label, got, want, noun):
    """Got is not Want: prints where they first differ (Noun names the rows) and says so."""
    if got == want:
        return False
    bad = first_difference(got, want)
    print("FAIL %s: %d vs %d %s, first difference at %d: %r vs %r" % (
        label, len(got), len(want), noun, bad, got[bad:bad + 1], want[bad:bad + 1]))
    return True


def compare_named(label, ours, theirs, ordered=False):
    """Name -> sequence maps equal (in the same order where Ordered); a difference is counted with
    the first five names that differ."""
    if ours != theirs or (ordered and list(ours) != list(theirs)):
        diff = sorted(k for k in set(ours) | set(theirs) if ours.get(k) != theirs.get(k))
        failures.append(f"{label}: differ in {diff[:5]} (orva {len(ours)}, peer {len(theirs)} sequences)")


def call(cmd, cwd=None, timeout=900):
    """Standard output of a program run to the end in Cwd; any other exit status raises with the
    end of its messages."""
    r = subprocess.run(cmd, cwd=cwd, capture_output=True, text=True, timeout=timeout)
    if r.returncode != 0:
        raise RuntimeError(f"{' '.join(map(str, cmd[:3]))}...: exit {r.returncode}: {r.stderr.strip()[-2000:]}")
    return r.stdout


def rscript(folder, text, *args, timeout=900):
    """Text run as an R script in Folder with Args; its standard output."""
    path = os.path.join(folder, "script.R")
    with open(path, "w") as f:
        f.write(text)
    return call([RSCRIPT, "--vanilla", path] + [str(a) for a in args], folder, timeout)


def iqtree_report(folder, data, tree, model, tag, *extra, timeout=900):
    """IQ-TREE's report (Tag.iqtree) of Model on the fixed topology of Tree (-te), one thread."""
    call([IQTREE, "-s", data, "-te", tree, "-m", model, *extra, "-nt", "1", "-redo", "-quiet", "-pre", tag], folder,
         timeout)
    with open(os.path.join(folder, tag + ".iqtree")) as f:
        return f.read()


def log_likelihood(report_text):
    """The log likelihood of the tree in an IQ-TREE report."""
    return float(re.search(r"Log-likelihood of the tree: (-?[0-9.]+)", report_text).group(1))


def iqtree_lnl(folder, data, tree, model, tag, *extra):
    """IQ-TREE's log likelihood of Model on the fixed topology of Tree (see iqtree_report)."""
    return log_likelihood(iqtree_report(folder, data, tree, model, tag, *extra))


def iqtree_log(folder, fasta, model, timeout=60):
    """IQ-TREE's log of reading Fasta (in Folder) under Model without a tree search (-n 0)."""
    call([IQTREE, "-s", fasta, "-m", model, "-n", "0", "-redo", "-quiet"], folder, timeout)
    with open(os.path.join(folder, fasta + ".log")) as f:
        return f.read()


def tab_values(out):
    """The lines of Out holding a tab as a dict (first field -> the rest)."""
    return dict(line.split("\t", 1) for line in out.splitlines() if "\t" in line)


def close(a, b, rel=0.0, abs_=0.0):
    """A within Abs_ of B, or within Rel of B relative to max(1, |B|)."""
    return abs(a - b) <= max(abs_, rel * max(1.0, abs(b)))


def check(ok, what):
    """What is counted as a failure unless Ok."""
    if not ok:
        failures.append(what)


def report(ok, label, text):
    """Prints "ok" or "FAIL", Label and Text; a failure is counted by its label."""
    print(f"{'ok' if ok else 'FAIL'} {label}: {text}")
    if not ok:
        failures.append(label)


def read_paml_seqs(path):
    """Rows of (name, sequence) of a PHYLIP header followed by each name on a line of its own and
    its sequence's lines (PAML's sequential layout)."""
    lines = [l.strip() for l in open(path) if l.strip()]
    n, length = map(int, lines[0].split()[:2])
    rows, i = [], 1
    while len(rows) < n:
        name, seq = lines[i], ""
        i += 1
        while len(seq) < length:
            seq += lines[i].replace(" ", "")
            i += 1
        rows.append((name, seq))
    return rows


def read_paml(path):
    """Names and sequences of a PAML sequential or interleaved ("I") nucleotide file."""
    tokens = open(path).read().replace("\r", "").split("\n")
    head = tokens[0].split()
    n, length, interleaved = int(head[0]), int(head[1]), len(head) > 2 and "I" in head[2:]
    lines = [l for l in tokens[1:] if l.strip()]
    names, seqs = [], []
    if interleaved:
        names = [l.split()[0] for l in lines[:n]]
        seqs = [""] * n
        k = 0
        for l in lines[n:]:
            if re.fullmatch(r"[\d\s]+", l):
                continue
            seqs[k % n] += re.sub(r"[^A-Za-z.\-?]", "", l)
            k += 1
    else:
        i = 0
        while len(names) < n:
            # A name ends at two spaces (PAML's rule: "ce macaque" is one name).
            parts = re.split(r"\s{2,}", lines[i].strip(), maxsplit=1)
            names.append(parts[0])
            s = re.sub(r"[^A-Za-z.\-?]", "", parts[1]) if len(parts) > 1 else ""
            i += 1
            while len(s) < length:
                s += re.sub(r"[^A-Za-z.\-?]", "", lines[i])
                i += 1
            seqs.append(s)
    seqs = [s[:length].upper() for s in seqs]
    first = seqs[0]
    seqs = [first] + ["".join(f if c == "." else c for c, f in zip(s, first)) for s in seqs[1:]]
    return names, seqs


def write_fasta(path, rows):
    """Rows of (name, sequence) as a FASTA file; returns the path."""
    with open(path, "w") as f:
        for n, s in rows:
            f.write(f">{n}\n{s}\n")
    return path


def phylip_text(rows, sep=" "):
    """Rows of (name, sequence) as sequential PHYLIP text, each name and its sequence parted by Sep."""
    return "%d %d\n" % (len(rows), len(rows[0][1])) + "".join(f"{n}{sep}{s}\n" for n, s in rows)


def write_phylip(path, rows, sep=" "):
    """Rows of (name, sequence) as a sequential PHYLIP file (see phylip_text); returns the path."""
    with open(path, "w") as f:
        f.write(phylip_text(rows, sep))
    return path


def write_copies(stem, rows, datatype="DNA"):
    """The alignment Rows as Stem.fas, Stem.nex and Stem.orv (datatype DNA or Protein)."""
    fas, nex, orv = stem + ".fas", stem + ".nex", stem + ".orv"
    write_fasta(fas, rows)
    n, sites = len(rows), len(rows[0][1])
    with open(nex, "w") as f:
        f.write("#NEXUS\nBEGIN DATA;\n  DIMENSIONS NTAX=%d NCHAR=%d;\n  FORMAT DATATYPE=%s MISSING=? GAP=-;\n  MATRIX\n"
                % (n, sites, datatype))
        for name, seq in rows:
            f.write(f"    {name} {seq}\n")
        f.write("  ;\nEND;\n")
    with open(orv, "w") as f:
        f.write("#Orva\n!Format DataType=%s NTaxa=%d NSites=%d Indel=- Missing=?;\n" % (datatype, n, sites))
        for name, seq in rows:
            f.write(f"#{name}\n{seq}\n")
    return [fas, nex, orv]


def same_on_copies(verb, files, *args, ignore=("Data Filename:", "Data Title:")):
    """Verb gives on each copy (the file goes first) what it gives on the first file, but for lines
    that name the file itself (starting with one of Ignore)."""
    def output(f):
        return [line for line in run(verb, f, *args).splitlines() if not line.startswith(ignore)]
    first = output(files[0])
    for f in files[1:]:
        if output(f) != first:
            failures.append(f"{verb} on {os.path.basename(f)} differs from {os.path.basename(files[0])}")


def tally(checked, failed, what="files"):
    """Prints how many What were checked and how many failed; returns the exit status (1 where one
    failed or none was checked)."""
    print("%d %s checked, %d failures" % (checked, what, failed))
    return 1 if failed or not checked else 0


def finish(success, failed="{list}", sep="\n"):
    """With failures: prints Failed (its {count} the number of failures, its {list} them joined by
    Sep) and exits 1; without: prints Success (None prints nothing)."""
    if failures:
        print(failed.format(count=len(failures), list=sep.join(failures)))
        sys.exit(1)
    if success is not None:
        print(success)
