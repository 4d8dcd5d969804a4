# Is the tree in a Newick file the tree ape's nj gives on dist.dna(K80) of a FASTA alignment?
# Usage: Rscript same_tree.R TREE.nwk ALIGNMENT.fas PAIRWISE_DELETION(TRUE/FALSE)
# Prints the topological distance and the largest difference of the patristic distances, and
# exits 1 when the trees differ (topology, or any tip-to-tip path by more than 1e-4).
suppressPackageStartupMessages(library(ape))
args <- commandArgs(trailingOnly = TRUE)
tree <- read.tree(args[1])
x <- read.dna(args[2], format = "fasta")
ref <- nj(dist.dna(x, model = "K80", pairwise.deletion = as.logical(args[3])))
stopifnot(setequal(tree$tip.label, ref$tip.label))
topo <- dist.topo(unroot(tree), unroot(ref))
a <- cophenetic(tree)
b <- cophenetic(ref)[rownames(a), colnames(a)]
gap <- max(abs(a - b))
cat(sprintf("tips %d, topological distance %g, largest patristic difference %.3g\n", Ntip(tree), topo, gap))
if (topo != 0 || gap > 1e-4) quit(status = 1)
