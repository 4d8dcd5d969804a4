#!/usr/bin/python3
"""Names that hold ';', '#' or '!', through orva_run as the program reads and writes them:
- phangorn's primates.dna written by Biopython (Clustal, PHYLIP) and EMBOSS seqret (MSF, PIR,
  NBRF, IG) into files whose names hold ';', '#' and '!': each converted file reads back with the
  sequences Biopython reads from primates.dna;
- phangorn's woodmouse.nxs with taxon labels holding ';', written by DendroPy (quoted labels in
  TAXA and CHARACTERS blocks): read as DendroPy reads it (';' then blanked, as in every sequence
  name);
- phangorn's RAxML bipartition tree of woodmouse with such labels and its supports scaled beyond
  the 64-bit integers, written by DendroPy: `orva_run newick` gives a tree that DendroPy, Biopython
  and ape read back with the same names, the same topology and the same supports.
usage: reserved_names.py (ORVA_RUN in the environment)"""
import os
import shutil
import subprocess
import tempfile

import dendropy
from Bio import AlignIO, Phylo
from dendropy.calculate import treecompare

from orva_peer_helpers import compare_named as compare, failures, fasta_rows, finish, run

EXTDATA = "/usr/lib/R/site-library/phangorn/extdata"


def fasta(text):
    return {name: seq.upper() for name, seq in fasta_rows(text)}


with tempfile.TemporaryDirectory() as tmp:
    def path(name):
        return os.path.join(tmp, name)

    # Converted files: the title is the file's name, which must not stop the text reading back.
    primates = path("primates.phy")
    shutil.copy(os.path.join(EXTDATA, "trees", "primates.dna"), primates)
    aln = AlignIO.read(primates, "phylip")
    theirs = {r.id.replace(" ", "_"): str(r.seq).upper() for r in aln}
    AlignIO.write(aln, path("a;b.aln"), "clustal")
    AlignIO.write(aln, path("c#d!.phy"), "phylip")
    for fmt, name in [("msf", "e!f.msf"), ("pir", "g;h#i!.pir"), ("nbrf", "j#k.nbrf"), ("ig", "l;m.ig")]:
        subprocess.run(["seqret", "-sequence", f"phylip::{primates}", "-osformat", fmt, "-outseq", path(name),
                        "-auto"], check=True, timeout=30)
    for name in ["a;b.aln", "c#d!.phy", "e!f.msf", "g;h#i!.pir", "j#k.nbrf", "l;m.ig"]:
        extra = ["--interleaved"] if name.endswith(".phy") else []
        compare(f"{name} converted", fasta(run("read", path(name), *extra)), theirs)

    # NEXUS data with quoted labels holding ';'.
    woodmouse = dendropy.DnaCharacterMatrix.get(path=os.path.join(EXTDATA, "trees", "woodmouse.nxs"),
                                                schema="nexus")
    for i, taxon in enumerate(woodmouse.taxon_namespace):
        if i % 2 == 0:
            taxon.label = taxon.label.replace("No", "No;", 1)
    nexus = path("semicolons.nex")
    woodmouse.write(path=nexus, schema="nexus")
    with open(nexus) as f:
        assert "'No;" in f.read(), "DendroPy quotes labels holding ';'"
    peer = dendropy.DnaCharacterMatrix.get(path=nexus, schema="nexus")
    # The label is read whole; as every reader does, the active data then blank ';' (outside the
    # alphabet of sequence names), which the runner writes as '_'.
    compare("NEXUS with quoted ';' labels", fasta(run("read", nexus)),
            {t.label.replace(";", "_").replace(" ", "_"): str(s).upper() for t, s in peer.items()})

    # Newick with such labels and supports beyond 2^63.
    tree = dendropy.Tree.get(path=os.path.join(EXTDATA, "trees", "RAxML_bipartitions.woodmouse"), schema="newick")
    for i, taxon in enumerate(tree.taxon_namespace):
        if i % 2 == 0:
            taxon.label = taxon.label.replace("No", "No;", 1)
    scaled = 0
    for node in tree.internal_nodes():
        if node.label:
            node.label = "%de18" % int(node.label)
            scaled += 1
    assert scaled > 5, "the tree has supports"
    source = path("semicolons.nwk")
    tree.write(path=source, schema="newick", suppress_rooting=True)
    written = run("newick", source)
    if not written.strip():
        finish("")  # the runner's failure is counted
    with open(path("orva.nwk"), "w") as f:
        f.write(written)

    ns = dendropy.TaxonNamespace()
    before = dendropy.Tree.get(path=source, schema="newick", taxon_namespace=ns, rooting="force-unrooted")
    after = dendropy.Tree.get(path=path("orva.nwk"), schema="newick", taxon_namespace=ns, rooting="force-unrooted")
    if len(ns) != len(before.leaf_nodes()):
        failures.append(f"Newick: ORVA's names differ from the source's ({sorted(t.label for t in ns)[:4]}...)")
    if treecompare.symmetric_difference(before, after) != 0:
        failures.append("Newick: the topology changed")

    def supports(t):
        t.encode_bipartitions()
        return {n.edge.bipartition.split_bitmask: float(n.label)
                for n in t.internal_nodes() if n.parent_node is not None and n.label}
    sb, sa = supports(before), supports(after)
    off = [k for k in sb if k in sa and abs(sa[k] - sb[k]) > 1e-12 * abs(sb[k])]
    if len(sa) < scaled - 1 or off:
        failures.append(f"Newick: supports beyond 2^63 not kept ({len(sa)} of {scaled}, {len(off)} differ; "
                        f"e.g. {[(sb[k], sa[k]) for k in off[:2]]})")
    names = sorted(t.label for t in before.taxon_namespace)
    bio = sorted(c.name for c in Phylo.read(path("orva.nwk"), "newick").get_terminals())
    if bio != names:
        failures.append(f"Newick: Biopython reads other names {bio[:3]}")
    r = subprocess.run(["Rscript", "-e", "suppressMessages(library(ape)); t <- read.tree(commandArgs(TRUE)[1]); "
                        "cat(gsub(\"^'|'$\", '', t$tip.label), sep='\\n'); cat('#', range(as.numeric(t$node.label), "
                        "na.rm=TRUE), '\\n')", path("orva.nwk")], capture_output=True, text=True, timeout=60)
    lines = r.stdout.splitlines()
    ape_names = sorted(line.replace("_", " ") for line in lines if not line.startswith("#"))
    if r.returncode != 0 or ape_names != names:
        failures.append(f"Newick: ape reads other names {ape_names[:3]} {r.stderr.strip()[:200]}")
    ape_range = [float(x) for x in lines[-1].split()[1:]] if lines and lines[-1].startswith("#") else []
    if not ape_range or min(ape_range) < 1e18:
        failures.append(f"Newick: ape reads the supports as {ape_range}")

finish("Names with ';', '#' and '!' and supports beyond 2^63 read back in every peer")
