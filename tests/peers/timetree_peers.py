#!/usr/bin/python3
"""The timetree analyses on likelihood fits (orva_run timetree ml) against independent programs.

- The fit without the clock: ape's NJ tree of IQ-TREE's example.phy (rooted on the lungfishes)
  under GTR+G5; LogLikelihoodWithoutClock within 0.05 of `iqtree2 -te` with the same model.
- The NEXUS text of the timetree read by DendroPy (extract_comment_metadata): every ingroup clade's
  relative time equals the node table's, and on likelihood runs its data coverage too (whole
  percents in the NEXUS text).
- Relative times: 2,000 sites simulated by phangorn's simSeq on an ultrametric 20-taxon tree (a
  coalescent ingroup of 19 and an outgroup at the root); the node heights of RelTime on the
  likelihood fit correlate with the true ages of the ingroup's clades at r >= 0.99, and the rate
  correlation test on the same fit runs to a valid class.
ORVA_PEERS_FULL=1 adds a second simulation of 40 taxa under HKY.
"""
import math
import os
import shutil
import sys
import tempfile

from orva_peer_helpers import FULL, IQTREE, ORVA_RUN, RSCRIPT, call, finish, iqtree_lnl, report

R_PREP = r'''
suppressMessages({library(ape); library(phangorn)})
args <- commandArgs(TRUE)
x <- read.dna("example.phy")
write.tree(nj(dist.dna(x, "K80")), "example_nj.nwk")
simulate <- function(n, stem, seed) {
  set.seed(seed)
  ingroup <- rcoal(n - 1, tip.label = paste0("T", seq_len(n - 1)))
  h <- max(branching.times(ingroup))
  full <- read.tree(text = paste0("(", sub(";$", "", write.tree(ingroup)), ":", h * 0.5, ",OUT:", h * 1.5, ");"))
  full <- reorder(full)
  seqs <- simSeq(full, l = 2000, type = "DNA", rate = 0.6 / h)
  write.phyDat(seqs, paste0(stem, ".fasta"), format = "fasta")
  # The tree the analysis fits: the true topology with lengths it will re-fit.
  write.tree(full, paste0(stem, ".nwk"))
  # True ages of the ingroup's clades: "taxa,sorted<TAB>age".
  bt <- branching.times(full)
  lines <- character(0)
  for (k in (Ntip(full) + 1):(Ntip(full) + full$Nnode)) {
    tips <- sort(extract.clade(full, k)$tip.label)
    if ("OUT" %in% tips) next
    lines <- c(lines, paste0(paste(tips, collapse = ","), "\t", bt[as.character(k)]))
  }
  writeLines(lines, paste0(stem, "_ages.txt"))
}
simulate(20, "sim20", 57)
if (length(args) > 0) simulate(40, "sim40", 58)
'''

R_HEIGHTS = r'''
suppressMessages(library(ape))
args <- commandArgs(TRUE)
tt <- read.tree(args[length(args)])
d <- dist.nodes(tt)
for (k in (Ntip(tt) + 1):(Ntip(tt) + tt$Nnode)) {
  cl <- extract.clade(tt, k)
  tips <- sort(cl$tip.label)
  if ("OUT" %in% tips) next
  first <- match(tips[1], tt$tip.label)
  cat(paste(tips, collapse = ","), "\t", d[k, first], "\n", sep = "")
}
'''


def sections(out):
    """Tab lines of the runner's output as a dict (first field -> rest)."""
    return dict(line.split("\t", 1) for line in out.splitlines() if "\t" in line and not line.startswith(" "))


def timetree(folder, method, tree, data, outgroup, rows):
    return call([ORVA_RUN, "timetree", method, tree, data, "--outgroup"] + outgroup + rows + ["Number of Threads=2"],
                folder)


def node_table(out):
    """Clade (sorted taxa) -> (reltime, coverage or None) from the runner's node table."""
    lines = out.splitlines()
    start = lines.index("NodeTable") + 1
    header = [c.strip() for c in lines[start].split("\t")]
    rows = []
    for line in lines[start + 1:]:
        cells = [c.strip() for c in line.split("\t")]
        if len(cells) < 8 or not cells[1].isdigit():
            break
        rows.append(dict(zip(header, cells)))
    by_id = {r["NodeId"]: r for r in rows}
    tips = {}

    def clade(i):
        if i not in tips:
            r = by_id[i]
            tips[i] = [r["NodeLabel"]] if r["Des1"] == "-" else clade(r["Des1"]) + clade(r["Des2"])
        return tips[i]

    table = {}
    for r in rows:
        if r["Des1"] == "-" or r["RelTime"] == "-":
            continue
        cov = r.get("Data Coverage")
        table[",".join(sorted(clade(r["NodeId"])))] = (float(r["RelTime"]),
                                                        float(cov.rstrip("%")) / 100 if cov and cov != "-" else None)
    return table


def nexus_check(out, label, outgroup, coverage):
    import dendropy
    lines = out.splitlines()
    first = lines.index("#NEXUS")
    last = max(i for i, line in enumerate(lines) if line.strip().upper() == "END;")
    tree = dendropy.Tree.get(data="\n".join(lines[first:last + 1]), schema="nexus", extract_comment_metadata=True,
                             preserve_underscores=True)
    table = {k: v for k, v in node_table(out).items() if not any(t in outgroup for t in k.split(","))}
    seen, worst, coverage_off = 0, 0.0, 0
    for node in tree.internal_nodes():
        taxa = sorted(leaf.taxon.label for leaf in node.leaf_iter())
        if any(t in outgroup for t in taxa):
            continue
        key = ",".join(taxa)
        if key not in table:
            continue
        reltime, cov = table[key]
        values = {a.name: a.value for a in node.annotations}
        # The table has 6 decimals, the NEXUS text 17 significant digits.
        worst = max(worst, abs(float(values["reltime"]) - reltime))
        if coverage and cov is not None:
            # The NEXUS text gives whole percents ("86%", a half to even), the table two decimals:
            # they agree unless the table's value lies at a half.
            percent = float(str(values["data_coverage"]).rstrip("%"))
            at_half = abs(abs(cov * 100 - math.floor(cov * 100)) - 0.5) <= 0.006
            coverage_off += 0 if at_half else percent != round(cov * 100)
        seen += 1
    report(len(table) > 0 and seen == len(table) and worst <= 1e-6 and coverage_off == 0,
           f"{label}: NEXUS read by DendroPy",
           f"{seen} of {len(table)} ingroup clades, largest difference {worst:.2e}, {coverage_off} coverages off")


def pearson(a, b):
    ma, mb = sum(a) / len(a), sum(b) / len(b)
    sab = sum((x - ma) * (y - mb) for x, y in zip(a, b))
    saa = sum((x - ma) ** 2 for x in a)
    sbb = sum((y - mb) ** 2 for y in b)
    return sab / math.sqrt(saa * sbb)


def simulated(folder, stem, rows):
    out = timetree(folder, "ml", stem + ".nwk", stem + ".fasta", ["OUT"], rows)
    values = sections(out)
    report("LogLikelihoodWithClock" in values and "LogLikelihoodWithoutClock" in values, f"{stem}: clock values",
           f"{values.get('LogLikelihoodWithClock')} / {values.get('LogLikelihoodWithoutClock')}")
    with open(os.path.join(folder, stem + "_time.nwk"), "w") as f:
        f.write(values["Tree0"] + "\n")
    heights = call([RSCRIPT, "--vanilla", "-e", R_HEIGHTS, "--args", stem + "_time.nwk"], folder)
    ours = dict(line.split("\t") for line in heights.splitlines() if "\t" in line)
    with open(os.path.join(folder, stem + "_ages.txt")) as f:
        truth = dict(line.rstrip("\n").split("\t") for line in f if "\t" in line)
    common = [k for k in truth if k in ours]
    report(len(common) == len(truth), f"{stem}: every ingroup clade in the timetree", f"{len(common)} of {len(truth)}")
    r = pearson([float(ours[k]) for k in common], [float(truth[k]) for k in common])
    report(r >= 0.99, f"{stem}: relative times against the true ages", f"r = {r:.5f}")
    corr = sections(timetree(folder, "corrtest-ml", stem + ".nwk", stem + ".fasta", ["OUT"], rows))
    report(corr.get("P-value", "unknown") != "unknown" and "Statistic" in corr, f"{stem}: CorrTest on the fit",
           f"score {corr.get('Score')}, {corr.get('P-value')}")


def main():
    if not IQTREE or not RSCRIPT:
        print("iqtree2 or Rscript missing")
        return 1
    with tempfile.TemporaryDirectory(prefix="orva_timetree_") as folder:
        example = [p for p in ("/usr/share/doc/iqtree/examples/example.phy",) if os.path.exists(p)]
        if not example:
            import glob
            example = glob.glob("/usr/share/doc/iqtree*/examples/example.phy")
        shutil.copy(example[0], os.path.join(folder, "example.phy"))
        call([RSCRIPT, "--vanilla", "-e", R_PREP] + (["--args", "full"] if FULL else []), folder)

        rows = ["Model/Method=General Time Reversible model", "Rates among Sites=Gamma Distributed (G)",
                "No of Discrete Gamma Categories=5"]
        lungfish = ["LngfishAu", "LngfishSA", "LngfishAf"]
        out = timetree(folder, "ml", "example_nj.nwk", "example.phy", lungfish, rows)
        values = sections(out)
        nexus_check(out, "example.phy RelTime-ML", lungfish, True)
        blens = call([ORVA_RUN, "timetree", "blens", "example_nj.nwk", "--outgroup"] + lungfish, folder)
        nexus_check(blens, "example.phy RelTime on branch lengths", lungfish, False)
        ours = float(values["LogLikelihoodWithoutClock"])
        theirs = iqtree_lnl(folder, "example.phy", "example_nj.nwk", "GTR+F+G5", "example_gtr")
        report(abs(ours - theirs) <= 0.05, "example.phy GTR+G5: LnL without the clock",
               f"ORVA {ours:.3f}, IQ-TREE {theirs:.3f} ({ours - theirs:+.3f})")
        report(float(values["LogLikelihoodWithClock"]) <= ours + 1e-6, "example.phy: the clock fits no better",
               f"{values['LogLikelihoodWithClock']} vs {ours}")

        simulated(folder, "sim20", ["Model/Method=General Time Reversible model"])
        if FULL:
            simulated(folder, "sim40", ["Model/Method=Hasegawa-Kishino-Yano model"])
    finish("timetree peers: all checks passed", "{count} check(s) failed: {list}", "; ")


if __name__ == "__main__":
    sys.exit(main())
