"""What the Python peer scripts share (as orva_peer_helpers.R does for the R ones): the runner,
counted failures, FASTA writing, copies of an alignment in the other formats the program opens,
and the final report. Needs ORVA_RUN in the environment."""
import os
import subprocess
import sys

ORVA_RUN = os.environ["ORVA_RUN"]
failures = []


def run(*args, timeout=60):
    """The runner's standard output; a failure is counted (with the runner's messages) and gives ""."""
    r = subprocess.run([ORVA_RUN, *args], capture_output=True, text=True, timeout=timeout)
    if r.returncode != 0:
        failures.append(f"orva_run {' '.join(args)}: {r.stderr.strip()}")
        return ""
    return r.stdout


def write_fasta(path, rows):
    """Rows of (name, sequence) as a FASTA file; returns the path."""
    with open(path, "w") as f:
        for n, s in rows:
            f.write(f">{n}\n{s}\n")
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


def finish(success):
    """Prints the failures and exits 1, or prints Success."""
    if failures:
        print("\n".join(failures))
        sys.exit(1)
    print(success)
