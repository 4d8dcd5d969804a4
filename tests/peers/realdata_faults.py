#!/usr/bin/python3
"""Faults met on real data, each on a small fixture of the same shape, through orva_run:
- branch-and-bound keeps the trees the retention row allows, also when that row is given alone
  (the count against phangorn's bab where Rscript is there); with the address space limited
  (ulimit -v, builds without the address sanitizer) a store that cannot grow ends with the
  out-of-memory report and status 1 within seconds;
- sequences without data are named on standard error (parsimony and likelihood);
- Newick trees with single-child nodes read as ape, Biopython and DendroPy read them
  (patristic distances equal DendroPy's);
- gene duplications on a multifurcating gene tree are refused; a gene missing from the map is
  named;
- strict interleaved PHYLIP whose 10-character names touch their residues reads as Biopython and
  EMBOSS seqret read it; '.' as the identical symbol takes the first row's residue;
- outgroup names written with '_' match the names the readers store with blanks;
- the likelihood search takes its starting tree from "Initial Tree File";
- a clock tree from a tree without branch lengths is refused, not printed with a nonsense
  likelihood.
usage: realdata_faults.py (ORVA_RUN in the environment)"""
import os
import re
import resource
import shutil
import subprocess
import sys
import time

import dendropy
from Bio import AlignIO

from orva_peer_helpers import ORVA_RUN, RSCRIPT, check, failures, finish, orva, read_back, seqret_read, \
    work_folder, write_fasta

folder = work_folder("orva_realdata_")


def path(name):
    return os.path.join(folder, name)


def trees_of(out):
    return [line for line in out.splitlines() if line.startswith("(")]


BB = "MP Search Method=Max-mini Branch-&-bound"

# ---- branch-and-bound: the retention row, alone or not ---------------------------------------
# Twelve taxa whose 53 most parsimonious trees phangorn's bab finds too (fewer than the default 100).
few = [("t%02d" % i, s) for i, s in enumerate(
    ["AAATGAAGATA", "AAACGGAGAAA", "TAAAGAAAAAT", "AGAGAGACAAG", "ATAGCGGTAAT", "CGAAGGGGAAC", "AGAGCGGGCAG",
     "TGAGGGGCGAG", "AGAACATAGAG", "GGAGGAGGGAG", "GGGAAGGGGGG", "GGGGGAGGGCG"], 1)]
f12 = write_fasta(path("few.fas"), few)
p = orva("parsimony", f12, BB, timeout=120)
all_trees = trees_of(p.stdout)
check(p.returncode == 0 and len(all_trees) == 53, "branch-and-bound: 53 optimal trees, not %d %s" %
      (len(all_trees), p.stderr.strip()))
for keep, want in [(2, 2), (1000, len(all_trees))]:
    p = orva("parsimony", f12, BB, "Max No. of Trees to Retain=%d" % keep, timeout=120)
    check(p.returncode == 0 and len(trees_of(p.stdout)) == want,
          "retention row %d given alone: %d trees, %d expected" % (keep, len(trees_of(p.stdout)), want))
if RSCRIPT:
    r = subprocess.run([RSCRIPT, "--vanilla", "-e",
                        "suppressPackageStartupMessages(library(phangorn)); "
                        "x <- read.phyDat('%s', format = 'fasta', type = 'DNA'); "
                        "b <- bab(x, trace = 0); cat(if (inherits(b, 'phylo')) 1 else length(b), '\\n')" % f12],
                       capture_output=True, text=True, timeout=300)
    check(r.returncode == 0 and int(r.stdout.split()[0]) == len(all_trees),
          "branch-and-bound: %d trees beside bab's %s" % (len(all_trees), r.stdout.strip() or r.stderr))

# Twelve taxa, seven of them without data: named on standard error. Under a limited address space
# the store that cannot grow ends the search out of memory (ASan cannot run under ulimit -v).
empty = few[:5] + [("e%d" % i, "-" * 11) for i in range(1, 8)]
fe = write_fasta(path("empty.fas"), empty)
sanitized = b"libasan" in subprocess.run(["ldd", ORVA_RUN], capture_output=True).stdout
if not sanitized:
    env = dict(os.environ, MALLOC_ARENA_MAX="1")
    args = [ORVA_RUN, "parsimony", fe, BB, "Max No. of Trees to Retain=10000", "Number of Threads=1"]
    # The address space of the search with a small store, then a limit a little above it.
    probe = subprocess.Popen(args[:4] + ["Max No. of Trees to Retain=1", "Number of Threads=1"], env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1.5)
    with open("/proc/%d/status" % probe.pid) as s:
        vm = int(re.search(r"VmSize:\s+(\d+) kB", s.read()).group(1)) * 1024
    probe.kill()
    probe.wait()
    limit = vm + (4 << 20)
    start = time.time()
    p = subprocess.run(args, env=env, capture_output=True, text=True, timeout=60,
                       preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_AS, (limit, limit)))
    took = time.time() - start
    check(p.returncode == 1 and "allocate sufficient memory" in p.stderr and took < 10,
          "ulimit -v %d kB: status %d after %.1f s, %s" % (limit >> 10, p.returncode, took, p.stderr.strip()[-300:]))
    print("ulimit -v %d kB: status %d after %.1f s" % (limit >> 10, p.returncode, took))
else:
    print("the address-space run is skipped: the runner is built with the address sanitizer")
with open(path("star.nwk"), "w") as f:
    f.write("(%s);\n" % ",".join("(%s,%s)" % (a[0], b[0]) for a, b in zip(empty[0::2], empty[1::2])))
p = orva("parsimony", fe, "--tree", path("star.nwk"))
check(p.returncode == 0 and "7 of the 12 sequences hold no data" in p.stderr and "e1, e2" in p.stderr,
      "parsimony names the sequences without data: " + p.stderr.strip())

# ---- Newick: single-child nodes --------------------------------------------------------------
singles = ["((A:1,B:2):0.5);", "((A:1,(B:2):3):1,(C:1,D:4):2);", "(((A:1,B:2):2):3,C:1,(D:2,E:1):1);",
           "((A:0.1,B:0.2)X:0.3,((C:0.3,D:0.4)Y:0.5)Z:0.6);"]
for text in singles:
    with open(path("single.nwk"), "w") as f:
        f.write(text + "\n")
    p = orva("newick", path("single.nwk"))
    if p.returncode != 0:
        check(False, "%s: %s" % (text, p.stderr.strip()))
        continue
    theirs = dendropy.Tree.get(data=text, schema="newick", preserve_underscores=True)
    ours = dendropy.Tree.get(data=p.stdout.splitlines()[0], schema="newick", preserve_underscores=True,
                             taxon_namespace=theirs.taxon_namespace)
    dt, do = theirs.phylogenetic_distance_matrix(), ours.phylogenetic_distance_matrix()
    taxa = list(theirs.taxon_namespace)
    worst = max(abs(dt.patristic_distance(a, b) - do.patristic_distance(a, b)) for a in taxa for b in taxa)
    check(worst < 1e-9, "%s: patristic distances beside DendroPy's differ by %g" % (text, worst))

# ---- gene duplications -----------------------------------------------------------------------
with open(path("gene.nwk"), "w") as f:
    f.write("((hA,cA,hB),(mB,(cC,gC),mC));\n")
with open(path("map.txt"), "w") as f:
    f.write("".join("%s=%s\n" % (g, {"h": "human", "c": "chimp", "m": "mouse", "g": "gorilla"}[g[0]])
                    for g in ["hA", "cA", "hB", "mB", "cC", "gC", "mC"]))
p = orva("genedups", path("gene.nwk"), path("map.txt"), "rooted")
check(p.returncode == 1 and "not bifurcating" in p.stderr and "hA, cA, hB" in p.stderr,
      "multifurcating gene tree refused: " + p.stderr.strip())
with open(path("gene2.nwk"), "w") as f:
    f.write("((hA,cA),((mB,hX),(cC,gC)));\n")
p = orva("genedups", path("gene2.nwk"), path("map.txt"), "rooted")
check(p.returncode == 1 and "The gene hX of" in p.stderr and "has no species" in p.stderr,
      "a gene without species named: " + p.stderr.strip())
with open(path("gene3.nwk"), "w") as f:
    f.write("((hA,cA),((mB,hB),(cC,(gC,mC))));\n")
p = orva("genedups", path("gene3.nwk"), path("map.txt"), "rooted")
if p.returncode == 0:
    lines = p.stdout.splitlines()
    check(lines[0].count("[GeneDuplication]") == int(lines[-1]),
          "duplications counted (%s) equal those written: %s" % (lines[-1], lines[0]))
else:
    check(False, "bifurcating gene tree: " + p.stderr.strip())

# ---- PHYLIP: strict interleaved names that touch their residues; '.' for the first row's residue ---
seqs = [("Homo_sapie", "ACGTACGTACGTAACC"), ("Pan_troglo", "ACGTACGTACGAAACC"), ("Gorilla", "ACGTTCGTACGAAACG"),
        ("Pongo_pygm", "TCGTTCGTACGAAACG")]
with open(path("strict.phy"), "w") as f:
    f.write(" 4 16\n" + "".join("%-10s%s\n" % (n, s[:8]) for n, s in seqs) + "\n" +
            "".join("%s\n" % s[8:] for n, s in seqs))
with open(path("dots.phy"), "w") as f:
    first = seqs[0][1]
    f.write(" 4 16\n" + "".join("%-10s %s\n" % (n, s if k == 0 else "".join(
        "." if c == first[j] else c for j, c in enumerate(s))) for k, (n, s) in enumerate(seqs)))
for name, extra, theirs in [
        ("strict.phy", ["--interleaved"], {r.id: str(r.seq) for r in AlignIO.read(path("strict.phy"), "phylip")}),
        ("dots.phy", [], {n.replace(" ", "_"): s for n, s in seqs})]:
    try:
        ours = {k: v.upper() for k, v in read_back(path(name), *extra).items()}
    except Exception as e:  # the reader's refusal
        ours = {"refused": str(e)}
    check(ours == {k.strip(): v for k, v in theirs.items()}, "%s: %s beside %s" % (name, ours, theirs))
if shutil.which("seqret"):
    aln = write_fasta(path("four.fas"), seqs)
    subprocess.run(["seqret", "-auto", "-sequence", aln, "-osformat2", "phylip", "-outseq", path("seqret.phy")],
                   check=True, capture_output=True)
    ours = {k: v.upper() for k, v in read_back(path("seqret.phy"), "--interleaved").items()}
    check(ours == seqret_read(path("seqret.phy"), "phylip"), "seqret's PHYLIP: %s" % ours)

# ---- outgroup names with '_', the starting tree of the likelihood search, clock trees ----------
rows = [("Tarsius syrichta", "ACGTACGTACGTAACCGGTTACGTAACC"), ("Homo sapiens", "ACGTACGTACGAAACCGGTTACGTAACG"),
        ("Pan", "ACGTTCGTACGAAACGGGTTACCTAACG"), ("Gorilla", "TCGTTCGTACGAAACGGGATACCTAACG"),
        ("Macaca", "TCGTTCGAACGAAACGGGATACCTTACG"), ("Empty", "-" * 28)]
aln = write_fasta(path("primates.fas"), rows)
with open(path("primates.nwk"), "w") as f:
    f.write("((((Homo_sapiens:0.1,Pan:0.1):0.05,Gorilla:0.2):0.1,Macaca:0.3):0.1,Tarsius_syrichta:0.5,Empty:0.1);\n")
with open(path("topology.nwk"), "w") as f:
    f.write("((((Homo_sapiens,Pan),Gorilla),Macaca),Tarsius_syrichta,Empty);\n")
p = orva("clocktest", aln, path("primates.nwk"), "--outgroup", "Tarsius_syrichta", timeout=120)
check(p.returncode == 0, "clocktest --outgroup Tarsius_syrichta: " + p.stderr.strip())
p = orva("mlclocktree", aln, path("primates.nwk"), "--outgroup", "Tarsius_syrichta", timeout=120)
check(p.returncode == 0 and p.stdout.startswith("LnL\t"), "mlclocktree --outgroup Tarsius_syrichta: " + p.stderr.strip())
check("1 of the 6 sequences hold no data" in p.stderr and "Empty" in p.stderr,
      "likelihood names the sequence without data: " + p.stderr.strip())
p = orva("mlclocktree", aln, path("topology.nwk"), "--outgroup", "Tarsius_syrichta", "--relative", timeout=120)
check(p.returncode == 1 and "has no branch lengths" in p.stderr and "LnL" not in p.stdout,
      "clock tree of a tree without lengths refused: %s %s" % (p.stdout[:80], p.stderr.strip()))
p = orva("mlclocktree", aln, path("topology.nwk"), "--outgroup", "Tarsius_syrichta", "--relative", "--fit", "blens",
         timeout=120)
check(p.returncode == 0 and float(p.stdout.split("\t")[1].split()[0]) > -1000,
      "clock tree of a tree without lengths, fitted first: %s %s" % (p.stdout[:80], p.stderr.strip()))
p = orva("mltree", aln, "Initial Tree for ML=Use tree from file", "Initial Tree File=" + path("topology.nwk"),
         timeout=120)
check(p.returncode == 0 and p.stdout.startswith("("), "mltree from \"Initial Tree File\": " + p.stderr.strip())
p = orva("mltree", aln, "Initial Tree for ML=Use tree from file", timeout=120)
check(p.returncode == 1 and "\"Initial Tree File\"" in p.stderr and "User Tree File" not in p.stderr,
      "mltree without its start tree names the row: " + p.stderr.strip())

finish("real-data faults: all checks passed")
