#!/usr/bin/python3
"""Own-format sequence reading against Biopython's FASTA reader.

Real alignments are read with Bio.SeqIO, written in the own format (interleaved blocks of 60
sites, the identical symbol wherever a character equals the first sequence's in that block, a
comment, a gene command and labels between blocks, CR LF line ends for one copy), read back by
`orva_run read` and parsed again with Bio.SeqIO: names and sequences must be identical. The own
format reads "_" in a name as a blank; the runner writes blanks in FASTA names as "_".
"""
import os
import sys
import tempfile

from Bio import SeqIO

from orva_peer_helpers import fasta_rows, first_difference, orva, tally

DATA = "/usr/lib/R/site-library/phangorn/extdata/trees"
FILES = ["woodmouse.fasta", "H3N2_NA_20.fasta"]
BLOCK = 60


def own_format(records, line_end):
    seqs = [str(r.seq) for r in records]
    n_sites = len(seqs[0])
    out = ["#ORVA", "!Title %s;" % "Biopython cross-check",
           "!Format DataType=DNA NTaxa=%d NSites=%d Identical=. [comment] DataFormat=Interleaved;" % (len(seqs), n_sites),
           "!Gene=first;"]
    for start in range(0, n_sites, BLOCK):
        if start == BLOCK:
            out.append("!Domain=rest Property=Coding CodonStart=1;")
        first = seqs[0][start:start + BLOCK]
        for i, (r, s) in enumerate(zip(records, seqs)):
            piece = s[start:start + BLOCK]
            if i > 0:
                piece = "".join("." if c == f else c for c, f in zip(piece, first))
            # two lines per piece, so pieces also run over line ends
            half = len(piece) // 2
            out.append("#%s  %s\n    %s" % (r.id, piece[:half], piece[half:]))
        out.append("!Label %s;" % ("+" * len(first)))
        out.append("")
    return line_end.join(out) + line_end


def main():
    failures = 0
    checked = 0
    with tempfile.TemporaryDirectory() as tmp:
        for name in FILES:
            path = os.path.join(DATA, name)
            if not os.path.exists(path):
                print("skip (missing): " + path)
                continue
            records = list(SeqIO.parse(path, "fasta"))
            assert records and len({len(r.seq) for r in records}) == 1, name + " is not aligned"
            for line_end in ("\n", "\r\n"):
                own = os.path.join(tmp, name + ".orv")
                with open(own, "w", newline="") as f:
                    f.write(own_format(records, line_end))
                run = orva("read", own)
                if run.returncode != 0:
                    print("FAIL %s: %s" % (name, run.stderr.strip()))
                    failures += 1
                    continue
                got = fasta_rows(run.stdout)
                want = [(r.id, str(r.seq)) for r in records]
                if got != want:
                    bad = first_difference(got, want)
                    print("FAIL %s: record %d differs: %r vs %r" % (name, bad, got[bad] if bad < len(got) else None, want[bad]))
                    failures += 1
                checked += 1
    return tally(checked, failures)


if __name__ == "__main__":
    sys.exit(main())
