#!/usr/bin/python3
"""NEXUS reading against Biopython's Nexus reader and DendroPy.

Hand-written fixtures (interleaved, quoted labels, wrapped rows, MATCHCHAR, TREES with TRANSLATE)
and files written here by independent writers (ape's write.nexus.data and write.nexus through
Rscript, among them the whole woodmouse alignment interleaved and not; DendroPy's NEXUS writer;
Biopython's, for 400 x 2,500 residues with quoted names) are read by `orva_run read` / `orva_run nexustrees` (trees through the Newick reader) and by the
peers: names and sequences must be identical, trees must be equal by Robinson-Foulds distance 0.
Names are compared without quotes and with blanks written as "_".
"""
import os
import sys
import tempfile

import dendropy
from Bio import AlignIO, SeqIO
from Bio.Align import MultipleSeqAlignment
from Bio.Seq import Seq
from Bio.SeqRecord import SeqRecord
from Bio.Nexus import Nexus
from dendropy.calculate import treecompare

from orva_peer_helpers import ORVA_RUN, call, fasta_rows, rscript, tally

FIXTURES = os.path.join(os.environ["ORVA_SOURCE_DIR"], "tests", "fixtures", "nexus")
WOODMOUSE = "/usr/lib/R/site-library/phangorn/extdata/trees/woodmouse.fasta"

APE_SCRIPT = r"""
suppressMessages(library(ape))
args <- commandArgs(trailingOnly = TRUE)
data(woodmouse)
x <- woodmouse[1:8, 1:200]
write.nexus.data(x, file = args[1], format = "dna", interleaved = TRUE, charsperline = 60)
set.seed(7)
trs <- c(rtree(8, tip.label = rownames(x)), rtree(8, tip.label = rownames(x)))
write.nexus(trs, file = args[2], translate = TRUE)
write.nexus.data(woodmouse, file = args[3], format = "dna", interleaved = TRUE, charsperline = 100)
write.nexus.data(woodmouse, file = args[4], format = "dna", interleaved = FALSE)
"""


def norm_name(n):
    n = n.strip()
    if len(n) >= 2 and n[0] == "'" and n[-1] == "'":
        n = n[1:-1].replace("''", "'")
    return n.replace(" ", "_")


def orva_matrix(path):
    return fasta_rows(call([ORVA_RUN, "read", path]))


def biopython_matrix(path):
    n = Nexus.Nexus(path)
    return [(norm_name(t), str(n.matrix[t])) for t in n.taxlabels]


def dendropy_matrix(path, protein):
    kind = dendropy.ProteinCharacterMatrix if protein else dendropy.DnaCharacterMatrix
    m = kind.get(path=path, schema="nexus", preserve_underscores=True)
    return [(norm_name(t.label), str(m[t])) for t in m]


def compare(what, got, want, upper=False):
    if upper:
        got = [(a, b.upper()) for a, b in got]
        want = [(a, b.upper()) for a, b in want]
    if got == want:
        return 0
    print("FAIL %s:\n  orva %r\n  peer %r" % (what, got[:3], want[:3]))
    return 1


def compare_trees(path):
    taxa = dendropy.TaxonNamespace()
    # the Newick writer writes blanks of names as "_": both sides read "_" as a blank
    peer = dendropy.TreeList.get(path=path, schema="nexus", taxon_namespace=taxa,
                                rooting="force-unrooted")
    lines = call([ORVA_RUN, "nexustrees", path]).splitlines()
    ours = [dendropy.Tree.get(data=l, schema="newick", taxon_namespace=taxa,
                            rooting="force-unrooted") for l in lines]
    if len(ours) != len(peer):
        print("FAIL %s: %d trees, peer %d" % (path, len(ours), len(peer)))
        return 1
    bad = 0
    # the [&R] and [&U] comments are not part of the tree text: compare the unrooted topologies
    for i, (a, b) in enumerate(zip(ours, peer)):
        a.encode_bipartitions()
        b.encode_bipartitions()
        rf = treecompare.symmetric_difference(a, b)
        if rf != 0:
            print("FAIL %s tree %d: RF %d" % (path, i, rf))
            bad += 1
    return bad


def main():
    failures = 0
    checked = 0
    with tempfile.TemporaryDirectory() as tmp:
        ape_data = os.path.join(tmp, "ape_data.nex")
        ape_trees = os.path.join(tmp, "ape_trees.nex")
        # the whole woodmouse alignment (15 x 965), interleaved and one row a taxon
        ape_whole = [os.path.join(tmp, "ape_whole_%s.nex" % k) for k in ("interleaved", "sequential")]
        rscript(tmp, APE_SCRIPT, ape_data, ape_trees, *ape_whole)

        # Biopython's writer: 400 x 2,500 residues, names with blanks (quoted), one row a taxon
        bio = os.path.join(tmp, "biopython.nex")
        rng = __import__("random").Random(5)
        ancestor = [rng.choice("ACGT") for _ in range(2500)]
        records = []
        for i in range(400):
            s = list(ancestor)
            for _ in range(150):
                s[rng.randrange(len(s))] = rng.choice("ACGT-")
            records.append(SeqRecord(Seq("".join(s)), id="taxon %d" % i, annotations={"molecule_type": "DNA"}))
        AlignIO.write(MultipleSeqAlignment(records), bio, "nexus")

        # DendroPy writes a TAXA block, a CHARACTERS block and a TREES block into one file.
        dpy = os.path.join(tmp, "dendropy.nex")
        seqs = {r.id: str(r.seq)[:150] for r in list(SeqIO.parse(WOODMOUSE, "fasta"))[:7]}
        taxa = dendropy.TaxonNamespace()
        m = dendropy.DnaCharacterMatrix.from_dict(seqs, taxon_namespace=taxa)
        trees = dendropy.TreeList(taxon_namespace=taxa)
        for seed in (1, 2, 3):
            trees.append(dendropy.simulate.treesim.birth_death_tree(
                birth_rate=1.0, death_rate=0.0, taxon_namespace=taxa, num_extant_tips=len(taxa),
                rng=__import__("random").Random(seed)))
        ds = dendropy.DataSet()
        ds.attach_taxon_namespace(taxa)
        ds.add_char_matrix(m)
        ds.add_tree_list(trees)
        ds.write(path=dpy, schema="nexus")

        data_files = [(os.path.join(FIXTURES, f), f == "quoted.nex")
                      for f in ("interleaved.nex", "quoted.nex", "wrapped.nex", "matchchar.nex")]
        data_files += [(ape_data, False), (dpy, False), (bio, False)] + [(f, False) for f in ape_whole]
        for path, protein in data_files:
            ours = orva_matrix(path)
            failures += compare(path + " vs Biopython", ours, biopython_matrix(path))
            failures += compare(path + " vs DendroPy", ours, dendropy_matrix(path, protein), upper=True)
            checked += 1
        for path in (os.path.join(FIXTURES, "trees_translate.nex"), ape_trees, dpy):
            failures += compare_trees(path)
            checked += 1
    return tally(checked, failures)


if __name__ == "__main__":
    sys.exit(main())
