#!/usr/bin/python3
"""The Sequence Data Explorer's site classes against IQ-TREE and its motif marks against EMBOSS fuzznuc.

IQ-TREE: on the gap-free alignments of sitecounts_iqtree.py, `orva_run explorer --highlight` with
conserved, parsim and singleton shows in its status text the counts IQ-TREE logs, over the used
sites; variable sites are informative plus singleton sites.

fuzznuc: on IQ-TREE's example alignment with its gaps kept and on a simulated gapped alignment,
the cells `orva_run explorer --motif` marks are exactly the residues that fuzznuc's forward hits
cover on each gap-stripped sequence, mapped back to alignment columns. Motifs with '-' are checked
as a table of expected marks.
"""
import os
import random
import re
import tempfile

from orva_peer_helpers import call, failures, finish, run, write_fasta
from sitecounts_iqtree import iqtree_counts, real_alignment, simulated

EXAMPLE = "/usr/share/doc/iqtree/examples/example.phy"


def ranges_to_set(text):
    cols = set()
    for part in filter(None, text.split(",")):
        a, _, b = part.partition("-")
        cols.update(range(int(a), int(b or a) + 1))
    return cols


def explorer(*args):
    out = run("explorer", *args)
    status, rows = {}, {}
    for line in out.splitlines():
        key, _, value = line.partition("\t")
        if key.startswith("status") or key == "highlighted":
            status[key] = value
        else:
            rows[key] = ranges_to_set(value)
    return status, rows


def check_site_counts(folder):
    cases = [("real", real_alignment(), False), ("nucleotides", simulated("ACGT", 12, 600, 0.15, 7), False),
             ("proteins", simulated("ACDEFGHIKLMNPQRSTVWY", 8, 300, 0.2, 11), True)]
    labels = {"conserved": ("Conserved", "constant"), "parsim": ("Parsim-info", "parsimony-informative"),
              "singleton": ("Singleton", "singleton"), "variable": ("Variable", "variable")}
    for label, (names, seqs), protein in cases:
        fasta = os.path.join(folder, label + ".fas")
        write_fasta(fasta, zip(names, seqs))
        theirs = iqtree_counts(folder, fasta, "Poisson" if protein else "JC")
        extra = ["--datatype=protein"] if protein else []
        for cls, (text, key) in labels.items():
            status, _ = explorer(fasta, "--highlight", cls, *extra)
            m = re.fullmatch(text + r": (\d+)/(\d+)", status.get("status1", ""))
            if m is None:
                failures.append("%s %s: status text %r" % (label, cls, status.get("status1")))
                continue
            count, total = int(m.group(1)), int(m.group(2))
            if count != theirs[key] or total != len(seqs[0]):
                failures.append("%s %s: orva %d/%d, IQ-TREE %d/%d" % (label, cls, count, total, theirs[key], len(seqs[0])))
            if len(ranges_to_set(status.get("highlighted", ""))) != count:
                failures.append("%s %s: the highlighted ranges do not hold %d sites" % (label, cls, count))


def gapped_example():
    with open(EXAMPLE) as f:
        lines = [line.split() for line in f.read().splitlines()[1:] if line.strip()]
    return [(l[0], l[1].upper()) for l in lines]


def gapped_simulated():
    rng = random.Random(23)
    rows = []
    for i in range(8):
        s = [rng.choice("ACGT") for _ in range(500)]
        for _ in range(12):
            at = rng.randrange(500)
            for k in range(rng.randint(1, 6)):
                if at + k < 500:
                    s[at + k] = "-"
        rows.append(("g%d" % i, "".join(s)))
    return rows


def fuzznuc_cover(fasta, motif, folder, records):
    """Per sequence, the alignment columns (1-based) of the residues that forward hits cover."""
    report = os.path.join(folder, "hits.txt")
    call(["fuzznuc", "-sequence", fasta, "-pattern", motif, "-pmismatch", "0", "-complement", "N",
          "-rformat", "excel", "-outfile", report, "-auto"])
    columns = {name: [i + 1 for i, c in enumerate(seq) if c != "-"] for name, seq in records}
    cover = {name: set() for name, _ in records}
    with open(report) as f:
        for line in f:
            cols = line.rstrip("\n").split("\t")
            if cols[0] == "SeqName" or len(cols) < 3:
                continue
            for pos in range(int(cols[1]), int(cols[2]) + 1):
                cover[cols[0]].add(columns[cols[0]][pos - 1])
    return cover


def check_motifs(folder):
    for label, records in (("example", gapped_example()), ("simulated", gapped_simulated())):
        aligned = write_fasta(os.path.join(folder, label + ".fas"), records)
        stripped = write_fasta(os.path.join(folder, label + "-stripped.fas"),
                               [(n, s.replace("-", "")) for n, s in records])
        for motif in ("ACGT", "TATA", "GATTACA", "RYW", "ANNT", "GRYA", "WWSW", "YNR"):
            _, ours = explorer(aligned, "--motif", motif)
            theirs = fuzznuc_cover(stripped, motif, folder, records)
            if not any(theirs.values()):
                failures.append("%s %s: fuzznuc found nothing, the case proves nothing" % (label, motif))
            for name, _ in records:
                if ours.get(name, set()) != theirs[name]:
                    only_ours = sorted(ours.get(name, set()) - theirs[name])[:5]
                    only_theirs = sorted(theirs[name] - ours.get(name, set()))[:5]
                    failures.append("%s %s %s: only ours %s; only fuzznuc's %s" % (label, motif, name, only_ours, only_theirs))


def check_gap_motifs(folder):
    """Motifs holding '-' match the raw columns, gaps included."""
    records = [("a", "ACG-TTACGA"), ("b", "AC--TTAC-A"), ("c", "TTTTTTTTTT")]
    fasta = write_fasta(os.path.join(folder, "dash.fas"), records)
    table = [("G-T", {"a": {3, 4, 5}, "b": set(), "c": set()}),
             ("C--T", {"a": set(), "b": {2, 3, 4, 5}, "c": set()}),
             ("C-A", {"a": set(), "b": {8, 9, 10}, "c": set()}),
             ("N-N", {"a": {3, 4, 5}, "b": {2, 3, 4, 5, 8, 9, 10}, "c": set()}),
             ("TTTTTTTTTTT-", {"a": set(), "b": set(), "c": set()})]
    for motif, want in table:
        _, ours = explorer(fasta, "--motif", motif)
        for name, cols in want.items():
            if ours.get(name, set()) != cols:
                failures.append("dash %s %s: %s, expected %s" % (motif, name, sorted(ours.get(name, set())), sorted(cols)))


with tempfile.TemporaryDirectory() as work:
    check_site_counts(work)
    check_motifs(work)
    check_gap_motifs(work)

finish("explorer site classes agree with IQ-TREE, motif marks with fuzznuc")
