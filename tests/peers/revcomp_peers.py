#!/usr/bin/python3
"""The text editor's reverse complement against EMBOSS revseq and Biopython's reverse_complement.

Texts: IQ-TREE's example sequences, one after the other, and a simulated text of A, C, G, T and N
in both cases; both wrapped at 60 columns (LF and CR LF). `orva_run sequtil revcomp` must equal
both peers once line breaks are removed, and keep one line break wherever the text had one.
"""
import os
import random
import subprocess

from Bio.Seq import reverse_complement

from orva_peer_helpers import ORVA_RUN, call, check, failures, finish, work_folder

EXAMPLE = "/usr/share/doc/iqtree/examples/example.phy"


def example_text():
    with open(EXAMPLE) as f:
        rows = [line.split() for line in f.read().splitlines()[1:] if line.strip()]
    return "".join(r[1] for r in rows)


def simulated_text(size, seed):
    rng = random.Random(seed)
    return "".join(rng.choices("ACGTNacgtn", k=size))


def wrapped(seq, eol):
    return eol.join(seq[i:i + 60] for i in range(0, len(seq), 60)) + eol


def revseq(folder, seq):
    path = os.path.join(folder, "in.fa")
    with open(path, "w") as f:
        f.write(">s\n" + wrapped(seq, "\n"))
    out = os.path.join(folder, "out.fa")
    call(["revseq", "-sequence", path, "-outseq", out, "-auto"], cwd=folder)
    with open(out) as f:
        return "".join(line.strip() for line in f.read().splitlines()[1:])


def compare(folder, label, seq):
    want_emboss = revseq(folder, seq)
    want_bio = reverse_complement(seq)
    check(want_emboss == want_bio, f"{label}: the peers differ")
    for eol, tag in (("\n", "lf"), ("\r\n", "crlf")):
        path = os.path.join(folder, f"{label}.{tag}.txt")
        with open(path, "w", newline="") as f:
            f.write(wrapped(seq, eol))
        # bytes, so that CR LF reaches the comparison as written
        r = subprocess.run([ORVA_RUN, "sequtil", "revcomp", path], capture_output=True, timeout=300)
        if r.returncode != 0:
            failures.append(f"sequtil revcomp {label} {tag}: {r.stderr.decode(errors='replace').strip()}")
            continue
        ours = r.stdout.decode("ascii")
        ours = ours[:-1] if ours.endswith("\n") else ours
        # the text was trimmed: as many line breaks as it had inside, in their own form
        check(ours.count(eol) == wrapped(seq, eol).count(eol) - 1, f"{label} {tag}: line breaks lost")
        if eol == "\r\n":
            check("\n\r" not in ours.replace("\r\n", ""), f"{label} {tag}: LF CR left in the result")
        flat = ours.replace("\r", "").replace("\n", "")
        check(flat == want_emboss, f"{label} {tag}: differs from revseq")
        check(flat == want_bio, f"{label} {tag}: differs from Biopython")


def main():
    folder = work_folder("revcomp_")
    compare(folder, "example", example_text())
    compare(folder, "simulated", simulated_text(10_000_000, 11))
    finish("reverse complement equals revseq and Biopython")


if __name__ == "__main__":
    main()
