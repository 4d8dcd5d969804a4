#!/usr/bin/python3
"""Real files that tripped the readers, read through orva_run as the program reads them:
- strict PHYLIP and IG files whose names hold blanks (phangorn's primates.dna, files written by
  Biopython and by EMBOSS seqret) read as Biopython reads them, blanks in names becoming '_';
- PIR files with comment and annotation lines (written by hand, and EMBOSS's annotated test
  entries of the emboss-test package) read as seqret reads them;
- FASTA, NEXUS and PHYLIP files with a UTF-8 byte-order mark read as the same files without it;
- the NEXUS data files phangorn ships in its extdata folder read as Biopython's Nexus reader does;
- a bad residue put into PHYLIP, Clustal and MSF files written by Biopython and seqret is reported
  on its line of the user's file (counted from 0, as for own-format files), not of the converted text.
usage: reader_faults.py (ORVA_RUN in the environment)"""
import os
import shutil
import subprocess
import tempfile

from Bio import AlignIO, SeqIO
from Bio.Nexus import Nexus

from orva_peer_helpers import compare_named, failures, finish, orva, read_back, seqret_read

EXTDATA = "/usr/lib/R/site-library/phangorn/extdata"
EMBOSS_TEST = "/usr/share/EMBOSS/test/data"
def orva_read(path, *extra):
    return {name: seq.upper() for name, seq in read_back(path, *extra).items()}


def underscored(seqs):
    return {k.strip().replace(" ", "_"): v.upper() for k, v in seqs.items()}


def compare(label, ours, theirs):
    compare_named(label, ours, underscored(theirs), ordered=True)


with tempfile.TemporaryDirectory() as tmp:
    def path(name):
        return os.path.join(tmp, name)

    # Names with blanks: the real file, Biopython's strict writer, EMBOSS's PHYLIP and IG writers
    # and a hand-written IG file.
    primates = path("primates.phy")
    shutil.copy(os.path.join(EXTDATA, "trees", "primates.dna"), primates)
    bio = {r.id: str(r.seq) for r in AlignIO.read(primates, "phylip")}
    assert any(" " in name for name in bio), "primates.dna has names with blanks"
    compare("primates.dna (strict PHYLIP, interleaved)", orva_read(primates, "--interleaved"), bio)
    AlignIO.write(AlignIO.read(primates, "phylip"), path("bio_strict.phy"), "phylip")
    compare("strict PHYLIP by Biopython", orva_read(path("bio_strict.phy"), "--interleaved"),
            {r.id: str(r.seq) for r in AlignIO.read(path("bio_strict.phy"), "phylip")})
    for fmt, name in [("phylip", "emboss.phylip"), ("ig", "emboss.ig")]:
        subprocess.run(["seqret", "-sequence", f"phylip::{primates}", "-osformat", fmt, "-outseq", path(name), "-auto"],
                       check=True, timeout=30)
        theirs = ({r.id: str(r.seq) for r in AlignIO.read(path(name), "phylip")} if fmt == "phylip"
                  else {r.id: str(r.seq) for r in SeqIO.parse(path(name), "ig")})
        compare(f"{fmt} by seqret", orva_read(path(name), *(["--interleaved"] if fmt == "phylip" else [])), theirs)
    with open(path("blanks.ig"), "w") as f:
        for name, seq in bio.items():
            f.write(f";written by hand\n{name}\n{seq[:120]}\n{seq[120:]}1\n")
    compare("IG by hand", orva_read(path("blanks.ig")), {r.id: str(r.seq) for r in SeqIO.parse(path("blanks.ig"), "ig")})

    # PIR comments before the first entry and annotated entries.
    with open(path("comments.pir"), "w") as f:
        f.write("C; an alignment in the PIR format, written by hand\nC; second comment\n\n")
        for name, seq in list(bio.items())[:6]:
            f.write(f">P1;{name.replace(' ', '_')}\nsequence:{name}: : : : ::: 0.00: 0.00\n{seq[:100]}\n{seq[100:]}*\n\n")
    compare("PIR with comments", orva_read(path("comments.pir")), seqret_read(path("comments.pir"), "pir"))
    # (feat.pir holds feature tables only: seqret reads no sequence from it.)
    for name in ["cchu.pir", "modeler.pir"]:
        source = os.path.join(EMBOSS_TEST, name)
        target = path(name)
        shutil.copy(source, target)
        theirs = seqret_read(target, "pir")
        compare(f"EMBOSS test entries {os.path.basename(source)}", orva_read(target), theirs)

    # Byte-order marks.
    shutil.copy(primates, path("plain.phy"))
    SeqIO.write(SeqIO.parse(path("comments.pir"), "pir"), path("plain.fasta"), "fasta")
    shutil.copy(os.path.join(EXTDATA, "trees", "woodmouse.nxs"), path("plain.nex"))
    for plain, extra in [("plain.phy", ["--interleaved"]), ("plain.fasta", []), ("plain.nex", [])]:
        marked = path("bom_" + plain)
        with open(path(plain), "rb") as src, open(marked, "wb") as dst:
            dst.write(b"\xef\xbb\xbf" + src.read())
        without = orva_read(path(plain), *extra)
        if not without or orva_read(marked, *extra) != without:
            failures.append(f"{plain}: a byte-order mark changes what is read")

    # phangorn's NEXUS data files.
    for source in [os.path.join(EXTDATA, "mites.nex"), os.path.join(EXTDATA, "trees", "woodmouse.nxs")]:
        target = path(os.path.basename(source).replace(".nxs", ".nex"))
        shutil.copy(source, target)
        nexus = Nexus.Nexus(target)
        compare(f"phangorn extdata {os.path.basename(source)}", orva_read(target),
                {name.strip("'"): str(nexus.matrix[name]) for name in nexus.taxlabels})

    # A bad residue late in converted files: the message names the user's line.
    AlignIO.write(AlignIO.read(primates, "phylip"), path("bio.aln"), "clustal")
    subprocess.run(["seqret", "-sequence", f"phylip::{primates}", "-osformat", "msf", "-outseq", path("seqret.msf"),
                    "-auto"], check=True, timeout=30)
    for name, extra in [("bio_strict.phy", ["--interleaved"]), ("bio.aln", []), ("seqret.msf", [])]:
        with open(path(name)) as f:
            lines = f.read().split("\n")
        k = len(lines) - 3
        while not lines[k].strip() or lines[k][-1] not in "ACGT":
            k -= 1
        lines[k] = lines[k][:-1] + "J"
        with open(path("bad_" + name), "w") as f:
            f.write("\n".join(lines))
        r = orva("read", path("bad_" + name), "--datatype=nucleotide", *extra, timeout=60)
        if r.returncode == 0 or f"Invalid base found: J (in line {k})" not in r.stderr:
            failures.append(f"bad residue on line {k} of {name}: {r.stderr.strip()}")

finish("names with blanks, PIR annotations, byte-order marks and phangorn's NEXUS files read as the peers read them; errors in converted files name the user's line")
